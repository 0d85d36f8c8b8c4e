#pragma once
// The support validation: before a support tool opens, the program shows a
// fresh eight-digit identification code, the user reads it to the customer
// service and types back the four-character answer the service gives.
// Nothing is remembered between validations.

#include <QString>

#include <functional>

// Makes a new identification code, asks for the answer and checks it:
// true when it matches. Cancelling (or an empty answer) refuses silently;
// an answer of the wrong length or a wrong one shows "Codice non valido".
bool VerificaCodiceAssistenza();

// The modal prompt "Validazione" showing the code; the text typed, empty when
// the user cancels or the window cannot be shown.
QString RichiediCodiceValidazione(const QString& codiceIdentificativo);

// The answer the customer service gives for an identification code: four
// characters from a keyed hash of the code, so that nobody derives it by
// reading the code alone.
QString RispostaAssistenza(const QString& codiceIdentificativo);

// Replaces the prompt (tests script it); gives back the one in use. An empty
// function brings back the real prompt.
using TRichiestaCodice = std::function<QString(const QString& codiceIdentificativo)>;
TRichiestaCodice InstallaRichiestaCodice(TRichiestaCodice richiesta);
