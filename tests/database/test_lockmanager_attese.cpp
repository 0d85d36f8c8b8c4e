// The lock manager outside the data transaction and with dead holders, and
// the wait windows against a real holder.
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

namespace {

// The rows of a list of lock entries, "name=holder".
QStringList Righe(QTreeWidget* lista) {
    QStringList r;
    for (int i = 0; i < lista->topLevelItemCount(); ++i)
        r << lista->topLevelItem(i)->text(0) + "=" + lista->topLevelItem(i)->text(1);
    return r;
}

} // namespace

// ---------------------------------------------------------------------------
// Outside the data transaction, dead holders

TEST_P(LockDB, ILockSopravvivonoAlRollbackDellaTransazioneDeiDati) {
    THelperLock& lui = AltraPostazione();
    ASSERT_TRUE(UniDB->EseguiSQL("create table persone (key1 varchar(20))", "test", true));
    ASSERT_TRUE(StartLock("PRIMA", ltKey, "", false));
    {
        TTransazione tr;
        ASSERT_TRUE(tr.Aperta());
        ASSERT_TRUE(EseguiSQL("insert into persone (key1) values (\"X\")", {}, QString(), true));
        ASSERT_TRUE(StartLock("RSSMRA", ltKey, "Maschera", false));
        ASSERT_TRUE(EndLock("PRIMA", ltKey));
        // rolled back here
    }
    EXPECT_EQ(UniDB->InTransazione(), false);
    EXPECT_EQ(lui.Start("key", "RSSMRA"), LOCK_IN_USO);
    EXPECT_EQ(lui.Start("key", "PRIMA"), LOCK_PRESO);
}

// A killed holder's locks go: on a file at once (its lock on its own file
// goes with the process), on a server once its lease runs out (a short one here).
TEST_P(LockDB, UccidereChiTieneILockLiLibera) {
    constexpr int kDurata = 3;
    if (IsPostgres()) {
        ASSERT_NO_FATAL_FAILURE(DurataLeaseBreve(kDurata));
    }
    const qint64 attesa = 10000 + kDurata * 1000;
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Start("key", "RSSMRA"), LOCK_PRESO);
    ASSERT_EQ(lui.Start("tab", "QUADRO_VA"), LOCK_PRESO);
    ASSERT_EQ(Locks->StartLockKey("RSSMRA", "", 1000), LOCK_IN_USO);
    lui.Uccidi();
    QElapsedTimer t;
    t.start();
    int r = LOCK_IN_USO;
    while (t.elapsed() < attesa && (r = Locks->StartLockKey("RSSMRA", "", 1000)) != LOCK_PRESO)
        QTest::qWait(100);
    EXPECT_EQ(r, LOCK_PRESO);
    EXPECT_EQ(Locks->StartLockTabella("QUADRO_VA", "", 1000), LOCK_PRESO);
    // A dead holder's exclusive lock goes the same way.
    THelperLock& altro = Helper("anna", "PC-TRE", "IVA");
    ASSERT_TRUE(Locks->RimuoviUser(1000));
    ASSERT_EQ(altro.Start("full", ""), LOCK_PRESO);
    EXPECT_EQ(Locks->StartLockKey("RSSMRA", "", 1000), LOCK_FULL);
    altro.Uccidi();
    t.restart();
    while (t.elapsed() < attesa && (r = Locks->StartLockKey("RSSMRA", "", 1000)) != LOCK_PRESO)
        QTest::qWait(100);
    EXPECT_EQ(r, LOCK_PRESO);
}

// ---------------------------------------------------------------------------
// The wait windows against a real holder

