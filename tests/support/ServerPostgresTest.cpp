/*
 * Starts, shares and stops PostgreSQL clusters by running initdb and pg_ctl as child processes,
 * and talks to them over TCP through Qt's QPSQL driver. One object, Istanza, holds the state:
 * m_avviato says a server is in use, m_condiviso that only the database m_database on it is ours,
 * and m_cartella names the folder of a cluster we must delete. Avvia goes either to
 * CollegaCondiviso or to AvviaPrivato, and both end by creating the database through
 * EseguiComeAmministratore; Ferma undoes whichever path was taken. Riavvia, Arresta, Interrompi
 * and RichiediPassword refuse a shared cluster.
 */
#include "support/ServerPostgresTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace {
// The trailing slash is needed: program names are appended directly, as in CARTELLA_BIN +
// "initdb".
const QString CARTELLA_BIN = QStringLiteral("/usr/lib/postgresql/15/bin/");

// Binding a loopback socket to port 0 makes the kernel pick a free port, which getsockname reads
// back before the socket is closed. Nothing reserves the port afterwards, so AvviaCluster probes
// again when a start fails. Returns 0 when one of the calls fails.
int PortaLibera() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    int porta = 0;
    socklen_t l = sizeof(a);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &l) == 0)
        porta = ntohs(a.sin_port);
    ::close(s);
    return porta;
}

bool ComeRoot() {
    return ::geteuid() == 0;
}

// The shared cluster's file: its folder on the first line, its port on the
// second. False when the file cannot be read or names no port.
bool LeggiFileCondiviso(const QString& file, QString& cartella, int& porta) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QStringList righe = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // value() gives an empty string for a missing line, so a file with only a folder ends with ok
    // false instead of an index out of range. Both outputs are overwritten even then.
    bool ok = false;
    cartella = righe.value(0);
    porta = righe.value(1).toInt(&ok);
    return ok && porta > 0;
}
} // namespace

// Built on the first call and destroyed after main(), when the destructor's Ferma may find no
// application object any more.
TServerPostgresTest& TServerPostgresTest::Istanza() {
    static TServerPostgresTest istanza;
    return istanza;
}

TServerPostgresTest::~TServerPostgresTest() {
    Ferma();
}

// Runs one command to its end; the first entry of comando is the program. Success means a normal
// exit with code 0 within 60 seconds. A failure leaves m_errore alone, so each caller builds its
// own message from uscita.
bool TServerPostgresTest::Esegui(const QStringList& comando, QString* uscita) {
    QStringList argomenti = comando;
    QString programma = argomenti.takeFirst();
    if (ComeRoot()) {
        // The command {initdb, -D, x} becomes runuser -u postgres -- initdb -D x; the "--" keeps
        // runuser from reading the program's options as its own.
        argomenti =
            QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), programma} +
            argomenti;
        programma = QStringLiteral("runuser");
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The postgres user may have no access to the folder the test was launched from, but it owns
    // m_cartella after the chown in AvviaCluster.
    p.setWorkingDirectory(m_cartella);
    p.start(programma, argomenti);
    const bool finito = p.waitForFinished(60000);
    if (uscita) *uscita = QString::fromLocal8Bit(p.readAll());
    return finito && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool TServerPostgresTest::Avvia() {
    if (m_avviato) return true;
    // An unset variable reads as empty and leads to a private cluster. Once it names a file there
    // is no falling back: a bad file makes Avvia fail.
    const QString file = QString::fromLocal8Bit(qgetenv(VARIABILE_PG_CONDIVISO));
    if (!file.isEmpty()) return CollegaCondiviso(file);
    return AvviaPrivato();
}

// On a private server that already runs this returns true and maxConnessioni has no effect. The
// object tracks one server at a time, so a shared one already in use cannot be swapped for a
// private one.
bool TServerPostgresTest::AvviaPrivato(int maxConnessioni) {
    if (m_avviato) {
        if (!m_condiviso) return true;
        m_errore = QStringLiteral("il server privato va chiesto prima di usare quello condiviso");
        return false;
    }
    m_errore.clear();
    m_database = QStringLiteral("iva_test");
    if (!AvviaCluster(maxConnessioni)) return false;
    if (!EseguiComeAmministratore(QStringLiteral("create database ") + m_database)) {
        const QString errore = m_errore;
        Ferma();
        m_errore = errore;
        return false;
    }
    // A failed start attempt leaves its message even when a later attempt succeeds, so it is
    // cleared here.
    m_errore.clear();
    return true;
}

