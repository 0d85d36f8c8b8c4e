// The spreadsheet wrapper on real files: our own round trips, workbooks
// written by independent tools (openpyxl for .xlsx, xlwt for .xls), a
// conversion of our file by LibreOffice, damaged files, and the libraries
// behind them missing from the system.

#include "admin/LibExcel.h"
#include "admin/LibExcelFreeXL.h"
#include "framework/LibXlsxWriter.h"
#include "support/ScriptedUiPort.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The path lives only as long as the QTemporaryDir, which deletes its folder on destruction, so
// the directory object must outlive every file opened under it.
QString Percorso(const QTemporaryDir& dir, const QString& nome) {
    return dir.filePath(nome);
}

// Runs a Python script with the file name as its argument; fails the test on error.
void EseguiPython(const QString& script, const QString& nomeFile) {
    // The Debian-packaged libraries belong to the system's interpreter.
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    // A failed ASSERT here returns from this helper only; gtest marks the test as failed, but the
    // calling test goes on to its next statement.
    QProcess p;
    // With -c, Python puts "-c" in sys.argv[0] and the file name in sys.argv[1], which is where
    // the scripts below look for it.
    p.start(python, {QStringLiteral("-c"), script, nomeFile});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Both counters are totals since the port was created, not since the last check. A test that
// checks twice must expect the sum, and the table tests build a new TUiScriptata for each case to
// start from zero.
size_t Rapporti(const TScriptedUiPort& port) {
    return port.Conta(TTipoRichiesta::Eccezione);
}
size_t Messaggi(const TScriptedUiPort& port) {
    return port.Conta(TTipoRichiesta::Messaggio);
}

} // namespace

// ---------------------------------------------------------------------------
// Cell names

TEST(CellToRowCol, TabellaDeiNomi) {
    // The table fixes the accepted form: one letter A to Z in either case, then a row from 1 up,
    // with nothing after it. "Z1048576" gives row 1048576 and column 26, while "AA1" is refused
    // because a name carries a single column letter. Columns past 26 are reached through the
    // numeric overloads.
    struct Caso {
        const char* nome;
        bool ok;
        int row, col;
    } casi[] = {
        {"b7", true, 7, 2},  {"B7", true, 7, 2},   {"A1", true, 1, 1},  {"Z1048576", true, 1048576, 26},
        {"7B", false, 0, 0}, {"B", false, 0, 0},   {"", false, 0, 0},   {"AA1", false, 0, 0},
        {"B0", false, 0, 0}, {"B-3", false, 0, 0}, {"é5", false, 0, 0}, {"C4X", false, 0, 0},
    };
    for (const Caso& c : casi) {
        TUiScriptata ui;
        // Starting from -1 shows that a refused name still writes its outputs: the expected 0, 0
        // can only come from the function itself.
        int row = -1, col = -1;
        EXPECT_EQ(CellToRowCol(QString::fromUtf8(c.nome), row, col), c.ok) << c.nome;
        EXPECT_EQ(row, c.row) << c.nome;
        EXPECT_EQ(col, c.col) << c.nome;
        // This must stay an ASSERT: for a refused name the code below fetches the last message, so
        // there has to be one.
        ASSERT_EQ(Messaggi(ui.Port()), c.ok ? 0u : 1u) << c.nome;
        if (!c.ok) {
            const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Messaggio).Richiesta;
            EXPECT_TRUE(r.Testo.contains(QStringLiteral("Funzione: CellToRowCol"))) << c.nome;
            EXPECT_TRUE(r.Testo.contains(QStringLiteral("Parametro non valido"))) << c.nome;
            // The message quotes the name after upper-casing, so "7b" style input would appear as
            // "7B" and "é5" as "É5".
            EXPECT_TRUE(r.Testo.contains(QStringLiteral("Cell: ") + QString::fromUtf8(c.nome).toUpper()))
                << c.nome;
        }
    }
}

