#pragma once
// The main window: the ribbon, the header line, the status bar and the
// compile panel where the user chooses the taxpayer (and, in programs that
// use them, the group). The accepted taxpayer is the current return
// PrgConf.CurrDich, held under a shared key lock on its code for as long as
// it stays current.
//
// Two modes: ribbon mode (no return current, the "Compilazione" tab hidden)
// and compile mode (the "Compilazione" tab and the compile panel shown).
// Every command and every event the window raises travels one road: the
// window's own stage (DoHandleEvent), then HandleEvent (the framework's
// AppHandleEvent, which hands every event on to the program).

#include "mainwindow/LibMainFormServizi.h"

#include "framework/LibApplicazione.h"
#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"

#include <QEvent>
#include <QHash>
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QFrame;
class QStatusBar;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QGroupBox;
class QTextBrowser;
class TBarItem;
class TRibbon;
class TRibbonGroup;
class TRibbonTab;

// Command ids that the main window answers on event 80.
constexpr int CMD_PROGRAMMA_DESKTOP = 50017;
constexpr int CMD_ELENCO_DICHIARANTI = 50053;
constexpr int CMD_ELENCO_ANAGRAFICHE = 50054;
constexpr int CMD_AGGIORNA_STATI = 50055;
constexpr int CMD_RIMUOVI_DA_RIVEDERE = 50056;
constexpr int CMD_ESPANDI_LISTA = 50057;
constexpr int CMD_REFRESH_STATI = 50058;
constexpr int CMD_COMPRIMI_LISTA = 50059;
constexpr int CMD_AU_DICHIARANTE = 50061;
constexpr int CMD_AU_ALTRO_DICHIARANTE = 50062;
constexpr int CMD_AU_GRUPPO = 50063;
constexpr int CMD_AU_ALTRO_GRUPPO = 50064;
constexpr int CMD_TRASCO = 50104;

// The information text of the shared key lock on the current taxpayer.
inline const QString INFO_LOCK_STATO_QUADRI = QStringLiteral("Identificativo già in uso dallo stato quadri");

// One taxpayer of the recent list.
struct TDichiaranteRecente {
    QString Key1;
    QString Cognome;
    QString Nome;
    QString LastAccess; // "dd/mm/yyyy hh:mm:ss"
};

// One program of the family in the gallery of installed programs.
enum TStatoProcedura { spDisabilitata, spInEsecuzione, spAvviabile };
struct TProceduraInstallata {
    QString Codice;      // the caption
    QString Descrizione; // also the caption of its main window
    QString Percorso;    // the executable started (the item's hint)
    TStatoProcedura Stato = spAvviabile;
    bool Selezionata = false; // this program's own item
};
struct TGruppoProcedure {
    QString Caption;
    std::vector<TProceduraInstallata> Voci;
};

class TMainForm : public QMainWindow, public TInterfacciaMainForm {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // What the framework uses.
    QWidget* Finestra() override { return this; }
    void SetHandleEvent(THandleEventCallBack handler) override { HandleEvent = std::move(handler); }
    TRibbon* Ribbon() override { return RibbonMainForm; }
    int MaxLunghezzaDichiarante() const override;
    void SetTestoDichiarante(const QString& testo) override;
    void SetTestoGruppo(const QString& testo) override;
    void NascondiSelezionaDichiarante() override;
    void ApriDichiaranteDaBox() override;
    QString TestoIntestazione() const override;
    void SetPrintScreen(bool attivo) override { m_printScreen = attivo; }
    void SetDatabaseInUso(const QString& testo) override;

    // Accepting and releasing a taxpayer (LibMainFormDichiarante.cpp).
    // Accepts the taxpayer box's content as the current return; true when a
    // taxpayer is current afterwards. silent drops the messages of an empty
    // box and of an incompatible code; chiediCrea asks before a missing
    // front-page row is created.
    bool ConvalidaDichiarante(bool silent, bool chiediCrea);
    // "Crea codice fiscale": the computed code goes into the taxpayer box and is validated.
    void CreaCodiceFiscaleDichiarante();
    bool ConvalidaGruppo(bool silent);
    // Key and name through the drop-down's rows (LibMainFormTendina.cpp);
    // empty when not found.
    QString ConvCodFiscToDenom(const QString& codFisc);
    QString ConvDenomToCodFisc(const QString& denom);
    // Rebuilds the drop-down's rows from the selection table and the registry.
    void AggiornaLookupAnagraficaDichiarante();
    // Releases the current taxpayer (CurrDich, header, and a taxpayer lock
    // whose release failed before).
    void ChiudiDichiarante();
    // The taxpayer lock (a shared key on the code, which the other
    // workstations respect): held while a taxpayer is being accepted and while
    // a quadro of it is open, each use counted, so that the others find the
    // taxpayer free as soon as its last quadro has closed, even while it stays
    // current here. PrendiLock waits in the lock window while another
    // workstation holds it; false when refused or given up. senzaManager:
    // with the lock manager missing or switched off the use is counted with
    // nothing taken (a quadro opens as it always did).
    bool PrendiLock(const QString& codice, bool senzaManager = false);
    void RilasciaLock(const QString& codice);
    // Header line and status panels 0 and 1 from CurrDich and CurrGruppo.
    void AggiornaIntestazione();
    // Compile mode on and off.
    void ApriStatoQuadri();
    void ChiudiStatoQuadri();
    bool IsStatoQuadriVisibile() const;

