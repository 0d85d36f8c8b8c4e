#pragma once
// The arithmetic of the calculator: infix expressions with + - * /, brackets
// and a few functions (ABS ARCTAN COS EXP LN PI SIN SQR SQRT), read by a
// recursive-descent evaluator. Every operation is guarded at 10^37 so that
// no result is ever infinite or NaN; the first error stops the reading and
// the value computed so far is returned. Nothing here raises or shows a
// message: the caller decides what to tell the user.

#include <QString>

#include <cstdint>

// Why an expression could not be read completely.
enum class TErroreEspressione : uint8_t {
    Nessuno,
    FineInattesa,          // end of text where something was still expected
    PuntoSenzaCifre,       // "." not followed by a digit
    EsponenteNonNumerico,  // "e" not followed by a (signed) number
    NumeroTroppoGrande,    // mantissa beyond 10^36, or a value beyond 10^37
    EsponenteTroppoGrande, // exponent above 37
    CarattereNonValido,    // a character that cannot begin a factor
    ParentesiNonChiusa,    // "(" without its ")"
    ArgomentiMalFormati,   // arguments not separated by "," or not closed by ")"
    FunzioneSconosciuta,
    ArgomentoMancante,
    ArgomentiInEccesso,
    ArgomentoFuoriDominio, // LN of x <= 0, SQRT of x < 0
    DivisionePerZero,
    Overflow,           // an operation or function beyond 10^37
    CaratteriInEccesso, // text left over after a complete expression
    TroppoAnnidata,     // brackets nested beyond what the reader follows
};

struct TRisultatoEspressione {
    double Valore = 0;
    // 1-based position of the next character to be read when the first
    // error was met (one past the end at the end of the text); 0 = no error.
    int Posizione = 0;
    TErroreEspressione Errore = TErroreEspressione::Nessuno;
    bool Ok() const { return Errore == TErroreEspressione::Nessuno; }
};

// Brackets and function arguments deeper than this are refused instead of
// exhausting the stack.
constexpr int PROFONDITA_MASSIMA_ESPRESSIONE = 200;

TRisultatoEspressione ValutaEspressione(const QString& espressione);
// The same with the error position in a byte: an error beyond position 255
// reports 255 rather than wrapping round to a value that could read as
// "no error".
void ValutaEspressione(const QString& espressione, double& valore, uint8_t& posizioneErrore);

// An Italian sentence for the error, with its position ("Divisione per zero
// alla posizione 3"); empty when there is none.
QString DescrizioneErroreEspressione(const TRisultatoEspressione& risultato);
