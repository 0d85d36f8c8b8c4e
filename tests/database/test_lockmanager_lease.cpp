// On a server a taxpayer stays with the workstation that holds it for as long
// as that workstation's program runs: its lock manager renews a lease on its
// entries, whatever happens to its connections. Only a holder that stopped
// renewing (killed, switched off) loses them, once the lease has run out.
// Short leases (IVA_DURATA_LOCK) keep these cases quick.

#include "FixtureLock.h"

#include "database/LibLockArchivio.h"
#include "database/LibLockForm.h"
#include "support/FinestreProva.h"
#include "support/IstruzioniProva.h"
#include "support/ServerPostgresTest.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

class LeaseDB : public LockDB {
protected:
    // One value of the lock table, read as the server's administrator.
    QString Valore(const QString& sql) {
        QStringList righe;
        EXPECT_TRUE(TServerPostgresTest::Istanza().EseguiComeAmministratore(
            sql, TServerPostgresTest::NomeDatabase(), &righe))
            << TServerPostgresTest::Istanza().Errore().toStdString();
        return righe.value(0);
    }
    QString NomeSempliceTabella() const { return Locks->Archivio().NomeTabella().section(u'.', -1); }
};

INSTANTIATE_TEST_SUITE_P(Server, LeaseDB, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

const QString kCF = QStringLiteral("RSSMRA80A01H501U");

QStringList RigheLista(QTreeWidget* lista) {
    QStringList r;
    for (int i = 0; i < lista->topLevelItemCount(); ++i)
        r << lista->topLevelItem(i)->text(0) + "=" + lista->topLevelItem(i)->text(1);
    return r;
}

} // namespace

// The server ends this workstation's lock session (an administrator, a
// network device cutting it): the other workstation keeps being refused the
// taxpayer through several leases, and this one's next step goes on, on a new
// connection, with its entries still its own.
TEST_P(LeaseDB, LaSessioneDeiLockTerminataNonCedeIlDichiarante) {
    constexpr int kDurata = 3;
    ASSERT_NO_FATAL_FAILURE(DurataLeaseBreve(kDurata));
    THelperLock& lui = AltraPostazione();
    ASSERT_TRUE(StartLock(kCF, ltShareKey, "Stato quadri", true));
    const auto voci = Leggi("KEY_" + kCF);
    ASSERT_EQ(voci.size(), 1u);
    ASSERT_GT(voci[0].Pid, 0);
    EXPECT_EQ(Valore(QStringLiteral("select pg_terminate_backend(%1)").arg(voci[0].Pid)), "true");

    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3 * kDurata * 1000) {
        const int r = lui.Start("key", kCF);
        ASSERT_EQ(r, LOCK_IN_USO) << "dopo " << t.elapsed() << " ms";
        QTest::qWait(200);
    }
    // This workstation goes on: a lock of its own, then the release.
    EXPECT_EQ(Locks->StartLockKey("VRDLGU", "", 1000), LOCK_PRESO);
    EXPECT_TRUE(Locks->Persi().empty());
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    const auto dopo = Leggi("KEY_" + kCF);
    ASSERT_EQ(dopo.size(), 1u);
    EXPECT_EQ(dopo[0].Id, voci[0].Id);
    EXPECT_GT(dopo[0].Contatto, voci[0].Contatto);
    EXPECT_EQ(lui.Start("key", kCF), LOCK_IN_USO);
    EXPECT_TRUE(EndLock(kCF, ltShareKey));
    EXPECT_EQ(lui.Start("key", kCF), LOCK_PRESO);
}

