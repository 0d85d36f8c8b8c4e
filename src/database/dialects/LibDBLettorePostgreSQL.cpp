// The rows of a select read straight from the session's libpq connection,
// prepared once and read without the Qt driver's copies; the kinds it leaves
// to the driver (times, byte strings) go the driver's way.
#include "database/LibDBLibpq.h"
#include "database/LibDBPostgreSQL.h"
#include "database/LibDBRifiutiServer.h"
#include "database/LibDBTipi.h"

#include <QDate>
#include <QPointer>
#include <QSqlDriver>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {
const QString SQLSTATE_LOCK_NON_DISPONIBILE = QStringLiteral("55P03");
} // namespace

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

// Statements of readers gone, still prepared on their connection: freed in
// the message of the next first run on that connection, not by an exchange of
// their own each (a change of schema lets a dozen go at once). A connection
// closed meanwhile took them with it; one opened later at the same address
// is told to free names it never had, which it refuses harmlessly (the
// names are the process's own, never given twice).
class TDaLiberare {
public:
    static void Aggiungi(PGconn* conn, QByteArray nome) {
        std::lock_guard<std::mutex> l(Mutex());
        Nomi()[conn].push_back(std::move(nome));
    }
    static std::vector<QByteArray> Prendi(PGconn* conn) {
        std::lock_guard<std::mutex> l(Mutex());
        auto it = Nomi().find(conn);
        if (it == Nomi().end()) return {};
        std::vector<QByteArray> nomi = std::move(it->second);
        Nomi().erase(it);
        return nomi;
    }

private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::unordered_map<PGconn*, std::vector<QByteArray>>& Nomi() {
        static std::unordered_map<PGconn*, std::vector<QByteArray>> n;
        return n;
    }
};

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

    bool Disponibile(const QVariantList& valori) const override {
        if (m_perDriver || valori.size() != m_segnaposti || !Vivo() ||
            m_pq.PQstatus(m_conn) != CONNECTION_OK || m_pq.PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            return false;
        QByteArray testo;
        bool nullo = false;
        return std::all_of(valori.cbegin(), valori.cend(),
                           [&](const QVariant& v) { return TestoParametro(v, testo, nullo); });
    }

    bool PerDriver() const override { return m_perDriver; }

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
        // from the connection one at a time than held twice. Its first run
        // comes whole with its prepare, in one exchange: the result is held
        // once, as the rows taken one at a time would be before they are
        // handed on.
        const bool perRiga = testi.empty();
        PGresult* eseguito = nullptr;
        if (!m_preparato) {
            if (!Prepara(static_cast<int>(testi.size()), puntatori.data(), lunghezze.data(), eseguito))
                return;
            return Righe(TRisultato(m_pq, eseguito), riga);
        }
        if (perRiga) return LeggiPerRiga(riga);
        const bool inviato =
            m_pq.PQsendQueryPrepared(m_conn, m_nome.constData(), static_cast<int>(testi.size()),
                                     puntatori.data(), lunghezze.data(), nullptr, 0) == 1;
        Righe(TRisultato(m_pq, Libpq::RisultatoInviato(m_pq, m_conn, inviato)), riga);
    }

