// A restart of the PostgreSQL server (pg_ctl restart -m fast on a private
// cluster of this test) under two workstations holding locks: this process
// ("mario" on PC-UNO, with a mask on a taxpayer) and a lock_helper process
// ("luigi" on PC-DUE). The restart ends every session, but not the locks:
// each workstation keeps what it held, the other is refused it, and a save
// never writes over a row the other changed.

#include "FixtureQuadroSulServer.h"
#include "support/ServerFermo.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBSql.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "database/LibTraceLog.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/DatabaseProva.h"
#include "support/HelperLock.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <iostream>
#include <signal.h>
#include <sys/types.h>

namespace {

const QString kCF = QStringLiteral("RSSMRA80A01H501U");
const QString kAltro = QStringLiteral("BNCLGU75B02F205X");

class RiavvioServer : public TQuadroSulServer {
protected:
    // The restart ends every session of the cluster: it is this test's own.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Prepara(QStringLiteral("dati_riavvio"), {kCF, kAltro}));
        m_altra = std::make_unique<THelperLock>(QStringLiteral(IVA_LOCK_HELPER));
        ASSERT_TRUE(m_altra->Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"),
                                   QStringLiteral("IVA")));
    }

    void TearDown() override {
        m_altra.reset();
        Chiudi();
        qunsetenv("IVA_DURATA_LOCK");
    }

    // A lease of the given seconds for both workstations, which start again.
    void DurataLeaseBreve(int secondi) {
        qputenv("IVA_DURATA_LOCK", QByteArray::number(secondi));
        m_altra.reset();
        FreeLocks();
        ASSERT_TRUE(InitLocks(m_params.Database));
        m_altra = std::make_unique<THelperLock>(QStringLiteral(IVA_LOCK_HELPER));
        ASSERT_TRUE(m_altra->Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"),
                                   QStringLiteral("IVA")));
    }

    QString LockSulServer(const QString& sql) {
        QStringList righe;
        EXPECT_TRUE(TServerPostgresTest::Istanza().EseguiComeAmministratore(
            sql, TServerPostgresTest::NomeDatabase(), &righe))
            << TServerPostgresTest::Istanza().Errore().toStdString();
        return righe.value(0);
    }

    void Riavvia() {
        ASSERT_TRUE(TServerPostgresTest::Istanza().Riavvia())
            << TServerPostgresTest::Istanza().Errore().toStdString();
    }

    std::unique_ptr<THelperLock> m_altra;
};

} // namespace

// Both workstations keep their locks through the restart: this one's first
// statement opens the session again without asking, and each is refused
// what the other holds.
TEST_F(RiavvioServer, ChiTornaPerPrimoRiprendeILockEGliAltriVengonoRifiutati) {
    ASSERT_TRUE(StartLock(kCF, ltShareKey, QStringLiteral("Stato quadri"), true));
    ASSERT_EQ(m_altra->Start(QStringLiteral("key"), kAltro), LOCK_PRESO);

    ASSERT_NO_FATAL_FAILURE(Riavvia());

    // What the end of a run asks first: no question, no error window.
    EXPECT_TRUE(EsisteTabella(GetNomeTabellaRes(ID_SINGOLO, 0), false));
    EXPECT_EQ(Denominazione(), "Rossi srl");
    EXPECT_EQ(m_ui->Port().Richieste.size(), 0u) << Testi().toStdString();
    EXPECT_EQ(m_altra->Chiedi(QStringLiteral("verifica"), QStringLiteral("V ")), "V 1 0");

    EXPECT_EQ(m_altra->Start(QStringLiteral("share"), kCF), LOCK_IN_USO);
    EXPECT_EQ(m_altra->Start(QStringLiteral("key"), kCF), LOCK_IN_USO);
    EXPECT_EQ(Locks->StartLockKey(kAltro, QStringLiteral("prova"), 1000), LOCK_IN_USO);
    EXPECT_TRUE(Locks->Persi().empty());

    // What the table holds is alive: a further sweep keeps both.
    const auto voci = LeggiVociLock();
    int mie = 0, altrui = 0;
    for (const TSezioneLock& s : voci) {
        if (s.Sezione == QStringLiteral("KEY_") + kCF && s.NomeUtente == QStringLiteral("mario")) ++mie;
        if (s.Sezione == QStringLiteral("KEY_") + kAltro && s.NomeUtente == QStringLiteral("luigi")) ++altrui;
    }
    EXPECT_EQ(mie, 1);
    EXPECT_EQ(altrui, 1);
}

