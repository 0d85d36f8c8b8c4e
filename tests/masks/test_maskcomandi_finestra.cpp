// The mask window's tool keys driven as a user would: F1 opens the
// instructions (through a recorded opener), Ctrl+F2 switches the developer's
// view of the field definitions, Shift+Ctrl+K fills the fields, and a
// field's control shows the hint its field builds.

#include "MascheraProva.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "database/LibTraceLog.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskComandi.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskObjList.h"
#include "support/DatabaseProva.h"
#include "support/ScriptedUiPort.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHelpEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Gives the rows as whole strings in list order, so a later contains() matches a complete row and
// not a part of one.
QStringList Righe(const QListWidget* lista) {
    QStringList r;
    for (int i = 0; i < lista->count(); ++i)
        r << lista->item(i)->text();
    return r;
}

// Focus changes can leave queued work behind, such as refreshing the information list; processing
// events here lets that finish before the test looks at the result.
void Entra(QWidget* w) {
    w->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

// Each test starts from its own database and settings. The test body hands Apri a function that
// drives the window. Apri runs it from the window's event loop and closes the window afterwards,
// so checks on the window belong inside that function, while what outlives it, such as Aperti, can
// be checked after Apri returns.
class StrumentiMaskForm : public ::testing::Test {
protected:
    void SetUp() override {
        m_ui = std::make_unique<TUiScriptata>(true);
        AzzeraPrgConf();
        ASSERT_TRUE(m_cartella.isValid());
        ASSERT_TRUE(CaricaDefinizioniProva());
        // A fatal assertion inside a helper only leaves that helper; this wrapper makes SetUp stop
        // too, so the tables below are not created on a database that failed to open.
        ASSERT_NO_FATAL_FAILURE(
            ApriDatabaseDiProva(false, m_cartella, QStringLiteral("dati_strumenti"), m_params));
        for (const int id : {3, ID_SINGOLO})
            ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, false})) << id;
        PrgConf.SelDich.IdRes = 3;
        PrgConf.SelDich.LabelCaption = QStringLiteral("Codice fiscale");
        PrgConf.CurrDich.CodFiscEsteso = QStringLiteral("RSSMRA80A01H501U");
        // Needs the table created for id 3 above and the CodFiscEsteso set just before, because
        // that same value becomes the row's key1.
        ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(3, 0), {"key1"}, {PrgConf.CurrDich.CodFiscEsteso}));
        PrgConf.Dirs.PdfManuali = m_cartella.path() + QStringLiteral("/PdfManuali/");
        // Replaces the global opener, so no PDF viewer starts; a call for page 0 is stored as the
        // file name followed by "@0". The function captures this fixture and must not outlive it.
        ApriPdfAPagina = [this](const QString& file, int pagina) {
            Aperti << file + QStringLiteral("@") + QString::number(pagina);
        };
    }
    // Runs even when SetUp stopped half way. The global opener is put back first, since the
    // recorder points into this object. The connection is closed while m_cartella still exists:
    // the directory is removed only when the fixture's members are destroyed.
    void TearDown() override {
        ApriPdfAPagina = m_predefinito;
        ChiudiConnessioneSQLServer(UniDB);
        LiberaDefinizioniProva();
        m_ui.reset();
        AzzeraPrgConf();
    }

    // Opens the single-row fixture quadro and runs guida on the window.
    void Apri(const std::function<void(TMaskForm&)>& guida) {
        // Proves that guida really ran. Without it, a window that never reached its init message
        // would skip every check inside guida and the test would still pass.
        bool guidata = false;
        // Holds references to guida and guidata, which is sound only because CreateMaskForm does
        // not return before the window is closed; guidata is read right after it.
        const THandleEventCallBack callback = [&](uint32_t msg, int32_t, int32_t,
                                                  THandleEventParams&) -> int32_t {
            if (msg != MSG_AFTER_INIT_MASK_FORM) return 0;
            // QPointer turns null when the form is destroyed, so the delayed functions below can
            // tell whether it still exists.
            QPointer<TMaskForm> form = dynamic_cast<TMaskForm*>(CurrMaskForm);
            // A zero delay puts guida off until the event loop runs, after this init message has
            // been handled, so it meets a finished window instead of one still being built.
            QTimer::singleShot(0, [form, &guida, &guidata] {
                if (!form) return;
                form->activateWindow();
                // Key clicks and focus changes depend on the window being active, so this wait
                // comes before guida.
                EXPECT_TRUE(QTest::qWaitForWindowActive(form.data()));
                guidata = true;
                guida(*form);
                // Tested again because guida itself may have closed and destroyed the form.
                if (form) form->close();
            });
            // Limits a stuck test to 30 seconds by closing the window. This timer may still be
            // pending after Apri has returned, so it captures only the QPointer, by value, and
            // none of the local references.
            QTimer::singleShot(30000, [form] {
                if (form) form->close();
            });
            return 0;
        };
        // Instructions of index 1: the quadro has its instructions PDF.
        ASSERT_TRUE(CreateMaskForm(ID_SINGOLO, {}, QStringLiteral("1"), callback, {}, 1, 0, false, false,
                                   QString(), false, 0));
        EXPECT_TRUE(guidata);
    }

    QStringList Aperti;
    // Initialised when the fixture is constructed, hence before SetUp replaces the opener;
    // TearDown relies on this order.
    TApriPdf m_predefinito = ApriPdfAPagina;
    std::unique_ptr<TUiScriptata> m_ui;
    QTemporaryDir m_cartella;
    TDBParams m_params;
};

