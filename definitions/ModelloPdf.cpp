/*
 * Builds a fillable PDF form in memory from a list of boxes. The boxes are grouped by page; for
 * each page a content stream draws the title, frames and labels, and a text field is laid over
 * each frame. The fields are then gathered in one form dictionary, and the finished file is
 * returned as bytes. Boxes are measured from the top of the page while PDF counts from the bottom,
 * so the drawing and the fields both flip Y and must do it the same way.
 */
#include "ModelloPdf.h"

#include "framework/Cp1252.h"

#include <QStringList>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <map>
#include <string>

namespace {

constexpr int kLarghezzaA4 = 595;
constexpr int kAltezzaA4 = 842;

// A PDF literal string in Windows-1252 (the standard fonts' WinAnsi encoding).
std::string Letterale(const QString& testo) {
    const QByteArray b = Cp1252::StringToAnsi(testo);
    std::string s = "(";
    for (char c : b) {
        // Brackets and backslashes would end or alter the literal, so each gets a backslash before
        // it: a(b) is written as (a\(b\)).
        if (c == '(' || c == ')' || c == '\\') s += '\\';
        s += c;
    }
    return s + ")";
}

// QString::number ignores the locale, so the decimal mark is the point PDF requires: 42.5 gives
// 42.50.
std::string Numero(double v) {
    return QString::number(v, 'f', 2).toStdString();
}

// The width of a text in Helvetica, in thousandths of the font size (the
// font's own metrics for printable ASCII; any other letter as wide as "n").
int LarghezzaHelvetica(const QString& testo) {
    // Indexed by character code less 32, so the space is entry 0 and the tilde, code 126, is entry
    // 94.
    static constexpr short larghezze[95] = {
        278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
        556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
        611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
        667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
        222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584};
    int totale = 0;
    for (const QChar c : testo)
        totale += c.unicode() >= 32 && c.unicode() < 127 ? larghezze[c.unicode() - 32] : 556;
    return totale;
}

constexpr int kCorpoEtichetta = 7;
// The room left of a box for its label, in points.
constexpr int kSpazioEtichetta = 152;

// Both sides are in thousandths of a point. 39 letters of width 556 give 21684 * 7 = 151788 and
// fit in 152000; 40 give 155680 and do not.
bool Entra(const QString& testo) {
    return LarghezzaHelvetica(testo) * kCorpoEtichetta <= kSpazioEtichetta * 1000;
}

// A label is written whole: on one line when it fits beside its box, else
// on two lines, split at the last word that fits, within the height of the
// box's row.
QStringList RigheEtichetta(const QString& testo) {
    if (Entra(testo)) return {testo};
    const QStringList parole = testo.split(u' ', Qt::SkipEmptyParts);
    // Goes from the longest beginning to the shortest, so the first that fits fills the line best.
    // Stopping at 1 keeps the first line from being empty.
    for (qsizetype i = parole.size() - 1; i > 0; --i) {
        const QString prima = parole.mid(0, i).join(u' ');
        if (Entra(prima)) return {prima, parole.mid(i).join(u' ')};
    }
    // Reached when not even the first word fits, or there is just one word: the text stays on one
    // line. The result therefore has one or two lines, as Contenuto expects.
    return {testo};
}

std::string Contenuto(const QString& titolo, int pagina, int pagine,
                      const std::vector<const TCasellaModello*>& caselle, const QString& piede) {
    std::string c;
    // Baselines count from the foot of the page: 842 - 50 puts the title at 792.
    c += "BT /F2 12 Tf 30 " + Numero(kAltezzaA4 - 50) + " Td " + Letterale(titolo) + " Tj ET\n";
    if (pagine > 1)
        c += "BT /F1 8 Tf 500 " + Numero(kAltezzaA4 - 50) + " Td " +
             Letterale(QStringLiteral("Pagina %1 di %2").arg(pagina).arg(pagine)) + " Tj ET\n";
    // The 0.5 line width set here stays in force for the box frames that follow.
    c += "0.5 w 30 " + Numero(kAltezzaA4 - 58) + " m 565 " + Numero(kAltezzaA4 - 58) + " l S\n";
    for (const TCasellaModello* k : caselle) {
        // The lower edge of the box seen from the foot of the page: a box at 100 with height 16
        // gives 842 - 100 - 16 = 726.
        const double y = kAltezzaA4 - k->Box.y() - k->Box.height();
        c += Numero(k->Box.x()) + " " + Numero(y) + " " + Numero(k->Box.width()) + " " +
             Numero(k->Box.height()) + " re S\n";
        // The label sits left of the box, in the room up to the previous column.
        const QStringList righe = RigheEtichetta(k->Etichetta);
        // Labels start 156 points left of the box; with 152 points of room that leaves a gap of 4.
        // Two lines sit 8 and 1 points above the lower edge, 7 apart like the font size.
        if (righe.size() == 1) {
            c += "BT /F1 7 Tf " + Numero(k->Box.x() - 156) + " " + Numero(y + 4) + " Td " +
                 Letterale(righe[0]) + " Tj ET\n";
        } else {
            c += "BT /F1 7 Tf " + Numero(k->Box.x() - 156) + " " + Numero(y + 8) + " Td " +
                 Letterale(righe[0]) + " Tj ET\n";
            c += "BT /F1 7 Tf " + Numero(k->Box.x() - 156) + " " + Numero(y + 1) + " Td " +
                 Letterale(righe[1]) + " Tj ET\n";
        }
    }
    if (!piede.isEmpty()) c += "BT /F1 7 Tf 30 20 Td " + Letterale(piede) + " Tj ET\n";
    return c;
}

// Made an indirect object so that several resource names can refer to one font.
QPDFObjectHandle Font(QPDF& pdf, const char* base) {
    return pdf.makeIndirectObject(QPDFObjectHandle::parse(
        std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + base + " /Encoding /WinAnsiEncoding >>"));
}

} // namespace

