// The lock manager's cost: one StartLock + EndLock pair on a key, on SQLite
// (a lock file in a temporary folder) and on a private PostgreSQL server.
// Targets: under 2 ms a pair on SQLite, under 5 ms on PostgreSQL.
// The floor of each is the same pair done plainly on a table of the same
// columns, made and set as the manager makes and sets its own (an unlogged
// table on PostgreSQL), through statements prepared once: under the engine's
// own write lock (an immediate transaction on SQLite, a transaction advisory
// lock on PostgreSQL) the rows are read and one is inserted; then, again
// under the lock, the rows are read and that one, found among them, is
// deleted.
//   bench_lock [--benchmark_filter=...]

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"
#include "support/ServerPostgresTest.h"

#include "RapportoBench.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>

#include <benchmark/benchmark.h>

namespace {

bool Prepara(benchmark::State& state, const TDBParams& params) {
    UniDB = CreaConnessioneSQLServer(params);
    if (!UniDB) {
        state.SkipWithError("connessione non riuscita");
        return false;
    }
    if (!EsisteDatabase(params.Database) && !CreaDatabase(params.Database)) {
        state.SkipWithError("database non creato");
        return false;
    }
    if (!ConnettiDatabase(params.Database) || !InitLocks(params.Database)) {
        state.SkipWithError("lock manager non avviato");
        return false;
    }
    return true;
}

void Chiudi() {
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
}

void Coppie(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        const QString id = QStringLiteral("RSSMRA80A01H501%1").arg(i++ % 10);
        if (!StartLock(id, ltKey, QStringLiteral("Maschera"), true) || !EndLock(id, ltKey)) {
            state.SkipWithError("lock non riuscito");
            break;
        }
    }
}
// The floor's statements, prepared once on the session's own connection.
struct TCoppiaPiana {
    QSqlQuery Inizio, Semaforo, Righe, Inserisci, Elimina, Fine;
    bool Postgres;

    explicit TCoppiaPiana(bool postgres)
        : Inizio(UniDB->Connessione()), Semaforo(UniDB->Connessione()), Righe(UniDB->Connessione()),
          Inserisci(UniDB->Connessione()), Elimina(UniDB->Connessione()), Fine(UniDB->Connessione()),
          Postgres(postgres) {
        // As the manager reads: each row once, none kept.
        for (QSqlQuery* q : {&Inizio, &Semaforo, &Righe, &Inserisci, &Elimina, &Fine})
            q->setForwardOnly(true);
    }

    bool Prepara() {
        return (!Postgres || Semaforo.prepare(QStringLiteral("select pg_try_advisory_xact_lock(4242)"))) &&
               Righe.prepare(QStringLiteral(
                   "select id, sezione, nomeutente, computer, sigla, applicazione, anno, info, "
                   "shared, titolare, pid, host, utente from locks_piani order by id")) &&
               Inserisci.prepare(
                   QStringLiteral("insert into locks_piani (sezione, nomeutente, computer, sigla, "
                                  "applicazione, anno, info, shared, titolare, pid, host, utente) values (?, "
                                  "?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)")) &&
               Elimina.prepare(QStringLiteral("delete from locks_piani where id = ?"));
    }

    // The work under the engine's write lock, after reading the rows; the row
    // of sezione, when there, gives its id.
    bool Sotto(const QString& sezione, const std::function<bool(qint64)>& lavoro) {
        if (!Inizio.exec(Postgres ? QStringLiteral("begin") : QStringLiteral("begin immediate")))
            return false;
        bool ok = !Postgres || (Semaforo.exec() && Semaforo.next() && Semaforo.value(0).toBool());
        ok = ok && Righe.exec();
        qint64 trovata = 0;
        while (ok && Righe.next())
            if (Righe.value(1).toString() == sezione) trovata = Righe.value(0).toLongLong();
        Righe.finish();
        ok = ok && lavoro(trovata);
        return Fine.exec(ok ? QStringLiteral("commit") : QStringLiteral("rollback")) && ok;
    }

    bool Coppia(const QString& id) {
        const QString sezione = QStringLiteral("KEY_") + id;
        return Sotto(sezione,
                     [&](qint64) {
                         const QVariantList valori{sezione,
                                                   QStringLiteral("bench"),
                                                   QStringLiteral("PC-BENCH"),
                                                   QStringLiteral("IVA"),
                                                   QStringLiteral("Dichiarazione IVA - 2025"),
                                                   QStringLiteral("2025"),
                                                   QStringLiteral("Maschera"),
                                                   QStringLiteral("0123456789abcdef"),
                                                   qint64(4242),
                                                   QStringLiteral("host-bench"),
                                                   QStringLiteral("bench")};
                         for (int i = 0; i < valori.size(); ++i)
                             Inserisci.bindValue(i, valori[i]);
                         return Inserisci.exec();
                     }) &&
               Sotto(sezione, [&](qint64 riga) {
                   Elimina.bindValue(0, riga);
                   return riga > 0 && Elimina.exec() && Elimina.numRowsAffected() == 1;
               });
    }
};

