// The server restarts (pg_ctl restart -m fast on a private cluster of this
// test) while this workstation waits for a taxpayer whose quadro another
// workstation (a lock_helper process) has open: once the other closes it,
// the wait ends with the quadro open here, or with a message that says why
// not; never with nothing at all.

#include "AltraPostazioneProva.h"
#include "FixtureMainForm.h"

// The fixture quadri live beside the mask tests.
#undef IVA_TEST_DATA_DIR
#define IVA_TEST_DATA_DIR IVA_MASCHERE_PROVA_DIR
#include "../masks/MascheraProva.h"

#include "database/LibDB.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibLockForm.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/DatabaseProva.h"
#include "support/FinestreProva.h"
#include "support/HelperLock.h"
#include "support/ServerPostgresTest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

const QString CF_ROSSI = CodiceFiscale(QStringLiteral("RSSMRA80A01H501"));
const QString NOME_FILE_SQ = QStringLiteral("IVA-2025-SQ.MSK");
const QString FileAlbero =
    QStringLiteral("[Quadri principali]\r\n"
                   "Name1=VA\r\nDescr1=Informazioni sull'attività\r\nValue1=202\r\nIdRes1=5\r\n");

class RiavvioDuranteLAttesa : public AltraPostazioneProva {
protected:
    static void SetUpTestSuite() {
        // The restart ends every session of the cluster: it must be this test's own.
        ASSERT_TRUE(TServerPostgresTest::Istanza().AvviaPrivato())
            << TServerPostgresTest::Istanza().Errore().toStdString();
    }

    void SetUp() override {
        AltraPostazioneProva::SetUp();
        if (HasFatalFailure()) return;
        LiberaResInfoList();
        ASSERT_TRUE(CaricaDefinizioniProva());
        PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = QStringLiteral("m.rossi");
        ASSERT_NO_FATAL_FAILURE(CreaArchivi({{CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO")}}));
        ASSERT_NO_FATAL_FAILURE(AggiungiMarcaVerificata());
        ASSERT_TRUE(CreaTabella(ID_SINGOLO, TOpzioniCreaTabella{QString(), QString(), false, false}));
        ASSERT_NO_FATAL_FAILURE(ApriConAltraPostazione(NOME_FILE_SQ, FileAlbero));
    }
    void TearDown() override {
        if (HasFailure())
            for (const auto& r : Ui().Richieste)
                std::cerr << "  messaggio: " << r.Richiesta.Testo.toStdString() << "\n";
        m_altra.reset();
        ServiziMaskForm = TServiziMaskForm();
        AltraPostazioneProva::TearDown();
        LiberaDefinizioniProva();
    }

    QTreeWidget* Albero() { return Trova<QTreeWidget>(QStringLiteral("TreeListaModelli")); }
    void DoppioClicQuadro() {
        QTreeWidgetItem* nodo = Albero()->topLevelItem(0)->child(0);
        const QRect riga = Albero()->visualItemRect(nodo);
        QTest::mouseClick(Albero()->viewport(), Qt::LeftButton, Qt::NoModifier, riga.center());
        QTest::mouseDClick(Albero()->viewport(), Qt::LeftButton, Qt::NoModifier, riga.center());
    }
};

} // namespace

TEST_P(RiavvioDuranteLAttesa, FinitaLAttesaIlQuadroSiApreOSiDiceIlPerche) {
    QObject contesto; // pending timers die with the test
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscReale, CF_ROSSI);
    ASSERT_EQ(m_altra->Start(QStringLiteral("share"), CF_ROSSI, QStringLiteral("Stato quadri")), LOCK_PRESO);

    // While the wait window tries, the server restarts; then the other
    // workstation closes its quadro.
    enum { Attesa, Riavviato, Chiuso } fase = Attesa;
    bool apertoQui = false;
    int altraDentro = -99;
    QElapsedTimer tempo;
    QTimer guarda;
    QObject::connect(&guarda, &QTimer::timeout, &contesto, [&] {
        QWidget* modale = QApplication::activeModalWidget();
        auto* attesa = qobject_cast<TLockForm*>(modale);
        if (fase == Attesa && attesa && attesa->Count >= 1) {
            guarda.stop();
            EXPECT_TRUE(TServerPostgresTest::Istanza().Riavvia())
                << TServerPostgresTest::Istanza().Errore().toStdString();
            fase = Riavviato;
            // A couple of attempts meet the restarted server first.
            QTimer::singleShot(2500, &contesto, [&] {
                EXPECT_TRUE(m_altra->End(QStringLiteral("share"), CF_ROSSI));
                fase = Chiuso;
                tempo.start();
                guarda.start(50);
            });
            return;
        }
        if (fase != Chiuso) return;
        if (modale && modale->objectName() == QStringLiteral("MaskForm")) {
            apertoQui = true;
            altraDentro = m_altra->Start(QStringLiteral("share"), CF_ROSSI);
            guarda.stop();
            modale->close();
            return;
        }
        // Still waiting long after the other closed: given up, as a user would.
        if (attesa && tempo.elapsed() > 30000) {
            guarda.stop();
            ADD_FAILURE() << "ancora in attesa dopo " << tempo.elapsed() << " ms";
            Ui().PremiBottone(0); // "Interrompere l'operazione?" Si
            QTest::mouseClick(Controllo<QPushButton>(attesa, "ButtonAbort"), Qt::LeftButton);
        }
    });
    guarda.start(50);
    DoppioClicQuadro();
    guarda.stop();

    ASSERT_EQ(fase, Chiuso);
    QStringList testi;
    for (const auto& r : Ui().Richieste)
        testi << r.Richiesta.Testo;
    EXPECT_TRUE(apertoQui || !testi.isEmpty()) << "attesa finita senza quadro e senza messaggio";
    // The taxpayer was free: the quadro opens, held here while it is open.
    EXPECT_TRUE(apertoQui) << testi.join(" | ").toStdString();
    EXPECT_EQ(altraDentro, LOCK_IN_USO);
    EXPECT_EQ(m_aperture, std::vector<bool>{true});
    EXPECT_EQ(m_altra->Start(QStringLiteral("share"), CF_ROSSI), LOCK_PRESO);
}

INSTANTIATE_TEST_SUITE_P(Motori, RiavvioDuranteLAttesa, ::testing::Values("POSTGRESQL"), NomeMotoreProva);
