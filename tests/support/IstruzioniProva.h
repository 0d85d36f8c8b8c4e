#pragma once
// Statements that the database tests run on a session to prepare a case or to
// read back what it did. Each one fails the calling test when its statement
// fails, showing the statement.

#include <QString>
#include <QStringList>

class QSqlDatabase;
class TUniDB;

// Runs a statement as written (no quote conversion) on sessione, UniDB when
// null, under the routine name nomeFunzione. A failure is fatal to the
// calling helper only: call it inside ASSERT_NO_FATAL_FAILURE when what
// follows needs the statement done.
void EseguiProva(const QString& sql, TUniDB* sessione = nullptr,
                 const QString& nomeFunzione = QStringLiteral("test"));

// The first column of every row of a select, as text, in the order read. The
// select runs as written on sessione, UniDB when null; when it cannot run the
// test fails and the list is empty.
QStringList ColonnaProva(const QString& select, TUniDB* sessione = nullptr);

// Runs a statement straight on a connection, past every session (as another
// program on the same database would); fails the calling helper (fatally)
// with the driver's error when it fails.
void EseguiSuConnessione(const QSqlDatabase& connessione, const QString& sql);