// A restore during the restart empties the lock table: the other
// workstation takes the taxpayer this one held, then changes its row. This
// one is told when it comes back, and its save of the quadro read before
// the restart writes nothing.
TEST_F(RiavvioServer, UnLockPresoDaAltriNelFrattempoVieneDettoENullaVieneSalvatoSopra) {
    ASSERT_TRUE(StartLock(kCF, ltShareKey, QStringLiteral("Stato quadri"), true));
    TMaschera& m = ApriQuadro();
    ASSERT_EQ(m.EditMode(), emModifica);

    ASSERT_NO_FATAL_FAILURE(Riavvia());
    LockSulServer(QStringLiteral("delete from ") + Locks->Archivio().NomeTabella());

    EXPECT_EQ(m_altra->Start(QStringLiteral("share"), kCF), LOCK_PRESO);
    const QString testi = SalvataggioRifiutatoDopoLaModificaDellAltra(*m_altra, m);
    EXPECT_TRUE(testi.contains(QStringLiteral("utente luigi, postazione PC-DUE"))) << testi.toStdString();
    EXPECT_TRUE(testi.contains(QStringLiteral("Il quadro non è stato salvato"))) << testi.toStdString();
    EXPECT_FALSE(testi.contains(QStringLiteral("Impossibile connettersi"))) << testi.toStdString();
    EXPECT_FALSE(testi.contains(QStringLiteral("FATAL"))) << testi.toStdString();

    // Once the other releases it, this workstation takes it again and may save.
    EXPECT_TRUE(m_altra->End(QStringLiteral("share"), kCF));
    ASSERT_TRUE(StartLock(kCF, ltShareKey, QStringLiteral("Stato quadri"), true));
    EXPECT_FALSE(Locks->KeyPersa(kCF));
    // The row it shows is older than the stored one: still not written over.
    m_ui->Port().PremiBottone(0);
    EXPECT_FALSE(m.Salva(false));
    EXPECT_EQ(Denominazione(), "Bianchi spa");
    EXPECT_EQ(GetMaskObjAsString(101, 1), "Bianchi spa");
    SetMaskObjAsString(101, "Verdi snc", 1);
    m.SetQuadroModificato(true);
    EXPECT_TRUE(m.Salva(false)) << Testi().toStdString();
    EXPECT_EQ(Denominazione(), "Verdi snc");
}

// A restore, or anything else, that empties the lock table while the
// workstations keep their sessions: each takes its entries again at its
// next look at the table.
TEST_F(RiavvioServer, UnaTabellaDeiLockSvuotataVieneRiempitaDiNuovo) {
    ASSERT_TRUE(StartLock(kCF, ltShareKey, QStringLiteral("Stato quadri"), true));
    ASSERT_EQ(m_altra->Start(QStringLiteral("key"), kAltro), LOCK_PRESO);
    ASSERT_TRUE(TServerPostgresTest::Istanza().EseguiComeAmministratore(QStringLiteral("delete from ") +
                                                                            Locks->Archivio().NomeTabella(),
                                                                        TServerPostgresTest::NomeDatabase()))
        << TServerPostgresTest::Istanza().Errore().toStdString();
    EXPECT_EQ(m_altra->Chiedi(QStringLiteral("verifica"), QStringLiteral("V ")), "V 1 0");
    EXPECT_FALSE(LeggiVociLock().empty());
    EXPECT_EQ(m_altra->Start(QStringLiteral("share"), kCF), LOCK_IN_USO);
    EXPECT_EQ(Locks->StartLockKey(kAltro, QStringLiteral("prova"), 1000), LOCK_IN_USO);
}