// A workstation killed while it holds a taxpayer (alive and idle, it kept
// it past its lease): the one that asks for it waits in the window, which
// shows the holder's last contact and says how long a silent holder keeps
// it, and gets it by itself once the lease ran out, not before.
TEST_P(LeaseDB, UnaPostazioneUccisaCedeIlDichiaranteSoloAllaFineDelContratto) {
    QObject contesto; // pending guards die with the test
    constexpr int kDurata = 5;
    ASSERT_NO_FATAL_FAILURE(DurataLeaseBreve(kDurata));
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Start("share", kCF, "Stato quadri"), LOCK_PRESO);
    QTest::qWait(kDurata * 1000 + 1000);
    ASSERT_EQ(Locks->StartLockKey(kCF, "", 1000), LOCK_IN_USO);

    lui.Uccidi();
    // Its last renewal, now that it renews no more (the server's clock).
    QDateTime ultimo;
    {
        QSqlQuery q(Locks->Archivio().Connessione());
        ASSERT_TRUE(q.exec("select max(contatto) from " + Locks->Archivio().NomeTabella() +
                           " where computer = 'PC-DUE'") &&
                    q.next())
            << q.lastError().text().toStdString();
        ultimo = q.value(0).toDateTime();
    }
    ASSERT_TRUE(ultimo.isValid());

    QString header;
    QStringList righe;
    QTimer guarda;
    QObject::connect(&guarda, &QTimer::timeout, &contesto, [&] {
        auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"));
        if (!f || !righe.isEmpty() || f->Count < 1) return;
        header = Controllo<QLabel>(f, "LabelInfo")->text();
        righe = RigheLista(Controllo<QTreeWidget>(f, "LockList"));
    });
    guarda.start(50);
    QTimer::singleShot(60000, &contesto, [] {
        if (auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"))) f->done(mrOk);
    });
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(StartLock(kCF, ltKey, "Maschera", true));
    guarda.stop();
    EXPECT_LT(t.elapsed(), 50000);

    EXPECT_EQ(header, "  Identificativo (" + kCF + ") già in uso da:");
    EXPECT_TRUE(righe.contains("Postazione=PC-DUE")) << righe.join(" | ").toStdString();
    EXPECT_TRUE(righe.contains("Nota=Se la postazione non risponde, il blocco si libera entro 5 secondi"))
        << righe.join(" | ").toStdString();
    EXPECT_EQ(righe.filter(QRegularExpression("^Ultimo contatto=\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                  .size(),
              1)
        << righe.join(" | ").toStdString();
    // Taken on the server's clock no sooner than the lease after the last renewal.
    const auto presa = Leggi("KEY_" + kCF);
    ASSERT_EQ(presa.size(), 1u);
    EXPECT_EQ(presa[0].Computer, "PC-UNO");
    EXPECT_GE(ultimo.msecsTo(presa[0].Contatto), kDurata * 1000);
}

// The bound the window names, in the words a user reads.
TEST(DurataLock, SiDiceInSecondiMinutiOOre) {
    const std::vector<std::pair<int, QString>> casi{{1, "1 secondo"}, {5, "5 secondi"},  {90, "90 secondi"},
                                                    {60, "1 minuto"}, {120, "2 minuti"}, {3600, "1 ora"},
                                                    {7200, "2 ore"},  {86400, "24 ore"}};
    for (const auto& [secondi, testo] : casi)
        EXPECT_EQ(DescriviDurataLock(secondi), testo) << secondi;
}

// The lease's duration is the default unless a test sets it, and stays within bounds.
TEST(DurataLock, LaVariabileDAmbienteERistrettaAiLimiti) {
    const std::vector<std::pair<const char*, int>> casi{
        {nullptr, 120}, {"", 120}, {"abc", 120}, {"7", 7}, {"1", 2}, {"0", 2}, {"-5", 2}, {"100000", 86400}};
    for (const auto& [valore, attesa] : casi) {
        if (valore)
            qputenv("IVA_DURATA_LOCK", valore);
        else
            qunsetenv("IVA_DURATA_LOCK");
        EXPECT_EQ(DurataLeaseLocks(), attesa) << (valore ? valore : "(assente)");
    }
    qunsetenv("IVA_DURATA_LOCK");
}

// A lock table of an earlier version (no lease column, unlogged, so that a
// server crash emptied it) gains the column and becomes an ordinary table
// when a workstation opens it; the other workstation's entry stays, and
// still refuses.
TEST_P(LeaseDB, UnaTabellaDellaVersionePrecedenteRiceveIlContattoEDiventaPersistente) {
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Start("key", "VRDLGU", "Maschera"), LOCK_PRESO);
    const QString tabella = Locks->Archivio().NomeTabella();
    const QString nome = NomeSempliceTabella();
    const QString persistenza =
        "select relpersistence::text from pg_class where oid = '" + tabella + "'::regclass";
    const QString colonna = "select count(*) from information_schema.columns where table_schema = "
                            "'public' and table_name = '" +
                            nome + "' and column_name = 'contatto'";
    EXPECT_EQ(Valore(persistenza), "p");
    FreeLocks();
    Valore("alter table " + tabella + " drop column contatto");
    Valore("alter table " + tabella + " set unlogged");
    ASSERT_EQ(Valore(persistenza), "u");
    ASSERT_EQ(Valore(colonna), "0");

    ASSERT_TRUE(InitLocks(m_params.Database));
    EXPECT_EQ(Valore(persistenza), "p");
    EXPECT_EQ(Valore(colonna), "1");
    const auto vecchie = Leggi("KEY_VRDLGU");
    ASSERT_EQ(vecchie.size(), 1u);
    EXPECT_TRUE(vecchie[0].Contatto.isValid());
    EXPECT_EQ(Locks->StartLockKey("VRDLGU", "", 1000), LOCK_IN_USO);
    EXPECT_EQ(lui.Start("key", "RSSMRA"), LOCK_PRESO);
    EXPECT_EQ(Locks->StartLockKey("RSSMRA", "", 1000), LOCK_IN_USO);
}
