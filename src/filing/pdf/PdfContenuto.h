#pragma once
// Text drawn straight into a page's content stream with the standard PDF
// fonts (Helvetica, Courier, Courier Bold). They need no embedding, so a
// filled form page stays a few kilobytes and is written in well under a
// millisecond; their widths are fixed by the standard, so alignment and
// fitting are exact without asking a font engine.
//
// Positions are in points from the top-left corner of the page, as every
// caller of the PDF routines measures them.

#include <QByteArray>
#include <QString>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <array>

enum class TFontPdf { Helvetica, Courier, CourierBold };

// The name of the font in a page's resources, and its standard face.
const char* NomeRisorsaFontPdf(TFontPdf font);
const char* NomeBaseFontPdf(TFontPdf font);

// The advance of the text in points (characters outside Windows-1252 count as
// one unknown glyph).
double LarghezzaTestoPdf(TFontPdf font, double dimensione, const QString& testo);
// The height the engines give a line of text of that size.
inline double AltezzaTestoPdf(double dimensione) {
    return dimensione;
}

// Operators for one page: built in memory, appended to the page in one go.
class TContenutoPagina {
public:
    // x0, y0: the lower-left corner of the page's media box.
    TContenutoPagina(double larghezza, double altezza, double x0 = 0, double y0 = 0)
        : m_larghezza(larghezza), m_altezza(altezza), m_x0(x0), m_y0(y0) {}
    double Larghezza() const { return m_larghezza; }
    double Altezza() const { return m_altezza; }
    bool Vuoto() const { return m_operatori.isEmpty(); }
    const QByteArray& Operatori() const { return m_operatori; }
    bool UsaFont(TFontPdf font) const { return m_font[static_cast<int>(font)]; }

    // Text with its baseline at (x, y), turned by angolo degrees counter-clockwise.
    void Testo(TFontPdf font, double dimensione, double x, double y, const QString& testo, double angolo = 0);
    // Fill colour and text rendering mode (0 fill, 1 outline) for what follows.
    void Colore(double r, double g, double b);
    void ModoTesto(int modo);
    void Rettangolo(double x, double y, double larghezza, double altezza);

    // Appends the operators to the page (its own drawing wrapped so that a
    // state it leaves behind cannot move ours) and the fonts to its resources.
    // With font, the pages of one document share one dictionary per font:
    // made on first use and kept there, by TFontPdf.
    void AggiungiAPagina(QPDF& pdf, QPDFPageObjectHelper& pagina,
                         std::array<QPDFObjectHandle, 3>* font = nullptr) const;
    // A new page of this size in the document carrying the operators.
    void NuovaPagina(QPDF& pdf) const;

private:
    double m_larghezza;
    double m_altezza;
    double m_x0;
    double m_y0;
    QByteArray m_operatori;
    bool m_font[3] = {false, false, false};
};

// The drawing area of a page: its media box.
TContenutoPagina ContenutoPerPagina(QPDFPageObjectHelper& pagina);
// A PDF string literal of the text in Windows-1252.
QByteArray StringaPdf(const QString& testo);
