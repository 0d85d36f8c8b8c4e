#pragma once
// Turns between workstations that read rows and then write them in one
// transaction: a key held until the transaction ends.

#include <QString>

// Inside an open transaction: waits until no other session's transaction
// holds the key, and holds it until this transaction ends, so that a read
// followed by a write on the same rows is never interleaved with another
// workstation's. SQLite needs nothing (its write transactions already
// exclude each other); PostgreSQL takes a transaction advisory lock on the
// key's hash, waited for through the session's retry on a lock held
// elsewhere. True when held; false, reported, without a transaction or on
// failure.
bool SerializzaTransazione(const QString& chiave);

// Starts or joins a transaction as InizioTransazione. On PostgreSQL a
// transaction it opens also tries the key, without waiting, in the message
// that opens it: preso tells whether it is held afterwards. When it is not,
// SerializzaTransazione waits for it as usual.
bool InizioTransazioneConTurno(const QString& chiave, bool& preso);
