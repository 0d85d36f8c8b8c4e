// Entering and leaving a field, and the key and paste filters, on the value
// model alone: the check dialogs go to a scripted port.

#include "masks/LibMaskObj.h"

#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"

#include "CampiProva.h"
#include "support/ScriptedUiPort.h"
#include "support/StampaQt.h"

#include <QDate>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString S(const char* s) {
    return QString::fromUtf8(s);
}

// Records what the field asks of its control.
class TVistaFinta : public TMaskObjVista {
public:
    void AggiornaDaCampo() override { ++Aggiornamenti; }
    void RiprendiFuoco() override { ++FuocoRipreso; }
    void ApriPopup() override { ++PopupAperti; }
    // Answers as a control with one edit button whose shortcut is F5. The command-key test relies
    // on both answers: true for F5 stops the key there, false for another key lets the field raise
    // OnKeyDown.
    bool CliccaEditButton(int tasto) override { return tasto == Qt::Key_F5; }
    void CampoLiberato() override {}
    int Aggiornamenti = 0;
    int FuocoRipreso = 0;
    int PopupAperti = 0;
};

// Stands in for a lookup table held in memory. The field takes ownership of it through a
// unique_ptr, so a table serves one field and is built again for the next.
class TTabellaFinta : public TTabellaDiControllo {
public:
    explicit TTabellaFinta(QStringList valori) : m_valori(std::move(valori)) {}
    // Compares whole values and ignores case, so "bb" matches an entry "BB" whether or not the
    // field has already put the typed letters in upper case; "cc" matches neither AA nor BB.
    bool Contiene(const QString& valore) const override {
        return m_valori.contains(valore, Qt::CaseInsensitive);
    }

private:
    QStringList m_valori;
};

// Gives the tests a field whose type is the one thing they must choose. A test that depends on the
// column's length passes its own, as the tax code test does with 16.
std::unique_ptr<TMaskObj> Campo(int tipo, int lenCampo = 20, int shortView = 0) {
    return CampoProva(tipo, lenCampo, shortView);
}

// The message for an unreadable date quotes the current day as its example, so the expected text
// has to be worked out at run time and cannot be a constant.
QString Oggi() {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
}

// One row of the exit table. Righe decides which outcome is expected: when it is empty the exit
// must complete and MostratoDopo is compared, otherwise its lines make up the expected message and
// MostratoDopo is not read.
struct TCasoUscita {
    int Tipo;
    // Null and empty differ here: the tests skip the typing step on isNull(), which leaves in
    // place a value that Prepara wrote through SetAsString.
    QString Digitato;                 // null: nothing typed
    QStringList Righe;                // the check's lines; empty: the exit passes
    QString MostratoDopo = QString(); // the control's text after a passing exit
    // Runs on the new field before the typing, so that limits, lookup table or a value set by the
    // program are in place when the exit check reads them.
    std::function<void(TMaskObj&)> Prepara = nullptr;
};

// PrgConf is global and outlives a test. The fixture saves the limits flag and puts it back, so a
// test may set it freely without changing the outcome of those that run after it.
class UscitaCampo : public ::testing::Test {
protected:
    void SetUp() override { m_disabilita = PrgConf.Impostazioni.DisabilitaControlloLimiti; }
    void TearDown() override { PrgConf.Impostazioni.DisabilitaControlloLimiti = m_disabilita; }

