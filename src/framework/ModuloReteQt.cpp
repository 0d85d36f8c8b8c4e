// The network module: the program's HTTP requests, spoken over HTTP/1.1 on
// the network library's sockets, behind the table the program opens at its
// first network task (ModuloRete.h).
//
// The reply is read here rather than by a ready-made client so that its
// framing is checked byte by byte: a chunk size that is no hex number or
// does not fit, a chunk not closed by its line end, a body shorter than its
// Content-Length, a connection lost mid-body or a compressed body that does
// not decode all end the request with RispostaNonValida (or ChiusaDalServer)
// and an Italian reason. Every request uses its own connection, closed at
// the end: no cache, no connection reuse.

#include "framework/ModuloRete.h"

#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace {

constexpr qsizetype MassimoTesta = 64 * 1024;   // status line and headers of one reply
constexpr qsizetype MassimaRigaBlocco = 4096;   // a chunk-size line, extensions included
constexpr qsizetype MassimoTrailer = 64 * 1024; // the trailer of a chunked body
// Used when the request leaves MassimoRedirect negative; an explicit 0 is respected and allows no
// hop.
constexpr int RedirectPredefiniti = 20;

// A certificate given as PEM or as DER.
QList<QSslCertificate> Certificati(const QByteArray& dati) {
    // PEM is tried first because it is recognised by its text markers; DER is the fallback. Data
    // that is neither gives an empty list, which adds no authority.
    QList<QSslCertificate> c = QSslCertificate::fromData(dati, QSsl::Pem);
    if (c.isEmpty()) c = QSslCertificate::fromData(dati, QSsl::Der);
    return c;
}

// The body's Content-Encoding undone as it arrives: gzip, or deflate with or
// without its zlib wrapper. The stream must end exactly with the body.
class TDecompressione {
public:
    // inflateEnd may only follow a successful inflateInit2, and m_attiva records exactly that.
    ~TDecompressione() {
        if (m_attiva) inflateEnd(&m_z);
    }

    // False (and the reason) for an encoding the module does not know.
    bool Inizia(const QByteArray& codifica, QString& errore) {
        // A missing header and "identity" leave m_usata false, so Aggiungi passes the bytes
        // through unchanged. A list of several encodings matches none of the names and is refused.
        const QByteArray c = codifica.trimmed().toLower();
        if (c.isEmpty() || c == "identity") return true;
        if (c == "gzip" || c == "x-gzip") {
            m_gzip = true;
        } else if (c != "deflate") {
            errore = QStringLiteral("codifica del contenuto non supportata (\"") +
                     QString::fromLatin1(c.left(40)) + QStringLiteral("\")");
            return false;
        }
        m_usata = true;
        return true;
    }

    bool Usata() const { return m_usata; }

    // Takes the next piece of the body and appends what it decodes to uscita. The decoder is set
    // up here and not in Inizia, because for deflate the window setting depends on the first two
    // bytes of the data. False means the reply must end, with the reason in errore.
    bool Aggiungi(const QByteArray& dati, QByteArray& uscita, QString& errore) {
        if (!m_usata) {
            uscita += dati;
            return true;
        }
        m_attesa += dati;
        if (!m_attiva) {
            // Deflate comes with or without its two-byte zlib header.
            int bits = 15 + 16;
            // 15 is the largest window and the added 16 asks zlib for a gzip wrapper. For deflate
            // the two bytes are tested as a zlib header: 0x78 0x9C has low nibble 8, and 120 * 256
            // + 156 = 30876 is 996 * 31, so 15 is chosen. If either test fails, -15 means raw
            // deflate with no header.
            if (!m_gzip) {
                // With a single byte the format cannot be told yet; it stays in m_attesa until the
                // next piece arrives.
                if (m_attesa.size() < 2) return true;
                const auto a = static_cast<unsigned char>(m_attesa[0]);
                const auto b = static_cast<unsigned char>(m_attesa[1]);
                bits = ((a & 0x0F) == 8 && (a * 256 + b) % 31 == 0) ? 15 : -15;
            }
            if (inflateInit2(&m_z, bits) != Z_OK) {
                errore = QStringLiteral("impossibile decomprimere la risposta del server");
                return false;
            }
            m_attiva = true;
        }
        if (m_attesa.isEmpty()) return true;
        // The stream ended in an earlier piece, so further bytes do not belong to it.
        if (m_finita) return Rotta(errore, QStringLiteral("dati oltre la fine del contenuto compresso"));
        // zlib reads straight from m_attesa, which must therefore stay unchanged until the loop is
        // over.
        m_z.next_in = reinterpret_cast<Bytef*>(m_attesa.data());
        m_z.avail_in = static_cast<uInt>(m_attesa.size());
        char blocco[16384];
        // Output goes through a fixed block, so a small input that expands greatly takes several
        // rounds. The loop stops when the input is used up or the stream declares its end.
        while (m_z.avail_in > 0 && !m_finita) {
            m_z.next_out = reinterpret_cast<Bytef*>(blocco);
            m_z.avail_out = sizeof blocco;
            const int esito = inflate(&m_z, Z_NO_FLUSH);
            uscita.append(blocco, static_cast<qsizetype>(sizeof blocco - m_z.avail_out));
            if (esito == Z_STREAM_END) {
                m_finita = true;
            } else if (esito != Z_OK) {
                return Rotta(errore, QStringLiteral("contenuto compresso non valido"));
            }
        }
        // Input left over here means the stream ended inside this piece with bytes behind it.
        const bool avanzo = m_z.avail_in > 0;
        m_attesa.clear();
        if (avanzo) return Rotta(errore, QStringLiteral("dati oltre la fine del contenuto compresso"));
        return true;
    }

