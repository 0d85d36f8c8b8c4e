// The F24 archive as the program's start prepares it in a fresh data
// database, on SQLite and on PostgreSQL: every table the F24 definitions
// name, the Agency's VAT tribute codes and the instalment plans; a second
// start changes nothing, a later one brings back a table that went missing
// and the shipped rows that changed, and never touches the user's rows. When
// the archive cannot be prepared the user is told why, in words.

#include "FixtureVX.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBTabelle.h"
#include "framework/LibIniFile.h"
#include "framework/LibResInfo.h"
#include "support/DatabaseProva.h"
#include "taxpayers/LibTabelleGenerali.h"
#include "vat/f24/ArchivioF24.h"
#include "vat/f24/LibF24.h"

#include <QDir>
#include <QSet>

#include <map>

namespace {

class ArchivioF24 : public VXProva {
protected:
    // Every row of a table, sorted, as text.
    QStringList Contenuto(const QString& tabella) {
        QStringList r;
        for (const QVariantList& riga : Righe("select * from " + tabella)) {
            QStringList celle;
            for (const QVariant& v : riga)
                celle << v.toString();
            r << celle.join(u'|');
        }
        r.sort();
        return r;
    }
    // key1 -> descrizion|sezione|format_rat|minimo of table 204.
    std::map<QString, QString> Tributi() {
        std::map<QString, QString> r;
        for (const QVariantList& riga :
             Righe("select key1, descrizion, sezione, format_rat, minimo from " + m_tabTributi))
            r[riga.value(0).toString()] = riga.value(1).toString() + u'|' + riga.value(2).toString() + u'|' +
                                          riga.value(3).toString() + u'|' +
                                          QString::number(riga.value(4).toDouble());
        return r;
    }
    // The archive's tables by id, as the definitions name them.
    std::map<int, QString> TabelleArchivio() const {
        TMemIniFile inf(QDir(QStringLiteral(IVA_DEFINIZIONI_DIR)).filePath(FILE_INF_F24));
        EXPECT_TRUE(inf.CaricaFile());
        std::map<int, QString> r;
        for (const QString& sezione : inf.ReadSections()) {
            TMemIniFile res(QDir(QStringLiteral(IVA_DEFINIZIONI_DIR))
                                .filePath(inf.ReadString(sezione, QStringLiteral("FileRes"), QString())));
            EXPECT_TRUE(res.CaricaFile()) << sezione.toStdString();
            r[sezione.toInt()] =
                res.ReadString(QStringLiteral("globale"), QStringLiteral("FileDBF"), QString());
        }
        return r;
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, ArchivioF24, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(ArchivioF24, UnDatabaseNuovoHaOgniTabellaEICodiciTributoIva) {
    const std::map<int, QString> tabelle = TabelleArchivio();
    ASSERT_EQ(tabelle.size(), 7u);
    for (const auto& [id, nome] : tabelle) {
        SCOPED_TRACE(nome.toStdString());
        EXPECT_TRUE(EsisteTabella(nome, false));
        EXPECT_EQ(NomeTabellaF24(id), nome);
        // The columns the definition gives, in its order.
        TMemIniFile inf(QDir(QStringLiteral(IVA_DEFINIZIONI_DIR)).filePath(FILE_INF_F24));
        ASSERT_TRUE(inf.CaricaFile());
        TMemIniFile res(
            QDir(QStringLiteral(IVA_DEFINIZIONI_DIR))
                .filePath(inf.ReadString(QString::number(id), QStringLiteral("FileRes"), QString())));
        ASSERT_TRUE(res.CaricaFile());
        const auto colonne = GetListaNomeCampi(nome);
        ASSERT_NE(colonne, nullptr);
        EXPECT_EQ(*colonne, res.ReadSections().mid(1));
    }
    EXPECT_TRUE(MotivoArchivioF24NonDisponibile().isEmpty());

    // The Agency's codes: the balance in instalments, the periodic payments and the advances.
    const std::map<QString, QString> tributi = Tributi();
    EXPECT_EQ(tributi.at("6099"), "VERSAMENTO IVA SULLA BASE DELLA DICHIARAZIONE ANNUALE|ER|NNRR|0");
    EXPECT_EQ(tributi.at("6001"), "VERSAMENTO IVA MENSILE GENNAIO|ER||0");
    EXPECT_EQ(tributi.at("6012"), "VERSAMENTO IVA MENSILE DICEMBRE|ER||0");
    EXPECT_EQ(tributi.at("6035"), "VERSAMENTO IVA ACCONTO|ER||0");
    QStringList codici;
    for (int c = 6001; c <= 6012; ++c)
        codici << QString::number(c);
    for (int c = 6031; c <= 6035; ++c)
        codici << QString::number(c);
    for (const QString& c : codici) {
        SCOPED_TRACE(c.toStdString());
        ASSERT_EQ(tributi.count(c), 1u);
        EXPECT_TRUE(tributi.at(c).startsWith(QStringLiteral("VERSAMENTO IVA")));
        EXPECT_TRUE(tributi.at(c).endsWith(QStringLiteral("|ER||0")));
    }
    EXPECT_EQ(tributi.size(), RigheSpediteArchivioF24().at(0).Righe.size());
    // A description longer than the column keeps its beginning.
    EXPECT_EQ(
        tributi.at("6496").section(u'|', 0, 0),
        QStringLiteral("IVA DOVUTA PER ADEGUAMENTO A SEGUITO DI ADESIONE AL CONCORDATO PREVENTIVO - ART."));
    // What the hand-over of a credit reads.
    QString sezione, formato;
    double minimo = -1;
    ASSERT_TRUE(Get_CT_versamenti(QStringLiteral("6099"), sezione, formato, minimo));
    EXPECT_EQ(sezione, QStringLiteral("ER"));
    EXPECT_EQ(formato, QStringLiteral("NNRR"));
    EXPECT_EQ(minimo, 0);

    // The instalment plans: one to ten instalments, and the advances' flags.
    EXPECT_EQ(Righe("select count(*) from " + m_tabRate).value(0).value(0).toInt(), 12);
    EXPECT_EQ(
        Righe("select descrizion, numerorate, usointerno from " + m_tabRate + " where key1 = '1'"),
        (QList<QVariantList>{{QStringLiteral("Versamento in unica soluzione"), 1, QStringLiteral("")}}));
    EXPECT_EQ(
        Righe("select usointerno from " + m_tabRate + " where key1 = '21'").value(0).value(0).toString(),
        QStringLiteral("X"));
}

// The archive's missing tables are made together with their definitions'
// own indexes, in one message to a server: the archive is the one the
// earlier road left, table by table (each made with its key index, the
// shipped rows written, the definition's index made after the commit): the
// same columns with their types and defaults, indexes with their
// statements, rows and signatures.
TEST_P(ArchivioF24, LeTabelleFatteInsiemeSonoQuelleFatteUnaAllaVolta) {
    const std::map<int, QString> tabelle = TabelleArchivio();
    ASSERT_EQ(tabelle.size(), 7u);
    std::map<QString, QStringList> insieme;
    for (const auto& [id, nome] : tabelle)
        insieme[nome] = DescrizioneTabella(nome);
    const QStringList firme = Contenuto(NomeTabellaVersioni);

    TMemIniFile inf(QDir(QStringLiteral(IVA_DEFINIZIONI_DIR)).filePath(FILE_INF_F24));
    ASSERT_TRUE(inf.CaricaFile());
    std::map<int, QString> fileRes;
    for (const auto& [id, nome] : tabelle) {
        ASSERT_TRUE(EliminaTabella(nome)) << nome.toStdString();
        fileRes[id] = inf.ReadString(QString::number(id), QStringLiteral("FileRes"), QString());
        TMemIniFile res(QDir(QStringLiteral(IVA_DEFINIZIONI_DIR)).filePath(fileRes[id]));
        ASSERT_TRUE(res.CaricaFile());
        ASSERT_TRUE(CreaTabella(nome, GetListaCampiTabella(res))) << nome.toStdString();
    }
    // The shipped rows go in as into tables found empty; then each
    // definition's index replaces the key index the table was made with.
    ASSERT_TRUE(UniDB->EseguiSQL("delete from " + NomeTabellaVersioni, "test", true));
    ASSERT_TRUE(AggiornaArchivioF24SeServe());
    for (const auto& [id, nome] : tabelle)
        ASSERT_TRUE(CreaIndiceDaFileRes(fileRes[id])) << nome.toStdString();
    for (const auto& [id, nome] : tabelle)
        EXPECT_EQ(DescrizioneTabella(nome), insieme[nome]) << nome.toStdString();
    EXPECT_EQ(Contenuto(NomeTabellaVersioni), firme);
}

TEST_P(ArchivioF24, UnSecondoAvvioNonCambiaNulla) {
    ASSERT_NO_FATAL_FAILURE(
        Inserisci(m_tabDebiti, {"key1", "key2", "tipoimpost", "impostadeb"}, {kCF, 1, 1, 500}));
    std::map<QString, QStringList> prima;
    for (const auto& [id, nome] : TabelleArchivio())
        prima[nome] = Contenuto(nome);
    prima[NomeTabellaVersioni] = Contenuto(NomeTabellaVersioni);
    Ui().Richieste.clear();
    Ui().StoriaAttesa.clear();
    ASSERT_TRUE(AggiornaArchivioF24SeServe());
    for (const auto& [nome, righe] : prima)
        EXPECT_EQ(Contenuto(nome), righe) << nome.toStdString();
    // Not even the wait window: there was nothing to do.
    EXPECT_TRUE(Ui().Richieste.empty());
    EXPECT_TRUE(Ui().StoriaAttesa.empty());
}

TEST_P(ArchivioF24, LeRigheDellUtenteRestanoEQuelleSpediteSiRiscrivonoSoloSeCambiano) {
    const QStringList colonne{"key1", "descrizion", "sezione", "format_rat", "minimo"};
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabTributi, colonne, {"9999", "TRIBUTO DELLO STUDIO", "ER", "", 0}));
    ASSERT_TRUE(
        UniDB->EseguiSQL("update " + m_tabTributi + " set minimo = 5 where key1 = '6099'", "test", true));
    ASSERT_NO_FATAL_FAILURE(
        Inserisci(m_tabDebiti, {"key1", "key2", "tipoimpost", "impostadeb"}, {kCF, 1, 1, 500}));
    // The program ships the same rows: the user's change of a shipped code stays.
    ASSERT_TRUE(AggiornaArchivioF24SeServe());
    EXPECT_EQ(Tributi().at("6099"), "VERSAMENTO IVA SULLA BASE DELLA DICHIARAZIONE ANNUALE|ER|NNRR|5");
    // A program that ships other rows writes the shipped codes again, and
    // only them.
    ASSERT_TRUE(UniDB->EseguiSQL("update " + NomeTabellaVersioni + " set firma = 'vecchia'", "test", true));
    ASSERT_TRUE(UniDB->EseguiSQL("update " + m_tabRate + " set descrizion = 'Vecchia' where key1 = '2'",
                                 "test", true));
    ASSERT_TRUE(AggiornaArchivioF24SeServe());
    const std::map<QString, QString> tributi = Tributi();
    EXPECT_EQ(tributi.at("6099"), "VERSAMENTO IVA SULLA BASE DELLA DICHIARAZIONE ANNUALE|ER|NNRR|0");
    EXPECT_EQ(tributi.at("9999"), "TRIBUTO DELLO STUDIO|ER||0");
    EXPECT_EQ(Righe("select descrizion from " + m_tabRate + " where key1 = '2'").value(0).value(0).toString(),
              QStringLiteral("Rateazione in 2 rate mensili"));
    EXPECT_EQ(Righe("select count(*) from " + m_tabRate).value(0).value(0).toInt(), 12);
    EXPECT_EQ(Righe("select impostadeb from " + m_tabDebiti + " where key1 = ?", {kCF})
                  .value(0)
                  .value(0)
                  .toDouble(),
              500);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
}

// A start on a server reads every shipped table's signature at once: a
// signature that differs, changed before the start or by the session in the
// middle of it, still has the shipped rows written again, and the ones that
// match still leave their table alone.
TEST_P(ArchivioF24, ConIlCatalogoTenutoUnaFirmaCambiataSiVedeAncora) {
    ASSERT_NO_FATAL_FAILURE(
        Inserisci(m_tabDebiti, {"key1", "key2", "tipoimpost", "impostadeb"}, {kCF, 1, 1, 500}));
    const auto invecchia = [&] {
        ASSERT_TRUE(UniDB->EseguiSQL("update " + NomeTabellaVersioni +
                                         " set firma = 'vecchia' where key1 = '" + m_tabRate + "'",
                                     "test", true));
        ASSERT_TRUE(UniDB->EseguiSQL("update " + m_tabRate + " set descrizion = 'Vecchia' where key1 = '2'",
                                     "test", true));
    };
    const auto descrizione = [&] {
        return Righe("select descrizion from " + m_tabRate + " where key1 = '2'")
            .value(0)
            .value(0)
            .toString();
    };
    const QStringList tributi = Contenuto(m_tabTributi);
    ASSERT_NO_FATAL_FAILURE(invecchia());
    UniDB->TieniCatalogo(true);
    ASSERT_TRUE(AggiornaArchivioF24SeServe());
    EXPECT_EQ(descrizione(), QStringLiteral("Rateazione in 2 rate mensili"));
    // Within the same start, after the signatures were read.
    ASSERT_NO_FATAL_FAILURE(invecchia());
    ASSERT_TRUE(AggiornaArchivioF24SeServe());
    EXPECT_EQ(descrizione(), QStringLiteral("Rateazione in 2 rate mensili"));
    UniDB->TieniCatalogo(false);
    EXPECT_EQ(Contenuto(m_tabTributi), tributi);
    EXPECT_EQ(Righe("select count(*) from " + m_tabRate).value(0).value(0).toInt(), 12);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
}

TEST_P(ArchivioF24, UnaTabellaMancanteTornaAllAvvioSenzaToccareLeAltre) {
    ASSERT_NO_FATAL_FAILURE(
        Inserisci(m_tabDebiti, {"key1", "key2", "tipoimpost", "impostadeb"}, {kCF, 1, 1, 500}));
    // An archive made by an older program: without the plans and the uses of credits.
    for (const QString& t : {m_tabRate, m_tabUtilizzi})
        ASSERT_TRUE(EliminaTabella(t)) << t.toStdString();
    EXPECT_EQ(MotivoArchivioF24NonDisponibile(),
              QStringLiteral("la tabella f24_v12_utilizzi dell'archivio F24 non esiste nel database"));
    ASSERT_TRUE(AggiornaArchivioF24SeServe());
    EXPECT_TRUE(MotivoArchivioF24NonDisponibile().isEmpty());
    EXPECT_EQ(Righe("select count(*) from " + m_tabRate).value(0).value(0).toInt(), 12);
    EXPECT_EQ(Righe("select count(*) from " + m_tabUtilizzi).value(0).value(0).toInt(), 0);
    EXPECT_EQ(Righe("select impostadeb from " + m_tabDebiti + " where key1 = ?", {kCF})
                  .value(0)
                  .value(0)
                  .toDouble(),
              500);
    // The definition's index: one row per plan.
    EXPECT_FALSE(InsertValoreCampo(m_tabRate, {"key1", "descrizion"}, {"1", "Doppione"}));
}

TEST_P(ArchivioF24, SenzaDefinizioniLAvvioDiceCheLArchivioNonEPronto) {
    ASSERT_TRUE(EliminaTabella(m_tabDebiti));
    const QString vuota = m_cartella.filePath(QStringLiteral("definizioni_vuote"));
    ASSERT_TRUE(QDir().mkpath(vuota));
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(vuota));
    Ui().Richieste.clear();
    EXPECT_FALSE(AggiornaArchivioF24SeServe());
    ASSERT_EQ(Ui().Richieste.size(), 1u);
    EXPECT_EQ(
        Ui().Richieste[0].Richiesta.Testo,
        QStringLiteral("L'archivio F24 non è stato preparato: le definizioni dell'archivio F24 "
                       "(F24-v12.INF) non sono installate.\r\nGli importi dei quadri non potranno essere "
                       "passati in F24."));
    EXPECT_EQ(MotivoArchivioF24NonDisponibile(),
              QStringLiteral("le definizioni dell'archivio F24 (F24-v12.INF) non sono installate"));
}

