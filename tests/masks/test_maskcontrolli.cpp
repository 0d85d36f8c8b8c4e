// The controls of the mask fields, driven as a user drives them: typing,
// pasting, Tab to leave, F8 for the popups, Esc, and the answers to the exit
// checks from a scripted port.

#include "masks/LibMaskControlli.h"
#include "masks/LibMaskPopup.h"

#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"

#include "support/ScriptedUiPort.h"
#include "support/StampaQt.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QString S(const char* s) {
    return QString::fromUtf8(s);
}

// A small page: the fields under test, then a plain editor to Tab to.
class Pagina : public ::testing::Test {
protected:
    // The limits setting is global and several tests change it, so its value is saved here and
    // restored in TearDown. Tests then add their fields with Aggiungi, call Mostra once, and reach
    // the controls by field name.
    void SetUp() override {
        m_disabilita = PrgConf.Impostazioni.DisabilitaControlloLimiti;
        m_finestra = std::make_unique<QDialog>();
        m_layout = new QHBoxLayout(m_finestra.get());
        m_popups = std::make_unique<TMaskPopups>(m_finestra.get());
    }
    void TearDown() override {
        // The dialog goes first, so the controls are destroyed while the fields they refer to are
        // still alive.
        m_finestra.reset();
        m_campi.clear();
        PrgConf.Impostazioni.DisabilitaControlloLimiti = m_disabilita;
    }

    // Creates the field, then its control, and places the control in the row. The returned
    // reference stays valid when more fields are added, because the vector holds pointers and only
    // those move when it grows. IdMask is taken before the insertion, so the fields are numbered
    // 1, 2 and so on.
    TMaskObj& Aggiungi(int tipo, const QString& nome, int lenCampo = 20) {
        TResInfoData d;
        d.TipoInput = tipo;
        d.NomeCampo = nome;
        d.LenCampo = lenCampo;
        d.IdMask = int(m_campi.size()) + 1;
        m_campi.push_back(TMaskObj::CreaMaskObj(d));
        TMaskObj& c = *m_campi.back();
        c.CreateControl();
        m_layout->addWidget(CreaControlloMaskObj(c, m_finestra.get(), m_popups.get()));
        return c;
    }

    // Call it after the last Aggiungi: the plain editor is created last and so comes after the
    // fields in the default tab order, which gives the last field somewhere to go on Tab.
    void Mostra() {
        m_altro = new QLineEdit(m_finestra.get());
        m_altro->setObjectName(S("altro"));
        m_layout->addWidget(m_altro);
        m_finestra->show();
        m_finestra->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_finestra.get()));
    }

    // A function that returns a value cannot use a fatal assertion, so a missing control is
    // reported by name and null is returned to the caller.
    template <typename T = QWidget> T* Controllo(const QString& nome) {
        T* w = m_finestra->findChild<T*>(nome);
        EXPECT_NE(w, nullptr) << nome.toStdString();
        return w;
    }

    // Gives the control the focus as a click would.
    void Entra(QWidget* w) {
        w->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        // Checks that the focus really arrived, since typing and leaving mean nothing otherwise. A
        // failure leaves this helper only, not the test that called it.
        ASSERT_TRUE(w->hasFocus());
    }

    // Leaving a field can open a question and send the focus back; processing events lets all of
    // that settle before the test checks where the focus is.
    void Tab(QWidget* w) {
        QTest::keyClick(w, Qt::Key_Tab);
        QApplication::processEvents();
    }

    std::unique_ptr<QDialog> m_finestra;
    // Like m_altro, owned by the dialog through Qt's parent relation, so neither pointer may be
    // used once m_finestra has been reset.
    QHBoxLayout* m_layout = nullptr;
    QLineEdit* m_altro = nullptr;
    std::unique_ptr<TMaskPopups> m_popups;
    std::vector<std::unique_ptr<TMaskObj>> m_campi;

