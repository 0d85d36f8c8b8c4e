/*
 * Shows and edits one company's sheet in a tabbed dialog. A code that is typed, chosen from the
 * registry or taken from an opened file goes through PrendiCodice, which looks the company up,
 * works out its file and enables Salva. CaricaFileSocieta then reads the sheet, Imposta puts it
 * into the widgets and the code is locked; Dati collects the widgets again for SalvaFileSocieta.
 * The radio buttons decide the size of the grids through ApplicaLayout. Two flags keep the grids'
 * change signals from feeding back: m_inLettura for the people and m_inTotali for the shares.
 */
#include "mainwindow/LibFormInfoSocieta.h"

#include "database/LibDB.h"
#include "framework/LibDialogoFile.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "mainwindow/LibViewAnagrafica.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibCreaCodFisc.h"
#include "taxpayers/LibTabelleGenerali.h"
#include "widgets/LibDBGridForm.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <tuple>

namespace {

// Columns of the people grids. Only the code is saved; the information column is filled from the
// registry.
constexpr int ColInformazioni = 0;
constexpr int ColCodice = 1;
// The slashes are fixed and "_" marks a digit not typed yet. An untouched box still returns the
// slashes as its text, which is why Dati reads dates through TestoData.
const QString MascheraData = QStringLiteral("99/99/9999;_");
// The sheet's other program makes Word documents from the fourth page; this is not it.
const QString SiglaProgrammaDocumenti = QStringLiteral("SOC");

// A maxLen of 0 leaves the length at Qt's default. Capitals are forced on textEdited, which fires
// for typing but not for setText, so the handler does not call itself and texts set by the program
// stay as they are.
QLineEdit* Box(const QString& nome, int maxLen, bool maiuscolo, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(nome);
    if (maxLen > 0) e->setMaxLength(maxLen);
    if (maiuscolo)
        QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
            if (t == t.toUpper()) return;
            // setText moves the cursor to the end; without putting it back, a letter typed in the
            // middle would throw the user out of place.
            const int pos = e->cursorPosition();
            e->setText(t.toUpper());
            e->setCursorPosition(pos);
        });
    return e;
}

QLineEdit* BoxData(const QString& nome, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(nome);
    e->setInputMask(MascheraData);
    e->setFixedWidth(110);
    return e;
}

// The line "Scadenza mandato" with its date box, added to the layout.
QLineEdit* RigaScadenza(const QString& nome, QWidget* parent, QBoxLayout* layout) {
    auto* riga = new QHBoxLayout;
    riga->addWidget(new QLabel(QStringLiteral("Scadenza mandato"), parent));
    QLineEdit* e = BoxData(nome, parent);
    riga->addWidget(e);
    riga->addStretch(1);
    layout->addLayout(riga);
    return e;
}

// A date box as it shows: empty when no digit was typed.
QString TestoData(const QLineEdit* e) {
    // An empty masked box reads "//", so a digit is what tells that something was typed. A
    // half-typed date has digits and is returned as it stands, with no check that it is a real
    // date.
    const QString t = e->text();
    for (QChar c : t)
        if (c.isDigit()) return t;
    return QString();
}

QToolButton* Pulsante(const QString& nome, const QString& testo, const QString& hint, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(nome);
    b->setText(testo);
    b->setToolTip(hint);
    return b;
}

// The button ids are the positions in voci, and they are the numbers stored in the sheet.
// Reordering a list would change what saved files mean; a new choice belongs at the end, with the
// range in LeggiFileSocieta widened to match.
QButtonGroup* Radio(const QStringList& voci, const QString& prefisso, QBoxLayout* layout, QWidget* parent) {
    auto* g = new QButtonGroup(parent);
    for (int i = 0; i < voci.size(); ++i) {
        auto* r = new QRadioButton(voci[i], parent);
        r->setObjectName(prefisso + QString::number(i));
        g->addButton(r, i);
        layout->addWidget(r);
    }
    return g;
}

// setChecked emits no idClicked, so no layout handler runs and the caller has to apply the layout
// afterwards. An exclusive group refuses to switch off its checked button, hence the moment
// without exclusivity when id is -1 or unknown.
void Scegli(QButtonGroup* g, int id) {
    if (id < 0 || !g->button(id)) {
        // No choice: every button off.
        g->setExclusive(false);
        for (QAbstractButton* b : g->buttons())
            b->setChecked(false);
        g->setExclusive(true);
        return;
    }
    g->button(id)->setChecked(true);
}

// A cell that has no item yet reads as an empty text.
QString Cella(const QTableWidget* g, int riga, int colonna) {
    const QTableWidgetItem* i = g->item(riga, colonna);
    return i ? i->text() : QString();
}

// Setting the item, its text or its flags can each raise cellChanged. Code that fills many cells
// should first raise the flag of that grid, m_inLettura or m_inTotali, or each cell sets off a
// look-up or a recalculation.
void SetCella(QTableWidget* g, int riga, int colonna, const QString& testo, bool modificabile = true) {
    QTableWidgetItem* i = g->item(riga, colonna);
    if (!i) {
        i = new QTableWidgetItem;
        g->setItem(riga, colonna, i);
    }
    i->setText(testo);
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (modificabile) f |= Qt::ItemIsEditable;
    i->setFlags(f);
}

// A number as the user types it: spaces dropped, "." or "," as the decimal mark.
double Numero(const QString& testo) {
    // "1 250,50" becomes 1250.5. A text that is no number, the empty one included, counts as 0, so
    // it does not stop the totals.
    QString t = testo;
    t.remove(u' ');
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : 0.0;
}

