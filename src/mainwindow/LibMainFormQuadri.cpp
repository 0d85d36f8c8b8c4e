// The tree of the return's quadri with their compile states, the opening of
// a quadro from it and the verified flag of the current return.

#include "mainwindow/LibMainForm.h"

#include "mainwindow/LibMainFormAiuti.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSistema.h"
#include "database/LibStatoCompilazione.h"
#include "database/LibTraceLog.h"
#include "framework/LibAmbiente.h"
#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "taxpayers/LibContenutoRegistro.h"
#include "widgets/LibDBGridForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

using AiutiMainForm::Etichetta;
using AiutiMainForm::ImpostaVisibile;

// Images of the framework's 16-pixel list.
constexpr int IMG_VUOTO = 86;
constexpr int IMG_COMPILATO = 88;
constexpr int IMG_DA_RICALCOLARE = 89;
constexpr int IMG_DA_RIVEDERE = 90;
constexpr int IMG_VERIFICATA = 149;
constexpr int IMG_NON_VERIFICATA = 150;
constexpr int IMG_ANNO_PRECEDENTE = 222;
constexpr int IMG_LISTA_ELEMENTI = 272;
constexpr int COLONNA_TABELLA = 2; // the button of the focused quadro's element list

// A quadro with id 5 and code 12 holds 5 * 65536 + 12 = 327692. Groups hold 0, so a code of 0 is
// how the methods below tell a group from a quadro that can be opened.
constexpr int RUOLO_DATI = Qt::UserRole;         // table id << 16 | quadro code
// Kept beside the icon because an icon cannot be asked which image it shows: AggiornaInfoSQ reads
// this number back to learn whether a group is still marked empty.
constexpr int RUOLO_IMMAGINE = Qt::UserRole + 1; // image index of the state
// Highest suffix tried for the Name, Descr, Value and IdRes keys of a section; an entry numbered
// 51 or above is not read.
constexpr int MAX_QUADRI_SEZIONE = 50;

const QString TestoVuoti = QStringLiteral("Non compilati");
const QString TestoCompilati = QStringLiteral("Compilati");
const QString TestoDaRivedere = QStringLiteral("Da rivedere");
const QString TestoDaRicalcolare = QStringLiteral("Da ricalcolare");
const QString TestoAnnoPrecedente = QStringLiteral("Anno precedente");

// The state images: the framework's list when it holds them, otherwise a
// drawn mark of the state's colour, so that the tree reads the same.
QIcon Icona(int indice) {
    // The list is asked on each call and its images are not put in the cache below, so a list
    // filled later replaces the drawn marks the next time an image is set. The cast to size_t
    // makes a negative index huge, and the bound rejects it.
    if (const TContenitore* c = GetContenitore())
        if (size_t(indice) < c->ImageList16.size() && !c->ImageList16[size_t(indice)].isNull())
            return c->ImageList16[size_t(indice)];
    // Each mark is drawn once per index and then shared, since a refresh of the tree asks for the
    // same few images for every row.
    static QHash<int, QIcon> disegnate;
    const auto it = disegnate.constFind(indice);
    if (it != disegnate.cend()) return *it;
    QColor colore(150, 150, 150);
    // False leaves the disc white inside with a coloured rim, which sets the empty and not
    // verified marks apart from the filled ones even without telling the colours.
    bool pieno = true;
    switch (indice) {
    case IMG_VUOTO:
        pieno = false;
        break;
    case IMG_COMPILATO:
        colore = QColor(46, 160, 67);
        break;
    case IMG_DA_RICALCOLARE:
        colore = QColor(211, 47, 47);
        break;
    case IMG_DA_RIVEDERE:
        colore = QColor(245, 160, 0);
        break;
    case IMG_ANNO_PRECEDENTE:
        colore = QColor(30, 110, 200);
        break;
    case IMG_VERIFICATA:
        colore = QColor(46, 160, 67);
        break;
    case IMG_NON_VERIFICATA:
        colore = QColor(211, 47, 47);
        pieno = false;
        break;
    // An index with no colour of its own gets the filled grey disc.
    default:
        break;
    }
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(colore.darker(130), 1.5));
    g.setBrush(pieno ? QBrush(colore) : QBrush(Qt::white));
    // The disc spans 2.5 to 13.5 and the 1.5 wide pen adds 0.75 on each side, so the rim stays
    // within 1.75 and 14.25 and is not cut by the 16-pixel square.
    g.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    // The painter must let go of the pixmap before the icon takes its copy.
    g.end();
    const QIcon icona(p);
    disegnate.insert(indice, icona);
    return icona;
}

// Number and icon are set together here and nowhere else, so the number read back through
// RUOLO_IMMAGINE agrees with what the row shows.
void ImpostaImmagine(QTreeWidgetItem* nodo, int indice) {
    nodo->setData(0, RUOLO_IMMAGINE, indice);
    nodo->setIcon(0, Icona(indice));
}

// A null node reads as 0, the same as a group, so callers can treat both as nothing to open.
int DatiNodo(const QTreeWidgetItem* nodo) {
    return nodo ? nodo->data(0, RUOLO_DATI).toInt() : 0;
}
int IdResNodo(const QTreeWidgetItem* nodo) {
    // The shift is done unsigned: an id from 0x8000 up makes the stored int negative, and a signed
    // shift would fill the top bits with ones. Id 0x9000 comes back as 0x9000, not as a negative
    // number.
    return int(uint32_t(DatiNodo(nodo)) >> 16);
}
int CodiceNodo(const QTreeWidgetItem* nodo) {
    return DatiNodo(nodo) & 0xFFFF;
}

// The letter of a table id (counting from 1) in a state string; "V" past its end.
QChar Lettera(const QString& stato, int idRes) {
    // With the string "VCR" id 2 gives C and id 3 gives R, while id 4 and id 0 both give V, so a
    // short or empty string needs no check by the caller.
    return idRes >= 1 && idRes <= stato.size() ? stato.at(idRes - 1) : QChar(u'V');
}

