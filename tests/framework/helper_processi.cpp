// A small program the tests start as a real second process: it holds a lock
// on a file, ends with a given code, sleeps, records its arguments, or
// appends error-log entries at the same time as another copy of itself.

#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const QString modo = a.value(1);
    if (modo == u"blocca" && a.size() >= 4) {
        // Holds an exclusive lock on the file for the given milliseconds or,
        // given "rilascio", until its standard input ends: a test that must
        // see the lock held whatever the machine's load releases it itself.
        const int fd = ::open(QFile::encodeName(a.at(2)).constData(), O_RDWR | O_CREAT, 0666);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return 2;
        std::printf("pronto\n");
        std::fflush(stdout);
        if (a.at(3) == u"rilascio") {
            char buf[64];
            while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
            }
        } else {
            QThread::msleep(a.at(3).toULong());
        }
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return 0;
    }
    if (modo == u"esci") return a.value(2).toInt();
    if (modo == u"dormi") {
        QThread::msleep(a.value(2).toULong());
        return 0;
    }
    if (modo == u"registra" && a.size() >= 3) {
        QFile f(a.at(2));
        if (!f.open(QIODevice::WriteOnly)) return 2;
        f.write(a.mid(3).join(u'\n').toUtf8());
        f.write("\n");
        f.write(QFile::encodeName(QDir::currentPath()));
        return 0;
    }
    if (modo == u"log" && a.size() >= 5) {
        InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
        FrameworkAvviato = true;
        PrgConf.NomeFileLogEccezioni = a.at(2);
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        const int n = a.at(3).toInt();
        for (int i = 0; i < n; ++i) {
            try {
                GeneraEccezione(a.at(4) + QStringLiteral(" voce ") + QString::number(i),
                                QStringLiteral("Helper"));
            } catch (...) {
                SegnalaEccezioneRighe(QStringLiteral("Helper"), {a.at(4) + QStringLiteral(" riga 1"),
                                                                 a.at(4) + QStringLiteral(" riga 2")});
            }
        }
        return 0;
    }
    return 1;
}
