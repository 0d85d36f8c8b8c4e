#pragma once
// The window "Ripresa dati da file esterno": the name of an interchange file
// (typed or picked), and the button that imports it with its registry
// companion files (".aun", ".au2") beside it. It stays open for another file
// until the user closes it.

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class TFormAscii : public QDialog {
public:
    explicit TFormAscii(QWidget* parent = nullptr);

    // "&Importa": checks the name, then imports the file and its companions.
    void Importa();

    QLineEdit* EditNomeFile;
    QToolButton* ButtonSfoglia;
    QPushButton* ButtonImporta;
    QLabel* LabelStato;
    QProgressBar* Progresso;

private:
    // A dated copy of the file beside it, before it is imported.
    void CopiaDiSicurezza(const QString& nomeFile);
};
