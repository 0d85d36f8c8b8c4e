// The supply run on both engines: the selection per supplier type, the file
// name and two workstations naming at once, the agency's check run through a
// real JVM on the stand-in jars (clean, with errors, and every way it can fail
// to run), the verdict of a report, and the move to the checked folder.

#include "FixtureTelematico.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBSql.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibLockUtils.h"
#include "filing/CreaTelematicoFornitura.h"
#include "filing/LibControlliTelematici.h"
#include "filing/LibDesktopTelematico.h"
#include "filing/LibIntermediari.h"
#include "filing/LibRegTelForm.h"
#include "framework/LibFileIntero.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskObj.h"
#include "support/DatabaseProva.h"
#include "support/HelperLock.h"
#include "support/IstruzioniProva.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace {

// The studio's code is the active intermediary set in SetUp, and the client's code goes on the B
// record that ScriviFile writes. Messages and window cells are later compared with these same
// constants.
const QString CF_STUDIO = QStringLiteral("01234567890");
const QString CF_CLIENTE = QStringLiteral("RSSMRA70C05F205Z");

// Finds the register's row by the bare file name, so a full path works and the answer stays the
// same after the file has moved to another folder. A missing row gives a text of its own, so a
// failed comparison tells "no row" apart from an empty state.
QString LeggiStato(const QString& nomeFile) {
    TQueryGuardia q(EseguiQuery(SQLSelect({QStringLiteral("stcontroll")}) +
                                    SQLFrom(GetNomeTabellaRes(496, 0)) +
                                    SQLWhere(SQLCondizioneTesto(QStringLiteral("nomefile"), opUguale,
                                                                QFileInfo(nomeFile).fileName())),
                                false, QString(), true));
    if (!q.Get() || q.Get()->IsEmpty()) return QStringLiteral("<non registrato>");
    q.Get()->First();
    return GetValoreCampo(q.Get(), QStringLiteral("stcontroll"), TOpzioniLettura{QString(), false, TV_STRING})
        .toString();
}

// The text converted as the procedural interface converts it.
QStringList Colonna(const QString& sql) {
    // The conversion lets a test write text literals in double quotes, as the "where key4 = ..."
    // condition further down does. PostgreSQL would otherwise read a double-quoted word as a
    // column name.
    return ColonnaProva(ConvertiApiciSQL(sql));
}

} // namespace

// Fixture run once per engine. Each test starts with empty tables, its own folders, a control
// program that works and an active intermediary, so a test only has to spoil the one thing it is
// about. The message port m_ui, the folder m_cartella and the connection data m_params are
// inherited from TEL.
class Fornitura : public TEL {
protected:
    void SetUp() override {
        TEL::SetUp();
        // A fatal assertion in the base SetUp returns from that function only. Without this test
        // the lines below would go on to use a database that may not be open.
        if (HasFatalFailure()) return;
        // Table 3 holds the returns, 493 the control programs and 496 the register of filing
        // files. The id is streamed so that a failure tells which table could not be made.
        for (const int id : {3, 493, 496})
            ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true})) << id;
        // Sigla decides whose files the register counts when it proposes a number. Tests that play
        // another program of the family switch it to "ANA" and, where they go on as this one, back
        // again.
        PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
        PrgConf.AppInfo.SiglaTel = QStringLiteral("IVA25");
        // The selection reads its returns from the table of this id, which is where the selection
        // tests insert theirs.
        PrgConf.SelDich.IdRes = 3;
        // On by default here. The tests that want a file registered without starting Java turn it
        // off themselves.
        PrgConf.Impostazioni.Globale.ControlloTelematico = true;
        // Folders with spaces, as users name them.
        PrgConf.Dirs.TelematiciTemp = Cartella("file non controllati");
        // A file found clean is moved here from TelematiciTemp. The two folders must differ, since
        // tests tell the outcome by which one holds the file.
        PrgConf.Dirs.Telematici = Cartella("file controllati");
        PrgConf.Dirs.ControlliTelematici = Cartella("controlli telematici");
        // Copied rather than used in place, because some tests delete a jar to see the check fail
        // or to force the classes to come from elsewhere.
        for (const char* jar : {"SuppTelem.jar", "ctrlprova.jar"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(IVA_JAR_PROVA_DIR "/") + QLatin1String(jar),
                                    PrgConf.Dirs.ControlliTelematici + QLatin1String(jar)));
        Controllo(QStringLiteral("ControlloProva"));
        // A minute is ample for a real JVM to start. The test of the blocked class lowers it to 3
        // seconds and puts it back.
        TempoMassimoControlloMs = 60000;
        // These three hooks stand between the code and the desktop: no viewer, folder dialog or
        // outside program opens during a run. What would have been opened or started is noted in
        // the two lists, and the folder choice answers with an empty path.
        ApriReportControllo = [this](const QString& pdf) { m_pdfAperti << pdf; };
        SceltaCartellaDesktopTelematico = [](const QString&, const QString&) { return QString(); };
        AvvioDesktopTelematico = [this](const QString& exe, const QString&) {
            m_avviati << exe;
            return true;
        };
        // Type 10 selects by intermediary, so the clients' returns are the ones chosen unless a
        // test changes the type. The name "STUDIO" is what the mask test expects to read back in
        // the field "cognome".
        Intermediario(CF_STUDIO, QStringLiteral("10"), QStringLiteral("STUDIO"), QString());
        ASSERT_TRUE(ImpostaIntermediarioAttivo(CF_STUDIO));
    }
    void TearDown() override {
        // The hooks are globals and two of the lambdas hold this fixture's pointer. Left in place
        // they would write into a destroyed object if a later test reached them.
        ApriReportControllo = nullptr;
        SceltaCartellaDesktopTelematico = nullptr;
        AvvioDesktopTelematico = nullptr;
        TEL::TearDown();
    }

    // Makes the folder under the test's temporary one and returns it with a closing slash, because
    // callers join a file name straight onto the result. Asking for a folder that exists already
    // does no harm.
    QString Cartella(const char* nome) {
        const QString c = m_cartella.filePath(QLatin1String(nome)) + u'/';
        QDir().mkpath(c);
        return c;
    }
    // The row of table 493 for "IVA25" with the given checking class.
    void Controllo(const QString& classe, const QString& jar = QStringLiteral("ctrlprova.jar")) {
        const QString t = GetNomeTabellaRes(ID_RES_CONTROLLI_TELEMATICI, 0);
        // Emptied first, so a call replaces the row instead of adding a second one. Tests rely on
        // this to swap the checking class or the jar halfway through, and to restore the working
        // row afterwards.
        EseguiSQLDiretto(QStringLiteral("delete from ") + t);
        ASSERT_TRUE(
            InsertValoreCampo(t,
                              {QStringLiteral("key1"), QStringLiteral("nomejar"),
                               QStringLiteral("classecontrollo"), QStringLiteral("classevisualizza")},
                              {QStringLiteral("IVA25"), jar, classe, QStringLiteral("VisualizzaProva")}));
    }
    void EseguiSQLDiretto(const QString& sql) { UniDB->EseguiDiretto(sql, {}); }

    // A filing file of records A, B and Z written by the engine into the
    // folder of files not yet checked.
    QString ScriviFile(const QString& nome) {
        // The name is joined to the folder as it stands, and the full path is returned so that it
        // can be passed on to the check. The result holds one taxpayer, CF_CLIENTE, on a single B
        // record.
        const QString file = PrgConf.Dirs.TelematiciTemp + nome;
        TScrittoreProva s(file, FileRecord(), true, TELEMATICO);
        EXPECT_TRUE(s.ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
        s.Emetti('B', CF_CLIENTE, 1, QStringLiteral("prova"));
        // Closing the writer adds the last record: only A and B are written explicitly above, yet
        // the size tested next is that of three records. The file must therefore be complete here,
        // while the writer still exists.
        EXPECT_TRUE(s.Dealloca(true));
        // Records are 1900 bytes long, so A, B and Z make 5700. The tests that move or hand over
        // the file look for the same size at its destination.
        EXPECT_EQ(QFileInfo(file).size(), 1900 * 3);
        return file;
    }
    // Matches part of a message, in any of those shown so far. A test that wants to know about the
    // latest step alone must clear Port().Richieste before it.
    bool Contiene(const QString& testo) const {
        for (const QString& m : Messaggi())
            if (m.contains(testo)) return true;
        return false;
    }

    // Filled by the hooks set in SetUp, in order of call. An empty list therefore means that no
    // report was opened, or no program started.
    QStringList m_pdfAperti;
    QStringList m_avviati;
};

