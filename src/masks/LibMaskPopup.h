#pragma once
// The two popups a mask window shares among its fields: the option list of
// the list fields (13, 14, 15, 23) and the calendar of the date fields
// (7, 11, 50). Each remembers the field it was opened for.

#include <QCalendarWidget>
#include <QFrame>
#include <QTreeWidget>

class TMaskObj;

// The option list: one row per option (value, description).
class TMaskTreeList : public QFrame {
    Q_OBJECT
public:
    explicit TMaskTreeList(QWidget* parent = nullptr);
    // Fills the list from the field's options and opens it below the editor,
    // on the row of the field's value (case ignored) or the first one.
    void Apri(TMaskObj& campo, QWidget& editor);
    QTreeWidget* Lista() const { return m_lista; }
    TMaskObj* Campo() const { return m_campo; }

protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;
    void hideEvent(QHideEvent* e) override;

private:
    void Scegli(QTreeWidgetItem* riga);
    QTreeWidget* m_lista;
    TMaskObj* m_campo = nullptr;
};

// The calendar: a double click or Enter writes the date into the field.
class TMaskDateNavigator : public QFrame {
    Q_OBJECT
public:
    explicit TMaskDateNavigator(QWidget* parent = nullptr);
    void Apri(TMaskObj& campo, QWidget& editor);
    QCalendarWidget* Calendario() const { return m_calendario; }
    TMaskObj* Campo() const { return m_campo; }

protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;
    void hideEvent(QHideEvent* e) override;

private:
    void Scegli(const QDate& data);
    QCalendarWidget* m_calendario;
    TMaskObj* m_campo = nullptr;
};

// The pair, as the mask window keeps it.
class TMaskPopups {
public:
    explicit TMaskPopups(QWidget* finestra = nullptr);
    ~TMaskPopups();
    TMaskPopups(const TMaskPopups&) = delete;
    TMaskPopups& operator=(const TMaskPopups&) = delete;
    TMaskTreeList* MaskTreeList() const { return m_lista; }
    TMaskDateNavigator* MaskDateNavigator() const { return m_calendario; }
    // Opens the popup of the field's type under the editor.
    void Apri(TMaskObj& campo, QWidget& editor);

private:
    TMaskTreeList* m_lista;
    TMaskDateNavigator* m_calendario;
    bool m_proprie; // without a window the pair owns its popups
};
