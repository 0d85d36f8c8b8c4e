// The lock manager on a server a network away: a change of the lock table
// that meets only this workstation's own entries is taken, swapped or given
// up in one exchange with the server; whatever else it meets (another
// workstation's entry, a dead holder's, an entry of its own gone missing, a
// busy semaphore) ends as it always did, and nothing is written that the
// read-decide-write of other versions would not have written.

#include "FixtureLock.h"

#include "support/AndateProprie.h"

#include "database/LibLockArchivio.h"
#include "framework/LibPrgConf.h"
#include "support/IstruzioniProva.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

namespace {

class LockUnInvio : public LockDB {
protected:
    void SetUp() override {
        LockDB::SetUp();
        if (HasFatalFailure()) return;
        m_relay = std::make_unique<TProxyLatenza>(m_params.Porta, std::chrono::microseconds(0));
        m_porta = m_relay->Avvia();
        ASSERT_GT(m_porta, 0);
        ASSERT_TRUE(RicollegaSessioneELock(m_params, m_porta));
    }
    void TearDown() override {
        if (m_relay) {
            EXPECT_TRUE(RicollegaSessioneELock(m_params, 0));
        }
        m_relay.reset();
        LockDB::TearDown();
    }
    // The round trips a step costs on the session's and the lock store's
    // connections.
    std::int64_t Andate(const std::function<void()>& passo) { return AndateProprie(*m_relay, passo); }
    // Every entry of the table as "section:user:shared", in the order taken.
    QStringList Voci() {
        QStringList r;
        QSqlQuery q(Locks->Archivio().Connessione());
        EXPECT_TRUE(q.exec("select sezione, nomeutente, shared from " + Locks->Archivio().NomeTabella() +
                           " order by id"))
            << q.lastError().text().toStdString();
        while (q.next())
            r << q.value(0).toString() + ":" + q.value(1).toString() + ":" + q.value(2).toString();
        return r;
    }
    QStringList Tenute() const {
        QStringList r;
        for (const TSezioneLock& s : Locks->Tenute())
            r << s.Sezione;
        r.sort();
        return r;
    }
    std::unique_ptr<TProxyLatenza> m_relay;
    int m_porta = 0;
};
INSTANTIATE_TEST_SUITE_P(Server, LockUnInvio, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

} // namespace

// Each change among this workstation's own entries is one exchange (two
// before: the semaphore with the read, then the writes with the commit),
// and leaves the table and what the manager knows it holds as the ordinary
// road left them.
TEST_P(LockUnInvio, PrendereCambiareERilasciareSonoUnaSolaAndataERitorno) {
    struct Caso {
        const char* Nome;
        std::function<bool()> Passo;
        QStringList Voci;   // the table after it
        QStringList Tenute; // what the manager holds after it
    };
    std::vector<int> esiti;
    const std::vector<Caso> casi{
        {"prendere una chiave",
         [] { return Locks->StartLockKey("A", "uno", 1000) == LOCK_PRESO; },
         {"KEY_A:mario:0"},
         {"KEY_A"}},
        {"riprendere la stessa chiave",
         [] { return Locks->StartLockKey("A", "due", 1000) == LOCK_PRESO; },
         {"KEY_A:mario:0"},
         {"KEY_A"}},
        {"prendere un blocco con una chiave ripetuta",
         [&] {
             esiti = Locks->StartLockKeys({"B", "C", "B"}, "lotto", 1000);
             return esiti == std::vector<int>{LOCK_PRESO, LOCK_PRESO, LOCK_PRESO};
         },
         {"KEY_A:mario:0", "KEY_B:mario:0", "KEY_C:mario:0"},
         {"KEY_A", "KEY_B", "KEY_C"}},
        {"cambiare blocco tenendone una",
         [&] {
             return Locks->SwapLockKeys({"B", "C"}, {"C", "D"}, "lotto", 1000, esiti) &&
                    esiti == std::vector<int>{LOCK_PRESO, LOCK_PRESO};
         },
         {"KEY_A:mario:0", "KEY_C:mario:0", "KEY_D:mario:0"},
         {"KEY_A", "KEY_C", "KEY_D"}},
        {"prendere una tabella",
         [] { return Locks->StartLockTabella("QUADRO_VA", "", 1000) == LOCK_PRESO; },
         {"KEY_A:mario:0", "KEY_C:mario:0", "KEY_D:mario:0", "TBL_QUADRO_VA:mario:0"},
         {"KEY_A", "KEY_C", "KEY_D", "TBL_QUADRO_VA"}},
        {"rilasciare la tabella",
         [] { return Locks->EndLockTabella("QUADRO_VA", 1000); },
         {"KEY_A:mario:0", "KEY_C:mario:0", "KEY_D:mario:0"},
         {"KEY_A", "KEY_C", "KEY_D"}},
        {"rilasciare un blocco",
         [] {
             return Locks->EndLockKeys({"C", "D"}, 1000);
         },
         {"KEY_A:mario:0"},
         {"KEY_A"}},
        {"rilasciare una chiave", [] { return Locks->EndLockKey("A", 1000); }, {}, {}},
        {"rilasciare una chiave non tenuta", [] { return Locks->EndLockKey("Z", 1000); }, {}, {}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Nome);
        bool ok = false;
        EXPECT_EQ(Andate([&] { ok = c.Passo(); }), 1);
        EXPECT_TRUE(ok);
        EXPECT_EQ(Voci(), c.Voci);
        EXPECT_EQ(Tenute(), c.Tenute);
        EXPECT_TRUE(Locks->Persi().empty());
    }
    // The entries carry the workstation as always: another one is refused.
    ASSERT_EQ(Locks->StartLockKey("E", "Maschera", 1000), LOCK_PRESO);
    const auto voci = Leggi("KEY_E");
    ASSERT_EQ(voci.size(), 1u);
    EXPECT_EQ(voci[0].Computer, "PC-UNO");
    EXPECT_EQ(voci[0].Sigla, "IVA");
    EXPECT_EQ(voci[0].Info, "Maschera");
    EXPECT_EQ(voci[0].Titolare, Locks->Archivio().Titolare());
    EXPECT_GT(voci[0].Pid, 0);
    EXPECT_EQ(AltraPostazione().Start("key", "E"), LOCK_IN_USO);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
}

// Whatever another holder's entry is in the sections read, the answer is the
// ordinary road's, one exchange later, and its entries stay as they were.
TEST_P(LockUnInvio, LeVociAltruiSiDecidonoComePrima) {
    THelperLock& lui = AltraPostazione();
    THelperLock& programma = AltroProgramma();
    ASSERT_EQ(lui.Start("key", "LUI"), LOCK_PRESO);
    ASSERT_EQ(programma.Start("key", "PROG"), LOCK_PRESO);
    ASSERT_EQ(programma.Start("tab", "QUADRO_VE"), LOCK_PRESO);
    ASSERT_EQ(lui.Start("share", "CONDIVISA"), LOCK_PRESO);
    struct Caso {
        const char* Nome;
        std::function<int()> Passo;
        int Atteso;
        QStringList Voci; // the table after it
    };
    std::vector<int> esiti;
    const QStringList altrui{"KEY_LUI:luigi:0", "KEY_PROG:mario:0", "TBL_QUADRO_VE:mario:0",
                             "KEY_CONDIVISA:luigi:1"};
    const std::vector<Caso> casi{
        {"chiave di un'altra postazione", [] { return Locks->StartLockKey("LUI", "", 1000); }, LOCK_IN_USO,
         altrui},
        {"blocco con una chiave altrui",
         [&] {
             esiti = Locks->StartLockKeys({"MIA", "LUI"}, "", 1000);
             return esiti == std::vector<int>{LOCK_PRESO, LOCK_IN_USO} ? LOCK_PRESO : LOCK_ERRORE;
         },
         LOCK_PRESO, altrui + QStringList{"KEY_MIA:mario:0"}},
        {"tabella di un altro programma della postazione",
         [] { return Locks->StartLockTabella("QUADRO_VE", "", 1000); }, LOCK_IN_USO,
         altrui + QStringList{"KEY_MIA:mario:0"}},
        // The same user on the same computer takes a key again from another program.
        {"chiave di un altro programma della postazione",
         [] { return Locks->StartLockKey("PROG", "", 1000); },
         LOCK_PRESO,
         {"KEY_LUI:luigi:0", "TBL_QUADRO_VE:mario:0", "KEY_CONDIVISA:luigi:1", "KEY_MIA:mario:0",
          "KEY_PROG:mario:0"}},
        // Given up whoever holds it; the shares are left to their sharers.
        {"rilascio di chiavi altrui",
         [] {
             return Locks->EndLockKeys({"LUI", "CONDIVISA"}, 1000) ? LOCK_PRESO : LOCK_ERRORE;
         },
         LOCK_PRESO,
         {"TBL_QUADRO_VE:mario:0", "KEY_CONDIVISA:luigi:1", "KEY_MIA:mario:0", "KEY_PROG:mario:0"}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Nome);
        EXPECT_EQ(c.Passo(), c.Atteso);
        EXPECT_EQ(Voci(), c.Voci);
    }
    // A foreign exclusive lock refuses every key, and nothing is written.
    ASSERT_TRUE(Locks->RimuoviUser(1000));
    ASSERT_TRUE(lui.Libera());
    ASSERT_TRUE(programma.Libera());
    ASSERT_EQ(lui.Start("full", ""), LOCK_PRESO);
    EXPECT_EQ(Locks->StartLockKey("MIA", "", 1000), LOCK_FULL);
    EXPECT_EQ(Locks->StartLockKeys({"MIA", "ALTRA"}, "", 1000), (std::vector<int>{LOCK_FULL, LOCK_FULL}));
    EXPECT_EQ(Voci(), QStringList{"FULL_LOCK:luigi:0"});
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
}

// A dead holder's entry (its lease long run out) is swept by the ordinary
// road, and the key is taken.
TEST_P(LockUnInvio, LaVoceDiUnTitolareMortoSiSpazzaComePrima) {
    ASSERT_NO_FATAL_FAILURE(DurataLeaseBreve(2));
    ASSERT_TRUE(RicollegaSessioneELock(m_params, m_porta));
    // The server must have been up longer than the lease.
    QTest::qWait(2500);
    EseguiSuConnessione(
        Locks->Archivio().Connessione(),
        "insert into " + Locks->Archivio().NomeTabella() +
            " (sezione, nomeutente, computer, sigla, titolare, contatto) values ('KEY_MORTO', "
            "'anna', 'PC-TRE', 'IVA', '424242', now() - interval '1 hour')");
    EXPECT_EQ(Locks->StartLockKey("MORTO", "", 1000), LOCK_PRESO);
    EXPECT_EQ(Voci(), QStringList{"KEY_MORTO:mario:0"});
    EXPECT_EQ(Tenute(), QStringList{"KEY_MORTO"});
}

// An entry this workstation holds, gone from the table (a restore emptied
// it): written again when nobody took it meanwhile, reported as lost when
// another workstation did, as before.
TEST_P(LockUnInvio, UnaVoceTenutaSparitaSiRiprendeOSiSegnalaComePrima) {
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(Locks->StartLockKeys({"R1", "R2"}, "", 1000), (std::vector<int>{LOCK_PRESO, LOCK_PRESO}));
    const QString svuota = "delete from " + Locks->Archivio().NomeTabella();
    EseguiSuConnessione(Locks->Archivio().Connessione(), svuota);
    ASSERT_EQ(lui.Start("key", "R2"), LOCK_PRESO);
    // A key beside them: R1 and R2 are not read, and stay held as they were.
    EXPECT_EQ(Locks->StartLockKey("ALTRA", "", 1000), LOCK_PRESO);
    EXPECT_EQ(Tenute(), (QStringList{"KEY_ALTRA", "KEY_R1", "KEY_R2"}));
    // R1 read again: nobody took it, so it is written again and kept.
    EXPECT_EQ(Locks->StartLockKey("R1", "", 1000), LOCK_PRESO);
    EXPECT_EQ(Voci(), (QStringList{"KEY_R2:luigi:0", "KEY_ALTRA:mario:0", "KEY_R1:mario:0"}));
    EXPECT_TRUE(Locks->Persi().empty());
    // R2 read again: the other workstation has it, so it is lost and told.
    EXPECT_EQ(Locks->StartLockKey("R2", "", 1000), LOCK_IN_USO);
    EXPECT_TRUE(Locks->KeyPersa("R2"));
    EXPECT_EQ(Tenute(), (QStringList{"KEY_ALTRA", "KEY_R1"}));
    EXPECT_EQ(Voci(), (QStringList{"KEY_R2:luigi:0", "KEY_ALTRA:mario:0", "KEY_R1:mario:0"}));
    // A release of a held key found missing writes nothing in the end.
    EseguiSuConnessione(Locks->Archivio().Connessione(), svuota + " where sezione = 'KEY_R1'");
    EXPECT_TRUE(Locks->EndLockKey("R1", 1000));
    EXPECT_EQ(Voci(), (QStringList{"KEY_R2:luigi:0", "KEY_ALTRA:mario:0"}));
    EXPECT_EQ(Tenute(), QStringList{"KEY_ALTRA"});
}

// A busy semaphore costs one exchange an attempt (the attempt's own commit
// ends it), writes nothing, and the change goes through once it is free.
TEST_P(LockUnInvio, IlSemaforoOccupatoCostaUnaAndataPerTentativo) {
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Chiedi("sem", "S "), "S 1");
    int r = LOCK_PRESO;
    EXPECT_EQ(Andate([&] { r = Locks->StartLockKey("SEM", "", 0); }), 1);
    EXPECT_EQ(r, LOCK_ERRORE);
    bool fine = true;
    EXPECT_EQ(Andate([&] { fine = Locks->EndLockKeys({"SEM"}, 0); }), 1);
    EXPECT_FALSE(fine);
    EXPECT_TRUE(Voci().isEmpty());
    lui.Invia("rilascia");
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000 && (r = Locks->StartLockKey("SEM", "", 0)) != LOCK_PRESO)
        QTest::qWait(50);
    EXPECT_EQ(r, LOCK_PRESO);
    EXPECT_EQ(Voci(), QStringList{"KEY_SEM:mario:0"});
}

