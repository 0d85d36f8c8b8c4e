// The batch runner under the real lock manager: another workstation (a second
// process with its own session and lock manager) holds one taxpayer's key on
// the same data database. The run over a thousand taxpayers meets that key in
// the lock wait window, where the user gives up or the holder lets it go; an
// unattended run skips it at once. Either way the refused key is named, not
// counted, every other key is processed under its lock, and no lock of this
// program is left afterwards.
#include "FixtureWidgets.h"

#include "../bench/ProxyLatenza.h"

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/LibLockForm.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "support/HelperLock.h"
#include "widgets/LibBatchForm.h"
#include "widgets/LibDBGridModel.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <optional>
#include <set>
#include <stdexcept>

namespace {

// The other workstation: user "luigi" on "PC-DUE", program "IVA".
class TAltraPostazione : public THelperLock {
public:
    TAltraPostazione() : THelperLock(QStringLiteral(IVA_LOCK_HELPER)) {}
    bool Avvia(const TDBParams& p) {
        return THelperLock::Avvia(p, QStringLiteral("luigi"), QStringLiteral("PC-DUE"),
                                  QStringLiteral("IVA"));
    }
    // The answer to "start key": LOCK_PRESO, LOCK_IN_USO, ...; -99 when none came.
    int Start(const QString& chiave) {
        return THelperLock::Start(QStringLiteral("key"), chiave, QStringLiteral("Maschera"));
    }
    bool End(const QString& chiave) { return THelperLock::End(QStringLiteral("key"), chiave); }
};

bool ListaPronta(TBatchForm* f) {
    return f->Modello != nullptr;
}

// This process is workstation "PC-UNO" of user "mario", program "IVA", with
// the lock manager of the data database running.
class BatchLock : public Finestre {
protected:
    void SetUp() override {
        Finestre::SetUp();
        if (HasFatalFailure()) return;
        PrgConf.AppInfo.UserName = QStringLiteral("mario");
        PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UNO");
        PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
        ApplicazioneTerminata = false;
        ImpostaLockChiaviBatch(nullptr);
        ASSERT_TRUE(InitLocks(m_params.Database));
        ASSERT_TRUE(Locks->RimuoviUser(1000));
        m_altra = std::make_unique<TAltraPostazione>();
        ASSERT_TRUE(m_altra->Avvia(m_params));
    }
    void TearDown() override {
        m_pilota.stop();
        m_altra.reset();
        ApplicazioneTerminata = false;
        if (Locks) {
            Locks->SetActive(true);
            FreeLocks();
        }
        Finestre::TearDown();
    }
    // Every entry of the lock table as it is now.
    std::vector<TSezioneLock> Voci() { return LeggiVociLock(); }
    // Runs azione on every lock wait window once it has retried at least once.
    void QuandoAttende(std::function<void(TLockForm&)> azione) {
        QObject::connect(&m_pilota, &QTimer::timeout, [this, azione] {
            for (QWidget* w : FinestreVisibili(QStringLiteral("LockForm"))) {
                auto* f = qobject_cast<TLockForm*>(w);
                if (!f || f->Count < 1 || m_finestre.count(f)) continue;
                m_finestre.insert(f);
                azione(*f);
            }
        });
        m_pilota.start(20);
    }
    // The user's "Interrompi operazione", confirmed.
    void Rinuncia(TLockForm& f) {
        Ui().PremiBottone(0); // "Sì" to "Interrompere l'operazione?"
        QTest::mouseClick(Controllo<QPushButton>(&f, "ButtonAbort"), Qt::LeftButton);
    }
    // Opens the runner over the front page, ticks every row and runs it.
    bool SelezionaTuttiEdElabora(const TBatchEventCallBack& cb, int& elaborati, QStringList& rifiutate) {
        QuandoAperta<TBatchForm>(
            QStringLiteral("BatchForm"),
            [&](TBatchForm* f) {
                QTest::mouseClick(Controllo<QToolButton>(f, "BtnSelezionaTutti"), Qt::LeftButton);
                QTest::mouseClick(Controllo<QToolButton>(f, "BtnElabora"), Qt::LeftButton);
                elaborati = f->Elaborati;
                rifiutate = f->ChiaviRifiutate;
            },
            15000, ListaPronta);
        return ViewBatchForm(cb, true, {}, NomeFrontespizio(), "key1", false, "Selezione", QString(), false,
                             true, true);
    }
    static QStringList ChiaviTranne(int n, int esclusa) {
        QStringList r;
        for (int i = 1; i <= n; ++i)
            if (i != esclusa) r << Chiave(i);
        return r;
    }
    // The warning after the run names the refused keys.
    void VerificaAvviso(const QStringList& rifiutate) {
        const auto& m = Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta;
        EXPECT_EQ(m.Icona, tmAttenzione);
        EXPECT_TRUE(m.Testo.startsWith(
            QStringLiteral("Identificativi non elaborati perché in uso da un altro utente: %1")
                .arg(rifiutate.size())))
            << m.Testo.toStdString();
        for (const QString& c : rifiutate)
            EXPECT_TRUE(m.Testo.contains(c)) << m.Testo.toStdString();
    }
    // Only the other workstation's key is left; once it lets it go, it can
    // take every key, so nothing of this program stayed behind.
    void VerificaNessunLockRimasto(int n, int tenuta) {
        const auto voci = Voci();
        ASSERT_EQ(voci.size(), 1u);
        EXPECT_EQ(voci[0].Sezione, QStringLiteral("KEY_") + Chiave(tenuta));
        EXPECT_EQ(voci[0].NomeUtente, "luigi");
        EXPECT_TRUE(m_altra->End(Chiave(tenuta)));
        int prese = 0;
        for (int i = 1; i <= n; ++i)
            prese += m_altra->Start(Chiave(i)) == LOCK_PRESO;
        EXPECT_EQ(prese, n);
        EXPECT_TRUE(m_altra->Libera());
    }