    // The body ended: the compressed stream must have ended with it.
    bool Termina(QString& errore) {
        if (!m_usata) return true;
        // Without this test a body cut short at a point where inflate had reported no error would
        // pass as complete.
        if (!m_finita) return Rotta(errore, QStringLiteral("contenuto compresso troncato"));
        return true;
    }

private:
    // Sets the reason and returns false, so that a failing step can be written as one return.
    static bool Rotta(QString& errore, const QString& testo) {
        errore = testo;
        return false;
    }

    // Zeroed because inflateInit2 reads the allocator fields, where null selects zlib's own, and
    // the input fields.
    z_stream m_z{};
    // Encoded bytes not yet given to zlib; emptied after each round of decoding.
    QByteArray m_attesa;
    // m_usata: an encoding is to be undone. m_attiva: zlib has been initialised. m_finita: the
    // stream has announced its end. They become true in this order and are not reset, so one
    // object serves one body.
    bool m_usata = false;
    bool m_gzip = false;
    bool m_attiva = false;
    bool m_finita = false;
};

// One request from connection to end. Connetti opens a socket, Invia writes the request, and Leggi
// collects bytes in m_buffer for Elabora, which advances m_fase through the head and the body.
// Body bytes go through Consegna to the decoder and then to m_corpo. Success and failure both end
// in Concludi, which fires Finita once. A followed redirect goes back to Connetti with a new
// address, while the hop count and the method carry over.
class TRispostaHttp final : public TRispostaRete {
public:
    explicit TRispostaHttp(const TRichiestaRete& r)
        : m_richiesta(r), m_url(r.Indirizzo),
          m_massimoRedirect(r.MassimoRedirect >= 0 ? r.MassimoRedirect : RedirectPredefiniti) {
        m_inattivita.setSingleShot(true);
        // This class is no QObject, so the timer also serves as context object for its own timeout
        // and for the delayed calls to Connetti. Being a member, it dies with the reply, and calls
        // still pending are dropped with it.
        QObject::connect(&m_inattivita, &QTimer::timeout, &m_inattivita, [this] {
            Concludi(TErroreRete::Timeout,
                     QStringLiteral("il server non risponde (nessun dato entro %1 secondi)")
                         .arg(m_richiesta.TimeoutTrasferimentoMs / 1000.0, 0, 'f', 1));
        });
        // Started after the caller set its handlers, as every event is.
        QTimer::singleShot(0, &m_inattivita, [this] { Connetti(); });
    }

    // Events are switched off before the socket is closed, so no handler runs while the object is
    // going away.
    ~TRispostaHttp() override {
        m_collegata = false;
        ChiudiSocket();
    }

    bool IsFinita() const override { return m_finita; }
    int CodiceHttp() const override { return m_codice; }
    // Tells a header that is present but empty from one that is absent; Intestazione returns an
    // empty value for both.
    bool HaIntestazione(const QByteArray& nome) const override { return Cerca(nome) >= 0; }
    QByteArray Intestazione(const QByteArray& nome) const override {
        // Repeated headers are joined as one list.
        QByteArray valore;
        // Two Content-Length lines with 5 come out as "5, 5", which IniziaCorpo splits again and
        // compares.
        for (const auto& [k, v] : m_intestazioni)
            if (k.compare(nome, Qt::CaseInsensitive) == 0) valore += (valore.isEmpty() ? "" : ", ") + v;
        return valore;
    }
    // Hands over what has arrived since the last call and leaves the store empty, so a caller
    // reading at each DatiDisponibili gets every byte once.
    QByteArray LeggiTutto() override { return std::exchange(m_corpo, QByteArray()); }
    TErroreRete Errore() const override { return m_errore; }
    int CodiceErrore() const override { return static_cast<int>(m_errore); }
    QString TestoErrore() const override { return m_testoErrore; }
    // Has an effect only while a redirect is waiting. Taking the address out of m_redirectInAttesa
    // makes a second call do nothing. Connetti is delayed because this is normally called from the
    // Reindirizzata handler, with Elabora still on the stack and using the state that Connetti
    // resets.
    void ConsentiRedirect() override {
        if (!m_finita && m_redirectInAttesa.isValid()) {
            m_url = std::exchange(m_redirectInAttesa, QUrl());
            QTimer::singleShot(0, &m_inattivita, [this] {
                if (!m_finita) Connetti();
            });
        }
    }
    // Ends the request at once, with Finita fired before this returns. Body bytes already decoded
    // can still be taken with LeggiTutto.
    void Interrompi() override {
        if (!m_finita) Concludi(TErroreRete::Annullata, QStringLiteral("operazione annullata"));
    }
    // Only silences the events; the transfer itself goes on until it ends or the object is
    // destroyed.
    void Scollega() override { m_collegata = false; }

private:
    // The state of the reader. Testa leads to one of the body forms or straight to Fatta. A
    // chunked body cycles through RigaBlocco, Blocco and FineBlocco until a chunk of size zero
    // leads to Trailer.
    enum TFase : uint8_t {
        Testa,         // status line and headers
        CorpoLungo,    // a Content-Length body: m_resto bytes still due
        CorpoChiusura, // a body that ends with the connection
        RigaBlocco,    // the size line of a chunk
        Blocco,        // m_resto bytes of a chunk
        FineBlocco,    // the CR LF after a chunk
        Trailer,       // the header lines after the last chunk
        Fatta,
    };