// A thin line under every row. Drawn over the platform's own painting of the
// row rather than through a style sheet: an item style sheet takes over the
// selected row's painting and leaves its text, in the selection's text
// colour, on the plain background, where it cannot be read.
class TDelegatoRigaAlbero : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        // The view goes on painting other cells with the same painter, so the pen is put back
        // afterwards. The delegate paints cell by cell, and the lines of neighbouring cells join
        // into one under the row.
        painter->save();
        painter->setPen(QColor(225, 225, 225));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The widgets

void TMainForm::CreaColonnaModelli(QWidget* parent) {
    auto* modelli = new QGroupBox(QStringLiteral("Lista modelli"), parent);
    modelli->setObjectName(QStringLiteral("GroupListaModelli"));
    auto* m = new QVBoxLayout(modelli);
    TreeListaModelli = new QTreeWidget(modelli);
    TreeListaModelli->setObjectName(QStringLiteral("TreeListaModelli"));
    TreeListaModelli->setColumnCount(3);
    TreeListaModelli->setHeaderLabels({QStringLiteral("Descrizione"), QStringLiteral("Elementi"), QString()});
    TreeListaModelli->header()->setStretchLastSection(false);
    TreeListaModelli->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Set before the widths, because a section cannot be made narrower than this minimum and the
    // button column is exactly 24 wide.
    TreeListaModelli->header()->setMinimumSectionSize(24);
    TreeListaModelli->setColumnWidth(0, 270);
    TreeListaModelli->setColumnWidth(1, 55);
    TreeListaModelli->setColumnWidth(COLONNA_TABELLA, 24);
    TreeListaModelli->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    // The rows stay in the order of the tree file.
    TreeListaModelli->setSortingEnabled(false);
    TreeListaModelli->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The double click is taken by ApriNodo below. On a group ApriNodo does nothing, so a group
    // opens and closes by its arrow, by Enter or by the expand command.
    TreeListaModelli->setExpandsOnDoubleClick(false);
    TreeListaModelli->setAllColumnsShowFocus(true);
    TreeListaModelli->setUniformRowHeights(true);
    // The view does not take ownership of a delegate, so the tree is given as its parent to have
    // it deleted with the tree.
    TreeListaModelli->setItemDelegate(new TDelegatoRigaAlbero(TreeListaModelli));
    // The form gets the tree's events before the tree itself does.
    TreeListaModelli->installEventFilter(this);
    connect(TreeListaModelli, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* nodo) { ApriNodo(nodo); });
    // The current row can also become none, for instance when the tree is cleared; the handler
    // then receives null and just removes the button.
    connect(TreeListaModelli, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* nodo) { MostraBottoneElementi(nodo); });
    m->addWidget(TreeListaModelli, 1);

    // The legend, in the order the states are read.
    auto* legenda = new QHBoxLayout;
    // The first member is the address of the form's own label field, so the loop below both
    // creates the label and stores it in that field.
    const std::pair<QLabel**, std::pair<const char*, int>> voci[] = {
        {&LayoutLabelVuoti, {"LayoutLabelVuoti", IMG_VUOTO}},
        {&LayoutLabelCompilati, {"LayoutLabelCompilati", IMG_COMPILATO}},
        {&LayoutLabelDaRivedere, {"LayoutLabelDaRivedere", IMG_DA_RIVEDERE}},
        {&LayoutLabelDaRicalcolare, {"LayoutLabelDaRicalcolare", IMG_DA_RICALCOLARE}},
        {&LayoutLabelAnnoPrecedente, {"LayoutLabelAnnoPrecedente", IMG_ANNO_PRECEDENTE}},
    };
    for (const auto& [etichetta, dati] : voci) {
        const QString nome = QString::fromLatin1(dati.first);
        auto* icona = Etichetta(nome + QStringLiteral("Icona"), QString(), modelli);
        icona->setPixmap(Icona(dati.second).pixmap(16, 16));
        *etichetta = Etichetta(nome, QString(), modelli);
        // The pair is remembered so that IconaLegenda can find the icon of a label, and the two
        // are shown and hidden together.
        m_iconeLegenda.emplace_back(*etichetta, icona);
        legenda->addWidget(icona);
        legenda->addWidget(*etichetta);
        legenda->addSpacing(10);
    }
    legenda->addStretch(1);
    m->addLayout(legenda);

    auto* comandi = new QHBoxLayout;
    ButtonEspandiLista = new QPushButton(QStringLiteral("Comprimi lista"), modelli);
    ButtonEspandiLista->setObjectName(QStringLiteral("ButtonEspandiLista"));
    ButtonEspandiLista->setToolTip(QStringLiteral("Espandi / comprimi lista modelli"));
    ButtonEspandiLista->setFocusPolicy(Qt::TabFocus);
    // The buttons send command codes instead of acting themselves; ComandoStatoQuadri is where
    // these codes are carried out.
    connect(ButtonEspandiLista, &QPushButton::clicked, this,
            [this] { BarManagerMainFormClickItem(CMD_ESPANDI_LISTA, 0); });
    auto* aggiorna = new QPushButton(QStringLiteral("Aggiornamento stati "), modelli);
    // ComandoStatoQuadri finds this button by its object name to disable it while the command
    // runs, so the two strings must stay equal. The same holds for ButtonRimuoviDaRivedere.
    aggiorna->setObjectName(QStringLiteral("ButtonAggiornaStati"));
    aggiorna->setToolTip(QStringLiteral("Aggiorna gli stati di compilazione di tutti i modelli"));
    aggiorna->setFocusPolicy(Qt::TabFocus);
    connect(aggiorna, &QPushButton::clicked, this,
            [this] { BarManagerMainFormClickItem(CMD_AGGIORNA_STATI, 0); });
    auto* rimuovi = new QPushButton(QStringLiteral("Rimuovi flag da rivedere "), modelli);
    rimuovi->setObjectName(QStringLiteral("ButtonRimuoviDaRivedere"));
    rimuovi->setToolTip(QStringLiteral("Rimuove il flag da rivedere da tutti i modelli"));
    rimuovi->setFocusPolicy(Qt::TabFocus);
    connect(rimuovi, &QPushButton::clicked, this,
            [this] { BarManagerMainFormClickItem(CMD_RIMUOVI_DA_RIVEDERE, 0); });
    comandi->addWidget(ButtonEspandiLista);
    comandi->addWidget(aggiorna);
    comandi->addWidget(rimuovi);
    comandi->addStretch(1);
    m->addLayout(comandi);

    // The verified flag of the return.
    auto* verificata = new QWidget(modelli);
    verificata->setObjectName(QStringLiteral("PanelVerificata"));
    // The field must be set before MostraStatoVerificata is called below, as that method shows or
    // hides the panel through it.
    PanelVerificata = verificata;
    auto* v = new QHBoxLayout(verificata);
    v->setContentsMargins(0, 0, 0, 0);
    CheckBoxVerificata = new QCheckBox(QStringLiteral("Dichiarazione verificata"), verificata);
    CheckBoxVerificata->setObjectName(QStringLiteral("CheckBoxVerificata"));
    // The clicked signal comes from the user's action and not from setChecked, so showing a stored
    // flag in the box does not start a change of it.
    connect(CheckBoxVerificata, &QCheckBox::clicked, this, [this] { CambioVerificata(); });
    LabelVerificata = Etichetta(QStringLiteral("LabelVerificata"), QString(), verificata);
    LabelVerificataDa = Etichetta(QStringLiteral("LabelVerificataDa"), QString(), verificata);
    v->addWidget(CheckBoxVerificata);
    v->addSpacing(12);
    v->addWidget(LabelVerificata);
    v->addWidget(LabelVerificataDa);
    v->addStretch(1);
    m->addWidget(verificata);
    MostraStatoVerificata(false, QString(), QString());

    // The parent must already have a box layout: the cast is not checked at run time.
    static_cast<QBoxLayout*>(parent->layout())->addWidget(modelli, 1);
    // The legend labels were created without text and get it here.
    AzzeraLegenda();
}

