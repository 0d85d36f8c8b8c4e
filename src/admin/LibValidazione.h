#pragma once
// The support validation: before a support tool opens, the program shows a
// fresh eight-digit identification code, the user reads it to the customer
// service and types (or pastes) back the answer the service gives: the
// service's signature of that code (LibFirmaAssistenza). The program holds
// only the service's public key. Nothing is remembered between validations.

#include <QByteArray>
#include <QString>

#include <functional>

// Makes a new identification code, asks for the answer and checks it:
// true when it is the service's signature of the code. Cancelling (or an
// empty answer) refuses silently; any other answer shows "Codice non valido".
bool VerificaCodiceAssistenza();

// The modal prompt "Validazione" showing the code; the text typed, empty when
// the user cancels or the window cannot be shown.
QString RichiediCodiceValidazione(const QString& codiceIdentificativo);

// For the tests only, which sign with a key pair of their own: the public
// key (32 raw bytes) the answers are checked against from now on; an empty
// one brings back the service's. Gives back the one in use before.
QByteArray ImpostaChiavePubblicaAssistenza(const QByteArray& chiave);

// Replaces the prompt (tests script it); gives back the one in use. An empty
// function brings back the real prompt.
using TRichiestaCodice = std::function<QString(const QString& codiceIdentificativo)>;
TRichiestaCodice InstallaRichiestaCodice(TRichiestaCodice richiesta);
