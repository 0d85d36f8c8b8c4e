/*
 * Shows the records of a filing file in three grids, sorted by the type letter in each record's
 * first byte. The file is mapped into memory and not copied: a load stores record indexes per
 * grid, and the text of a cell is cut from the mapped bytes when a view asks for it. The three
 * models share ownership of one mapping, which lasts until the last of them lets go. Colonne is
 * the single source of where a column lies in the record, used for cell text, tooltips and widths.
 * The grids keep their first columns in place by laying a second view over the main one.
 */
#include "filing/stampa/LibDisplayTelematico.h"

#include "filing/stampa/LibComandiTelematico.h"

#include "framework/LibGlobals.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Each slot takes 24 bytes, 8 of code and 16 of value, starting at position 90: 75 slots fill
// positions 90 to 1889.
constexpr int SLOT_PER_RECORD = 75;
constexpr int ALTEZZA_RIGA = 14;
// The label shows where the load is every so many records: repainting it for
// each record would cost more than the load.
constexpr qint64 PASSO_AVANZAMENTO = 1000;
const QString TIPI_DETTAGLIO = QStringLiteral("CDEFGHIM");

// Da counts from 1, as record positions do, and Lunghezza is in bytes. The entries of Testa follow
// one another without gaps, from position 1 to 90.
struct TColonnaTesta {
    const char* Intestazione;
    int Da;
    int Lunghezza;
};
// The head every record B and detail record shares.
const TColonnaTesta Testa[] = {{"[]", 1, 1},
                               {"Dichiarante", 2, 16},
                               {"Progressivo", 18, 8},
                               {"Spazio utente", 26, 3},
                               {"", 29, 25},
                               {"Spazio utente", 54, 20},
                               {"Identificativo produttore", 74, 16},
                               {"Flag conferma", 90, 1}};
// Record B uses the whole head, up to position 90. Detail records stop one entry earlier, at 89,
// because position 90 is where their first code begins.
constexpr int COLONNE_TESTA_B = 8;
constexpr int COLONNE_TESTA_C = 7;

} // namespace

// Opens and maps the file, refusing one whose length is not a whole number of records. On failure
// it returns false and, when errore is given, fills it with the reason. The mapping belongs to
// m_file, so pointers from Record are good only as long as this object keeps it.
bool TFileTelematicoMappato::Apri(const QString& nomeFile, QString* errore) {
    m_file.setFileName(nomeFile);
    if (!m_file.open(QIODevice::ReadOnly)) {
        if (errore) *errore = QStringLiteral("Impossibile aprire il file: ") + nomeFile;
        return false;
    }
    const qint64 dimensione = m_file.size();
    if (dimensione % LUNGHEZZA_RECORD_TELEMATICO != 0) {
        if (errore)
            *errore = QStringLiteral("Il file %1 è lungo %2 byte, che non è un multiplo di %3: non è un file "
                                     "telematico integro.")
                          .arg(QFileInfo(nomeFile).fileName())
                          .arg(dimensione)
                          .arg(LUNGHEZZA_RECORD_TELEMATICO);
        m_file.close();
        return false;
    }
    m_numero = dimensione / LUNGHEZZA_RECORD_TELEMATICO;
    // An empty file is accepted with zero records and left unmapped, since a mapping of zero bytes
    // would fail and be reported as a read error.
    if (m_numero > 0) {
        m_dati = m_file.map(0, dimensione);
        if (!m_dati) {
            if (errore) *errore = QStringLiteral("Impossibile leggere il file: ") + nomeFile;
            m_numero = 0;
            return false;
        }
    }
    return true;
}

// No bounds check: indice must be from 0 to the record count minus one, and Apri must have
// succeeded. The bytes have no terminator, so a reader has to bring its own length.
const char* TFileTelematicoMappato::Record(qint64 indice) const {
    return reinterpret_cast<const char*>(m_dati) + indice * LUNGHEZZA_RECORD_TELEMATICO;
}

// ---------------------------------------------------------------------------

TModelloRecordTelematico::TModelloRecordTelematico(TTipoGriglia tipo, QObject* parent)
    : QAbstractTableModel(parent), m_tipo(tipo) {
}

// Takes the indexes of the records this grid shows, in row order. They must be valid for the file
// given with them, because data passes them to Record unchecked. The reset pair makes attached
// views drop what they knew of the old rows.
void TModelloRecordTelematico::Imposta(std::shared_ptr<const TFileTelematicoMappato> file,
                                       std::vector<qint64> record) {
    beginResetModel();
    m_file = std::move(file);
    m_record = std::move(record);
    endResetModel();
}

