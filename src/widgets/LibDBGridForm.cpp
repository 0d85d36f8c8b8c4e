/*
 * Shows the rows of a dataset in a modal window where the user filters, sorts, searches, exports
 * and picks one. The entry points that take SQL run the query, build the window and execute it;
 * closing moves the dataset to the current grid row, and the result field is read from there.
 * Costruisci must run before the window is used, since it creates the model and the filter the
 * other methods work on. With a group field a tree covers the table, but the hidden table still
 * holds the current row, and the two are kept in step. The dataset is not owned by the window and
 * has to outlive it.
 */
#include "widgets/LibDBGridForm.h"
#include "widgets/LibElenchi.h"

#include "database/LibDB.h"
#include "database/LibDBXML.h"
#include "framework/LibAttesa.h"
#include "framework/LibDialogoFile.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "framework/LibUtils.h"
#include "widgets/LibDBGridFiltro.h"
#include "widgets/LibDBGridModel.h"
#include "widgets/LibFindDBForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

// While this hook is unset, Nuova does nothing and the lists opened by SQL keep its ribbon group
// hidden.
std::function<void()> ApriAnagraficaUnicaHook;
std::function<void(const QString& codice)> ApriNuovaAnagraficaConCodiceHook;
// Read by Nuova at the moment of the click. When it is not blank and the second hook is set, that
// hook opens the mask with this code in place of the first one.
QString CodiceNuovaAnagrafica;

namespace {

// The private message a window posts to itself from its show handler.
const QEvent::Type EventoAvvioForm = static_cast<QEvent::Type>(QEvent::User + 106);

enum TComandoGriglia { cgNuova = 1, cgCerca, cgExcel, cgXML };

// Letters of the status columns, in the order of the check boxes.
constexpr char16_t LettereStato[6] = {u'R', u'C', u'V', u'S', u'G', u'E'};
// The three text tables and the check boxes share the index that IndiceLettera returns, so a new
// letter needs an entry at the same place in each of them.
const char* const CaptionStato[6] = {"[R] Da rivedere", "[C] Da ricalcolare", "[V] Verificata",
                                     "[S] Stampato",    "[G] Generato",       "[E] Protocollo Entratel"};
// The status columns' captions, words rather than the stored letters.
const char* const ColonnaCaptionStato[6] = {"Da rivedere", "Da ricalcolare", "Verificata",
                                            "Stampata",    "Generata",       "Protocollo"};
const char* const SpiegazioneStato[6] = {"Dichiarazione con quadri da rivedere",
                                         "Dichiarazione con quadri da ricalcolare",
                                         "Dichiarazione verificata",
                                         "Dichiarazione stampata",
                                         "Telematico generato",
                                         "Protocollo del telematico ricevuto"};

// A cell narrower than its text shows the whole text in its tooltip; a cell
// that reads whole has none.
class TDelegatoTestoIntero : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A tooltip supplied by the model wins and takes the standard path. Otherwise the width the
    // text needs is compared with the width of the cell, and the text is shown only when it does
    // not fit.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (!event || event->type() != QEvent::ToolTip || !index.isValid() ||
            index.data(Qt::ToolTipRole).isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString testo = index.data(Qt::DisplayRole).toString();
        // Measured free of the cell's bounds, which would fold the text into them.
        QStyleOptionViewItem libera(option);
        libera.rect = QRect();
        if (!testo.isEmpty() && sizeHint(libera, index).width() > option.rect.width()) {
            QToolTip::showText(event->globalPos(), testo, view->viewport(), option.rect);
            return true;
        }
        // Clears the tip of a cell visited before, which would otherwise linger over one that
        // needs none.
        QToolTip::hideText();
        event->ignore();
        return false;
    }
};

// Matches upper case only, so callers pass the letter already raised. The result indexes the
// status tables and the check boxes; -1 means the letter is no status.
int IndiceLettera(QChar c) {
    for (int i = 0; i < 6; ++i)
        if (c == QChar(LettereStato[i])) return i;
    return -1;
}

} // namespace

// Makes the plural by changing the last letter alone: "Dichiarante" gives "Elenco dichiaranti" and
// "ditta" gives "Elenco ditte". A word with another ending, such as "societa'" with its
// apostrophe, stays as it is, and a blank one gives just "Elenco".
QString NomeElenco(const QString& cosa) {
    QString plurale = cosa.trimmed().toLower();
    if (plurale.isEmpty()) return QStringLiteral("Elenco");
    // The words the lists are named after: "dichiarante", "gruppo", "societa'".
    if (plurale.endsWith(u'e') || plurale.endsWith(u'o'))
        plurale[plurale.size() - 1] = u'i';
    else if (plurale.endsWith(u'a'))
        plurale[plurale.size() - 1] = u'e';
    return QStringLiteral("Elenco ") + plurale;
}

namespace {

// The window says which list it is: the caller's name for it, else the
// list of the table's rows by the table's own title.
QString TitoloElenco(const QString& nomeElenco, int idRes) {
    if (!nomeElenco.isEmpty()) return nomeElenco;
    // An id of -1 stands for no table, so no title is looked up. A title that is missing or empty
    // falls back to the bare "Elenco".
    const QString t =
        idRes == -1 ? QString()
                    : ReadStringRes(idRes, QStringLiteral("globale"), QStringLiteral("Titolo"), QString());
    return t.isEmpty() ? QStringLiteral("Elenco") : QStringLiteral("Elenco - ") + t;
}

QString ConDelimitatore(const QString& cartella) {
    // An empty folder stays empty: with a slash added, the proposed file name would point to the
    // root of the file system.
    if (cartella.isEmpty() || cartella.endsWith(u'/')) return cartella;
    return cartella + u'/';
}

// The file name chosen in a save dialog (or by the test hook); empty when cancelled.
QString ScegliFile(const QString& proposto, const QString& filtro, const QString& estensione) {
    // When the hook is set no dialog opens, and its answer is returned unchanged, an empty one
    // counting as a cancel.
    if (ScegliFileSalvataggioHook) return ScegliFileSalvataggioHook(proposto);
    QFileDialog d(QApplication::activeWindow(), QString(), proposto, filtro);
    d.setAcceptMode(QFileDialog::AcceptSave);
    // Added by the dialog only when the user types a name without an extension.
    d.setDefaultSuffix(estensione);
    PreparaDialogoFile(d);
    if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty()) return d.selectedFiles().first();
    return QString();
}

} // namespace

