// A TCP relay on 127.0.0.1 between the program and a PostgreSQL server that
// holds each message from the client for a chosen time before passing it on,
// as an office's network or VPN would make it wait, and counts the round
// trips: every time the client speaks again after the server has answered is
// one more, on the connections that start a session (a look that only asks
// whether the server answers at all is not counted). Replies travel back at once, so each round trip costs
// the chosen latency once. A benchmark aid only: it listens on the loopback address, for the process that
// starts it. Given a file, it writes one line per round trip: the connection, the milliseconds from the
// relay's start to the trip, and each message the client sent in it (its type, and the text of a query or of
// a statement prepared), to tell what each exchange is for.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TProxyLatenza {
public:
    TProxyLatenza(int portaServer, std::chrono::microseconds latenza, const std::string& traccia = {})
        : m_portaServer(portaServer), m_latenza(latenza) {
        if (!traccia.empty()) m_traccia = std::fopen(traccia.c_str(), "w");
    }
    ~TProxyLatenza() {
        Ferma();
        if (m_traccia) std::fclose(m_traccia);
    }
    TProxyLatenza(const TProxyLatenza&) = delete;
    TProxyLatenza& operator=(const TProxyLatenza&) = delete;

    // The port it listens on, 0 when it could not start.
    int Avvia() {
        m_ascolto = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_ascolto < 0) return 0;
        const int uno = 1;
        ::setsockopt(m_ascolto, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t l = sizeof a;
        if (::bind(m_ascolto, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_ascolto, 64) != 0 ||
            ::getsockname(m_ascolto, reinterpret_cast<sockaddr*>(&a), &l) != 0 || ::pipe(m_sveglia) != 0) {
            ::close(m_ascolto);
            m_ascolto = -1;
            return 0;
        }
        NonBloccante(m_ascolto);
        m_filo = std::thread([this] { Ciclo(); });
        return ntohs(a.sin_port);
    }

    void Ferma() {
        if (!m_filo.joinable()) return;
        m_fine = true;
        const char c = 0;
        [[maybe_unused]] const auto n = ::write(m_sveglia[1], &c, 1);
        m_filo.join();
        ::close(m_sveglia[0]);
        ::close(m_sveglia[1]);
        ::close(m_ascolto);
    }

    // Round trips so far, over every connection that starts a session.
    std::int64_t Andate() const { return m_andate.load(); }
    std::int64_t Connessioni() const { return m_connessioni.load(); }
    // Round trips so far by connection, keyed by the local port of its
    // client end (getsockname on the client's socket): what one connection
    // costs, without the other connections of the same process that talk by
    // themselves meanwhile.
    std::map<int, std::int64_t> AndatePerPorta() const {
        const std::lock_guard<std::mutex> blocco(m_mutexPorte);
        return m_andatePerPorta;
    }

