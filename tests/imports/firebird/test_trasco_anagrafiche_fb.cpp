// The registry carry-over from the outside product's Firebird archives: the
// company list from the common archive and from a folder scan, the rows
// carried into #OMN_ANA and those refused, and the report PDF read back with
// pdftotext; on a real SQLite file and a real PostgreSQL server.

#include "ArchivioFirebirdProva.h"

#include "imports/trasco/ContestoProva.h"
#include "imports/trasco/LibTrasco.h"
#include "imports/trasco/LibTrascoAnagraficheFb.h"
#include "imports/trasco/LibTrascoTabelle.h"

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "framework/Cp1252.h"
#include "framework/LibPrgConf.h"
#include "support/DatabaseProva.h"
#include "support/IstruzioniProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"
#include "support/StampaQt.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

// The window as the tests see it: every text shown, every row focused.
class TVistaProva : public TVistaGestionale {
public:
    QString Cartella; // the folder the user picks; empty: cancelled
    // Counts the folder requests, so a test can tell a cancelled choice from one that was not
    // asked for.
    int Scelte = 0;
    QStringList FileAperti;
    std::vector<int> Aggiornate;

    QStringList Etichette;

    void MostraEtichetta(const QString& testo) override { Etichette << testo; }
    void RigaAggiornata(int riga, const TAziendaGestionale&) override { Aggiornate.push_back(riga); }
    QString ScegliCartella(const QString&, const QString&) override {
        ++Scelte;
        return Cartella;
    }
    void ApriFile(const QString& nomeFile) override { FileAperti << nomeFile; }
};

// A context without a window: it records the status panels, ignores the steps and labels, and lets
// a test act at the moments when the running operation asks whether to stop.
class TContestoGestionale : public TContestoPorting {
public:
    // Panel number and text in the order written; back() is the latest message of any panel.
    std::vector<std::pair<int, QString>> Stati;
    // Run at each poll of Interrotto, before the answer is given, so a test can set Interrompi in
    // the middle of an export.
    std::function<void()> AllaPompa;

    bool Interrotto() override {
        if (AllaPompa) AllaPompa();
        return TContestoPorting::Interrotto();
    }
    void Pannello(int pannello, const QString& testo) override { Stati.emplace_back(pannello, testo); }
    void Etichetta(const QString&) override {}
    int AggiungiPasso(const QString&) override { return 0; }
    void NotaPasso(int, const QString&) override {}
    void SvuotaPassi() override {}
    void AbilitaInterrompi(bool) override {}
    bool SelezionaCodici(const QString&, const QStringList& codici, QStringList& scelti) override {
        // Accepts the whole offered list, as a user who confirms everything would.
        scelti = codici;
        return true;
    }
    // Reads back the texts written to one panel, oldest first; an overload of the recording method
    // above, told apart by its parameters.
    QStringList Pannello(int p) const {
        QStringList l;
        for (const auto& [n, t] : Stati)
            if (n == p) l << t;
        return l;
    }
};

// Twenty columns, in the order RigaSocieta fills them. The insert names no columns, so a change
// here must be matched there and in the Segnaposto(20) of CreaDitta. The birth date is a real date
// column, unlike in the registry table.
const char* const kColonneSocieta =
    "codicefiscale varchar(20), partitaiva varchar(11), persona char(1), ragionesoc1 varchar(60), "
    "ragionesoc2 varchar(60), sesso char(1), datanascitapf date, comunenascitapf varchar(40), "
    "provnascitapf char(2), citta varchar(40), cap varchar(5), provincia char(2), indirizzo varchar(60), "
    "telperagenziaentrate varchar(20), faxperagenziaentrate varchar(20), emailxagenziaentrate varchar(60), "
    "statoresidenza varchar(30), codstatoestero varchar(3), numeroivastatoestero varchar(20), "
    "statocivile char(1)";
// Eighteen columns, in the order of RigaAnagrafica and matching Segnaposto(18). The birth date is
// text here, so it can hold impossible days, and there is no "persona" column to tell people from
// companies.
const char* const kColonneAnagrafica =
    "codice integer, codicefiscale varchar(20), partitaiva varchar(11), ragionesociale varchar(60), "
    "ragionesociale2 varchar(60), datanascita varchar(10), cittanascita varchar(40), "
    "provincianascita char(2), citta varchar(40), cap varchar(5), provincia char(2), indirizzo varchar(60), "
    "telefono varchar(20), fax varchar(20), email varchar(60), email2 varchar(60), statoestero varchar(3), "
    "codiceiso varchar(3)";

// A row of "anagraficasocieta" with the usual values; cf, piva and persona vary.
QVariantList RigaSocieta(const QString& cf, const QString& piva, const QString& persona,
                         const QString& nome1 = QStringLiteral("Rossi"),
                         const QString& nome2 = QStringLiteral("Mario")) {
    // The values follow kColonneSocieta by position. Accents in the city and the address check the
    // text conversion along the whole way.
    return {cf,
            piva,
            persona,
            nome1,
            nome2,
            QStringLiteral("M"),
            QDate(1980, 1, 1),
            QStringLiteral("Roma"),
            QStringLiteral("RM"),
            QStringLiteral("Forlì"),
            QStringLiteral("47121"),
            QStringLiteral("FC"),
            QStringLiteral("Via Università 3"),
            QStringLiteral("0543111"),
            QStringLiteral("0543222"),
            QStringLiteral("info@esempio.it"),
            QStringLiteral("Svizzera"),
            QStringLiteral("071"),
            QStringLiteral("CHE123"),
            QStringLiteral("2")};
}

