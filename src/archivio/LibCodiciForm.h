#pragma once
// The windows of the three code tools: "Sostituzione dichiarante" (replace a
// code everywhere), "Duplica dichiarante" (copy a code's rows onto another)
// and "Elimina codice fiscale" (find and delete a code's rows everywhere).
// Each writes what it does into its result log and runs the whole change as
// one transaction under the key locks of the codes (LibArchivioCodici).

#include "widgets/LibRibbonForm.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStatusBar;
class TBarItem;

enum class TStrumentoCodice { Rinomina, Duplica, Elimina };

class TCodFiscForm : public TRibbonForm {
    Q_OBJECT
public:
    explicit TCodFiscForm(TStrumentoCodice strumento, QWidget* parent = nullptr);

    // The first field: old, source or the code to delete; the second: new or
    // destination (absent in the delete window).
    QLineEdit* EditCodice = nullptr;
    QLineEdit* EditDestinazione = nullptr;
    QLabel* LabelInfoDich = nullptr;
    QPlainTextEdit* Log = nullptr;
    QLabel* Pannello1 = nullptr;
    QLabel* Pannello2 = nullptr;

    // The registry text of a code: partita IVA, surname, first name.
    void AggiornaLabelInfoDich();
    void Esegui(); // "Rinomina", "Duplica" or "Elimina"
    void Cerca();

private:
    void Riga(const QString& testo);
    void Stato(const QString& p1, const QString& p2);
    void ScegliDaElenco();
    TStrumentoCodice m_strumento;
};

void RenameDichForm();
void CloneDichForm();
void DeleteCodFiscForm();