// Gives up this model's share of the mapping. ElaboroFileTelematico empties all three models
// before opening the next file, so the old mapping is not held by them during the new load.
void TModelloRecordTelematico::Svuota() {
    beginResetModel();
    m_record.clear();
    m_file.reset();
    endResetModel();
}

int TModelloRecordTelematico::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent gets zero, as Qt's model rules ask.
    return parent.isValid() ? 0 : static_cast<int>(m_record.size());
}

int TModelloRecordTelematico::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    switch (m_tipo) {
    case grRecordB:
        return COLONNE_TESTA_B + (LUNGHEZZA_RECORD_TELEMATICO - 90);
    case grRecordC:
        // Seven head columns, a code and a value for each of the 75 slots, and one last column for
        // the record end: 7 + 150 + 1 = 158.
        return COLONNE_TESTA_C + 2 * SLOT_PER_RECORD + 1;
    case grAltro:
        return LUNGHEZZA_RECORD_TELEMATICO;
    }
    return 0;
}

// Gives the position (from 1) and length of the bytes a column shows. The cases must agree with
// columnCount and Intestazione, which divide the columns in the same way; a change to one layout
// has to be made in all three.
std::pair<int, int> TModelloRecordTelematico::Colonne(int colonna) const {
    switch (m_tipo) {
    case grRecordB:
        if (colonna < COLONNE_TESTA_B) return {Testa[colonna].Da, Testa[colonna].Lunghezza};
        // Past the head each column is a single byte: column 8 is position 91, column 9 is
        // position 92.
        return {colonna - COLONNE_TESTA_B + 91, 1};
    case grRecordC: {
        if (colonna < COLONNE_TESTA_C) return {Testa[colonna].Da, Testa[colonna].Lunghezza};
        // Two columns per slot. Column 10 gives n = (10 - 7) / 2 = 1, so the slot starts at 90 +
        // 24 = 114; the remainder is 1, so it is the value, 16 bytes from 122. Column 157 gives n
        // = 75, past the last slot, and is the record end.
        const int n = (colonna - COLONNE_TESTA_C) / 2;
        if (n >= SLOT_PER_RECORD) return {1898, 3}; // the record end
        const int da = 90 + 24 * n;
        return (colonna - COLONNE_TESTA_C) % 2 == 0 ? std::pair{da, 8} : std::pair{da + 8, 16};
    }
    case grAltro:
        return {colonna + 1, 1};
    }
    return {1, 0};
}

QString TModelloRecordTelematico::Intestazione(int colonna) const {
    switch (m_tipo) {
    case grRecordB:
        if (colonna < COLONNE_TESTA_B) return QString::fromUtf8(Testa[colonna].Intestazione);
        return QString::number(colonna - COLONNE_TESTA_B + 91);
    case grRecordC:
        if (colonna < COLONNE_TESTA_C) return QString::fromUtf8(Testa[colonna].Intestazione);
        if ((colonna - COLONNE_TESTA_C) / 2 >= SLOT_PER_RECORD) return QStringLiteral("Fine");
        return (colonna - COLONNE_TESTA_C) % 2 == 0 ? QStringLiteral("Codice") : QStringLiteral("Valore");
    case grAltro:
        return QString::number(colonna + 1);
    }
    return QString();
}

QVariant TModelloRecordTelematico::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_file || index.row() >= rowCount()) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const auto [da, lunghezza] = Colonne(index.column());
    const char* r = m_file->Record(m_record[static_cast<size_t>(index.row())]);
    // Latin-1 makes one character of each byte, so text stays in step with record positions
    // whatever the bytes are. The 1 taken off turns a position into an offset: "Dichiarante", at
    // position 2, is read from r + 1.
    QString testo = QString::fromLatin1(r + da - 1, lunghezza);
    if (role == Qt::ToolTipRole) return QStringLiteral("Colonne %1-%2").arg(da).arg(da + lunghezza - 1);
    // The record end shows as what it is rather than as an invisible break.
    testo.replace(u'\r', QStringLiteral("\u240D")).replace(u'\n', QStringLiteral("\u240A"));
    return testo;
}

QVariant TModelloRecordTelematico::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return Intestazione(section);
    // Numbers the rows within this grid and not within the file: the third record B shows 3
    // wherever it stands in the file.
    return section + 1;
}

// ---------------------------------------------------------------------------