    // The session of the system is ending: with interazione the open quadri
    // are closed through their question; false when the end must be refused
    // (a quadro kept open, or changes nobody may be asked about).
    bool ConsentiFineSessione(bool interazione);

    // The status bar's seven panels.
    void SetTextStatusBar(int pannello, const QString& testo);
    QString TextStatusBar(int pannello) const;
    void ShowStatusBarMain(bool visibile);

    // The command road.
    int32_t InviaEvento(uint32_t msg, int32_t wParam, int32_t lParam);
    int32_t DoHandleEvent(uint32_t msg, int32_t wParam, int32_t lParam, THandleEventParams& params);
    void BarManagerMainFormClickItem(int id, int tag);
    // Private window messages.
    void PostaMessaggio(int msg, qintptr wParam = 0, qintptr lParam = 0);
    void InviaMessaggio(int msg, qintptr wParam = 0, qintptr lParam = 0);

    // The lists (LibMainFormElenchi.cpp): the taxpayers of the selection
    // table with their status columns (50053, F8, "Elenco dichiaranti") and
    // the central registry (50054, F7, "Nuovo dichiarante", "Selezione"); a
    // choice goes into the box and is validated. Nothing while the box is
    // read-only or the lists are disabled.
    void ApriElenco(int comando);
    void ApriDichiarante();
    void ApriAnagraficaCentrale();
    // The groups (F8 in the group box, "Elenco gruppi"): a group other than
    // the current one goes into the group box, releases the current taxpayer
    // and is validated silently.
    void ApriGruppi();
    // The statements of the two lists; empty without the table. nomi: the
    // names of the taxpayer list's columns in the result, status columns last;
    // valori: the values the statement binds (the group).
    QString StatementElencoDichiaranti(QStringList& nomi, QVariantList& valori) const;
    QString StatementAnagraficaCentrale() const;
    // "Nuova" of "Anagrafica unica": a new registry card; the code saved
    // there goes into the box without being validated.
    void NuovaAnagrafica();

    // The recent list (LibMainFormRecenti.cpp).
    void InitDichiarantiRecenti();
    // The names of the recent taxpayers from their registry cards.
    void AggiornaDichiarantiRecenti();
    // "Dichiaranti recenti": the list, most recent first; a choice goes into the box and is validated.
    void ApriDichiarantiRecenti();
    void AddDichiarantiRecenti(const QString& key1, const QString& cognome, const QString& nome);
    void DoneDichiarantiRecenti();
    const std::vector<TDichiaranteRecente>& DichiarantiRecenti() const { return m_recenti; }

    // The tree of quadri (LibMainFormQuadri.cpp). Its nodes carry the table
    // id in the high word and the program's quadro code in the low word.
    void CreaAlberoQuadri();
    void AggiornaInfoSQ();
    // Opens a quadro (message 94), a registry card (98, 99) or a new return
    // (nuovo); value and idRes both 0: a new registry card.
    void ApriMaskForm(int value, int idRes, bool nuovo, bool convalida, const QString& codFisc);
    // Focuses the first node of that table id and opens it; false when no node has it.
    bool ApriQuadro(int idRes);
    // The list of the node's rows of the current taxpayer (the button on the
    // focused quadro's row); the chosen element's quadro opens on it.
    void ApriMaskFormByNodeElementi(QTreeWidgetItem* nodo);
    // The state commands 50055, 50056 and 50057.
    void ComandoStatoQuadri(int comando);
    // Asks before a return with quadri to review is marked verified, from
    // its compilation state: true when no quadro of the tree is marked to be
    // reviewed, or the user goes on all the same.
    bool QuadriDaRivedere(const QString& stato);
    // The verified flag of the current return, read and shown; the program
    // hears of it (message 130) with cambio as LParam (VERIFICATA_CAMBIATA
    // when the user has just changed it).
    void MostraVerificata(int32_t cambio = 0);
    // The notes of the current taxpayer (LibMainFormAppunti.cpp).
    void CaricaAppunti();
    void SalvaAppunti();
    // The larger notes window; the text as the user left it.
    QString ViewNoteForm(const QString& testo);

