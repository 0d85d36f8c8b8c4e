#pragma once
// Bound statements of the system-table units: one statement with its values
// bound to "?", run on the session through the retry on a lock held
// elsewhere. Both routines throw EErroreDB (the callers report under their
// own names) and need a connected session.

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// The rows of a select, each as its list of column values.
QList<QVariantList> SelezionaRighe(const QString& sql, const QVariantList& valori = QVariantList());
// Runs a statement; the number of rows it changed.
int EseguiIstruzione(const QString& sql, const QVariantList& valori = QVariantList());
// The remaining rows of an executed query, each as its list of column values.
QList<QVariantList> LeggiRighe(QSqlQuery& q);
// The condition that the text column equals, whole and ignoring the case of
// ASCII letters, the code bound to its "?" in lower case: the comparison the
// taxpayer codes get everywhere, in the form each engine serves cheapest
// (SQLite's built-in case-blind collation costs far less per row than a
// function call; PostgreSQL lowers the column under the "C" collation, the
// plain ASCII folding that codes need, several times cheaper than the
// locale's). Needs a connected session.
QString CondizioneCodiceUguale(const QString& colonna);