// ---------------------------------------------------------------------------
// Building and drawing the tree

void TMainForm::CreaAlberoQuadri() {
    const QString nomeFile = PrgConf.NomeFileSQ;
    // Without a file name or an open database there is nothing to read, and the tree is left
    // alone.
    if (nomeFile.isEmpty() || !EsisteUniDB()) return;
    try {
        // One read of the stored file, which also says whether it is there.
        QByteArray testo;
        if (!FileTabellaToBytes(nomeFile, testo)) {
            ViewMessaggio({QStringLiteral("File non trovato: ") + nomeFile}, QString(), tmInformazione);
            return;
        }
        TMemIniFile ini;
        ini.SetBytes(testo);
        // The old tree is dropped only after the new file has been read, so a missing file, which
        // returns above, keeps the old rows on screen.
        TreeListaModelli->clear();
        QList<QTreeWidgetItem*> gruppi;
        QFont grassetto = TreeListaModelli->font();
        grassetto.setBold(true);
        for (const QString& sezione : ini.ReadSections()) {
            auto* gruppo = new QTreeWidgetItem(QStringList{sezione});
            // Zero marks the row as a group: it has neither table nor quadro code and cannot be
            // opened.
            gruppo->setData(0, RUOLO_DATI, 0);
            gruppo->setFont(0, grassetto);
            ImpostaImmagine(gruppo, IMG_VUOTO);
            for (int n = 1; n <= MAX_QUADRI_SEZIONE; ++n) {
                const QString nome = ini.ReadString(sezione, QStringLiteral("Name%1").arg(n), QString());
                // A gap in the numbering is skipped and does not end the section: with Name1 and
                // Name3 both are added.
                if (nome.isEmpty()) continue;
                const QString descr = ini.ReadString(sezione, QStringLiteral("Descr%1").arg(n), QString());
                const int valore = ini.ReadInteger(sezione, QStringLiteral("Value%1").arg(n), 0);
                const int idRes = ini.ReadInteger(sezione, QStringLiteral("IdRes%1").arg(n), 0);
                auto* quadro = new QTreeWidgetItem(gruppo, QStringList{nome + QStringLiteral(" - ") + descr});
                // The code is masked to 16 bits so that an out of range or negative value cannot
                // spill into the id above it: 70000 would be kept as 4464. IdResNodo and
                // CodiceNodo undo this packing.
                quadro->setData(0, RUOLO_DATI, int((uint32_t(idRes) << 16) | (uint32_t(valore) & 0xFFFF)));
                quadro->setTextAlignment(1, Qt::AlignCenter);
                ImpostaImmagine(quadro, IMG_VUOTO);
            }
            gruppi << gruppo;
        }
        TreeListaModelli->addTopLevelItems(gruppi);
        // Expanding works only on an item that already belongs to a tree, so it follows the
        // insertion.
        if (!gruppi.isEmpty()) gruppi.front()->setExpanded(true);
    } catch (...) {
        // A broken tree file leaves the tree as it was.
    }
}

// Puts the whole legend back to visible texts without counts. AggiornaInfoSQ starts from this
// state and then hides the entries whose count is zero.
void TMainForm::AzzeraLegenda() {
    const std::pair<QLabel*, QString> voci[] = {
        {LayoutLabelVuoti, TestoVuoti},
        {LayoutLabelCompilati, TestoCompilati},
        {LayoutLabelDaRivedere, TestoDaRivedere},
        {LayoutLabelDaRicalcolare, TestoDaRicalcolare},
        {LayoutLabelAnnoPrecedente, TestoAnnoPrecedente},
    };
    for (const auto& [etichetta, testo] : voci) {
        etichetta->setText(testo);
        ImpostaVisibile(etichetta, true);
        if (QLabel* icona = IconaLegenda(etichetta)) ImpostaVisibile(icona, true);
    }
}