// The person grids of the data in the sheet's order (GriglieP).
std::array<TGrigliaPersone*, 7> Persone(TDatiSocieta& d) {
    // Entry i here and entry i of GriglieP() are the same people: Imposta and Dati pair them by
    // index, so both lists must keep one order. The pointers lead into d and last no longer than
    // it does.
    return {&d.Presidente,       &d.Delegati,         &d.Consiglieri,       &d.PresidenteCS,
            &d.SindaciEffettivi, &d.SindaciSupplenti, &d.ControlloContabile};
}

// QString::number writes "." as the decimal mark whatever the system's language, and Numero can
// read the result back.
QString ConDueDecimali(double v) {
    return QString::number(v, 'f', 2);
}

} // namespace

TFormInfoSocieta::TFormInfoSocieta(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormInfoSocieta"));
    setWindowTitle(QStringLiteral("Dati Società"));
    resize(760, 640);
    auto* v = new QVBoxLayout(this);
    Pagine = new QTabWidget(this);
    Pagine->setObjectName(QStringLiteral("Pagine"));
    v->addWidget(Pagine, 1);

    // The pages come first because ImpostaApertura touches widgets of all three. Collega comes
    // last, so that setting the opening values does not run the handlers of the code box and the
    // shares grid.
    CreaPaginaAnagrafica();
    CreaPaginaAmministrazione();
    CreaPaginaControllo();
    PaginaStampe = new QWidget(Pagine);
    PaginaStampe->setObjectName(QStringLiteral("PaginaStampe"));
    Pagine->addTab(PaginaStampe, QStringLiteral("Moduli &Stampe"));
    Pagine->setTabVisible(Pagine->indexOf(PaginaStampe), PrgConf.AppInfo.Sigla == SiglaProgrammaDocumenti);

    auto* basso = new QHBoxLayout;
    basso->addStretch(1);
    BtnSalva = new QPushButton(QStringLiteral("Salva"), this);
    BtnSalva->setObjectName(QStringLiteral("BtnSalva"));
    // In a QDialog a push button answers to Enter by default; without this line, Enter pressed in
    // a box could also click Salva.
    BtnSalva->setAutoDefault(false);
    basso->addWidget(BtnSalva);
    v->addLayout(basso);

    ImpostaApertura();
    Collega();
}