// Turns a raw column name into a label: key1 and key2, in any case, become "Codice" and
// "Elemento", and the rest keeps a capital only on its first letter. "RAGIONE SOCIALE" gives
// "Ragione sociale", and an acronym such as "CAP" gives "Cap".
QString NormalizzaCaption(const QString& caption) {
    QString c = caption;
    if (c.compare(QStringLiteral("key1"), Qt::CaseInsensitive) == 0) c = QStringLiteral("Codice");
    if (c.compare(QStringLiteral("key2"), Qt::CaseInsensitive) == 0) c = QStringLiteral("Elemento");
    if (c.isEmpty()) return c;
    return c.left(1).toUpper() + c.mid(1).toLower();
}

// ---------------------------------------------------------------------------

TDBGridForm::TDBGridForm(QWidget* parent) : TRibbonForm(parent) {
    // Builds the widgets and their connections without any data. The model, the filter and the
    // connections that depend on them come later, in Costruisci.
    setObjectName(QStringLiteral("DBGridForm"));
    setMinimumSize(520, 300);
    resize(800, 520);
    QVBoxLayout* v = Colonna();

    TRibbonTab* tab = Ribbon->AddRibbonTab(QStringLiteral("Lista"));
    GruppoAnagrafica = Ribbon->AddRibbonGroup(tab, QStringLiteral("Anagrafica unica"));
    BtnNuova = AggiungiComando(
        GruppoAnagrafica, QStringLiteral("Nuova"), cgNuova, QStringLiteral("BtnNuova"), [this] { Nuova(); },
        true);

    GruppoRicerca = Ribbon->AddRibbonGroup(tab, QStringLiteral("Ricerca"));
    ComboColonna = new QComboBox(GruppoRicerca);
    ComboColonna->setObjectName(QStringLiteral("ComboColonna"));
    ComboColonna->setEditable(false);
    ComboColonna->setFixedWidth(200);
    ComboColonna->setToolTip(QStringLiteral("Colonna"));
    GruppoRicerca->Righe()->addWidget(ComboColonna);
    EditTesto = new QLineEdit(GruppoRicerca);
    EditTesto->setObjectName(QStringLiteral("EditTesto"));
    EditTesto->setFixedWidth(200);
    EditTesto->setToolTip(QStringLiteral("Testo"));
    GruppoRicerca->Righe()->addWidget(EditTesto);
    BtnCerca = AggiungiComando(GruppoRicerca, QStringLiteral("Cerca"), cgCerca, QStringLiteral("BtnCerca"),
                               [this] { Cerca(); });

    GruppoEsporta = Ribbon->AddRibbonGroup(tab, QStringLiteral("Esporta"));
    BtnExcel = AggiungiComando(GruppoEsporta, QStringLiteral("Foglio di calcolo"), cgExcel,
                               QStringLiteral("BtnExcel"), [this] { EsportaExcel(); });
    BtnXML = AggiungiComando(GruppoEsporta, QStringLiteral("XML"), cgXML, QStringLiteral("BtnXML"),
                             [this] { EsportaInXML(); });

    GruppoFiltro = Ribbon->AddRibbonGroup(tab, QStringLiteral("Filtro"));
    for (int i = 0; i < 6; ++i) {
        CheckStato[size_t(i)] = new QCheckBox(QString::fromUtf8(CaptionStato[i]), GruppoFiltro);
        CheckStato[size_t(i)]->setObjectName(QStringLiteral("CheckStato") + QChar(LettereStato[i]));
        // Hidden until Costruisci finds the matching status column among those shown.
        CheckStato[size_t(i)]->setVisible(false);
        GruppoFiltro->Righe()->addWidget(CheckStato[size_t(i)]);
        connect(CheckStato[size_t(i)], &QCheckBox::toggled, this, [this] { ElaboraFiltro(); });
    }

    LabelHeader = new QLabel(this);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    LabelHeader->setVisible(false);
    v->addWidget(LabelHeader);
    LabelSubHeader = new QLabel(this);
    LabelSubHeader->setObjectName(QStringLiteral("LabelSubHeader"));
    LabelSubHeader->setVisible(false);
    v->addWidget(LabelSubHeader);

    Griglia = new QTableView(this);
    Griglia->setObjectName(QStringLiteral("Griglia"));
    // The filter row under the column titles, applied at every keystroke.
    HeaderFiltro = new THeaderFiltro(
        [this](int colonna, const QString& testo) { ApplicaFiltroRiga(colonna, testo); }, Griglia);
    HeaderFiltro->setObjectName(QStringLiteral("HeaderFiltro"));
    Griglia->setHorizontalHeader(HeaderFiltro);
    // Scrolling sideways changes the offset but resizes and moves no section, so the header gets
    // no signal of its own to follow and is told here.
    connect(Griglia->horizontalScrollBar(), &QScrollBar::valueChanged, HeaderFiltro,
            &THeaderFiltro::Posiziona);
    Griglia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Griglia->setSelectionBehavior(QAbstractItemView::SelectRows);
    Griglia->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view's own sorting stays off. Costruisci connects the sort indicator to the filter
    // instead, so a click on a title reaches Filtro->sort directly.
    Griglia->setSortingEnabled(false);
    Griglia->horizontalHeader()->setSectionsClickable(true);
    Griglia->horizontalHeader()->setSortIndicatorShown(true);
    // No column sorted at first: the first click on a title sorts it ascending.
    Griglia->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Two filters with separate jobs in eventFilter: the view delivers the Enter key, and its
    // viewport delivers the resizes that spread the columns again.
    Griglia->installEventFilter(this);
    Griglia->viewport()->installEventFilter(this);
    Griglia->setItemDelegate(new TDelegatoTestoIntero(Griglia));
    // A resize that does not come from ImpostaLarghezze is taken as the user's own. From then on
    // the automatic widths stop, so a later change of the window's size does not undo the user's
    // choice.
    connect(HeaderFiltro, &QHeaderView::sectionResized, this, [this] {
        if (!ImpostandoLarghezze) LarghezzeUtente = true;
    });
    v->addWidget(Griglia, 1);

    auto* basso = new QHBoxLayout;
    LabelTotale = new QLabel(QStringLiteral("   Totale elementi"), this);
    LabelTotale->setObjectName(QStringLiteral("LabelTotale"));
    basso->addWidget(LabelTotale);
    auto* hint = new QLabel(
        QStringLiteral(
            " Fare click sul titolo della colonna per ordinare i dati in modo crescente/descrescente"),
        this);
    // A narrow window wraps the hint rather than cutting it.
    hint->setWordWrap(true);
    basso->addWidget(hint, 1);
    BtnOk = new QPushButton(QStringLiteral("OK"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    // Push buttons in a dialog are automatic defaults unless told otherwise, and Enter typed in
    // one of the edits would then press OK and close the list.
    BtnOk->setAutoDefault(false);
    BtnAnnulla = new QPushButton(QStringLiteral("Annulla"), this);
    BtnAnnulla->setObjectName(QStringLiteral("BtnAnnulla"));
    BtnAnnulla->setAutoDefault(false);
    basso->addWidget(BtnOk);
    basso->addWidget(BtnAnnulla);
    v->addLayout(basso);
    connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    connect(Griglia, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) accept();
    });
    connect(EditTesto, &QLineEdit::textChanged, this, [this] { ElaboraRicerca(); });
    // The activated signal comes only from a choice by the user. Filling the combo and setting its
    // index in Costruisci therefore starts no search.
    connect(ComboColonna, qOverload<int>(&QComboBox::activated), this, [this] { ElaboraRicerca(); });
}

