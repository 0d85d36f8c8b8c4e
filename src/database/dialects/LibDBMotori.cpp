/*
 * Maps an engine name to a new dialect object, whose concrete type later decides which Qt driver
 * the session's connection gets.
 */
#include "database/LibDBMotori.h"

#include "database/LibDBDriverLibpq.h"
#include "database/LibDBPostgreSQL.h"
#include "database/LibDBSQLite.h"

std::unique_ptr<TDialettoDB> CreaDialettoDB(const QString& motore) {
    // Case and outer spaces don't matter: " sqlite " becomes "SQLITE".
    const QString m = motore.trimmed().toUpper();
    if (m.isEmpty() || m == QStringLiteral("SQLITE")) return std::make_unique<TDialettoSQLite>();
    if (m == QStringLiteral("POSTGRESQL")) return std::make_unique<TDialettoPostgreSQL>();
    return nullptr;
}

QSqlDatabase AggiungiConnessioneSessione(const TDialettoDB& dialetto, const QString& nome) {
    // Tests the object's type, so a subclass of the PostgreSQL dialect also matches.
    if (dynamic_cast<const TDialettoPostgreSQL*>(&dialetto))
        return QSqlDatabase::addDatabase(NomeDriverLibpq(), nome);
    return QSqlDatabase::addDatabase(dialetto.DriverQt(), nome);
}
