// The print of a mask's layout into a PDF, read back with poppler: pages,
// title, "1 di N" at the top right, the print date at the bottom right, and
// no control cut between two pages.

#include "masks/LibMaskExportPdf.h"

#include "framework/LibPrgConf.h"
#include "support/ScriptedUiPort.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>

#include <poppler-qt6.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A layout of righe labels, 30 pixels apart, 700 pixels wide.
std::unique_ptr<QWidget> Layout(int righe) {
    auto w = std::make_unique<QWidget>();
    // Height follows the rows: 120 rows make 3610 pixels, enough to need several pages, while 5
    // rows make 160 and fit on one.
    w->resize(700, righe * 30 + 10);
    for (int i = 0; i < righe; ++i) {
        // The widget is the parent and deletes the labels. Every text is unique, such as "Rigo VA2
        // importo 200", so a row can be counted after printing.
        auto* l = new QLabel(QStringLiteral("Rigo VA%1 importo %2").arg(i + 1).arg((i + 1) * 100), w.get());
        // A label is 24 high in a step of 30: the first spans y 5 to 29 and the next starts at 35.
        // The 6 pixels between them are where a page can break without cutting a row.
        l->setGeometry(10, 5 + i * 30, 400, 24);
    }
    w->show();
    return w;
}

// Plain copies of what was read, so they remain valid after the poppler document and its pages are
// gone.
struct TPagina {
    QString Testo;
    QSizeF Dimensione;
    std::vector<std::pair<QString, QRectF>> Parole;
};

std::vector<TPagina> Leggi(const QString& nome, std::unique_ptr<Poppler::Document>* documento = nullptr) {
    std::vector<TPagina> pagine;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(nome);
    // An unreadable file gives an empty list, which the callers' checks on the page count turn
    // into a failure.
    if (!doc) return pagine;
    for (int i = 0; i < doc->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> p = doc->page(i);
        // For poppler a null rectangle means the text of the whole page.
        TPagina pg{p->text(QRectF()), p->pageSizeF(), {}};
        for (const auto& box : p->textList())
            pg.Parole.emplace_back(box->text(), box->boundingBox());
        pagine.push_back(std::move(pg));
    }
    // Handed over only when the caller wants it, for the document information or to render a page;
    // otherwise the document closes on return.
    if (documento) *documento = std::move(doc);
    return pagine;
}

TEST(ExportComponentToPDF, PagineTitoloNumeriEDataDiStampa) {
    TUiScriptata ui;
    QTemporaryDir cartella;
    auto layout = Layout(120);
    // TextHeaderRight and TextFooterRight stay empty on purpose: it is then that the page numbers
    // and the print date are expected in those corners.
    TExportPDFOptions o;
    // A plain pointer: layout keeps the ownership and has to outlive the export.
    o.Component = layout.get();
    o.NomeFilePDF = cartella.filePath("quadro.pdf");
    o.Title = QStringLiteral("Quadro VA");
    o.Creator = QStringLiteral("Dichiarazione IVA");
    o.TextReportTitle = QStringLiteral("Quadro: VA - Informazioni");
    o.TextFooterLeft = QStringLiteral("Programma: IVA 2025");
    o.TextHeaderLeft = QStringLiteral("Contribuente di prova");
    o.Transparents = true;
    ASSERT_TRUE(ExportComponentToPDF(o));
    EXPECT_TRUE(ui->Richieste.empty());

    std::unique_ptr<Poppler::Document> doc;
    const std::vector<TPagina> pagine = Leggi(o.NomeFilePDF, &doc);
    // A lower bound, since the exact count depends on how the page is laid out; the true number is
    // then used as N in "1 di N".
    ASSERT_GE(pagine.size(), 3u);
    EXPECT_EQ(doc->info(QStringLiteral("Title")), QStringLiteral("Quadro VA"));
    // Page one is saved as a picture to look at; only the saving is checked.
    EXPECT_TRUE(
        doc->page(0)->renderToImage(72, 72).save(QStringLiteral(IVA_SCREENSHOT_DIR "/stampa_quadro.png")));
    const QString n = QString::number(pagine.size());
    const QString oggi = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    QString tutto;
    for (size_t i = 0; i < pagine.size(); ++i) {
        SCOPED_TRACE(i);
        const TPagina& p = pagine[i];
        // i counts from 0, so on a print of 4 pages the second one must read "2 di 4".
        EXPECT_TRUE(p.Testo.contains(QStringLiteral("%1 di %2").arg(i + 1).arg(n)));
        EXPECT_TRUE(p.Testo.contains(QStringLiteral("Programma: IVA 2025")));
        EXPECT_TRUE(p.Testo.contains(QStringLiteral("Contribuente di prova")));
        // Comparing with i == 0 checks both sides: the title is on the first page and on none of
        // the others.
        EXPECT_EQ(p.Testo.contains(QStringLiteral("Quadro: VA - Informazioni")), i == 0);
        // Page numbers at the top right, the print date at the bottom right.
        bool numeri = false, data = false;
        for (const auto& [parola, box] : p.Parole) {
            // Words come one by one, so the number is found through its "di". The left header
            // "Contribuente di prova" has one too, which the right-half condition keeps out.
            if (parola == QStringLiteral("di") && box.top() < 60 && box.left() > p.Dimensione.width() / 2)
                numeri = true;
            if (parola == oggi && box.bottom() > p.Dimensione.height() - 60 &&
                box.left() > p.Dimensione.width() / 2)
                data = true;
        }
        EXPECT_TRUE(numeri);
        EXPECT_TRUE(data);
        // Rows are counted over the joined pages: a row printed twice would count 2, and a cut or
        // lost one 0. The space after the number keeps "VA1 importo" from matching inside "VA10
        // importo".
        tutto += p.Testo;
    }
    // Every row is printed once and whole (no row cut across two pages).
    for (int r = 1; r <= 120; ++r)
        EXPECT_EQ(tutto.count(QStringLiteral("Rigo VA%1 importo %2").arg(r).arg(r * 100)), 1) << r;
}

