// What the user sees from the code checks: one error message per failure,
// with its caption, and nothing when the check is silent or passes.

#include "framework/LibPrgConf.h"
#include "taxpayers/LibCreaCodFisc.h"

#include "support/ScriptedUiPort.h"
#include "support/StampaQt.h"

#include <gtest/gtest.h>

namespace {

QString S(const char* s) {
    return QString::fromUtf8(s);
}

// Captions of some messages come from the program's title, which lives in the global PrgConf. The
// fixture gives it a known value, so that "Dichiarazione IVA - 2025" can be told from the fixed
// caption "Attenzione", and puts the old title back for the tests that follow.
class MessaggiCodiceFiscale : public ::testing::Test {
protected:
    void SetUp() override {
        m_titolo = PrgConf.AppInfo.Titolo;
        PrgConf.AppInfo.Titolo = S("Dichiarazione IVA - 2025");
    }
    void TearDown() override { PrgConf.AppInfo.Titolo = m_titolo; }

    // The one message shown, checked as an error message.
    static void VerificaUnicoErrore(TScriptedUiPort& port, const QString& caption, const QStringList& righe) {
        // An ASSERT, because front() below has no meaning on an empty list. It only leaves this
        // helper: the calling test goes on with its next case.
        ASSERT_EQ(port.Richieste.size(), 1u);
        const TRichiestaUi& r = port.Richieste.front().Richiesta;
        EXPECT_EQ(r.Tipo, TTipoRichiesta::Messaggio);
        EXPECT_EQ(r.Icona, tmErrore);
        EXPECT_EQ(r.Heading, S("Errore"));
        EXPECT_EQ(r.Caption, caption);
        // The lines of a message reach the user as one text joined by CR LF, so the case with two
        // lines expects "Codice fiscale errato: Omocodice non valido.\r\nCarattere: K".
        EXPECT_EQ(r.Testo, righe.join(S("\r\n")));
    }

private:
    QString m_titolo;
};

} // namespace

TEST_F(MessaggiCodiceFiscale, ControllaCodiceFiscaleMostraIlMotivo) {
    struct Caso {
        const char* codice;
        const char* caption;
        QStringList righe;
    };
    // Length and content choose the message: 16 characters with a wrong final letter (T where S is
    // right), 16 with a K where a digit belongs, 14 characters, and 11 characters, which are
    // judged as a Partita IVA.
    const Caso casi[] = {
        {"RSSMRA85T10A562T", "Attenzione", {S("Codice fiscale errato.")}},
        {"RSSMRA85T10AK62S",
         "Attenzione",
         {S("Codice fiscale errato: Omocodice non valido."), S("Carattere: K")}},
        {"RSSMRA85T10A56", "Attenzione", {S("Controllo codice fiscale: lunghezza errata")}},
        {"A6363391001", "Attenzione", {S("Partita IVA: errata")}},
    };
    for (const Caso& c : casi) {
        // A new scripted UI for each case, since the check wants exactly one request and would
        // otherwise count those of the earlier cases.
        TUiScriptata ui;
        EXPECT_FALSE(ControllaCodiceFiscale(S(c.codice), {}, {}, false)) << c.codice;
        VerificaUnicoErrore(ui.Port(), S(c.caption), c.righe);
    }
}

TEST_F(MessaggiCodiceFiscale, SilenziosoOValidoNonMostraNulla) {
    // One UI serves all the calls, so a message from any of them is caught by the single check at
    // the end.
    TUiScriptata ui;
    // The final true asks for silence: this code fails with a message in the test above, and here
    // must fail without one. The next one has 00 as its day.
    EXPECT_FALSE(ControllaCodiceFiscale(S("RSSMRA85T10A562T"), {}, {}, true));
    EXPECT_FALSE(ControllaCodiceFiscale(S("RSSMRA85T00A562S"), {}, {}, true));
    EXPECT_FALSE(ControllaPartitaIva(S("0636339100"), true));
    EXPECT_TRUE(ControllaCodiceFiscale(S("RSSMRA85T10A562S"), S("ROSSI"), S("MARIO"), false));
    EXPECT_TRUE(ControllaCodiceFiscale(S("#X"), {}, {}, false));
    EXPECT_TRUE(ControllaPartitaIva(S("06363391001"), false));
    // An empty Partita IVA passes, whereas EstraiDatiCodiceFiscale refuses an empty code.
    EXPECT_TRUE(ControllaPartitaIva(QString(), false));
    EXPECT_TRUE(ui->Richieste.empty());
}

TEST_F(MessaggiCodiceFiscale, LunghezzaPartitaIvaColTitoloDelProgramma) {
    TUiScriptata ui;
    EXPECT_FALSE(ControllaPartitaIva(S("0636339100"), false));
    VerificaUnicoErrore(ui.Port(), S("Dichiarazione IVA - 2025"),
                        {S("Errore lunghezza (Partita Iva = 11 caratteri)")});
}

TEST_F(MessaggiCodiceFiscale, EstraiDatiMostraSempre) {
    {
        TUiScriptata ui;
        // The date handed in is compared with the code: 86 here against the 85 in the code, hence
        // the error on the year.
        QString data = S("05/03/86"), sesso, cat;
        EXPECT_FALSE(EstraiDatiCodiceFiscale(S("BNCFNC85C45H501H"), {}, {}, data, sesso, cat));
        VerificaUnicoErrore(ui.Port(), S("Attenzione"), {S("Controllo codice fiscale: anno nascita errato")});
    }
    {
        TUiScriptata ui;
        QString data, sesso, cat;
        EXPECT_FALSE(EstraiDatiCodiceFiscale(S("RSSMRA85T1"), {}, {}, data, sesso, cat));
        VerificaUnicoErrore(ui.Port(), S("Dichiarazione IVA - 2025"),
                            {S("Errore lunghezza (Codice fiscale / Partita Iva)")});
    }
    {
        // An empty code fails without a word; a right one passes without one.
        TUiScriptata ui;
        QString data, sesso, cat;
        EXPECT_FALSE(EstraiDatiCodiceFiscale(QString(), {}, {}, data, sesso, cat));
        EXPECT_TRUE(
            EstraiDatiCodiceFiscale(S("BNCFNC85C45H501H"), S("BIANCHI"), S("FRANCESCA"), data, sesso, cat));
        // The empty date, sex and place are filled from the code: 85 gives 1985, C is March, and
        // 45 is day 5 plus the 40 added for women, hence also "F".
        EXPECT_EQ(data, S("05/03/1985"));
        EXPECT_EQ(sesso, S("F"));
        EXPECT_EQ(cat, S("H501"));
        EXPECT_TRUE(ui->Richieste.empty());
    }
}
