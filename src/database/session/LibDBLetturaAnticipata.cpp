/*
 * Runs selects ahead of the caller on a second connection that belongs to one worker thread. Avvia
 * queues a read, Ciclo takes the unfinished ones in order and fills them in, and Prendi waits for
 * the matching entry and moves its rows out. Both sides share the queue, the socket and the flags
 * under m_mutex, and m_cambio wakes whichever side is waiting. The text, values and kinds of an
 * entry are fixed before it is queued, so the worker reads them without the lock. A failed read
 * just ends with Riuscita false, and Prendi then answers false.
 */
#include "database/LibDBLetturaAnticipata.h"

#include "database/LibDB.h"
#include "database/LibDBConverti.h"
#include "database/LibDBDialetto.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBMotori.h"
#include "database/LibDBRifiutiServer.h"
#include "framework/LibFinestreInAttesa.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <optional>

namespace {

// The dialect's own statements on the reading connection.
class TEsecutoreLettura : public TEsecutoreSQL {
public:
    // Keeps a reference, so the connection must outlive the executor.
    explicit TEsecutoreLettura(QSqlDatabase& db) : m_db(db) {}
    void Esegui(const QString& sql, const QVariantList& parametri) override { Apri(sql, parametri); }
    QList<QVariantList> Seleziona(const QString& sql, const QVariantList& parametri) override {
        QSqlQuery q = Apri(sql, parametri);
        QList<QVariantList> righe;
        // Asked once before the rows: the number of columns is the same for the whole result.
        const int colonne = q.record().count();
        while (q.next()) {
            QVariantList r;
            for (int i = 0; i < colonne; ++i)
                r << q.value(i);
            righe << r;
        }
        return righe;
    }

private:
    QSqlQuery Apri(const QString& sql, const QVariantList& parametri) {
        QSqlQuery q(m_db);
        // Must come before the statement runs; the driver then need not keep rows already passed.
        q.setForwardOnly(true);
        // A statement without values runs as it stands: the driver cannot
        // prepare a setting.
        if (parametri.isEmpty()) {
            if (!q.exec(sql)) throw EErroreDB(q.lastError().text());
            return q;
        }
        if (!q.prepare(sql)) throw EErroreDB(q.lastError().text());
        // Values are bound by position from 0, in the order of the "?" marks.
        for (qsizetype i = 0; i < parametri.size(); ++i)
            q.bindValue(int(i), parametri.at(i));
        if (!q.exec()) throw EErroreDB(q.lastError().text());
        return q;
    }
    QSqlDatabase& m_db;
};

// Avvia queues nothing for such a read, so Prendi finds no entry and the caller reads by itself.
// Only values of type QString are searched; a zero byte inside a byte array does not count.
bool HaCarattereNullo(const QString& sql, const QVariantList& parametri) {
    if (sql.contains(QChar(u'\0'))) return true;
    return std::any_of(parametri.cbegin(), parametri.cend(), [](const QVariant& p) {
        return p.typeId() == QMetaType::QString && p.toString().contains(QChar(u'\0'));
    });
}

} // namespace

TLetturaAnticipata::TLetturaAnticipata(const TDBParams& params, const QString& database)
    : m_database(database) {
    // Started in the body, when the mutex, the queue and the flags already exist. The lambda
    // copies params and database because the caller's objects may be gone before the thread uses
    // them.
    m_thread = std::thread([this, params, database] { Ciclo(params, database); });
}

TLetturaAnticipata::~TLetturaAnticipata() {
    {
        std::lock_guard<std::mutex> l(m_mutex);
        // Set under the mutex, otherwise the worker could test it, find it false and fall asleep
        // just after the notification.
        m_fine = true;
        // A read blocked on a server that stopped answering would hold the
        // end of the run (and the program's exit) for as long as it stays
        // silent: nobody takes that read any more.
        if (m_inLettura && AttesaServer::ServerMuto()) InterrompiSocket(m_socket);
    }
    m_cambio.notify_all();
    // Joined with the mutex free, because the worker needs it to store its last read before it can
    // see m_fine.
    m_thread.join();
}

