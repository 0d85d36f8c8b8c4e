#pragma once
// A lock of the batch window's keys that grants every key, alone or in a
// block, and calls PrimaDi just before each is taken: the case plays another
// workstation that writes up to the moment a key is taken, and cannot once
// it is.

#include "widgets/LibBatchForm.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TLockChiaviConCambi : public TLockChiaviBatch {
public:
    std::function<void(const QString&)> PrimaDi;
    bool Blocca(const QString& chiave, const QString&) override {
        if (PrimaDi) PrimaDi(chiave);
        return true;
    }
    void Rilascia(const QString&) override {}
    std::vector<bool> BloccaBlocco(const QStringList& chiavi, const QString&) override {
        for (const QString& c : chiavi)
            if (PrimaDi) PrimaDi(c);
        return std::vector<bool>(size_t(chiavi.size()), true);
    }
    void RilasciaBlocco(const QStringList&) override {}
};
