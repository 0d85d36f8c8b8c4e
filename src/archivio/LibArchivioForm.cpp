/*
 * Runs the windows that delete taxpayers, renumber the elements of a taxpayer's tables and delete
 * chosen elements, on rows the user ticks and in a run the user can stop. TListaSpuntaForm holds
 * the shared run: PressioneAzione screens the click, InizioCorsa sets InCorsa and turns the action
 * button into a stop button, the loops test Continua and call Progresso, and FineCorsa restores
 * the window and reports. The work is done on the GUI thread, so a stop click arrives while events
 * are pumped, as a nested call of the same action. The routines at the end open each window
 * modally.
 */
#include "archivio/LibArchivioForm.h"

#include "archivio/LibArchivioCodici.h"
#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBRecord.h"
#include "database/LibDBTransazioni.h"
#include "database/LibTraceLog.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFinestreInAttesa.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "framework/LibStringUtils.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Command ids handed to AggiungiComando. The windows reuse the same values, since each builds its
// own ribbon; the Elem pair serves the window that has two ticked lists and so needs two select
// and two deselect commands side by side.
enum : int {
    cbSelezionaTutti = 1,
    cbDeselezionaTutti,
    cbAzione,
    cbSelezionaTuttiElem,
    cbDeselezionaTuttiElem,
    cbElenco,
};

// Lets pending events through in the middle of a loop. Without it the window would not repaint and
// the click on Interrompi would wait until the run was over. Any slot of the window may run inside
// this call, so a caller must expect ticks, texts and InterrompiOperazione to have changed when it
// returns.
void Messaggi() {
    QCoreApplication::processEvents();
}

// Builds a flat list owned by parent. Uniform row heights spare Qt from measuring each row, which
// holds as long as no row has taller content than the others. With spunta the caller must pass a
// heading for the tick column first, because NuovaRiga shifts the texts one column to the right.
QTreeWidget* NuovaLista(QWidget* parent, const QString& nome, const QStringList& colonne, bool spunta) {
    auto* l = new QTreeWidget(parent);
    l->setObjectName(nome);
    l->setRootIsDecorated(false);
    l->setUniformRowHeights(true);
    l->setHeaderLabels(colonne);
    l->setSelectionMode(spunta ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    l->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return l;
}

// Appends a row, owned by the list. With spunta an empty text is put in front for the tick, so
// {"7", date, user} lands with "7" in column 1, not 0; readers of ticked lists therefore take the
// key from text(1).
QTreeWidgetItem* NuovaRiga(QTreeWidget* lista, const QStringList& testi, bool spunta) {
    auto* it = new QTreeWidgetItem(lista, spunta ? QStringList{QString()} + testi : testi);
    if (spunta) {
        // The item is already in the list, so setting its flags and tick can emit itemChanged.
        // Code that fills a list whose itemChanged is connected blocks the list's signals around
        // this call.
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(0, Qt::Unchecked);
    }
    return it;
}

// The returns of this program: code, then surname and first name where the
// program names those columns.
QString SqlDichiaranti() {
    // The columns come back in the order of the list headings after the tick. With both names set
    // the result is "select key1,<surname>,<first name> from <table>", three texts per row; with
    // no first name column it is two, matching the shorter heading set chosen by the constructors.
    // There is no order by, so the row order is left to the database.
    QString sql = QStringLiteral("select key1");
    if (!PrgConf.CurrDich.NomeCampoCognome.isEmpty()) sql += u',' + PrgConf.CurrDich.NomeCampoCognome;
    if (!PrgConf.CurrDich.NomeCampoNome.isEmpty()) sql += u',' + PrgConf.CurrDich.NomeCampoNome;
    return sql + QStringLiteral(" from ") + GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0);
}

// Looks at column 0 alone, the tick column. A partially checked state would count as not ticked.
bool Spuntata(const QTreeWidgetItem* it) {
    return it->checkState(0) == Qt::Checked;
}

// Adds a label to the status bar, from left to right in call order. A positive width is fixed and
// gets stretch 0; width 0 leaves the label free with stretch 1, so it shares the remaining room
// with the progress bar, which is also added with stretch 1.
QLabel* Pannello(QStatusBar* s, const QString& nome, int larghezza) {
    auto* l = new QLabel(s);
    l->setObjectName(nome);
    if (larghezza > 0) l->setFixedWidth(larghezza);
    s->addWidget(l, larghezza > 0 ? 0 : 1);
    return l;
}

} // namespace

// ---------------------------------------------------------------------------
// The interruptible run

TListaSpuntaForm::TListaSpuntaForm(QWidget* parent) : TRibbonForm(parent) {
    // The bar and the progress indicator are created here, but the derived constructors add
    // Progress to the bar after their own panels, because the order of addWidget is the order on
    // screen. The range 0 to 100 lets setValue take the percentage of CalcolaPercentuale directly.
    Stato = new QStatusBar(this);
    Stato->setObjectName(QStringLiteral("StatusBar"));
    Stato->setSizeGripEnabled(false);
    Progress = new QProgressBar(Stato);
    Progress->setObjectName(QStringLiteral("Progress"));
    Progress->setTextVisible(false);
    Progress->setRange(0, 100);
}