TGrigliaColonneFisse::TGrigliaColonneFisse(int colonneFisse, QWidget* parent)
    : QTableView(parent), m_colonneFisse(colonneFisse), m_fisse(new QTableView(this)) {
    m_fisse->setFocusPolicy(Qt::NoFocus);
    m_fisse->verticalHeader()->hide();
    m_fisse->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_fisse->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fisse->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fisse->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_fisse->setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    m_fisse->setVerticalScrollMode(ScrollPerPixel);
    viewport()->stackUnder(m_fisse);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int colonna, int, int larghezza) {
        if (colonna < m_colonneFisse) {
            m_fisse->setColumnWidth(colonna, larghezza);
            Allinea();
        }
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int riga, int, int altezza) { m_fisse->setRowHeight(riga, altezza); });
    connect(m_fisse->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_fisse->verticalScrollBar(),
            &QAbstractSlider::setValue);
}

void TGrigliaColonneFisse::setModel(QAbstractItemModel* modello) {
    QTableView::setModel(modello);
    m_fisse->setModel(modello);
    m_fisse->setSelectionModel(selectionModel());
    const auto nascondi = [this] {
        for (int c = 0; c < model()->columnCount(); ++c)
            m_fisse->setColumnHidden(c, c >= m_colonneFisse);
        for (int c = 0; c < m_colonneFisse; ++c)
            m_fisse->setColumnWidth(c, columnWidth(c));
        Allinea();
    };
    // A reloaded file resets the model, and with it the hidden columns.
    connect(modello, &QAbstractItemModel::modelReset, this, nascondi);
    nascondi();
}

int TGrigliaColonneFisse::LarghezzaFisse() const {
    int l = 0;
    for (int c = 0; c < m_colonneFisse; ++c)
        l += columnWidth(c);
    return l;
}

void TGrigliaColonneFisse::Allinea() {
    m_fisse->setFont(font());
    m_fisse->horizontalHeader()->setFont(horizontalHeader()->font());
    m_fisse->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_fisse->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_fisse->verticalHeader()->setMinimumSectionSize(verticalHeader()->minimumSectionSize());
    m_fisse->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    m_fisse->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), LarghezzaFisse(),
                         viewport()->height() + horizontalHeader()->height());
}

void TGrigliaColonneFisse::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    Allinea();
}

QModelIndex TGrigliaColonneFisse::moveCursor(CursorAction azione, Qt::KeyboardModifiers modificatori) {
    const QModelIndex corrente = QTableView::moveCursor(azione, modificatori);
    // A cell that would slide under the fixed columns is scrolled into view beside them.
    if (azione == MoveLeft && corrente.column() >= m_colonneFisse &&
        visualRect(corrente).topLeft().x() < LarghezzaFisse()) {
        const int nuovo =
            horizontalScrollBar()->value() + visualRect(corrente).topLeft().x() - LarghezzaFisse();
        horizontalScrollBar()->setValue(nuovo);
    }
    return corrente;
}

void TGrigliaColonneFisse::scrollTo(const QModelIndex& indice, ScrollHint suggerimento) {
    if (indice.column() >= m_colonneFisse) QTableView::scrollTo(indice, suggerimento);
}

// ---------------------------------------------------------------------------

TDisplayTelematicoForm::TDisplayTelematicoForm(std::function<QString()> sceltaFile, QWidget* parent)
    : QDialog(parent), m_sceltaFile(std::move(sceltaFile)) {
    setObjectName(QStringLiteral("DisplayTelematicoForm"));
    setWindowTitle(PrgConf.AppInfo.Titolo);
    resize(1000, 600);
    auto* v = new QVBoxLayout(this);
    auto* titolo = new QLabel(QStringLiteral("Visualizza File telematico"), this);
    QFont grassetto = titolo->font();
    grassetto.setBold(true);
    grassetto.setPointSizeF(grassetto.pointSizeF() * 1.3);
    titolo->setFont(grassetto);
    v->addWidget(titolo);
    auto* riga = new QHBoxLayout;
    ButtonSeleziona = new QPushButton(QStringLiteral("&Seleziona"), this);
    ButtonSeleziona->setObjectName(QStringLiteral("ButtonSeleziona"));
    LabelInfo = new QLabel(this);
    LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    riga->addWidget(ButtonSeleziona);
    riga->addWidget(LabelInfo, 1);
    v->addLayout(riga);

    Pagine = new QTabWidget(this);
    Pagine->setObjectName(QStringLiteral("Pagine"));
    ModelloB = new TModelloRecordTelematico(TModelloRecordTelematico::grRecordB, this);
    ModelloC = new TModelloRecordTelematico(TModelloRecordTelematico::grRecordC, this);
    ModelloAltro = new TModelloRecordTelematico(TModelloRecordTelematico::grAltro, this);
    RecordTipoB = Griglia(ModelloB, QStringLiteral("RecordTipoB"), 2);
    Record_C = Griglia(ModelloC, QStringLiteral("Record_C"), 2);
    Record_z = Griglia(ModelloAltro, QStringLiteral("Record_z"), 1);
    Pagine->addTab(RecordTipoB, QStringLiteral("Record B"));
    Pagine->addTab(Record_C, QStringLiteral("Record C-D-E-F-G-H-I-M"));
    Pagine->addTab(Record_z, QStringLiteral("Altro"));
    v->addWidget(Pagine, 1);

    connect(ButtonSeleziona, &QPushButton::clicked, this, [this] { ButtonSelezionaClick(); });
    if (!m_sceltaFile)
        m_sceltaFile = [] {
            return SelezionaFileDaAprire(PrgConf.Dirs.Telematici,
                                         QStringLiteral("Seleziona file telematico..."),
                                         QStringLiteral("File telematico (*.*)|*.*"), QString());
        };
}

