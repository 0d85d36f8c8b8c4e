// The mask window on fixture quadri of the three kinds, on SQLite and on a
// real PostgreSQL server: the messages the program's callback receives while
// the window opens, loads and is driven by keys and clicks, the read-only
// mode of a verified return, nested masks and a load that failed.

#include "FinestraModale.h"
#include "MascheraProva.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskBuilder.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <iostream>

// Runs while static objects are initialised, before main, so googletest knows the database
// environment by the time the tests start.
static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

namespace {

// The tax code of the current return: it is the key1 of the rows the tests store for single-row
// and element quadri.
const QString kCF = QStringLiteral("RSSMRA80A01H501U");

// One message as the callback received it. For field messages WParam is the field's number, such
// as 101 for va001, and LParam carries a detail such as the button index or the key code.
struct TEvento {
    uint32_t Msg;
    int32_t WParam;
    int32_t LParam;
    bool operator==(const TEvento& o) const {
        return Msg == o.Msg && WParam == o.WParam && LParam == o.LParam;
    }
};

// Makes googletest print the numbers when two event lists differ. It has to stay in the same
// namespace as TEvento to be found.
std::ostream& operator<<(std::ostream& os, const TEvento& e) {
    return os << "{" << e.Msg << "," << e.WParam << "," << e.LParam << "}";
}

// The program's callback for one mask: it records every message, answers as
// planned and, once the window has started, drives it and closes it.
class TRegistratore {
public:
    std::vector<TEvento> Eventi;
    // Answer to a message; while it is empty every message is answered with 0.
    std::function<int32_t(uint32_t, int32_t, int32_t)> Risposta;
    // Runs inside the open window, as the user's part. The window is closed after it, unless it
    // has already closed itself.
    std::function<void(TMaskForm&)> Guida;
    std::function<void()> AllInizio; // message 54: program code sets up the mask
    // Set just before Guida runs. Tests check it after the window is gone, because expectations
    // inside a Guida that never ran would pass unnoticed.
    bool Guidata = false;

    // The returned function keeps a pointer to this recorder, which must therefore outlive the
    // mask. It does in the tests, since Apri returns only once the window has closed.
    THandleEventCallBack Callback() {
        return [this](uint32_t msg, int32_t w, int32_t l, THandleEventParams&) -> int32_t {
            // Recorded before AllInizio, Pianifica and Risposta run, so their code already finds
            // the current message in the list.
            Eventi.push_back({msg, w, l});
            if (msg == MSG_INIT_MASK_FORM && AllInizio) AllInizio();
            if (msg == MSG_AFTER_INIT_MASK_FORM) Pianifica();
            return Risposta ? Risposta(msg, w, l) : 0;
        };
    }
    // The messages received from the last mark on.
    std::vector<TEvento> Da(size_t segno) const {
        // A mark is the size of Eventi at some moment; the result is what came later. The min
        // keeps a mark beyond the end from reading outside the list and gives an empty result.
        return std::vector<TEvento>(Eventi.begin() + std::ptrdiff_t(std::min(segno, Eventi.size())),
                                    Eventi.end());
    }

private:
    void Pianifica() {
        // Taken while the mask that sent the message is the current one. The QPointer turns null
        // when the window is destroyed, which the timers below rely on.
        QPointer<TMaskForm> form = dynamic_cast<TMaskForm*>(CurrMaskForm);
        // The zero timer fires only when the event loop runs again, after this callback has
        // returned and the window has finished starting. Driving it directly from here would act
        // on a window still being opened.
        QTimer::singleShot(0, [this, form] {
            if (!form) return;
            form->activateWindow();
            // Focus changes reach the fields only in an active window, and most of the expected
            // messages come from them.
            EXPECT_TRUE(QTest::qWaitForWindowActive(form.data()));
            Guidata = true;
            if (Guida) Guida(*form);
            // Checked again because Guida may have closed and destroyed the window, as the tests
            // on Esc and on the exit button do.
            if (form) form->close();
        });
        // A test that went wrong never leaves a modal window open.
        QTimer::singleShot(30000, [form] {
            // By now the test and its recorder may be long gone, so the timer captures the guarded
            // form alone and not this.
            if (form) form->close();
        });
    }
};

// Uses EXPECT because googletest allows ASSERT only in functions returning void; a wrong name or
// type is reported with the name that was looked for.
template <class T> T* Trova(TMaskForm& form, const char* nome) {
    T* w = form.findChild<T*>(QString::fromLatin1(nome));
    EXPECT_NE(w, nullptr) << nome;
    return w;
}

// Moves the focus as a mouse click would, then lets pending events run, so the exit, calculation
// and entry messages are recorded before the caller reads them.
void Entra(QWidget* w) {
    w->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

// Each test starts with its own definitions, database tables and one current return, and runs once
// per database engine. The rows of the quadri are left to the tests, as many check what happens
// without them.
class MaskForm : public TProvaMotore {
protected:
    void SetUp() override {
        AvviaUi();
        AzzeraPrgConf();
        ApplicazioneTerminata = false;
        ASSERT_TRUE(m_cartella.isValid());
        ASSERT_TRUE(CaricaDefinizioniProva());
        // A fatal failure inside ApriDatabase would only end that call; the wrapper makes it end
        // SetUp too, so nothing goes on without a database.
        ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_maschere")));
        // No unique index: a test stores a doubled row on purpose.
        for (const int id : {3, ID_SINGOLO, ID_ELEMENTI, ID_CODICI, ID_NUMERI})
            ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, false})) << id;
        // Makes the quadro numbered 3 the one that selects the return, with kCF as the current
        // one. Its row, inserted below, is the one whose key20 marks a return as verified.
        PrgConf.SelDich.IdRes = 3;
        PrgConf.SelDich.LabelCaption = QStringLiteral("Codice fiscale");
        PrgConf.CurrDich.CodFiscEsteso = kCF;
        Inserisci(GetNomeTabellaRes(3, 0), {"key1"}, {kCF});
    }

    void TearDown() override {
        MostraMessaggiSeFallito();
        // Back to the default services, so a replacement made in one test cannot reach the next.
        ServiziMaskForm = TServiziMaskForm();
        ChiudiSessione();
        LiberaDefinizioniProva();
        m_ui.reset();
        AzzeraPrgConf();
    }

    // Fields and values are paired by position and must have the same length and order.
    void Inserisci(const QString& tabella, const QStringList& campi, const QVariantList& valori) {
        ASSERT_TRUE(InsertValoreCampo(tabella, campi, valori)) << tabella.toStdString();
    }
    void InserisciSingolo(const QString& denominazione = QStringLiteral("ROSSI SRL")) {
        // va004 and va006 hold one date in two stored forms, "15/03/2025" and "20250315", and both
        // must read as 15/03/2025 in the mask. The last two fields feed the panel about the latest
        // change. Calling this twice stores two rows with one key.
        Inserisci(GetNomeTabellaRes(ID_SINGOLO, 0),
                  {"key1", "va001", "va002", "va003", "va004", "va005", "va006", "va007", "newstatus",
                   "username", "ultmoddate"},
                  {kCF, denominazione, 1234, 7, QStringLiteral("15/03/2025"), QStringLiteral("03"),
                   QStringLiteral("20250315"), QStringLiteral("X"), QString(), QStringLiteral("Mario Rossi"),
                   QStringLiteral("202503151230")});
    }
    // The amount follows the number, so element 1 holds 100 and element 3 holds 300, and the value
    // alone tells which one was loaded.
    void InserisciElemento(int numero, const QString& descrizione) {
        Inserisci(GetNomeTabellaRes(ID_ELEMENTI, 0), {"key1", "key2", "ve001", "ve002"},
                  {kCF, numero, descrizione, numero * 100});
    }

    // Opens the mask and comes back when its window has closed, so whatever needs the window must
    // be in r.Guida. valoreSelezione is the code to look for in a table of codes.
    bool Apri(int idRes, TRegistratore& r, const QString& valoreSelezione = QString(), bool sola = false) {
        return CreateMaskForm(idRes, {}, QStringLiteral("16.1.12"), r.Callback(), {}, 0, 0, false, false,
                              valoreSelezione, sola, 0);
    }

    // Main texts of the messages so far, oldest first, so last() is the newest one.
    QStringList Testi() const {
        QStringList t;
        for (const auto& r : m_ui->Port().Richieste)
            t << r.Richiesta.Testo;
        return t;
    }
};

