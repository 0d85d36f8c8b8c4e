// Backup and restore of a data database of 10,000 taxpayers with their front
// pages (a registry row and a front page of 80 columns each), on SQLite (a
// file in a temporary folder) and on a PostgreSQL server started for the run.
// Each figure stands beside its floor, the same work done the plainest way
// without its safeguards: on SQLite a copy of the file (backup) and a copy
// back over it (restore); on PostgreSQL pg_dump alone, and pg_restore
// straight into the emptied schema. The ratio is the program's time over the
// floor's; each figure is the best of three runs.
//
//   bench_backup [sqlite|postgresql]   (both engines when none is named)

#include "database/LibDB.h"
#include "database/LibDBBackup.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kContribuenti = 10000;

TListaCampiDef ColonneFrontespizio() {
    TListaCampiDef l{{QStringLiteral("key1"), tcText, 20},
                     {QStringLiteral("cognome"), tcText, 60},
                     {QStringLiteral("nome"), tcText, 40}};
    for (int i = 1; i <= 35; ++i)
        l.push_back({QStringLiteral("testo%1").arg(i), tcText, 30});
    for (int i = 1; i <= 30; ++i)
        l.push_back({QStringLiteral("importo%1").arg(i), tcFloat, 0});
    for (int i = 1; i <= 8; ++i)
        l.push_back({QStringLiteral("data%1").arg(i), tcDate, 0});
    for (int i = 1; i <= 4; ++i)
        l.push_back({QStringLiteral("nota%1").arg(i), tcMemo, 0});
    return l;
}

double Migliore(const std::function<void()>& f) {
    double migliore = 1e18;
    for (int giro = 0; giro < 3; ++giro) {
        QElapsedTimer t;
        t.start();
        f();
        migliore = std::min(migliore, t.nsecsElapsed() / 1e6);
    }
    return migliore;
}

void Riga(const char* motore, const char* cosa, double ms, double floor) {
    std::printf("%-10s %-22s %9.1f ms   floor %9.1f ms   ratio %.2f\n", motore, cosa, ms, floor, ms / floor);
    std::fflush(stdout);
}

bool Programma(const QString& nome, const QStringList& argomenti) {
    QProcess p;
    QString eseguibile;
    for (const QString& v :
         QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(v, nome)))
            eseguibile = QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(v, nome);
    p.start(eseguibile, argomenti);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

bool Esegui(const QString& sql) {
    return UniDB->EseguiSQL(sql, QStringLiteral("bench"), true);
}