// Loads the lists once, after the first show. Spontaneous events come from the window system, for
// example when a minimised window is restored, and must not load again. The loading is deferred
// through FinestreInAttesa instead of being done inside the event handler.
void TListaSpuntaForm::showEvent(QShowEvent* e) {
    TRibbonForm::showEvent(e);
    if (e->spontaneous() || Caricata) return;
    FinestreInAttesa::Rinvia(this, [this] {
        try {
            Carica();
        } catch (...) {
            SegnalaEccezione(QStringLiteral("Carica"));
        }
        // Set after a failed load too, so that showing the window again does not repeat the
        // attempt and its error message.
        Caricata = true;
    });
}

// Counts by walking all the rows, adding 1 for each ticked one. The cost grows with the list,
// which is why bulk changes avoid calling it once per row.
int TListaSpuntaForm::Spuntati(QTreeWidget* lista) {
    int n = 0;
    for (int i = 0; i < lista->topLevelItemCount(); ++i)
        n += Spuntata(lista->topLevelItem(i));
    return n;
}

// Ticks or unticks the whole list with its signals blocked. Otherwise each row would emit
// itemChanged and SpuntaCambiata would recount the list every time: 1000 rows would mean a million
// tick tests. The single call at the end is a direct one, so the blocker still in force does not
// stop it.
void TListaSpuntaForm::SelezionaTutti(QTreeWidget* lista, bool valore) {
    if (lista->topLevelItemCount() == 0) return;
    lista->setUpdatesEnabled(false);
    const QSignalBlocker blocco(lista);
    for (int i = 0; i < lista->topLevelItemCount(); ++i)
        lista->topLevelItem(i)->setCheckState(0, valore ? Qt::Checked : Qt::Unchecked);
    lista->setUpdatesEnabled(true);
    SpuntaCambiata();
}

// First test of each action, since the same button starts and stops. With no run active it returns
// true and the caller goes on. During a run the call is nested inside the loop's event pumping, so
// the run stands still while the question is open; Fine sets InterrompiOperazione, Riprendi
// changes nothing, and both return false so that the nested action leaves without starting a
// second run.
bool TListaSpuntaForm::PressioneAzione() {
    if (!InCorsa) return true;
    const int r =
        ViewQueryMessaggio(QStringLiteral("Riprendere l'esecuzione?"), QString(), tmAttenzione, {tbSi, tbNo},
                           tbSi, {QStringLiteral("Riprendi"), QStringLiteral("Fine")});
    if (r == mrNo) InterrompiOperazione = true;
    return false;
}

// Opens a run; FineCorsa must follow on every path, errors included, or the selection commands
// stay disabled and the button keeps its stop meaning. selezione must be the same set in both
// calls. lista may be null, and then the focus is not moved.
void TListaSpuntaForm::InizioCorsa(QTreeWidget* lista, const std::vector<TBarItem*>& selezione) {
    // InCorsa must be set before the events are pumped at the end of this method: a second click
    // already in the queue is then taken as a request to stop and not as a new start.
    InCorsa = true;
    InterrompiOperazione = false;
    // Kept for comparison in FineCorsa: if the count of uncertain commits has changed by then, one
    // of them happened during this run.
    m_confermeIncerteInizio = ConfermeIncerte();
    BtnAzione->Caption = QStringLiteral("Interrompi");
    BtnAzione->Bottone->setText(BtnAzione->Caption);
    for (TBarItem* b : selezione)
        b->SetEnabled(false);
    Stato->show();
    Progress->setValue(0);
    SetCursoreAttesa();
    if (lista) lista->setFocus();
    Messaggi();
}

// Tested by the loops between one item and the next, so an item already begun is finished before a
// stop takes effect.
bool TListaSpuntaForm::Continua() {
    return !InterrompiOperazione;
}

// Besides moving the bar, this is where a stop request gets in, through the event pumping. Call it
// before the work on an item, with posizione counted from 1: the first of 4 items is Progresso(4,
// 1).
void TListaSpuntaForm::Progresso(int totale, int posizione) {
    Progress->setValue(CalcolaPercentuale(totale, posizione));
    Stato->repaint();
    Messaggi();
}

