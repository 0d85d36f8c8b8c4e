// The transfer files and spreadsheets on a real SQLite file and a real
// PostgreSQL server: fixed-width lines, separators, empty exports, the
// spreadsheet of #OMN_ANA with its sheets and birth dates, its conversion
// back with the header check, and the land filter.

#include "imports/trasco/LibTrasco.h"
#include "imports/trasco/LibTrascoTabelle.h"

#include "ContestoProva.h"

#include "admin/LibExcel.h"
#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/dialects/LibDBDialetto.h"
#include "database/tables/LibDBTabelle.h"
#include "database/tables/LibDBTemporanee.h"
#include "framework/LibPrgConf.h"
#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

// Both codes are 16 characters, the full width of the CodiceFiscale column, and CF1 sorts before
// CF2. The ordering checks below rely on that.
const QString CF1 = QStringLiteral("RSSMRA80D12H501U");
const QString CF2 = QStringLiteral("VRDLGU70B02F205X");

// Runs one statement on the shared session after PreparaTesto has adapted it to the engine in use,
// so the same text with # table names serves both engines. Values are bound by position from 0. A
// failed ASSERT leaves this helper but not the test that called it: the test goes on with the
// failure recorded.
void Esegui(const QString& sql, const QVariantList& valori = {}) {
    QSqlQuery q(UniDB->Connessione());
    ASSERT_TRUE(q.prepare(TDialettoDB::PreparaTesto(sql))) << q.lastError().text().toStdString();
    for (int i = 0; i < valori.size(); ++i)
        q.bindValue(i, valori[i]);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << " " << sql.toStdString();
}

// Inserts one row with just the columns given. Names, placeholders and values are collected in a
// single pass over the map, so they stay aligned: Cognome and CodiceFiscale become
// "(CodiceFiscale,Cognome) values (?,?)", in key order. At least one column is needed. The names
// are joined into the text, so they must be literals of the test.
void InserisciOmnAna(const std::map<QString, QString>& valori) {
    QStringList colonne, segnaposto;
    QVariantList parametri;
    for (const auto& [colonna, valore] : valori) {
        colonne << colonna;
        segnaposto << QStringLiteral("?");
        parametri << valore;
    }
    Esegui(QStringLiteral("insert into #OMN_ANA (") + colonne.join(u',') + QStringLiteral(") values (") +
               segnaposto.join(u',') + u')',
           parametri);
}

// Splits a transfer file at CR LF. Latin-1 turns each byte into one character, so the positions
// the tests pass to mid() are byte offsets in the file. A file that cannot be opened gives the
// single line "<mancante>", which keeps it apart from an empty file, whose list is empty.
QStringList LeggiRighe(const QString& nomeFile) {
    QFile f(nomeFile);
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<mancante>")};
    const QString testo = QString::fromLatin1(f.readAll());
    QStringList righe = testo.split(QStringLiteral("\r\n"));
    // The last line ends with CR LF too, so the split leaves one empty element after it:
    // "A\r\nB\r\n" gives A, B and "". One is removed and no more, so a real blank line at the end
    // would still show.
    if (!righe.isEmpty() && righe.last().isEmpty()) righe.removeLast();
    return righe;
}

// Each test starts with a session on the engine of its parameter and an empty porting folder. The
// folder reaches the exports through the global PrgConf, while the context object answers their
// questions and records what they show.
class TrascoFile : public TProvaMotore {
protected:
    void SetUp() override {
        AvviaUi();
        ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_trasco_file")));
        m_portingPrima = PrgConf.Dirs.Porting;
        PrgConf.Dirs.Porting = m_porting.Percorso();
    }
    // The global setting goes back and the session closes here, before the member m_porting is
    // destroyed and deletes its folder.
    void TearDown() override {
        PrgConf.Dirs.Porting = m_portingPrima;
        ChiudiSessione();
    }
    // Returns the texts of the requests recorded by the scripted interface, questions as well as
    // plain messages, in the order they were made.
    QStringList Messaggi() const {
        QStringList testi;
        for (const auto& r : m_ui->Port().Richieste)
            testi << r.Richiesta.Testo;
        return testi;
    }

    TCartellaPorting m_porting;
    QString m_portingPrima;
    TContestoProva m_contesto;
};

