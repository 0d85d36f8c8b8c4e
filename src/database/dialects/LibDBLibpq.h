#pragma once
// The PostgreSQL client library as the dialect calls it: opened on the first
// PostgreSQL connection, never at the program's start (see
// framework/LibLibreriaDinamica.h). The Qt driver QPSQL loads its own copy
// through its plugin; both are the same library of the process.

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QSqlDriver;

#include <libpq-fe.h>

namespace Libpq {

// The functions of libpq the dialect uses, with the types of its header.
struct TFunzioni {
    decltype(&::PQconnectdbParams) PQconnectdbParams = nullptr;
    decltype(&::PQpingParams) PQpingParams = nullptr;
    decltype(&::PQstatus) PQstatus = nullptr;
    decltype(&::PQconnectionNeedsPassword) PQconnectionNeedsPassword = nullptr;
    decltype(&::PQexecParams) PQexecParams = nullptr;
    decltype(&::PQresultStatus) PQresultStatus = nullptr;
    decltype(&::PQntuples) PQntuples = nullptr;
    decltype(&::PQclear) PQclear = nullptr;
    decltype(&::PQfinish) PQfinish = nullptr;
    decltype(&::PQlibVersion) PQlibVersion = nullptr;
    // Rows read straight from the connection (TDialettoPostgreSQL::CreaLettoreRighe).
    decltype(&::PQprepare) PQprepare = nullptr;
    decltype(&::PQdescribePrepared) PQdescribePrepared = nullptr;
    decltype(&::PQexecPrepared) PQexecPrepared = nullptr;
    decltype(&::PQexec) PQexec = nullptr;
    decltype(&::PQnfields) PQnfields = nullptr;
    decltype(&::PQftype) PQftype = nullptr;
    decltype(&::PQgetisnull) PQgetisnull = nullptr;
    decltype(&::PQgetvalue) PQgetvalue = nullptr;
    decltype(&::PQgetlength) PQgetlength = nullptr;
    decltype(&::PQresultErrorField) PQresultErrorField = nullptr;
    decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
    decltype(&::PQtransactionStatus) PQtransactionStatus = nullptr;
    decltype(&::PQsendQueryPrepared) PQsendQueryPrepared = nullptr;
    decltype(&::PQsetSingleRowMode) PQsetSingleRowMode = nullptr;
    decltype(&::PQgetResult) PQgetResult = nullptr;
    // The restore of a backup (LibDBBackupPostgreSQL): statements waited on
    // without blocking the window, rows carried by COPY.
    decltype(&::PQsendQuery) PQsendQuery = nullptr;
    decltype(&::PQconsumeInput) PQconsumeInput = nullptr;
    decltype(&::PQisBusy) PQisBusy = nullptr;
    decltype(&::PQsocket) PQsocket = nullptr;
    decltype(&::PQputCopyData) PQputCopyData = nullptr;
    decltype(&::PQputCopyEnd) PQputCopyEnd = nullptr;
    // The columns of a result and the server's version, read from what the
    // connection already holds (TDialettoPostgreSQL::RecordRisultato,
    // VersioneServer, SPID): no exchange with the server.
    decltype(&::PQfname) PQfname = nullptr;
    decltype(&::PQserverVersion) PQserverVersion = nullptr;
    decltype(&::PQbackendPID) PQbackendPID = nullptr;
    // Pipeline mode, since version 14 only: a transaction's statements sent
    // together with their values bound (TDialettoPostgreSQL::
    // EseguiTransazioneLegata) and a reader's first run with its prepare and
    // description. A client library older than 14 lacks them:
    // PQenterPipelineMode is then nullptr and both go the driver's way.
    decltype(&::PQenterPipelineMode) PQenterPipelineMode = nullptr;
    decltype(&::PQexitPipelineMode) PQexitPipelineMode = nullptr;
    decltype(&::PQpipelineSync) PQpipelineSync = nullptr;
    decltype(&::PQsendPrepare) PQsendPrepare = nullptr;
    decltype(&::PQsendQueryParams) PQsendQueryParams = nullptr;
    decltype(&::PQsendDescribePrepared) PQsendDescribePrepared = nullptr;
    decltype(&::PQnparams) PQnparams = nullptr;
    decltype(&::PQparamtype) PQparamtype = nullptr;
    // The lock store's own connection (LibDBDriverLibpq), opened with the
    // startup exchange alone: what the server told of its settings then, and
    // the rows a statement touched.
    decltype(&::PQparameterStatus) PQparameterStatus = nullptr;
    decltype(&::PQcmdTuples) PQcmdTuples = nullptr;
    decltype(&::PQsetNoticeProcessor) PQsetNoticeProcessor = nullptr;
    // An open whose startup exchange is waited on a step at a time (ApriAPassi).
    decltype(&::PQconnectStartParams) PQconnectStartParams = nullptr;
    decltype(&::PQconnectPoll) PQconnectPoll = nullptr;
};

// The table, loading the library on the first call; throws EErroreDB with
// the reason when the library cannot be loaded.
const TFunzioni& Funzioni();

// The table when the library is already loaded, else nullptr: for the
// places that only make sense on a connection already open.
const TFunzioni* SeCaricata();

// For the tests: the file name of the library from the next load on
// (the program's is "libpq.so.5").
void ImpostaFileLibreria(const QByteArray& file);

// The server's notices and warnings of the connection go to the program's
// log (AnnotaNelLog), never to the program's error output, where the client
// library would print them.
void AvvisiNelLog(PGconn* connessione);

// Opens a connection with the keywords and values given (both ending with
// nullptr) without blocking for the whole startup exchange: the server is
// waited on a tenth of a second at a time, and continua is called after each
// step (it may keep a window alive, or ask its user). continua returning
// false gives the open up: nullptr. Otherwise the connection, whose PQstatus
// tells whether it opened; nullptr only when the library could not make one.
// The open itself has no bound: continua gives one.
PGconn* ApriAPassi(const char* const* chiavi, const char* const* valori,
                   const std::function<bool()>& continua);

// The keywords and values of an open from a connection's settings, each
// value a parameter of its own (nothing quoted into a connection string).
// Empty settings are left out; a later keyword replaces an earlier one, so
// that an option of the list "chiave=valore;..." wins over a setting.
class TParametriApertura {
public:
    TParametriApertura(const QString& host, int porta, const QString& database, const QString& utente,
                       const QString& password);
    void Metti(const QByteArray& chiave, const QByteArray& valore);
    void MettiOpzioni(const QString& opzioni);
    // Both lists end with nullptr; valid until the next Metti.
    const char* const* Chiavi();
    const char* const* Valori();

private:
    void Componi();
    std::vector<std::pair<QByteArray, QByteArray>> m_parametri;
    std::vector<const char*> m_chiavi, m_valori;
    bool m_composti = false;
};

// Waits, on the window's thread, until the answer to what was sent on conn
// can be taken (PQgetResult no longer blocks), or the connection failed
// (PQgetResult then tells it). Between short looks at the connection the
// windows repaint (FinestreInAttesa), so that a wait of seconds on a silent
// server is not taken for a frozen program; the watch of a silent server
// sees the window waiting as before (AttesaServer). Anywhere else it returns
// at once: PQgetResult waits as the client library does.
void AttendiRisposta(const TFunzioni& pq, PGconn* conn);

// PQgetResult after AttendiRisposta.
PGresult* Risultato(const TFunzioni& pq, PGconn* conn);

// The answer to what was just sent (inviato: the send succeeded), as PQexec
// gives it: its last result, or the first that opens a copy; each waited for
// as Risultato does. nullptr when nothing could be sent.
PGresult* RisultatoInviato(const TFunzioni& pq, PGconn* conn, bool inviato);

// Whether the window's thread waits in AttendiRisposta for an answer on
// conn: nothing may be sent on it meanwhile, since the server would take it
// for part of the exchange under way.
bool RispostaInAttesa(const PGconn* conn);

// The client library's connection under a Qt driver; nullptr when the driver
// is gone or closed (it closes itself when it finds the server gone) or is
// not the PostgreSQL one.
PGconn* ConnessioneDelDriver(const QSqlDriver* driver);

// The value kind of a column of the server's type number, as the Qt driver
// gives its values: the one table of the program's connections, so that a
// value read through the lock store's connection and through the session's
// is the same.
QMetaType TipoQt(Oid tipo);

// While it lives, what libpq writes on the connection is held by the system
// and leaves together when Invia is called (or at its end). libpq sends each
// synchronisation of a pipeline as soon as it is made: a message of several
// statements, each synchronised on its own, would leave in as many packets,
// and a server quick enough answers the first before the last has left.
// Invia comes before the first answer is waited on. Nothing changes on a
// connection that is not TCP, or on a system without the option.
class TInvioUnico {
public:
    TInvioUnico(const TFunzioni& pq, PGconn* conn);
    ~TInvioUnico() { Invia(); }
    TInvioUnico(const TInvioUnico&) = delete;
    TInvioUnico& operator=(const TInvioUnico&) = delete;
    void Invia();

private:
    int m_socket = -1;
};

} // namespace Libpq