// Closes the run and tells the outcome, kept in UltimoEsito as well. The cases are ranked: an
// uncertain commit comes before a stop, a stop before nonCompletata, and an empty nonCompletata
// means success. A run that was stopped and also had failed rows therefore reports the stop.
// Returns whether the user stopped it, so that the caller can decide to close the window.
bool TListaSpuntaForm::FineCorsa(const std::vector<TBarItem*>& selezione, const QString& nonCompletata) {
    for (TBarItem* b : selezione)
        b->SetEnabled(true);
    BtnAzione->Caption = CaptionAzione;
    BtnAzione->Bottone->setText(CaptionAzione);
    Progress->setValue(0);
    RipristinaCursore();
    // Copied before the flag is cleared, because both the message and the return value need it.
    // The state is reset before the message opens, so the window is already out of the run while
    // the message is shown.
    const bool interrotta = InterrompiOperazione;
    InterrompiOperazione = false;
    InCorsa = false;
    if (ConfermeIncerte() != m_confermeIncerteInizio)
        // Some of the work may be stored though it was reported as failed:
        // repeating it blindly would store it twice.
        UltimoEsito = QStringLiteral("Esito dell'operazione incerto: la connessione con il server si è "
                                     "interrotta mentre le modifiche venivano confermate, e non è possibile "
                                     "sapere se sono state registrate.\r\nRiaprire l'elenco e controllare "
                                     "quali modifiche sono presenti prima di ripetere l'operazione.");
    else if (interrotta)
        UltimoEsito = QStringLiteral("Operazione interrotta");
    else if (nonCompletata.isEmpty())
        UltimoEsito = QStringLiteral("Operazione completata");
    else
        UltimoEsito = QStringLiteral("Operazione non completata: ") + nonCompletata;
    ViewMessaggioTesto(UltimoEsito);
    return interrotta;
}

// ---------------------------------------------------------------------------
// Deletion of returns and of registry taxpayers

TDeleteDichForm::TDeleteDichForm(bool anagraficaUnica, QWidget* parent)
    : TListaSpuntaForm(parent), m_anagUnica(anagraficaUnica) {
    // One class serves two windows: the flag picks the object name, the titles, the headings, the
    // query in BuildForm and the way a row is deleted in EliminaRiga. A change to one variant has
    // to be checked in all of these places.
    setObjectName(anagraficaUnica ? QStringLiteral("DeleteAnagUnicaForm") : QStringLiteral("DeleteDichForm"));
    setWindowTitle(anagraficaUnica ? QStringLiteral("Cancellazione anagrafica unica")
                                   : QStringLiteral("Cancellazione ") + PrgConf.SelDich.LabelCaption);
    setMinimumWidth(600);
    resize(800, 560);
    TRibbonTab* tab = Ribbon->AddRibbonTab(QStringLiteral("Cancellazione"));
    TRibbonGroup* sel = Ribbon->AddRibbonGroup(tab, QStringLiteral("Selezione"));
    m_selTutti =
        AggiungiComando(sel, QStringLiteral("Seleziona tutti"), cbSelezionaTutti,
                        QStringLiteral("BtnSelezionaTutti"), [this] { SelezionaTutti(Lista, true); });
    m_deselTutti =
        AggiungiComando(sel, QStringLiteral("Deseleziona tutti"), cbDeselezionaTutti,
                        QStringLiteral("BtnDeselezionaTutti"), [this] { SelezionaTutti(Lista, false); });
    TRibbonGroup* azioni = Ribbon->AddRibbonGroup(tab, QStringLiteral("Azioni"));
    CaptionAzione = QStringLiteral("Elimina");
    BtnAzione = AggiungiComando(
        azioni, CaptionAzione, cbAzione, QStringLiteral("BtnElimina"), [this] { Elimina(); }, true);
    // Starts disabled because nothing is ticked yet; SpuntaCambiata enables it with the first
    // tick.
    BtnAzione->SetEnabled(false);

    auto* label = new QLabel(anagraficaUnica ? QStringLiteral(" Elenco anagrafica unica")
                                             : QStringLiteral(" Elenco dichiaranti"),
                             this);
    // The headings must match the columns of the query in BuildForm, preceded by the tick column.
    // The registry query yields three columns, while the one for returns yields a first name if
    // the program names that column.
    QStringList colonne{QStringLiteral("Elimina")};
    if (anagraficaUnica)
        colonne << QStringLiteral("Codice fiscale") << QStringLiteral("Cognome/Denominazione")
                << QStringLiteral("Nome");
    else if (!PrgConf.CurrDich.NomeCampoNome.isEmpty())
        colonne << PrgConf.SelDich.LabelCaption << QStringLiteral("Cognome/Denominazione")
                << QStringLiteral("Nome");
    else
        colonne << PrgConf.SelDich.LabelCaption << QStringLiteral("Denominazione");
    Lista = NuovaLista(this, QStringLiteral("ListaDichiaranti"), colonne, true);
    // Changes in other columns are ignored: only column 0 carries the tick that the count depends
    // on.
    connect(Lista, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int c) {
        if (c == 0) SpuntaCambiata();
    });
    PanTotale = Pannello(Stato, QStringLiteral("PanTotale"), 100);
    PanSelezionati = Pannello(Stato, QStringLiteral("PanSelezionati"), 100);
    PanCodice = Pannello(Stato, QStringLiteral("PanCodice"), 220);
    Stato->addWidget(Progress, 1);
    Colonna()->addWidget(label);
    Colonna()->addWidget(Lista, 1);
    Colonna()->addWidget(Stato);
}

// Refreshes the count and the state of the action button. During a run the button means Interrompi
// and must stay enabled: Elimina unticks the rows that failed, and if the last ticked one failed,
// the count of 0 would otherwise take the stop button away.
void TDeleteDichForm::SpuntaCambiata() {
    const int n = Spuntati(Lista);
    PanSelezionati->setText(QStringLiteral("Selezionati: ") + QString::number(n));
    if (!InCorsa) BtnAzione->SetEnabled(n > 0);
}