TEST(ExportComponentToPDF, TestiDatiSostituisconoNumeriEData) {
    TUiScriptata ui;
    QTemporaryDir cartella;
    auto layout = Layout(5);
    TExportPDFOptions o;
    o.Component = layout.get();
    o.NomeFilePDF = cartella.filePath("breve.pdf");
    o.TextHeaderRight = QStringLiteral("Intestazione destra");
    o.TextFooterRight = QStringLiteral("Piede destro");
    o.TextReportFooterTitle = QStringLiteral("Nota in calce");
    ASSERT_TRUE(ExportComponentToPDF(o));
    const std::vector<TPagina> pagine = Leggi(o.NomeFilePDF);
    ASSERT_EQ(pagine.size(), 1u);
    EXPECT_TRUE(pagine[0].Testo.contains(QStringLiteral("Intestazione destra")));
    EXPECT_TRUE(pagine[0].Testo.contains(QStringLiteral("Piede destro")));
    EXPECT_TRUE(pagine[0].Testo.contains(QStringLiteral("Nota in calce")));
    // The given header takes the place of the page number; it is not added beside it.
    EXPECT_FALSE(pagine[0].Testo.contains(QStringLiteral("1 di 1")));
}

TEST(ExportComponentToPDF, SenzaComponenteOFileNonScrivibileNessunFile) {
    TUiScriptata ui;
    QTemporaryDir cartella;
    TExportPDFOptions o;
    o.NomeFilePDF = cartella.filePath("nulla.pdf");
    // Without a component the export refuses quietly: false, no file and no message, unlike the
    // failed write below.
    EXPECT_FALSE(ExportComponentToPDF(o));
    EXPECT_FALSE(QFile::exists(o.NomeFilePDF));
    EXPECT_TRUE(ui->Richieste.empty());

    auto layout = Layout(3);
    o.Component = layout.get();
    // The folders in this path are never made, so the file cannot be created.
    o.NomeFilePDF = cartella.filePath("manca/cartella/quadro.pdf");
    EXPECT_FALSE(ExportComponentToPDF(o));
    EXPECT_FALSE(QFile::exists(o.NomeFilePDF));
    ASSERT_EQ(ui->Richieste.size(), 1u);
    const TRichiestaUi& r = ui->Richieste.back().Richiesta;
    // The function's name may stand in the main or the expanded text of the message, so both are
    // searched together.
    EXPECT_TRUE((r.Testo + r.TestoEspanso).contains(QStringLiteral("ExportComponentToPDF")));
}