TDBGridForm::~TDBGridForm() = default;

// Fills the window in a fixed order: fields and labels, models, captions and status boxes, widths,
// then the tree when grouping is asked for. The widths are measured through the view, so they need
// the model attached and the final captions in place. The dataset pointer is kept and used again
// when the window closes.
void TDBGridForm::Costruisci(TDataSet* dataSet, const TArrayOfString& campi, const TArrayOfString& captions,
                             const TArrayOfInteger& widths, const QString& captionPrefix, int idRes,
                             const QString& groupField, bool showExcel, const QString& header,
                             const QString& subHeader) {
    DataSet = dataSet;
    GruppoAnagrafica->setVisible(false);
    if (!header.isEmpty()) {
        LabelHeader->setText(header);
        LabelHeader->setVisible(true);
    }
    if (!subHeader.isEmpty()) {
        LabelSubHeader->setText(subHeader);
        LabelSubHeader->setVisible(true);
    }
    GruppoEsporta->setVisible(showExcel);
    GruppoFiltro->setVisible(false);

    // Fields shown: all, or each listed field that exists, in the list's order.
    QVector<int> indici;
    if (campi.empty()) {
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            indici << i;
    } else {
        // A listed name the dataset does not have is dropped without a message, so the grid can
        // show fewer columns than the list asks for.
        for (const QString& c : campi)
            if (TField* f = dataSet->FindField(c)) indici << f->Index();
    }
    // Display labels by dataset field: the definition of the table id given,
    // else of the one table the dataset reads, when a definition names it; a
    // column's raw name is no caption for the user.
    const int idCaption = idRes != -1 ? idRes : GetIdResDaNomeTabella(dataSet->TabellaAggiornamento());
    QStringList etichette;
    // Labels and widths are indexed by dataset field, not by grid column; Modello->Campo turns one
    // into the other in the loop below. The default width is 20 average characters.
    std::vector<int> larghezze(size_t(dataSet->FieldCount()), 20);
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const QString nome = dataSet->Fields(i)->FieldName();
        etichette << (idCaption >= 0 ? ReadStringRes(idCaption, nome, QStringLiteral("Descrizione"), nome)
                                     : nome);
    }
    // Without a field list the captions go to the dataset's fields by position, and surplus ones
    // are ignored. With a list they apply only when both lists have the same length. Each is then
    // matched by field name, so a dropped field does not shift the captions after it.
    if (campi.empty()) {
        for (size_t n = 0; n < captions.size() && int(n) < dataSet->FieldCount(); ++n)
            etichette[qsizetype(n)] = captions[n];
    } else if (campi.size() == captions.size()) {
        for (size_t n = 0; n < campi.size(); ++n)
            if (TField* f = dataSet->FindField(campi[n])) etichette[f->Index()] = captions[n];
    }
    for (size_t n = 0; n < widths.size() && n < larghezze.size(); ++n)
        larghezze[n] = widths[n];

    Modello = new TModelloDataSet(dataSet, indici, this);
    Filtro = new TFiltroGriglia(Modello, this);
    Griglia->setModel(Filtro);
    MostraAvvisoGrigliaVuota(Griglia);
    // Sorting, filtering and loading reach the view through different signals, so the total is
    // refreshed on each of the four.
    connect(Filtro, &QAbstractItemModel::rowsInserted, this, [this] { AggiornaConteggio(); });
    connect(Filtro, &QAbstractItemModel::rowsRemoved, this, [this] { AggiornaConteggio(); });
    connect(Filtro, &QAbstractItemModel::modelReset, this, [this] { AggiornaConteggio(); });
    connect(Filtro, &QAbstractItemModel::layoutChanged, this, [this] { AggiornaConteggio(); });
    // The indicator was set to no column in the constructor, before this connection existed, so
    // building the window sorts nothing.
    connect(Griglia->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int colonna, Qt::SortOrder ordine) { Filtro->sort(colonna, ordine); });

    setWindowTitle(PrgConf.AppInfo.Titolo + QStringLiteral(" - ") + TitoloElenco(captionPrefix, idRes));

    const int colonne = Modello->columnCount();
    // Up to 13 columns share the spare width of the window; from 14 on each keeps its measured
    // width.
    const bool automatiche = colonne <= 13;
    const int m = Griglia->fontMetrics().averageCharWidth();
    QVector<int> larghezzeDichiarate;
    // One pass settles the caption, the declared width and the status role of each column. The
    // caption and the width are looked up by dataset field, while the model and the combo are
    // filled by grid column.
    for (int c = 0; c < colonne; ++c) {
        const int campo = Modello->Campo(c);
        QString caption = etichette.value(campo);
        if (caption.compare(QStringLiteral("key1"), Qt::CaseInsensitive) == 0)
            caption = QStringLiteral("Codice");
        if (caption.compare(QStringLiteral("key2"), Qt::CaseInsensitive) == 0)
            caption = QStringLiteral("Elemento");
        // Declared widths are in characters: with an average character of 7 pixels, the default of
        // 20 becomes 140.
        int larghezza = larghezze[size_t(campo)] * m;
        // Status columns are named "R__", "G__", ...; an engine that folds
        // unquoted names to lower case returns "r__", which is the same column.
        const QChar lettera = caption.isEmpty() ? QChar() : caption[0].toUpper();
        // The whole pattern must match, not just the letter: "r__" gives index 0, while "R_1" or
        // "Ragione" gives -1 and is treated as a common column.
        const int stato =
            caption.size() == 3 && caption[1] == u'_' && caption[2] == u'_' ? IndiceLettera(lettera) : -1;
        // The first status column found makes the filter group appear, and each one reveals its
        // own check box. The declared width is dropped to 0, so the title and the contents alone
        // decide how wide the column is.
        if (stato >= 0) {
            GruppoFiltro->setVisible(true);
            CheckStato[size_t(stato)]->setVisible(true);
            caption = QString::fromUtf8(ColonnaCaptionStato[stato]);
            Modello->SetSpiegazione(c, QString::fromUtf8(SpiegazioneStato[stato]));
            larghezza = 0;
        } else {
            // The underscores are replaced after the change of case, so "DATA_NASCITA" becomes
            // "Data nascita".
            caption = NormalizzaCaption(caption).replace(u'_', u' ');
        }
        // The model and the combo receive the same text, because ElaboraRicerca finds the column
        // again by comparing the caption chosen in the combo with those of the model.
        Modello->SetCaption(c, caption);
        ComboColonna->addItem(caption);
        larghezzeDichiarate << larghezza;
    }
    // Every caption and the values of the first rows in view: a declared width
    // narrower than its text would cut a surname or a 16-character code. A
    // value longer than a third of the window (a long company name, a note)
    // would push the other columns out of sight: its column stops there and
    // the cell shows the whole text in its tooltip.
    QHeaderView* testata = Griglia->horizontalHeader();
    // The table takes from its header the number of rows to look at in sizeHintForColumn, so this
    // has to come before the measuring loop.
    testata->setResizeContentsPrecision(200);
    // In a window 800 wide with characters of 7 pixels the ceiling is 266, a third of the window.
    // In a narrow one, 20 characters are still granted.
    const int tetto = std::max(width() / 3, 20 * m);
    LarghezzeMisurate.clear();
    for (int c = 0; c < colonne; ++c) {
        // The cast reaches sizeHintForColumn through the base class, where it is public;
        // QTableView declares it protected.
        const int testo = std::max(larghezzeDichiarate.value(c),
                                   static_cast<QAbstractItemView*>(Griglia)->sizeHintForColumn(c));
        // The ceiling limits the contents but not the title. With a ceiling of 266, text that
        // needs 400 gets 266 under a title of 90, and 300 under a title of 300.
        LarghezzeMisurate.push_back(std::max(testata->sectionSizeHint(c), std::min(testo, tetto)));
    }
    // A few columns share the room left in the window, each never narrower
    // than its text; many columns keep the room their text needs and the
    // grid scrolls.
    Distribuisci = automatiche;
    testata->setSectionResizeMode(QHeaderView::Interactive);
    testata->setStretchLastSection(false);
    // Distribuisci and the measured widths must be set by now, since ImpostaLarghezze reads both.
    ImpostaLarghezze(Griglia);
    Griglia->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);

    // A group field that is not among the columns shown gives no valid column, and the plain table
    // stays in view.
    const int colonnaGruppo = groupField.isEmpty() ? -1 : Modello->ColonnaDiCampo(groupField);
    if (colonnaGruppo >= 0) CreaVistaGruppi(colonnaGruppo);

    EditTesto->clear();
    if (ComboColonna->count() > 0) ComboColonna->setCurrentIndex(0);
    // A current row from the start lets Enter choose at once. LocateValue moves it afterwards when
    // the caller names a key.
    if (Filtro->rowCount() > 0) Griglia->setCurrentIndex(Filtro->index(0, 0));
}

