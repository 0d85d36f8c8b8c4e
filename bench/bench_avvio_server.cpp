// Start-up of the real program to its main loop on a PostgreSQL server,
// against the same start on SQLite, timed as a whole process:
//   primo avvio:   an empty data database (created, definitions stored,
//                  tables created, shipped tables written);
//   secondo avvio: the same installation started again.
// The runs on the two engines alternate; each figure is the best of the
// rounds. Targets: the first start on the server at most 1.5 times the one on
// SQLite, the second at most 1.3 times. The server is a private cluster.
// The program reaches the server through a relay on 127.0.0.1 that counts
// each start's round trips (ProxyLatenza.h); with IVA_BENCH_LATENZA_MS set,
// the relay holds each message from the program that long, as a network
// would; with IVA_BENCH_TRACCIA set to a file, the relay writes there one
// line per round trip with the messages the program sent in it; with
// IVA_BENCH_LOG set, the server logs every statement with its duration, and
// the log is kept after the run in the file IVA_BENCH_LOG names (a value
// without a slash: /tmp/avvio_server.log).
// Beside the times, the processor seconds of each first start: the
// program's and the server processes' (which the server's main process
// gathers as it reaps them). On a machine busy with other work they change
// far less than the times, and on a quiet one the start takes about as long
// as both, which take turns.
// The second start's floor: the one on SQLite plus what reaching a server
// costs a new process done the plainest way (the client library loaded, one
// connection through the same relay, one statement), timed as this bench
// started again to do just that, less the same bench started to do nothing.
// On a busy machine IVA_BENCH_RIPETI_SECONDO=n starts the installation a
// second time n times in each round, alternating the engines, and keeps the
// best of each.
//   bench_avvio_server [giri [eseguibile]]   (another build of the program to compare)

#include "ProxyLatenza.h"

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/dialects/LibDBLibpq.h"
#include "support/ServerPostgresTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

const QString kDatabase = QStringLiteral("Dudadiz");

// An installation root; on the server its settings name the cluster.
struct TInstallazione {
    QTemporaryDir Radice;
    QString Schermo;

    bool Prepara(const TDBParams* server) {
        if (!Radice.isValid()) return false;
        Schermo = Radice.path() + QStringLiteral("/schermo.json");
        QFile f(Schermo);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96}]})");
        f.close();
        if (!server) return true;
        const QString configs = Radice.path() + QStringLiteral("/Castelmora/Dudadiz/Configs");
        if (!QDir().mkpath(configs)) return false;
        QFile imp(configs + QStringLiteral("/Impostazioni_2025.txt"));
        if (!imp.open(QIODevice::WriteOnly)) return false;
        imp.write(QStringLiteral("[Database]\r\nMotore=POSTGRESQL\r\nServer=%1\r\nPorta=%2\r\nIstanza=%3\r\n"
                                 "LoginModificato=1\r\nAuthentication=auServer\r\nUsername=%4\r\n")
                      .arg(server->Server)
                      .arg(server->Porta)
                      .arg(server->Istanza, server->Username)
                      .toLatin1());
        return true;
    }
};

// Seconds to the main loop and out; a negative number when it did not get there.
QString g_eseguibile = QStringLiteral(IVA_ESEGUIBILE);

