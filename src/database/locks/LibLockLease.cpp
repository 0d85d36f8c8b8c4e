#include "database/LibLockLease.h"

#include "database/LibDBLibpq.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBRifiutiServer.h"
#include "database/LibDBTipi.h"
#include "database/LibLockAvvisi.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

// The renewals still running when the process ends (a manager never
// freed) are stopped before the connections' registry goes away under them.
class TRinnovi {
public:
    void Aggiungi(TRinnovoLease* lease) {
        const std::lock_guard<std::mutex> blocco(m_mutex);
        if (!m_registrato) {
            std::atexit([] { Rinnovi().FermaTutti(); });
            m_registrato = true;
        }
        m_attivi.push_back(lease);
    }
    void Togli(TRinnovoLease* lease) noexcept {
        const std::lock_guard<std::mutex> blocco(m_mutex);
        std::erase(m_attivi, lease);
    }
    void FermaTutti() {
        std::vector<TRinnovoLease*> attivi;
        {
            const std::lock_guard<std::mutex> blocco(m_mutex);
            attivi = m_attivi;
        }
        for (TRinnovoLease* a : attivi)
            a->Ferma();
    }

    // Never destroyed: the exit handler may run after the statics are gone.
    static TRinnovi& Rinnovi() {
        static TRinnovi* const rinnovi = new TRinnovi;
        return *rinnovi;
    }

private:
    std::mutex m_mutex;
    std::vector<TRinnovoLease*> m_attivi;
    bool m_registrato = false;
};

QString NuovoNomeConnessione() {
    static std::atomic<int> contatore{0};
    return QStringLiteral("iva_lease_%1").arg(++contatore);
}

} // namespace

TRinnovoLease::TRinnovoLease(std::function<QSqlDatabase(const QString&)> nuovaConnessione, QString opzioni,
                             QString sqlRinnovo, QString tabellaAvvisi, int durata)
    : m_nuovaConnessione(std::move(nuovaConnessione)), m_opzioni(std::move(opzioni)),
      m_sqlRinnovo(std::move(sqlRinnovo)), m_tabellaAvvisi(std::move(tabellaAvvisi)), m_durata(durata) {
}

// The renewals run on a thread of their own, so that neither a busy
// program nor a broken lock connection lets the lease run out while the
// program runs.
void TRinnovoLease::Avvia(const QString& token) {
    if (m_rinnovo.joinable()) return;
    {
        const std::lock_guard<std::mutex> blocco(m_mutex);
        m_ferma = false;
        // The registration has just set the contact.
        m_rinnovatoIl = std::chrono::steady_clock::now();
        m_sezioniRinnovate.reset();
    }
    m_rinnovo = std::thread([this, token] { Rinnova(token); });
    TRinnovi::Rinnovi().Aggiungi(this);
}

void TRinnovoLease::Ferma() noexcept {
    if (!m_rinnovo.joinable()) return;
    TRinnovi::Rinnovi().Togli(this);
    {
        const std::lock_guard<std::mutex> blocco(m_mutex);
        m_ferma = true;
    }
    m_cambio.notify_all();
    {
        // An exchange the server does not answer would hold the close
        // for as long as the server stays silent: its socket is cut.
        const std::lock_guard<std::mutex> blocco(m_mutexSocket);
        InterrompiSocket(m_socketRinnovo);
    }
    m_rinnovo.join();
}

