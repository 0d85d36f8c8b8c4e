#include "database/LibDBLimiteRisposta.h"

#include "database/LibDBLibpq.h"

#include <QCoreApplication>
#include <QSqlDriver>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

using TOrologio = std::chrono::steady_clock;

struct TSorvegliata {
    int Socket = -1;
    TOrologio::time_point Scadenza;
    bool Scaduta = false;
};

// One thread watches every guarded call; it sleeps until the nearest bound.
// The guard's owner keeps the connection open while the guard lives, so a
// socket is shut only while it still belongs to that connection.
class TSorvegliante {
public:
    static TSorvegliante& Istanza() {
        // Never destroyed: a guard may end during the process's own exit.
        static TSorvegliante* const s = new TSorvegliante;
        return *s;
    }

    quint64 Aggiungi(int socket, TOrologio::time_point scadenza) {
        const std::lock_guard<std::mutex> blocco(m_mutex);
        if (!m_avviato) {
            std::thread([this] { Sorveglia(); }).detach();
            m_avviato = true;
        }
        const quint64 id = ++m_ultimo;
        m_sorvegliate.emplace(id, TSorvegliata{socket, scadenza, false});
        m_cambio.notify_all();
        return id;
    }

    bool Togli(quint64 id) {
        const std::lock_guard<std::mutex> blocco(m_mutex);
        const auto it = m_sorvegliate.find(id);
        if (it == m_sorvegliate.end()) return false;
        const bool scaduta = it->second.Scaduta;
        m_sorvegliate.erase(it);
        return scaduta;
    }

    bool Scaduta(quint64 id) {
        const std::lock_guard<std::mutex> blocco(m_mutex);
        const auto it = m_sorvegliate.find(id);
        return it != m_sorvegliate.end() && it->second.Scaduta;
    }

private:
    void Sorveglia() {
        std::unique_lock<std::mutex> blocco(m_mutex);
        for (;;) {
            TOrologio::time_point prossima = TOrologio::time_point::max();
            const TOrologio::time_point adesso = TOrologio::now();
            for (auto& [id, s] : m_sorvegliate) {
                if (s.Scaduta) continue;
                if (s.Scadenza <= adesso) {
                    s.Scaduta = true;
                    InterrompiSocket(s.Socket);
                } else {
                    prossima = std::min(prossima, s.Scadenza);
                }
            }
            if (prossima == TOrologio::time_point::max())
                m_cambio.wait(blocco);
            else
                m_cambio.wait_until(blocco, prossima);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cambio;
    std::map<quint64, TSorvegliata> m_sorvegliate;
    quint64 m_ultimo = 0;
    bool m_avviato = false;
};

} // namespace

int SocketConnessione(const QSqlDatabase& db) {
    PGconn* conn = Libpq::ConnessioneDelDriver(db.driver());
    const Libpq::TFunzioni* pq = Libpq::SeCaricata();
    if (!conn || !pq) return -1;
    return pq->PQsocket(conn);
}

bool ConnessioneInAttesa(const QSqlDatabase& db) {
    return Libpq::SeCaricata() && Libpq::RispostaInAttesa(Libpq::ConnessioneDelDriver(db.driver()));
}

void InterrompiSocket(int socket) {
    if (socket < 0) return;
#ifdef _WIN32
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
#else
    ::shutdown(socket, SHUT_RDWR);
#endif
}

std::chrono::milliseconds LimiteRispostaServer() {
    // Bounded calls are short ones (the lock table's, which wait at most
    // 5 seconds on a lock of the server): 15 seconds without their answer is
    // a server or a network gone, not a slow answer, and still short enough
    // for a user to wait. The variable lets a test choose another bound.
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("IVA_LIMITE_RISPOSTA_MS", &ok);
    return std::chrono::milliseconds(ok && ms >= 500 ? ms : 15000);
}

TLimiteRisposta::TLimiteRisposta(const QSqlDatabase& db, std::chrono::milliseconds limite) {
    const int socket = SocketConnessione(db);
    if (socket < 0) return;
    m_id = TSorvegliante::Istanza().Aggiungi(socket, TOrologio::now() + limite);
    // The window waiting on the call waits on a server that may stop
    // answering: it is told within the same time as by any other statement
    // it waits on, not at the end of this bound.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        AttesaServer::AvviaBattito();
        AttesaServer::RegistraSocket(this, socket);
        m_finestra = true;
    }
}

TLimiteRisposta::~TLimiteRisposta() {
    if (m_finestra) {
        AttesaServer::RegistraSocket(this, -1);
        AttesaServer::InterrottaPerSilenzio(this);
    }
    if (m_id) TSorvegliante::Istanza().Togli(m_id);
}

