/*
 * Feeds item views from an open dataset: the model copies the rows out in blocks as a view asks
 * for more, and a proxy sorts and filters those copies. Since the model reports only the rows read
 * so far, sorting or changing a filter first makes it read the rest. Ticks are kept by dataset
 * row, apart from the copied values, so they survive sorting and filtering. Column numbers passed
 * between the classes are the view's, and PrimaColonnaDati() is subtracted to reach the data. A
 * label laid over the view's viewport tells the user when there is nothing to show.
 */
#include "widgets/LibDBGridModel.h"

#include "database/LibDBDataSet.h"

#include <QAbstractItemView>
#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QPointer>

#include <algorithm>

namespace {

const QString TestoNessunDato = QStringLiteral("Nessun dato da visualizzare");

// The label covers the viewport whatever its size.
class TAvvisoGrigliaVuota : public QLabel {
public:
    TAvvisoGrigliaVuota(QAbstractItemView* vista)
        : QLabel(TestoNessunDato, vista->viewport()), m_vista(vista) {
        setObjectName(QStringLiteral("LabelNessunDato"));
        setAlignment(Qt::AlignCenter);
        // Clicks go through the label to the viewport under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setForegroundRole(QPalette::PlaceholderText);
        // The label sits in no layout, so it has to watch the viewport's resize events to keep
        // covering it.
        vista->viewport()->installEventFilter(this);
        setGeometry(vista->viewport()->rect());
    }

    void Aggiorna() {
        const QAbstractItemModel* m = m_vista ? m_vista->model() : nullptr;
        // No rows yet is not the same as empty: while the model can still fetch, the label stays
        // hidden.
        const bool vuota = m && m->rowCount() == 0 && !m->canFetchMore(QModelIndex());
        setGeometry(parentWidget()->rect());
        setVisible(vuota);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // The event is only observed; the base class answers false, so the viewport still handles
        // its own resize.
        if (o == parentWidget() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return QLabel::eventFilter(o, e);
    }

private:
    QPointer<QAbstractItemView> m_vista;
};

} // namespace

// Call it after the view has its model, and again whenever the model is replaced: the connections
// are made to the model found here.
void MostraAvvisoGrigliaVuota(QAbstractItemView* vista) {
    if (!vista) return;
    // One label per view: the one of a previous model goes with its connections.
    delete vista->viewport()->findChild<QLabel*>(QStringLiteral("LabelNessunDato"),
                                                 Qt::FindDirectChildrenOnly);
    auto* avviso = new TAvvisoGrigliaVuota(vista);
    if (QAbstractItemModel* m = vista->model()) {
        // The label is the context object of the connections, so deleting it also ends them and
        // the captured pointer is never used afterwards.
        const auto aggiorna = [avviso] { avviso->Aggiorna(); };
        QObject::connect(m, &QAbstractItemModel::rowsInserted, avviso, aggiorna);
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, avviso, aggiorna);
        QObject::connect(m, &QAbstractItemModel::modelReset, avviso, aggiorna);
        QObject::connect(m, &QAbstractItemModel::layoutChanged, avviso, aggiorna);
    }
    avviso->Aggiorna();
}

// An empty field list means all the fields; otherwise the given order is kept and indexes out of
// range are dropped. With 5 fields, {3, 9, 0} gives two columns, fields 3 and 0. A missing or
// closed dataset gives a model with no rows or columns.
TModelloDataSet::TModelloDataSet(TDataSet* dataSet, const QVector<int>& campi, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet) {
    if (m_dataSet && m_dataSet->Active()) {
        if (campi.isEmpty()) {
            for (int i = 0; i < m_dataSet->FieldCount(); ++i)
                m_campi.push_back(i);
        } else {
            for (int c : campi)
                if (c >= 0 && c < m_dataSet->FieldCount()) m_campi.push_back(c);
        }
        m_totale = m_dataSet->RecordCount();
        for (int c : m_campi)
            m_caption << m_dataSet->Fields(c)->FieldName();
    }
    // There is one tick per dataset row, read or not, so a row can be ticked before its block is
    // loaded.
    m_spunte.assign(static_cast<size_t>(m_totale), false);
    // The first block needs no insert signals, because no view or proxy can be attached during
    // construction.
    LeggiRighe(0, std::min(m_totale, RIGHE_PER_BLOCCO));
}