// The rows the program ships, as built from the Agency's table and the plans' file.
TEST(RigheSpediteF24, ICodiciTributoVengonoDallaTabellaDellAgenzia) {
    const std::vector<TRigheSpediteF24>& spedite = RigheSpediteArchivioF24();
    ASSERT_EQ(spedite.size(), 2u);
    const TRigheSpediteF24& tributi = spedite[0];
    const TRigheSpediteF24& piani = spedite[1];
    ASSERT_EQ(tributi.IdRes, ID_F24_TRIBUTI);
    ASSERT_EQ(piani.IdRes, ID_F24_RATE_IVA);
    for (const TRigheSpediteF24* t : {&tributi, &piani}) {
        SCOPED_TRACE(t->IdRes);
        // Every column is one of the definition's, the code within its length, each code once.
        TMemIniFile inf(QDir(QStringLiteral(IVA_DEFINIZIONI_DIR)).filePath(FILE_INF_F24));
        ASSERT_TRUE(inf.CaricaFile());
        TMemIniFile res(
            QDir(QStringLiteral(IVA_DEFINIZIONI_DIR))
                .filePath(inf.ReadString(QString::number(t->IdRes), QStringLiteral("FileRes"), QString())));
        ASSERT_TRUE(res.CaricaFile());
        for (const QString& c : t->Colonne)
            EXPECT_TRUE(res.SectionExists(c)) << c.toStdString();
        ASSERT_FALSE(t->Righe.empty());
        QSet<QString> chiavi;
        for (const QVariantList& r : t->Righe) {
            ASSERT_EQ(r.size(), t->Colonne.size());
            const QString chiave = r[0].toString();
            EXPECT_FALSE(chiavi.contains(chiave)) << chiave.toStdString();
            chiavi.insert(chiave);
            EXPECT_LE(chiave.size(), res.ReadInteger(QStringLiteral("key1"), QStringLiteral("LenCampo"), 0));
        }
        EXPECT_EQ(t->Firma.size(), 40);
    }
    // All 75 codes of the shipped table are of the Erario section; only the
    // annual balance and the other codes the Agency pays in instalments carry "NNRR".
    EXPECT_EQ(tributi.Righe.size(), 75u);
    QStringList rateizzabili;
    for (const QVariantList& r : tributi.Righe) {
        EXPECT_EQ(r[2].toString(), QStringLiteral("ER")) << r[0].toString().toStdString();
        EXPECT_EQ(r[4].toDouble(), 0);
        if (r[3].toString() == QLatin1String("NNRR"))
            rateizzabili << r[0].toString();
        else
            EXPECT_TRUE(r[3].toString().isEmpty());
    }
    EXPECT_TRUE(rateizzabili.contains(QStringLiteral("6099")));
    EXPECT_EQ(rateizzabili.size(), 5);
    EXPECT_EQ(piani.Righe.size(), 12u);
}

} // namespace
