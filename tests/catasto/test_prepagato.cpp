// The prepaid-services client against a loopback HTTPS stand-in with a
// certificate made for the run: envelope, action and digest as the service
// checks them, the replies' error codes, an untrusted certificate, a server
// that never answers, and the bounds of requests.

#include "filing/catasto/LibPrepagato.h"

#include "catasto/RisposteProva.h"
#include "catasto/ServerPrepagato.h"
#include "support/ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The two keys differ so that a client signing a search with the count key, or the reverse, is
// answered with code 2000 instead of passing unnoticed.
const QString CHIAVE_RICERCA = QStringLiteral("K3y!ricerca#2025-ab");
const QString CHIAVE_CONTEGGIO = QStringLiteral("K3y!conteggio#25-cd");
const QString CF = QStringLiteral("RSSMRA80A01H501U");

// The digest is taken over UTF-8 bytes and written as lower-case hex. Risposta compares it as
// text, so a client sending upper-case hex would be refused.
QString Md5(const QString& s) {
    return QString::fromLatin1(QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Each test gets its own certificate, server and configuration. Risposta reads the members at
// every request, so a test changes the service's behaviour by assigning them between calls.
// Changes to m_config are made before the client under test is constructed.
class Prepagato : public ::testing::Test {
protected:
    // The order is fixed by what each step needs: the certificate is written into m_dir, the
    // server needs the certificate, and the address can only be asked of a server that exists. A
    // failed ASSERT ends the setup there, and gtest then skips the test body.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_cert = CreaCertificatoProva(m_dir.path(), "servizio");
        ASSERT_TRUE(m_cert.Valido()) << "openssl non ha creato il certificato";
        m_server = std::make_unique<TServerPrepagato>(m_cert);
        m_server->Rispondi = [this](const TRichiestaSoap& r) { return Risposta(r); };
        m_config.Indirizzo = m_server->Indirizzo();
        m_config.Namespace = NS_PROVA;
        m_config.ChiaveRicerca = CHIAVE_RICERCA;
        m_config.ChiaveConteggio = CHIAVE_CONTEGGIO;
        // Risposta and the digest checks in the tests repeat this value as a literal, so it must
        // change in all of them together.
        m_config.Software = "3304";
        m_config.TimeoutMs = 10000;
        m_config.CertificatiAttendibili = {m_cert.Certificato.toPem()};
        m_config.CartellaTemp = m_dir.path();
    }

    // The stand-in's answers: the operations the client calls, each with the
    // checks the real service makes on the paid ones.
    TRispostaSoap Risposta(const TRichiestaSoap& r) {
        if (r.Operazione == "checkConnection") return {TRispostaSoap::Risultato, "true"};
        if (r.Operazione == "checkVersion")
            return {TRispostaSoap::Risultato,
                    r.Parametri.value("clientVersion") == "1.0.0.0" ? "true" : "false"};
        if (r.Operazione == "getTimeStamp") {
            // A fault leaves before the counter moves, so m_timeStamp keeps its earlier value,
            // which is empty if no stamp was ever given.
            if (TimeStampRotto) return {TRispostaSoap::Fault, "servizio non disponibile"};
            // The counter is padded to six digits: the first stamp is 20261213000001, the second
            // 20261213000002. Only the latest is kept, so a paid request carrying an older one is
            // refused below.
            m_timeStamp = QStringLiteral("20261213%1").arg(++m_contatore, 6, 10, QChar(u'0'));
            return {TRispostaSoap::Risultato, m_timeStamp};
        }
        // Whatever is not the search is treated as the count. The search digest covers key, stamp,
        // 3304, customer code and the subject's code; the count digest stops at the customer code.
        // The subject is the constant CF, not read from the request, so a search for another
        // subject does not match.
        const bool ricerca = r.Operazione == "RintraccioImmobiliOstrane";
        const QString atteso = Md5((ricerca ? CHIAVE_RICERCA : CHIAVE_CONTEGGIO) + m_timeStamp + "3304" +
                                   r.Parametri.value("CodiceFiscale") + (ricerca ? CF : QString()));
        // A refusal travels as an ordinary result with code 2000, not as a SOAP fault, so it
        // reaches the client's handling of reply codes.
        if (r.Parametri.value("auth") != atteso || r.Parametri.value("timeStamp") != m_timeStamp)
            return {TRispostaSoap::Risultato, RispostaRicerca("2000", "accesso non autorizzato", QString())};
        return {TRispostaSoap::Risultato, ricerca ? RispostaPagata : RispostaConteggioServizio};
    }

    // Returns the first error message recorded, or an empty string. A test that provokes several
    // errors must clear m_ui->Richieste in between, or it reads the earlier one again.
    QString MessaggioErrore() {
        for (const auto& r : m_ui->Richieste)
            if (r.Richiesta.Tipo == TTipoRichiesta::Messaggio && r.Richiesta.Icona == tmErrore)
                return r.Richiesta.Testo;
        return QString();
    }
    // Joins the short and the expanded text of every reported exception. Each one adds two line
    // breaks even when its texts are empty, so an empty result proves that none was reported.
    QString Eccezioni() {
        QString t;
        for (const auto& r : m_ui->Richieste)
            if (r.Richiesta.Tipo == TTipoRichiesta::Eccezione)
                t += r.Richiesta.Testo + "\n" + r.Richiesta.TestoEspanso + "\n";
        return t;
    }

    QTemporaryDir m_dir;
    TCertificatoProva m_cert;
    std::unique_ptr<TServerPrepagato> m_server;
    TConfigServizioPrepagato m_config;
    TUiScriptata m_ui{true};
    // The last stamp handed out. Tests read it after a call to work out the digest that call
    // should have sent.
    QString m_timeStamp;
    int m_contatore = 0;
    bool TimeStampRotto = false;
    // The reply to an accepted search: outcome 0 with one unit of kind T. Tests overwrite it to
    // play other outcomes.
    QString RispostaPagata = RispostaRicerca("0", "Ok", RispostaImmobili({TUnitaProva{"T"}}));
    QString RispostaConteggioServizio = RispostaConteggio("0", "3");
};

} // namespace

