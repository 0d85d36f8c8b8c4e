// What the user typed survives the ways a session of work ends, on SQLite
// and on a real PostgreSQL server: a quadro left open with changes when the
// main window closes or when the system's session ends asks first, and the
// taxpayer of the last session shows its quadri as stored as soon as
// compile mode opens again, after a restart or after a command of another
// tab (as generating the filing file is).

#include "FixtureMainForm.h"
#include "RibbonProva.h"

// The fixture quadri live beside the mask tests.
#undef IVA_TEST_DATA_DIR
#define IVA_TEST_DATA_DIR IVA_MASCHERE_PROVA_DIR
#include "../masks/MascheraProva.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskForm.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSessionManager>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

namespace {

const QString CF_ROSSI = CodiceFiscale(QStringLiteral("RSSMRA80A01H501"));
const QString NOME_FILE_SQ = QStringLiteral("IVA-2025-SQ.MSK");
const QString FileAlbero =
    QStringLiteral("[Quadri principali]\r\n"
                   "Name1=VA\r\nDescr1=Informazioni sull'attività\r\nValue1=202\r\nIdRes1=5\r\n"
                   "Name2=VE\r\nDescr2=Operazioni attive\r\nValue2=203\r\nIdRes2=6\r\n");

class ChiusuraLavoro : public MainFormProva {
protected:
    void SetUp() override {
        MainFormProva::SetUp();
        if (HasFatalFailure()) return;
        LiberaResInfoList();
        ASSERT_TRUE(CaricaDefinizioniProva());
        ASSERT_NO_FATAL_FAILURE(CreaArchivi({{CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO")}}));
        // The verified mark of the front page.
        for (const char* c : {"key20", "key21", "key22"})
            ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("alter table %1 add %2 %3")
                                             .arg(GetNomeTabellaRes(3, 0), QString::fromLatin1(c),
                                                  UniDB->Dialetto().TipoColonna(tcText, 30)),
                                         QStringLiteral("test"), true));
        for (int id : {ID_SINGOLO, ID_ELEMENTI, 498})
            ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, false})) << id;
        ASSERT_TRUE(CreaFileTabella(GetNomeFileTabella(NOME_FILE_SQ)));
        ASSERT_TRUE(AggiornaFileTabella(GetNomeFileTabella(NOME_FILE_SQ), NOME_FILE_SQ, FileAlbero.toLatin1(),
                                        QStringLiteral("20250101000000")));
        PrgConf.NomeFileSQ = NOME_FILE_SQ;
        PrgConf.GestioneVerificata = true;
        ServiziMaskForm.MaskFormChiusa = &MaskFormChiusaMainForm;
        ServiziMaskForm.PrendiDichiarante = &PrendiDichiaranteMainForm;
        ServiziMaskForm.LasciaDichiarante = &LasciaDichiaranteMainForm;
        // The program opens a quadro's window on message 94.
        m_programma.SuEvento = [](const TEventoRicevuto& e) {
            if (e.Msg != MSG_OPEN_MASKFORM) return;
            const THandleEventCallBack maschera = [](uint32_t, int32_t, int32_t,
                                                     THandleEventParams&) -> int32_t { return 0; };
            EXPECT_TRUE(CreateMaskForm(e.LParam, {}, QString(), maschera, {}, 0, 0, false, false, QString(),
                                       false, 0));
        };
    }
    void TearDown() override {
        ServiziMaskForm = TServiziMaskForm();
        MainFormProva::TearDown();
        LiberaDefinizioniProva();
    }

    QTreeWidget* Albero() { return Trova<QTreeWidget>(QStringLiteral("TreeListaModelli")); }
    QTreeWidgetItem* Nodo(int quadro) { return Albero()->topLevelItem(0)->child(quadro); }
    static int Immagine(const QTreeWidgetItem* n) { return n->data(0, Qt::UserRole + 1).toInt(); }

