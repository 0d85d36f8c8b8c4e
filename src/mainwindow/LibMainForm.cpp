/*
 * Runs the main window, which switches between a ribbon view and a compile mode where a taxpayer
 * is chosen and its quadri are listed. The constructor builds all the widgets hidden, and the
 * first show event applies the settings of PrgConf. ApriStatoQuadri and LasciaCompilazione enter
 * and leave compile mode, and whether PanelSQ is hidden is the one record of the mode, so the
 * order of showing, hiding and tab changes matters. The current taxpayer lives in
 * PrgConf.CurrDich, from which the header and status bar are rebuilt. Free functions reach the
 * window through the MainForm pointer, and RegistraMainForm hands them to the other layers.
 */
#include "mainwindow/LibMainForm.h"

#include "mainwindow/LibCreaCodFiscForm.h"
#include "mainwindow/LibMainFormAiuti.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibStatoCompilazione.h"
#include "database/LibTraceLog.h"
#include "framework/LibEccezioni.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibMenus.h"
#include "mainwindow/LibSkin.h"
#include "masks/LibMaskComandi.h"
#include "masks/LibMaskForm.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSessionManager>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TAgganciMainForm AgganciMainForm;
// The one main window, or null. CreaMainForm sets it, FreeMainForm and the destructor clear it,
// and the free functions at the end test it before each use, so they can be called before the
// window exists or after it has gone.
TMainForm* MainForm = nullptr;

namespace {

using AiutiMainForm::Etichetta;
using AiutiMainForm::Testo;

// Background of a focused box and of the read-only group box.
const QString StileFocus = QStringLiteral("QLineEdit:focus { background: rgb(225, 255, 196); }");
const QString StileSolaLettura = QStringLiteral("QLineEdit { background: rgb(192, 192, 192); }");
// Smallest width in pixels of the status bar panels, indexed by panel number. The constructor and
// showEvent loop over exactly seven panels, so the array and both loops must change together.
const int LarghezzePannelli[] = {100, 100, 100, 100, 199, 150, 20};

// TabFocus lets the Tab key reach the button, while a mouse click leaves the keyboard focus where
// it was.
QPushButton* Bottone(const QString& nome, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(nome);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

} // namespace

// The number is asked of Qt once, at the first call, and kept in the static. Asking again would
// give a different number, and events already sent under the old one would no longer be
// recognised.
QEvent::Type TMessaggioFinestra::Tipo() {
    static const auto tipo = static_cast<QEvent::Type>(QEvent::registerEventType());
    return tipo;
}

// Builds the widgets without reading the settings, which showEvent does later. The panel is made
// before the ribbon because the ribbon's tab handler works on PanelSQ, and the closing lines leave
// the window in ribbon mode.
TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    resize(1180, 760);
    auto* centro = new QWidget(this);
    centro->setObjectName(QStringLiteral("ClientMainForm"));
    auto* layout = new QVBoxLayout(centro);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    RibbonMainForm = new TRibbon(centro);
    RibbonMainForm->setObjectName(QStringLiteral("RibbonMainForm"));
    layout->addWidget(RibbonMainForm);
    LabelHeader = Etichetta(QStringLiteral("LabelHeader"), QString(), centro);
    LabelHeader->setAlignment(Qt::AlignCenter);
    QFont grassetto = LabelHeader->font();
    grassetto.setBold(true);
    grassetto.setPointSizeF(grassetto.pointSizeF() * 1.15);
    LabelHeader->setFont(grassetto);
    LabelHeader->setMinimumHeight(24);
    layout->addWidget(LabelHeader);
    CreaPannello();
    layout->addWidget(PanelSQ, 1);
    // In ribbon mode the empty client area takes the room of the hidden panel.
    layout->addStretch(0);
    setCentralWidget(centro);
    PanelSQ->installEventFilter(this);

    StatusBarMain = statusBar();
    StatusBarMain->setObjectName(QStringLiteral("StatusBarMain"));
    for (int i = 0; i < 7; ++i) {
        auto* p = Etichetta(QStringLiteral("StatusBarPanel%1").arg(i), QString(), StatusBarMain);
        p->setMinimumWidth(LarghezzePannelli[i]);
        if (i == 5) p->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        StatusBarMain->addWidget(p);
        // Added in index order, so position i of the vector is panel i for SetTextStatusBar and
        // TextStatusBar.
        m_pannelli.push_back(p);
    }
    LabelDatabase = Etichetta(QStringLiteral("LabelDatabase"), QString(), StatusBarMain);
    StatusBarMain->addPermanentWidget(LabelDatabase, 1);