// Checks the fixed layout by 0-based offsets. Three blanks come first, then CodiceFiscale at 3.
// RagioneSociale covers 63 to 122, so its 60 characters must not push the column at 123. PI_Estero
// is last: 1381 plus its 12 places makes the 1393 of the whole line.
TEST_P(TrascoFile, UnaRigaDiOmnAnaDaMilletrecentonovantatreCaratteri) {
    ASSERT_TRUE(CreaOmnAnaTemp());
    // A value of exactly its width fills the column.
    InserisciOmnAna({{QStringLiteral("CodiceFiscale"), CF1},
                     {QStringLiteral("TipoSoggetto"), QStringLiteral("7")},
                     {QStringLiteral("RagioneSociale"), QString(60, u'R')},
                     {QStringLiteral("DataNascita"), QStringLiteral("19800412")},
                     {QStringLiteral("PI_Estero"), QStringLiteral("X")}});
    // The export succeeds although just one of the registry tables exists: one row anywhere is
    // enough, and a missing table is not an error.
    ASSERT_TRUE(EsportaTrascoAnagraficaQuilvoToFile(m_contesto));
    const QStringList righe = LeggiRighe(FileTrasco(QStringLiteral("#OMN_ANA")));
    ASSERT_EQ(righe.size(), 1);
    const QString& riga = righe.front();
    ASSERT_EQ(riga.size(), 1393);
    EXPECT_EQ(riga.mid(0, 3), QStringLiteral("   "));
    EXPECT_EQ(riga.mid(3, 16), CF1);
    EXPECT_EQ(riga.mid(43, 1), QStringLiteral("7"));
    EXPECT_EQ(riga.mid(63, 60), QString(60, u'R'));
    EXPECT_EQ(riga.mid(123, 1), QStringLiteral(" ")); // the next column starts at its own place
    EXPECT_EQ(riga.mid(322, 8), QStringLiteral("19800412"));
    EXPECT_EQ(riga.mid(1381, 12), QStringLiteral("X           "));
    // The other registry tables do not exist in the session: empty files.
    for (const QString& tabella : TabelleTrascoAnagrafica().mid(1))
        EXPECT_EQ(QFileInfo(FileTrasco(tabella)).size(), 0) << tabella.toStdString();
}

// In these files a semicolon follows every column, the last one included, and comes after the
// padding: codimmobile of width 6 and foglio of width 4 turn T1 and 12 into "T1", four blanks,
// ";", "12", two blanks, ";".
TEST_P(TrascoFile, TerreniConIlPuntoEVirgolaDopoOgniColonna) {
    ASSERT_TRUE(CreaTabellaTemp(
        QStringLiteral("#TER"),
        CreaListaCampi({{QStringLiteral("codimmobile"), tcText, 6}, {QStringLiteral("foglio"), tcText, 4}})));
    ASSERT_TRUE(CreaTabellaTemp(QStringLiteral("#POSTER"),
                                CreaListaCampi({{QStringLiteral("CodiceFiscale"), tcText, 16},
                                                {QStringLiteral("codimmobile"), tcText, 6}})));
    // The building tables exist with no rows: their filter has nothing to ask.
    ASSERT_TRUE(CreaTabellaTemp(QStringLiteral("#FAB"),
                                CreaListaCampi({{QStringLiteral("codimmobile"), tcText, 6}})));
    ASSERT_TRUE(CreaTabellaTemp(QStringLiteral("#POSFAB"),
                                CreaListaCampi({{QStringLiteral("CodiceFiscale"), tcText, 16},
                                                {QStringLiteral("codimmobile"), tcText, 6}})));
    Esegui(QStringLiteral("insert into #TER (codimmobile, foglio) values ('T1', '12'), ('T2', '7')"));
    Esegui(QStringLiteral("insert into #POSTER (CodiceFiscale, codimmobile) values (?, 'T1'), (?, 'T2')"),
           {CF1, CF1});
    // The choice lists the taxpayers to keep. Both lands belong to CF1, so both stay; the
    // context's default, an empty list, would have removed them before the export.
    m_contesto.Scelta = QStringList{CF1};
    ASSERT_TRUE(EsportaTrascoImmobiliQuilvoToFile(m_contesto));
    EXPECT_EQ(LeggiRighe(FileTrasco(QStringLiteral("#TER"))),
              QStringList({QStringLiteral("T1    ;12  ;"), QStringLiteral("T2    ;7   ;")}));
    // The choice is requested once for lands and once for buildings, in that order, even though
    // #POSFAB holds no row.
    EXPECT_EQ(m_contesto.Intestazioni, QStringList({QStringLiteral("Nome tabella: #POSTER"),
                                                    QStringLiteral("Nome tabella: #POSFAB")}));
    EXPECT_EQ(QFileInfo(FileTrasco(QStringLiteral("#FAB"))).size(), 0);
}

