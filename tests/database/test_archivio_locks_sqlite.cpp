// The lock file of SQLite shared by several workstations starting together:
// its journal mode and the length of its log.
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

// Two workstations meeting a new lock file: the one that switches it to WAL
// waits for the other's read instead of leaving it in the old journal mode,
// where its own commits would then fail while anybody reads.
TEST(ArchivioLocksSQLite, UnFileNuovoLettoDaUnAltraPostazionePassaComunqueInWal) {
    QTemporaryDir cartella;
    const QString file = cartella.filePath("dati.locks");
    std::atomic<bool> letto{false};
    std::thread altra([&] {
        {
            QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "altra_postazione");
            c.setDatabaseName(file);
            c.open();
            QSqlQuery q(c);
            q.exec("begin");
            q.exec("select count(*) from sqlite_master");
            q.next();
            letto = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            q.finish();
            q.exec("commit");
        }
        QSqlDatabase::removeDatabase("altra_postazione");
    });
    while (!letto)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto archivio = CreaArchivioLocksSQLite(file, "locks_dati");
    EXPECT_NO_THROW({
        archivio->Apri();
        ASSERT_TRUE(archivio->TentaSemaforo());
        archivio->CreaTabella();
        archivio->Conferma();
    });
    altra.join();
    QSqlQuery modo(archivio->Connessione());
    ASSERT_TRUE(modo.exec("pragma journal_mode") && modo.next());
    EXPECT_EQ(modo.value(0).toString(), "wal");
    EXPECT_TRUE(archivio->EsisteTabella());
}

// Session after session on one lock file: each one adds its row and takes
// it away again, the next finds the table as the last one left it, and the
// log beside the file stays within the few hundred kilobytes the engine
// copies back at (it is read whole by every opener).
TEST(ArchivioLocksSQLite, SessioneDopoSessioneIlRegistroRestaCorto) {
    QTemporaryDir cartella;
    const QString file = cartella.filePath("dati.locks");
    qint64 massimo = 0;
    for (int sessione = 0; sessione < 120; ++sessione) {
        SCOPED_TRACE(sessione);
        auto archivio = CreaArchivioLocksSQLite(file, "locks_dati");
        ASSERT_NO_THROW(archivio->Apri());
        ASSERT_TRUE(archivio->TentaSemaforo());
        archivio->CreaTabella();
        EXPECT_TRUE(archivio->Leggi().empty());
        TSezioneLock l;
        l.Sezione = QStringLiteral("SESSIONE%1").arg(sessione);
        l.NomeUtente = QStringLiteral("utente");
        l.Computer = QStringLiteral("PC");
        l.Titolare = archivio->Titolare();
        archivio->Inserisci(l);
        archivio->Conferma();
        ASSERT_TRUE(archivio->TentaSemaforo());
        const auto righe = archivio->Leggi();
        ASSERT_EQ(righe.size(), 1u);
        EXPECT_EQ(righe.front().Sezione, l.Sezione);
        archivio->EliminaRighe({righe.front().Id});
        archivio->Conferma();
        archivio->Chiudi();
        massimo = std::max(massimo, QFileInfo(file + QStringLiteral("-wal")).size());
    }
    EXPECT_GT(massimo, 0);
    EXPECT_LT(massimo, 1024 * 1024);
    // Another connection, as a peer would open it, sees what the sessions left.
    {
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "lettore_locks");
        c.setDatabaseName(file);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec("select count(*) from locks_dati") && q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        ASSERT_TRUE(q.exec("pragma integrity_check") && q.next());
        EXPECT_EQ(q.value(0).toString(), "ok");
    }
    QSqlDatabase::removeDatabase("lettore_locks");
}

// Eight workstations starting at the same moment on a new SQLite folder, many
// times over: every one of them opens the lock store (creating the file,
// switching it to WAL and making the table race with each other), and every
// one can take a lock of its own afterwards.
TEST(ArchivioLocksSQLite, OttoPostazioniCheSiAvvianoInsiemeSuUnaCartellaNuova) {
    constexpr int kGiri = 20;
    constexpr int kPostazioni = 8;
    for (int giro = 0; giro < kGiri; ++giro) {
        QTemporaryDir cartella;
        QTemporaryDir segnale;
        ASSERT_TRUE(cartella.isValid() && segnale.isValid());
        TDBParams p;
        p.Motore = QStringLiteral("SQLITE");
        p.Cartella = cartella.path();
        p.Database = QStringLiteral("dati_nuovi");
        const QString via = segnale.filePath(QStringLiteral("via"));
        std::vector<std::unique_ptr<THelperLock>> postazioni;
        for (int i = 0; i < kPostazioni; ++i) {
            postazioni.push_back(std::make_unique<THelperLock>(QStringLiteral(IVA_LOCK_HELPER)));
            ASSERT_TRUE(postazioni.back()->Lancia(p, QStringLiteral("utente%1").arg(i),
                                                  QStringLiteral("PC-%1").arg(i), QStringLiteral("IVA"),
                                                  via));
        }
        // Every helper is up and waiting for the signal before it is given.
        for (int i = 0; i < kPostazioni; ++i)
            ASSERT_EQ(postazioni[size_t(i)]->Chiedi(QString(), QStringLiteral("ATTESA"), 30000),
                      QStringLiteral("ATTESA"))
                << "giro " << giro << ", postazione " << i;
        QFile f(via);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        for (int i = 0; i < kPostazioni; ++i)
            ASSERT_TRUE(postazioni[size_t(i)]->AttendiPronto(30000))
                << "giro " << giro << ", postazione " << i;
        for (int i = 0; i < kPostazioni; ++i)
            EXPECT_EQ(postazioni[size_t(i)]->Start(QStringLiteral("key"), QStringLiteral("K%1").arg(i)),
                      LOCK_PRESO)
                << "giro " << giro << ", postazione " << i;
        // A key held by one is refused to another.
        EXPECT_NE(postazioni[1]->Start(QStringLiteral("key"), QStringLiteral("K0")), LOCK_PRESO);
    }
}

} // namespace