// Puts a tree in the table's place in the layout and hides the table without removing it. Both
// views work over the same filter, so the filter row, the sorting and the search act on the tree
// through the rebuild of its groups.
void TDBGridForm::CreaVistaGruppi(int colonnaGruppo) {
    Gruppi = new TGruppiGriglia(Filtro, colonnaGruppo, Modello->Caption(colonnaGruppo), this);
    GrigliaGruppi = new QTreeView(this);
    GrigliaGruppi->setObjectName(QStringLiteral("GrigliaGruppi"));
    auto* header = new THeaderFiltro(
        [this](int colonna, const QString& testo) { ApplicaFiltroRiga(colonna, testo); }, GrigliaGruppi);
    header->setObjectName(QStringLiteral("HeaderFiltroGruppi"));
    GrigliaGruppi->setHeader(header);
    connect(GrigliaGruppi->horizontalScrollBar(), &QScrollBar::valueChanged, header,
            &THeaderFiltro::Posiziona);
    GrigliaGruppi->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrigliaGruppi->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrigliaGruppi->setSelectionMode(QAbstractItemView::SingleSelection);
    GrigliaGruppi->setUniformRowHeights(true);
    GrigliaGruppi->setAllColumnsShowFocus(true);
    // The header has no sections until the model is set, so the indicator, the resize mode and the
    // widths come after this line.
    GrigliaGruppi->setModel(Gruppi);
    MostraAvvisoGrigliaVuota(GrigliaGruppi);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(false);
    GrigliaGruppi->setItemDelegate(new TDelegatoTestoIntero(GrigliaGruppi));
    GrigliaGruppi->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this] {
        if (!ImpostandoLarghezze) LarghezzeUtente = true;
    });
    ImpostaLarghezze(GrigliaGruppi);
    // Connected after the indicator was cleared, so that reset does not reach the filter. A later
    // click sorts the filter, whose layout change then makes the groups rebuild; the groups keep
    // their own order and only the rows inside them move.
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int colonna, Qt::SortOrder ordine) { Filtro->sort(colonna, ordine); });
    GrigliaGruppi->installEventFilter(this);
    // Every group expanded, its line across the whole width, after each change of the rows.
    const auto espandi = [this] {
        for (int g = 0; g < Gruppi->NumeroGruppi(); ++g)
            GrigliaGruppi->setFirstColumnSpanned(g, QModelIndex(), true);
        GrigliaGruppi->expandAll();
        SincronizzaGruppi();
    };
    // Connected after setModel, so the tree handles the reset first. A reset loses the expansion,
    // the spanned lines and the current row, and espandi puts all three back.
    connect(Gruppi, &QAbstractItemModel::modelReset, this, espandi);
    espandi();
    // The grid behind keeps the current row: the choice, the find and the close read it there.
    connect(GrigliaGruppi->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& corrente) {
                // On a group line the row is -1 and the table keeps the last data row, so moving
                // across a group's title does not lose the choice.
                const int riga = Gruppi->RigaFiltro(corrente);
                if (riga >= 0) Griglia->setCurrentIndex(Filtro->index(riga, corrente.column()));
            });
    connect(GrigliaGruppi, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        // A double click on a group's line is no choice either, hence the test for a data row.
        if (Gruppi->RigaFiltro(i) >= 0) accept();
    });
    auto* colonna = Colonna();
    colonna->insertWidget(colonna->indexOf(Griglia), GrigliaGruppi, 1);
    Griglia->hide();
}

