#pragma once
// What the windows that wait on a retry have in common (the lock and release
// windows of the database layer, the installation's semaphore window): one
// attempt every timer tick, the first one interval after the window is on
// screen; a failed attempt (an exception included) is counted under
// "Tentativo numero: "; a successful one closes the window with mrOk. How the
// window may be closed by hand stays with each window.

#include <QDialog>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;

class TFormRitentativi : public QDialog {
    Q_OBJECT
public:
    QLabel* LabelCount = nullptr;
    QPushButton* ButtonAbort = nullptr;
    QTimer* Timer1; // not started: the window starts it once it is shown
    int Count = 0;  // failed attempts

    // Raises the exception the waiting windows report when the program runs
    // without a graphical interface; funzione names the caller in the report.
    static void VerificaInterfacciaGrafica(const QString& funzione);

protected:
    TFormRitentativi(QWidget* parent, Qt::WindowFlags flags);

    // Makes LabelCount and ButtonAbort ("Interrompi operazione") and returns
    // the row that holds them, for the window's layout to own.
    QHBoxLayout* CreaRigaTentativi();

    // One attempt; true ends the retries.
    virtual bool EseguiTentativo() = 0;
    // Runs after a successful attempt, before the window closes.
    virtual void TentativoRiuscito() {}
    // True once nothing is left to retry: showing the window again starts no timer.
    virtual bool TentativiFiniti() const { return false; }

    void showEvent(QShowEvent* event) override;

private:
    void Timer1Timer();
    bool m_tickInCorso = false;
};