    // Two tests share these rows: one runs the whole table with the limits flag off, the other
    // takes the refused rows with the flag on. The expected lines are the same in both, because
    // the flag changes the kind of dialog and not its text.
    static std::vector<TCasoUscita> Casi() {
        // Read once so that both forms in the example line come from the same day, such as
        // "18/05/2025 - 18052025". The second form is made on a copy, since remove() changes the
        // string it is called on.
        const QString oggi = Oggi();
        // A typed zero passes even when it lies outside the limits: 0 completes with 10..20 on
        // type 2 and with 5..6 on type 10, while 5 and 7 are refused under the same limits.
        // Two-digit years are widened to four: 25 gives 2025, while 85 and 99 give 1985 and 1999.
        return {
            {2, S("-5"), {S("Valore fuori dai limiti."), S("Min: 0,00"), S("Max: 9.999.999.999,00")}},
            {2, S("0"), {}, S(""), [](TMaskObj& c) { c.SetFloatRange(10, 20); }},
            {3,
             S("5"),
             {S("Valore fuori dai limiti."), S("Min: 10,00"), S("Max: 20,00")},
             S(""),
             [](TMaskObj& c) { c.SetFloatRange(10, 20); }},
            {4, S("1234"), {}, S("1.234,00")},
            // A text that is no number is refused with its reason, not emptied.
            {2,
             S("12abc"),
             {S("Valore non numerico: \"12ABC\""),
              S("Il campo accetta solo cifre, il segno meno e la virgola dei decimali.")}},
            {9,
             S("12,5"),
             {S("Valore non numerico: \"12,5\""),
              S("Il campo accetta solo cifre, il segno meno e la virgola dei decimali.")}},
            {2, S("1234,567"), {}, S("1.234,57")},
            {7,
             S("3225"),
             {S("Formato data non valido"), S("Es.: "), oggi + S(" - ") + QString(oggi).remove(u'/')}},
            {7, S("180525"), {}, S("18/05/2025")},
            // Day and month of one digit, a year of two: read, not refused.
            {7, S("5/3/85"), {}, S("05/03/1985")},
            {7, S("5/3/2025"), {}, S("05/03/2025")},
            // A date in the right form that no calendar has is called so.
            {7, S("31/04/2025"), {S("La data 31/04/2025 non esiste."), S("Il mese 04/2025 ha 30 giorni.")}},
            {7, S("29/2/2025"), {S("La data 29/02/2025 non esiste."), S("Il mese 02/2025 ha 28 giorni.")}},
            {7, S("01/13/2025"), {S("La data 01/13/2025 non esiste."), S("Il mese va da 01 a 12.")}},
            {7, S("180599"), {}, S("18/05/1999")},
            {7, S(""), {}, S("")},
            {7, S("01011899"), {S("Data fuori dai limiti."), S("Min: 01/01/1900"), S("Max: 31/12/2099")}},
            {50, S("01012100"), {S("Data fuori dai limiti."), S("Min: 01/01/1900"), S("Max: 31/12/2099")}},
            {9, S("-1"), {S("Valore fuori dai limiti."), S("Min: 0"), S("Max: 99999")}},
            {10, S("99999999999"), {S("Valore fuori dai limiti."), S("Min: -99999"), S("Max: 99999")}},
            {3,
             S("99999999999"),
             {S("Valore fuori dai limiti."), S("Min: -9.999.999.999,00"), S("Max: 9.999.999.999,00")}},
            {10, S("0"), {}, S(""), [](TMaskObj& c) { c.SetIntRange(5, 6); }},
            {10,
             S("7"),
             {S("Valore fuori dai limiti."), S("Min: 5"), S("Max: 6")},
             S(""),
             [](TMaskObj& c) { c.SetIntRange(5, 6); }},
            // The list comparison is exact: a value differing in case is not in it.
            // Typed letters are upper case: a lower-case value comes from the program.
            // The message names the values the list takes.
            {13,
             QString(),
             {S("Valore non presente nella lista."), S("Valori ammessi: M, F")},
             S(""),
             [](TMaskObj& c) { c.SetAsString(S("m")); }},
            {13, S("M"), {}, S("M")},
            {15,
             S("13"),
             {S("Valore non presente nella lista."),
              S("Valori ammessi: 01, 02, 03, 04, 05, 06, 07, 08, 09, 10, 11, 12")}},
            {15, S("7"), {}, S("07")},
            {23, S("X"), {}, S("X")}, // an empty list checks nothing
            {19, S("3105"), {}, S("3105")},
            {19, S("3102"), {S("Formato data non valido"), S("Esempio: 1805")}},
            {20, S("102010"), {}, S("102010")},
            {20, S("132010"), {S("Formato data non valido"), S("Es.: 102010")}},
            {1,
             S("cc"),
             {S("Valore non presente in tabella")},
             S(""),
             [](TMaskObj& c) {
                 // The table is made inside the lambda because std::function needs a copyable
                 // callable, which a captured unique_ptr would prevent. It also gives a new table
                 // to each field, as the field keeps the one it receives.
                 c.SetTabellaDiControllo(std::make_unique<TTabellaFinta>(QStringList{S("AA"), S("BB")}));
             }},
            {1,
             S("bb"),
             {},
             S("BB"),
             [](TMaskObj& c) {
                 // Same table as in the refused row, with a value that is in it: "bb" passes and
                 // the control then shows "BB".
                 c.SetTabellaDiControllo(std::make_unique<TTabellaFinta>(QStringList{S("AA"), S("BB")}));
             }},
        };
    }

private:
    // The flag as it was before the test, held from SetUp to TearDown.
    bool m_disabilita = false;
};

} // namespace

