/*
 * Runs statements on a caller's database connection by one of two routes and returns the rows as
 * lists of values. The route is chosen per call, from whether the driver exposes a libpq
 * connection and, for selects, whether values are bound. Both routes read their result to the end
 * before returning and turn a failure into an EErroreDB. A batch can instead be pipelined, which
 * needs its answers counted back before the connection serves anything else.
 */
#include "database/LibDBEsecutoreDiretto.h"

#include "database/LibDBLibpq.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <vector>

namespace {

EErroreDB ErroreDriver(const QSqlQuery& q) {
    QString testo = q.lastError().databaseText().trimmed();
    if (testo.isEmpty()) testo = q.lastError().text().trimmed();
    return EErroreDB(testo, edGenerico, q.lastError().nativeErrorCode());
}

// What the server answered to a failed statement, or why nothing came.
QString ErroreLibreria(const Libpq::TFunzioni& pq, PGconn* conn, const PGresult* r) {
    // The server's primary message comes without severity or detail; with no result, only the
    // connection's own message can tell the cause.
    const char* primario = r ? pq.PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const QString errore = QString::fromUtf8(primario ? primario : pq.PQerrorMessage(conn)).trimmed();
    return errore.isEmpty() ? QStringLiteral("Errore sulla seconda connessione") : errore;
}

} // namespace

void TEsecutoreDiretto::Esegui(const QString& sql, const QVariantList& parametri) {
    if (Libpq::ConnessioneDelDriver(m_db.driver()))
        Libreria(sql, parametri);
    else
        Driver(sql, parametri);
}

QList<QVariantList> TEsecutoreDiretto::Seleziona(const QString& sql, const QVariantList& parametri) {
    if (!parametri.isEmpty() && Libpq::ConnessioneDelDriver(m_db.driver())) return Libreria(sql, parametri);
    return Driver(sql, parametri);
}

QList<QVariantList> TEsecutoreDiretto::Driver(const QString& sql, const QVariantList& parametri) {
    QSqlQuery q(m_db);
    // Must precede the execution; the rows are read once, in order, so none need caching for going
    // back.
    q.setForwardOnly(true);
    if (parametri.isEmpty()) {
        if (!q.exec(sql)) throw ErroreDriver(q);
    } else {
        if (!q.prepare(sql)) throw ErroreDriver(q);
        for (qsizetype i = 0; i < parametri.size(); ++i)
            q.bindValue(int(i), parametri.at(i));
        if (!q.exec()) throw ErroreDriver(q);
    }
    QList<QVariantList> righe;
    const int colonne = q.record().count();
    while (q.next()) {
        QVariantList r;
        for (int i = 0; i < colonne; ++i)
            r << q.value(i);
        righe << r;
    }
    return righe;
}

