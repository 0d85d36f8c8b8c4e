#pragma once
// The window "Registro telematico": the filing register's rows of the
// running program (table 496) in an editable grid, the saving of the user's
// corrections, the export of the grid to a spreadsheet and, when the
// transmission program is installed, the hand-over of the ticked files.
//
// A save writes back only the cells the user changed since the grid was
// loaded: a receipt that another workstation imported meanwhile (its
// protocol, outcome and dates) is not overwritten with the grid's old values.

#include "widgets/LibRibbonForm.h"

#include <QDate>
#include <QStringList>

class QLabel;
class QProgressBar;
class QStandardItemModel;
class QTableView;
class TBarItem;
class TRibbonGroup;

// The earliest date accepted for sending and receipt.
inline const QDate DATA_MINIMA_REGISTRO{2025, 1, 1};

class TRegTelForm : public TRibbonForm {
public:
    // corrivo: the transmission program is installed.
    explicit TRegTelForm(bool corrivo, QWidget* parent = nullptr);

    void LoadRegistroTelematico();
    void Salva();
    void EsportaLista();
    void SelDeselTutti(bool valore);
    void EsportaInCorrivoSuiteSelezionati();

    // Columns in order of creation.
    enum {
        colSelezione,
        colNomeFile,
        colIntermediario,
        colDataCreazione,
        colStatoControllo,
        colDataInvio,
        colDataRicevuta,
        colKey1,
        colKey2,
        colProtocollo,
        colEsito,
        // What the file holds and the later files that replace it, read
        // from the files themselves.
        colDichiarazioni,
        colSostituito,
        NUMERO_COLONNE
    };

    QTableView* TreeListReg;
    QStandardItemModel* Modello;
    TRibbonGroup* BarSelezione;
    TRibbonGroup* BarAzioni;
    TBarItem* ButtonSelTutti;
    TBarItem* ButtonDeselTutti;
    TBarItem* ButtonSalva;
    TBarItem* ButtonEsporta;
    TBarItem* ButtonCorrivoSuite;
    QLabel* PanelTesto;
    QProgressBar* ProgressBar;
    // The choices of "Stato controllo".
    QStringList StatiControllo;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AggiornaBottoneCorrivo();
    void MostraContenuto();
    void Progresso(int riga, int totale, const QString& nomeFile);
    bool m_corrivo;
    bool m_caricato = false;
};

// Command 9702: shows the window modally; true when it was shown.
bool RegistroTelematico();