// The keys of a batch and a table's lock, once their work is done, go
// without waiting for the server's answer: on a slow network the release
// returns long before an answer could have come, and whoever looks next,
// this manager first, finds the entries gone. A key given up so and taken
// again at once is held once. A release of entries this manager does not
// hold waits for its answer, as it always did.
TEST_P(LockUnInvio, UnRilascioSenzaAttendereNonAspettaLaRispostaDelServer) {
    constexpr int kLatenzaMs = 300; // each round trip
    TProxyLatenza lento(m_params.Porta, std::chrono::milliseconds(kLatenzaMs));
    const int porta = lento.Avvia();
    ASSERT_GT(porta, 0);
    ASSERT_TRUE(RicollegaSessioneELock(m_params, porta));
    // Back through the fixture's relay before this one goes.
    struct TRitorno {
        const TDBParams& Params;
        int Porta;
        ~TRitorno() { EXPECT_TRUE(RicollegaSessioneELock(Params, Porta)); }
    } ritorno{m_params, m_porta};
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Start("key", "LUI"), LOCK_PRESO);
    ASSERT_EQ(Locks->StartLockKeys({"A", "B"}, "lotto", 1000), (std::vector<int>{LOCK_PRESO, LOCK_PRESO}));
    ASSERT_EQ(Locks->StartLockTabella("REGISTRO", "", 1000), LOCK_PRESO);
    struct Caso {
        const char* Nome;
        std::function<bool()> Passo;
        bool Attende;
        QStringList Voci;   // the table after it
        QStringList Tenute; // what the manager holds after it
    };
    const std::vector<Caso> casi{
        {"le chiavi di un lotto",
         [] {
             return Locks->EndLockKeys({"A", "B"}, 1000, true);
         },
         false,
         {"KEY_LUI:luigi:0", "TBL_REGISTRO:mario:0"},
         {"TBL_REGISTRO"}},
        {"una chiave ripresa subito",
         [] { return Locks->StartLockKey("A", "di nuovo", 1000) == LOCK_PRESO; },
         true,
         {"KEY_LUI:luigi:0", "TBL_REGISTRO:mario:0", "KEY_A:mario:0"},
         {"KEY_A", "TBL_REGISTRO"}},
        {"la tabella",
         [] { return Locks->EndLockTabella("REGISTRO", 1000, true); },
         false,
         {"KEY_LUI:luigi:0", "KEY_A:mario:0"},
         {"KEY_A"}},
        {"la chiave di un'altra postazione",
         [] { return Locks->EndLockKeys({"LUI"}, 1000, true); },
         true,
         {"KEY_A:mario:0"},
         {"KEY_A"}},
        {"la chiave ripresa, senza il permesso di non attendere",
         [] { return Locks->EndLockKeys({"A"}, 1000); },
         true,
         {},
         {}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Nome);
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(c.Passo());
        if (c.Attende)
            EXPECT_GE(t.elapsed(), kLatenzaMs);
        else
            EXPECT_LT(t.elapsed(), kLatenzaMs / 2);
        EXPECT_EQ(Locks->Archivio().RilascioInSospeso(), !c.Attende);
        EXPECT_EQ(Tenute(), c.Tenute);
        EXPECT_EQ(Voci(), c.Voci);
    }
}

