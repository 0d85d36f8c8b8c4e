#include "database/LibDBDriverLibpq.h"

#include "database/LibDBDialetto.h"
#include "database/LibDBLibpq.h"
#include "database/LibDBTipi.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariant>

#include <utility>
#include <vector>

Q_DECLARE_OPAQUE_POINTER(PGconn*)
Q_DECLARE_OPAQUE_POINTER(PGresult*)

namespace {

// A time of day "hh:mm:ss[.ffffff]" with the milliseconds kept.
QTime Ora(QStringView testo) {
    const QTime t = QTime::fromString(testo.left(8).toString(), QStringLiteral("hh:mm:ss"));
    if (!t.isValid() || testo.size() <= 9 || testo[8] != u'.') return t;
    const QString frazione = (testo.mid(9).toString() + QStringLiteral("000")).left(3);
    return t.addMSecs(frazione.toInt());
}

// A moment as the server writes it in the ISO date style:
// "yyyy-mm-dd hh:mm:ss[.ffffff][+hh[:mm[:ss]]]"; with an offset it is that
// instant, without one a time with no zone (as a timestamp column is).
QDateTime Momento(const QString& testo) {
    const QDate giorno = QDate::fromString(testo.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!giorno.isValid() || testo.size() < 19) return QDateTime();
    QStringView resto = QStringView(testo).mid(11);
    qsizetype segno = -1;
    for (qsizetype i = 8; i < resto.size(); ++i)
        if (resto[i] == u'+' || resto[i] == u'-') {
            segno = i;
            break;
        }
    const QTime ora = Ora(segno < 0 ? resto : resto.left(segno));
    if (!ora.isValid()) return QDateTime();
    if (segno < 0) return QDateTime(giorno, ora);
    const QStringList parti = resto.mid(segno + 1).toString().split(u':');
    int secondi = parti.value(0).toInt() * 3600 + parti.value(1).toInt() * 60 + parti.value(2).toInt();
    if (resto[segno] == u'-') secondi = -secondi;
    return QDateTime(giorno, ora, Qt::OffsetFromUTC, secondi);
}

class TDriverLibpq;

class TRisultatoLibpq final : public QSqlResult {
public:
    explicit TRisultatoLibpq(const TDriverLibpq* driver);
    ~TRisultatoLibpq() override { Libera(); }

protected:
    QVariant data(int campo) override;
    bool isNull(int campo) override;
    bool reset(const QString& sql) override;
    bool fetch(int riga) override;
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(Righe() - 1); }
    int size() override { return isSelect() ? Righe() : -1; }
    int numRowsAffected() override;
    QSqlRecord record() const override;
    bool prepare(const QString& sql) override;
    bool exec() override;
    bool nextResult() override;
    void detachFromResultSet() override { Libera(); }
    QVariant handle() const override;

private:
    PGconn* Connessione() const;
    // Refuses, with its error, a statement sent while the window's thread
    // waits for an answer on the same connection.
    bool InAttesa();
    const PGresult* Corrente() const {
        return m_corrente < m_risultati.size() ? m_risultati[m_corrente] : nullptr;
    }
    int Righe() const;
    void Libera() noexcept;
    // Takes every result of what was sent; false with the first error.
    bool Raccogli(bool inviato);
    // Shows the result of that position; false when it is an error.
    bool Mostra(size_t posizione);
    QSqlError Errore(const PGresult* r) const;

    const Libpq::TFunzioni& m_pq;
    std::vector<PGresult*> m_risultati;
    size_t m_corrente = 0;
    QByteArray m_preparato;
    int m_segnaposti = 0;
};

// A statement sent while the window's thread waits for the answer of another
// on the same connection: refused, the exchange under way is left alone.
QSqlError ErroreInAttesa() {
    return QSqlError(QStringLiteral("Istruzione non eseguita"),
                     QStringLiteral("La connessione attende ancora la risposta del server a un'altra "
                                    "istruzione: riprovare al termine dell'operazione in corso."),
                     QSqlError::StatementError);
}

class TDriverLibpq final : public QSqlDriver {
public:
    TDriverLibpq() : m_pq(Libpq::Funzioni()) {}
    ~TDriverLibpq() override { close(); }

    bool hasFeature(DriverFeature f) const override {
        switch (f) {
        case Transactions:
        case QuerySize:
        case Unicode:
        case PreparedQueries:
        case PositionalPlaceholders:
        case MultipleResultSets:
        case FinishQuery:
            return true;
        default:
            return false;
        }
    }

