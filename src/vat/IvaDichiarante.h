#pragma once
// What kind of taxpayer a return belongs to, as the program's commands and
// the quadri's own rules both decide it.

#include <QString>

// The current return's tax code has 11 characters (a company or body).
bool IsDichiaranteNonPersona();
// The same rule for any taxpayer's code.
bool IsCodiceNonPersona(const QString& codiceFiscale);