QTableView* TDisplayTelematicoForm::Griglia(TModelloRecordTelematico* modello, const QString& nome,
                                            int colonneFisse) {
    auto* g = new TGrigliaColonneFisse(colonneFisse, this);
    g->setObjectName(nome);
    g->setModel(modello);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(8);
    g->setFont(f);
    g->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    g->verticalHeader()->setDefaultSectionSize(ALTEZZA_RIGA);
    g->verticalHeader()->setMinimumSectionSize(ALTEZZA_RIGA);
    g->setWordWrap(false);
    // Each column as wide as its heading in "X" characters, plus 10 pixels
    // ("Valore" columns plus 120, room for their 16 characters).
    const QFontMetrics m(f);
    const int x = m.horizontalAdvance(u'X');
    QHeaderView* h = g->horizontalHeader();
    h->setFont(f);
    h->setMinimumSectionSize(1);
    h->setSectionResizeMode(QHeaderView::Interactive);
    for (int c = 0; c < modello->columnCount(); ++c) {
        const QString testa = modello->Intestazione(c);
        int larghezza = x * static_cast<int>(testa.size()) + 10;
        if (testa == QStringLiteral("Valore")) larghezza += 120;
        if (modello->Colonne(c).second > testa.size())
            larghezza = std::max(larghezza, x * modello->Colonne(c).second + 10);
        h->resizeSection(c, larghezza);
    }
    return g;
}

void TDisplayTelematicoForm::ButtonSelezionaClick() {
    NomeComodo.clear();
    const QString scelto = m_sceltaFile ? m_sceltaFile() : QString();
    if (scelto.isEmpty()) return;
    NomeComodo = scelto;
    ElaboroFileTelematico();
}

bool TDisplayTelematicoForm::ElaboroFileTelematico() {
    LabelInfo->clear();
    for (TModelloRecordTelematico* m : {ModelloB, ModelloC, ModelloAltro})
        m->Svuota();
    auto file = std::make_shared<TFileTelematicoMappato>();
    QString errore;
    if (!file->Apri(NomeComodo, &errore)) {
        const QFileInfo info(NomeComodo);
        QStringList righe{errore};
        if (info.isFile() && info.size() % LUNGHEZZA_RECORD_TELEMATICO != 0)
            righe.prepend(QStringLiteral("Lunghezza record non conforme alle specifiche Ministeriali"));
        ViewMessaggio(righe, QString(), tmInformazione);
        return false;
    }
    const qint64 n = file->NumeroRecord();
    std::vector<qint64> b, c, altro;
    for (qint64 i = 0; i < n; ++i) {
        if (i % PASSO_AVANZAMENTO == 0) {
            LabelInfo->setText(QStringLiteral("Elaboro record: %1 di: %2").arg(i + 1).arg(n));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        const char tipo = file->Record(i)[0];
        if (tipo == 'B')
            b.push_back(i);
        else if (tipo != '\0' && TIPI_DETTAGLIO.contains(QChar::fromLatin1(tipo)))
            c.push_back(i);
        else
            altro.push_back(i);
    }
    std::shared_ptr<const TFileTelematicoMappato> condiviso = file;
    ModelloB->Imposta(condiviso, std::move(b));
    ModelloC->Imposta(condiviso, std::move(c));
    ModelloAltro->Imposta(condiviso, std::move(altro));
    LabelInfo->setText(QStringLiteral("la fornitura è composta da: ") + QString::number(n) +
                       QStringLiteral(" record"));
    return true;
}

void ApriDisplayTelematico() {
    TDisplayTelematicoForm form(nullptr, QApplication::activeWindow());
    form.exec();
}
