#pragma once
// What the units of the session's execution share (LibDBEsecuzione.cpp, the
// session's caches, its one-message sends and its block readers); for those
// units only.

#include <QString>
#include <QVariantList>

#include <atomic>

class QSqlDatabase;
class TUniDB;
struct TDBParams;

namespace EsecuzioneSessione {

// The savepoint around one statement inside a transaction.
extern const QString SAVEPOINT_ISTRUZIONE;

// Moves on before every statement of any session that is not a select.
extern std::atomic<quint64> GenerazioneDatiSessioni;

// Notes a statement about to run (moves GenerazioneDatiSessioni on unless a select).
void NotaIstruzione(const QString& testo);

// PostgreSQL refuses to run a prepared select whose result columns another
// session has changed since the prepare ("cached plan must not change
// result type"); the statement did not run, so preparing it again is safe.
extern const QString SQLSTATE_PIANO_CAMBIATO;

// Throws EErroreDB when a text holds the character of code 0.
void RifiutaCarattereNullo(const QString& sql, const QVariantList& parametri);

// A plain select, insert, update or delete: a statement on rows, which may
// share its message with the savepoint around it.
bool IsIstruzioneDiRighe(const QString& sql);

// What the units above the session keep on its connection goes first.
void PrimaDiUnIstruzione(TUniDB* sessione);

// The question after a failed reopen of the session's connection db, by
// what the server answered (dettaglio, its words): true to try again, with
// the login the user gave in the log-in window after a refused one (then
// written into params and db). database names it as the user configured it.
bool ChiediRiconnessione(const QString& database, const QString& dettaglio, TDBParams& params,
                         QSqlDatabase& db);

} // namespace EsecuzioneSessione
