#pragma once
// Two helpers of the browse grid. THeaderFiltro is a column header with a
// row of edits under the titles, one per column (the filter row): what the
// user types is applied at every keystroke. TGruppiGriglia shows the rows of
// the grid's filter as a tree grouped by the values of one column, every
// group expanded, the groups in ascending order of their value.

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

class QLineEdit;
class TFiltroGriglia;

class THeaderFiltro : public QHeaderView {
    Q_OBJECT
public:
    // applica: called with the column and the whole text after each change.
    THeaderFiltro(std::function<void(int colonna, const QString& testo)> applica, QWidget* parent);

    // The edit of a column (object name "FiltroColonna" + column), or nullptr.
    QLineEdit* Editor(int colonna) const;
    // Puts the edits at their columns; called when the view scrolls sideways.
    void Posiziona();

    QSize sizeHint() const override;

protected:
    void updateGeometries() override;

private:
    void CreaEditori();
    int AltezzaEditori() const;

    std::function<void(int, const QString&)> m_applica;
    std::vector<QLineEdit*> m_editori;
};

// The tick column of the selection grids: a check box centred in its cell,
// switched by a click anywhere in the cell or by the space bar.
class TDelegatoSpunta : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

class TGruppiGriglia : public QAbstractItemModel {
    Q_OBJECT
public:
    // The rows of filtro grouped by the values of its column colonnaGruppo;
    // captionGruppo heads each group's line ("Caption: value (rows)").
    TGruppiGriglia(TFiltroGriglia* filtro, int colonnaGruppo, const QString& captionGruppo,
                   QObject* parent = nullptr);

    int ColonnaGruppo() const { return m_colonna; }
    int NumeroGruppi() const { return static_cast<int>(m_gruppi.size()); }
    QString ValoreGruppo(int gruppo) const;
    int RigheGruppo(int gruppo) const;
    // The filter's row of a data line; -1 for a group line.
    int RigaFiltro(const QModelIndex& indice) const;
    // The data line of a filter row (column given), or an invalid index.
    QModelIndex IndiceDaRiga(int rigaFiltro, int colonna) const;
    bool IsGruppo(const QModelIndex& indice) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct TGruppo {
        QString Valore;
        std::vector<int> Righe; // rows of the filter
    };
    void Ricostruisci();

    TFiltroGriglia* m_filtro;
    int m_colonna;
    QString m_caption;
    std::vector<TGruppo> m_gruppi;
    std::vector<int> m_gruppoDiRiga; // filter row -> group
    std::vector<int> m_posizione;    // filter row -> position inside its group
};
