#pragma once
// Connection set-up and checks used by start-up: try the server, create the
// single session UniDB, refuse engines that are too old (PostgreSQL 12,
// SQLite 3.39), free the session at exit.

#include "framework/LibGlobals.h"

#include <QString>
#include <QStringList>

class TUniDB;

// A throw-away connection with the parameters succeeded (SQLite: the folder
// can be used). False without a message when the server cannot be reached;
// motivo, when given, then receives why, in lines for the user (the cause as
// the engine tells it, then the server's own answer).
// With tieni, a connection that succeeded stays open for the session that
// start-up creates next with the same parameters (TUniDB::ConnettiServer
// takes it over, or closes it): one log-in instead of two.
bool VerificaConnessioneSQLServer(TDBParams params, QStringList* motivo = nullptr, bool tieni = false);
// Registers and configures, on the main thread, the connection that the
// next VerificaConnessioneSQLServer with tieni opens there: the connection is
// opened and used by the thread that made it, as Qt asks of its database
// connections (the lock store's early open, on a thread of its own with a
// driver of the program's, overlaps this open). Only for a PostgreSQL server
// reached without a password (where the server counts refused logins, each
// try of the user's must cost one); nothing for other settings. Called from
// the main thread. A later call, and a verification with other parameters,
// remove it unused.
void PreapriConnessioneDati(const TDBParams& params);
void ScartaConnessioneDatiPreaperta();
// The first line of the message of a failed connection, from its cause (see
// VerificaConnessioneSQLServer): a server that answered and refused is not
// called unreachable.
QString TitoloConnessioneFallita(const QString& server, const QStringList& motivo);
// The new connected session, or nullptr (the connection failure has been
// reported by the session). The caller stores it in UniDB.
// turnoDiAvvio: the session of the program's start, which takes the start's
// turn on the data database (TUniDB::ChiediTurnoDiAvvio).
TUniDB* CreaConnessioneSQLServer(TDBParams params, bool turnoDiAvvio = false);
// Frees the session when assigned and clears the variable.
void ChiudiConnessioneSQLServer(TUniDB*& sessione);
// Client library and server of UniDB are recent enough; otherwise shows why
// (information message) and answers false. False at once without a session.
bool VerificaVersioneSQLServer();
// True when a dotted version reaches major.minor; false when it cannot be read.
bool VersioneSufficiente(const QString& versione, int maggiore, int minore);
