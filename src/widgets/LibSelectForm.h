#pragma once
// The selection window: the user ticks any number of rows of a dataset and
// gets back an in-memory copy of its rows with the Boolean column
// "camposelezione" telling which rows were ticked. A search on one column
// narrows the rows shown without touching any tick, and the status bar
// counts the ticked rows among those shown.

#include "framework/LibGlobals.h"

#include "widgets/LibRibbonForm.h"

#include <QString>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QWidget;
class TBarItem;
class TDataSet;
class TFiltroGriglia;
class TModelloDataSet;
class TUniTable;

using TArrayOfBoolean = std::vector<bool>;

class TSelectForm : public TRibbonForm {
    Q_OBJECT
public:
    explicit TSelectForm(QWidget* parent = nullptr);
    ~TSelectForm() override;

    TDataSet* DataSet = nullptr;
    // The copy of DataSet with "camposelezione"; owned by the window until
    // TakeVT hands it over.
    TUniTable* VT = nullptr;
    TArrayOfString ColumnText;
    bool ShowAllFields = false;
    TArrayOfBoolean Preselected;
    QString LocateKeyField;
    QString LocateKeyValue;
    QString CaptionSelezione;

    TBarItem* BtnSelezionaTutti;
    TBarItem* BtnDeselezionaTutti;
    TBarItem* BtnConferma;
    TBarItem* BtnAnnulla;
    QComboBox* ComboColonna;
    QLineEdit* EditTesto;
    QWidget* PanelHeader;
    QLabel* LabelHeader;
    QLabel* LabelSubHeader;
    QTableView* Griglia;
    QLabel* PanelTotale;
    QLabel* PanelSelezionati;
    QLabel* PanelNonSelezionati;

    TModelloDataSet* Modello = nullptr;
    TFiltroGriglia* Filtro = nullptr;

    // Makes the copy and the grid (run once, after the window is shown);
    // false after a report under "LoadDataSet".
    bool LoadDataSet();
    bool Caricato() const { return Modello != nullptr; }
    void ElaboraPreselezione();
    // Ticks (or unticks) every row the grid shows.
    void SelDeselTutti(bool valore);
    // The search with "Colonna" and "Testo": rows whose value begins with the
    // text, any case; ticks stay as they are, shown or not.
    void ElaboraRicerca();
    void AggiornaStatusBar();
    // Rows shown, and ticked among them.
    int RigheMostrate() const;
    int SpuntateMostrate() const;
    bool LocateValue(const QString& keyField, const QString& keyValue);
    // Writes the ticks into the copy and hands it over (nullptr when none).
    TUniTable* TakeVT();

protected:
    void showEvent(QShowEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    bool m_avviato = false;
};

// Shows the rows of dataSet for ticking. On "Conferma" the result is the
// in-memory copy with every row of the dataset and "camposelezione" set on
// the ticked ones (a search active at that moment hides no row of it); the
// caller frees it with ChiudiTabellaVirtuale. On "Annulla" or the close box:
// nullptr, and the copy is freed. Failures are reported under
// "ViewSelectForm" and give nullptr.
TUniTable* ViewSelectForm(const QString& caption, const QString& header, const QString& captionSelezione,
                          const TArrayOfString& columnText, TDataSet* dataSet,
                          const TArrayOfBoolean& preselected, bool showAllFields,
                          const QString& subHeader = QString(), const QString& locateKeyField = QString(),
                          const QString& locateKeyValue = QString());