// "Info &anagrafiche": the company's code and names, its registrations, its
// kind and its shares.
void TFormInfoSocieta::CreaPaginaAnagrafica() {
    auto* p1 = new QWidget(Pagine);
    p1->setObjectName(QStringLiteral("PaginaAnagrafica"));
    auto* g1 = new QGridLayout(p1);
    g1->addWidget(new QLabel(QStringLiteral("Codice fiscale"), p1), 0, 0);
    auto* rigaCF = new QHBoxLayout;
    // Eleven characters is the length PrendiCodice waits for before it looks a company up.
    EditCF = Box(QStringLiteral("EditCF"), 11, true, p1);
    rigaCF->addWidget(EditCF);
    BtnAnagraficaCF = Pulsante(QStringLiteral("BtnAnagraficaCF"), QStringLiteral("..."),
                               QStringLiteral("Scegli dall'anagrafica"), p1);
    BtnSchedaCF = Pulsante(QStringLiteral("BtnSchedaCF"), QStringLiteral("Scheda"),
                           QStringLiteral("Scheda anagrafica"), p1);
    BtnApriFile = Pulsante(QStringLiteral("BtnApriFile"), QStringLiteral("Apri"),
                           QStringLiteral("Apri file società..."), p1);
    rigaCF->addWidget(BtnAnagraficaCF);
    rigaCF->addWidget(BtnSchedaCF);
    rigaCF->addWidget(BtnApriFile);
    rigaCF->addStretch(1);
    g1->addLayout(rigaCF, 0, 1);
    g1->addWidget(new QLabel(QStringLiteral("Denominazione"), p1), 1, 0);
    EditDenominazione = Box(QStringLiteral("EditDenominazione"), 0, false, p1);
    g1->addWidget(EditDenominazione, 1, 1);
    g1->addWidget(new QLabel(QStringLiteral("Sede legale"), p1), 2, 0);
    EditSedeLegale = Box(QStringLiteral("EditSedeLegale"), 0, false, p1);
    g1->addWidget(EditSedeLegale, 2, 1);

    auto* rea = new QGroupBox(QStringLiteral("R.e.a."), p1);
    auto* lr = new QHBoxLayout(rea);
    EditSedeRea = Box(QStringLiteral("EditSedeRea"), 2, true, rea);
    EditSedeRea->setFixedWidth(50);
    auto* btnRea =
        Pulsante(QStringLiteral("BtnListaSedeRea"), QStringLiteral("..."), QStringLiteral("Provincie"), rea);
    EditNumeroRea = Box(QStringLiteral("EditNumeroRea"), 16, true, rea);
    lr->addWidget(new QLabel(QStringLiteral("Sede"), rea));
    lr->addWidget(EditSedeRea);
    lr->addWidget(btnRea);
    lr->addWidget(new QLabel(QStringLiteral("Numero"), rea));
    lr->addWidget(EditNumeroRea, 1);
    auto* reg = new QGroupBox(QStringLiteral("Registro Imprese"), p1);
    auto* lg = new QHBoxLayout(reg);
    EditRegImprese = Box(QStringLiteral("EditRegImprese"), 5, true, reg);
    EditRegImprese->setFixedWidth(70);
    auto* btnReg = Pulsante(QStringLiteral("BtnListaRegImprese"), QStringLiteral("..."),
                            QStringLiteral("Tribunali & CCIA"), reg);
    EditRegImpreseNumero = Box(QStringLiteral("EditRegImpreseNumero"), 16, true, reg);
    lg->addWidget(new QLabel(QStringLiteral("Ufficio"), reg));
    lg->addWidget(EditRegImprese);
    lg->addWidget(btnReg);
    lg->addWidget(new QLabel(QStringLiteral("Numero"), reg));
    lg->addWidget(EditRegImpreseNumero, 1);
    g1->addWidget(rea, 3, 0, 1, 2);
    g1->addWidget(reg, 4, 0, 1, 2);

    auto* info = new QGroupBox(QStringLiteral("Info Società"), p1);
    auto* li = new QHBoxLayout(info);
    CheckUnipersonale = new QCheckBox(QStringLiteral("Unipersonale"), info);
    CheckUnipersonale->setObjectName(QStringLiteral("CheckUnipersonale"));
    li->addWidget(CheckUnipersonale);
    GroupGovernance = new QGroupBox(QStringLiteral("Data cambio governance"), info);
    auto* lgov = new QHBoxLayout(GroupGovernance);
    EditGovernance = BoxData(QStringLiteral("EditGovernance"), GroupGovernance);
    lgov->addWidget(EditGovernance);
    // The group is hidden, but Imposta still fills its date box and Dati still reads it, so the
    // date of a sheet survives a save.
    GroupGovernance->setVisible(false);
    li->addWidget(GroupGovernance);
    li->addStretch(1);
    auto* tipo = new QGroupBox(QStringLiteral("Tipo Società"), p1);
    auto* lt = new QHBoxLayout(tipo);
    // The order gives the ids 0 to 3 of TDatiSocieta::TipoSocieta. Other methods test for the
    // S.p.A. by its id 0.
    RadioTipoSocieta = Radio({QStringLiteral("S.p.A."), QStringLiteral("S.r.l."), QStringLiteral("S.a.s."),
                              QStringLiteral("S.n.c.")},
                             QStringLiteral("RadioTipoSocieta"), lt, tipo);
    g1->addWidget(info, 5, 0, 1, 2);
    g1->addWidget(tipo, 6, 0, 1, 2);
    GroupAzioniQuote = new QGroupBox(QStringLiteral("Azioni"), p1);
    GroupAzioniQuote->setObjectName(QStringLiteral("GroupAzioniQuote"));
    auto* la = new QVBoxLayout(GroupAzioniQuote);
    // Starts without rows, which DimensionaAzioni makes. Column 0 is a label and is not saved;
    // columns 1 to 3 are the C1 to C3 of the file's keys.
    GridAzioniQuote = new QTableWidget(0, 4, GroupAzioniQuote);
    GridAzioniQuote->setObjectName(QStringLiteral("GridAzioniQuote"));
    GridAzioniQuote->setHorizontalHeaderLabels({QStringLiteral("Tipo"), QStringLiteral("Numero"),
                                                QStringLiteral("Nominale"), QStringLiteral("Totale")});
    const int larghezze[4] = {133, 60, 100, 100};
    for (int c = 0; c < 4; ++c)
        GridAzioniQuote->setColumnWidth(c, larghezze[c]);
    GridAzioniQuote->horizontalHeader()->setFixedHeight(35);
    GridAzioniQuote->verticalHeader()->setVisible(false);
    la->addWidget(GridAzioniQuote);
    g1->addWidget(GroupAzioniQuote, 7, 0, 1, 2);
    g1->setRowStretch(7, 1);
    Pagine->addTab(p1, QStringLiteral("Info &anagrafiche"));

    // setText cuts the chosen value to the box's maximum length, two characters here and five for
    // the register below.
    connect(btnRea, &QToolButton::clicked, this, [this] {
        ScegliDaTabella(EditSedeRea, QStringLiteral("tbgen_2009_prov2reg"), QStringLiteral("Provincie"));
    });
    connect(btnReg, &QToolButton::clicked, this, [this] {
        ScegliDaTabella(EditRegImprese, QStringLiteral("tbgen_2005_cct"), QStringLiteral("Tribunali & CCIA"));
    });
}

// "A&mministrazione": the term and the kind of the administration, and its
// members.
void TFormInfoSocieta::CreaPaginaAmministrazione() {
    auto* p2 = new QWidget(Pagine);
    p2->setObjectName(QStringLiteral("PaginaAmministrazione"));
    auto* l2 = new QVBoxLayout(p2);
    EditScadenzaAmm = RigaScadenza(QStringLiteral("EditScadenzaAmm"), p2, l2);
    auto* tipoAmm = new QGroupBox(QStringLiteral("Tipo amministrazione"), p2);
    auto* lta = new QHBoxLayout(tipoAmm);
    RadioTipoAmm = Radio(
        {QStringLiteral("Amministratore unico"), QStringLiteral("C.d.A."), QStringLiteral("Liquidatore")},
        QStringLiteral("RadioTipoAmm"), lta, tipoAmm);
    l2->addWidget(tipoAmm);
    // The first group serves all three kinds of administration: CambioTipoAmministrazione retitles
    // it for a sole administrator or a liquidator and hides the other two groups.
    GroupAmm1 = new QGroupBox(QStringLiteral("Presidente del consiglio di amministrazione"), p2);
    GroupAmm1->setObjectName(QStringLiteral("GroupAmm1"));
    GroupAmm2 = new QGroupBox(QStringLiteral("Consigliere delegato"), p2);
    GroupAmm2->setObjectName(QStringLiteral("GroupAmm2"));
    GroupAmm3 = new QGroupBox(QStringLiteral("Consigliere"), p2);
    GroupAmm3->setObjectName(QStringLiteral("GroupAmm3"));
    GridAmm1 = CreaGrigliaPersone(QStringLiteral("GridAmm1"), GroupAmm1);
    GridAmm2 = CreaGrigliaPersone(QStringLiteral("GridAmm2"), GroupAmm2);
    GridAmm3 = CreaGrigliaPersone(QStringLiteral("GridAmm3"), GroupAmm3);
    l2->addWidget(GroupAmm1);
    l2->addWidget(GroupAmm2, 2);
    l2->addWidget(GroupAmm3, 3);
    Pagine->addTab(p2, QStringLiteral("A&mministrazione"));
}

