#pragma once
// Transactions of the session's single connection. Calling pattern:
// InizioTransazione (stop when false); the work; ConsolidaTransazione when the
// work succeeded; FineTransazione on every path (or TTransazione below).
//
// Nesting: a start inside an open transaction joins it. Only the outermost
// ConsolidaTransazione commits; an inner one only marks its level done. A
// level that ends (FineTransazione) without its commit dooms the whole
// transaction: the outer ConsolidaTransazione then answers false (reported)
// and the outermost FineTransazione rolls everything back. No routine raises.

#include "database/LibDBTipi.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <functional>

// True when a transaction is open afterwards.
bool InizioTransazione();
// The same; a new transaction (not one joined) also runs insieme, one select with its values bound to
// "?", in the message that opens it where the engine takes several statements in one: risposta gets
// its first value, or, when it holds a list on the call, every row (each a list; none is an answer too).
// Otherwise insieme does not run and risposta is invalid.
bool InizioTransazione(const QString& insieme, const QVariantList& valori, QVariant& risposta);
// True when this level's work will be (outermost: has been) committed; false
// without a transaction, after a doomed inner level, or when the commit fails.
bool ConsolidaTransazione();
// When the connection ends while the commit awaits its answer, whether the
// work is stored cannot be known: the report says so and how to check
// (MESSAGGIO_CONFERMA_INCERTA), and ConfermeIncerte grows by one.
int ConfermeIncerte();
// Called just before the outermost commit is sent (nothing by default): for
// the tests that cut the connection there.
extern std::function<void()> PrimaDellaConfermaTransazione;
// Ends this level; the outermost rolls back unless committed. False only when
// the rollback failed.
bool FineTransazione();

// Runs plain inserts, updates and deletes, each with its values bound to
// "?", as one transaction: stored whole or not at all. Outside any open
// transaction, on an engine that takes several statements in one message,
// the start, the statements and the commit travel in one; otherwise they run
// in turn in a transaction (an open one they join, as InizioTransazione
// does). Throws EErroreDB when they were not stored; EConfermaIncerta, counted
// by ConfermeIncerte, when the connection ended before the commit's answer.
void EseguiInUnaTransazione(const QList<QPair<QString, QVariantList>>& istruzioni);

// Inside an open transaction: runs lavoro under a savepoint of its own, so
// that a part the caller can do without never takes the rest with it. When
// lavoro answers false or raises (reported), or dooms the transaction, what
// it wrote is undone alone and the transaction is as usable as before: the
// answer is false. When the undo itself fails the transaction stays doomed.
// Without an open transaction lavoro simply runs. In a transaction whose
// connection was lost (TUniDB::TransazionePersa) lavoro does not run, and a
// loss inside lavoro leaves the transaction doomed: the answer is false.
bool EseguiSottoSavepoint(const std::function<bool()>& lavoro);

// RAII guard: starts (or joins) a transaction, rolls back unless Consolida()
// succeeded.
class TTransazione {
public:
    TTransazione() : m_aperta(InizioTransazione()) {}
    // Takes over a level the caller has opened (aperta true) by one of the
    // starts above.
    explicit TTransazione(bool aperta) : m_aperta(aperta) {}
    ~TTransazione() {
        if (m_aperta) FineTransazione();
    }
    TTransazione(const TTransazione&) = delete;
    TTransazione& operator=(const TTransazione&) = delete;
    bool Aperta() const { return m_aperta; }
    bool Consolida() { return m_aperta && ConsolidaTransazione(); }

private:
    bool m_aperta;
};
