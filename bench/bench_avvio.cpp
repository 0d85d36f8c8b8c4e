// Start-up of the real program to its main loop on SQLite with all the
// shipped definitions, timed as a whole process (start, database, definitions,
// tables, main window, loop entered, shutdown), with its peak resident memory:
//   primo avvio:   a new, empty installation folder each time (database
//                  created, definitions stored, tables created);
//   secondo avvio: the same installation started again (everything verified).
// Floor: a bare Qt window (bench_avvio_finestra) started the same way, on the
// same screen, closed as soon as its loop runs. The runs of the program and
// of the floor alternate; each figure is the best of kGiri.
// Target for the second start: at most twice the floor and 45 MiB.
// With "x11" both run on the X server of DISPLAY (xcb), as an office's
// workstation does; otherwise on the offscreen screen.
//   bench_avvio [giri] [x11]

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct TMisura {
    bool Ok = false;
    double Secondi = 0;
    double MiB = 0;
};

double Adesso() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the executable once on the installation root, its output into a file
// of the root; not Ok when it did not reach its main loop.
bool gSuX11 = false;

TMisura Avvia(const char* eseguibile, const QString& radice) {
    TMisura m;
    const QString schermo = radice + QStringLiteral("/schermo.json");
    if (!QFile::exists(schermo)) {
        QFile f(schermo);
        if (!f.open(QIODevice::WriteOnly)) return m;
        f.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96}]})");
    }
    const QByteArray uscita = (radice + QStringLiteral("/uscita.txt")).toLocal8Bit();
    std::vector<QByteArray> variabili;
    for (char** e = environ; *e; ++e) {
        const QByteArray v(*e);
        if (v.startsWith("IVA_ROOT=") || v.startsWith("TMPDIR=") || v.startsWith("QT_QPA_PLATFORM=") ||
            v.startsWith("IVA_ESCI_DOPO_AVVIO="))
            continue;
        variabili.push_back(v);
    }
    variabili.push_back("IVA_ROOT=" + radice.toLocal8Bit());
    variabili.push_back("TMPDIR=" + radice.toLocal8Bit());
    variabili.push_back("IVA_ESCI_DOPO_AVVIO=1");
    variabili.push_back(gSuX11 ? QByteArray("QT_QPA_PLATFORM=xcb")
                               : "QT_QPA_PLATFORM=offscreen:configfile=" + schermo.toLocal8Bit());
    std::vector<char*> env;
    for (QByteArray& v : variabili)
        env.push_back(v.data());
    env.push_back(nullptr);
    QByteArray programma(eseguibile);
    char* argv[] = {programma.data(), nullptr};

    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_addopen(&azioni, 1, uscita.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&azioni, 1, 2);
    const double inizio = Adesso();
    pid_t pid = 0;
    const int errore = posix_spawn(&pid, eseguibile, &azioni, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&azioni);
    if (errore != 0) return m;
    int stato = 0;
    rusage uso{};
    if (wait4(pid, &stato, 0, &uso) != pid) return m;
    m.Secondi = Adesso() - inizio;
    m.MiB = double(uso.ru_maxrss) / 1024.0;
    QFile f(QString::fromLocal8Bit(uscita));
    m.Ok = f.open(QIODevice::ReadOnly) && f.readAll().contains("IVA: ciclo principale avviato");
    return m;
}

void Riga(const char* cosa, const TMisura& p, const TMisura& f) {
    std::printf("%-14s %8.3f s %8.1f MiB   pavimento %8.3f s %8.1f MiB   rapporto %5.2fx tempo %5.2fx "
                "memoria\n",
                cosa, p.Secondi, p.MiB, f.Secondi, f.MiB, p.Secondi / f.Secondi, p.MiB / f.MiB);
    std::fflush(stdout);
}

void Migliore(TMisura& migliore, const TMisura& m) {
    if (!migliore.Ok || m.Secondi < migliore.Secondi) migliore.Secondi = m.Secondi;
    if (!migliore.Ok || m.MiB < migliore.MiB) migliore.MiB = m.MiB;
    migliore.Ok = true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int giri = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    gSuX11 = argc > 2 && QByteArray(argv[2]) == "x11";
    if (gSuX11 && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "x11: DISPLAY non impostato (avviare sotto un server X, per esempio xvfb-run)\n");
        return 1;
    }
    TMisura primoP, primoF, secondoP, secondoF;
    for (int g = 0; g < giri; ++g) {
        QTemporaryDir radice, vuota;
        const TMisura p = Avvia(IVA_ESEGUIBILE, radice.path());
        const TMisura f = Avvia(IVA_FINESTRA, vuota.path());
        if (!p.Ok || !f.Ok) {
            std::fprintf(stderr, "%s non ha raggiunto il ciclo principale\n",
                         p.Ok ? "la finestra" : "il programma");
            return 1;
        }
        Migliore(primoP, p);
        Migliore(primoF, f);
    }
    QTemporaryDir radice, vuota;
    if (!Avvia(IVA_ESEGUIBILE, radice.path()).Ok || !Avvia(IVA_FINESTRA, vuota.path()).Ok) {
        std::fprintf(stderr, "il primo avvio non ha raggiunto il ciclo principale\n");
        return 1;
    }
    for (int g = 0; g < giri; ++g) {
        const TMisura p = Avvia(IVA_ESEGUIBILE, radice.path());
        const TMisura f = Avvia(IVA_FINESTRA, vuota.path());
        if (!p.Ok || !f.Ok) {
            std::fprintf(stderr, "%s non ha raggiunto il ciclo principale\n",
                         p.Ok ? "la finestra" : "il programma");
            return 1;
        }
        Migliore(secondoP, p);
        Migliore(secondoF, f);
    }
    std::printf("migliore di %d giri alternati, programma e finestra Qt nuda, %s\n", giri,
                gSuX11 ? "server X (xcb)" : "schermo offscreen");
    Riga("primo avvio", primoP, primoF);
    Riga("secondo avvio", secondoP, secondoF);
    std::printf("obiettivo secondo avvio (al piu' 2x e 45 MiB): %s\n",
                secondoP.Secondi <= 2 * secondoF.Secondi && secondoP.MiB <= 45 ? "raggiunto"
                                                                               : "NON raggiunto");
    return 0;
}
