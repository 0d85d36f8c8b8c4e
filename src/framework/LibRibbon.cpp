#include "framework/LibRibbon.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

bool TBarItem::Selezionato() const {
    if (Azione) return Azione->isChecked();
    if (Bottone) return Bottone->isChecked();
    return false;
}

void TBarItem::SetSelezionato(bool selezionato) {
    if (Azione && Azione->isCheckable()) Azione->setChecked(selezionato);
    if (Bottone && Bottone->isCheckable()) Bottone->setChecked(selezionato);
}

TRibbonGroup::TRibbonGroup(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption) {
    setObjectName(QStringLiteral("RibbonGroup_") + caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    m_righe = new QHBoxLayout;
    layout->addLayout(m_righe);
    auto* etichetta = new QLabel(caption, this);
    etichetta->setAlignment(Qt::AlignHCenter);
    layout->addWidget(etichetta);
}

TRibbonTab::TRibbonTab(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption) {
    setObjectName(QStringLiteral("RibbonTab_") + caption);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->addStretch(1);
}

TRibbonGroup* TRibbonTab::GetGroup(const QString& caption) const {
    for (TRibbonGroup* g : m_groups)
        if (g->Caption().compare(caption, Qt::CaseInsensitive) == 0) return g;
    return nullptr;
}

TRibbonGroup* TRibbonTab::AddGroup(const QString& caption) {
    if (TRibbonGroup* g = GetGroup(caption)) return g;
    auto* g = new TRibbonGroup(caption, this);
    // Groups stay left of the closing stretch, in the order they were added.
    m_layout->insertWidget(m_layout->count() - 1, g);
    m_groups.push_back(g);
    return g;
}

TRibbon::TRibbon(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Ribbon"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tab = new QTabWidget(this);
    m_tab->setObjectName(QStringLiteral("RibbonTabs"));
    layout->addWidget(m_tab);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

TRibbon::~TRibbon() {
    for (TBarItem* item : m_items)
        delete item;
}

TRibbonTab* TRibbon::GetRibbonTab(const QString& caption) const {
    for (TRibbonTab* t : m_tabs)
        if (t->Caption().compare(caption, Qt::CaseInsensitive) == 0) return t;
    return nullptr;
}

TRibbonTab* TRibbon::AddRibbonTab(const QString& caption) {
    if (TRibbonTab* t = GetRibbonTab(caption)) return t;
    auto* t = new TRibbonTab(caption, m_tab);
    m_tab->addTab(t, caption);
    m_tabs.push_back(t);
    return t;
}

TRibbonGroup* TRibbon::AddRibbonGroup(TRibbonTab* tab, const QString& caption) {
    return tab ? tab->AddGroup(caption) : nullptr;
}

TBarItem* TRibbon::NuovoItem(int id, const QString& caption, const QString& hint, int tag) {
    auto* item = new TBarItem;
    item->Id = id;
    item->Caption = caption;
    item->Hint = hint;
    item->Tag = tag;
    m_items.push_back(item);
    return item;
}

TBarItem* TRibbon::AddBarButton(TRibbonGroup* group, const QString& caption, int id, bool grande,
                                const QString& hint, int tag) {
    if (!group) return nullptr;
    TBarItem* item = NuovoItem(id, caption, hint, tag);
    auto* b = new QToolButton(group);
    b->setObjectName(QStringLiteral("BarItem%1").arg(id));
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    if (grande) b->setMinimumSize(56, 48);
    item->Bottone = b;
    connect(b, &QToolButton::clicked, this, [this, item] { Scelto(item); });
    group->Righe()->addWidget(b);
    return item;
}

TBarItem* TRibbon::AddBarSubItem(TRibbonGroup* group, const QString& caption, int id) {
    if (!group) return nullptr;
    TBarItem* item = NuovoItem(id, caption, QString(), 0);
    item->SubMenu = true;
    auto* b = new QToolButton(group);
    b->setObjectName(QStringLiteral("BarItem%1").arg(id));
    b->setText(caption);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setAutoRaise(true);
    item->Menu = new QMenu(b);
    b->setMenu(item->Menu);
    item->Bottone = b;
    group->Righe()->addWidget(b);
    return item;
}

TBarItem* TRibbon::AddBarSubButton(TBarItem* subItem, const QString& caption, int id, bool checkable,
                                   const QString& hint) {
    if (!subItem || !subItem->Menu) return nullptr;
    TBarItem* item = NuovoItem(id, caption, hint, 0);
    QAction* a = subItem->Menu->addAction(caption);
    a->setObjectName(QStringLiteral("BarItem%1").arg(id));
    a->setToolTip(hint);
    a->setCheckable(checkable);
    if (checkable) {
        // The checkable entries of one sub-menu are one choice (the skin): radio
        // items, so that choosing one clears the others.
        auto* scelta = subItem->Menu->findChild<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly);
        if (!scelta) {
            scelta = new QActionGroup(subItem->Menu);
            scelta->setExclusive(true);
        }
        scelta->addAction(a);
    }
    item->Azione = a;
    connect(a, &QAction::triggered, this, [this, item] { Scelto(item); });
    return item;
}

TBarItem* TRibbon::GetBarItemById(int id) const {
    for (TBarItem* item : m_items)
        if (item->Id == id) return item;
    return nullptr;
}

bool TRibbon::EseguiItem(int id) {
    TBarItem* item = GetBarItemById(id);
    if (!item || item->SubMenu) return false;
    Scelto(item);
    return true;
}

void TRibbon::Scelto(TBarItem* item) {
    if (m_comando) m_comando(item->Id, item->Tag);
}
