/*
 * Adapts the program's database operations to PostgreSQL. What the program calls a database is a
 * schema inside the one PostgreSQL database named by params.Istanza, so creating, opening and
 * dropping one are schema commands on the same connection. The session's search_path is the state
 * that ties the methods together: ApriDatabase puts the chosen schema first, ChiudiDatabase goes
 * back to public, and the table lookups and the drop check rely on current_schema().
 */
#include "database/LibDBPostgreSQL.h"

#include <QSqlDriver>

#include <libpq-fe.h>

namespace {
// The state PostgreSQL reports when lock_timeout expires, or when a NOWAIT request finds the lock
// taken.
const QString SQLSTATE_LOCK_NON_DISPONIBILE = QStringLiteral("55P03");

// For example 160003 gives 160003 / 10000 = 16 and 160003 % 10000 = 3, so "16.3".
QString VersioneDaNumero(int numero) {
    // From version 10 on: major * 10000 + minor.
    return QStringLiteral("%1.%2").arg(numero / 10000).arg(numero % 10000);
}
} // namespace

// Must run before the connection is opened, since these settings take effect at opening. A port of
// zero or less leaves the driver's default; connect_timeout is in seconds.
void TDialettoPostgreSQL::ConfiguraConnessione(QSqlDatabase& db, const TDBParams& params) {
    db.setHostName(params.Server);
    if (params.Porta > 0) db.setPort(params.Porta);
    db.setDatabaseName(params.Istanza);
    db.setUserName(params.Username);
    db.setPassword(params.Password);
    db.setConnectOptions(QStringLiteral("connect_timeout=60;application_name=IVA"));
}

// These settings belong to the session, so every new connection needs them again. DMY decides how
// ambiguous input is read ('03/04/2024' is 3 April), while ISO fixes the output as year-month-day.
// lock_timeout without a unit is in milliseconds.
void TDialettoPostgreSQL::PreparaSessione(QSqlDatabase&, TEsecutoreSQL& ex) const {
    ex.Esegui(QStringLiteral("set client_encoding = 'UTF8'"));
    ex.Esegui(QStringLiteral("set standard_conforming_strings = on"));
    ex.Esegui(QStringLiteral("set datestyle = 'ISO, DMY'"));
    ex.Esegui(QStringLiteral("set lock_timeout = %1").arg(ATTESA_LOCK_MOTORE_MS));
    ex.Esegui(QStringLiteral("set search_path to public"));
}

// Provides what TipoColonna needs for text columns. citext goes into public, which stays on every
// search_path set here; inside a data schema it would be dropped along with that schema.
void TDialettoPostgreSQL::PreparaServer(TEsecutoreSQL& ex) const {
    // citext is a trusted extension: the owner of the database can install it.
    if (ex.Seleziona(QStringLiteral("select 1 from pg_extension where extname = 'citext'")).isEmpty())
        ex.Esegui(QStringLiteral("create extension if not exists citext schema public"));
    if (ex.Seleziona(QStringLiteral("select 1 from pg_collation where collname = 'und-x-icu'")).isEmpty())
        throw EErroreDB(QStringLiteral("Il server PostgreSQL non dispone della collation ICU \"und-x-icu\""));
}

// A schema name cannot be bound as a parameter, so it is checked before being pasted into a
// command. Quoted names are case-sensitive, hence the single lower-case form: "Archivio1" and
// "ARCHIVIO1" both become archivio1.
QString TDialettoPostgreSQL::Schema(const QString& nome) {
    if (!IsNomeValido(nome)) throw EErroreDB(QStringLiteral("Nome database non valido: ") + nome);
    return nome.toLower();
}

bool TDialettoPostgreSQL::EsisteDatabase(TEsecutoreSQL& ex, const QString& nome) const {
    return !ex.Seleziona(QStringLiteral("select 1 from pg_namespace where nspname = ?"), {Schema(nome)})
                .isEmpty();
}

void TDialettoPostgreSQL::CreaDatabase(TEsecutoreSQL& ex, const QString& nome) const {
    ex.Esegui(QStringLiteral("create schema \"%1\"").arg(Schema(nome)));
}

void TDialettoPostgreSQL::EliminaDatabase(QSqlDatabase&, TEsecutoreSQL& ex, const QString& nome) const {
    const QString schema = Schema(nome);
    // The open schema is refused, because cascade removes every object in it.
    const auto corrente = ex.Seleziona(QStringLiteral("select current_schema()"));
    if (!corrente.isEmpty() && corrente.first().value(0).toString() == schema)
        throw EErroreDB(QStringLiteral("Database in uso: ") + nome);
    ex.Esegui(QStringLiteral("drop schema \"%1\" cascade").arg(schema));
}