// A renewal every quarter of the lease; after a failure (server away,
// connection ended) one a second until the server answers again. Every
// few seconds the same connection reads the notices of the others, so
// that the program's window never waits on the server for them, and
// tells how long the server has gone without answering.
void TRinnovoLease::Rinnova(const QString& token) {
    using TOrologio = std::chrono::steady_clock;
    const QString nome = NuovoNomeConnessione();
    const std::chrono::milliseconds intervallo(std::max(500, m_durata * 250));
    const std::chrono::milliseconds ripresa(std::min<qint64>(intervallo.count(), 1000));
    const std::chrono::milliseconds giro(std::min<qint64>(intervallo.count(), GIRO_AVVISI_MS));
    {
        QSqlDatabase db = m_nuovaConnessione(nome);
        // A server that cannot be reached holds an open for the
        // connection's whole time-out, and the program's close waits for
        // this thread: a short one here.
        db.setConnectOptions(m_opzioni + QStringLiteral(";connect_timeout=5"));
        const QString& sql = m_sqlRinnovo;
        const QString sqlAvvisi = SqlLeggiAvvisi(m_tabellaAvvisi);
        // The registration has just set the contact: the first renewal
        // is due only after a whole interval.
        TOrologio::time_point prossimoRinnovo = TOrologio::now() + intervallo;
        std::unique_lock<std::mutex> blocco(m_mutex);
        m_cambio.wait_for(blocco, giro, [this] { return m_ferma; });
        while (!m_ferma) {
            const qint64 dopo = m_avvisoLetto;
            const bool rinnova = TOrologio::now() >= prossimoRinnovo;
            if (!m_senzaRispostaDal) m_senzaRispostaDal = TOrologio::now();
            AttesaServer::NotaSonda(this, m_senzaRispostaDal);
            blocco.unlock();
            bool risponde = false;
            std::vector<TAvvisoLocks> letti;
            const TOrologio::time_point inviato = TOrologio::now();
            std::optional<QStringList> rinnovate;
            // A log-in the server refused is never tried again from here:
            // the server answers, and only a new password, given by the
            // user, lets the renewals go on. A server with no connection
            // free answers too: it is not one that went silent.
            bool rifiutato = !db.isOpen() && AccessiRifiutati::GiaRifiutato(db);
            // The open waits on the server only once it has answered a
            // startup: a blocked open cannot be cut, and the program's
            // close would wait for it as long as the server is silent.
            const bool muto = !db.isOpen() && !rifiutato && !ServerRisponde(db);
            // The look may itself have been refused: the server's words are
            // taken from it, and the log-in is not tried a second time.
            if (!muto && !db.isOpen() && !rifiutato) rifiutato = AccessiRifiutati::GiaRifiutato(db);
            if (muto) {
                // Looked at again after a second.
            } else if (!db.isOpen() && !rifiutato && db.open()) {
                ImpostaSocketRinnovo(SocketConnessione(db));
                const TLimiteRisposta limite(db, LimiteRispostaServer());
                QSqlQuery q(db);
                q.exec(QStringLiteral("set lock_timeout = 5000"));
                q.exec(QStringLiteral("set statement_timeout = 10000"));
            } else if (!db.isOpen() && !rifiutato) {
                AccessiRifiutati::NotaAperturaFallita(db);
                rifiutato = AccessiRifiutati::GiaRifiutato(db) ||
                            RifiutoDaTesto(db.lastError().databaseText()) == TRifiutoServer::Connessioni;
            }
            if (db.isOpen()) {
                const TLimiteRisposta limite(db, LimiteRispostaServer());
                risponde = true;
                if (rinnova) {
                    QSqlQuery q(db);
                    risponde = q.prepare(sql);
                    if (risponde) {
                        q.addBindValue(token);
                        risponde = q.exec();
                    }
                    if (risponde) {
                        rinnovate.emplace();
                        while (q.next())
                            rinnovate->append(q.value(0).toString());
                    }
                    q.finish();
                }
                if (risponde && dopo >= 0) {
                    QSqlQuery q(db);
                    q.setForwardOnly(true);
                    risponde = q.prepare(sqlAvvisi);
                    if (risponde) {
                        q.addBindValue(dopo);
                        risponde = q.exec();
                    }
                    while (risponde && q.next())
                        letti.push_back(AvvisoDaRiga(q));
                    q.finish();
                }
                // A table dropped meanwhile holds nothing to renew; only a
                // connection that no longer answers is opened again.
                if (!risponde) {
                    QSqlQuery prova(db);
                    risponde = prova.exec(QStringLiteral("select 1"));
                }
                if (!risponde) {
                    ImpostaSocketRinnovo(-1);
                    db.close();
                }
            }
            if (risponde && rinnova) prossimoRinnovo = TOrologio::now() + intervallo;
            if (!risponde) prossimoRinnovo = TOrologio::now();
            blocco.lock();
            if (risponde || rifiutato) {
                m_senzaRispostaDal.reset();
                AttesaServer::NotaSonda(this, std::nullopt);
            }
            if (rinnovate && inviato >= m_rinnovatoIl) {
                m_rinnovatoIl = inviato;
                m_sezioniRinnovate = std::move(rinnovate);
            }
            // The program may have moved on past them meanwhile.
            for (TAvvisoLocks& a : letti)
                if (a.Id > m_avvisoLetto) {
                    m_avvisoLetto = a.Id;
                    m_avvisiLetti.push_back(std::move(a));
                }
            m_cambio.wait_for(blocco, risponde || rifiutato ? giro : ripresa, [this] { return m_ferma; });
        }
        ImpostaSocketRinnovo(-1);
    }
    AttesaServer::TogliSonda(this);
    QSqlDatabase::removeDatabase(nome);
}