    std::unique_ptr<TAltraPostazione> m_altra;
    QTimer m_pilota;
    std::set<TLockForm*> m_finestre;
};
INSTANTIATE_TEST_SUITE_P(Motori, BatchLock, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace

TEST_P(BatchLock, LaChiaveTenutaAltroveAttendeNellaFinestraEChiRinunciaLaSalta) {
    CreaFrontespizio(1000);
    ASSERT_EQ(m_altra->Start(Chiave(500)), LOCK_PRESO);
    QString intestazione;
    QStringList titolare;
    QuandoAttende([&](TLockForm& f) {
        intestazione = Controllo<QLabel>(&f, "LabelInfo")->text();
        for (int i = 0; i < Controllo<QTreeWidget>(&f, "LockList")->topLevelItemCount(); ++i)
            titolare << Controllo<QTreeWidget>(&f, "LockList")->topLevelItem(i)->text(1);
        Rinuncia(f);
    });
    QStringList chiamate;
    auto cb = [&](const QString& key, bool, bool) {
        chiamate << key;
        if (key == Chiave(1)) {
            // The key being processed is this program's entry, with the runner's caption.
            bool trovata = false;
            for (const TSezioneLock& s : Voci())
                if (s.Sezione == QStringLiteral("KEY_") + key) {
                    trovata = true;
                    EXPECT_EQ(s.NomeUtente, "mario");
                    EXPECT_EQ(s.Computer, "PC-UNO");
                    EXPECT_EQ(s.Info, "Selezione");
                }
            EXPECT_TRUE(trovata);
        }
        // Meanwhile the other workstation cannot have the key.
        if (key == Chiave(1) || key == Chiave(499) || key == Chiave(501) || key == Chiave(1000)) {
            EXPECT_EQ(m_altra->Start(key), LOCK_IN_USO) << key.toStdString();
        }
        return 0;
    };
    int elaborati = -1;
    QStringList rifiutate;
    EXPECT_TRUE(SelezionaTuttiEdElabora(cb, elaborati, rifiutate));

    EXPECT_EQ(m_finestre.size(), 1u); // one wait, for the held key only
    EXPECT_EQ(intestazione, "  Identificativo (" + Chiave(500) + ") già in uso da:");
    EXPECT_TRUE(titolare.contains("luigi")) << titolare.join(u',').toStdString();
    EXPECT_TRUE(titolare.contains("PC-DUE")) << titolare.join(u',').toStdString();
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), 1u); // "Interrompere l'operazione?"
    EXPECT_EQ(elaborati, 999);
    EXPECT_EQ(rifiutate, QStringList{Chiave(500)});
    EXPECT_EQ(chiamate, ChiaviTranne(1000, 500));
    VerificaAvviso({Chiave(500)});
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    VerificaNessunLockRimasto(1000, 500);
}

