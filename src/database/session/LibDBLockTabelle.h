#pragma once
// The logical table locks that opening a dataset or running a statement may
// take. The lock manager, which lives above the session, registers itself
// here at start-up; until then (and in any run without it) every lock is
// granted. A refused lock has already been shown to the user by the lock
// manager's wait window: callers only stop.

#include "framework/LibGlobals.h"

#include <QString>

class TGestoreLockTabelle {
public:
    virtual ~TGestoreLockTabelle() = default;
    // True when the table lock is held; false when refused or abandoned
    // (abortLockOp offers the abort button of the wait window).
    virtual bool LockNomeTabella(const QString& nomeTabella, const QString& infoLock, bool abortLockOp) = 0;
    // True when released.
    virtual bool UnlockNomeTabella(const QString& nomeTabella) = 0;
};

// Registers the lock manager (not owned); nullptr restores "every lock granted".
void ImpostaGestoreLockTabelle(TGestoreLockTabelle* gestore);
TGestoreLockTabelle* GetGestoreLockTabelle();

bool LockNomeTabella(const QString& nomeTabella, const QString& infoLock, bool abortLockOp);
bool UnlockNomeTabella(const QString& nomeTabella);
// Takes the locks in order; when one is refused, releases those already taken
// and answers false.
bool LockNomiTabelle(const TArrayOfString& nomiTabelle, const QString& infoLock, bool abortLockOp);
void UnlockNomiTabelle(const TArrayOfString& nomiTabelle);
