// Replacing a taxpayer code everywhere: 20 tables of 100,000 rows, 100 rows
// of each holding the old code as key1 and 200 more in other code columns.
// The figure stands beside its floor, the same replacement done the plainest
// way: three prepared "update ... set col = new where col = old" per table on
// the session's own connection, in one transaction, with no existence check,
// no locks and exact-case matching. The ratio is the tool's time over the
// floor's; the run must stay under 10 s.
//
//   bench_rinomina [sqlite|postgresql]   (both engines when none is named)

#include "archivio/LibArchivioCodici.h"
#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kTabelle = 20;
constexpr int kRighe = 100000;
const QString VECCHIO = QStringLiteral("RSSMRA80A01H501U");
const QString NUOVO = QStringLiteral("VRDLGU75B02F205X");

QString Tabella(int i) {
    return QStringLiteral("bench_q%1").arg(i, 2, 10, QLatin1Char('0'));
}

bool Carica() {
    for (int t = 1; t <= kTabelle; ++t) {
        if (!CreaTabella(Tabella(t), {{QStringLiteral("key1"), tcText, 20},
                                      {QStringLiteral("key2"), tcInteger, 0},
                                      {QStringLiteral("cf_a"), tcText, 16},
                                      {QStringLiteral("cf_b"), tcText, 20},
                                      {QStringLiteral("descr"), tcText, 40}}))
            return false;
        // Every 1000th row is the old code's, every 500th names it in cf_a
        // and cf_b.
        EseguiIstruzione(
            QStringLiteral("insert into ") + Tabella(t) +
                QStringLiteral(
                    " (key1, key2, cf_a, cf_b, descr) with recursive n(i) as (select 1 union all "
                    "select i + 1 from n where i < %1) select case when i % 1000 = 0 then ? else 'K' || "
                    "i end, i % 7, case when i % 500 = 0 then ? else 'A' || i end, case when i % 500 = "
                    "0 then ? else null end, 'riga ' || i from n")
                    .arg(kRighe),
            {VECCHIO, VECCHIO, VECCHIO});
    }
    return true;
}

double Pavimento(const QString& da, const QString& a) {
    QElapsedTimer t;
    t.start();
    QSqlDatabase db = UniDB->Connessione();
    db.transaction();
    for (int i = 1; i <= kTabelle; ++i)
        for (const char* c : {"key1", "cf_a", "cf_b"}) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("update %1 set %2 = ? where %2 = ?").arg(Tabella(i), QLatin1String(c)));
            q.addBindValue(a);
            q.addBindValue(da);
            if (!q.exec()) std::fprintf(stderr, "update: %s\n", qPrintable(q.lastError().text()));
        }
    db.commit();
    return double(t.nsecsElapsed()) / 1e9;
}

void Motore(const char* nome, bool postgres) {
    QTemporaryDir cartella;
    TDBParams params;
    QString errore;
    if (!CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench"), params, errore)) {
        std::fprintf(stderr, "%s: %s\n", nome, qPrintable(errore));
        return;
    }
    PrgConf.AppInfo.UserName = QStringLiteral("bench");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("BENCH");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    if (!InitLocks(params.Database) || !Carica()) {
        std::fprintf(stderr, "%s: preparazione fallita\n", nome);
        return;
    }
    int righeLog = 0;
    TEcoStrumento eco;
    eco.Riga = [&](const QString&) { ++righeLog; };
    QElapsedTimer t;
    t.start();
    const TEsitoArchivio esito = RinominaCodFisc(VECCHIO, NUOVO, eco);
    const double programma = double(t.nsecsElapsed()) / 1e9;
    const auto cambiate = SelezionaRighe(QStringLiteral("select count(*) from ") + Tabella(kTabelle) +
                                             QStringLiteral(" where key1 = ?"),
                                         {NUOVO});
    // The floor puts the codes back: the same number of values changed.
    const double pavimento = Pavimento(NUOVO, VECCHIO);
    std::printf("%-10s rinomina %d tabelle x %d righe   %8.3f s   pavimento %8.3f s   %6.2fx   esito %s, "
                "key1 cambiate nell'ultima tabella %d, righe di log %d\n",
                nome, kTabelle, kRighe, programma, pavimento, programma / pavimento,
                esito == TEsitoArchivio::Completato ? "completato" : "NON completato",
                cambiate.isEmpty() ? -1 : cambiate.first().value(0).toInt(), righeLog);
    std::fflush(stdout);
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    const QString scelta = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLower() : QString();
    if (scelta.isEmpty() || scelta == QStringLiteral("sqlite")) Motore("SQLite", false);
    if (scelta.isEmpty() || scelta == QStringLiteral("postgresql")) Motore("PostgreSQL", true);
    TServerPostgresTest::Istanza().Ferma();
    return 0;
}
