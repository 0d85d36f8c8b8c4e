/*
 * Keeps a fixed table of skins and turns one row into a Qt palette for the application and its
 * windows. SetSkinGlb stores the chosen number and name in PrgConf, sets the application palette,
 * then passes the main window and the other visible top-level windows to SetSkinForm. That routine
 * reads the choice back from PrgConf, so the settings have to be written before it runs. Windows
 * shown later are caught by an application-wide event filter, which compares the name stamped on
 * the window with the current one. RegistraSkin publishes the entry points as hooks and installs
 * the filter.
 */
#include "mainwindow/LibSkin.h"

#include "framework/LibAppHandleEvent.h"
#include "framework/LibApplicazione.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibMainFormServizi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

#include <iterator>

namespace {

// The skins in number order. Numbers 18 to 24 are not used. The colours are
// this program's reading of each skin's name: light and dark families, each
// with its own tint.
const TSkin Skins[] = {
    {0, "Blue", 50301, "Blu", 13, 0xdfe9f5, 0xffffff, 0x15428b, 0x3d7bd6},
    {1, "Black", 50302, "Nero", 14, 0x3b3b3b, 0x2b2b2b, 0xf0f0f0, 0x6a8fbf},
    {2, "Silver", 50303, "Argento", 14, 0xe8e9ec, 0xffffff, 0x202020, 0x7d8fa8},
    {3, "Caramel", 50304, "Caramel", 14, 0xeee3cf, 0xfffaf0, 0x4a3520, 0xc98d4b},
    {4, "IMaginary", 50305, "Imaginary", 14, 0xeceaf4, 0xffffff, 0x2d2a45, 0x8a7fc7},
    {5, "Lilian", 50306, "Lilian", 14, 0xf1e7f2, 0xffffff, 0x3f2a44, 0xb77fc2},
    {6, "MoneyTwins", 50307, "Money Twins", 14, 0xdbe6f2, 0xffffff, 0x1d3557, 0x4f81bd},
    {7, "Office2007Black", 50308, "Classico nero", 15, 0x4c535c, 0x3a3f45, 0xf2f2f2, 0xf5b947},
    {8, "Office2007Blue", 50309, "Classico blu", 13, 0xd5e4f2, 0xffffff, 0x15428b, 0xffc85e},
    {9, "Office2007Silver", 50310, "Classico argento", 9, 0xe6e8ee, 0xffffff, 0x333333, 0xffc85e},
    {10, "Office2007Green", 50311, "Classico verde", 14, 0xdcebd6, 0xffffff, 0x1f3d17, 0x6aa84f},
    {11, "Office2007Pink", 50312, "Classico rosa", 14, 0xf5dde6, 0xffffff, 0x4d1f33, 0xd9678f},
    {12, "Coffee", 50313, "Coffee", 14, 0xe6dccb, 0xfbf7ef, 0x3b2a1a, 0x8b5e3c},
    {13, "GlassOceans", 50314, "Glass Oceans", 14, 0xd6ecef, 0xffffff, 0x123c44, 0x2a9aa8},
    {14, "LiquidSky", 50315, "Liquid Sky", 14, 0xdcecf9, 0xffffff, 0x0f3d66, 0x3aa0e8},
    {15, "LondonLiquidSky", 50316, "London Liquid Sky", 14, 0xe3e8ee, 0xffffff, 0x243447, 0x5b7fa6},
    {16, "McSkin", 50317, "Chiaro", 14, 0xececec, 0xffffff, 0x1e1e1e, 0x3b99fc},
    {17, "Stardust", 50318, "Stardust", 14, 0xe4e6df, 0xffffff, 0x2f3328, 0x8e9a6b},
    {25, "Office2010Black", 50326, "Moderno nero", 15, 0x505050, 0x3c3c3c, 0xf0f0f0, 0xf3c553},
    {26, "Office2010Blue", 50327, "Moderno blu", 13, 0xcfddee, 0xffffff, 0x1e395b, 0xf3c553},
    {27, "Office2010Silver", 50328, "Moderno argento", 14, 0xe9edf1, 0xffffff, 0x3b3b3b, 0xf3c553},
    {28, "DevExpressStyle", 50329, "Essenziale", 14, 0xf0f0f0, 0xffffff, 0x202020, 0x5a9bd5},
    {29, "VS2010", 50330, "Blu notte", 14, 0x2e3f5c, 0xf5f7fa, 0x1a1a1a, 0xffe8a6},
    {30, "Office2013DarkGray", 50331, "Piatto grigio scuro", 19, 0xc6c6c6, 0xf3f3f3, 0x262626, 0x217346},
    {31, "Office2013LightGray", 50332, "Piatto grigio chiaro", 18, 0xe5e5e5, 0xffffff, 0x262626, 0x217346},
    {32, "Office2013White", 50333, "Piatto bianco", 17, 0xffffff, 0xffffff, 0x262626, 0x217346},
};

// The group boxes that keep this skin whatever is chosen carry this value.
constexpr int ValoreSkinFisso = 65535;
// Has to stay the name of row 15 of the table, because ApplicaAFinestra takes the palette from
// that row and stamps this name beside it.
const char* const NomeSkinFisso = "LondonLiquidSky";

// The image the framework gives the chosen item of a sub-menu.
constexpr int ImmagineVoceScelta = 1;

// The application id of this program in the family's program table.
constexpr int IdApplicazioneIVA = 4;

// Lightness is the HSL one, 0 to 255, halfway between the strongest and weakest channel. 0x4c535c
// gives (92 + 76) / 2 = 84 and counts as dark; 0xc6c6c6 gives 198 and counts as light.
bool IsScura(QRgb c) {
    return QColor(c).lightness() < 110;
}

// The colour enters the style sheet as #rrggbb text, so accent 2 produces a border of #2e7d32.
QString StileRibbon(int accento) {
    const QString colore = ColoreAccento(accento).name();
    return QStringLiteral("QTabBar::tab:selected { border-bottom: 3px solid %1; font-weight: bold; }")
        .arg(colore);
}

// Works from the stored settings, apart from skin, which may be null: the buttons then keep the
// style they have.
void ApplicaAFinestra(QWidget* form, const TSkin* skin) {
    const QPalette palette = PaletteSkin(skin ? skin->Numero : PrgConf.Impostazioni.Utente.CurrentSkin);
    form->setPalette(palette);
    // This stamp is what the event filter compares on the next Show. Without it the window would
    // be skinned again each time it appears.
    form->setProperty("SkinName", PrgConf.Impostazioni.Utente.CurrentSkinName);
    const int accento = AccentoRibbon(PrgConf.AppInfo.IdApplicazione);
    const QString stile = StileRibbon(accento);
    // One walk over the window's widgets for its ribbons, the group boxes
    // that keep their own skin and the buttons that follow the skin's style.
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (auto* ribbon = qobject_cast<TRibbon*>(w)) {
            ribbon->setProperty("SkinName", PrgConf.Impostazioni.Utente.CurrentSkinName);
            ribbon->setProperty("Accento", accento);
            ribbon->SetStileLinguette(stile);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            // A box without the property reads as 0 here, so it is passed over and goes on
            // inheriting the window's palette.
            if (g->property("Valore").toInt() != ValoreSkinFisso) continue;
            // The result is used without a null test, so row 15 must remain in the table. A
            // palette set on the box itself wins over the one coming down from the window.
            const TSkin* fisso = TrovaSkin(15);
            g->setPalette(PaletteSkin(fisso->Numero));
            g->setProperty("SkinName", QString::fromLatin1(NomeSkinFisso));
        } else if (auto* b = qobject_cast<QAbstractButton*>(w); b && skin) {
            // Having the property already is what marks a button as following the skin; other
            // buttons give an invalid value and are left alone.
            if (b->property("StilePulsante").isValid()) b->setProperty("StilePulsante", skin->StilePulsante);
        }
    }
}

