/*
 * Gives each lock case a fixed identity, a new database and a running lock manager. The identity
 * is in PrgConf before InitLocks runs, and helpers connect with the same m_params, so they compete
 * for the same locks. TearDown ends the helpers first, then frees the manager, then closes the
 * session.
 */
#include "FixtureLock.h"

#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <csignal>

static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

void LockDB::SetUp() {
    AvviaUi();
    ApplicazioneTerminata = false;
    PrgConf.AppInfo.UserName = QStringLiteral("mario");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UNO");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount.clear();
    // Without the wrapper a fatal failure in ApriDatabase would end only that call, and InitLocks
    // would still run.
    ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_lock")));
    ASSERT_TRUE(InitLocks(m_params.Database));
    // What an earlier case left (only this identity's entries can remain:
    // helpers' entries die with them) is gone after the start.
    ASSERT_TRUE(Locks->RimuoviUser(1000));
}

void LockDB::TearDown() {
    m_helper.clear();
    qunsetenv("IVA_DURATA_LOCK");
    ApplicazioneTerminata = false;
    // TearDown also runs after a failed SetUp, when there may be no manager.
    if (Locks) {
        Locks->SetActive(true);
        FreeLocks();
    }
    ChiudiSessione();
    m_ui.reset();
}

THelperLock& LockDB::Helper(const QString& utente, const QString& computer, const QString& sigla,
                            const QString& account) {
    // Held by pointer, so references returned earlier stay valid when the vector grows.
    m_helper.push_back(std::make_unique<THelperLock>(QStringLiteral(IVA_LOCK_HELPER)));
    THelperLock& h = *m_helper.back();
    h.Account = account;
    EXPECT_TRUE(h.Avvia(m_params, utente, computer, sigla));
    return h;
}

void LockDB::DurataLeaseBreve(int secondi) {
    qputenv("IVA_DURATA_LOCK", QByteArray::number(secondi));
    FreeLocks();
    ASSERT_TRUE(InitLocks(m_params.Database));
}

std::vector<TSezioneLock> LockDB::Leggi(const QString& sezione) {
    std::vector<TSezioneLock> r;
    if (!Locks || !Locks->AcquisisciSemaforoLocks(3000)) {
        ADD_FAILURE() << "semaforo non ottenuto";
        return r;
    }
    // A failed read returns an empty list, just like a section without entries; the semaphore is
    // released either way.
    if (Locks->LeggiTabellaLocks()) r = Locks->Sezione(sezione);
    Locks->RilasciaSemaforoLocks(3000);
    return r;
}
