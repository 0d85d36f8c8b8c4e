/*
 * Talks to the prepaid web service over SOAP. Invoca is the one road to the network: it posts an
 * envelope, waits in a local event loop and returns the text of the operation's result element, or
 * throws. The public operations wrap it and turn every exception into a message and a false or
 * empty answer. The two account requests first ask the service for a time stamp, mix it with a key
 * into a digest, and then judge the reply by the result code it carries.
 */
#include "filing/catasto/LibPrepagato.h"

#include "filing/catasto/LibXML.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibMessaggi.h"
#include "framework/LibNomeFile.h"
#include "framework/ModuloRete.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamWriter>

#include <array>
#include <memory>

namespace {

// The namespace of SOAP 1.1, which goes with the "text/xml" content type and the SOAPAction header
// that Invoca sends; the three must change together.
const QString NS_SOAP = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

struct TCodiceErrore {
    int Codice;
    const char* Messaggio;
};

// The service's result codes, searched in this order.
constexpr std::array<TCodiceErrore, 36> CodiciErrore{{
    {0, "Ok"},
    {1000, "errore generico"},
    {1050, "Server in manutenzione"},
    {1051, "Fuori orario consentito"},
    {1100, "Timeout"},
    {1300, "parametri incompleti o errati"},
    {2000, "accesso non autorizzato"},
    {2300, "utente non registrato"},
    {2600, "utente non profilato"},
    {2900, "password errata"},
    {2100, "Software non autorizzato ad utilizzare il WebService"},
    {3000, "tipo richiesta errato"},
    {3300, "tipo richiesta non gestito"},
    {3600, "dati richiesta non sufficienti"},
    {3900, "salvataggio richiesta non riuscito"},
    {5000, "visura catastale in attesa di evasione (riprovare successivamente)"},
    {5300, "visura catastale sospesa"},
    {5600, "visura catastale non evadibile"},
    {4900, "risultato ricerca nullo"},
    {6000, "file della visura catastale non disponibili (riprovare successivamente)"},
    {4000, "conto prepagato non attivato"},
    {4300, "conto prepagato non abilitato"},
    {4600, "conto prepagato con credito non sufficiente per effettuare la richiesta"},
    {4700, "Importo non addebitato sul conto prepagato"},
    {7000, "Id richiesta non valido"},
    {7100, "Richiesta inesistente"},
    {7200, "Richiesta inoltrata"},
    {7300, "Richiesta da scaricare"},
    {7400, "Richiesta differita"},
    {7500, "Richiesta annullata"},
    {7600, "Richiesta non reinviabile"},
    {7700, "Richiesta non valida. Natura giuridica non valida."},
    {8000, "Utente non abilitato al servizio"},
    {8100, "Invio busta non consentito"},
    {12000, "Generico"},
    {12005, "Codice fiscale errato"},
}};

// A whole number, or -1 when the text is not one.
int Intero(const QString& testo) {
    // An empty text is no number either and gives -1. Since -1 doubles as the failure mark, a real
    // "-1" cannot be told from an unreadable text.
    bool ok = false;
    const int n = testo.trimmed().toInt(&ok);
    return ok ? n : -1;
}

bool ScriviFile(const QString& nomeFile, const QByteArray& dati) {
    return SalvaFileIntero(nomeFile, dati);
}

void MessaggioErrore(const QStringList& righe) {
    ViewMessaggio(righe, QString(), tmErrore);
}

// The first descendant element of that local name, in document order. The
// walk keeps no stack of its own: a deeply nested reply costs no recursion.
QDomElement Discendente(const QDomElement& radice, const QString& nome) {
    // Goes down to the first child, else to the next sibling, else climbs until an ancestor has
    // one. For a root with children a (holding b) and c the order is root, a, b, c. The root
    // itself can match.
    QDomElement e = radice;
    while (!e.isNull()) {
        // The local name matches whatever prefix the service chose, as in "soap:Fault"; the tag
        // name serves elements that carry no local name.
        if (e.localName() == nome || e.tagName() == nome) return e;
        QDomElement prossimo = e.firstChildElement();
        while (prossimo.isNull()) {
            // Back at the start with nothing left below it. Without this test the walk would go on
            // to the siblings of radice, outside the part being searched.
            if (e == radice) return QDomElement();
            prossimo = e.nextSiblingElement();
            if (prossimo.isNull()) e = e.parentNode().toElement();
        }
        e = prossimo;
    }
    return QDomElement();
}

// Anything but the four known words throws, so an unexpected reply is reported by the caller's
// handler instead of passing for a plain "no". The quoted text is cut to 100 characters to keep
// the message readable.
bool Booleano(const QString& testo) {
    const QString t = testo.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1")) return true;
    if (t == QLatin1String("false") || t == QLatin1String("0")) return false;
    throw Exception(QStringLiteral("Risposta non valida del servizio: ") + testo.left(100));
}

// The outer reply's "Result/Code": true for 0; otherwise the error message
// (the code described through the table when asked) and false.
bool EsitoEsterno(const QDomElement& radice, const QString& funzione, bool descrivi) {
    // A missing or unreadable code becomes -1 and so counts as an error, never as success.
    const QString codice = XMLGetNodeValue(radice, QStringLiteral("Result/Code"));
    if (Intero(codice) == 0 && !codice.trimmed().isEmpty()) return true;
    MessaggioErrore(
        {funzione, QString(),
         QStringLiteral("Codice errore: ") + (descrivi ? GetMsgCodiceErrore(codice) : codice), QString(),
         QStringLiteral("Messaggio: ") + XMLGetNodeValue(radice, QStringLiteral("Result/Message"))});
    return false;
}

} // namespace

