// The mask window while a save waits on a server that stopped answering
// (its processes frozen): the window keeps painting during the wait, so
// that it is not taken for a frozen program, and the question "Il server non
// risponde" comes within the bound all the same.

#include "FixtureQuadroSulServer.h"
#include "support/ServerFermo.h"

#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBSql.h"
#include "database/LibLockUtils.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFinestreInAttesa.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/ServerPostgresTest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

const QString kCF = QStringLiteral("RSSMRA80A01H501U");

// Counts the paints a window receives, and those that came while the save
// was still waiting: at least a second after the click, before any question.
class TContaDipinti : public QObject {
public:
    TContaDipinti(const QElapsedTimer& dalClic, const std::function<bool()>& domandaVenuta)
        : m_dalClic(dalClic), m_domandaVenuta(domandaVenuta) {}
    int Dipinti = 0;
    int InAttesa = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            ++Dipinti;
            if (m_dalClic.isValid() && m_dalClic.elapsed() >= 1000 && !m_domandaVenuta()) ++InAttesa;
        }
        return QObject::eventFilter(o, e);
    }

private:
    const QElapsedTimer& m_dalClic;
    std::function<bool()> m_domandaVenuta;
};

// The program's own events, as a window posts them to itself: counted by
// whether they came while a statement waited.
class TEventiDelProgramma : public QObject {
public:
    static QEvent::Type Tipo() {
        static const auto tipo = static_cast<QEvent::Type>(QEvent::registerEventType());
        return tipo;
    }
    int DuranteLAttesa = 0;
    int Dopo = 0;

protected:
    void customEvent(QEvent* e) override {
        if (e->type() == Tipo()) ++(FinestreInAttesa::InCorso() ? DuranteLAttesa : Dopo);
    }
};

class FinestraColServerFermo : public TQuadroSulServer {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Prepara(QStringLiteral("dati_fermo_finestra"), {kCF}));
        ASSERT_TRUE(StartLock(kCF, ltShareKey, QStringLiteral("Stato quadri"), true));
        PrgConf.SelDich.LabelCaption = QStringLiteral("Codice fiscale");
        PrgConf.CurrDich.CodFiscEsteso = kCF;
    }

    void TearDown() override {
        m_fermo.reset();
        Chiudi();
    }

    void Ferma() {
        const auto pid = SelezionaRighe(QStringLiteral("select pg_backend_pid()"), {});
        ASSERT_FALSE(pid.isEmpty());
        m_schema = SelezionaRighe(QStringLiteral("select current_schema()")).value(0).value(0).toString();
        m_fermo = std::make_unique<TServerFermo>(pid.first().value(0).toLongLong());
        ASSERT_GT(m_fermo->Processi(), 1);
    }

    size_t Domande() const { return m_ui->Port().Conta(TTipoRichiesta::Domanda); }

    std::unique_ptr<TServerFermo> m_fermo;
};

} // namespace

