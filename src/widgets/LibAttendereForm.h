#pragma once
// The small wait window of long document work: no title-bar buttons, the
// program's title as caption, a centred label and a moving progress bar.
// There is one at a time.

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QTimer;

class TadattendereForm : public QDialog {
    Q_OBJECT
public:
    explicit TadattendereForm(QWidget* parent = nullptr);

    QLabel* Label;
    QProgressBar* Barra;

private:
    // Repaints the bar every 2000 ms, so it keeps moving while the work
    // holds the window's thread between its message pumps.
    QTimer* m_timer;
};

// Creates and shows (not modally) the wait window, replacing the one open;
// a given text replaces the label's. The window is painted before returning.
void MostraAttendere(const QString& testo = QString());
// Closes and frees the wait window; nothing when none is open.
void ChiudiAttendere();
// The wait window open now, or nullptr.
TadattendereForm* FormAttendere();
