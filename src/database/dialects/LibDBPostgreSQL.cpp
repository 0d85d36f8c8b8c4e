#include "database/LibDBPostgreSQL.h"

#include "database/LibDBLibpq.h"
#include "database/LibDBTipi.h"

#include <QDate>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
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

void TDialettoPostgreSQL::PreparaSessione(QSqlDatabase&, TEsecutoreSQL& ex) const {
    // One message: each setting alone would cost a round trip.
    ex.Esegui(QStringLiteral("set client_encoding = 'UTF8'; set standard_conforming_strings = on; "
                             "set datestyle = 'ISO, DMY'; set lock_timeout = %1; set search_path to public")
                  .arg(ATTESA_LOCK_MOTORE_MS));
}

void TDialettoPostgreSQL::PreparaServer(TEsecutoreSQL& ex) const {
    const auto r =
        ex.Seleziona(QStringLiteral("select exists (select 1 from pg_extension where extname = 'citext'), "
                                    "exists (select 1 from pg_collation where collname = 'und-x-icu')"));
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
    const auto corrente = ex.Seleziona(QStringLiteral("select current_schema()"));
    if (!corrente.isEmpty() && corrente.first().value(0).toString() == schema)
        throw EErroreDB(QStringLiteral("Database in uso: ") + nome);
    ex.Esegui(QStringLiteral("drop schema \"%1\" cascade").arg(schema));
}

void TDialettoPostgreSQL::ApriDatabaseInLettura(QSqlDatabase&, TEsecutoreSQL& ex, const QString& nome) const {
    if (!EsisteDatabase(ex, nome)) throw EErroreDB(QStringLiteral("Database non trovato: ") + nome);
    ex.Esegui(QStringLiteral("set search_path to \"%1\", public").arg(Schema(nome)));
}

void TDialettoPostgreSQL::ApriDatabase(QSqlDatabase&, TEsecutoreSQL& ex, const QString& nome) const {
    if (!EsisteDatabase(ex, nome)) throw EErroreDB(QStringLiteral("Database non trovato: ") + nome);
    ex.Esegui(QStringLiteral("set search_path to \"%1\", public").arg(Schema(nome)));
    AllargaImporti(ex);
}

