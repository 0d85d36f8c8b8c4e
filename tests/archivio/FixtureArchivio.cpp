/*
 * Prepares a database and a running lock manager for the archive tests, then takes them down in
 * reverse order. A test fills the sample tables, takes a text snapshot of the whole content, runs
 * a tool and compares a second snapshot with the first. Failures are brought about in two ways:
 * triggers that make the engine refuse changes to a table, and a second workstation that holds a
 * key while a timer gives up the resulting wait windows. That timer has to be running before the
 * call that waits, because the test itself is held there while the window is open.
 */
#include "FixtureArchivio.h"

#include "archivio/LibArchivioCodici.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"

#include <QPushButton>
#include <QTest>

// A fatal failure in the base SetUp only leaves that function, so it is checked before going on.
// The workstation's identity is in place before InitLocks starts the lock manager.
void Archivio::SetUp() {
    Finestre::SetUp();
    if (HasFatalFailure()) return;
    PrgConf.AppInfo.UserName = QStringLiteral("mario");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UNO");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    ApplicazioneTerminata = false;
    ASSERT_TRUE(InitLocks(m_params.Database));
    ASSERT_TRUE(Locks->RimuoviUser(1000));
}

// GoogleTest calls this even when SetUp stopped halfway, so Locks is tested before it is freed.
// The timer stops first, so that it clicks no window during the teardown.
void Archivio::TearDown() {
    m_pilota.stop();
    ApplicazioneTerminata = false;
    if (Locks) FreeLocks();
    Finestre::TearDown();
}

// An ASSERT here leaves only this function, so the caller has to check for a fatal failure itself.
void Archivio::CreaTabelleProva() {
    ASSERT_TRUE(CreaTabella(QStringLiteral("q_elem"), {{QStringLiteral("key1"), tcText, 20},
                                                       {QStringLiteral("key2"), tcInteger, 0},
                                                       {QStringLiteral("cf_l10"), tcText, 10},
                                                       {QStringLiteral("cf_l11"), tcText, 11},
                                                       {QStringLiteral("cf_l20"), tcText, 20},
                                                       {QStringLiteral("cf_l21"), tcText, 21},
                                                       {QStringLiteral("ultmoddate"), tcDate, 0},
                                                       {QStringLiteral("username"), tcText, 20}}));
    ASSERT_TRUE(CreaTabella(QStringLiteral("q_num"),
                            {{QStringLiteral("key1"), tcFloat, 0}, {QStringLiteral("cf"), tcText, 16}}));
    ASSERT_TRUE(CreaTabella(QStringLiteral("q_senza"),
                            {{QStringLiteral("codice"), tcText, 16}, {QStringLiteral("descr"), tcText, 30}}));
    const QString ins =
        QStringLiteral("insert into q_elem (key1, key2, cf_l10, cf_l11, cf_l20, cf_l21, ultmoddate, "
                       "username) values (?, ?, ?, ?, ?, ?, ?, ?)");
    // Two different dates, so that a copied row that lost or swapped its own date would show.
    const QVariant d1 = QDate(2024, 5, 1), d2 = QDate(2024, 6, 2);
    // cf_l10 holds the first 10 of the code's 11 characters, cf_l20 the code in lower case, and
    // cf_l21 the full code in a column too wide to count as a code column.
    EseguiIstruzione(ins, {VECCHIO, 1, QStringLiteral("RSSMRA80A0"), VECCHIO, VECCHIO.toLower(), VECCHIO, d1,
                           QStringLiteral("mario")});
    // The same code in lower case, a second element.
    EseguiIstruzione(ins, {VECCHIO.toLower(), 2, QString(), QString(), QStringLiteral("NESSUNO"), QString(),
                           d2, QStringLiteral("luigi")});
    // The extended code: another value.
    EseguiIstruzione(ins, {VECCHIO + QStringLiteral("_1"), 1, QString(), QString(),
                           VECCHIO + QStringLiteral("_1"), QString(), d1, QStringLiteral("mario")});
    // Another taxpayer naming the old code in a related-person column.
    EseguiIstruzione(ins, {ALTRO, 1, QString(), QString(), VECCHIO, QString(), d1, QStringLiteral("mario")});
    EseguiIstruzione(QStringLiteral("insert into q_num (key1, cf) values (?, ?)"), {12345, VECCHIO});
    EseguiIstruzione(QStringLiteral("insert into q_senza (codice, descr) values (?, ?)"),
                     {VECCHIO, QStringLiteral("senza key1")});
}

QStringList Archivio::Righe(const QString& sql, const QVariantList& valori) {
    QStringList r;
    for (const QVariantList& riga : SelezionaRighe(sql, valori)) {
        QStringList v;
        // A null gets its own word, so a column changed from null to an empty string shows up in a
        // comparison.
        for (const QVariant& x : riga)
            v << (x.isNull() ? QStringLiteral("<null>") : x.toString());
        r << v.join(u'|');
    }
    return r;
}

// The table name in front keeps equal rows of two tables apart, and sorting removes any dependence
// on the order in which the engine returns rows. Repeated rows are kept, so losing one of them is
// noticed.
QStringList Archivio::Contenuto() {
    QStringList r;
    for (const QString& t : TabelleArchivio())
        for (const QString& riga : Righe(QStringLiteral("select * from ") + t))
            r << t + u':' + riga;
    r.sort();
    return r;
}

// Inserts are refused too, so a copy fails as well as an update or a deletion. The triggers fire
// per row: a statement that matches no row still succeeds. For q_num and update the trigger is
// named blocca_q_num_update.
void Archivio::BloccaModifiche(const QString& tabella) {
    if (IsPostgres()) {
        // Create or replace lets one test block several tables, whose triggers share this
        // function.
        UniDB->EseguiDiretto(QStringLiteral(
            "create or replace function blocca_modifiche() returns trigger language plpgsql as "
            "$$ begin raise exception 'modifica bloccata'; end $$"));
        for (const char* evento : {"update", "delete", "insert"})
            UniDB->EseguiDiretto(
                QStringLiteral("create trigger blocca_%1_%2 before %2 on %1 for each row execute "
                               "function blocca_modifiche()")
                    .arg(tabella, QLatin1String(evento)));
    } else {
        for (const char* evento : {"update", "delete", "insert"})
            UniDB->EseguiDiretto(QStringLiteral("create trigger blocca_%1_%2 before %2 on %1 begin select "
                                                "raise(abort, 'modifica bloccata'); end")
                                     .arg(tabella, QLatin1String(evento)));
    }
    TUniDB::SchemaCambiato();
}

std::unique_ptr<THelperLock> Archivio::AltraPostazione() {
    auto h = std::make_unique<THelperLock>(QStringLiteral(IVA_LOCK_HELPER));
    EXPECT_TRUE(h->Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"), QStringLiteral("IVA")));
    return h;
}

void Archivio::RinunciaAlleAttese() {
    QObject::connect(&m_pilota, &QTimer::timeout, [this] {
        for (QWidget* w : FinestreVisibili(QStringLiteral("LockForm"))) {
            auto* f = qobject_cast<TLockForm*>(w);
            // A window is left alone until its first retry, and one already given up is not
            // clicked again on a later tick.
            if (!f || f->Count < 1 || m_attese.count(f)) continue;
            m_attese.insert(f);
            // The answer is queued before the click, because the question is asked while the click
            // is being handled.
            Ui().PremiBottone(0); // "Sì" to "Interrompere l'operazione?"
            QTest::mouseClick(Controllo<QPushButton>(f, "ButtonAbort"), Qt::LeftButton);
        }
    });
    m_pilota.start(20);
}
