#include "database/LibDBMotori.h"

#include "database/LibDBPostgreSQL.h"
#include "database/LibDBSQLite.h"

std::unique_ptr<TDialettoDB> CreaDialettoDB(const QString& motore) {
    const QString m = motore.trimmed().toUpper();
    if (m.isEmpty() || m == QStringLiteral("SQLITE")) return std::make_unique<TDialettoSQLite>();
    if (m == QStringLiteral("POSTGRESQL")) return std::make_unique<TDialettoPostgreSQL>();
    return nullptr;
}