// Each TEST_P of this fixture runs on both engines. The rules of the report's verdict need no
// database, so they are a plain TEST and run once.
INSTANTIATE_TEST_SUITE_P(Motori, Fornitura, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// ---------------------------------------------------------------------------
// Selection

TEST_P(Fornitura, SelezionePerTipoFornitore) {
    const QString t = GetNomeTabellaRes(3, 0);
    // The fields go to key1, key4, key20 and key99 in this order, while key3 is 0 for every row.
    // An empty Verificata means not verified, and an empty Protocollo means not yet filed.
    struct Riga {
        const char* Cf;
        const char* Intermediario;
        const char* Verificata;
        const char* Protocollo;
    };
    // The studio's own return, two clients it sends, one unverified, one
    // already filed, one of another intermediary.
    const std::vector<Riga> righe{{"01234567890", "", "X", ""},
                                  {"RSSMRA70C05F205Z", "01234567890", "X", ""},
                                  {"BNCLGU80A01H501X", "01234567890", "X", ""},
                                  {"VRDGPP60B02F205Y", "01234567890", "", ""},
                                  {"NREFNC75C03L219W", "01234567890", "X", "25010112345678901234"},
                                  {"GLLMRC65D04A794V", "99999999999", "X", ""}};
    for (const Riga& r : righe)
        ASSERT_TRUE(InsertValoreCampo(t,
                                      {QStringLiteral("key1"), QStringLiteral("key3"), QStringLiteral("key4"),
                                       QStringLiteral("key20"), QStringLiteral("key99")},
                                      {QLatin1String(r.Cf), 0, QLatin1String(r.Intermediario),
                                       QLatin1String(r.Verificata), QLatin1String(r.Protocollo)}));
    // Attesi is compared as a list, so it must be in key order. Regola is the part of the message
    // that changes with the supplier type.
    struct Caso {
        const char* Tipo;
        QStringList Attesi;
        const char* Regola;
    };
    // In key order, as the query below returns them. Of the other rows sent by an intermediary,
    // VRDGPP has no "X", NREFNC already has a protocol number and GLLMRC belongs to 99999999999,
    // so each is left out for a single reason.
    const QStringList clienti{"BNCLGU80A01H501X", "RSSMRA70C05F205Z"};
    // Types 01 and 02 compare the taxpayer with the active code, which leaves the studio's own
    // return. Types 03, 05, 09 and 10 compare the intermediary instead, and the studio's own row
    // drops out because its key4 is empty. An unknown or empty type chooses nothing, but must
    // still explain itself.
    const std::vector<Caso> casi{
        {"01", {"01234567890"}, "dichiarante deve essere uguale al fornitore (Tipo fornitore 01 - 02)"},
        {"02", {"01234567890"}, "(Tipo fornitore 01 - 02)"},
        {"03", clienti, "l'intermediario deve essere uguale al fornitore (Tipo fornitore 03 - 05)"},
        {"05", clienti, "(Tipo fornitore 03 - 05)"},
        {"09", clienti, "(Tipo fornitore 10 - 09)"},
        {"10", clienti, "(Tipo fornitore 10 - 09)"},
        {"99", {}, "non consente l'invio"},
        {"", {}, "non consente l'invio"},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Tipo);
        // Only the type changes from case to case. The active code stays CF_STUDIO from SetUp, so
        // a different result comes from the rule and not from another intermediary.
        IntermediarioAttivoTipo = QLatin1String(c.Tipo);
        // Cleared so that the message counted and read below belongs to this case.
        m_ui->Port().Richieste.clear();
        EXPECT_EQ(CreaSelezioneDichiarazioni(QStringLiteral("key1,cognome")), c.Attesi.size());
        ASSERT_EQ(m_ui->Port().Richieste.size(), 1u);
        const QString regole = m_ui->Port().Richieste[0].Richiesta.Testo;
        EXPECT_TRUE(
            regole.startsWith(QStringLiteral("La selezione avviene tramite le seguenti regole:\n\r - la "
                                             "dichiarazione deve avere il flag \"Verificata\"")))
            << regole.toStdString();
        EXPECT_TRUE(regole.contains(QLatin1String(c.Regola))) << regole.toStdString();
        // The table is read only where rows are expected. For a type that may not send, the test
        // does not rely on what #Selezione holds or on its being there.
        if (!c.Attesi.isEmpty()) {
            EXPECT_TRUE(
                regole.contains(QStringLiteral("il campo protocollo ENTRATEL non deve essere compilato")));
            EXPECT_EQ(Colonna(QStringLiteral("select key1 from #Selezione order by key1")), c.Attesi);
            // key4 is not among the columns asked for, "key1,cognome", yet it must be in the
            // table. One value per row proves that the column was added.
            EXPECT_EQ(Colonna(QStringLiteral("select key4 from #Selezione order by key1")).size(),
                      c.Attesi.size());
        }
    }
}

// The selection's table holds the rows and the columns of the returns it
// keeps as the archive has them, however it is made: one statement on a
// server, the rows read and written back inside a transaction or on SQLite.
TEST_P(Fornitura, LaSelezioneHaLeRigheELeColonneDellArchivio) {
    const QString t = GetNomeTabellaRes(3, 0);
    // key5 and key4 are not in the list passed to CreaSelezioneDichiarazioni below. They are
    // compared all the same because the selection adds them by itself, and the later comparison of
    // kinds expects exactly these five columns.
    const QStringList colonne{QStringLiteral("key1"), QStringLiteral("cognome"), QStringLiteral("nome"),
                              QStringLiteral("key5"), QStringLiteral("key4")};
    // The assertion inside a lambda returns from the lambda only, so each call is wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop the test itself.
    const auto aggiungi = [&](const char* cf, const QVariant& cognome, const QVariant& data) {
        ASSERT_TRUE(InsertValoreCampo(
            t,
            {QStringLiteral("key1"), QStringLiteral("key3"), QStringLiteral("cognome"),
             QStringLiteral("nome"), QStringLiteral("key5"), QStringLiteral("key4"), QStringLiteral("key20")},
            {QLatin1String(cf), 0, cognome, QStringLiteral("MARIO"), data, CF_STUDIO, QStringLiteral("X")}));
    };
    // The apostrophe in the surname would break a copy that pasted values into its statement. The
    // next row leaves surname and date null, the other values that reading and writing back could
    // spoil.
    ASSERT_NO_FATAL_FAILURE(
        aggiungi("RSSMRA70C05F205Z", QStringLiteral("ROSSI D'ANGELO"), QDate(2025, 3, 15)));
    ASSERT_NO_FATAL_FAILURE(aggiungi("BNCLGU80A01H501X", QVariant(), QVariant()));
    IntermediarioAttivoTipo = QStringLiteral("10");
    // Each column of the kept rows as text, by key.
    const auto righe = [&](const QString& tabella, const QString& condizione) {
        // One query per column, with the answers joined end to end: two returns give 10 strings
        // and three give 15. Both tables are read in the same key order, so the lists match only
        // if each value belongs to the same return in both.
        QStringList tutte;
        for (const QString& c : colonne)
            tutte << Colonna(QStringLiteral("select ") + c + QStringLiteral(" from ") + tabella + u' ' +
                             condizione + QStringLiteral(" order by key1"));
        return tutte;
    };
    const auto nomiETipi = [](const std::shared_ptr<const TInfoTabella>& info) {
        // Name, kind and size in one string per column. A null description gives an empty list, so
        // a table the session does not know fails the comparison instead of crashing the test.
        QStringList l;
        for (const TCampoDef& c : info ? info->Colonne : TListaCampiDef{})
            l << c.Nome.toLower() + u' ' + QString::number(int(c.Tipo)) + u' ' + QString::number(c.Size);
        return l;
    };
    // The expected columns come from the archive's own definition, not from literals, so the test
    // follows the archive if a size or a kind changes there.
    QStringList attese;
    for (const TCampoDef& c : GetListaCampiTabella(t))
        if (colonne.contains(c.Nome.toLower()))
            attese << c.Nome.toLower() + u' ' + QString::number(int(c.Tipo)) + u' ' + QString::number(c.Size);
    // The order of columns is not part of what is promised. All the lists are sorted before they
    // are compared.
    std::sort(attese.begin(), attese.end());
    struct Caso {
        bool InTransazione;
        int Attese;
    };
    // The same selection outside a transaction, inside one, and outside again after a third return
    // has been added. The last two passes also find a #Selezione left by the one before.
    for (const Caso& c : {Caso{false, 2}, Caso{true, 2}, Caso{false, 3}}) {
        SCOPED_TRACE(c.InTransazione);
        // Added just before the third pass, so a selection that kept the earlier rows would still
        // count 2, and one that added to them would count 5.
        if (c.Attese == 3) {
            ASSERT_NO_FATAL_FAILURE(aggiungi("VRDGPP60B02F205Y", QStringLiteral("VERDI"), QDate(2025, 1, 2)));
        }
        // Holds a transaction for the second pass alone. It opens before the selection is made and
        // stays open through the comparisons, so the table is read in the same transaction that
        // filled it.
        std::optional<TTransazione> transazione;
        if (c.InTransazione) transazione.emplace();
        // Made again each time: the rows of the last selection only.
        EXPECT_EQ(CreaSelezioneDichiarazioni(QStringLiteral("key1,cognome,nome")), c.Attese);
        EXPECT_EQ(
            righe(TABELLA_SELEZIONE, QString()),
            righe(t, QStringLiteral("where key4 = \"") + CF_STUDIO + QStringLiteral("\" and key20 = \"X\"")));
        EXPECT_EQ(Colonna(QStringLiteral("select count(*) from #Selezione")),
                  QStringList{QString::number(c.Attese)});
        // What the session keeps of the table is what the engine tells of it,
        // the kinds of the archive's columns.
        QStringList tenute = nomiETipi(UniDB->InfoTabella(TABELLA_SELEZIONE));
        QStringList lette = nomiETipi(UniDB->InfoTabella(TABELLA_SELEZIONE, true));
        std::sort(tenute.begin(), tenute.end());
        std::sort(lette.begin(), lette.end());
        EXPECT_EQ(tenute, attese);
        EXPECT_EQ(lette, attese);
        if (transazione) {
            EXPECT_TRUE(transazione->Consolida());
        }
    }
    // The intermediary's code is a value, never text of the statement.
    IntermediarioAttivoCF = QStringLiteral("0123' or ''='");
    m_ui->Port().Richieste.clear();
    EXPECT_EQ(CreaSelezioneDichiarazioni(QStringLiteral("key1,cognome,nome")), 0);
    // The one message is the list of rules. A second one would mean that a statement had failed
    // and been reported.
    EXPECT_EQ(m_ui->Port().Richieste.size(), 1u) << Messaggi().join(u'|').toStdString();
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from #Selezione")), QStringList{QStringLiteral("0")});
}