// Every TEST_P below runs twice, once on SQLite and once on PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Motori, MaskForm, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// The messages of a writable mask from creation to the end of its start. Guida runs after the
// fifth, so a copy of Eventi taken as its first step shows the opening alone.
const std::vector<TEvento> kApertura = {{MSG_INIT_MASK_FORM, 0, 0},
                                        {MSG_SETUP_CAMPI, 0, 0},
                                        {MSG_DORIPRESA, 0, 0},
                                        {MSG_CALCOLO, 0, 0},
                                        {MSG_AFTER_INIT_MASK_FORM, 0, 0}};

} // namespace

TEST_P(MaskForm, UnQuadroARigaUnicaSiApreCaricandoLaRigaConUnaSolaSequenzaDiMessaggi) {
    InserisciSingolo();
    TRegistratore r;
    std::vector<TEvento> apertura;
    r.Guida = [&](TMaskForm& form) {
        // Copied before anything else, since later steps and the closing add messages of their
        // own.
        apertura = r.Eventi;
        EXPECT_EQ(CurrMaskForm, &form);
        EXPECT_EQ(form.EditMode(), emModifica);
        EXPECT_EQ(GetMaskObjAsString(101, 1), "ROSSI SRL");
        // The numbers 101 to 107 stand for va001 to va007 in the row stored by InserisciSingolo.
        EXPECT_EQ(GetMaskObjAsFloat(102, 1), 1234.0);
        EXPECT_EQ(GetMaskObjAsInteger(103, 1), 7);
        EXPECT_EQ(GetMaskObjAsString(104, 1), "15/03/2025");
        EXPECT_EQ(GetMaskObjAsString(105, 1), "03");
        // Stored as "20250315", but shown in the same form as field 104.
        EXPECT_EQ(GetMaskObjAsString(106, 1), "15/03/2025");
        EXPECT_EQ(GetMaskObjAsString(107, 1), "X");
        EXPECT_EQ(form.TestoPannello(PANNELLO_EDIT_MODE), "Variazione");
        // Built from the stored user name and "202503151230": the first eight digits give the
        // date, the last four the time.
        EXPECT_EQ(form.TestoPannello(PANNELLO_ULTIMA_MODIFICA), "Mario Rossi il: 15/03/2025 12:30");
        EXPECT_EQ(form.TestoPannello(PANNELLO_VERSIONE), "Ver. 16.1.12");
        EXPECT_EQ(Trova<QLineEdit>(form, "EditInfoKey1")->text(), kCF);
        EXPECT_FALSE(Trova<QLineEdit>(form, "EditSelezione")->isVisible());
        // Filling the fields from the row must not count as a change, or closing an untouched
        // quadro would ask to save it.
        EXPECT_FALSE(form.QuadroModificato());
        EXPECT_TRUE(form.SalvataggioConsentito());
        // A single-row quadro has no element navigation.
        for (const char* nome :
             {"ButtonNuovo", "ButtonElenco", "ButtonPrecedente", "ButtonSuccessivo", "ButtonDuplica"})
            EXPECT_FALSE(Trova<QToolButton>(form, nome)->isVisible()) << nome;
        EXPECT_TRUE(Trova<QToolButton>(form, "ButtonSalva")->isVisible());
    };
    ASSERT_TRUE(Apri(ID_SINGOLO, r));
    EXPECT_TRUE(r.Guidata);
    EXPECT_EQ(apertura, kApertura);
    // Only the last message is compared, since the focus and the closing may add others before it.
    EXPECT_EQ(r.Eventi.back(), (TEvento{MSG_FREE_MASK_FORM, 0, 0}));
    // With no outer mask to go back to, the closed window leaves no current mask behind.
    EXPECT_EQ(CurrMaskForm, nullptr);
}