bool TServerPostgresTest::AvviaCluster(int maxConnessioni) {
    char modello[] = "/tmp/iva-pg-XXXXXX";
    // mkdtemp replaces the X's in place, which is why modello is a writable array and not a
    // literal.
    if (!::mkdtemp(modello)) {
        m_errore = QStringLiteral("mkdtemp non riuscito");
        return false;
    }
    m_cartella = QString::fromLocal8Bit(modello);
    // mkdtemp makes a folder only its owner can enter; without the chown, initdb running as
    // postgres could not write in root's folder.
    if (ComeRoot()) {
        const passwd* pw = ::getpwnam("postgres");
        if (!pw || ::chown(modello, pw->pw_uid, pw->pw_gid) != 0) {
            m_errore = QStringLiteral("utente postgres non disponibile per ") + m_cartella;
            return false;
        }
    }
    const QString dati = m_cartella + QStringLiteral("/data");
    QString uscita;
    if (!Esegui({CARTELLA_BIN + QStringLiteral("initdb"), QStringLiteral("-A"), QStringLiteral("trust"),
                 QStringLiteral("-U"), Utente(), QStringLiteral("-E"), QStringLiteral("UTF8"),
                 QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync"), QStringLiteral("-D"), dati},
                &uscita)) {
        m_errore = QStringLiteral("initdb: ") + uscita;
        return false;
    }
    // Another run may take the port between the probe and the start: try again.
    for (int tentativo = 0; tentativo < 5 && !m_avviato; ++tentativo) {
        m_porta = PortaLibera();
        // The Unix socket goes into the cluster's own folder, so parallel clusters do not share a
        // socket directory. The -c settings trade durability for speed: with synchronous_commit
        // off, the last commits before Interrompi may be gone after recovery.
        const QString opzioni = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off "
                                               "-c full_page_writes=off -c synchronous_commit=off "
                                               "-c max_connections=%3")
                                    .arg(m_porta)
                                    .arg(m_cartella)
                                    .arg(maxConnessioni);
        // With -w, pg_ctl returns once the server is ready, so m_avviato true means that
        // connections are accepted. The -l option sends the server's output to server.log and not
        // into the pipe Esegui reads.
        m_avviato =
            Esegui({CARTELLA_BIN + QStringLiteral("pg_ctl"), QStringLiteral("-D"), dati, QStringLiteral("-l"),
                    m_cartella + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                    QStringLiteral("60"), QStringLiteral("-o"), opzioni, QStringLiteral("start")},
                   &uscita);
        if (!m_avviato) m_errore = QStringLiteral("pg_ctl start: ") + uscita;
    }
    return m_avviato;
}

bool TServerPostgresTest::CollegaCondiviso(const QString& file) {
    m_errore.clear();
    QString cartella;
    if (!LeggiFileCondiviso(file, cartella, m_porta)) {
        m_errore = QStringLiteral("server PostgreSQL condiviso: il file ") + file +
                   QStringLiteral(" non si legge o non dà la porta (il test che avvia il server non è "
                                  "andato a buon fine?)");
        return false;
    }
    // A name no other process of the run, nor a process of the same id that
    // ended earlier, can have taken.
    m_database = QStringLiteral("iva_t_%1_%2")
                     .arg(::getpid())
                     .arg(QRandomGenerator::global()->bounded(100000000, 999999999));
    // The name looks like iva_t_4242_123456789. The two flags below are set only after this
    // succeeds, so a failed attempt leaves Ferma no database to drop.
    if (!EseguiComeAmministratore(QStringLiteral("create database ") + m_database)) {
        m_errore = QStringLiteral("server PostgreSQL condiviso sulla porta %1: ").arg(m_porta) + m_errore;
        m_database = QStringLiteral("iva_test");
        return false;
    }
    m_condiviso = true;
    m_avviato = true;
    return true;
}

bool TServerPostgresTest::AvviaCondiviso(const QString& file) {
    // A file left by an earlier start names a cluster that no cleanup will
    // stop once the file names another: a repeated run repeats the start
    // (ctest --repeat), and a run cut off leaves its cluster. Stop it first;
    // a file that names no cluster of this support is just replaced.
    if (QFile::exists(file)) {
        FermaCondiviso(file);
        m_errore.clear();
    }
    // Every test process of the run connects to this one server, hence more connections than the
    // 100 of a private one.
    if (!AvviaCluster(400)) return false;
    QFile f(file);
    // The file is written only after the start, because AvviaCluster may change m_porta from one
    // attempt to the next.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write((m_cartella + u'\n' + QString::number(m_porta) + u'\n').toUtf8()) < 0 || !f.flush()) {
        m_errore = QStringLiteral("il file ") + file + QStringLiteral(" non si scrive");
        Ferma();
        return false;
    }
    // The cluster outlives this process: forget it, so that nothing stops it.
    m_avviato = false;
    // With no folder name, the Ferma called by the destructor returns at once. m_porta stays, so
    // the caller can still report it.
    m_cartella.clear();
    return true;
}