private:
    bool m_disabilita = false;
};

} // namespace

// Follows one amount through its three forms: raw while typed (1234567,5), rounded and grouped
// once the field is left (1.234.568,00), and plain again on return (1234568), now without the half
// that was rounded away.
TEST_F(Pagina, ImportoDigitatoEFormattatoAllUscita) {
    TUiScriptata ui;
    TMaskObj& campo = Aggiungi(TIPO_INPUT_DOUBLE_0_MAX_ARR, S("importo"), 5);
    Mostra();
    auto* edit = Controllo<QLineEdit>(S("importo"));
    Entra(edit);
    QTest::keyClicks(edit, S("1234567,5"));
    EXPECT_EQ(edit->text(), S("1234567,5"));
    Tab(edit);
    EXPECT_TRUE(m_altro->hasFocus());
    // Rounded half-up to units and shown whole, though longer than the column.
    EXPECT_EQ(edit->text(), S("1.234.568,00"));
    EXPECT_EQ(campo.AsFloat(), 1234568);
    // alignment() also carries vertical flags; the mask leaves only the horizontal part to
    // compare.
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // Back in the field the plain number is edited.
    Entra(edit);
    EXPECT_EQ(edit->text(), S("1234568"));
    EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_TRUE(edit->styleSheet().contains(S("rgb(225,255,196)")));
    EXPECT_TRUE(ui->Richieste.empty());
}

TEST_F(Pagina, FiltriDeiTastiComeLiDigitaLUtente) {
    TUiScriptata ui;
    Aggiungi(TIPO_INPUT_DATA, S("data"), 10);
    Aggiungi(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC, S("intero"), 10);
    Aggiungi(TIPO_INPUT_STRINGA, S("testo"), 10);
    Mostra();
    auto* data = Controllo<QLineEdit>(S("data"));
    Entra(data);
    // The letter and the hyphen are dropped as they are typed, leaving 180525. The separators and
    // the century are added only when the field is left.
    QTest::keyClicks(data, S("18a05-25"));
    EXPECT_EQ(data->text(), S("180525"));
    Tab(data);
    EXPECT_EQ(data->text(), S("18/05/2025"));

    auto* intero = Controllo<QLineEdit>(S("intero"));
    Entra(intero);
    // Only the comma is refused, not the digits after it, so typing 12,99 in a field without
    // decimals gives 1299 and not 12.
    QTest::keyClicks(intero, S("12,99"));
    EXPECT_EQ(intero->text(), S("1299"));

    auto* testo = Controllo<QLineEdit>(S("testo"));
    Entra(testo);
    QTest::keyClicks(testo, S("abc"));
    EXPECT_EQ(testo->text(), S("ABC"));
}

