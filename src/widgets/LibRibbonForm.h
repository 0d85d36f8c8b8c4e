#pragma once
// The base of the windows that carry a ribbon of their own over their
// content (the browse grid, the batch runner, the long-message viewer, and
// the mask and main windows to come): the ribbon is the first row of the
// window's column, and each of its buttons runs a command of the window,
// registered by id when the window builds its ribbon.

#include <QDialog>
#include <QString>

#include <functional>
#include <unordered_map>

class QVBoxLayout;
class TBarItem;
class TRibbon;
class TRibbonGroup;

class TRibbonForm : public QDialog {
    Q_OBJECT
public:
    explicit TRibbonForm(QWidget* parent = nullptr);

    TRibbon* Ribbon;

    // Runs the command with that id, as a click on its button does; false
    // when the window has no such command.
    bool Comando(int id);

protected:
    // The window's column: the ribbon first, then what the window adds.
    QVBoxLayout* Colonna() const { return m_colonna; }
    // A button of the group that runs azione; the button gets the object name
    // by which tests and skins find it. The ribbon owns the item.
    TBarItem* AggiungiComando(TRibbonGroup* gruppo, const QString& caption, int id,
                              const QString& nomeOggetto, std::function<void()> azione, bool grande = false,
                              const QString& hint = QString());

private:
    QVBoxLayout* m_colonna;
    std::unordered_map<int, std::function<void()>> m_comandi;
};