// The tick column comes in at position 0 and pushes the data columns along, hence the full reset.
// Column numbers obtained before this call no longer point to the same data.
void TModelloDataSet::SetColonnaSpunta(const QString& caption) {
    beginResetModel();
    m_conSpunta = true;
    m_captionSpunta = caption;
    endResetModel();
}

bool TModelloDataSet::Spuntata(int riga) const {
    return riga >= 0 && riga < m_totale && m_spunte[static_cast<size_t>(riga)];
}

void TModelloDataSet::SetSpunta(int riga, bool valore) {
    if (riga < 0 || riga >= m_totale) return;
    m_spunte[static_cast<size_t>(riga)] = valore;
    // A row not yet read has no valid index, so its tick is stored without a signal; the view will
    // see it when the row is loaded.
    if (m_conSpunta && riga < m_caricate) {
        const QModelIndex i = index(riga, 0);
        emit dataChanged(i, i, {Qt::CheckStateRole});
    }
}

void TModelloDataSet::SetTutte(bool valore) {
    std::fill(m_spunte.begin(), m_spunte.end(), valore);
    if (m_conSpunta && m_caricate > 0)
        emit dataChanged(index(0, 0), index(m_caricate - 1, 0), {Qt::CheckStateRole});
}

int TModelloDataSet::NumeroSpuntate() const {
    return static_cast<int>(std::count(m_spunte.begin(), m_spunte.end(), true));
}

// Turns a view column into a dataset field index, -1 for the tick column or a column out of range.
// With fields {3, 0} and PrimaColonnaDati() at 1, column 2 gives position 1, that is field 0.
int TModelloDataSet::Campo(int colonna) const {
    const int c = colonna - PrimaColonnaDati();
    return c >= 0 && c < ColonneDati() ? m_campi[static_cast<size_t>(c)] : -1;
}

QString TModelloDataSet::NomeCampo(int colonna) const {
    const int campo = Campo(colonna);
    return campo >= 0 ? m_dataSet->Fields(campo)->FieldName() : QString();
}

int TModelloDataSet::ColonnaDiCampo(const QString& nomeCampo) const {
    for (int c = 0; c < ColonneDati(); ++c)
        if (m_dataSet->Fields(m_campi[static_cast<size_t>(c)])
                ->FieldName()
                .compare(nomeCampo, Qt::CaseInsensitive) == 0)
            return c + PrimaColonnaDati();
    return -1;
}

void TModelloDataSet::SetCaption(int colonna, const QString& caption) {
    const int c = colonna - PrimaColonnaDati();
    if (c < 0) {
        m_captionSpunta = caption;
    } else if (c < ColonneDati()) {
        m_caption[c] = caption;
    } else {
        return;
    }
    emit headerDataChanged(Qt::Horizontal, colonna, colonna);
}

void TModelloDataSet::SetSpiegazione(int colonna, const QString& spiegazione) {
    // The key is the view's column, tick column included, so explanations belong after
    // SetColonnaSpunta.
    m_spiegazioni.insert(colonna, spiegazione);
    emit headerDataChanged(Qt::Horizontal, colonna, colonna);
}

QString TModelloDataSet::Caption(int colonna) const {
    const int c = colonna - PrimaColonnaDati();
    if (c < 0) return m_captionSpunta;
    return c < ColonneDati() ? m_caption[c] : QString();
}

// Rows are appended, so dalla must equal m_caricate or the row numbers would no longer match the
// dataset. No signal is sent from here: once a view is attached, go through CaricaFinoA.
void TModelloDataSet::LeggiRighe(int dalla, int quante) {
    if (quante <= 0 || !m_dataSet) return;
    // The caller's current row is put back: the grid only reads.
    const int corrente = m_dataSet->RecNo();
    m_righe.reserve(static_cast<size_t>(dalla + quante));
    for (int r = dalla; r < dalla + quante; ++r) {
        // Records count from 1 and model rows from 0: row 0 is record 1.
        m_dataSet->SetRecNo(r + 1);
        QVector<QVariant> riga;
        riga.reserve(ColonneDati());
        for (int c : m_campi)
            riga.push_back(m_dataSet->Fields(c)->Value());
        m_righe.push_back(std::move(riga));
    }
    if (corrente > 0) m_dataSet->SetRecNo(corrente);
    m_caricate = dalla + quante;
}

