#pragma once
// What the stand-ins for Windows-only services have in common. Each service
// (network drives, other programs' windows, the transmission program's
// automation, the companion desktop program, the word processor) is one small
// interface with an implementation for this system, which answers that the
// service is not supported, and can be replaced by installing another one
// (tests install fakes that record the calls). Nothing here talks to the
// user: callers show the answer's message through the framework.

#include <QString>

#include <memory>

// The answer of a service call. Messaggio says in Italian why it failed;
// Codice is the system's error code where the service has one (0 otherwise).
struct TEsitoServizio {
    bool Riuscito = false;
    QString Messaggio;
    int Codice = 0;

    static TEsitoServizio Ok() { return TEsitoServizio{true, QString(), 0}; }
};

// ERROR_NOT_SUPPORTED, the code Windows itself gives for a request it cannot serve.
constexpr int CODICE_NON_SUPPORTATO = 50;

// "<soggetto> non è supportato su questo sistema" (or "supportata" for a
// feminine subject) as a failed answer with CODICE_NON_SUPPORTATO.
TEsitoServizio NonSupportato(const QString& soggetto, bool femminile = false);

// The installed implementation of a service, made on first use from the
// system's own (TPredefinito) when none was installed.
template <class TInterfaccia> std::unique_ptr<TInterfaccia>& ServizioInstallato() {
    static std::unique_ptr<TInterfaccia> servizio;
    return servizio;
}

template <class TInterfaccia, class TPredefinito> TInterfaccia& Servizio() {
    std::unique_ptr<TInterfaccia>& s = ServizioInstallato<TInterfaccia>();
    if (!s) s = std::make_unique<TPredefinito>();
    return *s;
}

// Installs an implementation and returns the previous one (null when the
// system's own had not been made yet); null puts the system's own back.
template <class TInterfaccia>
std::unique_ptr<TInterfaccia> InstallaServizio(std::unique_ptr<TInterfaccia> nuovo) {
    std::unique_ptr<TInterfaccia> precedente = std::move(ServizioInstallato<TInterfaccia>());
    ServizioInstallato<TInterfaccia>() = std::move(nuovo);
    return precedente;
}