TEST_P(MaskForm, UnQuadroAdElementiEUnaTabellaDiCodiciSiApronoConLaStessaSequenza) {
    InserisciElemento(1, QStringLiteral("PRIMO"));
    InserisciElemento(2, QStringLiteral("SECONDO"));
    InserisciElemento(3, QStringLiteral("TERZO"));
    Inserisci(GetNomeTabellaRes(ID_CODICI, 0), {"key1", "descrizione", "aliquota"},
              {QStringLiteral("IVA22"), QStringLiteral("ALIQUOTA ORDINARIA"), 22});
    // What differs between the two kinds: the box shows the element's number for one and the code
    // for the other, while both must open with the same messages.
    struct TCaso {
        int IdRes;
        QString Selezione;
        QString Testo101;
        double Valore102;
        QString Box;
    };
    // The elements open with no selection and land on number 1. The code is asked for as "iva22"
    // and must find the row stored as "IVA22".
    for (const TCaso& c : {TCaso{ID_ELEMENTI, QString(), "PRIMO", 100, "1"},
                           TCaso{ID_CODICI, QStringLiteral("iva22"), "ALIQUOTA ORDINARIA", 22, "IVA22"}}) {
        TRegistratore r;
        std::vector<TEvento> apertura;
        r.Guida = [&](TMaskForm& form) {
            apertura = r.Eventi;
            EXPECT_EQ(form.EditMode(), emModifica) << c.IdRes;
            EXPECT_EQ(GetMaskObjAsString(101, 1), c.Testo101);
            EXPECT_EQ(GetMaskObjAsFloat(102, 1), c.Valore102);
            EXPECT_EQ(GetMaskObjAsString(ID_MASK_SELEZIONE, 1), c.Box);
            EXPECT_TRUE(Trova<QLineEdit>(form, "EditSelezione")->hasFocus());
            if (c.IdRes == ID_ELEMENTI) {
                EXPECT_EQ(Trova<QLabel>(form, "LayoutLabelElementi")->text(), "Totale elementi: 3");
                // On the first of three elements there is nothing before it but something after
                // it, so only one of the two buttons is enabled.
                EXPECT_FALSE(IsEnabledBottoneMaskForm(bmfPrecedente));
                EXPECT_TRUE(IsEnabledBottoneMaskForm(bmfSuccessivo));
                EXPECT_EQ(form.CurrKey2, 1);
            } else {
                EXPECT_EQ(form.CurrKey1, "IVA22");
                EXPECT_FALSE(Trova<QLineEdit>(form, "EditInfoKey1")->isVisible());
            }
        };
        ASSERT_TRUE(Apri(c.IdRes, r, c.Selezione));
        // The shown window puts the focus in the selection box: message 66.
        std::vector<TEvento> attesa = kApertura;
        // Added to the five opening messages, because these two kinds have a visible selection box
        // while the single-row quadro hides it.
        attesa.push_back({MSG_ON_ENTER_EDIT_EXTERNAL, 0, 0});
        EXPECT_EQ(apertura, attesa) << c.IdRes;
    }
}

TEST_P(MaskForm, IlCambioDiCampoMandaUscitaCalcoloEIngresso) {
    InserisciSingolo();
    TRegistratore r;
    // Program code makes the amount read-only whenever it is entered.
    r.Risposta = [](uint32_t msg, int32_t w, int32_t) { return msg == MSG_ON_ENTER && w == 102 ? 1 : 0; };
    r.Guida = [&](TMaskForm& form) {
        auto* va001 = Trova<QLineEdit>(form, "va001");
        auto* va002 = Trova<QLineEdit>(form, "va002");
        Entra(va001);
        // Marks the end of the list, so that the comparison below sees only what the next change
        // of field sends.
        size_t segno = r.Eventi.size();
        Entra(va002);
        // The order matters: the field being left is closed and the calculation runs in its name,
        // and only then does the new field announce its entry.
        EXPECT_EQ(r.Da(segno), (std::vector<TEvento>{
                                   {MSG_ON_EXIT, 101, 0}, {MSG_CALCOLO, 101, 0}, {MSG_ON_ENTER, 102, 0}}));
        // The answer 1 to MSG_ON_ENTER is what made the field read-only; the callback itself never
        // touches it.
        EXPECT_TRUE(GetMaskObj(102, 1)->ReadOnly());
        EXPECT_EQ(form.TestoPannello(PANNELLO_CAMPO), "Campo di sola lettura");
        EXPECT_EQ(form.ImmaginePannello(PANNELLO_CAMPO), 93);
        // Entering again makes the field writable before message 60 is asked.
        segno = r.Eventi.size();
        Entra(va001);
        // A read-only field still sends its exit and calculation when it is left.
        EXPECT_EQ(r.Da(segno), (std::vector<TEvento>{
                                   {MSG_ON_EXIT, 102, 0}, {MSG_CALCOLO, 102, 0}, {MSG_ON_ENTER, 101, 0}}));
        EXPECT_EQ(form.TestoPannello(PANNELLO_CAMPO), "");
        // Typing marks the quadro changed.
        QTest::keyClicks(va001, QStringLiteral("x"));
        EXPECT_TRUE(form.QuadroModificato());
        EXPECT_EQ(form.TestoPannello(PANNELLO_MODIFICATO), "Modificato");
        // The month list shows its twelve options with the current one focused.
        Entra(Trova<QLineEdit>(form, "va005"));
        EXPECT_EQ(form.RigheInfo().size(), 12);
        // Rows count from 0, so the stored month "03" is row 2.
        EXPECT_EQ(form.RigaInfoFocus(), 2);
        EXPECT_EQ(form.CaptionInfo(), "Doppio click per selezionare");
        // With the checks switched off no entry, exit or calculation message is sent.
        Trova<QCheckBox>(form, "CheckBoxDisabilitaControlli")->click();
        // The check box clicked above switches to manual calculation, which silences entry and
        // exit messages as well.
        EXPECT_TRUE(form.CalcoloManuale());
        segno = r.Eventi.size();
        Entra(va001);
        Entra(va002);
        EXPECT_TRUE(r.Da(segno).empty());
    };
    ASSERT_TRUE(Apri(ID_SINGOLO, r));
    EXPECT_TRUE(r.Guidata);
}

