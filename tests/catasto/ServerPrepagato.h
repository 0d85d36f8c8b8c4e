#pragma once
// A loopback stand-in of the prepaid-services web service: HTTPS on
// 127.0.0.1 with a certificate made for the test by the openssl command,
// requests bounded in size, every SOAP request recorded (action header,
// operation, parameters) and answered by the test's own rule. It runs on the
// test's event loop: the client pumps events while it waits.

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

inline const QString NS_PROVA = QStringLiteral("https://servizi.prova.invalid/WSPrepagato");

struct TRichiestaSoap {
    QByteArray Azione;      // the SOAPAction header as sent
    QByteArray ContentType; // the Content-Type header as sent
    QString Operazione;     // the body's operation element
    QString NamespaceOperazione;
    QMap<QString, QString> Parametri;
    QByteArray Corpo;
};

// The answer to one request: the text of "<operation>Result", a SOAP fault,
// or nothing at all (the connection stays open and silent).
struct TRispostaSoap {
    enum TTipo { Risultato, Fault, Silenzio } Tipo = Risultato;
    QString Testo;
};

// A certificate and its key made by openssl in the folder, for 127.0.0.1.
struct TCertificatoProva {
    QSslCertificate Certificato;
    QSslKey Chiave;
    bool Valido() const { return !Certificato.isNull() && !Chiave.isNull(); }
};
TCertificatoProva CreaCertificatoProva(const QString& cartella, const QString& nome);

class TServerPrepagato {
public:
    static constexpr qsizetype LIMITE_RICHIESTA = 256 * 1024;

    explicit TServerPrepagato(const TCertificatoProva& certificato);
    ~TServerPrepagato();
    QString Indirizzo() const;

    std::function<TRispostaSoap(const TRichiestaSoap&)> Rispondi;
    std::vector<TRichiestaSoap> Richieste;
    int RichiesteRifiutate = 0; // above the size limit
    int ConnessioniCifrate = 0; // handshakes completed

    QStringList Operazioni() const;

private:
    void Elabora(QSslSocket* s);
    // Declared first: the sockets, children of the server, still reach it
    // while the server closes them.
    QHash<QSslSocket*, QByteArray> m_buffer;
    QSslServer m_server;
};
