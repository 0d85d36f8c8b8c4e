/*
 * Draws a row of filter edits under a grid's column titles, paints and toggles centred check
 * boxes, and regroups a flat filtered list into a two-level tree. The header keeps one edit per
 * column and passes the column and its text to the function given at construction, so the
 * filtering itself happens elsewhere. The tree model stores no cell values beyond those of its
 * groups: it keeps two row maps over the filter and passes data, header and flags of the data
 * lines through to it. A reset, layout change, insertion or removal in the filter rebuilds the
 * maps inside a model reset, so indexes handed out before are void afterwards.
 */
#include "widgets/LibDBGridFiltro.h"

#include "widgets/LibDBGridModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <map>

THeaderFiltro::THeaderFiltro(std::function<void(int, const QString&)> applica, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_applica(std::move(applica)) {
    setSectionsClickable(true);
    setSortIndicatorShown(true);
    setDefaultAlignment(Qt::AlignCenter);
    connect(this, &QHeaderView::sectionResized, this, [this] { Posiziona(); });
    connect(this, &QHeaderView::sectionMoved, this, [this] { Posiziona(); });
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { CreaEditori(); });
}

QLineEdit* THeaderFiltro::Editor(int colonna) const {
    return colonna >= 0 && colonna < int(m_editori.size()) ? m_editori[size_t(colonna)] : nullptr;
}

// Calls the base class size hint on purpose: the override adds this height and would call back
// here without end. With edits of 24 pixels and titles of 22, the result is 20 and the whole
// header is 42 high.
int THeaderFiltro::AltezzaEditori() const {
    if (m_editori.empty()) return 0;
    // Never taller than the titles: the upper half of the header stays the titles'.
    return std::min(m_editori.front()->sizeHint().height(), QHeaderView::sizeHint().height() - 2);
}

QSize THeaderFiltro::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    s.setHeight(s.height() + AltezzaEditori());
    return s;
}

void THeaderFiltro::CreaEditori() {
    const int colonne = count();
    // The texts typed so far stay with their columns.
    while (int(m_editori.size()) > colonne) {
        delete m_editori.back();
        m_editori.pop_back();
    }
    // Columns are added and dropped at the end only, so the number captured by each edit's handler
    // stays equal to its place in m_editori. The header is the parent and owner of the edits.
    while (int(m_editori.size()) < colonne) {
        const int colonna = int(m_editori.size());
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("FiltroColonna%1").arg(colonna));
        e->setPlaceholderText(QStringLiteral("Filtro"));
        e->setClearButtonEnabled(true);
        e->setFrame(true);
        connect(e, &QLineEdit::textChanged, this, [this, colonna](const QString& t) {
            if (m_applica) m_applica(colonna, t);
        });
        e->show();
        m_editori.push_back(e);
    }
    // The height hint grows from the bare titles when the first edits appear, so the layout has to
    // ask for it again.
    updateGeometry();
    Posiziona();
}

void THeaderFiltro::updateGeometries() {
    const int h = AltezzaEditori();
    // The bottom margin keeps the sections out of the strip where the edits lie; it is set before
    // the base class lays out the viewport.
    setViewportMargins(0, 0, 0, h);
    QHeaderView::updateGeometries();
    Posiziona();
}

void THeaderFiltro::Posiziona() {
    const int h = AltezzaEditori();
    const int y = height() - h;
    for (int c = 0; c < int(m_editori.size()); ++c) {
        QLineEdit* e = m_editori[size_t(c)];
        if (isSectionHidden(c)) {
            e->hide();
            continue;
        }
        // The edits are children of the header, not of its viewport, so scrolling does not carry
        // them along. The section position already counts the scroll offset and moved columns,
        // while c stays the logical column.
        e->setGeometry(sectionViewportPosition(c), y, sectionSize(c), h);
        e->show();
    }
}

// ---------------------------------------------------------------------------

