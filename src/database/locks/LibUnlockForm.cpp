/*
 * Shows a modal window while a failed release is tried again at a fixed interval, and tells the
 * caller whether it went through in the end. ExecuteUnlockForm fills in the form, runs it and
 * returns its Complete flag. Each attempt reaches the caller's routine through EseguiTentativo,
 * and a success sets Complete. Closing the window passes through done, which lets it go without a
 * question just when Complete is set.
 */
#include "database/LibUnlockForm.h"

#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

TUnlockForm::TUnlockForm(QWidget* parent)
    : TFormRitentativi(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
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
    layout->addLayout(CreaRigaTentativi());
    // Push buttons in a Qt dialog are auto-default, so without this the Enter key could press the
    // abort button.
    ButtonAbort->setAutoDefault(false);
    connect(ButtonAbort, &QPushButton::clicked, this, [this] { done(mrCancel); });
    Timer1->setInterval(250);
}

bool TUnlockForm::EseguiTentativo() {
    return CallBackLock && CallBackLock(*this);
}

void TUnlockForm::done(int r) {
    // The question below runs its own event loop, in which a live timer would go on firing; it is
    // started again on No.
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
    // After a Yes, Complete is still false and ExecuteUnlockForm returns false: the form only
    // closes itself, and ending the application is left to the caller.
    QDialog::done(r);
}

bool ExecuteUnlockForm(const QString& item, const QString& titolo, const QString& dettaglio, int intervallo,
                       bool abortButton, const TCallBackUnlockForm& callBackLock, TLockType lockType) {
    if (!callBackLock) return false;
    try {
        TFormRitentativi::VerificaInterfacciaGrafica(QStringLiteral("ExecuteUnlockForm"));
        TUnlockForm form;
        form.setWindowTitle(PrgConf.AppInfo.Titolo);
        form.Item = item;
        form.LockType = lockType;
        form.CallBackLock = callBackLock;
        // In milliseconds; it replaces the 250 set by the constructor, so it has to come before
        // exec.
        form.Timer1->setInterval(intervallo);
        form.LabelInfo->setText(QStringLiteral("  ") + titolo);
        form.MemoLock->setPlainText(dettaglio);
        form.ButtonAbort->setVisible(abortButton);
        form.exec();
        return form.Complete;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ExecuteUnlockForm"));
        return false;
    }
}
