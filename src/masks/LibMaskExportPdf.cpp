/*
 * Draws a widget and its children into an A4 PDF, one horizontal slice of the widget per page.
 * StampaQuadro chooses the file name and the texts and hands them over as options.
 * ExportComponentToPDF then works out the scale, has the widget's height cut into slices, and only
 * then paints, so the page total is known from page one. Errors raised while exporting end there:
 * they are reported and become false, which StampaQuadro turns into an empty path.
 */
#include "masks/LibMaskExportPdf.h"

#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

// Page units: the writer's resolution equals the screen's logical one, so a
// widget's pixel is a page unit.
constexpr int kRisoluzione = 96;
// Header, footer, title and note heights are multiples of this row: the body starts two rows down
// and gives up four in all, 72 units.
constexpr int kAltezzaRiga = 18;

// Where each page's slice of the component starts and ends (component
// coordinates): a slice ends before a control that would be cut, unless
// that control alone is taller than a page.
std::vector<std::pair<int, int>> Pagine(const QWidget& componente, int altezzaPagina, int altezzaPrima) {
    // With 1000 pixels in all, 400 on the first page and 500 on the others, a control at 380 and
    // 40 high crosses 400: the slices are 0-380, 380-880 and 880-1000.
    std::vector<std::pair<int, int>> fette;
    std::vector<QRect> controlli;
    // Only direct children count, since their geometry is already in the component's coordinates.
    for (const QObject* o : componente.children())
        if (const auto* w = qobject_cast<const QWidget*>(o); w && w->isVisible())
            controlli.push_back(w->geometry());
    const int totale = componente.height();
    int inizio = 0;
    while (inizio < totale) {
        // At least one pixel per slice, or a page without room would keep the loop from ending.
        const int spazio = std::max(1, fette.empty() ? altezzaPrima : altezzaPagina);
        int fine = std::min(totale, inizio + spazio);
        if (fine < totale) {
            // A control starting exactly at inizio is left out: ending the slice at its top would
            // make it empty and stop all progress.
            for (const QRect& r : controlli)
                if (r.top() > inizio && r.top() < fine && r.bottom() >= fine) fine = std::min(fine, r.top());
        }
        fette.emplace_back(inizio, fine);
        inizio = fine;
    }
    // A component of no height still gets one page, with its header and footer.
    if (fette.empty()) fette.emplace_back(0, 0);
    return fette;
}

void Riga(QPainter& p, const QRect& area, const QString& sinistra, const QString& centro,
          const QString& destra) {
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, sinistra);
    p.drawText(area, Qt::AlignHCenter | Qt::AlignVCenter, centro);
    p.drawText(area, Qt::AlignRight | Qt::AlignVCenter, destra);
}

} // namespace