// A code without an entry, or a text that is no number, comes back unchanged: "4600" gives the
// text about insufficient credit, "9999" stays "9999". The user thus always sees something to
// quote.
QString GetMsgCodiceErrore(const QString& codiceErrore) {
    const int codice = Intero(codiceErrore);
    for (const auto& c : CodiciErrore)
        if (c.Codice == codice) return QString::fromUtf8(c.Messaggio);
    return codiceErrore;
}

QString SoapAction(const QString& nameSpace, const QString& operazione) {
    return nameSpace + u'/' + operazione;
}

// The parameters are written in the order given, inside the operation's element. The writer
// escapes their values, which is what lets a whole XML document travel as the text of one
// parameter.
QByteArray SoapEnvelope(const QString& nameSpace, const QString& operazione,
                        const std::vector<std::pair<QString, QString>>& parametri) {
    QByteArray dati;
    QXmlStreamWriter w(&dati);
    w.writeStartDocument();
    // Declared before the first element is opened, so the declaration lands on Envelope and fixes
    // the prefix "soap" for it and for Body.
    w.writeNamespace(NS_SOAP, QStringLiteral("soap"));
    w.writeStartElement(NS_SOAP, QStringLiteral("Envelope"));
    w.writeStartElement(NS_SOAP, QStringLiteral("Body"));
    // With the service's namespace as default, the operation and its parameters are written
    // without a prefix.
    w.writeDefaultNamespace(nameSpace);
    w.writeStartElement(nameSpace, operazione);
    for (const auto& [nome, valore] : parametri)
        w.writeTextElement(nameSpace, nome, valore);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return dati;
}

// The text is joined by hand, so only the code needs escaping, and a writer used on a string does
// just that: "A&B" becomes "A&amp;B". SoapEnvelope later escapes the whole document once more as a
// parameter value.
QString XmlRichiestaRintraccio(const QString& codFisc) {
    QString codice;
    QXmlStreamWriter w(&codice);
    w.writeCharacters(codFisc);
    return QStringList{QStringLiteral("<?xml version=\"1.0\"?>"),
                       QStringLiteral("<XmlRintraccioImmobili>"),
                       QStringLiteral(" <CodiceFiscale>") + codice + QStringLiteral("</CodiceFiscale>"),
                       QStringLiteral(" <Riferimento></Riferimento>"),
                       QStringLiteral(" <Tipo>RintraccioImmobiliConElenco</Tipo>"),
                       QStringLiteral("</XmlRintraccioImmobili>")}
        .join(QStringLiteral("\r\n"));
}

// Replaces every character other than ASCII letters, digits, "-" and "_": "AB/12 x" becomes
// "AB_12_x". Different texts can give the same name, as "A/B" and "A.B" do, so the name identifies
// a file but not the text it came from.
QString NomeFileSicuro(const QString& testo) {
    QString s = testo.left(64);
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        const bool ammesso = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') ||
                             (u >= u'a' && u <= u'z') || u == u'-' || u == u'_';
        if (!ammesso) c = u'_';
    }
    // Only the plainest characters, and then the rules of every name made
    // from text.
    return NomeFileDaTesto(s, 64);
}