// Comparing the whole list also catches a second opening from a single key press.
TEST_F(StrumentiMaskForm, F1ApreLeIstruzioniDelQuadro) {
    Apri([this](TMaskForm& form) {
        Entra(form.findChild<QLineEdit*>(QStringLiteral("va001")));
        QTest::keyClick(form.findChild<QLineEdit*>(QStringLiteral("va001")), Qt::Key_F1);
    });
    // The fixture's pages name no instructions of their own.
    EXPECT_EQ(Aperti, QStringList{GetFileIstruzioniPdf(1) + QStringLiteral("@0")});
}

// The developer's view is a mode, not a one-time display: after Ctrl+F2 on va001, merely entering
// va002 rewrites the list and puts the new field name on the clipboard.
TEST_F(StrumentiMaskForm, CtrlF2MostraLaDefinizioneDiOgniCampoInCuiSiEntra) {
    Apri([](TMaskForm& form) {
        auto* lista = form.findChild<QListWidget*>(QStringLiteral("TreeListInfo"));
        auto* denominazione = form.findChild<QLineEdit*>(QStringLiteral("va001"));
        auto* importo = form.findChild<QLineEdit*>(QStringLiteral("va002"));
        // Inside the lambda a failed ASSERT returns from the lambda only; Apri then still closes
        // the window.
        ASSERT_NE(lista, nullptr);
        ASSERT_NE(denominazione, nullptr);
        ASSERT_NE(importo, nullptr);
        Entra(denominazione);
        QTest::keyClick(denominazione, Qt::Key_F2, Qt::ControlModifier);
        EXPECT_TRUE(form.FlagCtrlF2());
        EXPECT_TRUE(Righe(lista).contains(QStringLiteral("Nome campo DB = va001")));
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("va001"));
        Entra(importo);
        EXPECT_TRUE(Righe(lista).contains(QStringLiteral("Nome campo DB = va002")));
        EXPECT_TRUE(Righe(lista).contains(QStringLiteral("Tipo campo SQL: decimal(15,5)")));
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("va002"));
        EXPECT_TRUE(form.grab().save(QStringLiteral(IVA_SCREENSHOT_DIR "/maschera_vista_sviluppatore.png")));
        // Switched off: the next entry shows the field's normal information.
        QTest::keyClick(importo, Qt::Key_F2, Qt::ControlModifier);
        EXPECT_FALSE(form.FlagCtrlF2());
        // The list is checked after a new entry because switching the mode off takes effect on the
        // list when the next field is entered.
        Entra(denominazione);
        for (const QString& riga : Righe(lista))
            EXPECT_FALSE(riga.startsWith(QStringLiteral("Nome campo DB"))) << riga.toStdString();
    });
}

// One key press has three effects: values in the fields, manual calculation with its check box
// ticked, and a quadro marked as modified.
TEST_F(StrumentiMaskForm, MaiuscCtrlKRiempieICampiESpegneICalcoli) {
    Apri([](TMaskForm& form) {
        auto* denominazione = form.findChild<QLineEdit*>(QStringLiteral("va001"));
        Entra(denominazione);
        QTest::keyClick(denominazione, Qt::Key_K, Qt::ShiftModifier | Qt::ControlModifier);
        EXPECT_TRUE(form.CalcoloManuale());
        EXPECT_TRUE(form.findChild<QCheckBox*>(QStringLiteral("CheckBoxDisabilitaControlli"))->isChecked());
        EXPECT_FALSE(GetMaskObjAsString(101, 1).isEmpty());
        EXPECT_NE(GetMaskObjAsFloat(102, 1), 0);
        EXPECT_EQ(GetMaskObjAsString(107, 1), QStringLiteral("X"));
        EXPECT_TRUE(form.QuadroModificato());
    });
}

