#pragma once
// The client of the prepaid-services web service: SOAP 1.1 (document/literal,
// UTF-8) over HTTPS only, with the certificate checked against the system's
// authorities (and those the configuration adds); a certificate that cannot
// be trusted ends the call. Every call is bounded: the reply may not exceed a
// fixed size and a server silent for the configured time is given up.
//
// Of the service's operations the system calls five: checkConnection,
// checkVersion, getTimeStamp, RintraccioImmobiliOstrane (the paid property
// search) and ConteggioRintraccioImmobiliOstrane (the count of searches used).
// The two paid-account operations are authenticated with the MD5 of their
// fixed key, a fresh time stamp, the software code, the customer code and the
// codice fiscale searched.

#include "framework/LibGlobals.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class TWaitForm;

// Where the service is and how it is reached.
struct TConfigServizioPrepagato {
    // The endpoint ("https://host/WebService/Prepagato.asmx").
    QString Indirizzo;
    // The target namespace (the provider's URI ending in "/WSPrepagato").
    QString Namespace;
    // The fixed keys of the search and of the count, issued by the provider.
    QString ChiaveRicerca;
    QString ChiaveConteggio;
    // The software code sent with every paid-account request.
    QString Software;
    // Connect, send and receive time-out of every call.
    int TimeoutMs = 120000;
    // Certificate authorities trusted besides the system's (PEM or DER each).
    QList<QByteArray> CertificatiAttendibili;
    // The folder of the reply files.
    QString CartellaTemp;
};

// The largest reply accepted from the service (bytes).
inline constexpr qint64 PREPAGATO_RISPOSTA_MASSIMA = 16 * 1024 * 1024;

// The message of a result code of the service; the code text unchanged when
// the table has no such code.
QString GetMsgCodiceErrore(const QString& codiceErrore);

// The action header of an operation: the namespace, "/", the operation.
QString SoapAction(const QString& nameSpace, const QString& operazione);
// The request envelope of an operation with its parameters (name, value) in
// order; every value is escaped by the XML writer.
QByteArray SoapEnvelope(const QString& nameSpace, const QString& operazione,
                        const std::vector<std::pair<QString, QString>>& parametri);
// The request text of the property search for the code (six lines joined by
// CR LF); the code is escaped.
QString XmlRichiestaRintraccio(const QString& codFisc);
// A name made only of letters, digits, "-" and "_" (anything else becomes
// "_"), cut to 64 characters, through NomeFileDaTesto: safe as part of a
// file name.
QString NomeFileSicuro(const QString& testo);

class TWebServiceElencoImmobili {
public:
    TWebServiceElencoImmobili(const TConfigServizioPrepagato& config, TWaitForm* waitForm = nullptr);

    bool CheckConnection();
    bool CheckVersion(const QString& versione);
    QString GetTimeStamp();
    // The 32 lower-case hexadecimal digits of the MD5 of the joined texts.
    static QString GetAuthentication(const QString& chiave, const QString& timeStamp, const QString& software,
                                     const QString& codCliente, const QString& codFisc);
    // The paid search: on true the file holds the inner property reply.
    bool RintraccioImmobiliOstrane(const QString& codCliente, const QString& codFisc,
                                   const QString& nomeFileXml);
    bool ConteggioRintraccioImmobiliOstrane(const QString& codCliente, int& conteggio);

    // The file of the count's reply for a customer code.
    QString NomeFileConteggio(const QString& codCliente) const;
    // Operations sent so far by this client, in order (for the log of a run).
    const QStringList& OperazioniInviate() const { return m_inviate; }

private:
    // Sends one operation and answers the text of its "<operation>Result"
    // element; throws on a transport failure, a SOAP fault or a reply
    // without the result.
    QString Invoca(const QString& operazione, const std::vector<std::pair<QString, QString>>& parametri);

    TConfigServizioPrepagato m_config;
    TWaitForm* m_waitForm;
    QStringList m_inviate;
};