TEST_P(MaskForm, UnBottoneDelCampoMandaIlSuoIndice) {
    InserisciSingolo();
    TRegistratore r;
    TEditButtonMaskObj* aggiunto = nullptr;
    // Program code adds its buttons on the first message, before the fields are set up, so they
    // are already in place when Guida runs.
    r.AllInizio = [&] {
        // 116 and 119 are the key codes of F5 and F8, the same numbers the key test below expects
        // for those keys.
        AddEditButtonMaskObj(101, 116, -1, QStringLiteral("Primo"), 1);
        aggiunto = AddEditButtonMaskObj(101, 119, -1, QStringLiteral("Cerca"), 1);
    };
    r.Guida = [&](TMaskForm& form) {
        ASSERT_NE(aggiunto, nullptr);
        // Indices go by order of adding, from 0: "Primo" is 0 and "Cerca" is 1, which is also the
        // number in the button's object name.
        EXPECT_EQ(aggiunto->Indice, 1);
        auto* bottone = Trova<QToolButton>(form, "va001_EditButton1");
        ASSERT_NE(bottone, nullptr);
        EXPECT_EQ(aggiunto->Bottone, bottone);
        size_t segno = r.Eventi.size();
        QTest::mouseClick(bottone, Qt::LeftButton);
        // The whole list is compared, so the click must send its message alone, with no exit or
        // entry of a field beside it.
        EXPECT_EQ(r.Da(segno), (std::vector<TEvento>{{MSG_ON_CLICK_EDIT_BUTTON, 101, 1}}));
        // Its shortcut F8 in the field presses it: the key itself is not sent.
        Entra(Trova<QLineEdit>(form, "va001"));
        segno = r.Eventi.size();
        QTest::keyClick(Trova<QLineEdit>(form, "va001"), Qt::Key_F8);
        // The exact comparison also shows that no MSG_ON_KEY_DOWN was sent for F8; in a field
        // without such a button the key does reach the callback.
        EXPECT_EQ(r.Da(segno), (std::vector<TEvento>{{MSG_ON_CLICK_EDIT_BUTTON, 101, 1}}));
        // A click on a check-box field is message 64.
        auto* casella = Trova<QCheckBox>(form, "va007");
        Trova<QLineEdit>(form, "va001")->setFocus();
        segno = r.Eventi.size();
        // The point lies near the left edge, on the box itself, since a click on blank space
        // further right might not toggle it.
        QTest::mouseClick(casella, Qt::LeftButton, {}, QPoint(4, casella->height() / 2));
        // Searched for and not compared as a list, because clicking the box can also move the
        // focus and send other messages.
        bool click = false;
        for (const TEvento& e : r.Da(segno))
            click = click || e == TEvento{MSG_ON_CLICK, 107, 0};
        EXPECT_TRUE(click);
    };
    ASSERT_TRUE(Apri(ID_SINGOLO, r));
    EXPECT_TRUE(r.Guidata);
}

TEST_P(MaskForm, ITastiDellaFinestraNonArrivanoAlCampo) {
    InserisciSingolo();
    TRegistratore r;
    // Consumato means that the window acts on the key itself and the field's callback never hears
    // of it. Codice is the number the callback would get, such as 121 for F10 or 65 for A.
    struct TCaso {
        Qt::Key Tasto;
        bool Consumato;
        int32_t Codice;
    };
    // F11 saves and closes the window: F7 (hidden in a single-row quadro) stands in for it.
    const TCaso casi[] = {{Qt::Key_F10, true, 121}, {Qt::Key_F7, true, 118}, {Qt::Key_F5, true, 116},
                          {Qt::Key_F9, true, 120},  {Qt::Key_F1, true, 112}, {Qt::Key_F8, false, 119},
                          {Qt::Key_A, false, 65},   {Qt::Key_Up, true, 38}};
    r.Guida = [&](TMaskForm& form) {
        auto* numero = Trova<QLineEdit>(form, "va003");
        for (const TCaso& c : casi) {
            // Repeated for each key, since a key the window handles may have moved the focus
            // elsewhere.
            Entra(numero);
            const size_t segno = r.Eventi.size();
            QTest::keyClick(numero, c.Tasto);
            bool tasto = false;
            // Looks for the key message of field 103 with this very code; other messages the key
            // may cause are ignored.
            for (const TEvento& e : r.Da(segno))
                tasto = tasto || (e.Msg == MSG_ON_KEY_DOWN && e.WParam == 103 && e.LParam == c.Codice);
            EXPECT_EQ(tasto, !c.Consumato) << c.Codice;
        }
        // None of the keys above may have closed the window, or the remaining steps would act on a
        // closed one.
        EXPECT_TRUE(form.isVisible());
        // A button is pressed by its number only while enabled and shown.
        SetEnabledBottoniMaskForm({bmfStampa}, false);
        size_t premuti = 0;
        QObject::connect(Trova<QToolButton>(form, "ButtonStampa"), &QToolButton::clicked, [&] { ++premuti; });
        // The button is shown but disabled, so pressing it by number must do nothing; the count
        // goes to 1 only after it is enabled again.
        form.PremiBottone(bmfStampa);
        EXPECT_EQ(premuti, 0u);
        SetEnabledBottoniMaskForm({bmfStampa}, true);
        form.PremiBottone(bmfStampa);
        EXPECT_EQ(premuti, 1u);
        // Esc closes the window.
        QTest::keyClick(numero, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(form.isVisible());
    };
    ASSERT_TRUE(Apri(ID_SINGOLO, r));
    EXPECT_TRUE(r.Guidata);
}

TEST_P(MaskForm, UnaDichiarazioneVerificataApreIQuadriInSolaConsultazione) {
    InserisciSingolo();
    // An "X" in key20 of the return's own row is what makes it verified. The row of the quadro
    // stays untouched, so the read-only mode comes from the return.
    ASSERT_TRUE(UpdateValoreCampo(GetNomeTabellaRes(3, 0), "key1", kCF, {"key20"}, {QStringLiteral("X")}));
    TRegistratore r;
    r.Guida = [&](TMaskForm& form) {
        EXPECT_TRUE(form.QuadroSolaConsultazione());
        EXPECT_TRUE(form.windowTitle().endsWith(" (Quadro di sola consultazione)"));
        EXPECT_EQ(form.TestoPannello(PANNELLO_CAMPO), "Quadro di sola consultazione");
        EXPECT_EQ(GetMaskObjAsString(101, 1), "ROSSI SRL");
        // Fields with no input are skipped, as there is nothing in them to lock. The others must
        // be both read-only and disabled.
        for (const auto& campo : form.MaskObjList())
            if (campo->TipoInput != TIPO_INPUT_NONE) {
                EXPECT_TRUE(campo->ReadOnly()) << campo->NomeCampo().toStdString();
                EXPECT_FALSE(campo->Enabled()) << campo->NomeCampo().toStdString();
            }
        EXPECT_FALSE(Trova<QLineEdit>(form, "va001")->isEnabled());
        for (const char* nome : {"ButtonSalva", "ButtonSalvaEdEsci", "ButtonCancella"})
            EXPECT_FALSE(Trova<QToolButton>(form, nome)->isVisible()) << nome;
        EXPECT_FALSE(form.SalvataggioConsentito());
        EXPECT_FALSE(Trova<QCheckBox>(form, "CheckBoxDaRivedere")->isEnabled());
        // The way out stays, and asks nothing: there is nothing to save.
        auto* esci = Trova<QToolButton>(form, "ButtonEsci");
        ASSERT_NE(esci, nullptr);
        EXPECT_TRUE(esci->isVisible());
        EXPECT_TRUE(esci->isEnabled());
        // Counted before the click, so that the check after closing proves no new question was
        // asked.
        const size_t domande = Ui().Conta(TTipoRichiesta::Domanda);
        QTest::mouseClick(esci, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), domande);
    };
    ASSERT_TRUE(Apri(ID_SINGOLO, r));
    // The user is told on opening why nothing can be changed and how to reactivate the quadro.
    EXPECT_TRUE(Testi().contains(
        "Quadro di sola consultazione\r\n\r\nPer riattivare il quadro agire sul flag di Verificata"));
    // No carry-over and no calculation in a read-only window.
    EXPECT_EQ(std::vector<TEvento>(r.Eventi.begin(), r.Eventi.begin() + 3),
              (std::vector<TEvento>{
                  {MSG_INIT_MASK_FORM, 0, 0}, {MSG_SETUP_CAMPI, 0, 0}, {MSG_AFTER_INIT_MASK_FORM, 0, 0}}));

    // A table of codes is not part of the return: it stays writable.
    TRegistratore codici;
    codici.Guida = [&](TMaskForm& form) {
        EXPECT_FALSE(form.QuadroSolaConsultazione());
        // A writable quadro leaves through "Salva ed esci".
        EXPECT_FALSE(Trova<QToolButton>(form, "ButtonEsci")->isVisible());
        EXPECT_TRUE(Trova<QToolButton>(form, "ButtonSalvaEdEsci")->isVisible());
    };
    // No row "IVA22" is stored in this test, so the table opens on a code still to be written,
    // which needs a writable window.
    ASSERT_TRUE(Apri(ID_CODICI, codici, QStringLiteral("IVA22")));
    EXPECT_TRUE(codici.Guidata);
}

