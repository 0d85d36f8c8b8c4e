#pragma once
// What the units beneath the main window know of it: its private window
// messages, the table ids of the registry card, the hooks the later layers
// fill, and the few calls they make on the window while it exists. The
// window's own header builds on this one and this one includes nothing of
// the folder, so that the menus, the skins and the registry card reach the
// window without an include that comes back to them.

#include <QEvent>
#include <QString>

#include <functional>

class QWidget;
class TRibbon;
class TRibbonGroup;

// The private window messages the main window answers, by their numbers.
constexpr int WM_USER_BASE = 1024;
constexpr int WM_MASKFORM_CHIUSA = WM_USER_BASE + 101;
constexpr int WM_MODIFICA_AU = WM_USER_BASE + 103;
constexpr int WM_AVVIO_FORM = WM_USER_BASE + 106;
constexpr int WM_CHIUDI_MAINFORM = WM_USER_BASE + 109;
constexpr int WM_SKIN_FORM = WM_USER_BASE + 110;
constexpr int WM_HINT_CONTROLLO = WM_USER_BASE + 111;
constexpr int WM_APRI_DICHIARANTE = WM_USER_BASE + 112;
constexpr int WM_APRI_STATO_QUADRI = WM_USER_BASE + 115;
constexpr int WM_APRI_QUADRO = WM_USER_BASE + 116;
constexpr int WM_STATO_QUADRI = WM_USER_BASE + 123;

// Table ids of the registry card and its further data.
constexpr int ID_RES_SCHEDA_ANAGRAFICA = 99;
constexpr int ID_RES_ALTRI_DATI_ANAGRAFICA = 98;

// A private window message: posted (run after the current handler returns)
// or sent (run at once).
class TMessaggioFinestra : public QEvent {
public:
    TMessaggioFinestra(int msg, qintptr wParam, qintptr lParam)
        : QEvent(Tipo()), Msg(msg), WParam(wParam), LParam(lParam) {}
    // Whole, with its values: a message held back while a statement waits
    // is queued again as a copy.
    TMessaggioFinestra* clone() const override { return new TMessaggioFinestra(Msg, WParam, LParam); }
    static QEvent::Type Tipo();
    int Msg;
    qintptr WParam;
    qintptr LParam;
};

// What the layers that come later (tree of quadri, registry card and masks,
// lists, maintenance, porting, skins) give the main window. An unset hook is
// a feature not present: the window goes on without it.
struct TAgganciMainForm {
    // Opens the mask of a table for a code (99 and 98: the registry card and
    // its further data); convalida: the taxpayer in the box is validated first.
    std::function<void(int idRes, const QString& codice, bool convalida)> ApriMaskForm;
    // The table-maintenance window (Ctrl+Shift+F12) and the porting window (50104).
    std::function<void()> ViewModificaTabelle;
    std::function<void(int argomento)> TrascoForm;
    // Applies the current skin to a window (WM_SKIN_FORM).
    std::function<void(QWidget* form)> SetSkinForm;
};
extern TAgganciMainForm AgganciMainForm;

// The main window while it exists, else nullptr; its ribbon and the
// "Avanzate" bar of its compile tab (nullptr without the window).
QWidget* FinestraMainForm();
TRibbon* RibbonDelMainForm();
TRibbonGroup* BarAvanzateMainForm();
// A private window message to the main window, posted or sent; nothing
// without the window.
void PostaMessaggioMainForm(int msg, qintptr wParam = 0, qintptr lParam = 0);
void InviaMessaggioMainForm(int msg, qintptr wParam = 0, qintptr lParam = 0);