// "&Controllo": the board of auditors and the statutory audit.
void TFormInfoSocieta::CreaPaginaControllo() {
    auto* p3 = new QWidget(Pagine);
    p3->setObjectName(QStringLiteral("PaginaControllo"));
    auto* l3 = new QVBoxLayout(p3);
    auto* collegio = new QGroupBox(QStringLiteral("Collegio Sindacale"), p3);
    collegio->setObjectName(QStringLiteral("GroupCollegio"));
    auto* lc = new QVBoxLayout(collegio);
    EditScadenzaCS = RigaScadenza(QStringLiteral("EditScadenzaCS"), collegio, lc);
    auto* controllo = new QGroupBox(QStringLiteral("Controllo Contabile effettuato da:"), collegio);
    auto* lcc = new QHBoxLayout(controllo);
    RadioControllo = Radio({QStringLiteral("Collegio sindacale"), QStringLiteral("Società di revisione"),
                            QStringLiteral("Revisore contabile")},
                           QStringLiteral("RadioControllo"), lcc, controllo);
    lc->addWidget(controllo);
    // Each tuple carries the address of the member to set, so the loop creates the grid and stores
    // it in one step. Plain char literals keep the three tuples of one type, which the braced list
    // needs.
    for (auto [griglia, titolo, nome] :
         {std::tuple{&GridPresidenteCS, "Presidente Collegio Sindacale", "GridPresidenteCS"},
          std::tuple{&GridSindaciEffettivi, "Sindaci Effettivi", "GridSindaciEffettivi"},
          std::tuple{&GridSindaciSupplenti, "Sindaci Supplenti", "GridSindaciSupplenti"}}) {
        auto* g = new QGroupBox(QString::fromUtf8(titolo), collegio);
        *griglia = CreaGrigliaPersone(QString::fromLatin1(nome), g);
        lc->addWidget(g);
    }
    l3->addWidget(collegio, 3);
    GroupControlloContabile = new QGroupBox(QStringLiteral("Controllo Contabile"), p3);
    GroupControlloContabile->setObjectName(QStringLiteral("GroupControlloContabile"));
    // Made before the grid, so that the term line stands on top; CreaGrigliaPersone finds this
    // layout and appends to it.
    auto* lcont = new QVBoxLayout(GroupControlloContabile);
    EditScadenzaCC = RigaScadenza(QStringLiteral("EditScadenzaCC"), GroupControlloContabile, lcont);
    GridControllo = CreaGrigliaPersone(QStringLiteral("GridControllo"), GroupControlloContabile);
    l3->addWidget(GroupControlloContabile, 1);
    Pagine->addTab(p3, QStringLiteral("&Controllo"));
}

// Opening: no company yet, an S.p.A. with a board.
void TFormInfoSocieta::ImpostaApertura() {
    EditDenominazione->setEnabled(false);
    EditSedeLegale->setEnabled(false);
    BtnSalva->setEnabled(false);
    // Scegli emits no click, so these choices take effect on the window only through
    // CambioTipoAmministrazione further down.
    Scegli(RadioTipoSocieta, 0);
    Scegli(RadioTipoAmm, 1);
    Scegli(RadioControllo, -1);
    // A count of 1 is the header alone, so the grids start without rows until the layout gives
    // them theirs.
    for (QTableWidget* g : GriglieP())
        DimensionaPersone(g, 1);
    EditGovernance->setText(QStringLiteral("01/01/1900"));
    EditScadenzaAmm->setText(QStringLiteral("01/01/1900"));
    EditScadenzaCS->setText(QStringLiteral("01/01/1900"));
    CambioTipoAmministrazione();
    Pagine->setCurrentIndex(0);
}

void TFormInfoSocieta::Collega() {
    // A change of the text only looks the company up and sets Salva; Enter or leaving the box also
    // loads the sheet. Loading on each change would lock the box the moment the text became a
    // valid code, before the user had finished with it.
    connect(EditCF, &QLineEdit::textChanged, this, [this] { PrendiCodice(false); });
    connect(EditCF, &QLineEdit::editingFinished, this, [this] { PrendiCodice(true); });
    connect(BtnAnagraficaCF, &QToolButton::clicked, this, [this] { ScegliCodiceSocieta(); });
    connect(BtnSchedaCF, &QToolButton::clicked, this, [this] { ViewAUFormByCF(EditCF->text(), false); });
    connect(BtnApriFile, &QToolButton::clicked, this, [this] { ApriFile(); });
    // idClicked comes from clicks, not from Scegli; when a sheet is loaded, Imposta sets the
    // governance box and the layout itself.
    connect(RadioTipoSocieta, &QButtonGroup::idClicked, this, [this] {
        ApplicaLayout();
        EditGovernance->setEnabled(RadioTipoSocieta->checkedId() == 0);
    });
    connect(RadioTipoAmm, &QButtonGroup::idClicked, this, [this] { CambioTipoAmministrazione(); });
    connect(RadioControllo, &QButtonGroup::idClicked, this, [this] { ApplicaLayout(); });
    connect(GridAzioniQuote, &QTableWidget::cellChanged, this, [this] { CalcolaTotali(); });
    connect(BtnSalva, &QPushButton::clicked, this, [this] { SalvaFileSocieta(); });
}

