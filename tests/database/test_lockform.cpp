// The two lock wait windows driven as a user would, with a retry routine of
// the test's own: the timer cycle, the attempt label and the close questions.

#include "support/StampaQt.h"

#include "database/LibLockForm.h"
#include "database/LibUnlockForm.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "support/FinestreProva.h"
#include "support/ScriptedUiPort.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Runs azione on the window of that object name as soon as it has made at least `tentativi`
// failed attempts; closes it by force after 10 s so that no test can hang.
template <class T> class TPilota {
public:
    // Both timers start here, so the pilot has to exist before the blocking ExecuteLockForm or
    // ExecuteUnlockForm call; its ticks are then delivered while that window waits.
    TPilota(QString nome, int tentativi, std::function<void(T&)> azione)
        : m_nome(std::move(nome)), m_tentativi(tentativi), m_azione(std::move(azione)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            T* f = FinestraVisibile<T>(m_nome);
            if (!f) return;
            if (!m_fatto && f->Count >= m_tentativi) {
                // Set before the action runs: a click or close inside it may process events, and a
                // further tick would otherwise start the action a second time.
                m_fatto = true;
                m_azione(*f);
            }
        });
        m_timer.start(10);
        m_limite.setSingleShot(true);
        QObject::connect(&m_limite, &QTimer::timeout, [this] {
            if (T* f = FinestraVisibile<T>(m_nome)) {
                // The unlock window gets Complete set before done, as in the guard of the last
                // test. The constexpr test drops this statement for other window types, which then
                // need no such member.
                if constexpr (std::is_same_v<T, TUnlockForm>) f->Complete = true;
                f->done(mrOk);
            }
        });
        m_limite.start(10000);
    }
    // False when the window never appeared or closed before enough failed attempts. Tests whose
    // checks sit inside the action need this, or they would pass with nothing checked.
    bool Fatto() const { return m_fatto; }

private:
    QString m_nome;
    int m_tentativi;
    std::function<void(T&)> m_azione;
    bool m_fatto = false;
    QTimer m_timer;
    QTimer m_limite;
};

class FinestreLock : public ::testing::Test {
protected:
    // ApplicazioneTerminata is global, so it is cleared both before and after each test to keep
    // one test's outcome out of the next. The title set here is the window caption expected later.
    void SetUp() override {
        ApplicazioneTerminata = false;
        PrgConf.AppInfo.Titolo = "Dichiarazione IVA - 2025";
    }
    void TearDown() override { ApplicazioneTerminata = false; }
    // Finds the question at zero-based index i, counting only requests of type Domanda: n advances
    // only when the type matches. With a question, another request and a question, index 1 gives
    // the third request. A missing one records a failure and returns an empty request, so the
    // caller's reference stays valid.
    const TRichiestaUi& Domanda(size_t i) {
        size_t n = 0;
        for (const auto& r : ui->Richieste)
            if (r.Richiesta.Tipo == TTipoRichiesta::Domanda && n++ == i) return r.Richiesta;
        static TRichiestaUi vuota;
        ADD_FAILURE() << "domanda " << i << " mancante";
        return vuota;
    }
    // Answers are loaded here before the click or close that raises the question, and are used in
    // the order they were loaded.
    TUiScriptata ui;
};