// ---------------------------------------------------------------------------
// Naming

TEST_P(Fornitura, NomeProposto) {
    const QString oggi = QDate::currentDate().toString(QStringLiteral("ddMM"));
    EXPECT_EQ(NomeFileTelematicoProposto(QStringLiteral("IVA")), oggi + QStringLiteral("_0001_IVA.tel"));
    // None of these names carries a number, yet the proposal moves from 0001 to 0007. The number
    // comes from what the register holds for the program, not from the names of its files.
    for (int i = 1; i <= 6; ++i)
        ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("vecchio%1.tel").arg(i)));
    EXPECT_EQ(NomeFileTelematicoProposto(QStringLiteral("IVA")), oggi + QStringLiteral("_0007_IVA.tel"));
    // Another program's files do not count.
    PrgConf.AppInfo.Sigla = QStringLiteral("ANA");
    // The suffix still follows the argument "IVA", while the count follows PrgConf.AppInfo.Sigla,
    // now "ANA", which has registered nothing.
    EXPECT_EQ(NomeFileTelematicoProposto(QStringLiteral("IVA")), oggi + QStringLiteral("_0001_IVA.tel"));
}

TEST_P(Fornitura, NomeGiaUsatoRichiestoDiNuovo) {
    ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("usato.tel")));
    // The answers are queued before the call, because CreaNomeFileTelematico returns only when it
    // has a name or gives up. Each refused name takes two answers, the name itself and the OK on
    // the warning. The order here must follow the order of the windows.
    m_ui->Port().ScriviEPremi(QStringLiteral("usato.tel"), 0);
    m_ui->Port().PremiOk();
    m_ui->Port().ScriviEPremi(QStringLiteral("../fuori.tel"), 0);
    m_ui->Port().PremiOk();
    m_ui->Port().ScriviEPremi(QStringLiteral("nuovo file.tel"), 0);
    QString nome;
    const QString risultato = CreaNomeFileTelematico(true, QStringLiteral("IVA"), false, nome);
    // The path is returned and also written to the last argument, and the two must agree.
    EXPECT_EQ(risultato, PrgConf.Dirs.TelematiciTemp + QStringLiteral("nuovo file.tel"));
    EXPECT_EQ(nome, risultato);
    // The folder is tried, but the name appears only with the whole file.
    EXPECT_FALSE(QFileInfo::exists(risultato));
    // Trying the folder must leave nothing behind, not even under the temporary name.
    EXPECT_FALSE(QFileInfo::exists(TFileIntero::Temporaneo(risultato)));
    EXPECT_TRUE(Contiene(QStringLiteral("Il nome del file è già stato utilizzato: usato.tel")));
    EXPECT_TRUE(Contiene(QStringLiteral("Nome del file non valido: ../fuori.tel")));
    const auto& input = m_ui->Port().Ultima(TTipoRichiesta::Input).Richiesta;
    EXPECT_EQ(input.Caption, QStringLiteral("Salva file telematico..."));
    EXPECT_EQ(input.Testo, QStringLiteral("Nome del file telematico"));
    // Ultima gives the third prompt, after two refusals. It still proposes the standard name and
    // not the one just refused.
    EXPECT_EQ(input.Valore, NomeFileTelematicoProposto(QStringLiteral("IVA")));
    // This is where "../fuori.tel" would have landed, one level above the folder of files not yet
    // checked.
    EXPECT_FALSE(QFileInfo::exists(m_cartella.filePath(QStringLiteral("fuori.tel"))));
}

// The proposed name comes with whether any program of the family has
// registered it already, case ignored: taken, it is refused as a name typed
// would be, and a name the user types instead is asked of the register.
TEST_P(Fornitura, NomePropostoGiaRegistratoDaUnAltroProgramma) {
    const QString proposto = NomeFileTelematicoProposto(QStringLiteral("IVA"));
    // Starts as true so that the next call has to write false. A function that left the flag alone
    // would be caught.
    bool registrato = true;
    EXPECT_EQ(NomeFileTelematicoProposto(QStringLiteral("IVA"), &registrato), proposto);
    EXPECT_FALSE(registrato);
    // A name of the same day's pattern that differs is no match.
    ASSERT_TRUE(MemorizzaRegistroTelematici(proposto.left(4) + QStringLiteral("x0001_IVA.tel")));
    // The next row goes in as another program's and in lower case. It repeats the first proposal,
    // so it must neither move IVA's count nor mark IVA's next name as taken.
    PrgConf.AppInfo.Sigla = QStringLiteral("ANA");
    ASSERT_TRUE(MemorizzaRegistroTelematici(proposto.toLower()));
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    const QString ora = NomeFileTelematicoProposto(QStringLiteral("IVA"), &registrato);
    // left(5) keeps the day, the month and the underscore. IVA has registered one file by now, so
    // the number is 0002, whatever ANA holds.
    EXPECT_EQ(ora, proposto.left(5) + QStringLiteral("0002_IVA.tel"));
    EXPECT_FALSE(registrato);
    // This time ANA takes the very name that IVA would be offered. IVA's count does not move, so
    // the same name is proposed again, and only the flag tells that it is taken.
    PrgConf.AppInfo.Sigla = QStringLiteral("ANA");
    ASSERT_TRUE(MemorizzaRegistroTelematici(ora.toLower()));
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    EXPECT_EQ(NomeFileTelematicoProposto(QStringLiteral("IVA"), &registrato), ora);
    EXPECT_TRUE(registrato);

    // Three rounds: the proposal left as it is and refused, a name that IVA has registered and
    // refused, then a free one. The second shows that a typed name is looked up too, and not just
    // the proposal.
    m_ui->Port().ScriviEPremi(ora, 0);
    m_ui->Port().PremiOk();
    m_ui->Port().ScriviEPremi(proposto.left(4) + QStringLiteral("x0001_IVA.tel"), 0);
    m_ui->Port().PremiOk();
    m_ui->Port().ScriviEPremi(QStringLiteral("scelto.tel"), 0);
    QString nome;
    EXPECT_EQ(CreaNomeFileTelematico(true, QStringLiteral("IVA"), false, nome),
              PrgConf.Dirs.TelematiciTemp + QStringLiteral("scelto.tel"));
    EXPECT_TRUE(Contiene(QStringLiteral("Il nome del file è già stato utilizzato: ") + ora));
    EXPECT_TRUE(Contiene(QStringLiteral("Il nome del file è già stato utilizzato: ") + proposto.left(4) +
                         QStringLiteral("x0001_IVA.tel")));
}

