#pragma once
// The print list: at the end of a print run over many returns, the PDF
// documents produced are listed here (one line of the print-list file each:
// "codice|cognome|nome|file"), and the user chooses which to print and how
// many copies, whether to join them into one file first (a blank page after
// every copy of odd length when the printer prints on both sides, so that no
// return starts on the back of another), views a document, opens its folder
// or mails it to the taxpayer. Printing goes through the registered printer
// service (LibStampanti.h), mail through the registered mail client
// (LibEmail.h).

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QProgressBar;
class QSpinBox;
class QTableWidget;
class TBarItem;
class TRibbon;

class TPrnPDFForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrnPDFForm(const QString& fileInfo, QWidget* parent = nullptr);

    // The grid columns.
    enum { colStampa, colCodice, colCognome, colNome, colFile };

    // Reads the print-list file into the grid, every row ticked. A line with
    // fewer than three "|" or nothing after the third stops the loading with
    // "Formato del file non valido" naming the file; the rows read so far stay.
    void CaricaListaFile();
    void SelezionaTutti(bool valore);
    // "Stampa": the joined file once, or each ticked document n times.
    void Stampa();
    // The joined file of the ticked documents, each n times in grid order;
    // empty when nothing was joined (after the message of the failure).
    QString CreaPDFUnico();
    void VisualizzaPDF();
    void VisualizzaPDFUnico();
    void CreaEmail();
    void ApriCartella();

    int Righe() const;
    int Selezionati() const;
    // The document of a row.
    QString Documento(int riga) const;

    QString FileInfo;
    TRibbon* Ribbon;
    TBarItem* BtnSelezionaTutti;
    TBarItem* BtnDeselezionaTutti;
    TBarItem* BtnStampa;
    TBarItem* BtnVisualizza;
    TBarItem* BtnVisualizzaUnico;
    TBarItem* BtnEmail;
    TBarItem* BtnCartella;
    QCheckBox* CheckUnico;
    QSpinBox* SpinCopie;
    QLabel* LabelTitolo;
    QLabel* LabelStampante;
    QTableWidget* Griglia;
    QLabel* LabelTotale;
    QLabel* LabelSelezionati;
    QLabel* LabelProgresso;
    QProgressBar* Progress;

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    void Comando(int id);
    void Ricalcola();
    void AggiornaAzioni();
    void MostraProgresso(bool visibile);
    void Avanzamento(int riga, const QString& testo);
    void TestataStampante();
    // The header and printer texts once a print or a join has ended.
    void TestataFineLavoro();
    bool StampaFileUnico();
    bool StampaFileSingoli();

    bool m_caricato = false;
    bool m_inCaricamento = false;
};

// Opens the print list modally. A missing file shows "File non trovato: " +
// its name and gives false; failures are reported under "OpenPrnPDF".
bool OpenPrnPDF(const QString& nomeFile);
// The print list takes the print runs' lists (OpenPrnPDFHook of the PDF engine).
void RegistraPrnPDF();

// Temporary folder + "FilePDFUnico_" + ddmmyyyy + "_" + hhnnss + ".pdf".
QString GetNomeFilePDFUnico();
// Makes the document's page count even by adding a blank page of the size of
// its last page, saved over the file. True when the count is even afterwards;
// false after a report under "AggiungiPaginaVuotaFronteRetro".
bool AggiungiPaginaVuotaFronteRetro(const QString& nomeFile);