// Reads the list again from the database. Elimina also calls it inside a run, with InCorsa still
// set, so it must not touch the state of the run. A failed query is reported here and does not
// reach the caller.
void TDeleteDichForm::BuildForm() {
    Messaggi();
    Progress->setValue(0);
    PanCodice->clear();
    PanCodice->show();
    Progress->show();
    SetCursoreAttesa();
    Lista->setUpdatesEnabled(false);
    {
        // clear() and the filling below run with the list's signals blocked, so SpuntaCambiata is
        // not called for every row; the call at the end brings the count and the button up to date
        // once.
        const QSignalBlocker blocco(Lista);
        Lista->clear();
    }
    try {
        QString sql;
        if (m_anagUnica) {
            sql = QStringLiteral("select key1,cogn_rag_s,nome from ") + GetNomeTabellaRes(0, 0) +
                  QStringLiteral(" order by key1 asc");
        } else {
            sql = SqlDichiaranti();
        }
        // The whole result is read before the first row is added. That gives n for the percentage,
        // and a query that fails leaves the list empty instead of half filled.
        const auto righe = SelezionaRighe(sql);
        const int n = int(righe.size());
        const QSignalBlocker blocco(Lista);
        for (int i = 0; i < n; ++i) {
            QStringList testi;
            for (const QVariant& v : righe[i])
                testi << (v.isNull() ? QString() : v.toString());
            // All rows come back unticked, so a rebuild drops whatever selection was there. Null
            // columns were turned into empty texts above, which keeps the later columns in their
            // places.
            NuovaRiga(Lista, testi, true);
            // The status bar only every 50 rows: long lists load quickly.
            if ((i + 1) % 50 == 0) {
                // With 120 rows the panel and the bar change at rows 50 and 100; the last 20 go in
                // without a refresh, and both are hidden at the end.
                PanCodice->setText(QStringLiteral("Codice fiscale: ") + testi.value(0));
                Stato->repaint();
                Progress->setValue(CalcolaPercentuale(n, i + 1));
            }
        }
        PanTotale->setText(QStringLiteral("Totale: ") + QString::number(n));
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("BuildForm"), {});
    }
    RipristinaCursore();
    Lista->setUpdatesEnabled(true);
    SpuntaCambiata();
    PanCodice->hide();
    Progress->hide();
}

// Deletes one taxpayer: in the return variant through CancellaDichiarante, in the registry variant
// by removing the rows of resource 0 whose key1 is the code. False makes Elimina list the code
// among those not deleted.
bool TDeleteDichForm::EliminaRiga(const QString& codice) {
    if (!m_anagUnica) return CancellaDichiarante(codice);
    return DeleteRecords(0, QStringLiteral("key1"), codice);
}

// Runs for the first click and, nested, for a click on Interrompi. The rows are handled one at a
// time, and nothing here restores those already deleted when a later one fails or the user stops.
void TDeleteDichForm::Elimina() {
    if (!PressioneAzione()) return;
    const std::vector<TBarItem*> selezione{m_selTutti, m_deselTutti};
    bool errore = false;
    try {
        // Taken before the run and used as the total for the whole loop. Failed rows are unticked
        // along the way, so counting again would make the total shrink.
        const int spuntati = Spuntati(Lista);
        if (spuntati == 0) {
            ViewMessaggioTesto(QStringLiteral("Nessun dichiarante selezionato!"));
            return;
        }
        // The default answer is No, so pressing Enter by reflex deletes nothing. This return and
        // the one above come before InizioCorsa, and so need no FineCorsa.
        if (ViewQueryMessaggioRighe(
                {QStringLiteral("ATTENZIONE: Si vuole procedere con la cancellazione dei"),
                 m_anagUnica ? QStringLiteral("codici fiscali selezionati?")
                             : QStringLiteral("dichiaranti selezionati?")},
                QString(), tmAttenzione, {tbSi, tbNo}, tbNo) == mrNo)
            return;
        NonEliminati.clear();
        InizioCorsa(Lista, selezione);
        PanCodice->clear();
        PanCodice->show();
        Progress->show();
        int posizione = 0;
        for (int i = 0; i < Lista->topLevelItemCount() && Continua(); ++i) {
            QTreeWidgetItem* it = Lista->topLevelItem(i);
            if (!Spuntata(it)) continue;
            // Column 1 holds key1, because column 0 is the tick. The text is copied before the row
            // is worked on, since the events pumped by Progresso can run other slots.
            const QString codice = it->text(1);
            Lista->setCurrentItem(it);
            PanCodice->setText(QStringLiteral("Codice fiscale: ") + codice);
            // A stop chosen here takes effect before the next row.
            Progresso(spuntati, ++posizione);
            // A refusal does not end the run: the code is noted and the next ticked row is tried.
            if (!EliminaRiga(codice)) {
                it->setCheckState(0, Qt::Unchecked);
                NonEliminati << codice;
            }
        }
        // Shows what is really left in the database, after a stop too. The rows that failed
        // reappear unticked, and their codes survive in NonEliminati for the message.
        BuildForm();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("Elimina"));
        errore = true;
    }
    // If InCorsa is false here, the exception came before InizioCorsa; it has been reported
    // already, and there is no run to close.
    if (!InCorsa) return;
    PanCodice->hide();
    Progress->hide();
    // Empty means that no row failed. With two refused codes the text reads "2 non eliminati
    // perché in uso o per un errore (A, B).". An exception takes precedence over this list.
    QString motivo;
    if (errore)
        motivo = QStringLiteral("errore durante la cancellazione.");
    else if (!NonEliminati.isEmpty())
        motivo = QStringLiteral("%1 non eliminati perché in uso o per un errore (").arg(NonEliminati.size()) +
                 NonEliminati.join(QStringLiteral(", ")) + QStringLiteral(").");
    // After a stop the dialog closes with its own result code, which lets the caller tell it from
    // an ordinary close; a run that reached the end leaves the window open.
    if (FineCorsa(selezione, motivo)) done(RISULTATO_INTERROTTO);
}