// With the flag off a refusal leaves no way round: the dialog is a plain message, the result is
// Correggi, OnExit is not raised and the view is asked once to take the focus back. A passing row
// must show no dialog and raise OnExit once.
TEST_F(UscitaCampo, ConIControlliAttiviOgniErroreRiportaNelCampo) {
    PrgConf.Impostazioni.DisabilitaControlloLimiti = false;
    for (const TCasoUscita& k : Casi()) {
        // Names the row in a failure report, since the same assertions run for the whole table and
        // their line alone would not tell which row failed.
        SCOPED_TRACE(QStringLiteral("tipo %1, \"%2\"").arg(k.Tipo).arg(k.Digitato).toStdString());
        TUiScriptata ui;
        // A new field per row keeps limits, lookup table and value of one row from reaching the
        // next.
        auto c = Campo(k.Tipo);
        if (k.Prepara) k.Prepara(*c);
        TVistaFinta vista;
        // The view is a local declared after the field, so it is destroyed first. That is why the
        // loop body ends by detaching it with SetVista(nullptr): the field must not be left
        // holding a pointer to a dead view.
        c->SetVista(&vista);
        int uscite = 0;
        c->OnExit = [&uscite](TMaskObj&) { ++uscite; };
        c->HandleOnEnter();
        // Typing comes after HandleOnEnter, as it does for a user: entering rewrites the control's
        // text in its plain form, and the typed text then replaces it.
        if (!k.Digitato.isNull()) c->ImpostaTestoDigitato(k.Digitato);
        const TEsitoUscita esito = c->HandleOnExit();
        // The flag that marks an exit in progress must be down again after a refusal as well as
        // after a completed exit.
        EXPECT_FALSE(c->InOnExit());
        if (k.Righe.isEmpty()) {
            EXPECT_EQ(esito, TEsitoUscita::Completata);
            EXPECT_TRUE(ui->Richieste.empty());
            EXPECT_EQ(c->TestoControllo(), k.MostratoDopo);
            EXPECT_EQ(uscite, 1);
            EXPECT_EQ(vista.FuocoRipreso, 0);
        } else {
            EXPECT_EQ(esito, TEsitoUscita::Correggi);
            // Must be a fatal assertion: front() on an empty container is undefined, so the test
            // has to stop here if no dialog was asked for.
            ASSERT_EQ(ui->Richieste.size(), 1u);
            const TRichiestaUi& r = ui->Richieste.front().Richiesta;
            // Only shown: no choice is offered.
            EXPECT_EQ(r.Tipo, TTipoRichiesta::Messaggio);
            EXPECT_EQ(r.Icona, tmAttenzione);
            // Compares the whole text, so the order of the lines and the CR LF between them count
            // too, not just the presence of the limits.
            EXPECT_EQ(r.Testo, k.Righe.join(S("\r\n")));
            EXPECT_EQ(uscite, 0);
            EXPECT_EQ(vista.FuocoRipreso, 1);
        }
        c->SetVista(nullptr);
    }
}