QLabel* TMainForm::IconaLegenda(const QLabel* etichetta) const {
    for (const auto& [voce, icona] : m_iconeLegenda)
        if (voce == etichetta) return icona;
    // A label that is not part of the legend has no icon; callers test for null.
    return nullptr;
}

// Redraws the tree for the current return. It counts the rows of each table, reads two strings
// holding one letter per table id (compile state and relations between quadri), turns the letters
// into images and counts, and ends with the legend and the heading. With no current return the
// strings are taken as all V, so the quadri show as empty and without numbers.
void TMainForm::AggiornaInfoSQ() {
    try {
        const QString codice = PrgConf.CurrDich.CodFiscEsteso;
        // Step 1: the rows of every quadro in one statement, the code bound.
        QHash<int, qlonglong> righe;
        if (!codice.isEmpty()) {
            QStringList pezzi;
            QVariantList valori;
            std::vector<int> ids;
            QSet<int> visti;
            for (int g = 0; g < TreeListaModelli->topLevelItemCount(); ++g) {
                QTreeWidgetItem* gruppo = TreeListaModelli->topLevelItem(g);
                for (int q = 0; q < gruppo->childCount(); ++q) {
                    const int idRes = IdResNodo(gruppo->child(q));
                    // The same table id may stand under more than one node. It is counted once,
                    // and the nodes sharing it later read the same entry of righe. Id 0 means no
                    // table.
                    if (idRes == 0 || visti.contains(idRes)) continue;
                    visti.insert(idRes);
                    const QString tabella = GetNomeTabellaRes(idRes, 0);
                    if (tabella.isEmpty()) continue;
                    // A table name cannot be a bound value, so it is joined into the text, while
                    // the code is bound once per subquery. Ids 3 and 7 give one select with two
                    // counts, named id3 and id7, and two bound values.
                    pezzi << QStringLiteral("(select count(*) from ") + tabella +
                                 QStringLiteral(" where key1 = ?) as id") + QString::number(idRes);
                    valori << codice;
                    // The three lists grow together, so column i of the single result row belongs
                    // to ids[i]. A step added between them that skips one list would give counts
                    // to the wrong quadro.
                    ids.push_back(idRes);
                }
            }
            if (!pezzi.isEmpty()) {
                const QList<QVariantList> r =
                    SelezionaRighe(QStringLiteral("select ") + pezzi.join(u','), valori);
                if (!r.isEmpty())
                    for (size_t i = 0; i < ids.size(); ++i)
                        righe.insert(ids[i], r.front().value(int(i)).toLongLong());
            }
        }
        // Step 2.
        QString stato = codice.isEmpty() ? QString() : ReadStatusSQ(codice);
        QString relazioni = codice.isEmpty() ? QString() : ReadRelazioniQuadri(codice);
        // V has no case of its own in the switch below and falls to the default, the empty state.
        if (stato.isEmpty()) stato = QString(LUNGHEZZA_STATO_QUADRI, u'V');
        if (relazioni.isEmpty()) relazioni = QString(LUNGHEZZA_STATO_QUADRI, u'V');
        // Step 3.
        AzzeraLegenda();
        // Step 4 and 5.
        int vuoti = 0, compilati = 0, daRivedere = 0, daRicalcolare = 0, annoPrecedente = 0;
        for (int g = 0; g < TreeListaModelli->topLevelItemCount(); ++g) {
            QTreeWidgetItem* gruppo = TreeListaModelli->topLevelItem(g);
            // The group starts as empty on each refresh and is raised by its quadri below; without
            // this a group would keep the mark of the return shown before.
            ImpostaImmagine(gruppo, IMG_VUOTO);
            for (int q = 0; q < gruppo->childCount(); ++q) {
                QTreeWidgetItem* nodo = gruppo->child(q);
                const int idRes = IdResNodo(nodo);
                // A node without a table has no letter: it keeps its image and is not counted.
                if (idRes == 0) continue;
                switch (Lettera(stato, idRes).unicode()) {
                case u'C':
                    ImpostaImmagine(nodo, IMG_COMPILATO);
                    // A compiled quadro marks its group only while the group is still empty, so it
                    // does not cover a warning from an earlier sibling. Letters C, R, C leave the
                    // group on the "Da rivedere" image.
                    if (gruppo->data(0, RUOLO_IMMAGINE).toInt() == IMG_VUOTO)
                        ImpostaImmagine(gruppo, IMG_COMPILATO);
                    ++compilati;
                    break;
                case u'O':
                    // A quadro in this state does not change its group's image: a group holding
                    // nothing but O and V letters stays empty.
                    ImpostaImmagine(nodo, IMG_ANNO_PRECEDENTE);
                    ++annoPrecedente;
                    break;
                case u'R':
                    ImpostaImmagine(nodo, IMG_DA_RIVEDERE);
                    // Set without looking at the image already there. When a group has both quadri
                    // to review and quadri to recalculate, the last one in tree order decides its
                    // image.
                    ImpostaImmagine(gruppo, IMG_DA_RIVEDERE);
                    ++daRivedere;
                    break;
                default:
                    ImpostaImmagine(nodo, IMG_VUOTO);
                    ++vuoti;
                    break;
                }
                // The relations string is looked at after the state, so its image replaces the one
                // just set. The quadro is counted twice: one with state C and relation R adds to
                // both compilati and daRicalcolare, and the legend counts may add up to more than
                // the number of quadri.
                if (Lettera(relazioni, idRes) == u'R') {
                    ImpostaImmagine(nodo, IMG_DA_RICALCOLARE);
                    ImpostaImmagine(gruppo, IMG_DA_RICALCOLARE);
                    ++daRicalcolare;
                }
                const qlonglong n = righe.value(idRes, 0);
                // Zero rows, or a table that could not be counted, show as blank rather than as 0.
                nodo->setText(1, n > 0 ? QString::number(n) : QString());
            }
        }
        // Step 6.
        const auto legenda = [this](QLabel* etichetta, const QString& testo, int n, bool conNumero) {
            // Three compiled quadri read "Compilati(3)". The entry for empty quadri keeps its
            // plain text, and an entry with count zero disappears with its icon.
            if (conNumero) etichetta->setText(testo + u'(' + QString::number(n) + u')');
            ImpostaVisibile(etichetta, n > 0);
            if (QLabel* icona = IconaLegenda(etichetta)) ImpostaVisibile(icona, n > 0);
        };
        legenda(LayoutLabelVuoti, TestoVuoti, vuoti, false);
        legenda(LayoutLabelCompilati, TestoCompilati, compilati, true);
        legenda(LayoutLabelDaRivedere, TestoDaRivedere, daRivedere, true);
        legenda(LayoutLabelDaRicalcolare, TestoDaRicalcolare, daRicalcolare, true);
        legenda(LayoutLabelAnnoPrecedente, TestoAnnoPrecedente, annoPrecedente, true);
        // Step 7.
        AggiornaIntestazione();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("AggiornaInfoSQ"));
    }
}