TEST_P(Fornitura, NomeAnnullatoOPresenteNeiControllati) {
    QString nome;
    // Closing the prompt without a choice gives an empty path, which callers must take as "do not
    // write".
    m_ui->Port().ChiudiSenzaScelta();
    EXPECT_TRUE(CreaNomeFileTelematico(true, QStringLiteral("IVA"), false, nome).isEmpty());

    const QString proposto = NomeFileTelematicoProposto(QStringLiteral("IVA"));
    // A file of the proposed name that lies in the checked folder but is not in the register, so
    // it is the folder and not the register that raises the question.
    QFile gia(PrgConf.Dirs.Telematici + proposto);
    ASSERT_TRUE(gia.open(QIODevice::WriteOnly));
    gia.write("inviato");
    gia.close();
    m_ui->Port().ScriviEPremi(proposto, 0);
    // Answering No ends the naming with an empty result; the name is not asked for again.
    m_ui->Port().PremiBottone(1); // No
    EXPECT_TRUE(CreaNomeFileTelematico(true, QStringLiteral("IVA"), false, nome).isEmpty());
    const auto& domanda = m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta;
    EXPECT_TRUE(domanda.Testo.contains(QStringLiteral("e' già presente nella cartella TELEMATICI!")));
    // "inviato" is 7 bytes long, so the file already in the checked folder has not been touched.
    EXPECT_EQ(QFileInfo(PrgConf.Dirs.Telematici + proposto).size(), 7);
    EXPECT_FALSE(QFileInfo::exists(PrgConf.Dirs.TelematiciTemp + proposto));
}

// Two workstations naming and registering at once never register a name
// twice and never share a number.
TEST_P(Fornitura, DueProcessiNomiDistinti) {
    // Names registered by each process, 30 in all.
    constexpr int N = 15;
    std::vector<std::unique_ptr<QProcess>> processi;
    for (const char* computer : {"PC1", "PC2"}) {
        auto p = std::make_unique<QProcess>();
        // Lets the helper's error output appear with the test's own, while its standard output
        // stays free for the line protocol read below.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Both helpers get the same database and the same program and differ in the computer name
        // alone, so they compete for the same run of numbers.
        p->start(QStringLiteral(IVA_HELPER_FORNITURA),
                 ArgomentiConnessione(m_params)
                     << QStringLiteral("definizioni=" IVA_DEFINIZIONI_DIR)
                     << QStringLiteral("computer=") + QLatin1String(computer) << QStringLiteral("sigla=IVA")
                     << QStringLiteral("n=%1").arg(N));
        ASSERT_TRUE(p->waitForStarted());
        processi.push_back(std::move(p));
    }
    // Neither helper is told to start before both have said PRONTO. Otherwise the first could
    // finish its names while the second was still connecting, and the two would never meet.
    for (auto& p : processi) {
        // A ready signal can come with half a line, so the wait is repeated until a whole line is
        // there to be read.
        while (!p->canReadLine())
            ASSERT_TRUE(p->waitForReadyRead(30000));
        ASSERT_EQ(p->readLine().trimmed(), QByteArray("PRONTO"));
    }
    for (auto& p : processi)
        p->write("via\n");
    for (auto& p : processi) {
        while (!p->canReadLine())
            ASSERT_TRUE(p->waitForReadyRead(120000));
        EXPECT_TRUE(p->readLine().startsWith("FATTO"));
        // Closing the channel tells the helper that no more input will come; the test then waits
        // for it to end before it reads the register.
        p->closeWriteChannel();
        EXPECT_TRUE(p->waitForFinished(30000));
    }
    const QString t = GetNomeTabellaRes(496, 0);
    const QStringList nomi = Colonna(QStringLiteral("select nomefile from ") + t);
    const QStringList numeri = Colonna(QStringLiteral("select key2 from ") + t);
    EXPECT_EQ(nomi.size(), 2 * N);
    // A set drops duplicates, so 30 entries mean 30 different names. The next line does the same
    // for the numbers in key2.
    EXPECT_EQ(QSet<QString>(nomi.begin(), nomi.end()).size(), 2 * N);
    EXPECT_EQ(QSet<QString>(numeri.begin(), numeri.end()).size(), 2 * N);
    // mid(5, 4) takes the four digits after "ddMM_". With 30 files registered the next must be
    // "0031", which also shows that no number was skipped.
    EXPECT_EQ(NomeFileTelematicoProposto(QStringLiteral("IVA")).mid(5, 4),
              QStringLiteral("%1").arg(2 * N + 1, 4, 10, QChar(u'0')));
}

// ---------------------------------------------------------------------------
// The check, end to end with a real JVM

TEST_P(Fornitura, FilePulitoControllatoESpostato) {
    const QString file = ScriviFile(QStringLiteral("0101_0001_IVA.tel"));
    // Queued in advance, since the question comes up inside the call below.
    m_ui->Port().PremiBottone(1); // no hand-over to the desktop program
    EXPECT_EQ(RegistraEControllaFornitura(file, QStringLiteral("IVA25")), ESITO_CONTROLLO_PULITO);
    EXPECT_EQ(LeggiStato(file), STATO_CONTROLLATO);
    // Moved and not copied: gone from here, and found whole in the checked folder on the next
    // line.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(QFileInfo(PrgConf.Dirs.Telematici + QStringLiteral("0101_0001_IVA.tel")).size(), 1900 * 3);
    // The files made by the check stay where it ran, in the folder of files not yet checked. Only
    // the filing file itself moves.
    const QString base = PrgConf.Dirs.TelematiciTemp + QStringLiteral("0101_0001_IVA");
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral(".DGN")));
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral(".DCM")));
    EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral(".WRI")));
    // Exactly one report is opened, and by way of the hook. Its size is tested next because a file
    // of that name could exist and be empty.
    EXPECT_EQ(m_pdfAperti, QStringList{PrgConf.Dirs.Temp + QStringLiteral("Controlli.PDF")});
    EXPECT_GT(QFileInfo(PrgConf.Dirs.Temp + QStringLiteral("Controlli.PDF")).size(), 0);
    const auto& domanda = m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta;
    EXPECT_EQ(domanda.Caption, QStringLiteral("Attenzione"));
    EXPECT_TRUE(domanda.Testo.contains(QStringLiteral("pronto per l'invio!")));
    EXPECT_TRUE(m_ui->Port().StoriaAttesa.size() >= 1);
    // The waiting window must be gone on every way out; the failing cases further down test the
    // same.
    EXPECT_EQ(m_ui->Port().FinestreAperte, 0);
}

