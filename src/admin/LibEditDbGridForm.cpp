/*
 * Lets the user browse and edit one locked table in a modal window. ViewEditDBGridForm opens the
 * table, runs the window and unlocks the table afterwards. The grid shows a copy of the rows held
 * by the model, while the row being changed or added is read from and written to the data set's
 * own buffer, so each write or cancel is followed by a fresh copy. Grid row r stands for record r
 * + 1, and the methods rely on that to keep grid and data set together. Commands that move the
 * current row themselves raise m_inSalvataggio, which stops RigaCambiata from reacting to those
 * moves.
 */
#include "admin/LibEditDbGridForm.h"

#include "database/LibDB.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBSupporto.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "widgets/LibDBGridModel.h"
#include "widgets/LibFindDBForm.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Command ids run on from 1, so egAutoDimensiona is 12; an id inserted in the middle shifts the
// ones after it.
enum : int {
    egPrimo = 1,
    egPrecedente,
    egSuccessivo,
    egUltimo,
    egAggiungi,
    egRimuovi,
    egModifica,
    egSalva,
    egAnnulla,
    egAggiorna,
    egCerca,
    egAutoDimensiona,
};

// The one editor open (a second opening while it runs is not expected).
QPointer<TEditDbGridForm> EditorAperto;

// A null data set counts as not being edited, so callers may pass their pointer without testing it
// first.
bool InModifica(const TDataSet* ds) {
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

} // namespace

// ---------------------------------------------------------------------------
// The model

TModelloEditDbGrid::TModelloEditDbGrid(TDataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet) {
    Ricarica();
}

// Copies the rows by walking the data set from first to last. The old copy is dropped even when
// nothing can be read: a closed data set or a pending edit leaves the model without rows, so
// callers post or cancel before calling this.
void TModelloEditDbGrid::Ricarica() {
    beginResetModel();
    m_righe.clear();
    if (m_dataSet && m_dataSet->Active() && !InModifica(m_dataSet)) {
        // The walk leaves the data set at its end, so the current record number is kept and
        // restored afterwards.
        const int attuale = m_dataSet->RecNo();
        m_righe.reserve(m_dataSet->RecordCount());
        for (m_dataSet->First(); !m_dataSet->Eof(); m_dataSet->Next()) {
            QVector<QVariant> riga(m_dataSet->FieldCount());
            for (int c = 0; c < m_dataSet->FieldCount(); ++c)
                riga[c] = m_dataSet->Fields(c)->Value();
            m_righe << riga;
        }
        // Record numbers start at 1; a value of 0 means there is no record to go back to.
        if (attuale > 0) m_dataSet->SetRecNo(attuale);
    }
    endResetModel();
}

// Converts the data set's state into a grid row. With three rows copied, an insert gives 3, the
// row just past the copy, and an edit of record 2 gives 1.
int TModelloEditDbGrid::RigaInModifica() const {
    if (!m_dataSet) return -1;
    if (m_dataSet->State() == dsInsert) return int(m_righe.size());
    if (m_dataSet->State() == dsEdit) return m_dataSet->RecNo() - 1;
    return -1;
}

// Only announces the new row to the views: rowCount already includes it, because it adds one while
// the data set is inserting. It must therefore follow a successful Append.
void TModelloEditDbGrid::InizioInserimento() {
    const int riga = int(m_righe.size());
    beginInsertRows(QModelIndex(), riga, riga);
    endInsertRows();
}