void TDialettoPostgreSQL::ApriDatabase(QSqlDatabase&, TEsecutoreSQL& ex, const QString& nome) const {
    // PostgreSQL accepts a search_path naming a missing schema without error; current_schema()
    // would then fall back to public and new tables would be created there.
    if (!EsisteDatabase(ex, nome)) throw EErroreDB(QStringLiteral("Database non trovato: ") + nome);
    ex.Esegui(QStringLiteral("set search_path to \"%1\", public").arg(Schema(nome)));
}

void TDialettoPostgreSQL::ChiudiDatabase(QSqlDatabase&, TEsecutoreSQL& ex) const {
    ex.Esegui(QStringLiteral("set search_path to public"));
}

bool TDialettoPostgreSQL::EsisteTabella(TEsecutoreSQL& ex, const QString& nome) const {
    // Only the current data database and this session's temporary tables count,
    // never the tables of public or of the system catalogue.
    const QString ident = IsNomeValido(nome) ? nome.toLower() : IdentificatoreTemporaneo(nome);
    // to_regclass gives null for an unknown name instead of raising an error, so the query simply
    // returns no row. Ordinary tables, partitioned tables and views all count.
    return !ex.Seleziona(QStringLiteral("select 1 from pg_class c where c.oid = to_regclass(?) and "
                                        "c.relkind in ('r', 'p', 'v') and "
                                        "(c.relnamespace = current_schema()::regnamespace or "
                                        "c.relnamespace = pg_my_temp_schema())"),
                         {ident})
                .isEmpty();
}

// Unlike EsisteTabella, this leaves out views and temporary tables.
QStringList TDialettoPostgreSQL::ListaTabelle(TEsecutoreSQL& ex) const {
    QStringList l;
    const auto righe = ex.Seleziona(
        QStringLiteral("select table_name::text from information_schema.tables where table_schema = "
                       "current_schema() and table_type = 'BASE TABLE' order by table_name"));
    for (const auto& r : righe)
        l << r.value(0).toString();
    return l;
}

// The length argument is ignored, as citext has no limit. Numeric types bound the value:
// numeric(6,3) holds up to 999.999, and a larger one is an error. tcUnknown gives an empty string.
QString TDialettoPostgreSQL::TipoColonna(TTipoCampo tipo, int) const {
    switch (tipo) {
    case tcText:
    case tcMemo:
        return QStringLiteral("citext collate \"und-x-icu\"");
    case tcFloat:
        return QStringLiteral("numeric(15,5)");
    case tcInteger:
        return QStringLiteral("numeric(6,0)");
    case tcPercent:
        return QStringLiteral("numeric(6,3)");
    case tcDate:
        return QStringLiteral("date");
    case tcExtended:
        return QStringLiteral("numeric(20,6)");
    case tcUnknown:
        break;
    }
    return QString();
}

// The limit is appended as the last clause, so any "order by" must already be in the select, which
// must not end with a semicolon.
QString TDialettoPostgreSQL::LimitaRighe(const QString& select, int n) const {
    return select.trimmed() + QStringLiteral(" limit %1").arg(n);
}

TTipoErroreDB TDialettoPostgreSQL::ClassificaErrore(const QSqlError& errore, const QSqlDatabase& db) const {
    const QString stato = errore.nativeErrorCode();
    // Tested first because a lock timeout leaves the connection usable.
    if (stato == SQLSTATE_LOCK_NON_DISPONIBILE) return edLockTimeout;
    // The driver closes itself when it finds the server gone.
    if (!db.isOpen()) return edConnessionePersa;
    if (stato.startsWith(QStringLiteral("08")) || stato == QStringLiteral("57P01") ||
        stato == QStringLiteral("57P02") || stato == QStringLiteral("57P03"))
        return edConnessionePersa;
    if (db.driver()) {
        const QVariant v = db.driver()->handle();
        // The type name is checked before the cast, since the handle is an untyped variant.
        // PQstatus reads the state libpq already holds and does not query the server.
        if (v.isValid() && qstrcmp(v.typeName(), "PGconn*") == 0) {
            PGconn* conn = *static_cast<PGconn* const*>(v.data());
            if (!conn || PQstatus(conn) == CONNECTION_BAD) return edConnessionePersa;
        }
    }
    return edGenerico;
}

int TDialettoPostgreSQL::SPID(TEsecutoreSQL& ex) const {
    const auto righe = ex.Seleziona(QStringLiteral("select pg_backend_pid()"));
    return righe.isEmpty() ? 0 : righe.first().value(0).toInt();
}

QString TDialettoPostgreSQL::VersioneClient() const {
    return VersioneDaNumero(PQlibVersion());
}

QString TDialettoPostgreSQL::VersioneServer(TEsecutoreSQL& ex) const {
    // current_setting returns text, hence the cast to a number.
    const auto righe = ex.Seleziona(QStringLiteral("select current_setting('server_version_num')::int"));
    return righe.isEmpty() ? QString() : VersioneDaNumero(righe.first().value(0).toInt());
}