void CoppiePiane(benchmark::State& state, bool postgres) {
    QSqlQuery q(UniDB->Connessione());
    // The settings the lock manager gives its own table: write-ahead log and
    // normal syncing on SQLite, commits not waited for on PostgreSQL.
    const bool impostato = postgres ? q.exec(QStringLiteral("set synchronous_commit = off"))
                                    : q.exec(QStringLiteral("pragma journal_mode = wal")) &&
                                          q.exec(QStringLiteral("pragma synchronous = normal"));
    if (!impostato ||
        !q.exec(
            QStringLiteral("create %1 table if not exists locks_piani (id %2, sezione text not "
                           "null default '', nomeutente text not null default '', computer text not null "
                           "default '', sigla text not null default '', applicazione text not null default "
                           "'', anno text not null default '', info text not null default '', shared "
                           "integer not null default 0, titolare text not null default '', pid bigint not "
                           "null default 0, host text not null default '', utente text not null default '')")
                .arg(postgres ? QStringLiteral("unlogged") : QString(),
                     postgres ? QStringLiteral("bigint generated by default as identity primary key")
                              : QStringLiteral("integer primary key autoincrement")))) {
        state.SkipWithError("tabella del pavimento non creata");
        return;
    }
    {
        TCoppiaPiana coppia(postgres);
        if (!coppia.Prepara()) {
            state.SkipWithError("istruzioni del pavimento non preparate");
            return;
        }
        int i = 0;
        for (auto _ : state) {
            if (!coppia.Coppia(QStringLiteral("RSSMRA80A01H501%1").arg(i++ % 10))) {
                state.SkipWithError("coppia piana non riuscita");
                break;
            }
        }
    }
    // The manager drops its table when its last user leaves: each run starts
    // on a new one, not on the dead rows of the runs before.
    q.exec(QStringLiteral("drop table if exists locks_piani"));
}

void BM_LockSQLite(benchmark::State& state) {
    QTemporaryDir cartella;
    TDBParams p;
    p.Motore = QStringLiteral("SQLITE");
    p.Cartella = cartella.path();
    p.Database = QStringLiteral("bench_lock");
    if (Prepara(state, p)) Coppie(state);
    Chiudi();
}

void BM_LockPostgreSQL(benchmark::State& state) {
    auto& server = TServerPostgresTest::Istanza();
    if (!server.Avvia()) {
        state.SkipWithError(server.Errore().toStdString().c_str());
        return;
    }
    TDBParams p = server.Parametri();
    p.Database = QStringLiteral("bench_lock");
    if (Prepara(state, p)) Coppie(state);
    Chiudi();
}

void BM_LockSQLitePavimento(benchmark::State& state) {
    QTemporaryDir cartella;
    TDBParams p;
    p.Motore = QStringLiteral("SQLITE");
    p.Cartella = cartella.path();
    p.Database = QStringLiteral("bench_lock_piano");
    if (Prepara(state, p)) CoppiePiane(state, false);
    Chiudi();
}

void BM_LockPostgreSQLPavimento(benchmark::State& state) {
    auto& server = TServerPostgresTest::Istanza();
    if (!server.Avvia()) {
        state.SkipWithError(server.Errore().toStdString().c_str());
        return;
    }
    TDBParams p = server.Parametri();
    p.Database = QStringLiteral("bench_lock");
    if (Prepara(state, p)) CoppiePiane(state, true);
    Chiudi();
}

// 1,000 pairs on each engine; time per pair.
BENCHMARK(BM_LockSQLite)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockSQLitePavimento)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockPostgreSQL)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockPostgreSQLPavimento)->Iterations(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    PrgConf.AppInfo.UserName = QStringLiteral("bench");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-BENCH");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    EseguiBenchConRapporti(
        argc, argv,
        {{"BM_LockSQLite", "BM_LockSQLitePavimento"}, {"BM_LockPostgreSQL", "BM_LockPostgreSQLPavimento"}});
    TServerPostgresTest::Istanza().Ferma();
    return 0;
}