// Carries the current row from the table to the tree, the opposite way from the currentChanged
// handler. It does nothing without a tree, without a current row, or when the row has no line in
// the groups. The handler then sets the same row on the table again, so the exchange ends there.
void TDBGridForm::SincronizzaGruppi() {
    if (!GrigliaGruppi) return;
    const QModelIndex corrente = Griglia->currentIndex();
    if (!corrente.isValid()) return;
    const QModelIndex i = Gruppi->IndiceDaRiga(corrente.row(), corrente.column());
    if (!i.isValid()) return;
    GrigliaGruppi->setCurrentIndex(i);
    GrigliaGruppi->scrollTo(i, QAbstractItemView::PositionAtCenter);
}

// Receives the text from the edits of both headers, the table's and the tree's. An exception is
// reported with the text typed and goes no further, so it does not escape into the signal that
// called this.
void TDBGridForm::ApplicaFiltroRiga(int colonna, const QString& testo) {
    if (!Filtro) return;
    try {
        Filtro->SetFiltroColonna(colonna, testo);
        // The row the user stood on stays current when the filter keeps it.
        if (!Griglia->currentIndex().isValid() && Filtro->rowCount() > 0)
            Griglia->setCurrentIndex(Filtro->index(0, 0));
        // When the table's current row was set just above, the tree has already been rebuilt
        // without it, so it is brought in line here.
        SincronizzaGruppi();
        AggiornaConteggio();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("FiltroRiga"), {QStringLiteral("Filtro = ") + testo});
    }
}

// Makes the row with the given key current and scrolls it to the centre. It returns false for a
// blank field or value, an unknown field, a key not found, a row the filter hides, or a failure,
// which is also reported.
bool TDBGridForm::LocateValue(const QString& keyField, const QString& keyValue) {
    const QString campo = keyField.trimmed();
    const QString valore = keyValue.trimmed();
    if (campo.isEmpty() || valore.isEmpty() || !DataSet) return false;
    try {
        if (!DataSet->FindField(campo)) return false;
        // The dataset finds the row on any of its fields, shown or not.
        const int prima = DataSet->RecNo();
        if (!DataSet->Locate({campo}, {valore}, loCaseInsensitive)) return false;
        const int riga = DataSet->RecNo() - 1;
        if (prima > 0) DataSet->SetRecNo(prima);
        // The model has to reach this row before an index for it can be asked for and mapped
        // through the filter.
        Modello->CaricaFinoA(riga);
        const QModelIndex i = Filtro->mapFromSource(Modello->index(riga, Modello->PrimaColonnaDati()));
        if (!i.isValid()) return false;
        Griglia->setCurrentIndex(i);
        Griglia->scrollTo(i, QAbstractItemView::PositionAtCenter);
        SincronizzaGruppi();
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("LocateValue"), {QStringLiteral("KeyField: ") + keyField,
                                                              QStringLiteral("KeyValue: ") + keyValue});
        return false;
    }
}

