#include "database/LibDBTabellaParallela.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDialetto.h"
#include "database/LibDBLibpq.h"
#include "database/LibDBMotori.h"
#include "database/LibDBTabelle.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>
#include <mutex>

namespace {

// The dialect's statements on the thread's connection, each in one exchange:
// a select without values through the driver, which gives each column its
// kind; anything else through the client library (the driver's own prepare
// takes three exchanges), a message of several statements stopping at the
// first that fails, the values and the rows as text.
class TEsecutoreParallelo : public TEsecutoreSQL {
public:
    explicit TEsecutoreParallelo(QSqlDatabase& db) : m_db(db) {}
    void Esegui(const QString& sql, const QVariantList& parametri = QVariantList()) override {
        Libreria(sql, parametri);
    }
    QList<QVariantList> Seleziona(const QString& sql, const QVariantList& parametri) override {
        if (!parametri.isEmpty()) return Libreria(sql, parametri);
        QList<QVariantList> righe;
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(sql)) {
            QString testo = q.lastError().databaseText().trimmed();
            if (testo.isEmpty()) testo = q.lastError().text().trimmed();
            throw EErroreDB(testo, edGenerico, q.lastError().nativeErrorCode());
        }
        const int colonne = q.record().count();
        while (q.next()) {
            QVariantList r;
            for (int i = 0; i < colonne; ++i)
                r << q.value(i);
            righe << r;
        }
        return righe;
    }
    QSqlDatabase ConnessioneSQL() const override { return m_db; }

    // Each statement in a transaction of its own, all of them in one
    // exchange where the client library has pipelines: none waits holding
    // what an earlier one made. Throws the first failure, after every
    // answer is read.
    void OgnunaDaSola(const QStringList& istruzioni) {
        const Libpq::TFunzioni* pq = Libpq::SeCaricata();
        PGconn* conn = Libpq::ConnessioneDelDriver(m_db.driver());
        if (!pq || !pq->PQenterPipelineMode || !conn || istruzioni.size() < 2 ||
            !pq->PQenterPipelineMode(conn)) {
            for (const QString& istruzione : istruzioni)
                Esegui(istruzione);
            return;
        }
        QString errore;
        const auto annota = [&](const PGresult* r) {
            if (!errore.isEmpty()) return;
            const char* primario = r ? pq->PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
            errore = QString::fromUtf8(primario ? primario : pq->PQerrorMessage(conn)).trimmed();
            if (errore.isEmpty()) errore = QStringLiteral("Errore sulla seconda connessione");
        };
        int sincronie = 0;
        for (const QString& istruzione : istruzioni) {
            if (pq->PQsendQueryParams(conn, istruzione.toUtf8().constData(), 0, nullptr, nullptr, nullptr,
                                      nullptr, 0) != 1 ||
                pq->PQpipelineSync(conn) != 1) {
                annota(nullptr);
                break;
            }
            ++sincronie;
        }
        // Every answer up to the last synchronisation sent: the connection
        // leaves the pipeline with nothing pending.
        bool persa = false;
        while (sincronie > 0 && !persa) {
            PGresult* r = pq->PQgetResult(conn);
            if (!r) {
                // The end of one statement's answers; a connection ended gives no more.
                persa = pq->PQstatus(conn) != CONNECTION_OK;
                if (persa) annota(nullptr);
                continue;
            }
            const ExecStatusType stato = pq->PQresultStatus(r);
            if (stato == PGRES_PIPELINE_SYNC)
                --sincronie;
            else if (stato != PGRES_COMMAND_OK && stato != PGRES_TUPLES_OK)
                annota(r);
            pq->PQclear(r);
        }
        if (!persa) pq->PQexitPipelineMode(conn);
        if (!errore.isEmpty()) throw EErroreDB(errore);
    }

private:
    QList<QVariantList> Libreria(const QString& sql, const QVariantList& parametri) {
        const Libpq::TFunzioni* pq = Libpq::SeCaricata();
        PGconn* conn = Libpq::ConnessioneDelDriver(m_db.driver());
        if (!pq || !conn) throw EErroreDB(QStringLiteral("Seconda connessione non disponibile"));
        PGresult* r = nullptr;
        if (parametri.isEmpty()) {
            r = pq->PQexec(conn, sql.toUtf8().constData());
        } else {
            int segnaposti = 0;
            const QString testo = TDialettoDB::SegnapostiNumerati(sql, segnaposti);
            if (testo.isEmpty() || segnaposti != parametri.size())
                throw EErroreDB(QStringLiteral("Istruzione non eseguibile sulla seconda connessione"));
            std::vector<QByteArray> valori;
            std::vector<const char*> puntatori;
            valori.reserve(size_t(parametri.size()));
            for (const QVariant& v : parametri)
                valori.push_back(v.toString().toUtf8());
            for (const QByteArray& v : valori)
                puntatori.push_back(v.constData());
            r = pq->PQexecParams(conn, testo.toUtf8().constData(), int(puntatori.size()), nullptr,
                                 puntatori.data(), nullptr, nullptr, 0);
        }
        const ExecStatusType stato = r ? pq->PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (stato != PGRES_TUPLES_OK && stato != PGRES_COMMAND_OK) {
            const char* primario = r ? pq->PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
            const QString errore =
                QString::fromUtf8(primario ? primario : pq->PQerrorMessage(conn)).trimmed();
            if (r) pq->PQclear(r);
            throw EErroreDB(errore.isEmpty() ? QStringLiteral("Errore sulla seconda connessione") : errore);
        }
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
    QSqlDatabase& m_db;
};

std::mutex g_guastoMutex;
QString g_guasto;

bool Guasto(const QString& passo) {
    std::lock_guard<std::mutex> l(g_guastoMutex);
    return !g_guasto.isEmpty() && g_guasto == passo;
}

void Passo(const QString& passo) {
    if (Guasto(passo)) throw EErroreDB(QStringLiteral("Guasto di prova dopo: ") + passo);
}

// A statement as the session sends its definitions.
QString Definizione(const QString& sql) {
    QString testo = TDialettoDB::PreparaTesto(sql).trimmed();
    while (testo.endsWith(u';'))
        testo.chop(1);
    return testo;
}

std::atomic<quint64> g_numero{0};

} // namespace