// The limits message names the box by its description and shows the limits
// as the box shows amounts: whole euros in a box of whole euros.
TEST_F(UscitaCampo, FuoriLimitiNominaIlCampoEMostraILimitiComeIlCampo) {
    PrgConf.Impostazioni.DisabilitaControlloLimiti = false;
    struct Caso {
        int Tipo;
        int ShortView;
        const char* Descrizione;
        const char* Digitato;
        QStringList Righe;
    } casi[] = {
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC,
         0,
         "VE1 Imponibile",
         "-5",
         {S("Valore fuori dai limiti."), S("Campo: VE1 Imponibile"), S("Min: 0"), S("Max: 9.999.999.999")}},
        {TIPO_INPUT_DOUBLE_0_MAX_ARR,
         1,
         "VL9 Credito",
         "-5",
         {S("Valore fuori dai limiti."), S("Campo: VL9 Credito"), S("Min: 0"), S("Max: 9999999999")}},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR,
         0,
         "",
         "-5",
         {S("Valore fuori dai limiti."), S("Min: 0,00"), S("Max: 9.999.999.999,00")}},
        {TIPO_INPUT_INT_0_MAX,
         0,
         "Numero dipendenti",
         "-1",
         {S("Valore fuori dai limiti."), S("Campo: Numero dipendenti"), S("Min: 0"), S("Max: 99999")}},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(k.Descrizione);
        TUiScriptata ui;
        // The field is built from its data record here, without the Campo helper, because the
        // helper has no parameter for the description that the message must quote.
        TResInfoData d;
        d.NomeCampo = S("campo");
        d.TipoInput = k.Tipo;
        d.LenCampo = 20;
        d.ShortView = k.ShortView;
        d.IdMask = 1;
        d.Descrizione = QString::fromUtf8(k.Descrizione);
        auto c = TMaskObj::CreaMaskObj(d);
        // Creation takes two steps: CreaMaskObj makes the object from the record, then
        // CreateControl readies it. The range, view and text calls come after the second step.
        c->CreateControl();
        TVistaFinta vista;
        c->SetVista(&vista);
        c->HandleOnEnter();
        c->ImpostaTestoDigitato(QString::fromLatin1(k.Digitato));
        EXPECT_EQ(c->HandleOnExit(), TEsitoUscita::Correggi);
        ASSERT_EQ(ui->Richieste.size(), 1u);
        EXPECT_EQ(ui->Richieste.front().Richiesta.Testo, k.Righe.join(S("\r\n")));
        c->SetVista(nullptr);
    }
}

// With the flag on the same refusals become a question with two buttons. "Continua" completes the
// exit and raises OnExit; "Correggi" gives the same result as a refusal with the flag off.
TEST_F(UscitaCampo, ConIControlliDisattivabiliSiSceglie) {
    PrgConf.Impostazioni.DisabilitaControlloLimiti = true;
    for (const TCasoUscita& k : Casi()) {
        // A passing row asks nothing, so there would be no dialog to take the scripted answer.
        if (k.Righe.isEmpty()) continue;
        // The numbers are positions in the button list, checked further down: 0 is "Continua" and
        // 1 is "Correggi".
        for (int risposta : {0, 1}) {
            SCOPED_TRACE(QStringLiteral("tipo %1, \"%2\", risposta %3")
                             .arg(k.Tipo)
                             .arg(k.Digitato)
                             .arg(risposta)
                             .toStdString());
            TUiScriptata ui;
            // The answer has to be scripted before HandleOnExit, because the question is asked and
            // answered inside that call.
            ui->PremiBottone(risposta);
            auto c = Campo(k.Tipo);
            if (k.Prepara) k.Prepara(*c);
            TVistaFinta vista;
            c->SetVista(&vista);
            int uscite = 0;
            c->OnExit = [&uscite](TMaskObj&) { ++uscite; };
            if (!k.Digitato.isNull()) c->ImpostaTestoDigitato(k.Digitato);
            // HandleOnEnter is left out on purpose of this path: the exit check gives the same
            // messages for a field that was never entered.
            const TEsitoUscita esito = c->HandleOnExit();
            ASSERT_EQ(ui->Richieste.size(), 1u);
            const TRichiestaUi& r = ui->Richieste.front().Richiesta;
            EXPECT_EQ(r.Tipo, TTipoRichiesta::Domanda);
            EXPECT_EQ(r.Testo, k.Righe.join(S("\r\n")));
            // Fatal, because the next two lines index the buttons and would read past the end of a
            // shorter list.
            ASSERT_EQ(r.Bottoni.size(), 2u);
            EXPECT_EQ(r.Bottoni[0].Caption, S("Continua"));
            EXPECT_EQ(r.Bottoni[1].Caption, S("Correggi"));
            if (risposta == 0) {
                // "Continua": the value stays as typed and the exit goes on.
                EXPECT_EQ(esito, TEsitoUscita::Completata);
                EXPECT_EQ(uscite, 1);
                EXPECT_EQ(vista.FuocoRipreso, 0);
            } else {
                EXPECT_EQ(esito, TEsitoUscita::Correggi);
                EXPECT_EQ(uscite, 0);
                EXPECT_EQ(vista.FuocoRipreso, 1);
            }
            c->SetVista(nullptr);
        }
    }
}

