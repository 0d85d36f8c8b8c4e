// The shared PDF routines: joining files, the page stamps of the reports, the
// text listing, an image as a page and the form-field names. Every file they
// write is read back with poppler and passes "qpdf --check".
#include "support/StampaQt.h"

#include "filing/pdf/LibFastPDF.h"
#include "filing/pdf/LibPDF.h"
#include "filing/pdf/MotorePdf.h"
#include "framework/LibPrgConf.h"
#include "support/ScriptedUiPort.h"

#include "SupportoPdf.h"
#include "support/FileProva.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <poppler-qt6.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <gtest/gtest.h>

namespace {

class RoutinePdf : public ::testing::Test {
protected:
    void SetUp() override {
        AzzeraPrgConf();
        ASSERT_TRUE(m_dir.isValid());
        PrgConf.Dirs.Temp = m_dir.path() + u'/';
    }
    void TearDown() override { AzzeraPrgConf(); }
    QString F(const QString& nome) const { return m_dir.filePath(nome); }
    QTemporaryDir m_dir;
};

// The first word-pair "<titolo> <n>" of each page.
QStringList Titoli(const QString& nomeFile) {
    QStringList t;
    for (const QString& pagina : TestoPagine(nomeFile))
        t << pagina.section(u'\n', 0, 0).trimmed();
    return t;
}

} // namespace

TEST_F(RoutinePdf, UnisciPdfTieneLOrdineDellaListaEDellePagine) {
    TUiScriptata ui;
    ASSERT_TRUE(CreaPdfProva(F("c.pdf"), 2, "Terzo"));
    ASSERT_TRUE(CreaPdfProva(F("a.pdf"), 1, "Primo"));
    ASSERT_TRUE(CreaPdfProva(F("b.pdf"), 3, "Secondo"));
    ASSERT_TRUE(UnisciPDF({F("a.pdf"), F("b.pdf"), F("c.pdf")}, F("tutti.pdf"), false));
    EXPECT_EQ(Titoli(F("tutti.pdf")),
              QStringList({"Primo 1", "Secondo 1", "Secondo 2", "Secondo 3", "Terzo 1", "Terzo 2"}));
    EXPECT_EQ(ControlloQpdf(F("tutti.pdf")), QString());
    // Sources stay unless asked.
    EXPECT_TRUE(QFile::exists(F("a.pdf")));
    EXPECT_EQ(ui->Richieste.size(), 0u);

    // Asked to delete them, and the output was one of the list: it is kept.
    ASSERT_TRUE(UnisciPDF({F("c.pdf"), F("tutti.pdf")}, F("tutti.pdf"), true));
    EXPECT_FALSE(QFile::exists(F("c.pdf")));
    EXPECT_EQ(Titoli(F("tutti.pdf")).first(), "Terzo 1");
    EXPECT_EQ(NumeroPagine(F("tutti.pdf")), 8);
    EXPECT_EQ(ControlloQpdf(F("tutti.pdf")), QString());
}

TEST_F(RoutinePdf, UnSoloFileECopiatoComEAncheSulVecchioOutput) {
    ASSERT_TRUE(CreaPdfProva(F("uno.pdf"), 2, "Uno"));
    ASSERT_TRUE(CreaPdfProva(F("out.pdf"), 1, "Vecchio"));
    const QByteArray originale = LeggiBytes(F("uno.pdf"));
    ASSERT_TRUE(UnisciPDF({F("uno.pdf")}, F("out.pdf"), false));
    EXPECT_EQ(LeggiBytes(F("out.pdf")), originale);
    EXPECT_TRUE(QFile::exists(F("uno.pdf")));
    ASSERT_TRUE(UnisciPDF({F("uno.pdf")}, F("out2.pdf"), true));
    EXPECT_EQ(LeggiBytes(F("out2.pdf")), originale);
    EXPECT_FALSE(QFile::exists(F("uno.pdf")));
    // A file joined onto itself stays whole, even with the delete flag.
    ASSERT_TRUE(UnisciPDF({F("out2.pdf")}, F("out2.pdf"), true));
    EXPECT_EQ(LeggiBytes(F("out2.pdf")), originale);
}

