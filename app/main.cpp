// Entry point of the VAT return program: makes sure there is a graphical
// session, then runs the program (ProgrammaIva.h).

#include "ProgrammaIva.h"

#include <QApplication>

#include <cstdio>

namespace {

// Qt, started without a display, aborts with a message about reinstalling
// the application, which sends the user the wrong way. The platform is
// looked at before Qt is: a session with neither an X11 nor a Wayland
// display and no platform chosen by hand (QT_QPA_PLATFORM or "-platform")
// ends here with a message that says what is missing.
bool IsSessioneGraficaDisponibile(int argc, char* argv[]) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    for (const char* variabile : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(variabile)) return true;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "-platform") == 0) return true;
    return false;
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return true;
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    if (!IsSessioneGraficaDisponibile(argc, argv)) {
        fputs("Dichiarazione IVA - 2025: il programma ha bisogno di una sessione grafica, ma non ne trova "
              "nessuna (le variabili DISPLAY e WAYLAND_DISPLAY sono vuote).\n"
              "Avviarlo dal desktop, o da un terminale aperto nel desktop.\n",
              stderr);
        return 2;
    }
    QApplication app(argc, argv);
    EseguiProgrammaIva();
    return 0;
}