// An amount wider than the filing file's sixteen characters (sign included)
// is refused on leaving the field, naming it, whatever the limits setting
// allows: no choice is offered and the typed text stays to be corrected.
TEST_F(UscitaCampo, UnImportoPiuLargoDelFileTelematicoSiRifiutaNelCampo) {
    struct TCaso {
        int Tipo;
        const char* Digitato;
        bool Rifiutato;
    };
    // The limit counts characters of the amount in whole euros, sign included. Sixteen digits
    // pass, and so do "1234567890123456,49", whose cents do not count, and "-123456789012345",
    // fifteen digits plus the sign. "-1234567890123456" makes seventeen and is refused. Grouping
    // dots are not counted either. The twenty nines become 1e20 as a double, exactly the upper
    // limit set below, so they reach this check because a value equal to the limit is within it.
    const TCaso casi[] = {
        {TIPO_INPUT_DOUBLE_0_MAX_ARR, "12345678901234567", true},
        {TIPO_INPUT_DOUBLE_0_MAX_ARR, "1234567890123456", false},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "12.345.678.901.234.567", true},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "1234567890123456,49", false},
        {TIPO_INPUT_DOUBLE_MIN_MAX_ARR, "-1234567890123456", true},
        {TIPO_INPUT_DOUBLE_MIN_MAX_ARR, "-123456789012345", false},
        {TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR, "99999999999999999999", true},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC, "12345678901234567", true},
        {TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC, "-1234567890123456", true},
    };
    // Both settings expect the same outcome, which is what shows that the flag has no say in this
    // check.
    for (const bool disattivabili : {false, true}) {
        PrgConf.Impostazioni.DisabilitaControlloLimiti = disattivabili;
        for (const TCaso& k : casi) {
            SCOPED_TRACE(QStringLiteral("tipo %1, \"%2\", controlli disattivabili %3")
                             .arg(k.Tipo)
                             .arg(QLatin1String(k.Digitato))
                             .arg(disattivabili)
                             .toStdString());
            TUiScriptata ui;
            TResInfoData d;
            d.NomeCampo = S("x2");
            d.Descrizione = S("VX2 IVA a credito");
            d.TipoInput = k.Tipo;
            d.IdMask = 103;
            auto c = TMaskObj::CreaMaskObj(d);
            c->CreateControl();
            // Limits wide enough to let every amount reach the check.
            c->SetFloatRange(-1e20, 1e20);
            TVistaFinta vista;
            c->SetVista(&vista);
            int uscite = 0;
            c->OnExit = [&uscite](TMaskObj&) { ++uscite; };
            c->HandleOnEnter();
            c->ImpostaTestoDigitato(S(k.Digitato));
            const TEsitoUscita esito = c->HandleOnExit();
            if (!k.Rifiutato) {
                EXPECT_EQ(esito, TEsitoUscita::Completata);
                EXPECT_TRUE(ui->Richieste.empty());
                EXPECT_EQ(uscite, 1);
            } else {
                EXPECT_EQ(esito, TEsitoUscita::Correggi);
                ASSERT_EQ(ui->Richieste.size(), 1u);
                const TRichiestaUi& r = ui->Richieste.front().Richiesta;
                EXPECT_EQ(r.Tipo, TTipoRichiesta::Messaggio);
                // An error icon, where the limits message uses the warning one: the two refusals
                // can be told apart by icon as well as by text.
                EXPECT_EQ(r.Icona, tmErrore);
                // The amount is quoted as it was typed, grouping dots included, and not as the
                // field would format it.
                EXPECT_EQ(r.Testo, S("Importo troppo grande nel campo \"VX2 IVA a credito\": ") +
                                       S(k.Digitato) +
                                       S("\r\nUn importo ha al massimo 16 cifre in euro (15 se negativo)."));
                EXPECT_EQ(uscite, 0);
                EXPECT_EQ(vista.FuocoRipreso, 1);
                // Nothing typed is lost.
                EXPECT_EQ(c->TestoControllo(), S(k.Digitato));
            }
            c->SetVista(nullptr);
        }
    }
    // A field without a description is named by its column.
    TUiScriptata ui;
    // This field keeps its default limits, which the amount also exceeds, and the flag is still on
    // from the last pass of the loop. The dialog must nevertheless be the one about the width. No
    // view is attached, so a refusal must also work without one.
    auto c = Campo(TIPO_INPUT_DOUBLE_0_MAX_ARR);
    c->ImpostaTestoDigitato(S("12345678901234567"));
    EXPECT_EQ(c->HandleOnExit(), TEsitoUscita::Correggi);
    ASSERT_EQ(ui->Richieste.size(), 1u);
    EXPECT_TRUE(
        ui->Richieste.front().Richiesta.Testo.startsWith(S("Importo troppo grande nel campo \"campo\"")));
}

