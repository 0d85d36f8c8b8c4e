#pragma once
// Reads ahead of a long read-only run: a second connection with the
// session's login and data database, in a thread of its own, runs the
// selects the run will ask next while the run works on the rows it has, so
// that the server's work and the program's overlap.
//
// Only committed rows are seen by the second connection, so a read is
// handed over only when the session had no transaction open when the read
// was asked and when it is taken, and no statement of the program has
// changed anything in between (TUniDB::GenerazioneDati). Otherwise, or when
// the read failed, the caller reads as it would without it: no failure of
// the read ahead is ever reported or seen.

#include "database/LibDBTipi.h"
#include "framework/LibGlobals.h"

#include <QMetaType>
#include <QString>
#include <QVariantList>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TLetturaAnticipata {
public:
    // Opens the connection in its thread; the reads asked before it is open
    // wait for it.
    TLetturaAnticipata(const TDBParams& params, const QString& database);
    // Waits for the read under way, then closes the connection.
    ~TLetturaAnticipata();
    TLetturaAnticipata(const TLetturaAnticipata&) = delete;
    TLetturaAnticipata& operator=(const TLetturaAnticipata&) = delete;

    // Starts reading the select with its values bound to "?". Not started
    // inside a transaction of the session. The oldest reads not yet taken
    // are dropped beyond a few. The value of column c comes as a dataset
    // holds it (ConvertiComeDataSet) when tipi names its kind, converted in
    // the reading thread.
    void Avvia(const QString& sql, const QVariantList& parametri, std::vector<QMetaType::Type> tipi = {});
    // The rows of a read started with the same text and values, waiting for
    // it to end; false when there is none, it failed, or it can no longer be
    // trusted (see above). The read is gone either way.
    bool Prendi(const QString& sql, const QVariantList& parametri, std::vector<QVariantList>& righe);
    // The session's own writes to a table no read ahead reads (a temporary
    // table of the run): reads started when the count of changes was prima
    // are as good at dopo.
    void CambiamentiPropri(quint64 prima, quint64 dopo);

private:
    struct TLettura {
        QString Sql;
        QVariantList Parametri;
        std::vector<QMetaType::Type> Tipi;
        quint64 Generazione = 0;
        bool Finita = false;
        bool Riuscita = false;
        std::vector<QVariantList> Righe;
    };
    void Ciclo(TDBParams params, QString database);
    // The session can still be trusted to see what the connection sees.
    bool Affidabile() const;

    static constexpr size_t MASSIMO_LETTURE = 8;
    const QString m_database;
    std::mutex m_mutex;
    std::condition_variable m_cambio;
    // In the order asked; the thread runs the first one not finished.
    std::deque<std::shared_ptr<TLettura>> m_letture;
    bool m_fine = false;
    // The reading connection's socket, and whether a read is under way on it.
    int m_socket = -1;
    bool m_inLettura = false;
    std::thread m_thread;
};