void TDialettoPostgreSQL::AllargaImporti(TEsecutoreSQL& ex) {
    // Tables made by an earlier version hold amounts as numeric(15,5), which
    // refuses 10 billion euros. Widening keeps every stored value as it is;
    // a table another session holds is widened at a later opening.
    const auto colonne = ex.Seleziona(
        // Read from the catalogue itself: the information schema's views
        // cost tens of milliseconds at every start for the same answer.
        QStringLiteral("select c.relname::text, a.attname::text from pg_attribute a join pg_class c on "
                       "c.oid = a.attrelid where c.relnamespace = current_schema()::regnamespace and "
                       "c.relkind in ('r', 'p') and a.attnum > 0 and not a.attisdropped and "
                       "a.atttypid = 'numeric'::regtype and format_type(a.atttypid, a.atttypmod) = "
                       "'numeric(15,5)' order by 1, 2"));
    QMap<QString, QStringList> perTabella;
    for (const auto& r : colonne)
        perTabella[r.value(0).toString()] << r.value(1).toString();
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

QVariant TDialettoPostgreSQL::ColonnaComeParametro(const QVariantList& valori, TTipoCampo tipo) const {
    const bool testo = ColonnaDiTesto(tipo);
    const bool data = tipo == tcDate;
    if (!testo && !data && !ColonnaNumerica(tipo)) return QVariant();
    // The array's own text form: every text quoted, with its quotes and
    // backslashes escaped, so that no value can end an element or the array.
    QString m;
    m.reserve(valori.size() * 20 + 2);
    m += u'{';
    for (qsizetype i = 0; i < valori.size(); ++i) {
        if (i > 0) m += u',';
        const QVariant& v = valori.at(i);
        bool nullo = !v.isValid() || v.isNull();
        if (!nullo && v.typeId() == QMetaType::QString)
            nullo = static_cast<const QString*>(v.constData())->isNull();
        if (nullo) {
            m += QStringLiteral("NULL");
        } else if (testo) {
            m += u'"';
            for (const QChar c : v.toString()) {
                if (c == u'"' || c == u'\\') m += u'\\';
                m += c;
            }
            m += u'"';
        } else if (data) {
            // Only a real date: a text would reach the server unchecked by
            // the rules the program reads dates with.
            if (v.typeId() != QMetaType::QDate || !v.toDate().isValid() || v.toDate().year() < 1 ||
                v.toDate().year() > 9999)
                return QVariant();
            m += v.toDate().toString(Qt::ISODate);
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            const double d = v.toDouble();
            if (!std::isfinite(d)) return QVariant();
            m += QString::number(d, 'g', QLocale::FloatingPointShortest);
        } else {
            bool ok = false;
            const qlonglong n = v.toLongLong(&ok);
            if (!ok) return QVariant();
            m += QString::number(n);
        }
    }
    m += u'}';
    return m;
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

namespace {

// The kinds of values a column gives, as the Qt driver gives them.
enum class TTipoLetto { Testo, Booleano, Intero, Intero64, Decimale, Data };

// The driver's kind for a column of the engine's type number (its own
// table, 2278 among the integers included); false for the kinds whose
// values this reader leaves to the driver: times, timestamps, byte strings.
bool TipoLetto(Oid tipo, TTipoLetto& letto) {
    switch (tipo) {
    case 16:
        letto = TTipoLetto::Booleano;
        return true;
    case 20:
        letto = TTipoLetto::Intero64;
        return true;
    case 21:
    case 23:
    case 24:
    case 28:
    case 29:
    case 2278:
        letto = TTipoLetto::Intero;
        return true;
    case 700:
    case 701:
    case 1700:
        letto = TTipoLetto::Decimale;
        return true;
    case 1082:
        letto = TTipoLetto::Data;
        return true;
    case 17:
    case 702:
    case 703:
    case 1083:
    case 1114:
    case 1184:
    case 1266:
        return false;
    default:
        letto = TTipoLetto::Testo;
        return true;
    }
}

QMetaType TipoQt(TTipoLetto tipo) {
    switch (tipo) {
    case TTipoLetto::Booleano:
        return QMetaType(QMetaType::Bool);
    case TTipoLetto::Intero:
        return QMetaType(QMetaType::Int);
    case TTipoLetto::Intero64:
        return QMetaType(QMetaType::LongLong);
    case TTipoLetto::Decimale:
        return QMetaType(QMetaType::Double);
    case TTipoLetto::Data:
        return QMetaType(QMetaType::QDate);
    case TTipoLetto::Testo:
        break;
    }
    return QMetaType(QMetaType::QString);
}

// The text with its "?" numbered "$1", "$2"... as the driver numbers them;
// empty for a text this plain scan could misread (escapes, dollar quotes,
// comments, more statements than one).
QByteArray TestoNumerato(const QString& sql, int& segnaposti) {
    if (sql.contains(u'\\') || sql.contains(u'$')) return QByteArray();
    return TDialettoDB::SegnapostiNumerati(sql, segnaposti).toUtf8();
}

// A value as the engine's input reads it, the same value the driver's
// literal gives; false for a kind left to the driver.
bool TestoParametro(const QVariant& v, QByteArray& testo, bool& nullo) {
    nullo = false;
    if (!v.isValid() || v.isNull()) {
        nullo = true;
        return true;
    }
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString& t = *static_cast<const QString*>(v.constData());
        // The character of code 0 is refused by the driver's way, with its
        // message.
        if (t.contains(QChar(u'\0'))) return false;
        nullo = t.isNull();
        testo = t.toUtf8();
        return true;
    }
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
        testo = QByteArray::number(v.toLongLong());
        return true;
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        testo = QByteArray::number(v.toULongLong());
        return true;
    default:
        return false;
    }
}

// The client library's connection under the driver; nullptr when the driver
// is gone or closed (it closes itself when it finds the server gone).
PGconn* Connessione(const QSqlDriver* driver) {
    if (!driver || !driver->isOpen()) return nullptr;
    const QVariant v = driver->handle();
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(v.data());
}

class TRisultato {
public:
    TRisultato(const Libpq::TFunzioni& pq, PGresult* r) : m_pq(pq), m_r(r) {}
    ~TRisultato() {
        if (m_r) m_pq.PQclear(m_r);
    }
    TRisultato(const TRisultato&) = delete;
    TRisultato& operator=(const TRisultato&) = delete;
    PGresult* get() const { return m_r; }

private:
    const Libpq::TFunzioni& m_pq;
    PGresult* m_r;
};

// A select kept prepared on the session's own connection, its values made
// straight from their text.
class TLettoreRighePostgreSQL : public TLettoreRighe {
public:
    TLettoreRighePostgreSQL(const Libpq::TFunzioni& pq, QSqlDriver* driver, PGconn* conn, QByteArray testo,
                            int segnaposti)
        : m_pq(pq), m_driver(driver), m_conn(conn), m_testo(std::move(testo)), m_segnaposti(segnaposti) {
        static std::atomic<quint64> contatore{0};
        m_nome = "iva_lettore_" + QByteArray::number(++contatore);
    }
    ~TLettoreRighePostgreSQL() override { Libera(); }
    TLettoreRighePostgreSQL(const TLettoreRighePostgreSQL&) = delete;
    TLettoreRighePostgreSQL& operator=(const TLettoreRighePostgreSQL&) = delete;

    // Prepares the statement and learns its columns; false, nothing kept on
    // the server, when it cannot be prepared (the driver then tells why) or
    // a column is of a kind left to the driver.
    bool Prepara() {
        if (!Libera()) return false;
        {
            TRisultato r(m_pq, m_pq.PQprepare(m_conn, m_nome.constData(), m_testo.constData(), 0, nullptr));
            if (!r.get() || m_pq.PQresultStatus(r.get()) != PGRES_COMMAND_OK) return false;
        }
        m_preparato = true;
        TRisultato d(m_pq, m_pq.PQdescribePrepared(m_conn, m_nome.constData()));
        if (!d.get() || m_pq.PQresultStatus(d.get()) != PGRES_COMMAND_OK) {
            Libera();
            return false;
        }
        m_tipi.clear();
        const int colonne = m_pq.PQnfields(d.get());
        for (int c = 0; c < colonne; ++c) {
            TTipoLetto t = TTipoLetto::Testo;
            if (!TipoLetto(m_pq.PQftype(d.get(), c), t)) {
                Libera();
                return false;
            }
            m_tipi.push_back(t);
        }
        return true;
    }

    bool Disponibile(const QVariantList& valori) const override {
        if (!m_preparato || valori.size() != m_segnaposti || !Vivo() ||
            m_pq.PQstatus(m_conn) != CONNECTION_OK || m_pq.PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            return false;
        QByteArray testo;
        bool nullo = false;
        return std::all_of(valori.cbegin(), valori.cend(),
                           [&](const QVariant& v) { return TestoParametro(v, testo, nullo); });
    }

    void Leggi(const QVariantList& valori, const std::function<bool(const QVariantList&)>& riga) override {
        std::vector<QByteArray> testi(static_cast<size_t>(valori.size()));
        std::vector<const char*> puntatori(testi.size(), nullptr);
        std::vector<int> lunghezze(testi.size(), 0);
        for (size_t i = 0; i < testi.size(); ++i) {
            bool nullo = false;
            if (!TestoParametro(valori[qsizetype(i)], testi[i], nullo))
                throw EErroreDB(QStringLiteral("Valore di un tipo non previsto per: ") +
                                QString::fromUtf8(m_testo));
            if (nullo) continue;
            puntatori[i] = testi[i].constData();
            lunghezze[i] = static_cast<int>(testi[i].size());
        }
        // Values pick rows by key: the result comes whole. A statement
        // without them may read a whole table, whose rows are better taken
        // from the connection one at a time than held twice.
        if (testi.empty()) return LeggiPerRiga(riga);
        TRisultato r(m_pq, m_pq.PQexecPrepared(m_conn, m_nome.constData(), static_cast<int>(testi.size()),
                                               puntatori.data(), lunghezze.data(), nullptr, 0));
        if (!r.get() || m_pq.PQresultStatus(r.get()) != PGRES_TUPLES_OK) Errore(r.get());
        Controlla(r.get());
        QVariantList v;
        const int righe = m_pq.PQntuples(r.get());
        for (int n = 0; n < righe; ++n)
            if (!riga(Riga(r.get(), n, v))) return;
    }

private:
    void LeggiPerRiga(const std::function<bool(const QVariantList&)>& riga) {
        if (!m_pq.PQsendQueryPrepared(m_conn, m_nome.constData(), 0, nullptr, nullptr, nullptr, 0))
            Errore(nullptr);
        std::vector<QVariantList> righe;
        {
            // Whatever way the reading ends, the connection is left with no
            // result pending.
            struct TSvuota {
                const Libpq::TFunzioni& pq;
                PGconn* conn;
                ~TSvuota() {
                    while (PGresult* r = pq.PQgetResult(conn))
                        pq.PQclear(r);
                }
            } svuota{m_pq, m_conn};
            m_pq.PQsetSingleRowMode(m_conn);
            QVariantList v;
            while (PGresult* p = m_pq.PQgetResult(m_conn)) {
                TRisultato r(m_pq, p);
                const ExecStatusType stato = m_pq.PQresultStatus(p);
                if (stato == PGRES_SINGLE_TUPLE) {
                    Controlla(p);
                    righe.push_back(Riga(p, 0, v));
                } else if (stato != PGRES_TUPLES_OK) {
                    Errore(p);
                }
            }
        }
        // The rows go to the reader once the connection is free again: it
        // may run other statements of the session before the last one, as
        // with the driver's whole result.
        for (const QVariantList& r : righe)
            if (!riga(r)) return;
    }

    void Controlla(const PGresult* r) const {
        // A table changed under the statement changes its result's shape
        // only together with an error the engine gives first; checked all the
        // same, rather than reading values by the wrong kinds.
        if (m_pq.PQnfields(r) != static_cast<int>(m_tipi.size()))
            throw EErroreDB(QStringLiteral("Le colonne del risultato sono cambiate: ") +
                            QString::fromUtf8(m_testo));
    }

    // The values of row n, as the driver gives them.
    const QVariantList& Riga(const PGresult* r, int n, QVariantList& v) const {
        static const QString vuoto = QStringLiteral("");
        const int colonne = static_cast<int>(m_tipi.size());
        v.clear();
        v.reserve(colonne);
        for (int c = 0; c < colonne; ++c) {
            const TTipoLetto tipo = m_tipi[static_cast<size_t>(c)];
            if (m_pq.PQgetisnull(r, n, c)) {
                v << QVariant(TipoQt(tipo), nullptr);
                continue;
            }
            const char* testo = m_pq.PQgetvalue(r, n, c);
            const int lunghezza = m_pq.PQgetlength(r, n, c);
            switch (tipo) {
            case TTipoLetto::Testo:
                v << (lunghezza == 0 ? vuoto : QString::fromUtf8(testo, lunghezza));
                break;
            case TTipoLetto::Booleano:
                v << QVariant(testo[0] == 't');
                break;
            case TTipoLetto::Intero:
                v << QVariant(std::atoi(testo));
                break;
            case TTipoLetto::Intero64:
                if (testo[0] == '-')
                    v << QVariant(QByteArray::fromRawData(testo, lunghezza).toLongLong());
                else
                    v << QVariant(QByteArray::fromRawData(testo, lunghezza).toULongLong());
                break;
            case TTipoLetto::Decimale:
                v << Decimale(testo, lunghezza);
                break;
            case TTipoLetto::Data:
                v << QVariant(QDate::fromString(QString::fromLatin1(testo, lunghezza), Qt::ISODate));
                break;
            }
        }
        return v;
    }

    static QVariant Decimale(const char* testo, int lunghezza) {
        // Most amounts of a wide table are zero.
        if (lunghezza == 1 && testo[0] == '0') return QVariant(0.0);
        bool ok = false;
        const double d = QByteArray::fromRawData(testo, lunghezza).toDouble(&ok);
        if (ok) return QVariant(d);
        if (qstricmp(testo, "NaN") == 0) return QVariant(qQNaN());
        if (qstricmp(testo, "Infinity") == 0) return QVariant(qInf());
        if (qstricmp(testo, "-Infinity") == 0) return QVariant(-qInf());
        return QVariant();
    }

    [[noreturn]] void Errore(const PGresult* r) const {
        const QString stato =
            r ? QString::fromLatin1(m_pq.PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
        QString testo = QString::fromUtf8(m_pq.PQerrorMessage(m_conn)).trimmed();
        if (testo.isEmpty())
            testo = QStringLiteral("Errore nell'esecuzione di: ") + QString::fromUtf8(m_testo);
        if (!stato.isEmpty()) testo += QStringLiteral("(") + stato + QStringLiteral(")");
        TTipoErroreDB tipo = edGenerico;
        if (stato == SQLSTATE_LOCK_NON_DISPONIBILE)
            tipo = edLockTimeout;
        else if (m_pq.PQstatus(m_conn) == CONNECTION_BAD || stato.startsWith(QStringLiteral("08")) ||
                 stato == QStringLiteral("57P01") || stato == QStringLiteral("57P02") ||
                 stato == QStringLiteral("57P03"))
            tipo = edConnessionePersa;
        throw EErroreDB(testo, tipo, stato);
    }

    // Frees the statement on the server where it can without harm: not on
    // a connection gone, nor in a transaction the engine has already
    // failed, nor while a command is running. False when it is still there.
    bool Libera() {
        if (!m_preparato) return true;
        if (!Vivo() || m_pq.PQstatus(m_conn) != CONNECTION_OK) {
            m_preparato = false;
            return true;
        }
        const PGTransactionStatusType stato = m_pq.PQtransactionStatus(m_conn);
        if (stato != PQTRANS_IDLE && stato != PQTRANS_INTRANS) return false;
        TRisultato r(m_pq, m_pq.PQexec(m_conn, ("deallocate " + m_nome).constData()));
        m_preparato = false;
        return true;
    }

    // The connection the statement was prepared on is still the driver's,
    // open: a driver that closed itself has freed it.
    bool Vivo() const { return Connessione(m_driver.data()) == m_conn; }

    const Libpq::TFunzioni& m_pq;
    QPointer<QSqlDriver> m_driver;
    PGconn* m_conn;
    QByteArray m_testo;
    QByteArray m_nome;
    int m_segnaposti = 0;
    bool m_preparato = false;
    std::vector<TTipoLetto> m_tipi;
};

} // namespace

std::unique_ptr<TLettoreRighe> TDialettoPostgreSQL::CreaLettoreRighe(QSqlDatabase& db,
                                                                     const QString& sql) const {
    PGconn* conn = Connessione(db.driver());
    const Libpq::TFunzioni* pq = Libpq::SeCaricata();
    // A prepare that fails inside a transaction would fail the transaction.
    if (!conn || !pq || pq->PQstatus(conn) != CONNECTION_OK || pq->PQtransactionStatus(conn) != PQTRANS_IDLE)
        return nullptr;
    int segnaposti = 0;
    QByteArray testo = TestoNumerato(sql, segnaposti);
    if (testo.isEmpty()) return nullptr;
    auto lettore =
        std::make_unique<TLettoreRighePostgreSQL>(*pq, db.driver(), conn, std::move(testo), segnaposti);
    if (!lettore->Prepara()) return nullptr;
    return lettore;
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

int TDialettoPostgreSQL::SPID(TEsecutoreSQL& ex) const {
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
    const auto righe = ex.Seleziona(QStringLiteral("select current_setting('server_version_num')::int"));
    return righe.isEmpty() ? QString() : VersioneDaNumero(righe.first().value(0).toInt());
}

// Text columns are case-insensitive (citext) and carry their length in a
// domain of their own, "iva_a<length>", which refuses longer texts and lets
// the catalogue give the length back. A table whose row could not fit in a
// page with numeric(21,5) columns (15 bytes each at their largest) keeps
// those columns as "iva_n", an 8-byte float that holds every value of 15
// significant digits exactly; the writers of the layer round to 5 decimals.
namespace {
const QString DOMINIO_TESTO = QStringLiteral("iva_a");
const QString DOMINIO_FLOAT_COMPATTO = QStringLiteral("iva_n");

int AllineaA(int n, int a) {
    return (n + a - 1) / a * a;
}

// Worst-case bytes of a numeric(p,s) value: a short varlena header, the
// numeric header and one 2-byte group per 4 digits on each side of the point.
int LarghezzaNumeric(int p, int s) {
    return 1 + 2 + 2 * ((p - s + 3) / 4 + (s + 3) / 4);
}

void CreaDominio(TEsecutoreSQL& ex, const QString& nome, const QString& definizione) {
    // Another workstation may create the same domain meanwhile.
    ex.Esegui(QStringLiteral("do $$ begin create domain public.%1 as %2; "
                             "exception when duplicate_object or unique_violation then null; end $$")
                  .arg(nome, definizione));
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
    QSet<QString> esistenti;
    for (const auto& r :
         ex.Seleziona(QStringLiteral("select typname::text from pg_type where typnamespace = "
                                     "'public'::regnamespace and typname like 'iva\\_%' and typtype = 'd'")))
        esistenti.insert(r.value(0).toString());
    for (const TCampoDef& c : lista) {
        if (c.Tipo != tcText || c.Size <= 0) continue;
        const QString nome = DOMINIO_TESTO + QString::number(c.Size);
        if (esistenti.contains(nome)) continue;
        CreaDominio(ex, nome,
                    QStringLiteral("public.citext collate \"und-x-icu\" check (char_length(value) <= %1)")
                        .arg(c.Size));
        esistenti.insert(nome);
    }
    if (!esistenti.contains(DOMINIO_FLOAT_COMPATTO))
        CreaDominio(ex, DOMINIO_FLOAT_COMPATTO, QStringLiteral("double precision"));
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

QHash<QString, QString> TDialettoPostgreSQL::TestiTabelle(TEsecutoreSQL& ex) const {
    QHash<QString, QString> testi;
    // Numbers only, no formatting function: the server would call one for
    // each of tens of thousands of columns at every start. A type made again
    // (another oid) changes the text as a changed column does.
    const auto righe = ex.Seleziona(QStringLiteral(
        "select c.relname::text, md5(string_agg(a.attname::text || ' ' || a.atttypid::text || ' ' || "
        "a.atttypmod::text || ' ' || a.attnotnull::text || ' ' || a.atthasdef::text, ',' order by a.attnum)) "
        "from pg_class c join pg_attribute a on a.attrelid = c.oid "
        "where c.relnamespace = current_schema()::regnamespace and c.relkind in ('r', 'p') and "
        "a.attnum > 0 and not a.attisdropped group by c.relname"));
    for (const auto& r : righe)
        testi.insert(r.value(0).toString().toLower(), r.value(1).toString());
    return testi;
}

namespace {
const QString PREFISSO_CONTRASSEGNO = QStringLiteral("iva struttura ");
} // namespace

qint32 TDialettoPostgreSQL::ContrassegnoDatabase(TEsecutoreSQL& ex) const {
    const auto righe = ex.Seleziona(
        QStringLiteral("select obj_description(current_schema()::regnamespace, 'pg_namespace')"));
    const QString testo = righe.isEmpty() ? QString() : righe.first().value(0).toString();
    if (!testo.startsWith(PREFISSO_CONTRASSEGNO)) return 0;
    bool ok = false;
    const qint32 valore = testo.mid(PREFISSO_CONTRASSEGNO.size()).toInt(&ok);
    return ok ? valore : 0;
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
