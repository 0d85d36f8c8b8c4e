#pragma once
// The lock manager's cases run on SQLite (a real folder) and on a real
// PostgreSQL server. This process is workstation "PC-UNO" of user "mario",
// program "IVA"; helper processes (lock_helper) stand in for the other
// workstations and programs.

#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/StampaQt.h"

#include "database/LibDB.h"
#include "database/LibLockUtils.h"
#include "support/ScriptedUiPort.h"

#include <gtest/gtest.h>

#include "support/HelperLock.h"

#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class LockDB : public TProvaMotore {
protected:
    void SetUp() override;
    void TearDown() override;

    // A helper with the given identity (freed by TearDown); account: the
    // program account it works under.
    THelperLock& Helper(const QString& utente, const QString& computer, const QString& sigla,
                        const QString& account = QString());
    THelperLock& AltraPostazione() { return Helper("luigi", "PC-DUE", "IVA"); }
    THelperLock& AltroProgramma() { return Helper("mario", "PC-UNO", "ANA"); }
    // The entries of a section as the lock table holds them now.
    std::vector<TSezioneLock> Leggi(const QString& sezione);
    // A lease of the given seconds (IVA_DURATA_LOCK) for this manager, which
    // starts again, and for the helpers started from now on; TearDown
    // puts the default back.
    void DurataLeaseBreve(int secondi);

    std::vector<std::unique_ptr<THelperLock>> m_helper;
};
