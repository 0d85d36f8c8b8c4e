/*
 * Shows the register rows of the running program in a grid, lets five of their columns be
 * corrected and writes back the differences. The first showing of the window defers a load, which
 * reads the rows under the table lock and then adds what the files themselves contain. Each cell
 * keeps its loaded text in a role of its own beside the shown one; saving compares the two,
 * updates the changed columns and moves the kept text forward. The ticks serve the hand-over to
 * the transmission program, which ends with a fresh load.
 */
#include "filing/LibRegTelForm.h"

#include "database/LibDB.h"
#include "database/LibDBLockTabelle.h"
#include "filing/LibCorrivoSuite.h"
#include "filing/LibDesktopTelematico.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFinestreInAttesa.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"
#include "taxpayers/LibContenutoRegistro.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int ID_RES_REGISTRO = 496;
// Keeps the text as last read from or written to the register. Typing changes the edit role and
// leaves this one alone, which is how Salva recognises a changed cell.
constexpr int RUOLO_ORIGINALE = Qt::UserRole + 1;
const QString INFO_LOCK_REGISTRO = QStringLiteral("Aggiornamento registro telematici");

enum { cmdSelTutti = 1, cmdDeselTutti, cmdSalva, cmdEsporta, cmdCorrivo };

// The register columns of the grid's columns (empty: no column).
const QStringList& ColonneRegistro() {
    // Indexed by the column enum of TRegTelForm, so the order must follow it: colDataInvio is 5
    // and finds dtinvio. The tick and the two columns read from the files have no register column,
    // hence the empty names.
    static const QStringList c{QString(),
                               QStringLiteral("nomefile"),
                               QStringLiteral("intermed"),
                               QStringLiteral("dtcreazion"),
                               QStringLiteral("stcontroll"),
                               QStringLiteral("dtinvio"),
                               QStringLiteral("dtricevuta"),
                               QStringLiteral("key1"),
                               QStringLiteral("key2"),
                               QStringLiteral("protocollo"),
                               QStringLiteral("stato"),
                               QString(),
                               QString()};
    return c;
}

// The grid's model: a typed date earlier than the register's first day is
// refused; an empty or unreadable text is kept as typed.
class TModelloRegistro : public QStandardItemModel {
public:
    using QStandardItemModel::QStandardItemModel;
    bool setData(const QModelIndex& indice, const QVariant& valore, int ruolo) override {
        // Only edits pass these date rules. Rows loaded from the register are built as items and
        // do not come through here, so an earlier date already stored is still shown.
        if (ruolo == Qt::EditRole && (indice.column() == TRegTelForm::colDataInvio ||
                                      indice.column() == TRegTelForm::colDataRicevuta)) {
            const QString testo = valore.toString().trimmed();
            QDate d = QDate::fromString(testo, QStringLiteral("dd/MM/yyyy"));
            // Accepts single digits too and stores one form: 3/2/2025 becomes 03/02/2025. Without
            // this a date retyped in another form would look changed to Salva.
            if (!d.isValid()) d = QDate::fromString(testo, QStringLiteral("d/M/yyyy"));
            // Returning false leaves the cell with its previous text. With the minimum at 1
            // January 2025, 31/12/2024 is refused and 01/01/2025 is taken.
            if (d.isValid() && d < DATA_MINIMA_REGISTRO) return false;
            return QStandardItemModel::setData(
                indice, d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : valore.toString(), ruolo);
        }
        return QStandardItemModel::setData(indice, valore, ruolo);
    }
};

