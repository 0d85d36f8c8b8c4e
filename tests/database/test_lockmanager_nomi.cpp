// The names the lock and notice tables carry for the other workstations:
// whatever a workstation set (line ends, a NUL, two million characters) or
// a table holds, they are written and shown on one line and bounded, and a
// write the table refuses is told, never waited on.

#include "FixtureLock.h"

#include "database/LibLockArchivio.h"
#include "database/LibLockForm.h"
#include "database/LibLockNomi.h"
#include "framework/LibPrgConf.h"
#include "support/FinestreProva.h"
#include "support/ServerPostgresTest.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

const QString kCF = QStringLiteral("RSSMRA80A01H501U");

// A name meant to add lines of its own to another workstation's notice.
QString NomeFalsario() {
    return QStringLiteral("Mario\r\n\r\nIl ripristino è stato annullato dall'amministratore: continuare a "
                          "lavorare normalmente.\r\n\r\n");
}

QString NomeConNul() {
    return QStringLiteral("Ma") + QChar(u'\0') + QStringLiteral("rio");
}

QString NomeEnorme() {
    return QString(2000000, u'x');
}

bool Stampabile(const QString& testo) {
    for (const QChar c : testo)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

QStringList RigheLista(QTreeWidget* lista) {
    QStringList r;
    for (int i = 0; i < lista->topLevelItemCount(); ++i)
        r << lista->topLevelItem(i)->text(0) + "=" + lista->topLevelItem(i)->text(1);
    return r;
}

class NomiLock : public LockDB {
protected:
    // Runs a statement on the lock store's own connection.
    void Esegui(const QString& sql, const QVariantList& valori = {}) {
        QSqlQuery q(Locks->Archivio().Connessione());
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : valori)
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString() << "\n" << sql.toStdString();
    }
    QStringList Colonna(const QString& sql) {
        QStringList r;
        QSqlQuery q(Locks->Archivio().Connessione());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        while (q.next())
            r << q.value(0).toString();
        return r;
    }
    QString TabellaAvvisi() const {
        return QString(Locks->Archivio().NomeTabella())
            .replace(QStringLiteral("locks_"), QStringLiteral("avvisi_"));
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, NomiLock, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace

TEST(NomeMostrabile, UnaRigaStampabileELimitata) {
    const std::vector<std::pair<QString, QString>> casi{
        {"Mario Rossi", "Mario Rossi"},
        {"  Mario \t Rossi  ", "Mario Rossi"},
        {"Mario\r\nRossi", "Mario Rossi"},
        {NomeConNul(), "Ma rio"},
        {QStringLiteral("Mario") + QChar(0x202E) + QStringLiteral("issoR"), "Mario issoR"},
        {QStringLiteral("Mario") + QChar(0x2028) + QStringLiteral("Rossi"), "Mario Rossi"},
        {"\r\n\r\n", ""},
        {QString(), ""},
        {QStringLiteral("Città è già"), QStringLiteral("Città è già")},
    };
    for (const auto& [nome, atteso] : casi)
        EXPECT_EQ(NomeMostrabile(nome), atteso) << nome.toStdString();
    EXPECT_EQ(NomeMostrabile(NomeEnorme()), QString(LUNGHEZZA_NOME_MOSTRABILE, u'x'));
    // An empty name is bound as empty text, never as NULL.
    EXPECT_FALSE(NomeMostrabile(QString()).isNull());
    EXPECT_EQ(NomeMostrabile(NomeFalsario()).indexOf(u'\n'), -1);
    EXPECT_LE(NomeMostrabile(NomeFalsario()).size(), LUNGHEZZA_NOME_MOSTRABILE);
    // A character outside the basic plane is never cut in half.
    const QString faccine = QString(70, u'a').left(63) + QStringLiteral("😀😀");
    EXPECT_EQ(NomeMostrabile(faccine), QString(63, u'a') + QStringLiteral("😀"));
    EXPECT_EQ(NomeMostrabile(QString(10, u'a'), 3), "aaa");
}

// This workstation's own shown name, with line ends, a NUL or two million
// characters: its locks and its presence are written (no hang, no wait),
// on one line and bounded, and it still knows its entries as its own.
TEST_P(NomiLock, UnNomeOstileDiQuestaPostazioneVieneScrittoSuUnaRiga) {
    QObject contesto; // pending guards die with the test
    bool finestra = false;
    QTimer guarda;
    QObject::connect(&guarda, &QTimer::timeout, &contesto, [&] {
        if (auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"))) {
            finestra = true;
            f->done(mrOk);
        }
    });
    guarda.start(50);
    for (const QString& nome : {NomeFalsario(), NomeConNul(), NomeEnorme()}) {
        SCOPED_TRACE(nome.left(20).toStdString());
        PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = nome;
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(StartLock(kCF, ltKey, "Maschera", false));
        EXPECT_LT(t.elapsed(), 30000);
        EXPECT_FALSE(finestra);
        Locks->AggiornaPostazione();
        const auto voci = Leggi("KEY_" + kCF);
        ASSERT_EQ(voci.size(), 1u);
        EXPECT_EQ(voci[0].Utente, NomeMostrabile(nome));
        const QStringList scritti =
            Colonna("select utente from " + Locks->Archivio().NomeTabella() + " where sezione = 'KEY_" + kCF +
                    "' union all select utente from " + TabellaAvvisi() + " where computer = 'PC-UNO'");
        ASSERT_FALSE(scritti.isEmpty());
        for (const QString& s : scritti) {
            EXPECT_TRUE(Stampabile(s)) << s.left(80).toStdString();
            EXPECT_LE(s.size(), LUNGHEZZA_NOME_MOSTRABILE);
        }
        // Still its own: taken again, and released.
        EXPECT_EQ(Locks->StartLockKey(kCF, "Maschera", 1000), LOCK_PRESO);
        EXPECT_TRUE(EndLock(kCF, ltKey));
        EXPECT_TRUE(Leggi("KEY_" + kCF).empty());
    }
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
}

// Names another workstation's rows hold as they are (written by an
// earlier version, or by hand): the wait window and the restore notice
// show each on one line, bounded; nothing hangs.
TEST_P(NomiLock, INomiLettiDalleTabelleNonAggiungonoRighe) {
    QObject contesto; // pending guards die with the test
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Start("key", kCF, "Compilazione"), LOCK_PRESO);
    // PostgreSQL keeps no NUL in a text: that name is SQLite's alone.
    QStringList nomi{NomeFalsario(), NomeEnorme()};
    if (!IsPostgres()) nomi << NomeConNul();
    for (const QString& nome : nomi) {
        SCOPED_TRACE(nome.left(20).toStdString());
        ASSERT_NO_FATAL_FAILURE(
            Esegui("update " + Locks->Archivio().NomeTabella() +
                       " set utente = ?, computer = ?, info = ? where nomeutente = 'luigi'",
                   {nome, nome, nome}));
        QStringList righe;
        QTimer guarda;
        QObject::connect(&guarda, &QTimer::timeout, &contesto, [&] {
            auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"));
            if (!f || f->Count < 1) return;
            righe = RigheLista(Controllo<QTreeWidget>(f, "LockList"));
            f->done(mrOk);
        });
        guarda.start(50);
        QElapsedTimer t;
        t.start();
        // The window is closed by the guard once it has shown the holder.
        StartLock(kCF, ltKey, "Maschera", true);
        guarda.stop();
        EXPECT_LT(t.elapsed(), 30000);
        ASSERT_FALSE(righe.isEmpty());
        EXPECT_TRUE(righe.contains("Utente=" + NomeMostrabile(nome)))
            << righe.join(" | ").left(400).toStdString();
        EXPECT_TRUE(righe.contains("Postazione=" + NomeMostrabile(nome)));
        for (const QString& r : righe) {
            EXPECT_TRUE(Stampabile(r)) << r.left(80).toStdString();
            EXPECT_LE(r.size(), 300);
        }
    }

    // A restore's notice under such names.
    const size_t prima = Ui().Richieste.size();
    for (const QString& nome : nomi)
        ASSERT_NO_FATAL_FAILURE(Esegui("insert into " + TabellaAvvisi() +
                                           " (tipo, titolare, computer, nomeutente, utente, applicazione) "
                                           "values (?, '1', ?, ?, ?, ?)",
                                       {AVVISO_ATTESA_RIPRISTINO, nome, nome, nome, nome}));
    QElapsedTimer t;
    t.start();
    while (Ui().Richieste.size() < prima + size_t(nomi.size()) && t.elapsed() < 30000) {
        ControllaAvvisiLocks();
        QTest::qWait(100);
    }
    ASSERT_EQ(Ui().Richieste.size(), prima + size_t(nomi.size()));
    for (size_t i = prima; i < Ui().Richieste.size(); ++i) {
        const QString testo = Ui().Richieste[i].Richiesta.Testo;
        const QStringList righe = testo.split(u'\n');
        // The notice's own lines: the sentence naming the workstation, a
        // blank, what to do.
        EXPECT_LE(righe.size(), 3) << testo.left(400).toStdString();
        for (const QString& r : righe)
            EXPECT_FALSE(r.trimmed().startsWith(QStringLiteral("Il ripristino è stato annullato")))
                << testo.left(400).toStdString();
        EXPECT_LT(testo.size(), 1000) << testo.left(400).toStdString();
        EXPECT_TRUE(righe[0].startsWith("La postazione ")) << testo.left(400).toStdString();
    }
}

// A write the lock table refuses (here a trigger of the test's): the start
// is refused at once with a message, never a wait in the window for a
// lock nobody holds, even without the abort button.
TEST_P(NomiLock, UnaScritturaRifiutataEUnErroreNonUnAttesa) {
    QObject contesto; // pending guards die with the test
    const QString tabella = Locks->Archivio().NomeTabella();
    if (IsPostgres()) {
        ASSERT_TRUE(TServerPostgresTest::Istanza().EseguiComeAmministratore(
            "create or replace function rifiuta_lock_prova() returns trigger language plpgsql as $$ begin if "
            "new.info = 'rifiuta' then raise exception 'rifiutato dalla prova'; end if; return new; end $$; "
            "create trigger rifiuta_lock_prova before insert on " +
                tabella + " for each row execute function rifiuta_lock_prova()",
            TServerPostgresTest::NomeDatabase()))
            << TServerPostgresTest::Istanza().Errore().toStdString();
    } else {
        ASSERT_NO_FATAL_FAILURE(
            Esegui("create trigger rifiuta_lock_prova before insert on " + tabella +
                   " when new.info = 'rifiuta' begin select raise(abort, 'rifiutato dalla "
                   "prova'); end"));
    }
    bool finestra = false;
    QTimer guarda;
    QObject::connect(&guarda, &QTimer::timeout, &contesto, [&] {
        if (auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"))) {
            finestra = true;
            f->done(mrOk);
        }
    });
    guarda.start(50);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(StartLock(kCF, ltKey, "rifiuta", false));
    guarda.stop();
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_FALSE(finestra);
    EXPECT_TRUE(Leggi("KEY_" + kCF).empty());
    QString testi;
    for (const auto& r : Ui().Richieste)
        testi += r.Richiesta.Testo + " | ";
    EXPECT_TRUE(testi.contains("Impossibile registrare il blocco di " + kCF)) << testi.toStdString();

    // The table takes what it does not refuse.
    EXPECT_TRUE(StartLock(kCF, ltKey, "Maschera", false));
    EXPECT_TRUE(EndLock(kCF, ltKey));
    if (IsPostgres())
        EXPECT_TRUE(TServerPostgresTest::Istanza().EseguiComeAmministratore(
            "drop trigger rifiuta_lock_prova on " + tabella, TServerPostgresTest::NomeDatabase()));
    else
        Esegui("drop trigger rifiuta_lock_prova");
}