    // A double click on the quadro's node, as the mouse makes it; azione
    // drives its window once it is up and active.
    void ApriQuadro(int quadro, const std::function<void(TMaskForm&)>& azione) {
        bool guidata = false;
        QuandoAperta(QStringLiteral("MaskForm"), [&](QWidget* w) {
            auto* form = qobject_cast<TMaskForm*>(w);
            ASSERT_NE(form, nullptr);
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form));
            guidata = true;
            azione(*form);
            // A test gone wrong leaves no window open.
            if (form->isVisible()) {
                Ui().PremiBottone(1);
                form->close();
            }
        });
        const QRect riga = Albero()->visualItemRect(Nodo(quadro));
        QTest::mouseClick(Albero()->viewport(), Qt::LeftButton, Qt::NoModifier, riga.center());
        QTest::mouseDClick(Albero()->viewport(), Qt::LeftButton, Qt::NoModifier, riga.center());
        EXPECT_TRUE(guidata);
    }
    static void DigitaDenominazione(TMaskForm& form, const QString& testo) {
        auto* campo = form.findChild<QLineEdit*>(QStringLiteral("va001"));
        ASSERT_NE(campo, nullptr);
        campo->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        QTest::keyClicks(campo, testo);
        ASSERT_TRUE(form.QuadroModificato());
    }
    QString Denominazione() {
        const auto righe =
            SelezionaRighe(QStringLiteral("select va001 from ") + GetNomeTabellaRes(ID_SINGOLO, 0) +
                               QStringLiteral(" where key1 = ?"),
                           {CF_ROSSI});
        return righe.isEmpty() ? QStringLiteral("<nessuna riga>")
                               : righe.front().value(0).toString().trimmed();
    }
    const TRichiestaUi& UltimaDomanda() { return Ui().Ultima(TTipoRichiesta::Domanda).Richiesta; }
};

INSTANTIATE_TEST_SUITE_P(Motori, ChiusuraLavoro, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace

// The main window told to close (by the system, as its close button does)
// while a quadro holds changes: the quadro asks. "Annulla" keeps both
// windows open and the typing; "Si" saves, closes the quadro, and the main
// window closes once the quadro has ended, letting the taxpayer go.
TEST_P(ChiusuraLavoro, LaFinestraPrincipaleSiChiudeSoloDopoLaDomandaDelQuadroAperto) {
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    ApriQuadro(0, [&](TMaskForm& form) {
        EXPECT_EQ(LockCondivisi(CF_ROSSI), 1);
        DigitaDenominazione(form, QStringLiteral("ROSSI SRL"));
        Ui().PremiBottone(2); // "Annulla"
        m_form->windowHandle()->close();
        QApplication::processEvents();
        ASSERT_EQ(Ui().Conta(TTipoRichiesta::Domanda), 1u);
        EXPECT_EQ(UltimaDomanda().Testo, QStringLiteral("Salvare il quadro prima di uscire?"));
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(m_form->isVisible());
        EXPECT_TRUE(form.QuadroModificato());
        EXPECT_EQ(Denominazione(), QStringLiteral("<nessuna riga>"));

        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        Ui().PremiBottone(0); // "Si"
        m_form->windowHandle()->close();
        QApplication::processEvents();
        EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), 2u);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(Denominazione(), QStringLiteral("ROSSI SRL"));
    });
    ASSERT_TRUE(Attendi([this] { return !m_form->isVisible(); }));
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), 2u);
    EXPECT_EQ(LockCondivisi(CF_ROSSI), 0);
    EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF, CF_ROSSI);
    EXPECT_TRUE(m_programma.Ricevuto(MSG_AFTER_FREE_MASKFORM));
}

// The system's session ends while a quadro holds changes. Where the user
// may not be asked, the end is refused and the quadro stays as it is; where
// the user may be asked, "Annulla" refuses the end and "No" drops the
// typing and closes the quadro.
TEST_P(ChiusuraLavoro, LaFineDellaSessioneNonPerdeIlQuadroModificato) {
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    ApriQuadro(0, [&](TMaskForm& form) {
        DigitaDenominazione(form, QStringLiteral("ROSSI SRL"));
        // The session manager of this platform allows no questions.
        auto* sessione = qApp->findChild<QSessionManager*>();
        ASSERT_NE(sessione, nullptr);
        ASSERT_FALSE(sessione->allowsInteraction());
        emit qApp->commitDataRequest(*sessione);
        QApplication::processEvents();
        EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), 0u);
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.QuadroModificato());
        EXPECT_FALSE(m_form->ConsentiFineSessione(false));

        Ui().PremiBottone(2); // "Annulla"
        EXPECT_FALSE(m_form->ConsentiFineSessione(true));
        EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), 1u);
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.QuadroModificato());

        Ui().PremiBottone(1); // "No"
        EXPECT_TRUE(m_form->ConsentiFineSessione(true));
        EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), 2u);
        EXPECT_EQ(UltimaDomanda().Testo, QStringLiteral("Salvare il quadro prima di uscire?"));
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_EQ(Denominazione(), QStringLiteral("<nessuna riga>"));
    // Nothing open, nothing to ask: the end goes on; the main window stays as it was.
    EXPECT_TRUE(m_form->ConsentiFineSessione(false));
    EXPECT_TRUE(m_form->isVisible());
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
}

