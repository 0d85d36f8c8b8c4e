#pragma once
// The rows of a dataset as a table model for the list windows. The dataset
// already holds its rows in memory; the model copies the values of the shown
// fields into its own cache a block at a time (canFetchMore/fetchMore), so a
// grid over tens of thousands of rows opens after reading one block, and
// painting never moves the dataset's current row.
//
// TFiltroGriglia sits between the model and the grid: case-insensitive
// sorting, the quick search ("the value begins with the text") on one column,
// the filter row (one text per column, every one of them must begin the
// row's value) and the return-status filter (any of the chosen status columns
// holds "X"). They load every row first, since they must see all of them.

#include <QAbstractTableModel>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <vector>

class QAbstractItemView;
class TDataSet;

// The text an empty list shows over its rows' area, "Nessun dato da
// visualizzare", so that a filter or a search that leaves no row reads as
// such and not as a broken window. A label named "LabelNessunDato" on the
// view's viewport, kept in step with the model the view has now: call again
// after every setModel.
void MostraAvvisoGrigliaVuota(QAbstractItemView* vista);

class TModelloDataSet : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int RIGHE_PER_BLOCCO = 500;

    // campi: the dataset's field indexes shown, in column order; empty = every
    // field in the dataset's order. The dataset stays the caller's and must
    // outlive the model; its rows are not expected to change meanwhile.
    explicit TModelloDataSet(TDataSet* dataSet, const QVector<int>& campi = {}, QObject* parent = nullptr);

    TDataSet* DataSet() const { return m_dataSet; }

    // An optional first column of tick boxes ("camposelezione"): column 0,
    // user-checkable; the data columns follow it.
    void SetColonnaSpunta(const QString& caption);
    bool ConSpunta() const { return m_conSpunta; }
    bool Spuntata(int riga) const;
    void SetSpunta(int riga, bool valore);
    void SetTutte(bool valore);
    int NumeroSpuntate() const;

    // Column <-> dataset field.
    int ColonneDati() const { return static_cast<int>(m_campi.size()); }
    int PrimaColonnaDati() const { return m_conSpunta ? 1 : 0; }
    int Campo(int colonna) const;
    QString NomeCampo(int colonna) const;
    // The first column showing the field (case-insensitive name); -1 when none.
    int ColonnaDiCampo(const QString& nomeCampo) const;
    void SetCaption(int colonna, const QString& caption);
    QString Caption(int colonna) const;
    // What a short caption stands for, shown over the column's header.
    void SetSpiegazione(int colonna, const QString& spiegazione);

    // Rows of the dataset; rowCount() counts only those loaded so far.
    int RigheTotali() const { return m_totale; }
    void CaricaTutto();
    void CaricaFinoA(int riga);
    // The value of a cell (loading its block when needed); dates as QDate.
    QVariant Valore(int riga, int colonna) const;
    // The value as the user reads it: dates "dd/mm/yyyy", "" for null.
    QString Testo(int riga, int colonna) const;
    static QString TestoValore(const QVariant& v);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    void LeggiRighe(int dalla, int quante);

    TDataSet* m_dataSet;
    std::vector<int> m_campi;
    QStringList m_caption;
    QHash<int, QString> m_spiegazioni;
    std::vector<QVector<QVariant>> m_righe; // the cache: rows 0 .. m_caricate-1
    std::vector<bool> m_spunte;
    int m_totale = 0;
    int m_caricate = 0;
    bool m_conSpunta = false;
    QString m_captionSpunta;
};

class TFiltroGriglia : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TFiltroGriglia(TModelloDataSet* modello, QObject* parent = nullptr);
    TModelloDataSet* Modello() const { return m_modello; }

    // Rows whose text in the column begins with testo, any case; an empty
    // text or a column < 0 switches the search off.
    void SetRicerca(int colonna, const QString& testo);
    // Rows where any of the columns holds "X"; an empty list switches it off.
    void SetFiltroStato(const QVector<int>& colonne);
    void SetFiltroSpuntate(bool soloSpuntate);
    // The filter row: rows whose text in the column begins with testo, any
    // case, together with the texts of the other columns; an empty text
    // drops the column's condition.
    void SetFiltroColonna(int colonna, const QString& testo);
    QString FiltroColonna(int colonna) const { return m_filtriColonna.value(colonna); }
    bool Filtrato() const;

    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // The texts of a column as the user reads them, upper-cased once, so a
    // keystroke in the filter row compares strings and converts nothing.
    const QStringList& TestiMaiuscoli(int colonna) const;

    TModelloDataSet* m_modello;
    QHash<int, QString> m_filtriColonna; // column -> upper-case text
    mutable QHash<int, QStringList> m_testi;
    int m_colonnaRicerca = -1;
    QString m_testoRicerca;
    QVector<int> m_colonneStato;
    bool m_soloSpuntate = false;
};
