// The lock manager between real processes on both engines: result codes and
// ownership rules, shared keys, the wait windows against a real holder, a
// killed holder, a rolled-back data transaction, and damaged lock tables.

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

INSTANTIATE_TEST_SUITE_P(Motori, LockDB, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

enum TChi { Noi, Lui };

// One rule: "chi" takes the first lock, then the other asks the second one.
struct TCasoLock {
    const char* Nome;
    TChi Tiene;
    const char* TipoTenuto; // key, share, tab, full
    const char* IdTenuto;
    const char* TipoChiesto;
    const char* IdChiesto;
    int Atteso;
};

int Nostro(const QString& tipo, const QString& id) {
    if (tipo == "key") return Locks->StartLockKey(id, "nostro", 1000);
    if (tipo == "share") return Locks->StartLockShareKey(id, "nostro", 1000);
    if (tipo == "tab") return Locks->StartLockTabella(id, "nostro", 1000);
    return Locks->StartLockFull("nostro", 1000);
}

void EseguiCasi(THelperLock& lui, const std::vector<TCasoLock>& casi) {
    for (const TCasoLock& c : casi) {
        SCOPED_TRACE(c.Nome);
        if (c.Tiene == Noi) {
            ASSERT_EQ(Nostro(c.TipoTenuto, c.IdTenuto), LOCK_PRESO);
            EXPECT_EQ(lui.Start(c.TipoChiesto, c.IdChiesto), c.Atteso);
        } else {
            ASSERT_EQ(lui.Start(c.TipoTenuto, c.IdTenuto), LOCK_PRESO);
            EXPECT_EQ(Nostro(c.TipoChiesto, c.IdChiesto), c.Atteso);
        }
        ASSERT_TRUE(Locks->RimuoviUser(1000));
        ASSERT_TRUE(lui.Libera());
    }
}

QStringList Righe(QTreeWidget* lista) {
    QStringList r;
    for (int i = 0; i < lista->topLevelItemCount(); ++i)
        r << lista->topLevelItem(i)->text(0) + "=" + lista->topLevelItem(i)->text(1);
    return r;
}

// ---------------------------------------------------------------------------
// Result codes and ownership

TEST_P(LockDB, UnAltraPostazioneIncontraOgniCodiceDiRisultato) {
    THelperLock& lui = AltraPostazione();
    EseguiCasi(
        lui, {
                 {"chiave tenuta altrove", Lui, "key", "RSSMRA", "key", "RSSMRA", LOCK_IN_USO},
                 {"chiave contro condivisa", Lui, "key", "RSSMRA", "share", "RSSMRA", LOCK_IN_USO},
                 {"condivisa contro chiave", Lui, "share", "RSSMRA", "key", "RSSMRA", LOCK_IN_USO},
                 {"condivisa da un'altra postazione", Lui, "share", "RSSMRA", "share", "RSSMRA", LOCK_IN_USO},
                 {"tabella tenuta altrove", Lui, "tab", "QUADRO_VA", "tab", "QUADRO_VA", LOCK_IN_USO},
                 {"tabella e chiave sono voci diverse", Lui, "tab", "RSSMRA", "key", "RSSMRA", LOCK_PRESO},
                 {"chiavi diverse", Lui, "key", "RSSMRA", "key", "VRDLGU", LOCK_PRESO},
                 {"full altrui blocca la chiave", Lui, "full", "", "key", "RSSMRA", LOCK_FULL},
                 {"full altrui blocca la condivisa", Lui, "full", "", "share", "RSSMRA", LOCK_FULL},
                 {"full altrui blocca la tabella", Lui, "full", "", "tab", "QUADRO_VA", LOCK_FULL},
                 {"full altrui blocca il full", Lui, "full", "", "full", "", LOCK_FULL},
                 {"nostro full blocca lui", Noi, "full", "", "key", "RSSMRA", LOCK_FULL},
                 {"full contro una chiave", Lui, "key", "RSSMRA", "full", "", LOCK_ALTRI_LOCK},
                 {"full contro una tabella", Noi, "tab", "QUADRO_VA", "full", "", LOCK_ALTRI_LOCK},
                 {"full contro una condivisa", Lui, "share", "RSSMRA", "full", "", LOCK_ALTRI_LOCK},
             });
    // With nothing held the exclusive lock is granted.
    EXPECT_EQ(Locks->StartLockFull("Restore database xml in corso...", 1000), LOCK_PRESO);
    const auto full = Leggi("FULL_LOCK");
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].NomeUtente, "mario");
    EXPECT_EQ(full[0].Computer, "PC-UNO");
    EXPECT_EQ(full[0].Sigla, "IVA");
    EXPECT_EQ(full[0].Applicazione, "Dichiarazione IVA - 2025");
    EXPECT_EQ(full[0].Anno, "2025");
    EXPECT_EQ(full[0].Info, "Restore database xml in corso...");
    // The own exclusive lock does not block this program's other locks.
    EXPECT_EQ(Locks->StartLockKey("RSSMRA", "nostro", 1000), LOCK_PRESO);
    EXPECT_TRUE(Locks->EndLockFull(1000));
    EXPECT_TRUE(Leggi("FULL_LOCK").empty());
}

