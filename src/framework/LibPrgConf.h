/*
 * Groups the program's run-wide state into plain structs without methods, nested in TPrgConf, of
 * which PrgConf is the shared instance. Code reaches a value by its path, such as
 * PrgConf.Dirs.Temp, and reads whatever was last written there. The record has no lock and signals
 * no change, so a value must be filled in before the code that reads it runs. Default values stand
 * for "not set yet", and AzzeraPrgConf brings them all back at once.
 */
#pragma once
// The global configuration record PrgConf: program identity, folder tree,
// selectors, current return, settings, file names and connection parameters.
// Cleared at the start of InitApplication, then filled in a fixed order.

#include "framework/LibGlobals.h"

#include <array>

// Windows versions as the system-information layer enumerates them.
enum TWindowsVersion {
    // The values are implicit, from 0 here to 26 for wvWinServer2016, so a name inserted in the
    // middle renumbers all those after it. The order is not one of release: wvWinME (5) comes
    // before wvWinNT31 (6), and desktop and server versions are mixed. A test such as "at least
    // this version" with < or >= needs care.
    wvUnknown,
    wvWin95,
    wvWin95OSR2,
    wvWin98,
    wvWin98SE,
    wvWinME,
    wvWinNT31,
    wvWinNT35,
    wvWinNT351,
    wvWinNT4,
    wvWin2000,
    wvWinXP,
    wvWin2003,
    wvWinXP64,
    wvWin2003R2,
    wvWinVista,
    wvWinServer2008,
    wvWin7,
    wvWinServer2008R2,
    wvWin8,
    wvWin8RT,
    wvWinServer2012,
    wvWin81,
    wvWin81RT,
    wvWinServer2012R2,
    wvWin10,
    wvWinServer2016
};

struct TPrgConfAppInfo {
    QString RootDrive;
    QString RootInst;
    QString RootBase;
    QString RootApp;
    QString RootRegistry;
    QString Sigla; // exactly three letters ("IVA")
    int32_t IdApplicazione = 0;
    int32_t IdApplicazioneCaf = 0;
    QString Titolo; // caption of every window
    QString UserName;
    QString SiglaTel; // supply code of the filing file ("IVA25")
    int32_t ResRicevute = 0;
    bool DisabilitaPrivacy = false;
    bool SimulazionePendrago = false;
    bool DisabilitaRelazioniDipendenza = false;
    bool DisabilitaMenu_Sistema = false;
    QString Build;
    TBuildWord BuildWord{};
    // Kept as text with the day first, so comparing two of these strings does not order them by
    // date: "31/01/2025" sorts after "01/02/2025".
    QString UltimaModifica; // "dd/mm/yyyy"
    TWindowsVersion WinWinVer = wvUnknown;
    QString WinWinVerStr;
    QString NomeComputer;
    QString IndirizzoIP;
    QString ExeName;
    uint32_t ProcessID = 0;
    bool Windows64 = false;
};

struct TPrgConfigsPaths {
    QString Configs;    // all programs and users
    QString AppConfig;  // this program
    QString UserConfig; // this program and user
};

struct TPrgConfPathsEDoc {
    QString EDoc;
    QString Ricevute;
    QString Telematici;
};

// The folder itself has the same name as its group, here and in TPrgConfPathsEDoc: the paths are
// Dirs.Documentale.Documentale and Dirs.Documentale.EDoc.EDoc, while Dirs.Documentale alone is the
// whole struct.
struct TPrgConfPathsDocumentale {
    QString Documentale;
    TPrgConfPathsEDoc EDoc;
};

