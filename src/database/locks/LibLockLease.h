#pragma once
// The lease of a lock store on a server: the holder's entries stay its own
// while a thread of its own renews their contact every quarter of the
// lease, on a connection of its own that it opens again whenever it breaks.
// Every few seconds the same connection reads the notices of the other
// workstations, so that the program's window never waits on the server for
// them, and tells how long the server has gone without answering.

#include "database/LibLockArchivio.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TRinnovoLease {
public:
    // nuovaConnessione: adds (without opening) a connection of the given
    // name with the store's parameters. sqlRinnovo: the renewal of a
    // holder's entries, its one "?" the token. tabellaAvvisi: the notices.
    TRinnovoLease(std::function<QSqlDatabase(const QString&)> nuovaConnessione, QString opzioni,
                  QString sqlRinnovo, QString tabellaAvvisi, int durata);
    ~TRinnovoLease() { Ferma(); }
    TRinnovoLease(const TRinnovoLease&) = delete;
    TRinnovoLease& operator=(const TRinnovoLease&) = delete;

    // Starts the renewals of the token's entries (nothing when running).
    void Avvia(const QString& token);
    // Stops them, cutting an exchange the server does not answer.
    void Ferma() noexcept;

    // As TArchivioLocks::AvvisiLettiAParte and SecondiSenzaRisposta.
    bool AvvisiLettiAParte(qint64 dopo, std::vector<TAvvisoLocks>& avvisi);
    int SecondiSenzaRisposta() const;

    // Whether the entries may have outlived their lease since they were last
    // renewed, so that another workstation could have taken them: no renewal
    // has gone through for most of the lease (the program or its computer
    // stood still, or the server was away), or the last one, sent after the
    // holder's writes of scritteDal, no longer found every section of
    // tenute. As TArchivioLocks::LeaseForseScaduto.
    bool ForseScaduto(const QStringList& tenute, std::chrono::steady_clock::time_point scritteDal) const;
    // A renewal made on another connection (under the semaphore), sent at
    // inviato, that found the given sections.
    void Rinnovato(std::chrono::steady_clock::time_point inviato, const QStringList& sezioni);

private:
    void Rinnova(const QString& token);
    void ImpostaSocketRinnovo(int socket);
    bool ServerRisponde(const QSqlDatabase& db) const;

    static constexpr qint64 GIRO_AVVISI_MS = 3000;

    const std::function<QSqlDatabase(const QString&)> m_nuovaConnessione;
    const QString m_opzioni;
    const QString m_sqlRinnovo;
    const QString m_tabellaAvvisi;
    const int m_durata;
    std::thread m_rinnovo;
    mutable std::mutex m_mutex;
    std::condition_variable m_cambio;
    bool m_ferma = false;
    // Guarded by m_mutex: the notices read by the renewal thread not yet
    // taken, the newest read (-1: none to read before the program says from
    // where), and since when its exchange waits for an answer.
    std::vector<TAvvisoLocks> m_avvisiLetti;
    qint64 m_avvisoLetto = -1;
    std::optional<std::chrono::steady_clock::time_point> m_senzaRispostaDal;
    // When the last renewal that went through was sent, and the sections it
    // found (none known before the first).
    std::chrono::steady_clock::time_point m_rinnovatoIl;
    std::optional<QStringList> m_sezioniRinnovate;
    // The renewal connection's socket while open, to cut it at the close.
    std::mutex m_mutexSocket;
    int m_socketRinnovo = -1;
};