void TDelegatoSpunta::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem sfondo = option;
    initStyleOption(&sfondo, index);
    // Without this the style would draw its own box beside the text as well as the centred one.
    sfondo.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    const QWidget* w = option.widget;
    QStyle* stile = w ? w->style() : QApplication::style();
    stile->drawControl(QStyle::CE_ItemViewItem, &sfondo, painter, w);
    QStyleOptionButton box;
    const QRect r = stile->subElementRect(QStyle::SE_CheckBoxIndicator, &box, w);
    // Only the size of the style's rectangle is used: a box 16 wide in a cell 100 wide starts 42
    // from the left edge.
    box.rect = QRect(option.rect.x() + (option.rect.width() - r.width()) / 2,
                     option.rect.y() + (option.rect.height() - r.height()) / 2, r.width(), r.height());
    box.state =
        QStyle::State_Enabled |
        (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    stile->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, w);
}

bool TDelegatoSpunta::editorEvent(QEvent* event, QAbstractItemModel* model,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!(index.flags() & Qt::ItemIsUserCheckable)) return false;
    bool cambia = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(event);
        // The switch waits for the release, so a press dragged out of the cell changes nothing.
        cambia = m->button() == Qt::LeftButton && option.rect.contains(m->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        return true; // the double click's second press is no second toggle
    } else if (event->type() == QEvent::KeyPress) {
        cambia = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
    }
    if (!cambia) return false;
    // A partly checked cell counts as unchecked and becomes checked. If the model refuses the
    // value, its false is returned and the event stays unhandled.
    const bool spuntata = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, spuntata ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

// ---------------------------------------------------------------------------

namespace {
// Group lines carry this as their internal id; data lines carry their group.
constexpr quintptr NodoGruppo = ~quintptr(0);
} // namespace

TGruppiGriglia::TGruppiGriglia(TFiltroGriglia* filtro, int colonnaGruppo, const QString& captionGruppo,
                               QObject* parent)
    : QAbstractItemModel(parent), m_filtro(filtro), m_colonna(colonnaGruppo), m_caption(captionGruppo) {
    const auto rifai = [this] {
        beginResetModel();
        Ricostruisci();
        endResetModel();
    };
    connect(m_filtro, &QAbstractItemModel::modelReset, this, rifai);
    connect(m_filtro, &QAbstractItemModel::layoutChanged, this, rifai);
    connect(m_filtro, &QAbstractItemModel::rowsInserted, this, rifai);
    connect(m_filtro, &QAbstractItemModel::rowsRemoved, this, rifai);
    // Rows next to each other in the filter can lie in different groups, so one range becomes one
    // signal per row.
    connect(m_filtro, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& a, const QModelIndex& b, const QList<int>& ruoli) {
                for (int r = a.row(); r <= b.row(); ++r) {
                    const QModelIndex i = IndiceDaRiga(r, a.column());
                    const QModelIndex j = IndiceDaRiga(r, b.column());
                    if (i.isValid()) emit dataChanged(i, j, ruoli);
                }
            });
    connect(m_filtro, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    Ricostruisci();
}

// Numbers the groups in order of first appearance, then renumbers them by the sorted keys. Rows
// Roma, Bari, ROMA give Roma {0, 2} and Bari {1}; the keys sort as BARI, ROMA, so the groups end
// as Bari, Roma, with m_gruppoDiRiga 1, 0, 1 and m_posizione 0, 0, 1. The spelling met first
// becomes the group's value.
void TGruppiGriglia::Ricostruisci() {
    TModelloDataSet* modello = m_filtro->Modello();
    modello->CaricaTutto();
    const int righe = m_filtro->rowCount();
    // Groups in ascending order of their value, any case; rows in the grid's order.
    std::map<QString, int> perChiave;
    m_gruppi.clear();
    m_gruppoDiRiga.assign(size_t(righe), 0);
    m_posizione.assign(size_t(righe), 0);
    for (int r = 0; r < righe; ++r) {
        const QModelIndex sorgente = m_filtro->mapToSource(m_filtro->index(r, m_colonna));
        const QString valore = modello->Testo(sorgente.row(), m_colonna);
        auto [it, nuovo] = perChiave.try_emplace(valore.toUpper(), int(m_gruppi.size()));
        if (nuovo) m_gruppi.push_back({valore, {}});
        TGruppo& g = m_gruppi[size_t(it->second)];
        m_posizione[size_t(r)] = int(g.Righe.size());
        g.Righe.push_back(r);
    }
    std::vector<int> ordine(m_gruppi.size());
    int n = 0;
    for (auto& [chiave, indice] : perChiave)
        ordine[size_t(indice)] = n++;
    std::vector<TGruppo> ordinati(m_gruppi.size());
    for (size_t g = 0; g < m_gruppi.size(); ++g)
        ordinati[size_t(ordine[g])] = std::move(m_gruppi[g]);
    m_gruppi = std::move(ordinati);
    // Only now are the group numbers final; the positions inside each group were not touched by
    // the sorting.
    for (size_t g = 0; g < m_gruppi.size(); ++g)
        for (int r : m_gruppi[g].Righe)
            m_gruppoDiRiga[size_t(r)] = int(g);
}

