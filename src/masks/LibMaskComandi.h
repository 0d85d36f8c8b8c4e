#pragma once
// The tools of the mask window besides saving and moving: the instructions
// and the official model opened at the page of the section in use, the
// developer's fill, and the property-search commands that the program
// registers.

#include <QString>
#include <QStringList>

#include <functional>

class TMaschera;
class TMaskObj;

// ---------------------------------------------------------------------------
// Instructions and model PDFs

// Opens a PDF: at the page when the page is above 0 and the desktop's PDF
// viewer can be told a page, plainly otherwise. Replaceable (tests record
// the file and the page instead of starting a viewer).
using TApriPdf = std::function<void(const QString& nomeFile, int pagina)>;
extern TApriPdf ApriPdfAPagina;

// The command line that opens the file at the page with that viewer
// program; empty when the viewer has no page option known here (the file
// is then opened plainly).
QStringList ArgomentiPdfAPagina(const QString& programma, const QString& nomeFile, int pagina);

// "Istruzioni" (F1): the instructions of the focused field's section at
// its page, or the quadro's instructions from the start. Nothing in a
// read-only window or with the button disabled.
void ApriIstruzioni(TMaschera& maschera);
// The "Istruzioni modello" button of a section's header: the section's
// official-model PDF (the quadro's when the section names none) at its page.
void ApriModelloSezione(TMaschera& maschera, int sezione);

// ---------------------------------------------------------------------------
// Codice fiscale

// The codice fiscale computation window of the main window, registered at
// start-up: the code computed, or empty when the user closed it.
extern std::function<void(QString& codice)> InputCodiceFiscaleMaschera;
// "Crea C.F." (F12) on a registry code field (types 100, 121), enabled and
// editable: a computed code becomes the field's text. True when it did.
bool CreaCodiceFiscaleCampo(TMaskObj& campo);

// ---------------------------------------------------------------------------
// Developer tools

// Shift+Ctrl+K: calculations off, and every field with an input type gets a
// test value of its type.
void FillMaskObjs(TMaschera& maschera);

// ---------------------------------------------------------------------------
// Property search

// The property-search routines of the imports, registered by the program
// that offers them; unset ones do nothing.
struct TServiziRintraccioImmobili {
    std::function<bool(const QString& codFisc)> AggiornaElencoImmobili;
    std::function<bool(const QString& codFisc, int key2, int idRes)> AggiornaTerreno;
    std::function<bool(const QString& codFisc, int key2, int idRes)> AggiornaFabbricato;
    std::function<bool(const QString& codFisc, int key2, int idRes, bool& modificato)> AggiungiTerreni;
    std::function<bool(const QString& codFisc, int key2, int idRes, bool& modificato)> AggiungiFabbricati;
    // "Elenco continuazioni" of the land and building masks.
    std::function<void(TMaschera& maschera)> ElencoContinuazioni;
};
extern TServiziRintraccioImmobili ServiziRintraccioImmobili;

// "Nuova richiesta", "Aggiorna" and "Aggiungi" of the bar "Rintraccio
// immobili"; the window reloads its row when an element was written.
void RintraccioNuovaRichiesta(TMaschera& maschera);
void RintraccioAggiorna(TMaschera& maschera);
void RintraccioAggiungi(TMaschera& maschera);
