/*
 * Runs a small HTTPS server inside the test process and writes SOAP answers by hand over raw
 * sockets. Each accepted socket gets its own entry in a buffer table: incoming bytes are appended
 * there until a whole request is present, which is then parsed, recorded and handed to the test's
 * callback. The callback's answer becomes a result envelope, a fault or no reply at all.
 * Everything advances by Qt signals, so an event loop has to run, and the callback should be set
 * before the first client connects.
 */
#include "catasto/ServerPrepagato.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QXmlStreamWriter>

// Returns a pair whose Valido() is false on failure, so callers check that before use. The two
// files stay in the folder under the given name, and a second call with the same name reuses those
// paths.
TCertificatoProva CreaCertificatoProva(const QString& cartella, const QString& nome) {
    TCertificatoProva c;
    const QString chiave = QDir(cartella).filePath(nome + QStringLiteral(".key"));
    const QString cert = QDir(cartella).filePath(nome + QStringLiteral(".crt"));
    QProcess p;
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), chiave, QStringLiteral("-out"), cert,
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // Thirty seconds is the limit for the command; a program that cannot start also ends here,
    // because waitForFinished then returns false.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return c;
    QFile fc(cert);
    QFile fk(chiave);
    if (!fc.open(QIODevice::ReadOnly) || !fk.open(QIODevice::ReadOnly)) return c;
    c.Certificato = QSslCertificate(fc.readAll(), QSsl::Pem);
    c.Chiave = QSslKey(fk.readAll(), QSsl::Ec, QSsl::Pem);
    return c;
}

TServerPrepagato::TServerPrepagato(const TCertificatoProva& certificato) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(certificato.Certificato);
    ssl.setPrivateKey(certificato.Chiave);
    // The server asks the client for no certificate; only the client checks the other side.
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(ssl);
    m_server.setHandshakeTimeout(10000);
    QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, [this] {
        // One signal may stand for several waiting connections, so the queue is drained until it
        // returns null.
        while (auto* s = qobject_cast<QSslSocket*>(m_server.nextPendingConnection())) {
            ++ConnessioniCifrate;
            QObject::connect(s, &QSslSocket::readyRead, s, [this, s] { Elabora(s); });
            QObject::connect(s, &QSslSocket::disconnected, s, [this, s] {
                m_buffer.remove(s);
                s->deleteLater();
            });
            // Bytes that arrived before readyRead was connected raise no new signal, so they are
            // handled at once.
            if (s->bytesAvailable() > 0) Elabora(s);
        }
    });
    // No port is given, so the system picks a free one; Indirizzo() reads it back, which works
    // only while the server listens.
    m_server.listen(QHostAddress::LocalHost);
}

TServerPrepagato::~TServerPrepagato() {
    m_server.close();
    // The sockets still open go with the server, without telling it.
    for (QSslSocket* s : m_server.findChildren<QSslSocket*>())
        QObject::disconnect(s, nullptr, nullptr, nullptr);
}

QString TServerPrepagato::Indirizzo() const {
    return QStringLiteral("https://127.0.0.1:%1/WebService/Prepagato.asmx").arg(m_server.serverPort());
}

QStringList TServerPrepagato::Operazioni() const {
    QStringList l;
    for (const auto& r : Richieste)
        l << r.Operazione;
    return l;
}

// Called for every chunk received, so it must cope with a partial request: it returns and keeps
// the buffer until the rest arrives.
void TServerPrepagato::Elabora(QSslSocket* s) {
    QByteArray& buffer = m_buffer[s];
    buffer += s->readAll();
    const auto rifiuta = [&](const QByteArray& stato) {
        ++RichiesteRifiutate;
        s->write("HTTP/1.1 " + stato + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        s->disconnectFromHost();
        buffer.clear();
    };
    const qsizetype fineTesta = buffer.indexOf("\r\n\r\n");
    if (fineTesta < 0) {
        if (buffer.size() > 16 * 1024) rifiuta("431 Request Header Fields Too Large");
        return;
    }
    TRichiestaSoap r;
    qsizetype lunghezza = -1;
    // Splitting on line feeds leaves a carriage return on each line, which trimmed() removes.
    // Names are lowered because HTTP header names ignore case.
    for (const QByteArray& riga : buffer.left(fineTesta).split('\n')) {
        const qsizetype due = riga.indexOf(':');
        if (due < 0) continue;
        const QByteArray nome = riga.left(due).trimmed().toLower();
        const QByteArray valore = riga.mid(due + 1).trimmed();
        if (nome == "content-length") lunghezza = valore.toLongLong();
        if (nome == "soapaction") r.Azione = valore;
        if (nome == "content-type") r.ContentType = valore;
    }
    if (lunghezza < 0 || lunghezza > LIMITE_RICHIESTA) {
        rifiuta("413 Payload Too Large");
        return;
    }
    // With the head ending at 200 and a body of 500 bytes, nothing is handled before 704 bytes are
    // in.
    if (buffer.size() < fineTesta + 4 + lunghezza) return;
    r.Corpo = buffer.mid(fineTesta + 4, lunghezza);
    buffer.clear();
    QDomDocument d;
    // Namespace processing is on because localName() and namespaceURI() are filled only then.
    if (d.setContent(r.Corpo, true)) {
        // Goes from Envelope to its first child and on to the operation, so Body must come first
        // in the envelope.
        const QDomElement op = d.documentElement().firstChildElement().firstChildElement();
        r.Operazione = op.localName();
        r.NamespaceOperazione = op.namespaceURI();
        for (QDomElement p = op.firstChildElement(); !p.isNull(); p = p.nextSiblingElement())
            r.Parametri.insert(p.localName(), p.text());
    }
    // Recorded before the answer is chosen, so silent and unparsable requests are listed too, the
    // latter with no operation name.
    Richieste.push_back(r);
    const TRispostaSoap risposta = Rispondi ? Rispondi(r) : TRispostaSoap{};
    if (risposta.Tipo == TRispostaSoap::Silenzio) return;
    QByteArray corpo;
    QXmlStreamWriter w(&corpo);
    const QString soap = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
    w.writeStartDocument();
    w.writeNamespace(soap, QStringLiteral("soap"));
    w.writeStartElement(soap, QStringLiteral("Envelope"));
    w.writeStartElement(soap, QStringLiteral("Body"));
    QByteArray stato = "200 OK";
    if (risposta.Tipo == TRispostaSoap::Fault) {
        stato = "500 Internal Server Error";
        w.writeStartElement(soap, QStringLiteral("Fault"));
        w.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("soap:Server"));
        w.writeTextElement(QStringLiteral("faultstring"), risposta.Testo);
        w.writeEndElement();
    } else {
        // The declaration lands on Body, which is still open, so the response elements are written
        // without a prefix.
        w.writeDefaultNamespace(NS_PROVA);
        w.writeStartElement(NS_PROVA, r.Operazione + QStringLiteral("Response"));
        w.writeTextElement(NS_PROVA, r.Operazione + QStringLiteral("Result"), risposta.Testo);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    // The length counts the encoded UTF-8 bytes, not characters, or accented text would be cut
    // short at the client.
    s->write("HTTP/1.1 " + stato + "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
             QByteArray::number(corpo.size()) + "\r\n\r\n" + corpo);
}