    CreaRibbon();
    CreaTasti();
    CreaAlberoQuadri();
#ifndef QT_NO_SESSIONMANAGER
    // Qt raises this when the system asks the program to get ready for the end of the session. The
    // answer must be settled inside the handler, so the quadri are asked about directly and not
    // through the deferred closing used by closeEvent.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& sessione) {
        const bool interazione = sessione.allowsInteraction();
        const bool consentita = ConsentiFineSessione(interazione);
        // Leave to talk to the user is handed back as soon as the questions are over, and only
        // when it was granted. The refusal, if there is one, comes after it.
        if (interazione) sessione.release();
        if (!consentita) sessione.cancel();
    });
#endif
    // The header is empty until a taxpayer is chosen.
    LabelHeader->clear();
    LabelHeader->hide();
    PanelSQ->hide();
}

TMainForm::~TMainForm() {
    // An exception leaving a destructor would end the program, so a failure here is reported and
    // the destruction goes on.
    try {
        DoneDichiarantiRecenti();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("DoneDichiarantiRecenti"));
    }
    // Covers a window deleted by some way other than FreeMainForm, which has already cleared the
    // pointer when it gets here.
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::CreaRibbon() {
    ButtonApplicazione = new QToolButton(RibbonMainForm);
    ButtonApplicazione->setObjectName(QStringLiteral("ButtonApplicazione"));
    ButtonApplicazione->setText(QStringLiteral("Compilazione"));
    ButtonApplicazione->setToolTip(
        QStringLiteral("Fare clic qui per aprire o inserire un nuovo dichiarante."));
    ButtonApplicazione->setStyleSheet(
        QStringLiteral("QToolButton { background: rgb(46, 125, 50); color: white; font-weight: bold; "
                       "padding: 3px 12px; }"));
    connect(ButtonApplicazione, &QToolButton::clicked, this, [this] { ApriStatoQuadri(); });
    RibbonMainForm->AggiungiAngolo(ButtonApplicazione);

    RibbonTabStatoQuadri = AddRibbonTab(QStringLiteral("Compilazione"), false, RibbonMainForm);
    RibbonTabStatoQuadri->setObjectName(QStringLiteral("RibbonTabStatoQuadri"));
    m_barAU = AddRibbonGroup(RibbonTabStatoQuadri, QStringLiteral("Anagrafica unica"), true);
    m_barAU->setObjectName(QStringLiteral("BarAU"));
    // "Nuova" and "Selezione" are the window's own buttons (no command id), hidden from the start.
    m_btnNuovaAU = AddBarButton(m_barAU, QStringLiteral("Nuova"), 0);
    m_btnNuovaAU->SetVisibile(false);
    m_btnSelezioneAU = AddBarButton(m_barAU, QStringLiteral("Selezione"), 0);
    m_btnSelezioneAU->SetVisibile(false);
    // With command id 0 these two buttons have no command to send, so their clicks are connected
    // straight to the window's methods. That needs the underlying tool button, hence the test.
    if (m_btnNuovaAU->Bottone) {
        m_btnNuovaAU->Bottone->setObjectName(QStringLiteral("BarItemNuovaAU"));
        connect(m_btnNuovaAU->Bottone, &QToolButton::clicked, this, [this] { NuovaAnagrafica(); });
    }
    if (m_btnSelezioneAU->Bottone) {
        m_btnSelezioneAU->Bottone->setObjectName(QStringLiteral("BarItemSelezioneAU"));
        connect(m_btnSelezioneAU->Bottone, &QToolButton::clicked, this, [this] { ApriAnagraficaCentrale(); });
    }
    AddBarButton(m_barAU, QStringLiteral("Modifica"), CMD_AU_DICHIARANTE);
    AddBarButton(m_barAU, QStringLiteral("Altri dati"), CMD_AU_ALTRO_DICHIARANTE);
    m_barGruppo = AddRibbonGroup(RibbonTabStatoQuadri, QStringLiteral("Gruppo"), true);
    m_barGruppo->setObjectName(QStringLiteral("BarGruppo"));
    AddBarButton(m_barGruppo, QStringLiteral("Modifica"), CMD_AU_GRUPPO);
    AddBarButton(m_barGruppo, QStringLiteral("Altri dati"), CMD_AU_ALTRO_GRUPPO);
    m_barAvanzate = AddRibbonGroup(RibbonTabStatoQuadri, QStringLiteral("Avanzate"), true);
    m_barAvanzate->setObjectName(QStringLiteral("BarAvanzate"));
    m_barRintraccio = AddRibbonGroup(RibbonTabStatoQuadri, QStringLiteral("Rintraccio immobili"), false);
    m_barRintraccio->setObjectName(QStringLiteral("BarRintraccioImmobili"));

    CreaAccessoRapido();

    // The handlers go in last: until then nothing done while the tabs are being built can reach
    // CambioTab and open compile mode.
    RibbonMainForm->SetComando([this](int id, int tag) { BarManagerMainFormClickItem(id, tag); });
    RibbonMainForm->SetCambioTab([this](TRibbonTab* tab) { CambioTab(tab); });
}