    // Index of the first header with this name, ignoring case, or -1.
    qsizetype Cerca(const QByteArray& nome) const {
        for (qsizetype i = 0; i < m_intestazioni.size(); ++i)
            if (m_intestazioni[i].first.compare(nome, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }

    // Starting a running timer restarts it, so the limit counts from the latest sign of progress
    // and not from the start of the request. With a limit of 0 the timer is not started.
    void Riarma() {
        if (m_richiesta.TimeoutTrasferimentoMs > 0) m_inattivita.start(m_richiesta.TimeoutTrasferimentoMs);
    }

    // The order matters: abort can emit disconnected, which would lead to Chiusa and report a
    // broken connection. Clearing m_socket and cutting the signals first prevents that. It may be
    // called with no socket open.
    void ChiudiSocket() {
        if (!m_socket) return;
        QTcpSocket* s = m_socket.data();
        m_socket.clear();
        s->disconnect();
        s->abort();
        // Never deleted from inside one of its own signals.
        s->deleteLater();
    }

    // Starts one hop, the first or one after a redirect. What belongs to a single reply is reset
    // here; m_redirect and m_metodo are kept because they span the hops.
    void Connetti() {
        ChiudiSocket();
        m_buffer.clear();
        m_intestazioni.clear();
        // Zero tells Chiusa that not even an interim answer has come on this connection.
        m_codice = 0;
        m_fase = Testa;
        const QString schema = m_url.scheme().toLower();
        if (schema != QStringLiteral("http") && schema != QStringLiteral("https")) {
            Concludi(TErroreRete::ProtocolloSconosciuto,
                     QStringLiteral("protocollo non supportato: ") + m_url.scheme());
            return;
        }
        if (!m_url.isValid() || m_url.host().isEmpty()) {
            Concludi(TErroreRete::Altro, QStringLiteral("indirizzo non valido: ") + m_url.toString());
            return;
        }
        const bool sicura = schema == QStringLiteral("https");
        // The scheme's usual port applies only when the address names none.
        const quint16 porta = static_cast<quint16>(m_url.port(sicura ? 443 : 80));
        if (sicura) {
            auto* s = new QSslSocket;
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            // The given authorities are added to those of the default configuration and do not
            // replace them.
            if (m_richiesta.VerificaCertificato) {
                QList<QSslCertificate> attendibili;
                for (const QByteArray& c : m_richiesta.CertificatiAttendibili)
                    attendibili << Certificati(c);
                if (!attendibili.isEmpty()) ssl.addCaCertificates(attendibili);
            }
            // Set whether or not VerificaCertificato is on; that flag only decides about the extra
            // authorities.
            ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
            // Only HTTP/1.1 is offered in the handshake, since the parser below reads no other
            // framing.
            ssl.setAllowedNextProtocols({QByteArrayLiteral("http/1.1")});
            s->setSslConfiguration(ssl);
            m_socket = s;
            // The request waits for encrypted, not for connected, so it is written only after the
            // handshake has succeeded.
            QObject::connect(s, &QSslSocket::encrypted, s, [this] { Invia(); });
            // The handlers are attached before connecting, so an error raised early is not missed.
            Collega();
            s->connectToHostEncrypted(m_url.host(), porta);
        } else {
            m_socket = new QTcpSocket;
            QObject::connect(m_socket.data(), &QTcpSocket::connected, m_socket.data(), [this] { Invia(); });
            Collega();
            m_socket->connectToHost(m_url.host(), porta);
        }
        Riarma();
    }

    // The signals common to both kinds of socket. The socket is the context object, so the
    // connections end with it.
    void Collega() {
        QTcpSocket* s = m_socket.data();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this] { Leggi(); });
        QObject::connect(s, &QTcpSocket::disconnected, s, [this] { Chiusa(); });
        QObject::connect(s, &QAbstractSocket::errorOccurred, s,
                         [this](QAbstractSocket::SocketError e) { ErroreSocket(e); });
    }

