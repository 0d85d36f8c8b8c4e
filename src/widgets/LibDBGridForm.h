#pragma once
// The generic list window: the rows of a dataset (or of a select) in a grid
// with sortable columns, a quick search on one column, the filter on the
// return-status letters, find, exports to a workbook and to XML, and the
// choice of one row. Every lookup of the program goes through it.

#include "framework/LibGlobals.h"

#include "widgets/LibRibbonForm.h"

#include <QDialog>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <vector>

class QAbstractItemView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTreeView;
class TBarItem;
class TDataSet;
class TFiltroGriglia;
class TGruppiGriglia;
class THeaderFiltro;
class TModelloDataSet;
class TRibbon;
class TRibbonGroup;

using TArrayOfInteger = std::vector<int>;

// Opens the central-registry mask with no code, so that the user may create
// an entry; the layer that owns that mask registers it at start-up. Unset,
// "Nuova" is never offered.
extern std::function<void()> ApriAnagraficaUnicaHook;

class TDBGridForm : public TRibbonForm {
    Q_OBJECT
public:
    explicit TDBGridForm(QWidget* parent = nullptr);
    ~TDBGridForm() override;

    // Code of a registry entry created from the window with "Nuova".
    QString NuovoCodiceFiscale;

    TRibbonGroup* GruppoAnagrafica;
    TRibbonGroup* GruppoRicerca;
    TRibbonGroup* GruppoEsporta;
    TRibbonGroup* GruppoFiltro;
    TBarItem* BtnNuova;
    TBarItem* BtnCerca;
    TBarItem* BtnExcel;
    TBarItem* BtnXML;
    QComboBox* ComboColonna;
    QLineEdit* EditTesto;
    // Status filters in the order R, C, V, S, G, E.
    std::array<QCheckBox*, 6> CheckStato{};
    QLabel* LabelHeader;
    QLabel* LabelSubHeader;
    QTableView* Griglia;
    // The grid's column titles with the filter row under them.
    THeaderFiltro* HeaderFiltro;
    // The grouped view, shown instead of the grid when a group field is
    // given; the grid behind it keeps following its current row.
    QTreeView* GrigliaGruppi = nullptr;
    TGruppiGriglia* Gruppi = nullptr;
    QLabel* LabelTotale;
    QPushButton* BtnOk;
    QPushButton* BtnAnnulla;

    TDataSet* DataSet = nullptr;
    TModelloDataSet* Modello = nullptr;
    TFiltroGriglia* Filtro = nullptr;

    // Focuses the first row whose field equals the value (trimmed, any case);
    // nothing when either is empty or no row matches. Answers whether it moved.
    bool LocateValue(const QString& keyField, const QString& keyValue);
    // The quick search with the texts of "Colonna" and "Testo".
    void ElaboraRicerca();
    // The status filter from the ticked boxes.
    void ElaboraFiltro();
    // The filter row: the text typed under a column's title, applied at once.
    void ApplicaFiltroRiga(int colonna, const QString& testo);
    // " Totale elementi: " + the rows the grid shows.
    void AggiornaConteggio();
    int NumeroRighe() const;
    // The dataset row (from 1) of the grid's current row; 0 when none.
    int RecNoCorrente() const;
    void Cerca();
    void EsportaExcel();
    void EsportaInXML();
    void Nuova();

    // Builds the grid over the dataset (the steps of CreateDBGridForm).
    void Costruisci(TDataSet* dataSet, const TArrayOfString& campi, const TArrayOfString& captions,
                    const TArrayOfInteger& widths, const QString& captionPrefix, int idRes,
                    const QString& groupField, bool showExcel, const QString& header,
                    const QString& subHeader);

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int r) override;

private:
    int ColonnaDaCaption(const QString& caption) const;
    // Gives the view's columns their measured widths, sharing the room left
    // in the view among them when the columns are few; nothing once the user
    // has dragged a column's edge.
    void ImpostaLarghezze(QAbstractItemView* vista);
    // The width each column's caption and values need, by column.
    std::vector<int> LarghezzeMisurate;
    bool Distribuisci = false;
    bool LarghezzeUtente = false;
    bool ImpostandoLarghezze = false;
    void CreaVistaGruppi(int colonnaGruppo);
    void SincronizzaGruppi();
};

// Builds the window over the caller's open dataset without showing it; the
// caller owns the window. None, without a message, for a missing or closed
// dataset; none after the information message emptyMessage (default "Tabella
// vuota") when it has no rows; none after a report under "CreateDBGridForm"
// on failure.
TDBGridForm* CreateDBGridForm(TDataSet* dataSet, const TArrayOfString& campi, const TArrayOfString& captions,
                              const TArrayOfInteger& widths, const QString& captionPrefix,
                              const QString& keyField, const QString& keyValue, int idRes,
                              const QString& emptyMessage, const QString& groupField, bool showExcel,
                              const QString& header = QString(), const QString& subHeader = QString());

// Builds, shows modally and frees the window; true when it closed with OK,
// the caller's dataset then standing on the chosen row.
bool ViewDBGridForm(TDataSet* dataSet, const TArrayOfString& campi, const TArrayOfString& captions,
                    const TArrayOfInteger& widths, const QString& captionPrefix, const QString& keyField,
                    const QString& keyValue, int idRes, const QString& emptyMessage,
                    const QString& groupField, bool showExcel, const QString& header = QString(),
                    const QString& subHeader = QString());
bool ViewDBGridForm(TDataSet* dataSet, const TArrayOfString& campi, const TArrayOfString& captions,
                    const QString& captionPrefix, const QString& keyField, const QString& keyValue, int idRes,
                    const QString& emptyMessage, const QString& groupField, bool showExcel,
                    const QString& header = QString(), const QString& subHeader = QString());

// Runs the select (no table lock, errors shown), shows its rows and on OK
// answers true with risultato = the code created with "Nuova" (offered only
// over the central registry, idRes 0, from the outermost list) or else the
// value of campoRisultato in the chosen row, as stored. False, risultato
// null, when the select fails, has no rows or the window is cancelled.
bool ViewDBGridFormBySQL(const QString& sql, const TArrayOfString& campi, const TArrayOfString& captions,
                         const TArrayOfInteger& widths, const QString& captionPrefix, const QString& keyField,
                         const QString& keyValue, int idRes, const QString& campoRisultato,
                         QVariant& risultato, const QString& emptyMessage, const QString& groupField,
                         bool showExcel, const QString& header = QString(),
                         const QString& subHeader = QString());
bool ViewDBGridFormBySQL(const QString& sql, const TArrayOfString& campi, const TArrayOfString& captions,
                         const QString& captionPrefix, const QString& keyField, const QString& keyValue,
                         int idRes, const QString& campoRisultato, QVariant& risultato,
                         const QString& emptyMessage, const QString& groupField, bool showExcel,
                         const QString& header = QString(), const QString& subHeader = QString());
// The same over a select whose values are bound to its "?" (a value typed
// or chosen by the user never becomes part of the text).
bool ViewDBGridFormBySQLValori(const QString& sql, const QVariantList& valori, const QString& captionPrefix,
                               const QString& keyField, const QString& keyValue, int idRes,
                               const QString& campoRisultato, QVariant& risultato, const QString& groupField);

// The caption rules of the generic windows: "key1" -> "Codice", "key2" ->
// "Elemento", then first letter upper case and the rest lower case.
QString NormalizzaCaption(const QString& caption);