// Makes sure the row of this index is read, along with all those before it. With 100 rows read out
// of 180, asking for row 250 caps fino at 180 and inserts rows 100 to 179. On an empty dataset
// CaricaTutto passes -1, fino is 0 and nothing happens.
void TModelloDataSet::CaricaFinoA(int riga) {
    const int fino = std::min(riga + 1, m_totale);
    if (fino <= m_caricate) return;
    beginInsertRows(QModelIndex(), m_caricate, fino - 1);
    LeggiRighe(m_caricate, fino - m_caricate);
    endInsertRows();
}

void TModelloDataSet::CaricaTutto() {
    CaricaFinoA(m_totale - 1);
}

// Unlike data(), this accepts a row not yet read and loads up to it, so even a const call can
// insert rows and signal the views.
QVariant TModelloDataSet::Valore(int riga, int colonna) const {
    const int c = colonna - PrimaColonnaDati();
    if (riga < 0 || riga >= m_totale || c < 0 || c >= ColonneDati()) return QVariant();
    if (riga >= m_caricate) const_cast<TModelloDataSet*>(this)->CaricaFinoA(riga);
    return m_righe[static_cast<size_t>(riga)].value(c);
}

// This text is what the filters compare, so a date is matched as dd/MM/yyyy: "12/0" finds
// 12/03/2024. Null gives an empty text.
QString TModelloDataSet::TestoValore(const QVariant& v) {
    if (v.isNull()) return QString();
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    return v.toString();
}

QString TModelloDataSet::Testo(int riga, int colonna) const {
    return TestoValore(Valore(riga, colonna));
}

int TModelloDataSet::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_caricate;
}

int TModelloDataSet::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColonneDati() + PrimaColonnaDati();
}

QVariant TModelloDataSet::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_caricate) return QVariant();
    if (m_conSpunta && index.column() == 0) {
        if (role == Qt::CheckStateRole) return Spuntata(index.row()) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    if (role == Qt::DisplayRole) {
        const QVariant v =
            m_righe[static_cast<size_t>(index.row())].value(index.column() - PrimaColonnaDati());
        // Dates get the fixed format here; other values go out with their own type, leaving the
        // view's delegate to format them.
        if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) return TestoValore(v);
        return v;
    }
    return QVariant();
}

bool TModelloDataSet::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!m_conSpunta || !index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    SetSpunta(index.row(), value.toInt() == Qt::Checked);
    return true;
}

QVariant TModelloDataSet::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return Caption(section);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (orientation == Qt::Horizontal && role == Qt::ToolTipRole) {
        const auto it = m_spiegazioni.constFind(section);
        return it == m_spiegazioni.cend() ? QVariant() : QVariant(*it);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TModelloDataSet::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_conSpunta && index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TModelloDataSet::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_caricate < m_totale;
}

void TModelloDataSet::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) return;
    // The min shortens the last block to the rows that remain; the -1 turns a row count into the
    // index of the last row.
    CaricaFinoA(std::min(m_totale, m_caricate + RIGHE_PER_BLOCCO) - 1);
}

// ---------------------------------------------------------------------------

