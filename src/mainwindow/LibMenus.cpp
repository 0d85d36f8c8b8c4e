/*
 * Finds the ribbon a call is meant for and passes the work on to it; no item is built or kept
 * here. Tab routines take the ribbon given or fall back to the main window's, while item routines
 * climb from their parent to the ribbon that holds it. The "Avanzate" and quadro variants only
 * fill in a missing parent, then go through the same two adders. Callers work downwards, tab,
 * group, item, since each step needs the previous result.
 */
#include "mainwindow/LibMenus.h"

#include "framework/LibApplicazione.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibMainFormAiuti.h"
#include "mainwindow/LibMainFormServizi.h"
#include "masks/LibMaskForm.h"

#include <QMenu>
#include <QObject>
#include <QToolButton>

// Looks at CurrMaskForm on every call, so the answer follows the mask now shown. The dynamic_cast
// gives nullptr both for no mask and for one that is not a TMaskForm.
std::function<TRibbonGroup*()> BarAvanzateMaskForm = []() -> TRibbonGroup* {
    auto* form = dynamic_cast<TMaskForm*>(CurrMaskForm);
    return form ? form->BarAvanzate() : nullptr;
};

namespace {

// Once the main form's window exists its answer is final, even nullptr; the interface is asked
// only before that.
TRibbon* RibbonDi(TRibbon* barManager) {
    if (barManager) return barManager;
    if (FinestraMainForm()) return RibbonDelMainForm();
    TInterfacciaMainForm* main = GetMainForm();
    return main ? main->Ribbon() : nullptr;
}

// The ribbon that holds a group or a sub-menu.
TRibbon* RibbonDelParent(const TParentBar& parent) {
    // A group wins over a sub-menu. A sub-menu starts from its button when it has one, else from
    // its menu.
    QObject* o = parent.Gruppo;
    if (!o && parent.SubItem)
        o = parent.SubItem->Bottone ? static_cast<QObject*>(parent.SubItem->Bottone)
                                    : static_cast<QObject*>(parent.SubItem->Menu);
    // Climbs the QObject parents, so a group or menu not yet placed under a ribbon finds none and
    // gets no items.
    for (; o; o = o->parent())
        if (auto* r = qobject_cast<TRibbon*>(o)) return r;
    return nullptr;
}

// A plain button's item has no Menu and so is no parent.
bool ParentValido(const TParentBar& parent) {
    return parent.Gruppo || (parent.SubItem && parent.SubItem->Menu);
}

// Qt has no style with the icon after or below the text, so glRight looks like glLeft and glBottom
// like glTop.
Qt::ToolButtonStyle StileGlifo(TGlyphLayout layout) {
    return layout == glLeft || layout == glRight ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon;
}

// An unusable parent, such as a plain button's item, also counts as missing: the new item lands on
// the main bar instead of being refused.
TParentBar ParentAvanzate(TParentBar parent) {
    if (ParentValido(parent)) return parent;
    return FinestraMainForm() ? TParentBar(BarAvanzateMainForm()) : TParentBar(nullptr);
}

} // namespace

TRibbon* GetRibbon(QObject* componente) {
    if (!componente) return nullptr;
    if (auto* r = qobject_cast<TRibbon*>(componente)) return r;
    return componente->findChild<TRibbon*>();
}

int GetIdBarItem(const TBarItem* item) {
    return item ? item->Id : 0;
}

TBarItem* GetBarItemById(TRibbon* barManager, int id) {
    return barManager ? barManager->GetBarItemById(id) : nullptr;
}

bool SetEnabledBarItem(TRibbon* barManager, int id, bool enabled) {
    TBarItem* item = GetBarItemById(barManager, id);
    if (!item) return false;
    // Read before the change, as the caller may need it to restore the state.
    const bool prima = item->Enabled();
    item->SetEnabled(enabled);
    return prima;
}

bool SetVisibleBarItem(TRibbon* barManager, int id, bool visible) {
    TBarItem* item = GetBarItemById(barManager, id);
    if (!item) return false;
    const bool prima = item->Visibile();
    item->SetVisibile(visible);
    return prima;
}

TRibbonTab* GetRibbonTab(const QString& caption, TRibbon* barManager) {
    TRibbon* ribbon = RibbonDi(barManager);
    return ribbon ? ribbon->GetRibbonTab(caption) : nullptr;
}