// A missing table and an empty one end the same way, with a false result and one message per
// attempt. Three refused exports therefore leave three messages.
TEST_P(TrascoFile, UnEsportazioneVuotaVieneRifiutata) {
    // No registry table in the session, then one that holds no row: nothing to hand on.
    EXPECT_FALSE(EsportaTrascoAnagraficaQuilvoToFile(m_contesto));
    ASSERT_TRUE(CreaOmnAnaTemp());
    EXPECT_FALSE(EsportaTrascoAnagraficaQuilvoToFile(m_contesto));
    EXPECT_FALSE(EsportaTrascoF24QuilvoToFile(m_contesto));
    EXPECT_EQ(Messaggi().count(QStringLiteral("Nessun dato da esportare")), 3);
}

// The filter drops the rows of the taxpayers left out of the choice, from #POSTER and from #TER.
// Z9 has no row in #POSTER, so no choice can reach it and it survives even when nobody is kept.
TEST_P(TrascoFile, FiltroTerreni) {
    ASSERT_TRUE(CreaTabellaTemp(QStringLiteral("#TER"),
                                CreaListaCampi({{QStringLiteral("codimmobile"), tcText, 6}})));
    ASSERT_TRUE(CreaTabellaTemp(QStringLiteral("#POSTER"),
                                CreaListaCampi({{QStringLiteral("CodiceFiscale"), tcText, 16},
                                                {QStringLiteral("codimmobile"), tcText, 6}})));
    // Empties both tables before filling them, so that the second part of the test starts from the
    // same four lands and three links as the first.
    auto riempi = [] {
        Esegui(QStringLiteral("delete from #TER"));
        Esegui(QStringLiteral("delete from #POSTER"));
        Esegui(QStringLiteral("insert into #TER (codimmobile) values ('A1'), ('A2'), ('B1'), ('Z9')"));
        // A code with a quote in it is bound, never pasted into the statement.
        Esegui(QStringLiteral("insert into #POSTER (CodiceFiscale, codimmobile) values (?, 'A1'), (?, 'A2'), "
                              "(?, 'B1')"),
               {CF1, CF1, QStringLiteral("O'NEIL")});
    };
    // Gives -1 when the query yields no row, for example because it failed, so a broken query
    // cannot pass for the expected count of 0.
    auto conta = [](const QString& tabella) {
        QSqlQuery q(UniDB->Connessione());
        q.exec(TDialettoDB::PreparaTesto(QStringLiteral("select count(*) from ") + tabella));
        return q.next() ? q.value(0).toInt() : -1;
    };
    riempi();
    m_contesto.Scelta = QStringList{CF1, QStringLiteral("O'NEIL")};
    ASSERT_TRUE(FiltroTerreni(m_contesto));
    // CF1 has two rows in #POSTER but is offered once, and the codes come sorted: O'NEIL before
    // RSSMRA80D12H501U.
    EXPECT_EQ(m_contesto.Proposti, QStringList({QStringLiteral("O'NEIL"), CF1}));
    EXPECT_EQ(conta(QStringLiteral("#TER")), 4);
    EXPECT_EQ(conta(QStringLiteral("#POSTER")), 3);

    riempi();
    // An empty list is a confirmed choice of nobody and the filter goes on with it. This differs
    // from the reset further down, where the optional holds no value and the context reports a
    // cancelled choice.
    m_contesto.Scelta = QStringList();
    ASSERT_TRUE(FiltroTerreni(m_contesto));
    EXPECT_EQ(conta(QStringLiteral("#POSTER")), 0);
    EXPECT_EQ(conta(QStringLiteral("#TER")), 1); // only the property no taxpayer listed

    m_contesto.Scelta.reset(); // cancelled
    EXPECT_FALSE(FiltroTerreni(m_contesto));
    EXPECT_FALSE(FiltroImmobili(m_contesto)); // no #POSFAB
}