// Keys taken together answer, key by key, what each would answer taken
// alone, and are written and released as keys taken alone: the other
// workstation meets them as such, and what it holds stays its own.
TEST_P(LockDB, LeChiaviPreseInsiemeValgonoComeLeChiaviPreseUnaAUna) {
    THelperLock& lui = AltraPostazione();
    struct Caso {
        const char* Nome;
        const char* TipoTenuto; // what the other workstation holds first
        const char* IdTenuto;
        std::vector<int> Attesi; // for RSSMRA, VRDLGU, BNCLCU
    };
    const QStringList chiavi{"RSSMRA", "VRDLGU", "BNCLCU"};
    for (const Caso& c :
         {Caso{"nessuno", "", "", {LOCK_PRESO, LOCK_PRESO, LOCK_PRESO}},
          Caso{"una chiave altrui", "key", "VRDLGU", {LOCK_PRESO, LOCK_IN_USO, LOCK_PRESO}},
          Caso{"una condivisa altrui", "share", "BNCLCU", {LOCK_PRESO, LOCK_PRESO, LOCK_IN_USO}},
          Caso{"full altrui", "full", "", {LOCK_FULL, LOCK_FULL, LOCK_FULL}}}) {
        SCOPED_TRACE(c.Nome);
        if (*c.TipoTenuto) {
            ASSERT_EQ(lui.Start(c.TipoTenuto, c.IdTenuto), LOCK_PRESO);
        }
        EXPECT_EQ(Locks->StartLockKeys(chiavi, "insieme", 1000), c.Attesi);
        for (size_t k = 0; k < c.Attesi.size(); ++k) {
            const auto voci = Leggi("KEY_" + chiavi[qsizetype(k)]);
            const bool nostra = std::any_of(voci.begin(), voci.end(), [](const TSezioneLock& s) {
                return s.NomeUtente == "mario" && s.Computer == "PC-UNO" && s.Info == "insieme" && !s.Shared;
            });
            EXPECT_EQ(nostra, c.Attesi[k] == LOCK_PRESO) << k;
            if (c.Attesi[k] == LOCK_PRESO) {
                EXPECT_EQ(lui.Start("key", chiavi[qsizetype(k)]), LOCK_IN_USO) << k;
            }
        }
        // Released as the batch window releases them: those it took.
        QStringList prese;
        for (size_t k = 0; k < c.Attesi.size(); ++k)
            if (c.Attesi[k] == LOCK_PRESO) prese << chiavi[qsizetype(k)];
        EXPECT_TRUE(Locks->EndLockKeys(prese, 1000));
        for (const QString& k : chiavi) {
            for (const TSezioneLock& s : Leggi("KEY_" + k)) {
                EXPECT_NE(s.NomeUtente, "mario") << k.toStdString();
            }
        }
        // What the other workstation held is still its own.
        if (QString(c.TipoTenuto) == "key" || QString(c.TipoTenuto) == "share") {
            EXPECT_EQ(Leggi(QStringLiteral("KEY_") + c.IdTenuto).size(), 1u);
        }
        ASSERT_TRUE(lui.Libera());
        for (const QString& k : chiavi) {
            EXPECT_EQ(lui.Start("key", k), LOCK_PRESO) << k.toStdString();
        }
        ASSERT_TRUE(lui.Libera());
    }
}