// A list of choices; editabile lets the user type a text of his own.
class TDelegatoLista : public QStyledItemDelegate {
public:
    // Keeps the pointer and not a copy, so a choice added to the list later appears in the next
    // editor. The list must therefore live as long as editors can be opened.
    TDelegatoLista(const QStringList* voci, bool editabile, QObject* parent)
        : QStyledItemDelegate(parent), m_voci(voci), m_editabile(editabile) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* c = new QComboBox(parent);
        c->setObjectName(QStringLiteral("EditorLista"));
        c->addItems(*m_voci);
        c->setEditable(m_editabile);
        return c;
    }
    void setEditorData(QWidget* editor, const QModelIndex& indice) const override {
        auto* c = static_cast<QComboBox*>(editor);
        const QString t = indice.data(Qt::EditRole).toString();
        // A text outside the list can be shown only by an editable combo box; there it is put in
        // the edit line, so an outcome typed by hand is still there when the cell is opened again.
        const int i = c->findText(t);
        if (i >= 0)
            c->setCurrentIndex(i);
        else if (m_editabile)
            c->setEditText(t);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* modello,
                      const QModelIndex& indice) const override {
        // Goes through the model's setData with the edit role, so the kept original stays as it
        // was and the cell counts as changed.
        modello->setData(indice, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    const QStringList* m_voci;
    bool m_editabile;
};

// Takes the register's table lock for a load or a save, showing the table's
// name; false when another workstation kept it (the lock manager has told the
// user). Throws when the register is not available.
bool BloccaRegistro(const QString& tabella, QLabel* stato) {
    if (tabella.isEmpty() || !EsisteUniDB())
        GeneraEccezione(QStringLiteral("Registro telematici non disponibile"), QString());
    stato->setText(QStringLiteral("Tabella: ") + tabella);
    // A true result hands the lock to the caller, who must release it with UnlockNomeTabella under
    // the same table name.
    return LockNomeTabella(tabella, INFO_LOCK_REGISTRO, false);
}

// Shown text and kept original start equal, so a new cell counts as unchanged. The item has no
// owner until its row is appended to the model.
QStandardItem* Cella(const QString& testo, bool modificabile) {
    auto* item = new QStandardItem(testo);
    item->setData(testo, RUOLO_ORIGINALE);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (modificabile) f |= Qt::ItemIsEditable;
    item->setFlags(f);
    return item;
}

} // namespace