// ---------------------------------------------------------------------------
// Element tables

std::vector<std::pair<QString, QString>> TabelleElementi() {
    // Pairs of title and table name, in the order of the resource ids. The walk starts at id 3, so
    // lower ids are not offered even if they have elements, and ids without an entry are skipped.
    // With no resource list the result is empty, and the windows simply show no tables.
    std::vector<std::pair<QString, QString>> r;
    if (!ResInfoList) return r;
    for (int id = 3; id < ResInfoList->Count(); ++id)
        if (ResInfoList->Get(id) && IsResAdElementi(id))
            r.emplace_back(ReadStringRes(id, QStringLiteral("globale"), QStringLiteral("Titolo"), QString()),
                           GetNomeTabellaRes(id, 0));
    return r;
}

// ---------------------------------------------------------------------------
// Element check

TCtrlElemForm::TCtrlElemForm(QWidget* parent) : TListaSpuntaForm(parent) {
    // Unlike the deletion windows, this one does not connect itemChanged: Elabora stays enabled
    // whatever is ticked, and a run with no ticks changes nothing.
    setObjectName(QStringLiteral("CtrlElemForm"));
    setWindowTitle(QStringLiteral("Controllo elementi"));
    setMinimumWidth(580);
    resize(800, 600);
    TRibbonTab* tab = Ribbon->AddRibbonTab(QStringLiteral("Controllo"));
    TRibbonGroup* dich = Ribbon->AddRibbonGroup(tab, QStringLiteral("Dichiaranti"));
    m_selezione.push_back(AggiungiComando(dich, QStringLiteral("Seleziona tutti"), cbSelezionaTutti,
                                          QStringLiteral("BtnSelezionaTuttiDich"),
                                          [this] { SelezionaTutti(ListaDichiaranti, true); }));
    m_selezione.push_back(AggiungiComando(dich, QStringLiteral("Deseleziona tutti"), cbDeselezionaTutti,
                                          QStringLiteral("BtnDeselezionaTuttiDich"),
                                          [this] { SelezionaTutti(ListaDichiaranti, false); }));
    TRibbonGroup* elem = Ribbon->AddRibbonGroup(tab, QStringLiteral("Elementi"));
    m_selezione.push_back(AggiungiComando(elem, QStringLiteral("Seleziona tutti"), cbSelezionaTuttiElem,
                                          QStringLiteral("BtnSelezionaTuttiElem"),
                                          [this] { SelezionaTutti(ListaElementi, true); }));
    m_selezione.push_back(AggiungiComando(elem, QStringLiteral("Deseleziona tutti"), cbDeselezionaTuttiElem,
                                          QStringLiteral("BtnDeselezionaTuttiElem"),
                                          [this] { SelezionaTutti(ListaElementi, false); }));
    TRibbonGroup* azioni = Ribbon->AddRibbonGroup(tab, QStringLiteral("Azioni"));
    CaptionAzione = QStringLiteral("Elabora");
    BtnAzione = AggiungiComando(
        azioni, CaptionAzione, cbAzione, QStringLiteral("BtnElabora"), [this] { Elabora(); }, true);

    QStringList colonne{QStringLiteral("Controlla"), PrgConf.SelDich.LabelCaption};
    if (!PrgConf.CurrDich.NomeCampoNome.isEmpty())
        colonne << QStringLiteral("Cognome/Denominazione") << QStringLiteral("Nome");
    else
        colonne << QStringLiteral("Denominazione");
    ListaDichiaranti = NuovaLista(this, QStringLiteral("ListaDichiaranti"), colonne, true);
    // The table name goes in column 2, after the tick and the title; Elabora reads it from there.
    // In the element deletion window the list of tables has no tick, and the name is in column 1.
    ListaElementi = NuovaLista(
        this, QStringLiteral("ListaElementi"),
        {QStringLiteral("Controlla"), QStringLiteral("Descrizione quadro"), QStringLiteral("Nome tabella")},
        true);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(ListaDichiaranti);
    split->addWidget(ListaElementi);
    PanCodice = Pannello(Stato, QStringLiteral("PanCodice"), 220);
    PanTabella = Pannello(Stato, QStringLiteral("PanTabella"), 0);
    Stato->addWidget(Progress, 1);
    Colonna()->addWidget(split, 1);
    Colonna()->addWidget(Stato);
    // Hidden while idle, as it holds only the progress of a run; InizioCorsa shows it and Elabora
    // hides it again.
    Stato->hide();
}

