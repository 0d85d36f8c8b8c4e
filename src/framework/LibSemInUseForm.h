#pragma once
// The window that waits for the installation's semaphore: one attempt every
// second until the semaphore is taken or the user presses "Interrompi operazione".

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

class TFormSemInUse : public QDialog {
    Q_OBJECT
public:
    // tentativo: one attempt to take the semaphore; true closes the window with OK.
    explicit TFormSemInUse(std::function<bool()> tentativo, QWidget* parent = nullptr);

    QString Testo;
    int Intervallo = 1000; // milliseconds
    int Tentativo = 0;     // attempts made

    QPlainTextEdit* MemoInfo;
    QLabel* LabelCount;
    QPushButton* ButtonAbort;
    QTimer* Timer1;

    void ImpostaTesto(const QString& testo);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Timer1Timer();
    std::function<bool()> m_tentativo;
    bool m_inCorso = false;
};
