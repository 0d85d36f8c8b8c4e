/*
 * Runs the message, question and input calls against a scripted user interface instead of real
 * windows. A test queues the answer, makes the call, then checks both the returned result and the
 * request that reached the port, so a wrong caption and a wrong result show up separately. With no
 * answer queued, a question gets its default button. The last two tests leave the script aside:
 * they fill a request by hand, let the Qt port build a dialog from it and drive that with mouse
 * and keyboard. The configured title and the installed port are shared state that the calls read,
 * so a test that changes them affects what follows within it.
 */
#include "framework/LibGlobals.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPortQt.h"
#include "support/ScriptedUiPort.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/StampaQt.h"

#include <gtest/gtest.h>

namespace {

// googletest builds a new fixture object for each test and runs SetUp before its body. A test may
// therefore clear the title, as one below does, and the next test still starts from the same one.
class Messaggi : public ::testing::Test {
protected:
    void SetUp() override {
        AzzeraPrgConf();
        // Set after the reset, so that the title holds whatever the reset leaves behind. It is the
        // caption expected wherever a call passes an empty title.
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    }
    TUiScriptata ui;
};

// One kind of button with what it must produce. There are two captions because the calls may label
// the same kind differently: tbOk reads "&Ok" in a question and "&OK" in an input.
struct CasoBottone {
    TTipoBottone Bottone;
    const char16_t* Caption;
    const char16_t* CaptionInput;
    int Risultato;
};

class BottoniDomanda : public Messaggi, public ::testing::WithParamInterface<CasoBottone> {};

} // namespace

TEST_P(BottoniDomanda, OgniTipoHaCaptionERisultato) {
    const CasoBottone c = GetParam();
    // Positions count from zero over the buttons shown, not over the kinds passed. tbAiuto gives
    // no button, so tbSi is 0 and the kind under test is 1.
    ui->PremiBottone(1);
    EXPECT_EQ(ViewQueryMessaggio(QStringLiteral("Procedere?"), QString(), tmConferma,
                                 {tbAiuto, tbSi, c.Bottone}, tbSi),
              c.Risultato);
    const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Domanda).Richiesta;
    // An assertion that stops the test, because the next lines index the second button.
    ASSERT_EQ(r.Bottoni.size(), 2u); // help adds no button
    EXPECT_EQ(r.Bottoni[1].Caption, QString::fromUtf16(c.Caption));
    EXPECT_EQ(r.Bottoni[1].Risultato, c.Risultato);
    EXPECT_TRUE(r.CommandLink);

    QString valore = QStringLiteral("x");
    // The input call below passes a single kind, so the button under test is now at position 0.
    ui->PremiBottone(0);
    EXPECT_EQ(ViewInputMessaggio(QStringLiteral("Valore?"), QString(), valore, itEdit, {}, tmInformazione,
                                 {c.Bottone}, c.Bottone),
              c.Risultato);
    const TRichiestaUi& ri = ui->Ultima(TTipoRichiesta::Input).Richiesta;
    ASSERT_EQ(ri.Bottoni.size(), 1u);
    EXPECT_EQ(ri.Bottoni[0].Caption, QString::fromUtf16(c.CaptionInput));
    // The same kinds give command links in a question but ordinary buttons in an input.
    EXPECT_FALSE(ri.CommandLink);
}

// The results are plain numbers, so a changed constant fails here even if the code and its callers
// still agree. The tbSi row passes the same kind twice in the question, and two buttons are still
// expected: duplicates are not merged.
INSTANTIATE_TEST_SUITE_P(Tutti, BottoniDomanda,
                         ::testing::Values(CasoBottone{tbSi, u"&Si", u"&Si", 6},
                                           CasoBottone{tbNo, u"&No", u"&No", 7},
                                           CasoBottone{tbOk, u"&Ok", u"&OK", 1},
                                           CasoBottone{tbAnnulla, u"&Annulla", u"&Annulla", 2},
                                           CasoBottone{tbAbort, u"A&bort", u"A&bort", 3},
                                           CasoBottone{tbRiprova, u"&Riprova", u"&Riprova", 4},
                                           CasoBottone{tbIgnora, u"&Ignora", u"&Ignora", 5},
                                           CasoBottone{tbTutti, u"&Tutti", u"&Tutti", 12},
                                           CasoBottone{tbNoATutti, u"No a tutti", u"No a tutti", 13},
                                           CasoBottone{tbSiATutti, u"Si a tutti", u"Si a tutti", 14}));