    // Composes the whole request in one buffer and writes it once. Runs when the connection is
    // ready, again for each hop, with the address and method of that moment.
    void Invia() {
        QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
        // QUrl gives an IPv6 host without its brackets, and the Host header needs them: ::1
        // becomes [::1].
        if (host.contains(':')) host = '[' + host + ']';
        // Added only when the address states a port: "example.org:8080", but plain "example.org"
        // when the default is used.
        if (m_url.port() != -1) host += ':' + QByteArray::number(m_url.port());
        QByteArray bersaglio = m_url.path(QUrl::FullyEncoded).toLatin1();
        if (bersaglio.isEmpty()) bersaglio = "/";
        if (m_url.hasQuery()) bersaglio += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
        const bool post = m_metodo == TRichiestaRete::Post;
        QByteArray r = (m_metodo == TRichiestaRete::Head ? "HEAD "
                        : post                           ? "POST "
                                                         : "GET ") +
                       bersaglio + " HTTP/1.1\r\nHost: " + host + "\r\n";
        if (!m_richiesta.UserAgent.isEmpty()) r += "User-Agent: " + m_richiesta.UserAgent.toUtf8() + "\r\n";
        bool codifica = false;
        // A caller that sets its own Accept-Encoding replaces the default, so the header is not
        // sent twice.
        for (const auto& [k, v] : m_richiesta.Intestazioni)
            codifica = codifica || k.compare("Accept-Encoding", Qt::CaseInsensitive) == 0;
        if (!codifica) r += "Accept-Encoding: gzip, deflate\r\n";
        // The server is asked to close after the reply, which matches the use of one connection
        // per request.
        r += "Connection: close\r\n";
        if (post) {
            if (!m_richiesta.TipoContenuto.isEmpty())
                r += "Content-Type: " + m_richiesta.TipoContenuto.toUtf8() + "\r\n";
            // Sent for an empty body too, as "Content-Length: 0", so the server does not wait for
            // data.
            r += "Content-Length: " + QByteArray::number(m_richiesta.Corpo.size()) + "\r\n";
        }
        for (const auto& [k, v] : m_richiesta.Intestazioni)
            r += k + ": " + v + "\r\n";
        r += "\r\n";
        if (post) r += m_richiesta.Corpo;
        m_socket->write(r);
        Riarma();
    }

    // Any arriving data restarts the inactivity limit. Bytes are only appended here; Elabora
    // decides how many can be used and leaves the rest for the next call.
    void Leggi() {
        if (!m_socket || m_finita) return;
        Riarma();
        m_buffer += m_socket->readAll();
        Elabora();
    }

    // The server closed: the end of a body that runs to the close, a break
    // anywhere else.
    void Chiusa() {
        if (m_finita || !m_socket) return;
        // The last bytes may still be unread when the close is reported, so they are parsed before
        // the reply is judged.
        m_buffer += m_socket->readAll();
        Elabora();
        if (m_finita) return;
        // With neither a length nor chunks, the close is the only end mark, and the reply is
        // complete.
        if (m_fase == CorpoChiusura) {
            Completa();
            return;
        }
        switch (m_fase) {
        case Testa:
            // No byte and no status means the server did not answer at all. After an interim 100
            // the status is set, so the other text is used even with an empty buffer.
            Concludi(TErroreRete::ChiusaDalServer,
                     m_buffer.isEmpty() && m_codice == 0
                         ? QStringLiteral("connessione chiusa dal server senza risposta")
                         : QStringLiteral("connessione chiusa dal server a metà delle intestazioni"));
            break;
        // With 100 bytes declared and 40 received, m_resto is 60 and the text says 60 missing of
        // 100.
        case CorpoLungo:
            Concludi(TErroreRete::ChiusaDalServer,
                     QStringLiteral("connessione chiusa dal server prima della fine: mancano %1 byte "
                                    "dei %2 dichiarati")
                         .arg(m_resto)
                         .arg(m_dichiarati));
            break;
        // What remains are the phases of a chunked body, where the closing zero chunk or its
        // trailer has not been read.
        default:
            Concludi(TErroreRete::ChiusaDalServer,
                     QStringLiteral("connessione chiusa dal server prima dell'ultimo blocco della risposta"));
            break;
        }
    }

    void ErroreSocket(QAbstractSocket::SocketError e) {
        if (m_finita) return;
        switch (e) {
        // A close by the server is not always a failure, so Chiusa decides from the phase. If the
        // disconnected signal follows, it finds the reply already finished.
        case QAbstractSocket::RemoteHostClosedError:
            Chiusa();
            return;
        case QAbstractSocket::HostNotFoundError:
            Concludi(TErroreRete::HostSconosciuto,
                     QStringLiteral("server non trovato (nome dell'host sconosciuto): ") + m_url.host());
            return;
        case QAbstractSocket::ConnectionRefusedError:
            Concludi(TErroreRete::ConnessioneRifiutata, QStringLiteral("connessione rifiutata dal server"));
            return;
        case QAbstractSocket::NetworkError:
            Concludi(TErroreRete::ReteAssente, QStringLiteral("rete non disponibile"));
            return;
        case QAbstractSocket::SocketTimeoutError:
            Concludi(TErroreRete::Timeout, QStringLiteral("il server non risponde"));
            return;
        case QAbstractSocket::ProxyAuthenticationRequiredError:
        case QAbstractSocket::ProxyConnectionRefusedError:
        case QAbstractSocket::ProxyConnectionClosedError:
        case QAbstractSocket::ProxyConnectionTimeoutError:
        case QAbstractSocket::ProxyNotFoundError:
        case QAbstractSocket::ProxyProtocolError:
            Concludi(TErroreRete::Proxy, QStringLiteral("proxy non raggiungibile"));
            return;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            Concludi(TErroreRete::ConnessioneSicura,
                     QStringLiteral("connessione sicura non riuscita (certificato non valido)"));
            return;
        default:
            Concludi(TErroreRete::Altro,
                     QStringLiteral("errore di rete: ") + (m_socket ? m_socket->errorString() : QString()));
            return;
        }
    }

