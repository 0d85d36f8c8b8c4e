// The bridge to the companion program DuridaZE with a fake client: the
// commands and the header as they leave, the refusal codes of a send or of
// the reply message, the outcome codes of a reply, the wait window that the
// user can leave, the companion that dies while the program waits, and the
// companion that cannot be started (the system's own client included).

#include "FixtureMainForm.h"

#include "imports/zirodi/LibVezireZirOdiUI.h"
#include "imports/zirodi/LibZirOdiUIForm.h"
#include "support/FinestreProva.h"
#include "support/PiattaformaFinta.h"
#include "support/ScriptedUiPort.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// A companion that answers every command after a short while with the reply
// message's code and the reply planned by the test; silent when asked.
class TCompagnoCheRisponde : public TProgrammaCompagnoFinto {
public:
    // When false, Invia still records the send and returns the base's outcome but schedules no
    // reply, so the wait has to end some other way: the user's cancel or the companion's death.
    bool Risponde = true;
    int32_t CodiceMessaggio = 0;
    bool Vivo = true; // its process runs
    TEsitoServizio EsitoAvvio = TEsitoServizio::Ok();
    TEsitoServizio Avvia() override {
        TProgrammaCompagnoFinto::Avvia();
        return EsitoAvvio;
    }
    TEsitoServizio Invia(TIntestazioneVezire& intestazione, const TVezireIn& comando) override {
        const TEsitoServizio e = TProgrammaCompagnoFinto::Invia(intestazione, comando);
        // The header is read after the base call, since a refusal comes back in Risultato; a
        // failed or refused send gets no reply.
        if (Risponde && e.Riuscito && intestazione.Risultato == 0) {
            // Window and code are copied because the timer fires after Invia has returned, when
            // the caller's header may be gone. CodiceMessaggio is therefore fixed at the moment of
            // the send, and a test must set it before.
            const uint32_t finestra = intestazione.Finestra;
            const int32_t codice = CodiceMessaggio;
            QTimer::singleShot(50, [finestra, codice] { ConsegnaRispostaVezire(finestra, codice); });
        }
        return e;
    }
    // The test program's own file name belongs to a process that is certainly running, so it
    // stands for a live companion; with the other name CompagnoMortoDuranteLAttesa expects a
    // restart.
    QString NomeEseguibile() const override {
        return Vivo ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                    : QStringLiteral("DuridaZE.exe");
    }
};

using TCompagnoProva = TServizioFinto<TProgrammaCompagno, TCompagnoCheRisponde>;

// Picks only the message requests, in the order they were recorded; an empty result says nothing
// about requests of other kinds, which is why one test below looks at Richieste itself.
QStringList Messaggi(const TScriptedUiPort& port) {
    QStringList m;
    for (const TRichiestaRegistrata& r : port.Richieste)
        if (r.Richiesta.Tipo == TTipoRichiesta::Messaggio) m << r.Richiesta.Testo;
    return m;
}

} // namespace