// A server that does not answer: the question says so with the server's own
// answer; "Annulla" ends the read quietly (no raw text, no error window), and
// a taxpayer that could not be read is never taken for one that does not
// exist. Once the server is back, the next read goes on by itself.
TEST_F(RiavvioServer, ConIlServerFermoAnnullaNonTrasformaUnDichiaranteInInesistente) {
    ASSERT_TRUE(StartLock(kCF, ltShareKey, QStringLiteral("Stato quadri"), true));
    ASSERT_TRUE(TServerPostgresTest::Istanza().Arresta())
        << TServerPostgresTest::Istanza().Errore().toStdString();
    struct TRiaccendi {
        ~TRiaccendi() { TServerPostgresTest::Istanza().Riavvia(); }
    } riaccendi;

    m_ui->Port().PremiBottone(1); // "Annulla"
    EXPECT_EQ(CercaDichiaranteInRes(kCF, 3), TEsitoRicerca::NonLetto);
    ASSERT_EQ(m_ui->Port().Conta(TTipoRichiesta::Domanda), 1u) << Testi().toStdString();
    const TRichiestaUi& d = m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta;
    EXPECT_TRUE(d.Testo.startsWith(QStringLiteral("Impossibile connettersi al server.")))
        << d.Testo.toStdString();
    // What happened and what to do, in Italian; the client library's own
    // words only under "Dettaglio", after everything else.
    const qsizetype dettaglio = d.Testo.indexOf(QStringLiteral("Dettaglio:"));
    ASSERT_GT(dettaglio, 0) << d.Testo.toStdString();
    const QString spiegazione = d.Testo.left(dettaglio);
    EXPECT_FALSE(d.Testo.mid(dettaglio + 10).trimmed().isEmpty()) << d.Testo.toStdString();
    EXPECT_TRUE(spiegazione.contains(QStringLiteral("Riprova"))) << d.Testo.toStdString();
    for (const char* inglese : {"connection", "could not", "refused", "Is the server", "terminat", "No such"})
        EXPECT_FALSE(spiegazione.contains(QLatin1StringView(inglese), Qt::CaseInsensitive))
            << d.Testo.toStdString();
    // The server's database as the user configured it, not the schema of the data.
    EXPECT_TRUE(spiegazione.contains(QStringLiteral("database ") + TServerPostgresTest::NomeDatabase()))
        << d.Testo.toStdString();
    EXPECT_FALSE(d.Testo.contains(m_params.Database, Qt::CaseInsensitive)) << d.Testo.toStdString();
    // The server's words, not the program's internals.
    for (const char* interno : {"QPSQL", "Nome componente", "Tipo operazione", "TUni", "TransStart"})
        EXPECT_FALSE(d.Testo.contains(QLatin1StringView(interno))) << d.Testo.toStdString();
    ASSERT_EQ(d.Bottoni.size(), 2u);
    EXPECT_EQ(d.Bottoni[0].Caption, "Riprova");
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Eccezione), 0u) << Testi().toStdString();
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Dettaglio), 0u);

    ASSERT_TRUE(TServerPostgresTest::Istanza().Riavvia())
        << TServerPostgresTest::Istanza().Errore().toStdString();
    EXPECT_EQ(CercaDichiaranteInRes(kCF, 3), TEsitoRicerca::Trovato);
    EXPECT_EQ(m_ui->Port().Richieste.size(), 1u) << Testi().toStdString();
    EXPECT_EQ(m_altra->Start(QStringLiteral("share"), kCF), LOCK_IN_USO);
}

// The server restarts while this workstation has a quadro of the taxpayer
// open and the other asks for it: the other keeps being refused well past
// the lease (this workstation renews it on a new connection by itself), this
// one saves without a word and, once it releases the taxpayer, the other
// gets it.
TEST_F(RiavvioServer, UnRiavvioLasciaIlDichiaranteAChiLoTieneCheSalvaERilascia) {
    constexpr int kDurata = 3;
    ASSERT_NO_FATAL_FAILURE(DurataLeaseBreve(kDurata));
    ASSERT_TRUE(StartLock(kCF, ltShareKey, QStringLiteral("Stato quadri"), true));
    TMaschera& m = ApriQuadro();
    ASSERT_EQ(m.EditMode(), emModifica);
    ASSERT_EQ(m_altra->Start(QStringLiteral("share"), kCF), LOCK_IN_USO);

    ASSERT_NO_FATAL_FAILURE(Riavvia());
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3 * kDurata * 1000) {
        const int r = m_altra->Start(QStringLiteral("share"), kCF);
        ASSERT_NE(r, LOCK_PRESO) << "dopo " << t.elapsed() << " ms";
        QThread::msleep(200);
    }
    EXPECT_EQ(m_altra->Start(QStringLiteral("share"), kCF), LOCK_IN_USO);

    SetMaskObjAsString(101, "Verdi snc", 1);
    m.SetQuadroModificato(true);
    EXPECT_TRUE(m.Salva(false)) << Testi().toStdString();
    EXPECT_EQ(Denominazione(), "Verdi snc");
    EXPECT_TRUE(Locks->Persi().empty());
    EXPECT_EQ(m_ui->Port().Richieste.size(), 0u) << Testi().toStdString();

    EXPECT_TRUE(EndLock(kCF, ltShareKey));
    EXPECT_EQ(m_altra->Start(QStringLiteral("share"), kCF), LOCK_PRESO);
}