void TModelloEditDbGrid::SetCaptions(const QStringList& captions) {
    m_captions = captions;
    // Without columns the range would run from 0 to -1, so no signal is sent.
    if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

// The pending row is tested first because an added row has no entry in m_righe and would otherwise
// fail the range check. Its text comes from the edit buffer, so values typed but not yet posted
// are shown; the other rows come from the copy.
QString TModelloEditDbGrid::Testo(int riga, int colonna) const {
    if (riga == RigaInModifica()) return m_dataSet->Fields(colonna)->AsString();
    if (riga < 0 || riga >= m_righe.size() || colonna < 0 || colonna >= m_righe[riga].size())
        return QString();
    return TModelloDataSet::TestoValore(m_righe[riga][colonna]);
}

int TModelloEditDbGrid::rowCount(const QModelIndex& parent) const {
    // A table model has no child rows, so a valid parent gives zero.
    if (parent.isValid()) return 0;
    return int(m_righe.size()) + (m_dataSet && m_dataSet->State() == dsInsert ? 1 : 0);
}

int TModelloEditDbGrid::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_dataSet || !m_dataSet->Active() ? 0 : m_dataSet->FieldCount();
}

// Display and edit roles give the same text, so a cell editor opens with what the cell shows.
QVariant TModelloEditDbGrid::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return QVariant();
    return Testo(index.row(), index.column());
}

// Writes into the field of the data set, not into m_righe; the database gets the value only when
// Salva posts the row. Cells outside the pending row are refused. A value the field rejects is
// reported and the cell keeps its former text.
bool TModelloEditDbGrid::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() != RigaInModifica()) return false;
    try {
        m_dataSet->Fields(index.column())->SetAsString(value.toString());
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AppException"), {});
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

// Row headings count from 1. A column past the end of the caption list falls back to its field
// name.
QVariant TModelloEditDbGrid::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return section + 1;
    if (section < m_captions.size()) return m_captions.at(section);
    return m_dataSet && section < m_dataSet->FieldCount() ? m_dataSet->Fields(section)->FieldName()
                                                          : QVariant();
}

Qt::ItemFlags TModelloEditDbGrid::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Cells are editable only on the row being changed or added.
    if (index.isValid() && index.row() == RigaInModifica()) f |= Qt::ItemIsEditable;
    return f;
}

// ---------------------------------------------------------------------------
// The window