// A batch passing to its next block of keys gives up the block done and
// takes the next in one exchange: the keys given up are free for the other
// workstation whatever the keys taken answer, the keys taken answer as
// taken alone, a key in both blocks
// stays held, and what the other workstation holds stays its own.
TEST_P(LockDB, IlCambioDiBloccoLiberaLeChiaviLasciateEPrendeLeNuoveComeDaSole) {
    THelperLock& lui = AltraPostazione();
    struct Caso {
        const char* Nome;
        const char* TipoTenuto; // what the other workstation holds before the swap
        const char* IdTenuto;
        std::vector<int> Attesi; // for RSSMRA, VRDLGU, BNCLCU
    };
    const QStringList lasciate{"FTTNTN", "GLLGLL", "RSSMRA"};
    const QStringList prese{"RSSMRA", "VRDLGU", "BNCLCU"};
    for (const Caso& c :
         {Caso{"nessuno", "", "", {LOCK_PRESO, LOCK_PRESO, LOCK_PRESO}},
          Caso{"una chiave altrui", "key", "VRDLGU", {LOCK_PRESO, LOCK_IN_USO, LOCK_PRESO}},
          Caso{"una condivisa altrui", "share", "BNCLCU", {LOCK_PRESO, LOCK_PRESO, LOCK_IN_USO}}}) {
        SCOPED_TRACE(c.Nome);
        ASSERT_EQ(Locks->StartLockKeys(lasciate, "prima", 1000),
                  std::vector<int>(size_t(lasciate.size()), LOCK_PRESO));
        if (*c.TipoTenuto) {
            ASSERT_EQ(lui.Start(c.TipoTenuto, c.IdTenuto), LOCK_PRESO);
        }
        std::vector<int> esiti;
        ASSERT_TRUE(Locks->SwapLockKeys(lasciate, prese, "dopo", 1000, esiti));
        EXPECT_EQ(esiti, c.Attesi);
        for (qsizetype k = 0; k < prese.size(); ++k) {
            const auto voci = Leggi("KEY_" + prese[k]);
            const bool nostra = std::any_of(voci.begin(), voci.end(), [](const TSezioneLock& s) {
                return s.NomeUtente == "mario" && s.Computer == "PC-UNO" && s.Info == "dopo" && !s.Shared;
            });
            EXPECT_EQ(nostra, c.Attesi[size_t(k)] == LOCK_PRESO) << k;
            // Never twice: the entry of the block given up went with the new one's write.
            EXPECT_LE(std::count_if(voci.begin(), voci.end(),
                                    [](const TSezioneLock& s) { return s.NomeUtente == "mario"; }),
                      1)
                << k;
        }
        // The keys given up and not taken again are gone from the table.
        for (const QString& k : {QStringLiteral("FTTNTN"), QStringLiteral("GLLGLL")}) {
            for (const TSezioneLock& s : Leggi("KEY_" + k)) {
                EXPECT_NE(s.NomeUtente, "mario") << k.toStdString();
            }
        }
        // What the other workstation held is still its own.
        if (QString(c.TipoTenuto) == "key" || QString(c.TipoTenuto) == "share") {
            EXPECT_EQ(Leggi(QStringLiteral("KEY_") + c.IdTenuto).size(), 1u);
        }
        ASSERT_TRUE(lui.Libera());
        // The keys given up are the other workstation's to take; a key held
        // after the swap is not.
        for (const QString& k : {QStringLiteral("FTTNTN"), QStringLiteral("GLLGLL")}) {
            EXPECT_EQ(lui.Start("key", k), LOCK_PRESO) << k.toStdString();
        }
        if (c.Attesi[0] == LOCK_PRESO) {
            EXPECT_EQ(lui.Start("key", "RSSMRA"), LOCK_IN_USO);
        }
        ASSERT_TRUE(lui.Libera());
        ASSERT_TRUE(Locks->RimuoviUser(1000));
    }
    // Nothing to take: the swap is a release.
    ASSERT_EQ(Locks->StartLockKeys(lasciate, "prima", 1000),
              std::vector<int>(size_t(lasciate.size()), LOCK_PRESO));
    std::vector<int> esiti{LOCK_PRESO};
    EXPECT_TRUE(Locks->SwapLockKeys(lasciate, {}, "dopo", 1000, esiti));
    EXPECT_TRUE(esiti.empty());
    for (const QString& k : lasciate)
        EXPECT_TRUE(Leggi("KEY_" + k).empty()) << k.toStdString();
}

