/*
 * Shows a modal wait window that keeps retrying a callback until it succeeds or the user gives up.
 * ExecuteUnlockForm fills the form and runs it; showing it starts Timer1, and each tick calls
 * CallBackLock once. Success sets Complete and closes through done, which otherwise asks for
 * confirmation first. Complete is the result handed to the caller, whatever the dialog's return
 * code.
 */
#include "database/LibUnlockForm.h"

#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

TUnlockForm::TUnlockForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("UnlockForm"));
    setModal(true);
    resize(612, 218);
    auto* layout = new QVBoxLayout(this);
    auto* testata = new QHBoxLayout;
    auto* icona = new QLabel(this);
    icona->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    testata->addWidget(icona);
    LabelInfo = new QLabel(this);
    LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    QFont f = LabelInfo->font();
    f.setBold(true);
    LabelInfo->setFont(f);
    testata->addWidget(LabelInfo, 1);
    layout->addLayout(testata);
    MemoLock = new QPlainTextEdit(this);
    MemoLock->setObjectName(QStringLiteral("MemoLock"));
    MemoLock->setReadOnly(true);
    layout->addWidget(MemoLock, 1);
    auto* fondo = new QHBoxLayout;
    LabelCount = new QLabel(this);
    LabelCount->setObjectName(QStringLiteral("LabelCount"));
    fondo->addWidget(LabelCount, 1);
    ButtonAbort = new QPushButton(QStringLiteral("Interrompi operazione"), this);
    ButtonAbort->setObjectName(QStringLiteral("ButtonAbort"));
    // Without this, Enter could press the button, since a dialog's push buttons are auto-default.
    ButtonAbort->setAutoDefault(false);
    fondo->addWidget(ButtonAbort);
    layout->addLayout(fondo);
    connect(ButtonAbort, &QPushButton::clicked, this, [this] { done(mrCancel); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, &TUnlockForm::Timer1Timer);
}

void TUnlockForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Deferred to the event loop so that the window is painted before the first attempt, which may
    // block. By then it may be closed or already ticking, hence the checks.
    QTimer::singleShot(0, this, [this] {
        QCoreApplication::processEvents();
        if (isVisible() && !Timer1->isActive() && !Complete) Timer1->start();
    });
}

void TUnlockForm::Timer1Timer() {
    // An attempt that processes events could let the timer fire again inside it; the nested tick
    // is dropped.
    if (m_tickInCorso) return;
    m_tickInCorso = true;
    bool fatto = false;
    try {
        // A missing callback or an exception counts as a failed attempt, so the wait goes on.
        fatto = CallBackLock && CallBackLock(*this);
    } catch (...) {
        fatto = false;
    }
    if (fatto) {
        // Complete must be set before done, or done would ask the user to confirm an interruption.
        Timer1->stop();
        Complete = true;
        m_tickInCorso = false;
        done(mrOk);
        return;
    }
    ++Count;
    LabelCount->setText(QStringLiteral("Tentativo numero: ") + QString::number(Count));
    LabelCount->repaint();
    m_tickInCorso = false;
}

// Esc and the title bar's close button arrive here too, through QDialog's reject. The timer stays
// stopped while the question is open, so no attempt runs behind it; answering no resumes the
// attempts.
void TUnlockForm::done(int r) {
    Timer1->stop();
    if (Complete) {
        QDialog::done(r);
        return;
    }
    if (ViewQueryMessaggioRighe(
            {QStringLiteral("L'applicazione verrà chiusa."),
             QStringLiteral("L'interruzione di questa operazione può provocare la perdita dei dati."),
             QStringLiteral("Si vuole procedere comunque?")},
            QString(), tmAttenzione, {tbSi, tbNo}, tbNo) == mrNo) {
        Timer1->start();
        return;
    }
    QDialog::done(r);
}

bool ExecuteUnlockForm(const QString& item, const QString& titolo, const QString& dettaglio, int intervallo,
                       bool abortButton, const TCallBackUnlockForm& callBackLock, TLockType lockType) {
    if (!callBackLock) return false;
    try {
        // Widgets need a QApplication; without one the exception is caught below and the result is
        // false.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            GeneraEccezione(QStringLiteral("Finestra di attesa non disponibile senza interfaccia grafica"),
                            QStringLiteral("ExecuteUnlockForm"));
        TUnlockForm form;
        form.setWindowTitle(PrgConf.AppInfo.Titolo);
        form.Item = item;
        form.LockType = lockType;
        form.CallBackLock = callBackLock;
        form.Timer1->setInterval(intervallo);
        form.LabelInfo->setText(QStringLiteral("  ") + titolo);
        form.MemoLock->setPlainText(dettaglio);
        // Hiding the button does not prevent interruption: the window can still be closed, with
        // the same question.
        form.ButtonAbort->setVisible(abortButton);
        form.exec();
        return form.Complete;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ExecuteUnlockForm"));
        return false;
    }
}