TEditDbGridForm::TEditDbGridForm(QWidget* parent) : TRibbonForm(parent) {
    setObjectName(QStringLiteral("EditDbGridForm"));
    setMinimumSize(400, 480);
    resize(897, 574);
    TRibbonTab* tab = Ribbon->AddRibbonTab(QStringLiteral("Tabella"));
    TRibbonGroup* nav = Ribbon->AddRibbonGroup(tab, QStringLiteral("Navigazione"));
    AggiungiComando(nav, QStringLiteral("Primo"), egPrimo, QStringLiteral("BtnPrimo"), [this] { Primo(); });
    AggiungiComando(nav, QStringLiteral("Precedente"), egPrecedente, QStringLiteral("BtnPrecedente"),
                    [this] { Precedente(); });
    AggiungiComando(nav, QStringLiteral("Successivo"), egSuccessivo, QStringLiteral("BtnSuccessivo"),
                    [this] { Successivo(); });
    AggiungiComando(nav, QStringLiteral("Ultimo"), egUltimo, QStringLiteral("BtnUltimo"),
                    [this] { Ultimo(); });
    TRibbonGroup* op = Ribbon->AddRibbonGroup(tab, QStringLiteral("Operazioni"));
    AggiungiComando(op, QStringLiteral("Aggiungi"), egAggiungi, QStringLiteral("BtnAggiungi"),
                    [this] { Aggiungi(); });
    AggiungiComando(op, QStringLiteral("Rimuovi"), egRimuovi, QStringLiteral("BtnRimuovi"),
                    [this] { Rimuovi(); });
    AggiungiComando(op, QStringLiteral("Modifica"), egModifica, QStringLiteral("BtnModifica"),
                    [this] { Modifica(); });
    AggiungiComando(op, QStringLiteral("Salva"), egSalva, QStringLiteral("BtnSalva"), [this] { Salva(); });
    AggiungiComando(op, QStringLiteral("Annulla"), egAnnulla, QStringLiteral("BtnAnnulla"),
                    [this] { Annulla(); });
    AggiungiComando(op, QStringLiteral("Aggiorna"), egAggiorna, QStringLiteral("BtnAggiorna"),
                    [this] { Aggiorna(); });
    TRibbonGroup* ricerca = Ribbon->AddRibbonGroup(tab, QStringLiteral("Ricerca"));
    AggiungiComando(ricerca, QStringLiteral("Cerca"), egCerca, QStringLiteral("BtnCerca"),
                    [this] { Cerca(); });
    TRibbonGroup* opzioni = Ribbon->AddRibbonGroup(tab, QStringLiteral("Opzioni"));
    // The handler reads BtnAutoDimensiona when the command runs; at this point the member is still
    // null and is assigned from the call's result.
    BtnAutoDimensiona = AggiungiComando(opzioni, QStringLiteral("Celle autodimensionate"), egAutoDimensiona,
                                        QStringLiteral("BtnAutoDimensiona"),
                                        [this] { AutoDimensiona(BtnAutoDimensiona->Bottone->isChecked()); });
    BtnAutoDimensiona->Bottone->setCheckable(true);

    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    GrigliaVerticale = new QTableWidget(Splitter);
    GrigliaVerticale->setObjectName(QStringLiteral("GrigliaVerticale"));
    GrigliaVerticale->setColumnCount(2);
    GrigliaVerticale->horizontalHeader()->setVisible(false);
    GrigliaVerticale->verticalHeader()->setVisible(false);
    GrigliaVerticale->horizontalHeader()->setStretchLastSection(true);
    GrigliaVerticale->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Griglia = new QTableView(Splitter);
    Griglia->setObjectName(QStringLiteral("Griglia"));
    Griglia->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Typing or double-clicking opens an editor only where flags() allows it, that is on the
    // pending row, so these triggers do nothing while browsing.
    Griglia->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    Griglia->setTabKeyNavigation(true);
    Splitter->addWidget(GrigliaVerticale);
    Splitter->addWidget(Griglia);
    Splitter->setSizes({265, 632});
    Colonna()->addWidget(Splitter, 1);
    auto* stato = new QStatusBar(this);
    PanelTotale = new QLabel(stato);
    PanelTotale->setObjectName(QStringLiteral("PanelTotale"));
    stato->addWidget(PanelTotale, 1);
    Colonna()->addWidget(stato);
    // Letters typed anywhere in the window become upper case.
    qApp->installEventFilter(this);
    EditorAperto = this;
}

TEditDbGridForm::~TEditDbGridForm() {
    // The filter sits on the application object, which outlives this window.
    qApp->removeEventFilter(this);
}

// Must run before the window is shown, with the table already open. The model comes first because
// the column count, the selection signal and the filter all depend on it.
void TEditDbGridForm::Prepara(TUniTable* dataSet, const QStringList& captions, const QString& campoFiltro,
                              const QString& valoreFiltro) {
    DataSet = dataSet;
    m_campoFiltro = campoFiltro;
    m_valoreFiltro = valoreFiltro;
    Modello = new TModelloEditDbGrid(DataSet, this);
    Modello->SetCaptions(captions);
    Griglia->setModel(Modello);
    Griglia->setUpdatesEnabled(false);
    // Room for about twenty average characters per column, used from six columns upwards; five or
    // fewer share the grid's width instead.
    const int larghezza = Griglia->fontMetrics().averageCharWidth() * 20;
    const int colonne = Modello->columnCount();
    if (colonne < 6) {
        // Few columns are widened to fill the grid.
        Griglia->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    } else {
        for (int c = 0; c < colonne; ++c)
            Griglia->setColumnWidth(c, larghezza);
    }
    Griglia->setUpdatesEnabled(true);
    // setModel gives the view a new selection model, so a connection made before it would listen
    // to the wrong object.
    connect(Griglia->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& attuale, const QModelIndex&) { RigaCambiata(attuale.row()); });
    // Both the column and the value are needed. A filtered table is shown without the vertical
    // grid and without the splitter handle between the two grids.
    if (!m_campoFiltro.isEmpty() && !m_valoreFiltro.isEmpty()) {
        ApplicaFiltro();
        GrigliaVerticale->hide();
        Splitter->handle(1)->hide();
    }
    AggiornaStato();
    // Selecting the first row also places the data set on record 1, through RigaCambiata.
    if (Modello->rowCount() > 0) VaiARiga(0);
    AggiornaVerticale();
}