TEST_F(RoutinePdf, ListaVuotaOFileIllegibile) {
    TUiScriptata ui;
    ASSERT_TRUE(CreaPdfProva(F("out.pdf"), 1, "Vecchio"));
    const QByteArray prima = LeggiBytes(F("out.pdf"));
    EXPECT_FALSE(UnisciPDF({}, F("out.pdf"), true));
    EXPECT_EQ(LeggiBytes(F("out.pdf")), prima);
    EXPECT_EQ(ui->Richieste.size(), 0u);

    // A source that is not a PDF: the merge fails, is shown, nothing is deleted.
    QFile rotto(F("rotto.pdf"));
    ASSERT_TRUE(rotto.open(QIODevice::WriteOnly));
    rotto.write("non sono un pdf");
    rotto.close();
    ASSERT_TRUE(CreaPdfProva(F("a.pdf"), 1, "A"));
    EXPECT_FALSE(UnisciPDF({F("a.pdf"), F("rotto.pdf")}, F("nuovo.pdf"), true));
    EXPECT_TRUE(QFile::exists(F("a.pdf")));
    EXPECT_FALSE(QFile::exists(F("nuovo.pdf")));
    ASSERT_EQ(ui->Conta(TTipoRichiesta::Messaggio), 1u);
    const QString testo = ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo;
    EXPECT_TRUE(testo.startsWith("UnisciPDF\r\nNome file: " + F("nuovo.pdf") + "\r\nErrore: "))
        << testo.toStdString();

    // A missing single source: the copy fails and says so.
    EXPECT_FALSE(UnisciPDF({F("manca.pdf")}, F("nuovo.pdf"), false));
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Messaggio), 2u);
    EXPECT_TRUE(
        ui->Ultima(TTipoRichiesta::Messaggio)
            .Richiesta.Testo.startsWith("UnisciPDF\r\nNome file: " + F("nuovo.pdf") + "\r\nErrore : "));
}

TEST_F(RoutinePdf, ICampiDiModuloRinominatiRestanoDistintiDopoLUnione) {
    TUiScriptata ui;
    for (int n : {1, 2}) {
        const QString nome = F(QStringLiteral("m%1.pdf").arg(n));
        ASSERT_TRUE(CreaModelloConCampi(nome, {"CodiceFiscale", "Anno"}));
        // Renamed into a second file: the first is read while writing.
        QPDF pdf;
        pdf.processFile(QFile::encodeName(nome).constData());
        EXPECT_EQ(RinominaCampiPDF(pdf, QString::number(n)), 2);
        QPDFWriter w(pdf, QFile::encodeName(nome + ".rin").constData());
        w.write();
    }
    EXPECT_EQ(NomiCampi(F("m2.pdf.rin")), QStringList({"CodiceFiscale__2", "Anno__2"}));
    ASSERT_TRUE(UnisciPDF({F("m1.pdf.rin"), F("m2.pdf.rin")}, F("moduli.pdf"), false));
    EXPECT_EQ(NomiCampi(F("moduli.pdf")),
              QStringList({"CodiceFiscale__1", "Anno__1", "CodiceFiscale__2", "Anno__2"}));
    EXPECT_EQ(ControlloQpdf(F("moduli.pdf")), QString());
}

TEST_F(RoutinePdf, ReportAPagineConITimbri) {
    QStringList righe;
    for (int i = 1; i <= 200; ++i)
        righe << QStringLiteral("Riga%1 del report").arg(i);
    CreaFileDiReport(righe, F("report.pdf"));
    EXPECT_EQ(ControlloQpdf(F("report.pdf")), QString());
    // A line of 10 points: 77 lines from 30 to 790, the next page from 30 again.
    const QStringList pagine = TestoPagine(F("report.pdf"));
    ASSERT_EQ(pagine.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pagine[i].contains(QStringLiteral("Pagina %1 di 3").arg(i + 1))) << i;
        EXPECT_TRUE(pagine[i].contains("Stampato il: ")) << i;
    }
    struct Caso {
        int pagina;
        QString prima, ultima;
    };
    for (const Caso& c :
         {Caso{0, "Riga1", "Riga77"}, Caso{1, "Riga78", "Riga154"}, Caso{2, "Riga155", "Riga200"}}) {
        double alto = -1, basso = -1;
        for (const TBoxTesto& b : BoxTesto(F("report.pdf"), c.pagina)) {
            if (b.Testo == c.prima) alto = b.Box.bottom();
            if (b.Testo == c.ultima) basso = b.Box.bottom();
            EXPECT_FALSE(b.Testo == "Riga" + QString::number(c.prima.mid(4).toInt() - 1)) << c.pagina;
        }
        // Box bottoms sit a little under the baseline.
        EXPECT_NEAR(alto, 30, 4) << c.pagina;
        if (c.pagina < 2) {
            EXPECT_NEAR(basso, 790, 4) << c.pagina;
        }
    }
    // The page number ends 5 points before the right edge, near the top; the
    // date stands at the bottom left.
    bool numero = false, data = false;
    for (const TBoxTesto& b : BoxTesto(F("report.pdf"), 0)) {
        if (b.Testo == "3" && b.Box.top() < 15) numero = std::abs(b.Box.right() - 590) < 2;
        if (b.Testo == "Stampato") data = b.Box.left() < 7 && b.Box.bottom() > 830;
    }
    EXPECT_TRUE(numero);
    EXPECT_TRUE(data);
}

