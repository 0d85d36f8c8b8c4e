#include "database/LibDBPostgreSQL.h"

#include "database/LibDBLibpq.h"
#include "database/LibDBTipi.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlResult>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {
const QString SQLSTATE_LOCK_NON_DISPONIBILE = QStringLiteral("55P03");

QString VersioneDaNumero(int numero) {
    // From version 10 on: major * 10000 + minor.
    return QStringLiteral("%1.%2").arg(numero / 10000).arg(numero % 10000);
}
} // namespace

void TDialettoPostgreSQL::ConfiguraConnessione(QSqlDatabase& db, const TDBParams& params) {
    // The dialect's own calls need the client library: a missing one refuses
    // the connection here, with its reason, rather than later in the middle
    // of a diagnosis.
    Libpq::Funzioni();
    db.setHostName(params.Server);
    if (params.Porta > 0) db.setPort(params.Porta);
    db.setDatabaseName(params.Istanza);
    db.setUserName(params.Username);
    db.setPassword(params.Password);
    // A server that cannot be reached, or a network that stops in the middle
    // of an exchange, must not hold the program without end. The open waits
    // 15 seconds at most: a server on the office's network answers in well
    // under one, and a user waits that long without taking the program for
    // frozen. Keep-alives after 10 seconds of quiet, three unanswered 5
    // seconds apart, find a connection whose network went away; and data
    // sent that the server's machine does not acknowledge within 15 seconds
    // ends the connection (tcp_user_timeout), rather than the system's own
    // quarter of an hour. A server that is reached but does not answer is
    // bounded by the calls themselves (TLimiteRisposta). A client library
    // older than 12 knows no tcp_user_timeout and would refuse the open.
    QString opzioni =
        QStringLiteral("connect_timeout=15;keepalives=1;keepalives_idle=10;keepalives_interval=5;"
                       "keepalives_count=3;application_name=IVA");
    if (Libpq::Funzioni().PQlibVersion() >= 120000) opzioni += QStringLiteral(";tcp_user_timeout=15000");
    db.setConnectOptions(opzioni);
}

namespace {

// A libpq connection of its own with the session's login on database
// nomeDatabase, to find out why the session's open failed.
class TConnessioneDiagnosi {
public:
    TConnessioneDiagnosi(const TDBParams& p, const QString& nomeDatabase) : m_pq(Libpq::Funzioni()) {
        std::vector<std::pair<const char*, QByteArray>> valori{
            {"host", p.Server.toUtf8()},
            {"dbname", nomeDatabase.toUtf8()},
            {"connect_timeout", QByteArrayLiteral("10")},
            {"keepalives", QByteArrayLiteral("1")},
            {"application_name", QByteArrayLiteral("IVA")}};
        if (p.Porta > 0) valori.emplace_back("port", QByteArray::number(p.Porta));
        if (!p.Username.isEmpty()) valori.emplace_back("user", p.Username.toUtf8());
        if (!p.Password.isEmpty()) valori.emplace_back("password", p.Password.toUtf8());
        for (const auto& [chiave, valore] : valori) {
            m_chiavi.push_back(chiave);
            m_valori.push_back(valore);
        }
        for (const QByteArray& v : m_valori)
            m_puntatori.push_back(v.constData());
        m_chiavi.push_back(nullptr);
        m_puntatori.push_back(nullptr);
    }
    ~TConnessioneDiagnosi() {
        if (m_conn) m_pq.PQfinish(m_conn);
    }
    TConnessioneDiagnosi(const TConnessioneDiagnosi&) = delete;
    TConnessioneDiagnosi& operator=(const TConnessioneDiagnosi&) = delete;

    PGPing Ping() const { return m_pq.PQpingParams(m_chiavi.data(), m_puntatori.data(), 0); }
    bool Apri() {
        m_conn = m_pq.PQconnectdbParams(m_chiavi.data(), m_puntatori.data(), 0);
        return m_conn && m_pq.PQstatus(m_conn) == CONNECTION_OK;
    }
    bool ChiedePassword() const { return m_conn && m_pq.PQconnectionNeedsPassword(m_conn); }
    // Whether the server has a database of that name; only on an open connection.
    bool EsisteDatabase(const QString& nome) const {
        const QByteArray valore = nome.toUtf8();
        const char* parametri[] = {valore.constData()};
        PGresult* r = m_pq.PQexecParams(m_conn, "select 1 from pg_database where datname = $1", 1, nullptr,
                                        parametri, nullptr, nullptr, 0);
        const bool esiste = m_pq.PQresultStatus(r) == PGRES_TUPLES_OK && m_pq.PQntuples(r) > 0;
        m_pq.PQclear(r);
        return esiste;
    }

private:
    const Libpq::TFunzioni& m_pq;
    std::vector<const char*> m_chiavi;
    std::vector<QByteArray> m_valori;
    std::vector<const char*> m_puntatori;
    PGconn* m_conn = nullptr;
};

QString NomeServer(const TDBParams& p) {
    const QString host = p.Server.isEmpty() ? QStringLiteral("localhost") : p.Server;
    return p.Porta > 0 ? host + QStringLiteral(":") + QString::number(p.Porta) : host;
}

QString NomeUtente(const TDBParams& p) {
    return p.Username.isEmpty() ? QStringLiteral("dell'utente del sistema")
                                : QStringLiteral("\"") + p.Username + QStringLiteral("\"");
}

// The server answers but refused the session. Every refused login counts
// against the role where the server locks accounts out, so the first
// attempt's own answer is read before anything is tried again: the server
// names a wrong password and a missing database in its words (here in
// English or Italian, the languages of its messages an office meets). Only an
// answer read neither way costs one more log-in, on the maintenance
// database, to tell a missing database from a refused login.
QString CausaRifiuto(const TDBParams& p, const QString& risposta) {
    const QString testo = risposta.toLower();
    const QString nome = QStringLiteral("\"") + p.Istanza.toLower() + QStringLiteral("\"");
    const auto autenticazioneRifiutata = [&] {
        return QStringLiteral("Il server ha rifiutato l'autenticazione dell'utente ") + NomeUtente(p) +
               QStringLiteral(": nome utente o password non validi, oppure accesso non consentito da "
                              "questo computer.");
    };
    const auto databaseMancante = [&] {
        return QStringLiteral("Il database \"") + p.Istanza + QStringLiteral("\" non esiste sul server ") +
               NomeServer(p) + QStringLiteral(".");
    };
    if (p.Password.isEmpty() && (testo.contains(QStringLiteral("no password supplied")) ||
                                 testo.contains(QStringLiteral("nessuna password"))))
        return QStringLiteral("Il server chiede una password per l'utente ") + NomeUtente(p) +
               QStringLiteral(", ma nel file delle impostazioni non ne è salvata nessuna.");
    if (testo.contains(QStringLiteral("password authentication failed")) ||
        testo.contains(QStringLiteral("autenticazione con password fallita")) ||
        testo.contains(QStringLiteral("no pg_hba.conf entry")) ||
        testo.contains(QStringLiteral("nessuna voce in pg_hba.conf")))
        return autenticazioneRifiutata();
    if (testo.contains(nome) &&
        (testo.contains(QStringLiteral("does not exist")) || testo.contains(QStringLiteral("non esiste"))))
        return databaseMancante();
    if (p.Password.isEmpty()) {
        // No password sent: trying again costs no refused login.
        TConnessioneDiagnosi sessione(p, p.Istanza);
        if (sessione.Apri())
            return QStringLiteral(
                "Il server ha rifiutato la connessione, ma ora la accetta: premere Riprova.");
        if (sessione.ChiedePassword())
            return QStringLiteral("Il server chiede una password per l'utente ") + NomeUtente(p) +
                   QStringLiteral(", ma nel file delle impostazioni non ne è salvata nessuna.");
    }
    TConnessioneDiagnosi prova(p, QStringLiteral("postgres"));
    if (prova.Apri()) {
        if (!prova.EsisteDatabase(p.Istanza)) return databaseMancante();
        return QStringLiteral("Il server non consente all'utente ") + NomeUtente(p) +
               QStringLiteral(" l'accesso al database \"") + p.Istanza + QStringLiteral("\".");
    }
    return autenticazioneRifiutata();
}

} // namespace