bool TLimiteRisposta::Scaduto() const {
    return m_id && TSorvegliante::Istanza().Scaduta(m_id);
}

namespace AttesaServer {

namespace {

using TOrologio = std::chrono::steady_clock;

// The beat of the window's thread, in milliseconds of the steady clock; 0
// before it starts (a program without an event loop counts as waiting).
std::atomic<qint64> Battito{0};
// The waits for an answer in progress on the window's thread (that thread only).
int BattitoSospeso = 0;

qint64 Adesso() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TOrologio::now().time_since_epoch()).count();
}

// The watch's own look at the server, for when no lease looks (before the
// lock store starts, or without one): on a connection of its own to the
// address of a connection the window waits on, it asks what every
// PostgreSQL server answers at once, before any log-in, with one letter (the
// request for an encrypted session). A server that stopped answering, or a
// network that stalled, leaves it without answer.
struct TSondaPropria {
#ifndef _WIN32
    sockaddr_storage Indirizzo{};
    socklen_t Lunghezza = 0;
    int Presa = -1;
    bool Inviata = false;
    TOrologio::time_point Aperta;             // this connection's start
    TOrologio::time_point Prossima;           // no new look before
    std::optional<TOrologio::time_point> Dal; // the look waiting since
#endif
};

struct TStato {
    std::mutex Mutex;
    std::map<const void*, TOrologio::time_point> Sonde; // the looks waiting, since when
    std::map<const void*, int> Socket;
    std::map<const void*, bool> Interrotti;
    TSondaPropria Propria;
    bool Avviato = false;
    TOrologio::time_point UltimoGiro; // the watch's last turn
    TOrologio::time_point Ripresa;    // when this program last ran again after standing still
};

TStato& Stato() {
    // Never destroyed: the watch's thread may outlive the program's statics.
    static TStato* const s = new TStato;
    return *s;
}

// This program standing still (stopped by a signal, the computer asleep) is
// not the server's silence: when the watch, which turns four times a second,
// has not turned for seconds, the looks then waiting count from now. The
// watch's own turn (giro) notes itself; a caller of another thread only sees.
void NotaRipresa(TStato& s, bool giro) {
    const TOrologio::time_point adesso = TOrologio::now();
    if (s.Avviato && s.UltimoGiro != TOrologio::time_point{} &&
        adesso - s.UltimoGiro > std::chrono::seconds(2))
        s.Ripresa = adesso;
    if (giro) s.UltimoGiro = adesso;
}

int SecondiMuto(const TStato& s) {
    if (s.Sonde.empty()) return 0;
    TOrologio::time_point primo = TOrologio::time_point::max();
    for (const auto& [sonda, dal] : s.Sonde)
        primo = std::min(primo, dal);
    primo = std::max(primo, s.Ripresa);
    return int(std::chrono::duration_cast<std::chrono::seconds>(TOrologio::now() - primo).count());
}

#ifndef _WIN32
void ChiudiSondaPropria(TSondaPropria& p) {
    if (p.Presa >= 0) ::close(p.Presa);
    p.Presa = -1;
    p.Inviata = false;
}

// One step of the watch's own look, never blocking (under the state's mutex).
void PassoSondaPropria(TStato& s, bool finestraInAttesa) {
    TSondaPropria& p = s.Propria;
    const TOrologio::time_point adesso = TOrologio::now();
    if (p.Presa < 0) {
        // A look starts while the window waits on a connection, and goes on
        // while the silence lasts, the window waiting or not.
        if (p.Lunghezza == 0 || (!p.Dal && (!finestraInAttesa || s.Socket.empty() || adesso < p.Prossima)))
            return;
        p.Presa = ::socket(p.Indirizzo.ss_family, SOCK_STREAM, 0);
        if (p.Presa < 0) return;
        ::fcntl(p.Presa, F_SETFL, ::fcntl(p.Presa, F_GETFL) | O_NONBLOCK);
        ::fcntl(p.Presa, F_SETFD, FD_CLOEXEC);
        if (::connect(p.Presa, reinterpret_cast<const sockaddr*>(&p.Indirizzo), p.Lunghezza) != 0 &&
            errno != EINPROGRESS) {
            // Refused: the server is gone, not silent; the connection's own
            // error tells it.
            ChiudiSondaPropria(p);
            return;
        }
        p.Aperta = adesso;
        if (!p.Dal) p.Dal = adesso;
        s.Sonde[&p] = *p.Dal;
        return;
    }
    pollfd f{p.Presa, short(p.Inviata ? POLLIN : POLLOUT), 0};
    if (::poll(&f, 1, 0) > 0) {
        if (!p.Inviata && (f.revents & POLLOUT)) {
            // Length 8, code 1234/5679: the request for an encrypted session.
            const unsigned char richiesta[8] = {0, 0, 0, 8, 0x04, 0xd2, 0x16, 0x2f};
            p.Inviata = ::send(p.Presa, richiesta, sizeof richiesta, MSG_NOSIGNAL) == sizeof richiesta;
            if (!p.Inviata) {
                ChiudiSondaPropria(p);
                p.Dal.reset();
                s.Sonde.erase(&p);
            }
            return;
        }
        // An answer, or the end of a connection the server closed: it
        // answers. A long statement is looked at every few seconds, not more.
        ChiudiSondaPropria(p);
        p.Prossima = adesso + std::chrono::seconds(2);
        p.Dal.reset();
        s.Sonde.erase(&p);
        return;
    }
    // A look that went unanswered long is made again on a new connection
    // (a network that came back), its silence counted from the first.
    if (adesso - p.Aperta > std::chrono::seconds(10)) ChiudiSondaPropria(p);
}
#endif