// "Salva" clicked while the server is frozen: as long as the save waits,
// the window paints what it is asked to (a repaint asked every 50 ms from
// another thread, as the system asks one when the window is dragged or
// uncovered); the outage question comes within the bound, and "Annulla"
// leaves the stored row as it was. Nothing else of the program runs under
// the statement: the program's own queued work and events, and a close of
// the window, all asked meanwhile, run once the save has returned; a read a
// foreign queued call asks of the session meanwhile is refused with its
// reason, the save's exchange left alone.
TEST_F(FinestraColServerFermo, DuranteUnSalvataggioColServerFermoLaFinestraContinuaADipingersi) {
    QElapsedTimer dalClic;
    TContaDipinti conta(dalClic, [this] { return Domande() > 0; });
    TEventiDelProgramma eventi;
    qint64 durata = -1;
    bool guidata = false;
    QString letturaDuranteLAttesa;
    bool apertaDopoIlSalvataggio = false;
    bool chiusaDopo = false;
    std::atomic<int> rinviiInAttesa{0};
    std::atomic<int> rinviiDopo{0};
    const auto callback = [&](uint32_t msg, int32_t, int32_t, THandleEventParams&) -> int32_t {
        if (msg != MSG_AFTER_INIT_MASK_FORM) return 0;
        QPointer<TMaskForm> form = dynamic_cast<TMaskForm*>(CurrMaskForm);
        QTimer::singleShot(0, [&, form] {
            if (!form) return;
            guidata = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form.data()));
            ASSERT_EQ(form->EditMode(), emModifica);
            SetMaskObjAsString(101, "Verdi snc", 1);
            form->SetQuadroModificato(true);
            auto* salva = form->findChild<QToolButton*>(QStringLiteral("ButtonSalva"));
            ASSERT_NE(salva, nullptr);
            form->installEventFilter(&conta);
            ASSERT_NO_FATAL_FAILURE(Ferma());
            m_ui->Port().PremiBottone(1); // "Annulla"
            std::atomic<bool> fine{false};
            std::atomic<bool> salvataggioFinito{false};
            TMaskForm* finestra = form.data();
            const auto leggi = [&] {
                try {
                    SelezionaRighe(QStringLiteral("select 1"));
                    letturaDuranteLAttesa = QStringLiteral("letta");
                } catch (const EErroreDB& e) {
                    letturaDuranteLAttesa = e.Messaggio();
                }
            };
            std::thread chiedi([&, finestra, leggi] {
                for (int giro = 0; !fine; ++giro) {
                    QMetaObject::invokeMethod(
                        finestra, [finestra] { finestra->update(); }, Qt::QueuedConnection);
                    if (giro == 30) {
                        FinestreInAttesa::Rinvia(
                            finestra, [&] { (salvataggioFinito ? rinviiDopo : rinviiInAttesa)++; });
                        QCoreApplication::postEvent(&eventi, new QEvent(TEventiDelProgramma::Tipo()));
                    }
                    if (giro == 40) QMetaObject::invokeMethod(finestra, leggi, Qt::QueuedConnection);
                    if (giro == 50)
                        QMetaObject::invokeMethod(
                            finestra, [finestra] { finestra->close(); }, Qt::QueuedConnection);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            });
            dalClic.start();
            QTest::mouseClick(salva, Qt::LeftButton);
            durata = dalClic.elapsed();
            salvataggioFinito = true;
            fine = true;
            chiedi.join();
            apertaDopoIlSalvataggio = form && form->isVisible();
            form->removeEventFilter(&conta);
            m_fermo.reset();
            EXPECT_EQ(DenominazioneSulServer(), "Rossi srl") << Testi().toStdString();
            // The close asked during the wait comes now, with nothing left to save.
            form->SetQuadroModificato(false);
            QElapsedTimer attesa;
            attesa.start();
            while (form && form->isVisible() && attesa.elapsed() < 10000)
                QTest::qWait(20);
            chiusaDopo = !form || !form->isVisible();
            if (form) form->close();
        });
        QTimer::singleShot(60000, [form] {
            if (form) form->close();
        });
        return 0;
    };
    CreateMaskForm(ID_SINGOLO, {}, QStringLiteral("16.1.12"), callback, {}, 0, 0, false, false, QString(),
                   false, 0);
    ASSERT_TRUE(guidata);
    EXPECT_GE(conta.InAttesa, 5) << "dipinti in tutto: " << conta.Dipinti;
    EXPECT_GE(durata, 0);
    EXPECT_LT(durata, LimiteRispostaServer().count()) << Testi().toStdString();
    EXPECT_TRUE(apertaDopoIlSalvataggio);
    EXPECT_TRUE(chiusaDopo);
    EXPECT_EQ(rinviiInAttesa.load(), 0);
    EXPECT_EQ(rinviiDopo.load(), 1);
    EXPECT_EQ(eventi.DuranteLAttesa, 0);
    EXPECT_EQ(eventi.Dopo, 1);
    EXPECT_TRUE(letturaDuranteLAttesa.contains(QStringLiteral("attendendo la risposta del server")))
        << letturaDuranteLAttesa.toStdString();
    ASSERT_GE(Domande(), 1u) << Testi().toStdString();
    const TRichiestaUi* domanda = nullptr;
    for (const auto& r : m_ui->Port().Richieste)
        if (!domanda && r.Richiesta.Tipo == TTipoRichiesta::Domanda) domanda = &r.Richiesta;
    ASSERT_NE(domanda, nullptr);
    const TRichiestaUi& d = *domanda;
    EXPECT_TRUE(d.Testo.startsWith(QStringLiteral("Il server non risponde da "))) << d.Testo.toStdString();
    ASSERT_EQ(d.Bottoni.size(), 2u);
    EXPECT_EQ(d.Bottoni[0].Caption, "Riprova");
    EXPECT_EQ(d.Bottoni[1].Caption, "Annulla");
}