// Fewer replacement captions than buttons are allowed. They are matched by position: the single
// "Riprova" replaces the first caption and the second button keeps "&No".
TEST_F(Messaggi, DomandaDefaultCaptionSostituiteEChiusuraSenzaScelta) {
    // Enter presses the default: the second button, "No".
    EXPECT_EQ(ViewQueryMessaggioRigheCaption({QStringLiteral("a"), QStringLiteral("b")}, QString(),
                                             tmAttenzione, {tbSi, tbNo}, tbNo, {QStringLiteral("Riprova")}),
              mrNo);
    const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Domanda).Richiesta;
    // The default travels as a position, not as a kind: tbNo is second in the list, hence 1.
    EXPECT_EQ(r.BottoneDefault, 1);
    EXPECT_EQ(r.Bottoni[0].Caption, u"Riprova");
    EXPECT_EQ(r.Bottoni[1].Caption, u"&No");
    // Lines are joined with CR LF, with none after the last line.
    EXPECT_EQ(r.Testo, u"a\r\nb");
    // The heading follows from the message type, while the caption comes from the configured title
    // because the call passed an empty one.
    EXPECT_EQ(r.Heading, u"Attenzione");
    EXPECT_EQ(r.Caption, u"Dichiarazione IVA - 2025");

    // Closing without a choice must not count as the default: tbSi is the default here, yet the
    // result is mrNone.
    ui->ChiudiSenzaScelta();
    EXPECT_EQ(ViewQueryMessaggioTesto(QStringLiteral("?"), QString(), tmConferma, {tbSi, tbNo}, tbSi),
              mrNone);
    ui->PremiBottone(7); // an identifier that is no button
    EXPECT_EQ(ViewQueryMessaggioTesto(QStringLiteral("?"), QString(), tmConferma, {tbSi, tbNo}, tbSi),
              mrNone);
    // Neither kind gives a button, so the default matches nothing and there is nothing to press.
    // The call still returns, with mrNone.
    EXPECT_EQ(ViewQueryMessaggioTesto(QStringLiteral("?"), QString(), tmConferma, {tbAiuto, tbChiudi}, tbSi),
              mrNone);
    EXPECT_TRUE(ui->Ultima(TTipoRichiesta::Domanda).Richiesta.Bottoni.empty());
}

// tbNo is at index 2 of the kinds passed but at index 1 of the two buttons shown. Passing on 2
// would point past the last button.
TEST_F(Messaggi, DefaultDopoUnBottoneSenzaFinestraResta) {
    // The help kind before the default must not move the default onto a missing button.
    EXPECT_EQ(
        ViewQueryMessaggioTesto(QStringLiteral("?"), QString(), tmConferma, {tbAiuto, tbSi, tbNo}, tbNo),
        mrNo);
    EXPECT_EQ(ui->Ultima(TTipoRichiesta::Domanda).Richiesta.BottoneDefault, 1);
}

TEST_F(Messaggi, TitoloVuotoEHeadingPerTipo) {
    PrgConf.AppInfo.Titolo.clear();
    ViewMessaggioTesto(QStringLiteral("x"), QString(), tmPersonalizzato);
    // Checked apart from the equality below, which would also hold if both sides were empty.
    EXPECT_FALSE(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Caption.isEmpty());
    EXPECT_EQ(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Caption, NomeEseguibile());
    EXPECT_TRUE(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Heading.isEmpty());
    ViewQueryMessaggioTesto(QStringLiteral("x"), QString(), tmErrore, {tbOk}, tbOk);
    // A question does not fall back on the executable's name as a message does: with no title
    // given or configured, its caption stays empty.
    EXPECT_TRUE(ui->Ultima(TTipoRichiesta::Domanda).Richiesta.Caption.isEmpty());
    EXPECT_EQ(ui->Ultima(TTipoRichiesta::Domanda).Richiesta.Heading, u"Errore");
    ViewMessaggioTesto(QStringLiteral("x"), QStringLiteral("Mio titolo"), tmInformazione);
    EXPECT_EQ(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Caption, u"Mio titolo");
    EXPECT_EQ(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Heading, u"Informazione");
}