// ---------------------------------------------------------------------------
// Opening quadri

bool TMainForm::TastoAlbero(QKeyEvent* k) {
    // Enter on the numeric keypad carries the keypad modifier, so it is let through; with Ctrl,
    // Shift or Alt the key is not handled here. The return value tells whether the key was used
    // up.
    if (k->modifiers() != Qt::NoModifier && k->modifiers() != Qt::KeypadModifier) return false;
    if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
    QTreeWidgetItem* nodo = TreeListaModelli->currentItem();
    if (!nodo) return true;
    // Enter opens a quadro, and expands a closed group. On a group already open it does nothing,
    // but the key still counts as handled.
    if (CodiceNodo(nodo) != 0)
        ApriNodo(nodo);
    else if (nodo->childCount() > 0 && !nodo->isExpanded())
        nodo->setExpanded(true);
    return true;
}

void TMainForm::ApriNodo(QTreeWidgetItem* nodo) {
    if (!nodo || DatiNodo(nodo) == 0 || CodiceNodo(nodo) == 0) return;
    ApriMaskForm(CodiceNodo(nodo), IdResNodo(nodo), false, true, QString());
}

void TMainForm::MostraBottoneElementi(QTreeWidgetItem* nodo) {
    // One button, on the focused quadro's row: the row it stood on loses it.
    if (m_indiceBottoneElementi.isValid()) {
        // The view deletes it later (it may be the sender of the click that
        // got here): meanwhile it is nothing the user can see or reach.
        if (QWidget* vecchio = TreeListaModelli->indexWidget(m_indiceBottoneElementi)) {
            vecchio->hide();
            // With the name cleared, a search for ButtonListaElementi finds the new button and not
            // the one waiting to be deleted.
            vecchio->setObjectName(QString());
        }
        TreeListaModelli->setIndexWidget(m_indiceBottoneElementi, nullptr);
    }
    m_indiceBottoneElementi = QPersistentModelIndex();
    if (!nodo || CodiceNodo(nodo) == 0) return;
    // No parent is given because setIndexWidget below hands the button over to the view.
    auto* bottone = new QToolButton;
    bottone->setObjectName(QStringLiteral("ButtonListaElementi"));
    bottone->setToolTip(QStringLiteral("Lista elementi"));
    bottone->setAutoRaise(true);
    // A click on the button leaves the keyboard focus where it was, on the tree if the user was
    // moving through it.
    bottone->setFocusPolicy(Qt::NoFocus);
    const TContenitore* c = GetContenitore();
    if (c && size_t(IMG_LISTA_ELEMENTI) < c->ImageList16.size() &&
        !c->ImageList16[size_t(IMG_LISTA_ELEMENTI)].isNull())
        bottone->setIcon(c->ImageList16[size_t(IMG_LISTA_ELEMENTI)]);
    else
        bottone->setText(QStringLiteral("..."));
    // The node is looked up at the click rather than captured, since a captured pointer could
    // outlive its item. The button stands on the current row, so the two are the same.
    connect(bottone, &QToolButton::clicked, this,
            [this] { ApriMaskFormByNodeElementi(TreeListaModelli->currentItem()); });
    m_indiceBottoneElementi = TreeListaModelli->indexFromItem(nodo, COLONNA_TABELLA);
    TreeListaModelli->setIndexWidget(m_indiceBottoneElementi, bottone);
}

