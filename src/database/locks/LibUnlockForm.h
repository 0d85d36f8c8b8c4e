#pragma once
// The unlock wait window: shown while a failed release is retried every
// interval; it closes by itself once the release succeeds. Closing it by hand
// warns that the application will be closed.

#include "framework/LibFormRitentativi.h"
#include "framework/LibGlobals.h"

#include <QString>

#include <functional>

class QLabel;
class QPlainTextEdit;
class TUnlockForm;

// The retry: one attempt at the release.
using TCallBackUnlockForm = std::function<bool(TUnlockForm& form)>;

// LabelCount, ButtonAbort, Timer1 and Count (failed attempts) come from the base.
class TUnlockForm : public TFormRitentativi {
    Q_OBJECT
public:
    explicit TUnlockForm(QWidget* parent = nullptr);

    QLabel* LabelInfo;
    QPlainTextEdit* MemoLock;

    TCallBackUnlockForm CallBackLock;
    bool InProgress = false;
    TLockType LockType = ltKey;
    QString Item;
    bool Complete = false; // the release succeeded

    // Closes at once when the release succeeded; otherwise asks, and "No"
    // keeps the window and the retries.
    void done(int r) override;

protected:
    bool EseguiTentativo() override;
    void TentativoRiuscito() override { Complete = true; }
    bool TentativiFiniti() const override { return Complete; }
};

// Shows the window modally; true when the release succeeded. False at once
// without a retry routine; failures are reported under "ExecuteUnlockForm".
bool ExecuteUnlockForm(const QString& item, const QString& titolo, const QString& dettaglio, int intervallo,
                       bool abortButton, const TCallBackUnlockForm& callBackLock, TLockType lockType);
