#include "database/LibDBLibpq.h"

#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBTipi.h"
#include "framework/LibFinestreInAttesa.h"
#include "framework/LibLibreriaDinamica.h"
#include "framework/LibLogProgramma.h"

#include <QList>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QVariant>

#include <cerrno>
#include <chrono>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace Libpq {

namespace {

TLibreriaDinamica& Libreria() {
    static TLibreriaDinamica libreria(QStringLiteral("del client PostgreSQL"),
                                      QByteArrayLiteral("libpq.so.5"));
    return libreria;
}

TFunzioni& Tabella() {
    static TFunzioni tabella;
    return tabella;
}

// The connections whose answer the window's thread waits for (that thread only).
QList<const PGconn*>& Attese() {
    static QList<const PGconn*> attese;
    return attese;
}

// A look at the connection: short enough for the windows to follow a drag,
// long enough that an answer that comes at once is taken without them.
constexpr int FETTA_MS = 40;

} // namespace

const TFunzioni& Funzioni() {
    TFunzioni& t = Tabella();
    const QString errore = Libreria().Carica([&t](TLibreriaDinamica& l) {
        l.Risolvi(t.PQconnectdbParams, "PQconnectdbParams");
        l.Risolvi(t.PQpingParams, "PQpingParams");
        l.Risolvi(t.PQstatus, "PQstatus");
        l.Risolvi(t.PQconnectionNeedsPassword, "PQconnectionNeedsPassword");
        l.Risolvi(t.PQexecParams, "PQexecParams");
        l.Risolvi(t.PQresultStatus, "PQresultStatus");
        l.Risolvi(t.PQntuples, "PQntuples");
        l.Risolvi(t.PQclear, "PQclear");
        l.Risolvi(t.PQfinish, "PQfinish");
        l.Risolvi(t.PQlibVersion, "PQlibVersion");
        l.Risolvi(t.PQprepare, "PQprepare");
        l.Risolvi(t.PQdescribePrepared, "PQdescribePrepared");
        l.Risolvi(t.PQexecPrepared, "PQexecPrepared");
        l.Risolvi(t.PQexec, "PQexec");
        l.Risolvi(t.PQnfields, "PQnfields");
        l.Risolvi(t.PQftype, "PQftype");
        l.Risolvi(t.PQgetisnull, "PQgetisnull");
        l.Risolvi(t.PQgetvalue, "PQgetvalue");
        l.Risolvi(t.PQgetlength, "PQgetlength");
        l.Risolvi(t.PQresultErrorField, "PQresultErrorField");
        l.Risolvi(t.PQerrorMessage, "PQerrorMessage");
        l.Risolvi(t.PQtransactionStatus, "PQtransactionStatus");
        l.Risolvi(t.PQsendQueryPrepared, "PQsendQueryPrepared");
        l.Risolvi(t.PQsetSingleRowMode, "PQsetSingleRowMode");
        l.Risolvi(t.PQgetResult, "PQgetResult");
        l.Risolvi(t.PQsendQuery, "PQsendQuery");
        l.Risolvi(t.PQconsumeInput, "PQconsumeInput");
        l.Risolvi(t.PQisBusy, "PQisBusy");
        l.Risolvi(t.PQsocket, "PQsocket");
        l.Risolvi(t.PQputCopyData, "PQputCopyData");
        l.Risolvi(t.PQputCopyEnd, "PQputCopyEnd");
        l.Risolvi(t.PQfname, "PQfname");
        l.Risolvi(t.PQserverVersion, "PQserverVersion");
        l.Risolvi(t.PQbackendPID, "PQbackendPID");
        // Since version 14 only, all of them or none used.
        l.RisolviSePresente(t.PQenterPipelineMode, "PQenterPipelineMode");
        l.RisolviSePresente(t.PQexitPipelineMode, "PQexitPipelineMode");
        l.RisolviSePresente(t.PQpipelineSync, "PQpipelineSync");
        l.RisolviSePresente(t.PQsendPrepare, "PQsendPrepare");
        l.RisolviSePresente(t.PQsendQueryParams, "PQsendQueryParams");
        l.RisolviSePresente(t.PQsendDescribePrepared, "PQsendDescribePrepared");
        l.RisolviSePresente(t.PQnparams, "PQnparams");
        l.RisolviSePresente(t.PQparamtype, "PQparamtype");
        if (!t.PQexitPipelineMode || !t.PQpipelineSync || !t.PQsendPrepare || !t.PQsendQueryParams ||
            !t.PQsendDescribePrepared || !t.PQnparams || !t.PQparamtype)
            t.PQenterPipelineMode = nullptr;
        l.Risolvi(t.PQparameterStatus, "PQparameterStatus");
        l.Risolvi(t.PQcmdTuples, "PQcmdTuples");
        l.Risolvi(t.PQsetNoticeProcessor, "PQsetNoticeProcessor");
        l.Risolvi(t.PQconnectStartParams, "PQconnectStartParams");
        l.Risolvi(t.PQconnectPoll, "PQconnectPoll");
    });
    if (!errore.isEmpty()) throw EErroreDB(errore);
    return t;
}

