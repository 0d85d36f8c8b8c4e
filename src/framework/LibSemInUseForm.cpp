#include "framework/LibSemInUseForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

TFormSemInUse::TFormSemInUse(std::function<bool()> tentativo, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_tentativo(std::move(tentativo)) {
    setObjectName(QStringLiteral("FormSemInUse"));
    setModal(true);
    setFixedSize(566, 231);
    auto* layout = new QVBoxLayout(this);
    auto* testata = new QHBoxLayout;
    auto* immagine = new QLabel(this);
    immagine->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    testata->addWidget(immagine);
    auto* titolo = new QLabel(QStringLiteral("Attendere completamento operazioni"), this);
    titolo->setObjectName(QStringLiteral("LabelHeader"));
    QFont f = titolo->font();
    f.setBold(true);
    titolo->setFont(f);
    testata->addWidget(titolo, 1);
    layout->addLayout(testata);
    MemoInfo = new QPlainTextEdit(this);
    MemoInfo->setObjectName(QStringLiteral("MemoInfo"));
    MemoInfo->setReadOnly(true);
    layout->addWidget(MemoInfo, 1);
    auto* fondo = new QHBoxLayout;
    LabelCount = new QLabel(this);
    LabelCount->setObjectName(QStringLiteral("LabelCount"));
    fondo->addWidget(LabelCount, 1);
    ButtonAbort = new QPushButton(QStringLiteral("Interrompi operazione"), this);
    ButtonAbort->setObjectName(QStringLiteral("ButtonAbort"));
    fondo->addWidget(ButtonAbort);
    layout->addLayout(fondo);
    connect(ButtonAbort, &QPushButton::clicked, this, &QDialog::reject);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFormSemInUse::Timer1Timer);
}

void TFormSemInUse::ImpostaTesto(const QString& testo) {
    Testo = testo;
    MemoInfo->setPlainText(QStringLiteral("\n") + testo + QStringLiteral("\n"));
    LabelCount->clear();
}

void TFormSemInUse::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The first attempt waits for the window to be on screen, as the deferred
    // start of every window does.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && !Timer1->isActive()) Timer1->start();
    });
}

void TFormSemInUse::Timer1Timer() {
    if (m_inCorso) return; // a tick that arrives while the previous one runs is skipped
    m_inCorso = true;
    const bool preso = m_tentativo && m_tentativo();
    ++Tentativo;
    LabelCount->setText(QStringLiteral("Tentativo numero: ") + QString::number(Tentativo));
    m_inCorso = false;
    if (preso) {
        Timer1->stop();
        accept();
    }
}
