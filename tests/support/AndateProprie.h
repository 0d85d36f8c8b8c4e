#pragma once
// The round trips a step costs through the relay (bench/ProxyLatenza.h) on
// the session's and the lock store's own connections. The lease of the lock
// store reads the notices by itself every few seconds on a connection of its
// own, and the watch of a silent server looks by itself while no event loop
// turns: on a busy machine one of those looks may fall inside a step, and a
// count over every connection would take it for the step's own. For steps
// that use no other connection.

#include "../bench/ProxyLatenza.h"

#include "database/LibDB.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibLockArchivio.h"
#include "database/LibLockUtils.h"

#include <QSqlDatabase>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>

// The local port of a connection's client end, or -1.
inline int PortaLocale(const QSqlDatabase& db) {
    const int presa = SocketConnessione(db);
    sockaddr_in a{};
    socklen_t l = sizeof a;
    if (presa < 0 || ::getsockname(presa, reinterpret_cast<sockaddr*>(&a), &l) != 0) return -1;
    return ntohs(a.sin_port);
}

// A connection opened again during the step counts under its new port.
inline std::int64_t AndateProprie(const TProxyLatenza& relay, const std::function<void()>& passo) {
    const auto porte = [] {
        std::set<int> p;
        if (UniDB) p.insert(PortaLocale(UniDB->Connessione()));
        if (Locks) p.insert(PortaLocale(Locks->Archivio().Connessione()));
        return p;
    };
    std::set<int> tutte = porte();
    const std::map<int, std::int64_t> prima = relay.AndatePerPorta();
    passo();
    const std::map<int, std::int64_t> dopo = relay.AndatePerPorta();
    tutte.merge(porte());
    std::int64_t n = 0;
    for (const int porta : tutte) {
        const auto d = dopo.find(porta);
        const auto p = prima.find(porta);
        n += (d == dopo.end() ? 0 : d->second) - (p == prima.end() ? 0 : p->second);
    }
    return n;
}