// Shows the rows of the quadro's table in a list and opens the quadro once one is chosen. The
// table's own resource gives the columns, the sort order and the grouping field; for a table with
// elements the choice also sets the current element.
void TMainForm::ApriMaskFormByNodeElementi(QTreeWidgetItem* nodo) {
    if (!nodo || CodiceNodo(nodo) == 0) return;
    const int valore = CodiceNodo(nodo);
    const int idRes = IdResNodo(nodo);
    try {
        const QString tabella = GetNomeTabellaRes(idRes, 0);
        if (tabella.isEmpty()) return;
        // The code comes from the box as it is written now; ApriMaskForm validates the taxpayer
        // later, once a row has been chosen.
        const QString codice = ConvDenomToCodFisc(EditDichiarante->text().trimmed());
        const bool elementi = IsResAdElementi(idRes);
        QString colonne =
            ReadStringRes(idRes, QStringLiteral("globale"), QStringLiteral("ViewListaNomeCampi"), QString());
        const int ordine =
            ReadIntegerRes(idRes, QStringLiteral("globale"), QStringLiteral("ViewListaSortOrder"), 0);
        const QString gruppo =
            ReadStringRes(idRes, QStringLiteral("globale"), QStringLiteral("ViewListaGroupField"), QString());
        if (colonne.trimmed().isEmpty()) {
            // With no columns configured the list shows the table's fields. For a table with
            // elements the part up to the first comma is cut: "key1,key2,A" becomes "key2,A". A
            // list without a comma stays whole, as indexOf gives -1 and the cut starts at 0.
            colonne = GetListaCampiRes(idRes, 0);
            // The list of elements does not repeat the taxpayer's code.
            if (elementi) colonne = colonne.mid(colonne.indexOf(u',') + 1);
        }
        if (colonne.trimmed().isEmpty()) return;
        QString sql = QStringLiteral("select ") + colonne + QStringLiteral(" from ") + tabella +
                      QStringLiteral(" where key1 = ? ");
        // With several columns the first one sorts the list, ascending for 1 and descending for 2;
        // with other values no order is asked of the database. A single column ignores the setting
        // and is sorted by key.
        if (colonne.contains(u',')) {
            const QString prima = colonne.left(colonne.indexOf(u',')).trimmed();
            if (ordine == 1) sql += QStringLiteral(" order by ") + prima + QStringLiteral(" asc");
            if (ordine == 2) sql += QStringLiteral(" order by ") + prima + QStringLiteral(" desc");
        } else {
            sql += elementi ? QStringLiteral("order by key2") : QStringLiteral("order by key1");
        }
        const QString chiave = elementi ? QStringLiteral("key2") : QStringLiteral("key1");
        QVariant scelto;
        if (!ViewDBGridFormBySQLValori(sql, {codice},
                                       elementi ? QStringLiteral("Lista elementi") : QStringLiteral("Elenco"),
                                       chiave, codice, idRes, chiave, scelto, gruppo))
            return;
        // The element must be current before the quadro is opened. The chosen key is read as a
        // floating number and rounded, so a key delivered as 3.0 gives 3.
        if (elementi) PrgConf.CurrDich.Elemento = int(qRound64(scelto.toDouble()));
        ApriMaskForm(valore, idRes, false, true, QString());
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ApriMaskFormByNodeElementi"));
    }
}

void TMainForm::NascondiStatoQuadri() {
    PanelSQ->hide();
    LabelHeader->hide();
    // The counts are gone from here on and come back with the next AggiornaInfoSQ.
    AzzeraLegenda();
}

