/*
 * Runs a test body in a forked child that has its own small tmpfs, and brings its answer back
 * through a pipe. RiempiDisco is meant to be called from within that body, as outside it the real
 * disk would be filled.
 */
#include "support/DiscoPienoProva.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

QByteArray InDiscoPiccolo(const QString& cartella, const char* dimensione,
                          const std::function<QByteArray()>& corpo) {
    if (::geteuid() != 0) return "serve l'utente root per montare un disco di prova";
    int canale[2];
    if (::pipe(canale) != 0) return "pipe non riuscita";
    const pid_t figlio = ::fork();
    if (figlio < 0) {
        ::close(canale[0]);
        ::close(canale[1]);
        return "fork non riuscita";
    }
    if (figlio == 0) {
        ::close(canale[0]);
        QByteArray esito;
        const QByteArray punto = QFile::encodeName(cartella);
        const QByteArray opzioni = QByteArray("size=") + dimensione;
        // The order matters: the new namespace comes first, then its mounts are made private, so
        // that the tmpfs is not propagated back to the parent's namespace. A folder that already
        // exists is accepted.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            (::mkdir(punto.constData(), 0700) != 0 && errno != EEXIST) ||
            ::mount("tmpfs", punto.constData(), "tmpfs", 0, opzioni.constData()) != 0) {
            esito = "montaggio non riuscito";
        } else {
            esito = corpo();
        }
        // A pipe write may take only part of the data, so the rest is sent in further rounds.
        for (qsizetype fatto = 0; fatto < esito.size();) {
            const ssize_t n = ::write(canale[1], esito.constData() + fatto, size_t(esito.size() - fatto));
            if (n <= 0) break;
            fatto += n;
        }
        // No destructor of the test's objects runs twice.
        ::_exit(0);
    }
    ::close(canale[1]);
    // Reading goes on until the child's end closes, and only then is the child waited for: an
    // answer larger than the pipe's buffer would otherwise block both processes.
    QByteArray esito;
    char blocco[4096];
    for (ssize_t n; (n = ::read(canale[0], blocco, sizeof blocco)) > 0;)
        esito.append(blocco, n);
    ::close(canale[0]);
    int stato = 0;
    ::waitpid(figlio, &stato, 0);
    if (esito.isEmpty()) return "il processo di prova è terminato senza risposta";
    return esito;
}

void RiempiDisco(const QString& cartella) {
    const QByteArray nome = QFile::encodeName(cartella + QStringLiteral("/riempimento"));
    const int fd = ::open(nome.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const QByteArray blocco(4096, 'r');
    while (::write(fd, blocco.constData(), size_t(blocco.size())) > 0) {
    }
    // The last bytes of a page the big writes left.
    while (::write(fd, "r", 1) > 0) {
    }
    ::close(fd);
}
