#pragma once
// The rows of the notices table (LibLockArchivio.h) as the store and the
// lease's thread read them.

#include "database/LibLockArchivio.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// The select of the notices after the one its "?" gives, in the order written.
QString SqlLeggiAvvisi(const QString& tabellaAvvisi);

// A notice from a row of that select: a query's current row or a row
// already read.
TAvvisoLocks AvvisoDaRiga(const QSqlQuery& riga);
TAvvisoLocks AvvisoDaRiga(const QVariantList& riga);