// Lays out three columns, selection, models and the rest, then the drop-down list. The list is a
// child of the window and not of a column, so no layout moves or clips it.
void TMainForm::CreaPannello() {
    PanelSQ = new QWidget(this);
    PanelSQ->setObjectName(QStringLiteral("PanelSQ"));
    auto* colonne = new QHBoxLayout(PanelSQ);

    auto* selezione = new QGroupBox(QStringLiteral("Selezione"), PanelSQ);
    selezione->setObjectName(QStringLiteral("GroupSelezione"));
    selezione->setMaximumWidth(285);
    auto* s = new QVBoxLayout(selezione);
    LabelCaptionGruppo = Etichetta(QStringLiteral("LabelCaptionGruppo"), QStringLiteral("Gruppo"), selezione);
    s->addWidget(LabelCaptionGruppo);
    auto* rigaGruppo = new QHBoxLayout;
    EditGruppo = new QLineEdit(selezione);
    EditGruppo->setObjectName(QStringLiteral("EditGruppo"));
    EditGruppo->setStyleSheet(StileFocus);
    rigaGruppo->addWidget(EditGruppo);
    ButtonSelezionaGruppo =
        Bottone(QStringLiteral("ButtonSelezionaGruppo"), QStringLiteral("..."), selezione);
    ButtonSelezionaGruppo->setToolTip(QStringLiteral("Elenco gruppi"));
    ButtonSelezionaGruppo->setMaximumWidth(32);
    rigaGruppo->addWidget(ButtonSelezionaGruppo);
    s->addLayout(rigaGruppo);

    LabelCaptionDichiarante =
        Etichetta(QStringLiteral("LabelCaptionDichiarante"), QStringLiteral("Dichiarante"), selezione);
    s->addWidget(LabelCaptionDichiarante);
    auto* rigaDich = new QHBoxLayout;
    EditDichiarante = new QLineEdit(selezione);
    EditDichiarante->setObjectName(QStringLiteral("EditDichiarante"));
    EditDichiarante->setStyleSheet(StileFocus);
    EditDichiarante->setToolTip(QStringLiteral("Digitare il codice fiscale o la denominazione"));
    // A whole codice fiscale with its return number stays in sight.
    EditDichiarante->setMinimumWidth(
        EditDichiarante->fontMetrics().horizontalAdvance(QStringLiteral("WWSMRA80A01H501U_2")) + 12);
    rigaDich->addWidget(EditDichiarante);
    ButtonSelezionaDichiarante =
        Bottone(QStringLiteral("ButtonSelezionaDichiarante"), QStringLiteral("..."), selezione);
    ButtonSelezionaDichiarante->setToolTip(QStringLiteral("Elenco dichiaranti"));
    ButtonSelezionaDichiarante->setMaximumWidth(32);
    rigaDich->addWidget(ButtonSelezionaDichiarante);
    s->addLayout(rigaDich);
    LabelDichiarante = Etichetta(QStringLiteral("LabelDichiarante"), QString(), selezione);
    LabelDichiarante->setWordWrap(true);
    s->addWidget(LabelDichiarante);
    ButtonNuovoDichiarante =
        Bottone(QStringLiteral("ButtonNuovoDichiarante"), QStringLiteral("Nuovo dichiarante"), selezione);
    ButtonCreaCodiceFiscale =
        Bottone(QStringLiteral("ButtonCreaCodiceFiscale"), QStringLiteral("Crea codice fiscale"), selezione);
    ButtonDichiarantiRecenti =
        Bottone(QStringLiteral("ButtonDichiarantiRecenti"), QStringLiteral("Dichiaranti recenti"), selezione);
    s->addWidget(ButtonNuovoDichiarante);
    s->addWidget(ButtonCreaCodiceFiscale);
    s->addWidget(ButtonDichiarantiRecenti);
    s->addSpacing(8);

    CreaColonnaAppunti(selezione);
    colonne->addWidget(selezione);
    connect(ButtonSelezionaDichiarante, &QPushButton::clicked, this, [this] { ApriDichiarante(); });
    connect(ButtonNuovoDichiarante, &QPushButton::clicked, this, [this] { ApriAnagraficaCentrale(); });
    connect(ButtonSelezionaGruppo, &QPushButton::clicked, this, [this] { ApriGruppi(); });
    connect(ButtonCreaCodiceFiscale, &QPushButton::clicked, this, [this] { CreaCodiceFiscaleDichiarante(); });
    connect(ButtonDichiarantiRecenti, &QPushButton::clicked, this, [this] { ApriDichiarantiRecenti(); });

    CreaColonnaModelli(PanelSQ);
    CreaColonnaAltro(PanelSQ);

    // The drop-down of the taxpayer box: a list laid over the window under
    // the box; it never takes the focus, so typing goes on in the box.
    GridLookupAnagDich = new QTreeWidget(this);
    GridLookupAnagDich->setObjectName(QStringLiteral("GridLookupAnagDich"));
    GridLookupAnagDich->setRootIsDecorated(false);
    GridLookupAnagDich->setFocusPolicy(Qt::NoFocus);
    GridLookupAnagDich->setAllColumnsShowFocus(true);
    GridLookupAnagDich->setFrameShape(QFrame::Box);
    GridLookupAnagDich->hide();
    // The text for the box is read from the user data of the row's first column, not from what the
    // row displays.
    connect(GridLookupAnagDich, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (!item) return;
        SetTestoDichiarante(item->data(0, Qt::UserRole).toString());
        ChiudiTendina(true);
    });

    EditDichiarante->installEventFilter(this);
    EditGruppo->installEventFilter(this);
    // textEdited fires for the user's typing and not for setText, so filling the box from the
    // program does not filter the drop-down again.
    connect(EditDichiarante, &QLineEdit::textEdited, this, [this](const QString& t) {
        FiltraTendina(t);
        AggiornaLabelDichiarante();
    });
}

