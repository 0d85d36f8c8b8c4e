/*
 * Runs a dialog that repeats an attempt on a timer until one succeeds. Showing it queues the
 * timer's start through Rinvia, so the start waits for the event loop; each timeout then runs the
 * derived window's EseguiTentativo and either closes the dialog with mrOk or raises Count and its
 * label. CreaRigaTentativi must have run before the first tick, which writes to LabelCount without
 * a null check.
 */
#include "framework/LibFormRitentativi.h"

#include "framework/LibEccezioni.h"
#include "framework/LibFinestreInAttesa.h"
#include "framework/LibMessaggi.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

TFormRitentativi::TFormRitentativi(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TFormRitentativi::Timer1Timer);
}

QHBoxLayout* TFormRitentativi::CreaRigaTentativi() {
    auto* riga = new QHBoxLayout;
    LabelCount = new QLabel(this);
    LabelCount->setObjectName(QStringLiteral("LabelCount"));
    riga->addWidget(LabelCount, 1);
    ButtonAbort = new QPushButton(QStringLiteral("Interrompi operazione"), this);
    ButtonAbort->setObjectName(QStringLiteral("ButtonAbort"));
    riga->addWidget(ButtonAbort);
    return riga;
}

void TFormRitentativi::VerificaInterfacciaGrafica(const QString& funzione) {
    // The cast gives null both with no application object and with a plain QCoreApplication, which
    // cannot show widgets.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        GeneraEccezione(QStringLiteral("Finestra di attesa non disponibile senza interfaccia grafica"),
                        funzione);
}

void TFormRitentativi::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The first attempt comes one interval after the window is on screen.
    FinestreInAttesa::Rinvia(this, [this] {
        // Events delivered here may hide the window or start the timer, so the conditions are
        // tested afterwards.
        QCoreApplication::processEvents();
        if (isVisible() && !Timer1->isActive() && !TentativiFiniti()) Timer1->start();
    });
}

void TFormRitentativi::Timer1Timer() {
    if (m_tickInCorso) return; // a tick that arrives while the previous one runs is skipped
    m_tickInCorso = true;
    bool riuscito = false;
    try {
        riuscito = EseguiTentativo();
    } catch (...) {
        // A failing attempt is one more failed attempt.
        riuscito = false;
    }
    if (riuscito) {
        // Stopped before TentativoRiuscito, so that events processed there bring no further tick.
        Timer1->stop();
        TentativoRiuscito();
        m_tickInCorso = false;
        done(mrOk);
        return;
    }
    ++Count;
    LabelCount->setText(QStringLiteral("Tentativo numero: ") + QString::number(Count));
    LabelCount->repaint();
    m_tickInCorso = false;
}