double Avvia(const TInstallazione& inst) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("IVA_ROOT"), inst.Radice.path());
    env.insert(QStringLiteral("TMPDIR"), inst.Radice.path());
    env.insert(QStringLiteral("IVA_ESCI_DOPO_AVVIO"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + inst.Schermo);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(g_eseguibile, {});
    if (!p.waitForStarted(10000) || !p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    const double secondi = double(t.nsecsElapsed()) / 1e9;
    const QByteArray uscita = p.readAll();
    if (!uscita.contains("IVA: ciclo principale avviato")) {
        std::fprintf(stderr, "%s\n", uscita.constData());
        return -1;
    }
    return secondi;
}

// The data database of an earlier run goes: the next start is a first one.
bool EliminaDatabaseServer(const TDBParams& params) {
    TUniDB* s = CreaConnessioneSQLServer(params);
    if (!s) return false;
    const bool ok = !s->EsisteDatabase(kDatabase) || s->EliminaDatabase(kDatabase);
    ChiudiConnessioneSQLServer(s);
    return ok;
}

// Processor seconds of the children this process has waited for.
double CpuFigli() {
    rusage u{};
    if (::getrusage(RUSAGE_CHILDREN, &u) != 0) return 0;
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Processor seconds of the server's processes that have ended (a session's
// ends with its connection): the main process's reaped children.
double CpuServer(const QString& cartellaDati) {
    QFile pid(cartellaDati + QStringLiteral("/postmaster.pid"));
    if (!pid.open(QIODevice::ReadOnly)) return 0;
    const QByteArray numero = pid.readLine().trimmed();
    QFile stat(QStringLiteral("/proc/") + QString::fromLatin1(numero) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray testo = stat.readAll();
    // The fields after the command's name, which may hold spaces: cutime
    // and cstime are the 16th and 17th of the line.
    const QList<QByteArray> campi = testo.mid(testo.lastIndexOf(')') + 2).split(' ');
    if (campi.size() < 15) return 0;
    return (campi.at(13).toDouble() + campi.at(14).toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

double CaricoMacchina() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

const char* const kNulla = "--nulla";
const char* const kConnessioneNuda = "--connessione-nuda";

// In the process started again: the client library, one connection, one statement.
int ConnessioneNuda(const char* host, const char* porta, const char* database, const char* utente) {
    try {
        const Libpq::TFunzioni& pq = Libpq::Funzioni();
        const char* chiavi[] = {"host", "port", "dbname", "user", nullptr};
        const char* valori[] = {host, porta, database, utente, nullptr};
        PGconn* c = pq.PQconnectdbParams(chiavi, valori, 0);
        bool ok = c && pq.PQstatus(c) == CONNECTION_OK;
        if (ok) {
            PGresult* r = pq.PQexec(c, "select 1");
            ok = pq.PQresultStatus(r) == PGRES_TUPLES_OK;
            pq.PQclear(r);
        }
        if (c) pq.PQfinish(c);
        return ok ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

// Seconds of this bench started again with those arguments, best of volte;
// negative when a run failed.
double SeStesso(const QStringList& argomenti, int volte) {
    double migliore = std::numeric_limits<double>::max();
    for (int i = 0; i < volte; ++i) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(QCoreApplication::applicationFilePath(), argomenti);
        if (!p.waitForStarted(10000) || !p.waitForFinished(60000) || p.exitCode() != 0) return -1;
        migliore = std::min(migliore, double(t.nsecsElapsed()) / 1e9);
    }
    return migliore;
}

void Riga(const char* cosa, double server, double sqlite, double obiettivo) {
    std::printf("%-14s PostgreSQL %7.3f s   SQLite %7.3f s   rapporto %5.2fx   obiettivo %.1fx: %s\n", cosa,
                server, sqlite, server / sqlite, obiettivo,
                server <= obiettivo * sqlite ? "raggiunto" : "NON raggiunto");
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kNulla) == 0) return 0;
    if (argc == 6 && std::strcmp(argv[1], kConnessioneNuda) == 0)
        return ConnessioneNuda(argv[2], argv[3], argv[4], argv[5]);
    QCoreApplication app(argc, argv);
    const int giri = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    if (argc > 2) g_eseguibile = QString::fromLocal8Bit(argv[2]);
    auto& server = TServerPostgresTest::Istanza();
    if (!server.AvviaPrivato()) {
        std::fprintf(stderr, "server PostgreSQL non avviato: %s\n", qPrintable(server.Errore()));
        return 1;
    }
    TDBParams params = server.Parametri();
    const QString log = qEnvironmentVariable("IVA_BENCH_LOG");
    if (!log.isEmpty()) {
        server.EseguiComeAmministratore(QStringLiteral("alter system set log_min_duration_statement = 0"));
        server.EseguiComeAmministratore(QStringLiteral("alter system set log_line_prefix = '%m %p '"));
        server.EseguiComeAmministratore(QStringLiteral("select pg_reload_conf()"));
    }
    const double latenzaMs = qEnvironmentVariableIsEmpty("IVA_BENCH_LATENZA_MS")
                                 ? 0.0
                                 : qEnvironmentVariable("IVA_BENCH_LATENZA_MS").toDouble();
    TProxyLatenza proxy(params.Porta, std::chrono::microseconds(static_cast<long long>(latenzaMs * 1000)),
                        qEnvironmentVariable("IVA_BENCH_TRACCIA").toStdString());
    TDBParams attraverso = params;
    attraverso.Porta = proxy.Avvia();
    if (attraverso.Porta <= 0) {
        std::fprintf(stderr, "relay non avviato\n");
        server.Ferma();
        return 1;
    }
    std::printf("latenza aggiunta per andata e ritorno: %.1f ms\n", latenzaMs);
    std::int64_t andatePrimo = -1, andateSecondo = -1;
    const double infinito = std::numeric_limits<double>::max();
    double primoPg = infinito, primoLite = infinito, secondoPg = infinito, secondoLite = infinito;
    double cpuPg = infinito, cpuLite = infinito, raggiungere = infinito;
    const QString cartellaDati = QFileInfo(server.FileLog()).path() + QStringLiteral("/data");
    std::printf("carico della macchina all'inizio: %.2f\n", CaricoMacchina());
    for (int g = 0; g < giri; ++g) {
        TInstallazione lite, pg;
        if (!lite.Prepara(nullptr) || !pg.Prepara(&attraverso) || !EliminaDatabaseServer(params)) return 1;
        double c = CpuFigli();
        const double l1 = Avvia(lite);
        const double cl = CpuFigli() - c;
        std::int64_t a = proxy.Andate();
        c = CpuFigli();
        const double s = CpuServer(cartellaDati);
        const double p1 = Avvia(pg);
        const double cp = CpuFigli() - c;
        andatePrimo = proxy.Andate() - a;
        // The session's process ends just after the program's: its seconds
        // are there once the main process has reaped it.
        QThread::msleep(300);
        const double cs = CpuServer(cartellaDati) - s;
        double l2 = infinito, p2 = infinito;
        const int ripetizioni = std::max(1, qEnvironmentVariableIntValue("IVA_BENCH_RIPETI_SECONDO"));
        for (int k = 0; k < ripetizioni; ++k) {
            l2 = std::min(l2, Avvia(lite));
            a = proxy.Andate();
            p2 = std::min(p2, Avvia(pg));
            andateSecondo = proxy.Andate() - a;
        }
        const double nulla = SeStesso({QString::fromLatin1(kNulla)}, 5);
        const double nuda = SeStesso({QString::fromLatin1(kConnessioneNuda), attraverso.Server,
                                      QString::number(attraverso.Porta), params.Istanza, params.Username},
                                     5);
        if (l1 < 0 || p1 < 0 || l2 < 0 || p2 < 0 || nulla < 0 || nuda < 0) {
            std::fprintf(stderr, "il programma non ha raggiunto il ciclo principale\n");
            server.Ferma();
            return 1;
        }
        std::printf(
            "giro %d: primo avvio %.3f s (server) %.3f s (SQLite), secondo %.3f s / %.3f s, carico %.2f; "
            "andate e ritorni col server: %lld al primo, %lld al secondo\n",
            g + 1, p1, l1, p2, l2, CaricoMacchina(), static_cast<long long>(andatePrimo),
            static_cast<long long>(andateSecondo));
        std::printf(
            "        secondi di processore al primo avvio: SQLite %.3f; server: programma %.3f + server "
            "%.3f = %.3f (%.2fx)\n",
            cl, cp, cs, cp + cs, (cp + cs) / cl);
        std::fflush(stdout);
        cpuPg = std::min(cpuPg, cp + cs);
        cpuLite = std::min(cpuLite, cl);
        primoPg = std::min(primoPg, p1);
        primoLite = std::min(primoLite, l1);
        secondoPg = std::min(secondoPg, p2);
        secondoLite = std::min(secondoLite, l2);
        raggiungere = std::min(raggiungere, std::max(0.0, nuda - nulla));
    }
    proxy.Ferma();
    if (!log.isEmpty()) {
        const QString copia = log.contains(u'/') ? log : QStringLiteral("/tmp/avvio_server.log");
        QFile::remove(copia);
        QFile::copy(server.FileLog(), copia);
    }
    server.Ferma();
    std::printf("migliore di %d giri alternati\n", giri);
    Riga("primo avvio", primoPg, primoLite, 1.5);
    Riga("secondo avvio", secondoPg, secondoLite, 1.3);
    std::printf("secondo avvio  PostgreSQL %7.3f s   pavimento %7.3f s (SQLite %.3f + libreria del server, "
                "una connessione e un'istruzione da un processo nuovo %.3f)   rapporto %5.2fx\n",
                secondoPg, secondoLite + raggiungere, secondoLite, raggiungere,
                secondoPg / (secondoLite + raggiungere));
    std::printf("secondi di processore al primo avvio (programma e server): PostgreSQL %.3f, SQLite %.3f, "
                "rapporto %.2fx\n",
                cpuPg, cpuLite, cpuPg / cpuLite);
    std::printf("andate e ritorni col server (ultimo giro): primo avvio %lld, secondo avvio %lld (obiettivo "
                "30: %s)\n",
                static_cast<long long>(andatePrimo), static_cast<long long>(andateSecondo),
                andateSecondo <= 30 ? "raggiunto" : "NON raggiunto");
    std::printf("carico della macchina alla fine: %.2f\n", CaricoMacchina());
    return 0;
}