// ---------------------------------------------------------------------------
// What the framework uses

int TMainForm::MaxLunghezzaDichiarante() const {
    // 32767 is the length QLineEdit has when none was set, so it is returned as 0, meaning no
    // limit. If ConfiguraSelettori set a length of 18, the result is 18.
    const int massimo = EditDichiarante->maxLength();
    return massimo >= 32767 ? 0 : massimo;
}

// The label is refreshed here by hand because setText does not raise the textEdited signal that
// does it while the user types.
void TMainForm::SetTestoDichiarante(const QString& testo) {
    EditDichiarante->setText(testo.toUpper());
    AggiornaLabelDichiarante();
}

void TMainForm::SetTestoGruppo(const QString& testo) {
    EditGruppo->setText(testo.toUpper());
}

void TMainForm::NascondiSelezionaDichiarante() {
    ButtonSelezionaDichiarante->hide();
}

// Compile mode is opened first because the focus is then given to widgets of its panel. An
// accepted taxpayer moves the focus on to the list of models, a refused one leaves it in the box
// to be corrected.
void TMainForm::ApriDichiaranteDaBox() {
    ApriStatoQuadri();
    if (ConvalidaDichiarante(false, true))
        TreeListaModelli->setFocus();
    else
        EditDichiarante->setFocus();
}

QString TMainForm::TestoIntestazione() const {
    return LabelHeader->text();
}

void TMainForm::SetDatabaseInUso(const QString& testo) {
    // A file's path or a server's address does not fit the bar at the
    // window's default size: the bar names the database and its engine, the
    // whole description is the label's tooltip.
    QString breve = testo;
    // Cuts at the first comma after the bracket: "Archivio (Motore, /dati/a.db)" has it at 16, so
    // the first 16 characters plus a bracket give "Archivio (Motore)". A text without a bracket,
    // with one at the very start, or not ending in a closing bracket stays whole.
    const qsizetype aperta = testo.indexOf(u'(');
    const qsizetype virgola = testo.indexOf(u',', aperta);
    if (aperta > 0 && virgola > aperta && testo.endsWith(u')')) breve = testo.left(virgola) + u')';
    // Works on the result of the first cut and drops the server's address: "Archivio (Motore su
    // host)" also becomes "Archivio (Motore)". The search starts at the bracket, so a " su "
    // inside the database name is left alone.
    const qsizetype su = breve.indexOf(QStringLiteral(" su "), aperta);
    if (aperta > 0 && su > aperta) breve = breve.left(su) + u')';
    LabelDatabase->setText(breve);
    LabelDatabase->setToolTip(testo);
    // The other panels grow with what they show: the bar gives way to them
    // only down to this label's own words.
    LabelDatabase->setMinimumWidth(LabelDatabase->fontMetrics().horizontalAdvance(breve) + 12);
}