// Appends to both lists without clearing them, so it must run once per window: a second call would
// double the rows. No signal blocker is needed, since no slot here listens to the ticks. The
// tables are added first and stay listed if the query for the taxpayers fails.
void TCtrlElemForm::BuildListView() {
    Messaggi();
    for (const auto& [titolo, tabella] : TabelleElementi())
        NuovaRiga(ListaElementi, {titolo, tabella}, true);
    Progress->setValue(0);
    SetCursoreAttesa();
    try {
        for (const QVariantList& riga : SelezionaRighe(SqlDichiaranti())) {
            QStringList testi;
            for (const QVariant& v : riga)
                testi << (v.isNull() ? QString() : v.toString());
            NuovaRiga(ListaDichiaranti, testi, true);
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("BuildListView"));
    }
    RipristinaCursore();
}

// Takes each ticked taxpayer through each ticked table and renumbers the elements of the pair.
// Every pair is a transaction of its own, so a stop or an error keeps the pairs already
// renumbered.
void TCtrlElemForm::Elabora() {
    if (!PressioneAzione()) return;
    // Declared outside the try so that the error report and the final message can name the
    // taxpayer being processed when the exception came.
    QString codice;
    QStringList nonRinumerati;
    bool errore = false;
    try {
        InizioCorsa(ListaDichiaranti, m_selezione);
        const int n = ListaDichiaranti->topLevelItemCount();
        for (int i = 0; i < n && Continua(); ++i) {
            QTreeWidgetItem* it = ListaDichiaranti->topLevelItem(i);
            ListaDichiaranti->setCurrentItem(it);
            if (!Spuntata(it)) continue;
            codice = it->text(1);
            PanCodice->setText(QStringLiteral("Codice fiscale: ") + codice);
            // The total is all the rows, not just the ticked ones, so the bar jumps over the
            // unticked: with 10 rows and only the fifth ticked, the single call is Progresso(10,
            // 5).
            Progresso(n, i + 1);
            // Continua is tested here as well, so a stop takes effect after the current table and
            // does not wait for the taxpayer's remaining ones.
            for (int j = 0; j < ListaElementi->topLevelItemCount() && Continua(); ++j) {
                QTreeWidgetItem* t = ListaElementi->topLevelItem(j);
                if (!Spuntata(t)) continue;
                PanTabella->setText(QStringLiteral("Nome tabella: ") + t->text(2));
                Stato->repaint();
                // False means that the lock was refused or the renumbering failed, with that table
                // unchanged. The pair is recorded as "code (table)" and the run goes on.
                if (!RinumeraElementi(t->text(2), codice))
                    nonRinumerati << codice + QStringLiteral(" (") + t->text(2) + u')';
                Messaggi();
            }
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("Elabora"), {QStringLiteral("CodFisc: ") + codice});
        errore = true;
    }
    PanCodice->clear();
    PanTabella->clear();
    Stato->hide();
    QString motivo;
    if (errore)
        motivo =
            QStringLiteral("errore durante il controllo (codice fiscale ") + codice + QStringLiteral(").");
    else if (!nonRinumerati.isEmpty())
        motivo = QStringLiteral("elementi non rinumerati perché in uso o per un errore: ") +
                 nonRinumerati.join(QStringLiteral(", ")) + u'.';
    FineCorsa(m_selezione, motivo); // the check window stays open after a stop
}

// ---------------------------------------------------------------------------
// Element deletion