// Should the server not free them (its semaphore another's at that very
// moment), the entries stay, and go by themselves as soon as the semaphore
// is free, the program idle, with no window and nothing else to do.
TEST_P(LockUnInvio, UnRilascioSenzaAttendereColSemaforoOccupatoSiCompieQuandoSiLibera) {
    ASSERT_EQ(Locks->StartLockKeys({"A", "B"}, "lotto", 1000), (std::vector<int>{LOCK_PRESO, LOCK_PRESO}));
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Chiedi("sem", "S "), "S 1");
    EXPECT_TRUE(Locks->EndLockKeys({"A", "B"}, 1000, true));
    EXPECT_TRUE(Tenute().isEmpty());
    const QStringList tenute{"KEY_A:mario:0", "KEY_B:mario:0"};
    EXPECT_EQ(Voci(), tenute);
    // Tried again while idle; the semaphore still the other's.
    QTest::qWait(700);
    EXPECT_EQ(Voci(), tenute);
    lui.Invia("rilascia");
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000 && !Voci().isEmpty())
        QTest::qWait(50);
    EXPECT_TRUE(Voci().isEmpty());
    EXPECT_FALSE(Locks->Archivio().RilascioInSospeso());
    EXPECT_TRUE(Tenute().isEmpty());
    // Nothing left to do: the next change is one exchange, as ever.
    int r = LOCK_ERRORE;
    EXPECT_EQ(Andate([&] { r = Locks->StartLockKey("A", "", 1000); }), 1);
    EXPECT_EQ(r, LOCK_PRESO);
}

// A connection that broke while such a release was still to be made again
// is not opened by the idle looks (a server out of reach would hold the
// window at each): the next change opens it and frees the entries first.
TEST_P(LockUnInvio, UnRilascioMancatoConLaConnessioneCadutaLoFaIlCambioSeguente) {
    ASSERT_EQ(Locks->StartLockKey("A", "", 1000), LOCK_PRESO);
    THelperLock& lui = AltraPostazione();
    ASSERT_EQ(lui.Chiedi("sem", "S "), "S 1");
    EXPECT_TRUE(Locks->EndLockKeys({"A"}, 1000, true));
    EXPECT_EQ(Voci(), QStringList{"KEY_A:mario:0"});
    Locks->Archivio().Scollega();
    QTest::qWait(600);
    EXPECT_FALSE(Locks->Archivio().Aperto());
    ASSERT_EQ(lui.Chiedi("rilascia", "S "), "S 0");
    EXPECT_EQ(Locks->StartLockKey("B", "", 1000), LOCK_PRESO);
    EXPECT_EQ(Voci(), QStringList{"KEY_B:mario:0"});
    EXPECT_EQ(Tenute(), QStringList{"KEY_B"});
}
