#include "framework/LibSplashForm.h"

#include "framework/LibPrgConf.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

namespace {
TSplashForm* g_splash = nullptr;
QElapsedTimer g_ultimoDisegno;

// Start-up does not process window messages between steps, so a change must
// be painted by hand to be seen; painting is far slower than a step, so it
// happens only when something shown changed, and at most every 50 ms. A
// change left unpainted is painted with the next call, or by the event loop
// as soon as it runs.
constexpr qint64 INTERVALLO_DISEGNO_MS = 50;
qint64 g_intervalloDisegno = INTERVALLO_DISEGNO_MS;
// What changed since the last painting; only that is painted again, since the
// progress bar alone costs more than all the labels.
QRegion g_daDisegnare;
void Segna(const QWidget* cambiato) {
    if (cambiato) g_daDisegnare += cambiato->geometry();
}
void Ridisegna() {
    if (g_daDisegnare.isEmpty()) return;
    if (g_ultimoDisegno.isValid() && g_ultimoDisegno.elapsed() < g_intervalloDisegno) return;
    g_splash->repaint(g_daDisegnare);
    g_ultimoDisegno.start();
    g_daDisegnare = QRegion();
}

// Sets the text; the label when it differs from what the label showed, else nil.
const QWidget* CambiaTesto(QLabel* label, const QString& testo) {
    if (label->text() == testo) return nullptr;
    label->setText(testo);
    return label;
}

QFont Tahoma(int punti) {
    QFont f(QStringLiteral("Tahoma"), punti);
    f.setStyleHint(QFont::SansSerif);
    return f;
}
} // namespace

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SplashForm"));
    setFixedSize(571, 160);
    setCursor(Qt::WaitCursor);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setFont(Tahoma(8));

    auto* layout = new QVBoxLayout(this);
    auto* alto = new QVBoxLayout;
    LabelPrg = new QLabel(this);
    LabelPrg->setObjectName(QStringLiteral("LabelPrg"));
    LabelPrg->setFont(Tahoma(18));
    LabelPrg->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    LabelBuild = new QLabel(this);
    LabelBuild->setObjectName(QStringLiteral("LabelBuild"));
    alto->addWidget(LabelPrg);
    alto->addWidget(LabelBuild);
    layout->addLayout(alto);

    LabelCaption = new QLabel(this);
    LabelCaption->setObjectName(QStringLiteral("LabelCaption"));
    LabelCaption->setFont(Tahoma(10));
    LabelCaption->setWordWrap(true);
    LabelCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(LabelCaption);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    layout->addWidget(ProgressBar);
    LabelDescr = new QLabel(this);
    LabelDescr->setObjectName(QStringLiteral("LabelDescr"));
    layout->addWidget(LabelDescr);
    LabelFooter = new QLabel(this);
    LabelFooter->setObjectName(QStringLiteral("LabelFooter"));
    LabelFooter->setFont(Tahoma(8));
    layout->addWidget(LabelFooter);
    // What the window shows when it appears is set before it is laid out for
    // the first time, so that showing it lays it out once.
    Azzera();
}

void TSplashForm::Azzera() {
    // A label given the text it shows already would lay the window out again.
    auto imposta = [](QLabel* label, const QString& testo) {
        if (label->text() != testo) label->setText(testo);
    };
    imposta(LabelPrg, QStringLiteral(" ") + PrgConf.AppInfo.Titolo);
    imposta(LabelBuild, QStringLiteral("    Versione: ") + PrgConf.AppInfo.Build + QStringLiteral(" del ") +
                            PrgConf.AppInfo.UltimaModifica);
    imposta(LabelCaption, QString());
    imposta(LabelDescr, QString());
    imposta(LabelFooter, QString());
    ProgressBar->setRange(0, 0);
    ProgressBar->setValue(0);
}

void TSplashForm::showEvent(QShowEvent* event) {
    Azzera();
    QWidget::showEvent(event);
}

void TSplashForm::paintEvent(QPaintEvent* event) {
    m_dipinta = true;
    QWidget::paintEvent(event);
}

void MostraSplash() {
    if (!PrgConf.ShowSplashForm) return;
    const QStringList argomenti = QCoreApplication::arguments();
    for (int i = 1; i < argomenti.size(); ++i)
        if (argomenti.at(i).toUpper().contains(QStringLiteral("/NOSPLASH"))) return;
    CreaSplashForm();
}

void CreaSplashForm() {
    if (g_splash) return;
    g_splash = new TSplashForm;
    if (QScreen* schermo = QGuiApplication::primaryScreen())
        g_splash->move(schermo->availableGeometry().center() - g_splash->rect().center());
    g_splash->show();
    // Showing a splash window already paints it where the window is exposed
    // at once; elsewhere it is painted here.
    if (!g_splash->Dipinta()) g_splash->repaint();
    g_ultimoDisegno.start();
    g_daDisegnare = QRegion();
}

void FreeSplashForm() {
    delete g_splash;
    g_splash = nullptr;
    g_daDisegnare = QRegion();
}

bool IsSplashFormAttiva() {
    return g_splash != nullptr;
}
TSplashForm* GetSplashForm() {
    return g_splash;
}

void SetProgressSplashForm(const QString& caption, int posizione, int massimo) {
    if (!g_splash) return;
    Segna(CambiaTesto(g_splash->LabelCaption, caption));
    QProgressBar* barra = g_splash->ProgressBar;
    // The bar ignores a value outside its range (but for the busy bar, 0 to 0).
    const bool fuori = (posizione < 0 || posizione > massimo) && massimo != 0;
    if (barra->minimum() != 0 || barra->maximum() != massimo || (barra->value() != posizione && !fuori)) {
        const int minimoPrima = barra->minimum();
        const int massimoPrima = barra->maximum();
        const int valorePrima = barra->value();
        // The bar would paint itself at once at every visible step: it is
        // painted with the rest, at the pace above.
        barra->setUpdatesEnabled(false);
        barra->setRange(0, massimo);
        barra->setValue(posizione);
        barra->setUpdatesEnabled(true);
        if (minimoPrima != 0 || barra->maximum() != massimoPrima || barra->value() != valorePrima)
            Segna(barra);
    }
    Ridisegna();
}

void SetDescrSplashForm(const QString& testo) {
    if (!g_splash) return;
    Segna(CambiaTesto(g_splash->LabelDescr, testo));
    Ridisegna();
}

void SetFooterSplashForm(const QString& testo) {
    if (!g_splash) return;
    Segna(CambiaTesto(g_splash->LabelFooter, testo));
    Ridisegna();
}

void ImpostaIntervalloDisegnoSplash(qint64 ms) {
    g_intervalloDisegno = ms < 0 ? INTERVALLO_DISEGNO_MS : ms;
}