TRegTelForm::TRegTelForm(bool corrivo, QWidget* parent) : TRibbonForm(parent), m_corrivo(corrivo) {
    setObjectName(QStringLiteral("RegTelForm"));
    setWindowTitle(QStringLiteral("Registro telematico"));
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    StatiControllo = {STATO_CONTROLLATO, STATO_PRESENZA_ERRORI, STATO_DA_CONTROLLARE};

    TRibbonTab* tab = Ribbon->AddRibbonTab(QStringLiteral("Registro"));
    BarSelezione = Ribbon->AddRibbonGroup(tab, QStringLiteral("Selezione"));
    BarSelezione->setObjectName(QStringLiteral("BarSelezione"));
    ButtonSelTutti = AggiungiComando(
        BarSelezione, QStringLiteral("Seleziona tutti"), cmdSelTutti, QStringLiteral("ButtonSelTutti"),
        [this] { SelDeselTutti(true); }, false, QStringLiteral("Seleziona tutti"));
    ButtonDeselTutti = AggiungiComando(
        BarSelezione, QStringLiteral("Deseleziona tutti"), cmdDeselTutti, QStringLiteral("ButtonDeselTutti"),
        [this] { SelDeselTutti(false); }, false, QStringLiteral("Deseleziona tutti"));
    BarAzioni = Ribbon->AddRibbonGroup(tab, QStringLiteral("Azioni"));
    ButtonSalva = AggiungiComando(
        BarAzioni, QStringLiteral("Salva modifiche"), cmdSalva, QStringLiteral("ButtonSalva"),
        [this] { Salva(); }, true, QStringLiteral("Salva modifiche"));
    ButtonEsporta = AggiungiComando(
        BarAzioni, QStringLiteral("Esporta  tutto"), cmdEsporta, QStringLiteral("ButtonEsporta"),
        [this] { EsportaLista(); }, true, QStringLiteral("Esporta  tutto"));
    ButtonCorrivoSuite = AggiungiComando(
        BarAzioni, QStringLiteral("Esporta in Corrivo Suite"), cmdCorrivo,
        QStringLiteral("ButtonCorrivoSuite"), [this] { EsportaInCorrivoSuiteSelezionati(); }, true,
        QStringLiteral("Esporta in Corrivo Suite"));

    Modello = new TModelloRegistro(0, NUMERO_COLONNE, this);
    Modello->setHorizontalHeaderLabels(
        {QStringLiteral("Selezione"), QStringLiteral("Nome file telematico"), QStringLiteral("Intermediario"),
         QStringLiteral("Data creazione"), QStringLiteral("Stato controllo"), QStringLiteral("Data invio"),
         QStringLiteral("Data produzione ricevuta"), QStringLiteral("Key1"), QStringLiteral("Key2"),
         QStringLiteral("Protocollo invio"), QStringLiteral("Esito dell'invio"),
         QStringLiteral("Dichiarazioni"), QStringLiteral("Sostituito da")});
    TreeListReg = new QTableView(this);
    TreeListReg->setObjectName(QStringLiteral("TreeListReg"));
    TreeListReg->setModel(Modello);
    TreeListReg->setShowGrid(true);
    TreeListReg->verticalHeader()->setVisible(false);
    TreeListReg->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeListReg->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    // Sized to the texts once loaded, with room to spare; the user may widen them.
    TreeListReg->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    TreeListReg->horizontalHeader()->setStretchLastSection(true);
    // Hidden but still filled: Salva reads the two keys from these cells to find the row to
    // update.
    TreeListReg->setColumnHidden(colKey1, true);
    TreeListReg->setColumnHidden(colKey2, true);
    // "Esito dell'invio" stands before "Protocollo invio" on screen.
    TreeListReg->horizontalHeader()->moveSection(colEsito, colProtocollo);
    // Which returns a file holds, and whether a later file replaces it, beside its name.
    TreeListReg->horizontalHeader()->moveSection(
        TreeListReg->horizontalHeader()->visualIndex(colDichiarazioni), colNomeFile + 1);
    TreeListReg->horizontalHeader()->moveSection(TreeListReg->horizontalHeader()->visualIndex(colSostituito),
                                                 colNomeFile + 2);
    // Static because the delegate keeps the address of the list and reads it after the constructor
    // has ended.
    static const QStringList esiti{QStringLiteral("FILE ACCOLTO"), QStringLiteral("FILE RESPINTO")};
    TreeListReg->setItemDelegateForColumn(colStatoControllo,
                                          new TDelegatoLista(&StatiControllo, false, this));
    TreeListReg->setItemDelegateForColumn(colEsito, new TDelegatoLista(&esiti, true, this));
    Colonna()->addWidget(TreeListReg, 1);

    auto* stato = new QStatusBar(this);
    PanelTesto = new QLabel(QStringLiteral("Totale:"), stato);
    PanelTesto->setObjectName(QStringLiteral("PanelTesto"));
    ProgressBar = new QProgressBar(stato);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setVisible(false);
    stato->addWidget(PanelTesto, 1);
    stato->addPermanentWidget(ProgressBar);
    Colonna()->addWidget(stato);

    // Filling the content columns and saving raise this signal too; the column test keeps those
    // changes from starting a count of the ticks.
    connect(Modello, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
        if (item->column() == colSelezione) AggiornaBottoneCorrivo();
    });

    if (m_corrivo) {
        ButtonCorrivoSuite->SetEnabled(false);
        // Added after the delegate was created, which works because the delegate holds the address
        // of this list and reads it when an editor opens.
        StatiControllo << STATO_ESPORTATO;
    } else {
        ButtonCorrivoSuite->SetVisibile(false);
        ButtonCorrivoSuite->SetEnabled(false);
        TreeListReg->setColumnHidden(colSelezione, true);
        BarSelezione->setVisible(false);
    }
    resize(1100, 560);
}

