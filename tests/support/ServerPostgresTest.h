#pragma once
// The PostgreSQL 15 server of the database tests.
//
// Under CTest one cluster serves the whole run: a fixture test starts it
// (iva_pg_condiviso) and names it in IVA_PG_CONDIVISO, and every test process
// gets a database of its own on it, created on first use and dropped at the
// end, so tests stay independent and run side by side. A test run by hand,
// or one that changes what belongs to the whole cluster (roles, pg_hba.conf,
// databases of fixed names), starts a private cluster instead: initdb with
// trust authentication into a temporary folder, a server on a free port bound
// to 127.0.0.1, one database "iva_test", stopped and deleted when the run
// ends. As root, the server binaries run as the postgres user (PostgreSQL
// refuses to run as root). It never skips: a server that cannot be reached or
// started fails the test that asked for it.

#include "framework/LibGlobals.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

class TServerPostgresTest {
public:
    static TServerPostgresTest& Istanza();
    // The test's database on the run's shared cluster when there is one,
    // otherwise on a private cluster; false (with Errore()) on failure.
    bool Avvia();
    // A private cluster whatever the run shares: for tests that change roles,
    // authentication rules or databases of fixed names. Call it before any
    // other use of the server in the process. maxConnessioni: the server's
    // max_connections, which a restart keeps.
    bool AvviaPrivato(int maxConnessioni = 100);
    // Drops the test's database on a shared cluster; stops and deletes a
    // private one.
    void Ferma();
    bool Avviato() const { return m_avviato; }
    const QString& Errore() const { return m_errore; }

    int Porta() const { return m_porta; }
    // The server's own log of a private cluster (empty on a shared one).
    QString FileLog() const {
        return !m_condiviso && !m_cartella.isEmpty() ? m_cartella + QStringLiteral("/server.log") : QString();
    }
    static QString Host() { return QStringLiteral("127.0.0.1"); }
    static QString Utente() { return QStringLiteral("postgres"); }
    // The test's own database on the server (the "istanza" of the program's
    // connection).
    static QString NomeDatabase() { return Istanza().m_database; }
    // A port of the host on which nobody listens (a server that is off); 0
    // when none could be found.
    static int PortaChiusa();
    // Connection parameters of the test database (engine POSTGRESQL).
    TDBParams Parametri() const;
    // From now on the role logs in over TCP only with its password
    // (scram-sha-256); every other role keeps trust. False (with Errore()) when
    // the server could not take the rule, or is shared.
    bool RichiediPassword(const QString& ruolo);
    // Restarts a private cluster as an administrator would
    // (pg_ctl restart -m fast): every session of the server ends. False (with
    // Errore()) on a shared cluster or when the server did not come back.
    bool Riavvia();
    // Stops a private cluster (pg_ctl stop -m fast), as a server switched
    // off; Riavvia starts it again.
    bool Arresta();
    // Stops a private cluster at once (pg_ctl stop -m immediate), as a server
    // that crashed: the next start recovers it from its log. Riavvia starts it again.
    bool Interrompi();
    // Runs one statement as the cluster's superuser on a database of the
    // server; righe, when given, receives the first column of its rows. False
    // (with Errore()) when it failed.
    bool EseguiComeAmministratore(const QString& sql, const QString& database = QStringLiteral("postgres"),
                                  QStringList* righe = nullptr);

    // The shared cluster's own life, for the fixture that holds it: starts a
    // cluster and writes its folder and port to file, leaving it running
    // after this process ends (a cluster the file named before is stopped
    // first); stops the cluster a file names and deletes it.
    bool AvviaCondiviso(const QString& file);
    bool FermaCondiviso(const QString& file);

    ~TServerPostgresTest();

private:
    TServerPostgresTest() = default;
    bool AvviaCluster(int maxConnessioni);
    bool CollegaCondiviso(const QString& file);
    bool Esegui(const QStringList& comando, QString* uscita);
    QString m_cartella;
    int m_porta = 0;
    bool m_avviato = false;
    bool m_condiviso = false;
    QString m_database = QStringLiteral("iva_test");
    QString m_errore;
};

// The environment variable that names the shared cluster's file.
inline constexpr const char* VARIABILE_PG_CONDIVISO = "IVA_PG_CONDIVISO";

// The environment that creates the Qt application object of the run (the
// retry waits run an event loop) and stops the cluster at the end. A test
// file registers it once at namespace scope:
//   static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();
::testing::Environment* RegistraAmbienteDatabaseTest();
