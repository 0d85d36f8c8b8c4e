/*
 * Builds the catalogue statements of PostgreSQL and SQLite, runs a free statement on a read-only
 * connection and recognises duplicate-key errors. The engine is told by the Qt driver name of the
 * session's dialect, and a driver other than QPSQL takes the SQLite branch. An item the engine has
 * nothing for comes back as an empty string, not as an error. The read-only run changes a setting
 * of the shared connection UniDB, so its order is fixed: switch on, run, switch off.
 */
#include "database/LibDBSupporto.h"

#include "database/LibDB.h"
#include "database/LibDBDialetto.h"
#include "database/LibDBTipi.h"
#include "framework/LibEccezioni.h"

namespace {

// Without a session the answer is false, the same as for SQLite, so the functions below test UniDB
// themselves first.
bool IsPostgres() {
    return UniDB && UniDB->Dialetto().DriverQt() == QStringLiteral("QPSQL");
}

} // namespace

QString IstruzioneInfoServer(TVoceInfoServer voce) {
    // Every catalogue view is read under an alias: a plain select of one
    // relation would be opened as an editable dataset, which views are not.
    if (!UniDB) return QString();
    if (IsPostgres()) {
        switch (voce) {
        case isVersione:
            return QStringLiteral("select version() as versione");
        case isSessioni:
            return QStringLiteral("select * from pg_stat_activity s");
        case isConnessioni:
            return QStringLiteral(
                "select a.pid, a.usename, a.application_name, a.client_addr, a.client_port, "
                "a.backend_start, s.ssl, s.version from pg_stat_activity a left join "
                "pg_stat_ssl s on s.pid = a.pid where a.backend_type = 'client backend'");
        case isSistemaOperativo:
            // version() gives a text such as "PostgreSQL N on x86_64-pc-linux-gnu, compiled by
            // ..."; the second piece cut at " on " begins with the platform.
            return QStringLiteral("select split_part(version(), ' on ', 2) as sistema_operativo");
        case isServizi:
            return QStringLiteral("select name, setting, unit, short_desc from pg_settings s order by name");
        case isFileDatabases:
            return QStringLiteral("select current_database() as database, current_schema() as schema, "
                                  "pg_database_size(current_database()) as dimensione_byte");
        case isDatabases:
            // The rows are the schemas of the connected database, shown under the column name
            // database, without the engine's own ones.
            return QStringLiteral("select nspname as database from pg_namespace n where nspname !~ '^pg_' "
                                  "and nspname <> 'information_schema' order by nspname");
        case isUtenti:
            return QStringLiteral("select pid, usename, application_name, client_addr, backend_start, state "
                                  "from pg_stat_activity a where backend_type = 'client backend'");
        case isDataOra:
            return QStringLiteral("select localtimestamp as dataoraserver");
        case isTipiDati:
            return QStringLiteral("select typname, typlen, typcategory from pg_type t where typtype = 'b' "
                                  "and typcategory <> 'A' order by typname");
        }
        return QString();
    }
    // SQLite: no server, no sessions, no other users; the file and the library.
    switch (voce) {
    case isVersione:
        return QStringLiteral("select sqlite_version() as versione");
    case isServizi:
        return QStringLiteral("select * from pragma_compile_options o");
    case isFileDatabases:
        return QStringLiteral("select d.name, d.file, p.page_count, s.page_size, f.freelist_count from "
                              "pragma_database_list d, pragma_page_count p, pragma_page_size s, "
                              "pragma_freelist_count f where d.name = 'main'");
    case isConnessioni:
    case isDatabases:
        return QStringLiteral("select * from pragma_database_list d");
    case isDataOra:
        return QStringLiteral("select datetime('now', 'localtime') as dataoraserver");
    case isSessioni:
    case isSistemaOperativo:
    case isUtenti:
    case isTipiDati:
        break;
    }
    return QString();
}

TUniQuery* EseguiQuerySolaLettura(const QString& sql, bool viewError) {
    if (!UniDB) return nullptr;
    const bool pg = IsPostgres();
    const QString apri = pg ? QStringLiteral("set default_transaction_read_only = on")
                            : QStringLiteral("pragma query_only = 1");
    const QString chiudi = pg ? QStringLiteral("set default_transaction_read_only = off")
                              : QStringLiteral("pragma query_only = 0");
    try {
        // If the switch to read-only fails, the statement is not run at all: running it here would
        // let it write.
        UniDB->EseguiDiretto(apri);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EseguiQuerySolaLettura"));
        return nullptr;
    }
    TUniQuery* q = EseguiQuery(sql, false, QString(), viewError);
    try {
        UniDB->EseguiDiretto(chiudi);
    } catch (...) {
        // The connection must not stay read-only for the rest of the session.
        SegnalaEccezione(QStringLiteral("EseguiQuerySolaLettura"));
    }
    return q;
}

bool IsErroreChiaveDuplicata(const EErroreDB& errore) {
    const QString codice = errore.CodiceNativo();
    // PostgreSQL: SQLSTATE unique_violation. SQLite: the extended codes of a
    // unique or primary key constraint, or the plain constraint code with the
    // engine's wording of a unique one.
    if (codice == QStringLiteral("23505") || codice == QStringLiteral("2067") ||
        codice == QStringLiteral("1555"))
        return true;
    // The extended codes carry 19 in their low byte (2067 = 8 * 256 + 19, 1555 = 6 * 256 + 19). A
    // plain 19 also covers NOT NULL, CHECK and foreign key refusals, so the wording must decide.
    return codice == QStringLiteral("19") && errore.Messaggio().contains(QStringLiteral("UNIQUE"));
}
