#pragma once
// A connection to a PostgreSQL server through the client library alone,
// behind the interface of a Qt driver, for the data session, the lock store
// and its lease.
// Its open is the startup exchange and nothing else: the Qt driver sends
// five statements of its own after it (server version, quoting, encoding,
// date style, bytea output), each one more round trip to the server before
// the program has said anything, at every start and at every reopening.
// What those statements settle, this connection asks for in the startup
// exchange (the client's encoding) or reads from what the server told there
// (the date style, the quoting of strings).
// Values are bound (never written into the text); a statement runs in one
// exchange, with nothing prepared on the server and nothing to free there.
// A text of several statements gives each one's result in turn (nextResult).
// The handles of the connection and of a result are libpq's, as the Qt
// driver's are, so that the watch on a silent server, the session's number
// and the reading of a result's columns treat both connections alike.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class QSqlDatabase;
class QSqlDriver;

// The answer to one statement of a text sent without waiting.
struct TRispostaInviata {
    bool Riuscita = false;
    QString Errore;
    QList<QByteArray> PrimaColonna; // each row's first value, as the server wrote it
};

// A new driver for QSqlDatabase::addDatabase(driver, name). Throws EErroreDB
// when the client library cannot be loaded.
QSqlDriver* CreaDriverLibpq();

// The name under which QSqlDatabase knows this driver (registered on the
// first call), so that a connection made by its name, or by a connection's
// driverName(), is one of these. Throws EErroreDB when the client library
// cannot be loaded.
QString NomeDriverLibpq();

// Sends a text of statements on such a connection and returns without
// waiting for the server: false, and nothing sent, on another driver, on a
// closed connection, or while the answers of an earlier text have not been
// taken. Any later statement on the connection first waits for those answers,
// and keeps them for RisposteInviate.
bool InviaSenzaAttendere(const QSqlDatabase& db, const QString& sql);
// Whether the answers of the text sent without waiting have all come, so
// that RisposteInviate will not wait (looking sends nothing); true when no
// text is pending.
bool RisposteArrivate(const QSqlDatabase& db);
// The answers of the text sent without waiting, in order, waited for when they
// have not come yet; taken once. Nothing when no text was sent, or when the
// connection was closed or opened again since: then nobody knows what the
// server did with it.
std::optional<std::vector<TRispostaInviata>> RisposteInviate(const QSqlDatabase& db);

// Whether the driver is one of these (for the tests).
bool IsDriverLibpq(const QSqlDriver* driver);