// CF2 is inserted first on purpose: finding CF1 in row 2 of the sheet then shows that the export
// sorts the rows rather than keeping the order of insertion.
TEST_P(TrascoFile, DataDiNascitaAndataERitornoDalFoglio) {
    ASSERT_TRUE(CreaOmnAnaTemp());
    InserisciOmnAna({{QStringLiteral("CodiceFiscale"), CF2},
                     {QStringLiteral("PartitaIva"), QStringLiteral("01234567890")},
                     {QStringLiteral("Cognome"), QStringLiteral("VERDI")}});
    InserisciOmnAna({{QStringLiteral("CodiceFiscale"), CF1},
                     {QStringLiteral("Cognome"), QStringLiteral("ROSSI")},
                     {QStringLiteral("DataNascita"), QStringLiteral("19800412")}});
    ASSERT_TRUE(EsportaTrascoAnagraficaQuilvoToExcel(m_contesto));
    const QString xls = FileTrascoXls(QStringLiteral("#OMN_ANA"));
    {
        // The inner block ends the life of this reader before the conversion opens the same
        // spreadsheet.
        TFileXLS foglio(xls);
        ASSERT_TRUE(foglio.ErroreCaricamento().isEmpty());
        EXPECT_EQ(foglio.GetSheetCount(), 1);
        EXPECT_EQ(foglio.ReadText(1, 1), QStringLiteral("CodiceFiscale"));
        // The sheet has 93 columns, numbered from 1, and PI_Estero closes them; column 94 must be
        // empty.
        EXPECT_EQ(foglio.ReadText(1, 93), QStringLiteral("PI_Estero"));
        EXPECT_EQ(foglio.ReadText(1, 94), QString());
        EXPECT_EQ(foglio.ReadText(2, 1), CF1); // by codice fiscale
        EXPECT_EQ(foglio.ReadText(2, 19), QStringLiteral("12/04/1980"));
        // Row 3 is CF2. The leading zero survives because the cell holds text; as a number it
        // would come back as 1234567890.
        EXPECT_EQ(foglio.ReadText(3, 4), QStringLiteral("01234567890"));
    }
    // From here the data come from the spreadsheet, not from the table: the text file is rebuilt
    // from the cells, without the header row.
    ASSERT_TRUE(ExcelToAnagraficaGestionaleQuilvo(m_contesto));
    const QStringList righe = LeggiRighe(FileTrasco(QStringLiteral("#OMN_ANA")));
    ASSERT_EQ(righe.size(), 2);
    EXPECT_EQ(righe[0].size(), 1393);
    EXPECT_EQ(righe[0].mid(3, 16), CF1);
    // Written back as the tables keep it, not in the order the cell shows it.
    EXPECT_EQ(righe[0].mid(322, 8), QStringLiteral("19800412"));
    EXPECT_EQ(righe[1].mid(32, 11), QStringLiteral("01234567890"));
    // CF2 was inserted without a birth date. The column keeps its eight blanks, so whatever
    // follows stays in place.
    EXPECT_EQ(righe[1].mid(322, 8), QStringLiteral("        "));
}

TEST_P(TrascoFile, IlFoglioInterrottoNonVieneSalvato) {
    ASSERT_TRUE(CreaOmnAnaTemp());
    Esegui(QStringLiteral("insert into #OMN_ANA (CodiceFiscale) with recursive n(i) as (select 1 union all "
                          "select i + 1 from n where i < 120) select 'CF' || i from n"));
    // The stop is set before the start, so the first look at the flag already answers yes.
    m_contesto.Stop = true;
    EXPECT_FALSE(EsportaTrascoAnagraficaQuilvoToExcel(m_contesto));
    EXPECT_FALSE(QFileInfo::exists(NomeFileXlsx(FileTrascoXls(QStringLiteral("#OMN_ANA")))));
    const QDir cartella(m_porting.Percorso());
    // Hidden files are listed too, so a temporary file left behind by a save cut short would also
    // fail the test.
    EXPECT_TRUE(cartella.entryList(QDir::Files | QDir::Hidden).isEmpty())
        << cartella.entryList().join(u' ').toStdString();
}

