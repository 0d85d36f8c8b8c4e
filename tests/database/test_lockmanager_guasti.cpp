// Faults of the lock table: a write error, a damaged table, a table of the
// version before, the last workstation leaving; other workstations' locks
// are never thrown away.
#include "FixtureLock.h"

#include "database/LibDBLockTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibLockArchivio.h"
#include "database/LibLockForm.h"
#include "database/LibUnlockForm.h"
#include "framework/LibPrgConf.h"
#include "support/FinestreProva.h"
#include "support/IstruzioniProva.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

// ---------------------------------------------------------------------------
// Faults: the table and other workstations' locks are never thrown away

TEST_P(LockDB, UnErroreDiScritturaNonToccaILockAltrui) {
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Start("key", "VRDLGU"), LOCK_PRESO);
    const QString t = Locks->Archivio().NomeTabella();
    QSqlDatabase db = Locks->Archivio().Connessione();
    if (IsPostgres()) {
        EseguiSuConnessione(
            db, "create or replace function public.guasto_lock() returns trigger language plpgsql as $$ "
                "begin if new.info = 'guasto' then raise exception 'scrittura impossibile'; end if; "
                "return new; end $$");
        EseguiSuConnessione(db, "create trigger guasto before insert on " + t +
                                    " for each row execute function public.guasto_lock()");
    } else {
        EseguiSuConnessione(
            db, "create trigger guasto before insert on " + t +
                    " when new.info = 'guasto' begin select raise(abort, 'scrittura impossibile'); end");
    }
    ASSERT_EQ(Locks->StartLockKey("RSSMRA", "", 1000), LOCK_PRESO);
    const size_t eccezioni = Ui().Conta(TTipoRichiesta::Eccezione);
    EXPECT_EQ(Locks->StartLockKey("ALTRO", "guasto", 1000), LOCK_ERRORE);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), eccezioni + 1);
    EXPECT_TRUE(Ui().Ultima(TTipoRichiesta::Eccezione).Richiesta.TestoEspanso.contains("ScriviTabellaLocks"))
        << Ui().Ultima(TTipoRichiesta::Eccezione).Richiesta.TestoEspanso.toStdString();
    // The change was not half made, and nothing else was lost.
    EXPECT_TRUE(Leggi("KEY_ALTRO").empty());
    EXPECT_EQ(Leggi("KEY_RSSMRA").size(), 1u);
    EXPECT_EQ(lui.Start("key", "RSSMRA"), LOCK_IN_USO);
    EXPECT_EQ(Locks->StartLockKey("VRDLGU", "", 1000), LOCK_IN_USO);
    EXPECT_FALSE(ApplicazioneTerminata);
    EseguiSuConnessione(db, "drop trigger guasto" + QString(IsPostgres() ? " on " + t : ""));
}

TEST_P(LockDB, UnaTabellaDanneggiataSiRiparaSenzaPerdereILockAltrui) {
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Start("key", "VRDLGU", "Maschera"), LOCK_PRESO);
    const QString t = Locks->Archivio().NomeTabella();
    // A column lost by hand: the read fails once, the table is mended in place.
    EseguiSuConnessione(Locks->Archivio().Connessione(),
                        "alter table " + t + " rename column info to info_vecchia");
    EXPECT_EQ(Locks->StartLockKey("RSSMRA", "", 1000), LOCK_ERRORE);
    EXPECT_TRUE(Ui().Ultima(TTipoRichiesta::Eccezione).Richiesta.TestoEspanso.contains("LeggiTabellaLocks"));
    EXPECT_EQ(Locks->StartLockKey("RSSMRA", "", 1000), LOCK_PRESO);
    EXPECT_EQ(Locks->StartLockKey("VRDLGU", "", 1000), LOCK_IN_USO);
    EXPECT_EQ(lui.Start("key", "RSSMRA"), LOCK_IN_USO);
    // A table dropped by hand is made again, silently.
    const size_t eccezioni = Ui().Conta(TTipoRichiesta::Eccezione);
    EseguiSuConnessione(Locks->Archivio().Connessione(), "drop table " + t);
    EXPECT_EQ(Locks->StartLockKey("RSSMRA", "", 1000), LOCK_PRESO);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), eccezioni);
}

// A lock table made by an earlier version (no program account) is widened
// when a workstation opens it, while another workstation holds a lock in it.
TEST_P(LockDB, UnaTabellaDellaVersionePrecedenteSiAllargaAllApertura) {
    const auto colonne = [this] {
        QSqlQuery q(Locks->Archivio().Connessione());
        q.prepare(IsPostgres() ? "select column_name::text from information_schema.columns where "
                                 "table_schema = 'public' and table_name = ?"
                               : "select name from pragma_table_info(?)");
        q.addBindValue(Locks->Archivio().NomeTabella().section(u'.', -1));
        QStringList nomi;
        if (!q.exec()) ADD_FAILURE() << q.lastError().text().toStdString();
        while (q.next())
            nomi << q.value(0).toString();
        return nomi;
    };
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Start("key", "VRDLGU", "Maschera"), LOCK_PRESO);
    EseguiSuConnessione(Locks->Archivio().Connessione(),
                        "alter table " + Locks->Archivio().NomeTabella() + " drop column utente");
    ASSERT_FALSE(colonne().contains("utente"));

    // This workstation starts again, now under a program account.
    FreeLocks();
    PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = " m.rossi ";
    ASSERT_TRUE(InitLocks(m_params.Database));
    EXPECT_TRUE(colonne().contains("utente"));
    // The other's entry of the old form is kept and shows what it has.
    const auto vecchie = Leggi("KEY_VRDLGU");
    ASSERT_EQ(vecchie.size(), 1u);
    EXPECT_EQ(vecchie[0].Utente, "");
    EXPECT_EQ(UtenteLock(vecchie[0]), "luigi");
    EXPECT_EQ(vecchie[0].Computer, "PC-DUE");
    EXPECT_EQ(Locks->StartLockKey("VRDLGU", "", 1000), LOCK_IN_USO);
    // New entries carry the program account, which the other is shown.
    EXPECT_EQ(Locks->StartLockKey("RSSMRA", "Maschera", 1000), LOCK_PRESO);
    const auto nuove = Leggi("KEY_RSSMRA");
    ASSERT_EQ(nuove.size(), 1u);
    EXPECT_EQ(nuove[0].Utente, "m.rossi");
    EXPECT_EQ(nuove[0].NomeUtente, "mario");
    EXPECT_EQ(lui.Titolare("RSSMRA"), "m.rossi|PC-UNO");
    EXPECT_EQ(lui.Titolare("VRDLGU"), ""); // its own entry
    EXPECT_EQ(lui.Start("key", "RSSMRA"), LOCK_IN_USO);
}

