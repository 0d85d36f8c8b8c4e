#include "database/LibDBLibpq.h"

#include "database/LibDBTipi.h"
#include "framework/LibLibreriaDinamica.h"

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
        l.Risolvi(t.PQenterPipelineMode, "PQenterPipelineMode");
        l.Risolvi(t.PQexitPipelineMode, "PQexitPipelineMode");
        l.Risolvi(t.PQpipelineSync, "PQpipelineSync");
        l.Risolvi(t.PQsendPrepare, "PQsendPrepare");
        l.Risolvi(t.PQsendDescribePrepared, "PQsendDescribePrepared");
        l.Risolvi(t.PQsendQueryParams, "PQsendQueryParams");
    });
    if (!errore.isEmpty()) throw EErroreDB(errore);
    return t;
}

const TFunzioni* SeCaricata() {
    return Libreria().Caricata() ? &Tabella() : nullptr;
}

void ImpostaFileLibreria(const QByteArray& file) {
    Libreria().ImpostaFile(file);
}

} // namespace Libpq
