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