// Folder paths, each with a trailing delimiter.
struct TPrgConfDirs {
    // Because of the trailing delimiter a file path is simply folder + name. A folder stored
    // without it would run into the name: "C:\Temp" + "a.pdf" gives "C:\Tempa.pdf".
    QString Base;
    QString App;
    QString Extra;
    QString PdfManuali;
    QString Help;
    QString MasterXLS;
    QString Documenti;
    QString DocumentiImmobili;
    QString ImpExpDich;
    QString Telematici;
    QString TelematiciTemp;
    QString Aggiornamenti;
    QString Pendrago;
    QString Velmarino;
    QString Gerico;
    TPrgConfigsPaths Configs;
    TPrgConfPathsDocumentale Documentale;
    QString DatiPredefinita;
    QString Cli2Prof;
    QString ImportaDati;
    QString Porting;
    QString ControlliTelematici;
    QString Pratiche;
    QString Scambio;
    QString TelematiciValidi;
    QString TelematiciNonValidi;
    QString XBRL;
    QString ISA;
    QString Temp;
};

struct TPrgConfOldDirs {
    QString Dati;
    QString DatiComuni;
    QString Info;
    QString Msk;
    QString ModelliStampe;
    QString TelInfo;
    QString Trc;
};

struct TPrgConfSelGruppoView {
    QString ListaNomeCampi;
    QString NomeCampoIndice;
};

struct TPrgConfSelGruppo {
    int32_t IdRes = 0;
    QString LabelCaption;
    QString EditTextValue;
    QString NomeCampoLinkFRD;
    QString HintEditButton;
    QString CaptionButton;
    // False after a clear, so the group selector counts as not visible until something sets this.
    // TPrgConfSelDich has no such switch.
    bool Visibile = false;
    TPrgConfSelGruppoView View;
};

// Flags of TPrgConfSelDichView::Filtro: each adds a status column to the taxpayer list.
enum TFlagFiltroDich : uint8_t {
    // Each flag is one bit, so they combine with OR: fdStatoSQ | fdKey20 is 1 + 4 = 5. The
    // highest, fdKey99, is 32, which leaves two free bits; a ninth flag would need a wider type
    // both here and in Filtro.
    fdStatoSQ = 1 << 0, // statosq as R__
    fdRelazSQ = 1 << 1, // relazsq as C__
    fdKey20 = 1 << 2,   // key20 as V__
    fdKey98 = 1 << 3,   // key98 as S__
    fdKey97 = 1 << 4,   // key97 as G__
    fdKey99 = 1 << 5,   // key99 as E__
};

struct TPrgConfSelDichView {
    QString ListaNomeCampi;
    QString NomeCampoIndice;
    // Test a flag with AND, not with ==: when Filtro is 5, Filtro & fdKey20 gives 4 (set) and
    // Filtro & fdKey98 gives 0 (not set). Zero means no extra column.
    uint8_t Filtro = 0; // set of TFlagFiltroDich
};

struct TPrgConfSelDich {
    int32_t IdRes = 0;
    QString LabelCaption;
    QString EditTextValue;
    QString HintEditButton;
    QString CaptionButton;
    TFiltroCF FiltroCF = tlNone;
    TPrgConfSelDichView View;
    bool DisabilitaListaCampi = false;
};

struct TPrgConfCurrDich {
    QString CodFiscReale;
    QString CodFiscEsteso; // key1 of the return
    QString Cognome;
    QString Nome;
    QString NomeCampoCognome;
    QString NomeCampoNome;
    int32_t Elemento = 0;
    QString CodFiscConiuge;
};

struct TPrgConfCurrGruppo {
    QString Gruppo;
    QString Cognome;
};

struct TPrgConfSysInfo {
    QString ProgramFilesDirectory;
    QString SystemDirectory;
    QString WindowsDirectory;
    QString CommonDirectory;
};

struct TPrgConfImpostazioniGlobale {
    bool CheckUpgradeOnStart = false;
    bool DisabilitaSchedaAC = false;
    bool ControlloTelematico = false;
    bool StampaDataSuPdf = false;
    int32_t GiorniBackup = 0;
    bool BackupDiTuttiIDatabase = false;
    bool BackupUscita = false;
    // Five slots so that the numbers 1 to 4 can be used as indexes directly; slot 0 exists only
    // for that. The braces on the next two arrays make them start as false and 0, which std::array
    // does not do by itself for built-in types.
    std::array<QString, 5> PathBackupSupp;         // [1..4]
    std::array<bool, 5> AbilitaGiorniBackupSupp{}; // [1..4]
    std::array<int32_t, 5> GiorniBackupSupp{};     // [1..4]
};