TEST_P(LockDB, LaFinestraDiAttesaRiprovaEsiChiudeQuandoIlLockSiLibera) {
    QObject contesto; // pending guards die with the test
    // The holder is shown by the program account it works under.
    THelperLock& lui = Helper("luigi", "PC-DUE", "IVA", "l.verdi");
    ASSERT_EQ(lui.Start("key", "RSSMRA", "Compilazione quadro VE"), LOCK_PRESO);
    QString header, conteggio;
    QStringList righe;
    bool liberato = false;
    QTimer guarda;
    QObject::connect(&guarda, &QTimer::timeout, [&] {
        auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"));
        if (!f) return;
        if (f->Count >= 1 && !liberato) {
            header = Controllo<QLabel>(f, "LabelInfo")->text();
            righe = Righe(Controllo<QTreeWidget>(f, "LockList"));
            conteggio = Controllo<QLabel>(f, "LabelCount")->text();
            EXPECT_TRUE(Controllo<QPushButton>(f, "ButtonAbort")->isVisible());
            liberato = true;
            lui.Invia("end key RSSMRA");
        }
    });
    guarda.start(50);
    QTimer::singleShot(15000, &contesto, [] {
        if (auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"))) f->done(mrOk);
    });
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(StartLock("RSSMRA", ltKey, "Maschera", true));
    guarda.stop();
    EXPECT_TRUE(liberato);
    EXPECT_GE(t.elapsed(), 1900); // a retry every second: refused once, then taken
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(header, "  Identificativo (RSSMRA) già in uso da:");
    QStringList attese{"Dettaglio=Compilazione quadro VE", "Utente=l.verdi", "Postazione=PC-DUE",
                       "Applicazione=Programma IVA", "Anno=2025"};
    // On a server the holder's last renewal, and how long a silent one keeps it.
    if (IsPostgres()) {
        ASSERT_EQ(righe.size(), 7) << righe.join(u'\n').toStdString();
        EXPECT_TRUE(QRegularExpression("^Ultimo contatto=\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$")
                        .match(righe[5])
                        .hasMatch())
            << righe[5].toStdString();
        attese << righe[5] << "Nota=Se la postazione non risponde, il blocco si libera entro 2 minuti";
    }
    EXPECT_EQ(righe, attese);
    EXPECT_EQ(conteggio, "Tentativo numero: 1");
    EXPECT_EQ(lui.Start("key", "RSSMRA"), LOCK_IN_USO);
    EXPECT_EQ(FinestraVisibile<TLockForm>(QStringLiteral("LockForm")), nullptr);
}

TEST_P(LockDB, LaFinestraDelFullElencaOgniLockTenuto) {
    QObject contesto; // pending guards die with the test
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Start("key", "RSSMRA", "Maschera"), LOCK_PRESO);
    ASSERT_EQ(lui.Start("tab", "QUADRO_VA", "Ricalcolo"), LOCK_PRESO);
    QString header;
    QStringList righe;
    // Watched until the window shows both locks, however slow the machine:
    // a fixed delay would look too early under load.
    QTimer guarda;
    QObject::connect(&guarda, &QTimer::timeout, &contesto, [&] {
        auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"));
        if (!f || !righe.isEmpty()) return;
        const QStringList lette = Righe(Controllo<QTreeWidget>(f, "LockList"));
        if (lette.size() < 14) return;
        header = Controllo<QLabel>(f, "LabelInfo")->text();
        righe = lette;
        guarda.stop();
        Ui().PremiBottone(0); // "Interrompere l'operazione?" Si
        QTest::mouseClick(Controllo<QPushButton>(f, "ButtonAbort"), Qt::LeftButton);
    });
    guarda.start(100);
    QTimer::singleShot(15000, &contesto, [] {
        if (auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"))) f->done(mrOk);
    });
    EXPECT_FALSE(StartLock("", ltFull, "Importazione database xml in corso...", true));
    EXPECT_EQ(header, "  Attendere per la modalità esclusiva (Full Lock)");
    // Without a program account the holder is shown by its system account.
    EXPECT_EQ(righe, QStringList({"Identificativo=RSSMRA", "Dettaglio=Maschera", "Utente=luigi",
                                  "Postazione=PC-DUE", "Applicazione=Programma IVA", "Anno=2025", "=",
                                  "Tabella=QUADRO_VA", "Dettaglio=Ricalcolo", "Utente=luigi",
                                  "Postazione=PC-DUE", "Applicazione=Programma IVA", "Anno=2025", "="}));
    EXPECT_TRUE(Leggi("FULL_LOCK").empty());
}

TEST_P(LockDB, ConIlSemaforoOccupatoSiAttendeLaSincronizzazione) {
    QObject contesto; // pending guards die with the test
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Chiedi("sem", "S "), "S 1");
    // Time-out 0: one attempt, no sleep.
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(Locks->AcquisisciSemaforoLocks(0));
    EXPECT_LT(t.elapsed(), 45);
    t.restart();
    EXPECT_FALSE(Locks->AcquisisciSemaforoLocks(200)); // 4 attempts, 3 sleeps
    EXPECT_GE(t.elapsed(), 150);
    EXPECT_EQ(Locks->StartLockKey("RSSMRA", "", 100), LOCK_ERRORE);
    EXPECT_FALSE(Locks->EndLockKey("RSSMRA", 100));

    QString header;
    QStringList righe;
    bool rilasciato = false;
    QTimer guarda;
    QObject::connect(&guarda, &QTimer::timeout, [&] {
        auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"));
        if (f && f->Count >= 1 && !rilasciato) {
            header = Controllo<QLabel>(f, "LabelInfo")->text();
            righe = Righe(Controllo<QTreeWidget>(f, "LockList"));
            rilasciato = true;
            lui.Invia("rilascia");
        }
    });
    guarda.start(50);
    QTimer::singleShot(20000, &contesto, [] {
        if (auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"))) f->done(mrOk);
    });
    EXPECT_TRUE(StartLock("RSSMRA", ltKey, "", false));
    guarda.stop();
    EXPECT_EQ(header, "  Attesa sincronizzazione semaforo");
    EXPECT_EQ(righe, QStringList({"Nome tabella=##sem_dati_lock"}));
}

TEST_P(LockDB, LaFinestraDiRilascioRiprovaFinoAQuandoIlSemaforoSiLibera) {
    QObject contesto; // pending guards die with the test
    THelperLock& lui = AltraPostazione();
    ASSERT_TRUE(StartLock("RSSMRA", ltKey, "", false));
    ASSERT_EQ(lui.Chiedi("sem", "S "), "S 1");
    QString memo, titolo;
    bool rilasciato = false;
    QTimer guarda;
    QObject::connect(&guarda, &QTimer::timeout, [&] {
        auto* f = FinestraVisibile<TUnlockForm>(QStringLiteral("UnlockForm"));
        if (f && f->Count >= 2 && !rilasciato) {
            memo = Controllo<QPlainTextEdit>(f, "MemoLock")->toPlainText();
            titolo = Controllo<QLabel>(f, "LabelInfo")->text();
            rilasciato = true;
            lui.Invia("rilascia");
        }
    });
    guarda.start(20);
    QTimer::singleShot(20000, &contesto, [] {
        if (auto* f = FinestraVisibile<TUnlockForm>(QStringLiteral("UnlockForm"))) f->done(mrOk);
    });
    EXPECT_TRUE(EndLock("RSSMRA", ltKey));
    guarda.stop();
    EXPECT_EQ(titolo, "  Attendere completamento operazione");
    EXPECT_EQ(memo, "Identificativo: RSSMRA\n Attesa sincronizzazione semaforo: ##sem_dati_lock\n Attesa "
                    "lettura tabella: locks_dati_lock");
    EXPECT_EQ(lui.Start("key", "RSSMRA"), LOCK_PRESO);
}
