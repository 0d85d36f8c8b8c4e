#pragma once
// The lock wait window: shown while a refused lock is retried every interval,
// it lists who holds the entry and how many attempts were made, closes by
// itself when the lock is taken, and lets the user give up.

#include "framework/LibFormRitentativi.h"
#include "framework/LibGlobals.h"

#include <QString>

#include <functional>

class QLabel;
class QTreeWidget;
class TLockForm;

// The retry: one attempt to take the lock; it may fill the window's list.
using TCallBackLockForm = std::function<bool(TLockForm& form)>;

// LabelCount, ButtonAbort, Timer1 and Count (failed attempts) come from the base.
class TLockForm : public TFormRitentativi {
    Q_OBJECT
public:
    explicit TLockForm(QWidget* parent = nullptr);

    QLabel* LabelInfo;
    QTreeWidget* LockList; // "Descrizione", "Valore"

    TCallBackLockForm CallBackLock;
    TLockType LockType = ltKey;
    QString Item;
    QString Info;

    // Empties the holder list and shows the header (after two blanks).
    void SvuotaLista(const QString& header);
    // Appends a row; a row with both texts empty separates groups.
    void AggiungiRiga(const QString& descrizione, const QString& valore);

    // Every close passes here: OK closes; the abort button and the close box
    // ask first; a refused close resumes the retries.
    void done(int r) override;
    // The user already gave up in a question the retry asked: the window
    // closes without asking again.
    void Rinuncia();

protected:
    bool EseguiTentativo() override;
};

// Shows the window modally until the lock is taken (true) or the user gave up
// (false). False at once without a retry routine; failures are reported
// under "ExecuteLockForm".
bool ExecuteLockForm(const QString& item, const QString& info, TLockType lockType, int intervallo,
                     bool abortButton, const TCallBackLockForm& callBackLock);