void AvviaSorveglianza(TStato& s) {
    if (s.Avviato) return;
    s.Avviato = true;
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            ControllaOra();
        }
    }).detach();
}

} // namespace

void AvviaBattito() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    static bool avviato = false;
    if (std::exchange(avviato, true)) return;
    Battito = Adesso();
    auto* timer = new QTimer(app);
    QObject::connect(timer, &QTimer::timeout, [] {
        if (BattitoSospeso == 0) Battito = Adesso();
    });
    timer->start(250);
}

void SospendiBattito(bool sospeso) {
    BattitoSospeso += sospeso ? 1 : -1;
}

void NotaSonda(const void* sonda, std::optional<TOrologio::time_point> dal) {
    TStato& s = Stato();
    const std::lock_guard<std::mutex> blocco(s.Mutex);
    if (dal)
        s.Sonde[sonda] = *dal;
    else
        s.Sonde.erase(sonda);
    AvviaSorveglianza(s);
}

void TogliSonda(const void* sonda) {
    NotaSonda(sonda, std::nullopt);
}

int SecondiServerMuto() {
    TStato& s = Stato();
    const std::lock_guard<std::mutex> blocco(s.Mutex);
    NotaRipresa(s, false);
    return SecondiMuto(s);
}

bool ServerMuto() {
    return SecondiServerMuto() >= SOGLIA_SERVER_MUTO.count();
}

void RegistraSocket(const void* proprietario, int socket) {
    TStato& s = Stato();
    const std::lock_guard<std::mutex> blocco(s.Mutex);
    if (socket < 0) {
        s.Socket.erase(proprietario);
        return;
    }
    s.Socket[proprietario] = socket;
#ifndef _WIN32
    // The server's address, for the watch's own look.
    sockaddr_storage indirizzo{};
    socklen_t lunghezza = sizeof indirizzo;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&indirizzo), &lunghezza) == 0 &&
        (indirizzo.ss_family == AF_INET || indirizzo.ss_family == AF_INET6 ||
         indirizzo.ss_family == AF_UNIX)) {
        s.Propria.Indirizzo = indirizzo;
        s.Propria.Lunghezza = lunghezza;
    }
#endif
    AvviaSorveglianza(s);
}

bool InterrottaPerSilenzio(const void* proprietario) {
    TStato& s = Stato();
    const std::lock_guard<std::mutex> blocco(s.Mutex);
    const auto it = s.Interrotti.find(proprietario);
    if (it == s.Interrotti.end()) return false;
    s.Interrotti.erase(it);
    return true;
}

void ControllaOra() {
    TStato& s = Stato();
    const std::lock_guard<std::mutex> blocco(s.Mutex);
    NotaRipresa(s, true);
    const qint64 battito = Battito.load();
    const qint64 fermo = battito > 0 ? Adesso() - battito : std::numeric_limits<qint64>::max();
#ifndef _WIN32
    // The window has not turned its loop for a second: it may be waiting.
    PassoSondaPropria(s, fermo >= 1000);
#endif
    if (s.Socket.empty() || SecondiMuto(s) < SOGLIA_SERVER_MUTO.count()) return;
    const qint64 soglia = std::chrono::duration_cast<std::chrono::milliseconds>(SOGLIA_SERVER_MUTO).count();
    if (fermo < soglia) return;
    // Each socket once: its owner registers the next one it opens.
    for (const auto& [proprietario, socket] : s.Socket) {
        InterrompiSocket(socket);
        s.Interrotti[proprietario] = true;
    }
    s.Socket.clear();
}

} // namespace AttesaServer