// The agency's control program in two jars, the checking class in one and
// the report class in the other, made now from the stand-in's classes; the
// row of the control programs names them joined with ";", as the update
// stores them. The supply's own command line runs the real Java on them: the
// clean file is checked and moved. A row naming a jar outside the folder is
// refused before Java starts.
TEST_P(Fornitura, ProgrammaDiControlloInDueJar) {
    QTemporaryDir classi;
    ASSERT_TRUE(classi.isValid());
    // Runs the jar tool in the temporary folder. Classes are therefore unpacked there, and the
    // bare class names given to the later calls are found there as well.
    const auto jar = [&](const QStringList& argomenti) {
        QProcess p;
        p.setWorkingDirectory(classi.path());
        p.start(QStringLiteral(IVA_JAR_STRUMENTO), argomenti);
        EXPECT_TRUE(p.waitForFinished(120000)) << argomenti.join(u' ').toStdString();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    jar({QStringLiteral("xf"), QStringLiteral(IVA_JAR_PROVA_DIR "/ctrlprova.jar")});
    const QString cartella = PrgConf.Dirs.ControlliTelematici;
    jar({QStringLiteral("cf"), cartella + QStringLiteral("ControlliIva25.jar"),
         QStringLiteral("ControlloProva.class")});
    jar({QStringLiteral("cf"), cartella + QStringLiteral("DiagnosticoIva25.jar"),
         QStringLiteral("VisualizzaProva.class")});
    // With the single jar gone, the two classes can come only from the new ones. If the joined
    // names were taken as one file name, the check would not find its program.
    ASSERT_TRUE(QFile::remove(cartella + QStringLiteral("ctrlprova.jar")));
    Controllo(QStringLiteral("ControlloProva"), QStringLiteral("ControlliIva25.jar;DiagnosticoIva25.jar"));

    const QString file = ScriviFile(QStringLiteral("0101_0001_IVA.tel"));
    m_ui->Port().PremiBottone(1); // no hand-over to the desktop program
    EXPECT_EQ(RegistraEControllaFornitura(file, QStringLiteral("IVA25")), ESITO_CONTROLLO_PULITO);
    EXPECT_EQ(LeggiStato(file), STATO_CONTROLLATO);
    EXPECT_TRUE(QFileInfo::exists(PrgConf.Dirs.Telematici + QStringLiteral("0101_0001_IVA.tel")));
    EXPECT_TRUE(QFileInfo::exists(PrgConf.Dirs.TelematiciTemp + QStringLiteral("0101_0001_IVA.WRI")));
    // No message on the way may carry the error icon, not even one shown before a good outcome.
    for (const auto& r : m_ui->Port().Richieste)
        EXPECT_NE(r.Richiesta.Icona, tmErrore) << r.Richiesta.Testo.toStdString();

    // A jar named with a folder: refused, the file unchecked.
    Controllo(QStringLiteral("ControlloProva"), QStringLiteral("ControlliIva25.jar;../DiagnosticoIva25.jar"));
    // A second file, because the first has been moved to the checked folder. It is checked without
    // being registered, so only the refusal of the jar is at work.
    const QString altro = ScriviFile(QStringLiteral("0101_0002_IVA.tel"));
    EXPECT_EQ(EseguiControlloTelematico(altro, QStringLiteral("IVA25")), ESITO_CONTROLLO_FALLITO);
    // No report was written, which shows that Java was not run for this file.
    EXPECT_FALSE(QFileInfo::exists(PrgConf.Dirs.TelematiciTemp + QStringLiteral("0101_0002_IVA.WRI")));
    const auto& rifiuto = m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta;
    EXPECT_TRUE(rifiuto.Testo.contains(QStringLiteral("../DiagnosticoIva25.jar")))
        << rifiuto.Testo.toStdString();
}

// A corrected return generated again while its first file waits to be sent:
// the new file says which registered file it replaces for that taxpayer, and
// the register's window names the returns each file holds and marks the one
// replaced. A file already sent is replaced by nothing.
TEST_P(Fornitura, UnaDichiarazioneGenerataDiNuovoDiceQualeFileSostituisce) {
    // With the check off the files stay unchecked in their folder and Java is not started.
    // Registering and the notice about replaced files must work all the same.
    PrgConf.Impostazioni.Globale.ControlloTelematico = false;
    const QString primo = ScriviFile(QStringLiteral("0101_0001_IVA.tel"));
    EXPECT_EQ(RegistraEControllaFornitura(primo, QStringLiteral("IVA25")), ESITO_CONTROLLO_DISATTIVATO);
    // The first file for this taxpayer has nothing before it to replace.
    EXPECT_FALSE(Contiene(QStringLiteral("sostituisce")));
    const QString secondo = ScriviFile(QStringLiteral("0101_0002_IVA.tel"));
    EXPECT_EQ(RegistraEControllaFornitura(secondo, QStringLiteral("IVA25")), ESITO_CONTROLLO_DISATTIVATO);
    EXPECT_TRUE(Contiene(CF_CLIENTE + QStringLiteral(": sostituisce 0101_0001_IVA.tel (non ancora inviato)")))
        << Messaggi().join(u'\n').toStdString();
    EXPECT_TRUE(Contiene(QStringLiteral("i file sostituiti non devono essere inviati")));

    // The first one sent meanwhile: the third replaces only the second.
    UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(496, 0) +
                             QStringLiteral(" set dtinvio = ? where nomefile = ?"),
                         {QStringLiteral("05/03/2025"), QStringLiteral("0101_0001_IVA.tel")});
    // Needed for the negative test below: the names of earlier files are still in the messages of
    // the second run.
    m_ui->Port().Richieste.clear();
    const QString terzo = ScriviFile(QStringLiteral("0101_0003_IVA.tel"));
    EXPECT_EQ(RegistraEControllaFornitura(terzo, QStringLiteral("IVA25")), ESITO_CONTROLLO_DISATTIVATO);
    EXPECT_TRUE(Contiene(CF_CLIENTE + QStringLiteral(": sostituisce 0101_0002_IVA.tel (non ancora inviato)")))
        << Messaggi().join(u'\n').toStdString();
    EXPECT_FALSE(Contiene(QStringLiteral("sostituisce 0101_0001_IVA.tel")));

    TRegTelForm form(false);
    form.show();
    // The window's rows come in while events are processed, so the loop turns the event queue
    // until all three are there. The limit of 20 seconds makes a stuck load fail at the next line
    // instead of hanging.
    QElapsedTimer attesa;
    attesa.start();
    while (form.Modello->rowCount() < 3 && attesa.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(form.Modello->rowCount(), 3);
    // Rows are in order of registration, so row 0 is the first file and row 2 the third.
    const auto cella = [&](int r, int c) { return form.Modello->item(r, c)->text(); };
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(cella(r, TRegTelForm::colDichiarazioni), CF_CLIENTE) << r;
    // The second file did replace this one while it was waiting. Once sent, it is no longer
    // marked.
    EXPECT_EQ(cella(0, TRegTelForm::colSostituito), QString()) << "inviato";
    EXPECT_EQ(cella(1, TRegTelForm::colSostituito),
              QStringLiteral("0101_0003_IVA.tel (") + CF_CLIENTE + u')');
    EXPECT_EQ(cella(2, TRegTelForm::colSostituito), QString());
    // Beside the file's name, and whole at the window's size.
    const QHeaderView* testata = form.TreeListReg->horizontalHeader();
    EXPECT_EQ(testata->visualIndex(TRegTelForm::colDichiarazioni),
              testata->visualIndex(TRegTelForm::colNomeFile) + 1);
    // Row 1 is measured because it is the row with all three cells filled, and so the one where a
    // narrow column would cut the text.
    for (const int c :
         {TRegTelForm::colNomeFile, TRegTelForm::colDichiarazioni, TRegTelForm::colSostituito}) {
        const QModelIndex i = form.Modello->index(1, c);
        EXPECT_GE(form.TreeListReg->columnWidth(c), form.TreeListReg->sizeHintForIndex(i).width()) << c;
    }
    // Saving an image does not create missing folders, so the folder is made first.
    QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
    EXPECT_TRUE(form.grab().save(QStringLiteral(IVA_SCREENSHOT_DIR "/registro_sostituiti.png")));
}

// Another workstation registered a file of the same name meanwhile: this
// one is neither checked nor handed over, the other's row keeps its state,
// and the user is told.
TEST_P(Fornitura, UnFileGiaRegistratoDaUnAltraPostazioneNonVieneControllato) {
    const QString file = ScriviFile(QStringLiteral("0101_0003_IVA.tel"));
    // Plays the other workstation: the name is in the register before this one tries to enter it.
    ASSERT_TRUE(MemorizzaRegistroTelematici(file));
    // A state that this run would not have set by registering, so that finding it again afterwards
    // proves the row was left alone.
    MemorizzaDataControlloNelRegistroTelematici(file, STATO_PRESENZA_ERRORI);
    EXPECT_EQ(RegistraEControllaFornitura(file, QStringLiteral("IVA25")), ESITO_CONTROLLO_FALLITO);
    EXPECT_EQ(LeggiStato(file), STATO_PRESENZA_ERRORI);
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from ") + GetNomeTabellaRes(496, 0)),
              QStringList{QStringLiteral("1")});
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(m_pdfAperti.isEmpty());
    const auto& messaggio = m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta;
    EXPECT_TRUE(messaggio.Testo.contains(QStringLiteral("ce n'è già uno con lo stesso nome")))
        << messaggio.Testo.toStdString();
}