// The last taxpayer's quadri and verified mark as stored, shown as soon as
// compile mode opens: after a restart (the start puts the last taxpayer
// into the box) and after choosing another tab, as the user does to
// generate the filing file, and coming back. No Enter is needed.
TEST_P(ChiusuraLavoro, IlDichiaranteDellUltimaVoltaMostraSubitoISuoiQuadri) {
    QString stati(LUNGHEZZA_STATO_QUADRI, u'V');
    stati[ID_SINGOLO - 1] = u'C';
    ASSERT_TRUE(UpdateValoreCampo(GetNomeTabellaRes(3, 0), QStringLiteral("key1"), CF_ROSSI,
                                  {QStringLiteral("statosq")}, {stati}));
    ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(ID_SINGOLO, 0), {"key1", "va001"},
                                  {CF_ROSSI, QStringLiteral("ROSSI SRL")}));
    ASSERT_TRUE(SetDichiarazioneVerificata(CF_ROSSI, true, true));
    const auto statiMostrati = [this] {
        EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
        EXPECT_EQ(Immagine(Nodo(0)), 88);
        EXPECT_EQ(Nodo(0)->text(1), QStringLiteral("1"));
        EXPECT_EQ(Trova<QLabel>(QStringLiteral("LayoutLabelCompilati"))->text(),
                  QStringLiteral("Compilati(1)"));
        EXPECT_TRUE(Trova<QLabel>(QStringLiteral("LabelVerificata"))->text().startsWith("Verificata il: "));
    };

    // The last session: the taxpayer chosen, then the program closed.
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    m_form->close();
    ASSERT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF, CF_ROSSI);
    ASSERT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    FreeMainForm();
    m_form = nullptr;

    // The restart.
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    m_form->SetTestoDichiarante(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF);
    m_programma.Eventi.clear();
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    statiMostrati();
    EXPECT_TRUE(m_programma.Ricevuto(MSG_AFTER_CONVALIDA_DICHIARANTE));
    EXPECT_TRUE(Ui().Richieste.empty());

    // Another tab and back.
    CreaMenuPrgProva();
    auto* barra = m_form->findChild<QTabBar*>(QStringLiteral("qt_tabwidget_tabbar"));
    ASSERT_NE(barra, nullptr);
    int stampe = -1;
    for (int i = 0; i < barra->count(); ++i)
        if (barra->tabText(i) == QStringLiteral("Stampe")) stampe = i;
    ASSERT_GE(stampe, 0);
    QTest::mouseClick(barra, Qt::LeftButton, Qt::NoModifier, barra->tabRect(stampe).center());
    ASSERT_TRUE(Attendi([this] { return !m_form->IsStatoQuadriVisibile(); }));
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    EXPECT_EQ(LockCondivisi(CF_ROSSI), 0);
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    statiMostrati();
    EXPECT_TRUE(Ui().Richieste.empty());
}

// A code in the box that names no return is left for the user: opening
// compile mode neither asks nor creates anything.
TEST_P(ChiusuraLavoro, UnCodiceSenzaDichiarazioneNonVieneAccettatoDaSolo) {
    const QString sconosciuto = CodiceFiscale(QStringLiteral("VRDLCU75B02F205"));
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    m_form->SetTestoDichiarante(sconosciuto);
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    EXPECT_TRUE(Ui().Richieste.empty());
    EXPECT_FALSE(m_programma.Ricevuto(MSG_BEFORE_CONVALIDA_DICHIARANTE));
    EXPECT_EQ(Trova<QLineEdit>(QStringLiteral("EditDichiarante"))->text(), sconosciuto);
}