void Misura(bool postgres) {
    TDBParams params;
    QTemporaryDir cartella;
    QString errore;
    if (!CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench_backup"), params, errore)) {
        std::printf("%s\n", errore.toUtf8().constData());
        ChiudiConnessioneSQLServer(UniDB);
        return;
    }
    if (!CreaTabella(QStringLiteral("frontespizio"), ColonneFrontespizio()) ||
        !CreaTabella(QStringLiteral("anagrafica"), TListaCampiDef{{QStringLiteral("key1"), tcText, 20},
                                                                  {QStringLiteral("cogn_rag_s"), tcText, 60},
                                                                  {QStringLiteral("nome"), tcText, 40},
                                                                  {QStringLiteral("comune"), tcText, 40},
                                                                  {QStringLiteral("nascita"), tcDate, 0}})) {
        std::printf("database non disponibile\n");
        ChiudiConnessioneSQLServer(UniDB);
        return;
    }
    const QString serie =
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) ")
            .arg(kContribuenti);
    const QString data = postgres ? QStringLiteral("date '1970-01-01' + (i % 9000)")
                                  : QStringLiteral("date('1970-01-01', '+' || (i % 9000) || ' days')");
    QStringList colonne{QStringLiteral("key1"), QStringLiteral("cognome"), QStringLiteral("nome")};
    QStringList valori{QStringLiteral("'CF' || i"), QStringLiteral("'COGNOME ' || i"),
                       QStringLiteral("'NOME ' || i")};
    for (const TCampoDef& c : ColonneFrontespizio()) {
        if (colonne.contains(c.Nome)) continue;
        colonne << c.Nome;
        if (c.Tipo == tcText) valori << QStringLiteral("'valore ' || (i % 97)");
        if (c.Tipo == tcFloat) valori << QStringLiteral("i * 1.5");
        if (c.Tipo == tcDate) valori << data;
        if (c.Tipo == tcMemo) valori << QStringLiteral("'nota del contribuente ' || i");
    }
    if (!Esegui(QStringLiteral("insert into frontespizio (") + colonne.join(u',') + QStringLiteral(") ") +
                serie + QStringLiteral("select ") + valori.join(u',') + QStringLiteral(" from n")) ||
        !Esegui(QStringLiteral("insert into anagrafica (key1, cogn_rag_s, nome, comune, nascita) ") + serie +
                QStringLiteral("select 'CF' || i, 'COGNOME ' || i, 'NOME ' || i, 'ROMA', ") + data +
                QStringLiteral(" from n"))) {
        std::printf("dati non caricati\n");
        ChiudiConnessioneSQLServer(UniDB);
        return;
    }
    const char* motore = postgres ? "PostgreSQL" : "SQLite";
    const QString file = cartella.filePath(QStringLiteral("bench.bak"));
    const QString copia = cartella.filePath(QStringLiteral("copia.db"));
    const double backup = Migliore([&] {
        if (!BackupDatabase(params.Database, file, QString(), QString(), true))
            std::printf("backup fallito\n");
    });
    // The share of the verification: the same backup without it.
    const double backupSenzaVerifica = Migliore([&] {
        if (!BackupDatabase(params.Database, file, QString(), QString(), false))
            std::printf("backup fallito\n");
    });
    const double restore = Migliore([&] {
        if (!RestoreDatabase(params.Database, file)) std::printf("restore fallito\n");
    });
    double floorBackup = 0;
    double floorRestore = 0;
    if (postgres) {
        const QStringList login{
            QStringLiteral("--host=") + params.Server, QStringLiteral("--port=%1").arg(params.Porta),
            QStringLiteral("--username=") + params.Username, QStringLiteral("--dbname=") + params.Istanza};
        const QString piano = cartella.filePath(QStringLiteral("piano.dump"));
        floorBackup = Migliore([&] {
            QFile::remove(piano);
            Programma(QStringLiteral("pg_dump"),
                      QStringList{QStringLiteral("--format=custom"), QStringLiteral("--schema=bench_backup"),
                                  QStringLiteral("--file=") + piano}
                          << login);
        });
        floorRestore = Migliore([&] {
            Esegui(QStringLiteral("drop schema bench_backup cascade"));
            Programma(QStringLiteral("pg_restore"),
                      QStringList{QStringLiteral("--single-transaction"), piano} << login);
        });
    } else {
        const QString dati = QDir(params.Cartella).filePath(QStringLiteral("bench_backup.db"));
        floorBackup = Migliore([&] {
            QFile::remove(copia);
            QFile::copy(dati, copia);
        });
        ChiudiConnessioneSQLServer(UniDB);
        floorRestore = Migliore([&] {
            QFile::remove(dati);
            QFile::copy(copia, dati);
        });
    }
    std::printf("%s: %d contribuenti, backup di %.1f MB\n", motore, kContribuenti,
                QFileInfo(file).size() / (1024.0 * 1024.0));
    Riga(motore, "backup", backup, floorBackup);
    Riga(motore, "backup senza verifica", backupSenzaVerifica, floorBackup);
    Riga(motore, "restore", restore, floorRestore);
    ChiudiConnessioneSQLServer(UniDB);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    const QString scelta = argc > 1 ? QString::fromLatin1(argv[1]).toLower() : QString();
    if (scelta.isEmpty() || scelta == QStringLiteral("sqlite")) Misura(false);
    if (scelta.isEmpty() || scelta == QStringLiteral("postgresql")) Misura(true);
    TServerPostgresTest::Istanza().Ferma();
    return 0;
}