    bool open(const QString& db, const QString& user, const QString& password, const QString& host, int port,
              const QString& connOpts) override {
        close();
        Libpq::TParametriApertura parametri(host, port, db, user, password);
        parametri.Metti("client_encoding", "UTF8");
        parametri.MettiOpzioni(connOpts);
        m_conn = m_pq.PQconnectdbParams(parametri.Chiavi(), parametri.Valori(), 0);
        if (!m_conn || m_pq.PQstatus(m_conn) != CONNECTION_OK) {
            const QString motivo =
                m_conn ? QString::fromUtf8(m_pq.PQerrorMessage(m_conn)).trimmed() : QStringLiteral("memoria");
            setLastError(
                QSqlError(QStringLiteral("Impossibile collegarsi"), motivo, QSqlError::ConnectionError));
            if (m_conn) m_pq.PQfinish(m_conn);
            m_conn = nullptr;
            setOpenError(true);
            return false;
        }
        // Strings are written with their backslashes doubled only where the
        // server still reads them as escapes.
        const char* conformi = m_pq.PQparameterStatus(m_conn, "standard_conforming_strings");
        m_barreRaddoppiate = conformi && qstrcmp(conformi, "off") == 0;
        // Moments are read in the ISO style; a server set otherwise is told
        // so for this session (one exchange, on such a server only).
        const char* stile = m_pq.PQparameterStatus(m_conn, "DateStyle");
        if (!stile || !QByteArray(stile).startsWith("ISO")) {
            PGresult* r = m_pq.PQexec(m_conn, "set datestyle to 'ISO'");
            const bool ok = r && m_pq.PQresultStatus(r) == PGRES_COMMAND_OK;
            if (r) m_pq.PQclear(r);
            if (!ok) {
                setLastError(QSqlError(QStringLiteral("Impossibile collegarsi"),
                                       QString::fromUtf8(m_pq.PQerrorMessage(m_conn)).trimmed(),
                                       QSqlError::ConnectionError));
                m_pq.PQfinish(m_conn);
                m_conn = nullptr;
                setOpenError(true);
                return false;
            }
        }
        setOpen(true);
        setOpenError(false);
        return true;
    }

    void close() override {
        if (m_conn) m_pq.PQfinish(m_conn);
        m_conn = nullptr;
        m_inviato = false;
        m_raccolte.clear();
        m_risposte.reset();
        setOpen(false);
        setOpenError(false);
    }

    // A connection the server ended, or whose network went, is no longer
    // open: the store opens it again.
    bool isOpen() const override { return m_conn && m_pq.PQstatus(m_conn) == CONNECTION_OK; }

    QSqlResult* createResult() const override { return new TRisultatoLibpq(this); }

    bool beginTransaction() override { return Esegui("begin"); }
    bool commitTransaction() override { return Esegui("commit"); }
    bool rollbackTransaction() override { return Esegui("rollback"); }

    QVariant handle() const override { return QVariant::fromValue(m_conn); }

    QString formatValue(const QSqlField& campo, bool trimStrings) const override {
        if (campo.isNull()) return QStringLiteral("NULL");
        switch (campo.metaType().id()) {
        case QMetaType::Bool:
            return campo.value().toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case QMetaType::QString: {
            QString testo = campo.value().toString();
            if (trimStrings) testo = testo.trimmed();
            testo.replace(u'\'', QStringLiteral("''"));
            if (m_barreRaddoppiate) testo.replace(u'\\', QStringLiteral("\\\\"));
            return u'\'' + testo + u'\'';
        }
        case QMetaType::QDateTime: {
            const QDateTime momento = campo.value().toDateTime();
            if (!momento.isValid()) return QStringLiteral("NULL");
            return u'\'' + momento.toString(Qt::ISODateWithMs) + u'\'';
        }
        case QMetaType::QByteArray:
            // The server's hex input of binary values.
            return (m_barreRaddoppiate ? QStringLiteral("'\\\\x") : QStringLiteral("'\\x")) +
                   QString::fromLatin1(campo.value().toByteArray().toHex()) + u'\'';
        default:
            return QSqlDriver::formatValue(campo, trimStrings);
        }
    }

    QString escapeIdentifier(const QString& identificatore, IdentifierType) const override {
        if (identificatore.startsWith(u'"') && identificatore.endsWith(u'"') && identificatore.size() > 1)
            return identificatore;
        return u'"' + QString(identificatore).replace(u'"', QStringLiteral("\"\"")) + u'"';
    }

    PGconn* Connessione() const { return m_conn; }
    const Libpq::TFunzioni& Pq() const { return m_pq; }

    // The next result of what was sent; on the window's thread it is waited
    // for with the windows repainting.
    PGresult* Prossimo() const { return Libpq::Risultato(m_pq, m_conn); }

