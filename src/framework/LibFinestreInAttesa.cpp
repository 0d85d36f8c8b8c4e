#include "framework/LibFinestreInAttesa.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>

namespace FinestreInAttesa {

namespace {

// The waits in progress on the window's thread (that thread only).
int Attese = 0;

// Held back and queued again, to run after the wait in their order: a
// window's close, focus and activation (a field that loses the focus checks
// and computes what it holds), and the program's own events. Everything else
// passes: what the windows need to paint, lay out and follow the window
// manager, and the queued calls, which cannot be put back (the program
// queues its own through Rinvia).
bool RinviataDurante(QEvent::Type tipo) {
    switch (tipo) {
    case QEvent::Close:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::FocusAboutToChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ActivationChange:
        return true;
    default:
        return tipo >= QEvent::User && tipo <= QEvent::MaxUser;
    }
}

class TFiltroAttesa final : public QObject {
protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override {
        const QEvent::Type tipo = evento->type();
        if (Attese == 0 || !RinviataDurante(tipo)) return QObject::eventFilter(oggetto, evento);
        evento->ignore();
        // A window's close is asked again once the wait ends: a close event
        // queued for a window would reach its handler without closing it.
        if (auto* finestra = qobject_cast<QWidget*>(oggetto); finestra && tipo == QEvent::Close) {
            Rinvia(finestra, [p = QPointer<QWidget>(finestra)] {
                if (p) p->close();
            });
            return true;
        }
        // A copy goes to the back of the queue; the event itself is spent.
        if (QEvent* copia = evento->clone()) QCoreApplication::postEvent(oggetto, copia);
        return true;
    }
};

bool FinestraInPittura() {
    for (const QWidget* w : QApplication::allWidgets())
        if (w->testAttribute(Qt::WA_WState_InPaintEvent)) return true;
    return false;
}

} // namespace

bool Consentita() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || Attese > 0) return false;
    if (QThread::currentThread()->loopLevel() == 0) return false;
    return !qobject_cast<const QApplication*>(app) || !FinestraInPittura();
}

bool InCorso() {
    const QCoreApplication* app = QCoreApplication::instance();
    return Attese > 0 && app && QThread::currentThread() == app->thread();
}

TDurante::TDurante() : m_filtro(new TFiltroAttesa) {
    ++Attese;
    QCoreApplication::instance()->installEventFilter(m_filtro);
}

TDurante::~TDurante() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(m_filtro);
    delete m_filtro;
    --Attese;
}

void TDurante::Ridisegna() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
}

void Rinvia(QObject* contesto, std::function<void()> azione) {
    if (!contesto) return;
    QMetaObject::invokeMethod(
        contesto,
        [contesto, azione = std::move(azione)]() mutable {
            if (InCorso())
                Rinvia(contesto, std::move(azione));
            else
                azione();
        },
        Qt::QueuedConnection);
}

} // namespace FinestreInAttesa