// The same order as Persone(): two grids swapped here alone would have their codes saved under
// each other's section.
std::array<QTableWidget*, 7> TFormInfoSocieta::GriglieP() const {
    return {GridAmm1,     GridAmm2, GridAmm3, GridPresidenteCS, GridSindaciEffettivi, GridSindaciSupplenti,
            GridControllo};
}

QTableWidget* TFormInfoSocieta::CreaGrigliaPersone(const QString& nome, QWidget* parent) {
    // A bare group gets its layout here. GroupControlloContabile already has one with its term
    // line, and a widget can hold only one.
    if (!parent->layout()) new QVBoxLayout(parent);
    auto* g = new QTableWidget(0, 2, parent);
    g->setObjectName(nome);
    g->setHorizontalHeaderLabels({QStringLiteral("Informazioni"), QStringLiteral("Codice fiscale")});
    g->horizontalHeader()->setSectionResizeMode(ColInformazioni, QHeaderView::Stretch);
    g->setColumnWidth(ColCodice, 170);
    g->verticalHeader()->setVisible(false);
    g->setToolTip(QStringLiteral("Doppio clic sul codice fiscale: scegli dall'anagrafica"));
    // Only a changed code starts a look-up. The name goes into the other column, so writing it
    // does not lead back to AggiornaNome. While m_inLettura is raised, the names are left to
    // AggiornaNomi.
    connect(g, &QTableWidget::cellChanged, this, [this, g](int riga, int colonna) {
        if (colonna == ColCodice && !m_inLettura) AggiornaNome(g, riga);
    });
    connect(g, &QTableWidget::cellDoubleClicked, this, [this, g](int riga, int colonna) {
        if (colonna == ColCodice) ScegliDaAnagrafica(g, riga);
    });
    parent->layout()->addWidget(g);
    return g;
}

// rowCount includes the header, as in the file: 6 gives five rows on screen. Rows that stay keep
// their codes, new ones get empty cells, and rows past the count are lost with their codes.
void TFormInfoSocieta::DimensionaPersone(QTableWidget* g, int rowCount) {
    // The earlier value is put back at the end, because Imposta calls this with the flag already
    // raised and still needs it afterwards.
    const bool prima = m_inLettura;
    m_inLettura = true;
    const int righe = std::max(0, rowCount - 1);
    const int vecchie = g->rowCount();
    g->setRowCount(righe);
    for (int r = vecchie; r < righe; ++r) {
        SetCella(g, r, ColInformazioni, QString(), false);
        SetCella(g, r, ColCodice, QString());
    }
    m_inLettura = prima;
}

// An S.p.A. gets nine rows, eight for shares and the last for the total; the other kinds get a
// single row and no total. Going from S.p.A. to another kind therefore drops rows two to nine with
// their figures.
void TFormInfoSocieta::DimensionaAzioni() {
    const bool spa = RadioTipoSocieta->checkedId() == 0;
    const int righe = (spa ? 10 : 2) - 1;
    const int vecchie = GridAzioniQuote->rowCount();
    // Keeps CalcolaTotali from running on half-built rows. It must be lowered before the call at
    // the end, which would otherwise return at once.
    m_inTotali = true;
    GridAzioniQuote->setRowCount(righe);
    for (int r = 0; r < righe; ++r) {
        const bool totale = spa && r == righe - 1;
        // Only new rows get empty cells, so the figures in rows that stay survive. This also gives
        // each row the items that the item(r, c) calls below rely on.
        if (r >= vecchie) {
            SetCella(GridAzioniQuote, r, 1, QString(), !totale);
            SetCella(GridAzioniQuote, r, 2, QString(), !totale);
            SetCella(GridAzioniQuote, r, 3, QString(), false);
        }
        SetCella(GridAzioniQuote, r, 0,
                 totale ? QStringLiteral("Totale")
                        : (spa ? QStringLiteral("Azioni") : QStringLiteral("Quote")),
                 false);
        // Set straight on the items, which leaves their text alone. The total row is read-only
        // because CalcolaTotali writes it.
        for (int c = 1; c <= 2; ++c)
            GridAzioniQuote->item(r, c)->setFlags(totale ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                         : Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                                                               Qt::ItemIsEditable);
    }
    m_inTotali = false;
    CalcolaTotali();
}

// Brings the grids and the audit group in line with the radio buttons. It may run again at will,
// since resizing keeps what still fits, but a smaller count discards the codes past it.
void TFormInfoSocieta::ApplicaLayout() {
    const int tipo = RadioTipoSocieta->checkedId();
    const bool spa = tipo == 0;
    GroupAzioniQuote->setTitle(spa ? QStringLiteral("Azioni") : QStringLiteral("Quote"));
    DimensionaAzioni();
    const bool cda = RadioTipoAmm->checkedId() == 1;
    DimensionaPersone(GridAmm1, 2);
    // The counts include the header. With a board there are five rows of delegates in an S.p.A. or
    // one elsewhere, and ten of councillors; without a board both grids have no rows.
    DimensionaPersone(GridAmm2, cda ? (spa ? 6 : 2) : 1);
    DimensionaPersone(GridAmm3, cda ? 11 : 1);
    DimensionaPersone(GridPresidenteCS, 2);
    DimensionaPersone(GridSindaciEffettivi, 6);
    DimensionaPersone(GridSindaciSupplenti, 3);
    DimensionaPersone(GridControllo, 2);
    const int controllo = RadioControllo->checkedId();
    // Choice 0 leaves the audit to the board of auditors, so the separate group disappears. With
    // no choice, -1, it stays under its general title.
    GroupControlloContabile->setVisible(controllo != 0);
    GroupControlloContabile->setTitle(controllo == 1   ? QStringLiteral("Società di revisione")
                                      : controllo == 2 ? QStringLiteral("Revisore contabile")
                                                       : QStringLiteral("Controllo Contabile"));
}

