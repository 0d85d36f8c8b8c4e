/*
 * Lets the user tick rows of a dataset in a modal window and returns a copy of the rows carrying
 * the ticks. ViewSelectForm fills the window's fields and runs it; the first show posts an event,
 * and its handler calls LoadDataSet once the event loop is running. The data then goes through a
 * chain: DataSet is copied into VT, Modello reads VT, Filtro narrows Modello and the grid shows
 * Filtro. Ticks stay in Modello, indexed by its own rows, until TakeVT writes them into VT, so
 * Modello must outlive every use of them.
 */
#include "widgets/LibSelectForm.h"

#include "database/LibDB.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "widgets/LibDBGridFiltro.h"
#include "widgets/LibDBGridModel.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// The private message the window posts to itself from its show handler.
const QEvent::Type EventoAvvioForm = static_cast<QEvent::Type>(QEvent::User + 106);

// The ids are the keys of this window's command map, so they need to be unique only here.
enum TComandoSelezione { csSelezionaTutti = 1, csDeselezionaTutti, csConferma, csAnnulla };

const QString CampoSelezione = QStringLiteral("camposelezione");
constexpr int MaxCampiVisibili = 10;
constexpr int LarghezzaColonna = 120;

} // namespace

// Builds the controls only. Modello and Filtro are still null when it ends, so the handlers wired
// here check for them before doing anything.
TSelectForm::TSelectForm(QWidget* parent) : TRibbonForm(parent) {
    setObjectName(QStringLiteral("SelectForm"));
    setWindowTitle(QStringLiteral("Selezione"));
    setMinimumSize(400, 400);
    resize(920, 560);
    QVBoxLayout* v = Colonna();
    TRibbonTab* tab = Ribbon->AddRibbonTab(QStringLiteral("Selezione"));

    TRibbonGroup* elementi = Ribbon->AddRibbonGroup(tab, QStringLiteral("Elementi"));
    BtnSelezionaTutti = AggiungiComando(elementi, QStringLiteral("Seleziona tutti"), csSelezionaTutti,
                                        QStringLiteral("BtnSelezionaTutti"), [this] { SelDeselTutti(true); });
    BtnDeselezionaTutti =
        AggiungiComando(elementi, QStringLiteral("Deseleziona tutti"), csDeselezionaTutti,
                        QStringLiteral("BtnDeselezionaTutti"), [this] { SelDeselTutti(false); });

    TRibbonGroup* ricerca = Ribbon->AddRibbonGroup(tab, QStringLiteral("Ricerca"));
    ComboColonna = new QComboBox(ricerca);
    ComboColonna->setObjectName(QStringLiteral("ComboColonna"));
    ComboColonna->setEditable(false);
    ComboColonna->setFixedWidth(200);
    ComboColonna->setToolTip(QStringLiteral("Colonna"));
    ricerca->Righe()->addWidget(ComboColonna);
    EditTesto = new QLineEdit(ricerca);
    EditTesto->setObjectName(QStringLiteral("EditTesto"));
    EditTesto->setFixedWidth(200);
    EditTesto->setToolTip(QStringLiteral("Testo"));
    EditTesto->setPlaceholderText(QStringLiteral("Testo"));
    ricerca->Righe()->addWidget(EditTesto);

    TRibbonGroup* comando = Ribbon->AddRibbonGroup(tab, QStringLiteral("Comando"));
    BtnConferma = AggiungiComando(
        comando, QStringLiteral("Conferma"), csConferma, QStringLiteral("BtnConferma"), [this] { accept(); },
        true);
    BtnAnnulla = AggiungiComando(
        comando, QStringLiteral("Annulla"), csAnnulla, QStringLiteral("BtnAnnulla"), [this] { reject(); },
        true);

    PanelHeader = new QWidget(this);
    PanelHeader->setObjectName(QStringLiteral("PanelHeader"));
    auto* h = new QVBoxLayout(PanelHeader);
    h->setContentsMargins(4, 2, 4, 2);
    LabelHeader = new QLabel(PanelHeader);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    QFont grassetto = LabelHeader->font();
    grassetto.setBold(true);
    LabelHeader->setFont(grassetto);
    LabelSubHeader = new QLabel(PanelHeader);
    LabelSubHeader->setObjectName(QStringLiteral("LabelSubHeader"));
    h->addWidget(LabelHeader);
    h->addWidget(LabelSubHeader);
    PanelHeader->setVisible(false);
    v->addWidget(PanelHeader);

    Griglia = new QTableView(this);
    Griglia->setObjectName(QStringLiteral("Griglia"));
    Griglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Griglia->setSelectionBehavior(QAbstractItemView::SelectRows);
    Griglia->setSelectionMode(QAbstractItemView::SingleSelection);
    Griglia->horizontalHeader()->setSectionsMovable(false);
    Griglia->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The delegate belongs to the column's position, not to a model, so it stays in force when
    // LoadDataSet replaces the model.
    Griglia->setItemDelegateForColumn(0, new TDelegatoSpunta(Griglia));
    v->addWidget(Griglia, 1);

    auto* stato = new QHBoxLayout;
    for (QLabel** p : {&PanelTotale, &PanelSelezionati, &PanelNonSelezionati}) {
        *p = new QLabel(this);
        (*p)->setFixedWidth(200);
        (*p)->setFrameShape(QFrame::StyledPanel);
        stato->addWidget(*p);
    }
    PanelTotale->setObjectName(QStringLiteral("PanelTotale"));
    PanelSelezionati->setObjectName(QStringLiteral("PanelSelezionati"));
    PanelNonSelezionati->setObjectName(QStringLiteral("PanelNonSelezionati"));
    stato->addStretch(1);
    v->addLayout(stato);

    // textChanged also fires when the code clears the text, while activated fires only on a choice
    // by the user: filling the combo in LoadDataSet starts no search.
    connect(EditTesto, &QLineEdit::textChanged, this, [this] { ElaboraRicerca(); });
    connect(ComboColonna, qOverload<int>(&QComboBox::activated), this, [this] { ElaboraRicerca(); });
}

