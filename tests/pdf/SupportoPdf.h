#pragma once
// What the PDF tests share: small form drawings of the project's own made with
// QPdfWriter (optionally with text fields), the structural check of every
// file written, and poppler's text boxes of a page.

#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

// A document of n pages, each showing "<titolo> <page>" at the top left.
bool CreaPdfProva(const QString& nomeFile, int pagine, const QString& titolo);
// A one-page A4 form drawing with the named text fields (qpdf adds them).
bool CreaModelloConCampi(const QString& nomeFile, const QStringList& campi);
// "qpdf --check" on the file: empty when clean, else its output.
QString ControlloQpdf(const QString& nomeFile);

struct TBoxTesto {
    QString Testo;
    QRectF Box; // points, top-left origin
};
// Every word poppler finds on the page (from 0).
std::vector<TBoxTesto> BoxTesto(const QString& nomeFile, int pagina);
// The words among those whose centre lies inside the box, joined by blanks.
QString TestoNelRiquadro(const std::vector<TBoxTesto>& parole, const QRectF& box);
// One page drawn as a PNG picture (resolution in dots per inch), to be
// looked at; false when the page cannot be drawn or saved.
bool SalvaPaginaPng(const QString& nomeFile, int pagina, const QString& png, double dpi = 100);
// The text of every page.
QStringList TestoPagine(const QString& nomeFile);
// The full names of the form fields of the file.
QStringList NomiCampi(const QString& nomeFile);
int NumeroPagine(const QString& nomeFile);