QString TGruppiGriglia::ValoreGruppo(int gruppo) const {
    return gruppo >= 0 && gruppo < NumeroGruppi() ? m_gruppi[size_t(gruppo)].Valore : QString();
}

int TGruppiGriglia::RigheGruppo(int gruppo) const {
    return gruppo >= 0 && gruppo < NumeroGruppi() ? int(m_gruppi[size_t(gruppo)].Righe.size()) : 0;
}

bool TGruppiGriglia::IsGruppo(const QModelIndex& indice) const {
    return indice.isValid() && indice.internalId() == NodoGruppo;
}

int TGruppiGriglia::RigaFiltro(const QModelIndex& indice) const {
    if (!indice.isValid() || IsGruppo(indice)) return -1;
    const TGruppo& g = m_gruppi[size_t(indice.internalId())];
    return g.Righe[size_t(indice.row())];
}

// Inverse of RigaFiltro: the group goes into the internal id and the position into the row.
QModelIndex TGruppiGriglia::IndiceDaRiga(int rigaFiltro, int colonna) const {
    if (rigaFiltro < 0 || rigaFiltro >= int(m_gruppoDiRiga.size())) return QModelIndex();
    return createIndex(m_posizione[size_t(rigaFiltro)], colonna,
                       quintptr(m_gruppoDiRiga[size_t(rigaFiltro)]));
}

QModelIndex TGruppiGriglia::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= columnCount()) return QModelIndex();
    if (!parent.isValid()) {
        if (row >= NumeroGruppi()) return QModelIndex();
        return createIndex(row, column, NodoGruppo);
    }
    // Children hang only from column 0 of a group line, a rule that rowCount and parent follow
    // too.
    if (!IsGruppo(parent) || parent.column() != 0) return QModelIndex();
    if (row >= RigheGruppo(parent.row())) return QModelIndex();
    return createIndex(row, column, quintptr(parent.row()));
}

QModelIndex TGruppiGriglia::parent(const QModelIndex& child) const {
    if (!child.isValid() || IsGruppo(child)) return QModelIndex();
    // A data line's internal id is the row of its group, so the parent is found without a search.
    return createIndex(int(child.internalId()), 0, NodoGruppo);
}

int TGruppiGriglia::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return NumeroGruppi();
    if (IsGruppo(parent) && parent.column() == 0) return RigheGruppo(parent.row());
    return 0;
}

int TGruppiGriglia::columnCount(const QModelIndex&) const {
    return m_filtro->columnCount();
}

QVariant TGruppiGriglia::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return QVariant();
    if (IsGruppo(index)) {
        if (role != Qt::DisplayRole || index.column() != 0) return QVariant();
        const int g = index.row();
        const QString valore = ValoreGruppo(g).isEmpty() ? QStringLiteral("(vuoto)") : ValoreGruppo(g);
        return m_caption + QStringLiteral(": ") + valore + QStringLiteral(" (") +
               QString::number(RigheGruppo(g)) + QStringLiteral(")");
    }
    return m_filtro->index(RigaFiltro(index), index.column()).data(role);
}

QVariant TGruppiGriglia::headerData(int section, Qt::Orientation orientation, int role) const {
    return m_filtro->headerData(section, orientation, role);
}

Qt::ItemFlags TGruppiGriglia::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Enabled without being selectable: a group line can be clicked, but it is not a row to
    // choose.
    if (IsGruppo(index)) return Qt::ItemIsEnabled;
    return m_filtro->index(RigaFiltro(index), index.column()).flags();
}