QStringList TDialettoPostgreSQL::MotivoConnessioneFallita(const TDBParams& params,
                                                          const QSqlError& errore) const {
    QString causa;
    PGPing risposta = PQPING_NO_ATTEMPT;
    try {
        // Without the password: a ping that logs in with a wrong one is one
        // more refused log-in on the server.
        TDBParams senzaPassword = params;
        senzaPassword.Password.clear();
        risposta = TConnessioneDiagnosi(senzaPassword, params.Istanza).Ping();
    } catch (const EErroreDB& e) {
        return QStringList{e.Messaggio()};
    }
    switch (risposta) {
    case PQPING_NO_RESPONSE:
        causa = QStringLiteral("Il server PostgreSQL ") + NomeServer(params) +
                QStringLiteral(" non risponde: è spento, oppure l'indirizzo o la porta non sono corretti.");
        break;
    case PQPING_REJECT:
        causa =
            QStringLiteral("Il server PostgreSQL ") + NomeServer(params) +
            QStringLiteral(" risponde ma non accetta connessioni (in avvio, in arresto o in ripristino).");
        break;
    case PQPING_NO_ATTEMPT:
        causa = QStringLiteral("I parametri di connessione non sono validi.");
        break;
    case PQPING_OK:
        break;
    }
    QString testo = errore.databaseText().trimmed();
    if (testo.isEmpty()) testo = errore.text().trimmed();
    if (risposta == PQPING_OK) causa = CausaRifiuto(params, testo);
    QStringList righe{causa};
    if (!testo.isEmpty()) {
        righe << QStringLiteral("Dettaglio tecnico:");
        for (const QString& riga : testo.split(u'\n', Qt::SkipEmptyParts))
            righe << riga.trimmed();
    }
    return righe;
}

QString TDialettoPostgreSQL::DescrizioneConnessione(const TDBParams& params, const QString&) const {
    return QStringLiteral("PostgreSQL su ") + NomeServer(params) + QStringLiteral(", database ") +
           params.Istanza;
}

namespace {
QStringList ImpostazioniSessione() {
    return {QStringLiteral("set client_encoding = 'UTF8'"),
            QStringLiteral("set standard_conforming_strings = on"),
            QStringLiteral("set datestyle = 'ISO, DMY'"),
            QStringLiteral("set lock_timeout = %1").arg(ATTESA_LOCK_MOTORE_MS),
            QStringLiteral("set search_path to public"),
            // The server's side of the keep-alives: a workstation switched
            // off or cut from the network while idle would otherwise keep
            // its session, and the turns and locks it holds, for the
            // system's two hours; now it is gone within half a minute.
            QStringLiteral("set tcp_keepalives_idle = 10"), QStringLiteral("set tcp_keepalives_interval = 5"),
            QStringLiteral("set tcp_keepalives_count = 3")};
}

const QString CONTROLLO_SERVER =
    QStringLiteral("select exists (select 1 from pg_extension where extname = 'citext'), "
                   "exists (select 1 from pg_collation where collname = 'und-x-icu')");

// The client library's connection under the session's driver; nullptr when
// there is none open.
PGconn* ConnessioneLibpq(const QSqlDatabase& db) {
    if (!db.isValid() || !db.isOpen()) return nullptr;
    return Libpq::ConnessioneDelDriver(db.driver());
}
} // namespace

void TDialettoPostgreSQL::PreparaSessione(QSqlDatabase&, TEsecutoreSQL& ex) const {
    // One message: each setting alone would cost a round trip.
    ex.Esegui(ImpostazioniSessione().join(QStringLiteral("; ")));
}

void TDialettoPostgreSQL::PreparaSessioneEServer(QSqlDatabase& db, TEsecutoreSQL& ex,
                                                 const QString& nomeDatabase, std::optional<bool>* esiste,
                                                 std::optional<bool>* turno) const {
    // The settings and the checks go as one message; every statement's
    // answer is read, so that a failed setting is not passed over.
    QString controllo = CONTROLLO_SERVER;
    const bool valido = IsNomeValido(nomeDatabase.trimmed()) && db.driver();
    const bool chiedi = esiste && valido;
    if (chiedi)
        controllo += QStringLiteral(", exists (select 1 from pg_namespace where nspname = %1)")
                         .arg(ValoreLetterale(*db.driver(), Schema(nomeDatabase.trimmed())));
    const bool prova = turno && valido;
    if (prova)
        controllo += QStringLiteral(", ") + EspressioneTurno(*db.driver(), nomeDatabase, TTurno::Condiviso);
    const QStringList istruzioni = ImpostazioniSessione() << controllo;
    QSqlQuery q(db);
    bool ok = q.exec(istruzioni.join(QStringLiteral("; ")));
    for (qsizetype i = 1; ok && i < istruzioni.size(); ++i)
        ok = q.nextResult();
    if (!ok) {
        QString testo = q.lastError().databaseText().trimmed();
        if (testo.isEmpty()) testo = q.lastError().text().trimmed();
        throw EErroreDB(testo, edGenerico, q.lastError().nativeErrorCode());
    }
    QList<QVariantList> r;
    if (q.next()) {
        r << QVariantList{q.value(0), q.value(1)};
        if (chiedi) *esiste = q.value(2).toBool();
        if (prova) *turno = q.value(chiedi ? 3 : 2).toBool();
    }
    q.finish();
    ControllaServer(ex, r);
}

std::optional<bool> TDialettoPostgreSQL::Turno(TEsecutoreSQL& ex, const QSqlDatabase& db,
                                               const QString& nomeDatabase, TTurno modo) {
    if (!IsNomeValido(nomeDatabase.trimmed()) || !db.driver()) return std::nullopt;
    return ex.Seleziona(QStringLiteral("select ") + EspressioneTurno(*db.driver(), nomeDatabase, modo))
        .value(0)
        .value(0)
        .toBool();
}

void TDialettoPostgreSQL::LasciaTurno(TEsecutoreSQL& ex, const QSqlDatabase& db, const QString& nomeDatabase,
                                      bool condiviso, bool esclusivo) {
    if (!IsNomeValido(nomeDatabase.trimmed()) || !db.driver() || (!condiviso && !esclusivo)) return;
    QStringList lascia;
    if (esclusivo) lascia << EspressioneTurno(*db.driver(), nomeDatabase, TTurno::Esclusivo, true);
    if (condiviso) lascia << EspressioneTurno(*db.driver(), nomeDatabase, TTurno::Condiviso, true);
    ex.Seleziona(QStringLiteral("select ") + lascia.join(QStringLiteral(", ")));
}

QString TDialettoPostgreSQL::EspressioneTurno(const QSqlDriver& driver, const QString& nomeDatabase,
                                              TTurno modo, bool lascia) {
    // Every workstation's start computes the same key: the server hashes the
    // schema's name. The class keeps it apart from the lock store's keys.
    const QString chiave = QStringLiteral("1230389588, hashtext(%1)")
                               .arg(ValoreLetterale(driver, Schema(nomeDatabase.trimmed())));
    const bool condiviso = modo == TTurno::Condiviso;
    if (lascia)
        return QStringLiteral("pg_advisory_unlock%1(%2)")
            .arg(condiviso ? QStringLiteral("_shared") : QString(), chiave);
    return QStringLiteral("pg_try_advisory_lock%1(%2)")
        .arg(condiviso ? QStringLiteral("_shared") : QString(), chiave);
}

void TDialettoPostgreSQL::PreparaServer(TEsecutoreSQL& ex) const {
    ControllaServer(ex, ex.Seleziona(CONTROLLO_SERVER));
}

void TDialettoPostgreSQL::ControllaServer(TEsecutoreSQL& ex, const QList<QVariantList>& r) {
    const bool citext = !r.isEmpty() && r.first().value(0).toBool();
    const bool icu = !r.isEmpty() && r.first().value(1).toBool();
    // citext is a trusted extension: the owner of the database can install it.
    if (!citext) ex.Esegui(QStringLiteral("create extension if not exists citext schema public"));
    if (!icu)
        throw EErroreDB(QStringLiteral("Il server PostgreSQL non dispone della collation ICU \"und-x-icu\""));
}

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
    const auto corrente =
        ex.Seleziona(QStringLiteral("select current_schema(), current_setting('lock_timeout')"));
    if (!corrente.isEmpty() && corrente.first().value(0).toString() == schema)
        throw EErroreDB(QStringLiteral("Database in uso: ") + nome);
    // The server's own maintenance (autovacuum) may be at work on a table of
    // the schema; it gives way to a waiting statement only once the wait has
    // lasted the server's deadlock_timeout, longer than the session's short
    // lock wait. The drop waits a second past that; a table another session
    // holds still makes it give up, a little later than before.
    const QString prima = corrente.isEmpty() ? QString() : corrente.first().value(1).toString();
    ex.Seleziona(
        QStringLiteral("select set_config('lock_timeout', (extract(epoch from "
                       "current_setting('deadlock_timeout')::interval) * 1000 + 1000)::bigint::text, "
                       "false)"));
    const auto ripristina = [&] {
        if (!prima.isEmpty())
            ex.Seleziona(QStringLiteral("select set_config('lock_timeout', ?, false)"), {prima});
    };
    try {
        ex.Esegui(QStringLiteral("drop schema \"%1\" cascade").arg(schema));
    } catch (...) {
        try {
            ripristina();
        } catch (...) {
            // A session that cannot take the setting back has lost its
            // connection: the next one starts with the usual wait.
        }
        throw;
    }
    ripristina();
}

