#pragma once
// The fast engine for official-form pages. A form writer fills a return page
// by page: fastInitpagepdf opens a model page (a PDF drawing and its ".ini"
// position file, both in the temporary folder, written there from the file
// tables when missing) and stamps it; FastScrivodatopdf writes each value
// into the box the position file gives for its name; FastDonePagePdf adds
// the page to the document in the making; FastGeneraMostraPdf writes the
// return's document once, with the kept pages. A print run collects the
// finished documents in the print list (InitPdfTotale ... DonePdfTotale)
// and reads each model once for all of them.
//
// One document is in the making at a time (user-interface thread only).
// Every routine reports its own failures and lets the run go on.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TContenutoPagina;

// The box of a position name on one page: points from the top-left corner,
// width and height as written (negative: the box lies left of x / above y).
struct TBoxPdf {
    double X = 0, Y = 0, Larghezza = 0, Altezza = 0;
};
// The sections of a position file in file order, page 1 first; names in
// lower case.
using TPosizioniPdf = std::vector<QHash<QString, TBoxPdf>>;

// Reads "x;y;width;height;" (decimal comma): a number not followed by ";" is
// not read, a missing or unreadable one counts as 0, extra numbers are ignored.
TBoxPdf LeggiBoxPdf(const QString& valore);
// Sections of the position file's text; a key with an empty value is left out.
TPosizioniPdf LeggiPosizioniPdf(const QString& testoIni);

// Draws the value on every page whose section lists the name; alignment 0
// left, 1 centre, 2 right; vertical option 0 top, 1 centre, 2 bottom. With
// fit, a value wider than its box is shrunk to fit it; otherwise it is drawn
// at its size from the aligned edge. True when done (also when no section
// lists the name); false after a report under "DrawTextPDF".
bool DrawTextPDF(std::vector<TContenutoPagina>& pagine, const TPosizioniPdf& posizioni,
                 const QString& nomeFileIni, const QString& nomeCampo, const QString& valore,
                 int allineamento, int dimensione, bool fit, int opzioneVerticale);

// The print list: InitPdfTotale starts it empty; while it exists, finished
// documents are listed instead of being opened one by one.
void InitPdfTotale();
// "key|surname|first name|" from the taxpayer registry (key + "|||" when the
// key has no row or there is no session).
QString GetIntestazionePdfTotale(const QString& chiave);
// Writes the list as temporary folder + time stamp + ".txt" and frees it;
// with mostra and at least one line, hands the file to the print-list window
// (OpenPrnPDFHook). Returns the file's name, empty without a list or on failure.
QString DonePdfTotale(bool mostra);
// The print-list window, registered by the layer that owns it.
extern std::function<void(const QString& nomeFile)> OpenPrnPDFHook;

// Starts a document: b + "-" + a (+ "-" + c without "/") made a plain file
// name (NomeFileDaTesto) + ".PDF", in the documents or the temporary folder.
// A text that gives no name is reported and leaves nomeOutput empty.
void FastInizializzaPdf(const QString& a, const QString& b, const QString& c, bool inDocumenti, bool docuWare,
                        QString& nomeOutput);
// Opens and stamps a model page. A model that cannot be read is reported
// ("Errore nella lettura del PDF:") and its page is skipped: nothing is
// written on it and nothing saved.
void fastInitpagepdf(const QString& nomeModello, const QString& piede, int pagina, bool verificata);
// Writes a value on the open page; letter-spaced values get a blank after
// each character and size 12.
void FastScrivodatopdf(const QString& nomeCampo, const QString& valore, bool spaziato, int allineamento,
                       int dimensione, bool fit, int opzioneVerticale);
// Adds the open page to the document unless dropped, its form fields named
// with the suffix "__" + n; a dropped page leaves nothing behind.
void FastDonePagePdf(const QString& nomeOutput, int pagina, bool scartata);
// Writes the document of the kept pages and lists it, or opens it when no
// print list is collecting. A document left with no
// page at all is deleted, not listed and not opened: an earlier print of the
// same return must not pass for this one.
void FastGeneraMostraPdf(const QString& nomeOutput, const QString& intestazione);

// The watermark of an unverified return, the conformity line and the
// print-date line, on every page given.
void StampaFiligranaNonVerificata(std::vector<TContenutoPagina>& pagine);
void StampaDicituraPdf(std::vector<TContenutoPagina>& pagine, const QString& testo);
void StampaDataProtocolloPdf(std::vector<TContenutoPagina>& pagine);

// Value helpers of the form writers.
// The text unchanged when it reads as a number (decimal comma) other than
// zero; empty for an empty text or zero; raises EConvertError for a text
// that is not a number.
QString ImportoSeNonZero(const QString& testo);
// "dd/mm/yyyy" with blanks for the slashes, then each character followed by
// spazi blanks; empty for a text of any other length.
QString FormattaDataPdf(const QString& data, int spazi);
// a / b rounded up to the next whole number (an exact quotient is kept);
// raises EConvertError when b is 0.
int ArrotondaPerEccesso(int a, int b);
