// Entry point of the VAT return program: makes sure there is a graphical
// session, then runs the program (ProgrammaIva.h).

#include "ProgrammaIva.h"

#include "framework/LibApplicazione.h"

#include <QApplication>

#include <cstdint>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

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

// The start fills some tens of megabytes of heap in small steps (the
// definitions, the database's pages, the windows' backing stores), and each
// 4 KB page first touched costs the kernel a fault. The heap is made to start
// in the state glibc itself settles in after its first large free (buffers up
// to 32 MB served from the heap and reused, the top kept up to 64 MB) and its
// first 8 MB, which every start fills, are asked for in transparent huge
// pages where the system grants them on request: one fault per 2 MB instead
// of 512. A longer stretch would save little more and, since a huge page is
// resident whole, cost memory. Where huge pages are refused or absent nothing
// changes but the settings.
void PreparaHeap() {
#if defined(__GLIBC__)
    constexpr int kSogliaMappa = 32 << 20;
    constexpr int kPrimoTratto = 8 << 20;
    constexpr uintptr_t kPaginaGrande = 2u << 20;
    mallopt(M_MMAP_THRESHOLD, kSogliaMappa);
    mallopt(M_TRIM_THRESHOLD, 2 * kSogliaMappa);
    mallopt(M_TOP_PAD, kPrimoTratto);
    // The first allocation past the current top grows the heap by the pad;
    // the huge-page request covers that stretch from its first 2 MB boundary.
    void* primo = malloc(1 << 20);
    if (!primo) return;
    const uintptr_t inizio = (uintptr_t(primo) + kPaginaGrande - 1) & ~(kPaginaGrande - 1);
    const uintptr_t fine = uintptr_t(sbrk(0)) & ~(kPaginaGrande - 1);
    free(primo);
    if (fine > inizio) madvise(reinterpret_cast<void*>(inizio), fine - inizio, MADV_HUGEPAGE);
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
    PreparaHeap();
    QApplication app(argc, argv);
    EseguiProgrammaIva();
    return CodiceUscitaApplicazione();
}