TEST_F(Prepagato, BustaAzioneEVersione) {
    TWebServiceElencoImmobili ws(m_config);
    EXPECT_TRUE(ws.CheckConnection());
    EXPECT_TRUE(ws.CheckVersion("1.0.0.0"));
    EXPECT_FALSE(ws.CheckVersion("0.9")) << "the service's no is no, without a report";
    // Fatal, because the next line reads index 1: the calls arrive in order, so that is the
    // accepted version check.
    ASSERT_EQ(m_server->Richieste.size(), 3u);
    const TRichiestaSoap& r = m_server->Richieste[1];
    // The quotation marks belong to the header's value: SOAP 1.1 sends the action as a quoted URI,
    // here namespace, slash and operation.
    EXPECT_EQ(r.Azione, "\"" + NS_PROVA.toUtf8() + "/checkVersion\"");
    EXPECT_EQ(r.NamespaceOperazione, NS_PROVA);
    EXPECT_TRUE(r.ContentType.startsWith("text/xml")) << r.ContentType.toStdString();
    EXPECT_EQ(r.Parametri.value("clientVersion"), "1.0.0.0");
    EXPECT_TRUE(r.Corpo.contains("http://schemas.xmlsoap.org/soap/envelope/"));
    EXPECT_TRUE(Eccezioni().isEmpty()) << Eccezioni().toStdString();
}

