#pragma once
// The number and date texts of the mask fields: the steps by which a field
// turns a written value into the text its control shows and reads it back.
// Texts use the program's formats: "," decimals, "." thousands, "dd/mm/yyyy".

#include <QString>

#include <cstdint>

namespace MaskValori {

// Only "+", ",", "-" and the digits stay (the "." thousands separators vanish).
// With punti the "." stay too (a pasted amount read with its separators).
QString TieniCaratteriImporto(const QString& s, bool punti = false);
// Only "/" and the digits stay.
QString TieniCaratteriData(const QString& s);
// Only "+", "-" and the digits stay.
QString TieniCaratteriIntero(const QString& s);
QString TieniCifre(const QString& s);

// The text as a number with the decimal comma; 0 when it is not one.
double NumeroDaTesto(const QString& s);
// The text as a whole 32-bit number; 0 when it is not one; a whole number
// beyond the type is held at its limit.
int32_t InteroDaTesto(const QString& s);
// A real number as a 32-bit integer, held within the type's limits.
int32_t InteroDaReale(double valore);

// The number in the general format, "," as decimal separator, as many
// decimals as needed (at most 15 significant digits), no thousands separators,
// never an exponent.
QString TestoDecimale(double valore);
// Empty when the text's number is 0 or the text is not a number.
QString SeZeroVuoto(const QString& s);

// Rounds to 6 decimals, exact halves to even: what a value written as a
// float keeps.
double ArrotondaSeiDecimali(double valore);
// Rounds half away from zero to whole units.
double ArrotondaUnita(double valore);

// The text an amount field of the input type shows for the number;
// shortView drops decimals and thousands separators.
QString FormattaImporto(int tipoInput, double numero, bool shortView);

// From 2^53 on a double no longer holds every whole number: an amount that
// wide is kept as the integer its text writes.
inline constexpr double LIMITE_INTERI_ESATTI = 9007199254740992.0;
// The whole euros an amount's text writes ("-9007199254740993",
// "9999999999999999,50" rounded half away from zero), exactly; false when
// the text is no amount or does not fit 64 bits.
bool ImportoInteroDaTesto(const QString& testo, qint64& euro);
// The text an amount field of the input type shows for whole euros, as
// FormattaImporto would show them were they a double.
QString FormattaImportoIntero(int tipoInput, qint64 euro, bool shortView);

// A month: empty for 0, otherwise padded with "0" to two characters.
QString TestoMese(int32_t mese);

// Day numbers count the days since 30 December 1899.
QString TestoDataDaNumero(double giorno); // empty for 0 and for no valid date
double NumeroDaData(const QString& data); // 0 when the text is not a date

} // namespace MaskValori
