#pragma once
// The look of the whole application: the skins of the "Tema" sub-menu, each
// a Qt palette (with a few style-sheet touches on the ribbon), chosen by
// number, kept with the user's settings and applied to every window as it
// opens. The choice is PrgConf.Impostazioni.Utente.CurrentSkin (number) and
// CurrentSkinName (name).

#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

// One skin of the table: number, name, the command id of its "Tema" item and
// the style given to the program's glow buttons.
struct TSkin {
    int Numero;
    const char* Nome;
    int MenuId;
    const char* Caption;
    int StilePulsante;
    // The colours the palette is built from.
    QRgb Finestra;    // windows and buttons
    QRgb Base;        // text boxes and grids
    QRgb Testo;       // text on both
    QRgb Evidenziato; // selection and focus
};

// The skin of that number, or nullptr when the number is not in the table
// (18 to 24 and anything outside 0..32).
const TSkin* TrovaSkin(int numero);
// The skin whose "Tema" item has that command id, or nullptr.
const TSkin* TrovaSkinDaMenu(int menuId);
// Every skin in number order.
int NumeroSkin();
const TSkin& SkinAt(int i);

// The palette of a skin (of "Blue" when the number is not in the table).
QPalette PaletteSkin(int numero);
// The ribbon's colour accent by the program's application id: 2 (green) for
// this program (id 4); 1 blue, 2 green or 3 orange for the family's others.
int AccentoRibbon(int idApplicazione);
QColor ColoreAccento(int accento);

// Applies skin number to the application: CurrentSkin, the ribbon accent,
// CurrentSkinName and the palette by the table (a number outside it keeps
// the name and the look), SetSkinForm on the main window and every window
// it has open, the settings saved and the menu marked. Windows opened later
// take the skin as they are shown. Errors are reported under "SetSkinGlb".
void SetSkinGlb(int numero);
// Applies the current skin to one window and its controls; nothing for a
// missing window or one already destroyed. lock holds the window's painting
// until the end. A group box whose "Valore" property is 65535 always keeps
// "LondonLiquidSky". Errors are reported under "SetSkinForm".
void SetSkinForm(QWidget* form, bool lock);
// Marks the current skin's item in the "Tema" sub-menu (50300) of the main
// window's ribbon and unmarks the others; nothing without the sub-menu.
void AggiornaMenuSkin();
// Registers the three routines with the framework and the main window, and
// makes every window shown from now on take the current skin.
void RegistraSkin();