// Closing the question without pressing a button counts as "Correggi", so a value outside the
// limits is not accepted by dismissing the dialog. Here -1 is below the minimum of 0.
TEST_F(UscitaCampo, ChiusoSenzaRispostaSiCorregge) {
    PrgConf.Impostazioni.DisabilitaControlloLimiti = true;
    TUiScriptata ui;
    ui->ChiudiSenzaScelta();
    auto c = Campo(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR);
    c->ImpostaTestoDigitato(S("-1"));
    EXPECT_EQ(c->HandleOnExit(), TEsitoUscita::Correggi);
}

// A tax code that fails its check is reported with an error, yet the exit completes and the value
// stays. This differs from the limits and list checks, which hold the user in the field.
TEST_F(UscitaCampo, CodiceFiscaleControllatoMaTenuto) {
    TUiScriptata ui;
    auto c = Campo(TIPO_INPUT_CODICI_ANAGRAFICA_UNICA, 16);
    c->ImpostaTestoDigitato(S("ABC"));
    EXPECT_EQ(c->HandleOnExit(), TEsitoUscita::Completata);
    ASSERT_EQ(ui->Richieste.size(), 1u);
    EXPECT_EQ(ui->Richieste.front().Richiesta.Icona, tmErrore);
    EXPECT_EQ(c->AsString(), S("ABC"));
}

// Grouping and decimals are taken off on entering and put back on leaving: 1.234,00 becomes 1234
// and then 1.234,00 again, even when nothing is typed in between.
TEST_F(UscitaCampo, IngressoMostraIlNumeroSemplice) {
    TUiScriptata ui;
    auto importo = Campo(TIPO_INPUT_DOUBLE_0_MAX_ARR);
    importo->SetAsString(S("1234"));
    EXPECT_EQ(importo->TestoControllo(), S("1.234,00"));
    importo->HandleOnEnter();
    EXPECT_EQ(importo->TestoControllo(), S("1234"));
    EXPECT_EQ(importo->HandleOnExit(), TEsitoUscita::Completata);
    EXPECT_EQ(importo->TestoControllo(), S("1.234,00"));

    auto negativo = Campo(TIPO_INPUT_INT_MIN_MAX);
    negativo->SetAsInteger(-3);
    negativo->HandleOnEnter();
    // An invalid QColor means the normal text colour. A negative number loses its red while it is
    // being edited and gets it back on leaving.
    EXPECT_FALSE(negativo->ColoreTesto().isValid());
    EXPECT_EQ(negativo->TestoControllo(), S("-3"));
    negativo->HandleOnExit();
    EXPECT_EQ(negativo->ColoreTesto(), QColor(255, 0, 0));
}