// One search costs two requests: the time stamp comes first because its value goes into the digest
// of the paid request.
TEST_F(Prepagato, RicercaPagataConDigestECDATA) {
    TWebServiceElencoImmobili ws(m_config);
    const QString file = m_dir.filePath("ri_prova.xml");
    ASSERT_TRUE(ws.RintraccioImmobiliOstrane("CLIENTE01", CF, file)) << MessaggioErrore().toStdString();
    EXPECT_EQ(m_server->Operazioni(), QStringList({"getTimeStamp", "RintraccioImmobiliOstrane"}));
    const TRichiestaSoap& r = m_server->Richieste.back();
    EXPECT_EQ(r.Azione, "\"" + NS_PROVA.toUtf8() + "/RintraccioImmobiliOstrane\"");
    EXPECT_EQ(r.Parametri.value("software"), "3304");
    EXPECT_EQ(r.Parametri.value("CodiceFiscale"), "CLIENTE01");
    // m_timeStamp is still the stamp of this search, since the second search has not run yet. The
    // digest is recomputed here because Risposta would answer a mismatch only with an error code.
    EXPECT_EQ(r.Parametri.value("auth"), Md5(CHIAVE_RICERCA + m_timeStamp + "3304CLIENTE01" + CF));
    EXPECT_TRUE(r.Parametri.value("xml").contains("<CodiceFiscale>" + CF + "</CodiceFiscale>"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<TICKETID>T-77</TICKETID>")) << "the file holds the inner reply";
    // The same inner reply sent as escaped text instead of CDATA.
    RispostaPagata = RispostaRicerca("0", "Ok", RispostaImmobili({TUnitaProva{"F"}}), false);
    // The second search brings the requests to four: stamps at 0 and 2, paid requests at 1 and 3,
    // which are the two compared below.
    EXPECT_TRUE(ws.RintraccioImmobiliOstrane("CLIENTE01", CF, file));
    // Each request had its own time stamp.
    EXPECT_NE(m_server->Richieste[1].Parametri.value("timeStamp"),
              m_server->Richieste[3].Parametri.value("timeStamp"));
}

TEST_F(Prepagato, CodiciDiErroreDellaRisposta) {
    // The cases go from the outer reply inwards. A known code gives its explanation, an unknown
    // one is shown as it is, and an empty code is an error too, not a success. With outer code 0
    // the inner reply must exist and hold an outcome, and an inner 4900 fails the call despite the
    // outer 0.
    const struct {
        QString Risposta;
        QString Attesa;
    } casi[] = {
        {RispostaRicerca("4600", "Credito esaurito", QString()),
         "Codice errore: conto prepagato con credito non sufficiente per effettuare la richiesta"},
        {RispostaRicerca("9999", "boh", QString()), "Codice errore: 9999"},
        {RispostaRicerca("", "vuoto", QString()), "Codice errore: \r\n"},
        {RispostaRicerca("0", "Ok", QString()), "Percorso non trovato: Dati/XmlRibes"},
        {RispostaRicerca("0", "Ok", "<r><a/></r>"), "Percorso non trovato: WSRBS/TRANSAZIONE/ESITO"},
        {RispostaRicerca("0", "Ok", RispostaImmobili({}, "4900")), "Codice errore: 4900"},
    };
    for (const auto& c : casi) {
        // MessaggioErrore returns the first error, so without this every case would be checked
        // against the first one's message.
        m_ui->Richieste.clear();
        RispostaPagata = c.Risposta;
        TWebServiceElencoImmobili ws(m_config);
        EXPECT_FALSE(ws.RintraccioImmobiliOstrane("CLIENTE01", CF, m_dir.filePath("ri.xml")))
            << c.Attesa.toStdString();
        const QString m = MessaggioErrore();
        EXPECT_TRUE(m.contains("Funzione: RintraccioImmobili")) << m.toStdString();
        EXPECT_TRUE(m.contains(c.Attesa)) << m.toStdString() << " / " << c.Attesa.toStdString();
    }
    m_ui->Richieste.clear();
    RispostaPagata = RispostaRicerca("4600", "Credito esaurito", QString());
    TWebServiceElencoImmobili ws(m_config);
    ws.RintraccioImmobiliOstrane("CLIENTE01", CF, m_dir.filePath("ri.xml"));
    EXPECT_TRUE(MessaggioErrore().contains("Messaggio: Credito esaurito"));
    // An inner reply with outcome 0 and no units is a success.
    RispostaPagata = RispostaRicerca("0", "Ok", RispostaImmobili({}));
    EXPECT_TRUE(ws.RintraccioImmobiliOstrane("CLIENTE01", CF, m_dir.filePath("ri.xml")));
}

TEST_F(Prepagato, ConteggioConLettereONumero) {
    TWebServiceElencoImmobili ws(m_config);
    // Starts from a value the service never sends here, so the 3 below proves that the call wrote
    // it.
    int n = -5;
    ASSERT_TRUE(ws.ConteggioRintraccioImmobiliOstrane("CLI/../01", n));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(m_server->Richieste.back().Parametri.value("auth"),
              Md5(CHIAVE_CONTEGGIO + m_timeStamp + "3304CLI/../01"));
    // The digest uses the customer code untouched, while the file name replaces each unsuitable
    // character by an underscore: the four in "/../" become four underscores, and the file stays
    // inside the temporary folder.
    EXPECT_TRUE(QFile::exists(m_dir.filePath("cri_CLI____01.xml"))) << "the customer code is no path";
    // Outcome 0 is not enough: a count that is not a number makes the call fail and is quoted in
    // the message.
    RispostaConteggioServizio = RispostaConteggio("0", "tre");
    EXPECT_FALSE(ws.ConteggioRintraccioImmobiliOstrane("CLI01", n));
    EXPECT_TRUE(MessaggioErrore().contains("Count: tre")) << MessaggioErrore().toStdString();
    m_ui->Richieste.clear();
    RispostaConteggioServizio = RispostaConteggio("4000", "0");
    EXPECT_FALSE(ws.ConteggioRintraccioImmobiliOstrane("CLI01", n));
    EXPECT_TRUE(MessaggioErrore().contains("Codice errore: 4000"));
}

TEST_F(Prepagato, SenzaTimeStampNessunaRichiestaPagata) {
    TimeStampRotto = true;
    TWebServiceElencoImmobili ws(m_config);
    EXPECT_FALSE(ws.RintraccioImmobiliOstrane("CLIENTE01", CF, m_dir.filePath("ri.xml")));
    int n = 0;
    EXPECT_FALSE(ws.ConteggioRintraccioImmobiliOstrane("CLIENTE01", n));
    // One stamp request for each call and nothing after it, so neither the search nor the count
    // went on to its paid request.
    EXPECT_EQ(m_server->Operazioni(), QStringList({"getTimeStamp", "getTimeStamp"}));
    EXPECT_TRUE(Eccezioni().contains("Errore durante l'ottenimento del time-stamp."))
        << Eccezioni().toStdString();
    EXPECT_TRUE(Eccezioni().contains("servizio non disponibile")) << "the fault's text is told";
}

TEST_F(Prepagato, CertificatoNonAttendibileRifiutato) {
    m_config.CertificatiAttendibili.clear();
    TWebServiceElencoImmobili ws(m_config);
    EXPECT_FALSE(ws.CheckConnection());
    EXPECT_TRUE(m_server->Richieste.empty()) << "nothing was sent over the untrusted connection";
    EXPECT_TRUE(Eccezioni().contains("Connessione assente")) << Eccezioni().toStdString();
    // Another certificate for the same address is no better.
    const TCertificatoProva altro = CreaCertificatoProva(m_dir.path(), "altro");
    // The list is no longer empty, so this refusal shows that the certificate itself is matched,
    // not just that some authority is configured.
    m_config.CertificatiAttendibili = {altro.Certificato.toPem()};
    TWebServiceElencoImmobili ws2(m_config);
    EXPECT_FALSE(ws2.CheckConnection());
    EXPECT_TRUE(m_server->Richieste.empty());
    // Plain http is never used.
    m_config.CertificatiAttendibili = {m_cert.Certificato.toPem()};
    // The right certificate is trusted again, so only the scheme can be the reason for the
    // refusal.
    m_config.Indirizzo.replace("https://", "http://");
    TWebServiceElencoImmobili ws3(m_config);
    EXPECT_FALSE(ws3.CheckConnection());
    EXPECT_TRUE(m_server->Richieste.empty());
}

// An authority may be given as PEM or as DER: both are trusted alike.
TEST_F(Prepagato, CertificatoAttendibileInPemODer) {
    for (const QByteArray& dati : {m_cert.Certificato.toPem(), m_cert.Certificato.toDer()}) {
        // Each form is the only entry in turn, so one that could not be read would leave the
        // client trusting nothing and the connection would fail.
        m_config.CertificatiAttendibili = {dati};
        TWebServiceElencoImmobili ws(m_config);
        EXPECT_TRUE(ws.CheckConnection()) << Eccezioni().toStdString();
    }
    EXPECT_EQ(m_server->Richieste.size(), 2u);
}

TEST_F(Prepagato, ServerMutoScadeEPoiNulla) {
    m_server->Rispondi = [](const TRichiestaSoap&) { return TRispostaSoap{TRispostaSoap::Silenzio, {}}; };
    m_config.TimeoutMs = 1500;
    TWebServiceElencoImmobili ws(m_config);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(ws.CheckConnection());
    EXPECT_LT(t.elapsed(), 10000);
    // The lower bound shows that the client really waited for its 1500 ms instead of failing at
    // once; the upper one shows that this limit ended the wait and not the 10000 ms of SetUp.
    EXPECT_GE(t.elapsed(), 1000);
    EXPECT_TRUE(Eccezioni().contains("Connessione assente"));
    EXPECT_FALSE(ws.RintraccioImmobiliOstrane("CLIENTE01", CF, m_dir.filePath("ri.xml")));
    EXPECT_EQ(m_server->Operazioni(), QStringList({"checkConnection", "getTimeStamp"}))
        << "without a time stamp no paid request follows";
}

TEST_F(Prepagato, RichiestaTroppoGrandeRifiutata) {
    // A request above the stand-in's bound is refused there and fails here.
    TWebServiceElencoImmobili ws(m_config);
    // The subject's code alone is 307,200 characters. The stamp request does not carry it and goes
    // through, so the refusal falls on the paid request.
    EXPECT_FALSE(
        ws.RintraccioImmobiliOstrane("CLIENTE01", QString(300 * 1024, u'A'), m_dir.filePath("ri.xml")));
    EXPECT_GE(m_server->RichiesteRifiutate, 1);
    EXPECT_EQ(m_server->Operazioni(), QStringList({"getTimeStamp"}));
}
