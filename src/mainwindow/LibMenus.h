#pragma once
// The ribbon and menu builder: the routines with which the framework, the
// common commands and the program fill the main window's ribbon and the
// "Avanzate" bars at run time. Every item carries its command id; choosing
// it reaches the message road as event 80 with that id.
//
// Failure is nullptr: every routine that takes a parent accepts nullptr and
// then does nothing and answers nullptr itself, so a chain tab, group,
// button needs no checks in between.

#include <QString>

#include <cstddef>
#include <functional>

class QObject;
class TBarItem;
class TRibbon;
class TRibbonGroup;
class TRibbonTab;

// The glyph layout of a large button.
enum TGlyphLayout { glLeft = 0, glRight = 1, glTop = 2, glBottom = 3 };

// Where an item goes: a group's bar (a new item at its end) or a sub-menu
// (a new entry at its end). Anything else is no parent.
class TParentBar {
public:
    TParentBar(std::nullptr_t) {}
    TParentBar(TRibbonGroup* gruppo) : Gruppo(gruppo) {}
    TParentBar(TBarItem* subItem) : SubItem(subItem) {}
    TRibbonGroup* Gruppo = nullptr;
    TBarItem* SubItem = nullptr;
};

// The first ribbon that componente owns (at any depth); nullptr for none.
TRibbon* GetRibbon(QObject* componente);
// The item's command id; 0 without an item.
int GetIdBarItem(const TBarItem* item);
// The first item (in creation order) whose command id is id; nullptr when
// there is no bar manager or no such item.
TBarItem* GetBarItemById(TRibbon* barManager, int id);
// Enables or disables the first item of that id; answers its previous
// state, false (nothing done) when no item has that id.
bool SetEnabledBarItem(TRibbon* barManager, int id, bool enabled);
// Shows the first item of that id always or never; answers whether it was
// shown before, false (nothing done) when no item has that id.
bool SetVisibleBarItem(TRibbon* barManager, int id, bool visible);

// The tab of that caption (case-insensitive) on barManager's ribbon, the
// main window's when nullptr; nullptr without a main window or such a tab.
TRibbonTab* GetRibbonTab(const QString& caption, TRibbon* barManager = nullptr);
// The tab of that caption, added at the end when missing, given the letter
// case of caption and shown or hidden; nullptr without a main window.
TRibbonTab* AddRibbonTab(const QString& caption, bool visible, TRibbon* barManager = nullptr);
// A new group at the end of the tab, its bar shown or hidden; nullptr for
// no tab.
TRibbonGroup* AddRibbonGroup(TRibbonTab* tab, const QString& caption, bool visible);

// A button on the parent: on a bar large (glyph as glyphLayout) or small,
// in a sub-menu always small. A separator stands before it unless
// noBeginGroup. Images are indices of the shared image lists (-1: none).
TBarItem* AddBarButton(TParentBar parent, const QString& caption, int id, int imageIndex = -1,
                       bool enabled = true, bool small = false, bool noBeginGroup = true,
                       TGlyphLayout glyphLayout = glTop, const QString& hint = QString());
// A sub-menu on the parent.
TBarItem* AddBarSubItem(TParentBar parent, const QString& caption, int id, int imageIndex = -1,
                        bool enabled = true, bool noBeginGroup = true, const QString& hint = QString());
// Removes every entry of a sub-menu (nothing for another item).
void ClearPopupMenu(TBarItem* subItem);

// The same on the main window's "Avanzate" bar when parent is nullptr.
TBarItem* AddBarButtonAvanzate(TParentBar parent, const QString& caption, int id,
                               const QString& hint = QString(), int imageIndex = -1, bool noBeginGroup = true,
                               bool enabled = true, bool small = false, TGlyphLayout glyphLayout = glTop);
// A sub-menu there; it never opens a new section (the sixth argument is
// kept for its callers and has no effect).
TBarItem* AddBarSubItemAvanzate(TParentBar parent, const QString& caption, int id,
                                const QString& hint = QString(), int imageIndex = -1,
                                bool senzaEffetto = true, bool enabled = true);
// A large button on the "Avanzate" bar of the quadro window now shown when
// parent is nullptr (that bar comes from BarAvanzateMaskForm).
TBarItem* AddBarButtonMaskForm(TParentBar parent, const QString& caption, int id,
                               const QString& hint = QString(), int imageIndex = -1, bool enabled = true,
                               bool noBeginGroup = true, TGlyphLayout glyphLayout = glTop);
// The "Avanzate" bar of the quadro window now shown (the current mask's);
// nullptr without a quadro window. A test may put another in its place.
extern std::function<TRibbonGroup*()> BarAvanzateMaskForm;
