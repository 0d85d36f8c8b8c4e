// Workbooks made to exhaust the reader: a few hundred kilobytes of packed XML
// that name a cell in the last column of every row, rows in reverse order,
// one long text repeated in many cells, more cells than a sheet of ours may
// hold. Each is generated here by Python's zipfile, never kept in the tree.

#include "admin/LibExcel.h"
#include "support/ScriptedUiPort.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

// Writes an .xlsx of one sheet whose rows come from the Python expression
// `righe`, a generator of the <row> elements' text.
void CreaCartella(const QString& nomeFile, const QString& righe, const QString& condivise = QString()) {
    const QString script = QStringLiteral(R"(
import sys, zipfile
righe = %1
condivise = %2
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('[Content_Types].xml', '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
    z.writestr('xl/workbook.xml', '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Foglio1" sheetId="1" r:id="rId1"/></sheets></workbook>')
    z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
    if condivise is not None:
        z.writestr('xl/sharedStrings.xml', '<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>' + condivise + '</t></si></sst>')
    with z.open('xl/worksheets/sheet1.xml', 'w') as f:
        f.write(b'<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
        blocco = []
        for r in righe:
            blocco.append(r)
            if len(blocco) == 10000:
                f.write(''.join(blocco).encode())
                blocco = []
        f.write(''.join(blocco).encode())
        f.write(b'</sheetData></worksheet>')
)")
                               .arg(righe, condivise.isEmpty() ? QStringLiteral("None") : condivise);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, nomeFile});
    ASSERT_TRUE(p.waitForFinished(300000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// The peak resident size of this process, in MB.
long PiccoMb() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss / 1024;
}

} // namespace

TEST(CartelleOstili, UnaCellaNellUltimaColonnaDiOgniRigaCostaUnaCella) {
    // 60,000 rows with one number in column XFD: the file is a few hundred
    // kilobytes; a row that kept every column before its cell took 64 KB each.
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("xfd.xlsx"));
    CreaCartella(nome,
                 QStringLiteral("('<row r=\"%d\"><c r=\"XFD%d\"><v>%d</v></c></row>' % (r, r, r) for r in "
                                "range(1, 60001))"));
    ASSERT_LT(QFile(nome).size(), 2 * 1024 * 1024);
    const long prima = PiccoMb();
    QElapsedTimer t;
    t.start();
    TUiScriptata ui;
    TFileXLS xls(nome);
    ASSERT_TRUE(xls.ErroreCaricamento().isEmpty()) << xls.ErroreCaricamento().toStdString();
    EXPECT_LT(t.elapsed(), 60000);
    EXPECT_LT(PiccoMb() - prima, 300) << "picco prima " << prima << " MB, dopo " << PiccoMb() << " MB";
    EXPECT_EQ(xls.GetRowCount(), 60000);
    EXPECT_EQ(xls.GetColCount(), 16384);
    EXPECT_EQ(xls.ReadInteger(1, 16384, 0), 1);
    EXPECT_EQ(xls.ReadInteger(31234, 16384, 0), 31234);
    EXPECT_EQ(xls.ReadText(31234, 16383), QString());
    EXPECT_EQ(xls.ReadText(31234, 1), QString());

    // Written back and read again, the sparse sheet is the same.
    const QString copia = dir.filePath(QStringLiteral("copia.xlsx"));
    ASSERT_TRUE(xls.Save(copia));
    TFileXLS riletto(copia);
    ASSERT_TRUE(riletto.ErroreCaricamento().isEmpty()) << riletto.ErroreCaricamento().toStdString();
    EXPECT_EQ(riletto.GetRowCount(), 60000);
    EXPECT_EQ(riletto.ReadInteger(59999, 16384, 0), 59999);
}

TEST(CartelleOstili, RigheECelleInOrdineInversoRestanoAlLoroPosto) {
    // Rows from the last to the first, and within each row the columns from
    // right to left: each cell lands where its reference says.
    QTemporaryDir dir;
    const QString nome = dir.filePath(QStringLiteral("inverso.xlsx"));
    CreaCartella(
        nome,
        QStringLiteral("('<row r=\"%d\">' + ''.join('<c r=\"%s%d\" t=\"inlineStr\"><is><t>%s%d</t></is></c>' "
                       "% (c, r, c, r) for c in 'EDCBA') + '</row>' for r in range(20000, 0, -1))"));
    QElapsedTimer t;
    t.start();
    TUiScriptata ui;
    TFileXLS xls(nome);
    ASSERT_TRUE(xls.ErroreCaricamento().isEmpty()) << xls.ErroreCaricamento().toStdString();
    EXPECT_LT(t.elapsed(), 60000);
    EXPECT_EQ(xls.GetRowCount(), 20000);
    EXPECT_EQ(xls.GetColCount(), 5);
    for (int r : {1, 2, 9999, 20000})
        for (int c = 1; c <= 5; ++c)
            EXPECT_EQ(xls.ReadText(r, c), QString(QChar(u'A' + c - 1)) + QString::number(r)) << r << "," << c;
}

TEST(CartelleOstili, OltreILimitiIlFileVieneRifiutatoConLaSuaRagione) {
    struct TCaso {
        const char* nome;
        QString righe;
        QString condivise;
        QString attesa;
    };
    const TCaso casi[] = {
        // One text of 100,000 characters in 3,000 cells: 300 MB of cells
        // from a file of a few kilobytes.
        {"testo ripetuto",
         QStringLiteral(
             "('<row r=\"%d\"><c r=\"A%d\" t=\"s\"><v>0</v></c></row>' % (r, r) for r in range(1, 3001))"),
         QStringLiteral("'x' * 100000"), QStringLiteral("supera 256 MB")},
        // More cells than a workbook read by the program may hold.
        {"troppe celle",
         QStringLiteral(
             "(('<row r=\"%d\">' % r) + '<c><v>1</v></c>' * 100 + '</row>' for r in range(1, 20002))"),
         QString(), QStringLiteral("più di 2.000.000 celle")},
    };
    QTemporaryDir dir;
    for (const TCaso& c : casi) {
        const QString nome = dir.filePath(QString::fromLatin1(c.nome) + QStringLiteral(".xlsx"));
        CreaCartella(nome, c.righe, c.condivise);
        const long prima = PiccoMb();
        TUiScriptata ui;
        TFileXLS xls(nome);
        EXPECT_TRUE(xls.ErroreCaricamento().contains(c.attesa))
            << c.nome << ": " << xls.ErroreCaricamento().toStdString();
        EXPECT_EQ(ui.Port().Conta(TTipoRichiesta::Eccezione), 1u) << c.nome;
        EXPECT_EQ(xls.ReadText(1, 1), QString()) << c.nome;
        EXPECT_LT(PiccoMb() - prima, 700) << c.nome;
    }
}