TEST_P(LockDB, UnAltroProgrammaDellaStessaPostazione) {
    THelperLock& lui = AltroProgramma();
    EseguiCasi(
        lui, {
                 {"chiave ripresa dallo stesso utente", Lui, "key", "RSSMRA", "key", "RSSMRA", LOCK_PRESO},
                 {"condivisa da due programmi", Lui, "share", "RSSMRA", "share", "RSSMRA", LOCK_PRESO},
                 {"tabella di un altro programma", Lui, "tab", "QUADRO_VA", "tab", "QUADRO_VA", LOCK_IN_USO},
                 {"full di un altro programma", Lui, "full", "", "key", "RSSMRA", LOCK_FULL},
             });
    // The same program cannot share the same key twice.
    ASSERT_EQ(Locks->StartLockShareKey("RSSMRA", "stato quadri", 1000), LOCK_PRESO);
    EXPECT_EQ(Locks->StartLockShareKey("RSSMRA", "stato quadri", 1000), LOCK_IN_USO);
    // A table lock of this same program is taken again.
    ASSERT_EQ(Locks->StartLockTabella("QUADRO_VA", "uno", 1000), LOCK_PRESO);
    EXPECT_EQ(Locks->StartLockTabella("QUADRO_VA", "due", 1000), LOCK_PRESO);
    const auto t = Leggi("TBL_QUADRO_VA");
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].Info, "due");
}

TEST_P(LockDB, UnaChiaveCondivisaSiLiberaSoloConLUltimoCheLaCondivide) {
    THelperLock& altro = AltroProgramma();
    THelperLock& terzo = AltraPostazione();
    for (const bool primoNoi : {true, false}) {
        SCOPED_TRACE(primoNoi ? "prima noi" : "prima l'altro programma");
        if (primoNoi) {
            ASSERT_EQ(
                Locks->StartLockShareKey("RSSMRA", "Identificativo già in uso dallo stato quadri", 1000),
                LOCK_PRESO);
            ASSERT_EQ(altro.Start("share", "RSSMRA"), LOCK_PRESO);
        } else {
            ASSERT_EQ(altro.Start("share", "RSSMRA"), LOCK_PRESO);
            ASSERT_EQ(
                Locks->StartLockShareKey("RSSMRA", "Identificativo già in uso dallo stato quadri", 1000),
                LOCK_PRESO);
        }
        EXPECT_EQ(Leggi("KEY_RSSMRA").size(), 2u);
        EXPECT_EQ(terzo.Start("key", "RSSMRA"), LOCK_IN_USO);
        // The first to end leaves the other's share in place.
        EXPECT_TRUE(Locks->EndLockShareKey("RSSMRA", 1000));
        EXPECT_EQ(terzo.Start("key", "RSSMRA"), LOCK_IN_USO);
        const auto resta = Leggi("KEY_RSSMRA");
        ASSERT_EQ(resta.size(), 1u);
        EXPECT_EQ(resta[0].Sigla, "ANA");
        EXPECT_TRUE(resta[0].Shared);
        // Ending a share one does not hold changes nothing.
        EXPECT_TRUE(Locks->EndLockShareKey("RSSMRA", 1000));
        EXPECT_EQ(Leggi("KEY_RSSMRA").size(), 1u);
        // The last sharer frees it.
        EXPECT_TRUE(altro.End("share", "RSSMRA"));
        EXPECT_EQ(terzo.Start("key", "RSSMRA"), LOCK_PRESO);
        ASSERT_TRUE(terzo.End("key", "RSSMRA"));
    }
}

TEST_P(LockDB, LaFineDiUnaChiaveTogliAncheQuellaAltruiMaNonLeCondivise) {
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Start("key", "RSSMRA"), LOCK_PRESO);
    ASSERT_EQ(lui.Start("share", "VRDLGU"), LOCK_PRESO);
    EXPECT_TRUE(Locks->EndLockShareKey("VRDLGU", 1000));
    EXPECT_EQ(Locks->StartLockKey("VRDLGU", "", 1000), LOCK_IN_USO);
    EXPECT_TRUE(Locks->EndLockKey("RSSMRA", 1000));
    EXPECT_EQ(Locks->StartLockKey("RSSMRA", "", 1000), LOCK_PRESO);
    // Empty identifiers end at once.
    EXPECT_TRUE(Locks->EndLockKey("", 0));
    EXPECT_TRUE(Locks->EndLockShareKey("", 0));
    EXPECT_TRUE(Locks->EndLockTabella("", 0));
}