bool TLetturaAnticipata::Affidabile() const {
    // Asked both when a read is queued and when it is taken: a transaction opened in between, or a
    // session moved to another database, makes the rows unusable.
    return UniDB && UniDB->Connesso() && !UniDB->InTransazione() &&
           UniDB->GetNomeDatabase().compare(m_database, Qt::CaseInsensitive) == 0;
}

void TLetturaAnticipata::Avvia(const QString& sql, const QVariantList& parametri,
                               std::vector<QMetaType::Type> tipi) {
    if (!Affidabile() || HaCarattereNullo(sql, parametri)) return;
    auto lettura = std::make_shared<TLettura>();
    // Prendi passes its text through the same function, so the two can be compared as they are.
    lettura->Sql = TDialettoDB::PreparaTesto(sql);
    lettura->Parametri = parametri;
    lettura->Tipi = std::move(tipi);
    // Taken before the read can start, so a change made while it waits or runs is noticed. With 41
    // here and 42 when Prendi looks, the rows are refused.
    lettura->Generazione = TUniDB::GenerazioneDati();
    {
        std::lock_guard<std::mutex> l(m_mutex);
        // With 8 entries queued, the ninth pushes out the oldest, finished or not. If the worker
        // is running that one, its own pointer keeps the entry alive until it ends.
        if (m_letture.size() >= MASSIMO_LETTURE) m_letture.pop_front();
        m_letture.push_back(std::move(lettura));
    }
    // Prendi may wait on the same condition as the worker, so waking just one thread could wake
    // the wrong one.
    m_cambio.notify_all();
}

bool TLetturaAnticipata::Prendi(const QString& sql, const QVariantList& parametri,
                                std::vector<QVariantList>& righe) {
    const QString testo = TDialettoDB::PreparaTesto(sql);
    std::shared_ptr<TLettura> lettura;
    {
        std::unique_lock<std::mutex> l(m_mutex);
        // The kinds asked for in Avvia take no part in the match. Of two equal reads the older is
        // found first.
        const auto trovata = std::find_if(m_letture.begin(), m_letture.end(), [&](const auto& x) {
            return x->Sql == testo && x->Parametri == parametri;
        });
        if (trovata == m_letture.end()) return false;
        lettura = *trovata;
        // The thread runs the reads in the order asked, so this one stays in
        // the queue until it is done. A server that stopped answering is not
        // waited for here, where nothing can tell the user: the caller reads
        // by itself on the session, whose wait is watched.
        // On the window's thread the windows repaint meanwhile, as they do
        // while the session waits for the server.
        // Its beat stays still meanwhile, as in the session's own waits: the
        // watch of a silent server then looks by itself when no lease does.
        std::optional<FinestreInAttesa::TDurante> finestre;
        // Declared after finestre, so it runs before finestre is destroyed, and it also covers the
        // early return in the loop.
        const auto battito = qScopeGuard([&finestre] {
            if (finestre) AttesaServer::SospendiBattito(false);
        });
        const auto inizio = std::chrono::steady_clock::now();
        // A read that ends within 250 ms leaves the windows alone; after that the loop turns every
        // 40 ms to keep them painted. Testing Finita keeps a signal meant for another read from
        // ending the wait.
        while (!m_cambio.wait_for(l, std::chrono::milliseconds(finestre ? 40 : 250),
                                  [&] { return lettura->Finita; })) {
            // This wait must itself have reached the threshold: a silence that began earlier does
            // not end it on the first turn.
            if (AttesaServer::ServerMuto() &&
                std::chrono::steady_clock::now() - inizio >= AttesaServer::SOGLIA_SERVER_MUTO)
                return false;
            if (!finestre && FinestreInAttesa::Consentita()) {
                AttesaServer::SospendiBattito(true);
                finestre.emplace();
            }
            if (finestre) {
                // Painting is done without the lock, so the worker can store its result meanwhile.
                l.unlock();
                finestre->Ridisegna();
                l.lock();
            }
        }
        m_letture.erase(std::find(m_letture.begin(), m_letture.end(), lettura));
    }
    // Read without the lock: Finita was seen under it and the worker does not touch a finished
    // entry again. The session is checked once more because it may have changed during the wait.
    if (!lettura->Riuscita || lettura->Generazione != TUniDB::GenerazioneDati() || !Affidabile())
        return false;
    // Replaces whatever the caller's vector held.
    righe = std::move(lettura->Righe);
    return true;
}

