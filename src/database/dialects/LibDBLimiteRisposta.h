#pragma once

#include <QSqlDatabase>

#include <chrono>
#include <optional>

// A server that stops answering (a stalled network, a frozen server process)
// would keep a blocking call of the client library waiting without end: the
// kernel acknowledges what is sent, so neither keep-alives nor the socket's
// own time-out ever fire. Past the bound the connection's socket is shut
// from a watching thread and the blocked call returns as on a lost
// connection, which the session already knows how to open again.
//
// A guard made on the window's thread also gives its socket to the watch
// of a silent server (AttesaServer), which shuts it as soon as the server is
// known silent: the user is told within the same time as by any statement.
//
// Only PostgreSQL connections have a socket to shut; on others the guard
// does nothing.
class TLimiteRisposta {
public:
    TLimiteRisposta(const QSqlDatabase& db, std::chrono::milliseconds limite);
    ~TLimiteRisposta();
    TLimiteRisposta(const TLimiteRisposta&) = delete;
    TLimiteRisposta& operator=(const TLimiteRisposta&) = delete;

    // Whether the bound ran out and the connection was cut.
    bool Scaduto() const;

private:
    quint64 m_id = 0;
    // Made on the window's thread: the watch of a silent server cuts it too.
    bool m_finestra = false;
};

// How long a short statement may wait for the server's answer before its
// connection is given up for lost.
std::chrono::milliseconds LimiteRispostaServer();

// The client socket of an open PostgreSQL connection, or -1.
int SocketConnessione(const QSqlDatabase& db);

// Whether the window's thread waits, with its windows repainting, for the
// server's answer to a statement of this connection: nothing may be sent on
// it meanwhile (false on other engines).
bool ConnessioneInAttesa(const QSqlDatabase& db);

// Shuts a connection's socket: a call blocked on it returns at once.
void InterrompiSocket(int socket);

// The user's waits on a server that stopped answering. A statement the
// program's window waits on has no bound of its own (a long one is not a
// silent server), but the lock store's lease thread looks at the server every
// few seconds on a connection of its own, and the watch looks by itself
// whenever the window's thread has not turned its event loop for a second
// (before the lock store starts, or without one): when a look has gone
// without an answer for SOGLIA_SERVER_MUTO while the window's thread has not
// turned its event loop for as long, the window is waiting on a server that
// does not answer, and the sockets of the connections it may be waiting on
// are shut.
// The blocked call then returns as on a lost connection, and the session asks
// its user (ServerMuto, InterrottaPerSilenzio).
namespace AttesaServer {

inline constexpr std::chrono::seconds SOGLIA_SERVER_MUTO{5};

// Starts, on the window's thread, the beat that tells it turns its event
// loop. Nothing without an application; once is enough.
void AvviaBattito();

// While the window's thread waits for a server's answer with its windows
// repainting (Libpq::AttendiRisposta), its beat stays still: the watch sees
// it waiting as when the client library held it. Counted: true and false in
// pairs, on that thread.
void SospendiBattito(bool sospeso);

// A look at the server (the lease's thread) waits since dal, or (nullopt) got
// its answer. TogliSonda when that look ends for good.
void NotaSonda(const void* sonda, std::optional<std::chrono::steady_clock::time_point> dal);
void TogliSonda(const void* sonda);

// Seconds the looks at the server have gone without an answer: 0 while it
// answers or when nothing looks.
int SecondiServerMuto();
// Whether that silence has reached SOGLIA_SERVER_MUTO.
bool ServerMuto();

// The socket of a connection the window may wait on, by its owner; -1 when
// it is closed.
void RegistraSocket(const void* proprietario, int socket);

// Whether the watch shut that owner's socket since the last call (told once).
bool InterrottaPerSilenzio(const void* proprietario);

// For the tests: the watch's own turn, as its thread runs it.
void ControllaOra();

} // namespace AttesaServer