// ---------------------------------------------------------------------------
// Show, close, modes

void TMainForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Qt sends a show event each time a hidden window is shown again. The flag keeps the set-up to
    // the first one, otherwise a later show would close the panel and overwrite the boxes.
    if (m_mostrata) return;
    m_mostrata = true;
    PostaMessaggio(WM_AVVIO_FORM);
    for (int i = 0; i < 7; ++i)
        SetTextStatusBar(i, QString());
    // Written after the loop, which empties panel 5 along with the others.
    SetTextStatusBar(5, QStringLiteral("Nome utente: ") + PrgConf.AppInfo.UserName);
    ButtonSelezionaDichiarante->setVisible(!PrgConf.SelDich.DisabilitaListaCampi);
    ConfiguraSelettori();
    PanelSQ->hide();
    InitDichiarantiRecenti();
    RibbonMainForm->SetTabVisibile(RibbonTabStatoQuadri, false);
    SetViewListaRes(0, QStringLiteral("key1,part_iva,cogn_rag_s,nome"), 0, QString(), QString());
    AggiornaLookupAnagraficaDichiarante();
    // The news stay off unless the setting is switched on again while the program runs.
    PrgConf.Impostazioni.Utente.VisualizzaNews = false;
    ColonnaAltro->setEnabled(false);
    ColonnaAltro->hide();
}

// With quadri open the event is refused even when they all agree to close, and
// m_chiusuraDopoMaschere records that the window has to close afterwards. Only an event that finds
// no quadro open gets as far as leaving compile mode, which stores the last taxpayer, and closing.
void TMainForm::closeEvent(QCloseEvent* e) {
    if (!ChiudiMaskFormAperte()) {
        e->ignore();
        return;
    }
    LasciaCompilazione();
    QMainWindow::closeEvent(e);
}

// True only if no quadro was open at the time of the call. False therefore covers two cases, a
// quadro that stays open and quadri that are still ending; m_chiusuraDopoMaschere is set only in
// the second.
bool TMainForm::ChiudiMaskFormAperte() {
    if (!EsisteMaskFormAperta()) return true;
    // Each quadro asks about its own changes; "Annulla" keeps it open, and
    // the main window with it.
    if (::ChiudiMaskFormAperte()) {
        // The quadri end once their windows' loops have returned, restoring
        // what they changed (the current return of a registry card among
        // them): the main window closes after the last one has gone.
        m_chiusuraDopoMaschere = true;
    }
    return false;
}

bool TMainForm::ConsentiFineSessione(bool interazione) {
    // Without leave to ask the user, a quadro with changes stops the end of
    // the session rather than lose them.
    if (!interazione) return !EsisteMaskFormModificata();
    // The global function, not the method of the same name: the method returns false whenever a
    // quadro is open, even if it agreed to close, and that would cancel the end of the session
    // each time.
    return ::ChiudiMaskFormAperte();
}