    // Whether the window's thread waits for an answer on this connection:
    // whatever the windows run meanwhile may send nothing on it.
    bool InAttesa() const { return Libpq::RispostaInAttesa(m_conn); }

    bool Invia(const QString& sql) {
        if (!isOpen() || m_inviato || m_risposte || InAttesa()) return false;
        if (m_pq.PQsendQuery(m_conn, sql.toUtf8().constData()) != 1) return false;
        m_inviato = true;
        return true;
    }

    // Takes the answers of what was sent without waiting and keeps them, so
    // that the connection is free for the next statement; with attendi
    // false, only those already come (true when they all have).
    bool Svuota(bool attendi = true) const {
        if (!m_inviato) return true;
        for (;;) {
            if (!attendi) {
                if (m_pq.PQconsumeInput(m_conn) != 1)
                    attendi = true; // the failure is the next result
                else if (m_pq.PQisBusy(m_conn) == 1)
                    return false;
            }
            PGresult* r = Prossimo();
            if (!r) break;
            TRispostaInviata risposta;
            const ExecStatusType s = m_pq.PQresultStatus(r);
            risposta.Riuscita = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
            if (!risposta.Riuscita)
                risposta.Errore = QString::fromUtf8(m_pq.PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
            else if (m_pq.PQnfields(r) > 0)
                for (int i = 0, n = m_pq.PQntuples(r); i < n; ++i)
                    risposta.PrimaColonna << QByteArray(m_pq.PQgetvalue(r, i, 0), m_pq.PQgetlength(r, i, 0));
            m_pq.PQclear(r);
            m_raccolte.push_back(std::move(risposta));
        }
        m_inviato = false;
        m_risposte = std::exchange(m_raccolte, {});
        return true;
    }

    std::optional<std::vector<TRispostaInviata>> PrendiRisposte() {
        Svuota();
        return std::exchange(m_risposte, std::nullopt);
    }

private:
    bool Esegui(const char* sql) {
        if (!m_conn) return false;
        if (InAttesa()) {
            setLastError(ErroreInAttesa());
            return false;
        }
        Svuota();
        bool ok = m_pq.PQsendQuery(m_conn, sql) == 1;
        bool risultato = false;
        while (PGresult* r = ok ? Prossimo() : nullptr) {
            ok = ok && m_pq.PQresultStatus(r) == PGRES_COMMAND_OK;
            risultato = true;
            m_pq.PQclear(r);
        }
        ok = ok && risultato;
        if (!ok)
            setLastError(QSqlError(QStringLiteral("Transazione non riuscita"),
                                   QString::fromUtf8(m_pq.PQerrorMessage(m_conn)).trimmed(),
                                   QSqlError::TransactionError));
        return ok;
    }

    const Libpq::TFunzioni& m_pq;
    PGconn* m_conn = nullptr;
    bool m_barreRaddoppiate = false;
    mutable bool m_inviato = false;
    mutable std::vector<TRispostaInviata> m_raccolte; // answers taken while more are to come
    mutable std::optional<std::vector<TRispostaInviata>> m_risposte;
};

TRisultatoLibpq::TRisultatoLibpq(const TDriverLibpq* driver) : QSqlResult(driver), m_pq(driver->Pq()) {
}

bool TRisultatoLibpq::InAttesa() {
    const auto* d = static_cast<const TDriverLibpq*>(driver());
    if (!d || !d->InAttesa()) return false;
    setLastError(ErroreInAttesa());
    return true;
}

PGconn* TRisultatoLibpq::Connessione() const {
    const auto* d = static_cast<const TDriverLibpq*>(driver());
    if (!d) return nullptr;
    // What was sent without waiting is answered before anything else.
    d->Svuota();
    return d->Connessione();
}

int TRisultatoLibpq::Righe() const {
    const PGresult* r = Corrente();
    return r ? m_pq.PQntuples(r) : 0;
}

void TRisultatoLibpq::Libera() noexcept {
    for (PGresult* r : m_risultati)
        m_pq.PQclear(r);
    m_risultati.clear();
    m_corrente = 0;
}

QSqlError TRisultatoLibpq::Errore(const PGresult* r) const {
    QString testo;
    QString stato;
    if (r) {
        testo = QString::fromUtf8(m_pq.PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
        stato = QString::fromLatin1(m_pq.PQresultErrorField(r, PG_DIAG_SQLSTATE));
    }
    if (testo.isEmpty() && Connessione())
        testo = QString::fromUtf8(m_pq.PQerrorMessage(Connessione())).trimmed();
    return QSqlError(QStringLiteral("Istruzione non eseguita"), testo, QSqlError::StatementError, stato);
}

bool TRisultatoLibpq::Raccogli(bool inviato) {
    if (!inviato) {
        setLastError(Errore(nullptr));
        return false;
    }
    // Every result is taken, so that the connection is ready for the next
    // statement even after an error.
    const auto* d = static_cast<const TDriverLibpq*>(driver());
    while (PGresult* r = d->Prossimo())
        m_risultati.push_back(r);
    if (m_risultati.empty()) {
        setLastError(Errore(nullptr));
        return false;
    }
    // As with the Qt driver, a statement's failure is told when its result
    // is reached: the results before it are read first.
    return Mostra(0);
}

bool TRisultatoLibpq::Mostra(size_t posizione) {
    m_corrente = posizione;
    setAt(QSql::BeforeFirstRow);
    const PGresult* r = Corrente();
    if (!r) {
        setSelect(false);
        return false;
    }
    const ExecStatusType s = m_pq.PQresultStatus(r);
    if (s == PGRES_FATAL_ERROR || s == PGRES_BAD_RESPONSE || s == PGRES_NONFATAL_ERROR) {
        setLastError(Errore(r));
        Libera();
        setSelect(false);
        setActive(false);
        return false;
    }
    setSelect(s == PGRES_TUPLES_OK);
    setActive(true);
    return true;
}

bool TRisultatoLibpq::reset(const QString& sql) {
    Libera();
    setActive(false);
    if (InAttesa()) return false;
    PGconn* conn = Connessione();
    if (!conn) {
        setLastError(
            QSqlError(QStringLiteral("Connessione non aperta"), QString(), QSqlError::ConnectionError));
        return false;
    }
    return Raccogli(m_pq.PQsendQuery(conn, sql.toUtf8().constData()) == 1);
}

bool TRisultatoLibpq::prepare(const QString& sql) {
    Libera();
    setActive(false);
    m_segnaposti = 0;
    const QString numerato = TDialettoDB::SegnapostiNumerati(sql, m_segnaposti);
    if (numerato.isEmpty() && !sql.trimmed().isEmpty()) {
        setLastError(QSqlError(QStringLiteral("Segnaposti non validi"), sql, QSqlError::StatementError));
        return false;
    }
    m_preparato = numerato.toUtf8();
    return true;
}

namespace {

// A null of the value's own kind (a null text, a null byte string) binds as
// NULL, as with the Qt driver: a QVariant holding one is not null itself.
bool ValoreNullo(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray*>(v.constData())->isNull();
    default:
        return false;
    }
}

} // namespace

bool TRisultatoLibpq::exec() {
    Libera();
    setActive(false);
    if (InAttesa()) return false;
    PGconn* conn = Connessione();
    if (!conn) {
        setLastError(
            QSqlError(QStringLiteral("Connessione non aperta"), QString(), QSqlError::ConnectionError));
        return false;
    }
    const QVariantList valori = boundValues();
    if (valori.size() != m_segnaposti) {
        setLastError(
            QSqlError(QStringLiteral("Numero di valori errato"), QString(), QSqlError::StatementError));
        return false;
    }
    std::vector<QByteArray> testi(valori.size());
    std::vector<const char*> puntatori(valori.size(), nullptr);
    for (qsizetype i = 0; i < valori.size(); ++i) {
        const QVariant& v = valori[i];
        if (ValoreNullo(v)) continue;
        switch (v.typeId()) {
        case QMetaType::Bool:
            testi[i] = v.toBool() ? "true" : "false";
            break;
        case QMetaType::QDateTime:
            if (!v.toDateTime().isValid()) continue;
            testi[i] = v.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
            break;
        case QMetaType::QDate:
            // As the Qt driver writes it: an invalid date is no date.
            if (!v.toDate().isValid()) continue;
            testi[i] = v.toDate().toString(Qt::ISODate).toUtf8();
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            testi[i] = QByteArray::number(v.toDouble(), 'g', 17);
            break;
        case QMetaType::QByteArray:
            // The server's hex input of binary values, whole (a zero byte
            // included), as the Qt driver writes them: a text column keeps
            // that text.
            testi[i] = "\\x" + v.toByteArray().toHex();
            break;
        default:
            testi[i] = v.toString().toUtf8();
            break;
        }
        puntatori[i] = testi[i].constData();
    }
    // One exchange: the server parses, binds and runs the unnamed statement.
    return Raccogli(m_pq.PQsendQueryParams(conn, m_preparato.constData(), static_cast<int>(valori.size()),
                                           nullptr, puntatori.data(), nullptr, nullptr, 0) == 1);
}

bool TRisultatoLibpq::nextResult() {
    if (m_corrente + 1 >= m_risultati.size()) {
        Libera();
        setSelect(false);
        setAt(QSql::BeforeFirstRow);
        return false;
    }
    return Mostra(m_corrente + 1);
}

bool TRisultatoLibpq::fetch(int riga) {
    if (!isActive() || !isSelect() || riga < 0 || riga >= Righe()) return false;
    setAt(riga);
    return true;
}

bool TRisultatoLibpq::isNull(int campo) {
    const PGresult* r = Corrente();
    if (!r || at() < 0 || campo < 0 || campo >= m_pq.PQnfields(r)) return true;
    return m_pq.PQgetisnull(r, at(), campo) == 1;
}

QVariant TRisultatoLibpq::data(int campo) {
    const PGresult* r = Corrente();
    if (!r || at() < 0 || campo < 0 || campo >= m_pq.PQnfields(r)) return QVariant();
    const QMetaType tipo = Libpq::TipoQt(m_pq.PQftype(r, campo));
    if (m_pq.PQgetisnull(r, at(), campo)) return QVariant(tipo);
    const char* valore = m_pq.PQgetvalue(r, at(), campo);
    switch (tipo.id()) {
    case QMetaType::Bool:
        return QVariant(valore[0] == 't');
    case QMetaType::LongLong:
        return QVariant(QByteArray(valore).toLongLong());
    case QMetaType::Int:
        return QVariant(QByteArray(valore).toInt());
    case QMetaType::Double:
        return QVariant(QByteArray(valore).toDouble());
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(valore), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(Ora(QString::fromLatin1(valore)));
    case QMetaType::QDateTime:
        return QVariant(Momento(QString::fromLatin1(valore)));
    case QMetaType::QByteArray: {
        // The server writes binary values in hex ("\x00ff"), its output since version 9.
        const QByteArray testo(valore, m_pq.PQgetlength(r, at(), campo));
        return QVariant(testo.startsWith("\\x") ? QByteArray::fromHex(testo.mid(2)) : testo);
    }
    default:
        return QVariant(QString::fromUtf8(valore, m_pq.PQgetlength(r, at(), campo)));
    }
}

int TRisultatoLibpq::numRowsAffected() {
    const PGresult* r = Corrente();
    if (!r) return -1;
    bool ok = false;
    const int n = QByteArray(m_pq.PQcmdTuples(const_cast<PGresult*>(r))).toInt(&ok);
    return ok ? n : -1;
}

QSqlRecord TRisultatoLibpq::record() const {
    QSqlRecord record;
    const PGresult* r = Corrente();
    if (!r || !isActive() || !isSelect()) return record;
    const int colonne = m_pq.PQnfields(r);
    for (int c = 0; c < colonne; ++c)
        record.append(QSqlField(QString::fromUtf8(m_pq.PQfname(r, c)), Libpq::TipoQt(m_pq.PQftype(r, c))));
    return record;
}

QVariant TRisultatoLibpq::handle() const {
    return QVariant::fromValue(const_cast<PGresult*>(Corrente()));
}

} // namespace

