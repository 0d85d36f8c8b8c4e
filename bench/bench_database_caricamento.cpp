// Bulk load of 100,000 rows into a table, on SQLite (a file in a temporary
// folder) and on a PostgreSQL server started for the run. Only the load is
// timed: the source rows are read into a dataset beforehand. The floor is the
// same load done the plainest way: in one transaction, the key index of the
// empty table dropped, one QSqlQuery multi-row insert prepared once and
// re-bound for every 500 rows of the same dataset, and the index made again.
// Each figure is the best of three loads, program and floor interleaved.

#include "database/LibDB.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBUtils.h"
#include "support/DatabaseProva.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"

#include "RapportoBench.h"

#include <benchmark/benchmark.h>

#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>

namespace {

constexpr int kRighe = 100000;

const TListaCampiDef kColonne{{QStringLiteral("key1"), tcText, 16},  {QStringLiteral("key2"), tcInteger, 0},
                              {QStringLiteral("descr"), tcText, 40}, {QStringLiteral("importo"), tcFloat, 0},
                              {QStringLiteral("data"), tcDate, 0},   {QStringLiteral("nota"), tcMemo, 0}};

// The floor's load of the dataset into dest; false when a row is refused.
// Rows go a block at a time in one prepared multi-row insert: one statement
// a row would make the floor wait on the server for every row, slower than
// the program it stands beside. A block holds as many values as one
// statement of the program: some 1,000 on SQLite, 3,000 on PostgreSQL.
int Blocco(bool postgres) {
    return (postgres ? 3000 : 1000) / int(kColonne.size());
}

// The indexes of a table (name, statement that makes it), from the catalogue.
QList<QPair<QString, QString>> Indici(QSqlDatabase db, const QString& tabella, bool postgres) {
    QSqlQuery q(db);
    q.prepare(postgres ? QStringLiteral("select indexname, indexdef from pg_indexes where schemaname = "
                                        "current_schema() and tablename = ?")
                       : QStringLiteral("select name, sql from sqlite_master where type = 'index' and "
                                        "tbl_name = ? and sql is not null"));
    q.bindValue(0, tabella);
    QList<QPair<QString, QString>> indici;
    if (q.exec())
        while (q.next())
            indici.append({q.value(0).toString(), q.value(1).toString()});
    return indici;
}

bool CaricamentoPiano(const QString& dest, TUniQuery* sorgente, bool postgres) {
    QSqlDatabase db = UniDB->Connessione();
    if (!db.transaction()) return false;
    // Many rows into an empty table: its index is sorted once after the rows
    // rather than grown a row at a time.
    QSqlQuery ddl(db);
    bool vuota = ddl.exec(QStringLiteral("select 1 from %1 limit 1").arg(dest)) && !ddl.next();
    ddl.finish();
    const QList<QPair<QString, QString>> indici =
        vuota ? Indici(db, dest, postgres) : QList<QPair<QString, QString>>();
    for (const auto& indice : indici)
        if (!ddl.exec(QStringLiteral("drop index ") + indice.first)) vuota = false;
    if (!vuota) {
        db.rollback();
        return false;
    }
    const auto prepara = [&](QSqlQuery& q, int righe) {
        QStringList valori;
        for (int r = 0; r < righe; ++r)
            valori << QStringLiteral("(?, ?, ?, ?, ?, ?)");
        return q.prepare(
            QStringLiteral("insert into %1 (key1, key2, descr, importo, data, nota) values ").arg(dest) +
            valori.join(u','));
    };
    QSqlQuery blocco(db);
    const int kBlocco = Blocco(postgres);
    bool ok = prepara(blocco, kBlocco);
    const int totale = sorgente->RecordCount();
    sorgente->First();
    for (int inizio = 0; ok && inizio < totale; inizio += kBlocco) {
        const int righe = std::min(kBlocco, totale - inizio);
        QSqlQuery resto(db);
        QSqlQuery& q = righe == kBlocco ? blocco : resto;
        if (righe != kBlocco) ok = prepara(resto, righe);
        for (int r = 0; ok && r < righe; ++r, sorgente->Next())
            for (int c = 0; c < 6; ++c)
                q.bindValue(r * 6 + c, sorgente->Fields(c)->Value());
        ok = ok && q.exec();
    }
    for (const auto& indice : indici)
        ok = ok && ddl.exec(indice.second);
    if (!ok) {
        db.rollback();
        return false;
    }
    return db.commit();
}

void Caricamento(benchmark::State& state, bool postgres, bool pavimento) {
    TUiScriptata ui;
    QTemporaryDir cartella;
    TDBParams params;
    QString errore;
    if (!CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench"), params, errore)) {
        state.SkipWithError(errore.toStdString().c_str());
        ChiudiConnessioneSQLServer(UniDB);
        return;
    }
    if (!CreaTabella(QStringLiteral("sorgente"), kColonne)) {
        state.SkipWithError("database non disponibile");
        ChiudiConnessioneSQLServer(UniDB);
        return;
    }
    UniDB->EseguiSQL(
        QStringLiteral("insert into sorgente (key1, key2, descr, importo, data, nota) "
                       "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                       "select 'CF' || i, i %% 1000, 'Descrizione della riga ' || i, i * 1.25, "
                       "case when i %% 3 = 0 then null else %2 end, 'Nota ' || i "
                       "from n")
            .arg(kRighe)
            .arg(postgres ? QStringLiteral("date '2025-01-01'") : QStringLiteral("'2025-01-01'"))
            .replace(QStringLiteral("%%"), QStringLiteral("%")),
        QStringLiteral("bench"), true);
    TUniQuery* sorgente =
        UniDB->EseguiQuery(QStringLiteral("select * from sorgente"), false, QString(), true);
    int giro = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString dest = QStringLiteral("destinazione_%1").arg(++giro);
        CreaTabella(dest, kColonne);
        state.ResumeTiming();
        if (!(pavimento ? CaricamentoPiano(dest, sorgente, postgres) : LoadFromDataSet(dest, sorgente)))
            state.SkipWithError("caricamento fallito");
        // Both leave the same table: every row, and its key index.
        state.PauseTiming();
        QSqlQuery conta(UniDB->Connessione());
        if (!conta.exec(QStringLiteral("select count(*) from ") + dest) || !conta.next() ||
            conta.value(0).toInt() != kRighe || Indici(UniDB->Connessione(), dest, postgres).isEmpty())
            state.SkipWithError("tabella caricata diversa");
        conta.finish();
        state.ResumeTiming();
    }
    state.counters["righe"] = sorgente ? sorgente->RecordCount() : 0;
    ChiudiQuery(sorgente);
    ChiudiConnessioneSQLServer(UniDB);
}

} // namespace

// One load a repetition: the three repetitions give the best of three.
BENCHMARK_CAPTURE(Caricamento, SQLite, false, false)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(Caricamento, SQLitePavimento, false, true)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(Caricamento, PostgreSQL, true, false)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(Caricamento, PostgreSQLPavimento, true, true)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
    EseguiBenchConRapporti(argc, argv,
                           {{"Caricamento/SQLite", "Caricamento/SQLitePavimento"},
                            {"Caricamento/PostgreSQL", "Caricamento/PostgreSQLPavimento"}});
    TServerPostgresTest::Istanza().Ferma();
    return 0;
}
