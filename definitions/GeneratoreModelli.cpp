/*
 * Draws the letter page from its position file: reads the boxes, lays down the fixed wording and
 * two signature lines, then frames the boxes and saves the PDF in the same folder. Nothing is
 * drawn until the positions have been read and found not empty. Failures come back as false, with
 * the reason in errore when the caller passed a pointer.
 */
#include "GeneratoreModelli.h"

#include "filing/pdf/LibFastPDF.h"
#include "filing/pdf/PdfContenuto.h"
#include "framework/Cp1252.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <qpdf/QPDFWriter.hh>

namespace {

constexpr double LarghezzaA4 = 595;
constexpr double AltezzaA4 = 842;
constexpr double Margine = 60;

// Y comes before X here, so the table reads down the page from the title at 60 to the signatures
// at 580; the drawing call takes X first.
struct TRigaTesto {
    double Y;
    double X;
    double Dimensione;
    const char* Testo;
};

// The letter's own wording: labels beside the boxes and the commitment.
const TRigaTesto Testi[] = {
    {60, Margine, 14, "LETTERA DI IMPEGNO ALLA TRASMISSIONE TELEMATICA"},
    {76, Margine, 9,
     "Impegno a trasmettere in via telematica la dichiarazione (art. 3, commi 2-bis e 6, D.P.R. 322/1998)"},
    {119, Margine, 10, "Dichiarazione"},
    {145, Margine, 10, "Anno"},
    {170, Margine, 9, "INTERMEDIARIO CHE ASSUME L'IMPEGNO"},
    {191, Margine, 10, "Cognome e nome"},
    {217, Margine, 10, "Codice fiscale"},
    {250, Margine, 10,
     "si impegna a trasmettere in via telematica all'Agenzia delle Entrate i dati contenuti nella"},
    {263, Margine, 10, "dichiarazione sopra indicata, che e' stata:"},
    {297, 82, 10, "predisposta dal contribuente"},
    {319, 82, 10, "predisposta da chi effettua l'invio"},
    {344, Margine, 9, "CONTRIBUENTE"},
    {365, Margine, 10, "Cognome e nome"},
    {391, Margine, 10, "Codice fiscale"},
    {425, Margine, 10,
     "L'intermediario si impegna altresi' a consegnare al contribuente una copia della dichiarazione"},
    {438, Margine, 10,
     "trasmessa e della comunicazione dell'Agenzia delle Entrate che ne attesta il ricevimento."},
    {499, Margine, 10, "Data dell'impegno"},
    {580, Margine, 10, "Firma del contribuente"},
    {580, 340, 10, "Firma dell'intermediario"},
};

} // namespace

bool ScriviModelloLetteraImpegno(const QString& cartella, QString* errore) {
    const QDir dir(cartella);
    QFile ini(dir.filePath(QStringLiteral("2025-letteraimpegno-red.ini")));
    if (!ini.open(QIODevice::ReadOnly)) {
        if (errore) *errore = QStringLiteral("File delle posizioni non leggibile: ") + ini.fileName();
        return false;
    }
    const TPosizioniPdf posizioni = LeggiPosizioniPdf(Cp1252::AnsiToString(ini.readAll()));
    // This test also guards the front() calls below, which need at least one entry.
    if (posizioni.empty()) {
        if (errore) *errore = QStringLiteral("File delle posizioni vuoto: ") + ini.fileName();
        return false;
    }
    TContenutoPagina pagina(LarghezzaA4, AltezzaA4);
    for (const TRigaTesto& t : Testi)
        pagina.Testo(TFontPdf::Helvetica, t.Dimensione, t.X, t.Y, QString::fromUtf8(t.Testo));
    // Signature lines.
    pagina.Rettangolo(Margine, 620, 200, 0.5);
    // Ends at the right margin: 340 + 195 = 535, which is 595 less 60.
    pagina.Rettangolo(340, 620, 195, 0.5);
    // The boxes, in name order so that the drawing does not depend on hashing.
    QStringList nomi = posizioni.front().keys();
    // Shorter names first, then by character, so a name ending in 2 comes before the same name
    // ending in 10.
    std::sort(nomi.begin(), nomi.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    // Only the first entry of the positions is drawn, as the letter has one page.
    for (const QString& nome : nomi) {
        const TBoxPdf& b = posizioni.front()[nome];
        pagina.Rettangolo(b.X, b.Y, b.Larghezza, b.Altezza);
    }
    // qpdf reports its failures by throwing; they are turned into the false result here.
    try {
        QPDF pdf;
        pdf.emptyPDF();
        pagina.NuovaPagina(pdf);
        QPDFWriter w(
            pdf, QFile::encodeName(dir.filePath(QStringLiteral("2025-letteraimpegno-red.pdf"))).constData());
        // Without a static identifier qpdf would put a varying one in the file, and equal drawings
        // would differ in bytes.
        w.setStaticID(true);
        w.setDeterministicID(false);
        w.write();
    } catch (const std::exception& e) {
        if (errore) *errore = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}