// The routine fails twice and succeeds on the third call. The pilot polls every 10 ms and attempts
// are 30 ms apart, so it reads the label after the first failure and before the second. The false
// argument is what hides the abort button.
TEST_F(FinestreLock, SiChiudeDaSolaQuandoIlTentativoRiesce) {
    int chiamate = 0;
    QString caption, conteggio;
    bool abortVisibile = false;
    TPilota<TLockForm> pilota(QStringLiteral("LockForm"), 1, [&](TLockForm& f) {
        caption = f.windowTitle();
        conteggio = Controllo<QLabel>(&f, "LabelCount")->text();
        abortVisibile = Controllo<QPushButton>(&f, "ButtonAbort")->isVisible();
    });
    QElapsedTimer t;
    t.start();
    const bool preso = ExecuteLockForm("RSSMRA", "info", ltKey, 30, false, [&](TLockForm& f) {
        EXPECT_EQ(f.Item, "RSSMRA");
        EXPECT_EQ(f.Info, "info");
        EXPECT_EQ(f.LockType, ltKey);
        return ++chiamate == 3;
    });
    EXPECT_TRUE(preso);
    EXPECT_EQ(chiamate, 3);
    EXPECT_GE(t.elapsed(), 85); // three ticks 30 ms apart, the first one interval after the show
    EXPECT_EQ(caption, "Dichiarazione IVA - 2025");
    EXPECT_EQ(conteggio, "Tentativo numero: 1");
    EXPECT_FALSE(abortVisibile);
    EXPECT_EQ(ui->Richieste.size(), 0u);
}

// Calls 1 and 2 throw and call 3 succeeds. Three calls and a true result show that an exception
// neither leaves the window nor stops the retry cycle.
TEST_F(FinestreLock, IlTentativoCheFallisceConUnEccezioneContaComeFallito) {
    int chiamate = 0;
    const bool preso = ExecuteLockForm("X", "", ltTabella, 10, true, [&](TLockForm&) -> bool {
        if (++chiamate < 3) throw std::runtime_error("guasto");
        return true;
    });
    EXPECT_TRUE(preso);
    EXPECT_EQ(chiamate, 3);
}

// A null routine must give false at once. No pilot or time limit is running here, so a window that
// did open would block the test.
TEST_F(FinestreLock, SenzaRoutineDiTentativoNonSiApre) {
    EXPECT_FALSE(ExecuteLockForm("X", "", ltKey, 10, true, nullptr));
    EXPECT_FALSE(ExecuteUnlockForm("X", "t", "d", 10, true, nullptr, ltKey));
    EXPECT_EQ(ui->Richieste.size(), 0u);
}

// The abort button, and the close box with the abort button shown.
struct TCasoAbort {
    // Becomes the suffix of the generated test name, so it must be unique among the cases and made
    // of letters and digits only.
    const char* Nome;
    bool ConBottone; // the abort button, otherwise the close box
    bool Conferma;   // "Si" to "Interrompere l'operazione?"
};

class AbortLock : public FinestreLock, public ::testing::WithParamInterface<TCasoAbort> {};

INSTANTIATE_TEST_SUITE_P(Casi, AbortLock,
                         ::testing::Values(TCasoAbort{"BottoneSi", true, true},
                                           TCasoAbort{"BottoneNo", true, false},
                                           TCasoAbort{"ChiusuraSi", false, true},
                                           TCasoAbort{"ChiusuraNo", false, false}),
                         [](const auto& caso) { return std::string(caso.param.Nome); });

TEST_P(AbortLock, LInterruzioneChiedeConfermaENoContinuaATentare) {
    const TCasoAbort c = GetParam();
    int chiamate = 0;
    // -1 means the pilot has not acted yet. The routine checks for it because -1 + 3 is 2: without
    // that check the second call would already succeed.
    int dopoNo = -1;
    TPilota<TLockForm> pilota(QStringLiteral("LockForm"), 2, [&](TLockForm& f) {
        if (c.Conferma)
            ui->PremiBottone(0);
        else
            ui->PremiBottone(1);
        if (c.ConBottone)
            QTest::mouseClick(Controllo<QPushButton>(&f, "ButtonAbort"), Qt::LeftButton);
        else
            f.close();
        dopoNo = chiamate;
    });
    // If the window closes at call 2 with "No", dopoNo is 2 and call 5 succeeds, so the result is
    // true. After "Si" no call should reach that mark; if the retries went on regardless, the
    // result would become true and the test would fail.
    const bool preso = ExecuteLockForm("RSSMRA", "", ltShareKey, 20, true, [&](TLockForm&) {
        ++chiamate;
        // Taken only a few attempts after a "No".
        return dopoNo >= 0 && chiamate >= dopoNo + 3;
    });
    ASSERT_TRUE(pilota.Fatto());
    EXPECT_EQ(preso, !c.Conferma);
    const TRichiestaUi& d = Domanda(0);
    EXPECT_EQ(d.Testo, "Interrompere l'operazione?");
    EXPECT_EQ(d.Icona, tmInformazione);
    ASSERT_EQ(d.Bottoni.size(), 2u);
    EXPECT_EQ(d.BottoneDefault, 1); // "No"
    if (!c.Conferma) {
        EXPECT_GE(chiamate, dopoNo + 3);
    }
    EXPECT_FALSE(ApplicazioneTerminata);
}

