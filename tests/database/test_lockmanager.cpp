// The lock manager against another workstation (a helper process with its
// own session): every result code, keys taken together or one at a time,
// shared keys, ownership, and the procedural interface.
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
    // The table's release goes to the server without waiting for its answer.
    UnlockTabella(t);
    EXPECT_EQ(lui.StartAppenaLibero("tab", "PERSONE"), LOCK_PRESO);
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

} // namespace
