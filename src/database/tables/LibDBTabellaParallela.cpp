/*
 * Builds one table on a second connection in a worker thread. Avvia runs on the session's thread
 * and takes from UniDB all that the worker needs; Esegui then connects, makes the domains, creates
 * and fills the table, and commits together with the index. The outcome is left in m_riuscita and
 * m_errore, plain members without a lock, so they may be read only after Attendi has joined the
 * thread.
 */
#include "database/LibDBTabellaParallela.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDialetto.h"
#include "database/LibDBEsecutoreDiretto.h"
#include "database/LibDBMotori.h"
#include "database/LibDBRifiutiServer.h"
#include "database/LibDBTabelle.h"

#include <QSqlDatabase>
#include <QSqlError>

#include <atomic>
#include <mutex>

namespace {

// Guards g_guasto, which is set from outside while workers compare it at each step.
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
    // Trailing semicolons are removed because the caller joins these texts with "begin; " and ";
    // commit".
    QString testo = TDialettoDB::PreparaTesto(sql).trimmed();
    while (testo.endsWith(u';'))
        testo.chop(1);
    return testo;
}

// Qt keeps connection names for the whole process and replaces a connection added under a name in
// use, so each worker takes a new number.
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
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<TTabellaParallela> t(new TTabellaParallela);
    // The texts the session itself would send for this table, made here
    // where the session's dialect is.
    if (!TestiTabellaOrdinaria(nome, campi, t->m_creazione, t->m_indice)) return nullptr;
    t->m_nome = nome;
    t->m_campi = campi;
    t->m_righe = std::move(righe);
    TTabellaParallela* p = t.get();
    // Started last, when the members it reads are filled. The parameters are copied on this
    // thread, and the raw pointer stays valid because the destructor joins.
    t->m_thread = std::thread([p, params = UniDB->Parametri(), database = UniDB->GetNomeDatabase()] {
        p->Esegui(params, database);
    });
    return t;
}

// Destroying a std::thread that is still joinable would end the program.
TTabellaParallela::~TTabellaParallela() {
    if (m_thread.joinable()) m_thread.join();
}

// Can be called again: after the first join it just returns the same result.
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
            // A log-in the server refused is not tried again from here.
            QString rifiuto;
            if (db.isValid() && AccessiRifiutati::GiaRifiutato(db, &rifiuto)) throw EErroreDB(rifiuto);
            if (!db.isValid() || !db.open()) throw EErroreDB(db.lastError().text());
            TEsecutoreDiretto ex(db);
            dialetto->PreparaSessione(db, ex);
            dialetto->ApriDatabaseInLettura(db, ex, database);
            // Each domain committed on its own: none is held while another
            // session's is waited for.
            QStringList definizioni;
            for (const QString& istruzione : dialetto->IstruzioniPreparaColonne(ex, m_campi))
                definizioni << Definizione(istruzione);
            ex.OgnunaDaSola(definizioni);
            Passo(QStringLiteral("domini"));
            // From here to the commit everything is in one transaction, so closing the connection
            // after an error discards the table too.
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
            // Turns rows into columns: {1, "a"} and {2, "b"} become {1, 2} and {"a", "b"}. A row
            // that is too short gives null values, which keeps the columns equally long.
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
            // Success is recorded only after the server has accepted both the index and the
            // commit.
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
    // Qt wants no QSqlDatabase object of this name alive at removal, hence the inner block that
    // ends db and the executor first.
    QSqlDatabase::removeDatabase(connessione);
}
