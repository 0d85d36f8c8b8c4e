#pragma once
// The window's thread waiting for a server's answer keeps its windows
// painting: between short looks at the connection it lets the windows
// repaint, answer the system's window manager and follow a resize, so that a
// wait of seconds is not taken for a frozen program.
//
// Nothing else of the program may run in the middle of a statement: the
// user's input, the timers and the sockets wait for the answer, as they did
// while the connection held the thread; a window's close, the program's own
// events and the calls it queued through Rinvia are put back in the queue and
// run after the wait, in their order. Calls queued in any other way run when
// the windows repaint: the program queues its own through Rinvia.

#include <QObject>

#include <functional>

namespace FinestreInAttesa {

// Whether a wait here may let the windows repaint: on the window's thread,
// inside its event loop (before the first window and after the last, what is
// queued waits for that loop, as the code that queued it expects), not
// already inside such a wait, and not while a window paints.
bool Consentita();

// Whether the window's thread is inside such a wait now.
bool InCorso();

// While it lives, the window's thread waits with its windows repainting
// (Ridisegna): what must not run under the statement is held back. Made only
// where Consentita() is true.
class TDurante {
public:
    TDurante();
    ~TDurante();
    TDurante(const TDurante&) = delete;
    TDurante& operator=(const TDurante&) = delete;

    // Lets the windows do what is pending for them, and nothing else.
    void Ridisegna();

private:
    QObject* m_filtro;
};

// Runs azione on contesto's thread once control is back in its event loop,
// as a queued call would, but never inside a wait for a server's answer: it
// is queued again until that wait ends. Nothing runs once contesto is gone.
void Rinvia(QObject* contesto, std::function<void()> azione);

} // namespace FinestreInAttesa