void TRegTelForm::showEvent(QShowEvent* event) {
    TRibbonForm::showEvent(event);
    // A window can receive this event again, for instance when it is restored. The flag keeps a
    // second load from discarding edits in progress.
    if (!m_caricato) {
        m_caricato = true;
        // Loads once the window is on screen.
        FinestreInAttesa::Rinvia(this, [this] { LoadRegistroTelematico(); });
    }
}

void TRegTelForm::Progresso(int riga, int totale, const QString& nomeFile) {
    PanelTesto->setText(QStringLiteral("Nome file telematico: ") + nomeFile);
    ProgressBar->setValue(CalcolaPercentuale(totale, riga));
}

void TRegTelForm::LoadRegistroTelematico() {
    ProgressBar->setValue(0);
    PanelTesto->clear();
    ProgressBar->setVisible(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TreeListReg->setUpdatesEnabled(false);
    // The grid is emptied before the lock is asked for, so a refused lock leaves it empty with a
    // total of 0 instead of showing old rows.
    Modello->removeRows(0, Modello->rowCount());
    const QString tabella = GetNomeTabellaRes(ID_RES_REGISTRO, 0);
    // Declared outside the try because the release comes after the catch: the lock is given back
    // on success and on error, but only if it was obtained.
    bool bloccato = false;
    try {
        bloccato = BloccaRegistro(tabella, PanelTesto);
        if (bloccato) {
            // The rows are collected first so that their number is known when the progress of the
            // first one is shown.
            QList<QVariantList> righe;
            UniDB->LeggiRighePreparate(
                QStringLiteral(
                    "select nomefile, intermed, dtcreazion, stcontroll, dtinvio, dtricevuta, key1, key2,"
                    " protocollo, stato from ") +
                    tabella + QStringLiteral(" where key1 = ? order by key2"),
                {PrgConf.AppInfo.Sigla}, [&](const QVariantList& r) {
                    righe << r;
                    return true;
                });
            int n = 0;
            for (const QVariantList& r : righe) {
                QList<QStandardItem*> riga;
                auto* tick = new QStandardItem;
                tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
                tick->setCheckState(Qt::Unchecked);
                riga << tick;
                for (int c = colNomeFile; c <= colEsito; ++c) {
                    // The select lists its columns in grid order from colNomeFile on, so grid
                    // column c is result column c - 1: colDataInvio, 5, reads result 4, dtinvio. A
                    // column added to one must be added to the other in the same place.
                    const QVariant v = r.value(c - 1);
                    // A null shows as an empty text and its original is empty too, so saving an
                    // untouched cell does not turn the null into an empty string.
                    const QString testo = v.isNull() ? QString() : v.toString();
                    const bool modificabile = c == colStatoControllo || c == colDataInvio ||
                                              c == colDataRicevuta || c == colProtocollo || c == colEsito;
                    riga << Cella(testo, modificabile);
                }
                // Both content cells must exist even when empty, because MostraContenuto writes
                // into them without testing for a missing item.
                riga << Cella(QString(), false) << Cella(QString(), false);
                Modello->appendRow(riga);
                Progresso(++n, int(righe.size()), riga[colNomeFile]->text());
            }
            MostraContenuto();
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("LoadRegistroTelematico"));
    }
    if (bloccato) UnlockNomeTabella(tabella);
    PanelTesto->setText(QStringLiteral("Totale: ") + QString::number(Modello->rowCount()));
    QApplication::restoreOverrideCursor();
    TreeListReg->setUpdatesEnabled(true);
    // Codes, dates and states whole, whatever the font: a margin beyond the
    // style's own, which leaves the longest text at the cell's very edge.
    TreeListReg->resizeColumnsToContents();
    // Runs after the sizing, since resizeColumnsToContents would overwrite the added 12 pixels.
    for (int c = 0; c < NUMERO_COLONNE; ++c)
        if (!TreeListReg->isColumnHidden(c)) TreeListReg->setColumnWidth(c, TreeListReg->columnWidth(c) + 12);
    ProgressBar->setVisible(false);
    AggiornaBottoneCorrivo();
}

void TRegTelForm::MostraContenuto() {
    // The files are read once for the whole grid and matched by trimmed name, ignoring case. The
    // first match ends the search, and a row without a match keeps its two content cells empty.
    // These cells are outside Salva's columns, so nothing written here reaches the register.
    const std::vector<TFileRegistrato> files = FileRegistratiConContenuto();
    for (int r = 0; r < Modello->rowCount(); ++r) {
        const QString nome = Modello->item(r, colNomeFile)->text().trimmed();
        for (size_t i = 0; i < files.size(); ++i) {
            if (files[i].NomeFile.compare(nome, Qt::CaseInsensitive) != 0) continue;
            Modello->item(r, colDichiarazioni)
                ->setText(files[i].Trovato ? files[i].Codici.join(QStringLiteral(", "))
                                           : QStringLiteral("file non trovato"));
            // Needs the whole list and the position in it, because a replacement is found by
            // comparing this file with the others.
            const QStringList sostituzioni = SostituzioniDelFile(files, i);
            Modello->item(r, colSostituito)->setText(sostituzioni.join(QStringLiteral(", ")));
            if (!sostituzioni.isEmpty())
                for (int c = 0; c < NUMERO_COLONNE; ++c)
                    Modello->item(r, c)->setToolTip(
                        QStringLiteral("Sostituito da un file successivo: non inviarlo"));
            break;
        }
    }
}

void TRegTelForm::Salva() {
    // A cell still being edited is posted first.
    const QModelIndex corrente = TreeListReg->currentIndex();
    // Taking the current cell away makes the view close its editor and commit the text to the
    // model; the second call puts the cursor back.
    TreeListReg->setCurrentIndex(QModelIndex());
    TreeListReg->setCurrentIndex(corrente);
    if (Modello->rowCount() == 0) {
        ViewMessaggio({QStringLiteral("Nessun dato da salvare")});
        return;
    }
    const QString tabella = GetNomeTabellaRes(ID_RES_REGISTRO, 0);
    ProgressBar->setVisible(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool bloccato = false;
    try {
        bloccato = BloccaRegistro(tabella, PanelTesto);
        const int righe = Modello->rowCount();
        for (int r = 0; bloccato && r < righe; ++r) {
            Progresso(r + 1, righe, Modello->item(r, colNomeFile)->text());
            QStringList assegnazioni;
            QVariantList valori;
            QList<QStandardItem*> cambiate;
            // The same five columns that the load makes editable. A new editable column must be
            // added in both places or its corrections are never written.
            for (const int c : {colStatoControllo, colDataInvio, colDataRicevuta, colProtocollo, colEsito}) {
                QStandardItem* item = Modello->item(r, c);
                // If only the sending date of a row was changed, the statement becomes "set
                // dtinvio = ?" and the other columns keep what the database holds now.
                if (item->text() == item->data(RUOLO_ORIGINALE).toString()) continue;
                assegnazioni << ColonneRegistro()[c] + QStringLiteral(" = ?");
                valori << item->text();
                cambiate << item;
            }
            if (assegnazioni.isEmpty()) continue;
            // The keys follow the new values because the placeholders are filled in order: first
            // the assignments, then the where clause.
            valori << Modello->item(r, colKey1)->text() << Modello->item(r, colKey2)->text().toInt();
            int aggiornate = 0;
            UniDB->EseguiPreparata(QStringLiteral("update ") + tabella + QStringLiteral(" set ") +
                                       assegnazioni.join(QStringLiteral(", ")) +
                                       QStringLiteral(" where key1 = ? and key2 = ?"),
                                   valori, [&](QSqlQuery& q) { aggiornate = q.numRowsAffected(); });
            // No row had these keys any more. The originals are left alone, so the row still
            // counts as changed and the next save tries it again, while the loop goes on with the
            // other rows.
            if (aggiornate <= 0) {
                ViewMessaggio({QStringLiteral("Record non trovato:"), QStringLiteral("Tabella: ") + tabella},
                              QString(), tmErrore);
                continue;
            }
            // Moved forward only after a successful update, so that a second save does not write
            // the same cells again.
            for (QStandardItem* item : cambiate)
                item->setData(item->text(), RUOLO_ORIGINALE);
        }
        PanelTesto->setText(QStringLiteral("Totale: ") + QString::number(righe));
        ProgressBar->setVisible(false);
        if (bloccato) ViewMessaggio({QStringLiteral("Operazione completata")});
    } catch (...) {
        SegnalaEccezione(QStringLiteral("Salva"));
    }
    if (bloccato) UnlockNomeTabella(tabella);
    ProgressBar->setVisible(false);
    QApplication::restoreOverrideCursor();
}

void TRegTelForm::EsportaLista() {
    if (Modello->rowCount() == 0) {
        ViewMessaggio({QStringLiteral("Nessun dato da esportare")});
        return;
    }
    // Exports the model as it stands, with corrections not yet saved, and not a new reading of the
    // register.
    EsprtaInXLS(*Modello);
}

void TRegTelForm::SelDeselTutti(bool valore) {
    if (Modello->rowCount() == 0) return;
    const QModelIndex corrente = TreeListReg->currentIndex();
    TreeListReg->setCurrentIndex(QModelIndex());
    TreeListReg->setCurrentIndex(corrente);
    for (int r = 0; r < Modello->rowCount(); ++r)
        Modello->item(r, colSelezione)->setCheckState(valore ? Qt::Checked : Qt::Unchecked);
    ButtonCorrivoSuite->SetEnabled(valore);
    // Counts the ticks after the loop, so the final state of the button follows the rows and not
    // the argument alone.
    AggiornaBottoneCorrivo();
}

void TRegTelForm::AggiornaBottoneCorrivo() {
    if (!m_corrivo) return;
    bool spuntata = false;
    // Stops at the first ticked row, since one is enough to enable the button.
    for (int r = 0; r < Modello->rowCount() && !spuntata; ++r)
        spuntata = Modello->item(r, colSelezione)->checkState() == Qt::Checked;
    ButtonCorrivoSuite->SetEnabled(spuntata);
}

void TRegTelForm::EsportaInCorrivoSuiteSelezionati() {
    for (int r = 0; r < Modello->rowCount(); ++r) {
        if (Modello->item(r, colSelezione)->checkState() != Qt::Checked) continue;
        const QString file =
            CartellaConDelimitatore(PrgConf.Dirs.Telematici) + Modello->item(r, colNomeFile)->text();
        // A missing file is reported and the loop continues, so one absent file does not hold back
        // the other ticked ones.
        if (QFileInfo::exists(file))
            EsportaInCorrivoSuite(file);
        else
            ViewMessaggio({QStringLiteral("Errore file non trovato"), QStringLiteral("Nome file: ") + file});
    }
    if (Modello->rowCount() > 0) ViewMessaggio({QStringLiteral("Operazione completata")});
    // Rebuilds the grid from the register, which clears the ticks; corrections have to be saved
    // before the export to survive it.
    LoadRegistroTelematico();
}

bool RegistroTelematico() {
    try {
        // An empty installation path means the transmission program is absent, and the window then
        // opens without ticks and without the export button.
        TRegTelForm form(!GetPathCorrivoSuite().isEmpty());
        form.exec();
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("RegistroTelematico"));
        return false;
    }
}