TDeleteElemForm::TDeleteElemForm(QWidget* parent) : TListaSpuntaForm(parent) {
    setObjectName(QStringLiteral("DeleteElemForm"));
    setWindowTitle(QStringLiteral("Cancella elementi"));
    resize(800, 600);
    TRibbonTab* tab = Ribbon->AddRibbonTab(QStringLiteral("Elementi"));
    TRibbonGroup* sel = Ribbon->AddRibbonGroup(tab, QStringLiteral("Selezione"));
    m_selezione.push_back(AggiungiComando(sel, QStringLiteral("Seleziona tutti"), cbSelezionaTutti,
                                          QStringLiteral("BtnSelezionaTutti"),
                                          [this] { SelezionaTutti(ListaElem, true); }));
    m_selezione.push_back(AggiungiComando(sel, QStringLiteral("Deseleziona tutti"), cbDeselezionaTutti,
                                          QStringLiteral("BtnDeselezionaTutti"),
                                          [this] { SelezionaTutti(ListaElem, false); }));
    TRibbonGroup* dich = Ribbon->AddRibbonGroup(tab, QStringLiteral("Dichiarante"));
    dich->Righe()->addWidget(new QLabel(QStringLiteral("Codice fiscale"), dich));
    EditCodice = new QLineEdit(dich);
    EditCodice->setObjectName(QStringLiteral("EditCodice"));
    EditCodice->setFixedWidth(180);
    dich->Righe()->addWidget(EditCodice);
    // Enter in the code field starts the search; typing alone does not change the lists.
    connect(EditCodice, &QLineEdit::returnPressed, this, [this] { BuildListQuadri(); });
    TRibbonGroup* azioni = Ribbon->AddRibbonGroup(tab, QStringLiteral("Azioni"));
    CaptionAzione = QStringLiteral("Elimina");
    BtnAzione = AggiungiComando(
        azioni, CaptionAzione, cbAzione, QStringLiteral("BtnElimina"), [this] { Elimina(); }, true);
    BtnAzione->SetEnabled(false);

    ListaQuadri = NuovaLista(this, QStringLiteral("ListaQuadri"),
                             {QStringLiteral("Descrizione quadro"), QStringLiteral("Nome file"),
                              QStringLiteral("Data ultima modifica")},
                             false);
    ListaElem = NuovaLista(this, QStringLiteral("ListaElem"),
                           {QStringLiteral("Elimina"), QStringLiteral("Elemento"),
                            QStringLiteral("Ultima modifica"), QStringLiteral("Modificato da:")},
                           true);
    // Choosing a table reloads its elements. The pointer is null when the list loses its current
    // row, and the empty name then makes BuildListElem leave the element list empty.
    connect(ListaQuadri, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* it) {
        CurrNomeTabella = it ? it->text(1) : QString();
        BuildListElem();
    });
    connect(ListaElem, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int c) {
        if (c == 0) SpuntaCambiata();
    });
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(ListaQuadri);
    split->addWidget(ListaElem);
    PanInfo = Pannello(Stato, QStringLiteral("PanInfo"), 500);
    Stato->addWidget(Progress, 1);
    Colonna()->addWidget(split, 1);
    Colonna()->addWidget(Stato);
    Stato->hide();
}

// Same rule as in the return deletion: the count is always shown, but the button is left alone
// during a run, when it serves to stop.
void TDeleteElemForm::SpuntaCambiata() {
    const int n = Spuntati(ListaElem);
    PanInfo->setText(QStringLiteral("Selezionati: ") + QString::number(n));
    if (!InCorsa) BtnAzione->SetEnabled(n > 0);
}

// Finds the tables that hold rows of the typed code, then selects the first, which loads its
// elements through currentItemChanged. A blank code just empties the lists.
void TDeleteElemForm::BuildListQuadri() {
    {
        const QSignalBlocker b1(ListaQuadri);
        const QSignalBlocker b2(ListaElem);
        ListaQuadri->clear();
        ListaElem->clear();
    }
    // Has to be cleared by hand: the list was emptied with its signals blocked, so the slot that
    // normally updates the name did not run.
    CurrNomeTabella.clear();
    const QString codice = EditCodice->text().trimmed();
    if (codice.isEmpty()) return;
    SetCursoreAttesa();
    try {
        for (const auto& [titolo, tabella] : TabelleElementi()) {
            // A table known to the resources may be absent from the database; it is skipped,
            // because the count below would fail on it and the exception would end the search for
            // the tables that follow.
            if (!UniDB->EsisteTabella(tabella, false)) continue;
            const auto conta = SelezionaRighe(QStringLiteral("select count(key1) from ") + tabella +
                                                  QStringLiteral(" where key1 = ?"),
                                              {codice});
            // An empty result counts as 0, and tables without rows of this taxpayer are left out
            // of the list.
            const int n = conta.isEmpty() ? 0 : conta.first().value(0).toInt();
            if (n == 0) continue;
            // The last change of the taxpayer's rows, not of a file on disk.
            const QDateTime ultima = UltimaModificaElementi(tabella, codice);
            NuovaRiga(ListaQuadri,
                      {titolo, tabella,
                       ultima.isValid() ? ultima.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) : QString()},
                      false);
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("BuildListQuadri"));
    }
    RipristinaCursore();
    // Done after the signals are live again, since it is this change of current row that sets
    // CurrNomeTabella and fills the element list.
    if (ListaQuadri->topLevelItemCount() > 0) ListaQuadri->setCurrentItem(ListaQuadri->topLevelItem(0));
}

// Reloads the elements of the current table in key2 order, all unticked. The old rows go first, so
// a failed query leaves an empty list and not the elements of another table.
void TDeleteElemForm::BuildListElem() {
    {
        const QSignalBlocker b(ListaElem);
        ListaElem->clear();
    }
    if (CurrNomeTabella.isEmpty()) return;
    try {
        const auto righe =
            SelezionaRighe(QStringLiteral("select key1,key2,ultmoddate,username from ") + CurrNomeTabella +
                               QStringLiteral(" where key1 = ? order by key2 asc"),
                           {EditCodice->text().trimmed()});
        const QSignalBlocker b(ListaElem);
        // key1 is read but not shown: the row starts from value(1), so key2 lands in column 1
        // after the tick, where Elimina reads the element number.
        for (const QVariantList& r : righe)
            NuovaRiga(ListaElem, {r.value(1).toString(), r.value(2).toString(), r.value(3).toString()}, true);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("BuildListElem"),
                              {QStringLiteral("Nome tabella: ") + CurrNomeTabella});
    }
    SpuntaCambiata();
}