    // Common ending for a reply that breaks its framing; it replaces an HTTP status error noted
    // earlier.
    void NonValida(const QString& testo) {
        Concludi(TErroreRete::RispostaNonValida, QStringLiteral("risposta del server non valida: ") + testo);
    }

    // Takes one line ended by LF off the buffer (false: not yet whole).
    bool Riga(QByteArray& riga, qsizetype massimo, bool& troppoLunga) {
        troppoLunga = false;
        // The limit applies to the position of the LF: with 4096, an LF at index 4096 is accepted
        // and one at 4097 is not.
        const qsizetype fine = m_buffer.indexOf('\n');
        if (fine < 0) {
            // Without this a line that never ends would make the buffer grow without limit.
            troppoLunga = m_buffer.size() > massimo;
            return false;
        }
        if (fine > massimo) {
            troppoLunga = true;
            return false;
        }
        // The line end is kept so that callers can check for CR LF and not a bare LF.
        riga = m_buffer.left(fine + 1);
        m_buffer.remove(0, fine + 1);
        return true;
    }

    // Runs the phases over what is in m_buffer. Each step either consumes bytes and lets the loop
    // go on, or returns because more are needed or the reply has ended. Nothing is lost on a
    // return: the phase, m_resto and the unread bytes are where the next call resumes.
    void Elabora() {
        while (!m_finita) {
            switch (m_fase) {
            case Testa:
                if (!LeggiTesta()) return;
                break;
            case CorpoLungo: {
                if (m_buffer.isEmpty()) return;
                // Takes no more than is due. For a length of 10 with 6 bytes at hand, m_resto
                // drops to 4 and the loop waits for the rest.
                const qsizetype n = static_cast<qsizetype>(std::min<int64_t>(m_resto, m_buffer.size()));
                const QByteArray parte = m_buffer.left(n);
                m_buffer.remove(0, n);
                m_resto -= n;
                // The event handlers run inside Consegna and may interrupt the request, so its
                // result must be checked before going on.
                if (!Consegna(parte)) return;
                if (m_resto == 0) {
                    // Bytes already received beyond the declared length show that the length and
                    // the body disagree.
                    if (!m_buffer.isEmpty()) {
                        NonValida(QStringLiteral("dati oltre la lunghezza dichiarata"));
                        return;
                    }
                    // The declared length is enough to finish; the server's close is not awaited.
                    Completa();
                    return;
                }
                break;
            }
            case CorpoChiusura: {
                if (m_buffer.isEmpty()) return;
                // No count is kept in this phase: the buffer is emptied into the body, and Chiusa
                // marks the end.
                if (!Consegna(std::exchange(m_buffer, QByteArray()))) return;
                break;
            }
            case RigaBlocco:
                if (!LeggiRigaBlocco()) return;
                break;
            case Blocco: {
                if (m_buffer.isEmpty()) return;
                const qsizetype n = static_cast<qsizetype>(std::min<int64_t>(m_resto, m_buffer.size()));
                const QByteArray parte = m_buffer.left(n);
                m_buffer.remove(0, n);
                m_resto -= n;
                // Moved on before Consegna, so that if a handler ends the reply, the Fatta set by
                // Concludi is not overwritten.
                if (m_resto == 0) m_fase = FineBlocco;
                if (!Consegna(parte)) return;
                break;
            }
            case FineBlocco:
                // CR and LF may arrive in separate reads, so a lone CR waits and is not taken for
                // an error.
                if (m_buffer.size() < 2) return;
                if (!m_buffer.startsWith("\r\n")) {
                    NonValida(QStringLiteral("blocco senza fine di riga"));
                    return;
                }
                m_buffer.remove(0, 2);
                m_fase = RigaBlocco;
                break;
            case Trailer: {
                QByteArray riga;
                bool lunga = false;
                if (!Riga(riga, MassimoTrailer, lunga)) {
                    if (lunga) NonValida(QStringLiteral("coda della risposta troppo lunga"));
                    return;
                }
                // Riga limits a single line; this sum limits the trailer as a whole, however many
                // short lines it has.
                m_trailer += riga.size();
                if (!riga.endsWith("\r\n")) {
                    NonValida(QStringLiteral("riga della coda senza CR LF"));
                    return;
                }
                if (m_trailer > MassimoTrailer) {
                    NonValida(QStringLiteral("coda della risposta troppo lunga"));
                    return;
                }
                // An empty line closes the trailer and with it the reply.
                if (riga == "\r\n") {
                    if (!m_buffer.isEmpty()) {
                        NonValida(QStringLiteral("dati oltre l'ultimo blocco"));
                        return;
                    }
                    Completa();
                    return;
                }
                // Trailer lines must look like headers, with a name before the colon. They are
                // checked but not stored.
                if (riga.indexOf(':') <= 0) {
                    NonValida(QStringLiteral("riga della coda non valida"));
                    return;
                }
                break;
            }
            case Fatta:
                return;
            }
        }
    }

