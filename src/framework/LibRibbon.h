#pragma once
// The ribbon of the program's windows: tabs, groups of buttons and sub-menus.
// Every item carries a command id, a tag, a hint and a description (a link for
// the items that open one); a chosen item calls the ribbon's command handler
// with its id and tag, which the owner turns into event 80.

#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QTabWidget;
class QHBoxLayout;
class QToolButton;
class QMenu;
class QAction;
class QLabel;

class TRibbonGroup;
class TRibbonTab;

// One command of the ribbon: a button of a group or an entry of a sub-menu.
class TBarItem {
public:
    int Id = 0;
    int Tag = 0;
    QString Caption;
    QString Hint;
    QString Descrizione; // the link that ApriLinkBarItem opens
    bool SubMenu = false;
    QToolButton* Bottone = nullptr; // the item's button, when it is one
    QAction* Azione = nullptr;      // the item's menu entry, when it is one
    QMenu* Menu = nullptr;          // the sub-menu of a sub-item
    int ImageIndex = -1;
    bool Grande = false;          // a large button (glyph above or beside the caption)
    bool InizioGruppo = false;    // a separator stands before the item
    TBarItem* Padre = nullptr;    // the sub-menu holding the entry, when it is one
    std::vector<TBarItem*> Figli; // the entries of a sub-menu, in order
    bool Selezionato() const;
    void SetSelezionato(bool selezionato);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // Always shown (true) or never shown (false), whatever its group does.
    bool Visibile() const { return m_visibile; }
    void SetVisibile(bool visibile);
    // Caption and image together when both are given, the plain style otherwise.
    bool ConImmagine() const { return !Caption.isEmpty() && ImageIndex != -1; }

private:
    bool m_enabled = true;
    bool m_visibile = true;
};

class TRibbonGroup : public QWidget {
    Q_OBJECT
public:
    TRibbonGroup(const QString& caption, QWidget* parent);
    const QString& Caption() const { return m_caption; }
    QHBoxLayout* Righe() const { return m_righe; }
    // The items of the group in order (sub-menu entries are in their sub-item).
    const std::vector<TBarItem*>& Items() const { return m_items; }
    void AggiungiItem(TBarItem* item) { m_items.push_back(item); }
    void SetCaption(const QString& caption);

private:
    QString m_caption;
    QHBoxLayout* m_righe;
    QLabel* m_etichetta;
    std::vector<TBarItem*> m_items;
};

// One page of the ribbon. Its buttons keep the width of their captions; a
// window too narrow for all of its groups scrolls the page sideways rather
// than cutting the captions.
class TRibbonTab : public QScrollArea {
    Q_OBJECT
public:
    TRibbonTab(const QString& caption, QWidget* parent);
    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& caption) { m_caption = caption; }
    TRibbonGroup* GetGroup(const QString& caption) const;
    std::vector<TRibbonGroup*> Groups() const { return m_groups; }
    TRibbonGroup* AddGroup(const QString& caption);
    // A new group even when one with that caption exists already.
    TRibbonGroup* NuovoGroup(const QString& caption);
    // Whether the groups are wider than the page shows, so that it scrolls.
    bool Scorre() const { return m_scorre; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AggiornaScorrimento();

    QString m_caption;
    QHBoxLayout* m_layout;
    std::vector<TRibbonGroup*> m_groups;
    bool m_scorre = false;
};

class TRibbon : public QWidget {
    Q_OBJECT
public:
    using TComando = std::function<void(int id, int tag)>;

    explicit TRibbon(QWidget* parent = nullptr);
    ~TRibbon() override;

    // The handler of chosen items; none: items do nothing.
    void SetComando(TComando comando) { m_comando = std::move(comando); }

    // The tab with that caption (case-insensitive), created at the end when missing.
    TRibbonTab* AddRibbonTab(const QString& caption);
    // The tab with that caption, or nullptr.
    TRibbonTab* GetRibbonTab(const QString& caption) const;
    // The group of the tab with that caption, created when missing.
    TRibbonGroup* AddRibbonGroup(TRibbonTab* tab, const QString& caption);
    // A button of a group; grande gives the large button. The ribbon owns the item.
    TBarItem* AddBarButton(TRibbonGroup* group, const QString& caption, int id, bool grande = false,
                           const QString& hint = QString(), int tag = 0);
    // A drop-down button of a group holding a sub-menu.
    TBarItem* AddBarSubItem(TRibbonGroup* group, const QString& caption, int id);
    // An entry of a sub-menu; the checkable entries of one sub-menu are radio
    // items of one exclusive choice (the chosen skin).
    TBarItem* AddBarSubButton(TBarItem* subItem, const QString& caption, int id, bool checkable = false,
                              const QString& hint = QString());
    // A button or a sub-menu placed by the menu builder: on a group as a large
    // or small button, or as an entry of a sub-menu (subItem), with its image,
    // enabled state and a separator before it when inizioGruppo.
    TBarItem* AddBarItem(TRibbonGroup* group, TBarItem* subItem, const QString& caption, int id, bool subMenu,
                         int imageIndex, bool enabled, bool grande, bool inizioGruppo, const QString& hint);
    // Removes and frees every entry of a sub-menu (nested ones included).
    void SvuotaSubItem(TBarItem* subItem);
    // The item with that id, or nullptr.
    TBarItem* GetBarItemById(int id) const;
    // Every item in the order it was created.
    const std::vector<TBarItem*>& Items() const { return m_items; }
    // Shows or hides a tab and renames it (the caption's letter case included).
    void SetTabVisibile(TRibbonTab* tab, bool visibile);
    bool IsTabVisibile(TRibbonTab* tab) const;
    void SetTabCaption(TRibbonTab* tab, const QString& caption);
    // The tab shown now, or nullptr; choosing one calls the tab handler.
    TRibbonTab* ActiveTab() const;
    void SetActiveTab(TRibbonTab* tab);
    using TCambioTab = std::function<void(TRibbonTab* tab)>;
    void SetCambioTab(TCambioTab cambio) { m_cambioTab = std::move(cambio); }
    // The tab groups shown (true) or folded away while a command runs.
    bool ShowTabGroups() const { return m_showTabGroups; }
    void SetShowTabGroups(bool mostra);
    // The style sheet of the tab captions. It goes on the tab bar alone: on the
    // tab widget it would reach every group and button of every page, and Qt
    // then polishes and measures each of them through the sheet.
    void SetStileLinguette(const QString& stile);
    // Widgets put at the left of the tabs (the application button).
    void AggiungiAngolo(QWidget* widget);
    // Widgets put at the right of the tabs (the help button).
    void AggiungiAngoloDestro(QWidget* widget);
    // Runs the command of the item with that id, as a click does; false when there is none.
    bool EseguiItem(int id);

    std::vector<TRibbonTab*> Tabs() const { return m_tabs; }

private:
    TBarItem* NuovoItem(int id, const QString& caption, const QString& hint, int tag);
    void Scelto(TBarItem* item);

    QTabWidget* m_tab;
    QWidget* m_pagine; // the tab widget's stack of pages
    std::vector<TRibbonTab*> m_tabs;
    std::vector<TBarItem*> m_items;
    TComando m_comando;
    TCambioTab m_cambioTab;
    bool m_showTabGroups = true;
};
