#include "framework/LibIstanzaLocale.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool IndirizzoDi(const QByteArray& percorso, sockaddr_un& indirizzo) {
    std::memset(&indirizzo, 0, sizeof indirizzo);
    indirizzo.sun_family = AF_UNIX;
    if (percorso.isEmpty() || size_t(percorso.size()) >= sizeof indirizzo.sun_path) return false;
    std::memcpy(indirizzo.sun_path, percorso.constData(), size_t(percorso.size()));
    return true;
}

// Waits for the event on the descriptor for at most ms milliseconds.
bool Attendi(int fd, short evento, int ms) {
    pollfd p{fd, evento, 0};
    QElapsedTimer t;
    t.start();
    for (;;) {
        const int resto = ms - int(t.elapsed());
        if (resto < 0) return false;
        const int n = ::poll(&p, 1, resto);
        if (n > 0) return true;
        if (n == 0 || errno != EINTR) return false;
    }
}

// One connection of a new start: its lines are read as they come.
class TConnessione : public QObject {
public:
    TConnessione(int fd, const std::function<void()>& attiva, QObject* padre)
        : QObject(padre), m_fd(fd), m_attiva(attiva), m_notifica(fd, QSocketNotifier::Read) {
        QObject::connect(&m_notifica, &QSocketNotifier::activated, this, [this] { Leggi(); });
    }
    ~TConnessione() override { ::close(m_fd); }

private:
    void Leggi() {
        char blocco[256];
        for (;;) {
            const ssize_t n = ::recv(m_fd, blocco, sizeof blocco, 0);
            if (n > 0) {
                m_ricevuto.append(blocco, n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            // The other side has gone (or the socket failed): nothing more to answer.
            Chiudi();
            return;
        }
        // A line longer than any request is not one of ours.
        if (m_ricevuto.size() > 4096) {
            Chiudi();
            return;
        }
        qsizetype fine;
        while ((fine = m_ricevuto.indexOf('\n')) >= 0) {
            const QByteArray riga = m_ricevuto.left(fine).trimmed();
            m_ricevuto.remove(0, fine + 1);
            if (riga == "ATTIVA") {
                if (m_attiva) m_attiva();
                static const char ok[] = "OK\n";
                ::send(m_fd, ok, sizeof ok - 1, MSG_NOSIGNAL);
            }
        }
    }
    void Chiudi() {
        m_notifica.setEnabled(false);
        deleteLater();
    }

    int m_fd;
    std::function<void()> m_attiva;
    QSocketNotifier m_notifica;
    QByteArray m_ricevuto;
};

} // namespace

TServerIstanzaLocale::TServerIstanzaLocale(std::function<void()> attiva) : m_attiva(std::move(attiva)) {
}

TServerIstanzaLocale::~TServerIstanzaLocale() {
    m_notifica.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        // The name is free again for the next start.
        QFile::remove(m_percorso);
    }
}

QString TServerIstanzaLocale::Percorso(const QString& nome) {
    return QDir::cleanPath(QDir::tempPath()) + QLatin1Char('/') + nome;
}

void TServerIstanzaLocale::Rimuovi(const QString& nome) {
    QFile::remove(Percorso(nome));
}

bool TServerIstanzaLocale::Ascolta(const QString& nome) {
    if (m_fd >= 0) return false;
    const QString percorso = Percorso(nome);
    // The socket is made in a folder only this user can enter and given its
    // name by a hard link, which fails when the name is taken: nobody else
    // can reach it before its permissions are set, and a running instance's
    // socket is never replaced.
    QByteArray modello =
        QFile::encodeName(QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/.istanza-XXXXXX"));
    if (!::mkdtemp(modello.data())) return false;
    const QByteArray provvisorio = modello + "/s";
    const QByteArray definitivo = QFile::encodeName(percorso);
    sockaddr_un indirizzo, prova;
    // The final name must fit a socket address too, or nobody could connect to it.
    bool ok = IndirizzoDi(definitivo, prova) && IndirizzoDi(provvisorio, indirizzo);
    const int fd = ok ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0) : -1;
    ok = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&indirizzo), sizeof indirizzo) == 0 &&
         ::chmod(provvisorio.constData(), S_IRWXU) == 0 && ::listen(fd, 50) == 0 &&
         ::link(provvisorio.constData(), definitivo.constData()) == 0;
    ::unlink(provvisorio.constData());
    ::rmdir(modello.constData());
    if (!ok) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    m_fd = fd;
    m_percorso = percorso;
    m_notifica = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifica.get(), &QSocketNotifier::activated, this, [this] { Accetta(); });
    return true;
}

void TServerIstanzaLocale::Accetta() {
    for (;;) {
        const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (c >= 0) {
            new TConnessione(c, m_attiva, this);
            continue;
        }
        if (errno == EINTR) continue;
        return;
    }
}

bool ChiediAttivazioneIstanza(const QString& nome, int risposta) {
    sockaddr_un indirizzo;
    if (!IndirizzoDi(QFile::encodeName(TServerIstanzaLocale::Percorso(nome)), indirizzo)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A full queue of the running instance is waited on for up to a second;
    // a missing file or one nobody listens on answers at once.
    QElapsedTimer t;
    t.start();
    bool connesso = false;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&indirizzo), sizeof indirizzo) == 0) {
            connesso = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN || t.elapsed() > 1000) break;
        ::usleep(10000);
    }
    if (!connesso) {
        ::close(fd);
        return false;
    }
    static const char richiesta[] = "ATTIVA\n";
    if (Attendi(fd, POLLOUT, 1000)) ::send(fd, richiesta, sizeof richiesta - 1, MSG_NOSIGNAL);
    // The answer only tells that the window came forward; its absence changes nothing.
    if (Attendi(fd, POLLIN, risposta)) {
        char buffer[16];
        while (::recv(fd, buffer, sizeof buffer, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(fd);
    return true;
}