TEST(TFileXLS, NomeRifiutatoNonScriveENonLegge) {
    TUiScriptata ui;
    TFileXLS xls(QString{});
    // Each of the three calls with a bad name shows one message. The write stores nothing, so the
    // row count stays 0, and each read hands back the default it was given.
    xls.WriteText(QStringLiteral("7B"), QStringLiteral("x"));
    EXPECT_EQ(xls.GetRowCount(), 0);
    EXPECT_EQ(xls.ReadInteger(QStringLiteral("AA1"), 9), 9);
    EXPECT_EQ(xls.ReadDate(QStringLiteral("B"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(Messaggi(ui.Port()), 3u);
    EXPECT_EQ(Rapporti(ui.Port()), 0u); // a bad name is not an exception
}

// ---------------------------------------------------------------------------
// Conversions

TEST(TFileXLS, ReadDateTabella) {
    // atteso is the text ReadDate must return and rapporto says whether an exception report goes
    // with it. Year-first dates are reordered and dashes become slashes, while a day-first date
    // with a time just loses the time, so "1/3/2024 10:20:00" keeps its unpadded "1/3/2024". 45352
    // is the spreadsheet serial of 1 March 2024, and the fraction in "45352,75" is a time of day
    // that is dropped. An empty cell gives the default silently; text that is no date, or a date
    // that does not exist, gives the default and a report.
    struct Caso {
        const char* testo;
        const char* atteso;
        bool rapporto;
    } casi[] = {
        {"2024-03-01", "01/03/2024", false},
        {"2024/03/01", "01/03/2024", false},
        {"1/3/2024 10:20:00", "1/3/2024", false},
        {"01-03-2024", "01/03/2024", false},
        {"45352", "01/03/2024", false},
        {"45352,75", "01/03/2024", false},
        {"", "DEF", false},
        {"lettere", "DEF", true},
        {"31/02/2024", "DEF", true},
        {"2024-13-01", "DEF", true},
        {"99999999", "DEF", true},
    };
    for (const Caso& c : casi) {
        TUiScriptata ui;
        TFileXLS xls(QString{});
        xls.WriteText(1, 1, QString::fromUtf8(c.testo));
        EXPECT_EQ(xls.ReadDate(1, 1, QStringLiteral("DEF")), QString::fromUtf8(c.atteso)) << c.testo;
        // The overload taking a cell name must agree with the one taking row and column. Both
        // reads report on their own, which is why a bad text counts 2 reports and not 1.
        EXPECT_EQ(xls.ReadDate(QStringLiteral("A1"), QStringLiteral("DEF")), QString::fromUtf8(c.atteso))
            << c.testo;
        ASSERT_EQ(Rapporti(ui.Port()), c.rapporto ? 2u : 0u) << c.testo;
        if (c.rapporto) {
            const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Eccezione).Richiesta;
            // The two texts are joined because the check does not depend on which of them carries
            // the name of the operation.
            EXPECT_TRUE((r.Testo + r.TestoEspanso).contains(QStringLiteral("ReadDate (XLS)"))) << c.testo;
        }
    }
}

TEST(TFileXLS, NumeriEInteriConValoriPredefiniti) {
    TUiScriptata ui;
    TFileXLS xls(QString{});
    // Numbers use the decimal comma, and blanks around a value are dropped on reading. "1234,5" is
    // therefore 1234.5 as a float, but as an integer it is not rounded: the default comes back.
    xls.WriteText(1, 1, QStringLiteral("1234,5"));
    xls.WriteText(1, 2, QStringLiteral("lettere"));
    xls.WriteText(1, 3, QStringLiteral("  42 "));
    xls.WriteText(1, 4, QStringLiteral("1.234,5")); // thousands separators are not read
    EXPECT_DOUBLE_EQ(xls.ReadFloat(1, 1, -1), 1234.5);
    EXPECT_DOUBLE_EQ(xls.ReadFloat(1, 2, -1), -1);
    EXPECT_DOUBLE_EQ(xls.ReadFloat(1, 4, -1), -1);
    EXPECT_EQ(xls.ReadInteger(1, 3, -1), 42);
    EXPECT_EQ(xls.ReadInteger(1, 1, -1), -1);
    EXPECT_EQ(xls.ReadInteger(5, 5, 7), 7); // empty cell
    EXPECT_EQ(xls.ReadText(1, 3), QStringLiteral("42"));
    // Unlike ReadDate, the numeric reads give the default for unreadable text without any report,
    // so the count is still zero after "lettere" and "1.234,5".
    EXPECT_EQ(Rapporti(ui.Port()), 0u);
    // Outside the sheet: a report and the default.
    EXPECT_EQ(xls.ReadInteger(0, 1, 5), 5);
    // Column 20000 lies beyond the 16384 columns of an .xlsx sheet, as row 0 and row 2000000 lie
    // outside its rows. These three accesses make the 3 reports expected below.
    EXPECT_EQ(xls.ReadText(1, 20000), QString());
    xls.WriteText(2000000, 1, QStringLiteral("x"));
    EXPECT_EQ(Rapporti(ui.Port()), 3u);
    // The write to row 2000000 has to be the last failing call, because only the most recent
    // report is examined for its row number.
    EXPECT_TRUE(
        ui->Ultima(TTipoRichiesta::Eccezione)
            .Richiesta.TestoEspanso.contains(QStringLiteral("Row: 2000000")) ||
        ui->Ultima(TTipoRichiesta::Eccezione).Richiesta.Testo.contains(QStringLiteral("Row: 2000000")));
}

// ---------------------------------------------------------------------------
// Round trips through our own files

TEST(TFileXLS, RoundTripDiPiuFogli) {
    TUiScriptata ui;
    QTemporaryDir dir;
    const QString nome = Percorso(dir, QStringLiteral("prova.xls"));
    {
        // The file does not exist yet, and that is no error: the object starts with a single empty
        // sheet named Sheet1. The block ends the writer's life before the file is read back.
        TFileXLS xls(nome);
        EXPECT_EQ(xls.GetSheetCount(), 1);
        EXPECT_EQ(xls.GetActiveSheetName(), QStringLiteral("Sheet1"));
        // A code with leading zeros must come back as "0012"; stored as a number it would return
        // as 12.
        xls.WriteText(1, 1, QStringLiteral("0012"));
        xls.WriteText(QStringLiteral("B1"), QStringLiteral("Società & <figli> \"àèìòù€\""));
        xls.WriteText(2, 1, QStringLiteral("1234,5"));
        xls.WriteText(2, 2, QStringLiteral("01/03/2024"));
        xls.WriteText(3, 5, QStringLiteral("ultima"));
        EXPECT_FALSE(xls.SheetExists(QStringLiteral("Sheet2")));
        EXPECT_TRUE(xls.AddSheet());
        EXPECT_EQ(xls.GetSheetCount(), 2);
        // Sheet names are matched without regard to case: "sheet2" selects the sheet called
        // "Sheet2".
        xls.SetActiveSheetName(QStringLiteral("sheet2"));
        EXPECT_EQ(xls.GetActiveSheet(), 2);
        xls.WriteText(1, 1, QStringLiteral("secondo foglio"));
        xls.SetActiveSheet(1);
        ASSERT_TRUE(xls.Save(nome));
    }
    // Saved as .xlsx; the .xls name still opens it.
    EXPECT_FALSE(QFile::exists(nome));
    ASSERT_TRUE(QFile::exists(nome + u'x'));
    TFileXLS letto(nome);
    EXPECT_TRUE(letto.ErroreCaricamento().isEmpty()) << letto.ErroreCaricamento().toStdString();
    EXPECT_EQ(letto.GetSheetCount(), 2);
    EXPECT_EQ(letto.GetSheetName(1), QStringLiteral("Sheet1"));
    EXPECT_EQ(letto.GetSheetName(2), QStringLiteral("Sheet2"));
    EXPECT_EQ(letto.GetActiveSheet(), 1);
    EXPECT_EQ(letto.ReadText(1, 1), QStringLiteral("0012"));
    EXPECT_EQ(letto.ReadText(QStringLiteral("b1")), QStringLiteral("Società & <figli> \"àèìòù€\""));
    EXPECT_DOUBLE_EQ(letto.ReadFloat(2, 1, 0), 1234.5);
    EXPECT_EQ(letto.ReadDate(2, 2, QString()), QStringLiteral("01/03/2024"));
    // The counts give the last used row and column, not the number of filled cells: E3 alone
    // extends the sheet to 3 rows and 5 columns, and D3, never written, reads as empty text.
    EXPECT_EQ(letto.GetRowCount(), 3);
    EXPECT_EQ(letto.GetColCount(), 5);
    EXPECT_EQ(letto.ReadText(3, 4), QString());
    EXPECT_TRUE(letto.SheetExists(QStringLiteral("Sheet2")));
    letto.SetActiveSheet(2);
    EXPECT_EQ(letto.ReadText(1, 1), QStringLiteral("secondo foglio"));
    EXPECT_EQ(letto.GetSheetName(3), QString());
    letto.SetActiveSheet(3);
    letto.SetActiveSheetName(QStringLiteral("manca"));
    // Selecting a sheet that does not exist, by number or by name, leaves the current one active.
    EXPECT_EQ(letto.GetActiveSheet(), 2);
    // One report each for GetSheetName(3), SetActiveSheet(3) and the unknown name. Nothing before
    // them reported, including the creation of a workbook whose file was missing.
    EXPECT_EQ(Rapporti(ui.Port()), 3u);
}

TEST(TFileXLS, SaveSostituisceIlFileEsistente) {
    TUiScriptata ui;
    QTemporaryDir dir;
    const QString nome = Percorso(dir, QStringLiteral("sostituito.xlsx"));
    {
        TFileXLS xls(nome);
        // Fifty old rows against a single new one: if the save merged with or wrote over part of
        // the old file, the row count read back would exceed 1.
        for (int r = 1; r <= 50; ++r)
            xls.WriteText(r, 1, QStringLiteral("vecchio %1").arg(r));
        ASSERT_TRUE(xls.Save(nome));
    }
    {
        // Built without a file name, this workbook has loaded nothing from the existing file, so
        // its save holds only the new cell.
        TFileXLS xls(QString{});
        xls.WriteText(1, 1, QStringLiteral("nuovo"));
        ASSERT_TRUE(xls.Save(nome));
    }
    TFileXLS letto(nome);
    EXPECT_EQ(letto.GetRowCount(), 1);
    EXPECT_EQ(letto.ReadText(1, 1), QStringLiteral("nuovo"));
    // Hidden files are listed too, so a leftover with a dotted name would also be counted. The one
    // entry allowed is the saved workbook.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
}

TEST(TFileXLS, SaveInCartellaInesistenteRiportaERestituisceFalse) {
    TUiScriptata ui;
    TFileXLS xls(QString{});
    xls.WriteText(1, 1, QStringLiteral("x"));
    // The report is expected to quote the name as the caller passed it, ending in .xls, although a
    // successful save would write an .xlsx.
    EXPECT_FALSE(xls.Save(QStringLiteral("/percorso/che/non/esiste/file.xls")));
    ASSERT_EQ(Rapporti(ui.Port()), 1u);
    const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Eccezione).Richiesta;
    EXPECT_TRUE((r.Testo + r.TestoEspanso).contains(QStringLiteral("Save (XLS)")));
    EXPECT_TRUE(
        (r.Testo + r.TestoEspanso).contains(QStringLiteral("Nome file: /percorso/che/non/esiste/file.xls")));
}

TEST(TFileXLS, FoglioDiCinquantamilaRighe) {
    TUiScriptata ui;
    QTemporaryDir dir;
    const QString nome = Percorso(dir, QStringLiteral("grande.xlsx"));
    // 50000 rows by 12 columns make 600000 cells. Each text holds its own row and column, so a
    // misplaced cell shows up at once; only the edges and a few inner cells are read back, to keep
    // the test short.
    constexpr int kRighe = 50000, kColonne = 12;
    {
        TFileXLS xls(nome);
        for (int r = 1; r <= kRighe; ++r)
            for (int c = 1; c <= kColonne; ++c)
                xls.WriteText(r, c, QStringLiteral("R%1C%2").arg(r).arg(c));
        ASSERT_TRUE(xls.Save(nome));
    }
    TFileXLS letto(nome);
    EXPECT_EQ(letto.GetRowCount(), kRighe);
    EXPECT_EQ(letto.GetColCount(), kColonne);
    for (int r : {1, 2, 777, 49999, 50000})
        for (int c : {1, 7, kColonne})
            EXPECT_EQ(letto.ReadText(r, c), QStringLiteral("R%1C%2").arg(r).arg(c));
    EXPECT_EQ(Rapporti(ui.Port()), 0u);
}

TEST(TFileXLS, RiscritturaDiUnaCellaInMezzoAllaRiga) {
    TFileXLS xls(QString{});
    for (int c = 1; c <= 5; ++c)
        xls.WriteText(1, c, QStringLiteral("v%1").arg(c));
    // The longer text replaces a shorter one between filled cells, and v4 after it must not be
    // disturbed.
    xls.WriteText(1, 3, QStringLiteral("un testo più lungo"));
    xls.WriteText(1, 2, QString());
    // Emptying the last cell shrinks the sheet, so the column count falls from 5 to 4. Emptying
    // column 2 does not change it, since filled cells follow.
    xls.WriteText(1, 5, QString());
    EXPECT_EQ(xls.ReadText(1, 1), QStringLiteral("v1"));
    EXPECT_EQ(xls.ReadText(1, 2), QString());
    EXPECT_EQ(xls.ReadText(1, 3), QStringLiteral("un testo più lungo"));
    EXPECT_EQ(xls.ReadText(1, 4), QStringLiteral("v4"));
    EXPECT_EQ(xls.GetColCount(), 4);
}

// Cells written left to right with gaps, in every script, then the same row
// changed in the middle: what is read back is what was written, before and
// after a save.
TEST(TFileXLS, CelleSparseEScrittureNonLatineRestanoEsatte) {
    QTemporaryDir dir;
    const QString nome = Percorso(dir, QStringLiteral("sparse.xlsx"));
    struct TCella {
        int Colonna;
        const char16_t* Testo;
    };
    // The texts mix characters of different widths: "𝄞" takes two UTF-16 units and four bytes in
    // UTF-8, while "a" takes one of each. A cell position worked out from the wrong unit would cut
    // or shift its neighbours. Columns 40, 200 and 201 also leave gaps and go past the letters
    // that cell names allow.
    const TCella celle[] = {{1, u"ascii"},   {3, u"città è già"}, {4, u"abc€def"},    {40, u"𝄞 chiave"},
                            {41, u"日本語"}, {200, u"fine"},      {201, u"  spazi  "}};
    {
        TFileXLS xls(QString{});
        for (const TCella& c : celle)
            xls.WriteText(2, c.Colonna, QString::fromUtf16(c.Testo));
        // A cell before the last written one, and one emptied.
        xls.WriteText(2, 2, QStringLiteral("dopo"));
        // The emptied cell sits directly before column 41, whose text has to survive unchanged.
        xls.WriteText(2, 40, QString());
        ASSERT_TRUE(xls.Save(nome));
    }
    TFileXLS letto(nome);
    // Row 1 is empty but still counts, as the last used row is 2.
    EXPECT_EQ(letto.GetRowCount(), 2);
    EXPECT_EQ(letto.GetColCount(), 201);
    EXPECT_EQ(letto.ReadText(1, 1), QString());
    EXPECT_EQ(letto.ReadText(2, 2), QStringLiteral("dopo"));
    for (const TCella& c : celle) {
        SCOPED_TRACE(c.Colonna);
        // Column 40 was emptied before the save. The others are compared trimmed because ReadText
        // strips outer blanks, so "  spazi  " comes back as "spazi".
        EXPECT_EQ(letto.ReadText(2, c.Colonna),
                  c.Colonna == 40 ? QString() : QString::fromUtf16(c.Testo).trimmed());
    }
    EXPECT_EQ(letto.ReadText(2, 5), QString());
}

// ---------------------------------------------------------------------------
// Files of independent tools

TEST(TFileXLS, LeggeXlsxScrittoDaOpenpyxl) {
    TUiScriptata ui;
    QTemporaryDir dir;
    const QString nome = Percorso(dir, QStringLiteral("openpyxl.xlsx"));
    // One cell for each kind of value openpyxl stores: text, numbers, a date kept as a serial
    // number with a date format, a boolean and a formula. openpyxl does not calculate, so H1 has a
    // formula but no stored result, and only ReadFormula is checked on it.
    EseguiPython(QStringLiteral(R"(
import sys, datetime, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Dati'
ws['A1'] = '0012'
ws['B1'] = 1234.5
ws['C1'] = 42
ws['D1'] = datetime.date(2024, 3, 1)
ws['E1'] = '2024-03-01'
ws['F1'] = '01/03/2024'
ws['G1'] = True
ws['H1'] = '=B1*2'
ws['A3'] = '  spazi  '
ws['B5'] = 'Perché sì'
ws2 = wb.create_sheet('Secondo')
ws2['C2'] = 'nel secondo'
wb.save(sys.argv[1])
)"),
                 nome);
    TFileXLS xls(nome);
    ASSERT_TRUE(xls.ErroreCaricamento().isEmpty()) << xls.ErroreCaricamento().toStdString();
    EXPECT_EQ(xls.GetSheetCount(), 2);
    EXPECT_EQ(xls.GetActiveSheetName(), QStringLiteral("Dati"));
    EXPECT_EQ(xls.ReadText(1, 1), QStringLiteral("0012"));
    EXPECT_DOUBLE_EQ(xls.ReadFloat(1, 2, 0), 1234.5);
    // A numeric cell read as text uses the decimal comma, the same form that the numeric reads
    // accept.
    EXPECT_EQ(xls.ReadText(1, 2), QStringLiteral("1234,5"));
    EXPECT_EQ(xls.ReadInteger(1, 3, 0), 42);
    EXPECT_EQ(xls.ReadDate(1, 4, QString()), QStringLiteral("01/03/2024")); // serial number
    EXPECT_EQ(xls.ReadDate(1, 5, QString()), QStringLiteral("01/03/2024")); // ISO text
    EXPECT_EQ(xls.ReadDate(1, 6, QString()), QStringLiteral("01/03/2024")); // Italian text
    EXPECT_EQ(xls.ReadText(1, 7), QStringLiteral("true"));
    EXPECT_EQ(xls.ReadFormula(1, 8), QStringLiteral("=B1*2"));
    // A cell with a plain value has no formula and gives empty text, without a report.
    EXPECT_EQ(xls.ReadFormula(1, 2), QString());
    EXPECT_EQ(xls.ReadText(3, 1), QStringLiteral("spazi"));
    EXPECT_EQ(xls.ReadText(QStringLiteral("B5")), QStringLiteral("Perché sì"));
    // Rows 2 and 4 are empty, yet the count reaches the last used row, 5.
    EXPECT_EQ(xls.GetRowCount(), 5);
    xls.SetActiveSheetName(QStringLiteral("Secondo"));
    EXPECT_EQ(xls.ReadText(2, 3), QStringLiteral("nel secondo"));
    EXPECT_EQ(Rapporti(ui.Port()), 0u);
}

TEST(TFileXLS, LeggeXlsScrittoDaXlwt) {
    TUiScriptata ui;
    QTemporaryDir dir;
    const QString nome = Percorso(dir, QStringLiteral("xlwt.xls"));
    // xlwt counts rows and columns from 0 and TFileXLS from 1, so write(0, 3, ...) is read below
    // as (1, 4) and write(2, 0, ...) as (3, 1).
    EseguiPython(QStringLiteral(R"(
import sys, datetime, xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('Foglio A')
ws.write(0, 0, '0012')
ws.write(0, 1, 1234.5)
ws.write(0, 2, 42)
ws.write(0, 3, datetime.date(2024, 3, 1), xlwt.easyxf(num_format_str='DD/MM/YYYY'))
ws.write(0, 4, '2024-03-01')
ws.write(0, 5, 45352)
ws.write(2, 0, 'Perché sì')
ws2 = wb.add_sheet('Foglio B')
ws2.write(1, 2, 'nel secondo')
wb.save(sys.argv[1])
)"),
                 nome);
    TFileXLS xls(nome);
    ASSERT_TRUE(xls.ErroreCaricamento().isEmpty()) << xls.ErroreCaricamento().toStdString();
    EXPECT_EQ(xls.GetSheetCount(), 2);
    EXPECT_EQ(xls.GetSheetName(1), QStringLiteral("Foglio A"));
    EXPECT_EQ(xls.ReadText(1, 1), QStringLiteral("0012"));
    EXPECT_DOUBLE_EQ(xls.ReadFloat(1, 2, 0), 1234.5);
    EXPECT_EQ(xls.ReadInteger(1, 3, 0), 42);
    EXPECT_EQ(xls.ReadDate(1, 4, QString()), QStringLiteral("01/03/2024"));
    EXPECT_EQ(xls.ReadDate(1, 5, QString()), QStringLiteral("01/03/2024"));
    // This cell is a bare 45352 with no date format: ReadDate converts it by its value, as it does
    // the formatted date in column 4.
    EXPECT_EQ(xls.ReadDate(1, 6, QString()), QStringLiteral("01/03/2024"));
    EXPECT_EQ(xls.ReadText(3, 1), QStringLiteral("Perché sì"));
    xls.SetActiveSheet(2);
    EXPECT_EQ(xls.ReadText(2, 3), QStringLiteral("nel secondo"));
    EXPECT_EQ(Rapporti(ui.Port()), 0u);
    // Saving what was read writes an .xlsx beside it, the .xls untouched.
    const QByteArray prima = [&] {
        // The bytes are taken before the save, to prove afterwards that the original file has not
        // changed at all.
        QFile f(nome);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Sheet 2 is still the active one, so the new cell goes there and has to be looked for there
    // after reopening.
    xls.WriteText(5, 5, QStringLiteral("aggiunto"));
    ASSERT_TRUE(xls.Save(nome));
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), prima);
    TFileXLS nuovo(nome + u'x');
    nuovo.SetActiveSheet(2);
    EXPECT_EQ(nuovo.ReadText(5, 5), QStringLiteral("aggiunto"));
    EXPECT_EQ(nuovo.ReadText(2, 3), QStringLiteral("nel secondo"));
}