// Applies the configured captions, hints and starting texts of the two selectors. An empty setting
// leaves the text given when the window was built.
void TMainForm::ConfiguraSelettori() {
    const TPrgConfSelGruppo& g = PrgConf.SelGruppo;
    if (!g.LabelCaption.isEmpty()) {
        LabelCaptionGruppo->setText(g.LabelCaption);
        m_barGruppo->SetCaption(g.LabelCaption);
    }
    if (!g.EditTextValue.isEmpty()) SetTestoGruppo(g.EditTextValue);
    if (!g.CaptionButton.isEmpty()) ButtonSelezionaGruppo->setText(g.CaptionButton);
    if (!g.HintEditButton.isEmpty()) ButtonSelezionaGruppo->setToolTip(g.HintEditButton);
    // When groups are in use the box is enabled but read-only, so it is filled through its button
    // and not by typing. The grey style replaces the focus colour, which would suggest that it can
    // be edited.
    EditGruppo->setEnabled(g.Visibile);
    EditGruppo->setReadOnly(g.Visibile);
    if (g.Visibile) EditGruppo->setStyleSheet(StileSolaLettura);
    LabelCaptionGruppo->setVisible(g.Visibile);
    EditGruppo->setVisible(g.Visibile);
    ButtonSelezionaGruppo->setVisible(g.Visibile);
    m_barGruppo->setVisible(g.Visibile);

    const TPrgConfSelDich& d = PrgConf.SelDich;
    if (!d.LabelCaption.isEmpty()) LabelCaptionDichiarante->setText(d.LabelCaption);
    if (!d.EditTextValue.isEmpty()) SetTestoDichiarante(d.EditTextValue);
    // Without a configured length the default 0 sets no limit. setMaxLength also shortens text
    // already in the box, so a starting value longer than the limit is cut here.
    const int lunghezza = ReadIntegerRes(d.IdRes, QStringLiteral("key1"), QStringLiteral("LenCampo"), 0);
    if (lunghezza > 0) EditDichiarante->setMaxLength(lunghezza);
    if (!d.CaptionButton.isEmpty()) ButtonSelezionaDichiarante->setText(d.CaptionButton);
    if (!d.HintEditButton.isEmpty()) ButtonSelezionaDichiarante->setToolTip(d.HintEditButton);
    // The caption is put in lower case after "Nuovo ": "Contribuente" gives "Nuovo contribuente",
    // and an empty setting gives "Nuovo dichiarante".
    const QString caption = d.LabelCaption.isEmpty() ? QStringLiteral("Dichiarante") : d.LabelCaption;
    ButtonNuovoDichiarante->setText(QStringLiteral("Nuovo ") + caption.toLower());
}

// isHidden tells whether the panel itself was hidden. isVisible would also be false while the main
// window is not on screen, and compile mode would then look closed.
bool TMainForm::IsStatoQuadriVisibile() const {
    return !PanelSQ->isHidden();
}

// Can be called when compile mode is already open: the widgets and focus are set again, but the
// last taxpayer is restored only on the way in.
void TMainForm::ApriStatoQuadri() {
    // Read before the panel is shown; taken later it would always be false and the last taxpayer
    // would never be restored.
    const bool entrando = !IsStatoQuadriVisibile();
    // The panel first: the tab change that follows finds compile mode open.
    PanelSQ->show();
    AggiornaNews(false);
    LabelHeader->show();
    ButtonApplicazione->hide();
    RibbonMainForm->SetTabVisibile(RibbonTabStatoQuadri, true);
    RibbonMainForm->SetActiveTab(RibbonTabStatoQuadri);
    // Where groups are in use and none is chosen yet, the group comes first. RipristinaDichiarante
    // stops on the same condition.
    if (PrgConf.SelGruppo.Visibile && EditGruppo->text().trimmed().isEmpty())
        EditGruppo->setFocus();
    else
        EditDichiarante->setFocus();
    if (entrando) RipristinaDichiarante();
    if (PrgConf.CommandLine.ApriQuadro != 0) PostaMessaggio(WM_APRI_QUADRO);
}

void TMainForm::RipristinaDichiarante() {
    // A taxpayer already taken is kept; only an empty current one is filled from the box.
    if (!PrgConf.CurrDich.CodFiscEsteso.isEmpty()) return;
    if (PrgConf.SelGruppo.Visibile && EditGruppo->text().trimmed().isEmpty()) return;
    // The last taxpayer, left in the box at the start or when compile mode
    // was left, shows its quadri as they are stored, not as empty ones. Only
    // a return that exists, of a taxpayer with a registry card, is taken:
    // nothing is asked or created here.
    const QString codice = ConvDenomToCodFisc(EditDichiarante->text().trimmed()).toUpper();
    // Two different lookups: the code that GetCodFiscDaKey1 draws from the key is sought in
    // resource 0, the registry, and the whole key in the resource of the taxpayer selector. Both
    // must succeed; otherwise the box keeps its text and no taxpayer becomes current.
    if (codice.isEmpty() || !EsisteDichiaranteInRes(GetCodFiscDaKey1(codice), 0) ||
        !EsisteDichiaranteInRes(codice, PrgConf.SelDich.IdRes))
        return;
    ConvalidaDichiarante(true, true);
}

void TMainForm::ChiudiStatoQuadri() {
    LasciaCompilazione();
}

