/*
 * Keeps one modeless wait window in a file-wide pointer: showing closes the previous one before
 * building the next, and closing destroys it, so a pointer got from FormAttendere lasts only until
 * the next show or close.
 */
#include "widgets/LibAttendereForm.h"

#include "framework/LibPrgConf.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Goes null by itself if the parent window destroys the dialog first, so ChiudiAttendere does not
// delete it twice.
QPointer<TadattendereForm> Attendere;
} // namespace

TadattendereForm::TadattendereForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("adattendereForm"));
    setWindowTitle(PrgConf.AppInfo.Titolo);
    setFixedSize(360, 110);
    auto* v = new QVBoxLayout(this);
    Label = new QLabel(QStringLiteral("Attendere prego..."), this);
    Label->setObjectName(QStringLiteral("LabelAttendere"));
    Label->setAlignment(Qt::AlignCenter);
    Label->setWordWrap(true);
    v->addWidget(Label, 1);
    Barra = new QProgressBar(this);
    Barra->setObjectName(QStringLiteral("BarraAttendere"));
    // A bar without end: it moves without telling how far the work is.
    Barra->setRange(0, 0);
    Barra->setTextVisible(false);
    v->addWidget(Barra);
    m_timer = new QTimer(this);
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, Barra, qOverload<>(&QWidget::repaint));
    m_timer->start();
}

void MostraAttendere(const QString& testo) {
    // Comes before activeWindow() is read, so the new window cannot become a child of the old one
    // being deleted.
    ChiudiAttendere();
    Attendere = new TadattendereForm(QApplication::activeWindow());
    if (!testo.isEmpty()) Attendere->Label->setText(testo);
    Attendere->show();
    Attendere->repaint();
    // User input stays queued during this pump, so a click cannot start another command before the
    // caller goes on.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ChiudiAttendere() {
    if (!Attendere) return;
    Attendere->close();
    delete Attendere.data();
    Attendere = nullptr;
}

TadattendereForm* FormAttendere() {
    return Attendere.data();
}