void TFormInfoSocieta::CambioTipoAmministrazione() {
    const int tipo = RadioTipoAmm->checkedId();
    if (tipo == 0 || tipo == 2) {
        GroupAmm1->setTitle(tipo == 0 ? QStringLiteral("Amministratore unico")
                                      : QStringLiteral("Liquidatore"));
        GroupAmm2->setVisible(false);
        GroupAmm3->setVisible(false);
        // Leaving the board empties both grids, and ApplicaLayout then takes their rows away.
        // Choosing C.d.A. again brings back empty rows, not the earlier codes.
        for (QTableWidget* g : {GridAmm2, GridAmm3})
            for (int r = 0; r < g->rowCount(); ++r) {
                SetCella(g, r, ColInformazioni, QString(), false);
                SetCella(g, r, ColCodice, QString());
            }
    } else {
        GroupAmm1->setTitle(QStringLiteral("Presidente del consiglio di amministrazione"));
        GroupAmm2->setVisible(true);
        GroupAmm3->setVisible(true);
    }
    ApplicaLayout();
}

void TFormInfoSocieta::CalcolaTotali() {
    // The SetCella calls below raise cellChanged, to which this method is connected; without the
    // flag it would call itself for the cells it writes.
    if (m_inTotali) return;
    m_inTotali = true;
    const bool spa = RadioTipoSocieta->checkedId() == 0;
    const int righe = GridAzioniQuote->rowCount();
    // The total row stays out of the sum, or the previous total would be counted as shares.
    const int ultimaDati = spa ? righe - 1 : righe;
    double numeri = 0.0;
    double capitale = 0.0;
    for (int r = 0; r < ultimaDati; ++r) {
        const QString n = Cella(GridAzioniQuote, r, 1);
        const QString v = Cella(GridAzioniQuote, r, 2);
        // Rows of 1000 at 5 and 500 at 10 give 5000.00 each, hence 1500 shares and a capital of
        // 10000.00. A row with just one of its two cells filled shows 0.00; only one with both
        // blank shows nothing.
        const double totale = Numero(n) * Numero(v);
        SetCella(GridAzioniQuote, r, 3,
                 n.trimmed().isEmpty() && v.trimmed().isEmpty() ? QString() : ConDueDecimali(totale), false);
        numeri += Numero(n);
        capitale += totale;
    }
    // The S.p.A.'s last row is the total: shares counted and the share capital.
    if (spa && righe > 0) {
        // A sum of zero is shown as blank. The nominal cell stays empty, since the rows may have
        // different nominal values and adding them would mean nothing.
        SetCella(GridAzioniQuote, righe - 1, 1, numeri == 0.0 ? QString() : QString::number(numeri, 'f', 0),
                 false);
        SetCella(GridAzioniQuote, righe - 1, 2, QString(), false);
        SetCella(GridAzioniQuote, righe - 1, 3, capitale == 0.0 ? QString() : ConDueDecimali(capitale),
                 false);
    }
    m_inTotali = false;
}

// The code is looked up trimmed and in capitals, while the cell keeps the text as typed. After a
// hit the record is read from the global AUdati, which other look-ups share, so it is used at
// once. The trim removes the space left over when there is no first name.
void TFormInfoSocieta::AggiornaNome(QTableWidget* g, int riga) {
    const QString codice = Cella(g, riga, ColCodice).trimmed().toUpper();
    const bool prima = m_inLettura;
    m_inLettura = true;
    if (codice.isEmpty()) {
        SetCella(g, riga, ColInformazioni, QString(), false);
    } else if (GetAnagraficaUnica(codice)) {
        SetCella(g, riga, ColInformazioni, (AUdati.Cognome_denominazione + u' ' + AUdati.Nome).trimmed(),
                 false);
    }
    m_inLettura = prima;
}

// Needed after a load, because the grids' own look-up is switched off while m_inLettura is raised.
void TFormInfoSocieta::AggiornaNomi() {
    for (QTableWidget* g : GriglieP())
        for (int r = 0; r < g->rowCount(); ++r)
            AggiornaNome(g, r);
}

// uscita tells a finished entry from one still being typed: both look the company up, but only the
// finished one loads the sheet.
void TFormInfoSocieta::PrendiCodice(bool uscita) {
    // CaricaFileSocieta disables the box, and from then on the company of the window must not
    // change.
    if (!EditCF->isEnabled()) return;
    // Salva goes off first and comes back only near the end, so each early return leaves it off: a
    // code of another length, a failed check or a company without a file name.
    BtnSalva->setEnabled(false);
    const QString codice = EditCF->text().trimmed().toUpper();
    if (codice.size() != 11) return;
    if (!ControllaCodiceFiscale(codice, QString(), QString(), false)) {
        EditCF->setFocus();
        return;
    }
    QString nome;
    QString sede;
    // A miss leaves nome empty, which clears the two boxes below and makes NomeFileSocieta answer
    // with an empty path.
    if (GetAnagraficaUnica(codice)) {
        nome = AUdati.Cognome_denominazione;
        sede = AUdati.Comune_sede_Legale + QStringLiteral(" - ") + AUdati.Ind_sede_Legale;
        // A card without a seat shows none, not a lone dash.
        if (AUdati.Comune_sede_Legale.trimmed().isEmpty() && AUdati.Ind_sede_Legale.trimmed().isEmpty())
            sede.clear();
    }
    EditDenominazione->setText(nome);
    EditSedeLegale->setText(nome.isEmpty() ? QString() : sede);
    const QString file = NomeFileSocieta(nome, codice);
    if (file.isEmpty()) {
        // A company the registry does not hold has no sheet.
        EditCF->setFocus();
        return;
    }
    BtnSalva->setEnabled(true);
    FileSocieta = file;
    if (uscita) CaricaFileSocieta(file);
}

