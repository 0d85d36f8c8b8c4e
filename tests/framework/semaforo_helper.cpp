// A second process that contends for the installation's semaphore.
//   semaforo_helper <semaphore file> tieni    take it at once and hold it until killed
//   semaforo_helper <semaphore file> attendi  try every 50 ms, then hold it until killed
// Prints "PRESO" when it holds the semaphore; gives up after 30 s in any case.

#include "framework/LibConfigurazione.h"
#include "framework/LibPrgConf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    PrgConf.FileSemaforo.NomeFile = QString::fromLocal8Bit(argv[1]);
    const bool attendi = QByteArray(argv[2]) == "attendi";
    QElapsedTimer t;
    t.start();
    bool preso = ApriFileSemaforo();
    while (!preso && attendi && t.elapsed() < 30000) {
        QThread::msleep(50);
        preso = ApriFileSemaforo();
    }
    if (!preso) {
        std::puts("LIBERO");
        return 1;
    }
    std::puts("PRESO");
    std::fflush(stdout);
    while (t.elapsed() < 30000)
        QThread::msleep(50);
    RilasciaSemaforo();
    return 0;
}
