#pragma once
// The three small windows with which the user enters or computes a taxpayer's
// code: the codice fiscale window "Crea codice fiscale" (computes a person's
// code while the user types), the new-code dialog "Inserimento nuovo codice
// fiscale" and the plain dialog "Inserimento nuovo codice". They never raise
// to their callers: a failure is reported under the routine's name and the
// answer is false (an empty code).

#include "framework/LibGlobals.h"

#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QString>

#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// One row of the municipalities list of the window.
struct TRigaComuneCF {
    QString CodiceCatastale;
    QString Provincia;
    QString Cap;
    QString Comune;
};

class TCreaCodFiscForm : public QDialog {
    Q_OBJECT
public:
    explicit TCreaCodFiscForm(std::vector<TRigaComuneCF> comuni, QWidget* parent = nullptr);

    // The data used for the code: valid after the window closed with OK.
    TInfoCodiceFiscale Info() const;

    // Computes the code as far as the data allow and enables "Salva" only
    // for a valid one.
    void ElaboraCodiceFiscale();
    // Cadastral code, province and postcode of the municipality in the box.
    void AggiornaInfoComune();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void done(int r) override;

private:
    void Salva();
    // The row of the list for the text in the box: the chosen entry, else the
    // municipality of that name valid at the birth date.
    int RigaComune() const;

    std::vector<TRigaComuneCF> m_comuni;
    // The user left the date box: what it holds is all they meant to type.
    bool m_dataLasciata = false;
    // Rows of m_comuni by the look-up key of their name.
    QHash<QString, std::vector<int>> m_perNome;
    QLineEdit* EditCognome;
    QLineEdit* EditNome;
    QRadioButton* RadioButtonM;
    QRadioButton* RadioButtonF;
    QLineEdit* EditDataNascita;
    QComboBox* EditComuneNascita;
    QPushButton* ButtonSalva;
    QPushButton* ButtonChiudi;
    QLineEdit* EditCodCat;
    QLineEdit* EditProv;
    QLineEdit* EditCap;
    QLineEdit* EditCodFiscResult;
    // Why no code is shown: a birth date that is not one.
    QLabel* LabelAvviso;
    // The birth date typed, as dd/mm/yyyy ("05091968" too); empty when it is no date.
    QString DataNascita() const;
};

// Clears info, shows the codice fiscale window and, when the user saves,
// fills info and answers true.
bool CreaCodFiscForm(TInfoCodiceFiscale& info);
// The code of CreaCodFiscForm alone; empty when the user closed the window.
void InputCodiceFiscale(QString& codice);
// The new-code dialog with info.CodiceFiscale in its box. True on "Conferma"
// (with controlla, only for a code that passes the check), info then holding
// the dialog's data: all the computed data when "Crea C.F." gave the code and
// it was not retyped, else the code alone. On "Annulla" info stays empty.
bool InputNuovoCodice(TInfoCodiceFiscale& info, bool controlla);
// The plain dialog "Inserimento nuovo codice" with codice in its box; true on
// "Conferma" with codice := the box's text, codice untouched on "Annulla".
bool InputCodiceForm(QString& codice, const QString& etichetta, const QString& titolo);
