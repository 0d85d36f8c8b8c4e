/*
 * Builds PDF drawing operators as text and attaches them to a page through qpdf. TContenutoPagina
 * collects the operators in call order, turns top-left positions into PDF's bottom-left ones and
 * remembers which fonts were used. AggiungiAPagina then adds the matching font resources and
 * encloses the page's earlier drawing in a q/Q pair; NuovaPagina does the same on a blank page.
 * Colour and text mode stay in force for later operators, so the order of the calls matters.
 */
#include "filing/pdf/PdfContenuto.h"

#include "framework/Cp1252.h"

#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>

namespace {

// Advances of the standard Helvetica, characters 32 to 126, in 1/1000 em.
constexpr int LarghezzeHelvetica[95] = {
    278, 278, 355, 556, 556, 889, 667,  191, 333, 333, 389, 584, 278, 333, 278, 278, // space to /
    556, 556, 556, 556, 556, 556, 556,  556, 556, 556,                               // digits
    278, 278, 584, 584, 584, 556, 1015,                                              // : to @
    667, 667, 722, 722, 667, 611, 778,  722, 278, 500, 667, 556, 833,                // A to M
    722, 778, 667, 778, 722, 667, 611,  722, 667, 944, 667, 667, 611,                // N to Z
    278, 278, 278, 469, 556, 333,                                                    // [ to `
    556, 556, 500, 556, 556, 278, 556,  556, 222, 222, 500, 222, 833,                // a to m
    556, 556, 556, 556, 333, 500, 278,  556, 500, 722, 500, 500, 500,                // n to z
    334, 260, 334, 584};

// Fixed notation, since PDF numbers have no exponent form. 12.500 becomes "12.5"; 100.000 loses
// its zeros down to the point, then the point, and gives "100".
QByteArray Num(double v) {
    // Without this a tiny negative such as -0.0002 would be printed as "-0.000" and cut down to
    // "-0".
    if (std::fabs(v) < 0.0005) return QByteArrayLiteral("0");
    QByteArray s = QByteArray::number(v, 'f', 3);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.')) s.chop(1);
    return s;
}

// The encoding must match the Windows-1252 bytes that StringaPdf writes. The dictionary is
// indirect so that several pages can refer to the same one.
QPDFObjectHandle DizionarioFont(QPDF& pdf, TFontPdf f) {
    QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
    d.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
    d.replaceKey("/BaseFont", QPDFObjectHandle::newName(NomeBaseFontPdf(f)));
    d.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
    return pdf.makeIndirectObject(d);
}

} // namespace

// Testo writes this name into the operators, so whoever adds the page's resources must use the
// same name as key. The return after the switch serves only values outside the enumeration.
const char* NomeRisorsaFontPdf(TFontPdf f) {
    switch (f) {
    case TFontPdf::Helvetica:
        return "/FIvaH";
    case TFontPdf::Courier:
        return "/FIvaC";
    case TFontPdf::CourierBold:
        return "/FIvaCB";
    }
    return "/FIvaH";
}

const char* NomeBaseFontPdf(TFontPdf f) {
    switch (f) {
    case TFontPdf::Helvetica:
        return "/Helvetica";
    case TFontPdf::Courier:
        return "/Courier";
    case TFontPdf::CourierBold:
        return "/Courier-Bold";
    }
    return "/Helvetica";
}

// Courier advances 600/1000 em per character, so 10 characters at size 10 take 60 points. In
// Helvetica "Ab" at size 10 gives (667 + 556) * 10 / 1000 = 12.23 points.
double LarghezzaTestoPdf(TFontPdf font, double dimensione, const QString& testo) {
    if (font != TFontPdf::Helvetica) return 0.6 * dimensione * static_cast<double>(testo.size());
    double millesimi = 0;
    for (QChar c : testo) {
        const char16_t u = c.unicode();
        // Whatever lies outside 32 to 126, accented letters included, counts 556, so the width of
        // such text is an estimate.
        millesimi += (u >= 32 && u <= 126) ? LarghezzeHelvetica[u - 32] : 556;
    }
    return millesimi * dimensione / 1000.0;
}

QByteArray StringaPdf(const QString& testo) {
    const QByteArray ansi = Cp1252::StringToAnsi(testo);
    QByteArray s;
    s.reserve(ansi.size() + 2);
    s += '(';
    for (char c : ansi) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Brackets and backslash would end or alter the literal: "(a)" is written as "(\(a\))".
        if (c == '(' || c == ')' || c == '\\') {
            s += '\\';
            s += c;
        } else if (u < 32) {
            s += '\\';
            // Three octal digits in all cases, so that a digit following in the text is not read
            // as part of the code: a line feed becomes \012.
            s += QByteArray::number(u, 8).rightJustified(3, '0');
        } else {
            s += c;
        }
    }
    s += ')';
    return s;
}