private:
    using TOrologio = std::chrono::steady_clock;
    struct TPezzo {
        TOrologio::time_point Quando;
        std::string Dati;
    };
    struct TCoppia {
        int Cliente = -1;
        int Server = -1;
        std::deque<TPezzo> VersoServer; // held until their time
        std::string UscitaServer;       // due, not yet taken by the server
        std::string UscitaCliente;      // replies not yet taken by the client
        bool Risposto = true;           // the server spoke since the client's last message
        bool ChiusoCliente = false;
        bool ChiusoServer = false;
        int Numero = 0;
        int PortaCliente = 0;
        bool Iniziata = false;                            // the client sent its start-up message
        std::string Testa;                                // its first bytes, until then
        std::int64_t AndateInSospeso = 0;                 // counted once it starts
        bool Avviata = false;                             // past the start-up message, which has no type byte
        std::string DaAnalizzare;                         // client bytes not yet read as whole messages
        std::string Riga;                                 // the messages of the current round trip
        std::chrono::steady_clock::time_point InizioRiga; // when the client began it
    };

    // The whole messages in the client's bytes, added to the trip's line.
    void Analizza(TCoppia& p, const std::string& dati) {
        p.DaAnalizzare += dati;
        const auto intero = [](const char* b) {
            return (std::uint32_t(std::uint8_t(b[0])) << 24) | (std::uint32_t(std::uint8_t(b[1])) << 16) |
                   (std::uint32_t(std::uint8_t(b[2])) << 8) | std::uint32_t(std::uint8_t(b[3]));
        };
        size_t i = 0;
        for (;;) {
            const std::string& b = p.DaAnalizzare;
            if (!p.Avviata) {
                if (b.size() - i < 8) break;
                const std::uint32_t l = intero(b.data() + i);
                if (l < 8 || b.size() - i < l) break;
                const std::uint32_t codice = intero(b.data() + i + 4);
                // A request for encryption comes before the start-up message.
                if (codice != 80877103u && codice != 80877104u) p.Avviata = true;
                p.Riga += p.Avviata ? " startup;" : " ssl?;";
                i += l;
                continue;
            }
            if (b.size() - i < 5) break;
            const std::uint32_t l = intero(b.data() + i + 1);
            if (l < 4 || b.size() - i < l + 1) break;
            const char tipo = b[i];
            const char* corpo = b.data() + i + 5;
            const size_t n = l - 4;
            p.Riga += ' ';
            p.Riga += tipo;
            if (tipo == 'Q') {
                p.Riga += ' ';
                p.Riga.append(corpo, strnlen(corpo, n));
            } else if (tipo == 'P') {
                const size_t nome = strnlen(corpo, n);
                if (nome + 1 < n) {
                    p.Riga += ' ';
                    p.Riga.append(corpo + nome + 1, strnlen(corpo + nome + 1, n - nome - 1));
                }
            }
            p.Riga += ';';
            i += l + 1;
        }
        p.DaAnalizzare.erase(0, i);
    }

    void ScriviRiga(TCoppia& p) {
        if (!m_traccia || p.Riga.empty()) return;
        for (char& c : p.Riga)
            if (c == '\n' || c == '\r') c = ' ';
        // Milliseconds from the relay's start to the trip's first message:
        // the gaps show where the program, not the network, takes its time.
        const double ms = std::chrono::duration<double, std::milli>(p.InizioRiga - m_inizio).count();
        std::fprintf(m_traccia, "%d %.1f%s\n", p.Numero, ms, p.Riga.c_str());
        p.Riga.clear();
    }

    static void NonBloccante(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

    void Accetta() {
        for (;;) {
            sockaddr_in da{};
            socklen_t lunghezza = sizeof da;
            const int c = ::accept(m_ascolto, reinterpret_cast<sockaddr*>(&da), &lunghezza);
            if (c < 0) return;
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<std::uint16_t>(m_portaServer));
            if (s < 0 || ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                if (s >= 0) ::close(s);
                ::close(c);
                continue;
            }
            const int uno = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
            NonBloccante(c);
            NonBloccante(s);
            auto p = std::make_unique<TCoppia>();
            p->Cliente = c;
            p->Server = s;
            p->Numero = int(++m_connessioni);
            p->PortaCliente = ntohs(da.sin_port);
            m_coppie.push_back(std::move(p));
        }
    }

    void Conta(TCoppia& p, std::int64_t n) {
        m_andate += n;
        const std::lock_guard<std::mutex> blocco(m_mutexPorte);
        m_andatePerPorta[p.PortaCliente] += n;
    }

    // Looks in a connection's first bytes for its start-up message, past
    // the requests for encryption that may come first. A connection that
    // never sends one (a look at whether the server answers at all) is no
    // session, and its round trips are not counted; a session's count
    // from its first byte.
    void Inizio(TCoppia& p, const std::string& dati) {
        p.Testa += dati;
        size_t i = 0;
        while (!p.Iniziata && i + 8 <= p.Testa.size()) {
            const auto intero = [&](size_t da) {
                std::uint32_t v = 0;
                for (size_t k = 0; k < 4; ++k)
                    v = (v << 8) | std::uint8_t(p.Testa[da + k]);
                return v;
            };
            const std::uint32_t l = intero(i);
            const std::uint32_t codice = intero(i + 4);
            if (codice != 80877103u && codice != 80877104u) {
                p.Iniziata = true;
                Conta(p, std::exchange(p.AndateInSospeso, 0));
                break;
            }
            if (l < 8) break;
            i += l;
        }
        p.Testa.erase(0, std::min(i, p.Testa.size()));
        if (p.Iniziata || p.Testa.size() > 4096) p.Testa.clear();
    }

    // Reads what is there; false when the peer closed or failed.
    static bool Leggi(int fd, std::string& dove) {
        char b[65536];
        for (;;) {
            const ssize_t n = ::read(fd, b, sizeof b);
            if (n > 0) {
                dove.append(b, size_t(n));
                continue;
            }
            if (n == 0) return false;
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
    }

    static bool Scrivi(int fd, std::string& cosa) {
        while (!cosa.empty()) {
            const ssize_t n = ::send(fd, cosa.data(), cosa.size(), MSG_NOSIGNAL);
            if (n > 0) {
                cosa.erase(0, size_t(n));
                continue;
            }
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        }
        return true;
    }

    static void Chiudi(TCoppia& p) {
        if (p.Cliente >= 0) ::close(p.Cliente);
        if (p.Server >= 0) ::close(p.Server);
        p.Cliente = p.Server = -1;
    }

    void Ciclo() {
        std::vector<pollfd> fds;
        while (!m_fine) {
            const auto adesso = TOrologio::now();
            // What is due goes to the server's output.
            long long attesa = -1; // nanoseconds to the next message due; -1: none
            for (auto& p : m_coppie) {
                while (!p->VersoServer.empty() && p->VersoServer.front().Quando <= adesso) {
                    p->UscitaServer += p->VersoServer.front().Dati;
                    p->VersoServer.pop_front();
                }
                if (!p->VersoServer.empty()) {
                    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             p->VersoServer.front().Quando - adesso)
                                             .count();
                    attesa = attesa < 0 ? ns : std::min(attesa, ns);
                }
                if (!p->UscitaServer.empty() && !Scrivi(p->Server, p->UscitaServer)) p->ChiusoServer = true;
                if (!p->UscitaCliente.empty() && !Scrivi(p->Cliente, p->UscitaCliente))
                    p->ChiusoCliente = true;
            }
            // A pair ends when either side has closed and nothing is left to pass on.
            for (auto it = m_coppie.begin(); it != m_coppie.end();) {
                TCoppia& p = **it;
                const bool vuoto = p.VersoServer.empty() && p.UscitaServer.empty() && p.UscitaCliente.empty();
                if (p.ChiusoServer || (p.ChiusoCliente && vuoto)) {
                    ScriviRiga(p);
                    Chiudi(p);
                    it = m_coppie.erase(it);
                } else {
                    ++it;
                }
            }
            fds.clear();
            fds.push_back({m_ascolto, POLLIN, 0});
            fds.push_back({m_sveglia[0], POLLIN, 0});
            for (auto& p : m_coppie) {
                fds.push_back(
                    {p->Cliente,
                     short((p->ChiusoCliente ? 0 : POLLIN) | (p->UscitaCliente.empty() ? 0 : POLLOUT)), 0});
                fds.push_back({p->Server, short(POLLIN | (p->UscitaServer.empty() ? 0 : POLLOUT)), 0});
            }
            timespec ts{static_cast<time_t>(attesa / 1000000000), static_cast<long>(attesa % 1000000000)};
            if (::ppoll(fds.data(), fds.size(), attesa < 0 ? nullptr : &ts, nullptr) < 0 && errno != EINTR)
                return;
            if (fds[0].revents & POLLIN) Accetta();
            for (size_t i = 0; i < m_coppie.size() && 2 + 2 * i + 1 < fds.size(); ++i) {
                TCoppia& p = *m_coppie[i];
                const pollfd& c = fds[2 + 2 * i];
                const pollfd& s = fds[2 + 2 * i + 1];
                if (c.revents & (POLLIN | POLLHUP | POLLERR)) {
                    std::string dati;
                    if (!Leggi(p.Cliente, dati)) p.ChiusoCliente = true;
                    if (!dati.empty()) {
                        if (!p.Iniziata) Inizio(p, dati);
                        if (p.Risposto) {
                            if (p.Iniziata)
                                Conta(p, 1);
                            else
                                ++p.AndateInSospeso;
                            ScriviRiga(p);
                            p.InizioRiga = TOrologio::now();
                        }
                        p.Risposto = false;
                        if (m_traccia) Analizza(p, dati);
                        p.VersoServer.push_back({TOrologio::now() + m_latenza, std::move(dati)});
                    }
                }
                if (s.revents & (POLLIN | POLLHUP | POLLERR)) {
                    const size_t prima = p.UscitaCliente.size();
                    if (!Leggi(p.Server, p.UscitaCliente)) p.ChiusoServer = true;
                    if (p.UscitaCliente.size() > prima) p.Risposto = true;
                    if (!Scrivi(p.Cliente, p.UscitaCliente)) p.ChiusoCliente = true;
                }
            }
        }
        for (auto& p : m_coppie) {
            ScriviRiga(*p);
            Chiudi(*p);
        }
        m_coppie.clear();
        if (m_traccia) std::fflush(m_traccia);
    }

    int m_portaServer;
    std::chrono::microseconds m_latenza;
    TOrologio::time_point m_inizio = TOrologio::now();
    int m_ascolto = -1;
    int m_sveglia[2] = {-1, -1};
    std::thread m_filo;
    std::atomic<bool> m_fine{false};
    std::atomic<std::int64_t> m_andate{0};
    std::atomic<std::int64_t> m_connessioni{0};
    mutable std::mutex m_mutexPorte;
    std::map<int, std::int64_t> m_andatePerPorta;
    std::vector<std::unique_ptr<TCoppia>> m_coppie;
    std::FILE* m_traccia = nullptr;
};