TWebServiceElencoImmobili::TWebServiceElencoImmobili(const TConfigServizioPrepagato& config,
                                                     TWaitForm* waitForm)
    : m_config(config), m_waitForm(waitForm) {
}

// Throws on every failure: bad address, no network module, time-out, oversized or unreadable
// reply, SOAP fault, missing result. Callers need a try around it, and a returned text, even an
// empty one, means that the service did answer the operation.
QString TWebServiceElencoImmobili::Invoca(const QString& operazione,
                                          const std::vector<std::pair<QString, QString>>& parametri) {
    const QUrl url(m_config.Indirizzo);
    // The paid-account requests carry their digest: never in clear text.
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        throw Exception(QStringLiteral("Indirizzo del servizio non valido (è richiesto https): ") +
                        m_config.Indirizzo);
    QString errore;
    TModuloRete* modulo = CaricaModuloRete(&errore);
    if (!modulo) throw Exception(errore);
    TRichiestaRete richiesta;
    richiesta.Metodo = TRichiestaRete::Post;
    richiesta.Indirizzo = url;
    richiesta.TipoContenuto = QStringLiteral("text/xml; charset=utf-8");
    richiesta.Intestazioni = {
        {"SOAPAction", '"' + SoapAction(m_config.Namespace, operazione).toUtf8() + '"'}};
    // No redirect is followed here: the request with its digest goes to the configured address
    // alone, and a reply that merely points elsewhere ends as an error for want of a result
    // element.
    richiesta.Redirect = TRedirectRete::Manuale;
    richiesta.SenzaCache = true;
    richiesta.TimeoutTrasferimentoMs = m_config.TimeoutMs;
    richiesta.VerificaCertificato = true;
    richiesta.CertificatiAttendibili = m_config.CertificatiAttendibili;
    richiesta.Corpo = SoapEnvelope(m_config.Namespace, operazione, parametri);

    // Noted before sending, so an operation is on the list even when its call fails.
    m_inviate << operazione;
    std::unique_ptr<TRispostaRete> reply(modulo->Invia(richiesta));
    QEventLoop ciclo;
    bool troppoGrande = false;
    bool scaduto = false;
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, &ciclo, [&] {
        // The flag is set before the interruption because that may end the request at once; the
        // code after the loop needs it to tell the reason. The size limit below follows the same
        // order.
        scaduto = true;
        reply->Interrompi();
    });
    reply->Finita = [&ciclo] { ciclo.quit(); };
    reply->Ricevuti = [&](int64_t ricevuti) {
        if (ricevuti > PREPAGATO_RISPOSTA_MASSIMA) {
            troppoGrande = true;
            reply->Interrompi();
        }
    };
    // Limits the whole wait, however the data trickles in.
    limite.start(m_config.TimeoutMs);
    // A request that is already finished would never call quit, and the loop would then run until
    // the timer. User input is left out so that nobody can start another action in the program
    // while this call waits; timers and the network go on.
    if (!reply->IsFinita()) ciclo.exec(QEventLoop::ExcludeUserInputEvents);
    limite.stop();
    // An interruption not caused by the size limit counts as a time-out too. With 120000 ms the
    // message says 120.0 seconds.
    if (scaduto || (reply->Errore() == TErroreRete::Annullata && !troppoGrande))
        throw Exception(QStringLiteral("Il servizio non ha risposto entro %1 secondi")
                            .arg(m_config.TimeoutMs / 1000.0, 0, 'f', 1));
    if (troppoGrande) throw Exception(QStringLiteral("Risposta del servizio troppo grande"));
    const QByteArray corpo = reply->LeggiTutto();
    // A SOAP fault comes with status 500: its text is the reason.
    QDomDocument documento;
    // Tested on the raw bytes, before the parser builds a tree from them.
    if (!ProfonditaXmlEntro(corpo))
        throw Exception(
            QStringLiteral("Risposta del servizio non leggibile: elementi annidati oltre %1 livelli")
                .arg(XML_PROFONDITA_MASSIMA));
    // The size is tested again on the body actually read. The true turns on namespace processing,
    // which gives the elements the local names that Discendente compares.
    const bool analizzato = corpo.size() <= PREPAGATO_RISPOSTA_MASSIMA && documento.setContent(corpo, true);
    if (analizzato) {
        const QDomElement fault = Discendente(documento.documentElement(), QStringLiteral("Fault"));
        if (!fault.isNull())
            throw Exception(QStringLiteral("Errore del servizio: ") +
                            Discendente(fault, QStringLiteral("faultstring")).text());
    }
    // Comes after the search for a fault, since the network error would only report the status and
    // hide the service's own reason.
    if (reply->Errore() != TErroreRete::Nessuno) throw Exception(reply->TestoErrore());
    if (!analizzato) throw Exception(QStringLiteral("Risposta del servizio non leggibile"));
    const QDomElement risultato =
        Discendente(documento.documentElement(), operazione + QStringLiteral("Result"));
    if (risultato.isNull())
        throw Exception(QStringLiteral("Risposta del servizio senza ") + operazione +
                        QStringLiteral("Result"));
    // The text comes back unescaped, so a result that is itself an XML document can be parsed
    // directly by the caller.
    return risultato.text();
}

