#pragma once

// What a session knows for certain of its own temporary tables ("#..."): on
// an engine where only the session's connection can make or drop them, it
// answers whether one exists without asking the server. Anything it cannot
// follow (a definition inside a transaction that may be rolled back, one it
// does not recognise, a connection opened again) makes it ask once more.
// Internal to the session's sources.

#include <QString>

#include <functional>
#include <optional>

class TUniDB;

namespace TemporaneeNote {

// Whether the table exists, when the session knows it; nothing otherwise.
std::optional<bool> Nota(const TUniDB& sessione, const QString& nome);
// EsisteTabella's answer: known, or asked of the server and then known
// (outside a transaction, where no rollback can undo it).
bool EsisteTabella(const TUniDB& sessione, const QString& nome, const std::function<bool()>& chiedi);
// A statement about to run on the session: one that defines something and
// names a temporary table, unless it is the plain making or dropping of one
// outside a transaction (followed by Eseguita), leaves the session unsure.
void PrimaDi(const TUniDB& sessione, const QString& testo, bool soloTemporanea);
// The plain making or dropping of one temporary table, run outside a
// transaction.
void Eseguita(const TUniDB& sessione, const QString& testo, const QString& tabella);
// A connection just opened has no temporary tables (nuova); one taken over
// may have some, and is asked.
void DaCapo(const TUniDB& sessione, bool nuova);
// The session's connection is gone.
void Dimentica(const TUniDB& sessione);

} // namespace TemporaneeNote