// Gathers the ticked elements first and deletes them in one call, unlike the deletion of returns,
// which works row by row. If the deletion is refused, no element is lost.
void TDeleteElemForm::Elimina() {
    const QString codice = EditCodice->text().trimmed();
    if (CurrNomeTabella.isEmpty() || codice.isEmpty()) return;
    if (!PressioneAzione()) return;
    const int spuntati = Spuntati(ListaElem);
    if (spuntati == 0) {
        ViewMessaggioTesto(QStringLiteral("Nessun elemento selezionato!"));
        return;
    }
    QString motivo;
    try {
        InizioCorsa(ListaElem, m_selezione);
        // The ticked elements, gathered row by row so that a stop keeps the
        // rows not yet reached; they are deleted and the rest renumbered in
        // one transaction under the taxpayer's key lock.
        QList<int> elementi;
        int posizione = 0;
        // With 5 rows ticked and a stop confirmed while the third is announced, Progresso returns,
        // the third is still added and the loop ends: elements 1 to 3 of the selection are deleted
        // and the other two stay.
        for (int i = 0; i < ListaElem->topLevelItemCount() && Continua(); ++i) {
            QTreeWidgetItem* it = ListaElem->topLevelItem(i);
            if (!Spuntata(it)) continue;
            ListaElem->setCurrentItem(it);
            PanInfo->setText(QStringLiteral("Elemento n: ") + it->text(1));
            Progresso(spuntati, ++posizione);
            elementi << it->text(1).toInt();
        }
        PanInfo->setText(QStringLiteral("Ricompatta elementi"));
        Stato->repaint();
        // Called after a stop too, with what was gathered up to then. False stands for a refused
        // lock or a failed save, with nothing changed in either case.
        if (!EliminaElementi(CurrNomeTabella, codice, elementi))
            motivo =
                QStringLiteral("nessun elemento eliminato: il dichiarante è in uso su un'altra postazione "
                               "o il salvataggio non è riuscito.");
    } catch (...) {
        SegnalaEccezione(QStringLiteral("Elimina"));
        motivo = QStringLiteral("errore durante la cancellazione: nessun elemento eliminato.");
    }
    Stato->hide();
    const bool interrotta = FineCorsa(m_selezione, motivo);
    // Comes after FineCorsa on purpose: InCorsa is false again, so the SpuntaCambiata at the end
    // of the reload can disable Elimina now that nothing is ticked. The reload also shows the new
    // numbers, as the remaining elements have been renumbered.
    BuildListElem();
    if (interrotta) done(RISULTATO_INTERROTTO);
}

// ---------------------------------------------------------------------------
// Opening routines

namespace {
// Builds the form F from the given arguments followed by the active window as parent, so
// Apri<TDeleteDichForm>(name, false) calls TDeleteDichForm(false, parent). exec() blocks until the
// dialog closes, and the unique_ptr then destroys it without waiting for the parent. Exceptions
// are reported under nomeRoutine and do not reach the caller; the dialog's result is not passed
// on.
template <class F, class... A> void Apri(const QString& nomeRoutine, A... argomenti) {
    try {
        auto f = std::make_unique<F>(argomenti..., QApplication::activeWindow());
        f->exec();
    } catch (...) {
        SegnalaEccezione(nomeRoutine);
    }
}
} // namespace

// false selects the variant for the returns of the current program.
void CreateDeleteDichForm() {
    Apri<TDeleteDichForm>(QStringLiteral("CreateDeleteDichForm"), false);
}

// true selects the registry variant of the same form, which deletes from the table of resource 0.
void CreateDeleteAnagUnicaForm() {
    Apri<TDeleteDichForm>(QStringLiteral("CreateDeleteAnagUnicaForm"), true);
}

// With ask the user must confirm first, and the default button is Annulla; without it the window
// opens at once. The question only guards the opening: no element is renumbered until Elabora is
// pressed.
void ControlloElementi(bool ask) {
    if (ask &&
        ViewQueryMessaggioTesto(
            QStringLiteral("Operazione da effettuare solo su precisa indicazione del servizio clienti."),
            QStringLiteral("Controllo elementi"), tmInformazione, {tbOk, tbAnnulla}, tbAnnulla) == mrCancel)
        return;
    Apri<TCtrlElemForm>(QStringLiteral("ControlloElementi"));
}

// Opens with empty lists to be filled by a search, since the elements belong to a taxpayer whose
// code has to be typed.
void CancellaElementi() {
    Apri<TDeleteElemForm>(QStringLiteral("CancellaElementi"));
}