QByteArray DisegnaModelloPdf(const QString& titolo, const std::vector<TCasellaModello>& caselle,
                             const QString& piede) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle helv = Font(pdf, "Helvetica");
    QPDFObjectHandle helvB = Font(pdf, "Helvetica-Bold");
    QPDFObjectHandle risorse = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
    font.replaceKey("/F1", helv);
    font.replaceKey("/F2", helvB);
    // The name the fields use in their default appearance; F1 and F2 serve the page content.
    font.replaceKey("/Helv", helv);
    risorse.replaceKey("/Font", font);

    // Holds pointers into caselle, which must stay unchanged until the drawing is done.
    std::map<int, std::vector<const TCasellaModello*>> perPagina;
    // Starts at 1, so an empty list of boxes still gives one page with its title.
    int pagine = 1;
    for (const TCasellaModello& k : caselle) {
        perPagina[k.Pagina].push_back(&k);
        pagine = std::max(pagine, k.Pagina);
    }

    QPDFObjectHandle campi = QPDFObjectHandle::newArray();
    QPDFPageDocumentHelper documento(pdf);
    for (int n = 1; n <= pagine; ++n) {
        // A page without boxes gets an empty list here: boxes on pages 1 and 3 give three pages,
        // the second with title and rule alone.
        const std::vector<const TCasellaModello*>& qui = perPagina[n];
        QPDFObjectHandle pagina = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 " + std::to_string(kLarghezzaA4) + " " +
                                    std::to_string(kAltezzaA4) + "] >>"));
        pagina.replaceKey("/Resources", risorse);
        pagina.replaceKey("/Contents", pdf.newStream(Contenuto(titolo, n, pagine, qui, piede)));
        QPDFObjectHandle annotazioni = QPDFObjectHandle::newArray();
        for (const TCasellaModello* k : qui) {
            const int y = kAltezzaA4 - k->Box.y() - k->Box.height();
            // Field and widget are one object. Flag 4 makes it print, and font size 0 leaves the
            // size to the viewer.
            QPDFObjectHandle campo = pdf.makeIndirectObject(QPDFObjectHandle::parse(
                "<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /DA (/Helv 0 Tf 0 g) /Rect [" +
                std::to_string(k->Box.x()) + " " + std::to_string(y) + " " +
                std::to_string(k->Box.x() + k->Box.width()) + " " + std::to_string(y + k->Box.height()) +
                "] >>"));
            campo.replaceKey("/T", QPDFObjectHandle::newString(k->Nome.toStdString()));
            campo.replaceKey("/P", pagina);
            annotazioni.appendItem(campo);
            // The same object goes in the page's annotations, to be shown, and in the form's
            // fields, to be filled.
            campi.appendItem(campo);
        }
        pagina.replaceKey("/Annots", annotazioni);
        documento.addPage(QPDFPageObjectHelper(pagina), false);
    }
    QPDFObjectHandle modulo = QPDFObjectHandle::newDictionary();
    modulo.replaceKey("/Fields", campi);
    modulo.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 0 Tf 0 g"));
    QPDFObjectHandle dr = QPDFObjectHandle::newDictionary();
    dr.replaceKey("/Font", font);
    modulo.replaceKey("/DR", dr);
    // The fields carry no appearance of their own, so the viewer is asked to build it.
    modulo.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
    pdf.getRoot().replaceKey("/AcroForm", pdf.makeIndirectObject(modulo));

    QPDFWriter w(pdf);
    w.setOutputMemory();
    // The same drawing gives the same bytes: no time in the identifier,
    // streams left as drawn.
    w.setDeterministicID(true);
    w.setCompressStreams(false);
    w.write();
    // The buffer exists only after write(); QByteArray copies it before the pointer lets it go.
    const std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(b->getBuffer()), qsizetype(b->getSize()));
}