TEST_P(MaskForm, UnaMascheraApertaDaUnCallbackLasciaCorrenteQuellaEsterna) {
    InserisciSingolo();
    // Two recorders keep the messages and the steps of the two windows apart.
    TRegistratore esterna;
    TRegistratore interna;
    // Kept only to compare addresses: the inner window is gone by the time this is read.
    TMaschera* vistaDentro = nullptr;
    TMaschera* dopo = nullptr;
    interna.Guida = [&](TMaskForm& form) {
        vistaDentro = CurrMaskForm;
        EXPECT_EQ(CurrMaskForm, &form);
        // Writes to field 101 by number, which exists in both masks. The outer one must still read
        // "ROSSI SRL" afterwards.
        SetMaskObjAsString(101, QStringLiteral("interna"), 1);
    };
    esterna.Guida = [&](TMaskForm& form) {
        // Opened from inside the outer window's own steps, so this call holds them until the inner
        // window has closed.
        EXPECT_TRUE(Apri(ID_CODICI, interna, QStringLiteral("NUOVO")));
        dopo = CurrMaskForm;
        EXPECT_EQ(dopo, &form);
        // The interface works on the outer mask again.
        EXPECT_EQ(GetMaskObjAsString(101, 1), "ROSSI SRL");
    };
    ASSERT_TRUE(Apri(ID_SINGOLO, esterna));
    EXPECT_TRUE(interna.Guidata);
    // Proves that the inner steps ran and saw a mask, without which the next comparison would say
    // little.
    EXPECT_NE(vistaDentro, nullptr);
    EXPECT_NE(vistaDentro, dopo);
    EXPECT_EQ(CurrMaskForm, nullptr);
}

TEST_P(MaskForm, UnaRigaNonCaricataNonPuoEssereSalvataSopraQuellaRegistrata) {
    // Two rows of one key: the load fails and the window must not save.
    InserisciSingolo(QStringLiteral("PRIMA"));
    // Possible only because SetUp creates the tables without a unique index.
    InserisciSingolo(QStringLiteral("SECONDA"));
    TRegistratore r;
    r.Guida = [&](TMaskForm& form) {
        EXPECT_TRUE(form.CaricamentoFallito());
        EXPECT_FALSE(form.SalvataggioConsentito());
        EXPECT_FALSE(Trova<QToolButton>(form, "ButtonSalva")->isEnabled());
        EXPECT_FALSE(Trova<QToolButton>(form, "ButtonSalvaEdEsci")->isEnabled());
        // The refusal must also hold when Salva is called directly, not only through the disabled
        // buttons; saving could overwrite a row the user has never seen.
        EXPECT_FALSE(form.Salva(true));
        EXPECT_EQ(form.ExitResult, 0);
        EXPECT_TRUE(Testi().last().startsWith("Il quadro non è stato caricato correttamente:"));
    };
    ASSERT_TRUE(Apri(ID_SINGOLO, r));
    EXPECT_TRUE(r.Guidata);
    EXPECT_TRUE(Testi().contains("Numero elementi > 1\r\nPer risolvere il problema effettuare il controllo "
                                 "elementi dal menu Archivi."));

    // An element asked for that is not stored: "Numero elementi = 0" with the statement.
    InserisciElemento(1, QStringLiteral("PRIMO"));
    // Numbers 1 and 3 leave a gap, so element 2 lies within the range but has no row. That is a
    // failed load and not a new element.
    InserisciElemento(3, QStringLiteral("TERZO"));
    PrgConf.CurrDich.Elemento = 2;
    TRegistratore elementi;
    elementi.Guida = [&](TMaskForm& form) { EXPECT_FALSE(form.SalvataggioConsentito()); };
    ASSERT_TRUE(Apri(ID_ELEMENTI, elementi));
    EXPECT_TRUE(Testi().last().startsWith(
        "Numero elementi = 0\r\nSQL: select * from mf_elementi where key1 = \"" + kCF + "\" and key2 = 2"));
    // The request counts for one opening only: it goes back to 0 even if the load failed, so the
    // next mask does not ask for the same element again.
    EXPECT_EQ(PrgConf.CurrDich.Elemento, 0);
}