TFiltroGriglia::TFiltroGriglia(TModelloDataSet* modello, QObject* parent)
    : QSortFilterProxyModel(parent), m_modello(modello) {
    setSourceModel(modello);
    setSortCaseSensitivity(Qt::CaseInsensitive);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

void TFiltroGriglia::SetRicerca(int colonna, const QString& testo) {
    // All rows are read before the filter changes; otherwise filterAcceptsRow, through Valore,
    // would insert rows into the model while the proxy is still filtering it.
    m_modello->CaricaTutto();
    m_colonnaRicerca = testo.isEmpty() ? -1 : colonna;
    m_testoRicerca = testo;
    invalidateFilter();
}

void TFiltroGriglia::SetFiltroStato(const QVector<int>& colonne) {
    m_modello->CaricaTutto();
    m_colonneStato = colonne;
    invalidateFilter();
}

void TFiltroGriglia::SetFiltroSpuntate(bool soloSpuntate) {
    m_modello->CaricaTutto();
    m_soloSpuntate = soloSpuntate;
    invalidateFilter();
}

void TFiltroGriglia::SetFiltroColonna(int colonna, const QString& testo) {
    if (colonna < m_modello->PrimaColonnaDati() || colonna >= m_modello->columnCount()) return;
    const QString maiuscolo = testo.toUpper();
    // An absent column yields an empty text, so clearing a filter that was never set also stops
    // here, without a reload or a new filtering.
    if (m_filtriColonna.value(colonna) == maiuscolo) return;
    m_modello->CaricaTutto();
    if (maiuscolo.isEmpty())
        m_filtriColonna.remove(colonna);
    else
        m_filtriColonna.insert(colonna, maiuscolo);
    invalidateFilter();
}

// The upper-case texts of a column are built on first use and kept, so typing further letters in
// the filter row does not convert every value again. This relies on the rows not changing once
// read.
const QStringList& TFiltroGriglia::TestiMaiuscoli(int colonna) const {
    auto it = m_testi.find(colonna);
    if (it != m_testi.end()) return *it;
    QStringList testi;
    const int righe = m_modello->RigheTotali();
    testi.reserve(righe);
    for (int r = 0; r < righe; ++r)
        testi << m_modello->Testo(r, colonna).toUpper();
    return *m_testi.insert(colonna, testi);
}

bool TFiltroGriglia::Filtrato() const {
    return m_colonnaRicerca >= 0 || !m_colonneStato.isEmpty() || m_soloSpuntate || !m_filtriColonna.isEmpty();
}

void TFiltroGriglia::sort(int column, Qt::SortOrder order) {
    // Sorting must see every row, not only the blocks read so far.
    if (column >= 0) m_modello->CaricaTutto();
    QSortFilterProxyModel::sort(column, order);
}

// The kinds of filter are combined with AND, the status columns among themselves with OR. With
// "RO" under the name column and status columns 4 and 5, "Rossi" with an X only in 5 passes, while
// "Verdi" or a "Rossi" with no X is dropped.
bool TFiltroGriglia::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (m_soloSpuntate && !m_modello->Spuntata(sourceRow)) return false;
    for (auto it = m_filtriColonna.cbegin(); it != m_filtriColonna.cend(); ++it)
        if (!TestiMaiuscoli(it.key()).value(sourceRow).startsWith(it.value())) return false;
    if (m_colonnaRicerca >= 0 &&
        !m_modello->Testo(sourceRow, m_colonnaRicerca).startsWith(m_testoRicerca, Qt::CaseInsensitive))
        return false;
    if (!m_colonneStato.isEmpty()) {
        bool uno = false;
        for (int c : m_colonneStato)
            if (m_modello->Testo(sourceRow, c).compare(QStringLiteral("X"), Qt::CaseInsensitive) == 0) {
                uno = true;
                break;
            }
        if (!uno) return false;
    }
    return true;
}

bool TFiltroGriglia::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QVariant a = m_modello->Valore(left.row(), left.column());
    const QVariant b = m_modello->Valore(right.row(), right.column());
    // Nulls come first in ascending order. Two nulls compare as equal, since answering true both
    // ways would break the ordering the sort depends on.
    if (a.isNull() || b.isNull()) return a.isNull() && !b.isNull();
    // The left value's type picks the comparison: as numbers 9 precedes 10, and dates follow the
    // calendar, whereas their texts would order by first digit or by day.
    switch (a.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return a.toDouble() < b.toDouble();
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return a.toDateTime() < b.toDateTime();
    default:
        return TModelloDataSet::TestoValore(a).compare(TModelloDataSet::TestoValore(b), Qt::CaseInsensitive) <
               0;
    }
}