void AvvisiNelLog(PGconn* connessione) {
    if (!connessione) return;
    Funzioni().PQsetNoticeProcessor(
        connessione,
        [](void*, const char* messaggio) {
            AnnotaNelLog(QStringLiteral("Server PostgreSQL: ") + QString::fromUtf8(messaggio).simplified());
        },
        nullptr);
}

const TFunzioni* SeCaricata() {
    return Libreria().Caricata() ? &Tabella() : nullptr;
}

void ImpostaFileLibreria(const QByteArray& file) {
    Libreria().ImpostaFile(file);
}

PGconn* ApriAPassi(const char* const* chiavi, const char* const* valori,
                   const std::function<bool()>& continua) {
    const TFunzioni& pq = Funzioni();
    PGconn* conn = pq.PQconnectStartParams(chiavi, valori, 0);
    if (!conn || pq.PQstatus(conn) == CONNECTION_BAD) return conn;
    // As libpq's own wait does: the first step is a write (the connection
    // to the server's address is under way).
    PostgresPollingStatusType stato = PGRES_POLLING_WRITING;
    for (;;) {
        if (stato == PGRES_POLLING_OK || stato == PGRES_POLLING_FAILED) return conn;
        // The socket may change between steps (another of the server's addresses).
        pollfd p{pq.PQsocket(conn), short(stato == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (p.fd < 0) return conn;
        if (::poll(&p, 1, 100) != 0) {
            stato = pq.PQconnectPoll(conn);
            continue;
        }
        if (!continua()) {
            pq.PQfinish(conn);
            return nullptr;
        }
    }
}

PGconn* ConnessioneDelDriver(const QSqlDriver* driver) {
    if (!driver || !driver->isOpen()) return nullptr;
    const QVariant v = driver->handle();
    // The driver names the handle's type after libpq's struct: "PGconn*" in
    // some versions of Qt, "pg_conn*" in others.
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(v.data());
}

void AttendiRisposta(const TFunzioni& pq, PGconn* conn) {
    if (!conn || !pq.PQisBusy || !pq.PQconsumeInput || pq.PQisBusy(conn) != 1) return;
    const int socket = pq.PQsocket(conn);
    if (socket < 0) return;
    // An answer that comes within a look is taken with nothing else run.
    pollfd primo{socket, POLLIN, 0};
    if (::poll(&primo, 1, FETTA_MS) != 0 || !FinestreInAttesa::Consentita()) return;
    Attese().append(conn);
    AttesaServer::SospendiBattito(true);
    FinestreInAttesa::TDurante finestre;
    const auto fine = qScopeGuard([conn] {
        AttesaServer::SospendiBattito(false);
        Attese().removeOne(conn);
    });
    // The windows repaint once a look, not at each piece of a long answer.
    using TOrologio = std::chrono::steady_clock;
    TOrologio::time_point ultima{};
    for (;;) {
        if (TOrologio::now() - ultima >= std::chrono::milliseconds(FETTA_MS)) {
            finestre.Ridisegna();
            ultima = TOrologio::now();
        }
        pollfd f{socket, POLLIN, 0};
        const int pronto = ::poll(&f, 1, FETTA_MS);
        if (pronto < 0 && errno != EINTR) return;
        // A socket the watch shut, or the server's end, is a failure
        // PQgetResult tells.
        if (pronto > 0 && (pq.PQconsumeInput(conn) != 1 || pq.PQisBusy(conn) != 1)) return;
    }
}

PGresult* Risultato(const TFunzioni& pq, PGconn* conn) {
    AttendiRisposta(pq, conn);
    return pq.PQgetResult(conn);
}

PGresult* RisultatoInviato(const TFunzioni& pq, PGconn* conn, bool inviato) {
    if (!inviato) return nullptr;
    PGresult* ultimo = nullptr;
    while (PGresult* r = Risultato(pq, conn)) {
        if (ultimo) pq.PQclear(ultimo);
        ultimo = r;
        const ExecStatusType stato = pq.PQresultStatus(r);
        // A copy's results go on until the copy ends: the caller goes on with it.
        if (stato == PGRES_COPY_IN || stato == PGRES_COPY_OUT || stato == PGRES_COPY_BOTH) break;
    }
    return ultimo;
}

bool RispostaInAttesa(const PGconn* conn) {
    return conn && Attese().contains(conn);
}

TInvioUnico::TInvioUnico(const TFunzioni& pq, PGconn* conn) {
#ifdef TCP_CORK
    const int socket = conn && pq.PQsocket ? pq.PQsocket(conn) : -1;
    const int uno = 1;
    // A local socket refuses the option: its writes go as they come.
    if (socket >= 0 && ::setsockopt(socket, IPPROTO_TCP, TCP_CORK, &uno, sizeof uno) == 0) m_socket = socket;
#else
    (void)pq;
    (void)conn;
#endif
}

void TInvioUnico::Invia() {
#ifdef TCP_CORK
    if (m_socket < 0) return;
    const int zero = 0;
    ::setsockopt(m_socket, IPPROTO_TCP, TCP_CORK, &zero, sizeof zero);
    m_socket = -1;
#endif
}

QMetaType TipoQt(Oid tipo) {
    switch (tipo) {
    case 16: // boolean
        return QMetaType(QMetaType::Bool);
    case 20: // bigint
        return QMetaType(QMetaType::LongLong);
    case 21:   // smallint
    case 23:   // integer
    case 24:   // regproc
    case 28:   // xid
    case 29:   // cid
    case 2278: // void
        return QMetaType(QMetaType::Int);
    case 700:  // real
    case 701:  // double precision
    case 1700: // numeric
        return QMetaType(QMetaType::Double);
    case 702:  // abstime, gone from servers since version 12
    case 703:  // reltime, likewise
    case 1082: // date
        return QMetaType(QMetaType::QDate);
    case 1083: // time
    case 1266: // time with time zone
        return QMetaType(QMetaType::QTime);
    case 1114: // timestamp
    case 1184: // timestamp with time zone
        return QMetaType(QMetaType::QDateTime);
    case 17: // bytea
        return QMetaType(QMetaType::QByteArray);
    default: // oid (26) among the others, as the Qt driver gives it
        return QMetaType(QMetaType::QString);
    }
}

TParametriApertura::TParametriApertura(const QString& host, int porta, const QString& database,
                                       const QString& utente, const QString& password) {
    if (!host.isEmpty()) Metti("host", host.toUtf8());
    if (porta > 0) Metti("port", QByteArray::number(porta));
    if (!database.isEmpty()) Metti("dbname", database.toUtf8());
    if (!utente.isEmpty()) Metti("user", utente.toUtf8());
    if (!password.isEmpty()) Metti("password", password.toUtf8());
}

void TParametriApertura::Metti(const QByteArray& chiave, const QByteArray& valore) {
    m_composti = false;
    for (auto& p : m_parametri)
        if (p.first == chiave) {
            p.second = valore;
            return;
        }
    m_parametri.emplace_back(chiave, valore);
}

void TParametriApertura::MettiOpzioni(const QString& opzioni) {
    for (const QString& opzione : opzioni.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype uguale = opzione.indexOf(u'=');
        if (uguale > 0)
            Metti(opzione.left(uguale).trimmed().toUtf8(), opzione.mid(uguale + 1).trimmed().toUtf8());
    }
}

void TParametriApertura::Componi() {
    if (m_composti) return;
    m_composti = true;
    m_chiavi.clear();
    m_valori.clear();
    for (const auto& [k, v] : m_parametri) {
        m_chiavi.push_back(k.constData());
        m_valori.push_back(v.constData());
    }
    m_chiavi.push_back(nullptr);
    m_valori.push_back(nullptr);
}

const char* const* TParametriApertura::Chiavi() {
    Componi();
    return m_chiavi.data();
}

const char* const* TParametriApertura::Valori() {
    Componi();
    return m_valori.data();
}

} // namespace Libpq
