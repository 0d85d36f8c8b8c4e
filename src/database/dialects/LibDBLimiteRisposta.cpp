#include "database/LibDBLimiteRisposta.h"

#include "database/LibDBLibpq.h"

#include <QSqlDriver>
#include <QVariant>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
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
    if (socket >= 0) m_id = TSorvegliante::Istanza().Aggiungi(socket, TOrologio::now() + limite);
}

TLimiteRisposta::~TLimiteRisposta() {
    if (m_id) TSorvegliante::Istanza().Togli(m_id);
}

bool TLimiteRisposta::Scaduto() const {
    return m_id && TSorvegliante::Istanza().Scaduta(m_id);
}
