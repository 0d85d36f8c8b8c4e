/*
 * Makes the small PDFs the tests print on and reads back what has been written. Qt draws the
 * pages, qpdf adds the form fields, lists them and checks the structure, and poppler gives the
 * text, the word boxes and the pictures. The functions share no state: each opens the named file
 * itself, so a file must be complete on disk before it is read. Failures come back as values
 * (false, an empty list, -1 or a message), which the calling test has to check.
 */
#include "SupportoPdf.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <poppler-qt6.h>

#include <sstream>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

bool CreaPdfProva(const QString& nomeFile, int pagine, const QString& titolo) {
    QPdfWriter pdf(nomeFile);
    // At 72 dots per inch one painter unit is one point, and with zero margins the origin is the
    // page corner, so coordinates drawn here match poppler's boxes without conversion.
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p;
    if (!p.begin(&pdf)) return false;
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(12);
    p.setFont(f);
    for (int i = 1; i <= pagine; ++i) {
        // The painter's begin has already opened page 1; a call for i = 1 would leave a blank page
        // in front.
        if (i > 1) pdf.newPage();
        p.drawText(QPointF(40, 60), QStringLiteral("%1 %2").arg(titolo).arg(i));
        p.drawRect(QRectF(30, 30, 200, 50));
    }
    return p.end();
}

bool CreaModelloConCampi(const QString& nomeFile, const QStringList& campi) {
    // The drawing goes to a file of its own because qpdf still reads from its source while it
    // writes; the base can go only after the write.
    const QString base = nomeFile + ".base.pdf";
    if (!CreaPdfProva(base, 1, QStringLiteral("Modello"))) return false;
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(base).constData());
        QPDFPageObjectHelper pagina = QPDFPageDocumentHelper(pdf).getAllPages().front();
        QPDFObjectHandle annots = QPDFObjectHandle::newArray();
        QPDFObjectHandle fields = QPDFObjectHandle::newArray();
        // PDF coordinates grow upwards from the bottom: the boxes start at y 700, 670, 640 and so
        // on. The 24th is at 10, and a 25th would fall below the page at -20.
        double y = 700;
        for (const QString& nome : campi) {
            QPDFObjectHandle c = QPDFObjectHandle::parse(
                "<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /DA (/Helv 10 Tf 0 g) >>");
            c.replaceKey("/T", QPDFObjectHandle::newUnicodeString(nome.toStdString()));
            c.replaceKey("/Rect",
                         QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(300, y, 500, y + 20)));
            c.replaceKey("/P", pagina.getObjectHandle());
            // Made indirect before both appends, so that the page's annotations and the form's
            // fields refer to one object instead of holding two separate copies.
            c = pdf.makeIndirectObject(c);
            annots.appendItem(c);
            fields.appendItem(c);
            y -= 30;
        }
        pagina.getObjectHandle().replaceKey("/Annots", annots);
        QPDFObjectHandle acro = QPDFObjectHandle::newDictionary();
        acro.replaceKey("/Fields", fields);
        // The fields' /DA names the font /Helv; this resource dictionary is where that name is
        // resolved.
        acro.replaceKey(
            "/DR", QPDFObjectHandle::parse(
                       "<< /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"));
        acro.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 0 Tf 0 g"));
        pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(acro));
        QPDFWriter w(pdf, QFile::encodeName(nomeFile).constData());
        w.write();
    } catch (const std::exception&) {
        return false;
    }
    QFile::remove(base);
    return true;
}

QString ControlloQpdf(const QString& nomeFile) {
    // The check of the qpdf command line, run through the library.
    std::ostringstream uscita;
    try {
        QPDFJob job;
        auto log = QPDFLogger::create();
        // Output and errors share one stream, so warnings are seen in the text searched below.
        log->setOutputStreams(&uscita, &uscita);
        job.setLogger(log);
        job.config()->inputFile(QFile::encodeName(nomeFile).toStdString())->check()->checkConfiguration();
        job.run();
        const int codice = job.getExitCode();
        const QString testo = QString::fromStdString(uscita.str());
        // The closing phrase is required as well as the zero code: a run that printed nothing must
        // not pass as a good file.
        if (codice != 0 || testo.contains("WARNING") ||
            !testo.contains("No syntax or stream encoding errors"))
            return QStringLiteral("codice %1: ").arg(codice) + testo;
    } catch (const std::exception& e) {
        // The blank between the two parts keeps the result non-empty even when both are empty, so
        // an exception is not taken for success.
        return QString::fromLocal8Bit(e.what()) + u' ' + QString::fromStdString(uscita.str());
    }
    return QString();
}

// A word across the border counts by its centre, edges included; the words keep the order of the
// list.
QString TestoNelRiquadro(const std::vector<TBoxTesto>& parole, const QRectF& box) {
    QStringList testo;
    for (const TBoxTesto& p : parole)
        if (box.contains(p.Box.center())) testo << p.Testo;
    return testo.join(u' ');
}

bool SalvaPaginaPng(const QString& nomeFile, int pagina, const QString& png, double dpi) {
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(nomeFile);
    // Pages count from 0, so numPages() itself is already out of range.
    if (!doc || pagina < 0 || pagina >= doc->numPages()) return false;
    doc->setRenderHint(Poppler::Document::Antialiasing);
    doc->setRenderHint(Poppler::Document::TextAntialiasing);
    const QImage immagine = doc->page(pagina)->renderToImage(dpi, dpi);
    return !immagine.isNull() && immagine.save(png, "PNG");
}

std::vector<TBoxTesto> BoxTesto(const QString& nomeFile, int pagina) {
    std::vector<TBoxTesto> box;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(nomeFile);
    // An unreadable file gives the same empty list as a page without words.
    if (!doc || pagina >= doc->numPages()) return box;
    std::unique_ptr<Poppler::Page> p = doc->page(pagina);
    for (const auto& t : p->textList())
        box.push_back({t->text(), t->boundingBox()});
    return box;
}

QStringList TestoPagine(const QString& nomeFile) {
    QStringList pagine;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(nomeFile);
    if (!doc) return pagine;
    for (int i = 0; i < doc->numPages(); ++i)
        pagine << doc->page(i)->text(QRectF());
    return pagine;
}

// An unreadable file gives no names, just like one without fields; compare with the expected names
// to tell them apart.
QStringList NomiCampi(const QString& nomeFile) {
    QStringList nomi;
    try {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(nomeFile).constData());
        QPDFAcroFormDocumentHelper af(pdf);
        for (auto& c : af.getFormFields())
            nomi << QString::fromStdString(c.getFullyQualifiedName());
    } catch (const std::exception&) {
    }
    return nomi;
}

int NumeroPagine(const QString& nomeFile) {
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(nomeFile);
    // With -1 for an unreadable file, a loop over the pages simply does not run.
    return doc ? doc->numPages() : -1;
}