TEST_P(LockDB, LUltimaPostazioneCheEsceEliminaLaTabella) {
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Start("key", "VRDLGU"), LOCK_PRESO);
    // Another workstation is still there: the table stays.
    Locks->EliminaTabellaLocks();
    EXPECT_TRUE(Locks->Archivio().EsisteTabella());
    ASSERT_TRUE(lui.End("key", "VRDLGU"));
    Locks->EliminaTabellaLocks();
    EXPECT_TRUE(Locks->Archivio().EsisteTabella());
    lui.Chiedi("esci", "nulla", 3000);
    lui.Processo().waitForFinished(5000);
    // The server ends a departed client's session (and its proof of life) a
    // moment after the process is gone: the last one out may try again.
    QElapsedTimer attesa;
    attesa.start();
    do {
        Locks->EliminaTabellaLocks();
        if (!Locks->Archivio().EsisteTabella()) break;
        QThread::msleep(50);
    } while (attesa.elapsed() < 5000);
    EXPECT_FALSE(Locks->Archivio().EsisteTabella());
    // The next lock makes it again.
    EXPECT_EQ(Locks->StartLockKey("RSSMRA", "", 1000), LOCK_PRESO);
    EXPECT_TRUE(Locks->Archivio().EsisteTabella());
}

// On the server the lock table outlives the workstations: each one that
// leaves takes away only its own entries, and a start finds the table in
// place and makes nothing, while the others' entries in it still count. On
// SQLite the last one out still drops it.
TEST_P(LockDB, LaTabellaRestaSulServerQuandoEsceLUltimaPostazione) {
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Start("key", "VRDLGU", "Maschera"), LOCK_PRESO);
    ASSERT_EQ(Locks->StartLockKey("RSSMRA", "Quadro VA", 1000), LOCK_PRESO);
    // The other workstation closes while this one works on.
    lui.Chiedi("esci", "nulla", 3000);
    lui.Processo().waitForFinished(5000);
    EXPECT_TRUE(Locks->Archivio().EsisteTabella());
    EXPECT_TRUE(Leggi("KEY_VRDLGU").empty());
    ASSERT_EQ(Leggi("KEY_RSSMRA").size(), 1u);
    EXPECT_EQ(Leggi("KEY_RSSMRA")[0].Info, "Quadro VA");
    THelperLock& terza = Helper("anna", "PC-TRE", "IVA");
    EXPECT_EQ(terza.Start("key", "RSSMRA"), LOCK_IN_USO);
    EXPECT_EQ(terza.Start("key", "VRDLGU"), LOCK_PRESO);
    ASSERT_TRUE(terza.End("key", "VRDLGU"));
    terza.Chiedi("esci", "nulla", 3000);
    terza.Processo().waitForFinished(5000);

    // This one leaves last: its entry goes; on the server the table stays.
    const QString tabella = Locks->Archivio().NomeTabella();
    FreeLocks();
    {
        // The table as the server or the file holds it now, read by a store of its own.
        auto archivio =
            UniDB->Dialetto().CreaArchivioLocks(UniDB->Connessione(), m_params.Database.toLower());
        ASSERT_NO_THROW(archivio->Apri());
        EXPECT_EQ(archivio->EsisteTabella(), IsPostgres());
        if (IsPostgres()) {
            QSqlQuery q(archivio->Connessione());
            ASSERT_TRUE(q.exec("select count(*) from " + tabella) && q.next());
            EXPECT_EQ(q.value(0).toInt(), 0);
        }
        archivio->Chiudi();
    }
    // The next start finds it (or makes it again) and the locks work as before.
    ASSERT_TRUE(InitLocks(m_params.Database));
    EXPECT_TRUE(Locks->Archivio().EsisteTabella());
    EXPECT_EQ(Locks->StartLockKey("RSSMRA", "", 1000), LOCK_PRESO);
    THelperLock& quarta = Helper("luigi", "PC-DUE", "IVA");
    EXPECT_EQ(quarta.Start("key", "RSSMRA"), LOCK_IN_USO);
    EXPECT_EQ(quarta.Start("key", "VRDLGU"), LOCK_PRESO);
    EXPECT_EQ(Locks->StartLockKey("VRDLGU", "", 1000), LOCK_IN_USO);
}