// Hides rows in the view and leaves them in the model, so that a grid row still matches its record
// number. It must be repeated after each Ricarica, since rows may have moved. The whole text is
// compared in any case: the value "ab" keeps "AB" and hides "ABC". The pending row stays visible
// whatever it holds, but an unknown column hides all rows.
void TEditDbGridForm::ApplicaFiltro() {
    if (m_campoFiltro.isEmpty() || m_valoreFiltro.isEmpty() || !DataSet) return;
    const TField* campo = DataSet->FindField(m_campoFiltro);
    const int colonna = campo ? campo->Index() : -1;
    for (int r = 0; r < Modello->rowCount(); ++r)
        Griglia->setRowHidden(
            r, colonna < 0 || (r != Modello->RigaInModifica() &&
                               Modello->Testo(r, colonna).compare(m_valoreFiltro, Qt::CaseInsensitive) != 0));
}

void TEditDbGridForm::AggiornaStato() {
    // Counts the records of the data set, including those the filter hides.
    PanelTotale->setText(QStringLiteral(" Totale elementi: %1").arg(DataSet ? DataSet->RecordCount() : 0));
}

// Lists the current row with one line per field, caption on the left and value on the right. The
// values are a snapshot, so each command that changes the row or moves silently calls this again.
// setItem frees the item it replaces.
void TEditDbGridForm::AggiornaVerticale() {
    if (!Modello) return;
    const int riga = Griglia->currentIndex().row();
    const int colonne = Modello->columnCount();
    GrigliaVerticale->setRowCount(colonne);
    for (int c = 0; c < colonne; ++c) {
        GrigliaVerticale->setItem(c, 0,
                                  new QTableWidgetItem(Modello->headerData(c, Qt::Horizontal).toString()));
        // Without a current row the index is -1, and the values are left blank.
        GrigliaVerticale->setItem(c, 1,
                                  new QTableWidgetItem(riga >= 0 ? Modello->Testo(riga, c) : QString()));
    }
}

// Rows out of range are ignored, which is why the navigation commands do no checks of their own:
// Precedente on row 0 asks for -1 and nothing happens. The current column is kept, or column 0 is
// taken when there is none. A change of row reaches RigaCambiata through the selection signal.
void TEditDbGridForm::VaiARiga(int riga) {
    if (!Modello || riga < 0 || riga >= Modello->rowCount()) return;
    const int colonna = std::max(0, Griglia->currentIndex().column());
    Griglia->setCurrentIndex(Modello->index(riga, colonna));
}

void TEditDbGridForm::RigaCambiata(int riga) {
    // Commands that reload and reposition would otherwise trigger a save or a record move in the
    // middle of their own work.
    if (m_inSalvataggio || !DataSet) return;
    const int inModifica = Modello->RigaInModifica();
    if (inModifica >= 0 && riga != inModifica) {
        // Leaving the row writes it, as a data-aware grid does.
        const int destinazione = riga;
        // Salva reloads the model and selects the row it dealt with, so the row the user was
        // heading for has to be selected again. With three records, leaving a new row 3 whose
        // "key1" is empty for row 1 cancels the insert, lands on row 2 and then returns to row 1.
        Salva();
        if (destinazione >= 0 && destinazione < Modello->rowCount()) VaiARiga(destinazione);
        return;
    }
    // While browsing, the data set follows the grid, so that its current record is the selected
    // row.
    if (inModifica < 0 && riga >= 0 && riga < DataSet->RecordCount()) DataSet->SetRecNo(riga + 1);
    AggiornaVerticale();
}