// Every window shown takes the current skin: through the main window's
// WM_SKIN_FORM when there is one (so a window closed meanwhile is skipped),
// directly otherwise.
class TControlloreSkin : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application object, so it sees the events of all kinds of objects: the type
    // tests have to come before the cast to QWidget. The event is passed on, not consumed, and the
    // window still gets its Show.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            // A new window has no name stamped, so it differs from the current one and is skinned.
            // A dialog hidden under "Blue" and shown again after a switch to "Silver" differs too;
            // one already stamped "Silver" is skipped.
            if (w->isWindow() &&
                w->property("SkinName").toString() != PrgConf.Impostazioni.Utente.CurrentSkinName) {
                // A filter runs before the widget receives the event, so the direct route sets the
                // palette ahead of the window's own show handling. The other route only posts a
                // request, with the window's address carried as an integer.
                if (QWidget* main = FinestraMainForm(); main && w != main)
                    PostaMessaggioMainForm(WM_SKIN_FORM, reinterpret_cast<qintptr>(w));
                else
                    SetSkinForm(w, false);
            }
        }
        return QObject::eventFilter(o, e);
    }
};

// The filter is a child of the application object and dies with it; QPointer then turns null, so
// no dangling pointer is left behind.
QPointer<TControlloreSkin> Controllore;