// The spreadsheet libraries are opened on first use: a missing one is
// reported as the save or the load that failed, with the loader's reason,
// leaves no file behind, and is found again once it is there.
TEST(TFileXLS, LibreriaMancanteRiportataComeErroreDelFile) {
    TUiScriptata ui;
    QTemporaryDir dir;
    // The library names are global to the process. Restoring them in a destructor covers an ASSERT
    // that leaves the test early too; otherwise later tests would go on looking for the missing
    // files.
    struct TRipristino {
        ~TRipristino() {
            XlsxWriter::ImpostaFileLibreria(QByteArrayLiteral("libxlsxwriter.so.4"));
            FreeXL::ImpostaFileLibreria(QByteArrayLiteral("libfreexl.so.1"));
        }
    } ripristino;

    const QString nome = Percorso(dir, QStringLiteral("scritto.xlsx"));
    XlsxWriter::ImpostaFileLibreria(QByteArrayLiteral("libxlsxwriter_inesistente.so.4"));
    {
        TFileXLS xls(QString{});
        xls.WriteText(1, 1, QStringLiteral("x"));
        EXPECT_FALSE(xls.Save(nome));
        ASSERT_EQ(Rapporti(ui.Port()), 1u);
        const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Eccezione).Richiesta;
        // Only the part up to the colon is compared, because the loader's reason that follows
        // depends on the system.
        EXPECT_TRUE((r.Testo + r.TestoEspanso)
                        .contains(QStringLiteral("Libreria per la scrittura dei fogli di calcolo "
                                                 "(libxlsxwriter_inesistente.so.4) non trovata: ")))
            << (r.Testo + r.TestoEspanso).toStdString();
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // The same object saves once the right name is back: the failed attempt is not remembered
        // and the cells are still in memory.
        XlsxWriter::ImpostaFileLibreria(QByteArrayLiteral("libxlsxwriter.so.4"));
        EXPECT_TRUE(xls.Save(nome));
    }

    const QString vecchio = Percorso(dir, QStringLiteral("vecchio.xls"));
    EseguiPython(QStringLiteral(R"(
import sys, xlwt
wb = xlwt.Workbook(encoding='utf-8')
wb.add_sheet('Foglio').write(0, 0, 'letto')
wb.save(sys.argv[1])
)"),
                 vecchio);
    FreeXL::ImpostaFileLibreria(QByteArrayLiteral("libfreexl_inesistente.so.1"));
    {
        TFileXLS xls(vecchio);
        EXPECT_TRUE(xls.ErroreCaricamento().startsWith(QStringLiteral(
            "Libreria per la lettura dei fogli di calcolo .xls (libfreexl_inesistente.so.1) non "
            "trovata: ")))
            << xls.ErroreCaricamento().toStdString();
        // The total is 2: one report from the failed save above and one from this failed load.
        EXPECT_EQ(Rapporti(ui.Port()), 2u);
    }
    FreeXL::ImpostaFileLibreria(QByteArrayLiteral("libfreexl.so.1"));
    TFileXLS xls(vecchio);
    EXPECT_TRUE(xls.ErroreCaricamento().isEmpty()) << xls.ErroreCaricamento().toStdString();
    EXPECT_EQ(xls.ReadText(1, 1), QStringLiteral("letto"));
}