void TFormInfoSocieta::CaricaFileSocieta(const QString& nomeFile) {
    // Keeps a load from starting inside another one, which the focus change below could cause.
    if (m_inLettura) return;
    m_inLettura = true;
    try {
        TDatiSocieta d = LeggiFileSocieta(nomeFile);
        // A code already in the box is kept; the sheet's own code only fills an empty one.
        if (EditCF->text().isEmpty()) EditCF->setText(d.CF);
        // Imposta raises the flag itself and leaves it lowered, so it is raised again before the
        // focus moves. Taking the focus from EditCF can emit editingFinished, which leads through
        // PrendiCodice(true) back to this method.
        m_inLettura = false;
        Imposta(d);
        m_inLettura = true;
        EditSedeRea->setFocus();
        // From here the window belongs to this company. None of the methods here enables these
        // three again, so another sheet needs a new window. This holds for a new company too,
        // whose missing file gives the defaults.
        EditCF->setEnabled(false);
        BtnAnagraficaCF->setEnabled(false);
        BtnApriFile->setEnabled(false);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("CaricaFileSocieta"),
                              {QStringLiteral("Nome file: ") + nomeFile});
    }
    m_inLettura = false;
}

void TFormInfoSocieta::Imposta(const TDatiSocieta& d) {
    EditSedeRea->setText(d.SedeRea);
    EditNumeroRea->setText(d.NumeroRea);
    EditRegImprese->setText(d.RegImprese);
    EditRegImpreseNumero->setText(d.RegImpreseNumero);
    // The choices come before ApplicaLayout, which takes the grids' sizes from them, and the cells
    // can be filled only once their rows exist.
    Scegli(RadioTipoSocieta, d.TipoSocieta);
    EditGovernance->setEnabled(d.TipoSocieta == 0);
    CheckUnipersonale->setChecked(d.Unipersonale);
    EditGovernance->setText(d.Governance);
    Scegli(RadioTipoAmm, d.TipoAmministrazione);
    EditScadenzaAmm->setText(d.ScadenzaAmministrazione);
    Scegli(RadioControllo, d.TipoControllo);
    EditScadenzaCS->setText(d.ScadenzaCS);
    EditScadenzaCC->setText(d.ScadenzaControllo);
    ApplicaLayout();
    // Held while the columns of a row are written one by one. The second ApplicaLayout then works
    // out the totals, which replace those read from the file.
    m_inTotali = true;
    for (int r = 0; r < GridAzioniQuote->rowCount() && r < int(d.Azioni.size()); ++r)
        for (int c = 1; c <= 3; ++c)
            SetCella(GridAzioniQuote, r, c, d.Azioni[size_t(r)].value(c - 1),
                     c < 3 && !(d.TipoSocieta == 0 && r == GridAzioniQuote->rowCount() - 1));
    m_inTotali = false;
    // Persone() wants a modifiable object. The copy is only read, and it must live as long as the
    // pointers into it are used.
    TDatiSocieta copia = d;
    const auto persone = Persone(copia);
    const auto griglie = GriglieP();
    // Without the flag each code written would start its own registry look-up; AggiornaNomi does
    // them together at the end.
    m_inLettura = true;
    for (size_t i = 0; i < griglie.size(); ++i) {
        // The file's rows first, then the layout's: a code beyond the layout is kept while it is there.
        DimensionaPersone(griglie[i], std::max(persone[i]->RowCount, griglie[i]->rowCount() + 1));
        for (int r = 0; r < persone[i]->Codici.size() && r < griglie[i]->rowCount(); ++r)
            SetCella(griglie[i], r, ColCodice, persone[i]->Codici[r]);
    }
    m_inLettura = false;
    // Returns the grids to the sizes of the layout. The names come after it, so no look-up is
    // spent on a row about to go.
    ApplicaLayout();
    AggiornaNomi();
}