TEST_P(Fornitura, FileConErroriResta) {
    const QString file = ScriviFile(QStringLiteral("0101_0002_IVA.tel"));
    // A record's end spoiled: the checker reports it.
    QFile f(file);
    // Open for reading and writing, since opening for writing alone would empty the file.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Skips record A and goes to byte 1897 of record B, the third from its end, because a record's
    // bytes run from 0 to 1899. One byte is overwritten, so the file keeps its length.
    f.seek(1900 + 1897);
    f.write("X");
    f.close();
    EXPECT_EQ(RegistraEControllaFornitura(file, QStringLiteral("IVA25")), ESITO_CONTROLLO_ERRORI);
    EXPECT_EQ(LeggiStato(file), STATO_PRESENZA_ERRORI);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(PrgConf.Dirs.Telematici + QStringLiteral("0101_0002_IVA.tel")));
    // The report is opened for a file with errors too, which is when the user needs it most.
    EXPECT_EQ(m_pdfAperti.size(), 1);
}

// Every way the check can fail to run gives -1 and leaves the file unchecked.
TEST_P(Fornitura, ControlloNonEseguitoMaiPulito) {
    // Prepara breaks one thing, and Messaggio is a part of what the user must then be told. The
    // end of the loop undoes every kind of damage, so a new case that breaks something else needs
    // its repair added there.
    struct Caso {
        const char* Nome;
        std::function<void()> Prepara;
        const char* Messaggio;
    };
    // The environment belongs to the whole test process. It is saved here because one case empties
    // it, and later tests need Java again.
    const QByteArray pathVero = qgetenv("PATH");
    const QByteArray javaHomeVero = qgetenv("JAVA_HOME");
    const std::vector<Caso> casi{
        {"jar mancante", [&] { Controllo(QStringLiteral("ControlloProva"), QStringLiteral("mancante.jar")); },
         "File diagnostico non trovato"},
        {"jar comune mancante",
         [&] { QFile::remove(PrgConf.Dirs.ControlliTelematici + QStringLiteral("SuppTelem.jar")); },
         "File diagnostico non trovato"},
        {"java mancante",
         [&] {
             // JAVA_HOME is removed and PATH points to the test's own folder, which holds no java,
             // so neither way of finding it works.
             qunsetenv("JAVA_HOME");
             qputenv("PATH", m_cartella.path().toLocal8Bit());
         },
         "Impossibile avviare Java"},
        {"classe che si interrompe", [&] { Controllo(QStringLiteral("ControlloCrash")); },
         "File diagnostico non trovato"},
        {"classe bloccata",
         [&] {
             Controllo(QStringLiteral("ControlloBloccato"));
             // 3000 milliseconds, which the message must report as "3 secondi".
             TempoMassimoControlloMs = 3000;
         },
         "non ha terminato entro 3 secondi"},
        {"programma non registrato",
         [&] { EseguiSQLDiretto(QStringLiteral("delete from ") + GetNomeTabellaRes(493, 0)); },
         "programma di controllo dell'Agenzia delle Entrate"},
    };
    int n = 0;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Nome);
        // A new name for each case, because a registered name would be refused before the check
        // began. The first case gives 11, padded to "0101_0011_IVA.tel", and the sixth gives 0016.
        const QString nome = QStringLiteral("0101_%1_IVA.tel").arg(++n + 10, 4, 10, QChar(u'0'));
        const QString file = ScriviFile(nome);
        // A clean report of an earlier run must not pass for this run's.
        QFile vecchio(PrgConf.Dirs.TelematiciTemp + QFileInfo(nome).completeBaseName() +
                      QStringLiteral(".WRI"));
        ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
        // One return handled and none rejected, the line that the verdict takes for a clean file.
        // If this old report survived, a class that breaks off would pass as a good check.
        vecchio.write("Totale dichiarazioni elaborate         1\r\n");
        vecchio.close();
        m_ui->Port().Richieste.clear();
        c.Prepara();
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(RegistraEControllaFornitura(file, QStringLiteral("IVA25")), ESITO_CONTROLLO_FALLITO);
        // Well under the normal limit of 60 seconds, so a failure has to be noticed by itself and
        // not by running out of time. The blocked class ends sooner because of its shorter limit.
        EXPECT_LT(t.elapsed(), 30000);
        // The file was registered before the check failed, and its row must go on saying that it
        // is still to be checked.
        EXPECT_EQ(LeggiStato(file), STATO_DA_CONTROLLARE);
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_FALSE(QFileInfo::exists(PrgConf.Dirs.Telematici + nome));
        EXPECT_TRUE(Contiene(QLatin1String(c.Messaggio))) << Messaggi().join(u'|').toStdString();
        EXPECT_TRUE(m_pdfAperti.isEmpty());
        EXPECT_EQ(m_ui->Port().FinestreAperte, 0);
        // Back to a working set-up.
        qputenv("PATH", pathVero);
        // Set again only if it had a value, since an empty JAVA_HOME is not the same as none.
        if (!javaHomeVero.isEmpty()) qputenv("JAVA_HOME", javaHomeVero);
        TempoMassimoControlloMs = 60000;
        // The copy does not overwrite. It brings the jar back after the case that deleted it and
        // simply fails, with no effect, after the others.
        QFile::copy(QStringLiteral(IVA_JAR_PROVA_DIR "/SuppTelem.jar"),
                    PrgConf.Dirs.ControlliTelematici + QStringLiteral("SuppTelem.jar"));
        Controllo(QStringLiteral("ControlloProva"));
    }
}