TEST(TFileXLS, OpenpyxlLeggeIlNostroFile) {
    TUiScriptata ui;
    QTemporaryDir dir;
    const QString nome = Percorso(dir, QStringLiteral("nostro.xlsx"));
    {
        TFileXLS xls(nome);
        xls.WriteText(1, 1, QStringLiteral("0012"));
        xls.WriteText(1, 2, QStringLiteral("Società & <figli>"));
        xls.AddSheet();
        xls.SetActiveSheet(2);
        // Written as text, "1234,5" must reach other programs as a string and not as a number,
        // which the script checks on the second sheet.
        xls.WriteText(3, 3, QStringLiteral("1234,5"));
        ASSERT_TRUE(xls.Save(nome));
    }
    // A failed assert makes Python exit with a non-zero code, and EseguiPython turns that into a
    // test failure showing the value printed after the comma.
    EseguiPython(QStringLiteral(R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
assert wb.sheetnames == ['Sheet1', 'Sheet2'], wb.sheetnames
assert wb['Sheet1']['A1'].value == '0012', repr(wb['Sheet1']['A1'].value)
assert wb['Sheet1']['B1'].value == 'Società & <figli>'
assert wb['Sheet2']['C3'].value == '1234,5'
)"),
                 nome);
}

TEST(TFileXLS, LibreOfficeConverteIlNostroFileInCsv) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // A missing LibreOffice fails the test instead of skipping it, so the conversion cannot go
    // unchecked without notice.
    ASSERT_FALSE(soffice.isEmpty()) << "LibreOffice (soffice) non installato: scripts/install-deps";
    TUiScriptata ui;
    QTemporaryDir dir;
    const QString nome = Percorso(dir, QStringLiteral("conversione.xlsx"));
    {
        TFileXLS xls(nome);
        xls.WriteText(1, 1, QStringLiteral("Codice"));
        xls.WriteText(1, 2, QStringLiteral("Nome"));
        xls.WriteText(2, 1, QStringLiteral("0012"));
        xls.WriteText(2, 2, QStringLiteral("Società"));
        xls.WriteText(3, 1, QStringLiteral("01/03/2024"));
        ASSERT_TRUE(xls.Save(nome));
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and UserInstallation both point into the temporary folder. With a shared profile, an
    // instance already running could take over the request and this process would end without
    // converting anything.
    env.insert(QStringLiteral("HOME"), dir.path()); // a profile of its own
    p.setProcessEnvironment(env);
    p.start(soffice,
            {QStringLiteral("--headless"), QStringLiteral("--norestore"),
             QStringLiteral("-env:UserInstallation=file://") + dir.path() + QStringLiteral("/profilo"),
             QStringLiteral("--convert-to"), QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
             QStringLiteral("--outdir"), dir.path(), nome});
    ASSERT_TRUE(p.waitForFinished(180000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // LibreOffice keeps the base name and changes the extension, so conversione.xlsx becomes
    // conversione.csv in the output folder.
    QFile csv(Percorso(dir, QStringLiteral("conversione.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << p.readAllStandardOutput().toStdString();
    const QString testo = QString::fromUtf8(csv.readAll());
    EXPECT_EQ(testo.split(u'\n', Qt::SkipEmptyParts).value(0).trimmed(), QStringLiteral("Codice,Nome"));
    EXPECT_EQ(testo.split(u'\n', Qt::SkipEmptyParts).value(1).trimmed(), QStringLiteral("0012,Società"));
    // The sheet is two columns wide, so row 3, with only its first cell filled, ends in a comma.
    // value() gives an empty string for a missing line, which fails the comparison without an
    // out-of-range access.
    EXPECT_EQ(testo.split(u'\n', Qt::SkipEmptyParts).value(2).trimmed(), QStringLiteral("01/03/2024,"));
}

// ---------------------------------------------------------------------------
// Damaged and foreign files

TEST(TFileXLS, FileNonFoglioDiCalcolo) {
    QTemporaryDir dir;
    // Four ways of not being a workbook: plain text, an empty file, a ZIP with no entries, and an
    // OLE signature followed by filler. The ZIP is just its end record, 4 signature bytes plus 18
    // zeros, 22 in all, so it opens as an archive but has no workbook part.
    struct Caso {
        const char* nome;
        QByteArray contenuto;
    } casi[] = {
        {"testo.xls", QByteArray("codice;nome\n0012;Rossi\n")},
        {"vuoto.xlsx", QByteArray()},
        {"zip_senza_cartella.xlsx", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')},
        {"ole_finto.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, 'x')},
    };
    for (const Caso& c : casi) {
        TUiScriptata ui;
        const QString nome = Percorso(dir, QString::fromLatin1(c.nome));
        QFile f(nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.contenuto);
        // Closing flushes the content to disk; the constructor below would otherwise find a file
        // still incomplete.
        f.close();
        TFileXLS xls(nome);
        EXPECT_FALSE(xls.ErroreCaricamento().isEmpty()) << c.nome;
        EXPECT_EQ(Rapporti(ui.Port()), 1u) << c.nome;
        const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Eccezione).Richiesta;
        EXPECT_TRUE((r.Testo + r.TestoEspanso).contains(QStringLiteral("Create (XLS)"))) << c.nome;
        // After a failed load the object remains usable as a workbook with one empty sheet: reads
        // give empty text or the default and add no report of their own.
        EXPECT_EQ(xls.GetSheetCount(), 1) << c.nome;
        EXPECT_EQ(xls.ReadText(1, 1), QString()) << c.nome;
        EXPECT_EQ(xls.ReadInteger(1, 1, 5), 5) << c.nome;
    }
}

TEST(TFileXLS, UnaParteCheSiGonfiaOltreIlLimiteVieneRifiutata) {
    // A workbook of a few kilobytes whose workbook part declares 700 MB once
    // inflated: refused before anything is inflated, with its reason.
    QTemporaryDir dir;
    const QString buono = Percorso(dir, QStringLiteral("buono.xlsx"));
    {
        TUiScriptata ui;
        TFileXLS xls(buono);
        xls.WriteText(1, 1, QStringLiteral("testo condiviso"));
        ASSERT_TRUE(xls.Save(buono));
    }
    QFile f(buono);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray dati = f.readAll();
    f.close();
    const QByteArray parte("xl/workbook.xml");
    bool trovata = false;
    // Walks the entries of the ZIP central directory, each starting with this signature. Counted
    // from there, the uncompressed size is at offset 24, the name length at 28 and the name at 46.
    for (qsizetype p = dati.indexOf(QByteArray("PK\x01\x02", 4)); p >= 0;
         p = dati.indexOf(QByteArray("PK\x01\x02", 4), p + 4)) {
        // The length is little-endian in two bytes. The uchar conversions matter where char is
        // signed: a byte of 0x80 or more would otherwise become negative and spoil the result.
        const int lNome = uchar(dati[p + 28]) | uchar(dati[p + 29]) << 8;
        if (dati.mid(p + 46, lNome) != parte) continue;
        // 700 MB is 0x2BC00000, written lowest byte first as 00 00 C0 2B. Only the declared size
        // changes; the compressed data stays as it was, so the file remains small.
        const quint32 gonfiata = 700u * 1024 * 1024;
        for (int i = 0; i < 4; ++i)
            dati[p + 24 + i] = char((gonfiata >> (8 * i)) & 0xFF);
        trovata = true;
    }
    // Without this check a part that was not found would leave the file intact, and the test would
    // be loading a good workbook.
    ASSERT_TRUE(trovata);
    const QString ostile = Percorso(dir, QStringLiteral("ostile.xlsx"));
    QFile g(ostile);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write(dati);
    g.close();
    TUiScriptata ui;
    TFileXLS xls(ostile);
    EXPECT_TRUE(xls.ErroreCaricamento().contains(QStringLiteral("troppo grande")))
        << xls.ErroreCaricamento().toStdString();
    EXPECT_EQ(Rapporti(ui.Port()), 1u);
    EXPECT_EQ(xls.ReadText(1, 1), QString());
}

TEST(TFileXLS, FuzzDiFileTroncatiEAlterati) {
    QTemporaryDir dir;
    const QString buono = Percorso(dir, QStringLiteral("buono.xlsx"));
    {
        TUiScriptata ui;
        TFileXLS xls(buono);
        for (int r = 1; r <= 40; ++r)
            for (int c = 1; c <= 6; ++c)
                xls.WriteText(r, c, QStringLiteral("valore %1 %2").arg(r).arg(c));
        ASSERT_TRUE(xls.Save(buono));
    }
    QFile f(buono);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray originale = f.readAll();
    f.close();
    // A fixed seed repeats the same damage on every run, so the round number printed by a failure
    // is enough to reproduce it.
    QRandomGenerator caso(4343);
    const QString danneggiato = Percorso(dir, QStringLiteral("danneggiato.xlsx"));
    for (int giro = 0; giro < 300; ++giro) {
        QByteArray dati = originale;
        if (giro % 2 == 0) {
            // bounded() excludes its limit, so at least the last byte is cut. The ZIP end record
            // closes the file and is then incomplete, which is why every even round must fail to
            // load.
            dati.truncate(static_cast<qsizetype>(caso.bounded(originale.size())));
        } else {
            // Odd rounds overwrite from 1 to 7 bytes: round 7 changes 1 and round 13 changes 7. A
            // random byte may equal the one it replaces, so such a file may still load.
            for (int n = 0; n < 1 + giro % 7; ++n)
                dati[caso.bounded(dati.size())] = static_cast<char>(caso.bounded(256));
        }
        QFile g(danneggiato);
        // The same name serves all the rounds; truncating keeps the tail of a longer earlier file
        // from surviving behind shorter data.
        ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
        g.write(dati);
        g.close();
        TUiScriptata ui;
        TFileXLS xls(danneggiato);
        // Either it read (a change that hit no checked byte) or it reported once.
        EXPECT_EQ(Rapporti(ui.Port()), xls.ErroreCaricamento().isEmpty() ? 0u : 1u) << giro;
        EXPECT_GE(xls.GetSheetCount(), 1);
        // The results are ignored: these reads only have to return without crashing on whatever
        // was loaded. They come after the report count, since a damaged text could make ReadDate
        // add a report.
        xls.ReadText(1, 1);
        xls.ReadDate(2, 2, QString());
        if (giro % 2 == 0) {
            EXPECT_FALSE(xls.ErroreCaricamento().isEmpty()) << "troncato a " << dati.size();
        }
    }
}