    // Reads a chunk's size line and chooses the next phase. False means that the line is not whole
    // yet or that the reply has ended.
    bool LeggiRigaBlocco() {
        QByteArray riga;
        bool lunga = false;
        if (!Riga(riga, MassimaRigaBlocco, lunga)) {
            if (lunga) NonValida(QStringLiteral("riga della dimensione di un blocco troppo lunga"));
            return false;
        }
        if (!riga.endsWith("\r\n")) {
            NonValida(QStringLiteral("riga della dimensione di un blocco senza CR LF"));
            return false;
        }
        riga.chop(2);
        // The size, then optional extensions after ';' (ignored).
        const qsizetype fine = riga.indexOf(';');
        // For "1A;x=1" the digits are "1A", and the loop below gives 1 * 16 + 10 = 26.
        const QByteArray cifre = (fine >= 0 ? riga.left(fine) : riga).trimmed();
        int64_t dimensione = 0;
        bool valida = !cifre.isEmpty();
        for (const char c : cifre) {
            int v = -1;
            if (c >= '0' && c <= '9')
                v = c - '0';
            else if (c >= 'a' && c <= 'f')
                v = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                v = c - 'A' + 10;
            // Tested before multiplying, because signed overflow is undefined. 7FFFFFFFFFFFFFFF
            // still fits, while 8000000000000000 is refused at its last digit.
            if (v < 0 || dimensione > (std::numeric_limits<int64_t>::max() - v) / 16) {
                valida = false;
                break;
            }
            dimensione = dimensione * 16 + v;
        }
        if (!valida) {
            NonValida(QStringLiteral("dimensione di un blocco non valida (\"") +
                      QString::fromLatin1(cifre.left(40)) + QStringLiteral("\")"));
            return false;
        }
        // Size zero marks the last chunk. Blocco is thus entered only with m_resto above zero.
        if (dimensione == 0) {
            m_fase = Trailer;
        } else {
            m_resto = dimensione;
            m_fase = Blocco;
        }
        return true;
    }

    // Parses one complete head and picks what follows: another head, a redirect or the body. True
    // tells Elabora to go on with the buffer; false covers both a need for more bytes and a reply
    // that is over or left behind.
    bool LeggiTesta() {
        const qsizetype fine = m_buffer.indexOf("\r\n\r\n");
        const qsizetype fineLf = m_buffer.indexOf("\n\n");
        qsizetype taglio = -1;
        // The head ends at the first blank line, written with CR LF or with bare LF. The cut
        // includes it, so what stays in the buffer is the start of the body.
        if (fine >= 0 && (fineLf < 0 || fine < fineLf))
            taglio = fine + 4;
        else if (fineLf >= 0)
            taglio = fineLf + 2;
        if (taglio < 0) {
            // Stops a head that goes on past the limit without a blank line.
            if (m_buffer.size() > MassimoTesta) NonValida(QStringLiteral("intestazioni troppo lunghe"));
            return false;
        }
        if (taglio > MassimoTesta) {
            NonValida(QStringLiteral("intestazioni troppo lunghe"));
            return false;
        }
        const QList<QByteArray> righe = m_buffer.left(taglio).trimmed().split('\n');
        m_buffer.remove(0, taglio);
        const QByteArray stato = righe.value(0).trimmed();
        const QList<QByteArray> parti = stato.split(' ');
        bool ok = false;
        // value(1) gives an empty item when the line has no second word, so the checks below
        // refuse it without an index out of range. "HTTP/1.1 200 OK" yields 200.
        const int codice = parti.value(1).toInt(&ok);
        if (!stato.startsWith("HTTP/1.") || parti.value(1).size() != 3 || !ok || codice < 100) {
            NonValida(QStringLiteral("riga di stato non valida (\"") + QString::fromLatin1(stato.left(60)) +
                      QStringLiteral("\")"));
            return false;
        }
        m_codice = codice;
        m_intestazioni.clear();
        for (qsizetype i = 1; i < righe.size(); ++i) {
            const QByteArray riga = righe[i].trimmed();
            const qsizetype due = riga.indexOf(':');
            // Refuses a line with no colon or with nothing before it.
            if (due <= 0) {
                NonValida(QStringLiteral("intestazione non valida (\"") + QString::fromLatin1(riga.left(60)) +
                          QStringLiteral("\")"));
                return false;
            }
            // Split at the first colon only, so a value such as an address keeps its own colons.
            m_intestazioni.append({riga.left(due).trimmed(), riga.mid(due + 1).trimmed()});
        }
        // An interim answer is followed by the real one.
        if (codice < 200 && codice != 101) return true;
        if (codice == 101) {
            NonValida(QStringLiteral("cambio di protocollo non richiesto"));
            return false;
        }
        // Comes before IniziaCorpo, so the body of a redirect that is followed is not read.
        if (Reindirizza()) return false;
        return IniziaCorpo();
    }