// HandleOnKeyPress returns the character to enter, or a null QChar when there is nothing to enter.
// Backspace and Enter arrive as the characters \b and \r, so a digit filter has to let them
// through or those keys would stop working.
TEST(TastiCampo, FiltriPerTipo) {
    struct Caso {
        int Tipo;
        QString Ammessi;
        QString Rifiutati;
    };
    const Caso casi[] = {
        {TIPO_INPUT_DATA, S("0123456789/\b\r"), S("a-.,x ")},
        {TIPO_INPUT_DATA_DAY, S("09/"), S("a")},
        {TIPO_INPUT_DATA_AAAA_MM_GG, S("09/"), S("-")},
        {TIPO_INPUT_STRINGA_NUMERICA, S("0123456789\b\r"), S("/a,.-")},
        {TIPO_INPUT_GG_MM, S("09"), S("/")},
        {TIPO_INPUT_MM_AAAA, S("09"), S("a")},
        {TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA, S("09"), S("aI")},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC, S("09-+."), S(",abc ")},
        {TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC, S("09-"), S(",x")},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, S("09,.-\b\r"), S("abc/ ")},
        {TIPO_INPUT_DOUBLE_MIN_MAX_ARR, S("09,.-"), S("eE")},
        {TIPO_INPUT_DECIMAL_0_100, S("09,%"), S("a")},
        {TIPO_INPUT_INT_0_MAX, S("09-+"), S(",.a")},
        {TIPO_INPUT_STRINGA, S("aZ9,/ "), S("")},
    };
    for (const Caso& k : casi) {
        auto c = Campo(k.Tipo);
        int tasti = 0;
        c->OnKeyPress = [&tasti](TMaskObj&, QChar&) { ++tasti; };
        for (QChar ch : k.Ammessi)
            EXPECT_FALSE(c->HandleOnKeyPress(ch).isNull()) << k.Tipo << " " << int(ch.unicode());
        for (QChar ch : k.Rifiutati)
            EXPECT_TRUE(c->HandleOnKeyPress(ch).isNull()) << k.Tipo << " " << int(ch.unicode());
        // A rejected key still raises the event, with nothing to enter.
        EXPECT_EQ(tasti, k.Ammessi.size() + k.Rifiutati.size()) << k.Tipo;
        // Escape is consumed everywhere and raises nothing.
        EXPECT_TRUE(c->HandleOnKeyPress(QChar(27)).isNull());
        // The same total as before Escape, which shows that the key did not reach OnKeyPress.
        EXPECT_EQ(tasti, k.Ammessi.size() + k.Rifiutati.size()) << k.Tipo;
        // Characters beyond code 255 never enter a filtered field.
        if (k.Tipo != TIPO_INPUT_STRINGA) {
            // 0x20AC is the euro sign. It is tried after the totals have been compared, so its own
            // event does not upset them.
            EXPECT_TRUE(c->HandleOnKeyPress(QChar(0x20AC)).isNull()) << k.Tipo;
        }
    }
    // Letters are entered in upper case.
    EXPECT_EQ(Campo(TIPO_INPUT_STRINGA)->HandleOnKeyPress(u'a'), QChar(u'A'));
}