// These calls send and return without waiting: with Risponde false nothing answers, yet each gives
// true. They do not start the companion either, since a single Invia is the whole record expected.
TEST(PonteCompagno, ComandiInviati) {
    TUiScriptata ui;
    TCompagnoProva compagno;
    compagno.Finto().Risponde = false;
    TZirOdiUIAnagParam perCodice;
    perCodice.TipoPersona = u'F';
    perCodice.TipoCodiceFiscale = u'1';
    perCodice.CodiceFiscale = QStringLiteral("RSSMRA80A01H501U");
    // Keeps the person types and the tax code of perCodice and adds an id: the expected record
    // then carries 57 and an empty text, so an id takes the place of the #TPER/#TCF/#CF text.
    TZirOdiUIAnagParam perId = perCodice;
    perId.IdAnagrafica = 57;
    TZirOdiUICredParam telemaco;
    telemaco.Selezione = scdcCredenziali_Conto_Telemaco;
    telemaco.Caption = QStringLiteral("Credenziali Telemaco");
    // Copies the caption too, yet the record expects BIL-2024: for this selection Identificativo
    // is sent instead of Caption.
    TZirOdiUICredParam xbrl = telemaco;
    xbrl.Selezione = scdcCredenziali_Conto_Bilancio_XBRL;
    xbrl.Identificativo = QStringLiteral("BIL-2024");
    TZirOdiUICredParam semplici = telemaco;
    semplici.Selezione = scdcCredenziali;
    TZirOdiUICredParam conto = telemaco;
    conto.Selezione = scdcCredenziali_Conto;
    struct TCaso {
        const char* Nome;
        std::function<bool()> Invio;
        QString Atteso; // the fake's record of the send
    };
    // In the record the second number is the first argument of the call (5, 6 or 8). The fifth is
    // the registry id or the code of the credential selection (100, 200, 210 or 220), and 0 when
    // there is neither.
    const TCaso casi[] = {
        {"anagrafica per codice", [&] { return ApriFormAnagrafica(5, perCodice); },
         QStringLiteral("Invia(7, 5, 10400, 1, 0, #TPER=F#TCF=1#CF=RSSMRA80A01H501U)")},
        {"anagrafica per id", [&] { return ApriFormAnagrafica(5, perId); },
         QStringLiteral("Invia(7, 5, 10400, 1, 57, )")},
        {"credenziali", [&] { return ApriFormCredenziali(6, semplici); },
         QStringLiteral("Invia(7, 6, 10700, 1, 100, Credenziali Telemaco)")},
        {"credenziali conto", [&] { return ApriFormCredenziali(6, conto); },
         QStringLiteral("Invia(7, 6, 10700, 1, 200, Credenziali Telemaco)")},
        {"credenziali telemaco", [&] { return ApriFormCredenziali(6, telemaco); },
         QStringLiteral("Invia(7, 6, 10700, 1, 210, Credenziali Telemaco)")},
        {"credenziali bilancio", [&] { return ApriFormCredenziali(6, xbrl); },
         QStringLiteral("Invia(7, 6, 10700, 1, 220, BIL-2024)")},
        {"importazione", [&] { return ApriFormImportazioneDaTelematico(8, TZirOdiUITelemParam{}); },
         QStringLiteral("Invia(7, 8, 11000, 1, 0, )")},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        compagno.Finto().Chiamate.clear();
        EXPECT_TRUE(c.Invio());
        EXPECT_EQ(compagno.Finto().Chiamate, QStringList{c.Atteso});
    }
    EXPECT_TRUE(Messaggi(ui.Port()).isEmpty());

    // A choice outside the list is refused before anything is sent.
    compagno.Finto().Chiamate.clear();
    TZirOdiUICredParam fuori = telemaco;
    fuori.Selezione = static_cast<TSelezioneCredenzialiZirOdi>(9);
    EXPECT_FALSE(ApriFormCredenziali(6, fuori));
    EXPECT_TRUE(compagno.Finto().Chiamate.isEmpty());
    EXPECT_EQ(Messaggi(ui.Port()), QStringList{QStringLiteral(
                                       "Funzione: ApriFormCredenziali\r\nParametro credenziali non valido")});
}

TEST(PonteCompagno, IntestazioneInByte) {
    const TIntestazioneVezire h{7, 0x01020304u, -2};
    // Two bytes 01 01 lead, then the fields follow with the low byte first: 7 as 07 00, 0x01020304
    // as 04 03 02 01, -2 as FE FF FF FF. The length 12 is given because the literal holds a zero
    // byte, where a plain C string would end.
    EXPECT_EQ(IntestazioneVezireInByte(h),
              QByteArray("\x01\x01\x07\x00\x04\x03\x02\x01\xFE\xFF\xFF\xFF", 12));
    EXPECT_EQ(IntestazioneVezireInByte(TIntestazioneVezire{}).toHex(),
              QByteArray("010100000000000000000000"));
}

// A code left in the header by the send makes the call return false and show one message: the
// function's name, a line break and the code's text. 77 stands for codes without a text of their
// own, which fall back to the unknown error.
TEST(PonteCompagno, InvioRifiutatoConIlSuoCodice) {
    const std::pair<int32_t, QString> codici[] = {
        {10, QStringLiteral("(SYN_UI_RST) Errore non gestito durante l’esecuzione del comando")},
        {20, QStringLiteral("(SYN_UI_RST) Comando LParam non gestito")},
        {21, QStringLiteral("(SYN_UI_RST) Versione VezireMessage obsoleta")},
        {22, QStringLiteral("(SYN_UI_RST) Versione VezireMessage più recente")},
        {30, QStringLiteral("(SYN_UI_RST) Lettura dell’oggetto VezireMessage non riuscita")},
        {31, QStringLiteral("(SYN_UI_RST) Scrittura dell’oggetto VezireMessage non riuscita")},
        {77, QStringLiteral("Vezire UI result: Errore sconosciuto")},
    };
    for (const auto& [codice, testo] : codici) {
        SCOPED_TRACE(codice);
        TUiScriptata ui;
        TCompagnoProva compagno;
        compagno.Finto().RisultatoInvio = codice;
        EXPECT_FALSE(ApriFormImportazioneDaTelematico(3, TZirOdiUITelemParam{}));
        EXPECT_EQ(Messaggi(ui.Port()),
                  QStringList{QStringLiteral("Funzione: ApriFormImportazioneDaTelematico\r\n") + testo});
        EXPECT_EQ(ui.Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Icona, tmInformazione);
    }
}

