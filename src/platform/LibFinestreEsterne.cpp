/*
 * Refuses to minimise or message another program's window with one shared "not supported" answer,
 * and hands out or replaces the installed implementation of that service.
 */
#include "platform/LibFinestreEsterne.h"

namespace {

// Masculine subject, so the calls keep NonSupportato's default ending.
const QString SERVIZIO = QStringLiteral("l'accesso alle finestre di altri programmi");

} // namespace

TEsitoServizio TFinestreEsterneNonSupportate::MinimizzaFinestra(THandleFinestra) {
    return NonSupportato(SERVIZIO);
}

TEsitoServizio TFinestreEsterneNonSupportate::PostaMessaggio(THandleFinestra, uint32_t, int64_t, int64_t) {
    return NonSupportato(SERVIZIO);
}

TFinestreEsterne& FinestreEsterne() {
    return Servizio<TFinestreEsterne, TFinestreEsterneNonSupportate>();
}

std::unique_ptr<TFinestreEsterne> InstallaFinestreEsterne(std::unique_ptr<TFinestreEsterne> servizio) {
    return InstallaServizio(std::move(servizio));
}