void InstallaControllore() {
    // Both SetSkinGlb and RegistraSkin call this, and a second filter would handle each Show
    // twice. Before the application object exists nothing is installed, and a later call does the
    // work.
    if (Controllore || !qApp) return;
    Controllore = new TControlloreSkin(qApp);
    qApp->installEventFilter(Controllore);
}

} // namespace

// A search and not an index, because the gap in the numbers shifts the rows: skin 25 sits at
// position 18. The pointer refers to the static table and must not be freed.
const TSkin* TrovaSkin(int numero) {
    for (const TSkin& s : Skins)
        if (s.Numero == numero) return &s;
    return nullptr;
}

// Goes by the MenuId column: 50326 finds skin 25, while 50319 falls in the gap and gives nullptr.
const TSkin* TrovaSkinDaMenu(int menuId) {
    for (const TSkin& s : Skins)
        if (s.MenuId == menuId) return &s;
    return nullptr;
}

int NumeroSkin() {
    return int(std::size(Skins));
}

// i is a position, not a skin number, and must lie between 0 and NumeroSkin() - 1: SkinAt(18) is
// skin 25.
const TSkin& SkinAt(int i) {
    return Skins[i];
}

QPalette PaletteSkin(int numero) {
    const TSkin* s = TrovaSkin(numero);
    // From here s is not null, so an unknown number gets the first row's colours.
    if (!s) s = &Skins[0];
    // The table's values have no alpha byte. This QColor constructor ignores alpha and makes the
    // colour opaque, so plain 0xRRGGBB values are enough.
    const QColor finestra(s->Finestra);
    const QColor base(s->Base);
    const QColor testo(s->Testo);
    const QColor evidenziato(s->Evidenziato);
    // Text on the window colour: the skin's text on a light window, white on a dark one.
    const QColor testoFinestra = IsScura(s->Finestra) ? QColor(Qt::white) : testo;
    // This constructor derives the shading roles, such as Light, Mid and Dark, from the window
    // colour. The calls below replace the roles that need a colour of their own.
    QPalette p(finestra);
    p.setColor(QPalette::Window, finestra);
    p.setColor(QPalette::WindowText, testoFinestra);
    // Buttons must stand out from the window. A dark one needs a bigger step: 30% lifts a channel
    // of 59 to about 76, while 4% takes 236 to about 245.
    p.setColor(QPalette::Button, finestra.lighter(IsScura(s->Finestra) ? 130 : 104));
    p.setColor(QPalette::ButtonText, testoFinestra);
    p.setColor(QPalette::Base, base);
    // Alternate grid rows move towards the middle: a dark base gets lighter, a light one darker,
    // since white could not be lightened. 255 becomes about 245.
    p.setColor(QPalette::AlternateBase, IsScura(s->Base) ? base.lighter(115) : base.darker(104));
    // Judged against the base and not the window, as the two can differ: "VS2010" has a dark
    // window with white captions, but a light base that keeps its dark text 0x1a1a1a.
    p.setColor(QPalette::Text, IsScura(s->Base) ? QColor(Qt::white) : testo);
    p.setColor(QPalette::Highlight, evidenziato);
    // The selection colour decides its own text: 0xffc85e has lightness 174 and takes black,
    // 0x3d7bd6 has 137 and takes white.
    p.setColor(QPalette::HighlightedText,
               QColor(evidenziato).lightness() > 150 ? QColor(Qt::black) : QColor(Qt::white));
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, IsScura(s->Base) ? QColor(Qt::white) : testo);
    p.setColor(QPalette::PlaceholderText, QColor(IsScura(s->Base) ? 0xa0a0a0 : 0x808080));
    // Must follow the calls above: setColor without a group writes all groups, Disabled included,
    // and would undo these greys.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8c8c8c));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8c8c8c));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8c8c8c));
    return p;
}