// A row of "anagrafica" with the usual values. The birth date is text as day/month/year, and
// email2 is filled so that an empty email has something to fall back on.
QVariantList RigaAnagrafica(int codice, const QString& cf, const QString& piva,
                            const QString& email = QStringLiteral("a@b.it"),
                            const QString& nascita = QStringLiteral("05/06/1970")) {
    return {codice,
            cf,
            piva,
            QStringLiteral("Bianchi"),
            QStringLiteral("Anna"),
            nascita,
            QStringLiteral("Cesena"),
            QStringLiteral("FC"),
            QStringLiteral("Rimini"),
            QStringLiteral("47921"),
            QStringLiteral("RN"),
            QStringLiteral("Corso d'Augusto 1"),
            QStringLiteral("0541333"),
            QStringLiteral("0541444"),
            email,
            QStringLiteral("anna2@b.it"),
            QStringLiteral("203"),
            QStringLiteral("IT")};
}

// Runs the export on Firebird archives in a temporary folder, with a recording window and context,
// against the database engine given as the test parameter. Tests create archives with CreaDitta or
// CreaComune, run m_trasco, then look at its list, the texts shown and the rows from Righe.
class TrascoAnagraficheFb : public TProvaMotore {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_cartella.isValid());
        AvviaUi();
        PrgConf.Impostazioni.NomeFileSuDisco = m_cartella.filePath(QStringLiteral("Impostazioni.txt"));
        // The porting folder is a global setting; its value is kept so that TearDown can put it
        // back for the suites that follow.
        m_portingPrima = PrgConf.Dirs.Porting;
        PrgConf.Dirs.Porting = m_porting.Percorso();
        // Ends with a slash because CreaDitta and CreaComune append the file name directly.
        m_dati = m_cartella.filePath(QStringLiteral("dati")) + u'/';
        QDir().mkpath(m_dati);
        // A fatal failure inside a helper ends only that helper; the macro makes it end SetUp too.
        ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_gestionale")));
        m_trasco = std::make_unique<TTrascoGestionale>(m_vista, m_contesto);
        m_trasco->PercorsoDati = m_dati;
    }
    void TearDown() override {
        // The object under test goes first, while the settings and the session it works with are
        // still in place.
        m_trasco.reset();
        PrgConf.Dirs.Porting = m_portingPrima;
        ChiudiSessione();
    }

    // A company archive with both registry tables and the rows given.
    void CreaDitta(const QString& nome, const std::vector<QVariantList>& societa,
                   const std::vector<QVariantList>& anagrafica, const QString& cartella = QString()) {
        // A folder passed in must end with a slash, like m_dati.
        const QString file = (cartella.isEmpty() ? m_dati : cartella) + nome;
        QString errore;
        ASSERT_TRUE(CreaArchivioFirebird(file, QStringLiteral("WIN1252"), errore)) << errore.toStdString();
        QStringList s{
            QStringLiteral("create table anagraficasocieta (%1)").arg(QLatin1String(kColonneSocieta)),
            QStringLiteral("create table anagrafica (%1)").arg(QLatin1String(kColonneAnagrafica))};
        // The tables are made in a call of their own: EseguiSuArchivio binds rows to the last
        // statement of a call, so each insert needs a separate call.
        ASSERT_TRUE(EseguiSuArchivio(file, s, errore)) << errore.toStdString();
        // With no rows EseguiSuArchivio would run the insert as a plain statement with its markers
        // unbound, so an empty list skips the call.
        if (!societa.empty()) {
            ASSERT_TRUE(EseguiSuArchivio(
                file, {QStringLiteral("insert into anagraficasocieta values (%1)").arg(Segnaposto(20))},
                errore, societa))
                << errore.toStdString();
        }
        if (!anagrafica.empty()) {
            ASSERT_TRUE(EseguiSuArchivio(
                file, {QStringLiteral("insert into anagrafica values (%1)").arg(Segnaposto(18))}, errore,
                anagrafica))
                << errore.toStdString();
        }
    }

    // The common archive listing the companies (code, name, module, archive).
    void CreaComune(const std::vector<QVariantList>& ditte) {
        // This name in the data folder is what CaricaArchiviGestionale looks for before it turns
        // to a folder scan. The list given must not be empty, because the insert needs rows to
        // bind.
        const QString file = m_dati + QStringLiteral("DatiComuni.gdb");
        QString errore;
        ASSERT_TRUE(CreaArchivioFirebird(file, QStringLiteral("WIN1252"), errore)) << errore.toStdString();
        ASSERT_TRUE(
            EseguiSuArchivio(file,
                             {QStringLiteral("create table ditte (codice varchar(10), ditta varchar(60), "
                                             "nomemodulo varchar(20), archiviodati varchar(200))"),
                              QStringLiteral("insert into ditte values (?, ?, ?, ?)")},
                             errore, ditte))
            << errore.toStdString();
    }

    // The rows of the spreadsheet the export wrote, read back through the
    // transfer file it turns into: each row as the named columns joined by
    // "|", sorted.
    QStringList Righe(const QStringList& colonne) {
        // Removes the transfer file of an earlier call, so that a conversion that writes nothing
        // can't pass with old rows.
        QFile::remove(FileTrasco(QStringLiteral("#OMN_ANA")));
        EXPECT_TRUE(ExcelToAnagraficaGestionaleQuilvo(m_contesto));
        QFile f(FileTrasco(QStringLiteral("#OMN_ANA")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        // Column name to zero-based start and width; PosizioniOmnAna counts from 1, hence the
        // subtraction.
        QHash<QString, std::pair<int, int>> posizioni;
        for (size_t i = 0; i < CampiOmnAna().size(); ++i)
            posizioni.insert(CampiOmnAna()[i].Nome, {PosizioniOmnAna()[i] - 1, CampiOmnAna()[i].Size});
        QStringList righe;
        // Code page 1252 uses one byte per character, so byte positions in the file are also
        // character positions in the decoded line.
        for (const QString& linea : Cp1252::AnsiToString(f.readAll()).split(QStringLiteral("\r\n"))) {
            // The split leaves an empty piece after the last line end.
            if (linea.isEmpty()) continue;
            // The columns are cut by position, so a line of another length would shift the values
            // after the fault.
            EXPECT_EQ(linea.size(), LarghezzaRigaOmnAna());
            QStringList valori;
            for (const QString& c : colonne) {
                // A name not in the table gives start 0 and width 0, thus an empty value and no
                // failure; spell the column names with care.
                const auto [da, larghezza] = posizioni.value(c);
                valori << linea.mid(da, larghezza).trimmed();
            }
            righe << valori.join(u'|');
        }
        // Sorting makes the result independent of the order of export. Tests that index the list
        // rely on it: codes starting with a digit come before those starting with a letter.
        righe.sort();
        return righe;
    }

    void SelezionaTutte() {
        for (auto& a : m_trasco->Aziende)
            a.Selezione = true;
    }

    // Needs pdftotext on the search path. The final "-" sends the text to standard output, and
    // -layout keeps the pieces of a printed line together, so a test can look for a whole row. The
    // wait ends after 30 seconds.
    QString TestoPdf(const QString& file) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QString m_dati;
    // Declared before m_trasco, which is given both the view and the context, so they outlive it
    // even if TearDown does not get to its reset.
    TVistaProva m_vista;
    TContestoGestionale m_contesto;
    TCartellaPorting m_porting;
    std::unique_ptr<TTrascoGestionale> m_trasco;
    QString m_portingPrima;
};

TEST_P(TrascoAnagraficheFb, CaricaArchiviDallElencoDelleDitte) {
    // The rows are out of order by code and by name, and one module is null, to check the sorting
    // and the reading of nulls.
    ASSERT_NO_FATAL_FAILURE(CreaComune({{"002", "Zeta S.p.A.", "CONT", "Zeta.gdb"},
                                        {"001", "Alfa Caffè S.r.l.", "CONT", "Alfa.gdb"},
                                        {"003", "Beta", QVariant(), "Beta.gdb"}}));
    m_trasco->PercorsoDati = m_cartella.filePath(QStringLiteral("dati")); // no trailing delimiter
    m_trasco->CaricaArchiviGestionale();
    // The path is completed with the slash and stored back, as the later file names are joined to
    // it.
    EXPECT_EQ(m_trasco->PercorsoDati, m_dati);
    ASSERT_EQ(m_trasco->Aziende.size(), 3u);
    // Sorted by name, not by code: Alfa is 001, Beta 003, Zeta 002.
    EXPECT_EQ(m_trasco->Aziende[0].Azienda, QStringLiteral("Alfa Caffè S.r.l."));
    EXPECT_EQ(m_trasco->Aziende[0].Codice, QStringLiteral("001"));
    EXPECT_EQ(m_trasco->Aziende[0].Modulo, QStringLiteral("CONT"));
    EXPECT_EQ(m_trasco->Aziende[0].Archivio, QStringLiteral("Alfa.gdb"));
    // Loaded companies start unselected; the user has to choose what to export.
    EXPECT_FALSE(m_trasco->Aziende[0].Selezione);
    EXPECT_EQ(m_trasco->Aziende[1].Azienda, QStringLiteral("Beta"));
    EXPECT_EQ(m_trasco->Aziende[1].Modulo, QString());
    EXPECT_EQ(m_trasco->Aziende[2].Azienda, QStringLiteral("Zeta S.p.A."));
    EXPECT_EQ(m_contesto.Pannello(0).last(), QStringLiteral("Totale aziende: 3"));
    // The common archive was found, so the user isn't asked for a folder.
    EXPECT_EQ(m_vista.Scelte, 0);
    EXPECT_EQ((*m_ui)->Conta(TTipoRichiesta::Eccezione), 0u);
    EXPECT_FALSE(m_contesto.OperazioneInCorso);
}

TEST_P(TrascoAnagraficheFb, SenzaArchivioComuneScandisceLaCartellaScelta) {
    const QString cartella = m_cartella.filePath(QStringLiteral("altrove")) + u'/';
    QDir().mkpath(cartella);
    // B is made before A, so the expected order can't come from the order of creation. Both tables
    // are empty: an archive is listed for having the table, not for having rows.
    ASSERT_NO_FATAL_FAILURE(CreaDitta(QStringLiteral("B.gdb"), {}, {}, cartella));
    ASSERT_NO_FATAL_FAILURE(CreaDitta(QStringLiteral("A.gdb"), {}, {}, cartella));
    QString errore;
    // An archive that lacks the registry table is not listed.
    ASSERT_TRUE(CreaArchivioFirebird(cartella + QStringLiteral("C.gdb"), QStringLiteral("WIN1252"), errore));
    // This archive has "anagrafica" but not "anagraficasocieta", and the second one decides.
    ASSERT_TRUE(EseguiSuArchivio(cartella + QStringLiteral("C.gdb"),
                                 {QStringLiteral("create table anagrafica (codice integer)")}, errore));
    // A file that is no archive: the user goes on with the next one.
    QFile rotto(cartella + QStringLiteral("D.gdb"));
    ASSERT_TRUE(rotto.open(QIODevice::WriteOnly));
    // Readable content that is not a database: opening it fails, which is a different case from
    // the valid archive C without the table.
    rotto.write(QByteArray(4096, 'x'));
    rotto.close();
    m_vista.Cartella = cartella;
    (*m_ui)->PremiBottone(1); // "No": do not stop

    m_trasco->CaricaArchiviGestionale();
    EXPECT_EQ(m_vista.Scelte, 1);
    // The picked folder becomes the data path, so a later export finds the archives there.
    EXPECT_EQ(m_trasco->PercorsoDati, cartella);
    ASSERT_EQ(m_trasco->Aziende.size(), 2u);
    EXPECT_EQ(m_trasco->Aziende[0].Azienda, QStringLiteral("A.gdb"));
    // A scan knows nothing but the file, so its name serves as both company and archive, and the
    // code stays empty.
    EXPECT_EQ(m_trasco->Aziende[0].Archivio, QStringLiteral("A.gdb"));
    EXPECT_EQ(m_trasco->Aziende[0].Codice, QString());
    EXPECT_EQ(m_trasco->Aziende[1].Azienda, QStringLiteral("B.gdb"));
    const QStringList p1 = m_contesto.Pannello(1);
    // Progress counts the files found, not the companies accepted: four files, though two end up
    // listed.
    EXPECT_TRUE(p1.contains(QStringLiteral("Caricamento aziende in corso...1 di 4 - A.gdb")));
    EXPECT_TRUE(p1.contains(QStringLiteral("Caricamento aziende in corso...4 di 4 - D.gdb")));
    EXPECT_EQ(p1.last(), QString());
    // The total is again the four files scanned, while Aziende holds two.
    EXPECT_EQ(m_contesto.Pannello(0).last(), QStringLiteral("Totale aziende: 4"));
    // The missing common archive, then the unreadable file, each reported once.
    EXPECT_EQ((*m_ui)->Conta(TTipoRichiesta::Eccezione), 2u);
    // One question, for the unreadable file; the valid archive without the table is passed over
    // without asking.
    ASSERT_EQ((*m_ui)->Conta(TTipoRichiesta::Domanda), 1u);
    EXPECT_EQ((*m_ui)->Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
              QStringLiteral("Interrompere l'operazione corrente?"));

    // Cancelling the folder choice leaves an empty list.
    m_vista.Cartella.clear();
    // The first load moved the path to the scanned folder. Going back to m_dati, which has no
    // common archive, makes the program ask again; the old list must not survive the cancelled
    // choice.
    m_trasco->PercorsoDati = m_dati;
    m_trasco->CaricaArchiviGestionale();
    EXPECT_TRUE(m_trasco->Aziende.empty());
    EXPECT_EQ(m_vista.Scelte, 2);
}

TEST_P(TrascoAnagraficheFb, RegoleDiAccettazioneDelCodiceFiscale) {
    struct Caso {
        const char* cf;
        const char* piva;
        const char* atteso; // "" when refused
    };
    // The result is code, partita IVA and TipoSoggetto, 6 for this table. Lengths 16 and 11 pass;
    // 14, 15 and 17 do not. The two codes with a blank or a sign are 16 characters long, so it is
    // the character that gets them refused. An empty code is replaced by the partita IVA before
    // the check.
    const Caso societa[] = {
        {"RSSMRA80A01H501U", "", "RSSMRA80A01H501U||6"},             // 16: taken; no partita IVA from it
        {"01234567890", "01234567890", "01234567890|01234567890|6"}, // 11 digits
        {"", "09876543210", "09876543210|09876543210|6"},            // empty cf: the partita IVA
        {"RSSMRA80A01H50", "", ""},                                  // 14... refused
        {"RSSMRA80A01H501", "", ""},                                 // 15 refused
        {"RSSMRA80A01H501UX", "", ""},                               // 17 refused
        {"RSSMRA80 01H501U", "", ""},                                // a blank inside
        {"RSSMRA80-01H501U", "", ""},                                // a sign inside
        {"", "", ""},                                                // nothing at all
    };
    std::vector<QVariantList> righe;
    for (const Caso& c : societa)
        righe.push_back(
            RigaSocieta(QString::fromLatin1(c.cf), QString::fromLatin1(c.piva), QStringLiteral("F")));
    // Same rules with TipoSoggetto 7. Eleven letters pass as a code but aren't copied to the
    // partita IVA, while eleven digits are. The padded code shows that outer blanks are removed
    // before the length is measured.
    const Caso anagrafica[] = {
        {"ABCDEFGHIJK", "", "ABCDEFGHIJK||7"},              // 11 letters: no partita IVA
        {"11122233344", "", "11122233344|11122233344|7"},   // 11 digits: it is the partita IVA
        {"  VRDLGU70B02F205X ", "", "VRDLGU70B02F205X||7"}, // trimmed
        {"", "22233344455", "22233344455|22233344455|7"},   // both fallbacks
        {"VRDLGU70B02F20", "", ""},                         // 14 refused
    };
    std::vector<QVariantList> righeAna;
    int codice = 1;
    for (const Caso& c : anagrafica)
        righeAna.push_back(RigaAnagrafica(codice++, QString::fromLatin1(c.cf), QString::fromLatin1(c.piva)));
    ASSERT_NO_FATAL_FAILURE(CreaDitta(QStringLiteral("Ditta.gdb"), righe, righeAna));
    // The list is filled by hand, so the test needs neither a common archive nor a folder scan.
    m_trasco->Aziende = {{true, {}, QStringLiteral("Ditta"), {}, QStringLiteral("Ditta.gdb"), {}}};

    m_trasco->AvviaEsportazione();
    const QStringList righeLette = Righe(
        {QStringLiteral("CodiceFiscale"), QStringLiteral("PartitaIva"), QStringLiteral("TipoSoggetto")});
    // Cases with an empty expected text are left out, because refused rows must not reach the
    // transfer file at all. A row carried by mistake would make the two lists differ.
    QStringList attese;
    for (const Caso& c : societa)
        if (*c.atteso) attese << QString::fromLatin1(c.atteso);
    for (const Caso& c : anagrafica)
        if (*c.atteso) attese << QString::fromLatin1(c.atteso);
    QStringList lette;
    for (const QString& r : righeLette)
        lette << r;
    attese.sort();
    lette.sort();
    EXPECT_EQ(lette, attese);
    // Counts the rows read, refused ones included: nine from the companies table plus five from
    // the registry table.
    EXPECT_EQ(m_trasco->Aziende[0].Elaborate, QStringLiteral("Anagrafiche: 14"));
    // Six refused rows of the companies table, one of the registry table.
    int rifiutate = 0;
    // Refused rows are the report lines indented by three blanks; headings and other lines don't
    // start that way.
    for (const QString& r : m_trasco->Report)
        if (r.startsWith(QStringLiteral("   "))) ++rifiutate;
    EXPECT_EQ(rifiutate, 7);
    EXPECT_EQ((*m_ui)->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Operazione di esportazione completata"));
    EXPECT_EQ((*m_ui)->Conta(TTipoRichiesta::Eccezione), 0u);
}

TEST_P(TrascoAnagraficheFb, PersoneESocietaNelleColonneGiuste) {
    ASSERT_NO_FATAL_FAILURE(
        CreaDitta(QStringLiteral("Ditta.gdb"),
                  {RigaSocieta(QStringLiteral("RSSMRA80A01H501U"), QString(), QStringLiteral("t")),
                   RigaSocieta(QStringLiteral("01234567890"), QString(), QStringLiteral("F"),
                               QStringLiteral("Caffè"), QStringLiteral("Nazionale S.r.l."))},
                  {RigaAnagrafica(7, QStringLiteral("VRDLGU70B02F205X"), QString(), QString(),
                                  QStringLiteral("31/02/1970")),
                   RigaAnagrafica(8, QStringLiteral("11122233344"), QString())}));
    m_trasco->Aziende = {{true, {}, QStringLiteral("Ditta"), {}, QStringLiteral("Ditta.gdb"), {}}};
    m_trasco->AvviaEsportazione();
    // The order here fixes the order of the fields in the expected texts below. The plain
    // residence columns are filled for people, the SL_ and DF_ pairs for companies, where both get
    // the same value.
    const QStringList colonne = {"CodiceFiscale",
                                 "PartitaIva",
                                 "TipoSoggetto",
                                 "RagioneSociale",
                                 "DenominaSociale",
                                 "StatoEstero",
                                 "CodiceStato",
                                 "IdentificativoEstero",
                                 "Email",
                                 "Cognome",
                                 "Nome",
                                 "Sesso",
                                 "DataNascita",
                                 "ComuneNascita",
                                 "ProvNascita",
                                 "ComuneResidenza",
                                 "CapResidenza",
                                 "ProvResidenza",
                                 "IndirizzoResidenza",
                                 "Telefono1",
                                 "Fax",
                                 "StatoCivile",
                                 "CodiceISO",
                                 "SL_Comune",
                                 "DF_Comune",
                                 "SL_Provincia",
                                 "DF_Provincia",
                                 "SL_Indirizzo",
                                 "DF_Indirizzo",
                                 "SL_Cap",
                                 "DF_Cap",
                                 "SL_Telefono1",
                                 "DF_Telefono1",
                                 "SL_Fax",
                                 "DF_Fax",
                                 "Filler1"};
    // After sorting, 0 and 1 are the companies, whose codes start with a digit, and 2 and 3 the
    // people.
    const QStringList righe = Righe(colonne);
    ASSERT_EQ(righe.size(), 4);
    // Company from the companies table: name lines joined, both offices, no person columns.
    EXPECT_EQ(righe[0],
              QStringLiteral("01234567890|01234567890|6|Caffè Nazionale S.r.l.|Caffè Nazionale S.r.l.|"
                             "Svizzera|071|CHE123|info@esempio.it|||||||||||||||Forlì|Forlì|FC|FC|"
                             "Via Università 3|Via Università 3|47121|47121|0543111|0543111|0543222|"
                             "0543222|"));
    // Person from the companies table ("persona" in any case).
    EXPECT_EQ(righe[2], QStringLiteral("RSSMRA80A01H501U||6|||Svizzera|071|CHE123|"
                                       "info@esempio.it|Rossi|Mario|M|19800101|Roma|RM|Forlì|47121|FC|"
                                       "Via Università 3|0543111|0543222|2||||||||||||||"));
    // Company from the registry table: "email2" stands in for an empty "email".
    EXPECT_EQ(righe[1],
              QStringLiteral("11122233344|11122233344|7|Bianchi Anna|Bianchi Anna||203||a@b.it|||||||"
                             "||||||||Rimini|Rimini|RN|RN|Corso d'Augusto 1|Corso d'Augusto 1|47921|"
                             "47921|0541333|0541333|0541444|0541444|"));
    // Person from the registry table: 31 February is no date.
    EXPECT_EQ(righe[3],
              QStringLiteral("VRDLGU70B02F205X||7||||203||anna2@b.it|Bianchi|Anna|||Cesena|FC|Rimini|"
                             "47921|RN|Corso d'Augusto 1|0541333|0541444||IT|||||||||||||"));
    // The rows travel through the spreadsheet and the transfer file; no table of that name may be
    // left in the database.
    EXPECT_FALSE(UniDB->EsisteTabella(QStringLiteral("#OMN_ANA"), false));
}

TEST_P(TrascoAnagraficheFb, ReportPdfDelleAnagraficheScartate) {
    std::vector<QVariantList> scartate;
    // Codes SCARTO00 to SCARTO39, padded to two digits. They are eight characters long, so the
    // length rule refuses them, and the number lets one row be found in the report.
    for (int i = 0; i < 40; ++i)
        scartate.push_back(RigaSocieta(QStringLiteral("SCARTO%1").arg(i, 2, 10, QLatin1Char('0')), QString(),
                                       QStringLiteral("F")));
    // Uno.gdb has refused rows in both tables: forty in the first, and the five-character CORTO in
    // the second.
    ASSERT_NO_FATAL_FAILURE(CreaDitta(QStringLiteral("Uno.gdb"), scartate,
                                      {RigaAnagrafica(42, QStringLiteral("CORTO"), QString())}));
    // An archive with both tables but no rows, to show that a company with nothing refused gets no
    // heading.
    ASSERT_NO_FATAL_FAILURE(CreaDitta(QStringLiteral("Due.gdb"), {}, {}));
    m_trasco->Aziende = {{true, {}, QStringLiteral("Uno"), {}, QStringLiteral("Uno.gdb"), {}},
                         {true, {}, QStringLiteral("Due"), {}, QStringLiteral("Due.gdb"), {}}};
    m_trasco->AvviaEsportazione();
    ASSERT_FALSE(m_trasco->FileReport.isEmpty());
    EXPECT_TRUE(QFileInfo(m_trasco->FileReport).fileName().startsWith(QStringLiteral("ReportGestionale_")));
    ASSERT_TRUE(QFile::exists(m_trasco->FileReport));
    // Comparing the whole list also proves that the report was opened just once.
    EXPECT_EQ(m_vista.FileAperti, QStringList{m_trasco->FileReport});
    const QString testo = TestoPdf(m_trasco->FileReport);
    EXPECT_TRUE(testo.contains(QStringLiteral("Le seguenti anagrafiche non verranno riportate: ")))
        << testo.toStdString();
    // One heading per table with refused rows.
    EXPECT_EQ(testo.count(QStringLiteral("Azienda: Uno.gdb")), 2) << testo.toStdString();
    EXPECT_FALSE(testo.contains(QStringLiteral("Azienda: Due.gdb")));
    // Rows of the companies table print code, partita IVA, two name lines, address, postal code
    // and city; the empty partita IVA still keeps its place.
    EXPECT_TRUE(testo.contains(QStringLiteral("SCARTO00; ; Rossi; Mario; Via Università 3; 47121; Forlì")))
        << testo.toStdString();
    // Rows of the registry table print their number, here 42, after the partita IVA, followed by a
    // single name line.
    EXPECT_TRUE(testo.contains(QStringLiteral("CORTO; ; 42; Bianchi; Corso d'Augusto 1; 47921; Rimini")))
        << testo.toStdString();
    // Forty rows each followed by an empty line run past one page.
    EXPECT_TRUE(testo.contains(QStringLiteral("Pagina 1 di 2"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("Pagina 2 di 2"))) << testo.toStdString();
    EXPECT_EQ(m_trasco->Aziende[1].Elaborate, QStringLiteral("Anagrafiche: 0"));
}

TEST_P(TrascoAnagraficheFb, ArchivioFuoriDalPercorsoDatiRifiutato) {
    ASSERT_NO_FATAL_FAILURE(
        CreaDitta(QStringLiteral("Buona.gdb"), {RigaSocieta(QStringLiteral("01234567890"), {}, "F")}, {}));
    const QString fuori = m_cartella.filePath(QStringLiteral("fuori")) + u'/';
    QDir().mkpath(fuori);
    // A real archive with an acceptable row: if its name were let through, 09876543210 would
    // appear in the output. So the test depends on the name check and not on a failed opening.
    ASSERT_NO_FATAL_FAILURE(CreaDitta(QStringLiteral("Fuori.gdb"),
                                      {RigaSocieta(QStringLiteral("09876543210"), {}, "F")}, {}, fuori));
    // The same outside file is named once by a relative path and once by an absolute one.
    ASSERT_NO_FATAL_FAILURE(CreaComune({{"1", "Fuori", "C", "../fuori/Fuori.gdb"},
                                        {"2", "Assoluta", "C", fuori + QStringLiteral("Fuori.gdb")},
                                        {"3", "Buona", "C", "Buona.gdb"}}));
    m_trasco->CaricaArchiviGestionale();
    // Loading keeps the entries with refused names; they are turned down at export.
    ASSERT_EQ(m_trasco->Aziende.size(), 3u);
    SelezionaTutte();
    m_trasco->AvviaEsportazione();
    // Only the archive named as a bare file name was read.
    const QStringList righe = Righe({QStringLiteral("CodiceFiscale")});
    ASSERT_EQ(righe.size(), 1);
    EXPECT_EQ(righe[0], QStringLiteral("01234567890"));
    // The list is sorted by name, so the indexes are Assoluta 0, Buona 1 and Fuori 2. An empty
    // Elaborate means the archive was not processed.
    EXPECT_EQ(m_trasco->Aziende[0].Elaborate, QString()); // "Assoluta"
    EXPECT_EQ(m_trasco->Aziende[1].Elaborate, QStringLiteral("Anagrafiche: 1"));
    EXPECT_EQ(m_trasco->Aziende[2].Elaborate, QString()); // "Fuori"
    // One message per refused entry, found by its opening words because the rest holds the name.
    int rifiuti = 0;
    for (const auto& r : (*m_ui)->Richieste)
        if (r.Richiesta.Testo.startsWith(QStringLiteral("Nome archivio non valido: "))) ++rifiuti;
    EXPECT_EQ(rifiuti, 2);

    struct Nome {
        const char* nome;
        bool valido;
    };
    // Blanks and a capital extension are accepted. Either kind of slash, a colon, the parent
    // folder and an empty name are refused, so the name can't lead out of the data folder.
    for (const Nome& n :
         {Nome{"Ditta.gdb", true}, Nome{"ditta 2.GDB", true}, Nome{"..", false}, Nome{"a/b.gdb", false},
          Nome{"a\\b.gdb", false}, Nome{"C:ditta.gdb", false}, Nome{"", false}})
        EXPECT_EQ(TTrascoGestionale::IsNomeArchivioValido(QString::fromLatin1(n.nome)), n.valido) << n.nome;
}

TEST_P(TrascoAnagraficheFb, NessunaDittaSelezionataEInterruzione) {
    std::vector<QVariantList> molte;
    // Codes of eleven digits, 10000000000 to 10000000024, pass the acceptance rule, so the counts
    // below depend on the interruption alone. The registry codes start from 20000000000 and don't
    // overlap with them.
    for (int i = 0; i < 25; ++i)
        molte.push_back(RigaSocieta(QStringLiteral("%1").arg(10000000000LL + i), {}, QStringLiteral("F")));
    std::vector<QVariantList> ana;
    for (int i = 0; i < 60; ++i)
        ana.push_back(RigaAnagrafica(i, QStringLiteral("%1").arg(20000000000LL + i), {}));
    ASSERT_NO_FATAL_FAILURE(CreaDitta(QStringLiteral("Uno.gdb"), molte, ana));
    ASSERT_NO_FATAL_FAILURE(CreaDitta(QStringLiteral("Due.gdb"), molte, {}));
    m_trasco->Aziende = {{false, {}, QStringLiteral("Uno"), {}, QStringLiteral("Uno.gdb"), {}},
                         {false, {}, QStringLiteral("Due"), {}, QStringLiteral("Due.gdb"), {}}};
    m_trasco->AvviaEsportazione();
    // With nothing selected the export still runs to its end and says it is complete, but it
    // carries no rows.
    EXPECT_TRUE(Righe({QStringLiteral("CodiceFiscale")}).isEmpty());
    EXPECT_EQ((*m_ui)->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Operazione di esportazione completata"));
    EXPECT_EQ(m_vista.Etichette.last(), QStringLiteral("Porting gestionale"));

    // "Interrompi" at the companies table's first progress point (row 10):
    // the registry table still runs to its own first point (row 50), the
    // second company is skipped.
    SelezionaTutte();
    // Sets the stop flag when the latest status is the progress text for row 10. Tying it to the
    // text stops the run at a known row, whatever the number of polls before it.
    m_contesto.AllaPompa = [this] {
        if (!m_contesto.Stati.empty() &&
            m_contesto.Stati.back().second == QStringLiteral("Tabella: anagraficasocieta - 10 di 25"))
            m_contesto.Interrompi = true;
    };
    m_trasco->AvviaEsportazione();
    // The progress panel is cleared at the end even when the run was stopped.
    EXPECT_EQ(m_contesto.Pannello(3).last(), QString());
    // 58 fits 9 rows of the first table and 49 of the second, those before the stopping points at
    // rows 10 and 50.
    EXPECT_TRUE(m_contesto.Pannello(3).contains(QStringLiteral("Totale anagrafiche: 58")));
    // 85 is 25 plus 60, the full size of the two tables and not the number of rows carried.
    EXPECT_EQ(m_trasco->Aziende[0].Elaborate, QStringLiteral("Anagrafiche: 85"));
    // The second company was selected too; its empty text shows that it was not started.
    EXPECT_EQ(m_trasco->Aziende[1].Elaborate, QString());
    EXPECT_EQ((*m_ui)->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Operazione di esportazione interrotta dall'utente"));
    // The stop request is cleared at the end, otherwise the next operation would stop at its first
    // poll.
    EXPECT_FALSE(m_contesto.Interrompi);
    EXPECT_FALSE(m_contesto.OperazioneInCorso);
    EXPECT_TRUE(m_vista.FileAperti.isEmpty());

    // Busy: a second command while one runs only asks to wait.
    m_contesto.OperazioneInCorso = true;
    m_trasco->AvviaEsportazione();
    EXPECT_EQ((*m_ui)->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Attendere completamento operazioni"));
    // Cleared again first, or the next call would answer with the request to wait instead of
    // reaching the check for an empty list.
    m_contesto.OperazioneInCorso = false;
    m_trasco->Aziende.clear();
    m_trasco->AvviaEsportazione();
    EXPECT_EQ((*m_ui)->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Nessun archivio presente"));
}

// "Avvia importazione": the reviewed spreadsheet becomes the transfer file,
// handed to the porting program (a stand-in) on the sibling suite's drive.
TEST_P(TrascoAnagraficheFb, ImportazioneConsegnaIlFileAlProgrammaDiPorting) {
    const QString app = m_porting.Percorso() + QStringLiteral("app/");
    QDir().mkpath(app);
    TImpostazioniPorting& imp = ImpostazioniPorting();
    // ImpostazioniPorting returns shared settings by reference, so a copy is kept and put back at
    // the end.
    const TImpostazioniPorting prima = imp;
    imp.ProgrammaPorting = app + QStringLiteral("KTrascoQuilvo");
    imp.LibreriaPorting = app + QStringLiteral("KTrascoQuilvo.lib");
    ASSERT_TRUE(QFile::link(QStringLiteral(IVA_PORTING_FINTO), imp.ProgrammaPorting));
    QFile libreria(imp.LibreriaPorting);
    ASSERT_TRUE(libreria.open(QIODevice::WriteOnly));
    libreria.close();
    QStringList aperti;
    // Records the file names instead of opening a viewer. The lambda refers to the local list, so
    // it must not stay in the shared settings after the test.
    imp.ApriFile = [&aperti](const QString& nomeFile) {
        aperti << QFileInfo(nomeFile).fileName();
        return true;
    };
    // A folder plays the drive: it holds Stiva-Std with an empty ServerConfig.ini.
    const QString drive = m_porting.Percorso() + QStringLiteral("drive");
    QDir().mkpath(drive + QStringLiteral("/Stiva-Std"));
    QFile configurazione(drive + QStringLiteral("/Stiva-Std/ServerConfig.ini"));
    ASSERT_TRUE(configurazione.open(QIODevice::WriteOnly));
    configurazione.close();
    const QString registro = m_porting.Percorso() + QStringLiteral("registro.txt");
    qputenv("PORTING_FINTO_DRIVE", drive.toLocal8Bit());
    qputenv("PORTING_FINTO_REGISTRO", registro.toLocal8Bit());
    qputenv("PORTING_FINTO_CARTELLA", m_porting.Percorso().toLocal8Bit());
    qunsetenv("PORTING_FINTO_MODO");

    // Without a spreadsheet nothing is handed over.
    m_trasco->AvviaImportazione();
    // The program writes this file when it runs, so its absence shows that it was not started, not
    // even for the drive query.
    EXPECT_FALSE(QFile::exists(registro));
    EXPECT_FALSE(m_contesto.OperazioneInCorso);

    ASSERT_NO_FATAL_FAILURE(
        CreaDitta(QStringLiteral("Ditta.gdb"), {RigaSocieta(QStringLiteral("01234567890"), {}, "F")}, {}));
    m_trasco->Aziende = {{true, {}, QStringLiteral("Ditta"), {}, QStringLiteral("Ditta.gdb"), {}}};
    // The export writes the spreadsheet that the import needs, so the order of the two calls
    // matters.
    m_trasco->AvviaEsportazione();
    m_trasco->AvviaImportazione();
    EXPECT_TRUE(QFile::exists(FileTrasco(QStringLiteral("#OMN_ANA"))));
    // This folder was not made by the test; the import has to create it on the drive.
    EXPECT_TRUE(QFileInfo(drive + QStringLiteral("/Stiva-Std/Ostrane_cmd")).isDir());
    EXPECT_EQ(m_vista.Etichette.last(), QStringLiteral("Importazione anagrafica gestionale su drive: ") +
                                            drive + QStringLiteral("/ in corso..."));
    QFile f(registro);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // One line per run of the program, with the fields separated by "|".
    const QList<QByteArray> esecuzioni = f.readAll().trimmed().split('\n');
    ASSERT_EQ(esecuzioni.size(), 2); // the drive query, then the import
    const QStringList import = QString::fromLocal8Bit(esecuzioni.last()).split(u'|');
    // value() gives an empty string for a field that isn't there, so a short line fails the check
    // instead of reading out of range.
    EXPECT_EQ(import.value(2), QStringLiteral("/ImportAnagrafica"));
    EXPECT_EQ(import.value(3), QStringLiteral("/PathFileAna=") + m_porting.Percorso());
    EXPECT_TRUE(import.contains(QStringLiteral("/DriveCorvale=") + drive + u'/'));
    // The one file opened is the import's log, through the callback set above and not through the
    // window.
    ASSERT_EQ(aperti.size(), 1);
    EXPECT_TRUE(aperti[0].startsWith(QStringLiteral("Log_ImportAnagrafica_")));
    EXPECT_FALSE(m_contesto.OperazioneInCorso);
    EXPECT_EQ((*m_ui)->Conta(TTipoRichiesta::Eccezione), 0u);
    // Also drops the callback that refers to the local list, before that list goes out of scope.
    imp = prima;
}

// Each test of the suite runs once per engine. The Firebird source is the same in both runs; what
// changes is the database that ApriDatabase opens.
INSTANTIATE_TEST_SUITE_P(Motori, TrascoAnagraficheFb, ::testing::Values("SQLITE", "POSTGRESQL"),
                         NomeMotoreProva);

} // namespace
