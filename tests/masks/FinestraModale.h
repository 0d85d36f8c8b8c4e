#pragma once
// Driving a modal window from a test: the action runs on the window as soon
// as it is shown, while the call that opened it waits in its own loop.

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

inline void QuandoAperta(std::function<void(QWidget*)> azione) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, azione] {
        QWidget* modale = QApplication::activeModalWidget();
        if (!modale || !modale->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        azione(modale);
    });
    timer->start();
}

// The same for the first shown window of that object name, as a T: a window
// already modal when the watch starts (the mask itself, when it runs modal)
// is not it.
template <typename T> void QuandoApertaLa(const QString& nome, std::function<void(T*)> azione) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, nome, azione] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* finestra = qobject_cast<T*>(w);
            if (!finestra || !finestra->isVisible() || finestra->objectName() != nome) continue;
            timer->stop();
            timer->deleteLater();
            azione(finestra);
            return;
        }
    });
    timer->start();
}
