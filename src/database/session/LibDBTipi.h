#pragma once
// Types shared by the whole database layer: column kinds, transaction state,
// kinds of registered datasets and the error class of the layer.

#include "framework/LibEccezioni.h"

#include <QString>

#include <cstdint>
#include <vector>

// Column kinds of the ".res" definitions. The SQL type of each is the
// dialect's business (TDialettoDB::TipoColonna).
enum TTipoCampo : uint8_t { tcUnknown, tcText, tcFloat, tcInteger, tcPercent, tcDate, tcMemo, tcExtended };

// The definition letter of each kind, indexed by TTipoCampo ("TipoCampo" of a
// ".res" column section; compared case-sensitively, first character only).
inline constexpr char16_t LettereTipoCampo[] = u"?ANS$DME";
// The kind's name in messages, indexed by TTipoCampo.
inline constexpr const char* NomiTipoCampo[] = {"Unknown",      "varchar", "decimal(15,5)", "decimal(6,0)",
                                                "decimal(6,3)", "date",    "text",          "decimal(20,6)"};
// Decimals kept by the numeric kinds (-1 for the others), indexed by TTipoCampo.
inline constexpr int DecimaliTipoCampo[] = {-1, -1, 5, 0, 3, -1, -1, 6};
// Whole digits the numeric kinds hold (0 for the others), indexed by
// TTipoCampo: the server's columns hold no more, and a file database is held
// to the same range so that a value stored on one engine is stored on both.
inline constexpr int CifreInterneTipoCampo[] = {0, 0, 16, 6, 3, 0, 0, 14};

// One column of a table: name, kind and, for text, its length (0 otherwise).
struct TCampoDef {
    QString Nome;
    TTipoCampo Tipo = tcUnknown;
    int Size = 0;
};
// A table's columns in column order.
using TListaCampiDef = std::vector<TCampoDef>;

// What a locate-or-append write does with the row of the key.
enum TModoSetValore : uint8_t {
    smModifica,          // change the row when it exists; add nothing
    smInserisci,         // add the row when it is missing; leave an existing one alone
    smInserisciModifica, // change it or add it
};

// How rows are carried into a table by CopiaTabella; only batAppend and
// batCopy are accepted.
enum TBatchMode : uint8_t { batAppend, batUpdate, batAppendUpdate, batDelete, batCopy };

// Transaction state of the session (see LibDBTransazioni.h).
enum TStatoTransazione : uint8_t { stNessunaTransazione, stInizioTransazione, stTransazioneCompletata };

// What an entry of the session's registry of open datasets holds.
enum TTipoItem : uint8_t { tiQuery, tiTabella, tiTabellaVirtuale };

// How the engine answered a failed statement. Only the dialect classifies.
enum TTipoErroreDB : uint8_t {
    edGenerico,         // any other error: reported, never retried
    edLockTimeout,      // a lock held by another connection: retried behind the wait window
    edConnessionePersa, // the server went away: the reconnect question
};

// A failure of the engine or of the dataset layer, reported as the
// framework's EDatabaseError. ErrorCode() is the engine's numeric code when it
// has one; CodiceNativo() its text (SQLSTATE on PostgreSQL).
class EErroreDB : public EDatabaseError {
public:
    explicit EErroreDB(QString messaggio, TTipoErroreDB tipo = edGenerico, QString codiceNativo = QString())
        : EDatabaseError(std::move(messaggio), codiceNativo.toInt()), m_tipo(tipo),
          m_codiceNativo(std::move(codiceNativo)) {}
    TTipoErroreDB Tipo() const { return m_tipo; }
    const QString& CodiceNativo() const { return m_codiceNativo; }

private:
    TTipoErroreDB m_tipo;
    QString m_codiceNativo;
};

// A commit whose answer never came: the connection ended after it was sent,
// so the server may or may not have stored the work. Its message says so and
// how to check; nobody may say the work was not stored, lest repeating it
// store it twice.
class EConfermaIncerta : public EErroreDB {
public:
    using EErroreDB::EErroreDB;
};