// Codes 10 to 30 also exist for a refused send, but with other texts, so the two tables must not
// be merged. An unknown code gives an empty text here, not a fallback; the case "esito
// sconosciuto" below shows it as nothing after "Esito:".
TEST(PonteCompagno, TestiDegliEsiti) {
    const std::pair<int32_t, QString> esiti[] = {
        {10, QStringLiteral("(SYN_UI_ESITO) Errore non gestito durante l’esecuzione del comando")},
        {20, QStringLiteral("(SYN_UI_ESITO) Comando VezireMessage non gestito")},
        {21, QStringLiteral("(SYN_UI_ESITO) Versione obsoleta del comando chiamante")},
        {22, QStringLiteral("(SYN_UI_ESITO) Versione più recente del comando chiamante")},
        {30, QStringLiteral("(SYN_UI_ESITO) Parametri VezireMessage non validi")},
        {40, QStringLiteral("(SYN_UI_ESITO) Lettura del file di input non riuscita")},
        {41, QStringLiteral("(SYN_UI_ESITO) Struttura del file di input non compatibile")},
        {50, QStringLiteral("(SYN_UI_ESITO) Scrittura del file di output non riuscita")},
        {99, QString()},
    };
    for (const auto& [esito, testo] : esiti)
        EXPECT_EQ(TestoEsitoVezire(esito), testo) << esito;
}

// The entry of the porting: the companion returns the folder, refuses in
// its reply message, or fails the command in its reply.
TEST(PonteCompagno, CartellaDalCompagno) {
    struct TCaso {
        const char* Nome;
        // The code delivered with the reply message; when it is not 0 the reply itself is not read
        // and Risposta has no effect.
        int32_t Messaggio;
        TVezireOut Risposta;
        bool Atteso;
        QString Cartella;
        QStringList Mostrati;
    };
    const TCaso casi[] = {
        {"riuscita",
         0,
         TVezireOut{0, 0, QStringLiteral("/tmp/porting 2024"), 0},
         true,
         QStringLiteral("/tmp/porting 2024"),
         {}},
        {"messaggio rifiutato",
         21,
         TVezireOut{},
         false,
         QString(),
         {QStringLiteral("ChiudiImportazioneDaTelematico\r\n(SYN_UI_RST) Versione VezireMessage obsoleta")}},
        {"esito sconosciuto",
         0,
         TVezireOut{99, 0, QStringLiteral("file mancante"), 0},
         false,
         QString(),
         {QStringLiteral("\r\nEsito: \r\nValore: file mancante")}},
        {"esito noto",
         0,
         TVezireOut{41, 0, QStringLiteral("x.xml"), 0},
         false,
         QString(),
         {QStringLiteral("\r\nEsito: (SYN_UI_ESITO) Struttura del file di input non compatibile\r\n"
                         "Valore: x.xml")}},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        TUiScriptata ui;
        TCompagnoProva compagno;
        compagno.Finto().CodiceMessaggio = c.Messaggio;
        compagno.Finto().Risposta = c.Risposta;
        TZirOdiUITelemParam param;
        EXPECT_EQ(ApriZirOdiUIFormImportazioneDaTelematico(param), c.Atteso);
        EXPECT_EQ(param.Path, c.Cartella);
        EXPECT_EQ(Messaggi(ui.Port()), c.Mostrati);
        // The %1 is left unfilled because the window's number is known only at run time: this
        // entry serves the count, and the send is checked by its start and end further down.
        QStringList attese{QStringLiteral("Avvia()"), QStringLiteral("Invia(7, %1, 11000, 1, 0, )")};
        if (c.Messaggio == 0) attese << QStringLiteral("LeggiRisposta()");
        ASSERT_EQ(compagno.Finto().Chiamate.size(), attese.size())
            << compagno.Finto().Chiamate.join(u'|').toStdString();
        EXPECT_EQ(compagno.Finto().Chiamate[0], attese[0]);
        EXPECT_TRUE(compagno.Finto().Chiamate[1].startsWith(QStringLiteral("Invia(7, ")));
        EXPECT_TRUE(compagno.Finto().Chiamate[1].endsWith(QStringLiteral(", 11000, 1, 0, )")));
    }
}