// The startup exchange alone, a step at a time, on a connection of the
// same parameters: given up when the lease stops, or after as long as the
// renewal's own open would wait (connect_timeout).
bool TRinnovoLease::ServerRisponde(const QSqlDatabase& db) const {
    Libpq::TParametriApertura parametri(db.hostName(), db.port(), db.databaseName(), db.userName(),
                                        db.password());
    parametri.MettiOpzioni(db.connectOptions());
    try {
        const auto inizio = std::chrono::steady_clock::now();
        PGconn* prova = Libpq::ApriAPassi(parametri.Chiavi(), parametri.Valori(), [&] {
            const std::lock_guard<std::mutex> blocco(m_mutex);
            return !m_ferma && std::chrono::steady_clock::now() - inizio < std::chrono::seconds(5);
        });
        if (!prova) return false;
        // A refusal is an answer too: it is remembered as the renewal's own
        // open would remember it, so that the log-in is not tried again.
        const Libpq::TFunzioni& pq = Libpq::Funzioni();
        if (pq.PQstatus(prova) != CONNECTION_OK)
            AccessiRifiutati::NotaRisposta(db, QString::fromUtf8(pq.PQerrorMessage(prova)).trimmed());
        pq.PQfinish(prova);
        return true;
    } catch (const EErroreDB&) {
        // No client library: the open says so.
        return true;
    }
}

void TRinnovoLease::ImpostaSocketRinnovo(int socket) {
    const std::lock_guard<std::mutex> blocco(m_mutexSocket);
    m_socketRinnovo = socket;
}

bool TRinnovoLease::AvvisiLettiAParte(qint64 dopo, std::vector<TAvvisoLocks>& avvisi) {
    avvisi.clear();
    if (!m_rinnovo.joinable()) return false;
    const std::lock_guard<std::mutex> blocco(m_mutex);
    if (m_avvisoLetto < dopo) m_avvisoLetto = dopo;
    for (TAvvisoLocks& a : m_avvisiLetti)
        if (a.Id > dopo) avvisi.push_back(std::move(a));
    m_avvisiLetti.clear();
    return true;
}

int TRinnovoLease::SecondiSenzaRisposta() const {
    const std::lock_guard<std::mutex> blocco(m_mutex);
    if (!m_senzaRispostaDal) return 0;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::steady_clock::now() - *m_senzaRispostaDal)
                                .count());
}

bool TRinnovoLease::ForseScaduto(const QStringList& tenute,
                                 std::chrono::steady_clock::time_point scritteDal) const {
    const auto adesso = std::chrono::steady_clock::now();
    const std::lock_guard<std::mutex> blocco(m_mutex);
    if (!m_rinnovo.joinable()) return false;
    // Three quarters of the lease: the clocks of this computer and of the
    // server may not run quite alike, and looking once more costs one read.
    if (adesso - m_rinnovatoIl >= std::chrono::milliseconds(qint64(m_durata) * 750)) return true;
    // A renewal sent before the holder's last writes could not see them.
    if (!m_sezioniRinnovate || m_rinnovatoIl < scritteDal) return false;
    for (const QString& s : tenute)
        if (!m_sezioniRinnovate->contains(s)) return true;
    return false;
}

void TRinnovoLease::Rinnovato(std::chrono::steady_clock::time_point inviato, const QStringList& sezioni) {
    const std::lock_guard<std::mutex> blocco(m_mutex);
    if (inviato < m_rinnovatoIl) return;
    m_rinnovatoIl = inviato;
    m_sezioniRinnovate = sezioni;
}