void TEditDbGridForm::Primo() {
    VaiARiga(0);
}

void TEditDbGridForm::Precedente() {
    VaiARiga(Griglia->currentIndex().row() - 1);
}

void TEditDbGridForm::Successivo() {
    VaiARiga(Griglia->currentIndex().row() + 1);
}

void TEditDbGridForm::Ultimo() {
    // Without a model the target is -1, which VaiARiga ignores.
    VaiARiga(Modello ? Modello->rowCount() - 1 : -1);
}

void TEditDbGridForm::Aggiungi() {
    if (!DataSet) return;
    // A pending row has to be written before another is started; if it cannot be, no row is added.
    if (InModifica(DataSet) && !Salva()) return;
    try {
        DataSet->Append();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AppException"), {});
        return;
    }
    // Comes after Append, whose state change is what makes rowCount include the new row.
    Modello->InizioInserimento();
    // The move to the new row is hidden from RigaCambiata; the vertical grid is refreshed once at
    // the end.
    m_inSalvataggio = true;
    VaiARiga(Modello->RigaInModifica());
    m_inSalvataggio = false;
    Griglia->setFocus();
    AggiornaVerticale();
}

void TEditDbGridForm::Modifica() {
    if (!DataSet || InModifica(DataSet) || DataSet->IsEmpty()) return;
    const int riga = Griglia->currentIndex().row();
    if (riga < 0) return;
    try {
        // Edit works on the data set's current record, so that is first set to the selected row.
        DataSet->SetRecNo(riga + 1);
        DataSet->Edit();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AppException"), {});
    }
    Griglia->setFocus();
}