// Takes the chain apart from the view down to the table, since each part reads the next one. It
// cannot be left to the QObject parent, which would delete the filter and the model only after VT
// is closed. After TakeVT the three pointers are null, so the table handed over is not touched.
TSelectForm::~TSelectForm() {
    Griglia->setModel(nullptr);
    delete Filtro;
    delete Modello;
    ChiudiTabellaVirtuale(VT);
}

bool TSelectForm::LoadDataSet() {
    // Lets the window just shown paint itself before the copy keeps the thread busy.
    QCoreApplication::processEvents();
    Griglia->setUpdatesEnabled(false);
    try {
        Griglia->setModel(nullptr);
        delete Filtro;
        Filtro = nullptr;
        delete Modello;
        Modello = nullptr;
        ChiudiTabellaVirtuale(VT);
        // Thrown only to reach the handler below, which reports it and returns false.
        if (!DataSet || !DataSet->Active()) throw std::runtime_error("dataset chiuso");
        // The copy has the dataset's columns and rows plus the tick (1 ticked, 0 or null not).
        TListaCampiDef campi = GetListaCampiTabella(DataSet);
        // A dataset that already has a column of this name, in any case, would otherwise give the
        // copy two of them.
        campi.erase(std::remove_if(campi.begin(), campi.end(),
                                   [](const TCampoDef& c) {
                                       return c.Nome.compare(CampoSelezione, Qt::CaseInsensitive) == 0;
                                   }),
                    campi.end());
        TCampoDef spunta;
        spunta.Nome = CampoSelezione;
        spunta.Tipo = tcInteger;
        campi.push_back(spunta);
        VT = CreaTabellaVirtuale(campi);
        if (!VT) throw std::runtime_error("copia non creata");
        if (!DataSet->IsEmpty()) {
            // The position of the caller's dataset is put back before the result is checked, so a
            // copy that returns false restores it too.
            const int corrente = DataSet->RecNo();
            const bool ok = LoadFromDataSet(VT->TableName, DataSet);
            if (corrente > 0) DataSet->SetRecNo(corrente);
            if (!ok) throw std::runtime_error("righe non copiate");
        }
        // LoadFromDataSet was given only the table's name, so VT is reopened before its rows are
        // read.
        VT->Close();
        VT->Open();

        const int spuntaIndice = VT->FindField(CampoSelezione)->Index();
        QVector<int> mostrati;
        for (int i = 0; i < VT->FieldCount(); ++i) {
            if (i == spuntaIndice) continue;
            // The limit counts data columns, not the tick. With 15 fields and ShowAllFields false,
            // fields 0 to 9 are shown and the loop stops at 10; the other five are still in the
            // copy that the caller receives.
            if (!ShowAllFields && mostrati.size() >= MaxCampiVisibili) break;
            mostrati << i;
        }
        Modello = new TModelloDataSet(VT, mostrati, this);
        Modello->SetColonnaSpunta(CaptionSelezione.isEmpty() ? QStringLiteral("Selezione")
                                                             : CaptionSelezione);
        // A column the caller gives no caption is described by the definition
        // of the one table the dataset reads, when there is one.
        const int idRes = GetIdResDaNomeTabella(DataSet->TabellaAggiornamento());
        for (int c = Modello->PrimaColonnaDati(); c < Modello->columnCount(); ++c) {
            // ColumnText counts the shown data columns from 0, without the tick. An empty or
            // absent entry falls back to the table's definition, and then to the field name.
            const int pos = c - Modello->PrimaColonnaDati();
            QString caption = Modello->NomeCampo(c);
            if (pos < int(ColumnText.size()) && !ColumnText[size_t(pos)].isEmpty())
                caption = ColumnText[size_t(pos)];
            else if (idRes >= 0)
                caption = ReadStringRes(idRes, caption, QStringLiteral("Descrizione"), caption);
            // Applies to captions from every source: DATA_INIZIO becomes "DATA INIZIO".
            caption.replace(u'_', u' ');
            Modello->SetCaption(c, caption);
        }
        Filtro = new TFiltroGriglia(Modello, this);
        // Done before dataChanged is connected below, so the ticks set here are counted once at
        // the end and not row by row.
        ElaboraPreselezione();
        Griglia->setModel(Filtro);
        MostraAvvisoGrigliaVuota(Griglia);
        QHeaderView* header = Griglia->horizontalHeader();
        header->setSectionResizeMode(QHeaderView::Interactive);
        for (int c = Modello->PrimaColonnaDati(); c < Modello->columnCount(); ++c)
            Griglia->setColumnWidth(c, LarghezzaColonna);
        Griglia->setColumnWidth(0, 80);
        if (!ShowAllFields) {
            // The few columns share the grid's width and override the widths set above, while the
            // tick column keeps its 80 pixels. With all fields shown, the columns keep their fixed
            // width and the grid scrolls sideways.
            header->setSectionResizeMode(QHeaderView::Stretch);
            header->setSectionResizeMode(0, QHeaderView::Fixed);
        }
        // A tick changed by the user in the grid reaches the counters this way. The connection
        // ends with Modello, so a new load does not add a second one.
        connect(Modello, &QAbstractItemModel::dataChanged, this, [this] { AggiornaStatusBar(); });
        // The first row is the fallback: LocateValue moves the current row only when it finds the
        // value, and its result is not needed.
        if (Filtro->rowCount() > 0) Griglia->setCurrentIndex(Filtro->index(0, Modello->PrimaColonnaDati()));
        LocateValue(LocateKeyField, LocateKeyValue);

        ComboColonna->clear();
        for (int c = Modello->PrimaColonnaDati(); c < Modello->columnCount(); ++c)
            ComboColonna->addItem(Modello->Caption(c));
        EditTesto->clear();
        if (ComboColonna->count() > 0) ComboColonna->setCurrentIndex(0);
        AggiornaStatusBar();
        Griglia->setUpdatesEnabled(true);
        return true;
    } catch (...) {
        // Without this the grid would stay frozen after a failure.
        Griglia->setUpdatesEnabled(true);
        SegnalaEccezione(QStringLiteral("LoadDataSet"));
        return false;
    }
}