// Collects the widgets in the form ScriviFileSocieta takes. DataUpdate stays empty here, since the
// writer stamps it.
TDatiSocieta TFormInfoSocieta::Dati() const {
    TDatiSocieta d;
    d.CF = EditCF->text().trimmed().toUpper();
    d.SedeRea = EditSedeRea->text();
    d.NumeroRea = EditNumeroRea->text();
    d.RegImprese = EditRegImprese->text();
    d.RegImpreseNumero = EditRegImpreseNumero->text();
    // checkedId() is -1 when no button is on. The kinds of company and administration have no such
    // value in the sheet and fall back to 0, while TipoControllo below keeps -1 as "not chosen".
    d.TipoSocieta = std::max(0, RadioTipoSocieta->checkedId());
    d.Unipersonale = CheckUnipersonale->isChecked();
    d.Governance = TestoData(EditGovernance);
    d.Azioni.clear();
    // The grid already has the rows of the chosen kind, so the list matches RigheAzioni() - 1. For
    // an S.p.A. the ninth entry is the total row, which is saved like the others.
    for (int r = 0; r < GridAzioniQuote->rowCount(); ++r)
        d.Azioni.push_back(
            {Cella(GridAzioniQuote, r, 1), Cella(GridAzioniQuote, r, 2), Cella(GridAzioniQuote, r, 3)});
    d.TipoAmministrazione = std::max(0, RadioTipoAmm->checkedId());
    d.ScadenzaAmministrazione = TestoData(EditScadenzaAmm);
    const auto persone = Persone(d);
    const auto griglie = GriglieP();
    for (size_t i = 0; i < griglie.size(); ++i) {
        // Sized first, because Codici[r] needs its entry to exist. The + 1 is the header, which
        // the widget does not count as a row: ten councillor rows are saved as ROWCOUNT 11.
        persone[i]->Dimensiona(griglie[i]->rowCount() + 1);
        for (int r = 0; r < griglie[i]->rowCount(); ++r)
            persone[i]->Codici[r] = Cella(griglie[i], r, ColCodice).trimmed().toUpper();
    }
    d.ScadenzaCS = TestoData(EditScadenzaCS);
    d.TipoControllo = RadioControllo->checkedId();
    d.ScadenzaControllo = TestoData(EditScadenzaCC);
    return d;
}

bool TFormInfoSocieta::SalvaFileSocieta() {
    // The path is worked out anew from name and code and not taken from FileSocieta, so a sheet
    // opened from another folder is saved under the company's own name in PrgConf.Dirs.Extra. An
    // empty path means that no company was found, and nothing is written.
    const QString file = NomeFileSocieta(EditDenominazione->text(), EditCF->text().trimmed().toUpper());
    if (file.isEmpty()) return false;
    TDatiSocieta d = Dati();
    if (!ScriviFileSocieta(d, file)) return false;
    // Changed only after the write succeeded, so a failed save leaves the earlier path.
    FileSocieta = file;
    return true;
}

void TFormInfoSocieta::ScegliDaAnagrafica(QTableWidget* g, int riga) {
    const QString tabella = GetNomeTabellaRes(0, 0);
    if (tabella.isEmpty()) return;
    QVariant scelto;
    // The code now in the cell is passed along as the current value of key1. A cancelled choice
    // leaves the cell as it was.
    if (!ViewDBGridFormBySQL(QStringLiteral("select key1, part_iva, cogn_rag_s, nome from ") + tabella +
                                 QStringLiteral(" order by cogn_rag_s asc "),
                             {}, {}, QStringLiteral("Anagrafica"), QStringLiteral("key1"),
                             Cella(g, riga, ColCodice), -1, QStringLiteral("key1"), scelto, QString(),
                             QString(), false))
        return;
    SetCella(g, riga, ColCodice, scelto.toString());
    AggiornaNome(g, riga);
}

void TFormInfoSocieta::ScegliCodiceSocieta() {
    const QString tabella = GetNomeTabellaRes(0, 0);
    if (tabella.isEmpty() || !EditCF->isEnabled()) return;
    QVariant scelto;
    if (!ViewDBGridFormBySQL(QStringLiteral("select key1, part_iva, cogn_rag_s, nome from ") + tabella +
                                 QStringLiteral(" order by cogn_rag_s asc "),
                             {}, {}, QStringLiteral("Anagrafica"), QStringLiteral("key1"), EditCF->text(), -1,
                             QStringLiteral("key1"), scelto, QString(), QString(), false))
        return;
    // setText reaches PrendiCodice(false) through textChanged, but it emits no editingFinished, so
    // loading the sheet takes the explicit call.
    EditCF->setText(scelto.toString());
    PrendiCodice(true);
}

void TFormInfoSocieta::ScegliDaTabella(QLineEdit* box, const QString& tabella, const QString& prefisso) {
    if (!TabellaGeneraleDisponibile(tabella, true)) return;
    TUniQuery* q = EseguiQuery(QStringLiteral("select * from ") + tabella, false, QString(), true);
    // From here on the query has to be closed: chosen or cancelled, the path runs on to
    // ChiudiQuery. A null query leaves nothing to close.
    if (!q) return;
    // The value taken is the first column of the chosen row, whatever its name, so a table used
    // here must have its code in front.
    if (ViewDBGridForm(q, {}, {}, prefisso, QString(), box->text(), -1, QString(), QString(), false) &&
        q->FieldCount() > 0)
        box->setText(q->Fields(0)->AsString());
    ChiudiQuery(q);
}

void TFormInfoSocieta::ApriFile() {
    QFileDialog d(this, QStringLiteral("Apri file società..."), PrgConf.Dirs.Extra,
                  QStringLiteral("File società (*.Soc *.soc)"));
    d.setFileMode(QFileDialog::ExistingFile);
    PreparaDialogoFile(d);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return;
    const QString file = d.selectedFiles().first();
    const TDatiSocieta dati = LeggiFileSocieta(file);
    EditCF->setText(dati.CF);
    // Called directly because setText emits nothing when the box already shows this code. With
    // true, the company's usual sheet would be loaded first, only to be replaced by the chosen
    // one.
    PrendiCodice(false);
    // Comes after PrendiCodice, which points FileSocieta to the company's usual file. A sheet
    // whose code the registry does not hold is still shown, but Salva stays off.
    FileSocieta = file;
    CaricaFileSocieta(file);
}

// Returns when the user closes the window, and the unique_ptr then destroys the dialog. An
// exception ends here as a report, so the caller sees none.
void ViewDatiSocieta() {
    try {
        auto form = std::make_unique<TFormInfoSocieta>(QApplication::activeWindow());
        form->exec();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ViewDatiSocieta"));
    }
}
