#pragma once
// The table grid editor: one database table in a grid of all its rows and a
// vertical grid of the current row, browsed, added to, changed and deleted
// under the table's lock, which it holds from the opening to the closing so
// that no other workstation locks the table meanwhile.
//
// Editing is off while browsing; "Modifica" or "Aggiungi" starts it on the
// current row or a new one. A row is written when the user moves to another
// row, presses "Salva" or closes the window; a row whose "key1" is empty is
// never written (the edit is cancelled with "Campo [...] non assegnato"), and
// a row whose key another row holds is refused with "L'identificativo [...]
// esiste già". Letters typed in the window become upper case.

#include "framework/LibGlobals.h"
#include "widgets/LibRibbonForm.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QLabel;
class QSplitter;
class QTableView;
class QTableWidget;
class TBarItem;
class TDataSet;
class TUniTable;

// The rows of the open table for the grid: a copy of the values, read again
// after every write, and the edit buffer of the row being changed or added.
class TModelloEditDbGrid : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TModelloEditDbGrid(TDataSet* dataSet, QObject* parent = nullptr);

    void Ricarica();
    // The grid row being changed or added; -1 while browsing.
    int RigaInModifica() const;
    void SetCaptions(const QStringList& captions);
    const QStringList& Captions() const { return m_captions; }
    QString Testo(int riga, int colonna) const;
    // An appended row shows up at the end while it is being added.
    void InizioInserimento();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TDataSet* m_dataSet;
    QStringList m_captions;
    QVector<QVector<QVariant>> m_righe;
};

class TEditDbGridForm : public TRibbonForm {
    Q_OBJECT
public:
    explicit TEditDbGridForm(QWidget* parent = nullptr);
    ~TEditDbGridForm() override;

    TUniTable* DataSet = nullptr; // owned by the opening routine, with its lock
    TModelloEditDbGrid* Modello = nullptr;
    QTableView* Griglia = nullptr;
    QTableWidget* GrigliaVerticale = nullptr;
    QSplitter* Splitter = nullptr;
    QLabel* PanelTotale = nullptr;
    TBarItem* BtnAutoDimensiona = nullptr;

    // Builds the columns over the open table; captions as the grid shows them.
    void Prepara(TUniTable* dataSet, const QStringList& captions, const QString& campoFiltro,
                 const QString& valoreFiltro);

    // Commands (as the ribbon runs them).
    void Primo();
    void Precedente();
    void Successivo();
    void Ultimo();
    void Aggiungi();
    void Rimuovi();
    void Modifica();
    // Writes the row being changed or added; false when nothing was written.
    bool Salva();
    void Annulla();
    void Aggiorna();
    void Cerca();
    void AutoDimensiona(bool attivo);

protected:
    bool eventFilter(QObject* oggetto, QEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void done(int risultato) override;

private:
    void VaiARiga(int riga);
    void RigaCambiata(int riga);
    void AggiornaVerticale();
    void AggiornaStato();
    void ApplicaFiltro();
    QString m_campoFiltro;
    QString m_valoreFiltro;
    bool m_inSalvataggio = false;
};

// Opens the table in the editor, modally. captions replace the captions of
// the first columns; idRes (-1 for none) gives the others from its
// definition; an empty caption gives "Manutenzione della tabella: " + name.
// With a filter column and value only the rows whose column equals the value
// are shown. False when the table is missing or cannot be opened and locked.
bool ViewEditDBGridForm(const QString& nomeTabella, const QStringList& captions, int idRes,
                        const QString& caption, bool abortLockOp, const QString& campoFiltro = QString(),
                        const QString& valoreFiltro = QString());