// A key's lock looks at the rows of that key (and of a full lock) only: what
// this manager holds under other keys stays held, and an entry of another
// key that the table lost (a restore) is taken again at the first read that
// looks at it, not dropped from what this manager holds.
TEST_P(LockDB, UnaChiaveGuardaSoloLeSueVociETieneLeAltre) {
    THelperLock& lui = AltraPostazione();
    for (const char* k : {"ALTRO01", "ALTRO02", "ALTRO03"})
        ASSERT_EQ(lui.Start("key", k), LOCK_PRESO);
    ASSERT_EQ(Locks->StartLockKey("RSSMRA", "primo", 1000), LOCK_PRESO);
    ASSERT_EQ(Locks->StartLockKey("VRDLGU", "secondo", 1000), LOCK_PRESO);
    ASSERT_EQ(Locks->StartLockTabella("quadro_va", "tabella", 1000), LOCK_PRESO);
    // A key held by the other workstation is refused, one of ours taken again.
    EXPECT_EQ(Locks->StartLockKey("ALTRO02", "", 1000), LOCK_IN_USO);
    EXPECT_EQ(Locks->StartLockKey("RSSMRA", "di nuovo", 1000), LOCK_PRESO);
    ASSERT_EQ(Leggi("KEY_RSSMRA").size(), 1u);

    // The row of one of our keys disappears behind the manager's back.
    ASSERT_TRUE(Locks->AcquisisciSemaforoLocks(3000));
    {
        QSqlQuery q(Locks->Archivio().Connessione());
        ASSERT_TRUE(q.exec(QStringLiteral("delete from ") + Locks->Archivio().NomeTabella() +
                           QStringLiteral(" where sezione = 'KEY_VRDLGU'")))
            << q.lastError().text().toStdString();
    }
    Locks->RilasciaSemaforoLocks(3000);

    // Locks of other keys leave it as it is, still held by this manager.
    EXPECT_EQ(Locks->StartLockKey("BNCNNA", "", 1000), LOCK_PRESO);
    EXPECT_TRUE(Locks->EndLockKey("BNCNNA", 1000));
    const auto tenuta = [](const QString& sezione) {
        return std::any_of(Locks->Tenute().begin(), Locks->Tenute().end(),
                           [&](const TSezioneLock& s) { return s.Sezione == sezione; });
    };
    EXPECT_TRUE(tenuta(QStringLiteral("KEY_VRDLGU")));
    EXPECT_TRUE(tenuta(QStringLiteral("KEY_RSSMRA")));
    EXPECT_TRUE(tenuta(QStringLiteral("TBL_quadro_va")));
    EXPECT_FALSE(tenuta(QStringLiteral("KEY_BNCNNA")));
    // The next read of the whole table writes it again: the other workstation
    // is refused it.
    EXPECT_TRUE(Locks->Verifica());
    EXPECT_EQ(Leggi("KEY_VRDLGU").size(), 1u);
    EXPECT_TRUE(Locks->Persi().empty());
    EXPECT_EQ(lui.Start("key", "VRDLGU"), LOCK_IN_USO);

    // The same through a lock of that very key.
    ASSERT_TRUE(Locks->AcquisisciSemaforoLocks(3000));
    {
        QSqlQuery q(Locks->Archivio().Connessione());
        ASSERT_TRUE(q.exec(QStringLiteral("delete from ") + Locks->Archivio().NomeTabella() +
                           QStringLiteral(" where sezione = 'KEY_RSSMRA'")));
    }
    Locks->RilasciaSemaforoLocks(3000);
    EXPECT_EQ(Locks->StartLockShareKey("RSSMRA", "condivisa", 1000), LOCK_IN_USO);
    EXPECT_EQ(Leggi("KEY_RSSMRA").size(), 1u);
    EXPECT_EQ(lui.Start("key", "RSSMRA"), LOCK_IN_USO);

    // Releases leave the other keys, ours and the other workstation's.
    EXPECT_TRUE(Locks->EndLockKey("RSSMRA", 1000));
    EXPECT_TRUE(Locks->EndLockTabella("quadro_va", 1000));
    EXPECT_TRUE(Leggi("KEY_RSSMRA").empty());
    EXPECT_EQ(Leggi("KEY_VRDLGU").size(), 1u);
    EXPECT_EQ(Leggi("KEY_ALTRO03").size(), 1u);
    EXPECT_TRUE(tenuta(QStringLiteral("KEY_VRDLGU")));
    EXPECT_FALSE(tenuta(QStringLiteral("KEY_RSSMRA")));
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
}

