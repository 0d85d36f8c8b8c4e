#pragma once
// The window "Aggiornamento controlli telematici": every supply of the
// agency's list of controls with its local data (table 493 and the jar
// folder) and the data on the agency's site, the supplies whose module must
// be downloaded again, their download with progress and a stop button, and
// the rewrite of their rows of table 493.
//
// Opened by OpenAggiornamentoControlliTelematiciForm under the named lock and
// with table 493 open; loads itself once shown.

#include "filing/LibControlliTelematici.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class TDataSet;

class TAggCtrlTelemForm : public QDialog {
    Q_OBJECT
public:
    // tabella: table 493, open for writing; owned by the caller.
    TAggCtrlTelemForm(TDataSet* tabella, QWidget* parent = nullptr);

    // "Verifica": the management file, the two lists and the grid.
    void LoadInfo();
    // "Aggiorna": downloads the modules of the rows marked "Si"; while an
    // update runs, asks whether to stop it.
    void AggiornaControlliTelematici();
    // "Riscarica controlli": marks every supply to be downloaded again.
    void ResetControlliTelematici();
    // "Elimina controllo": deletes the focused supply's jars and loads again.
    void EliminaControllo();
    bool IsOccupato() const { return m_occupato; }

    QTableWidget* Grid;
    QPushButton* ButtonVerifica;
    QPushButton* ButtonAggiorna;
    QPushButton* ButtonApriFileControlli;
    QPushButton* ButtonApriFileIndice;
    QPushButton* ButtonEliminaControllo;
    QPushButton* ButtonApriCartella;
    QPushButton* ButtonRiscarica;
    QLabel* LabelStato;

    // Column indexes of the grid.
    enum { colCodice = 0, colDescrizione = 1, colDaAggiornare = 2, colStato = 3 };

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void AggiornaDettaglio();
    int ProgressoControlli(const QString& nomeFile, int32_t ricevuti, int32_t dimensione);
    bool GetRecordControllo(const QString& codice, TRecordControllo& record) const;
    void SetStato(int riga, const QString& testo);
    QLabel* Dettaglio(bool locale, const QString& nome) const;

    TDataSet* m_tabella;
    TListeControlli m_liste;
    bool m_caricato = false;
    bool m_occupato = false;
    bool m_interrompi = false;
    int m_prevProgress = -1;
    int m_countInterrompi = 0;
};
