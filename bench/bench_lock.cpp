// The lock manager's cost: one StartLock + EndLock pair on a key, on SQLite
// (a lock file in a temporary folder) and on a private PostgreSQL server.
// Targets: under 2 ms a pair on SQLite, under 5 ms on PostgreSQL.
//   bench_lock [--benchmark_filter=...]

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"
#include "support/ServerPostgresTest.h"

#include <QCoreApplication>
#include <QTemporaryDir>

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

// 1,000 pairs on each engine; time per pair.
BENCHMARK(BM_LockSQLite)->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockPostgreSQL)->Iterations(1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    PrgConf.AppInfo.UserName = QStringLiteral("bench");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-BENCH");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TServerPostgresTest::Istanza().Ferma();
    return 0;
}