// The routine never succeeds, so only a confirmed close can end the wait. Phase 0 closes after one
// failed attempt and answers "No"; phase 1 waits for Count to reach 3, which proves the retries
// resumed, and closes again.
TEST_F(FinestreLock, SenzaBottoneLaChiusuraAvvisaDellaPerditaDeiDati) {
    QObject contesto; // pending guards die with the test
    // First "No": the retries go on; then "Si" and "No" to closing the application.
    int chiamate = 0;
    int fase = 0;
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [&] {
        TLockForm* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"));
        if (!f) return;
        if (fase == 0 && f->Count >= 1) {
            // The phase moves on before close is called, so a tick arriving during the question
            // cannot repeat the same step.
            fase = 1;
            ui->PremiBottone(1);
            f->close();
        } else if (fase == 1 && f->Count >= 3) {
            fase = 2;
            // Two answers for one close: "Si" to the data loss warning, then "No" to closing the
            // application.
            ui->PremiBottone(0);
            ui->PremiBottone(1);
            f->close();
        }
    });
    t.start(10);
    QTimer::singleShot(10000, &contesto, [] {
        if (auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"))) f->done(mrOk);
    });
    const bool preso = ExecuteLockForm("T", "", ltTabella, 20, false, [&](TLockForm&) {
        ++chiamate;
        return false;
    });
    EXPECT_FALSE(preso);
    EXPECT_EQ(fase, 2);
    EXPECT_EQ(Domanda(0).Testo,
              "L'interruzione di questa operazione può provocare la perdita dei dati.\r\nSi vuole procedere "
              "comunque?");
    EXPECT_EQ(Domanda(0).Icona, tmAttenzione);
    EXPECT_EQ(Domanda(0).BottoneDefault, 1);
    // Index 2 because the data loss warning was asked twice, at indexes 0 and 1, before this
    // question.
    EXPECT_EQ(Domanda(2).Testo, "Chiudere l'applicazione?");
    EXPECT_FALSE(ApplicazioneTerminata); // "No" keeps the run going
}

TEST_F(FinestreLock, IlBottoneNascostoLasciaIlSoloMenuDiSistema) {
    // With 0 attempts required, the action runs at the first poll that sees the window. The
    // routine succeeds on its first call, so the 10 ms poll has to come before the first attempt
    // at 20 ms.
    TPilota<TLockForm> pilota(QStringLiteral("LockForm"), 0, [&](TLockForm& f) {
        EXPECT_FALSE(Controllo<QPushButton>(&f, "ButtonAbort")->isVisible());
        EXPECT_TRUE(f.windowFlags() & Qt::WindowSystemMenuHint);
        EXPECT_FALSE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_EQ(Controllo<QTreeWidget>(&f, "LockList")->headerItem()->text(0), "Descrizione");
        EXPECT_EQ(Controllo<QTreeWidget>(&f, "LockList")->headerItem()->text(1), "Valore");
        EXPECT_TRUE(Controllo<QLabel>(&f, "LabelInfo")->text().isEmpty());
    });
    EXPECT_TRUE(ExecuteLockForm("T", "", ltKey, 20, false, [](TLockForm&) { return true; }));
    EXPECT_TRUE(pilota.Fatto());
}