// A server that crashes (stopped at once, recovered from its log at the next
// start) keeps the lock table whole: nobody has to come back first to take
// anything again, and each workstation is refused what the other holds.
TEST_F(RiavvioServer, UnCrashDelServerNonSvuotaLaTabellaDeiLock) {
    ASSERT_TRUE(StartLock(kCF, ltShareKey, QStringLiteral("Stato quadri"), true));
    ASSERT_EQ(m_altra->Start(QStringLiteral("key"), kAltro), LOCK_PRESO);
    const QString conta = QStringLiteral("select count(*) from ") + Locks->Archivio().NomeTabella();
    ASSERT_EQ(LockSulServer(conta), "2");
    // What the workstations wrote is on disk before the crash (the test
    // server does not wait for it at each commit).
    LockSulServer(QStringLiteral("checkpoint"));
    ASSERT_TRUE(TServerPostgresTest::Istanza().Interrompi())
        << TServerPostgresTest::Istanza().Errore().toStdString();
    ASSERT_NO_FATAL_FAILURE(Riavvia());

    EXPECT_EQ(LockSulServer(conta), "2");
    EXPECT_EQ(m_altra->Start(QStringLiteral("share"), kCF), LOCK_IN_USO);
    EXPECT_EQ(Locks->StartLockKey(kAltro, QStringLiteral("prova"), 1000), LOCK_IN_USO);
    EXPECT_TRUE(Locks->Persi().empty());
    EXPECT_EQ(m_ui->Port().Richieste.size(), 0u) << Testi().toStdString();
}

// The server stops answering (its processes frozen) while the user works
// at nothing: the window keeps answering all along, the user is told within
// the bound that the server does not answer and since when, and the program
// closes within seconds while the server is still silent.
TEST_F(RiavvioServer, UnServerCheNonRispondeVieneDettoSenzaBloccareLaFinestraEIlProgrammaSiChiude) {
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    const auto pid = SelezionaRighe(QStringLiteral("select pg_backend_pid()"), {});
    ASSERT_FALSE(pid.isEmpty());
    m_ui->Port().PremiBottone(1); // "Annulla"
    auto fermo = std::make_unique<TServerFermo>(pid.first().value(0).toLongLong());
    ASSERT_GT(fermo->Processi(), 1);

    QElapsedTimer tempo;
    tempo.start();
    qint64 ultimo = 0;
    qint64 buco = 0;
    QTimer battito;
    QObject::connect(&battito, &QTimer::timeout, [&] {
        buco = std::max(buco, tempo.elapsed() - ultimo);
        ultimo = tempo.elapsed();
    });
    battito.start(100);
    const auto attendi = [&](const std::function<bool()>& fatto, qint64 ms) {
        while (!fatto() && tempo.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    const auto domande = [&] { return m_ui->Port().Conta(TTipoRichiesta::Domanda); };
    attendi([&] { return domande() > 0; }, 60000);
    const qint64 avviso = tempo.elapsed();
    ASSERT_EQ(domande(), 1u) << Testi().toStdString();
    EXPECT_LT(avviso, LimiteRispostaServer().count());
    const TRichiestaUi& d = m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta;
    EXPECT_TRUE(d.Testo.startsWith(QStringLiteral("Il server non risponde da "))) << d.Testo.toStdString();
    EXPECT_TRUE(d.Testo.contains(QStringLiteral(" secondi."))) << d.Testo.toStdString();
    ASSERT_EQ(d.Bottoni.size(), 2u);
    EXPECT_EQ(d.Bottoni[0].Caption, "Riprova");
    EXPECT_EQ(d.Bottoni[1].Caption, "Annulla");

    // Past the bound the server is still silent: the window still answers,
    // and "Annulla" asked not to be told again meanwhile.
    const qint64 oltre = LimiteRispostaServer().count() + 4000;
    attendi([] { return false; }, oltre);
    EXPECT_LT(buco, 1000) << "la finestra è rimasta ferma per " << buco << " ms";
    EXPECT_EQ(domande(), 1u) << Testi().toStdString();
    battito.stop();

    QElapsedTimer chiusura;
    chiusura.start();
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    EXPECT_LT(chiusura.elapsed(), 8000);
    fermo.reset();
}