    // A redirect the policy follows: true when this reply ends here.
    bool Reindirizza() {
        // With Manuale the redirect is read like any other reply, body included.
        if (m_richiesta.Redirect == TRedirectRete::Manuale) return false;
        if (m_codice != 301 && m_codice != 302 && m_codice != 303 && m_codice != 307 && m_codice != 308)
            return false;
        const QByteArray luogo = Intestazione("Location");
        // Without a Location there is nowhere to go, so the reply itself becomes the answer.
        if (luogo.isEmpty()) return false;
        const QUrl dest = m_url.resolved(QUrl::fromEncoded(luogo.trimmed()));
        // The rest of this reply is not needed, and the next hop opens its own connection.
        ChiudiSocket();
        // Counted before the comparison: a limit of 20 follows twenty redirects and fails at the
        // next, and a limit of 0 fails at the first.
        if (++m_redirect > m_massimoRedirect) {
            Concludi(TErroreRete::TroppiRedirect, QStringLiteral("troppi reindirizzamenti"));
            return true;
        }
        if (!dest.isValid() || (dest.scheme().toLower() != QStringLiteral("http") &&
                                dest.scheme().toLower() != QStringLiteral("https"))) {
            Concludi(TErroreRete::ProtocolloSconosciuto,
                     QStringLiteral("reindirizzamento non valido: ") + QString::fromLatin1(luogo.left(200)));
            return true;
        }
        // Applies to Predefinito and to Verificato alike, before the caller is asked. Going from
        // http to https is allowed.
        if (m_url.scheme().toLower() == QStringLiteral("https") &&
            dest.scheme().toLower() != QStringLiteral("https")) {
            Concludi(TErroreRete::RedirectInsicuro,
                     QStringLiteral("reindirizzamento da https a http rifiutato"));
            return true;
        }
        // A POST that is sent on becomes a GET, as browsers do (307 and 308 excepted).
        if (m_metodo == TRichiestaRete::Post && m_codice != 307 && m_codice != 308)
            m_metodo = TRichiestaRete::Get;
        if (m_richiesta.Redirect == TRedirectRete::Verificato) {
            // The address is parked until ConsentiRedirect. The timer is armed again, so a caller
            // that does not answer runs into the same limit as a silent server.
            m_redirectInAttesa = dest;
            Riarma();
            if (m_collegata && Reindirizzata) Reindirizzata(dest);
            return true;
        }
        m_url = dest;
        // Delayed so that the code handling the old socket's signal returns first. The test for
        // m_finita covers an interruption in the meantime.
        QTimer::singleShot(0, &m_inattivita, [this] {
            if (!m_finita) Connetti();
        });
        return true;
    }

    // Decides from the headers how the body ends, in this order: no body, chunks, declared length,
    // close of the connection. Transfer-Encoding is looked at before Content-Length and prevails
    // when both are present. Returns true only when body bytes are to be read.
    bool IniziaCorpo() {
        QString errore;
        // These replies carry no body whatever their headers say. The decoder must stay unused, or
        // a HEAD reply announcing gzip would fail in Completa as truncated.
        const bool senzaCorpo = m_metodo == TRichiestaRete::Head || m_codice == 204 || m_codice == 304;
        if (!senzaCorpo && !m_decompressione.Inizia(Intestazione("Content-Encoding"), errore)) {
            NonValida(errore);
            return false;
        }
        const QByteArray trasferimento = Intestazione("Transfer-Encoding").trimmed().toLower();
        if (senzaCorpo) {
            m_fase = Fatta;
        } else if (!trasferimento.isEmpty() && trasferimento != "identity") {
            if (trasferimento != "chunked") {
                NonValida(QStringLiteral("codifica del trasferimento non supportata (\"") +
                          QString::fromLatin1(trasferimento.left(40)) + QStringLiteral("\")"));
                return false;
            }
            m_fase = RigaBlocco;
        } else if (HaIntestazione("Content-Length")) {
            // Repeated lengths must agree; each a plain decimal number that fits.
            int64_t lunghezza = -1;
            for (const QByteArray& parte : Intestazione("Content-Length").split(',')) {
                const QByteArray t = parte.trimmed();
                // Eighteen digits fit in 64 bits, so the conversion cannot overflow. "5, 5" gives
                // 5, while "5, 6", an empty item or a sign is refused.
                bool ok = !t.isEmpty() && t.size() <= 18;
                for (const char c : t)
                    ok = ok && c >= '0' && c <= '9';
                const int64_t n = ok ? t.toLongLong(&ok) : -1;
                if (!ok || (lunghezza >= 0 && n != lunghezza)) {
                    NonValida(QStringLiteral("lunghezza \"") +
                              QString::fromLatin1(Intestazione("Content-Length").left(40)) +
                              QStringLiteral("\""));
                    return false;
                }
                lunghezza = n;
            }
            m_dichiarati = m_resto = lunghezza;
            // A length of 0 completes at once, since CorpoLungo would wait for bytes that do not
            // come.
            m_fase = lunghezza > 0 ? CorpoLungo : Fatta;
        } else {
            m_fase = CorpoChiusura;
        }
        // Noted before the Intestazioni event, so its handler can already see the error. The body
        // is still read, and Completa passes this error on at the end.
        if (m_codice >= 400) {
            m_errore = TErroreRete::StatoHttp;
            m_testoErrore =
                QStringLiteral("il server ha risposto con lo stato HTTP ") + QString::number(m_codice);
        }
        if (m_collegata && Intestazioni) Intestazioni();
        // The handler just called may have interrupted the request.
        if (m_finita) return false;
        if (m_fase == Fatta) {
            // Surplus bytes are tolerated after a HEAD, where a server may send the body all the
            // same.
            if (!m_buffer.isEmpty() && m_metodo != TRichiestaRete::Head) {
                NonValida(QStringLiteral("dati oltre la lunghezza dichiarata"));
                return false;
            }
            Completa();
            // False although the reply succeeded, because Elabora has nothing left to read.
            return false;
        }
        return true;
    }

