#pragma once
// Reading and writing single fields: a field of the current row of an open
// dataset, of a given row or of the row a key locates; one or several fields
// of the row of a table selected by one or several key columns; update or
// insert by field lists; assign fields of the current row; locate-or-append.
//
// The statements these routines run on tables carry every value bound to a
// parameter, never in the SQL text. Values are converted for their column:
// an empty date is NULL, a date given as text is read as "dd/mm/yyyy" (or
// ISO), a blank value in a numeric column is 0 and a number is rounded to the
// column's decimals. A blank key value is refused by the writers (it would
// change or create the rows of an empty key). No routine raises; failures are
// reported under the routine's name and reads answer the caller's default.

#include "database/LibDBTipi.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class TDataSet;

// Forms of the value a read answers (TOpzioniLettura::TipoValore).
constexpr uint16_t TV_INTEGER = 3;  // an integer (fractions rounded to the nearest)
constexpr uint16_t TV_DOUBLE = 5;   // a floating-point number
constexpr uint16_t TV_VARIANT = 12; // the value as read (dates as "dd/mm/yyyy" text)
constexpr uint16_t TV_STRING = 256; // its text

struct TOpzioniLettura {
    QVariant Default;      // answered when nothing better is found
    bool ShowError = true; // messages for a missing field or row
    uint16_t TipoValore = TV_VARIANT;
};

// True when the value's text is empty (null and the empty text are blank).
bool IsValoreVuoto(const QVariant& valore);

// The current row's field.
QVariant GetValoreCampo(TDataSet* dataSet, const QString& nomeCampo, const TOpzioniLettura& opzioni = {});
// What GetValoreCampo answers for a value read by the session outside a
// dataset, in a column of that kind (TUniDB::DescriviSelezioni).
QVariant ValoreLetto(const QVariant& grezzo, QMetaType::Type tipo, const TOpzioniLettura& opzioni = {});
// The field of row numeroRecord (from 1; 0 or less: the current row; past
// the end: the last row). The dataset stays on that row.
QVariant GetValoreCampo(TDataSet* dataSet, int numeroRecord, const QString& nomeCampo,
                        const TOpzioniLettura& opzioni = {});
// The field of physical number numeroCampo (from 1) of row numeroRecord.
QVariant GetValoreCampo(TDataSet* dataSet, int numeroRecord, int numeroCampo,
                        const TOpzioniLettura& opzioni = {});
// The field of the row whose key fields (names separated by ";") equal the
// values ignoring case; the dataset moves there. Not found: the default.
QVariant GetValoreCampo(TDataSet* dataSet, const QString& campiChiave, const QVariantList& valoriChiave,
                        const QString& nomeCampo, const TOpzioniLettura& opzioni = {});

// The field of the first row of the table whose key column equals the value;
// a blank key answers the default without running anything.
QVariant SQLGetValoreCampo(const QString& nomeTabella, const QString& campoChiave,
                           const QVariant& valoreCampoChiave, const QString& nomeCampo,
                           const TOpzioniLettura& opzioni = {});
QVariant SQLGetValoreCampo(const QString& nomeTabella, const QStringList& campiChiave,
                           const QVariantList& valoriChiave, const QString& nomeCampo,
                           const TOpzioniLettura& opzioni = {});

// Several fields of the first row of a key: valori (as long as nomeCampi) is
// filled in that order; false, with valori empty, when there is no row.
bool GetValoreCampi(const QString& nomeTabella, const QString& campoChiave, const QVariant& valoreCampoChiave,
                    const QStringList& nomeCampi, QVariantList& valori, bool showError = true);
bool SQLGetValoreCampi(const QString& nomeTabella, const QStringList& campiChiave,
                       const QVariantList& valoriChiave, const QStringList& nomeCampi, QVariantList& valori,
                       bool showError = true);

// Sets the fields of the rows of a key; true also when no row matched.
bool UpdateValoreCampo(const QString& nomeTabella, const QString& campoChiave,
                       const QVariant& valoreCampoChiave, const QStringList& nomeCampi,
                       const QVariantList& valori);
bool InsertValoreCampo(const QString& nomeTabella, const QStringList& nomeCampi, const QVariantList& valori);

// Assigns fields of the current row of a dataset already in edit or insert
// state; neither starts the edit nor saves. False at the first missing field
// (the fields before it keep their new values).
bool SetValoreCampo(TDataSet* dataSet, const QStringList& nomeCampi, const QVariantList& valori,
                    bool showError = true);
// Locate-or-append in an open dataset by key fields, by mode, and save.
bool SetValoreCampo(TDataSet* dataSet, const QStringList& campiChiave, const QVariantList& valoriChiave,
                    const QStringList& nomeCampi, const QVariantList& valori, TModoSetValore modo,
                    bool showError = true);
// Locate-or-append in a table under its table lock, by mode; a missing field
// name writes nothing and answers false.
bool SetValoreCampo(const QString& nomeTabella, const QStringList& campiChiave,
                    const QVariantList& valoriChiave, const QStringList& nomeCampi,
                    const QVariantList& valori, TModoSetValore modo, bool showError = true);

// The value as a column of that kind stores it (see above); throws
// EConvertError for a text that is no date or number.
QVariant ValorePerColonna(TTipoCampo tipo, const QVariant& valore);
// A number rounded half away from zero to the decimals, on its shortest
// decimal form (so 2.675 gives 2.68 at 2 decimals).
double ArrotondaDecimali(double valore, int decimali);