namespace {
// The schema made current, set only when it exists, in one statement: its
// path is the first value, then (for a session that keeps the tables up to
// date) the amount columns that AllargaImporti widens, as "table.column"
// separated by spaces.
const QString APRI_SCHEMA =
    QStringLiteral("select set_config('search_path', ?, false) from pg_namespace n where n.nspname = ?");
const QString APRI_SCHEMA_E_IMPORTI = QStringLiteral(
    "select set_config('search_path', ?, false), (select string_agg(c.relname || '.' || a.attname, ' ' "
    "order by c.relname, a.attname) from pg_attribute a join pg_class c on c.oid = a.attrelid where "
    // Read from the catalogue itself: the information schema's views
    // cost tens of milliseconds at every start for the same answer.
    "c.relnamespace = n.oid and c.relkind in ('r', 'p') and a.attnum > 0 and not a.attisdropped and "
    // numeric(15,5) by its type modifier, ((15 << 16) | 5) + 4: formatting
    // every amount column's type to compare texts costs the server
    // milliseconds at every start.
    "a.atttypid = 'numeric'::regtype and a.atttypmod = ((15 << 16) | 5) + 4), "
    // and the tables the session sees there, as EsisteTabella's catalogue
    // reads them: the start asks about its tables next, and gets them with
    // the same exchange.
    "(select json_agg(c.relname::text) from pg_class c where c.relkind in ('r', 'p', 'v') and "
    "(c.relnamespace = n.oid or c.relnamespace = pg_my_temp_schema())) "
    "from pg_namespace n where n.nspname = ?");
// The same for the start, which then checks the texts of its tables
// (TestiTabelleEContrassegno): one pass over the schema's columns gives the
// amounts to widen and each table's text, and the schema's comment comes
// with them; a new session's first reads of the catalogue cost the server
// milliseconds each.
const QString APRI_SCHEMA_IMPORTI_E_TESTI = QStringLiteral(
    "with t as (select c.relname::text as relname, md5(string_agg(a.attname::text || ' ' || "
    "a.atttypid::text || ' ' || a.atttypmod::text || ' ' || a.attnotnull::text || ' ' || "
    "a.atthasdef::text, ',' order by a.attnum)) as firma, string_agg(c.relname || '.' || a.attname, ' ') "
    "filter (where a.atttypid = 'numeric'::regtype and a.atttypmod = ((15 << 16) | 5) + 4) as importi "
    "from pg_namespace n join pg_class c on c.relnamespace = n.oid join pg_attribute a on a.attrelid = "
    "c.oid where n.nspname = ? and c.relkind in ('r', 'p') and a.attnum > 0 and not a.attisdropped "
    "group by c.relname) "
    "select set_config('search_path', ?, false), (select string_agg(importi, ' ') from t), "
    "(select json_agg(c.relname::text) from pg_class c where c.relkind in ('r', 'p', 'v') and "
    "(c.relnamespace = n.oid or c.relnamespace = pg_my_temp_schema())), "
    "(select coalesce(json_object_agg(relname, firma), '{}') from t), "
    "obj_description(n.oid, 'pg_namespace') from pg_namespace n where n.nspname = ?");
} // namespace

void TDialettoPostgreSQL::ApriDatabaseInLettura(QSqlDatabase&, TEsecutoreSQL& ex, const QString& nome) const {
    const QString schema = Schema(nome);
    if (ex.Seleziona(APRI_SCHEMA, {QStringLiteral("\"%1\", public").arg(schema), schema}).isEmpty())
        throw EErroreDB(QStringLiteral("Database non trovato: ") + nome);
}

void TDialettoPostgreSQL::ApriDatabase(QSqlDatabase&, TEsecutoreSQL& ex, const QString& nome) const {
    const QString schema = Schema(nome);
    const bool conTesti = ex.TieneCatalogo();
    const QString percorso = QStringLiteral("\"%1\", public").arg(schema);
    const auto r = conTesti ? ex.Seleziona(APRI_SCHEMA_IMPORTI_E_TESTI, {schema, percorso, schema})
                            : ex.Seleziona(APRI_SCHEMA_E_IMPORTI, {percorso, schema});
    if (r.isEmpty()) throw EErroreDB(QStringLiteral("Database non trovato: ") + nome);
    if (conTesti) {
        QHash<QString, QString> testi;
        const QJsonObject o = QJsonDocument::fromJson(r.first().value(3).toString().toUtf8()).object();
        for (auto it = o.begin(); it != o.end(); ++it)
            testi.insert(it.key().toLower(), it.value().toString());
        ex.NotaTestiStruttura(std::move(testi), r.first().value(4).toString());
    }
    // Kept only by a session that keeps its catalogue; before the widening,
    // whose statements make it be read again.
    ex.CatalogoTabelle([&r] {
        QSet<QString> nomi;
        for (const QJsonValue& v : QJsonDocument::fromJson(r.first().value(2).toString().toUtf8()).array())
            nomi.insert(v.toString());
        return nomi;
    });
    AllargaImporti(ex, r.first().value(1).toString());
}

void TDialettoPostgreSQL::AllargaImporti(TEsecutoreSQL& ex, const QString& colonne) {
    // Tables made by an earlier version hold amounts as numeric(15,5), which
    // refuses 10 billion euros. Widening keeps every stored value as it is;
    // a table another session holds is widened at a later opening.
    QMap<QString, QStringList> perTabella;
    for (const QString& c : colonne.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype punto = c.indexOf(u'.');
        if (punto > 0) perTabella[c.left(punto)] << c.mid(punto + 1);
    }
    for (auto it = perTabella.cbegin(); it != perTabella.cend(); ++it) {
        if (!IsNomeValido(it.key())) continue;
        QStringList clausole;
        for (const QString& colonna : it.value())
            if (IsNomeValido(colonna))
                clausole << QStringLiteral("alter column %1 type numeric(%2,%3)")
                                .arg(colonna)
                                .arg(PRECISIONE_IMPORTI)
                                .arg(SCALA_IMPORTI);
        if (clausole.isEmpty()) continue;
        try {
            ex.Esegui(QStringLiteral("alter table %1 %2").arg(it.key(), clausole.join(QStringLiteral(", "))));
        } catch (const EErroreDB&) {
        }
    }
}

void TDialettoPostgreSQL::ChiudiDatabase(QSqlDatabase&, TEsecutoreSQL& ex) const {
    ex.Esegui(QStringLiteral("set search_path to public"));
}

bool TDialettoPostgreSQL::EsisteTabella(TEsecutoreSQL& ex, const QString& nome) const {
    // Only the current data database and this session's temporary tables count,
    // never the tables of public or of the system catalogue.
    const QString ident = IsNomeValido(nome) ? nome.toLower() : IdentificatoreTemporaneo(nome);
    // The catalogue's names are those to_regclass finds: plain names in lower
    // case, a quoted name as it stands between its quotes.
    const QSet<QString>* catalogo = ex.CatalogoTabelle([&ex] {
        QSet<QString> nomi;
        for (const QVariantList& r :
             ex.Seleziona(QStringLiteral("select c.relname::text from pg_class c where "
                                         "c.relkind in ('r', 'p', 'v') and "
                                         "(c.relnamespace = current_schema()::regnamespace or "
                                         "c.relnamespace = pg_my_temp_schema())")))
            nomi.insert(r.value(0).toString());
        return nomi;
    });
    if (catalogo) return catalogo->contains(nome.toLower());
    return !ex.Seleziona(QStringLiteral("select 1 from pg_class c where c.oid = to_regclass(?) and "
                                        "c.relkind in ('r', 'p', 'v') and "
                                        "(c.relnamespace = current_schema()::regnamespace or "
                                        "c.relnamespace = pg_my_temp_schema())"),
                         {ident})
                .isEmpty();
}

