/*
 * Refuses drive mapping and the linked-connections setting with code 50, and hands out or replaces
 * the installed drive service.
 */
#include "platform/LibUnitaRete.h"

TEsitoServizio TUnitaReteNonSupportata::MappaUnita(const QString& pathUNC, const QString& drive) {
    TEsitoServizio e = NonSupportato(QStringLiteral("il collegamento di unità di rete"));
    // Adds the requested pair, for example " (\\server\dati -> Z:)", so the message tells which
    // mapping was refused.
    e.Messaggio += QStringLiteral(" (") + pathUNC + QStringLiteral(" -> ") + drive + QStringLiteral(")");
    return e;
}

TEsitoServizio TUnitaReteNonSupportata::AbilitaLinkedConnections() {
    return TEsitoServizio{false, QStringLiteral("impostazione di Windows non disponibile su questo sistema."),
                          CODICE_NON_SUPPORTATO};
}

TUnitaRete& UnitaRete() {
    return Servizio<TUnitaRete, TUnitaReteNonSupportata>();
}

std::unique_ptr<TUnitaRete> InstallaUnitaRete(std::unique_ptr<TUnitaRete> servizio) {
    return InstallaServizio(std::move(servizio));
}