// A new installation has no control program: the message says what was
// written (name, folder, number of returns) and, in plain words, why the
// file is not checked and how the control program is installed.
TEST_P(Fornitura, SenzaProgrammaDiControlloDiceCosaHaScrittoEComeInstallarlo) {
    EseguiSQLDiretto(QStringLiteral("delete from ") + GetNomeTabellaRes(493, 0));
    const QString file = ScriviFile(QStringLiteral("0101_0040_IVA.tel"));
    // The count comes from the file itself, and is the number the message repeats further down.
    EXPECT_EQ(ContaDichiarazioniNelFile(file), 1);
    m_ui->Port().Richieste.clear();
    EXPECT_EQ(RegistraEControllaFornitura(file, QStringLiteral("IVA25")), ESITO_CONTROLLO_FALLITO);
    EXPECT_EQ(LeggiStato(file), STATO_DA_CONTROLLARE);
    // All of it must be in one message. Two windows, one for the file written and one for the
    // missing program, would fail here.
    ASSERT_EQ(m_ui->Port().Richieste.size(), 1u);
    const TRichiestaUi& r = m_ui->Port().Richieste.front().Richiesta;
    // Information and not an error: the file was written properly and only its check is waiting.
    EXPECT_EQ(r.Icona, tmInformazione);
    const QStringList righe = r.Testo.split(QStringLiteral("\r\n"));
    ASSERT_GE(righe.size(), 4);
    EXPECT_EQ(righe[0], QStringLiteral("File telematico: 0101_0040_IVA.tel"));
    EXPECT_EQ(righe[1],
              QStringLiteral("Cartella: ") + QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
    EXPECT_EQ(righe[2], QStringLiteral("Contiene 1 dichiarazione."));
    // The texts hold accented letters and the "›" sign, so they are read as UTF-8; as Latin-1 they
    // would not match.
    for (const char* parte :
         {"non è ancora stato controllato", "programma di controllo dell'Agenzia delle Entrate",
          "\"DA CONTROLLARE\"", "Telematico › Telematici › Aggiorna Controlli", "\"Verifica\" e \"Aggiorna\"",
          "Java"})
        EXPECT_TRUE(r.Testo.contains(QString::fromUtf8(parte))) << parte;
    EXPECT_FALSE(r.Testo.contains(QStringLiteral("Versione 2025")));
}

// The check program's row read with the sort of the file serves the check
// that follows, once: on a server it comes in the sort's message and the
// check asks nothing more; elsewhere, and for another supply or once
// forgotten, the check reads the table as it is then.
TEST_P(Fornitura, IlProgrammaDiControlloLettoConLOrdinamentoServeAlControlloCheSegue) {
    const QString tabella = GetNomeTabellaRes(ID_RES_CONTROLLI_TELEMATICI, 0);
    const QString file = PrgConf.Dirs.TelematiciTemp + QStringLiteral("0101_0040_IVA.tel");
    {
        TScrittoreProva s(file, FileRecord(), true, TELEMATICO);
        ASSERT_TRUE(s.ScrivoRecordA(QStringLiteral("IVA25"), LIGHT));
        // Given to the writer before the file is completed, because the row is meant to travel
        // with the reading that sorts the records.
        s.LeggiConOrdinamento(LetturaProgrammaControlloAnticipata(QStringLiteral("IVA25")));
        s.Emetti('B', CF_CLIENTE, 1, QStringLiteral("prova"));
        ASSERT_TRUE(s.Dealloca(true));
    }
    // The row goes once the file is written: a check that read it now would
    // find none.
    EseguiSQLDiretto(QStringLiteral("delete from ") + tabella);
    // Tells the two engines apart by what they can do and not by name. Where several readings go
    // in one message the row was already fetched, so the check succeeds although the table is
    // empty. Elsewhere the table is read now and has no row.
    const bool server = UniDB->DefinizioniInUnMessaggio();
    EXPECT_EQ(EseguiControlloTelematico(file, QStringLiteral("IVA25")),
              server ? ESITO_CONTROLLO_PULITO : ESITO_CONTROLLO_FALLITO);
    // Taken by that check alone.
    EXPECT_EQ(EseguiControlloTelematico(file, QStringLiteral("IVA25")), ESITO_CONTROLLO_FALLITO);
    // A row read ahead for another supply, or forgotten, is not this check's.
    Controllo(QStringLiteral("ControlloProva"));
    // The three values are jar, checking class and report class. The class does not exist, so a
    // check that wrongly used this row would fail, and a clean result proves that the table's own
    // row was used.
    const std::vector<QVariantList> altra{{QStringLiteral("ctrlprova.jar"), QStringLiteral("ClasseCheNonCe"),
                                           QStringLiteral("VisualizzaProva")}};
    // Calling Righe by hand puts a row in place as if the reading had just come back, with no file
    // to write.
    LetturaProgrammaControlloAnticipata(QStringLiteral("F24A0")).Righe(altra);
    // The same file is checked again and again, even after a clean result.
    // EseguiControlloTelematico leaves it where it is; the move belongs to
    // RegistraEControllaFornitura.
    EXPECT_EQ(EseguiControlloTelematico(file, QStringLiteral("IVA25")), ESITO_CONTROLLO_PULITO);
    LetturaProgrammaControlloAnticipata(QStringLiteral("IVA25")).Righe(altra);
    // Here the row was read for the right supply, so only forgetting it keeps it from being used.
    DimenticaProgrammaControlloAnticipato();
    EXPECT_EQ(EseguiControlloTelematico(file, QStringLiteral("IVA25")), ESITO_CONTROLLO_PULITO);
}

TEST_P(Fornitura, ControlloInterrottoDallUtente) {
    Controllo(QStringLiteral("ControlloBloccato"));
    const QString file = ScriviFile(QStringLiteral("0101_0030_IVA.tel"));
    // The timer fires while the check is waiting for Java, so the wait must keep handling events.
    // The time limit is still 60 seconds, so the end has to come from the interruption.
    QTimer::singleShot(1500, [] {
        EXPECT_TRUE(ControlloTelematicoInCorso());
        InterrompiControlloTelematico();
    });
    EXPECT_EQ(EseguiControlloTelematico(file, QStringLiteral("IVA25")), ESITO_CONTROLLO_FALLITO);
    EXPECT_TRUE(Contiene(QStringLiteral("Controllo interrotto dall'utente.")));
    EXPECT_FALSE(ControlloTelematicoInCorso());
}

TEST_P(Fornitura, ControlloDisattivatoLasciaDaControllare) {
    PrgConf.Impostazioni.Globale.ControlloTelematico = false;
    const QString file = ScriviFile(QStringLiteral("0101_0003_IVA.tel"));
    EXPECT_EQ(RegistraEControllaFornitura(file, QStringLiteral("IVA25")), ESITO_CONTROLLO_DISATTIVATO);
    // Registered in any case: with the check off, the row is what remembers that this file still
    // has to be checked.
    EXPECT_EQ(LeggiStato(file), STATO_DA_CONTROLLARE);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(PrgConf.Dirs.TelematiciTemp + QStringLiteral("0101_0003_IVA.DGN")));
    EXPECT_TRUE(Contiene(QStringLiteral("Il controllo telematico è disattivato")));
}

TEST_P(Fornitura, SoloRecordAeZNonControllato) {
    const QString file = PrgConf.Dirs.TelematiciTemp + QStringLiteral("vuoto.tel");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 3800 bytes are two records of 1900, the length of a file with only its first and last. The
    // content is blank, so the length alone can decide.
    f.write(QByteArray(3800, ' '));
    f.close();
    EXPECT_EQ(EseguiControlloTelematico(file, QStringLiteral("IVA25")), ESITO_CONTROLLO_ERRORI);
    // An empty name gets the same answer as a file with nothing in it.
    EXPECT_EQ(EseguiControlloTelematico(QString(), QStringLiteral("IVA25")), ESITO_CONTROLLO_ERRORI);
    EXPECT_FALSE(QFileInfo::exists(PrgConf.Dirs.TelematiciTemp + QStringLiteral("vuoto.DGN")));
    // Neither call may show a window. The caller has only the returned value to go by.
    EXPECT_TRUE(m_ui->Port().Richieste.empty());
}

// ---------------------------------------------------------------------------
// Hand-over to the desktop program

TEST_P(Fornitura, ConsegnaADesktopTelematico) {
    const QString installazione = Cartella("programmi agenzia");
    QDir().mkpath(installazione + QStringLiteral("DesktopTelematico/Logs"));
    QFile exe(installazione + ESEGUIBILE_DESKTOP_TELEMATICO);
    // An empty file will do, since its presence is what counts and the hook stands in for starting
    // it.
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();
    const QString dati = Cartella("Dati Utente");
    QFile log(installazione + LOG_DESKTOP_TELEMATICO);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    // The user's name and data folder are read from a log line of this shape. "Mario" and the path
    // become the choice "mario - " and the folder, with the name in lower case.
    log.write(("2025-01-10 INFO DesktopDB - User: Mario " + dati.toUtf8() + "\r\n").constData());
    log.close();
    PrgConf.Impostazioni.SuDisco.PathDesktopTelematico = installazione;
    // A copy already in the desktop program's folder is replaced.
    QDir().mkpath(dati + CARTELLA_CONTROLLATI);
    QFile vecchia(dati + CARTELLA_CONTROLLATI + QStringLiteral("0101_0004_IVA.dcm"));
    ASSERT_TRUE(vecchia.open(QIODevice::WriteOnly));
    vecchia.write("vecchia");
    vecchia.close();

    const QString file = ScriviFile(QStringLiteral("0101_0004_IVA.tel"));
    // The two answers follow the order of the windows: first whether to hand over, then which
    // user's folder.
    m_ui->Port().PremiBottone(0); // Si: hand over
    m_ui->Port().ScriviEPremi(QStringLiteral("mario - ") + dati, 0);
    EXPECT_EQ(RegistraEControllaFornitura(file, QStringLiteral("IVA25")), ESITO_CONTROLLO_PULITO);
    const QString consegnato = dati + CARTELLA_CONTROLLATI + QStringLiteral("0101_0004_IVA.dcm");
    // 5700 bytes and not the 7 of "vecchia", so the old copy was really replaced.
    EXPECT_EQ(QFileInfo(consegnato).size(), 1900 * 3);
    EXPECT_EQ(m_avviati, QStringList{installazione + ESEGUIBILE_DESKTOP_TELEMATICO});
    const auto& scelta = m_ui->Port().Ultima(TTipoRichiesta::Input).Richiesta;
    // There is one user in the log, so the list has one entry and it is already chosen. The window
    // is shown even so.
    EXPECT_EQ(scelta.Elementi, QStringList{QStringLiteral("mario - ") + dati});
    EXPECT_EQ(scelta.Valore, QStringLiteral("mario - ") + dati);
}

