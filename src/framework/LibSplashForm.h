#pragma once
// The start-up window: the program's title and build, the current step, a
// progress bar, a description and a footer. It exists once per run, from the
// step after the folder tree is built until start-up ends; the setters do
// nothing when it does not exist, so the same routines run silently later.

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

class TSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);
    QLabel* LabelPrg;
    QLabel* LabelBuild;
    QLabel* LabelCaption;
    QProgressBar* ProgressBar;
    QLabel* LabelDescr;
    QLabel* LabelFooter;

    // True once the window has been painted.
    bool Dipinta() const { return m_dipinta; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The title and build from PrgConf, the other texts empty, the bar busy.
    void Azzera();
    bool m_dipinta = false;
};

// Shows the window when PrgConf.ShowSplashForm is true and no command-line
// parameter contains "/NOSPLASH" (any case).
void MostraSplash();
// Creates and shows the window once (a second call does nothing).
void CreaSplashForm();
void FreeSplashForm();
bool IsSplashFormAttiva();
// The window while it exists, else nullptr (the window belongs to this unit).
TSplashForm* GetSplashForm();

void SetProgressSplashForm(const QString& caption, int posizione, int massimo);
void SetDescrSplashForm(const QString& testo);
void SetFooterSplashForm(const QString& testo);
// For the tests: the least time between two paintings, so that the pace can
// be checked without depending on the machine's speed; negative restores
// the default of 50 ms.
void ImpostaIntervalloDisegnoSplash(qint64 ms);
