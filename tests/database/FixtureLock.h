#pragma once
// The lock manager's cases run on SQLite (a real folder) and on a real
// PostgreSQL server. This process is workstation "PC-UNO" of user "mario",
// program "IVA"; helper processes (lock_helper) stand in for the other
// workstations and programs.

#include "support/StampaQt.h"

#include "database/LibDB.h"
#include "database/LibLockUtils.h"
#include "support/ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// Another workstation or program: a lock_helper process.
class THelperLock {
public:
    ~THelperLock();
    // Starts the helper with the identity and waits until its manager is ready.
    bool Avvia(const TDBParams& params, const QString& utente, const QString& computer, const QString& sigla);
    // Sends a line and waits for the answer line that begins with the prefix.
    QString Chiedi(const QString& comando, const QString& prefisso, int ms = 10000);
    // Sends a line without waiting for the answer.
    void Invia(const QString& comando);
    // The answer to "start"; -99 when none came.
    int Start(const QString& tipo, const QString& id, const QString& info = QStringLiteral("prova"));
    bool End(const QString& tipo, const QString& id);
    bool Libera();
    void Uccidi(); // SIGKILL
    qint64 Pid() const { return m_p.processId(); }
    QProcess& Processo() { return m_p; }

private:
    QProcess m_p;
    QByteArray m_buffer;
};

class LockDB : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool IsPostgres() const { return QString::fromLatin1(GetParam()) == QStringLiteral("POSTGRESQL"); }
    // A helper with the given identity (freed by TearDown).
    THelperLock& Helper(const QString& utente, const QString& computer, const QString& sigla);
    THelperLock& AltraPostazione() { return Helper("luigi", "PC-DUE", "IVA"); }
    THelperLock& AltroProgramma() { return Helper("mario", "PC-UNO", "ANA"); }
    // The entries of a section as the lock table holds them now.
    std::vector<TSezioneLock> Leggi(const QString& sezione);
    TScriptedUiPort& Ui() { return m_ui->Port(); }

    TDBParams m_params;
    QTemporaryDir m_cartella;
    std::unique_ptr<TUiScriptata> m_ui;
    std::vector<std::unique_ptr<THelperLock>> m_helper;
};

std::string NomeMotoreLock(const ::testing::TestParamInfo<const char*>& info);
