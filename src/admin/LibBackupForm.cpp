/*
 * Builds and drives a small dialog that stays responsive while long work runs on the same thread.
 * The work calls the progress routine between steps; that call updates the label and bar, pumps
 * the event queue and returns the stop flag. The button, Esc and the close box all lead to one
 * question, which can set that flag. Nothing here ends the work itself: it stops only when the
 * caller acts on -1.
 */
#include "admin/LibBackupForm.h"

#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibSplashForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TBackupForm::TBackupForm(const QString& titolo, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BackupForm"));
    setWindowTitle(titolo);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumSize(LARGHEZZA, ALTEZZA);
    auto* layout = new QVBoxLayout(this);
    for (size_t i = 0; i < m_righe.size(); ++i) {
        m_righe[i] = new QLabel(this);
        m_righe[i]->setObjectName(QStringLiteral("LabelRiga%1").arg(i + 1));
        // Plain text keeps names containing "<" or "&" from being read as rich text.
        m_righe[i]->setTextFormat(Qt::PlainText);
        layout->addWidget(m_righe[i]);
    }
    QFont grassetto = m_righe[0]->font();
    grassetto.setBold(true);
    m_righe[0]->setFont(grassetto);
    layout->addStretch();
    m_passo = new QLabel(this);
    m_passo->setObjectName(QStringLiteral("LabelPasso"));
    m_passo->setTextFormat(Qt::PlainText);
    layout->addWidget(m_passo);
    m_barra = new QProgressBar(this);
    m_barra->setObjectName(QStringLiteral("BarraProgresso"));
    m_barra->setRange(0, 100);
    m_barra->setValue(0);
    layout->addWidget(m_barra);
    auto* bottoni = new QHBoxLayout;
    bottoni->addStretch();
    m_interrompi = new QPushButton(QStringLiteral("Interrompi"), this);
    m_interrompi->setObjectName(QStringLiteral("ButtonInterrompi"));
    // In a dialog, push buttons are auto-default, so without this Enter could trigger the stop
    // question.
    m_interrompi->setAutoDefault(false);
    bottoni->addWidget(m_interrompi);
    layout->addLayout(bottoni);
    connect(m_interrompi, &QPushButton::clicked, this, &TBackupForm::InterrompiClick);
}

void TBackupForm::Mostra() {
    adjustSize();
    const QScreen* schermo = QGuiApplication::primaryScreen();
    if (schermo) {
        const QRect area = schermo->availableGeometry();
        if (IsSplashFormAttiva())
            move((area.width() - LARGHEZZA) / 2, (area.height() - ALTEZZA) / 2 - 200);
        else
            move(area.center() - rect().center());
    }
    show();
    raise();
    // The caller's work may hold this thread at once, so pending events are handled now to get the
    // window painted.
    QCoreApplication::processEvents();
}

void TBackupForm::SetRiga(int riga, const QString& testo) {
    if (riga < 1 || riga > int(m_righe.size())) return;
    m_righe[size_t(riga - 1)]->setText(testo);
}

QString TBackupForm::Riga(int riga) const {
    if (riga < 1 || riga > int(m_righe.size())) return QString();
    return m_righe[size_t(riga - 1)]->text();
}

int TBackupForm::Progresso(const QString& testo, int posizione, int massimo) {
    if (!testo.isEmpty()) m_passo->setText(testo);
    if (massimo > 0) {
        m_barra->setRange(0, 100);
        // The product is taken in 64 bits, as position * 100 can overflow an int. 3 of 8 gives 37;
        // a position past the maximum stays at 100.
        m_barra->setValue(int(qBound(qint64(0), qint64(posizione) * 100 / massimo, qint64(100))));
    } else if (!testo.isEmpty()) {
        // A stage of unknown length: the bar runs.
        m_barra->setRange(0, 0);
    }
    // A click on the stop button is delivered here, so the flag is read afterwards and a stop
    // confirmed now is returned by this same call.
    QCoreApplication::processEvents();
    return m_interrotto ? -1 : 0;
}

// The lambda captures this window, which must outlive every use of the callback.
TProgressCallBack TBackupForm::Callback() {
    return [this](const QString& testo, int32_t posizione, int32_t massimo) {
        return Progresso(testo, posizione, massimo);
    };
}

// The base reject is not called, so the window stays open while the work goes on.
void TBackupForm::reject() {
    InterrompiClick();
}

void TBackupForm::InterrompiClick() {
    // Events still run while the question is open; this keeps a second one from opening, and a
    // confirmed stop is final.
    if (m_interrotto || m_inDomanda) return;
    m_inDomanda = true;
    const int risposta = ViewQueryMessaggioRigheCaption({QStringLiteral("Riprendere l'esecuzione?")},
                                                        windowTitle(), tmConferma, {tbSi, tbNo}, tbSi,
                                                        {QStringLiteral("Riprendi"), QStringLiteral("Fine")});
    m_inDomanda = false;
    // "Fine" is the mrNo answer; any other result resumes the work.
    if (risposta != mrNo) return;
    m_interrotto = true;
    m_interrompi->setEnabled(false);
    m_passo->setText(QStringLiteral("Interruzione in corso..."));
}
