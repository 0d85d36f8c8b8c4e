#pragma once
// Every message shown to the user goes through these routines; they talk to
// the installed TUiPort (Qt dialogs in the program, a scripted port in tests,
// a headless port in unattended runs), never to widgets directly. The kinds
// of message and input, the results and the plain message box belong to the
// port (framework/LibUiPort.h); failures are reported through the error
// reports (framework/LibEccezioni.h), which sit below the messages.

#include "framework/LibUiPort.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Button kinds of questions; each adds one custom button.
enum TTipoBottone : uint8_t {
    tbSi = 0,       // "&Si"        -> mrYes
    tbNo = 1,       // "&No"        -> mrNo
    tbOk = 2,       // "&Ok"        -> mrOk
    tbAnnulla = 3,  // "&Annulla"   -> mrCancel
    tbAbort = 4,    // "A&bort"     -> mrAbort
    tbRiprova = 5,  // "&Riprova"   -> mrRetry
    tbIgnora = 6,   // "&Ignora"    -> mrIgnore
    tbTutti = 7,    // "&Tutti"     -> mrAll
    tbNoATutti = 8, // "No a tutti" -> mrNoToAll
    tbSiATutti = 9, // "Si a tutti" -> mrYesToAll
    tbAiuto = 10,   // no button
    tbChiudi = 11,  // no button
};
using TArrayBottoni = std::vector<TTipoBottone>;

// Shows the lines joined by CR LF with an OK button (and "Dettaglio" when asked,
// which then shows the lines in the long-message window). Returns the state of
// the check box (false when none was shown). Before start-up and after the main
// loop it is a plain message box. Never throws.
bool ViewMessaggio(const QStringList& righe, const QString& caption = QString(),
                   TTipoMessaggio tipo = tmInformazione, bool dettaglio = false,
                   const QString& footer = QString(), const QString& checkBox = QString());
bool ViewMessaggioTesto(const QString& testo, const QString& caption = QString(),
                        TTipoMessaggio tipo = tmInformazione, bool dettaglio = false,
                        const QString& footer = QString(), const QString& checkBox = QString());

// Asks a question with custom buttons; returns the result of the button pressed
// (mrYes, mrNo, ...), 0 when the dialog was closed without one or failed.
// captions replaces the captions of the first buttons, in order.
int ViewQueryMessaggio(const QString& testo, const QString& caption, TTipoMessaggio tipo,
                       const TArrayBottoni& bottoni, TTipoBottone bottoneDefault,
                       const QStringList& captions = QStringList(), const QString& footer = QString());
int ViewQueryMessaggioTesto(const QString& testo, const QString& caption, TTipoMessaggio tipo,
                            const TArrayBottoni& bottoni, TTipoBottone bottoneDefault,
                            const QString& footer = QString());
int ViewQueryMessaggioRighe(const QStringList& righe, const QString& caption, TTipoMessaggio tipo,
                            const TArrayBottoni& bottoni, TTipoBottone bottoneDefault,
                            const QString& footer = QString());
int ViewQueryMessaggioRigheCaption(const QStringList& righe, const QString& caption, TTipoMessaggio tipo,
                                   const TArrayBottoni& bottoni, TTipoBottone bottoneDefault,
                                   const QStringList& captions, const QString& footer = QString());

// A question with an input field: valore is shown and, when a button was
// pressed, receives what the user left there.
int ViewInputMessaggio(const QString& testo, const QString& caption, QString& valore, TInputType tipoInput,
                       const QStringList& elementi, TTipoMessaggio tipo, const TArrayBottoni& bottoni,
                       TTipoBottone bottoneDefault, const QStringList& captions = QStringList(),
                       const QString& footer = QString());

// The heading of a message kind ("Attenzione", "Errore", "Informazione",
// "Conferma"; empty for the custom kind and unknown values).
QString HeadingMessaggio(TTipoMessaggio tipo);
// The icon flag of the fallback message box for a kind (48, 16, 64, 32, 0).
uint32_t FlagIconaMessaggio(TTipoMessaggio tipo);
// The caption of a button kind in questions (inInput: in input dialogs);
// empty for help, close and unknown values, which add no button.
QString CaptionBottone(TTipoBottone bottone, bool inInput = false);
// The result a button kind returns (mrYes, mrNo, ...); 0 for help and close.
int RisultatoBottone(TTipoBottone bottone);

// Reports an error without an exception: mode 0 nothing; 1 an error message
// "Nome funzione : " + routine + the lines (no log); any other mode raises
// through GeneraEccezioneRighe.
void SegnalaErrore(uint8_t modo, const QStringList& righe, const QString& nomeFunzione);

// Ends the run after a failure that leaves the data unsafe: asks first when
// chiedi is true ("No" keeps running), otherwise says "Applicazione terminata";
// then stops the main loop, sets ApplicazioneTerminata and raises EAbort.
// A second call after a completed one returns at once.
void TerminaApplicazione(bool chiedi, const QString& domanda);