QSqlDriver* CreaDriverLibpq() {
    return new TDriverLibpq;
}

QString NomeDriverLibpq() {
    // The client library first: a missing one is told here, not inside Qt.
    Libpq::Funzioni();
    static const QString nome = [] {
        class TCreatore final : public QSqlDriverCreatorBase {
        public:
            QSqlDriver* createObject() const override { return new TDriverLibpq; }
        };
        const QString n = QStringLiteral("IVA_LIBPQ");
        QSqlDatabase::registerSqlDriver(n, new TCreatore);
        return n;
    }();
    return nome;
}

bool InviaSenzaAttendere(const QSqlDatabase& db, const QString& sql) {
    auto* d = dynamic_cast<TDriverLibpq*>(db.driver());
    return d && d->Invia(sql);
}

bool RisposteArrivate(const QSqlDatabase& db) {
    const auto* d = dynamic_cast<const TDriverLibpq*>(db.driver());
    return !d || d->Svuota(false);
}

std::optional<std::vector<TRispostaInviata>> RisposteInviate(const QSqlDatabase& db) {
    auto* d = dynamic_cast<TDriverLibpq*>(db.driver());
    if (!d) return std::nullopt;
    return d->PrendiRisposte();
}

bool IsDriverLibpq(const QSqlDriver* driver) {
    return dynamic_cast<const TDriverLibpq*>(driver) != nullptr;
}
