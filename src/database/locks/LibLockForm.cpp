/*
 * Runs the modal window that keeps retrying a refused lock. ExecuteLockForm gives it the caller's
 * callback and interval and blocks in exec(); each attempt reaches the callback through
 * EseguiTentativo, and the callback can refill the list or end the wait with Rinuncia. Other
 * closes go through done, which stops the timer, asks where needed and starts it again if the user
 * stays. Only mrOk counts as the lock taken.
 */
#include "database/LibLockForm.h"

#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

TLockForm::TLockForm(QWidget* parent)
    : TFormRitentativi(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("LockForm"));
    setModal(true);
    resize(603, 429);
    setMinimumSize(500, 300);
    auto* layout = new QVBoxLayout(this);
    LabelInfo = new QLabel(this);
    LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    QFont f = LabelInfo->font();
    f.setBold(true);
    LabelInfo->setFont(f);
    LabelInfo->setAutoFillBackground(true);
    QPalette p = LabelInfo->palette();
    p.setColor(QPalette::Window, Qt::white);
    LabelInfo->setPalette(p);
    layout->addWidget(LabelInfo);

    LockList = new QTreeWidget(this);
    LockList->setObjectName(QStringLiteral("LockList"));
    LockList->setColumnCount(2);
    LockList->setHeaderLabels({QStringLiteral("Descrizione"), QStringLiteral("Valore")});
    LockList->setRootIsDecorated(false);
    LockList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LockList->setSelectionMode(QAbstractItemView::NoSelection);
    LockList->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"));
    LockList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(LockList, 1);

    layout->addLayout(CreaRigaTentativi());
    // An auto-default button would be pressed by Enter anywhere in the dialog.
    ButtonAbort->setAutoDefault(false);
    connect(ButtonAbort, &QPushButton::clicked, this, [this] { done(mrAbort); });
}

void TLockForm::SvuotaLista(const QString& header) {
    LockList->clear();
    LabelInfo->setText(QStringLiteral("  ") + header);
}

void TLockForm::AggiungiRiga(const QString& descrizione, const QString& valore) {
    // The item adds itself to the tree given as its parent, which owns it and deletes it at the
    // next clear().
    new QTreeWidgetItem(LockList, {descrizione, valore});
}

bool TLockForm::EseguiTentativo() {
    return CallBackLock && CallBackLock(*this);
}

void TLockForm::done(int r) {
    // Events are still handled while a question is open: a running timer would start another
    // attempt beneath it.
    Timer1->stop();
    if (r == mrOk) {
        QDialog::done(r);
        return;
    }
    // Esc and the close box arrive as QDialog::Rejected, through reject().
    const bool annulla = r == QDialog::Rejected || r == mrCancel;
    // isHidden() tells whether the button itself was hidden; isVisible() would also be false
    // whenever the window is not on screen.
    const bool conAbort = !ButtonAbort->isHidden();
    if (conAbort && (annulla || r == mrAbort)) {
        if (ViewQueryMessaggioTesto(QStringLiteral("Interrompere l'operazione?"), QString(), tmInformazione,
                                    {tbSi, tbNo}, tbNo) == mrYes) {
            QDialog::done(r);
            return;
        }
    } else if (!conAbort && annulla) {
        if (ViewQueryMessaggioRighe(
                {QStringLiteral("L'interruzione di questa operazione può provocare la perdita dei dati."),
                 QStringLiteral("Si vuole procedere comunque?")},
                QString(), tmAttenzione, {tbSi, tbNo}, tbNo) == mrYes) {
            // Without an abort button, giving up means asking to end the program. EAbort is
            // stopped here because exceptions must not cross Qt's event handling, and the window
            // closes either way.
            try {
                TerminaApplicazione(true, QStringLiteral("Chiudere l'applicazione?"));
            } catch (const EAbort&) {
                // The run is ending; the window closes and the caller stops.
            }
            QDialog::done(r);
            return;
        }
    }
    // Reached when the user answers no, and also for an mrAbort while the button is hidden: the
    // wait goes on.
    Timer1->start();
}

void TLockForm::Rinuncia() {
    Timer1->stop();
    QDialog::done(mrCancel);
}

bool ExecuteLockForm(const QString& item, const QString& info, TLockType lockType, int intervallo,
                     bool abortButton, const TCallBackLockForm& callBackLock) {
    if (!callBackLock) return false;
    try {
        TFormRitentativi::VerificaInterfacciaGrafica(QStringLiteral("ExecuteLockForm"));
        TLockForm form;
        form.setWindowTitle(PrgConf.AppInfo.Titolo);
        form.Item = item;
        form.Info = info;
        form.LockType = lockType;
        form.CallBackLock = callBackLock;
        form.Timer1->setInterval(intervallo);
        form.LabelInfo->clear();
        form.ButtonAbort->setVisible(abortButton);
        return form.exec() == mrOk;
    } catch (...) {
        // A failure gives the same false as a user who gave up, so the caller must treat both as a
        // lock not taken.
        SegnalaEccezione(QStringLiteral("ExecuteLockForm"));
        return false;
    }
}