// ---------------------------------------------------------------------------
// The unlock wait window

TEST_F(FinestreLock, IlRilascioRiprovaOgni250msESiChiudeDaSolo) {
    int chiamate = 0;
    QString memo, info, conteggio;
    TPilota<TUnlockForm> pilota(QStringLiteral("UnlockForm"), 1, [&](TUnlockForm& f) {
        memo = Controllo<QPlainTextEdit>(&f, "MemoLock")->toPlainText();
        info = Controllo<QLabel>(&f, "LabelInfo")->text();
        conteggio = Controllo<QLabel>(&f, "LabelCount")->text();
    });
    QElapsedTimer t;
    t.start();
    // Unlike ExecuteLockForm, the lock type comes last, after the routine. The window passes it on
    // as LockType, which the routine checks.
    const bool fatto = ExecuteUnlockForm(
        "RSSMRA", "Attendere completamento operazione", "Identificativo: RSSMRA", 250, true,
        [&](TUnlockForm& f) {
            EXPECT_EQ(f.Item, "RSSMRA");
            EXPECT_EQ(f.LockType, ltShareKey);
            return ++chiamate == 3;
        },
        ltShareKey);
    EXPECT_TRUE(fatto);
    // Three attempts 250 ms apart take about 750 ms; the bound leaves 50 ms for timers that fire a
    // little early.
    EXPECT_GE(t.elapsed(), 700);
    EXPECT_EQ(memo, "Identificativo: RSSMRA");
    // The label shows the title with two spaces in front, which the caller did not pass.
    EXPECT_EQ(info, "  Attendere completamento operazione");
    EXPECT_EQ(conteggio, "Tentativo numero: 1");
    EXPECT_EQ(ui->Richieste.size(), 0u);
}

// The routine always fails, so the window can end only through its question. The first is raised
// by the button and answered "No", the second by the close box and dismissed; Count reaching 3 in
// between shows that the retries went on.
TEST_F(FinestreLock, ChiudereIlRilascioChiedeENoContinua) {
    QObject contesto; // pending guards die with the test
    int chiamate = 0;
    int fase = 0;
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [&] {
        TUnlockForm* f = FinestraVisibile<TUnlockForm>(QStringLiteral("UnlockForm"));
        if (!f) return;
        if (fase == 0 && f->Count >= 1) {
            fase = 1;
            ui->PremiBottone(1); // "No"
            QTest::mouseClick(Controllo<QPushButton>(f, "ButtonAbort"), Qt::LeftButton);
        } else if (fase == 1 && f->Count >= 3) {
            fase = 2;
            ui->ChiudiSenzaScelta(); // dismissed without choosing: the window closes
            f->close();
        }
    });
    t.start(10);
    QTimer::singleShot(10000, &contesto, [] {
        if (auto* f = FinestraVisibile<TUnlockForm>(QStringLiteral("UnlockForm"))) {
            f->Complete = true;
            f->done(mrOk);
        }
    });
    const bool fatto = ExecuteUnlockForm(
        "K", "titolo", "dettaglio", 20, true,
        [&](TUnlockForm&) {
            ++chiamate;
            return false;
        },
        ltKey);
    EXPECT_FALSE(fatto);
    EXPECT_EQ(fase, 2);
    // Exactly two, one for each attempt to close: this window's single question already says that
    // the application will be closed, so no second one follows as in the lock window.
    ASSERT_EQ(ui->Conta(TTipoRichiesta::Domanda), 2u);
    EXPECT_EQ(Domanda(0).Testo, "L'applicazione verrà chiusa.\r\nL'interruzione di questa operazione può "
                                "provocare la perdita dei dati.\r\nSi vuole procedere comunque?");
    EXPECT_EQ(Domanda(0).Icona, tmAttenzione);
    EXPECT_EQ(Domanda(0).BottoneDefault, 1);
    EXPECT_GE(chiamate, 3);
}

} // namespace