TEST_P(MaskForm, GliElementiSiApronoSulPrimoOSulNuovo) {
    // Chiesto is the element asked for through PrgConf, with 0 for none; Mostrato is the one the
    // window must end up on.
    struct TCaso {
        int Memorizzati;
        int Chiesto;
        int32_t Mostrato;
        TEditMode Modo;
        QString Totale;
    };
    // With nothing stored, element 1 opens as new. With three stored, no request opens the first,
    // 4 is one past the last and opens as new, and 2 opens its own row.
    const TCaso casi[] = {{0, 0, 1, emInserimento, "Totale elementi: 0"},
                          {3, 0, 1, emModifica, "Totale elementi: 3"},
                          {3, 4, 4, emInserimento, "Totale elementi: 3"},
                          {3, 2, 2, emModifica, "Totale elementi: 3"}};
    // Kept outside the loop because the rows stay in the table from one case to the next.
    int memorizzati = 0;
    for (const TCaso& c : casi) {
        // Adds only what the case still lacks: nothing for the first, E1 to E3 for the second,
        // nothing more for the last two.
        while (memorizzati < c.Memorizzati) {
            ++memorizzati;
            InserisciElemento(memorizzati, QStringLiteral("E%1").arg(memorizzati));
        }
        PrgConf.CurrDich.Elemento = c.Chiesto;
        TRegistratore r;
        r.Guida = [&](TMaskForm& form) {
            EXPECT_EQ(form.CurrKey2, c.Mostrato) << c.Chiesto;
            EXPECT_EQ(form.EditMode(), c.Modo) << c.Chiesto;
            EXPECT_EQ(GetMaskObjAsInteger(ID_MASK_SELEZIONE, 1), c.Mostrato);
            EXPECT_EQ(Trova<QLabel>(form, "LayoutLabelElementi")->text(), c.Totale);
            // The taxable amount may be typed on the first element only.
            EXPECT_EQ(GetMaskObj(102, 1)->Enabled(), c.Mostrato == 1) << c.Chiesto;
            if (c.Modo == emModifica) {
                EXPECT_EQ(GetMaskObjAsString(101, 1), QStringLiteral("E%1").arg(c.Mostrato));
            }
        };
        ASSERT_TRUE(Apri(ID_ELEMENTI, r));
        EXPECT_TRUE(r.Guidata);
    }
}

TEST_P(MaskForm, IlCodiceDigitatoNonEntraNelTestoDellIstruzione) {
    // This row is the bait: if a typed quote could end the literal, the condition "1"="1" would
    // hold for it and the mask would open on "UNO".
    Inserisci(GetNomeTabellaRes(ID_CODICI, 0), {"key1", "descrizione"},
              {QStringLiteral("A"), QStringLiteral("UNO")});
    // Both kinds of quotes are tried, as the two engines need not treat them alike, along with an
    // ordinary name that contains an apostrophe.
    const QString codici[] = {QStringLiteral("X\" OR \"1\"=\"1"), QStringLiteral("X' OR '1'='1"),
                              QStringLiteral("O'NEIL")};
    for (const QString& codice : codici) {
        TRegistratore r;
        r.Guida = [&](TMaskForm& form) {
            // Insert mode with an empty description shows that the code was compared as a plain
            // value and matched no row.
            EXPECT_EQ(form.EditMode(), emInserimento) << codice.toStdString();
            EXPECT_EQ(GetMaskObjAsString(101, 1), "");
            EXPECT_TRUE(form.SalvataggioConsentito());
        };
        ASSERT_TRUE(Apri(ID_CODICI, r, codice));
        EXPECT_TRUE(r.Guidata);
    }
    // A statement broken by a quote would have been reported as an exception, even if the mask had
    // opened all the same.
    for (const auto& richiesta : Ui().Richieste)
        EXPECT_NE(richiesta.Richiesta.Tipo, TTipoRichiesta::Eccezione)
            << richiesta.Richiesta.TestoEspanso.toStdString();
}

TEST_P(MaskForm, LeRichiesteRifiutateNonApronoFinestre) {
    struct TCaso {
        int IdRes;
        bool Callback;
        bool Ricalcolo;
        QString Riga;
    };
    // One case for each refusal: no callback, a recalculation asked for on a table of codes, and a
    // number that has no definition.
    const TCaso casi[] = {{ID_SINGOLO, false, false, "HandleEvent = nil"},
                          {ID_CODICI, true, true, "Quadro fuori SQ e ricalcolo?"},
                          {42, true, false, "IdRes: 42 non trovato"}};
    for (const TCaso& c : casi) {
        TRegistratore r;
        // A default-made callback is an empty function, which the mask must notice before trying
        // to call it.
        const THandleEventCallBack cb = c.Callback ? r.Callback() : THandleEventCallBack();
        EXPECT_FALSE(
            CreateMaskForm(c.IdRes, {}, QString(), cb, {}, 0, 0, false, c.Ricalcolo, QString(), false, 0));
        EXPECT_EQ(Testi().last(), "Errore nella funzione: CreateMaskForm\r\n" + c.Riga);
        // The request is turned down before the first message, so program code never starts
        // setting up a mask that will not exist.
        EXPECT_TRUE(r.Eventi.empty());
        EXPECT_EQ(CurrMaskForm, nullptr);
    }
}

