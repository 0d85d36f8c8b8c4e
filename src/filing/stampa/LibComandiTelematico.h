#pragma once
// The common commands over finished filing files: join two files, print a
// file as a listing, and the dialogs they share.

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// The open-file dialog: the chosen path, empty when cancelled. filtro as
// "description|mask".
QString SelezionaFileDaAprire(const QString& cartellaIniziale, const QString& titolo, const QString& filtro,
                              const QString& nomeProposto);

// The join dialog: the two files to join and the file to write; "&Ok" is
// enabled exactly when all three are filled.
class TaduniscifilesForm : public QDialog {
    Q_OBJECT
public:
    explicit TaduniscifilesForm(QWidget* parent = nullptr);
    QLineEdit* LMDFileOpenEdit1;
    QLineEdit* LMDFileOpenEdit2;
    QLineEdit* LMDFileOpenEdit3;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    void Aggiorna();
};

// Shows the join dialog; the three names, empty when cancelled.
bool ApriUnisciFiles(QString& file1, QString& file2, QString& fileFinale);
// Command: the join dialog, then the join behind the wait window.
void UnisciFileTelematici();
// Command: choose a filing file, list it and show the listing as a PDF
// (PrgConf.Dirs.Documenti + "Telematico-" + user + ".pdf").
void StampaFileTelematico();
