// Backup and restore of a data database of 10,000 taxpayers with their front
// pages (a registry row and a front page of 80 columns each), on SQLite (a
// file in a temporary folder) and on a PostgreSQL server started for the run.
// Each figure stands beside its floor, the same work done the plainest safe
// way without the program's own safeguards: on SQLite the engine's online
// backup of the live database into a file (backup) and from it back into
// the live database (restore) - a plain file copy is no safe backup of a
// database in use; on PostgreSQL pg_dump alone, and pg_restore straight into
// the emptied schema. The ratio is the program's time over the floor's;
// program and floor alternate, each figure is the best of three runs.
//
//   bench_backup [sqlite|postgresql]   (both engines when none is named)

#include "database/LibDB.h"
#include "database/LibDBBackup.h"
#include "database/LibDBSistema.h"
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

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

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

double Durata(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// The program and its floor in turn, the best of three of each, in ms.
std::pair<double, double> Alternati(const std::function<void()>& programma,
                                    const std::function<void()>& pavimento) {
    double p = 1e18, f = 1e18;
    for (int giro = 0; giro < 3; ++giro) {
        // The one that goes first changes every round: a warm cache favours neither.
        if (giro % 2 == 0) {
            p = std::min(p, Durata(programma));
            f = std::min(f, Durata(pavimento));
        } else {
            f = std::min(f, Durata(pavimento));
            p = std::min(p, Durata(programma));
        }
    }
    return {p, f};
}

// SQLite's online backup of one database file into another, whole.
bool CopiaSQLite(const QString& da, const QString& a) {
    sqlite3* sorgente = nullptr;
    sqlite3* destinazione = nullptr;
    bool ok =
        sqlite3_open_v2(da.toUtf8().constData(), &sorgente, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_open_v2(a.toUtf8().constData(), &destinazione, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_backup* b = sqlite3_backup_init(destinazione, "main", sorgente, "main");
        ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
        if (b) ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
    }
    sqlite3_close(sorgente);
    sqlite3_close(destinazione);
    if (!ok) std::printf("copia SQLite fallita\n");
    return ok;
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
    // A restore takes only a database of this program, which always has its
    // system tables: the versions, the settings and the four file tables.
    bool sistema = CreaTabellaVersioneApplicazione() && CreaTabellaImpostazioni();
    for (const QString& t : {TBL_FILE_INF, TBL_FILE_RES, TBL_FILE_MSK, TBL_FILE_GEN})
        sistema = sistema && CreaFileTabella(t);
    if (!sistema) {
        std::printf("tabelle di sistema non create\n");
        ChiudiConnessioneSQLServer(UniDB);
        return;
    }
    const char* motore = postgres ? "PostgreSQL" : "SQLite";
    const QString file = cartella.filePath(QStringLiteral("bench.bak"));
    const QString copia = cartella.filePath(QStringLiteral("copia.db"));
    const auto backup = [&] {
        if (!BackupDatabase(params.Database, file, QString(), QString(), true))
            std::printf("backup fallito\n");
    };
    // The share of the verification: the same backup without it.
    const auto backupSenzaVerifica = [&] {
        if (!BackupDatabase(params.Database, file, QString(), QString(), false))
            std::printf("backup fallito\n");
    };
    const auto restore = [&] {
        if (!RestoreDatabase(params.Database, file)) std::printf("restore fallito\n");
    };
    std::function<void()> floorBackup, floorRestore;
    const QStringList login{
        QStringLiteral("--host=") + params.Server, QStringLiteral("--port=%1").arg(params.Porta),
        QStringLiteral("--username=") + params.Username, QStringLiteral("--dbname=") + params.Istanza};
    const QString piano = cartella.filePath(QStringLiteral("piano.dump"));
    const QString dati = QDir(params.Cartella).filePath(QStringLiteral("bench_backup.db"));
    if (postgres) {
        floorBackup = [&] {
            QFile::remove(piano);
            if (!Programma(QStringLiteral("pg_dump"),
                           QStringList{QStringLiteral("--format=custom"),
                                       QStringLiteral("--schema=bench_backup"), QStringLiteral("--no-owner"),
                                       QStringLiteral("--no-privileges"), QStringLiteral("--file=") + piano}
                               << login))
                std::printf("pavimento del backup fallito\n");
        };
        floorRestore = [&] {
            if (!Esegui(QStringLiteral("drop schema bench_backup cascade")) ||
                !Programma(QStringLiteral("pg_restore"),
                           QStringList{QStringLiteral("--single-transaction"), piano} << login))
                std::printf("pavimento del restore fallito\n");
        };
    } else {
        floorBackup = [&] {
            QFile::remove(copia);
            CopiaSQLite(dati, copia);
        };
        floorRestore = [&] { CopiaSQLite(copia, dati); };
    }
    const auto [tBackup, tFloorBackup] = Alternati(backup, floorBackup);
    const auto [tSenzaVerifica, tFloorBackup2] = Alternati(backupSenzaVerifica, floorBackup);
    // Each restore reads the last backup its side made of the same data.
    const auto [tRestore, tFloorRestore] = Alternati(restore, floorRestore);
    std::printf("%s: %d contribuenti, backup di %.1f MB\n", motore, kContribuenti,
                QFileInfo(file).size() / (1024.0 * 1024.0));
    Riga(motore, "backup", tBackup, tFloorBackup);
    Riga(motore, "backup senza verifica", tSenzaVerifica, tFloorBackup2);
    Riga(motore, "restore", tRestore, tFloorRestore);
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
