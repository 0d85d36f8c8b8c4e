/*
 * Asks how a grid is to be exported and hands the answers back as two flags. ViewGridExportForm
 * builds the dialog, runs it modally and reads the radio buttons once it has been accepted; the
 * export itself is left to the caller.
 */
#include "widgets/LibGridExportForm.h"

#include "framework/LibPrgConf.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

// Each pair of radio buttons has its own group box as parent, so the buttons exclude each other
// within a pair and the two choices stay independent.
TGridExportForm::TGridExportForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GridExportForm"));
    setWindowTitle(PrgConf.AppInfo.Titolo);
    auto* v = new QVBoxLayout(this);

    auto* esporta = new QGroupBox(QStringLiteral("Esporta"), this);
    auto* ve = new QVBoxLayout(esporta);
    RadioTutto = new QRadioButton(QStringLiteral("Tutto"), esporta);
    RadioTutto->setObjectName(QStringLiteral("RadioTutto"));
    RadioSelezionato = new QRadioButton(QStringLiteral("Solo quello selezionato"), esporta);
    RadioSelezionato->setObjectName(QStringLiteral("RadioSelezionato"));
    // One button of each pair starts checked, so testing a single button per pair is enough to
    // know the choice.
    RadioTutto->setChecked(true);
    ve->addWidget(RadioTutto);
    ve->addWidget(RadioSelezionato);
    v->addWidget(esporta);

    auto* espandi = new QGroupBox(QStringLiteral("Espandi tutto"), this);
    auto* vs = new QVBoxLayout(espandi);
    RadioEspandiSi = new QRadioButton(QStringLiteral("Si"), espandi);
    RadioEspandiSi->setObjectName(QStringLiteral("RadioEspandiSi"));
    RadioEspandiNo = new QRadioButton(QStringLiteral("No"), espandi);
    RadioEspandiNo->setObjectName(QStringLiteral("RadioEspandiNo"));
    RadioEspandiSi->setChecked(true);
    vs->addWidget(RadioEspandiSi);
    vs->addWidget(RadioEspandiNo);
    v->addWidget(espandi);

    auto* h = new QHBoxLayout;
    h->addStretch(1);
    auto* continua = new QPushButton(QStringLiteral("Continua"), this);
    continua->setObjectName(QStringLiteral("BtnContinua"));
    // Enter accepts the choices as they stand, unless another push button has the focus.
    continua->setDefault(true);
    auto* annulla = new QPushButton(QStringLiteral("Annulla"), this);
    annulla->setObjectName(QStringLiteral("BtnAnnulla"));
    h->addWidget(continua);
    h->addWidget(annulla);
    v->addLayout(h);
    connect(continua, &QPushButton::clicked, this, &QDialog::accept);
    connect(annulla, &QPushButton::clicked, this, &QDialog::reject);
}

// Both outputs are set before the dialog runs, so a cancel cannot leave the caller's earlier
// values in them.
bool ViewGridExportForm(bool& espandiTutto, bool& tutto) {
    espandiTutto = true;
    tutto = true;
    auto form = std::make_unique<TGridExportForm>();
    if (form->exec() != QDialog::Accepted) return false;
    // A closed dialog is only hidden; its buttons live until form goes out of scope and can still
    // be read here.
    tutto = form->RadioTutto->isChecked();
    espandiTutto = form->RadioEspandiSi->isChecked();
    return true;
}