TEST_P(BatchLock, SeLAltraPostazioneLasciaLaChiaveDuranteLAttesaLaChiaveEElaborata) {
    CreaFrontespizio(30);
    ASSERT_EQ(m_altra->Start(Chiave(10)), LOCK_PRESO);
    QuandoAttende([&](TLockForm&) { EXPECT_TRUE(m_altra->End(Chiave(10))); });
    QStringList chiamate;
    int elaborati = -1;
    QStringList rifiutate;
    EXPECT_TRUE(SelezionaTuttiEdElabora(
        [&](const QString& key, bool, bool) {
            chiamate << key;
            return 0;
        },
        elaborati, rifiutate));
    EXPECT_EQ(m_finestre.size(), 1u);
    EXPECT_EQ(elaborati, 30);
    EXPECT_TRUE(rifiutate.isEmpty());
    EXPECT_EQ(chiamate, ChiaviTranne(30, 0));
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Messaggio), 0u);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), 0u);
    EXPECT_TRUE(Voci().empty());
    int prese = 0;
    for (int i = 1; i <= 30; ++i)
        prese += m_altra->Start(Chiave(i)) == LOCK_PRESO;
    EXPECT_EQ(prese, 30);
}

TEST_P(BatchLock, LEsecuzioneNonPresidiataSaltaSubitoLaChiaveTenutaAltrove) {
    CreaFrontespizio(1000);
    ASSERT_EQ(m_altra->Start(Chiave(500)), LOCK_PRESO);
    PrgConf.CommandLine.ExpoQuilvo = true;
    // Nobody is there to give up: a wait window is a failure (closed here so
    // that the case ends).
    QuandoAttende([&](TLockForm& f) {
        ADD_FAILURE() << "finestra di attesa in un'esecuzione non presidiata";
        Rinuncia(f);
    });
    QStringList chiamate;
    const bool esito = ViewBatchForm(
        [&](const QString& key, bool, bool) {
            chiamate << key;
            return 0;
        },
        true, {}, NomeFrontespizio(), "key1", false, "Selezione", QString(), false, true, true);
    EXPECT_TRUE(esito);
    EXPECT_TRUE(m_finestre.empty());
    EXPECT_EQ(chiamate, ChiaviTranne(1000, 500));
    VerificaAvviso({Chiave(500)});
    VerificaNessunLockRimasto(1000, 500);
}

// The keys ahead of the one being processed are already this program's,
// written as a key taken alone is written, so that another workstation
// that wants one of them is refused and sees who holds it; once the run
// is over none of them is left.
TEST_P(BatchLock, LeChiaviDelBloccoSonoTenuteComeUnaChiavePresaDaSola) {
    CreaFrontespizio(40);
    ASSERT_EQ(m_altra->Start(Chiave(3)), LOCK_PRESO);
    PrgConf.CommandLine.ExpoQuilvo = true;
    QStringList chiamate;
    std::vector<TSezioneLock> durante;
    int rifiutataDurante = -99;
    const bool esito = ViewBatchForm(
        [&](const QString& key, bool, bool) {
            chiamate << key;
            if (key == Chiave(1)) {
                durante = Voci();
                rifiutataDurante = m_altra->Start(Chiave(2));
            }
            return 0;
        },
        true, {}, NomeFrontespizio(), "key1", false, "Selezione", QString(), false, true, true);
    EXPECT_TRUE(esito);
    EXPECT_EQ(rifiutataDurante, LOCK_IN_USO);
    const auto voce = [&](int i) {
        const auto it = std::find_if(durante.begin(), durante.end(), [&](const TSezioneLock& s) {
            return s.Sezione == QStringLiteral("KEY_") + Chiave(i);
        });
        return it == durante.end() ? std::optional<TSezioneLock>() : std::optional<TSezioneLock>(*it);
    };
    for (int i : {1, 2, 4}) {
        SCOPED_TRACE(i);
        const auto v = voce(i);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->NomeUtente, "mario");
        EXPECT_EQ(v->Computer, "PC-UNO");
        EXPECT_EQ(v->Sigla, "IVA");
        EXPECT_EQ(v->Info, "Selezione");
        EXPECT_FALSE(v->Shared);
    }
    ASSERT_TRUE(voce(3).has_value());
    EXPECT_EQ(voce(3)->NomeUtente, "luigi");
    EXPECT_EQ(chiamate, ChiaviTranne(40, 3));
    VerificaAvviso({Chiave(3)});
    VerificaNessunLockRimasto(40, 3);
}