TEST_F(Messaggi, CheckBoxEDettaglio) {
    // The argument is the state of the check box, and ViewMessaggio returns that state, not which
    // button was pressed.
    ui->PremiOk(true);
    EXPECT_TRUE(ViewMessaggio({QStringLiteral("r1"), QStringLiteral("r2")}, QString(), tmAttenzione, false,
                              QStringLiteral("piede"), QStringLiteral("Non mostrare più")));
    const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Messaggio).Richiesta;
    EXPECT_EQ(r.Testo, u"r1\r\nr2");
    EXPECT_EQ(r.Footer, u"piede");
    EXPECT_EQ(r.CheckBox, u"Non mostrare più");
    EXPECT_TRUE(r.BottoneOk);
    EXPECT_TRUE(r.Bottoni.empty());

    // No box shown: false even when the port says ticked.
    ui->PremiOk(true);
    EXPECT_FALSE(ViewMessaggioTesto(QStringLiteral("x")));

    // With the fourth argument true, pressing the button at position 0 leads to a second request,
    // the detail one. The tick given with that press is still what the call returns.
    ui->PremiBottone(0, true);
    EXPECT_TRUE(ViewMessaggio({QStringLiteral("r1"), QStringLiteral("r2")}, QString(), tmErrore, true,
                              QString(), QStringLiteral("c")));
    // A count of one also shows that the two calls above, made without asking for detail, opened
    // no such window.
    ASSERT_EQ(ui->Conta(TTipoRichiesta::Dettaglio), 1u);
    const TRichiestaUi& d = ui->Ultima(TTipoRichiesta::Dettaglio).Richiesta;
    // The detail request carries the lines as a list, where the message joins them into one text.
    EXPECT_EQ(d.Righe, (QStringList{QStringLiteral("r1"), QStringLiteral("r2")}));
    EXPECT_EQ(d.Heading, u"Errore");
    // The long-message window comes after the dialog.
    EXPECT_EQ(ui->Richieste.back().Richiesta.Tipo, TTipoRichiesta::Dettaglio);
}

// Before the start or after the end, a message goes out as a plain message box. Either condition
// is enough: the cases include not started and not ended, as well as started and ended.
TEST_F(Messaggi, PrimaDellAvvioEDopoLaFineUnMessageBox) {
    struct Caso {
        bool avviato, terminato;
        TTipoMessaggio tipo;
        uint32_t flag;
    };
    for (const Caso c : {Caso{false, false, tmAttenzione, 48}, Caso{true, true, tmErrore, 16},
                         Caso{false, false, tmInformazione, 64}, Caso{false, true, tmConferma, 32},
                         Caso{false, false, tmPersonalizzato, 0}}) {
        FrameworkAvviato = c.avviato;
        RunTerminato = c.terminato;
        // The script says ticked, but false is expected: the message box path ignores the check
        // box, and the request for detail as well.
        ui->PremiOk(true);
        EXPECT_FALSE(ViewMessaggio({QStringLiteral("a"), QStringLiteral("b")}, QString(), c.tipo, true,
                                   QString(), QStringLiteral("box")));
        const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::MessageBox).Richiesta;
        // The type's own flag is added to a fixed part: for tmAttenzione 48 + 262144 = 262192, and
        // for tmPersonalizzato, whose flag is 0, just 262144.
        EXPECT_EQ(r.FlagMessageBox, c.flag + 262144u);
        EXPECT_EQ(r.Testo, u"a\r\nb");
        EXPECT_EQ(r.Caption, u"Dichiarazione IVA - 2025");
    }
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Messaggio), 0u);
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Dettaglio), 0u);
}

// The value is passed in as the starting text and written back through the same variable. Pressing
// a button overwrites it; closing without a choice leaves it alone.
TEST_F(Messaggi, InputRestituisceIlValoreSoloConUnBottone) {
    QString valore = QStringLiteral("iniziale");
    ui->ScriviEPremi(QStringLiteral("scritto"), 1);
    EXPECT_EQ(ViewInputMessaggio(QStringLiteral("Nome?"), QString(), valore, itComboList,
                                 {QStringLiteral("a"), QStringLiteral("b")}, tmInformazione,
                                 {tbOk, tbAnnulla}, tbOk),
              mrCancel);
    EXPECT_EQ(valore, u"scritto"); // also for "Annulla": the caller decides by the result
    const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Input).Richiesta;
    // The request keeps the starting text, although the caller's variable has already been
    // overwritten.
    EXPECT_EQ(r.Valore, u"iniziale");
    EXPECT_EQ(r.TipoInput, itComboList);
    EXPECT_EQ(r.Elementi, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    ui->ChiudiSenzaScelta();
    EXPECT_EQ(ViewInputMessaggio(QStringLiteral("Nome?"), QString(), valore, itEdit, {}, tmInformazione,
                                 {tbOk}, tbOk),
              mrNone);
    EXPECT_EQ(valore, u"scritto");
}