// A "false" from the service is passed on without a message; only an exception is reported.
// CheckVersion works the same way.
bool TWebServiceElencoImmobili::CheckConnection() {
    try {
        return Booleano(Invoca(QStringLiteral("checkConnection"), {}));
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CheckConnection"),
                              {QStringLiteral("Connessione assente"),
                               QStringLiteral("Errore durante la connessione al WebService.")});
        return false;
    }
}

bool TWebServiceElencoImmobili::CheckVersion(const QString& versione) {
    try {
        return Booleano(
            Invoca(QStringLiteral("checkVersion"), {{QStringLiteral("clientVersion"), versione}}));
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("CheckVersion"),
            {QStringLiteral("Versione errata"),
             QStringLiteral("Errore: si dispone di una versione non aggiornata."),
             QStringLiteral("Controllare se disponibile un nuovo aggiornamento del software."),
             QStringLiteral("Version: ") + versione});
        return false;
    }
}

// Failure has already been reported when the text comes back empty, so the callers just stop
// without a second message.
QString TWebServiceElencoImmobili::GetTimeStamp() {
    try {
        return Invoca(QStringLiteral("getTimeStamp"), {});
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("GetTimeStamp"),
                              {QStringLiteral("Errore durante l'ottenimento del time-stamp.")});
        return QString();
    }
}