TEST(ExportComponentToPDF, StampaQuadroDueFileDiversiConIlTitoloDellElemento) {
    TUiScriptata ui;
    QTemporaryDir cartella;
    // PrgConf is global: it is reset here to drop earlier settings and again at the end to leave
    // none behind.
    AzzeraPrgConf();
    // Only the temporary folder is set, with no documents folder, so both prints are expected
    // there.
    PrgConf.Dirs.Temp = cartella.path();
    PrgConf.AppInfo.Titolo = QStringLiteral("IVA 2025");
    auto layout = Layout(4);
    const QString primo = StampaQuadro(layout.get(), QStringLiteral("VF Operazioni passive"),
                                       QStringLiteral("3"), QStringLiteral("Intestazione"), false);
    // Without an element number the title stays "Quadro: VA", whereas the first print carries
    // "(Elemento 3)".
    const QString secondo = StampaQuadro(layout.get(), QStringLiteral("VA"), QString(), QString(), false);
    ASSERT_FALSE(primo.isEmpty());
    ASSERT_FALSE(secondo.isEmpty());
    EXPECT_NE(primo, secondo);
    for (const QString& f : {primo, secondo}) {
        const QString nome = QFileInfo(f).completeBaseName();
        EXPECT_EQ(QFileInfo(f).absolutePath(), QDir(cartella.path()).absolutePath());
        EXPECT_EQ(nome.size(), 8) << nome.toStdString();
        // toLongLong gives 0 for text that is not a number, so together with the size of 8 this
        // also proves that the name is all digits with no leading zero.
        EXPECT_GE(nome.toLongLong(), 10000000);
    }
    const std::vector<TPagina> pagine = Leggi(primo);
    ASSERT_EQ(pagine.size(), 1u);
    EXPECT_TRUE(pagine[0].Testo.contains(QStringLiteral("Quadro: VF Operazioni passive (Elemento 3)")));
    EXPECT_TRUE(pagine[0].Testo.contains(QStringLiteral("Programma: IVA 2025")));
    EXPECT_TRUE(pagine[0].Testo.contains(QStringLiteral("Intestazione")));
    EXPECT_TRUE(Leggi(secondo)[0].Testo.contains(QStringLiteral("Quadro: VA")));
    AzzeraPrgConf();
}

// With the program's folders set, the print lies among the other prints,
// whole under its name (no half-written file beside it), and where no
// program opens PDFs the user is told where it is: an information, never an
// error. Without a documents folder that can be made, the temporary folder.
TEST(ExportComponentToPDF, StampaQuadroTraLeStampeEDiceDoveSenzaLettorePdf) {
    TUiScriptata ui;
    QTemporaryDir cartella;
    AzzeraPrgConf();
    PrgConf.Dirs.Temp = cartella.filePath(QStringLiteral("temp/"));
    // The temporary folder is made beforehand, while the documents folder of the first case is
    // not, so the print has to create it.
    ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Temp));
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    struct TCaso {
        QString Documenti;
        QString Attesa;
    };
    const QString documenti = cartella.filePath(QStringLiteral("Documenti/Dichiarazione IVA - 2025/"));
    // A file where the folder should be: the folder cannot be made.
    const QString bloccata = cartella.filePath(QStringLiteral("occupata"));
    {
        QFile f(bloccata);
        // Opening for writing creates the empty file, which then blocks a folder of the same name;
        // leaving the block closes it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const std::vector<TCaso> casi = {
        {documenti, documenti},
        {bloccata + QStringLiteral("/Documenti/"), PrgConf.Dirs.Temp},
    };
    auto layout = Layout(3);
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Documenti.toStdString());
        PrgConf.Dirs.Documenti = c.Documenti;
        // The message box recorder is shared by both cases, so each one counts only what it adds.
        const size_t prima = ui->Richieste.size();
        // The last argument is true here, unlike in the test above, and this is the case where the
        // user is told the place of the print.
        const QString pdf = StampaQuadro(layout.get(), QStringLiteral("74 bis"), QString(), QString(), true);
        ASSERT_FALSE(pdf.isEmpty());
        // The expected folders end with a slash; QDir drops it, so both sides compare in the same
        // form.
        EXPECT_EQ(QFileInfo(pdf).absolutePath(), QDir(c.Attesa).absolutePath());
        EXPECT_EQ(QDir(c.Attesa).entryList(QDir::Files), QStringList{QFileInfo(pdf).fileName()});
        EXPECT_TRUE(Leggi(pdf).at(0).Testo.contains(QStringLiteral("Quadro: 74 bis")));
        ASSERT_EQ(ui->Richieste.size(), prima + 1);
        const TRichiestaUi& r = ui->Richieste.back().Richiesta;
        EXPECT_EQ(r.Icona, tmInformazione);
        // The path may stand in any of the three text parts of the message, so they are searched
        // as one.
        const QString testo = r.Testo + r.TestoEspanso + r.Righe.join(u'\n');
        EXPECT_TRUE(testo.contains(QFileInfo(pdf).absoluteFilePath())) << testo.toStdString();
        EXPECT_FALSE(testo.contains(QStringLiteral("RunShellExecute"))) << testo.toStdString();
        QFile::remove(pdf);
    }
    AzzeraPrgConf();
}

} // namespace
