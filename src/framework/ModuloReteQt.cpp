// The network module: the program's HTTP requests on the network library,
// behind the table the program opens at its first network task (ModuloRete.h).

#include "framework/ModuloRete.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <memory>

namespace {

TErroreRete Classe(QNetworkReply::NetworkError e) {
    switch (e) {
    case QNetworkReply::NoError:
        return TErroreRete::Nessuno;
    case QNetworkReply::HostNotFoundError:
        return TErroreRete::HostSconosciuto;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return TErroreRete::ReteAssente;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return TErroreRete::Proxy;
    case QNetworkReply::ConnectionRefusedError:
        return TErroreRete::ConnessioneRifiutata;
    case QNetworkReply::SslHandshakeFailedError:
        return TErroreRete::ConnessioneSicura;
    case QNetworkReply::TooManyRedirectsError:
        return TErroreRete::TroppiRedirect;
    case QNetworkReply::InsecureRedirectError:
        return TErroreRete::RedirectInsicuro;
    case QNetworkReply::ProtocolUnknownError:
        return TErroreRete::ProtocolloSconosciuto;
    case QNetworkReply::RemoteHostClosedError:
        return TErroreRete::ChiusaDalServer;
    case QNetworkReply::TimeoutError:
        return TErroreRete::Timeout;
    case QNetworkReply::OperationCanceledError:
        return TErroreRete::Annullata;
    default:
        return TErroreRete::Altro;
    }
}

// A certificate given as PEM or as DER.
QList<QSslCertificate> Certificati(const QByteArray& dati) {
    QList<QSslCertificate> c = QSslCertificate::fromData(dati, QSsl::Pem);
    if (c.isEmpty()) c = QSslCertificate::fromData(dati, QSsl::Der);
    return c;
}

class TRispostaQt final : public TRispostaRete {
public:
    explicit TRispostaQt(const TRichiestaRete& r) {
        QNetworkRequest req(r.Indirizzo);
        if (!r.UserAgent.isEmpty()) req.setHeader(QNetworkRequest::UserAgentHeader, r.UserAgent);
        if (!r.TipoContenuto.isEmpty()) req.setHeader(QNetworkRequest::ContentTypeHeader, r.TipoContenuto);
        if (r.SenzaCache)
            req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        if (r.NonSalvare) req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        for (const auto& [nome, valore] : r.Intestazioni)
            req.setRawHeader(nome, valore);
        switch (r.Redirect) {
        case TRedirectRete::Predefinito:
            break;
        case TRedirectRete::Verificato:
            req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
            break;
        case TRedirectRete::Manuale:
            req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
            break;
        }
        if (r.MassimoRedirect >= 0) req.setMaximumRedirectsAllowed(r.MassimoRedirect);
        if (!r.Http2) req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        if (r.TimeoutTrasferimentoMs > 0) req.setTransferTimeout(r.TimeoutTrasferimentoMs);
        if (r.VerificaCertificato) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            QList<QSslCertificate> attendibili;
            for (const QByteArray& c : r.CertificatiAttendibili)
                attendibili << Certificati(c);
            if (!attendibili.isEmpty()) ssl.addCaCertificates(attendibili);
            ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
            req.setSslConfiguration(ssl);
        }
        m_rete.setAutoDeleteReplies(false);
        switch (r.Metodo) {
        case TRichiestaRete::Get:
            m_reply = m_rete.get(req);
            break;
        case TRichiestaRete::Head:
            m_reply = m_rete.head(req);
            break;
        case TRichiestaRete::Post:
            m_reply = m_rete.post(req, r.Corpo);
            break;
        }
        QNetworkReply* reply = m_reply;
        QObject::connect(reply, &QNetworkReply::redirected, reply, [this](const QUrl& u) {
            if (m_collegata && Reindirizzata) Reindirizzata(u);
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] {
            if (m_collegata && Intestazioni) Intestazioni();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] {
            if (m_collegata && DatiDisponibili) DatiDisponibili();
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [this](qint64 ricevuti, qint64) {
            if (m_collegata && Ricevuti) Ricevuti(ricevuti);
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this] {
            if (m_collegata && Finita) Finita();
        });
    }

    ~TRispostaQt() override {
        m_collegata = false;
        if (m_reply) {
            m_reply->disconnect();
            if (!m_reply->isFinished()) m_reply->abort();
            delete m_reply.data();
        }
    }

    bool IsFinita() const override { return !m_reply || m_reply->isFinished(); }
    int CodiceHttp() const override {
        return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    }
    bool HaIntestazione(const QByteArray& nome) const override {
        return m_reply && m_reply->hasRawHeader(nome);
    }
    QByteArray Intestazione(const QByteArray& nome) const override {
        return m_reply ? m_reply->rawHeader(nome) : QByteArray();
    }
    QByteArray LeggiTutto() override { return m_reply ? m_reply->readAll() : QByteArray(); }
    TErroreRete Errore() const override {
        return m_reply ? Classe(m_reply->error()) : TErroreRete::Annullata;
    }
    int CodiceErrore() const override { return m_reply ? static_cast<int>(m_reply->error()) : 0; }
    QString TestoErrore() const override { return m_reply ? m_reply->errorString() : QString(); }
    void ConsentiRedirect() override {
        if (m_reply) emit m_reply->redirectAllowed();
    }
    void Interrompi() override {
        if (m_reply) m_reply->abort();
    }
    void Scollega() override { m_collegata = false; }

private:
    QNetworkAccessManager m_rete;
    QPointer<QNetworkReply> m_reply;
    bool m_collegata = true;
};

class TModuloReteQt final : public TModuloRete {
public:
    TRispostaRete* Invia(const TRichiestaRete& richiesta) override { return new TRispostaQt(richiesta); }
};

} // namespace

extern "C" __attribute__((visibility("default"))) TModuloRete* IvaModuloRete_1() {
    static TModuloReteQt modulo;
    return &modulo;
}
