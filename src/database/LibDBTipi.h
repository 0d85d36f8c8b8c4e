#pragma once
// Types shared by the whole database layer: column kinds, transaction state,
// kinds of registered datasets and the error class of the layer.

#include "framework/LibEccezioni.h"

#include <QString>

#include <cstdint>

// Column kinds of the ".res" definitions. The SQL type of each is the
// dialect's business (TDialettoDB::TipoColonna).
enum TTipoCampo : uint8_t { tcUnknown, tcText, tcFloat, tcInteger, tcPercent, tcDate, tcMemo, tcExtended };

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
