#pragma once
// A private PostgreSQL 15 cluster for the database tests of one test
// executable: initdb with trust authentication into a temporary folder, a
// server on a free port bound to 127.0.0.1, one database "iva_test". It is
// started on first use (so tests that do not need it pay nothing) and
// stopped and deleted when the run ends. As root, the server binaries run as
// the postgres user (PostgreSQL refuses to run as root). It never skips: a
// cluster that cannot start fails the test that asked for it.

#include "framework/LibGlobals.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

class TServerPostgresTest {
public:
    static TServerPostgresTest& Istanza();
    // Starts the cluster when not yet running; false (with Errore()) on failure.
    bool Avvia();
    void Ferma();
    bool Avviato() const { return m_avviato; }
    const QString& Errore() const { return m_errore; }

    int Porta() const { return m_porta; }
    static QString Host() { return QStringLiteral("127.0.0.1"); }
    static QString Utente() { return QStringLiteral("postgres"); }
    static QString NomeDatabase() { return QStringLiteral("iva_test"); }
    // A port of the host on which nobody listens (a server that is off); 0
    // when none could be found.
    static int PortaChiusa();
    // Connection parameters of the test database (engine POSTGRESQL).
    TDBParams Parametri() const;
    // From now on the role logs in over TCP only with its password
    // (scram-sha-256); every other role keeps trust. False (with Errore()) when
    // the server could not take the rule.
    bool RichiediPassword(const QString& ruolo);
    // Runs one statement as the cluster's superuser on a database of the
    // server; righe, when given, receives the first column of its rows. False
    // (with Errore()) when it failed.
    bool EseguiComeAmministratore(const QString& sql, const QString& database = QStringLiteral("postgres"),
                                  QStringList* righe = nullptr);

    ~TServerPostgresTest();

private:
    TServerPostgresTest() = default;
    bool Esegui(const QStringList& comando, QString* uscita);
    QString m_cartella;
    int m_porta = 0;
    bool m_avviato = false;
    QString m_errore;
};

// The environment that creates the Qt application object of the run (the
// retry waits run an event loop) and stops the cluster at the end. A test
// file registers it once at namespace scope:
//   static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();
::testing::Environment* RegistraAmbienteDatabaseTest();
