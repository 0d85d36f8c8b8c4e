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

// True when a transaction is open afterwards.
bool InizioTransazione();
// True when this level's work will be (outermost: has been) committed; false
// without a transaction, after a doomed inner level, or when the commit fails.
bool ConsolidaTransazione();
// Ends this level; the outermost rolls back unless committed. False only when
// the rollback failed.
bool FineTransazione();

// RAII guard: starts (or joins) a transaction, rolls back unless Consolida()
// succeeded.
class TTransazione {
public:
    TTransazione() : m_aperta(InizioTransazione()) {}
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