TEST_F(RoutinePdf, TimbraUnaPaginaConLOrigineSpostata) {
    // A page whose media box does not start at 0 0: the stamps still stand at
    // its corners.
    {
        QPDF pdf;
        pdf.emptyPDF();
        QPDFObjectHandle pagina =
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [100 200 400 600] /Resources << >> >>");
        pagina.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, std::string()));
        QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(pagina)), false);
        QPDFWriter w(pdf, QFile::encodeName(F("spostata.pdf")).constData());
        w.write();
    }
    ASSERT_TRUE(TimbraPaginePDF(F("spostata.pdf"), "Timbro"));
    EXPECT_EQ(ControlloQpdf(F("spostata.pdf")), QString());
    bool numero = false, timbro = false;
    for (const TBoxTesto& b : BoxTesto(F("spostata.pdf"), 0)) {
        if (b.Testo == "1" && b.Box.top() < 15) numero = std::abs(b.Box.right() - 295) < 2;
        if (b.Testo == "Timbro") timbro = b.Box.left() > 4 && b.Box.left() < 7 && b.Box.bottom() > 390;
    }
    EXPECT_TRUE(numero);
    EXPECT_TRUE(timbro);
}

TEST_F(RoutinePdf, TimbraUnFileEsistente) {
    ASSERT_TRUE(CreaPdfProva(F("doc.pdf"), 2, "Doc"));
    ASSERT_TRUE(TimbraPaginePDF(F("doc.pdf"), "Copia di prova"));
    const QStringList pagine = TestoPagine(F("doc.pdf"));
    ASSERT_EQ(pagine.size(), 2);
    EXPECT_TRUE(pagine[1].contains("Doc 2"));
    EXPECT_TRUE(pagine[1].contains("Pagina 2 di 2"));
    EXPECT_TRUE(pagine[0].contains("Copia di prova"));
    EXPECT_EQ(ControlloQpdf(F("doc.pdf")), QString());
}

TEST_F(RoutinePdf, TestoInPdfConPiedeEACapo) {
    TUiScriptata ui;
    QFile t(F("testo.txt"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 120; ++i)
        t.write(QStringLiteral("Linea%1 (prova) \\ fine\r\n").arg(i).toLatin1());
    t.write(QByteArray("Lunga ") + QByteArray(200, 'x') + "\r\n");
    t.close();
    ConvertTextFileToPDF(F("testo.txt"), F("testo.pdf"), 9, true, false, true);
    EXPECT_EQ(ControlloQpdf(F("testo.pdf")), QString());
    const QStringList pagine = TestoPagine(F("testo.pdf"));
    ASSERT_GE(pagine.size(), 2);
    for (int i = 0; i < pagine.size(); ++i)
        EXPECT_TRUE(pagine[i].contains(QStringLiteral("Pagina: %1  del: ").arg(i + 1)) ||
                    pagine[i].contains(QStringLiteral("Pagina: %1 del: ").arg(i + 1)))
            << i;
    EXPECT_TRUE(pagine.first().contains("Linea1 (prova) \\ fine"));
    // The long line wrapped within the page: no piece reaches past it.
    for (const TBoxTesto& b : BoxTesto(F("testo.pdf"), pagine.size() - 1))
        EXPECT_LE(b.Box.right(), 591) << b.Testo.toStdString();
    EXPECT_EQ(ui->Richieste.size(), 0u);

    ConvertTextFileToPDF(F("manca.txt"), F("manca.pdf"), 9, true, false, false);
    EXPECT_FALSE(QFile::exists(F("manca.pdf")));
    EXPECT_EQ(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo, "File non trovato: " + F("manca.txt"));
}

TEST_F(RoutinePdf, ImmagineInUnaPaginaDellaSuaMisura) {
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(F("schermo.png")));
    ASSERT_TRUE(RAZOImageToPDF(F("schermo.png"), F("schermo.pdf")));
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(F("schermo.pdf"));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->numPages(), 1);
    const QSizeF misura = doc->page(0)->pageSizeF();
    EXPECT_NEAR(misura.width(), 120, 0.5);
    EXPECT_NEAR(misura.height(), 80, 0.5);
    const QImage resa = doc->page(0)->renderToImage(72, 72);
    const QColor centro(resa.pixel(60, 40));
    EXPECT_GT(centro.blue(), 240);
    EXPECT_LT(centro.red() + centro.green(), 20);
    EXPECT_EQ(ControlloQpdf(F("schermo.pdf")), QString());
    EXPECT_FALSE(RAZOImageToPDF(F("manca.png"), F("manca.pdf")));
    EXPECT_FALSE(QFile::exists(F("manca.pdf")));
}

