#pragma once
// The find dialog of the list windows: walks the rows up or down from the
// current one to the next whose value in one column matches a text (equal,
// contains, begins with, ends with; any case). The rows are reached through
// TCursoreRicerca, so the same dialog searches a dataset or a grid as shown
// (sorted and filtered).

#include <QDialog>
#include <QString>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class TDataSet;

class TCursoreRicerca {
public:
    virtual ~TCursoreRicerca() = default;
    virtual int Righe() const = 0;
    // The current row from 0; -1 when there is none.
    virtual int Corrente() const = 0;
    virtual void Vai(int riga) = 0;
    virtual QString Valore(int riga) const = 0;
};

enum TCriterioRicerca { crUguale, crContiene, crIniziaPer, crFiniscePer };

// True when the value matches the text by the criterion, any case.
bool CorrispondeRicerca(const QString& valore, const QString& testo, TCriterioRicerca criterio);

class TFindDBForm : public QDialog {
    Q_OBJECT
public:
    TFindDBForm(TCursoreRicerca& cursore, const QString& descrizione, QWidget* parent = nullptr);

    QGroupBox* GroupRicerca;
    QLineEdit* EditFind;
    QRadioButton* RadioCriterio[4]; // "&Uguale", "&Contiene", "&Inizia per", "&Finisce per"
    QRadioButton* RadioSu;
    QRadioButton* RadioGiu;
    QPushButton* BtnTrova;
    QPushButton* BtnAnnulla;

    // "Trova successivo": moves to the next match in the chosen direction and
    // answers true; with none, stays where it was, shows "Ricerca terminata"
    // and answers false. The first search after opening includes the row the
    // dialog opened on (the first row), so a match there is found too.
    bool TrovaSuccessivo();
    TCriterioRicerca Criterio() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    TCursoreRicerca& m_cursore;
    bool m_primaRicerca = true;
};

// Moves the dataset to its first row and shows the dialog modally over the
// field; the dataset stays on the last row found. Nothing for a missing or
// closed dataset or an unknown field.
void ViewFindDBForm(TDataSet* dataSet, const QString& fieldName, const QString& descrizione);
// The same over the rows of a grid as it shows them, in one of its columns;
// the grid's current row follows the search.
void ViewFindDBForm(QTableView* griglia, int colonna, const QString& descrizione);
