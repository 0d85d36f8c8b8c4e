#pragma once
// The window "Responsabilità": the program's disclaimer of liability, shown
// read-only (closed with the window's close request) or with the choice
// "&Accetto" / "&Non accetto", which tells the caller whether the user
// accepted.

#include <QDialog>

class QRadioButton;

class TResponsabilitaForm : public QDialog {
    Q_OBJECT
public:
    explicit TResponsabilitaForm(bool conScelta, QWidget* parent = nullptr);

private:
    QRadioButton* m_accetto = nullptr;
    QRadioButton* m_nonAccetto = nullptr;
};

// True exactly when the user picked "&Accetto"; false when the window was
// closed otherwise, read-only or after a failure (reported under
// "CreaResponsabilitaForm").
bool CreaResponsabilitaForm(bool conScelta);