void TTabellaParallela::GuastoDopo(const QString& passo) {
    std::lock_guard<std::mutex> l(g_guastoMutex);
    g_guasto = passo;
}

std::unique_ptr<TTabellaParallela> TTabellaParallela::Avvia(const QString& nome, const TListaCampiDef& campi,
                                                            TRighe righe) {
    if (!UniDB || !UniDB->Connesso() || !UniDB->CatalogoTenuto() || UniDB->InTransazione() ||
        !UniDB->Dialetto().CatalogoInMemoria() || !righe)
        return nullptr;
    std::unique_ptr<TTabellaParallela> t(new TTabellaParallela);
    // The texts the session itself would send for this table, made here
    // where the session's dialect is.
    if (!TestiTabellaOrdinaria(nome, campi, t->m_creazione, t->m_indice)) return nullptr;
    t->m_nome = nome;
    t->m_campi = campi;
    t->m_righe = std::move(righe);
    TTabellaParallela* p = t.get();
    t->m_thread = std::thread([p, params = UniDB->Parametri(), database = UniDB->GetNomeDatabase()] {
        p->Esegui(params, database);
    });
    return t;
}

TTabellaParallela::~TTabellaParallela() {
    if (m_thread.joinable()) m_thread.join();
}

bool TTabellaParallela::Attendi() {
    if (m_thread.joinable()) m_thread.join();
    return m_riuscita;
}

void TTabellaParallela::Esegui(TDBParams params, QString database) {
    const QString connessione = QStringLiteral("iva_parallela_%1").arg(++g_numero);
    {
        std::unique_ptr<TDialettoDB> dialetto = CreaDialettoDB(params.Motore);
        QSqlDatabase db;
        try {
            if (!dialetto) throw EErroreDB(QStringLiteral("Motore non disponibile: ") + params.Motore);
            db = QSqlDatabase::addDatabase(dialetto->DriverQt(), connessione);
            dialetto->ConfiguraConnessione(db, params);
            if (!db.isValid() || !db.open()) throw EErroreDB(db.lastError().text());
            TEsecutoreParallelo ex(db);
            dialetto->PreparaSessione(db, ex);
            dialetto->ApriDatabaseInLettura(db, ex, database);
            // Each domain committed on its own: none is held while another
            // session's is waited for.
            QStringList definizioni;
            for (const QString& istruzione : dialetto->IstruzioniPreparaColonne(ex, m_campi))
                definizioni << Definizione(istruzione);
            ex.OgnunaDaSola(definizioni);
            Passo(QStringLiteral("domini"));
            ex.Esegui(QStringLiteral("begin; ") + Definizione(m_creazione));
            Passo(QStringLiteral("tabella"));
            // The rows, made while the session goes on with its own work.
            const QList<QVariantList> righe = m_righe();
            QStringList nomi;
            std::vector<TTipoCampo> tipi;
            for (const TCampoDef& c : m_campi) {
                nomi << c.Nome;
                tipi.push_back(c.Tipo);
            }
            std::vector<QVariantList> valori(tipi.size());
            for (QVariantList& v : valori)
                v.reserve(righe.size());
            for (const QVariantList& riga : righe)
                for (size_t c = 0; c < tipi.size(); ++c)
                    valori[c] << ValorePerColonna(tipi[c], riga.value(qsizetype(c)));
            if (!righe.isEmpty() && !dialetto->CopiaPerColonne(db, m_nome, nomi, tipi, valori))
                throw EErroreDB(QStringLiteral("Caricamento delle righe non riuscito: ") + m_nome);
            Passo(QStringLiteral("righe"));
            if (Guasto(QStringLiteral("indice"))) {
                // A test's failure between the index and the commit.
                ex.Esegui(Definizione(m_indice));
                Passo(QStringLiteral("indice"));
            }
            ex.Esegui(Definizione(m_indice) + QStringLiteral("; commit"));
            m_riuscita = true;
        } catch (const EErroreDB& e) {
            m_errore = e.Messaggio();
        } catch (const std::exception& e) {
            m_errore = QString::fromLocal8Bit(e.what());
        } catch (...) {
            m_errore = QStringLiteral("Errore sconosciuto");
        }
        // Closing the connection ends a transaction not committed: the
        // server keeps nothing of it.
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(connessione);
}