// From one block to the next the run gives up the keys it is done with and
// takes the next block's in one exchange: once the second block has begun,
// the first block's keys are the other workstation's to take, the second's
// are this run's, and the key the other workstation held in the second block
// is skipped and named as a key taken alone would be.
TEST_P(BatchLock, AlCambioDiBloccoLeChiaviFatteSiLascianoEQuellaTenutaAltroveSiSalta) {
    CreaFrontespizio(40);
    // In the second block (the first holds ten keys).
    ASSERT_EQ(m_altra->Start(Chiave(12)), LOCK_PRESO);
    PrgConf.CommandLine.ExpoQuilvo = true;
    QStringList chiamate;
    std::set<QString> nostreDurante;
    int presaFatta = -99;
    int presaAvanti = -99;
    const bool esito = ViewBatchForm(
        [&](const QString& key, bool, bool) {
            chiamate << key;
            if (key == Chiave(11)) {
                for (const TSezioneLock& s : Voci())
                    if (s.NomeUtente == "mario") nostreDurante.insert(s.Sezione);
                presaFatta = m_altra->Start(Chiave(5));
                if (presaFatta == LOCK_PRESO) m_altra->End(Chiave(5));
                presaAvanti = m_altra->Start(Chiave(13));
            }
            return 0;
        },
        true, {}, NomeFrontespizio(), "key1", false, "Selezione", QString(), false, true, true);
    EXPECT_TRUE(esito);
    EXPECT_EQ(presaFatta, LOCK_PRESO);
    EXPECT_EQ(presaAvanti, LOCK_IN_USO);
    for (int i = 1; i <= 10; ++i)
        EXPECT_FALSE(nostreDurante.count(QStringLiteral("KEY_") + Chiave(i))) << i;
    EXPECT_FALSE(nostreDurante.count(QStringLiteral("KEY_") + Chiave(12)));
    EXPECT_TRUE(nostreDurante.count(QStringLiteral("KEY_") + Chiave(11)));
    EXPECT_TRUE(nostreDurante.count(QStringLiteral("KEY_") + Chiave(13)));
    EXPECT_EQ(chiamate, ChiaviTranne(40, 12));
    VerificaAvviso({Chiave(12)});
    VerificaNessunLockRimasto(40, 12);
}