void TLetturaAnticipata::CambiamentiPropri(quint64 prima, quint64 dopo) {
    std::lock_guard<std::mutex> l(m_mutex);
    // With prima 5 and dopo 6, a read started at 5 moves to 6 and stays good; one started at 4 was
    // already stale and remains so.
    for (const auto& lettura : m_letture)
        if (lettura->Generazione == prima) lettura->Generazione = dopo;
}

void TLetturaAnticipata::Ciclo(TDBParams params, QString database) {
    // The object's address keeps the name distinct from that of another live reader in Qt's list
    // of connections.
    const QString nome = QStringLiteral("iva_lettura_%1").arg(reinterpret_cast<quintptr>(this));
    {
        std::unique_ptr<TDialettoDB> dialetto = CreaDialettoDB(params.Motore);
        QSqlDatabase db;
        // Becomes true only after the whole set-up. While it is false the loop still marks reads
        // as finished and failed, so Prendi is not left waiting.
        bool aperta = false;
        if (dialetto) {
            try {
                // Added from this thread because Qt ties a connection to the thread that creates
                // it.
                db = QSqlDatabase::addDatabase(dialetto->DriverQt(), nome);
                // Comes before GiaRifiutato, which may put a newer login into db, and that one is
                // then used by open.
                dialetto->ConfiguraConnessione(db, params);
                // A log-in the server refused is not tried again from here.
                if (db.isValid() && !AccessiRifiutati::GiaRifiutato(db) && db.open()) {
                    TEsecutoreLettura ex(db);
                    dialetto->PreparaSessione(db, ex);
                    dialetto->ApriDatabaseInLettura(db, ex, database);
                    aperta = true;
                }
            } catch (...) {
                // Every read then fails: the run reads by itself.
                aperta = false;
            }
        }
        // The statements stay prepared for the run, by text: the engine's
        // own reader where the dialect has one, otherwise the driver's.
        QHash<QString, std::shared_ptr<QSqlQuery>> preparate;
        QHash<QString, std::shared_ptr<TLettoreRighe>> lettori;
        // Texts the engine's reader does not take: once here, a text goes straight to the driver
        // without asking the dialect again.
        QSet<QString> perDriver;
        for (;;) {
            std::shared_ptr<TLettura> lettura;
            {
                std::unique_lock<std::mutex> l(m_mutex);
                m_cambio.wait(l, [&] {
                    return m_fine || std::any_of(m_letture.cbegin(), m_letture.cend(),
                                                 [](const auto& x) { return !x->Finita; });
                });
                // Tested before looking for work, so reads still queued at the end are abandoned.
                if (m_fine) break;
                // Always finds one: the wait ended without m_fine, and the lock has been held
                // since.
                lettura = *std::find_if(m_letture.cbegin(), m_letture.cend(),
                                        [](const auto& x) { return !x->Finita; });
            }
            // Rows gather here, out of the other thread's sight, until the read is over.
            std::vector<QVariantList> righe;
            bool riuscita = false;
            {
                std::lock_guard<std::mutex> l(m_mutex);
                // Noted before each read for the destructor, which may have to interrupt the
                // socket from its own thread.
                m_socket = aperta ? SocketConnessione(db) : -1;
                m_inLettura = true;
            }
            std::shared_ptr<TLettoreRighe> lettore;
            if (aperta && !perDriver.contains(lettura->Sql)) {
                lettore = lettori.value(lettura->Sql);
                if (!lettore) {
                    try {
                        lettore = dialetto->CreaLettoreRighe(db, lettura->Sql);
                    } catch (...) {
                        // A reader that could not be made counts as none, so the text passes to
                        // the driver for good.
                        lettore.reset();
                    }
                    if (lettore)
                        lettori.insert(lettura->Sql, lettore);
                    else
                        perDriver.insert(lettura->Sql);
                }
                // Drops just this pointer: the reader stays in lettori for values it can take.
                if (lettore && !lettore->Disponibile(lettura->Parametri)) lettore.reset();
            }
            if (lettore) {
                const std::vector<QMetaType::Type>& tipi = lettura->Tipi;
                try {
                    lettore->Leggi(lettura->Parametri, [&](const QVariantList& r) {
                        // Values already of their column's kind, as the
                        // engine's reader mostly gives them, are the
                        // conversion's own: the row is kept as it came.
                        bool comeSono = true;
                        // With kinds {Int, QString}, a row of Int, QString and Double is kept,
                        // since the third column has no kind to match. A LongLong in the first
                        // column sends the row to the conversion.
                        for (qsizetype i = 0; comeSono && i < r.size(); ++i)
                            comeSono =
                                static_cast<size_t>(i) >= tipi.size() || r.at(i).typeId() == tipi[size_t(i)];
                        if (comeSono) {
                            righe.push_back(r);
                            return true;
                        }
                        QVariantList convertita;
                        convertita.reserve(r.size());
                        for (qsizetype i = 0; i < r.size(); ++i)
                            convertita << (static_cast<size_t>(i) < tipi.size()
                                               ? ConvertiComeDataSet(r.at(i), tipi[size_t(i)])
                                               : r.at(i));
                        righe.push_back(std::move(convertita));
                        return true;
                    });
                    // When the reader turns the text down, this read counts as failed and is not
                    // repeated here; the next one with the same text uses the driver.
                    riuscita = !lettore->PerDriver();
                    if (!riuscita) {
                        lettori.remove(lettura->Sql);
                        perDriver.insert(lettura->Sql);
                    }
                } catch (...) {
                    // Prepared again next time: the table may have changed.
                    lettori.remove(lettura->Sql);
                    // Rows read before the error are an incomplete result.
                    righe.clear();
                }
            } else if (aperta) {
                std::shared_ptr<QSqlQuery> q = preparate.value(lettura->Sql);
                if (!q) {
                    q = std::make_shared<QSqlQuery>(db);
                    q->setForwardOnly(true);
                    // A text that fails to prepare is not remembered, so the next read tries it
                    // again.
                    if (q->prepare(lettura->Sql))
                        preparate.insert(lettura->Sql, q);
                    else
                        q.reset();
                }
                if (q) {
                    for (qsizetype i = 0; i < lettura->Parametri.size(); ++i)
                        q->bindValue(int(i), lettura->Parametri.at(i));
                    if (q->exec()) {
                        const int colonne = q->record().count();
                        while (q->next()) {
                            QVariantList r;
                            r.reserve(colonne);
                            for (int i = 0; i < colonne; ++i)
                                r << (static_cast<size_t>(i) < lettura->Tipi.size()
                                          ? ConvertiComeDataSet(q->value(i), lettura->Tipi[size_t(i)])
                                          : q->value(i));
                            righe.push_back(std::move(r));
                        }
                        // next() answers false at the end of the rows and on an error alike; the
                        // last error tells a complete result from one cut short.
                        riuscita = q->lastError().type() == QSqlError::NoError;
                    } else {
                        // Prepared again next time: the table may have changed.
                        preparate.remove(lettura->Sql);
                    }
                    // Releases the result but keeps the statement prepared for the next values.
                    q->finish();
                }
            }
            {
                std::lock_guard<std::mutex> l(m_mutex);
                m_inLettura = false;
                // Rows, outcome and Finita change under one lock, so whoever sees Finita also sees
                // the rows that go with it.
                lettura->Righe = std::move(righe);
                lettura->Riuscita = riuscita;
                lettura->Finita = true;
            }
            m_cambio.notify_all();
        }
        // Queries and readers depend on the connection, so they go before it closes.
        preparate.clear();
        lettori.clear();
        if (db.isValid()) db.close();
    }
    // Done after the inner block has destroyed db and the queries: Qt requires that nothing still
    // uses a connection when it is removed.
    QSqlDatabase::removeDatabase(nome);
}

// Answers nullptr when reading ahead is not possible or not useful, so the caller must test the
// result.
std::unique_ptr<TLetturaAnticipata> TUniDB::CreaLetturaAnticipata() {
    if (!m_connesso || !m_dialetto || !m_dialetto->LetturaAnticipataUtile() || m_database.isEmpty())
        return nullptr;
    return std::make_unique<TLetturaAnticipata>(m_params, m_database);
}