// Preselected goes by row position in the copy. With 5 rows and the list true, false, true, n is
// 3: rows 0 and 2 are ticked, row 1 is not, rows 3 and 4 are left alone. Entries beyond the last
// row are ignored.
void TSelectForm::ElaboraPreselezione() {
    if (!Modello) return;
    try {
        const int n = std::min(Modello->RigheTotali(), int(Preselected.size()));
        for (int i = 0; i < n; ++i)
            Modello->SetSpunta(i, Preselected[size_t(i)]);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ElaboraPreselezione"));
    }
    AggiornaStatusBar();
}

int TSelectForm::RigheMostrate() const {
    if (!Filtro) return 0;
    // Without a search the total is asked of the model, not of the filter, because rows may still
    // be waiting to be loaded, as the CaricaFinoA call in LocateValue shows.
    return Filtro->Filtrato() ? Filtro->rowCount() : Modello->RigheTotali();
}

int TSelectForm::SpuntateMostrate() const {
    if (!Filtro) return 0;
    if (!Filtro->Filtrato()) return Modello->NumeroSpuntate();
    int n = 0;
    // A row number of the filter is not one of the model, where the ticks are kept, so each row is
    // mapped back first.
    for (int r = 0; r < Filtro->rowCount(); ++r)
        if (Modello->Spuntata(Filtro->mapToSource(Filtro->index(r, 0)).row())) ++n;
    return n;
}

