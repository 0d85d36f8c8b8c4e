#pragma once
// A connection to a PostgreSQL server through the client library alone,
// behind the interface of a Qt driver, for the lock store and its lease.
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

class QSqlDriver;

// A new driver for QSqlDatabase::addDatabase(driver, name). Throws EErroreDB
// when the client library cannot be loaded.
QSqlDriver* CreaDriverLibpq();

// Whether the driver is one of these (for the tests).
bool IsDriverLibpq(const QSqlDriver* driver);
