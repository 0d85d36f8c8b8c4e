/*
 * Builds the failed answer shared by the unsupported services: the subject, an ending agreeing in
 * gender, and code 50.
 */
#include "platform/LibPiattaforma.h"

TEsitoServizio NonSupportato(const QString& soggetto, bool femminile) {
    return TEsitoServizio{false,
                          soggetto + (femminile ? QStringLiteral(" non è supportata su questo sistema")
                                                : QStringLiteral(" non è supportato su questo sistema")),
                          CODICE_NON_SUPPORTATO};
}
