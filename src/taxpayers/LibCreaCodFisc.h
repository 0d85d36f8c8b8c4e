#pragma once
// Codice fiscale and partita IVA: computation of a person's code from the
// personal data, the checks with their messages, the birth data read back from
// a code, and the two small routines with which amount fields round and
// format their values. No windows: the checks speak to the user only through
// ViewMessaggio, and every one of them has a silent twin that returns the
// message instead of showing it.
//
// Codes are compared in upper case. In surnames and names only the letters
// count, whatever their case: an accented letter counts as its plain letter
// ("CANTÙ" as CANTU), while blanks, apostrophes and hyphens are dropped
// ("D'AMICO" gives DMC).

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>

// ---------------------------------------------------------------------------
// Codice fiscale

// Computes a person's code. sesso "M" or "F"; dataNascita "dd/mm/yyyy";
// A surname or name is made of letters (accented ones too) and blanks,
// apostrophes, hyphens or dots; a digit or any other sign makes it wrong.
// codiceCatastale the comune's cadastral code (a letter and three digits, "Z"
// and three digits for a foreign state). With parziale false any wrong part
// leaves codiceFiscale empty; with parziale true the parts that can be computed
// are put together (the check character only when all of them could), so a
// window can show the code while the user types. An unexpected failure is
// reported under "CreaCodiceFiscale" and leaves what had been built.
void CreaCodiceFiscale(const QString& cognome, const QString& nome, const QString& sesso,
                       const QString& dataNascita, const QString& codiceCatastale, bool parziale,
                       QString& codiceFiscale);

// True when the code is valid: a 16-character codice fiscale (characters,
// omocodia letters, month, a day that exists in that month, check character
// and, when given, the surname and name letters), or for 11 characters a
// partita IVA. An empty code, or one
// beginning with "#", passes unchecked. Unless silenzioso, a failure shows one
// error message titled "Attenzione" saying why. Never throws.
bool ControllaCodiceFiscale(const QString& codice, const QString& cognome, const QString& nome,
                            bool silenzioso);

// True when the partita IVA is valid: empty, or 11 digits whose last is the
// check digit of the first ten (characters after the 11th are not looked at),
// with a registration number (the first seven) and an office code (the next
// three) that are not all zeros.
// Unless silenzioso, a failure shows an error message. Never throws.
bool ControllaPartitaIva(const QString& partitaIva, bool silenzioso);

// Checks a code of exactly 16 characters (an 11-character one as a partita
// IVA, with nothing extracted; any other length is refused) and reads from it the birth date, the sex
// ("M"/"F") and the cadastral code of the birthplace. dataNascita goes in and out: empty, it is filled from
// the code; filled, it is compared with the code. The out values are written only on success. Failures always
// show their message.
bool EstraiDatiCodiceFiscale(const QString& codice, const QString& cognome, const QString& nome,
                             QString& dataNascita, QString& sesso, QString& codiceCatastale);

// The verdict of a check and the message that tells the user about it: the
// routines above show Righe through ViewMessaggio (kind error) with Caption,
// where an empty Caption stands for the program's title. A failure with no
// lines is a silent one.
struct TEsitoControlloCF {
    bool Valido = true;
    QStringList Righe;
    QString Caption;
};

// The checks without the user: what ControllaCodiceFiscale, ControllaPartitaIva
// and EstraiDatiCodiceFiscale decide and would show. VerificaDatiCodiceFiscale
// writes the three values only when the verdict is valid.
TEsitoControlloCF VerificaCodiceFiscale(const QString& codice, const QString& cognome, const QString& nome);
TEsitoControlloCF VerificaPartitaIva(const QString& partitaIva);
TEsitoControlloCF VerificaDatiCodiceFiscale(const QString& codice, const QString& cognome,
                                            const QString& nome, QString& dataNascita, QString& sesso,
                                            QString& codiceCatastale);

// A code read from a file rather than typed (an exchange file, a return in
// XML, a porting file), checked as the masks check a typed one
// (VerificaCodiceFiscale: a codice fiscale of 16 characters or a partita IVA
// of 11), and besides: only letters and digits, and "#" (a registry card
// without a code) only before at most 15 letters and digits. The reason it
// cannot be stored, in Italian; empty when it can. An empty code is refused
// when obbligatorio, passes otherwise. Never throws.
QString MotivoCodiceFiscaleDaFile(const QString& codice, bool obbligatorio);
// The same for a partita IVA (VerificaPartitaIva); an empty one passes.
QString MotivoPartitaIvaDaFile(const QString& partitaIva);
// The taxpayer's key read from a file (key1 of every table of a return): its
// codice fiscale as MotivoCodiceFiscaleDaFile wants it, required, optionally
// followed by "_" and a suffix of letters and digits (a taxpayer with more
// than one return). The reason it cannot be stored; empty when it can.
QString MotivoChiaveDaFile(const QString& key1);
// A column of the program's tables read from a file: key1 as above; a
// column that holds a subject's code (the registry's partita IVA and legal
// representative; the front page's signatory, company, intermediary, CAF,
// professional and auditors; the companion models' and the quadri's
// partite IVA and codes) checked as its mask checks it, blanks around it
// not counted; any other column passes. Names are compared ignoring case.
QString MotivoColonnaDaFile(const QString& colonna, const QString& valore);
// Whether MotivoColonnaDaFile checks the column at all.
bool IsColonnaCodiceDaFile(const QString& colonna);
// A code read from a file as a message may show it: what is not printable
// becomes "?", and no longer than twice a code.
QString CodiceDaMostrare(const QString& codice);

// The letters of a surname or name that count in a code, in upper case and
// without accents; every other character is dropped.
QString LettereCodiceFiscale(const QString& testo);

// The three letters of a surname or of a name in a code, from the letters of
// the text (LettereCodiceFiscale). A name with four or more
// consonants takes the first, third and fourth. Empty when the text has no
// letter, so that it matches no code.
QString CodiceCognome(const QString& cognome);
QString CodiceNome(const QString& nome);

// The check character of the first 15 characters of a code (letters "A" to
// "Z" and digits; an omocodia letter counts as the letter it is). A null QChar
// when the text is not 15 such characters.
QChar CarattereControlloCodiceFiscale(const QString& primi15);

// ---------------------------------------------------------------------------
// Amounts

// valore cut (not rounded) after decimali decimals, working on its shortest
// decimal text (at most 15 significant digits) so that 2.675 is cut as 2.675
// and not as the binary 2.67499999... A value without decimals in that text,
// written in exponent form or not finite, comes back unchanged; a negative
// decimali counts as 0.
double TroncaCifreDecimali(int decimali, double valore);

// Rounds an amount half away from zero: to cents for any modo other than 0,
// to whole units for modo 0. Only the third decimal of the value's decimal
// text decides the cent (2.3449 gives 2.34), so 0.285, 1.005 and 2.675 give
// 0.29, 1.01 and 2.68. Units are decided once, on the value's decimal text to
// 15 significant digits: 2.495 gives 2, 2.5 gives 3. Not finite values come
// back unchanged; a zero result has no sign.
double Arrotonda(uint8_t modo, double valore);

// Completes a decimal text written with the decimal comma to two decimals:
// "12" -> "12,00", "12,5" -> "12,50"; two or more decimals, or none after the
// comma, are left as they are.
void FormattaDueDecimali(const QString& testo, QString& risultato);
QString FormattaDueDecimali(const QString& testo);
