/*
 * Builds a fixed-size modal window showing a waiting text above the base class's row of attempt
 * controls, and hands the base the caller's function as the attempt to repeat.
 */
#include "framework/LibSemInUseForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

TFormSemInUse::TFormSemInUse(std::function<bool()> tentativo, QWidget* parent)
    : TFormRitentativi(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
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
    layout->addLayout(CreaRigaTentativi());
    connect(ButtonAbort, &QPushButton::clicked, this, &QDialog::reject);
    Timer1->setInterval(1000);
}

void TFormSemInUse::ImpostaTesto(const QString& testo) {
    Testo = testo;
    // Testo keeps the bare text; only the memo gets the blank line above and below.
    MemoInfo->setPlainText(QStringLiteral("\n") + testo + QStringLiteral("\n"));
    LabelCount->clear();
}

bool TFormSemInUse::EseguiTentativo() {
    // An empty function counts as a failed attempt, since calling it would throw
    // std::bad_function_call.
    return m_tentativo && m_tentativo();
}
