#pragma once
// Every message shown to the user goes through these routines; they talk to
// the installed TUiPort (Qt dialogs in the program, a scripted port in tests,
// a headless port in unattended runs), never to widgets directly.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Message kind: fixes the heading and the icon.
enum TTipoMessaggio : uint8_t {
    tmAttenzione = 0,     // "Attenzione"
    tmErrore = 1,         // "Errore"
    tmInformazione = 2,   // "Informazione"
    tmConferma = 3,       // "Conferma"
    tmPersonalizzato = 4, // no heading, no icon
};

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

// Results of questions (0: closed without an answer, or failed).
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrAll = 12;
constexpr int mrNoToAll = 13;
constexpr int mrYesToAll = 14;

// Input kind of ViewInputMessaggio.
enum TInputType { itEdit, itMemo, itComboEdit, itComboList, itDate, itCustom, itNone, itTime, itPassword };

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

// A plain system-style message box through the port: flag is the icon flag
// (16 stop, 32 question, 48 exclamation, 64 information) plus 262144 for
// "always on top". Used before start-up, after the main loop and for faults
// met while reporting. Never throws.
void MostraMessageBox(const QString& testo, const QString& caption, uint32_t flag);

// Shows the lines in the long-message window under the header. Never throws.
void MostraDettaglio(const QStringList& righe, const QString& header);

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
// The name of the running executable without its folder.
QString NomeEseguibile();

constexpr uint32_t MB_ICONSTOP = 16;
constexpr uint32_t MB_ICONQUESTION = 32;
constexpr uint32_t MB_ICONEXCLAMATION = 48;
constexpr uint32_t MB_ICONINFORMATION = 64;
constexpr uint32_t MB_TOPMOST = 262144;
