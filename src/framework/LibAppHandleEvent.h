#pragma once
// The framework dispatcher through which the main window raises its events:
// it runs the framework's own commands (ids 50004 to 50450 of event 80) and
// forwards every event, commands included, to the program's handler. It also
// builds the framework's part of the ribbon: the "Strumenti" tab and the
// "Formazione" videos.

#include "framework/LibGlobals.h"

#include <QString>

class TRibbon;

// Command ids of the framework.
constexpr int CMD_IMPOSTAZIONI = 50004;
constexpr int CMD_RICERCA_AGGIORNAMENTI = 50007;
constexpr int CMD_APRI_CARTELLA_AGGIORNAMENTI = 50009;
constexpr int CMD_RESPONSABILITA = 50012;
constexpr int CMD_SUGGERIMENTI = 50015;
constexpr int CMD_PDF_INTEGRAZIONE = 50200;
constexpr int CMD_PDF_BROCHURE = 50201;
constexpr int CMD_PDF_BROCHURE_SOSTITUTIVA = 50202;
constexpr int CMD_RICHIESTA_INFORMAZIONI = 50203;
constexpr int CMD_TEMA = 50300;
constexpr int CMD_PRIMO_VIDEO = 50401;
constexpr int CMD_ULTIMO_LINK = 50450;

// The skin number a command id chooses, or -1 when the id is no skin command
// (50301..50318 give 0..17, 50326..50333 give 25..32).
int GetSkinDaComando(int id);

// The dispatcher: returns the program handler's result, or 0 after an
// exception, which is reported under "AppHandleEvent" with the event's lines.
int32_t AppHandleEvent(uint32_t Msg, int32_t WParam, int32_t LParam, THandleEventParams& Params);
// Raises an event through AppHandleEvent with an empty parameter record.
int32_t InviaEventoApp(uint32_t Msg, int32_t WParam, int32_t LParam);
// Opens the link stored as the description of the main window's ribbon item.
void ApriLinkBarItem(int id);

// The "Strumenti" tab on the main window's ribbon (nothing without one).
void CreaMenuStrumenti();
void CreaMenuStrumentiSu(TRibbon* ribbon);
// The "Formazione" group of the "Home" tab, from the list of training videos
// on the family's web server; without a server, a list or a "Home" tab
// nothing is added and nothing is shown.
void AddMenuVideo();
// The same from a given address of the list.
void AddMenuVideoDa(TRibbon* ribbon, const QString& indirizzoLista);
// The skin choice while no layer applies skins (no SetSkinGlb registered):
// keeps the number in Impostazioni.Utente.CurrentSkin, saves the settings
// through the SalvaImpostazioni step (where the choice is read back at the
// next start) and marks the item in the main window's "Tema" sub-menu. The
// look of the windows does not change.
void SetTemaCorrente(int skin);
// The address of the list of training videos.
QString GetIndirizzoListaVideo();