// ---------------------------------------------------------------------------
// Procedural interface

TEST_P(LockDB, StartLockNormalizzaINomiDiTabellaEGliIdentificativi) {
    THelperLock& lui = AltraPostazione();
    ASSERT_TRUE(StartLock("C:\\Archivi\\quadro_va", ltTabella, "Restrutturazione", false));
    EXPECT_EQ(Leggi("TBL_QUADRO_VA").size(), 1u);
    EXPECT_TRUE(StartLock("Quadro_VA", ltTabella, "di nuovo", false));
    EXPECT_EQ(lui.Start("tab", "QUADRO_VA"), LOCK_IN_USO);
    // A schema prefix names another entry.
    EXPECT_EQ(lui.Start("tab", "DBO.QUADRO_VA"), LOCK_PRESO);
    EXPECT_TRUE(EndLock("/home/dati/quadro_va", ltTabella));
    EXPECT_EQ(lui.Start("tab", "QUADRO_VA"), LOCK_PRESO);

    ASSERT_TRUE(StartLock("rssmra80a01h501u", ltKey, "Maschera", true));
    EXPECT_EQ(Leggi("KEY_RSSMRA80A01H501U").size(), 1u);
    EXPECT_TRUE(EndLock("rssmra80a01h501u", ltKey));
    EXPECT_TRUE(EndLock("", ltKey));
}

TEST_P(LockDB, IdentificativoVuotoEManagerAssenteOSpento) {
    EXPECT_FALSE(StartLock("", ltKey, "x", true));
    const auto& m = Ui().Ultima(TTipoRichiesta::Messaggio);
    EXPECT_EQ(m.Richiesta.Testo, "Funzione: StartLock\r\nIdentificativo non assegnato!");
    EXPECT_EQ(m.Richiesta.Icona, tmErrore);
    // The exclusive lock takes no identifier.
    EXPECT_TRUE(StartLock("", ltFull, "Porting in corso...", false));
    EXPECT_TRUE(EndLock("", ltFull));

    AbilitaLocks(false);
    const size_t richieste = Ui().Richieste.size();
    EXPECT_FALSE(StartLock("RSSMRA", ltKey, "x", true));
    EXPECT_FALSE(EndLock("RSSMRA", ltKey));
    EXPECT_FALSE(Locks->RimuoviUserLocks());
    EXPECT_TRUE(LockNomeTabella("quadro_va", "x", false));
    EXPECT_TRUE(UnlockNomeTabella("quadro_va"));
    EXPECT_TRUE(LockNomiTabelle({"a", "b"}, "x", false));
    EXPECT_EQ(Ui().Richieste.size(), richieste); // no window, no message
    AbilitaLocks(true);

    FreeLocks();
    EXPECT_EQ(Locks, nullptr);
    EXPECT_FALSE(StartLock("RSSMRA", ltKey, "x", true));
    EXPECT_FALSE(EndLock("RSSMRA", ltKey));
    EXPECT_TRUE(LockNomeTabella("quadro_va", "x", false));
    EXPECT_TRUE(UnlockNomeTabella("quadro_va"));
    AbilitaLocks(true); // nothing to switch
}

TEST_P(LockDB, ILockNominatiDelleOperazioni) {
    THelperLock& lui = AltraPostazione();
    ASSERT_TRUE(AcquisisciLock("Lock_Backup", "Backup giornaliero", true));
    EXPECT_EQ(lui.Start("tab", "LOCK_BACKUP"), LOCK_IN_USO);
    const auto s = Leggi("TBL_LOCK_BACKUP");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].Info, "Backup giornaliero");
    EXPECT_TRUE(RilasciaLock("Lock_Backup"));
    EXPECT_EQ(lui.Start("tab", "LOCK_BACKUP"), LOCK_PRESO);
}

