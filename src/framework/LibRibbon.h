#pragma once
// The ribbon of the program's windows: tabs, groups of buttons and sub-menus.
// Every item carries a command id, a tag, a hint and a description (a link for
// the items that open one); a chosen item calls the ribbon's command handler
// with its id and tag, which the owner turns into event 80.

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QTabWidget;
class QHBoxLayout;
class QToolButton;
class QMenu;
class QAction;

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
    bool Selezionato() const;
    void SetSelezionato(bool selezionato);
};

class TRibbonGroup : public QWidget {
    Q_OBJECT
public:
    TRibbonGroup(const QString& caption, QWidget* parent);
    const QString& Caption() const { return m_caption; }
    QHBoxLayout* Righe() const { return m_righe; }

private:
    QString m_caption;
    QHBoxLayout* m_righe;
};

class TRibbonTab : public QWidget {
    Q_OBJECT
public:
    TRibbonTab(const QString& caption, QWidget* parent);
    const QString& Caption() const { return m_caption; }
    TRibbonGroup* GetGroup(const QString& caption) const;
    std::vector<TRibbonGroup*> Groups() const { return m_groups; }
    TRibbonGroup* AddGroup(const QString& caption);

private:
    QString m_caption;
    QHBoxLayout* m_layout;
    std::vector<TRibbonGroup*> m_groups;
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
    // The item with that id, or nullptr.
    TBarItem* GetBarItemById(int id) const;
    // Runs the command of the item with that id, as a click does; false when there is none.
    bool EseguiItem(int id);

    std::vector<TRibbonTab*> Tabs() const { return m_tabs; }

private:
    TBarItem* NuovoItem(int id, const QString& caption, const QString& hint, int tag);
    void Scelto(TBarItem* item);

    QTabWidget* m_tab;
    std::vector<TRibbonTab*> m_tabs;
    std::vector<TBarItem*> m_items;
    TComando m_comando;
};