TRibbonTab* AddRibbonTab(const QString& caption, bool visible, TRibbon* barManager) {
    TRibbon* ribbon = RibbonDi(barManager);
    if (!ribbon) return nullptr;
    TRibbonTab* tab = ribbon->AddRibbonTab(caption);
    // An existing tab is found whatever its letter case: asking for "STRUMENTI" when "Strumenti"
    // exists returns that tab, and this line renames it.
    ribbon->SetTabCaption(tab, caption);
    ribbon->SetTabVisibile(tab, visible);
    return tab;
}

TRibbonGroup* AddRibbonGroup(TRibbonTab* tab, const QString& caption, bool visible) {
    if (!tab) return nullptr;
    TRibbonGroup* gruppo = tab->NuovoGroup(caption);
    // A new group shows with its page; shown explicitly only where it would
    // not (its page is on screen already).
    AiutiMainForm::ImpostaVisibile(gruppo, visible);
    return gruppo;
}

TBarItem* AddBarButton(TParentBar parent, const QString& caption, int id, int imageIndex, bool enabled,
                       bool small, bool noBeginGroup, TGlyphLayout glyphLayout, const QString& hint) {
    if (!ParentValido(parent)) return nullptr;
    TRibbon* ribbon = RibbonDelParent(parent);
    if (!ribbon) return nullptr;
    // In a sub-menu every button is small.
    const bool grande = parent.Gruppo && !small;
    // The ribbon takes "begins a group", the opposite of noBeginGroup, hence the negation. The
    // false before imageIndex asks for a button, not a sub-menu.
    TBarItem* item = ribbon->AddBarItem(parent.Gruppo, parent.SubItem, caption, id, false, imageIndex,
                                        enabled, grande, !noBeginGroup, hint);
    // Tests the item's own Grande, not the size requested; small items and menu entries keep their
    // style.
    if (item && item->Grande && item->Bottone) item->Bottone->setToolButtonStyle(StileGlifo(glyphLayout));
    return item;
}

TBarItem* AddBarSubItem(TParentBar parent, const QString& caption, int id, int imageIndex, bool enabled,
                        bool noBeginGroup, const QString& hint) {
    if (!ParentValido(parent)) return nullptr;
    TRibbon* ribbon = RibbonDelParent(parent);
    if (!ribbon) return nullptr;
    return ribbon->AddBarItem(parent.Gruppo, parent.SubItem, caption, id, true, imageIndex, enabled, false,
                              !noBeginGroup, hint);
}

void ClearPopupMenu(TBarItem* subItem) {
    if (!subItem || !subItem->Menu) return;
    if (TRibbon* ribbon = RibbonDelParent(TParentBar(subItem))) ribbon->SvuotaSubItem(subItem);
}

TBarItem* AddBarButtonAvanzate(TParentBar parent, const QString& caption, int id, const QString& hint,
                               int imageIndex, bool noBeginGroup, bool enabled, bool small,
                               TGlyphLayout glyphLayout) {
    // The two signatures order their bools differently, and a swapped pair would still compile:
    // check each position when changing either.
    return AddBarButton(ParentAvanzate(parent), caption, id, imageIndex, enabled, small, noBeginGroup,
                        glyphLayout, hint);
}

TBarItem* AddBarSubItemAvanzate(TParentBar parent, const QString& caption, int id, const QString& hint,
                                int imageIndex, bool senzaEffetto, bool enabled) {
    Q_UNUSED(senzaEffetto);
    return AddBarSubItem(ParentAvanzate(parent), caption, id, imageIndex, enabled, true, hint);
}

TBarItem* AddBarButtonMaskForm(TParentBar parent, const QString& caption, int id, const QString& hint,
                               int imageIndex, bool enabled, bool noBeginGroup, TGlyphLayout glyphLayout) {
    // The hook is tested first because calling an empty std::function throws.
    if (!ParentValido(parent))
        parent = BarAvanzateMaskForm ? TParentBar(BarAvanzateMaskForm()) : TParentBar(nullptr);
    return AddBarButton(parent, caption, id, imageIndex, enabled, false, noBeginGroup, glyphLayout, hint);
}