public:
    // One run among those of a message: the statement, with its prepare and
    // description when not yet prepared, and its execution with n values
    // (none when n < 0).
    struct TCorsa {
        TLettoreRighePostgreSQL* L = nullptr;
        int N = -1;
        const char* const* Valori = nullptr;
        const int* Lunghezze = nullptr;
        // The execution's result, rows or failure (null when it did not run).
        PGresult* Risultato = nullptr;
        bool Nuova = false;
        bool Preparata = false;
        bool Descritta = false;
        std::vector<TTipoLetto> Tipi;
    };

    // Sends the runs of one connection in one message, each closed by its
    // own sync so that a failure stops no other, with the statements of
    // readers gone freed after them, and reads every result. A new statement
    // that could not be prepared (the driver then tells why), or has a column
    // of a kind left to the driver, leaves its reader to the driver and its
    // run without result. Throws EErroreDB when the connection fails on the
    // way; the results are then freed.
    static void InUnMessaggio(const Libpq::TFunzioni& pq, PGconn* conn, std::vector<TCorsa>& corse) {
        std::vector<QByteArray> liberare = TDaLiberare::Prendi(conn);
        if (!pq.PQenterPipelineMode || !pq.PQenterPipelineMode(conn)) {
            for (QByteArray& nome : liberare)
                TDaLiberare::Aggiungi(conn, std::move(nome));
            for (TCorsa& c : corse)
                if (!c.L->m_preparato) c.L->m_perDriver = true;
            return;
        }
        Libpq::TInvioUnico invio(pq, conn);
        enum TTipo { pPrepara, pDescrivi, pEsegui, pLibera, pSync };
        struct TPasso {
            TTipo Tipo;
            size_t Corsa;
        };
        std::vector<TPasso> passi;
        bool inviato = true;
        for (size_t i = 0; inviato && i < corse.size(); ++i) {
            TCorsa& c = corse[i];
            const QByteArray& nome = c.L->m_nome;
            c.Nuova = !c.L->m_preparato;
            if (c.Nuova) {
                inviato = pq.PQsendPrepare(conn, nome.constData(), c.L->m_testo.constData(), 0, nullptr) == 1;
                if (inviato) passi.push_back({pPrepara, i});
                inviato = inviato && pq.PQsendDescribePrepared(conn, nome.constData()) == 1;
                if (inviato) passi.push_back({pDescrivi, i});
            }
            if (c.N >= 0) {
                inviato = inviato && pq.PQsendQueryPrepared(conn, nome.constData(), c.N, c.Valori,
                                                            c.Lunghezze, nullptr, 0) == 1;
                if (inviato) passi.push_back({pEsegui, i});
            }
            inviato = inviato && pq.PQpipelineSync(conn) == 1;
            if (inviato) passi.push_back({pSync, i});
        }
        // After the runs: a name no longer there stops only the frees that
        // follow it.
        size_t inviati = 0;
        for (; inviato && inviati < liberare.size(); ++inviati) {
            const QByteArray libera = "deallocate " + liberare[inviati];
            inviato =
                pq.PQsendQueryParams(conn, libera.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
            if (inviato) passi.push_back({pLibera, inviati});
        }
        if (inviati > 0) {
            inviato = inviato && pq.PQpipelineSync(conn) == 1;
            if (inviato) passi.push_back({pSync, 0});
        }
        // What was sent after the last sync gets no answer.
        while (!passi.empty() && passi.back().Tipo != pSync)
            passi.pop_back();
        invio.Invia();
        std::vector<bool> liberato(liberare.size(), false);
        int vuoti = 0;
        for (size_t i = 0; i < passi.size();) {
            PGresult* p = Libpq::Risultato(pq, conn);
            // One empty answer closes each step's results; two in a row, or
            // a connection gone, mean that nothing more will come.
            if (!p) {
                if (pq.PQstatus(conn) == CONNECTION_BAD || ++vuoti > 1) break;
                continue;
            }
            vuoti = 0;
            const ExecStatusType stato = pq.PQresultStatus(p);
            const TPasso& passo = passi[i];
            TCorsa* c = passo.Tipo == pLibera ? nullptr : &corse[passo.Corsa];
            switch (passo.Tipo) {
            case pPrepara:
                c->Preparata = stato == PGRES_COMMAND_OK;
                break;
            case pDescrivi:
                c->Descritta = stato == PGRES_COMMAND_OK;
                for (int col = 0; c->Descritta && col < pq.PQnfields(p); ++col) {
                    TTipoLetto t = TTipoLetto::Testo;
                    c->Descritta = TipoLetto(pq.PQftype(p, col), t);
                    c->Tipi.push_back(t);
                }
                break;
            case pEsegui:
                // The failure is the execution's own, told as any run's.
                if (stato != PGRES_PIPELINE_ABORTED) {
                    c->Risultato = p;
                    p = nullptr;
                }
                break;
            case pLibera:
                liberato[passo.Corsa] = stato == PGRES_COMMAND_OK || stato == PGRES_FATAL_ERROR;
                break;
            case pSync:
                break;
            }
            if (p) pq.PQclear(p);
            ++i;
        }
        // One the engine did not reach is tried again next time.
        for (size_t i = 0; i < liberare.size(); ++i)
            if (!liberato[i]) TDaLiberare::Aggiungi(conn, std::move(liberare[i]));
        const bool uscito = pq.PQexitPipelineMode(conn) == 1;
        for (TCorsa& c : corse) {
            if (!c.Nuova) continue;
            c.L->m_preparato = c.Preparata;
            if (c.Preparata && c.Descritta) {
                c.L->m_tipi = c.Tipi;
            } else {
                c.L->m_perDriver = true;
                if (c.Risultato) pq.PQclear(c.Risultato);
                c.Risultato = nullptr;
            }
        }
        if (!uscito || pq.PQstatus(conn) == CONNECTION_BAD) {
            for (TCorsa& c : corse) {
                if (c.Risultato) pq.PQclear(c.Risultato);
                c.Risultato = nullptr;
            }
            corse.front().L->Errore(nullptr);
        }
    }

    // The rows of a run's result to riga; throws the run's failure.
    void Righe(const TRisultato& r, const std::function<bool(const QVariantList&)>& riga) const {
        if (!r.get() || m_pq.PQresultStatus(r.get()) != PGRES_TUPLES_OK) Errore(r.get());
        Controlla(r.get());
        QVariantList v;
        const int righe = m_pq.PQntuples(r.get());
        for (int n = 0; n < righe; ++n)
            if (!riga(Riga(r.get(), n, v))) return;
    }
    PGconn* ConnessioneLibpq() const { return m_conn; }
    const Libpq::TFunzioni& Funzioni() const { return m_pq; }

private:
    // The first run: the prepare, the description of its columns and, with
    // values (n >= 0), the execution in one message; eseguito gets the
    // execution's result (the caller's to free). False, with no row read,
    // when the driver is to read the text.
    bool Prepara(int n, const char* const* valori, const int* lunghezze, PGresult*& eseguito) {
        std::vector<TCorsa> corse(1);
        corse[0].L = this;
        corse[0].N = n;
        corse[0].Valori = valori;
        corse[0].Lunghezze = lunghezze;
        InUnMessaggio(m_pq, m_conn, corse);
        eseguito = corse[0].Risultato;
        if (m_perDriver) return false;
        if (n >= 0 && !eseguito) Errore(nullptr);
        return true;
    }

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
                    while (PGresult* r = Libpq::Risultato(pq, conn))
                        pq.PQclear(r);
                }
            } svuota{m_pq, m_conn};
            m_pq.PQsetSingleRowMode(m_conn);
            QVariantList v;
            while (PGresult* p = Libpq::Risultato(m_pq, m_conn)) {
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
        // A new list each row, as the reader keeps the rows it is handed;
        // each cell set in place, without the list growing cell by cell.
        v = QVariantList(colonne);
        QVariant* cella = v.data();
        for (int c = 0; c < colonne; ++c) {
            const TTipoLetto tipo = m_tipi[static_cast<size_t>(c)];
            if (m_pq.PQgetisnull(r, n, c)) {
                cella[c] = QVariant(TipoQt(tipo), nullptr);
                continue;
            }
            const char* testo = m_pq.PQgetvalue(r, n, c);
            const int lunghezza = m_pq.PQgetlength(r, n, c);
            switch (tipo) {
            case TTipoLetto::Testo:
                cella[c] = lunghezza == 0 ? vuoto : QString::fromUtf8(testo, lunghezza);
                break;
            case TTipoLetto::Booleano:
                cella[c] = QVariant(testo[0] == 't');
                break;
            case TTipoLetto::Intero:
                cella[c] = QVariant(std::atoi(testo));
                break;
            case TTipoLetto::Intero64:
                // As the session's driver gives them (LibDBDriverLibpq).
                cella[c] = QVariant(QByteArray::fromRawData(testo, lunghezza).toLongLong());
                break;
            case TTipoLetto::Decimale:
                cella[c] = Decimale(testo, lunghezza);
                break;
            case TTipoLetto::Data:
                cella[c] = QVariant(QDate::fromString(QString::fromLatin1(testo, lunghezza), Qt::ISODate));
                break;
            }
        }
        return v;
    }

    // The whole number of a numeric's text ("-9007199254740993.00000"):
    // invalid when it has a fraction or does not fit 64 bits.
    static QVariant InteroEsatto(const char* testo, int lunghezza) {
        int fine = lunghezza;
        for (int i = 0; i < lunghezza; ++i)
            if (testo[i] == '.') {
                for (int j = i + 1; j < lunghezza; ++j)
                    if (testo[j] != '0') return QVariant();
                fine = i;
                break;
            }
        bool ok = false;
        const qlonglong n = QByteArray::fromRawData(testo, fine).toLongLong(&ok);
        return ok ? QVariant(n) : QVariant();
    }

    static QVariant Decimale(const char* testo, int lunghezza) {
        // Most amounts of a wide table are zero.
        if (lunghezza == 1 && testo[0] == '0') return QVariant(0.0);
        bool ok = false;
        const double d = QByteArray::fromRawData(testo, lunghezza).toDouble(&ok);
        // From 2^53 on a double no longer holds every whole number: such an
        // amount comes back as the exact integer it is, as SQLite gives it.
        if (ok && std::fabs(d) >= 9007199254740992.0) {
            const QVariant intero = InteroEsatto(testo, lunghezza);
            if (intero.isValid()) return intero;
        }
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
        throw EErroreDB(TestoErroreServer(testo, stato), tipo, stato);
    }

    // Leaves the statement to be freed by the next message of the
    // connection, unless the connection is gone (it took the statement).
    void Libera() {
        if (!m_preparato) return;
        m_preparato = false;
        if (Vivo() && m_pq.PQstatus(m_conn) == CONNECTION_OK) TDaLiberare::Aggiungi(m_conn, m_nome);
    }

    // The connection the statement was prepared on is still the driver's,
    // open: a driver that closed itself has freed it.
    bool Vivo() const { return Libpq::ConnessioneDelDriver(m_driver.data()) == m_conn; }

    const Libpq::TFunzioni& m_pq;
    QPointer<QSqlDriver> m_driver;
    PGconn* m_conn;
    QByteArray m_testo;
    QByteArray m_nome;
    int m_segnaposti = 0;
    bool m_preparato = false;
    // The first run found the text is not for this reader.
    bool m_perDriver = false;
    std::vector<TTipoLetto> m_tipi;
};

} // namespace