TEST_F(StrumentiMaskForm, IlControlloMostraIlSuggerimentoDelCampo) {
    Apri([](TMaskForm& form) {
        auto* denominazione = form.findChild<QLineEdit*>(QStringLiteral("va001"));
        TMaskObj* campo = form.MaskObjList().PerIdMask(101);
        ASSERT_NE(campo, nullptr);
        // Mandatory and empty are set before the event, because the hint is built from the field's
        // state when the control asks for it.
        campo->SetObbligatorio(true);
        campo->SetAsString(QString());
        const QPoint punto(3, 3);
        // Sending the help event directly avoids waiting for the mouse to hover; sendEvent is
        // synchronous, so the text can be read on the next line.
        QHelpEvent evento(QEvent::ToolTip, punto, denominazione->mapToGlobal(punto));
        QApplication::sendEvent(denominazione, &evento);
        EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("<b>Informazione</b>")))
            << QToolTip::text().toStdString();
        EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("Campo obbligatorio")));
        // The tooltip is shared by the whole application and would otherwise stay up after this
        // test.
        QToolTip::hideText();
    });
}

TEST_F(StrumentiMaskForm, LaFinestraInformazioniEvidenziaInRossoIlCampoScelto) {
    Apri([](TMaskForm& form) {
        auto* denominazione = form.findChild<QLineEdit*>(QStringLiteral("va001"));
        auto* importo = form.findChild<QLineEdit*>(QStringLiteral("va002"));
        Entra(denominazione);
        const QString rosso = QStringLiteral("rgb(255,0,0)");
        bool vista = false;
        // Ctrl+F3 opens a modal window and keyClick does not return until it is closed. The checks
        // therefore run from a timer started before the key press, which polls every 10 ms until
        // InfoMaskForm is the visible modal window.
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w->objectName() != QLatin1String("InfoMaskForm") || !w->isVisible()) return;
            // Stopped before the checks, so that no event processing among them can enter this
            // function a second time. Deletion is deferred because the timer is still emitting the
            // signal that runs this code.
            timer->stop();
            timer->deleteLater();
            vista = true;
            auto* lista = w->findChild<QTreeWidget*>(QStringLiteral("TreeListInfo"));
            // The row of the focused field is current and its control outlined in red.
            EXPECT_EQ(lista->currentItem()->text(4), QStringLiteral("va001"));
            EXPECT_TRUE(denominazione->styleSheet().contains(rosso));
            // Column 4 holds the field name. Making the va002 row current must move the red
            // outline from one control to the other.
            for (int i = 0; i < lista->topLevelItemCount(); ++i)
                if (lista->topLevelItem(i)->text(4) == QLatin1String("va002"))
                    lista->setCurrentItem(lista->topLevelItem(i));
            EXPECT_FALSE(denominazione->styleSheet().contains(rosso));
            EXPECT_TRUE(importo->styleSheet().contains(rosso));
            EXPECT_TRUE(w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"))
                            ->toPlainText()
                            .contains(QStringLiteral("Descrizione: Importo")));
            EXPECT_TRUE(
                form.grab().save(QStringLiteral(IVA_SCREENSHOT_DIR "/maschera_campo_evidenziato.png")));
            // Ends the modal loop, which lets the keyClick below return.
            w->close();
        });
        timer->start();
        QTest::keyClick(denominazione, Qt::Key_F3, Qt::ControlModifier);
        // Without this, a key press that opened nothing would leave all the checks in the timer
        // unrun and unnoticed.
        EXPECT_TRUE(vista);
        // Closed: no control outlined any more, the focus where it was.
        EXPECT_FALSE(denominazione->styleSheet().contains(rosso));
        EXPECT_FALSE(importo->styleSheet().contains(rosso));
        // Checks the fields as well as the two style sheets: an invalid colour means that no
        // border is imposed any more.
        for (const auto& campo : form.MaskObjList())
            EXPECT_FALSE(campo->ColoreBordoImposto().isValid()) << campo->NomeCampo().toStdString();
        EXPECT_EQ(form.CurrMaskObj, form.MaskObjList().PerIdMask(101));
    });
}

} // namespace
