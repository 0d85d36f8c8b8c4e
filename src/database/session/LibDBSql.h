#pragma once
// SQL text builders. The program writes its SQL with text constants between
// double quotes; EseguiQuery and EseguiSQL convert that text (ConvertiApiciSQL)
// just before it runs. Each builder returns a fragment ending with a blank, so
// fragments concatenate directly. They touch neither the database nor any state.

#include "framework/LibGlobals.h"

#include <QString>

#include <cstdint>

enum TOperatoreSQL : uint8_t {
    opUguale = 0,         // "="
    opDiverso = 1,        // "<>"
    opMinore = 2,         // "<"
    opMaggiore = 3,       // ">"
    opMinoreUguale = 4,   // "<="
    opMaggioreUguale = 5, // ">="
};

enum TTipoLike : uint8_t {
    lkIniziaCon = 0,  // value%
    lkContiene = 1,   // %value%
    lkUguale = 2,     // value
    lkFinisceCon = 3, // %value
};

// Doubles every apostrophe, then turns every double quote into an apostrophe.
QString ConvertiApiciSQL(const QString& s);

// A text constant in the program's quoting: the value between double quotes.
// A double quote inside the value cannot be written that way (it would become
// a delimiter), so it is written as the character function: "a" || chr(34) || "b",
// in parentheses. Apostrophes are left for ConvertiApiciSQL.
QString SQLTesto(const QString& valore);

QString SQLSelect(const TArrayOfString& campi);
QString SQLFrom(const QString& nomeTabella);
QString SQLWhere(const QString& condizione);
QString SQLAnd(const QString& condizione);
QString SQLOr(const QString& condizione);
QString SQLCondizioneNumero(const QString& nomeCampo, TOperatoreSQL operatore, int valore);
QString SQLCondizioneTesto(const QString& nomeCampo, TOperatoreSQL operatore, const QString& valore);
// data is "dd/mm/yyyy"; written as the ISO date "yyyy-mm-dd". Throws
// EConvertError when the text is not a real date.
QString SQLCondizioneData(const QString& nomeCampo, TOperatoreSQL operatore, const QString& data);
// The field LIKE the value (searched literally: "%", "_" and the escape
// character in it match only themselves) placed by tipoLike, with the clause
// ESCAPE "!" so that both engines read the pattern alike.
inline constexpr QChar CARATTERE_ESCAPE_LIKE = u'!';
QString SQLCondizioneLike(const QString& nomeCampo, TTipoLike tipoLike, const QString& valore);
QString SQLOrderBy(const TArrayOfString& campi, bool ascendente);

// Whether the statement's result takes a table's columns by "*" ("select *",
// "t.*"), so that its shape follows the table. "count(*)" does not.
bool HaRisultatoAStella(const QString& sql);
