#pragma once
// The answer of the customer service to the identification code the program
// shows: an Ed25519 signature of the code, made with a private key that only
// the service holds, written as letters and digits the user can paste or
// type. The program holds only the public key, so nothing in it lets anyone
// compute an answer. The same routines make the service's key pair and sign
// (the iva-risposta-assistenza tool) and check an answer (the program).

#include <QByteArray>
#include <QString>

namespace FirmaAssistenza {

constexpr int LunghezzaChiavePubblica = 32;
constexpr int LunghezzaFirma = 64;

// The bytes signed for an identification code: the code tied to this use,
// so that a signature made for anything else never passes for an answer.
QByteArray Messaggio(const QString& codiceIdentificativo);

// A signature as text: base32 (A-Z, 2-7) in groups of four joined by "-".
QString Codifica(const QByteArray& firma);
// The signature in a typed answer (case, blanks and "-" do not count); empty
// when the text is not one.
QByteArray Decodifica(const QString& risposta);

// True when the answer is the signature of the code under the public key (32
// raw bytes). False, with the reason in errore, also when the crypto library
// cannot be loaded.
bool Verifica(const QByteArray& chiavePubblica, const QString& codiceIdentificativo, const QString& risposta,
              QString* errore = nullptr);

// A new key pair: the private key as PEM (PKCS#8), the public key as its 32
// raw bytes. False, with the reason, on failure.
bool GeneraChiavi(QByteArray& privataPem, QByteArray& pubblica, QString* errore = nullptr);
// The public key of a private key in PEM; empty on failure.
QByteArray ChiavePubblica(const QByteArray& privataPem, QString* errore = nullptr);
// The answer for the code, signed with the private key in PEM; empty, with
// the reason, on failure.
QString Firma(const QByteArray& privataPem, const QString& codiceIdentificativo, QString* errore = nullptr);

// For the tests: the crypto library's file tried from the next use on.
void ImpostaFileLibreria(const QByteArray& file);
QByteArray FileLibreria();

} // namespace FirmaAssistenza