bool TServerPostgresTest::FermaCondiviso(const QString& file) {
    // No file, no cluster: its start failed, or another cleanup came first.
    if (!QFile::exists(file)) return true;
    QString cartella;
    int porta = 0;
    // Only a folder this support made is ever deleted.
    if (!LeggiFileCondiviso(file, cartella, porta) || !cartella.startsWith(QStringLiteral("/tmp/iva-pg-"))) {
        m_errore = QStringLiteral("cartella o porta del server non valida in ") + file;
        return false;
    }
    // The object takes the cluster over as if it had started it privately, which sends Ferma down
    // the branch that stops the server and deletes the folder.
    m_cartella = cartella;
    m_porta = porta;
    m_avviato = true;
    m_condiviso = false;
    Ferma();
    QFile::remove(file);
    return true;
}

// On a shared cluster this drops only our database; on a private one it stops the server and
// removes its folder. A second call finds nothing to do.
void TServerPostgresTest::Ferma() {
    if (m_condiviso) {
        // The run's cleanup deletes the whole cluster: a database left behind
        // by a process that ends without an application object costs nothing.
        if (m_avviato && QCoreApplication::instance())
            EseguiComeAmministratore(QStringLiteral("drop database if exists ") + m_database +
                                     QStringLiteral(" with (force)"));
        m_avviato = false;
        m_condiviso = false;
        m_database = QStringLiteral("iva_test");
        return;
    }
    if (m_cartella.isEmpty()) return;
    // An immediate stop is enough because the data are deleted next. The result is ignored: after
    // Arresta or Interrompi there is no server left to stop, yet the folder must still go.
    if (m_avviato)
        Esegui({CARTELLA_BIN + QStringLiteral("pg_ctl"), QStringLiteral("-D"),
                m_cartella + QStringLiteral("/data"), QStringLiteral("-m"), QStringLiteral("immediate"),
                QStringLiteral("-w"), QStringLiteral("stop")},
               nullptr);
    m_avviato = false;
    QDir(m_cartella).removeRecursively();
    m_cartella.clear();
}

// pg_ctl restart reuses the options of the previous start, so port, socket folder and
// max_connections stay the same and Parametri remains valid. It also starts a server that is down,
// which is how it follows Arresta and Interrompi.
bool TServerPostgresTest::Riavvia() {
    if (!m_avviato || m_condiviso) {
        m_errore = QStringLiteral("si riavvia solo un server privato (AvviaPrivato)");
        return false;
    }
    QString uscita;
    if (!Esegui({CARTELLA_BIN + QStringLiteral("pg_ctl"), QStringLiteral("-D"),
                 m_cartella + QStringLiteral("/data"), QStringLiteral("-l"),
                 m_cartella + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                 QStringLiteral("60"), QStringLiteral("-m"), QStringLiteral("fast"),
                 QStringLiteral("restart")},
                &uscita)) {
        m_errore = QStringLiteral("pg_ctl restart: ") + uscita;
        return false;
    }
    return true;
}

// m_avviato stays true although the server is down: it lets Riavvia through its check and means
// that the cluster still exists.
bool TServerPostgresTest::Arresta() {
    if (!m_avviato || m_condiviso) {
        m_errore = QStringLiteral("si arresta solo un server privato (AvviaPrivato)");
        return false;
    }
    QString uscita;
    if (!Esegui({CARTELLA_BIN + QStringLiteral("pg_ctl"), QStringLiteral("-D"),
                 m_cartella + QStringLiteral("/data"), QStringLiteral("-w"), QStringLiteral("-t"),
                 QStringLiteral("60"), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("stop")},
                &uscita)) {
        m_errore = QStringLiteral("pg_ctl stop: ") + uscita;
        return false;
    }
    return true;
}

// Differs from Arresta only in the stop mode: immediate skips the orderly shutdown, so the next
// start goes through recovery. Here too m_avviato stays true.
bool TServerPostgresTest::Interrompi() {
    if (!m_avviato || m_condiviso) {
        m_errore = QStringLiteral("si interrompe solo un server privato (AvviaPrivato)");
        return false;
    }
    QString uscita;
    if (!Esegui({CARTELLA_BIN + QStringLiteral("pg_ctl"), QStringLiteral("-D"),
                 m_cartella + QStringLiteral("/data"), QStringLiteral("-w"), QStringLiteral("-t"),
                 QStringLiteral("60"), QStringLiteral("-m"), QStringLiteral("immediate"),
                 QStringLiteral("stop")},
                &uscita)) {
        m_errore = QStringLiteral("pg_ctl stop: ") + uscita;
        return false;
    }
    return true;
}