// The routines live in the program's PDF module, opened at the first PDF
// task: a module that cannot be opened is reported as the task that needed
// it, with the loader's reason, writes nothing, and is found again once it
// is there, without a restart.
TEST_F(RoutinePdf, ModuloPdfMancanteRiportatoComeErroreDelCompito) {
    TUiScriptata ui;
    struct TRipristino {
        QByteArray File = FileMotorePdf();
        ~TRipristino() { ImpostaFileMotorePdf(File); }
    } ripristino;
    ASSERT_TRUE(CreaPdfProva(F("a.pdf"), 1, "A"));
    ASSERT_TRUE(CreaPdfProva(F("b.pdf"), 2, "B"));

    struct TCaso {
        QByteArray File;
        QString Motivo;
    };
    const QByteArray mancante = QFile::encodeName(F("libiva_pdf_motore_inesistente.so"));
    const TCaso casi[] = {
        {mancante, "Libreria dei documenti PDF del programma (" + F("libiva_pdf_motore_inesistente.so") +
                       ") non trovata: "},
        // A library of the system is no module of ours.
        {"libz.so.1", "Libreria dei documenti PDF del programma (libz.so.1) non utilizzabile: manca la "
                      "funzione " IVA_MOTORE_PDF_INGRESSO},
    };
    size_t rapporti = 0;
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.File.toStdString());
        ImpostaFileMotorePdf(c.File);
        EXPECT_FALSE(UnisciPDF({F("a.pdf"), F("b.pdf")}, F("ab.pdf"), false));
        EXPECT_FALSE(QFile::exists(F("ab.pdf")));
        ASSERT_EQ(ui->Conta(TTipoRichiesta::Eccezione), ++rapporti);
        const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Eccezione).Richiesta;
        const QString testo = r.Testo + r.TestoEspanso;
        EXPECT_TRUE(testo.contains("UnisciPDF")) << testo.toStdString();
        EXPECT_TRUE(testo.contains(c.Motivo)) << testo.toStdString();

        CreaFileDiReport({"una riga"}, F("report.pdf"));
        EXPECT_FALSE(QFile::exists(F("report.pdf")));
        ASSERT_EQ(ui->Conta(TTipoRichiesta::Eccezione), ++rapporti);
        EXPECT_TRUE((ui->Ultima(TTipoRichiesta::Eccezione).Richiesta.Testo +
                     ui->Ultima(TTipoRichiesta::Eccezione).Richiesta.TestoEspanso)
                        .contains("CreaFileDiReport"));

        // The steps that carry on a document do nothing and say nothing more:
        // the step that began it has told already.
        FastScrivodatopdf("campo", "valore", false, 0, 10, false, 0);
        FastDonePagePdf(F("doc.pdf"), 1, false);
        FastGeneraMostraPdf(F("doc.pdf"), QString());
        EXPECT_EQ(DonePdfTotale(false), QString());
        EXPECT_EQ(ui->Conta(TTipoRichiesta::Eccezione), rapporti);
        EXPECT_FALSE(QFile::exists(F("doc.pdf")));
    }

    // Back in place: the same join now works.
    ImpostaFileMotorePdf(ripristino.File);
    ASSERT_TRUE(UnisciPDF({F("a.pdf"), F("b.pdf")}, F("ab.pdf"), false));
    EXPECT_EQ(NumeroPagine(F("ab.pdf")), 3);
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Eccezione), rapporti);
}