    // The periphery (LibMainFormPeriferia.cpp). The news panel of the
    // "Altro" column: loads PrgConf.Web.UrlNews into a plain HTML view when
    // the setting VisualizzaNews is on (forza: also when already loaded).
    void AggiornaNews(bool forza);
    // The gallery of the family's installed programs from the list file
    // PrgConf.Apps.FileNameMenu, read under the shared semaphore.
    void AggiornaProceduteInstallate();
    const std::vector<TGruppoProcedure>& ProcedureInstallate() const { return m_procedure; }
    // Starts the program of a gallery item on the same taxpayer, or brings
    // its window to the front when it runs; nothing for this program's own.
    void RunProceduraInstallata(const TProceduraInstallata& voce);
    // The parameters a program of the gallery is started with.
    QString ParametriAvvioProcedura() const;
    // "Sito internet": the software house's web site.
    void ApriSitoInternet();
    // The ribbon's help button: the program's build and date and the library's date.
    void InformazioniVersione();

    // The "Avanzate" bar of the compile tab, which the program fills.
    TRibbonGroup* BarAvanzate() const { return m_barAvanzate; }
    // The code put in the box by WM_APRI_DICHIARANTE.
    QString FCFAutoOpenSQ;
    THandleEventCallBack HandleEvent;
    TRibbon* RibbonMainForm = nullptr;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    struct TRigaLookup {
        QString Denominazione;
        QString Key1;
        QStringList Valori; // the columns of the selection table's list, in order
    };

    void CreaRibbon();
    void CreaPannello();
    void CreaTasti();
    void ComandoNascosto();
    void ConfiguraSelettori();
    void MessaggioFinestra(const TMessaggioFinestra& m);
    bool ControllaTipoDichiarante(const QString& codice, bool silent);
    bool EseguiConvalida(bool silent, bool chiediCrea);
    bool TrovaDichiarante(QString& testo);
    // A release of the taxpayer lock that failed earlier, tried again; true
    // when nothing of the code is left held by such a failure.
    bool RilasciaNonRilasciato(const QString& codice);
    void AzzeraCurrDich();
    void AggiornaLabelDichiarante();
    void LasciaCompilazione();
    void CambioTab(TRibbonTab* tab);
    // The drop-down.
    void ApriTendina();
    void ChiudiTendina(bool conInvio);
    bool IsTendinaAperta() const;
    void FiltraTendina(const QString& testo, bool esatto = false);
    void RiempiTendina(const std::vector<int>& righe);
    void MostraRigheTendina();
    std::vector<int> RigheDenominazione(const QString& denom) const;
    void TastoDichiarante(QKeyEvent* k, bool& consumato);
    // The tree of quadri.
    void CreaColonnaModelli(QWidget* parent);
    void CreaColonnaAppunti(QWidget* parent);
    void CreaColonnaAltro(QWidget* parent);
    void CreaAccessoRapido();
    void RiempiMenuProcedure();
    void AzzeraLegenda();
    QLabel* IconaLegenda(const QLabel* etichetta) const;
    void NascondiStatoQuadri();
    bool TastoAlbero(QKeyEvent* k);
    void ApriNodo(QTreeWidgetItem* nodo);
    void MostraBottoneElementi(QTreeWidgetItem* nodo);
    void MostraStatoVerificata(bool verificata, const QString& data, const QString& utente);
    void CambioVerificata();
    void ImpostaVerificata(bool verificata);
    // A return taken back from "verificata" that a filing file holds: says which.
    void AvvisaDichiarazioneInFileTelematico(const QString& codice);
    void FocusAlbero();
    void MaskFormChiusa(int idRes, bool ricalcolo);
    void UscitaDichiarante();
    void PostaInvioDichiarante();
    // Entering compile mode: the return whose code the box holds becomes
    // current at once when it exists.
    void RipristinaDichiarante();
    // Before the window closes, every quadro still open is closed through its
    // own question about its changes. False when the window must not close
    // now: a quadro stayed open ("Annulla", or a failed save), or quadri were
    // closed and the window closes by itself once the last one has ended.
    bool ChiudiMaskFormAperte();
    // The central registry is empty: the card of a new taxpayer is offered
    // ("Nessuna anagrafica trovata."); the code saved there is accepted.
    void NuovoDichiaranteDaRegistroVuoto();

