#pragma once
// The export-options dialog of the grids: every row or only the selected
// ones, and whether grouped rows are expanded.

#include <QDialog>

class QRadioButton;

class TGridExportForm : public QDialog {
    Q_OBJECT
public:
    explicit TGridExportForm(QWidget* parent = nullptr);
    QRadioButton* RadioTutto;       // "Tutto" (default)
    QRadioButton* RadioSelezionato; // "Solo quello selezionato"
    QRadioButton* RadioEspandiSi;   // "Si" (default)
    QRadioButton* RadioEspandiNo;   // "No"
};

// Shows the dialog modally. On "Continua" answers true with the choices;
// otherwise false, both outputs left true.
bool ViewGridExportForm(bool& espandiTutto, bool& tutto);
