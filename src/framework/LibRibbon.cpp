#include "framework/LibRibbon.h"

#include <QAction>
#include <QActionGroup>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

bool TBarItem::Selezionato() const {
    if (Azione) return Azione->isChecked();
    if (Bottone) return Bottone->isChecked();
    return false;
}

void TBarItem::SetSelezionato(bool selezionato) {
    if (Azione && Azione->isCheckable()) Azione->setChecked(selezionato);
    if (Bottone && Bottone->isCheckable()) Bottone->setChecked(selezionato);
}

void TBarItem::SetEnabled(bool enabled) {
    m_enabled = enabled;
    if (Azione) Azione->setEnabled(enabled);
    if (Bottone) Bottone->setEnabled(enabled);
}

void TBarItem::SetVisibile(bool visibile) {
    m_visibile = visibile;
    if (Azione) Azione->setVisible(visibile);
    if (Bottone) Bottone->setVisible(visibile);
}

TRibbonGroup::TRibbonGroup(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption) {
    setObjectName(QStringLiteral("RibbonGroup_") + caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    m_righe = new QHBoxLayout;
    layout->addLayout(m_righe);
    m_etichetta = new QLabel(caption, this);
    m_etichetta->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_etichetta);
}

void TRibbonGroup::SetCaption(const QString& caption) {
    m_caption = caption;
    m_etichetta->setText(caption);
}

TRibbonTab::TRibbonTab(const QString& caption, QWidget* parent) : QScrollArea(parent), m_caption(caption) {
    setObjectName(QStringLiteral("RibbonTab_") + caption);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Made in the viewport that shows it rather than moved there from a window of its own.
    auto* gruppi = new QWidget(viewport());
    gruppi->setObjectName(QStringLiteral("RibbonTabGruppi"));
    m_layout = new QHBoxLayout(gruppi);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->addStretch(1);
    setWidget(gruppi);
    // The page shows the tab pane's own background.
    viewport()->setAutoFillBackground(false);
    gruppi->setAutoFillBackground(false);
    gruppi->installEventFilter(this);
}

QSize TRibbonTab::sizeHint() const {
    // All the groups side by side, with room for the scroll bar when they scroll.
    QSize s = widget()->sizeHint();
    if (m_scorre) s.rheight() += horizontalScrollBar()->sizeHint().height();
    return s;
}

QSize TRibbonTab::minimumSizeHint() const {
    QSize s(QScrollArea::minimumSizeHint().width(), widget()->minimumSizeHint().height());
    if (m_scorre) s.rheight() += horizontalScrollBar()->sizeHint().height();
    return s;
}

void TRibbonTab::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    AggiornaScorrimento();
}

bool TRibbonTab::eventFilter(QObject* watched, QEvent* event) {
    // A group or a button shown, hidden or renamed changes the width the groups need.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        QMetaObject::invokeMethod(this, &TRibbonTab::AggiornaScorrimento, Qt::QueuedConnection);
    // The pages not shown follow the width of the shown one.
    if (watched == parentWidget() && event->type() == QEvent::Resize) AggiornaScorrimento();
    return QScrollArea::eventFilter(watched, event);
}

void TRibbonTab::AggiornaScorrimento() {
    // Measured on the pages' common width, so that every page, shown or not,
    // knows whether it scrolls: the ribbon keeps one height from tab to tab.
    const int larghezza = parentWidget() ? parentWidget()->width() : width();
    const bool scorre = widget()->minimumSizeHint().width() > larghezza;
    if (scorre == m_scorre) return;
    m_scorre = scorre;
    updateGeometry();
}

TRibbonGroup* TRibbonTab::GetGroup(const QString& caption) const {
    for (TRibbonGroup* g : m_groups)
        if (g->Caption().compare(caption, Qt::CaseInsensitive) == 0) return g;
    return nullptr;
}

TRibbonGroup* TRibbonTab::AddGroup(const QString& caption) {
    if (TRibbonGroup* g = GetGroup(caption)) return g;
    return NuovoGroup(caption);
}

TRibbonGroup* TRibbonTab::NuovoGroup(const QString& caption) {
    // Made where the layout puts it, so that adding it moves nothing.
    auto* g = new TRibbonGroup(caption, widget());
    // Groups stay left of the closing stretch, in the order they were added.
    m_layout->insertWidget(m_layout->count() - 1, g);
    m_groups.push_back(g);
    return g;
}

namespace {

// The room the arrow of a drop-down button takes: the style draws it over the
// caption's end unless the button is that much wider.
int LarghezzaFreccia(const QToolButton& b) {
    if (!b.menu() || b.popupMode() != QToolButton::InstantPopup) return 0;
    return b.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, &b);
}