TEST_P(LockDB, LeTabelleApertePerLaSessionePrendonoIlLockDiTabella) {
    ASSERT_TRUE(UniDB->EseguiSQL("create table persone (key1 varchar(20))", "test", true));
    THelperLock& lui = AltraPostazione();
    TUniTable* t = ApriTabella("persone", "Modifica anagrafica", true, false, true, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(lui.Start("tab", "PERSONE"), LOCK_IN_USO);
    const auto s = Leggi("TBL_PERSONE");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].Info, "Modifica anagrafica");
    UnlockTabella(t);
    EXPECT_EQ(lui.Start("tab", "PERSONE"), LOCK_PRESO);
    // After FreeLocks the session's locks are granted without the manager.
    FreeLocks();
    EXPECT_EQ(GetGestoreLockTabelle(), nullptr);
}

// A table opened for writing with no information text (the compile-state
// conversion of a carried-over front page does so) takes its lock like any
// other: the table's information column is not left NULL.
TEST_P(LockDB, UnLockSenzaInformazioniSiPrendeConTestoVuoto) {
    ASSERT_TRUE(UniDB->EseguiSQL("create table persone (key1 varchar(20))", "test", true));
    TUniTable* t = ApriTabella("persone", QString(), true, false, true, true);
    ASSERT_NE(t, nullptr);
    const auto s = Leggi("TBL_PERSONE");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].Info, "");
    UnlockTabella(t);
    EXPECT_EQ(Locks->StartLockKey("RSSMRA", QString(), 1000), LOCK_PRESO);
    EXPECT_EQ(Leggi("KEY_RSSMRA").size(), 1u);
}

// Whatever a code or an information text holds (a user types both) is
// stored as it stands, and a key is taken and freed by that very text.
TEST_P(LockDB, IdentificativiEInformazioniDiOgniTestoSiScrivonoComeSono) {
    THelperLock& lui = AltraPostazione();
    const std::vector<std::pair<QString, QString>> casi{
        {"O'NEIL", "Lettura dell'elemento: O'NEIL"},
        {"A$1B?", "'; drop table x; -- $1 ? \\ \"virgolette\""},
        {"\\N", "riga\r\naltra riga, tab\t, à è € 漢"},
        {"$2$1", ""},
    };
    for (const auto& [id, info] : casi) {
        SCOPED_TRACE(id.toStdString());
        ASSERT_EQ(Locks->StartLockKey(id, info, 1000), LOCK_PRESO);
        const auto lette = Leggi("KEY_" + id);
        ASSERT_EQ(lette.size(), 1u);
        EXPECT_EQ(lette[0].Info, info);
        EXPECT_EQ(lette[0].Sezione, "KEY_" + id);
        EXPECT_EQ(lui.Start("key", id), LOCK_IN_USO);
    }
    for (const auto& [id, info] : casi) {
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(Locks->EndLockKey(id, 1000));
        EXPECT_TRUE(Leggi("KEY_" + id).empty());
        EXPECT_EQ(lui.Start("key", id), LOCK_PRESO);
    }
    EXPECT_TRUE(Locks->Archivio().EsisteTabella());
}

TEST_P(LockDB, InitLocksEFreeLocksTolgonoSoloLeVociDelProgramma) {
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Start("key", "VRDLGU"), LOCK_PRESO);
    ASSERT_EQ(Locks->StartLockKey("RSSMRA", "", 1000), LOCK_PRESO);
    ASSERT_EQ(Locks->StartLockTabella("QUADRO_VA", "", 1000), LOCK_PRESO);
    FreeLocks();
    ASSERT_TRUE(InitLocks(m_params.Database));
    EXPECT_TRUE(Leggi("KEY_RSSMRA").empty());
    EXPECT_TRUE(Leggi("TBL_QUADRO_VA").empty());
    EXPECT_EQ(Leggi("KEY_VRDLGU").size(), 1u);
    EXPECT_EQ(GetGestoreLockTabelle() != nullptr, true);
    EXPECT_EQ(Locks->NomeTabellaSemaforo(), "##sem_dati_lock");
    EXPECT_EQ(Locks->NomeTabellaLocks(), "locks_dati_lock");
}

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
