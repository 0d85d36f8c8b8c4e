#pragma once
// The window of a database backup or restore while it runs: four lines that
// say what is being done (database, date, server, folder), the step with its
// bar, and "Interrompi". The work runs on the user-interface thread and calls
// the window's progress routine between its steps; the window keeps itself
// painted there and answers -1 once the user has confirmed the stop, so that
// the backend ends the step with nothing changed.

#include "framework/LibGlobals.h"

#include <QDialog>
#include <QString>

#include <array>

class QLabel;
class QProgressBar;
class QPushButton;

class TBackupForm : public QDialog {
    Q_OBJECT
public:
    // Width and height of the window, also used to keep it clear of the splash.
    static constexpr int LARGHEZZA = 515;
    static constexpr int ALTEZZA = 220;

    explicit TBackupForm(const QString& titolo, QWidget* parent = nullptr);

    // Shows the window without blocking: above the start-up splash's place
    // while the splash shows, otherwise centred on the screen.
    void Mostra();
    // Line 1..4; other numbers are ignored.
    void SetRiga(int riga, const QString& testo);
    QString Riga(int riga) const;
    // The backends' progress callback: shows the step (a maximum of -1 or 0
    // gives a running bar), lets pending window messages run, and answers -1
    // once the stop was confirmed, 0 otherwise.
    int Progresso(const QString& testo, int posizione, int massimo);
    TProgressCallBack Callback();
    bool Interrotto() const { return m_interrotto; }

protected:
    // Esc and the title bar's close button ask for the stop like "Interrompi".
    void reject() override;

private:
    // "Interrompi": asks "Riprendere l'esecuzione?"; "Fine" stops the work at
    // its next step.
    void InterrompiClick();

    std::array<QLabel*, 4> m_righe{};
    QLabel* m_passo = nullptr;
    QProgressBar* m_barra = nullptr;
    QPushButton* m_interrompi = nullptr;
    bool m_interrotto = false;
    bool m_inDomanda = false;
};