// ---------------------------------------------------------------------------
// The verdict of a report

TEST(EsitoReport, Regole) {
    QTemporaryDir d;
    struct Caso {
        const char* Codice;
        QString Riga;
        int Esito;
    };
    // Pads the label to 38 characters, so the number starts in the same column whatever the label.
    // Counts are two characters wide, with a leading blank below ten.
    auto conto = [](const char* testo, const char* numero) {
        return QString::fromLatin1(testo).leftJustified(38, u' ') + QLatin1String(numero);
    };
    // 1 is clean and 0 is errors. Nothing handled is an error, and so is a rejected count above
    // zero; "10" must not be taken for zero because of its last digit. Case does not matter. The
    // last rows show that the words that condemn a file depend on the supply: "Messaggio di
    // errore" counts for IVA25 and not for F24A0, while the outcome line does the opposite.
    const std::vector<Caso> casi{
        {"IVA25", conto("Totale dichiarazioni elaborate", "10"), 1},
        {"IVA25", conto("Totale dichiarazioni elaborate", " 0"), 0},
        {"IVA25", conto("  scartate per errori bloccanti:", " 0"), 1},
        {"IVA25", conto("  scartate per errori bloccanti:", "10"), 0},
        {"IVA25", conto("  SCARTATE PER NON RISPONDENZA", " 1"), 0},
        {"IVA25", conto("  scartate per non rispondenza", " 0"), 1},
        {"IVA25", QStringLiteral("  motivi di scarto"), 0},
        {"IVA25", QStringLiteral("Rilevati errori bloccanti."), 0},
        {"IVA25", QStringLiteral("Messaggio di errore: campo errato"), 0},
        {"IVA25", QStringLiteral("esito dei controlli : rilevati errori"), 1},
        {"F24A0", QStringLiteral("ESITO DEI CONTROLLI : RILEVATI ERRORI"), 0},
        {"f24a0", QStringLiteral("Esito dei controlli : rilevati errori"), 0},
        {"F24A0", QStringLiteral("Messaggio di errore: campo errato"), 1},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Riga.toStdString());
        const QString report = d.filePath(QStringLiteral("r.WRI"));
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The line to be judged stands between two neutral ones, so the whole report must be read
        // and not just its first or last line.
        f.write(("INTESTAZIONE\r\n" + c.Riga + "\r\nFINE\r\n").toLatin1());
        f.close();
        EXPECT_EQ(EsitoReportControllo(report, QLatin1String(c.Codice)), c.Esito);
    }
}

// ---------------------------------------------------------------------------
// The intermediaries' mask, driven as a user drives it

TEST_P(Fornitura, MascheraIntermediariOffreSetteTipiUnaVolta) {
    // The codes typed in the key box are locked, as at every workstation.
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    // Computer and user are set before InitLocks, so that they are there when the locks are
    // started.
    PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UNO");
    PrgConf.AppInfo.UserName = QStringLiteral("mario");
    ASSERT_TRUE(InitLocks(m_params.Database));
    // Lets the locks go when the test ends, even if an assertion returns early.
    struct TFineLocks {
        ~TFineLocks() { FreeLocks(); }
    } fineLocks;
    // Set once the mask has been found. Without it a mask that never opened would pass, as none of
    // the checks inside would have run.
    bool guidata = false;
    // Drives the mask from a timer, because opening it does not return until it is closed. Until
    // the window is visible the function puts itself back in the queue every 50 ms. It is a named
    // std::function so that it can refer to itself.
    std::function<void()> guida = [&] {
        auto* form = dynamic_cast<TMaskForm*>(CurrMaskForm);
        if (!form || !form->isVisible()) {
            QTimer::singleShot(50, guida);
            return;
        }
        guidata = true;
        // The user types a code in the key box and leaves it with Enter: the
        // program checks it on message 65 (an invalid code is told, the mask
        // goes on) and the window loads and locks it; then the intermediary's
        // own code, whose row is shown while the first code is let go.
        auto* box = form->findChild<QLineEdit*>(QStringLiteral("EditSelezione"));
        if (!box) {
            ADD_FAILURE() << "EditSelezione";
            // The mask has to be closed on this way out too, or the call that opened it would not
            // return and the test would hang.
            form->close();
            return;
        }
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form));
        // The client's code with its last letter changed from Z to A, so only the check letter is
        // wrong. It is typed in lower case below and must come back in capitals.
        const QString errato = QStringLiteral("RSSMRA70C05F205A");
        const size_t prima = m_ui->Port().Richieste.size();
        box->setFocus(Qt::MouseFocusReason);
        box->clear();
        QTest::keyClicks(box, errato.toLower());
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        // One warning and no more. The code is invalid but the mask accepts it and, with no row
        // for it, goes into insert mode with the code locked.
        EXPECT_EQ(m_ui->Port().Richieste.size(), prima + 1);
        EXPECT_EQ(m_ui->Port().Richieste.back().Richiesta.Caption, QStringLiteral("Attenzione"));
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->CurrKey1, errato);
        EXPECT_EQ(form->EditMode(), emInserimento);
        EXPECT_EQ(form->CodiceBloccato(), errato);
        box->setFocus(Qt::MouseFocusReason);
        box->clear();
        QTest::keyClicks(box, CF_STUDIO);
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(form->CurrKey1, CF_STUDIO);
        // This code has a row from SetUp, so the mask opens it for editing instead of inserting.
        EXPECT_EQ(form->EditMode(), emModifica);
        auto* denominazione = form->findChild<QLineEdit*>(QStringLiteral("cognome"));
        EXPECT_TRUE(denominazione && denominazione->text() == QStringLiteral("STUDIO"));
        // The locks are read back from the lock table and stripped of "KEY_". Only the studio's
        // code may be left, which shows that leaving the first code released it.
        QStringList bloccati;
        for (const TSezioneLock& l : LeggiVociLock())
            if (l.Sezione.startsWith(QStringLiteral("KEY_"))) bloccati << l.Sezione.mid(4);
        EXPECT_EQ(bloccati, QStringList{CF_STUDIO});
        auto* tipo = form->findChild<QWidget*>(QStringLiteral("tipo_utent"));
        auto* cognome = form->findChild<QWidget*>(QStringLiteral("cognome"));
        EXPECT_NE(tipo, nullptr);
        EXPECT_NE(cognome, nullptr);
        if (tipo && cognome) {
            // Entering the field twice still offers each type once.
            for (int volta = 0; volta < 2; ++volta) {
                tipo->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
                cognome->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
            }
            TMaskObj* campo = GetMaskObj(ID_MASK_TIPO_FORNITORE, 0);
            EXPECT_NE(campo, nullptr);
            if (campo) {
                EXPECT_EQ(campo->GetCountComboBox(), 7);
                // The list box counts from 1 and TipiFornitore from 0, hence the i - 1. Code and
                // description must both match, in the same order.
                for (int i = 1; i <= campo->GetCountComboBox(); ++i) {
                    EXPECT_EQ(campo->GetValoreComboBox(i, QString()), TipiFornitore()[size_t(i - 1)].first);
                    EXPECT_EQ(campo->GetDescrizioneComboBox(i, QString()),
                              TipiFornitore()[size_t(i - 1)].second);
                }
            }
        }
        // Each postal code has its list button.
        for (const char* cap : {"cap", "capl", "capcaf"})
            EXPECT_NE(form->findChild<QToolButton*>(QLatin1String(cap) + QStringLiteral("_EditButton0")),
                      nullptr)
                << cap;
        // One engine is enough for the picture; the second run would write over the same file.
        if (!IsPostgres()) {
            QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
            const QString nome = QStringLiteral(IVA_SCREENSHOT_DIR "/intermediari.png");
            EXPECT_TRUE(form->grab().save(nome)) << nome.toStdString();
        }
        // Closing the mask is what lets ApriArchivioIntermediari return below.
        form->close();
    };
    // Queued before the mask is opened, since nothing after that call runs until the mask is
    // closed. The first attempt happens as soon as the mask handles events.
    QTimer::singleShot(0, guida);
    ApriArchivioIntermediari();
    EXPECT_TRUE(guidata);
    EXPECT_EQ(TipiFornitore().size(), 7u);
}