void TContenutoPagina::Testo(TFontPdf font, double dimensione, double x, double y, const QString& testo,
                             double angolo) {
    // Resources are added only for the fonts marked here; an unmarked one would leave the Tf
    // operator naming a font the page lacks.
    m_font[static_cast<int>(font)] = true;
    // With a page 842 high and y0 at 0, a baseline 100 points from the top lands at 742.
    const double yPdf = m_y0 + m_altezza - y;
    x += m_x0;
    m_operatori += "BT ";
    m_operatori += NomeRisorsaFontPdf(font);
    m_operatori += ' ' + Num(dimensione) + " Tf ";
    if (angolo == 0) {
        m_operatori += "1 0 0 1 " + Num(x) + ' ' + Num(yPdf) + " Tm ";
    } else {
        // Rotation matrix cos, sin, -sin, cos: 90 degrees gives 0 1 -1 0, text running upwards. Tm
        // sets an absolute position, so one Testo does not depend on where the one before ended.
        const double r = angolo * M_PI / 180.0;
        m_operatori += Num(std::cos(r)) + ' ' + Num(std::sin(r)) + ' ' + Num(-std::sin(r)) + ' ' +
                       Num(std::cos(r)) + ' ' + Num(x) + ' ' + Num(yPdf) + " Tm ";
    }
    m_operatori += StringaPdf(testo) + " Tj ET\n";
}

// Sets both the fill and the stroke colour, since outlined text and Rettangolo draw with the
// stroke.
void TContenutoPagina::Colore(double r, double g, double b) {
    const QByteArray c = Num(r) + ' ' + Num(g) + ' ' + Num(b);
    m_operatori += c + " rg " + c + " RG\n";
}

// The mode outlives the BT/ET pair, so a caller who outlines one text must set 0 again before
// filling the next.
void TContenutoPagina::ModoTesto(int modo) {
    m_operatori += QByteArray::number(modo) + " Tr\n";
}

// y is the top edge, while "re" wants the lower-left corner, so the height is subtracted too: page
// 842, y 100, height 20 give 722.
void TContenutoPagina::Rettangolo(double x, double y, double larghezza, double altezza) {
    m_operatori += "0.5 w " + Num(m_x0 + x) + ' ' + Num(m_y0 + m_altezza - y - altezza) + ' ' +
                   Num(larghezza) + ' ' + Num(altezza) + " re S\n";
}

void TContenutoPagina::AggiungiAPagina(QPDF& pdf, QPDFPageObjectHelper& pagina,
                                       std::array<QPDFObjectHandle, 3>* font) const {
    if (m_operatori.isEmpty()) return;
    // With true, qpdf gives the page its own copy of inherited or shared resources, so the fonts
    // added below do not reach other pages.
    QPDFObjectHandle risorse = pagina.getAttribute("/Resources", true);
    if (!risorse.isDictionary()) {
        risorse = QPDFObjectHandle::newDictionary();
        pagina.getObjectHandle().replaceKey("/Resources", risorse);
    }
    QPDFObjectHandle fonts = risorse.getKey("/Font");
    if (!fonts.isDictionary()) {
        fonts = QPDFObjectHandle::newDictionary();
        risorse.replaceKey("/Font", fonts);
    } else if (fonts.isIndirect()) {
        // Shared with other pages: this page gets a copy of its own.
        fonts = fonts.shallowCopy();
        risorse.replaceKey("/Font", fonts);
    }
    for (TFontPdf f : {TFontPdf::Helvetica, TFontPdf::Courier, TFontPdf::CourierBold}) {
        const int i = static_cast<int>(f);
        // A name already present stays as it is, so a second append to the same page adds no font
        // twice.
        if (!m_font[i] || fonts.hasKey(NomeRisorsaFontPdf(f))) continue;
        if (!font) {
            fonts.replaceKey(NomeRisorsaFontPdf(f), DizionarioFont(pdf, f));
            continue;
        }
        QPDFObjectHandle& d = (*font)[static_cast<size_t>(i)];
        // The handle kept here belongs to this QPDF, so the array must not be carried over to
        // another document.
        if (!d.isInitialized() || d.isNull()) d = DizionarioFont(pdf, f);
        fonts.replaceKey(NomeRisorsaFontPdf(f), d);
    }
    // "q" goes in front of the existing content and "Q" after it, ahead of our operators. The line
    // break before "Q" keeps it apart from the last token of the page's own drawing.
    pagina.addPageContents(QPDFObjectHandle::newStream(&pdf, std::string("q\n")), true);
    const std::string nostro = "\nQ\n" + m_operatori.toStdString();
    pagina.addPageContents(QPDFObjectHandle::newStream(&pdf, nostro), false);
}

void TContenutoPagina::NuovaPagina(QPDF& pdf) const {
    QPDFObjectHandle pagina = QPDFObjectHandle::newDictionary();
    pagina.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    pagina.replaceKey("/MediaBox",
                      QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, m_larghezza, m_altezza)));
    pagina.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    pagina.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, std::string()));
    QPDFPageObjectHelper helper(pdf.makeIndirectObject(pagina));
    // The false argument puts the page at the end of the document.
    QPDFPageDocumentHelper(pdf).addPage(helper, false);
    AggiungiAPagina(pdf, helper);
}

// The box's corner becomes the offset added to positions: [10 20 605 862] gives an area of 595 by
// 842 with offset (10, 20).
TContenutoPagina ContenutoPerPagina(QPDFPageObjectHelper& pagina) {
    const QPDFObjectHandle::Rectangle r = pagina.getMediaBox().getArrayAsRectangle();
    return TContenutoPagina(r.urx - r.llx, r.ury - r.lly, r.llx, r.lly);
}
