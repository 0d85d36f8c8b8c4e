/*
 * Passes table locks to the registered manager, if there is one, and makes taking a list of them
 * all or nothing.
 */
#include "database/LibDBLockTabelle.h"

namespace {
TGestoreLockTabelle* gGestore = nullptr;
}

void ImpostaGestoreLockTabelle(TGestoreLockTabelle* gestore) {
    gGestore = gestore;
}
TGestoreLockTabelle* GetGestoreLockTabelle() {
    return gGestore;
}

bool LockNomeTabella(const QString& nomeTabella, const QString& infoLock, bool abortLockOp) {
    return gGestore ? gGestore->LockNomeTabella(nomeTabella, infoLock, abortLockOp) : true;
}

bool UnlockNomeTabella(const QString& nomeTabella) {
    return gGestore ? gGestore->UnlockNomeTabella(nomeTabella) : true;
}

bool LockNomiTabelle(const TArrayOfString& nomiTabelle, const QString& infoLock, bool abortLockOp) {
    for (size_t i = 0; i < nomiTabelle.size(); ++i) {
        if (!LockNomeTabella(nomiTabelle[i], infoLock, abortLockOp)) {
            // The refused name is not held, so just those before it are released: if the third of
            // four is refused, i is 2 and names 0 and 1 are given back.
            for (size_t j = 0; j < i; ++j)
                UnlockNomeTabella(nomiTabelle[j]);
            return false;
        }
    }
    return true;
}

void UnlockNomiTabelle(const TArrayOfString& nomiTabelle) {
    for (const QString& n : nomiTabelle)
        UnlockNomeTabella(n);
}
