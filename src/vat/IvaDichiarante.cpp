/*
 * Takes a code of 11 characters as a company's, whatever the characters.
 */
#include "vat/IvaDichiarante.h"

#include "framework/LibPrgConf.h"

bool IsDichiaranteNonPersona() {
    return IsCodiceNonPersona(PrgConf.CurrDich.CodFiscReale);
}

bool IsCodiceNonPersona(const QString& codiceFiscale) {
    return codiceFiscale.length() == 11;
}