QStringList TDialettoPostgreSQL::ListaTabelle(TEsecutoreSQL& ex) const {
    QStringList l;
    const auto righe = ex.Seleziona(
        QStringLiteral("select table_name::text from information_schema.tables where table_schema = "
                       "current_schema() and table_type = 'BASE TABLE' order by table_name"));
    for (const auto& r : righe)
        l << r.value(0).toString();
    return l;
}

namespace {

bool ColonnaDiTesto(TTipoCampo tipo) {
    return tipo == tcText || tipo == tcMemo;
}

bool ColonnaNumerica(TTipoCampo tipo) {
    return tipo == tcFloat || tipo == tcInteger || tipo == tcPercent || tipo == tcExtended;
}

} // namespace

QString TDialettoPostgreSQL::InserimentoPerColonne(const QString& tabella, const QStringList& colonne,
                                                   const std::vector<TTipoCampo>& tipi) const {
    if (colonne.isEmpty() || colonne.size() != static_cast<qsizetype>(tipi.size())) return QString();
    QStringList matrici;
    for (size_t i = 0; i < tipi.size(); ++i) {
        if (!IsNomeColonnaValido(colonne.at(static_cast<qsizetype>(i)))) return QString();
        // Text and numbers reach their columns by the assignment casts of an
        // insert, as a literal would.
        if (ColonnaDiTesto(tipi[i]))
            matrici << QStringLiteral("?::text[]");
        else if (ColonnaNumerica(tipi[i]))
            matrici << QStringLiteral("?::numeric[]");
        else if (tipi[i] == tcDate)
            matrici << QStringLiteral("?::date[]");
        else
            return QString();
    }
    return QStringLiteral("insert into ") + tabella + QStringLiteral(" (") +
           colonne.join(QStringLiteral(", ")) + QStringLiteral(") select * from unnest(") +
           matrici.join(QStringLiteral(", ")) + u')';
}

namespace {

// One value of a column as both bulk forms carry it: its text, or null;
// false when it cannot go that way.
bool TestoPerColonna(const QVariant& v, TTipoCampo tipo, QString& testo, bool& nullo) {
    const bool diTesto = ColonnaDiTesto(tipo);
    const bool data = tipo == tcDate;
    nullo = !v.isValid() || v.isNull();
    if (!nullo && v.typeId() == QMetaType::QString)
        nullo = static_cast<const QString*>(v.constData())->isNull();
    if (nullo) return true;
    if (diTesto) {
        testo = v.toString();
        return true;
    }
    if (data) {
        // Only a real date: a text would reach the server unchecked by
        // the rules the program reads dates with.
        if (v.typeId() != QMetaType::QDate || !v.toDate().isValid() || v.toDate().year() < 1 ||
            v.toDate().year() > 9999)
            return false;
        testo = v.toDate().toString(Qt::ISODate);
        return true;
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        if (!std::isfinite(d)) return false;
        testo = QString::number(d, 'g', QLocale::FloatingPointShortest);
        return true;
    }
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok) return false;
    testo = QString::number(n);
    return true;
}

} // namespace

QVariant TDialettoPostgreSQL::ColonnaComeParametro(const QVariantList& valori, TTipoCampo tipo) const {
    const bool testo = ColonnaDiTesto(tipo);
    if (!testo && tipo != tcDate && !ColonnaNumerica(tipo)) return QVariant();
    // The array's own text form: every text quoted, with its quotes and
    // backslashes escaped, so that no value can end an element or the array.
    QString m;
    m.reserve(valori.size() * 20 + 2);
    m += u'{';
    QString valore;
    for (qsizetype i = 0; i < valori.size(); ++i) {
        if (i > 0) m += u',';
        bool nullo = false;
        valore.clear();
        if (!TestoPerColonna(valori.at(i), tipo, valore, nullo)) return QVariant();
        if (nullo) {
            m += QStringLiteral("NULL");
        } else if (testo) {
            m += u'"';
            for (const QChar c : std::as_const(valore)) {
                if (c == u'"' || c == u'\\') m += u'\\';
                m += c;
            }
            m += u'"';
        } else {
            m += valore;
        }
    }
    m += u'}';
    return m;
}

bool TDialettoPostgreSQL::CopiaPerColonne(QSqlDatabase& db, const QString& tabella,
                                          const QStringList& colonne, const std::vector<TTipoCampo>& tipi,
                                          const std::vector<QVariantList>& valori) const {
    if (colonne.isEmpty() || colonne.size() != static_cast<qsizetype>(tipi.size()) ||
        valori.size() != tipi.size())
        return false;
    const qsizetype righe = valori.front().size();
    if (righe * colonne.size() < VALORI_MINIMI_COPIA) return false;
    for (size_t c = 0; c < tipi.size(); ++c)
        if (valori[c].size() != righe || !IsNomeColonnaValido(colonne.at(static_cast<qsizetype>(c))) ||
            (!ColonnaDiTesto(tipi[c]) && tipi[c] != tcDate && !ColonnaNumerica(tipi[c])))
            return false;
    const Libpq::TFunzioni* pq = Libpq::SeCaricata();
    PGconn* conn = Libpq::ConnessioneDelDriver(db.driver());
    if (!pq || !conn || pq->PQstatus(conn) != CONNECTION_OK) return false;
    // Only inside a transaction the caller holds, with nothing of it pending.
    if (pq->PQtransactionStatus(conn) != PQTRANS_INTRANS) return false;
    // The rows in COPY's text form, made whole before anything is sent: a
    // value this way does not take leaves the connection untouched. A
    // backslash, tab or line end inside a text is escaped; \N is null.
    QByteArray dati;
    dati.reserve(righe * colonne.size() * 8);
    QString valore;
    for (qsizetype r = 0; r < righe; ++r) {
        for (size_t c = 0; c < tipi.size(); ++c) {
            if (c > 0) dati += '\t';
            bool nullo = false;
            valore.clear();
            if (!TestoPerColonna(valori[c].at(r), tipi[c], valore, nullo)) return false;
            if (nullo) {
                dati += "\\N";
                continue;
            }
            // The character of code 0 is refused with the message of the
            // statements' way.
            if (valore.contains(QChar(u'\0'))) return false;
            const QByteArray utf8 = valore.toUtf8();
            for (const char ch : utf8) {
                switch (ch) {
                case '\\':
                    dati += "\\\\";
                    break;
                case '\t':
                    dati += "\\t";
                    break;
                case '\n':
                    dati += "\\n";
                    break;
                case '\r':
                    dati += "\\r";
                    break;
                default:
                    dati += ch;
                }
            }
        }
        dati += '\n';
    }
    const QByteArray comando =
        PreparaTesto(QStringLiteral("copy ") + tabella + QStringLiteral(" (") +
                     colonne.join(QStringLiteral(", ")) + QStringLiteral(") from stdin"))
            .toUtf8();
    QString errore;
    QString stato;
    const auto annota = [&](const PGresult* r) {
        if (!errore.isEmpty()) return;
        const char* primario = r ? pq->PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        errore = primario ? QString::fromUtf8(primario).trimmed()
                          : QString::fromUtf8(pq->PQerrorMessage(conn)).trimmed();
        if (errore.isEmpty()) errore = QStringLiteral("Errore nel caricamento delle righe in ") + tabella;
        if (r)
            if (const char* s = pq->PQresultErrorField(r, PG_DIAG_SQLSTATE)) stato = QString::fromLatin1(s);
    };
    PGresult* inizio = pq->PQexec(conn, comando.constData());
    const bool aperta = inizio && pq->PQresultStatus(inizio) == PGRES_COPY_IN;
    if (!aperta) annota(inizio);
    if (inizio) pq->PQclear(inizio);
    if (aperta) {
        // In pieces the client library sends as they come.
        constexpr qsizetype PEZZO = 1 << 20;
        bool inviato = true;
        for (qsizetype da = 0; inviato && da < dati.size(); da += PEZZO)
            inviato =
                pq->PQputCopyData(conn, dati.constData() + da, int(std::min(PEZZO, dati.size() - da))) == 1;
        if (!inviato) annota(nullptr);
        // A failed send ends the copy with an error: nothing of it is kept.
        if (pq->PQputCopyEnd(conn, inviato ? nullptr : "invio interrotto") != 1) annota(nullptr);
        bool risposta = false;
        while (PGresult* r = pq->PQgetResult(conn)) {
            const ExecStatusType s = pq->PQresultStatus(r);
            if (s == PGRES_COMMAND_OK)
                risposta = true;
            else
                annota(r);
            pq->PQclear(r);
            // A copy still open here means the connection cannot go on.
            if (s == PGRES_COPY_IN || s == PGRES_COPY_OUT || s == PGRES_COPY_BOTH) break;
        }
        if (!risposta) annota(nullptr);
    } else {
        // Whatever else the server answered is read, the connection left with nothing pending.
        while (PGresult* r = pq->PQgetResult(conn))
            pq->PQclear(r);
    }
    if (errore.isEmpty()) return true;
    TTipoErroreDB tipo = edGenerico;
    if (stato == SQLSTATE_LOCK_NON_DISPONIBILE)
        tipo = edLockTimeout;
    else if (pq->PQstatus(conn) == CONNECTION_BAD || stato.startsWith(QStringLiteral("08")) ||
             stato == QStringLiteral("57P01") || stato == QStringLiteral("57P02") ||
             stato == QStringLiteral("57P03"))
        tipo = edConnessionePersa;
    const QString testo = TestoErrore(QSqlError(QString(), errore, QSqlError::StatementError, stato));
    throw EErroreDB(testo.isEmpty() ? errore : testo, tipo, stato);
}