// Every figure refers to the rows shown. If a search leaves 20 rows of 100, 3 of them ticked, the
// panels read 20, 3 and 17, whatever is ticked among the hidden rows.
void TSelectForm::AggiornaStatusBar() {
    try {
        const int righe = RigheMostrate();
        const int spuntate = SpuntateMostrate();
        PanelTotale->setText(QStringLiteral("Totale: ") + QString::number(righe));
        PanelSelezionati->setText(QStringLiteral("Selezionati: ") + QString::number(spuntate));
        PanelNonSelezionati->setText(QStringLiteral("Non selezionati: ") + QString::number(righe - spuntate));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaStatusBar"));
    }
}

// During a search only the rows shown change: "Deseleziona tutti" leaves the ticks of the hidden
// rows, and these still end up in the result.
void TSelectForm::SelDeselTutti(bool valore) {
    if (!Modello || !Modello->ConSpunta()) return;
    try {
        if (!Filtro->Filtrato()) {
            Modello->SetTutte(valore);
        } else {
            for (int r = 0; r < Filtro->rowCount(); ++r)
                Modello->SetSpunta(Filtro->mapToSource(Filtro->index(r, 0)).row(), valore);
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("SelDeselTutti"));
    }
    AggiornaStatusBar();
}

void TSelectForm::ElaboraRicerca() {
    if (!Filtro) return;
    try {
        const QString testo = EditTesto->text();
        int colonna = -1;
        // The combo holds the captions set by LoadDataSet, so the column is found again by
        // caption.
        for (int c = Modello->PrimaColonnaDati(); c < Modello->columnCount(); ++c)
            if (Modello->Caption(c).compare(ComboColonna->currentText(), Qt::CaseInsensitive) == 0) {
                colonna = c;
                break;
            }
        // The ticks of every row stay: a search only narrows what is shown.
        Filtro->SetRicerca(testo.isEmpty() ? -1 : colonna, testo);
        // A search changes no data in the model, so dataChanged does not bring the counters up to
        // date.
        AggiornaStatusBar();
    } catch (...) {
        // A search that cannot be applied leaves the rows as they were.
    }
}