// However the run ends halfway through a block (the user's "Fine", a
// callback that stops it, a callback that fails), the keys the block took
// are given back, those not reached included; the other workstation's key
// stays its own.
TEST_P(BatchLock, OgniUscitaAMetaBloccoRilasciaLeChiavi) {
    CreaFrontespizio(60);
    // In the first block, beyond the key where the run ends.
    ASSERT_EQ(m_altra->Start(Chiave(9)), LOCK_PRESO);
    enum TUscita { uFine, uMenoUno, uEccezione };
    struct Caso {
        TUscita Uscita;
        const char* Nome;
    };
    for (const Caso& c : {Caso{uFine, "Fine"}, Caso{uMenoUno, "-1"}, Caso{uEccezione, "eccezione"}}) {
        SCOPED_TRACE(c.Nome);
        TBatchForm* form = nullptr;
        int chiamate = 0;
        bool tenutaDurante = false;
        const size_t eccezioni = Ui().Conta(TTipoRichiesta::Eccezione);
        auto cb = [&](const QString& key, bool, bool) -> int {
            ++chiamate;
            if (key != Chiave(7)) return 0;
            // A key of the block not reached yet.
            for (const TSezioneLock& s : Voci())
                tenutaDurante = tenutaDurante || s.Sezione == QStringLiteral("KEY_") + Chiave(8);
            switch (c.Uscita) {
            case uFine:
                Ui().PremiBottone(1); // "Fine"
                QTimer::singleShot(0, form, [&] {
                    QTest::mouseClick(Controllo<QToolButton>(form, "BtnElabora"), Qt::LeftButton);
                });
                return 0;
            case uMenoUno:
                return -1;
            case uEccezione:
                throw std::runtime_error("guasto");
            }
            return 0;
        };
        QuandoAperta<TBatchForm>(
            QStringLiteral("BatchForm"),
            [&](TBatchForm* f) {
                form = f;
                QTest::mouseClick(Controllo<QToolButton>(f, "BtnSelezionaTutti"), Qt::LeftButton);
                QTest::mouseClick(Controllo<QToolButton>(f, "BtnElabora"), Qt::LeftButton);
                if (f->isVisible()) f->reject();
            },
            15000, ListaPronta);
        EXPECT_FALSE(ViewBatchForm(cb, true, {}, NomeFrontespizio(), "key1", false, "Selezione", QString(),
                                   false, true, true));
        EXPECT_TRUE(tenutaDurante);
        EXPECT_EQ(chiamate, 7);
        EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), eccezioni + (c.Uscita == uEccezione ? 1u : 0u));
        const auto voci = Voci();
        ASSERT_EQ(voci.size(), 1u);
        EXPECT_EQ(voci[0].Sezione, QStringLiteral("KEY_") + Chiave(9));
        EXPECT_EQ(voci[0].NomeUtente, "luigi");
    }
    VerificaNessunLockRimasto(60, 9);
}

