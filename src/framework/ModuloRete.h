#pragma once
// The program's HTTP requests go through a module of its own, opened at the
// first network task: the network library, and the proxy, Kerberos and TLS
// libraries it brings with it (with their start-up work), then stay out of
// a run that never goes on line. The rest of the program sees only the plain
// types below: addresses, headers and bodies as bytes, certificates as PEM
// or DER. A module that cannot be opened is told in Italian by the task that
// needed it, and is tried again at the next task.
//
// The module speaks HTTP/1.1 itself, on the network library's sockets, so
// that it sees the reply's framing: a body whose chunks, length or
// compression do not hold together ends as a failure with its reason, never
// as a shorter (or empty) body that would pass for the server's answer.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <utility>

// How the redirects of a request are followed.
enum class TRedirectRete : uint8_t {
    Predefinito, // followed by the network layer, never from https down to http
    Verificato,  // each hop is told (Reindirizzata) and followed only when allowed
    Manuale,     // never followed: the redirect status is the answer
};

// One request.
struct TRichiestaRete {
    enum TMetodo : uint8_t { Get, Head, Post };
    TMetodo Metodo = Get;
    QUrl Indirizzo;
    QString UserAgent;
    QString TipoContenuto;                                 // Content-Type, for a body
    QList<std::pair<QByteArray, QByteArray>> Intestazioni; // further headers, in order
    QByteArray Corpo;                                      // the body of a POST
    // Nothing answered from a cache, and (NonSalvare) nothing stored in one.
    bool SenzaCache = true;
    bool NonSalvare = false;
    TRedirectRete Redirect = TRedirectRete::Predefinito;
    int MassimoRedirect = -1;       // -1: the module's own limit (20)
    int TimeoutTrasferimentoMs = 0; // no byte for this long ends the request; 0: no limit
    // The server's certificate checked against the system's authorities
    // and these (PEM or DER each).
    bool VerificaCertificato = false;
    QList<QByteArray> CertificatiAttendibili;
};

// How a request failed, as the network layer tells it.
enum class TErroreRete : uint8_t {
    Nessuno,
    HostSconosciuto,
    ReteAssente,
    Proxy,
    ConnessioneRifiutata,
    ConnessioneSicura,
    TroppiRedirect,
    RedirectInsicuro,
    ProtocolloSconosciuto,
    ChiusaDalServer,
    Timeout,
    Annullata,
    // The reply broke its own framing: a chunk size that is no number or
    // overflows, a missing line end, a body shorter than its length, a
    // compressed body that does not decode. TestoErrore says which.
    RispostaNonValida,
    // The server answered with an HTTP error status (the body is still read).
    StatoHttp,
    Altro,
};

// A request on its way. Its events come on the thread that started it, from
// its event loop; none comes after Scollega. Destroying it aborts what is
// still running.
class TRispostaRete {
public:
    virtual ~TRispostaRete() = default;

    std::function<void(const QUrl&)> Reindirizzata; // with TRedirectRete::Verificato
    std::function<void()> Intestazioni;             // the headers (again after a redirect)
    std::function<void()> DatiDisponibili;
    std::function<void(int64_t)> Ricevuti; // bytes of the body so far
    std::function<void()> Finita;

    virtual bool IsFinita() const = 0;
    virtual int CodiceHttp() const = 0;
    virtual bool HaIntestazione(const QByteArray& nome) const = 0;
    virtual QByteArray Intestazione(const QByteArray& nome) const = 0;
    virtual QByteArray LeggiTutto() = 0;
    virtual TErroreRete Errore() const = 0;
    // The network layer's number and text of the error.
    virtual int CodiceErrore() const = 0;
    // The reason of the failure in Italian.
    virtual QString TestoErrore() const = 0;
    // Follows the redirect just told.
    virtual void ConsentiRedirect() = 0;
    // Stops the request (Finita follows unless disconnected).
    virtual void Interrompi() = 0;
    // No event from now on.
    virtual void Scollega() = 0;
};

// What the module offers.
class TModuloRete {
public:
    virtual ~TModuloRete() = default;
    virtual TRispostaRete* Invia(const TRichiestaRete& richiesta) = 0;
};

// The module's entry point, with the version of the interface above in its
// name, so that a module of another build is refused rather than called
// with a different table.
#define IVA_MODULO_RETE_INGRESSO "IvaModuloRete_2"
using TIngressoModuloRete = TModuloRete* (*)();

// The module, opened on first use; nullptr with the message for the user in
// *errore when it cannot be opened.
TModuloRete* CaricaModuloRete(QString* errore);

// The module's file: beside the executable, else where the build writes it
// (the tests run from their own folders). For the tests: another file from
// the next use on.
QByteArray FileModuloRete();
void ImpostaFileModuloRete(const QByteArray& file);