// Small buttons stand two to a column, as high as a large one, so that a
// group of them takes half the width; a large button or a separator after
// them starts a new column.
QVBoxLayout* ColonnaPiccoli(TRibbonGroup* group) {
    QHBoxLayout* righe = group->Righe();
    QLayoutItem* ultimo = righe->count() > 0 ? righe->itemAt(righe->count() - 1) : nullptr;
    QWidget* colonna = ultimo ? ultimo->widget() : nullptr;
    if (colonna && colonna->objectName() == QStringLiteral("RibbonColonnaPiccoli") &&
        colonna->layout()->count() < 2)
        return static_cast<QVBoxLayout*>(colonna->layout());
    colonna = new QWidget(group);
    colonna->setObjectName(QStringLiteral("RibbonColonnaPiccoli"));
    auto* l = new QVBoxLayout(colonna);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    righe->addWidget(colonna);
    return l;
}

// The caption of a large button on two lines, split where the longer line is
// shortest; a single word stays on one line.
QStringList RigheDidascalia(const QString& testo, const QFontMetrics& fm) {
    const QStringList parole = testo.split(u' ', Qt::SkipEmptyParts);
    QStringList righe{testo};
    int migliore = fm.horizontalAdvance(testo);
    for (qsizetype i = 1; i < parole.size(); ++i) {
        const QStringList divise{parole.mid(0, i).join(u' '), parole.mid(i).join(u' ')};
        const int larghezza = std::max(fm.horizontalAdvance(divise[0]), fm.horizontalAdvance(divise[1]));
        if (larghezza < migliore) {
            migliore = larghezza;
            righe = divise;
        }
    }
    return righe;
}

// A button of a group: never narrower than its caption, so a ribbon short of
// room scrolls rather than cutting captions; a large one is at least 56 x 48
// and, as tall as two lines, shows a caption of several words on two lines,
// which lets a tab show all its groups at the window's usual width.
class TBottoneRibbon : public QToolButton {
public:
    using QToolButton::QToolButton;
    void SetGrande(bool grande) {
        m_grande = grande;
        updateGeometry();
    }
    QSize sizeHint() const override {
        if (ADueRighe()) {
            int larghezza = 0;
            for (const QString& r : RigheDidascalia(text(), fontMetrics()))
                larghezza = std::max(larghezza, fontMetrics().horizontalAdvance(r));
            return QSize(larghezza + 2 * kMargine, 2 * fontMetrics().height() + 2 * kMargine)
                .expandedTo(QSize(56, 48));
        }
        QSize s = QToolButton::sizeHint();
        s.rwidth() += LarghezzaFreccia(*this);
        return m_grande ? s.expandedTo(QSize(56, 48)) : s;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        if (!ADueRighe()) {
            QToolButton::paintEvent(event);
            return;
        }
        QStylePainter p(this);
        QStyleOptionToolButton opzioni;
        initStyleOption(&opzioni);
        opzioni.text.clear();
        p.drawComplexControl(QStyle::CC_ToolButton, opzioni);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.drawText(rect().adjusted(kMargine, kMargine, -kMargine, -kMargine), Qt::AlignCenter,
                   RigheDidascalia(text(), fontMetrics()).join(u'\n'));
    }

private:
    static constexpr int kMargine = 4;
    // Only a large button of text alone, without a menu, goes on two lines.
    bool ADueRighe() const {
        return m_grande && icon().isNull() && !menu() && text().contains(u' ') &&
               RigheDidascalia(text(), fontMetrics()).size() == 2;
    }
    bool m_grande = false;
};

} // namespace

namespace {

// A tab row at least as high as the widgets in its corners: with every tab
// hidden a bare tab bar has no height, and the tab widget would squeeze the
// corner buttons (the way into compile mode among them) to nothing.
class TBarraSchede : public QTabBar {
public:
    using QTabBar::QTabBar;
    void SetAltezzaMinima(int altezza) {
        if (altezza <= m_altezzaMinima) return;
        m_altezzaMinima = altezza;
        updateGeometry();
    }
    QSize sizeHint() const override { return QTabBar::sizeHint().expandedTo(QSize(0, m_altezzaMinima)); }
    QSize minimumSizeHint() const override {
        return QTabBar::minimumSizeHint().expandedTo(QSize(0, m_altezzaMinima));
    }

protected:
    // The skin draws the chosen tab in bold and sizes it by its own rule,
    // the others by the platform's: every tab takes the room of its bold
    // caption with the same padding and the height of an unchosen tab, so
    // that choosing one moves none of the others and a click lands on the
    // tab under the pointer.
    QSize tabSizeHint(int index) const override {
        QFont grassetto = font();
        grassetto.setBold(true);
        int altezza = QTabBar::tabSizeHint(index).height();
        for (int i = 0; i < count(); ++i)
            if (i != currentIndex()) {
                altezza = QTabBar::tabSizeHint(i).height();
                break;
            }
        return QSize(QFontMetrics(grassetto).horizontalAdvance(QString(tabText(index)).remove(u'&')) +
                         2 * kPadding,
                     altezza);
    }

private:
    static constexpr int kPadding = 12;
    int m_altezzaMinima = 0;
};

class TSchedeRibbon : public QTabWidget {
public:
    explicit TSchedeRibbon(QWidget* parent) : QTabWidget(parent) {
        auto* barra = new TBarraSchede(this);
        // The name Qt gives its own tab bar, which callers look for.
        barra->setObjectName(QStringLiteral("qt_tabwidget_tabbar"));
        setTabBar(barra);
    }
};

} // namespace