TEST_P(MaskForm, SezioniEtichetteFuocoEListaInfoDallInterfaccia) {
    InserisciSingolo();
    TRegistratore r;
    r.Guida = [&](TMaskForm& form) {
        EXPECT_TRUE(IsSezioniVisibili({1, 2}));
        EXPECT_FALSE(IsSezioniCollassate({1, 2}));
        SetStatoSezioni({2}, true, true, true);
        EXPECT_TRUE(IsSezioniCollassate({2}));
        // A collapsed page refuses the focus when asked, though SetFocusMaskObj below may still
        // open it up.
        EXPECT_FALSE(CanFocusMaskObj(106, 1));
        // Focusing a field of a collapsed page expands the page first.
        size_t segno = r.Eventi.size();
        SetFocusMaskObj(106, 1);
        QApplication::processEvents();
        EXPECT_FALSE(IsSezioniCollassate({2}));
        EXPECT_TRUE(Trova<QLineEdit>(form, "va006")->hasFocus());
        // Only the last message is compared: expanding the page and leaving the previous field may
        // send others first.
        EXPECT_EQ(r.Da(segno).back(), (TEvento{MSG_ON_ENTER, 106, 0}));
        // A hidden page keeps its fields out of reach.
        SetStatoSezioni({2}, false, false, true);
        EXPECT_FALSE(IsSezioniVisibili({2}));
        // Field 107 is on the hidden page. Unlike a collapsed page, a hidden one is not opened to
        // give its field the focus.
        SetFocusMaskObj(107, 1);
        QApplication::processEvents();
        EXPECT_FALSE(Trova<QCheckBox>(form, "va007")->hasFocus());
        SetStatoSezioni({1}, false, true, false);
        // isHidden looks at the button's own state, whereas isVisible would also be false if only
        // a parent were hidden.
        EXPECT_TRUE(GetGroupSezione(form.Pagine(), 1)->findChild<QToolButton*>("Espandi")->isHidden());
        // Labels by line: line 3 at the panel's top, line 4 18 pixels lower.
        QLabel* l3 = AddLabelSezioneRiga(1, 10, 3, "Nota", 8, alSinistra, -1, Qt::red);
        // One line below l3 gives y 18. The width is the 100 passed here, while l3 passes -1 and
        // so sets none.
        QLabel* l4 = AddLabelSezioneRiga(1, 10, 4, "Altra nota", 8, alDestra, 100, Qt::red);
        ASSERT_NE(l3, nullptr);
        ASSERT_NE(l4, nullptr);
        EXPECT_EQ(l3->parentWidget(), GetPanelSezione(form.Pagine(), 1));
        EXPECT_EQ(l3->y(), 0);
        EXPECT_EQ(l4->y(), 18);
        EXPECT_EQ(l4->width(), 100);
        EXPECT_EQ(l3->text(), "Nota");
        // The mask has no page 9, so no label is made and null comes back.
        EXPECT_EQ(AddLabelSezione(9, 0, 0, "x", 8, alSinistra, -1, Qt::black), nullptr);
        // The information list of program code.
        DisplayInfoMask(true, QStringList{"A1 - uno", "B2 - due"});
        DisplayInfoMask(false, QStringLiteral("C3 - tre"));
        FocusDisplayInfoMask("c3");
        auto* lista = Trova<QListWidget>(form, "TreeListInfo");
        ASSERT_EQ(lista->count(), 2);
        EXPECT_EQ(lista->currentRow(), 1);
        // Buttons shown and hidden by number follow on the tool bar.
        SetVisibleBottoniMaskForm({bmfStampa}, false);
        QApplication::processEvents();
        EXPECT_FALSE(Trova<QToolButton>(form, "ButtonStampa")->isVisible());
        // The interface's own answer must agree with the widget on the tool bar.
        EXPECT_FALSE(IsVisibleBottoneMaskForm(bmfStampa));
    };
    ASSERT_TRUE(Apri(ID_SINGOLO, r));
    EXPECT_TRUE(r.Guidata);
}

TEST_P(MaskForm, UnaTabellaNumerataCercaIlCodiceComeNumero) {
    // The key is stored as the number 7, while the selection always arrives as text and has to be
    // converted before the search.
    Inserisci(GetNomeTabellaRes(ID_NUMERI, 0), {"key1", "descrizione", "aliquota"},
              {7, QStringLiteral("SETTE"), 10});
    struct TCaso {
        const char* Selezione;
        TEditMode Modo;
        const char* Testo;
    };
    // "7" finds the row and "8" finds none. "sette" is no number at all, yet must open an empty
    // new mask and not fail on either engine.
    for (const TCaso& c : {TCaso{"7", emModifica, "SETTE"}, TCaso{"8", emInserimento, ""},
                           TCaso{"sette", emInserimento, ""}}) {
        TRegistratore r;
        r.Guida = [&](TMaskForm& form) {
            EXPECT_EQ(form.EditMode(), c.Modo) << c.Selezione;
            EXPECT_EQ(GetMaskObjAsString(101, 1), c.Testo) << c.Selezione;
        };
        ASSERT_TRUE(Apri(ID_NUMERI, r, QString::fromLatin1(c.Selezione)));
        EXPECT_TRUE(r.Guidata);
    }
}

// The window of a modified quadro asks before it closes (with the setting
// on): "Annulla" keeps it open and unsaved, "Si" saves and closes. F8 in the
// selection box opens the list of the taxpayer's elements.
TEST_P(MaskForm, LaChiusuraDiUnQuadroModificatoChiedeSeSalvareEF8ApreLaLista) {
    InserisciElemento(1, QStringLiteral("UNO"));
    InserisciElemento(2, QStringLiteral("DUE"));
    // The next test runs the same closing with this setting off.
    PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm = true;
    TRegistratore r;
    QString titoloLista;
    r.Guida = [&](TMaskForm& form) {
        // F8 in the box: the list window, closed without a choice.
        auto* selezione = Trova<QLineEdit>(form, "EditSelezione");
        Entra(selezione);
        // Arranged before the key is pressed, because the list is modal: keyClick does not return
        // until someone has closed it.
        QuandoAperta([&](QWidget* w) {
            titoloLista = w->windowTitle();
            w->close();
        });
        QTest::keyClick(selezione, Qt::Key_F8);
        QApplication::processEvents();
        // Closing the list without a choice must leave the window on the element it was showing.
        EXPECT_EQ(form.CurrKey2, 1);
        // The list took the activation away; without it the typing and focus steps that follow
        // would not reach the fields.
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));

        auto* descrizione = Trova<QLineEdit>(form, "ve001");
        Entra(descrizione);
        QTest::keyClicks(descrizione, "X");
        ASSERT_TRUE(form.QuadroModificato());
        const size_t domande = Ui().Conta(TTipoRichiesta::Domanda);
        // The answer is set before the key is pressed, since the question is asked and answered
        // while the key is being handled.
        Ui().PremiBottone(2); // "Annulla"
        QTest::keyClick(descrizione, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(form.isVisible());
        // An ASSERT, because the next line reads the latest question and needs one to exist.
        ASSERT_EQ(Ui().Conta(TTipoRichiesta::Domanda), domande + 1);
        EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo, "Salvare il quadro prima di uscire?");
        Ui().PremiBottone(0); // "Si"
        QTest::keyClick(descrizione, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(form.isVisible());
    };
    ASSERT_TRUE(Apri(ID_ELEMENTI, r));
    EXPECT_TRUE(r.Guidata);
    EXPECT_TRUE(titoloLista.contains(QStringLiteral("Lista elementi"))) << titoloLista.toStdString();
    // Read from the table after the window has closed, so it shows what was really saved and not
    // what the field held.
    const auto righe =
        SelezionaRighe(QStringLiteral("select ve001 from ") + GetNomeTabellaRes(ID_ELEMENTI, 0) +
                           QStringLiteral(" where key1 = ? and key2 = 1"),
                       {kCF});
    ASSERT_EQ(righe.size(), 1);
    // Only a difference is required: where the typed "X" lands depends on the cursor and the
    // selection at entry.
    EXPECT_NE(righe[0][0].toString(), "UNO");
}