bool ExportComponentToPDF(const TExportPDFOptions& opzioni) {
    if (!opzioni.Component) return false;
    try {
        QWidget& componente = *opzioni.Component;
        // Declared before the writer and the painter, so that on an exception it is destroyed
        // after both: the writer holds a pointer to its file.
        TFileIntero file(opzioni.NomeFilePDF);
        if (!file.Apri()) throw Exception(file.Errore());
        QPdfWriter writer(&file.File());
        writer.setResolution(kRisoluzione);
        writer.setTitle(opzioni.Title);
        writer.setCreator(opzioni.Creator);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        // Moved to the origin because the painter's zero point is already inside the margins;
        // about 718 by 1047 units.
        const QRect pagina = writer.pageLayout()
                                 .paintRectPixels(kRisoluzione)
                                 .translated(-writer.pageLayout().paintRectPixels(kRisoluzione).topLeft());
        // Wide components shrink, narrow ones are not enlarged: 1436 pixels on 718 units give 0.5.
        const double scala =
            componente.width() > pagina.width() ? double(pagina.width()) / componente.width() : 1.0;
        const int corpoTop = kAltezzaRiga * 2;
        const int corpoAltezza = pagina.height() - kAltezzaRiga * 4;
        const int titolo = opzioni.TextReportTitle.isEmpty() ? 0 : kAltezzaRiga * 2;
        const int nota = opzioni.TextReportFooterTitle.isEmpty() ? 0 : kAltezzaRiga * 2;
        // Slices are measured in component pixels, so the page's room is divided by the scale: 975
        // units at 0.5 hold 1950 pixels.
        const auto fette =
            Pagine(componente, int(corpoAltezza / scala), int((corpoAltezza - titolo) / scala));
        const int totale = int(fette.size());
        const QString stampato = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm"));

        QPainter p;
        if (!p.begin(&writer))
            throw Exception(QStringLiteral("Impossibile scrivere il file ") + opzioni.NomeFilePDF);
        for (int i = 0; i < totale; ++i) {
            // Beginning the painter already opened the first page.
            if (i > 0) writer.newPage();
            const QString numeri = QStringLiteral("%1 di %2").arg(i + 1).arg(totale);
            Riga(p, QRect(0, 0, pagina.width(), kAltezzaRiga), opzioni.TextHeaderLeft,
                 opzioni.TextHeaderCenter,
                 opzioni.TextHeaderRight.isEmpty() ? numeri : opzioni.TextHeaderRight);
            Riga(p, QRect(0, pagina.height() - kAltezzaRiga, pagina.width(), kAltezzaRiga),
                 opzioni.TextFooterLeft, opzioni.TextFooterCenter,
                 opzioni.TextFooterRight.isEmpty() ? stampato : opzioni.TextFooterRight);
            int top = corpoTop;
            if (i == 0 && titolo > 0) {
                QFont f = p.font();
                f.setBold(true);
                f.setPointSizeF(f.pointSizeF() * 1.3);
                p.save();
                p.setFont(f);
                p.drawText(QRect(0, top, pagina.width(), titolo), Qt::AlignLeft | Qt::AlignVCenter,
                           opzioni.TextReportTitle);
                p.restore();
                top += titolo;
            }
            const auto [da, a] = fette[size_t(i)];
            // Translating before scaling keeps top in page units; the other way round, 36 would
            // become 18 at a scale of 0.5.
            p.save();
            p.translate(0, top);
            p.scale(scala, scala);
            const QWidget::RenderFlags flag =
                opzioni.Transparents
                    ? QWidget::RenderFlags(QWidget::DrawChildren)
                    : QWidget::RenderFlags(QWidget::DrawChildren | QWidget::DrawWindowBackground);
            // The region's top left corner lands on the painter's origin, so each slice starts at
            // top. An empty region would mean the whole widget to render, hence the test.
            if (a > da) componente.render(&p, QPoint(0, 0), QRegion(0, da, componente.width(), a - da), flag);
            p.restore();
            // Back in page units after the restore, so the slice's height is scaled here: 400
            // pixels at 0.5 from top 36 put the note at 245.
            if (i == totale - 1 && nota > 0)
                p.drawText(QRect(0, top + int((a - da) * scala) + kAltezzaRiga / 2, pagina.width(), nota),
                           Qt::AlignLeft | Qt::AlignTop, opzioni.TextReportFooterTitle);
        }
        // Ending the painter writes the closing part of the PDF, so it must come before the file
        // is committed; if it fails, the commit is not tried.
        if (!p.end() || !file.Consolida())
            throw Exception(QStringLiteral("Impossibile scrivere il file ") + opzioni.NomeFilePDF + CRLF +
                            file.Errore());
        // Where no program opens PDFs the user is told where the file is.
        if (opzioni.ApriPDFDopoEsportazione) MostraDocumento(opzioni.NomeFilePDF);
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ExportComponentToPDF"));
        return false;
    }
}

QString StampaQuadro(QWidget* sezioni, const QString& caption, const QString& elemento, const QString& header,
                     bool apri) {
    if (!sezioni) return QString();
    TExportPDFOptions o;
    // Kept with the program's other prints, where the user finds them again.
    // Never the working folder: before the folders are set, the temporary
    // folder (the system's when the program's is not set either) takes it.
    QString cartella = PrgConf.Dirs.Documenti;
    // mkpath also succeeds on an existing folder, so the fallback serves an empty path or one that
    // cannot be created.
    if (cartella.isEmpty() || !QDir().mkpath(cartella))
        cartella = PrgConf.Dirs.Temp.isEmpty() ? QDir::tempPath() : PrgConf.Dirs.Temp;
    // The upper bound is excluded, and both limits keep the number at eight digits.
    o.NomeFilePDF = QDir(cartella).filePath(
        QString::number(QRandomGenerator::global()->bounded(10000000, 99999999)) + QStringLiteral(".pdf"));
    if (QFile::exists(o.NomeFilePDF)) QFile::remove(o.NomeFilePDF);
    o.Transparents = true;
    o.ApriPDFDopoEsportazione = apri;
    o.Component = sezioni;
    o.TextReportTitle = QStringLiteral("Quadro: ") + caption;
    if (!elemento.isEmpty())
        o.TextReportTitle += QStringLiteral(" (Elemento ") + elemento + QStringLiteral(")");
    o.Title = o.TextReportTitle;
    o.Creator = PrgConf.AppInfo.Titolo;
    o.TextFooterLeft = QStringLiteral("Programma: ") + PrgConf.AppInfo.Titolo;
    o.TextHeaderLeft = header;
    return ExportComponentToPDF(o) ? o.NomeFilePDF : QString();
}
