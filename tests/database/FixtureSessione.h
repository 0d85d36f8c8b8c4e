#pragma once
// What the tests of the session share: a lock manager that records its
// calls, a session through a relay that counts round trips, a plain
// connection to the test server, and the fixture of the cases that only a
// server has (the lost connection, the engine's own reads).

#include "FixtureDatabase.h"

#include "database/LibDBIstruzioni.h"
#include "database/LibDBLetturaAnticipata.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBPostgreSQL.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "support/IstruzioniProva.h"
#include "support/ServerPostgresTest.h"

#include "../bench/ProxyLatenza.h"

#include <QElapsedTimer>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {
// A lock manager that records every call and refuses the tables it is told to.
class TGestoreLockProva : public TGestoreLockTabelle {
public:
    QStringList Rifiutate;
    QStringList Chiamate;
    bool LockNomeTabella(const QString& nome, const QString& info, bool abort) override {
        Chiamate
            << QStringLiteral("lock %1 [%2]%3").arg(nome, info, abort ? QStringLiteral(" abort") : QString());
        return !Rifiutate.contains(nome);
    }
    bool UnlockNomeTabella(const QString& nome) override {
        Chiamate << QStringLiteral("unlock ") + nome;
        return true;
    }
};

class TGestoreInstallato {
public:
    explicit TGestoreInstallato(TGestoreLockTabelle* g) { ImpostaGestoreLockTabelle(g); }
    ~TGestoreInstallato() { ImpostaGestoreLockTabelle(nullptr); }
};

inline bool UltimoMessaggioContiene(TScriptedUiPort& port, TTipoRichiesta tipo, const QString& testo) {
    return port.Conta(tipo) > 0 && port.Ultima(tipo).Richiesta.Testo.contains(testo);
}

// A session of the test's own; on a server it goes through a relay that
// counts its round trips. params gets what it connected with.
inline void ApriSessioneContata(const TDBParams& base, bool server, std::unique_ptr<TProxyLatenza>& relay,
                                TUniDB& sessione, TDBParams& params) {
    params = base;
    if (server) {
        relay = std::make_unique<TProxyLatenza>(base.Porta, std::chrono::microseconds(0));
        params.Porta = relay->Avvia();
        ASSERT_GT(params.Porta, 0);
    }
    ASSERT_TRUE(sessione.ConnettiServer(params));
    ASSERT_TRUE(sessione.ConnettiDatabase(params.Database));
}
// A plain connection to the test server under that name, not yet open, as
// another workstation's: for a thread of the test's own.
inline QSqlDatabase ConnessioneAlServerDiProva(const QString& nome) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
    db.setHostName(TServerPostgresTest::Host());
    db.setPort(TServerPostgresTest::Istanza().Porta());
    db.setUserName(TServerPostgresTest::Utente());
    db.setDatabaseName(TServerPostgresTest::NomeDatabase());
    return db;
}
} // namespace

// The cases only a server has.
class DBSoloPostgres : public DB {
protected:
    void TerminaConnessione() {
        const int pid = UniDB->SPID();
        ASSERT_GT(pid, 0);
        EseguiAltra(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
    }
};