// The accent depends on the program and not on the skin, so a change of skin leaves it as it is.
int AccentoRibbon(int idApplicazione) {
    switch (idApplicazione) {
    case IdApplicazioneIVA:
        return 2;
    default:
        return 1;
    }
}

// Accent 1 shares the default branch with unknown numbers, so a valid colour always comes back.
QColor ColoreAccento(int accento) {
    switch (accento) {
    case 2:
        return QColor(0x2e7d32);
    case 3:
        return QColor(0xe07b00);
    default:
        return QColor(0x1e5aa8);
    }
}

void SetSkinGlb(int numero) {
    QWidget* main = FinestraMainForm();
    // Painting is held back only where there is any: before the main window
    // is on screen the switch would walk all of its widgets twice for nothing.
    const bool blocca = main && main->isVisible();
    if (blocca) main->setUpdatesEnabled(false);
    try {
        // Goes first because SetSkinForm has no skin parameter and reads the number from here.
        PrgConf.Impostazioni.Utente.CurrentSkin = numero;
        InstallaControllore();
        if (const TSkin* s = TrovaSkin(numero)) {
            // Has to be set before the windows are walked, since ApplicaAFinestra stamps this name
            // on them.
            PrgConf.Impostazioni.Utente.CurrentSkinName = QString::fromLatin1(s->Nome);
            // Fusion draws every control from the palette, so the skin reaches all of them.
            if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
                QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
            QApplication::setPalette(PaletteSkin(numero));
        }
        if (main) {
            // lock is false because setUpdatesEnabled does not count nested calls: an inner unlock
            // would turn painting back on before the other windows are done.
            SetSkinForm(main, false);
            // Hidden windows can wait: their stamp no longer matches after a change of name, so
            // the event filter skins them when they are next shown.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != main && w->isVisible()) SetSkinForm(w, false);
        }
        // The hook may be unset. It runs after the new choice is in PrgConf, so a save made here
        // finds the new values.
        if (AgganciApplicazione.SalvaImpostazioni) AgganciApplicazione.SalvaImpostazioni();
        AggiornaMenuSkin();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("SetSkinGlb"));
    }
    if (blocca) main->setUpdatesEnabled(true);
}

void SetSkinForm(QWidget* form, bool lock) {
    // The pointer is only compared with the live widgets and is not dereferenced until found among
    // them. This is what lets a request for a window destroyed meanwhile end quietly.
    if (!form || !QApplication::allWidgets().contains(form)) return;
    if (lock) form->setUpdatesEnabled(false);
    try {
        // Exceptions stop at the catch below, so a failure while colouring still reaches the line
        // that turns painting back on.
        ApplicaAFinestra(form, TrovaSkin(PrgConf.Impostazioni.Utente.CurrentSkin));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("SetSkinForm"));
    }
    if (lock) form->setUpdatesEnabled(true);
}

void AggiornaMenuSkin() {
    TRibbon* ribbon = RibbonDelMainForm();
    if (!ribbon) return;
    TBarItem* tema = ribbon->GetBarItemById(CMD_TEMA);
    if (!tema || !tema->SubMenu) return;
    const TSkin* corrente = TrovaSkin(PrgConf.Impostazioni.Utente.CurrentSkin);
    // All items are cleared before one is marked, so the previous choice does not stay marked
    // beside the new one.
    for (TBarItem* voce : tema->Figli) {
        voce->ImageIndex = -1;
        voce->SetSelezionato(false);
    }
    // With a number outside the table the sub-menu is left with no item marked.
    if (!corrente) return;
    for (TBarItem* voce : tema->Figli)
        if (voce->Id == corrente->MenuId) {
            voce->ImageIndex = ImmagineVoceScelta;
            voce->SetSelezionato(true);
        }
}

void RegistraSkin() {
    AgganciApplicazione.SetSkinGlb = &SetSkinGlb;
    AgganciApplicazione.AggiornaMenuSkin = &AggiornaMenuSkin;
    // The hook passes just the window, so lock is fixed to false here and painting is not held
    // back.
    AgganciMainForm.SetSkinForm = [](QWidget* form) { SetSkinForm(form, false); };
    // Installed at registration too, so windows take the stored skin even before SetSkinGlb is
    // first called.
    InstallaControllore();
}