// Compares without regard to case and returns the first match, so of two columns with the same
// caption the one further left in the model is found.
int TDBGridForm::ColonnaDaCaption(const QString& caption) const {
    for (int c = 0; c < Modello->columnCount(); ++c)
        if (Modello->Caption(c).compare(caption, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

// Runs at each change of the text and at each choice in the combo. An empty text or an unknown
// caption sends column -1, which switches the search off and leaves the other filters alone.
void TDBGridForm::ElaboraRicerca() {
    if (!Filtro) return;
    try {
        const QString testo = EditTesto->text();
        const int colonna = ColonnaDaCaption(ComboColonna->currentText());
        if (!testo.isEmpty() && colonna >= 0)
            Filtro->SetRicerca(colonna, testo);
        else
            Filtro->SetRicerca(-1, QString());
        AggiornaConteggio();
    } catch (...) {
        // A search that cannot be applied leaves the rows as they were.
    }
}

// Collects the columns of the ticked boxes and hands them to the filter; with none ticked the
// empty list lifts the status filter. The strings in condizioni, such as "G__ = 'X'", serve only
// the error report and do no filtering.
void TDBGridForm::ElaboraFiltro() {
    if (!Filtro) return;
    QStringList condizioni;
    try {
        QVector<int> colonne;
        for (QChar lettera : {u'G', u'S', u'V', u'R', u'C', u'E'}) {
            // The six letters of the loop are all in LettereStato, so the index is valid without a
            // check for -1.
            QCheckBox* box = CheckStato[size_t(IndiceLettera(lettera))];
            if (!box->isChecked()) continue;
            const int c = Modello->ColonnaDiCampo(lettera + QStringLiteral("__"));
            if (c < 0) continue;
            colonne << c;
            condizioni << lettera + QStringLiteral("__ = 'X'");
        }
        // Clearing the edit fires ElaboraRicerca when it held text, so the running search is
        // dropped before the status filter is set.
        if (!colonne.isEmpty()) EditTesto->clear();
        Filtro->SetFiltroStato(colonne);
        AggiornaConteggio();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("ElaboraFiltro"),
                              {QStringLiteral("Filtro = ") + condizioni.join(QStringLiteral(" or "))});
    }
}

// With a filter on, the rows that pass are counted. Without one the model's own total is used, as
// the model takes in its rows by steps and the view may not hold them all yet.
int TDBGridForm::NumeroRighe() const {
    if (!Filtro) return 0;
    return Filtro->Filtrato() ? Filtro->rowCount() : Modello->RigheTotali();
}

void TDBGridForm::AggiornaConteggio() {
    LabelTotale->setText(QStringLiteral(" Totale elementi: ") + QString::number(NumeroRighe()));
}

// Gives the dataset's record number of the current row, counted from 1, with 0 for none. Mapping
// back to the source undoes sorting and filtering: the first line on screen can be row 4 of the
// model, and the answer is then 5.
int TDBGridForm::RecNoCorrente() const {
    if (!Filtro) return 0;
    const QModelIndex i = Griglia->currentIndex();
    if (!i.isValid()) return 0;
    return Filtro->mapToSource(i).row() + 1;
}

void TDBGridForm::Cerca() {
    const QModelIndex i = Griglia->currentIndex();
    // The search starts in the column of the current cell, or in the first one when no cell is
    // current.
    const int colonna = i.isValid() ? i.column() : 0;
    ViewFindDBForm(Griglia, colonna, Modello->Caption(colonna));
}

void TDBGridForm::EsportaExcel() {
    // The export reads the filter, so rows still to be loaded have to be brought into the model
    // first. The sheet therefore follows the filters and the order on screen, while the XML export
    // hands over the dataset itself.
    Modello->CaricaTutto();
    EsprtaInXLS(*Filtro, QStringLiteral("esporta.xlsx"), true);
}

void TDBGridForm::EsportaInXML() {
    QString nome;
    // Declared outside the try, like the file name, so the handler can close the wait window and
    // name the file in its report.
    TWaitForm* attesa = nullptr;
    try {
        nome = ScegliFile(ConDelimitatore(PrgConf.Dirs.Documenti) + QStringLiteral("Esporta.xml"),
                          QStringLiteral("File formato XML (*.xml)"), QStringLiteral("xml"));
        // An empty name means the user cancelled; leaving here keeps an existing file from being
        // deleted.
        if (nome.isEmpty()) return;
        if (QFileInfo::exists(nome)) SafeDeleteFile(nome);
        attesa = CreateWaitForm(QStringLiteral("Esportazione dati in formato XML in corso..."));
        SetStepWaitForm(attesa, 2, QStringLiteral("Nome file XML: ") + nome);
        const bool ok = TabellaToXML(DataSet, nome, true);
        // The wait window goes before the result is announced, whether or not the export
        // succeeded. A false result ends without an announcement.
        FreeWaitForm(attesa);
        if (!ok) return;
        AnnunciaFileCreato(nome);
    } catch (...) {
        FreeWaitForm(attesa);
        SegnalaEccezione(QStringLiteral("EsportaInXML"), QStringLiteral("Nome file: ") + nome);
    }
}

void TDBGridForm::Nuova() {
    if (!ApriAnagraficaUnicaHook) return;
    // The current declaration is blanked while the mask is open and put back afterwards. An
    // exception is caught before that point, so the restoring runs on failure too.
    const TPrgConfCurrDich salvata = PrgConf.CurrDich;
    PrgConf.CurrDich = TPrgConfCurrDich{};
    // Only a code saved by this mask counts as new: a code some earlier mask
    // left behind must not close the list as if the user had created it.
    const QString precedente = PrgConf.LastCodFiscMaskForm;
    PrgConf.LastCodFiscMaskForm.clear();
    try {
        const QString proposto = CodiceNuovaAnagrafica.trimmed();
        if (!proposto.isEmpty() && ApriNuovaAnagraficaConCodiceHook)
            ApriNuovaAnagraficaConCodiceHook(proposto);
        else
            ApriAnagraficaUnicaHook();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("Nuova"));
    }
    PrgConf.CurrDich = salvata;
    // Still empty means the mask saved nothing: the earlier code is put back and the list stays
    // open.
    if (PrgConf.LastCodFiscMaskForm.isEmpty()) {
        PrgConf.LastCodFiscMaskForm = precedente;
        return;
    }
    // Kept in the window for MostraSelect, which prefers it to the field of the current row once
    // the window is accepted.
    NuovoCodiceFiscale = PrgConf.LastCodFiscMaskForm;
    accept();
}

void TDBGridForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    EditTesto->setFocus();
    // A posted event is handled only when control is back in the event loop, after the showing has
    // finished. The event queue takes ownership of the object, so it must not be deleted here.
    QCoreApplication::postEvent(this, new QEvent(EventoAvvioForm));
}