    // Widgets found by their object names.
    QLabel* LabelHeader = nullptr;
    QWidget* PanelSQ = nullptr;
    QLineEdit* EditGruppo = nullptr;
    QLineEdit* EditDichiarante = nullptr;
    QLabel* LabelDichiarante = nullptr;
    QLabel* LabelCaptionGruppo = nullptr;
    QLabel* LabelCaptionDichiarante = nullptr;
    QPushButton* ButtonSelezionaGruppo = nullptr;
    QPushButton* ButtonSelezionaDichiarante = nullptr;
    QPushButton* ButtonNuovoDichiarante = nullptr;
    QPushButton* ButtonCreaCodiceFiscale = nullptr;
    QPushButton* ButtonDichiarantiRecenti = nullptr;
    QCheckBox* CheckBoxVerificata = nullptr;
    QTreeWidget* TreeListaModelli = nullptr;
    QLabel* LayoutLabelVuoti = nullptr;
    QLabel* LayoutLabelCompilati = nullptr;
    QLabel* LayoutLabelDaRivedere = nullptr;
    QLabel* LayoutLabelDaRicalcolare = nullptr;
    QLabel* LayoutLabelAnnoPrecedente = nullptr;
    std::vector<std::pair<QLabel*, QLabel*>> m_iconeLegenda; // legend label -> its icon
    QWidget* PanelVerificata = nullptr;
    QLabel* LabelVerificata = nullptr;
    QLabel* LabelVerificataDa = nullptr;
    QPushButton* ButtonEspandiLista = nullptr;
    QPushButton* ButtonAppunti = nullptr;
    QPlainTextEdit* MemoDich = nullptr;
    QGroupBox* ColonnaAltro = nullptr;
    QLabel* LabelNews = nullptr;
    QTextBrowser* WebBrowserNews = nullptr;
    QPushButton* ButtonAggiornaNews = nullptr;
    QToolButton* ButtonProgrammiInstallati = nullptr;
    QToolButton* ButtonSitoInternet = nullptr;
    QToolButton* ButtonHelp = nullptr;
    std::vector<TGruppoProcedure> m_procedure;
    bool m_espandiLista = false;                   // the button shows "Espandi lista"
    QPersistentModelIndex m_indiceBottoneElementi; // where the element-list button stands
    bool m_caricandoVerificata = false;
    QTreeWidget* GridLookupAnagDich = nullptr;
    QToolButton* ButtonApplicazione = nullptr;
    QStatusBar* StatusBarMain = nullptr;
    std::vector<QLabel*> m_pannelli;
    QLabel* LabelDatabase = nullptr;
    TRibbonTab* RibbonTabStatoQuadri = nullptr;
    TRibbonGroup* m_barAU = nullptr;
    TBarItem* m_btnNuovaAU = nullptr;
    TBarItem* m_btnSelezioneAU = nullptr;
    TRibbonGroup* m_barGruppo = nullptr;
    TRibbonGroup* m_barAvanzate = nullptr;
    TRibbonGroup* m_barRintraccio = nullptr;

    std::vector<TRigaLookup> m_lookup;
    QHash<QString, int> m_indiceKey1;               // upper-case key1 -> row
    QHash<QString, std::vector<int>> m_indiceDenom; // upper-case name -> rows
    std::vector<int> m_righeTendina;                // rows shown in the drop-down

    std::vector<TDichiaranteRecente> m_recenti;
    bool m_recentiCaricati = false;

    struct TUsoLock {
        int Usi = 0;
        bool Preso = false; // the entry was written (not counted without a manager)
    };
    QHash<QString, TUsoLock> m_usiLock; // upper-case code -> uses of its taxpayer lock
    QSet<QString> m_lockNonRilasciati;  // codes whose release failed (still held)

    TPrgConfCurrDich FOldCurrDich;
    bool FConvalidaDichiaranteInCorso = false;
    bool FOldShowTabGroups = true;
    bool FSkipEventEditDich = false;
    bool FOldCurrDichAttivo = false;
    bool m_printScreen = false;
    bool m_mostrata = false;
    bool m_chiusuraDopoMaschere = false;
};

// The main window while it exists, else nullptr.
extern TMainForm* MainForm;
// Creates the main window (empty caption) as the application's main form.
TInterfacciaMainForm* CreaMainForm();
// Frees the main window; nothing when there is none.
void FreeMainForm();
// Shows or hides the main window's status bar (nothing without one).
void ShowStatusBarMain(bool visibile);
// Refills the main window's taxpayer drop-down (nothing without one).
void AggiornaLookupDichiarantiMainFormAttuale();
// Tells the main window that a mask closed (WM_MASKFORM_CHIUSA).
void MaskFormChiusaMainForm(int idRes, bool ricalcolo);
// The taxpayer of a quadro that opens and closes (ServiziMaskForm): its lock
// is taken and let go through the main window's count. Without a main
// window, or with the lock manager missing or switched off, the quadro opens
// with nothing taken, as it always did.
bool PrendiDichiaranteMainForm(const QString& codice);
void LasciaDichiaranteMainForm(const QString& codice);
// Registers the main window with the application runner (CreaMainForm and
// FreeMainForm) and the database layer's hooks.
void RegistraMainForm();