// The parts are joined in this order with no separator, then hashed as UTF-8 into 32 lower-case
// hex digits: "K", "1", "2", "C" and an empty code hash "K12C". The values must be the very ones
// sent as parameters beside the digest; the key goes out only inside it.
QString TWebServiceElencoImmobili::GetAuthentication(const QString& chiave, const QString& timeStamp,
                                                     const QString& software, const QString& codCliente,
                                                     const QString& codFisc) {
    const QString testo = chiave + timeStamp + software + codCliente + codFisc;
    return QString::fromLatin1(QCryptographicHash::hash(testo.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString TWebServiceElencoImmobili::NomeFileConteggio(const QString& codCliente) const {
    return QDir(m_config.CartellaTemp)
        .filePath(QStringLiteral("cri_") + NomeFileSicuro(codCliente) + QStringLiteral(".xml"));
}

// The reply has two layers, each with its own result code: the outer one from the account service,
// and inside Dati/XmlRibes a second document with the outcome of the search. Only a 0 in both
// gives true.
bool TWebServiceElencoImmobili::RintraccioImmobiliOstrane(const QString& codCliente, const QString& codFisc,
                                                          const QString& nomeFileXml) {
    const QString funzione = QStringLiteral("Funzione: RintraccioImmobili");
    try {
        // Removes an earlier reply of the same name, so a request that fails before writing does
        // not leave old data behind.
        QFile::remove(nomeFileXml);
        const QString timeStamp = GetTimeStamp();
        if (timeStamp.isEmpty()) return false;
        const QString auth =
            GetAuthentication(m_config.ChiaveRicerca, timeStamp, m_config.Software, codCliente, codFisc);
        // The parameter "CodiceFiscale" carries the customer's code, not that of the person
        // searched, which travels only inside "xml".
        const QString risposta = Invoca(QStringLiteral("RintraccioImmobiliOstrane"),
                                        {{QStringLiteral("auth"), auth},
                                         {QStringLiteral("timeStamp"), timeStamp},
                                         {QStringLiteral("software"), m_config.Software},
                                         {QStringLiteral("CodiceFiscale"), codCliente},
                                         {QStringLiteral("xml"), XmlRichiestaRintraccio(codFisc)}});
        if (risposta.isEmpty()) return false;
        // The reply is kept as it came, whatever characters it holds.
        ScriviFile(nomeFileXml, risposta.toUtf8());
        const auto esterno = XMLLoadData(risposta);
        if (!XMLRadiceConFigli(esterno.get())) return false;
        const QDomElement radice = esterno->documentElement();
        if (!EsitoEsterno(radice, funzione, true)) return false;
        // Tells a missing node, which gets its own message, from one that is there but empty.
        const QDomElement nodoRibes = XMLSelectNode(radice, QStringLiteral("Dati/XmlRibes"));
        if (nodoRibes.isNull()) {
            MessaggioErrore({funzione, QStringLiteral("Percorso non trovato: Dati/XmlRibes")});
            return false;
        }
        const QString interno = XMLGetNodeValue(radice, QStringLiteral("Dati/XmlRibes"));
        // From here on the file holds the inner document, the one AggiornaElencoImmobili reads. If
        // the outer layer was refused, the file keeps the whole reply instead.
        QFile::remove(nomeFileXml);
        ScriviFile(nomeFileXml, interno.toUtf8());
        const auto documento = XMLLoadData(interno);
        if (!XMLRadiceConFigli(documento.get())) return false;
        const QDomElement esito =
            XMLSelectNode(documento->documentElement(), QStringLiteral("WSRBS/TRANSAZIONE/ESITO"));
        if (esito.isNull()) {
            MessaggioErrore({funzione, QStringLiteral("Percorso non trovato: WSRBS/TRANSAZIONE/ESITO")});
            return false;
        }
        const QString codiceEsito = XMLGetNodeAttributeValue(esito, QStringLiteral("codice"));
        if (Intero(codiceEsito) == 0 && !codiceEsito.trimmed().isEmpty()) return true;
        MessaggioErrore({funzione, QString(), QStringLiteral("Codice errore: ") + codiceEsito, QString(),
                         QStringLiteral("Messaggio: ") + esito.text()});
        return false;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("RintraccioImmobili"));
        return false;
    }
}

// Returns the number of searches already used, which the caller sets against those bought. It
// needs its own key for the digest, and no person's code enters into it.
bool TWebServiceElencoImmobili::ConteggioRintraccioImmobiliOstrane(const QString& codCliente,
                                                                   int& conteggio) {
    const QString funzione = QStringLiteral("Funzione: ConteggioRintraccioImmobili");
    conteggio = 0;
    try {
        const QString nomeFile = NomeFileConteggio(codCliente);
        QFile::remove(nomeFile);
        const QString timeStamp = GetTimeStamp();
        if (timeStamp.isEmpty()) return false;
        const QString auth =
            GetAuthentication(m_config.ChiaveConteggio, timeStamp, m_config.Software, codCliente, QString());
        const QString risposta = Invoca(QStringLiteral("ConteggioRintraccioImmobiliOstrane"),
                                        {{QStringLiteral("auth"), auth},
                                         {QStringLiteral("timeStamp"), timeStamp},
                                         {QStringLiteral("software"), m_config.Software},
                                         {QStringLiteral("CodiceFiscale"), codCliente}});
        if (risposta.isEmpty()) return false;
        ScriviFile(nomeFile, risposta.toUtf8());
        const auto documento = XMLLoadData(risposta);
        if (!XMLRadiceConFigli(documento.get())) return false;
        const QDomElement radice = documento->documentElement();
        // With false the message shows the bare code; the search call asks for the description
        // from the table.
        if (!EsitoEsterno(radice, funzione, false)) return false;
        const QString testo = XMLGetNodeValue(radice, QStringLiteral("Dati/Conteggio"));
        conteggio = Intero(testo);
        // The count is left at -1 when its text is no number, so the caller must test the result
        // before using it.
        if (conteggio == -1) {
            MessaggioErrore({funzione, QString(), QStringLiteral("Count: ") + testo});
            return false;
        }
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ConteggioRintraccioImmobili"));
        return false;
    }
}
