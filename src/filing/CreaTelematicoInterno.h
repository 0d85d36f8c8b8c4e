#pragma once
// What the engine's two sources share and nobody else needs.

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"

namespace CreaTelematicoInterno {

// Closes the query when the scope ends, also on an exception.
class TQueryChiusa {
public:
    explicit TQueryChiusa(TUniQuery* q) : m_q(q) {}
    ~TQueryChiusa() {
        if (m_q) ChiudiQuery(m_q);
    }
    TQueryChiusa(const TQueryChiusa&) = delete;
    TQueryChiusa& operator=(const TQueryChiusa&) = delete;
    TUniQuery* Get() const { return m_q; }
    // Closes the query held and takes the other one.
    void Reset(TUniQuery* q) {
        if (m_q) ChiudiQuery(m_q);
        m_q = q;
    }

private:
    TUniQuery* m_q;
};

} // namespace CreaTelematicoInterno
