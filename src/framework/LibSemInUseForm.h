#pragma once
// The window that waits for the installation's semaphore: one attempt every
// second until the semaphore is taken or the user presses "Interrompi operazione".

#include "framework/LibFormRitentativi.h"

#include <QString>

#include <functional>

class QPlainTextEdit;

// LabelCount, ButtonAbort, Timer1 and Count (failed attempts) come from the base.
class TFormSemInUse : public TFormRitentativi {
    Q_OBJECT
public:
    // tentativo: one attempt to take the semaphore; true closes the window with OK.
    explicit TFormSemInUse(std::function<bool()> tentativo, QWidget* parent = nullptr);

    QString Testo;
    int Intervallo = 1000;  // milliseconds
    int& Tentativo = Count; // the failed attempts, by the name callers know

    QPlainTextEdit* MemoInfo;

    void ImpostaTesto(const QString& testo);

protected:
    bool EseguiTentativo() override;

private:
    std::function<bool()> m_tentativo;
};