// Reached by a change of tab, by ChiudiStatoQuadri and by the closing of the window, so it may
// also run when compile mode is not open. The boxes keep their text, which lets
// RipristinaDichiarante take the same taxpayer again at the next entry.
void TMainForm::LasciaCompilazione() {
    ChiudiTendina(false);
    TPrgConfImpostazioniApplicazioneUtente& u = PrgConf.Impostazioni.ApplicazioneUtente;
    // An empty box does not erase the code remembered earlier, and the same goes for the group.
    if (!EditDichiarante->text().isEmpty()) u.UltimoCF = ConvDenomToCodFisc(EditDichiarante->text());
    if (!EditGruppo->text().isEmpty()) u.UltimoGruppo = EditGruppo->text();
    ChiudiDichiarante();
    // The current taxpayer is cleared before the header is refreshed: AggiornaIntestazione reads
    // it, finds no code and empties the header and the first two panels.
    AzzeraCurrDich();
    AggiornaIntestazione();
    // Kept before the panel is hidden, since afterwards the method could not tell whether the tab
    // and the button have to be switched back.
    const bool eraAperto = IsStatoQuadriVisibile();
    PanelSQ->hide();
    LabelHeader->hide();
    StatusBarMain->show();
    if (eraAperto) {
        // The panel is already hidden at this point, so if the ribbon moves to another tab,
        // CambioTab finds compile mode closed and does not call this method again.
        RibbonMainForm->SetTabVisibile(RibbonTabStatoQuadri, false);
        ButtonApplicazione->show();
    }
}

// Keeps the mode in step with the active tab: the compile tab opens it, another tab leaves it. The
// tests on the panel stop the loop that would start when ApriStatoQuadri activates the tab itself.
void TMainForm::CambioTab(TRibbonTab* tab) {
    if (tab == RibbonTabStatoQuadri) {
        if (!IsStatoQuadriVisibile()) ApriStatoQuadri();
    } else if (IsStatoQuadriVisibile()) {
        LasciaCompilazione();
    }
}

// ---------------------------------------------------------------------------
// Status bar and header

void TMainForm::SetTextStatusBar(int pannello, const QString& testo) {
    // A number outside the panels is ignored. Within range the width never falls below the panel's
    // own minimum: panel 4 starts at 199, so a text of 100 pixels keeps 199 and one of 230 widens
    // it to 242.
    if (pannello < 0 || pannello >= int(m_pannelli.size())) return;
    QLabel* p = m_pannelli[size_t(pannello)];
    p->setText(testo);
    // The panel's width follows its text.
    p->setMinimumWidth(std::max(LarghezzePannelli[pannello], p->fontMetrics().horizontalAdvance(testo) + 12));
}

// A number outside the panels gives an empty text, the same as an empty panel.
QString TMainForm::TextStatusBar(int pannello) const {
    if (pannello < 0 || pannello >= int(m_pannelli.size())) return QString();
    return m_pannelli[size_t(pannello)]->text();
}

void TMainForm::ShowStatusBarMain(bool visibile) {
    StatusBarMain->setVisible(visibile);
    // repaint draws at once instead of waiting for the event loop, so the bar changes even if the
    // caller goes on with long work.
    StatusBarMain->repaint();
}

