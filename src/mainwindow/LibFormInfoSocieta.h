#pragma once
// The company data sheet ("Dati Società"): for a company of the central
// registry, the REA and companies-register numbers, the company type, the
// shares or quotas, the administrative body, the board of auditors and the
// statutory audit, kept in the company's ".soc" file (LibDatiSocieta). The
// sheet is tied to one company once its code is taken, and nothing is
// written without "Salva".

#include "mainwindow/LibDatiSocieta.h"

#include <QDialog>
#include <QString>

#include <array>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

class TFormInfoSocieta : public QDialog {
    Q_OBJECT
public:
    explicit TFormInfoSocieta(QWidget* parent = nullptr);

    QTabWidget* Pagine;
    QWidget* PaginaStampe; // "Moduli &Stampe": another program's, never shown here
    QLineEdit* EditCF;
    QToolButton* BtnAnagraficaCF;
    QToolButton* BtnSchedaCF;
    QToolButton* BtnApriFile;
    QLineEdit* EditDenominazione;
    QLineEdit* EditSedeLegale;
    QLineEdit* EditSedeRea;
    QLineEdit* EditNumeroRea;
    QLineEdit* EditRegImprese;
    QLineEdit* EditRegImpreseNumero;
    QCheckBox* CheckUnipersonale;
    QGroupBox* GroupGovernance;
    QLineEdit* EditGovernance;
    QButtonGroup* RadioTipoSocieta;
    QGroupBox* GroupAzioniQuote;
    QTableWidget* GridAzioniQuote;
    QLineEdit* EditScadenzaAmm;
    QButtonGroup* RadioTipoAmm;
    QGroupBox* GroupAmm1;
    QGroupBox* GroupAmm2;
    QGroupBox* GroupAmm3;
    QTableWidget* GridAmm1;
    QTableWidget* GridAmm2;
    QTableWidget* GridAmm3;
    QLineEdit* EditScadenzaCS;
    QButtonGroup* RadioControllo;
    QTableWidget* GridPresidenteCS;
    QTableWidget* GridSindaciEffettivi;
    QTableWidget* GridSindaciSupplenti;
    QGroupBox* GroupControlloContabile;
    QLineEdit* EditScadenzaCC;
    QTableWidget* GridControllo;
    QPushButton* BtnSalva;

    // The sheet's file of the company shown; empty until a code is taken.
    QString FileSocieta;

    // Takes the code of EditCF: checks it, finds the company in the registry
    // and loads its file; uscita (leaving the box) ties the sheet to it.
    void PrendiCodice(bool uscita);
    // Loads a ".soc" file into the sheet (a missing file gives the defaults).
    void CaricaFileSocieta(const QString& nomeFile);
    // "Salva": writes the whole file; false when it could not be written.
    bool SalvaFileSocieta();
    // The sheet as data, and the data into the sheet.
    TDatiSocieta Dati() const;
    void Imposta(const TDatiSocieta& dati);
    // Captions, rows and groups by company type, administration and audit.
    void ApplicaLayout();
    void CambioTipoAmministrazione();
    // "Totale" = "Numero" × "Nominale" on every row; the S.p.A.'s last row sums the others.
    void CalcolaTotali();
    // The names of every person grid from the registry.
    void AggiornaNomi();
    void AggiornaNome(QTableWidget* griglia, int riga);
    // The person grids in file order.
    std::array<QTableWidget*, 7> GriglieP() const;

private:
    // The window is made page by page, then given its opening state and its
    // connections.
    void CreaPaginaAnagrafica();
    void CreaPaginaAmministrazione();
    void CreaPaginaControllo();
    void ImpostaApertura();
    void Collega();
    QTableWidget* CreaGrigliaPersone(const QString& nome, QWidget* parent);
    void DimensionaPersone(QTableWidget* griglia, int rowCount);
    void ScegliDaAnagrafica(QTableWidget* griglia, int riga);
    void ScegliCodiceSocieta();
    void ScegliDaTabella(QLineEdit* box, const QString& tabella, const QString& prefisso);
    void ApriFile();
    void DimensionaAzioni();
    bool m_inLettura = false;
    bool m_inTotali = false;
};

// Creates the sheet, shows it modally and frees it (common command 9302).
void ViewDatiSocieta();