void TDBGridForm::customEvent(QEvent* event) {
    if (event->type() != EventoAvvioForm) return QDialog::customEvent(event);
    // Lets the pending layout and paint work finish before the window is raised. The focus given
    // to the search edit in showEvent then passes to the grid.
    QCoreApplication::processEvents();
    raise();
    activateWindow();
    Griglia->setFocus();
}

// Gives each column its measured width plus a share of the spare room. It serves the table and the
// tree alike, and stops for good once the user has resized a column.
void TDBGridForm::ImpostaLarghezze(QAbstractItemView* vista) {
    if (LarghezzeUtente || !vista) return;
    auto* tabella = qobject_cast<QTableView*>(vista);
    auto* albero = qobject_cast<QTreeView*>(vista);
    QHeaderView* testata = tabella ? tabella->horizontalHeader() : albero ? albero->header() : nullptr;
    if (!testata) return;
    // The header and the measured list can differ in length, so only the columns present in both
    // are touched.
    const int colonne = std::min(testata->count(), int(LarghezzeMisurate.size()));
    int totale = 0;
    for (int c = 0; c < colonne; ++c)
        totale += LarghezzeMisurate[size_t(c)];
    // Before the window is first laid out the view has no width of its own:
    // the window's less its frame stands for it.
    const int spazio = vista->isVisible() ? vista->viewport()->width() : width() - 40;
    // Spare room is shared only when Distribuisci is set. If the columns already need more than
    // the view offers, it is 0 and the grid scrolls.
    const int avanzo = Distribuisci && totale > 0 ? std::max(0, spazio - totale) : 0;
    // Each resizeSection fires sectionResized; without the flag the handlers would take these
    // changes for the user's and stop the automatic widths.
    ImpostandoLarghezze = true;
    int dato = 0;
    // Measured widths 100, 50, 50 in a view 301 wide leave 101 to share: 50, 25, and 26 for the
    // last. The columns end at 150, 75 and 76, which fill the view exactly. The product is taken
    // in 64 bits so that large widths cannot overflow it.
    for (int c = 0; c < colonne; ++c) {
        const int w = LarghezzeMisurate[size_t(c)];
        // Each column takes a share of the room left in proportion to its
        // width; the last one takes what the rounding left over.
        const int parte = c == colonne - 1 ? avanzo - dato : int(qint64(avanzo) * w / std::max(totale, 1));
        dato += parte;
        testata->resizeSection(c, w + parte);
    }
    ImpostandoLarghezze = false;
}