// The codes are built on 1000000 + i to have seven digits throughout, so that sorting them as text
// gives the numeric order: CF2 would otherwise come after CF10. Rows 1 to 49999 go on the first
// sheet, 50000 to 99999 on the second, 100000 to 120000 on the third.
TEST_P(TrascoFile, CentoventimilaRigheInTreFogli) {
    ASSERT_TRUE(CreaOmnAnaTemp());
    Esegui(QStringLiteral(
        "insert into #OMN_ANA (CodiceFiscale, Cognome) with recursive n(i) as (select 1 union all "
        "select i + 1 from n where i < 120000) select 'CF' || (1000000 + i), 'ROSSI' from n"));
    ASSERT_TRUE(EsportaTrascoAnagraficaQuilvoToExcel(m_contesto));
    TFileXLS xls(FileTrascoXls(QStringLiteral("#OMN_ANA")));
    ASSERT_EQ(xls.GetSheetCount(), 3);
    // A new sheet at every row whose number is a multiple of 50000, each with the names first.
    const int righe[] = {1 + 49999, 1 + 50000, 1 + 20001};
    // The row counts include the header that opens each sheet: 50000, 50001 and 20002. Sheets are
    // numbered from 1, hence the foglio - 1 in the array.
    for (int foglio = 1; foglio <= 3; ++foglio) {
        xls.SetActiveSheet(foglio);
        EXPECT_EQ(xls.GetRowCount(), righe[foglio - 1]) << foglio;
        EXPECT_EQ(xls.ReadText(1, 1), QStringLiteral("CodiceFiscale"));
        EXPECT_EQ(xls.ReadText(1, 16), QStringLiteral("Cognome"));
    }
    xls.SetActiveSheet(3);
    // Sheet 3 starts with row 100000 of the export, whose code is 1000000 + 100000, and ends with
    // row 120000.
    EXPECT_EQ(xls.ReadText(2, 1), QStringLiteral("CF1100000"));
    EXPECT_EQ(xls.ReadText(20002, 1), QStringLiteral("CF1120000"));
}

// Runs every TrascoFile test once on SQLite and once on PostgreSQL. The parameter is the engine's
// name.
INSTANTIATE_TEST_SUITE_P(Motori, TrascoFile, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// The spreadsheet converted back without a database: header checks and skipped rows.
class TrascoFoglio : public ::testing::Test {
protected:
    void SetUp() override {
        m_portingPrima = PrgConf.Dirs.Porting;
        PrgConf.Dirs.Porting = m_porting.Percorso();
    }
    void TearDown() override { PrgConf.Dirs.Porting = m_portingPrima; }
    // A sheet with the layout's names (one replaced when asked) and the rows.
    void ScriviFoglio(int colonnaCambiata, const QString& nome, const QList<QStringList>& righe) {
        TFileXLS xls(QString{});
        // The field at index 0 has no column in the sheet, so index and column number agree from 1
        // on. Names are written in lower case, unlike the layout, which makes every accepted sheet
        // also a check that case does not count. A colonnaCambiata of 0 matches no column and
        // leaves the header intact.
        for (size_t c = 1; c < CampiOmnAna().size(); ++c)
            xls.WriteText(1, int(c), int(c) == colonnaCambiata ? nome : CampiOmnAna()[c].Nome.toLower());
        // Row 1 is the header, so the first data row goes to row 2. A short list leaves the
        // remaining cells of its row unwritten.
        for (int r = 0; r < righe.size(); ++r)
            for (int c = 0; c < righe[r].size(); ++c)
                xls.WriteText(r + 2, c + 1, righe[r][c]);
        ASSERT_TRUE(xls.Save(FileTrascoXls(QStringLiteral("#OMN_ANA"))));
    }

    TCartellaPorting m_porting;
    QString m_portingPrima;
    TUiScriptata m_ui{true};
    TContestoProva m_contesto;
};

// PARTITAIVA differs from the expected name in case alone and passes. PIva is another name, and
// piestero lacks the underscore of PI_Estero; the latter sits in column 93, so the check must
// reach the last column.
TEST_F(TrascoFoglio, IntestazioneDiversaRifiutataConLaPosizione) {
    struct {
        int Colonna;
        const char* Nome;
        bool Accettato;
    } casi[] = {{4, "PARTITAIVA", true}, {4, "PIva", false}, {93, "piestero", false}};
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.Nome);
        m_ui->Richieste.clear();
        ASSERT_NO_FATAL_FAILURE(ScriviFoglio(caso.Colonna, QLatin1String(caso.Nome), {{CF1}}));
        EXPECT_EQ(ExcelToAnagraficaGestionaleQuilvo(m_contesto), caso.Accettato);
        // The order of the cases matters: the first one writes the file, and the second expects it
        // gone, so a refused sheet must not leave an earlier export in the folder.
        EXPECT_EQ(QFileInfo::exists(FileTrasco(QStringLiteral("#OMN_ANA"))), caso.Accettato);
        if (!caso.Accettato) {
            const QString testo = m_ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo;
            EXPECT_TRUE(testo.contains(QStringLiteral("Formato file xls non valido.")))
                << testo.toStdString();
            EXPECT_TRUE(testo.contains(QStringLiteral("Posizione campo: %1").arg(caso.Colonna)));
            EXPECT_TRUE(testo.contains(QStringLiteral("Numero foglio: 1")));
        }
    }
}

