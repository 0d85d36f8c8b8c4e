// Rows given by columns: one insert of arrays, or the copy protocol, the
// values written as the server reads them in text.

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
    PGresult* inizio = Libpq::RisultatoInviato(*pq, conn, pq->PQsendQuery(conn, comando.constData()) == 1);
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
        while (PGresult* r = Libpq::Risultato(*pq, conn)) {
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
        while (PGresult* r = Libpq::Risultato(*pq, conn))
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
