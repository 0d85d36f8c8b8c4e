#pragma once
// The mask interface: the routines through which program code reads and
// writes the fields of the current mask (CurrMaskForm) by their IdMask, sets
// their ranges, option lists, edit buttons, visibility and mandatory flags,
// moves the focus, writes the information list and the section labels, and
// shows, hides and enables the tool-bar buttons. Every routine does nothing
// and answers its neutral value (0, empty, nullptr, false, -1) when no mask
// is current, and works the same on a mask without a window.
//
// IdMask 15 stands for the selection box where said. The report flag: 1
// shows "Errore interno" with the missing IdMask; any other value is silent.

#include "masks/LibMaschera.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

class QLabel;

// Field lookup.
TMaskObj* GetMaskObj(int idMask, uint8_t report);
int IndexOfMaskObj(int idMask);
int GetIdMaskByNomeCampo(const QString& nomeCampo);

// Values.
int32_t GetMaskObjAsInteger(int idMask, uint8_t report);
double GetMaskObjAsFloat(int idMask, uint8_t report);
QString GetMaskObjAsString(int idMask, uint8_t report);
// Whether GetMaskObjAsString would give a text.
bool IsMaskObjCompilato(int idMask, uint8_t report);
void SetMaskObjAsInteger(int idMask, int32_t valore, uint8_t report);
void SetMaskObjAsFloat(int idMask, double valore, uint8_t report);
void SetMaskObjAsString(int idMask, const QString& valore, uint8_t report);
void ClearMaskObjs(int da, int a, uint8_t report);

// Field properties.
void SetMaskObjIntRange(int idMask, int32_t minimo, int32_t massimo, uint8_t report);
void SetMaskObjFloatRange(int idMask, double minimo, double massimo, uint8_t report);
void SetMaskObjStringRange(int idMask, const QString& minimo, const QString& massimo, uint8_t report);
void AddItemComboBoxMaskObj(int idMask, const QString& valore, const QString& descrizione, uint8_t report);
void ClearItemsComboBoxMaskObj(int idMask, uint8_t report);
// The button (owned by the mask) or nullptr. tasto is a Windows virtual-key
// code; image -1 is the default image.
TEditButtonMaskObj* AddEditButtonMaskObj(int idMask, int tasto, int imageIndex, const QString& hint,
                                         uint8_t report, const QString& helpKeyword = QString(),
                                         const QString& caption = QString(), bool flat = true);
void SetVisibleMaskObjs(int da, int a, bool visibile, uint8_t report);
void SetObbligatorioMaskObjs(const std::vector<int>& idMasks, bool obbligatorio, uint8_t report);
void SetFocusMaskObj(int idMask, uint8_t report);
bool CanFocusMaskObj(int idMask, uint8_t report);

// Information list and section labels.
void DisplayInfoMask(bool svuota, const QString& testo);
void DisplayInfoMask(bool svuota, const QStringList& righe);
void FocusDisplayInfoMask(const QString& codice);
enum TAllineamentoLabel { alSinistra, alDestra, alCentro };
// The label is owned by the mask's window; nullptr without a window, without
// a current mask or when the section has no panel.
QLabel* AddLabelSezione(int sezione, int left, int top, const QString& caption, int fontSize,
                        TAllineamentoLabel allineamento, int width, const QColor& fontColor);
QLabel* AddLabelSezioneRiga(int sezione, int left, int riga, const QString& caption, int fontSize,
                            TAllineamentoLabel allineamento, int width, const QColor& fontColor);

// Sections and mode.
void SetStatoSezioni(const std::vector<int>& sezioni, bool collassata, bool visibile, bool mostraTitolo);
bool IsSezioniVisibili(const std::vector<int>& sezioni);
bool IsSezioniCollassate(const std::vector<int>& sezioni);
bool GetRicalcoloMaskForm();

// Tool-bar buttons.
void SetEnabledBottoniMaskForm(const std::vector<TBottoneMaskForm>& bottoni, bool abilitato);
void SetVisibleBottoniMaskForm(const std::vector<TBottoneMaskForm>& bottoni, bool visibile);
bool IsEnabledBottoneMaskForm(TBottoneMaskForm bottone);
bool IsVisibleBottoneMaskForm(TBottoneMaskForm bottone);
// The "Stampa" button of the current mask sends the callback that command
// (event 80) instead of printing the picture of the mask; 0 puts the
// picture back.
void SetComandoStampaMaskForm(int comando);

// Registry columns copied into fields when the selection code is loaded;
// wrong lists are told with an information message and change nothing.
void AssignIdMaskExtToAnagrUnica(const QStringList& nomeCampi, const std::vector<int>& idMaskDest);
// Links a text field (input type 1 or 8) to the registry: the field holds a
// registry code, the registry columns nomeCampi go to and come from the
// fields idMaskDest (same positions). Adds its buttons F8 "Tabella
// anagrafica" and F5 (the card, or the forced fill when columns are linked).
// Id 15 links the selection box. Wrong lists or a field of another type are
// told with an information message and change nothing.
void AssignIdMaskToAnagrUnica(int idMask, const QStringList& nomeCampi, const std::vector<int>& idMaskDest);