// Rebuilds the header and panels 0 and 1 from PrgConf.CurrDich, reading the names from the
// registry at each call. It has to be called again after the current taxpayer or group changes.
void TMainForm::AggiornaIntestazione() {
    const TPrgConfCurrDich& c = PrgConf.CurrDich;
    const QString registro = GetNomeTabellaRes(0, 0);
    QString cognome;
    QString nome;
    QVariantList v{QVariant(), QVariant()};
    // If the card is not found the names stay empty and the code is still shown. The two values
    // come back in the order of the fields asked for, surname or company name first.
    if (!c.CodFiscReale.isEmpty() && !registro.isEmpty() &&
        GetValoreCampi(registro, QStringLiteral("key1"), c.CodFiscReale,
                       {QStringLiteral("cogn_rag_s"), QStringLiteral("nome")}, v, false)) {
        cognome = Testo(v.value(0)).trimmed();
        nome = Testo(v.value(1)).trimmed();
    }
    QString gruppo;
    if (PrgConf.SelGruppo.Visibile) {
        QVariantList g{QVariant()};
        const QString& codice = PrgConf.CurrGruppo.Gruppo;
        QString nomeGruppo;
        if (!codice.isEmpty() && !registro.isEmpty() &&
            GetValoreCampi(registro, QStringLiteral("key1"), codice, {QStringLiteral("cogn_rag_s")}, g,
                           false))
            nomeGruppo = Testo(g.value(0)).trimmed();
        // The group goes before the taxpayer, as in "[G1] ALFA  *  [code] ROSSI MARIO". With
        // groups in use and none chosen, the brackets are shown empty.
        gruppo = QStringLiteral("[") + codice + QStringLiteral("] ") + nomeGruppo + QStringLiteral("  *  ");
    }
    // The length of CodFiscReale decides the form, while the code displayed is CodFiscEsteso. 16
    // characters is a person's codice fiscale, shown with surname and name; 11 is a partita IVA,
    // shown with the company name alone; any other length clears everything.
    if (c.CodFiscReale.size() == 16) {
        SetTextStatusBar(0, QStringLiteral("Codice fiscale: ") + c.CodFiscEsteso);
        SetTextStatusBar(1, cognome + u' ' + nome);
        LabelHeader->setText(gruppo + u'[' + c.CodFiscEsteso + QStringLiteral("] ") + cognome + u' ' + nome);
    } else if (c.CodFiscReale.size() == 11) {
        SetTextStatusBar(0, QStringLiteral("Partita I.V.A.: ") + c.CodFiscEsteso);
        SetTextStatusBar(1, cognome);
        LabelHeader->setText(gruppo + u'[' + c.CodFiscEsteso + QStringLiteral("] ") + cognome);
    } else {
        SetTextStatusBar(0, QString());
        SetTextStatusBar(1, QString());
        LabelHeader->clear();
    }
}

// ---------------------------------------------------------------------------
// Creation and registration

TInterfacciaMainForm* CreaMainForm() {
    // A second call returns the window that already exists, so there is never more than one made
    // here.
    if (!MainForm) {
        MainForm = new TMainForm;
        MainForm->setWindowTitle(QString());
    }
    return MainForm;
}

// The pointer is cleared before the delete, so a free function called while the window is being
// destroyed finds null and does nothing. Deleting null is harmless, so a second call has no
// effect.
void FreeMainForm() {
    TMainForm* form = MainForm;
    MainForm = nullptr;
    delete form;
}

void ShowStatusBarMain(bool visibile) {
    if (MainForm) MainForm->ShowStatusBarMain(visibile);
}

void AggiornaLookupDichiarantiMainFormAttuale() {
    if (MainForm) MainForm->AggiornaLookupAnagraficaDichiarante();
}

QWidget* FinestraMainForm() {
    return MainForm;
}

// Null when there is no main window, so callers must test the result; the same holds for
// FinestraMainForm and BarAvanzateMainForm.
TRibbon* RibbonDelMainForm() {
    return MainForm ? MainForm->Ribbon() : nullptr;
}

TRibbonGroup* BarAvanzateMainForm() {
    return MainForm ? MainForm->BarAvanzate() : nullptr;
}

void PostaMessaggioMainForm(int msg, qintptr wParam, qintptr lParam) {
    if (MainForm) MainForm->PostaMessaggio(msg, wParam, lParam);
}

void InviaMessaggioMainForm(int msg, qintptr wParam, qintptr lParam) {
    if (MainForm) MainForm->InviaMessaggio(msg, wParam, lParam);
}

// Fills the function pointers through which the application, the masks and the database code reach
// the main window without knowing its class. It must run before the application uses its
// CreaMainForm hook to make the window.
void RegistraMainForm() {
    AgganciApplicazione.CreaMainForm = &CreaMainForm;
    AgganciApplicazione.FreeMainForm = &FreeMainForm;
    AggiornaLookupDichiarantiMainForm = &AggiornaLookupDichiarantiMainFormAttuale;
    ServiziMaskForm.MaskFormChiusa = &MaskFormChiusaMainForm;
    ServiziMaskForm.PrendiDichiarante = &PrendiDichiaranteMainForm;
    ServiziMaskForm.LasciaDichiarante = &LasciaDichiaranteMainForm;
    InputCodiceFiscaleMaschera = &InputCodiceFiscale;
    // The lambda looks at MainForm when it is called, not when it is registered, so it can be
    // installed before the window is created.
    AggiornaStatoQuadriMainForm = [] {
        if (MainForm) MainForm->AggiornaInfoSQ();
    };
    RegistraSkin();
}