bool TServerPostgresTest::RichiediPassword(const QString& ruolo) {
    if (!m_avviato) {
        m_errore = QStringLiteral("server non avviato");
        return false;
    }
    if (m_condiviso) {
        m_errore =
            QStringLiteral("le regole di accesso si cambiano solo su un server privato (AvviaPrivato)");
        return false;
    }
    const QString file = m_cartella + QStringLiteral("/data/pg_hba.conf");
    QFile hba(file);
    if (!hba.open(QIODevice::ReadOnly)) {
        m_errore = QStringLiteral("pg_hba.conf non leggibile");
        return false;
    }
    const QByteArray prima = hba.readAll();
    hba.close();
    // The first matching line wins: the role's own line goes on top.
    const QByteArray riga = "host all " + ruolo.toUtf8() + " 127.0.0.1/32 scram-sha-256\n";
    if (!prima.contains(riga)) {
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_errore = QStringLiteral("pg_hba.conf non scrivibile");
            return false;
        }
        hba.write(riga + prima);
        hba.close();
    }
    QString uscita;
    if (!Esegui({CARTELLA_BIN + QStringLiteral("pg_ctl"), QStringLiteral("-D"),
                 m_cartella + QStringLiteral("/data"), QStringLiteral("reload")},
                &uscita)) {
        m_errore = QStringLiteral("pg_ctl reload: ") + uscita;
        return false;
    }
    // The reload is signalled; the server reads the file a moment later.
    QThread::msleep(300);
    return true;
}

// Opens a connection for one statement and closes it again. It needs only m_porta, not m_avviato,
// because the start methods call it before they are finished. Rows are appended to righe without
// clearing it, and m_errore changes only on failure.
bool TServerPostgresTest::EseguiComeAmministratore(const QString& sql, const QString& database,
                                                   QStringList* righe) {
    const QString nome = QStringLiteral("iva_test_amministratore");
    bool ok = false;
    {
        // The inner block destroys the query and the connection handle before removeDatabase,
        // which Qt requires to release a connection name; the same name is used again by the next
        // call.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
        db.setHostName(Host());
        db.setPort(m_porta);
        db.setUserName(Utente());
        db.setDatabaseName(database);
        if (db.open()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok) m_errore = sql + QStringLiteral(": ") + q.lastError().text();
            while (ok && righe && q.next())
                *righe << q.value(0).toString();
        } else {
            m_errore = db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
    return ok;
}

// Listening for a moment proves that the port was free; once closed, it refuses connections until
// some process takes it.
int TServerPostgresTest::PortaChiusa() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost)) return 0;
    const int porta = s.serverPort();
    s.close();
    return porta;
}

// Istanza carries the PostgreSQL database created for this process, while Database is a fixed
// name. Call it after Avvia, since the port and the database name are set there.
TDBParams TServerPostgresTest::Parametri() const {
    TDBParams p;
    p.Motore = QStringLiteral("POSTGRESQL");
    p.Server = Host();
    p.Porta = m_porta;
    p.Istanza = NomeDatabase();
    p.Username = Utente();
    p.Database = QStringLiteral("dati_test");
    return p;
}

namespace {
class TAmbienteDatabaseTest : public ::testing::Environment {
public:
    void SetUp() override {
        // An application object that already exists is kept; m_app then stays empty and TearDown
        // leaves that object alone.
        if (!QCoreApplication::instance()) m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }
    // The application object goes before the end of main(): Qt's own globals
    // are gone by the time static objects are destroyed.
    void TearDown() override {
        // Ferma comes before the reset: on a shared cluster it drops the database only while an
        // application object exists.
        TServerPostgresTest::Istanza().Ferma();
        m_app.reset();
    }

private:
    // QCoreApplication keeps references to argc and argv, so these fields must outlive m_app;
    // declared before it, they are destroyed after it.
    int m_argc = 1;
    char m_nome[16] = "test_database";
    char* m_argv[2] = {m_nome, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};
} // namespace

::testing::Environment* RegistraAmbienteDatabaseTest() {
    // GoogleTest takes ownership of the environment and deletes it, so callers must not.
    return ::testing::AddGlobalTestEnvironment(new TAmbienteDatabaseTest);
}