QList<QVariantList> TEsecutoreDiretto::Libreria(const QString& sql, const QVariantList& parametri) {
    const Libpq::TFunzioni* pq = Libpq::SeCaricata();
    PGconn* conn = Libpq::ConnessioneDelDriver(m_db.driver());
    if (!pq || !conn) throw EErroreDB(QStringLiteral("Seconda connessione non disponibile"));
    PGresult* r = nullptr;
    if (parametri.isEmpty()) {
        r = pq->PQexec(conn, sql.toUtf8().constData());
    } else {
        int segnaposti = 0;
        const QString testo = TDialettoDB::SegnapostiNumerati(sql, segnaposti);
        // With "a = ? and b = ?" the text gets $1 and $2 and segnaposti is 2, so three values
        // throw here, before anything is sent.
        if (testo.isEmpty() || segnaposti != parametri.size())
            throw EErroreDB(QStringLiteral("Istruzione non eseguibile sulla seconda connessione"));
        std::vector<QByteArray> valori;
        std::vector<const char*> puntatori;
        valori.reserve(size_t(parametri.size()));
        for (const QVariant& v : parametri)
            valori.push_back(v.toString().toUtf8());
        for (const QByteArray& v : valori)
            puntatori.push_back(v.constData());
        // The pointers borrow the bytes held in valori, which must stay unchanged until this call
        // returns. No types are given, so the server infers them, and the final 0 asks for text
        // results.
        r = pq->PQexecParams(conn, testo.toUtf8().constData(), int(puntatori.size()), nullptr,
                             puntatori.data(), nullptr, nullptr, 0);
    }
    const ExecStatusType stato = r ? pq->PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (stato != PGRES_TUPLES_OK && stato != PGRES_COMMAND_OK) {
        // The message is copied before PQclear, which frees the memory it is read from.
        const QString errore = ErroreLibreria(*pq, conn, r);
        if (r) pq->PQclear(r);
        throw EErroreDB(errore);
    }
    // A command that returns no rows has zero tuples, so the list stays empty.
    QList<QVariantList> righe;
    for (int i = 0; i < pq->PQntuples(r); ++i) {
        QVariantList riga;
        for (int c = 0; c < pq->PQnfields(r); ++c)
            riga << (pq->PQgetisnull(r, i, c) ? QVariant()
                                              : QVariant(QString::fromUtf8(pq->PQgetvalue(r, i, c))));
        righe << riga;
    }
    pq->PQclear(r);
    return righe;
}

void TEsecutoreDiretto::OgnunaDaSola(const QStringList& istruzioni) {
    const Libpq::TFunzioni* pq = Libpq::SeCaricata();
    PGconn* conn = Libpq::ConnessioneDelDriver(m_db.driver());
    // Entering the pipeline is tested last because it changes the connection's state; in the
    // fallback a failure throws before the next statement goes out.
    if (!pq || !pq->PQenterPipelineMode || !conn || istruzioni.size() < 2 || !pq->PQenterPipelineMode(conn)) {
        for (const QString& istruzione : istruzioni)
            Esegui(istruzione);
        return;
    }
    QString errore;
    int sincronie = 0;
    Libpq::TInvioUnico invio(*pq, conn);
    for (const QString& istruzione : istruzioni) {
        // A failure makes the server skip everything up to the next sync, so a sync after each
        // statement confines it: if the second of three fails, the first and third still take
        // effect.
        if (pq->PQsendQueryParams(conn, istruzione.toUtf8().constData(), 0, nullptr, nullptr, nullptr,
                                  nullptr, 0) != 1 ||
            pq->PQpipelineSync(conn) != 1) {
            errore = ErroreLibreria(*pq, conn, nullptr);
            break;
        }
        ++sincronie;
    }
    invio.Invia();
    // Every answer up to the last synchronisation sent: the connection
    // leaves the pipeline with nothing pending.
    bool persa = false;
    // Two good statements answer result, null, sync, result, null, sync, taking sincronie from 2
    // to 0; a null alone therefore does not end the reading.
    while (sincronie > 0 && !persa) {
        PGresult* r = pq->PQgetResult(conn);
        if (!r) {
            // The end of one statement's answers; a connection ended gives no more.
            persa = pq->PQstatus(conn) != CONNECTION_OK;
            if (persa && errore.isEmpty()) errore = ErroreLibreria(*pq, conn, nullptr);
            continue;
        }
        const ExecStatusType stato = pq->PQresultStatus(r);
        if (stato == PGRES_PIPELINE_SYNC)
            --sincronie;
        else if (stato != PGRES_COMMAND_OK && stato != PGRES_TUPLES_OK && errore.isEmpty())
            errore = ErroreLibreria(*pq, conn, r);
        pq->PQclear(r);
    }
    if (!persa) pq->PQexitPipelineMode(conn);
    // Thrown only after leaving the pipeline, since PQexec is refused while the connection is in
    // that mode.
    if (!errore.isEmpty()) throw EErroreDB(errore);
}