struct TPrgConfImpostazioniUtente {
    bool PrintScreen = false;
    bool BoldInput = false;
    bool VisualizzaNews = false;
    QString TestoEMail;
    bool RicordaPathBackupSupplementare = false;
    int32_t CurrentSkin = 0;
    QString CurrentSkinName;
};

struct TPrgConfImpostazioniF24 {
    bool DisabilitaINPS = false;
    bool AbilitaLog = false;
    bool ConsideraGiorni = false;
    int32_t GiorniDaConsiderare = 0;
    QString DataDaConsiderare;
    bool GenerazioneAutomatizzataMassiva = false;
    bool GenerazioneAutomatizzataSQ = false;
    bool DisabilitaAutoCompensazione = false;
};

struct TPrgConfImpostazioniApplicazione {
    TPrgConfImpostazioniF24 F24;
};

// Nothing in the record enforces this limit: the code that adds to DocumentiRecenti has to drop
// entries beyond it.
constexpr int MAX_DOCUMENTI_RECENTI = 30;

struct TPrgConfImpostazioniApplicazioneUtente {
    bool ChiediConfermaExitMaskForm = false;
    QString UltimoCF;
    QString UltimoGruppo;
    QString NomeAccount;
    bool RicordaInfoBackup = false;
    TArrayOfString DocumentiRecenti; // at most MAX_DOCUMENTI_RECENTI
};

struct TPrgConfImpostazioniSuDisco {
    bool EseguiBackup = false;
    QString PathDesktopTelematico;
};

struct TPrgConfImpostazioni {
    QString NomeFileSuDisco;
    QString NomeFileSuDiscoAnnoPrecedente;
    TPrgConfImpostazioniGlobale Globale;
    TPrgConfImpostazioniUtente Utente;
    TPrgConfImpostazioniApplicazione Applicazione;
    TPrgConfImpostazioniApplicazioneUtente ApplicazioneUtente;
    TPrgConfImpostazioniSuDisco SuDisco;
    bool VisualizzaFlagDisabilitaControlli = false; // run only, not stored
    bool DisabilitaControlloLimiti = false;         // run only, not stored
};

// Several groups below hold a single field. The wrapper keeps equal names apart, as in
// PrgConf.AppOptions.FileName and PrgConf.UserOptions.FileName, and lets a field be added without
// touching the paths already in use.
struct TPrgConfAppOptions {
    QString FileName;
};
struct TPrgConfUserOptions {
    QString FileName;
};

struct TPrgConfUpgradeInfo {
    bool Disabled = false;
    QString Build;
    QString UrlFileIni;
    QString UrlFileTab;
    QString UrlFileTrasco;
};

struct TPrgConfCopyright {
    QString CompanyName;
    QString Azienda;
    QString Indirizzo;
    QString Citta;
    QString Telefono;
    QString Email;
    QString Sito;
    // The software producer written into the filing files' records: its
    // codice fiscale and name come from the configuration file, never from code.
    QString CodFiscProduttore;
    QString NomeProduttore;
};

struct TPrgConfTemp {
    QString CFModificaAU;
};
struct TPrgConfSupport {
    QString EMailMarketing;
    QString URLTicket;
};
struct TPrgConfLookupAU {
    QString NomeTabella;
};
struct TPrgConfSuggerimenti {
    QString FileName;
};
struct TPrgConfCustomKey {
    QString Value;
};
struct TPrgConfApps {
    QString FileName;
    QString FileNameMenu;
    QString FileNameVersioni;
};
struct TPrgConfWeb {
    QString UrlNews;
};

struct TPrgConfCommandLine {
    bool StartConBarraCF = false;
    bool ShowBoxPDF = false;
    int32_t ApriQuadro = 0;
    // Always 64 bits wide, unlike HandleFile in TPrgConfFileSemaforo, whose width follows the
    // pointer size of the build.
    uint64_t RunHandle = 0;
    bool ExpoQuilvo = false;
};