TRibbon::TRibbon(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Ribbon"));
    // A row: the application button's place at the left, then the tabs.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_tab = new TSchedeRibbon(this);
    m_tab->setObjectName(QStringLiteral("RibbonTabs"));
    m_pagine = m_tab->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    layout->addWidget(m_tab);
    connect(m_tab, &QTabWidget::currentChanged, this, [this](int) {
        if (m_cambioTab) m_cambioTab(ActiveTab());
    });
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
    // Made in the stack of pages, where the tab widget puts it.
    auto* t = new TRibbonTab(caption, m_pagine ? m_pagine : m_tab);
    m_tab->addTab(t, caption);
    if (QWidget* pagine = t->parentWidget()) pagine->installEventFilter(t);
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
    auto* b = new TBottoneRibbon(group);
    b->setObjectName(QStringLiteral("BarItem%1").arg(id));
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->SetGrande(grande);
    item->Bottone = b;
    item->Grande = grande;
    connect(b, &QToolButton::clicked, this, [this, item] { Scelto(item); });
    group->Righe()->addWidget(b);
    group->AggiungiItem(item);
    return item;
}

TBarItem* TRibbon::AddBarSubItem(TRibbonGroup* group, const QString& caption, int id) {
    if (!group) return nullptr;
    TBarItem* item = NuovoItem(id, caption, QString(), 0);
    item->SubMenu = true;
    auto* b = new TBottoneRibbon(group);
    b->setObjectName(QStringLiteral("BarItem%1").arg(id));
    b->setText(caption);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setAutoRaise(true);
    item->Menu = new QMenu(b);
    b->setMenu(item->Menu);
    item->Bottone = b;
    group->Righe()->addWidget(b);
    group->AggiungiItem(item);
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
    item->Padre = subItem;
    subItem->Figli.push_back(item);
    connect(a, &QAction::triggered, this, [this, item] { Scelto(item); });
    return item;
}

TBarItem* TRibbon::AddBarItem(TRibbonGroup* group, TBarItem* subItem, const QString& caption, int id,
                              bool subMenu, int imageIndex, bool enabled, bool grande, bool inizioGruppo,
                              const QString& hint) {
    if (!group && (!subItem || !subItem->Menu)) return nullptr;
    TBarItem* item = NuovoItem(id, caption, hint, 0);
    item->SubMenu = subMenu;
    item->ImageIndex = imageIndex;
    item->InizioGruppo = inizioGruppo;
    const QString nome = QStringLiteral("BarItem%1").arg(id);
    if (subItem) {
        // An entry of a sub-menu: a menu action, or a nested sub-menu.
        if (inizioGruppo) subItem->Menu->addSeparator();
        if (subMenu) {
            item->Menu = subItem->Menu->addMenu(caption);
            item->Menu->setObjectName(nome);
            item->Azione = item->Menu->menuAction();
        } else {
            item->Azione = subItem->Menu->addAction(caption);
            connect(item->Azione, &QAction::triggered, this, [this, item] { Scelto(item); });
        }
        item->Azione->setObjectName(nome);
        if (!hint.isEmpty()) item->Azione->setToolTip(hint);
        item->Padre = subItem;
        subItem->Figli.push_back(item);
    } else {
        if (inizioGruppo && !group->Items().empty()) {
            auto* separatore = new QFrame(group);
            separatore->setFrameShape(QFrame::VLine);
            separatore->setFrameShadow(QFrame::Sunken);
            group->Righe()->addWidget(separatore);
        }
        auto* b = new TBottoneRibbon(group);
        b->setObjectName(nome);
        b->setText(caption);
        if (!hint.isEmpty()) b->setToolTip(hint);
        b->setAutoRaise(true);
        item->Grande = grande && !subMenu;
        if (item->Grande) {
            b->SetGrande(true);
            b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        }
        if (subMenu) {
            b->setPopupMode(QToolButton::InstantPopup);
            item->Menu = new QMenu(b);
            b->setMenu(item->Menu);
        } else {
            connect(b, &QToolButton::clicked, this, [this, item] { Scelto(item); });
        }
        item->Bottone = b;
        if (item->Grande)
            group->Righe()->addWidget(b);
        else
            ColonnaPiccoli(group)->addWidget(b);
        group->AggiungiItem(item);
    }
    item->SetEnabled(enabled);
    return item;
}