TEST_F(Pagina, IncollatoFiltrato) {
    TUiScriptata ui;
    Aggiungi(TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA, S("piva"), 11);
    Aggiungi(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC, S("importo"), 10);
    Mostra();
    auto* piva = Controllo<QLineEdit>(S("piva"));
    Entra(piva);
    // One wrong character refuses the whole paste: the field stays empty and does not keep the 12.
    QApplication::clipboard()->setText(S("12a"));
    QTest::keyClick(piva, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(piva->text(), S(""));
    QApplication::clipboard()->setText(S("01234567890"));
    QTest::keyClick(piva, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(piva->text(), S("01234567890"));

    auto* importo = Controllo<QLineEdit>(S("importo"));
    Entra(importo);
    // A paste is read as a number, unlike typing, which would only drop the separators: 1.234,56
    // is 1234.56 and rounds to 1235, not 123456.
    QApplication::clipboard()->setText(S("1.234,56"));
    QTest::keyClick(importo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(importo->text(), S("1235"));
}

TEST_F(Pagina, EscConsumato) {
    TUiScriptata ui;
    TMaskObj& campo = Aggiungi(TIPO_INPUT_STRINGA, S("testo"));
    int tasti = 0;
    // Counts the keys reported to the field, so the test can tell a consumed Esc from one passed
    // on as a key press.
    campo.OnKeyPress = [&tasti](TMaskObj&, QChar&) { ++tasti; };
    Mostra();
    auto* testo = Controllo<QLineEdit>(S("testo"));
    Entra(testo);
    QTest::keyClicks(testo, S("ab"));
    EXPECT_EQ(tasti, 2);
    // A QDialog closes on Esc if the key reaches it, so the control has to stop the key itself.
    QTest::keyClick(testo, Qt::Key_Escape);
    QApplication::processEvents();
    // The window is not closed by it, and no key-press event is raised.
    EXPECT_TRUE(m_finestra->isVisible());
    EXPECT_EQ(tasti, 2);
    EXPECT_EQ(testo->text(), S("AB"));
}

TEST_F(Pagina, UscitaConCorreggiRiportaIlFuoco) {
    // With this setting on, the failed exit check is a question with a choice; with it off, as in
    // the tests further down, it is a plain message and the focus goes back.
    PrgConf.Impostazioni.DisabilitaControlloLimiti = true;
    TUiScriptata ui;
    TMaskObj& campo = Aggiungi(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, S("importo"));
    int ingressi = 0, uscite = 0;
    campo.OnEnter = [&ingressi](TMaskObj&) { ++ingressi; };
    campo.OnExit = [&uscite](TMaskObj&) { ++uscite; };
    Mostra();
    auto* edit = Controllo<QLineEdit>(S("importo"));
    Entra(edit);
    // The minus sign is accepted while typing; the range is checked only on leaving the field.
    QTest::keyClicks(edit, S("-5"));
    // The answer must be queued before Tab, because the question is asked while the key is being
    // handled.
    ui->PremiBottone(1); // "Correggi"
    Tab(edit);
    // Fatal, because the next line reads element 0, which does not exist if no question was asked.
    ASSERT_EQ(ui->Richieste.size(), 1u);
    EXPECT_EQ(ui->Richieste[0].Richiesta.Testo,
              S("Valore fuori dai limiti.\r\nMin: 0,00\r\nMax: 9.999.999.999,00"));
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_FALSE(m_altro->hasFocus());
    EXPECT_EQ(uscite, 0);
    EXPECT_EQ(ingressi, 1); // taken back without being entered again

    // Corrected, the field is left normally.
    edit->selectAll();
    QTest::keyClicks(edit, S("5"));
    Tab(edit);
    // The count is still the one from the first attempt, so the valid value raised no further
    // question.
    EXPECT_EQ(ui->Richieste.size(), 1u);
    EXPECT_TRUE(m_altro->hasFocus());
    EXPECT_EQ(uscite, 1);
    EXPECT_EQ(edit->text(), S("5,00"));
}

// Continuing accepts the exit but does not repair the value: OnExit is raised and the text stays
// unformatted, whereas a valid date would have been rewritten with its separators.
TEST_F(Pagina, UscitaConContinuaProsegue) {
    PrgConf.Impostazioni.DisabilitaControlloLimiti = true;
    TUiScriptata ui;
    TMaskObj& campo = Aggiungi(TIPO_INPUT_DATA, S("data"), 10);
    int uscite = 0;
    campo.OnExit = [&uscite](TMaskObj&) { ++uscite; };
    Mostra();
    auto* edit = Controllo<QLineEdit>(S("data"));
    Entra(edit);
    QTest::keyClicks(edit, S("3225"));
    ui->PremiBottone(0); // "Continua"
    Tab(edit);
    ASSERT_EQ(ui->Richieste.size(), 1u);
    EXPECT_TRUE(ui->Richieste[0].Richiesta.Testo.startsWith(S("Formato data non valido\r\nEs.: \r\n")));
    EXPECT_TRUE(m_altro->hasFocus());
    EXPECT_EQ(uscite, 1);
    EXPECT_EQ(edit->text(), S("3225")); // kept as typed
}

TEST_F(Pagina, SenzaSceltaIlFuocoTornaSempre) {
    // Off, so the request is a simple message: no button is scripted and the focus returns to the
    // field without a choice.
    PrgConf.Impostazioni.DisabilitaControlloLimiti = false;
    TUiScriptata ui;
    TMaskObj& lista = Aggiungi(TIPO_INPUT_S_N, S("sn"));
    Mostra();
    auto* edit = Controllo<QLineEdit>(S("sn"));
    Entra(edit);
    QTest::keyClicks(edit, S("x"));
    Tab(edit);
    ASSERT_EQ(ui->Richieste.size(), 1u);
    EXPECT_EQ(ui->Richieste[0].Richiesta.Tipo, TTipoRichiesta::Messaggio);
    EXPECT_EQ(ui->Richieste[0].Richiesta.Testo,
              S("Valore non presente nella lista.\r\nValori ammessi: S, N"));
    EXPECT_TRUE(edit->hasFocus());
    // The refused value is not discarded: the x, already turned into a capital, stays in the field
    // for the user to correct.
    EXPECT_EQ(lista.AsString(), S("X"));
}

// Choosing an option goes through the popup's list, so the keys are sent to the list and not to
// the editor. Return writes the value to field and control and raises OnCloseUp once; Esc leaves
// the value alone.
TEST_F(Pagina, ListaDiOpzioniConF8) {
    TUiScriptata ui;
    TMaskObj& campo = Aggiungi(TIPO_INPUT_S_N, S("sn"));
    int chiusure = 0, uscite = 0;
    campo.OnCloseUp = [&chiusure](TMaskObj&) { ++chiusure; };
    campo.OnExit = [&uscite](TMaskObj&) { ++uscite; };
    Mostra();
    auto* edit = Controllo<QLineEdit>(S("sn"));
    Entra(edit);
    QTest::keyClick(edit, Qt::Key_F8);
    QApplication::processEvents();
    TMaskTreeList* popup = m_popups->MaskTreeList();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Campo(), &campo);
    EXPECT_EQ(popup->width(), 300); // options with descriptions: headers shown
    EXPECT_FALSE(popup->Lista()->isHeaderHidden());
    ASSERT_EQ(popup->Lista()->topLevelItemCount(), 2);
    EXPECT_EQ(popup->Lista()->topLevelItem(1)->text(1), S("No"));
    // The field is still empty, so the popup starts on its first option; one Down therefore
    // reaches N.
    EXPECT_EQ(popup->Lista()->currentItem()->text(0), S("S"));
    QTest::keyClick(popup->Lista(), Qt::Key_Down);
    QTest::keyClick(popup->Lista(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(campo.AsString(), S("N"));
    EXPECT_EQ(edit->text(), S("N"));
    EXPECT_EQ(chiusure, 1);
    // Opening the popup is not leaving the field.
    EXPECT_EQ(uscite, 0);

    // Opened again, it stands on the value; Esc closes it and changes nothing.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F8);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Lista()->currentItem()->text(0), S("N"));
    QTest::keyClick(popup->Lista(), Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(campo.AsString(), S("N"));
    EXPECT_TRUE(ui->Richieste.empty());
}

// The counterpart of the S/N list: without descriptions there is nothing to head, so the headers
// are hidden and the width is 150 instead of 300.
TEST_F(Pagina, MesiSenzaDescrizioniPopupStretto) {
    TUiScriptata ui;
    Aggiungi(TIPO_INPUT_MESI, S("mese"));
    Mostra();
    auto* edit = Controllo<QLineEdit>(S("mese"));
    Entra(edit);
    QTest::keyClick(edit, Qt::Key_F8);
    TMaskTreeList* popup = m_popups->MaskTreeList();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->width(), 150);
    EXPECT_TRUE(popup->Lista()->isHeaderHidden());
    EXPECT_EQ(popup->Lista()->topLevelItemCount(), 12);
    // Closed first, so that the last check can only see a popup opened by the second F8.
    popup->hide();

    // A read-only field opens no popup.
    m_campi.back()->SetReadOnly(true);
    QTest::keyClick(edit, Qt::Key_F8);
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(Pagina, CalendarioConF8) {
    TUiScriptata ui;
    TMaskObj& campo = Aggiungi(TIPO_INPUT_DATA, S("data"), 10);
    // Set before the popup opens, because the calendar starts from the field's date.
    campo.SetAsString(S("18/05/2025"));
    Mostra();
    auto* edit = Controllo<QLineEdit>(S("data"));
    Entra(edit);
    QTest::keyClick(edit, Qt::Key_F8);
    TMaskDateNavigator* popup = m_popups->MaskDateNavigator();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Calendario()->selectedDate(), QDate(2025, 5, 18));
    // Selecting a day does not yet write it; Return confirms it and closes the popup, and 3 June
    // 2025 arrives in the field's own format as 03/06/2025.
    popup->Calendario()->setSelectedDate(QDate(2025, 6, 3));
    // The calendar may pass its focus to an inner widget, and a real key would go there. The
    // calendar itself is used only when no such widget exists.
    QTest::keyClick(popup->Calendario()->focusWidget() ? popup->Calendario()->focusWidget()
                                                       : static_cast<QWidget*>(popup->Calendario()),
                    Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(edit->text(), S("03/06/2025"));

    QTest::keyClick(edit, Qt::Key_F8);
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(popup->Calendario(), Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(edit->text(), S("03/06/2025"));
}

// The fields that are not line editors. A click by the user changes the check box and raises
// OnClick, while a value written by the program changes the box and raises nothing.
TEST_F(Pagina, CasellaEMemoEBottone) {
    TUiScriptata ui;
    TMaskObj& casella = Aggiungi(TIPO_INPUT_CHECKBOX, S("casella"));
    TMaskObj& memo = Aggiungi(TIPO_INPUT_MEMO, S("memo"), 0);
    TMaskObj& bottone = Aggiungi(TIPO_INPUT_BUTTON, S("bottone"));
    int clic = 0, clicBottone = 0;
    casella.OnClick = [&clic](TMaskObj&) { ++clic; };
    bottone.OnClick = [&clicBottone](TMaskObj&) { ++clicBottone; };
    Mostra();

    auto* box = Controllo<QCheckBox>(S("casella"));
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(casella.AsString(), S("X"));
    EXPECT_EQ(clic, 1);
    // A written value ticks it without a click.
    casella.SetAsString(S("x"));
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(clic, 1);
    // The click is delivered but ignored, so the box keeps its state.
    casella.SetReadOnly(true);
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    EXPECT_FALSE(box->isChecked());

    // A memo without a length takes any text.
    auto* editMemo = Controllo<QPlainTextEdit>(S("memo"));
    Entra(editMemo);
    // 400 characters, far beyond the lengths used elsewhere here, with LenCampo 0 meaning no
    // limit.
    const QString lungo(400, u'A');
    QTest::keyClicks(editMemo, lungo);
    EXPECT_EQ(memo.AsString(), lungo);

    auto* push = Controllo<QPushButton>(S("bottone"));
    QTest::mouseClick(push, Qt::LeftButton);
    EXPECT_EQ(clicBottone, 1);
    // The button is square and 3 pixels larger than its image: 24 + 3 = 27.
    bottone.SetImageSize(24);
    EXPECT_EQ(push->height(), 27);
    EXPECT_EQ(push->width(), 27);
    // A button has no read-only state of its own, so it is disabled; a text editor stays enabled
    // and only refuses changes, as the next test shows.
    bottone.SetReadOnly(true);
    EXPECT_FALSE(push->isEnabled());
}

TEST_F(Pagina, StatiSulControllo) {
    TUiScriptata ui;
    TMaskObj& campo = Aggiungi(TIPO_INPUT_STRINGA, S("testo"));
    Mostra();
    auto* edit = Controllo<QLineEdit>(S("testo"));
    // A focused editor has a colour of its own, so the focus is moved away before the state
    // colours are checked.
    m_altro->setFocus();
    campo.SetReadOnly(true);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_TRUE(edit->styleSheet().contains(S("rgb(214,222,223)")));
    // The states add up, as none is reset: the mandatory colour has to appear on a field that is
    // still read-only.
    campo.SetObbligatorio(true);
    EXPECT_TRUE(edit->styleSheet().contains(S("rgb(255,128,128)")));
    campo.SetEnabled(false);
    EXPECT_FALSE(edit->isEnabled());
    campo.SetVisible(false);
    EXPECT_FALSE(edit->isVisible());
    campo.SetHint(S("Aiuto"));
    EXPECT_EQ(edit->toolTip(), S("Aiuto"));
}

TEST_F(Pagina, CampoLiberatoPrimaDelControllo) {
    TUiScriptata ui;
    Aggiungi(TIPO_INPUT_STRINGA, S("testo"));
    Mostra();
    auto* edit = Controllo<TMaskTextEdit>(S("testo"));
    // Reverses the order used in TearDown: the field dies while its control is on screen. The
    // control must then report null instead of keeping a dangling pointer.
    m_campi.clear();
    EXPECT_EQ(edit->Campo(), nullptr);
    // A control without field is a plain editor.
    Entra(edit);
    QTest::keyClicks(edit, S("ab"));
    // The text stays in lower case, which shows that the capitals seen in the other tests come
    // from the field and not from the editor.
    EXPECT_EQ(edit->text(), S("ab"));
    // Leaving has no field to check or notify; the test only requires that this passes without a
    // crash.
    Tab(edit);
}

// The focus goes briefly to the second field before the check on the first one takes it back. That
// detour must raise neither OnEnter nor OnExit on the second field, or its handlers would run for
// a visit the user never completed.
TEST_F(Pagina, CorreggiVersoUnAltroCampoNonLoTocca) {
    PrgConf.Impostazioni.DisabilitaControlloLimiti = false;
    TUiScriptata ui;
    TMaskObj& primo = Aggiungi(TIPO_INPUT_INT_0_MAX, S("primo"));
    TMaskObj& secondo = Aggiungi(TIPO_INPUT_STRINGA, S("secondo"));
    int ingressiSecondo = 0, usciteSecondo = 0, uscitePrimo = 0;
    secondo.OnEnter = [&ingressiSecondo](TMaskObj&) { ++ingressiSecondo; };
    secondo.OnExit = [&usciteSecondo](TMaskObj&) { ++usciteSecondo; };
    primo.OnExit = [&uscitePrimo](TMaskObj&) { ++uscitePrimo; };
    Mostra();
    auto* a = Controllo<QLineEdit>(S("primo"));
    auto* b = Controllo<QLineEdit>(S("secondo"));
    Entra(a);
    QTest::keyClicks(a, S("-7"));
    // The user clicks into the next field; the check sends the focus back.
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(ui->Richieste.size(), 1u);
    EXPECT_EQ(ui->Richieste[0].Richiesta.Testo, S("Valore fuori dai limiti.\r\nMin: 0\r\nMax: 99999"));
    EXPECT_TRUE(a->hasFocus());
    EXPECT_EQ(uscitePrimo, 0);
    EXPECT_EQ(ingressiSecondo, 0);
    EXPECT_EQ(usciteSecondo, 0);
    // The value out of range is already stored in the field, so code reading it before the
    // correction sees -7.
    EXPECT_EQ(primo.AsInteger(), -7);
}