// Pasted text follows rules of its own by type. A date drops the characters it cannot hold, so
// 18-05-2025 becomes 18052025, while a numeric code refuses the whole text: "12a" does not leave
// "12". An amount without decimals is read as a number and rounded, so 1.234,56 gives 1235 and not
// 123456.
TEST(TastiCampo, IncollatoFiltrato) {
    struct Caso {
        int Tipo;
        QString Incollato;
        QString Risultato;
        bool EventoCambio;
    };
    const Caso casi[] = {
        {TIPO_INPUT_DATA, S("18-05-2025"), S("18052025"), true},
        {TIPO_INPUT_DATA, S("18/05/2025"), S("18/05/2025"), true},
        {TIPO_INPUT_DATA, S("abc"), S(""), false},
        {TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA, S("12a"), S(""), false},
        {TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA, S("0123"), S("0123"), true},
        {TIPO_INPUT_STRINGA_NUMERICA, S("1 2"), S(""), false},
        {TIPO_INPUT_GG_MM, S("3105"), S("3105"), true},
        // A pasted amount keeps its value, rounded to units.
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC, S("1.234,56"), S("1235"), true},
        {TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC, S("-1.234,49"), S("-1234"), true},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC, S("1.234"), S("1234"), true},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC, S("abc"), S(""), false},
        {TIPO_INPUT_STRINGA, S("abc"), S("ABC"), true},
    };
    for (const Caso& k : casi) {
        SCOPED_TRACE(QStringLiteral("tipo %1, \"%2\"").arg(k.Tipo).arg(k.Incollato).toStdString());
        auto c = Campo(k.Tipo);
        int cambi = 0;
        // Counts one change for the whole pasted text, however many characters it has, and none
        // when the filter leaves nothing to enter.
        c->OnChange = [&cambi](TMaskObj&) { ++cambi; };
        c->ImpostaTestoDigitato(k.Incollato);
        EXPECT_EQ(c->TestoControllo(), k.Risultato);
        EXPECT_EQ(cambi, k.EventoCambio ? 1 : 0);
    }
}

// Checks who gets a key first. F8 on a date opens the popup and F5 goes to the edit button; both
// return true and stay hidden from OnKeyDown. A key that neither takes raises the event and
// returns false.
TEST(TastiCampo, TastiDiComando) {
    TVistaFinta vista;
    auto data = Campo(TIPO_INPUT_DATA);
    data->SetVista(&vista);
    int giu = 0;
    data->OnKeyDown = [&giu](TMaskObj&, int&, Qt::KeyboardModifiers) { ++giu; };
    EXPECT_TRUE(data->HandleOnKeyDown(Qt::Key_F8, Qt::NoModifier));
    EXPECT_EQ(vista.PopupAperti, 1);
    // An edit button's shortcut clicks it.
    EXPECT_TRUE(data->HandleOnKeyDown(Qt::Key_F5, Qt::NoModifier));
    EXPECT_EQ(giu, 0);
    EXPECT_FALSE(data->HandleOnKeyDown(Qt::Key_A, Qt::NoModifier));
    EXPECT_EQ(giu, 1);
    data->SetVista(nullptr);

    auto testo = Campo(TIPO_INPUT_STRINGA);
    testo->SetVista(&vista);
    // A plain text field has no popup, so F8 is not consumed. The view is shared with the date
    // field, hence the count still at 1 from before.
    EXPECT_FALSE(testo->HandleOnKeyDown(Qt::Key_F8, Qt::NoModifier));
    EXPECT_EQ(vista.PopupAperti, 1);
    testo->SetVista(nullptr);
}

// An exception thrown by the handler must not leave HandleOnExit. It is caught, shown once as an
// exception dialog and turned into the result Errore, and the exit-in-progress flag is lowered
// again.
TEST_F(UscitaCampo, EccezioneSegnalataSottoOnExit) {
    TUiScriptata ui;
    auto c = Campo(TIPO_INPUT_STRINGA);
    c->OnExit = [](TMaskObj&) { throw Exception(S("guasto")); };
    EXPECT_EQ(c->HandleOnExit(), TEsitoUscita::Errore);
    EXPECT_FALSE(c->InOnExit());
    ASSERT_EQ(ui->Conta(TTipoRichiesta::Eccezione), 1u);
    // The name of the event may be in the main text or in the expanded one; the test accepts
    // either, so the layout of the dialog can change.
    EXPECT_TRUE(ui->Ultima(TTipoRichiesta::Eccezione).Richiesta.TestoEspanso.contains(S("OnExit")) ||
                ui->Ultima(TTipoRichiesta::Eccezione).Richiesta.Testo.contains(S("OnExit")));
}