void TRibbon::SvuotaSubItem(TBarItem* subItem) {
    if (!subItem) return;
    for (TBarItem* figlio : subItem->Figli) {
        SvuotaSubItem(figlio);
        std::erase(m_items, figlio);
        if (figlio->Menu && figlio->Azione == figlio->Menu->menuAction())
            delete figlio->Menu;
        else
            delete figlio->Azione;
        delete figlio;
    }
    subItem->Figli.clear();
    if (subItem->Menu) subItem->Menu->clear();
}

void TRibbon::SetTabVisibile(TRibbonTab* tab, bool visibile) {
    const int i = m_tab->indexOf(tab);
    if (i < 0) return;
    // The tab widget lays its bar out again at every call: a tab that keeps
    // its state is left alone, unless it is shown while the current tab is
    // hidden, where the tab widget makes it the current one.
    if (m_tab->isTabVisible(i) == visibile) {
        if (!visibile) {
            tab->hide();
            return;
        }
        if (m_tab->isTabVisible(m_tab->currentIndex())) return;
    }
    m_tab->setTabVisible(i, visibile);
}

bool TRibbon::IsTabVisibile(TRibbonTab* tab) const {
    const int i = m_tab->indexOf(tab);
    return i >= 0 && m_tab->isTabVisible(i);
}

void TRibbon::SetTabCaption(TRibbonTab* tab, const QString& caption) {
    const int i = m_tab->indexOf(tab);
    if (i < 0) return;
    tab->SetCaption(caption);
    // A new text is measured again with the whole bar.
    if (m_tab->tabText(i) != caption) m_tab->setTabText(i, caption);
}

TRibbonTab* TRibbon::ActiveTab() const {
    return qobject_cast<TRibbonTab*>(m_tab->currentWidget());
}

void TRibbon::SetActiveTab(TRibbonTab* tab) {
    if (m_tab->indexOf(tab) >= 0) m_tab->setCurrentWidget(tab);
}

void TRibbon::SetShowTabGroups(bool mostra) {
    m_showTabGroups = mostra;
    if (m_pagine) m_pagine->setVisible(mostra);
}

void TRibbon::SetStileLinguette(const QString& stile) {
    // Set again even when unchanged: the sheet polishes the bar anew, which
    // takes the window's palette of a skin chosen since.
    m_tab->tabBar()->setStyleSheet(stile);
}

namespace {

// The corner of the tab row that holds the widgets put there, made on first use.
QHBoxLayout* Angolo(QTabWidget* schede, Qt::Corner corner) {
    QWidget* angolo = schede->cornerWidget(corner);
    if (!angolo) {
        angolo = new QWidget(schede);
        angolo->setObjectName(corner == Qt::TopLeftCorner ? QStringLiteral("RibbonAngoloSinistro")
                                                          : QStringLiteral("RibbonAngoloDestro"));
        auto* l = new QHBoxLayout(angolo);
        l->setContentsMargins(0, 0, 4, 0);
        l->setSpacing(2);
        schede->setCornerWidget(angolo, corner);
    }
    return static_cast<QHBoxLayout*>(angolo->layout());
}

} // namespace

void TRibbon::AggiungiAngolo(QWidget* widget) {
    if (auto* b = qobject_cast<QToolButton*>(widget))
        if (const int freccia = LarghezzaFreccia(*b)) b->setMinimumWidth(b->sizeHint().width() + freccia);
    // In the row of the tabs, so that the pages below have the window's whole
    // width for their groups; the corner stays shown while every tab is hidden.
    QHBoxLayout* angolo = Angolo(m_tab, Qt::TopLeftCorner);
    angolo->insertWidget(0, widget, 0, Qt::AlignVCenter);
    static_cast<TBarraSchede*>(m_tab->tabBar())->SetAltezzaMinima(angolo->sizeHint().height());
}

void TRibbon::AggiungiAngoloDestro(QWidget* widget) {
    QHBoxLayout* angolo = Angolo(m_tab, Qt::TopRightCorner);
    angolo->addWidget(widget, 0, Qt::AlignVCenter);
    static_cast<TBarraSchede*>(m_tab->tabBar())->SetAltezzaMinima(angolo->sizeHint().height());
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