// Ends in one of three ways: the row is posted and true is returned; the row is cancelled, for an
// empty "key1" or a duplicate key, and its typed values are lost; or another error is reported and
// the row may stay in editing for a new attempt.
bool TEditDbGridForm::Salva() {
    if (!InModifica(DataSet)) return false;
    // An open cell editor hands its text to the row first.
    for (QWidget* editor : Griglia->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (editor->isVisible() && editor->focusPolicy() != Qt::NoFocus) {
            // Committing passes the editor's text through setData into the field, so it must come
            // before the key check and Post. Both calls go by name because they are protected
            // slots of the view.
            QMetaObject::invokeMethod(Griglia, "commitData", Q_ARG(QWidget*, editor));
            QMetaObject::invokeMethod(
                Griglia, "closeEditor", Q_ARG(QWidget*, editor),
                Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
        }
    m_inSalvataggio = true;
    bool scritto = false;
    // Read before Post or Cancel, after which there is no pending row and the result would be -1.
    const int riga = Modello->RigaInModifica();
    // Blanks count as an empty key. A table without a "key1" column skips this check.
    if (const TField* key1 = DataSet->FindField(QStringLiteral("key1"));
        key1 && key1->AsString().trimmed().isEmpty()) {
        const QString caption = Modello->headerData(key1->Index(), Qt::Horizontal).toString();
        ViewMessaggio({QStringLiteral("Campo [") + caption + QStringLiteral("] non assegnato")});
        DataSet->Cancel();
    } else {
        try {
            DataSet->Post();
            scritto = true;
        } catch (const EErroreDB& e) {
            if (IsErroreChiaveDuplicata(e)) {
                ViewMessaggio({QStringLiteral("L'identificativo [") + DataSet->Fields(0)->AsString() +
                               QStringLiteral("] esiste già")},
                              QStringLiteral("Errore"), tmErrore);
                DataSet->Cancel();
            } else {
                SegnalaEccezioneRighe(QStringLiteral("AppException"), {});
            }
        } catch (...) {
            SegnalaEccezioneRighe(QStringLiteral("AppException"), {});
        }
    }
    // If a failed Post left the row in editing, it is not reloaded, since Ricarica would empty the
    // model.
    if (!InModifica(DataSet)) {
        // A written row is found again through the record the data set stands on. After a cancel
        // the old row is kept within the table: with four records, a cancelled insert at row 4
        // selects row 3.
        const int posizione = scritto ? DataSet->RecNo() - 1 : std::min(riga, DataSet->RecordCount() - 1);
        Modello->Ricarica();
        ApplicaFiltro();
        VaiARiga(std::max(0, posizione));
    }
    m_inSalvataggio = false;
    AggiornaStato();
    AggiornaVerticale();
    return scritto;
}

void TEditDbGridForm::Annulla() {
    if (!InModifica(DataSet)) return;
    // The row is noted before the reload, which resets the model and with it the current index.
    const int riga = std::min(Griglia->currentIndex().row(), DataSet->RecordCount() - 1);
    m_inSalvataggio = true;
    DataSet->Cancel();
    Modello->Ricarica();
    ApplicaFiltro();
    VaiARiga(std::max(0, riga));
    m_inSalvataggio = false;
    AggiornaVerticale();
}

void TEditDbGridForm::Rimuovi() {
    if (!DataSet) return;
    // A row not yet written has nothing to delete, so removing it just cancels the insert, without
    // asking.
    if (DataSet->State() == dsInsert) return Annulla();
    const int riga = Griglia->currentIndex().row();
    if (riga < 0 || riga >= DataSet->RecordCount()) return;
    // "No" is the default button, so pressing Enter does not delete.
    if (ViewQueryMessaggio(QStringLiteral("Eliminare il record?"), QString(), tmConferma, {tbSi, tbNo},
                           tbNo) != mrYes)
        return;
    m_inSalvataggio = true;
    try {
        // Drops a pending change first, so that the record is deleted rather than posted.
        DataSet->Cancel();
        DataSet->SetRecNo(riga + 1);
        DataSet->Delete();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AppException"), {});
    }
    // Reloads even after a failed delete, so that the grid shows what the table holds.
    Modello->Ricarica();
    ApplicaFiltro();
    // The next row moves up into the deleted one's place. Deleting the last of five rows, row 4,
    // selects row 3; an emptied table gives -1, which is ignored.
    VaiARiga(std::min(riga, Modello->rowCount() - 1));
    m_inSalvataggio = false;
    AggiornaStato();
    AggiornaVerticale();
}

// Reads the table again by closing and reopening it. A pending change is dropped without a
// question, and the selection returns to the first row.
void TEditDbGridForm::Aggiorna() {
    if (!DataSet) return;
    m_inSalvataggio = true;
    try {
        DataSet->Cancel();
        DataSet->Close();
        DataSet->Open();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("AppException"), {});
    }
    // If reopening failed, the data set is closed and the model is left without rows or columns.
    Modello->Ricarica();
    ApplicaFiltro();
    VaiARiga(0);
    m_inSalvataggio = false;
    AggiornaStato();
    AggiornaVerticale();
}

void TEditDbGridForm::Cerca() {
    // The search runs on the current column; with no current cell there is nothing to search.
    const int colonna = Griglia->currentIndex().column();
    if (colonna < 0 || !Modello) return;
    ViewFindDBForm(Griglia, colonna, Modello->headerData(colonna, Qt::Horizontal).toString());
}

void TEditDbGridForm::AutoDimensiona(bool attivo) {
    // Sets the button too, because showEvent calls this directly and the button must match the
    // grids.
    BtnAutoDimensiona->Bottone->setChecked(attivo);
    Griglia->setWordWrap(attivo);
    GrigliaVerticale->setWordWrap(attivo);
    // When on, row heights follow the wrapped text; when off, the user can drag them.
    const QHeaderView::ResizeMode modo = attivo ? QHeaderView::ResizeToContents : QHeaderView::Interactive;
    Griglia->verticalHeader()->setSectionResizeMode(modo);
    GrigliaVerticale->verticalHeader()->setSectionResizeMode(modo);
}

// Sees the key presses of the whole application, since cell editors receive them directly, and
// acts only on widgets inside this window. A typed "a" is swallowed and sent again as "A"; the new
// event passes this filter too, but is outside a-z and goes through, so there is no loop. Accented
// letters are left as typed.
bool TEditDbGridForm::eventFilter(QObject* oggetto, QEvent* evento) {
    if (evento->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(oggetto);
        auto* tasto = static_cast<QKeyEvent*>(evento);
        const QString testo = tasto->text();
        if (w && (w == this || isAncestorOf(w)) && testo.size() == 1 && testo.at(0) >= u'a' &&
            testo.at(0) <= u'z') {
            QKeyEvent maiuscolo(QEvent::KeyPress, tasto->key(), tasto->modifiers(), testo.toUpper(),
                                tasto->isAutoRepeat(), ushort(tasto->count()));
            QCoreApplication::sendEvent(oggetto, &maiuscolo);
            return true;
        }
    }
    return TRibbonForm::eventFilter(oggetto, evento);
}

void TEditDbGridForm::showEvent(QShowEvent* evento) {
    TRibbonForm::showEvent(evento);
    AutoDimensiona(true);
    Griglia->setFocus();
}

void TEditDbGridForm::done(int risultato) {
    // Closing while a row is being changed or added writes it first.
    if (InModifica(DataSet)) Salva();
    // The window closes whether or not Salva wrote the row.
    TRibbonForm::done(risultato);
}

// ---------------------------------------------------------------------------

bool ViewEditDBGridForm(const QString& nomeTabella, const QStringList& captions, int idRes,
                        const QString& caption, bool abortLockOp, const QString& campoFiltro,
                        const QString& valoreFiltro) {
    // Declared outside the try so that the unlock at the end is reached after an exception as
    // well.
    TUniTable* tabella = nullptr;
    bool esito = false;
    try {
        if (!EsisteTabella(nomeTabella, false)) {
            ViewMessaggio({QStringLiteral("Tabella non trovata"), nomeTabella});
            return false;
        }
        tabella = ApriTabella(nomeTabella, QStringLiteral("Tabella in fase di modifica"), true, abortLockOp,
                              true, true);
        if (!tabella) return false;
        QStringList intestazioni;
        for (int c = 0; c < tabella->FieldCount(); ++c) {
            const QString nome = tabella->Fields(c)->FieldName();
            // The heading is chosen in order: the caller's caption for that position if not empty,
            // then the description from the definition, then the field name.
            QString testo = idRes == -1
                                ? QString()
                                : ReadStringRes(idRes, nome, QStringLiteral("Descrizione"), QString());
            if (c < captions.size() && !captions.at(c).isEmpty()) testo = captions.at(c);
            intestazioni << (testo.isEmpty() ? nome : testo);
        }
        {
            // The inner block destroys the window and its model before the table they point to is
            // unlocked.
            TEditDbGridForm form(QApplication::activeWindow());
            form.Prepara(tabella, intestazioni, campoFiltro, valoreFiltro);
            form.setWindowTitle(
                caption.isEmpty() ? QStringLiteral("Manutenzione della tabella: ") + nomeTabella : caption);
            // A window narrower than 786 pixels is widened and then centred again on the primary
            // screen.
            if (form.width() < 786) {
                form.resize(786, form.height());
                if (const QScreen* schermo = QApplication::primaryScreen())
                    form.move(schermo->availableGeometry().center() - form.rect().center());
            }
            form.exec();
        }
        // Reports that the editor ran, not that anything was changed.
        esito = true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ViewEditDBGridForm"),
                              {QStringLiteral("Nome tabella: ") + nomeTabella});
    }
    if (tabella) UnlockTabella(tabella);
    return esito;
}