    // Part of the body, decoded and handed on; false when the reply ended.
    bool Consegna(const QByteArray& parte) {
        QByteArray uscita;
        QString errore;
        if (!m_decompressione.Aggiungi(parte, uscita, errore)) {
            NonValida(errore);
            return false;
        }
        // The decoder may take in bytes without giving any out yet, for instance in a gzip header;
        // no event is raised for that.
        if (uscita.isEmpty()) return true;
        // Stored before the events, so LeggiTutto works from inside DatiDisponibili.
        m_corpo += uscita;
        // Counts decoded bytes, so for a compressed reply the total can exceed the Content-Length.
        m_ricevuti += uscita.size();
        if (m_collegata && DatiDisponibili) DatiDisponibili();
        // Checked after each handler, so an interruption in the first one also suppresses the
        // second.
        if (m_finita) return false;
        if (m_collegata && Ricevuti) Ricevuti(m_ricevuti);
        return !m_finita;
    }

    // The framing has ended properly; the decoder has the last say. m_errore is Nessuno here, or
    // StatoHttp for a status of 400 and above.
    void Completa() {
        QString errore;
        if (!m_decompressione.Termina(errore)) {
            NonValida(errore);
            return;
        }
        Concludi(m_errore, m_testoErrore);
    }

    // The one place where a request ends. m_finita is set first, so calls that come back here,
    // from a handler or a late signal, do nothing and Finita fires at most once. Finita comes
    // last, when the error, its text and the closed socket are already in their final state.
    void Concludi(TErroreRete errore, const QString& testo) {
        if (m_finita) return;
        m_finita = true;
        m_fase = Fatta;
        m_errore = errore;
        m_testoErrore = testo;
        m_inattivita.stop();
        ChiudiSocket();
        if (m_collegata && Finita) Finita();
    }

    // A copy, since the request is used long after the constructor returns and again at each hop.
    // It must stay declared before m_metodo, which is initialised from it.
    const TRichiestaRete m_richiesta;
    // Separate from the request because a redirect can turn a POST into a GET.
    TRichiestaRete::TMetodo m_metodo = m_richiesta.Metodo;
    QUrl m_url;
    // Valid only between a redirect told to the caller and its ConsentiRedirect.
    QUrl m_redirectInAttesa;
    const int m_massimoRedirect;
    int m_redirect = 0;
    QPointer<QTcpSocket> m_socket;
    QTimer m_inattivita;
    // Bytes received but not yet consumed by the current phase.
    QByteArray m_buffer;
    TFase m_fase = Testa;
    int m_codice = 0;
    QList<std::pair<QByteArray, QByteArray>> m_intestazioni;
    // Bytes still due, of the whole body or of the current chunk according to m_fase.
    int64_t m_resto = 0;
    // The declared length, kept whole for the message about missing bytes.
    int64_t m_dichiarati = 0;
    qsizetype m_trailer = 0;
    TDecompressione m_decompressione;
    // Decoded bytes that LeggiTutto has not taken yet.
    QByteArray m_corpo;
    // Total since the start; LeggiTutto does not lower it.
    int64_t m_ricevuti = 0;
    bool m_finita = false;
    // Goes from true to false once and is not set again.
    bool m_collegata = true;
    TErroreRete m_errore = TErroreRete::Nessuno;
    QString m_testoErrore;
};

class TModuloReteHttp final : public TModuloRete {
public:
    // The reply belongs to the caller: no pointer to it is kept here, and destroying it stops the
    // request.
    TRispostaRete* Invia(const TRichiestaRete& richiesta) override { return new TRispostaHttp(richiesta); }
};

} // namespace

// The name must stay equal to IVA_MODULO_RETE_INGRESSO, by which the program looks it up. C
// linkage keeps the name unmangled, and the visibility attribute exports it even if the build
// hides symbols by default.
extern "C" __attribute__((visibility("default"))) TModuloRete* IvaModuloRete_2() {
    // Static, so the returned pointer remains valid after the call; callers must not delete it.
    static TModuloReteHttp modulo;
    return &modulo;
}
