#pragma once
// The registry card "Scheda anagrafica": the central-registry row of one
// codice fiscale or partita IVA, read-only, with the addresses that fit the
// kind of taxpayer (residence and place of activity for a person, legal seat
// and tax domicile for a company), and "Modifica", which hands the code to the
// main window to open the registry mask once the card has closed.

#include <QDialog>
#include <QHash>
#include <QString>

class QGroupBox;
class QLineEdit;
class QPushButton;

class TFormViewAnagrafica : public QDialog {
    Q_OBJECT
public:
    explicit TFormViewAnagrafica(QWidget* parent = nullptr);

    QString CurrCodFisc;
    // Reads the card of CurrCodFisc; false when there is none (after
    // offering to create it) or on failure.
    bool LoadDati();
    QPushButton* ButtonModifica = nullptr;

private:
    QHash<QString, QLineEdit*> m_box; // by column of table 0
    QGroupBox* GroupBoxInfoGen = nullptr;
    QGroupBox* GroupBoxResidenza = nullptr;
    QGroupBox* GroupBoxAttivita = nullptr;
    QGroupBox* GroupBoxLegale = nullptr;
    QGroupBox* GroupBoxFiscale = nullptr;
};

// Shows the card of the code modally ("Modifica" only with mostraModifica);
// nothing for an empty code.
void ViewAUFormByCF(const QString& codiceFiscale, bool mostraModifica);