// The confirmation setting left as shipped (off), as a new user has it: a
// modified quadro asks before it closes all the same, whatever the road the
// user takes. "Annulla" keeps the window and what was typed; "Si" saves and
// closes, unless the save is refused, which keeps the window open; "No"
// closes and drops what was typed.
TEST_P(MaskForm, OgniStradaDiChiusuraDiUnQuadroModificatoChiedeSeSalvare) {
    // States the starting point: if the default changed to on, this test would only repeat the one
    // before it.
    ASSERT_FALSE(PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm);
    // One attempt to close: the button pressed, whether program code refuses the save, and whether
    // the window must still be open afterwards.
    struct TRisposta {
        int Bottone; // 0 "Si", 1 "No", 2 "Annulla"
        bool SalvataggioRifiutato;
        bool RestaAperta;
    };
    // Salvato is what the table must hold once the window is gone. The last answer of a case must
    // close the window, so that the earlier ones are tried on the same open quadro.
    struct TCaso {
        const char* Strada;
        std::function<void(TMaskForm&)> Chiudi;
        std::vector<TRisposta> Risposte;
        QString Salvato;
    };
    const auto pulsanteChiudi = [](TMaskForm& form) {
        // What the window's close button does: the system asks the window to close.
        ASSERT_NE(form.windowHandle(), nullptr);
        form.windowHandle()->close();
    };
    // Makes a closing step from a key and its modifiers. The key goes to the field being edited,
    // as it would while the user is typing.
    const auto tasto = [](Qt::Key k, Qt::KeyboardModifiers m) {
        return [k, m](TMaskForm& form) { QTest::keyClick(Trova<QLineEdit>(form, "va001"), k, m); };
    };
    // Stands for "no row", which must not be confused with a row whose va001 is empty.
    const QString nessuna = QStringLiteral("<nessuna riga>");
    const TCaso casi[] = {
        {"pulsante di chiusura", pulsanteChiudi, {{2, false, true}, {0, false, false}}, "VERDI SRL"},
        {"Esc", tasto(Qt::Key_Escape, Qt::NoModifier), {{2, false, true}, {1, false, false}}, nessuna},
        {"Alt+F4", tasto(Qt::Key_F4, Qt::AltModifier), {{0, true, true}, {0, false, false}}, "VERDI SRL"},
    };
    const QString tabella = GetNomeTabellaRes(ID_SINGOLO, 0);
    // Reads the table and not the mask, so it can be called both while the window is open and
    // after it has closed.
    const auto salvato = [&] {
        const auto righe = SelezionaRighe(
            QStringLiteral("select va001 from ") + tabella + QStringLiteral(" where key1 = ?"), {kCF});
        return righe.isEmpty() ? nessuna : righe.front().value(0).toString().trimmed();
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Strada);
        // Removes the row left by the road before, which would otherwise be loaded and mixed with
        // the typed text. Deleting no rows gives 0, which is fine.
        ASSERT_GE(EseguiIstruzione(QStringLiteral("delete from ") + tabella, {}), 0);
        // Captured by reference and changed before each attempt, so one open window can see its
        // save first refused and then accepted.
        bool rifiuta = false;
        TRegistratore r;
        r.Risposta = [&](uint32_t msg, int32_t, int32_t) -> int32_t {
            // The answer 2 to MSG_ON_SAVE_DB refuses the save; 0 lets it go on.
            return msg == MSG_ON_SAVE_DB && rifiuta ? 2 : 0;
        };
        r.Guida = [&](TMaskForm& form) {
            auto* denominazione = Trova<QLineEdit>(form, "va001");
            Entra(denominazione);
            QTest::keyClicks(denominazione, "VERDI SRL");
            ASSERT_TRUE(form.QuadroModificato());
            for (const TRisposta& risposta : c.Risposte) {
                const size_t domande = Ui().Conta(TTipoRichiesta::Domanda);
                rifiuta = risposta.SalvataggioRifiutato;
                Ui().PremiBottone(risposta.Bottone);
                // The question is answered during this call with the button set just above. The
                // events processed next let the closing finish before it is checked.
                c.Chiudi(form);
                QApplication::processEvents();
                // Exactly one new question: a road that closes without asking, or asks twice,
                // fails here.
                ASSERT_EQ(Ui().Conta(TTipoRichiesta::Domanda), domande + 1);
                const TRichiestaUi& domanda = Ui().Ultima(TTipoRichiesta::Domanda).Richiesta;
                EXPECT_EQ(domanda.Testo, "Salvare il quadro prima di uscire?");
                ASSERT_EQ(domanda.Bottoni.size(), 3u);
                const char* const bottoni[] = {"Si", "No", "Annulla"};
                for (size_t i = 0; i < 3; ++i)
                    EXPECT_EQ(QString(domanda.Bottoni[i].Caption).remove(u'&'), bottoni[i]);
                EXPECT_EQ(form.isVisible(), risposta.RestaAperta) << risposta.Bottone;
                if (risposta.RestaAperta) {
                    // Nothing of what was typed is gone, and nothing was written.
                    EXPECT_TRUE(form.QuadroModificato());
                    EXPECT_EQ(denominazione->text(), "VERDI SRL");
                    EXPECT_EQ(salvato(), nessuna);
                    // The question may have taken the activation from the window, which the next
                    // key press needs back.
                    form.activateWindow();
                    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
                }
            }
        };
        ASSERT_TRUE(Apri(ID_SINGOLO, r));
        EXPECT_TRUE(r.Guidata);
        // Checked after Apri has returned: "VERDI SRL" where the last answer was "Si", and still
        // no row after "No".
        EXPECT_EQ(salvato(), c.Salvato);
    }
}