TEST_F(Messaggi, HeadlessRispondeIlDefault) {
    // Installing a port hands back the one in place before. It must be kept, because the fixture's
    // script is put back at the end.
    auto precedente = InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    EXPECT_EQ(ViewQueryMessaggioTesto(QStringLiteral("?"), QString(), tmConferma, {tbSi, tbNo}, tbNo), mrNo);
    // tbAiuto is not among the buttons, so there is no default to answer with and the result is
    // mrNone.
    EXPECT_EQ(ViewQueryMessaggioTesto(QStringLiteral("?"), QString(), tmConferma, {tbSi, tbNo}, tbAiuto),
              mrNone);
    EXPECT_FALSE(ViewMessaggioTesto(QStringLiteral("x"), QString(), tmInformazione, false, QString(),
                                    QStringLiteral("c")));
    // EXPECT checks carry on after a failure, so this line is reached and the port is restored
    // even when one of them fails.
    InstallaUiPort(std::move(precedente));
}

// The Qt port's dialog, driven as a user drives it.
TEST_F(Messaggi, DialogoQtComandiEChiusura) {
    TRichiestaUi r;
    r.Tipo = TTipoRichiesta::Domanda;
    r.Caption = QStringLiteral("Titolo");
    r.Heading = QStringLiteral("Conferma");
    r.Icona = tmConferma;
    r.Testo = QStringLiteral("Procedere?");
    r.CommandLink = true;
    r.Bottoni = {{QStringLiteral("&Si"), mrYes}, {QStringLiteral("&No"), mrNo}};
    r.BottoneDefault = 1;
    r.CheckBox = QStringLiteral("Ricorda");

    std::unique_ptr<QDialog> d(TQtUiPort::CreaDialogo(r));
    // The object name is 100 plus the button's position: "&No" is at position 1, hence Bottone101.
    // The answer's Id below uses the same numbering.
    auto* no = d->findChild<QCommandLinkButton*>(QStringLiteral("Bottone101"));
    ASSERT_NE(no, nullptr);
    EXPECT_TRUE(no->isDefault());
    auto* cb = d->findChild<QCheckBox*>(QStringLiteral("CheckBox"));
    ASSERT_NE(cb, nullptr);
    // Must be set up before exec(), which blocks until the dialog closes; the zero timer fires
    // once its event loop runs. The box is clicked first because the button click ends the dialog.
    QTimer::singleShot(0, d.get(), [&] {
        QTest::mouseClick(cb, Qt::LeftButton);
        QTest::mouseClick(no, Qt::LeftButton);
    });
    const TRispostaUi risposta = TQtUiPort::Risposta(d.get(), d->exec());
    EXPECT_EQ(risposta.Id, 101);
    EXPECT_TRUE(risposta.CheckBox);

    std::unique_ptr<QDialog> d2(TQtUiPort::CreaDialogo(r));
    // Escape gives ID_NESSUNO and not 101, even though the request names a default button.
    QTimer::singleShot(0, d2.get(), [&] { QTest::keyClick(d2.get(), Qt::Key_Escape); });
    EXPECT_EQ(TQtUiPort::Risposta(d2.get(), d2->exec()).Id, ID_NESSUNO);
}

TEST_F(Messaggi, DialogoQtInputEEspansione) {
    TRichiestaUi r;
    r.Tipo = TTipoRichiesta::Input;
    r.Valore = QStringLiteral("abc");
    r.Bottoni = {{QStringLiteral("&OK"), mrOk}};
    r.TestoEspanso = QStringLiteral("dettagli");
    r.CaptionEspandi = QStringLiteral("Più informazioni");
    r.CaptionComprimi = QStringLiteral("Meno informazioni");
    std::unique_ptr<QDialog> d(TQtUiPort::CreaDialogo(r));
    auto* input = d->findChild<QLineEdit*>(QStringLiteral("Input"));
    auto* espandi = d->findChild<QPushButton*>(QStringLiteral("Espandi"));
    ASSERT_NE(input, nullptr);
    ASSERT_NE(espandi, nullptr);
    QTimer::singleShot(0, d.get(), [&] {
        QTest::mouseClick(espandi, Qt::LeftButton);
        // The click has expanded the text, so the button now offers the opposite action.
        EXPECT_EQ(espandi->text(), u"Meno informazioni");
        // The field starts with "abc"; without clearing it, the typed text would be added to that.
        input->clear();
        QTest::keyClicks(input, QStringLiteral("xyz"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Bottone100")), Qt::LeftButton);
    });
    // exec() returns before the field is read, and the dialog is still alive then because the
    // unique_ptr owns it.
    const TRispostaUi risposta = TQtUiPort::Risposta(d.get(), d->exec());
    EXPECT_EQ(risposta.Id, 100);
    EXPECT_EQ(risposta.Valore, u"xyz");
}