std::unique_ptr<TLettoreRighe> TDialettoPostgreSQL::CreaLettoreRighe(QSqlDatabase& db,
                                                                     const QString& sql) const {
    PGconn* conn = Libpq::ConnessioneDelDriver(db.driver());
    const Libpq::TFunzioni* pq = Libpq::SeCaricata();
    // A prepare that fails inside a transaction would fail the transaction.
    if (!conn || !pq || pq->PQstatus(conn) != CONNECTION_OK || pq->PQtransactionStatus(conn) != PQTRANS_IDLE)
        return nullptr;
    int segnaposti = 0;
    QByteArray testo = TestoNumerato(sql, segnaposti);
    if (testo.isEmpty()) return nullptr;
    // Prepared at its first run, in that run's message.
    return std::make_unique<TLettoreRighePostgreSQL>(*pq, db.driver(), conn, std::move(testo), segnaposti);
}

void TDialettoPostgreSQL::LeggiInsieme(std::vector<TLetturaInsieme>& letture) const {
    using TCorsa = TLettoreRighePostgreSQL::TCorsa;
    std::vector<TCorsa> corse;
    std::vector<size_t> indici;
    // The values' texts, kept while the message is made.
    std::vector<std::vector<QByteArray>> testi(letture.size());
    std::vector<std::vector<const char*>> puntatori(letture.size());
    std::vector<std::vector<int>> lunghezze(letture.size());
    PGconn* conn = nullptr;
    for (size_t i = 0; i < letture.size(); ++i) {
        auto* l = dynamic_cast<TLettoreRighePostgreSQL*>(letture[i].Lettore);
        // Whole-table reads take their rows one at a time, on their own.
        if (!l || !letture[i].Valori || letture[i].Valori->isEmpty()) continue;
        if (conn && l->ConnessioneLibpq() != conn) continue;
        const QVariantList& valori = *letture[i].Valori;
        bool adatti = true;
        testi[i].resize(size_t(valori.size()));
        puntatori[i].assign(testi[i].size(), nullptr);
        lunghezze[i].assign(testi[i].size(), 0);
        for (size_t k = 0; adatti && k < testi[i].size(); ++k) {
            bool nullo = false;
            adatti = TestoParametro(valori[qsizetype(k)], testi[i][k], nullo);
            if (!adatti || nullo) continue;
            puntatori[i][k] = testi[i][k].constData();
            lunghezze[i][k] = static_cast<int>(testi[i][k].size());
        }
        if (!adatti) continue;
        conn = l->ConnessioneLibpq();
        TCorsa c;
        c.L = l;
        c.N = static_cast<int>(testi[i].size());
        c.Valori = puntatori[i].data();
        c.Lunghezze = lunghezze[i].data();
        corse.push_back(std::move(c));
        indici.push_back(i);
    }
    if (corse.size() < 2) return;
    const Libpq::TFunzioni& pq = corse.front().L->Funzioni();
    TLettoreRighePostgreSQL::InUnMessaggio(pq, conn, corse);
    // Every result is freed whatever way the rows' reading ends.
    std::vector<std::unique_ptr<TRisultato>> risultati;
    for (TCorsa& c : corse) {
        risultati.push_back(std::make_unique<TRisultato>(pq, c.Risultato));
        c.Risultato = nullptr;
    }
    for (size_t k = 0; k < corse.size(); ++k) {
        PGresult* r = risultati[k]->get();
        // A failed run goes again on its own, which tells the failure.
        if (!r || pq.PQresultStatus(r) != PGRES_TUPLES_OK || corse[k].L->PerDriver()) continue;
        TLetturaInsieme& l = letture[indici[k]];
        corse[k].L->Righe(*risultati[k], *l.Riga);
        l.Fatta = true;
    }
}