bool TDBGridForm::eventFilter(QObject* watched, QEvent* event) {
    // The event is not consumed, so the viewport still handles its own resize after the columns
    // have been spread again.
    if (event->type() == QEvent::Resize && Distribuisci) {
        if (watched == Griglia->viewport()) ImpostaLarghezze(Griglia);
        if (GrigliaGruppi && watched == GrigliaGruppi->viewport()) ImpostaLarghezze(GrigliaGruppi);
    }
    if (GrigliaGruppi && watched == GrigliaGruppi && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        // Enter on a group's line is no choice.
        if ((k == Qt::Key_Return || k == Qt::Key_Enter) &&
            Gruppi->RigaFiltro(GrigliaGruppi->currentIndex()) >= 0) {
            // The same choice as a double click. Returning true keeps the key from the tree, which
            // would otherwise handle Enter itself.
            accept();
            return true;
        }
    }
    // The plain table has no group lines, so a valid current cell is enough. Without one, Enter
    // goes on to the usual handling.
    if (watched == Griglia && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if ((k == Qt::Key_Return || k == Qt::Key_Enter) && Griglia->currentIndex().isValid()) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TDBGridForm::done(int r) {
    // The caller gets its dataset back on the row chosen in the grid.
    try {
        // Accepting and rejecting both pass through here, so the dataset is moved to the current
        // row after a cancel as well. With no current row it stays where it was, and a failure is
        // reported without keeping the window open.
        const int recNo = RecNoCorrente();
        if (DataSet && DataSet->Active() && recNo > 0) DataSet->SetRecNo(recNo);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("FormClose"));
    }
    QDialog::done(r);
}

// ---------------------------------------------------------------------------

TDBGridForm* CreateDBGridForm(TDataSet* dataSet, const TArrayOfString& campi, const TArrayOfString& captions,
                              const TArrayOfInteger& widths, const QString& captionPrefix,
                              const QString& keyField, const QString& keyValue, int idRes,
                              const QString& emptyMessage, const QString& groupField, bool showExcel,
                              const QString& header, const QString& subHeader) {
    // Returns null without a word for a missing or closed dataset, and after a message for an
    // empty one. Otherwise the form is handed over unopened and the caller has to delete it; the
    // active window as parent does not relieve a caller that is done with it sooner.
    if (!dataSet || !dataSet->Active()) return nullptr;
    if (dataSet->IsEmpty()) {
        ViewMessaggio({emptyMessage.isEmpty() ? QStringLiteral("Tabella vuota") : emptyMessage}, QString(),
                      tmInformazione);
        return nullptr;
    }
    TDBGridForm* form = nullptr;
    try {
        form = new TDBGridForm(QApplication::activeWindow());
        form->Costruisci(dataSet, campi, captions, widths, captionPrefix, idRes, groupField, showExcel,
                         header, subHeader);
        // Needs the model and the filter from Costruisci. Its result is ignored: with no key, or
        // one not found, the first row stays current.
        form->LocateValue(keyField, keyValue);
        form->AggiornaConteggio();
        return form;
    } catch (...) {
        // The pointer is still null when the constructor itself threw, and deleting null does
        // nothing. A failure in the later steps removes the half-built window.
        delete form;
        SegnalaEccezione(QStringLiteral("CreateDBGridForm"));
        return nullptr;
    }
}

bool ViewDBGridForm(TDataSet* dataSet, const TArrayOfString& campi, const TArrayOfString& captions,
                    const TArrayOfInteger& widths, const QString& captionPrefix, const QString& keyField,
                    const QString& keyValue, int idRes, const QString& emptyMessage,
                    const QString& groupField, bool showExcel, const QString& header,
                    const QString& subHeader) {
    // Owns the window, which is destroyed on return. The dataset stays with the caller and, when
    // true is returned, stands on the chosen row.
    std::unique_ptr<TDBGridForm> form;
    try {
        form.reset(CreateDBGridForm(dataSet, campi, captions, widths, captionPrefix, keyField, keyValue,
                                    idRes, emptyMessage, groupField, showExcel, header, subHeader));
        if (!form) return false;
        return form->exec() == QDialog::Accepted;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ViewDBGridForm"));
        return false;
    }
}

bool ViewDBGridForm(TDataSet* dataSet, const TArrayOfString& campi, const TArrayOfString& captions,
                    const QString& captionPrefix, const QString& keyField, const QString& keyValue, int idRes,
                    const QString& emptyMessage, const QString& groupField, bool showExcel,
                    const QString& header, const QString& subHeader) {
    // The empty width list leaves each field at the default that Costruisci gives it.
    return ViewDBGridForm(dataSet, campi, captions, {}, captionPrefix, keyField, keyValue, idRes,
                          emptyMessage, groupField, showExcel, header, subHeader);
}

namespace {

// Common body of the calls that take SQL: it runs the query, shows the window, reads the result
// and closes both. Whether the registry can be extended is decided before the window is created,
// as the search by the name DBGridForm would otherwise find this very window.
bool MostraSelect(const QString& sql, const QVariantList* valori, const TArrayOfString& campi,
                  const TArrayOfString& captions, const TArrayOfInteger& widths, const QString& captionPrefix,
                  const QString& keyField, const QString& keyValue, int idRes, const QString& campoRisultato,
                  QVariant& risultato, const QString& emptyMessage, const QString& groupField, bool showExcel,
                  const QString& header, const QString& subHeader) {
    // The registry can be extended from the outermost list only.
    const bool nuova = idRes == 0 && ApriAnagraficaUnicaHook && !TrovaForm(QStringLiteral("DBGridForm"));
    // Cleared first, so after a cancel, an empty query or a missing field the caller finds a null
    // value and not an older one.
    risultato = QVariant();
    TUniQuery* q = nullptr;
    std::unique_ptr<TDBGridForm> form;
    bool ok = false;
    try {
        // A null pointer, not an empty list, selects the form of the query without values.
        q = valori ? EseguiQuery(sql, *valori, false, QString(), true)
                   : EseguiQuery(sql, false, QString(), true);
        if (q) {
            form.reset(CreateDBGridForm(q, campi, captions, widths, captionPrefix, keyField, keyValue, idRes,
                                        emptyMessage, groupField, showExcel, header, subHeader));
            if (form) {
                // Costruisci hides this group, so the setting has to come after the window has
                // been built.
                form->GruppoAnagrafica->setVisible(nuova);
                if (form->exec() == QDialog::Accepted) {
                    if (nuova && !form->NuovoCodiceFiscale.isEmpty()) risultato = form->NuovoCodiceFiscale;
                    // A newly created code wins. Otherwise the field is read from the query, which
                    // closing the window has just moved to the chosen row.
                    if ((risultato.isNull() || risultato.toString().isEmpty()) && !campoRisultato.isEmpty()) {
                        if (TField* f = q->FindField(campoRisultato)) risultato = f->Value();
                    }
                    ok = true;
                }
            }
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ViewDBGridFormBySQL"));
        ok = false;
    }
    // The window's model works on the query, so the window goes first. Both lines also run after
    // an exception, which the handler above has absorbed.
    form.reset();
    ChiudiQuery(q);
    return ok;
}

} // namespace

bool ViewDBGridFormBySQL(const QString& sql, const TArrayOfString& campi, const TArrayOfString& captions,
                         const TArrayOfInteger& widths, const QString& captionPrefix, const QString& keyField,
                         const QString& keyValue, int idRes, const QString& campoRisultato,
                         QVariant& risultato, const QString& emptyMessage, const QString& groupField,
                         bool showExcel, const QString& header, const QString& subHeader) {
    // The null pointer tells MostraSelect that the SQL carries no values to bind.
    return MostraSelect(sql, nullptr, campi, captions, widths, captionPrefix, keyField, keyValue, idRes,
                        campoRisultato, risultato, emptyMessage, groupField, showExcel, header, subHeader);
}

bool ViewDBGridFormBySQLValori(const QString& sql, const QVariantList& valori, const QString& captionPrefix,
                               const QString& keyField, const QString& keyValue, int idRes,
                               const QString& campoRisultato, QVariant& risultato,
                               const QString& groupField) {
    // The empty field list shows all the columns of the query, and the false hides the export
    // group.
    return MostraSelect(sql, &valori, {}, {}, {}, captionPrefix, keyField, keyValue, idRes, campoRisultato,
                        risultato, QString(), groupField, false, QString(), QString());
}

bool ViewDBGridFormBySQL(const QString& sql, const TArrayOfString& campi, const TArrayOfString& captions,
                         const QString& captionPrefix, const QString& keyField, const QString& keyValue,
                         int idRes, const QString& campoRisultato, QVariant& risultato,
                         const QString& emptyMessage, const QString& groupField, bool showExcel,
                         const QString& header, const QString& subHeader) {
    // Passes an empty width list, so the default width applies to each field.
    return ViewDBGridFormBySQL(sql, campi, captions, {}, captionPrefix, keyField, keyValue, idRes,
                               campoRisultato, risultato, emptyMessage, groupField, showExcel, header,
                               subHeader);
}