namespace {

// The same on the server, reached through a relay that counts the round
// trips (bench/ProxyLatenza.h).
class BatchLockSulServer : public BatchLock {
protected:
    // The session and the lock manager through the relay on porta (or
    // straight to the server, with porta 0).
    void Collega(int porta) { ASSERT_TRUE(RicollegaSessioneELock(m_params, porta)); }
};
INSTANTIATE_TEST_SUITE_P(Motori, BatchLockSulServer, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

} // namespace

// A server a network away costs its round trip at every exchange: a run's
// key locks go to the lock table a block of keys at a time, not twice per
// return (once to take and once to release, four exchanges in all), and
// between two blocks the release of one and the take of the next are one
// exchange: the read and the write of the table go together.
TEST_P(BatchLockSulServer, LeChiaviDiUnLottoCostanoPocheAndateERitorni) {
    constexpr int n = 200;
    CreaFrontespizio(n);
    TProxyLatenza relay(m_params.Porta, std::chrono::microseconds(0));
    const int porta = relay.Avvia();
    ASSERT_GT(porta, 0);
    ASSERT_NO_FATAL_FAILURE(Collega(porta));
    PrgConf.CommandLine.ExpoQuilvo = true;
    int chiamate = 0;
    std::int64_t primaChiamata = -1;
    std::int64_t ultimaChiamata = -1;
    const bool esito = ViewBatchForm(
        [&](const QString&, bool, bool) {
            if (++chiamate == 1) primaChiamata = relay.Andate();
            ultimaChiamata = relay.Andate();
            return 0;
        },
        true, {}, NomeFrontespizio(), "key1", false, "Selezione", QString(), false, true, true);
    const std::int64_t dopo = relay.Andate();
    EXPECT_TRUE(esito);
    EXPECT_EQ(chiamate, n);
    EXPECT_TRUE(Voci().empty());
    // From the first return to the last, and from the window's opening to
    // its close (the list, its bounds, the first and the last block).
    const std::int64_t duranteLeDichiarazioni = ultimaChiamata - primaChiamata;
    // 1 and 20 today: a quick run changes block once, in one exchange.
    EXPECT_LE(duranteLeDichiarazioni, 3) << dopo;
    EXPECT_LE(dopo, 26) << duranteLeDichiarazioni;
    std::printf("andate e ritorni delle chiavi: %lld tra la prima e l'ultima, %lld in tutto\n",
                static_cast<long long>(duranteLeDichiarazioni), static_cast<long long>(dopo));
    ASSERT_NO_FATAL_FAILURE(Collega(0));
}

// A command that tells the time each return takes has its first block sized
// by it, up to the most a block may hold; without it the first block is a
// small one that learns the pace. The keys of the first block are this
// run's while its first return is processed, the next one is not.
TEST_P(BatchLock, IlPrimoBloccoSegueIlPassoPrevistoDalComando) {
    CreaFrontespizio(60);
    PrgConf.CommandLine.ExpoQuilvo = true;
    struct Caso {
        qint64 PassoMs;
        int Massimo;
        int Primo;
    };
    const std::vector<Caso> casi = {{0, 200, 10}, {100, 200, 30}, {1, 45, 45}, {3000, 200, 1}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.PassoMs);
        BloccoMassimoBatch = c.Massimo;
        const TPassoPrevistoBatch passo(c.PassoMs);
        std::vector<TSezioneLock> durante;
        int chiamate = 0;
        const bool esito = ViewBatchForm(
            [&](const QString& key, bool, bool) {
                ++chiamate;
                if (key == Chiave(1)) durante = Voci();
                return 0;
            },
            true, {}, NomeFrontespizio(), "key1", false, "Selezione", QString(), false, true, true);
        BloccoMassimoBatch = 200;
        EXPECT_TRUE(esito);
        EXPECT_EQ(chiamate, 60);
        std::set<QString> nostre;
        for (const TSezioneLock& s : durante)
            if (s.NomeUtente == QStringLiteral("mario") && s.Sezione.startsWith(QStringLiteral("KEY_")))
                nostre.insert(s.Sezione.mid(4));
        std::set<QString> attese;
        for (int i = 1; i <= c.Primo; ++i)
            attese.insert(Chiave(i));
        EXPECT_EQ(nostre, attese);
        for (const TSezioneLock& s : Voci())
            EXPECT_NE(s.NomeUtente, QStringLiteral("mario")) << s.Sezione.toStdString();
    }
}

// The next block is sized by the time the command took over the block
// before, not by a wait: the user who keeps the wait window of a key held
// elsewhere open for seconds before giving it up has not made the returns
// slow, and the next block still holds the keys ahead of the row processed
// (counted as the run's time, the wait would make it one key).
TEST_P(BatchLock, LAttesaDiUnaChiaveTenutaAltroveNonRimpicciolisceIlBloccoSeguente) {
    CreaFrontespizio(40);
    // A first block of two keys, the second of them held elsewhere.
    const TPassoPrevistoBatch passo(1500);
    ASSERT_EQ(m_altra->Start(Chiave(2)), LOCK_PRESO);
    QuandoAttende([&](TLockForm& f) { QTimer::singleShot(3500, &f, [this, &f] { Rinuncia(f); }); });
    std::set<QString> nostreDurante;
    const auto cb = [&](const QString& key, bool, bool) {
        if (key == Chiave(3))
            for (const TSezioneLock& s : Voci())
                if (s.NomeUtente == QStringLiteral("mario") && s.Sezione.startsWith(QStringLiteral("KEY_")))
                    nostreDurante.insert(s.Sezione.mid(4));
        return 0;
    };
    int elaborati = -1;
    QStringList rifiutate;
    EXPECT_TRUE(SelezionaTuttiEdElabora(cb, elaborati, rifiutate));
    EXPECT_EQ(m_finestre.size(), 1u);
    EXPECT_EQ(rifiutate, QStringList{Chiave(2)});
    EXPECT_EQ(elaborati, 39);
    EXPECT_TRUE(nostreDurante.count(Chiave(3)));
    EXPECT_TRUE(nostreDurante.count(Chiave(4))) << "il blocco dopo l'attesa tiene una chiave sola";
    VerificaAvviso({Chiave(2)});
    VerificaNessunLockRimasto(40, 2);
}
