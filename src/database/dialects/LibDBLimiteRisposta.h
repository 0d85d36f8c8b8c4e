#pragma once

#include <QSqlDatabase>

#include <chrono>

// A server that stops answering (a stalled network, a frozen server process)
// would keep a blocking call of the client library waiting without end: the
// kernel acknowledges what is sent, so neither keep-alives nor the socket's
// own time-out ever fire. Past the bound the connection's socket is shut
// from a watching thread and the blocked call returns as on a lost
// connection, which the session already knows how to open again.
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
};

// How long a short statement may wait for the server's answer before its
// connection is given up for lost.
std::chrono::milliseconds LimiteRispostaServer();

// The client socket of an open PostgreSQL connection, or -1.
int SocketConnessione(const QSqlDatabase& db);

// Shuts a connection's socket: a call blocked on it returns at once.
void InterrompiSocket(int socket);