QString TDialettoPostgreSQL::TipoColonna(TTipoCampo tipo, int) const {
    switch (tipo) {
    case tcText:
    case tcMemo:
        return QStringLiteral("citext collate \"und-x-icu\"");
    case tcFloat:
        // Sixteen integer digits, as many as an amount item of the filing
        // file holds: SQLite stores such an amount, and so must the server.
        return QStringLiteral("numeric(%1,%2)").arg(PRECISIONE_IMPORTI).arg(SCALA_IMPORTI);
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

QString TDialettoPostgreSQL::LimitaRighe(const QString& select, int n) const {
    return select.trimmed() + QStringLiteral(" limit %1").arg(n);
}

TTipoErroreDB TDialettoPostgreSQL::ClassificaErrore(const QSqlError& errore, const QSqlDatabase& db) const {
    const QString stato = errore.nativeErrorCode();
    if (stato == SQLSTATE_LOCK_NON_DISPONIBILE) return edLockTimeout;
    // The driver closes itself when it finds the server gone.
    if (!db.isOpen()) return edConnessionePersa;
    if (stato.startsWith(QStringLiteral("08")) || stato == QStringLiteral("57P01") ||
        stato == QStringLiteral("57P02") || stato == QStringLiteral("57P03"))
        return edConnessionePersa;
    if (db.driver()) {
        const QVariant v = db.driver()->handle();
        // The driver names the handle's type after libpq's struct: "PGconn*"
        // in some versions of Qt, "pg_conn*" in others.
        if (v.isValid() &&
            (qstrcmp(v.typeName(), "PGconn*") == 0 || qstrcmp(v.typeName(), "pg_conn*") == 0)) {
            PGconn* conn = *static_cast<PGconn* const*>(v.data());
            // An open QPSQL connection has the client library loaded.
            const Libpq::TFunzioni* pq = Libpq::SeCaricata();
            if (!conn || (pq && pq->PQstatus(conn) == CONNECTION_BAD)) return edConnessionePersa;
        }
    }
    return edGenerico;
}

bool TDialettoPostgreSQL::ConnessioneCaduta(const QSqlDatabase& db) const {
    if (!db.isValid()) return false;
    if (!db.isOpen()) return true;
    const Libpq::TFunzioni* pq = Libpq::SeCaricata();
    PGconn* conn = Libpq::ConnessioneDelDriver(db.driver());
    return pq && conn && pq->PQstatus(conn) == CONNECTION_BAD;
}

int TDialettoPostgreSQL::SPID(TEsecutoreSQL& ex) const {
    // The client learnt it when the connection opened.
    const Libpq::TFunzioni* pq = Libpq::SeCaricata();
    if (PGconn* c = ConnessioneLibpq(ex.ConnessioneSQL()); c && pq && pq->PQbackendPID(c) > 0)
        return pq->PQbackendPID(c);
    const auto righe = ex.Seleziona(QStringLiteral("select pg_backend_pid()"));
    return righe.isEmpty() ? 0 : righe.first().value(0).toInt();
}

QString TDialettoPostgreSQL::VersioneClient() const {
    try {
        return VersioneDaNumero(Libpq::Funzioni().PQlibVersion());
    } catch (const EErroreDB&) {
        // An empty version is told as a client not found.
        return QString();
    }
}

QString TDialettoPostgreSQL::VersioneServer(TEsecutoreSQL& ex) const {
    // The server told it when the connection opened.
    const Libpq::TFunzioni* pq = Libpq::SeCaricata();
    if (PGconn* c = ConnessioneLibpq(ex.ConnessioneSQL()); c && pq && pq->PQserverVersion(c) > 0)
        return VersioneDaNumero(pq->PQserverVersion(c));
    const auto righe = ex.Seleziona(QStringLiteral("select current_setting('server_version_num')::int"));
    return righe.isEmpty() ? QString() : VersioneDaNumero(righe.first().value(0).toInt());
}

// Text columns are case-insensitive (citext) and carry their length in a
// domain of their own, "iva_a<length>", which refuses longer texts and lets
// the catalogue give the length back. A table whose row could not fit in a
// page with numeric(21,5) columns (15 bytes each at their largest) keeps
// those columns as "iva_n", an 8-byte float that holds every value of 15
// significant digits exactly; the writers of the layer round to 5 decimals.
// Past 2^53 a float no longer holds every unit, so the domain refuses such
// an amount instead of storing a neighbour of it.
namespace {
const QString DOMINIO_TESTO = QStringLiteral("iva_a");
const QString DOMINIO_FLOAT_COMPATTO = QStringLiteral("iva_n");
const QString VINCOLO_FLOAT_ESATTO = QStringLiteral("iva_n_esatto");
const QString CONDIZIONE_FLOAT_ESATTO =
    QStringLiteral("check (value between -9007199254740991 and 9007199254740991)");

int AllineaA(int n, int a) {
    return (n + a - 1) / a * a;
}

// Worst-case bytes of a numeric(p,s) value: a short varlena header, the
// numeric header and one 2-byte group per 4 digits on each side of the point.
int LarghezzaNumeric(int p, int s) {
    return 1 + 2 + 2 * ((p - s + 3) / 4 + (s + 3) / 4);
}

QString CreaDominio(const QString& nome, const QString& definizione) {
    // Another workstation may create the same domain meanwhile.
    return QStringLiteral("do $$ begin create domain public.%1 as %2; "
                          "exception when duplicate_object or unique_violation then null; end $$")
        .arg(nome, definizione);
}
} // namespace

int TDialettoPostgreSQL::LarghezzaMassimaRiga(const TListaCampiDef& lista, bool compatta) {
    // Tuple header (23 bytes) with the null bitmap, aligned to 8.
    int n = AllineaA(23 + (int(lista.size()) + 7) / 8, 8);
    for (const TCampoDef& c : lista) {
        switch (c.Tipo) {
        case tcText:
        case tcMemo:
            // A longer value is moved out of the row; 24 bytes is the most
            // that stays in it.
            n += c.Tipo == tcText ? std::min(24, 1 + 4 * std::max(c.Size, 0)) : 24;
            break;
        case tcDate:
            n = AllineaA(n, 4) + 4;
            break;
        case tcFloat:
            n = compatta ? AllineaA(n, 8) + 8 : n + LarghezzaNumeric(PRECISIONE_IMPORTI, SCALA_IMPORTI);
            break;
        case tcInteger:
            n += LarghezzaNumeric(6, 0);
            break;
        case tcPercent:
            n += LarghezzaNumeric(6, 3);
            break;
        case tcExtended:
            n += LarghezzaNumeric(20, 6);
            break;
        case tcUnknown:
            break;
        }
    }
    return n;
}

void TDialettoPostgreSQL::PreparaColonne(TEsecutoreSQL& ex, const TListaCampiDef& lista) const {
    for (const QString& istruzione : IstruzioniPreparaColonne(ex, lista))
        ex.Esegui(istruzione);
}

QStringList TDialettoPostgreSQL::IstruzioniPreparaColonne(TEsecutoreSQL& ex,
                                                          const TListaCampiDef& lista) const {
    QStringList istruzioni;
    // The domains by name, and the limit of iva_n by its constraint's name
    // when the domain has it.
    const auto leggi = [&ex] {
        QSet<QString> nomi;
        for (const auto& r : ex.Seleziona(
                 QStringLiteral(
                     "select t.typname::text, exists (select 1 from pg_constraint k where k.contypid = "
                     "t.oid and k.conname = '") +
                 VINCOLO_FLOAT_ESATTO +
                 QStringLiteral("') from pg_type t where t.typnamespace = 'public'::regnamespace and "
                                "t.typname like 'iva\\_%' and t.typtype = 'd'"))) {
            nomi.insert(r.value(0).toString());
            if (r.value(0).toString() == DOMINIO_FLOAT_COMPATTO && r.value(1).toBool())
                nomi.insert(VINCOLO_FLOAT_ESATTO);
        }
        return nomi;
    };
    const QSet<QString>* tenuti = ex.CatalogoDomini(leggi);
    QSet<QString> esistenti = tenuti ? *tenuti : leggi();
    const bool floatEsatto = esistenti.contains(VINCOLO_FLOAT_ESATTO);
    for (const TCampoDef& c : lista) {
        if (c.Tipo != tcText || c.Size <= 0) continue;
        const QString nome = DOMINIO_TESTO + QString::number(c.Size);
        if (esistenti.contains(nome)) continue;
        istruzioni << CreaDominio(
            nome, QStringLiteral("public.citext collate \"und-x-icu\" check (char_length(value) <= %1)")
                      .arg(c.Size));
        esistenti.insert(nome);
    }
    if (!esistenti.contains(DOMINIO_FLOAT_COMPATTO)) {
        istruzioni << CreaDominio(DOMINIO_FLOAT_COMPATTO, QStringLiteral("double precision constraint ") +
                                                              VINCOLO_FLOAT_ESATTO + u' ' +
                                                              CONDIZIONE_FLOAT_ESATTO);
    } else if (!floatEsatto) {
        // A domain made by an earlier version gets the limit for what is
        // written from now on; its rows are not scanned, so no start waits
        // on a whole table.
        istruzioni << (QStringLiteral("do $$ begin alter domain public.") + DOMINIO_FLOAT_COMPATTO +
                       QStringLiteral(" add constraint ") + VINCOLO_FLOAT_ESATTO + u' ' +
                       CONDIZIONE_FLOAT_ESATTO +
                       QStringLiteral(" not valid; exception when duplicate_object then null; end $$"));
    }
    return istruzioni;
}

namespace {
// The statements of a text, split at the semicolons outside quotes,
// quoted names and dollar-quoted bodies; empty ones left out. Empty when
// a quote is left open.
QStringList IstruzioniDelTesto(const QString& testo) {
    QStringList istruzioni;
    qsizetype inizio = 0;
    const qsizetype n = testo.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = testo[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype fine = testo.indexOf(c, i + 1);
            if (fine < 0) return {};
            i = fine;
        } else if (c == u'$') {
            static const QRegularExpression etichetta(QStringLiteral(R"(\G\$[A-Za-z_]*\$)"));
            const QRegularExpressionMatch m = etichetta.match(testo, i);
            if (!m.hasMatch()) continue;
            const qsizetype fine = testo.indexOf(m.captured(0), i + m.capturedLength());
            if (fine < 0) return {};
            i = fine + m.capturedLength() - 1;
        } else if (c == u';') {
            const QString istruzione = testo.mid(inizio, i - inizio).trimmed();
            if (!istruzione.isEmpty()) istruzioni << istruzione;
            inizio = i + 1;
        }
    }
    const QString ultima = testo.mid(inizio).trimmed();
    if (!ultima.isEmpty()) istruzioni << ultima;
    return istruzioni;
}

// A table's name as the catalogue holds it: a plain name in lower case, a
// quoted one as it stands. A name with its schema counts only in the schema
// the session sees (the data database's, public without one); in another it
// is empty, being none of the session's. Nothing for a name not followed.
std::optional<QString> NomeNelCatalogo(const QString& nome, const QString& database) {
    if (nome.size() > 2 && nome.startsWith(u'"') && nome.endsWith(u'"') &&
        !nome.mid(1, nome.size() - 2).contains(u'"'))
        return nome.mid(1, nome.size() - 2);
    const QStringList parti = nome.split(u'.');
    if (parti.size() > 2 || !std::all_of(parti.begin(), parti.end(), TDialettoDB::IsNomeValido) ||
        !TDialettoDB::IsNomeValido(database.isEmpty() ? QStringLiteral("public") : database))
        return std::nullopt;
    if (parti.size() == 1) return nome.toLower();
    const QString schema = parti[0].toLower();
    if (schema.startsWith(QStringLiteral("pg_"))) return std::nullopt;
    return schema == (database.isEmpty() ? QStringLiteral("public") : database.toLower()) ? parti[1].toLower()
                                                                                          : QString();
}
} // namespace

bool TDialettoPostgreSQL::SeguiDefinizione(const QString& testo, const QString& database,
                                           QSet<QString>& tabelle, QSet<QString>& domini) const {
    static const QString NOME = QStringLiteral(R"re(("[^"]+"|[A-Za-z_][A-Za-z0-9_$.]*))re");
    static const QRegularExpression::PatternOptions OPZIONI =
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
    static const QRegularExpression creaTabella(
        QStringLiteral(
            R"re(^create\s+(?:(?:temporary|temp|unlogged)\s+)?table\s+(?:if\s+not\s+exists\s+)?)re") +
            NOME + QStringLiteral(R"re([\s(])re"),
        OPZIONI);
    static const QRegularExpression creaVista(
        QStringLiteral(R"re(^create\s+(?:or\s+replace\s+)?(?:(?:temporary|temp)\s+)?view\s+)re") + NOME +
            QStringLiteral(R"re([\s(])re"),
        OPZIONI);
    static const QRegularExpression elimina(
        QStringLiteral(
            R"re(^drop\s+(?:table|view)\s+(?:if\s+exists\s+)?(.+?)(?:\s+(?:cascade|restrict))?$)re"),
        OPZIONI);
    static const QRegularExpression rinomina(
        QStringLiteral(R"re(^alter\s+table\s+(?:if\s+exists\s+)?(?:only\s+)?)re") + NOME +
            QStringLiteral(R"re(\s+rename\s+to\s+)re") + NOME + QStringLiteral("$"),
        OPZIONI);
    // A table renamed past what the text above follows, moved to another
    // schema, or gone with its transaction.
    static const QRegularExpression altroNome(
        QStringLiteral(R"re(\s(?:rename\s+to|set\s+schema|on\s+commit\s+drop)\s|\son\s+commit\s+drop$)re"),
        OPZIONI);
    // Statements that make or change no table's name nor any domain.
    static const QRegularExpression senzaNomi(
        QStringLiteral(
            R"re(^(?:create\s+(?:unique\s+)?index\s|drop\s+index\s|alter\s+index\s|comment\s+on\s|)re"
            R"re(alter\s+table\s|do\s+\$\$\s*begin\s+execute\s+format\('comment\s+on\s))re"),
        OPZIONI);
    // The domains as the dialect makes them (CreaDominio) and the limit it
    // adds to the one of an earlier version.
    static const QRegularExpression creaDominio(
        QStringLiteral(
            R"re(^do\s+\$\$\s*begin\s+create\s+domain\s+public\.([a-z_][a-z0-9_]*)\s+as\s[^;]*;\s*)re"
            R"re(exception\s+when\s[^;]*;\s*end\s+\$\$$)re"),
        OPZIONI);
    static const QRegularExpression limiteDominio(
        QStringLiteral(R"re(^do\s+\$\$\s*begin\s+alter\s+domain\s+public\.)re") + DOMINIO_FLOAT_COMPATTO +
            QStringLiteral(R"re(\s+add\s+constraint\s+)re") + VINCOLO_FLOAT_ESATTO +
            QStringLiteral(R"re(\s[^;]*;\s*exception\s+when\s[^;]*;\s*end\s+\$\$$)re"),
        OPZIONI);
    const QStringList istruzioni = IstruzioniDelTesto(testo);
    if (istruzioni.isEmpty() && !testo.trimmed().isEmpty()) return false;
    for (const QString& istruzione : istruzioni) {
        QRegularExpressionMatch m;
        if (altroNome.match(istruzione).hasMatch() && !rinomina.match(istruzione).hasMatch()) return false;
        if ((m = creaTabella.match(istruzione)).hasMatch() || (m = creaVista.match(istruzione)).hasMatch()) {
            const std::optional<QString> nome = NomeNelCatalogo(m.captured(1), database);
            if (!nome) return false;
            if (!nome->isEmpty()) tabelle.insert(*nome);
        } else if ((m = elimina.match(istruzione)).hasMatch()) {
            for (const QString& parte : m.captured(1).split(u',')) {
                const std::optional<QString> nome = NomeNelCatalogo(parte.trimmed(), database);
                if (!nome) return false;
                tabelle.remove(*nome);
            }
        } else if ((m = rinomina.match(istruzione)).hasMatch()) {
            // The new name stays in the schema of the old one.
            const std::optional<QString> prima = NomeNelCatalogo(m.captured(1), database);
            const std::optional<QString> dopo = NomeNelCatalogo(m.captured(2), QString());
            if (!prima || !dopo || m.captured(2).contains(u'.')) return false;
            if (!prima->isEmpty() && tabelle.remove(*prima)) tabelle.insert(*dopo);
        } else if ((m = creaDominio.match(istruzione)).hasMatch()) {
            const QString nome = m.captured(1).toLower();
            domini.insert(nome);
            if (nome == DOMINIO_FLOAT_COMPATTO &&
                istruzione.contains(QStringLiteral("constraint ") + VINCOLO_FLOAT_ESATTO + u' '))
                domini.insert(VINCOLO_FLOAT_ESATTO);
        } else if (limiteDominio.match(istruzione).hasMatch()) {
            domini.insert(VINCOLO_FLOAT_ESATTO);
        } else if (!senzaNomi.match(istruzione).hasMatch()) {
            return false;
        }
    }
    return true;
}

QString TDialettoPostgreSQL::TestoErrore(const QSqlError& errore) const {
    if (errore.nativeErrorCode() == QStringLiteral("23514") &&
        errore.databaseText().contains(VINCOLO_FLOAT_ESATTO))
        return QStringLiteral("Importo troppo grande per questa tabella: oltre 9.007.199.254.740.991 "
                              "un importo non si conserva esatto fino all'unità.");
    return TDialettoDB::TestoErrore(errore);
}

QStringList TDialettoPostgreSQL::DefinizioniColonne(const TListaCampiDef& lista) const {
    QStringList l = TDialettoDB::DefinizioniColonne(lista);
    bool compatta = false;
    if (LarghezzaMassimaRiga(lista, false) > LARGHEZZA_MASSIMA_RIGA) {
        const int larghezza = LarghezzaMassimaRiga(lista, true);
        if (larghezza > LARGHEZZA_MASSIMA_RIGA)
            throw EErroreDB(QStringLiteral("Record troppo grande per la tabella: %1 byte (massimo %2)")
                                .arg(larghezza)
                                .arg(LARGHEZZA_MASSIMA_RIGA));
        compatta = true;
    }
    for (size_t i = 0; i < lista.size(); ++i) {
        const TCampoDef& c = lista[i];
        if (c.Tipo == tcText)
            l[qsizetype(i)] = c.Nome + QStringLiteral(" ") + DOMINIO_TESTO + QString::number(c.Size) +
                              QStringLiteral(" default ''");
        else if (c.Tipo == tcFloat && compatta)
            l[qsizetype(i)] =
                c.Nome + QStringLiteral(" ") + DOMINIO_FLOAT_COMPATTO + QStringLiteral(" default 0");
    }
    return l;
}

namespace {
// The same identifier rule as EsisteTabella: plain names in lower case,
// temporary names quoted.
QString IdentificatoreTabella(const QString& nome) {
    return TDialettoDB::IsNomeValido(nome) ? nome.toLower() : TDialettoDB::IdentificatoreTemporaneo(nome);
}
const QString CONDIZIONE_TABELLA = QStringLiteral(
    "c.oid = to_regclass(?) and c.relkind in ('r', 'p', 'v') and "
    "(c.relnamespace = current_schema()::regnamespace or c.relnamespace = pg_my_temp_schema())");
} // namespace

TCampoDef TDialettoPostgreSQL::CampoDaCatalogo(const QString& nome, const QString& formato) {
    static const QRegularExpression numericRe(QStringLiteral(R"(^numeric\((\d+),(\d+)\)$)"));
    static const QRegularExpression varcharRe(QStringLiteral(R"(^character varying\((\d+)\)$)"));
    TCampoDef c;
    c.Nome = nome;
    QString tipo = formato;
    if (tipo.startsWith(QStringLiteral("public."))) tipo = tipo.mid(7);
    if (tipo.startsWith(DOMINIO_TESTO) && tipo.mid(DOMINIO_TESTO.size()).toInt() > 0) {
        c.Tipo = tcText;
        c.Size = tipo.mid(DOMINIO_TESTO.size()).toInt();
    } else if (tipo == DOMINIO_FLOAT_COMPATTO) {
        c.Tipo = tcFloat;
    } else if (tipo == QStringLiteral("citext") || tipo == QStringLiteral("text")) {
        c.Tipo = tcMemo;
    } else if (tipo == QStringLiteral("date")) {
        c.Tipo = tcDate;
    } else if (const auto m = numericRe.match(tipo); m.hasMatch()) {
        c.Tipo = TipoCampoDecimale(m.captured(1).toInt(), m.captured(2).toInt());
    } else if (const auto v = varcharRe.match(tipo); v.hasMatch()) {
        c.Tipo = tcText;
        c.Size = v.captured(1).toInt();
    }
    return c;
}

TListaCampiDef TDialettoPostgreSQL::ColonneTabella(TEsecutoreSQL& ex, const QString& nome) const {
    TListaCampiDef lista;
    const auto righe = ex.Seleziona(
        QStringLiteral("select a.attname::text, format_type(a.atttypid, a.atttypmod) from pg_attribute a "
                       "join pg_class c on c.oid = a.attrelid where ") +
            CONDIZIONE_TABELLA + QStringLiteral(" and a.attnum > 0 and not a.attisdropped order by a.attnum"),
        {IdentificatoreTabella(nome)});
    for (const auto& r : righe)
        lista.push_back(CampoDaCatalogo(r.value(0).toString(), r.value(1).toString()));
    return lista;
}

TListaCampiDef TDialettoPostgreSQL::ColonneDaDefinizioni(const TListaCampiDef& lista) const {
    // Only the kinds whose name the catalogue gives back as written: a plain
    // name (folded to lower case by the engine) and one of the program's
    // domains, a date or a decimal.
    static const QRegularExpression definizione(QStringLiteral(
        R"(^([A-Za-z_][A-Za-z0-9_]*) (iva_a[1-9][0-9]*|iva_n|date|numeric\([0-9]+,[0-9]+\))(?: default .*)?$)"));
    TListaCampiDef colonne;
    for (const QString& d : DefinizioniColonne(lista)) {
        const QRegularExpressionMatch m = definizione.match(d);
        if (!m.hasMatch()) return {};
        colonne.push_back(CampoDaCatalogo(m.captured(1).toLower(), m.captured(2)));
    }
    return colonne;
}

QHash<QString, TListaCampiDef> TDialettoPostgreSQL::ColonneTabelle(TEsecutoreSQL& ex,
                                                                   const QStringList& nomi) const {
    QHash<QString, TListaCampiDef> tabelle;
    QStringList uniche;
    for (const QString& n : nomi)
        if (!uniche.contains(n)) uniche << n;
    if (uniche.isEmpty()) return tabelle;
    // Each name found as ColonneTabella finds it, all in one statement: the
    // names are values bound, numbered so that each answer goes back to its
    // name as given.
    QStringList righe;
    QVariantList valori;
    for (qsizetype i = 0; i < uniche.size(); ++i) {
        righe << QStringLiteral("(?, %1)").arg(i);
        valori << IdentificatoreTabella(uniche[i]);
    }
    const auto risposta = ex.Seleziona(
        QStringLiteral(
            "select n.posto, a.attname::text, format_type(a.atttypid, a.atttypmod) from (values ") +
            righe.join(QStringLiteral(", ")) +
            QStringLiteral(
                ") as n(nome, posto) join pg_class c on c.oid = to_regclass(n.nome) and c.relkind in "
                "('r', 'p', 'v') and (c.relnamespace = current_schema()::regnamespace or "
                "c.relnamespace = pg_my_temp_schema()) join pg_attribute a on a.attrelid = c.oid "
                "where a.attnum > 0 and not a.attisdropped order by n.posto, a.attnum"),
        valori);
    for (const auto& r : risposta) {
        const int posto = r.value(0).toInt();
        if (posto < 0 || posto >= uniche.size()) continue;
        tabelle[uniche[posto]].push_back(CampoDaCatalogo(r.value(1).toString(), r.value(2).toString()));
    }
    return tabelle;
}

QHash<QString, TListaCampiDef> TDialettoPostgreSQL::ColonneTutteTabelle(TEsecutoreSQL& ex) const {
    QHash<QString, TListaCampiDef> tabelle;
    const auto righe = ex.Seleziona(QStringLiteral(
        "select c.relname::text, a.attname::text, format_type(a.atttypid, a.atttypmod) from pg_attribute a "
        "join pg_class c on c.oid = a.attrelid where c.relnamespace = current_schema()::regnamespace and "
        "c.relkind in ('r', 'p') and a.attnum > 0 and not a.attisdropped order by c.relname, a.attnum"));
    for (const auto& r : righe)
        tabelle[r.value(0).toString().toLower()].push_back(
            CampoDaCatalogo(r.value(1).toString(), r.value(2).toString()));
    return tabelle;
}

namespace {
const QString SQL_TESTI_TABELLE = QStringLiteral(
    "select c.relname::text, md5(string_agg(a.attname::text || ' ' || a.atttypid::text || ' ' || "
    "a.atttypmod::text || ' ' || a.attnotnull::text || ' ' || a.atthasdef::text, ',' order by a.attnum)) "
    "from pg_class c join pg_attribute a on a.attrelid = c.oid "
    "where c.relnamespace = current_schema()::regnamespace and c.relkind in ('r', 'p') and "
    "a.attnum > 0 and not a.attisdropped group by c.relname");
} // namespace

QHash<QString, QString> TDialettoPostgreSQL::TestiTabelle(TEsecutoreSQL& ex) const {
    QHash<QString, QString> testi;
    // Numbers only, no formatting function: the server would call one for
    // each of tens of thousands of columns at every start. A type made again
    // (another oid) changes the text as a changed column does.
    const auto righe = ex.Seleziona(SQL_TESTI_TABELLE);
    for (const auto& r : righe)
        testi.insert(r.value(0).toString().toLower(), r.value(1).toString());
    return testi;
}

namespace {
const QString PREFISSO_CONTRASSEGNO = QStringLiteral("iva struttura ");
const QString SQL_CONTRASSEGNO =
    QStringLiteral("select obj_description(current_schema()::regnamespace, 'pg_namespace')");

qint32 ContrassegnoDaCommento(const QString& testo) {
    if (!testo.startsWith(PREFISSO_CONTRASSEGNO)) return 0;
    bool ok = false;
    const qint32 valore = testo.mid(PREFISSO_CONTRASSEGNO.size()).toInt(&ok);
    return ok ? valore : 0;
}
} // namespace

qint32 TDialettoPostgreSQL::ContrassegnoDatabase(TEsecutoreSQL& ex) const {
    const auto righe = ex.Seleziona(SQL_CONTRASSEGNO);
    return ContrassegnoDaCommento(righe.isEmpty() ? QString() : righe.first().value(0).toString());
}

QHash<QString, QString> TDialettoPostgreSQL::TestiTabelleEContrassegno(TEsecutoreSQL& ex,
                                                                       qint32& contrassegno) const {
    QHash<QString, QString> testi;
    QString commento;
    // Read with the opening of the database, when nothing changed since.
    if (ex.PrendiTestiStruttura(testi, commento)) {
        contrassegno = testi.isEmpty() ? 0 : ContrassegnoDaCommento(commento);
        return testi;
    }
    // The comment comes as a row without a table name, which no table has.
    for (const auto& r : ex.Seleziona(SQL_TESTI_TABELLE + QStringLiteral(" union all select null, ") +
                                      SQL_CONTRASSEGNO.mid(QStringLiteral("select ").size()))) {
        if (r.value(0).isNull())
            commento = r.value(1).toString();
        else
            testi.insert(r.value(0).toString().toLower(), r.value(1).toString());
    }
    contrassegno = testi.isEmpty() ? 0 : ContrassegnoDaCommento(commento);
    return testi;
}

void TDialettoPostgreSQL::ScriviContrassegnoDatabase(TEsecutoreSQL& ex, qint32 valore) const {
    // The schema's name is the session's current one, quoted by the server.
    ex.Esegui(QStringLiteral("do $$ begin execute format('comment on schema %I is %L', current_schema(), "
                             "'") +
              PREFISSO_CONTRASSEGNO + QString::number(valore) + QStringLiteral("'); end $$"));
}

// Rows of such tables are found by key, never read in key order. An ordered
// index over case-insensitive text compares through the ICU collation and
// costs about six times a hash index to build and to keep; the hash of the
// first key finds the few rows of a taxpayer just as well.
QString TDialettoPostgreSQL::CreaIndiceChiavi(const QString& nomeIndice, const QString& nomeTabella,
                                              const QStringList& chiavi) const {
    return QStringLiteral("create index ") + nomeIndice + QStringLiteral(" on ") + nomeTabella +
           QStringLiteral(" using hash (") + chiavi.value(0) + QStringLiteral(")");
}

QList<QPair<QString, QString>> TDialettoPostgreSQL::IndiciTabella(TEsecutoreSQL& ex,
                                                                  const QString& nomeTabella) const {
    // Indexes behind a constraint belong to it and stay.
    QList<QPair<QString, QString>> indici;
    for (const QVariantList& r : ex.Seleziona(
             QStringLiteral("select i.indexrelid::regclass::text, pg_get_indexdef(i.indexrelid) "
                            "from pg_index i join pg_class c on c.oid = i.indrelid where ") +
                 CONDIZIONE_TABELLA +
                 QStringLiteral(
                     " and not exists (select 1 from pg_constraint k where k.conindid = i.indexrelid)"),
             {IdentificatoreTabella(nomeTabella)}))
        indici.append({r.value(0).toString(), r.value(1).toString()});
    return indici;
}

bool TDialettoPostgreSQL::EsisteIndice(TEsecutoreSQL& ex, const QString& nomeTabella) const {
    return !ex.Seleziona(
                  QStringLiteral("select 1 from pg_index i join pg_class c on c.oid = i.indrelid where ") +
                      CONDIZIONE_TABELLA,
                  {IdentificatoreTabella(nomeTabella)})
                .isEmpty();
}

namespace {
// The value kind the driver gives a column of the engine's type number.
QMetaType TipoQtColonna(Oid tipo) {
    switch (tipo) {
    case 16:
        return QMetaType(QMetaType::Bool);
    case 20:
        return QMetaType(QMetaType::LongLong);
    case 21:
    case 23:
    case 24:
    case 28:
    case 29:
    case 2278:
        return QMetaType(QMetaType::Int);
    case 700:
    case 701:
    case 1700:
        return QMetaType(QMetaType::Double);
    case 702:
    case 703:
    case 1082:
        return QMetaType(QMetaType::QDate);
    case 1083:
    case 1266:
        return QMetaType(QMetaType::QTime);
    case 1114:
    case 1184:
        return QMetaType(QMetaType::QDateTime);
    case 17:
        return QMetaType(QMetaType::QByteArray);
    default:
        return QMetaType(QMetaType::QString);
    }
}
} // namespace

QSqlRecord TDialettoPostgreSQL::RecordRisultato(const QSqlQuery& q) const {
    const Libpq::TFunzioni* pq = Libpq::SeCaricata();
    const QSqlResult* risultato = q.result();
    if (!pq || !risultato || !q.isActive() || !q.isSelect()) return q.record();
    const QVariant h = risultato->handle();
    // The driver names the handle's type after libpq's struct, as it does
    // the connection's.
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGresult*") != 0 && qstrcmp(h.typeName(), "pg_result*") != 0))
        return q.record();
    const PGresult* r = *static_cast<PGresult* const*>(h.data());
    if (!r) return q.record();
    QSqlRecord record;
    const int colonne = pq->PQnfields(r);
    for (int c = 0; c < colonne; ++c)
        record.append(QSqlField(QString::fromUtf8(pq->PQfname(r, c)), TipoQtColonna(pq->PQftype(r, c))));
    return record;
}