// Opens a form by one of four routes: a new registry card when both numbers are 0, the new return
// event, the card of a taxpayer for the two registry ids, and the open event for the other quadri.
// The panel, the status bar and the ribbon groups are hidden meanwhile and put back at the end,
// also after an exception caught here. A refused validation returns before anything on the window
// has changed.
void TMainForm::ApriMaskForm(int value, int idRes, bool nuovo, bool convalida, const QString& codFisc) {
    // Step 1.
    if (convalida && !ConvalidaDichiarante(true, true)) return;
    // Step 2.
    FOldShowTabGroups = RibbonMainForm->ShowTabGroups();
    // A guarded pointer, because the widget may be destroyed while the form is open; it then reads
    // as null and the focus goes elsewhere.
    QPointer<QWidget> focus = QApplication::focusWidget();
    // Both visibility flags have to be read before the hiding below, or they would record the
    // hidden state.
    const bool eraPannello = IsStatoQuadriVisibile();
    const bool barraVisibile = !StatusBarMain->isHidden();
    NascondiStatoQuadri();
    StatusBarMain->hide();
    RibbonMainForm->SetShowTabGroups(false);
    try {
        if (value == 0 && idRes == 0) {
            // Step 3: a new registry card, with no return current while it is open.
            const TPrgConfCurrDich vecchio = PrgConf.CurrDich;
            FOldCurrDich = vecchio;
            FOldCurrDichAttivo = true;
            AzzeraCurrDich();
            // The hook is optional: when it is not set no card opens, and the current return is
            // still put back below.
            if (AgganciMainForm.ApriMaskForm)
                AgganciMainForm.ApriMaskForm(ID_RES_SCHEDA_ANAGRAFICA, QString(), false);
            PrgConf.CurrDich = vecchio;
            FOldCurrDichAttivo = false;
        } else if (nuovo) {
            InviaEvento(MSG_ON_NEW_DICH, 0, 0); // step 4
        } else if (idRes == ID_RES_SCHEDA_ANAGRAFICA || idRes == ID_RES_ALTRI_DATI_ANAGRAFICA) {
            // Step 5: the card of another code leaves the current return as it was.
            const QString codice =
                codFisc.isEmpty() ? GetCodFiscDaKey1(PrgConf.CurrDich.CodFiscEsteso) : codFisc;
            const TPrgConfCurrDich vecchio = PrgConf.CurrDich;
            // The real code is the part GetCodFiscDaKey1 extracts, while the extended code keeps
            // codFisc as it was passed. With no codFisc both become the real code of the current
            // return.
            PrgConf.CurrDich.CodFiscReale = GetCodFiscDaKey1(codice);
            PrgConf.CurrDich.CodFiscEsteso = codFisc.isEmpty() ? PrgConf.CurrDich.CodFiscReale : codFisc;
            FOldCurrDich = vecchio;
            FOldCurrDichAttivo = true;
            if (AgganciMainForm.ApriMaskForm)
                AgganciMainForm.ApriMaskForm(idRes, PrgConf.CurrDich.CodFiscReale, false);
            PrgConf.CurrDich = vecchio;
            FOldCurrDichAttivo = false;
        } else {
            InviaEvento(MSG_OPEN_MASKFORM, value, idRes); // step 6
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ApriMaskForm"));
    }
    // Step 7.
    RibbonMainForm->SetShowTabGroups(FOldShowTabGroups);
    // The panel comes back only if it was visible at the start, so a form opened from another mode
    // of the ribbon does not bring it up.
    if (eraPannello) {
        PanelSQ->show();
        LabelHeader->show();
    }
    StatusBarMain->setVisible(barraVisibile);
    repaint();
    // A widget that already has the focus keeps it. Otherwise it goes back to the one that had it
    // before, if it still exists, and failing that to the taxpayer box.
    if (!QApplication::focusWidget() && focus) focus->setFocus();
    if (!QApplication::focusWidget()) EditDichiarante->setFocus();
}

void TMainForm::MaskFormChiusa(int idRes, bool ricalcolo) {
    // Done before the event below is sent, so that its receivers find the user's own return
    // current again and not that of the card. Clearing the flag prevents a second restore from an
    // old copy.
    if (FOldCurrDichAttivo) {
        PrgConf.CurrDich = FOldCurrDich;
        FOldCurrDichAttivo = false;
    }
    InviaEvento(MSG_AFTER_FREE_MASKFORM, idRes, ricalcolo ? 1 : 0);
    if (ricalcolo) {
        // After a recalculation the tree is refreshed only if the box still names the current
        // return; letter case does not matter in the comparison.
        const QString box = GetCodFiscDaKey1(ConvDenomToCodFisc(EditDichiarante->text().trimmed()));
        if (!box.isEmpty() && PrgConf.CurrDich.CodFiscReale.compare(box, Qt::CaseInsensitive) == 0)
            AggiornaInfoSQ();
    } else if (!IsIdResFuoriQuadri(idRes)) {
        AggiornaInfoSQ();
        RibbonMainForm->SetShowTabGroups(FOldShowTabGroups);
        // Only in compile mode: a card opened from a list of the ribbon mode
        // does not bring the compile panel up.
        if (RibbonMainForm->ActiveTab() == RibbonTabStatoQuadri) {
            PanelSQ->show();
            LabelHeader->show();
        }
    }
    if (!QApplication::focusWidget()) FocusAlbero();
}

void TMainForm::FocusAlbero() {
    // A hidden tree cannot take the focus, so nothing is done outside the compile panel.
    if (!IsStatoQuadriVisibile()) return;
    TreeListaModelli->setFocus();
    if (TreeListaModelli->topLevelItemCount() > 0 && !TreeListaModelli->currentItem()) {
        QTreeWidgetItem* primo = TreeListaModelli->topLevelItem(0);
        // Without a current row the arrow keys and Enter would have nothing to start from. The
        // first quadro of the first group is chosen, or the group itself when it has no children.
        TreeListaModelli->setCurrentItem(primo->childCount() > 0 ? primo->child(0) : primo);
    }
}

// Opens a quadro by table id as if the user had selected its row and pressed Return. True means
// that the key was queued, not that the form is open: that happens when the event loop delivers
// it. If several nodes share the id, the first one is used.
bool TMainForm::ApriQuadro(int idRes) {
    QTreeWidgetItem* trovato = nullptr;
    for (int g = 0; g < TreeListaModelli->topLevelItemCount() && !trovato; ++g) {
        QTreeWidgetItem* gruppo = TreeListaModelli->topLevelItem(g);
        for (int q = 0; q < gruppo->childCount() && !trovato; ++q)
            if (IdResNodo(gruppo->child(q)) == idRes) trovato = gruppo->child(q);
    }
    if (!trovato) return false;
    TreeListaModelli->setFocus();
    // The focus may be refused, for example while the tree is hidden or disabled; no key is sent
    // then.
    if (!TreeListaModelli->hasFocus()) return false;
    // The group is expanded first so that the selected row can be seen.
    if (trovato->parent()) trovato->parent()->setExpanded(true);
    TreeListaModelli->setCurrentItem(trovato);
    // The event must be allocated with new, since the event queue takes ownership and deletes it
    // after delivery.
    QCoreApplication::postEvent(TreeListaModelli,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    return true;
}

void TMainForm::ComandoStatoQuadri(int comando) {
    const QString codice = PrgConf.CurrDich.CodFiscEsteso;
    auto* aggiorna = findChild<QPushButton*>(QStringLiteral("ButtonAggiornaStati"));
    auto* rimuovi = findChild<QPushButton*>(QStringLiteral("ButtonRimuoviDaRivedere"));
    switch (comando) {
    case CMD_AGGIORNA_STATI:
        if (codice.isEmpty()) return;
        // Disabled while the update runs, so the command cannot be started again from the button
        // before the tree has been refreshed.
        aggiorna->setEnabled(false);
        UpdateStatusSQ(0, codice);
        AggiornaInfoSQ();
        aggiorna->setEnabled(true);
        break;
    case CMD_RIMUOVI_DA_RIVEDERE:
        if (codice.isEmpty()) return;
        rimuovi->setEnabled(false);
        RimuoviFlagDaRivedere(codice);
        AggiornaInfoSQ();
        rimuovi->setEnabled(true);
        break;
    case CMD_ESPANDI_LISTA:
        // The field holds what the next command will do: true expands, false collapses. After
        // acting, the button gets the name of the opposite action and the field is flipped, so
        // text and field must change together.
        if (m_espandiLista) {
            TreeListaModelli->expandAll();
            ButtonEspandiLista->setText(QStringLiteral("Comprimi lista"));
        } else {
            TreeListaModelli->collapseAll();
            ButtonEspandiLista->setText(QStringLiteral("Espandi lista"));
        }
        m_espandiLista = !m_espandiLista;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The verified flag

void TMainForm::MostraStatoVerificata(bool verificata, const QString& data, const QString& utente) {
    if (verificata) {
        LabelVerificata->setText(QStringLiteral("Verificata il: ") + data);
        LabelVerificataDa->setText(QStringLiteral("da: ") + utente);
    } else {
        LabelVerificata->setText(QStringLiteral("Non verificata"));
        LabelVerificataDa->clear();
    }
    const int immagine = verificata ? IMG_VERIFICATA : IMG_NON_VERIFICATA;
    // The image number is left on the label as a dynamic property; no pixmap is set here.
    LabelVerificata->setProperty("immagine", immagine);
    // The panel as a whole disappears when the configuration does not use the verified flag.
    if (PanelVerificata) ImpostaVisibile(PanelVerificata, PrgConf.GestioneVerificata);
}

// Reads the stored flag of the current return and shows it in the box and the labels, then
// announces it with an event that carries the value and the caller's reason. With the feature off
// or no current return, the box is cleared and no event is sent.
void TMainForm::MostraVerificata(int32_t cambio) {
    const QString codice = PrgConf.CurrDich.CodFiscEsteso;
    if (!PrgConf.GestioneVerificata || codice.isEmpty()) {
        const QSignalBlocker blocco(CheckBoxVerificata);
        CheckBoxVerificata->setChecked(false);
        MostraStatoVerificata(false, QString(), QString());
        return;
    }
    bool verificata = false;
    QString data;
    QString utente;
    GetInfoDichiarazioneVerificata(codice, verificata, data, utente);
    {
        // The box is set with its signals blocked, so that showing the stored value is not taken
        // for a change by the user.
        const QSignalBlocker blocco(CheckBoxVerificata);
        CheckBoxVerificata->setChecked(verificata);
    }
    MostraStatoVerificata(verificata, data, utente);
    InviaEvento(MSG_DICHIARAZIONE_VERIFICATA, verificata ? 1 : 0, cambio);
}

void TMainForm::CambioVerificata() {
    // The box has already switched when the click arrives, so this is the state the user is asking
    // for.
    const bool richiesta = CheckBoxVerificata->isChecked();
    const auto rifiuta = [this] {
        const QSignalBlocker blocco(CheckBoxVerificata);
        CheckBoxVerificata->setChecked(false);
    };
    if (!ConvalidaDichiarante(false, true) || !PrgConf.GestioneVerificata ||
        PrgConf.CurrDich.CodFiscEsteso.isEmpty()) {
        rifiuta();
        return;
    }
    const QString codice = PrgConf.CurrDich.CodFiscEsteso;
    // Taking the flag off needs none of the checks below. The user is then warned if the return
    // already stands in a telematic file.
    if (!richiesta) {
        ImpostaVerificata(false);
        AvvisaDichiarazioneInFileTelematico(codice);
        return;
    }
    // The checks and the flag together: on a server one exchange when there
    // is nothing to recalculate nor to review.
    switch (VerificaDichiarazione(codice, [this](const QString& stato) { return QuadriDaRivedere(stato); })) {
    case evDaRicalcolare:
        ViewMessaggio({QStringLiteral("Impossibile eseguire l'operazione richiesta:"),
                       QStringLiteral("In quanto esistono quadri da ricalcolare")},
                      QString(), tmInformazione);
        rifiuta();
        return;
    case evNonConfermata:
        rifiuta();
        return;
    // Both outcomes lead to MostraVerificata, which reads the flag again, so after a failed write
    // the box shows what is stored and not what was asked for.
    case evVerificata:
    case evNonRiuscita:
        break;
    }
    MostraVerificata(VERIFICATA_CAMBIATA);
}

void TMainForm::AvvisaDichiarazioneInFileTelematico(const QString& codice) {
    const QStringList files = FileConDichiarazione(FileRegistratiConContenuto(), codice);
    // No message when the return is in none of the registered files.
    if (files.isEmpty()) return;
    QStringList righe{QStringLiteral("La dichiarazione di ") + codice +
                          QStringLiteral(" è contenuta nei file telematici:"),
                      QString()};
    for (const QString& f : files)
        righe << QStringLiteral(" - ") + f;
    righe << QString()
          << QStringLiteral("Dopo la correzione, verificare di nuovo la dichiarazione e generare un nuovo "
                            "file: sostituirà, per questo contribuente, il file non ancora inviato, che non "
                            "dovrà essere inviato (Telematico › Registro).");
    ViewMessaggio(righe, QString(), tmAttenzione);
}

void TMainForm::ImpostaVerificata(bool verificata) {
    SetDichiarazioneVerificata(PrgConf.CurrDich.CodFiscEsteso, verificata, true);
    // The display is rebuilt from the database after the write rather than from the argument.
    MostraVerificata(VERIFICATA_CAMBIATA);
}

// Answers whether verification may go on: true when no quadro has letter R in the state passed in,
// otherwise the user's choice. VerificaDichiarazione calls it with the string it has read, so the
// answer does not depend on the images now in the tree.
bool TMainForm::QuadriDaRivedere(const QString& stato) {
    try {
        QStringList quadri;
        for (int g = 0; g < TreeListaModelli->topLevelItemCount(); ++g) {
            QTreeWidgetItem* gruppo = TreeListaModelli->topLevelItem(g);
            for (int q = 0; q < gruppo->childCount(); ++q) {
                const int idRes = IdResNodo(gruppo->child(q));
                if (idRes != 0 && Lettera(stato, idRes) == u'R') quadri << gruppo->child(q)->text(0);
            }
        }
        if (quadri.isEmpty()) return true;
        QStringList righe{
            QStringLiteral("Attenzione: sono presenti quadri con stato di compilazione \"Da rivedere\""),
            QString()};
        righe << quadri << QStringLiteral("Continuare con l'operazione");
        // No is the default button, so pressing Enter without reading does not confirm.
        return ViewQueryMessaggioRighe(righe, QString(), tmConferma, {tbSi, tbNo}, tbNo) == mrYes;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CheckQuadriDaRivedere"));
        // An error counts as a refusal, so the return is not verified on a check that did not
        // finish.
        return false;
    }
}

void MaskFormChiusaMainForm(int idRes, bool ricalcolo) {
    // The closing is sent to the main form as a message instead of a direct call, with the flag as
    // 1 or 0. Without a main form it is dropped.
    if (MainForm) MainForm->PostaMessaggio(WM_MASKFORM_CHIUSA, idRes, ricalcolo ? 1 : 0);
}

bool PrendiDichiaranteMainForm(const QString& codice) {
    // With no main form there is no lock to take, and the answer is true so that the caller can go
    // on. LasciaDichiaranteMainForm is the counterpart that releases the lock.
    return !MainForm || MainForm->PrendiLock(codice, true);
}

void LasciaDichiaranteMainForm(const QString& codice) {
    if (MainForm) MainForm->RilasciaLock(codice);
}