TEST(PonteCompagno, CompagnoCheNonParteDaFalsoSenzaMessaggi) {
    // Lives across both parts, so the last check on Richieste covers the fake that fails to start
    // and the system's own client alike.
    TUiScriptata ui;
    {
        TCompagnoProva compagno;
        compagno.Finto().EsitoAvvio = TEsitoServizio{false, QStringLiteral("non trovato"), 2};
        TZirOdiUITelemParam param;
        EXPECT_FALSE(ApriZirOdiUIFormImportazioneDaTelematico(param));
        // A failed start ends the call: no command is sent, and the reason "non trovato" is not
        // shown.
        EXPECT_EQ(compagno.Finto().Chiamate, QStringList{QStringLiteral("Avvia()")});
    }
    // The system's own client: DuridaZE does not exist here.
    TZirOdiUITelemParam param;
    EXPECT_FALSE(ApriZirOdiUIFormImportazioneDaTelematico(param));
    EXPECT_TRUE(ui.Port().Richieste.empty());
}

// The wait is a window of its own: the user gives up, and a reply that
// comes later finds nobody waiting.
TEST(PonteCompagno, AttesaVisibileEAnnullabile) {
    TUiScriptata ui;
    TCompagnoProva compagno;
    compagno.Finto().Risponde = false;
    uint32_t finestra = 0;
    bool vista = false;
    // Once the command has left, the window waits: the user gives up.
    QTimer utente;
    utente.setInterval(10);
    QObject::connect(&utente, &QTimer::timeout, [&] {
        auto* form = Modale<TZirOdiUIForm>(QStringLiteral("ZirOdiUIForm"));
        // Two records mean Avvia and Invia are both done; clicking earlier would try a cancel
        // before the command had left.
        if (!form || compagno.Finto().Chiamate.size() < 2) return;
        utente.stop();
        finestra = form->Finestra();
        vista = form->isVisible() && form->LabelAttesa->isVisible();
        EXPECT_TRUE(form->ButtonAnnulla->isEnabled());
        QTest::mouseClick(form->ButtonAnnulla, Qt::LeftButton);
    });
    utente.start();
    TZirOdiUITelemParam param;
    EXPECT_FALSE(ApriZirOdiUIFormImportazioneDaTelematico(param));
    EXPECT_TRUE(vista);
    EXPECT_NE(finestra, 0u);
    // False means that the number no longer leads to a waiting window once the user has given up.
    EXPECT_FALSE(ConsegnaRispostaVezire(finestra, 0));
    EXPECT_TRUE(param.Path.isEmpty());
}

// The companion goes away while the program waits: it is started again and
// the command is given up.
TEST(PonteCompagno, CompagnoMortoDuranteLAttesa) {
    TUiScriptata ui;
    TCompagnoProva compagno;
    compagno.Finto().Risponde = false;
    // With no reply and no user, only the check on the companion's process can end this wait.
    compagno.Finto().Vivo = false;
    TZirOdiUITelemParam param;
    EXPECT_FALSE(ApriZirOdiUIFormImportazioneDaTelematico(param));
    // Avvia, Invia, then Avvia again: the command is not sent a second time and no reply is read.
    ASSERT_EQ(compagno.Finto().Chiamate.size(), 3);
    EXPECT_EQ(compagno.Finto().Chiamate[2], QStringLiteral("Avvia()"));
    bool riavvio = false;
    for (const TStatoAttesa& s : ui.Port().StoriaAttesa)
        riavvio = riavvio || s.Righe[0] == QStringLiteral("Riavvio di DuridaZE in corso...");
    EXPECT_TRUE(riavvio);
    EXPECT_EQ(ui.Port().FinestreAperte, 0);
}