// A row counts when its first cell holds a codice fiscale. The middle row has a value in the
// second cell alone, so it is skipped and CF2 becomes the second line, with no gap.
TEST_F(TrascoFoglio, RigheSenzaCodiceFiscaleLasciateFuori) {
    ASSERT_NO_FATAL_FAILURE(ScriviFoglio(0, QString(),
                                         {{CF1, QString(), QString(), QStringLiteral("123456789012345")},
                                          {QString(), QStringLiteral("x")},
                                          {CF2}}));
    ASSERT_TRUE(ExcelToAnagraficaGestionaleQuilvo(m_contesto));
    const QStringList righe = LeggiRighe(FileTrasco(QStringLiteral("#OMN_ANA")));
    ASSERT_EQ(righe.size(), 2);
    // Twelve characters are read to include the first place of the next column: its blank shows
    // that the four digits cut off did not spill over.
    EXPECT_EQ(righe[0].mid(32, 12), QStringLiteral("12345678901 ")); // cut to its width of 11
    EXPECT_EQ(righe[1].mid(3, 16), CF2);
}

// The porting folder is new and empty, so the conversion finds no spreadsheet and must say so as
// well as return false.
TEST_F(TrascoFoglio, FoglioMancante) {
    EXPECT_FALSE(ExcelToAnagraficaGestionaleQuilvo(m_contesto));
    EXPECT_TRUE(m_ui->Ultima(TTipoRichiesta::Messaggio)
                    .Richiesta.Testo.startsWith(QStringLiteral("File non trovato.")));
}

// Slashed dates are read day first and may lack leading zeros: 1/2/1975 is 1 February, 19750201. A
// date absent from the calendar, such as 31/02/1980, gives an empty value rather than a nearby
// day. The other way, a text that is not a full date passes unchanged.
TEST(TrascoDate, DataDiNascitaTraTabellaEFoglio) {
    const struct {
        const char* Foglio;
        const char* Tabella;
    } casi[] = {{"12/04/1980", "19800412"},
                {"1/2/1975", "19750201"},
                {"19800412", "19800412"},
                {"1980-04-12", "19800412"},
                {"31/02/1980", ""},
                {"abc", ""},
                {"", ""}};
    for (const auto& caso : casi)
        EXPECT_EQ(DataNascitaDaFoglio(QLatin1String(caso.Foglio)), QLatin1String(caso.Tabella))
            << caso.Foglio;
    EXPECT_EQ(DataNascitaPerFoglio(QStringLiteral("19800412")), QStringLiteral("12/04/1980"));
    EXPECT_EQ(DataNascitaPerFoglio(QStringLiteral("1980")), QStringLiteral("1980"));
}

} // namespace
