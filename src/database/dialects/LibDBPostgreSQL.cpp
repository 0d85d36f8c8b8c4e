#include "database/LibDBPostgreSQL.h"

#include "database/LibDBLibpq.h"
#include "database/LibDBRifiutiServer.h"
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
    // A server with every connection taken says so before any log-in.
    if (RifiutoDaTesto(risposta) == TRifiutoServer::Connessioni)
        return SpiegaRifiuto(TRifiutoServer::Connessioni, p.Username).join(u' ');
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

void TDialettoPostgreSQL::PreparaSessione(QSqlDatabase& db, TEsecutoreSQL& ex) const {
    Libpq::AvvisiNelLog(Libpq::ConnessioneDelDriver(db.driver()));
    // One message: each setting alone would cost a round trip.
    ex.Esegui(ImpostazioniSessione().join(QStringLiteral("; ")));
}

void TDialettoPostgreSQL::PreparaSessioneEServer(QSqlDatabase& db, TEsecutoreSQL& ex,
                                                 const QString& nomeDatabase, std::optional<bool>* esiste,
                                                 std::optional<bool>* turno) const {
    Libpq::AvvisiNelLog(Libpq::ConnessioneDelDriver(db.driver()));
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
