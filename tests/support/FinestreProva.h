#pragma once
// Windows and their controls found as the GUI tests find them: by object
// name, never by class, position or caption, so that a window can be rebuilt
// without rewriting its tests.

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Every visible top-level window of that object name.
inline QWidgetList FinestreVisibili(const QString& nome) {
    QWidgetList l;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == nome) l << w;
    return l;
}

// The first visible top-level window of that object name, or nullptr.
inline QWidget* FinestraVisibile(const QString& nome) {
    const QWidgetList l = FinestreVisibili(nome);
    return l.isEmpty() ? nullptr : l.first();
}

// The first visible top-level window of that object name as a T (for the
// state it keeps besides its controls), or nullptr.
template <class T> T* FinestraVisibile(const QString& nome) {
    return qobject_cast<T*>(FinestraVisibile(nome));
}

// The active modal window when it is visible and has that object name, or nullptr.
inline QWidget* ModaleVisibile(const QString& nome) {
    QWidget* w = QApplication::activeModalWidget();
    return w && w->isVisible() && w->objectName() == nome ? w : nullptr;
}

// The active modal window when it has that object name, as a T (shown or
// not: the caller tells what it waits for), or nullptr.
template <class T> T* Modale(const QString& nome) {
    QWidget* w = QApplication::activeModalWidget();
    return w && w->objectName() == nome ? dynamic_cast<T*>(w) : nullptr;
}

// The control of that object name and kind inside finestra. When there is
// none the test fails and the answer is nullptr.
template <class T> T* Controllo(const QObject* finestra, const QString& nome) {
    T* c = finestra ? finestra->findChild<T*>(nome) : nullptr;
    EXPECT_NE(c, nullptr) << "controllo non trovato: " << nome.toStdString();
    return c;
}

// The same inside a window the test owns.
template <class T, class F> T* Controllo(const std::unique_ptr<F>& finestra, const QString& nome) {
    return Controllo<T>(finestra.get(), nome);
}

// Watches for a top-level window of that object name being shown (once) and
// then runs the action from the event loop: a modal window of the code under
// test runs its own loop, where the action drives it as a user would. The
// watch lasts as long as the object returned; Mostrate counts the showings.
class TOsservaMostra : public QObject {
public:
    TOsservaMostra(const QString& nome, std::function<void(QWidget*)> azione)
        : m_nome(nome), m_azione(std::move(azione)) {
        qApp->installEventFilter(this);
    }
    ~TOsservaMostra() override {
        if (qApp) qApp->removeEventFilter(this);
    }
    int Mostrate = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        if (!w->isWindow() || w->objectName() != m_nome) return false;
        ++Mostrate;
        if (!m_azione) return false;
        auto azione = std::move(m_azione);
        m_azione = nullptr;
        QTimer::singleShot(0, w, [azione = std::move(azione), f = QPointer<QWidget>(w)] {
            if (f) azione(f);
        });
        return false;
    }

private:
    QString m_nome;
    std::function<void(QWidget*)> m_azione;
};

inline std::unique_ptr<TOsservaMostra> QuandoMostrata(const QString& nome,
                                                      std::function<void(QWidget*)> azione = {}) {
    return std::make_unique<TOsservaMostra>(nome, std::move(azione));
}