// Makes current the first row whose value equals keyValue, ignoring case and outer spaces: " ab1 "
// finds "AB1". It returns false, leaving the current row alone, when the key or value is blank,
// the field is not among the model's columns, or no row matches.
bool TSelectForm::LocateValue(const QString& keyField, const QString& keyValue) {
    const QString campo = keyField.trimmed();
    QString valore = keyValue.trimmed();
    if (campo.isEmpty() || valore.isEmpty() || !Modello) return false;
    const int colonna = Modello->ColonnaDiCampo(campo);
    if (colonna < 0) return false;
    for (int r = 0; r < Modello->RigheTotali(); ++r)
        if (Modello->Testo(r, colonna).trimmed().compare(valore, Qt::CaseInsensitive) == 0) {
            // The row must be loaded before the filter can map it to one of its own. The mapping
            // is still invalid when a search hides the row.
            Modello->CaricaFinoA(r);
            const QModelIndex i = Filtro->mapFromSource(Modello->index(r, colonna));
            if (!i.isValid()) return false;
            Griglia->setCurrentIndex(i);
            Griglia->scrollTo(i, QAbstractItemView::PositionAtCenter);
            return true;
        }
    return false;
}

TUniTable* TSelectForm::TakeVT() {
    if (!VT || !Modello) return nullptr;
    const int spunta = VT->FindField(CampoSelezione)->Index();
    // Only the ticked rows are written: the others stay empty, which reads as not ticked.
    for (int r = 0; r < Modello->RigheTotali(); ++r) {
        if (!Modello->Spuntata(r)) continue;
        // Record numbers start at 1 and model rows at 0: model row 0 is record 1. This holds
        // because the model keeps the order of VT.
        VT->SetRecNo(r + 1);
        VT->Edit();
        VT->Fields(spunta)->SetValue(1);
        VT->Post();
    }
    VT->First();
    // The view, the filter and the model let go of the table before the caller gets it, and may
    // then free it.
    Griglia->setModel(nullptr);
    delete Filtro;
    Filtro = nullptr;
    delete Modello;
    Modello = nullptr;
    TUniTable* t = VT;
    // Ownership passes to the caller here; a pointer left in VT would make the destructor close
    // the table in the caller's hands.
    VT = nullptr;
    return t;
}

void TSelectForm::showEvent(QShowEvent* event) {
    TRibbonForm::showEvent(event);
    // A window gets a show event each time it reappears, but the load must run once or it would
    // discard the user's ticks.
    if (m_avviato) return;
    m_avviato = true;
    // Posting lets the show finish first and keeps the load out of this handler. The event queue
    // owns and deletes the event.
    QCoreApplication::postEvent(this, new QEvent(EventoAvvioForm));
}

void TSelectForm::customEvent(QEvent* event) {
    if (event->type() != EventoAvvioForm) return TRibbonForm::customEvent(event);
    LoadDataSet();
    Griglia->setFocus();
}

TUniTable* ViewSelectForm(const QString& caption, const QString& header, const QString& captionSelezione,
                          const TArrayOfString& columnText, TDataSet* dataSet,
                          const TArrayOfBoolean& preselected, bool showAllFields, const QString& subHeader,
                          const QString& locateKeyField, const QString& locateKeyValue) {
    try {
        // The form is destroyed on every way out, and with it the copy, unless TakeVT has already
        // handed that over.
        auto form = std::make_unique<TSelectForm>(QApplication::activeWindow());
        form->setWindowTitle(caption.isEmpty() ? PrgConf.AppInfo.Titolo : caption);
        form->LabelHeader->setText(header);
        form->LabelSubHeader->setText(subHeader);
        form->PanelHeader->setVisible(!header.isEmpty() || !subHeader.isEmpty());
        form->LabelHeader->setVisible(!header.isEmpty());
        form->LabelSubHeader->setVisible(!subHeader.isEmpty());
        // The fields from here on must be set before exec, since LoadDataSet reads them from
        // inside its event loop.
        form->CaptionSelezione = captionSelezione;
        form->ColumnText = columnText;
        form->DataSet = dataSet;
        form->Preselected = preselected;
        form->ShowAllFields = showAllFields;
        form->LocateKeyField = locateKeyField;
        form->LocateKeyValue = locateKeyValue;
        if (form->exec() != QDialog::Accepted) return nullptr;
        return form->TakeVT();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ViewSelectForm"));
        return nullptr;
    }
}