struct TPrgConfDesktopControl {
    QString FileName;
    bool Disabilitato = false;
};
struct TProtocolloEntratel {
    bool StampaProtocollo = false;
};
struct TPrgConfDefinitiva {
    bool Valore = false;
};

struct TPrgConfZirOdiParam {
    int32_t IdUtente = 0;
    QString NomeServer;
    bool CalcoloTasi = false;
    bool AggiornamentoAliquote = false;
};

struct TPrgConfFileSemaforo {
    QString NomeFile;
    // A bare number that owns nothing: copying the record copies it, and clearing the record sets
    // it to 0 without releasing the semaphore. Release comes first, then AzzeraPrgConf.
    uintptr_t HandleFile = 0; // non-zero while this process holds the semaphore
};

struct TPrgConfElencoVariazioniImmobili {
    int32_t IdResTerreni = 0;
    int32_t IdResFabbricati = 0;
};
struct TPrgConfRintraccioImmobili {
    int32_t IdResTerreni = 0;
    int32_t IdResFabbricati = 0;
};

// An aggregate without constructors: TPrgConf{} gives each member its own initialiser or its
// type's default, and this is what makes the reset complete. Give a new number, bool or enum an
// explicit initialiser too, otherwise a local record declared without braces starts with an
// undefined value in it.
struct TPrgConf {
    TPrgConfAppInfo AppInfo;
    TPrgConfDirs Dirs;
    TPrgConfOldDirs OldDirs;
    TPrgConfSelGruppo SelGruppo;
    TPrgConfSelDich SelDich;
    TPrgConfCurrDich CurrDich;
    TPrgConfCurrGruppo CurrGruppo;
    TPrgConfSysInfo SysInfo;
    TPrgConfImpostazioni Impostazioni;
    TPrgConfAppOptions AppOptions;
    TPrgConfUserOptions UserOptions;
    TPrgConfUpgradeInfo UpgradeInfo;
    TPrgConfCopyright Copyright;
    TPrgConfTemp Temp;
    TPrgConfSupport Support;
    TPrgConfLookupAU LookupAU;
    TPrgConfSuggerimenti Suggerimenti;
    TPrgConfCustomKey CustomKey;
    TPrgConfApps Apps;
    TPrgConfWeb Web;
    TPrgConfCommandLine CommandLine;
    TPrgConfDesktopControl DesktopControl;
    TProtocolloEntratel ProtocolloEntratel;
    TPrgConfDefinitiva Definitiva;
    // Its type comes from LibGlobals.h, so its starting values are set there and not in this
    // header.
    TDBParams DBParams;
    TPrgConfZirOdiParam ZirOdiParam;
    TPrgConfFileSemaforo FileSemaforo;
    TPrgConfElencoVariazioniImmobili ElencoVariazioniImmobili;
    TPrgConfRintraccioImmobili RintraccioImmobili;
    QString NomeFileRes;
    QString NomeFileSQ;
    QString NomeFileHelp;
    QString LastCommandBeforeExit;
    QString NomeFileEsterni;
    QString NomeFileLogServer;
    QString NomeFileLogEccezioni;
    QString NomeFileLog;
    QString NomeFileConfigs;
    bool GestioneVerificata = false;
    bool CheckCFInStatoQuadri = false;
    bool ShowSplashForm = false;
    // Zero until filled in, so code that divides by it or scales with it must run later.
    int32_t DPI = 0;
    QString Key1Duplica;
    bool DisableCheckOldOS = false;
    QString OldNomeFileRes;
    QString NomeTabellaAUPerZirOdi;
    int32_t LastIdAnagraficaZirOdi = 0;
    QString LastCodFiscMaskForm;
    bool ShowProgressMaskForm = false;
    bool Disturba = false;
};

// The order in which globals of different source files are constructed is not fixed, so the
// constructor of another global must not count on this one. A reset assigns to the same object:
// references to its groups stay valid but then read the cleared values.
extern TPrgConf PrgConf;

// Clears every field of PrgConf (the first step of start-up; tests use it
// to start from a clean record).
void AzzeraPrgConf();
