#pragma once
// Shared records, procedure types, constant tables and global variables of
// the framework. Every layer includes this unit; it has no dependencies above Qt Core.

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class TDataSet; // the dataset model of the database layer

// ---------------------------------------------------------------------------
// Basic types

using TArrayOfString = std::vector<QString>;
using TArrayOfPointer = std::vector<void*>;

// The fourth argument of every event: it carries no data.
struct THandleEventParams {};

// Event handler of the program and of every mask callback: (code, wParam,
// lParam, params) -> result. -1 refuses the events that can be refused.
using THandleEventCallBack =
    std::function<int32_t(uint32_t Msg, int32_t wParam, int32_t lParam, THandleEventParams& Params)>;

using TCallBackLock = std::function<bool(int32_t Param)>;

enum TLockType { ltKey, ltTabella, ltShareKey, ltFull };

struct TParamsEventBatchForm {
    QString Key;           // key of the row being processed
    bool Checked = false;  // the row is ticked in the batch list
    bool DocuWare = false; // copies go to the document archive
    TDataSet* DataSet = nullptr;
    TArrayOfPointer Data; // caller's data
};

using TBatchEventCallBack = std::function<int32_t(const QString& Key, bool Checked, bool DocuWare)>;
// -1 stops the batch.
using TBatchEventParamsCallBack = std::function<int32_t(TParamsEventBatchForm& Params)>;
using TProgressCallBack = std::function<int32_t(const QString& Descr, int32_t Position, int32_t Max)>;

// Which taxpayers a selector lists.
enum TFiltroCF { tlNone, tlAll, tlPersonaFisica, tlSocieta };

// Major, minor, release, build of a program file.
using TBuildWord = std::array<uint16_t, 4>;

struct TInfoCodiceFiscale {
    QString CodiceFiscale;
    QString Cognome;
    QString Nome;
    QString Sesso;
    QString DataDiNascita;
    QString ComuneDiNascita;
    QString CodiceCatastale;
    QString Provincia;
    QString Cap;
};

// Connection parameters of the data store. The first eight fields are those
// every workstation keeps in the all-users settings file; the engine, the port
// and the SQLite folder choose between the embedded and the shared server.
struct TDBParams {
    QString Istanza;
    QString Server; // host of the PostgreSQL server
    QString Database;
    bool LoginModificato = false;
    QString Authentication; // "auServer" or "auWindows"
    QString Username;
    QString Password; // plain in memory only; stored scrambled
    bool SalvaPassword = false;
    QString Motore;   // "SQLITE" (default) or "POSTGRESQL"
    int Porta = 0;    // PostgreSQL port; 0 = the server's default
    QString Cartella; // folder of the SQLite data files

    bool operator==(const TDBParams&) const = default;
};

enum TUserHintIcon {
    hiNone,
    hiApplication,
    hiInformation,
    hiWarning,
    hiError,
    hiQuestion,
    hiWinLogo,
    hiCurrentApp,
    hiCustom
};

struct THintInfo {
    QPoint Posizione;
    int LarghezzaMassima = 0;
    uint32_t Colore = 0;
    int TimeoutRiapertura = 0;
    int TimeoutChiusura = 0;
    QString Testo;
    QVariant Dati;
};

struct TUserHint {
    QString Caption;
    TUserHintIcon HintIconType = hiNone;
    THintInfo HintInfo;
};

// One record of an electronic filing file: exactly 1900 bytes, no terminator.
constexpr int LUNGHEZZA_RECORD_TELEMATICO = 1900;
using TTelemBuffer = std::array<char, LUNGHEZZA_RECORD_TELEMATICO>;

// One row of the workstation table.
struct TRecordInfoPC {
    QString Nome;
    QString Indice;
    QString Versione;
    QString Info;
    QString Reserved;
    QString DataUltMod;
};

// ---------------------------------------------------------------------------
// Message codes between framework and program

constexpr uint32_t MSG_INIT_APP = 1;
constexpr uint32_t MSG_RUN_APP = 2;
constexpr uint32_t MSG_DONE_APP = 3;
constexpr uint32_t MSG_INIT_APP_BEFORE_BDE_START = 4;
constexpr uint32_t MSG_INIT_VIEW_LISTA_NOME_CAMPI = 5;
constexpr uint32_t MSG_PRIMA_LETTURA_INF = 6; // raised, no name in the table
constexpr uint32_t MSG_INIT_PRG = 10;
constexpr uint32_t MSG_RUN_PRG = 11;
constexpr uint32_t MSG_DONE_PRG = 12;
constexpr uint32_t MSG_BEFORE_RUN_PRG = 13;
constexpr uint32_t MSG_ON_TIMER = 14;
constexpr uint32_t MSG_INIT_PRG_DATABASE = 20;
constexpr uint32_t MSG_INIT_SQ_FORM = 50;
constexpr uint32_t MSG_FREE_SQ_FORM = 51;
constexpr uint32_t MSG_OPEN_SQ_FORM = 52;
constexpr uint32_t MSG_CLOSE_SQ_FORM = 53;
constexpr uint32_t MSG_INIT_MASK_FORM = 54;
constexpr uint32_t MSG_FREE_MASK_FORM = 55;
constexpr uint32_t MSG_AFTER_INIT_MASK_FORM = 56;
constexpr uint32_t MSG_ON_ENTER = 60;
constexpr uint32_t MSG_ON_EXIT = 61;
constexpr uint32_t MSG_ON_KEY_DOWN = 62;
constexpr uint32_t MSG_ON_CLICK_EDIT_BUTTON = 63;
constexpr uint32_t MSG_ON_CLICK = 64;
constexpr uint32_t MSG_ON_EXIT_EDIT_EXTERNAL = 65;
constexpr uint32_t MSG_ON_ENTER_EDIT_EXTERNAL = 66;
constexpr uint32_t MSG_ON_KEY_PRESS = 67;
constexpr uint32_t MSG_ON_CLOSEUP = 69;
constexpr uint32_t MSG_ON_NEW_DICH = 70;
constexpr uint32_t MSG_ON_SAVE_DB_INIT_TRANSACTION = 71;
constexpr uint32_t MSG_ON_SAVE_DB = 72;
constexpr uint32_t MSG_ON_DELETE_DB = 73;
constexpr uint32_t MSG_ON_SAVE_DB_RICALCOLO = 75;
constexpr uint32_t MSG_ON_AFTER_SAVE_DB = 76;
constexpr uint32_t MSG_ON_AFTER_SAVE_DB_RICALCOLO = 77;
constexpr uint32_t MSG_ON_AFTER_DELETE_DB = 78;
constexpr uint32_t MSG_ON_QUADRO_VUOTO = 79;
constexpr uint32_t MSG_ON_MENU = 80;
constexpr uint32_t MSG_SETUP_CAMPI = 90;
constexpr uint32_t MSG_DORIPRESA = 91;
constexpr uint32_t MSG_CALCOLO = 92;
constexpr uint32_t MSG_REFRESH_SQ = 93;
constexpr uint32_t MSG_OPEN_MASKFORM = 94;
constexpr uint32_t MSG_MODIFICA_AU = 95;
constexpr uint32_t MSG_BEFORE_CONVALIDA_DICHIARANTE = 96;
constexpr uint32_t MSG_AFTER_CONVALIDA_DICHIARANTE = 97;
constexpr uint32_t MSG_IF_ESEGUI_RICALCOLO = 98;
constexpr uint32_t MSG_AFTER_FREE_MASKFORM = 99;
constexpr uint32_t MSG_BEFORE_CONVALIDA_GRUPPO = 100;
constexpr uint32_t MSG_AFTER_CONVALIDA_GRUPPO = 101;
constexpr uint32_t MSG_DICHIARAZIONE_VERIFICATA = 130;
// LParam of MSG_DICHIARAZIONE_VERIFICATA when the user has just changed the
// flag; 0 when the flag is only shown.
constexpr int32_t VERIFICATA_CAMBIATA = 1;
constexpr uint32_t MSG_BEFORE_CREATE_FILE_DBF = 150;
constexpr uint32_t MSG_AFTER_CREATE_FILE_DBF = 151;
constexpr uint32_t MSG_BEFORE_RESTRUCTURE_FILE_DBF = 152;
constexpr uint32_t MSG_AFTER_RESTRUCTURE_FILE_DBF = 153;
constexpr uint32_t MSG_BEFORE_CHECK_FILE_DBF = 154;
constexpr uint32_t MSG_AFTER_CHECK_FILE_DBF = 155;
constexpr uint32_t MSG_BEFORE_DUPLICA_ELEMENTO = 156;
constexpr uint32_t MSG_AFTER_DUPLICA_ELEMENTO = 157;
constexpr uint32_t MSG_STATO_QUADRI = 158;
constexpr uint32_t MSG_COMANDO_NASCOSTO = 160;
constexpr uint32_t MSG_DISTURBA = 170;
constexpr uint32_t MSG_INIZIO_IMPORTA_DA_TELEMATICO = 179;
constexpr uint32_t MSG_IMPORTA_DA_TELEMATICO = 180;
constexpr uint32_t MSG_FINE_IMPORTA_DA_TELEMATICO = 181;
constexpr uint32_t MSG_ESPORTAZIONE_BATCH = 200; // raised, no name in the table

struct TCodiceNome {
    int32_t Codice;
    const char* Nome;
};

// The 64 named event codes in ascending order (6 and 200 have no entry).
extern const std::array<TCodiceNome, 64> TabellaMessaggi;

// The name of an event code, or its decimal text when it has none.
QString GetNomeMsg(int32_t Msg);

// ---------------------------------------------------------------------------
// Field input types

constexpr int TIPO_INPUT_NONE = 0;
constexpr int TIPO_INPUT_STRINGA = 1;
constexpr int TIPO_INPUT_DOUBLE_0_MAX_NO_ARR = 2;
constexpr int TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR = 3;
constexpr int TIPO_INPUT_DOUBLE_0_MAX_ARR = 4;
constexpr int TIPO_INPUT_DOUBLE_MIN_MAX_ARR = 5;
constexpr int TIPO_INPUT_DECIMAL_0_100 = 6;
constexpr int TIPO_INPUT_DATA = 7;
constexpr int TIPO_INPUT_STRINGA_NUMERICA = 8;
constexpr int TIPO_INPUT_INT_0_MAX = 9;
constexpr int TIPO_INPUT_INT_MIN_MAX = 10;
constexpr int TIPO_INPUT_DATA_DAY = 11;
constexpr int TIPO_INPUT_CHECKBOX = 12;
constexpr int TIPO_INPUT_M_F = 13;
constexpr int TIPO_INPUT_S_N = 14;
constexpr int TIPO_INPUT_MESI = 15;
constexpr int TIPO_INPUT_N_DECIMALI = 16;
constexpr int TIPO_INPUT_GG_MM = 19;
constexpr int TIPO_INPUT_MM_AAAA = 20;
constexpr int TIPO_INPUT_COMBOBOX = 23;
constexpr int TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC = 24;
constexpr int TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC = 25;
constexpr int TIPO_INPUT_STRINGA_NUMERICA_DECIMAL = 26;
constexpr int TIPO_INPUT_DATA_AAAA_MM_GG = 50;
constexpr int TIPO_INPUT_MEMO = 60;
constexpr int TIPO_INPUT_DBLOOKUP = 65;
constexpr int TIPO_INPUT_BUTTON = 66; // no name in the table
constexpr int TIPO_INPUT_CODICI_ANAGRAFICA_UNICA = 100;
constexpr int TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA = 101;
constexpr int TIPO_INPUT_REGIONI = 102;
constexpr int TIPO_INPUT_CODICEATTIVITA = 103;
constexpr int TIPO_INPUT_ENTILOCALI = 104;
constexpr int TIPO_INPUT_PAESI = 105;
constexpr int TIPO_INPUT_UFFICIOIVA = 106;
constexpr int TIPO_INPUT_CODICETRIBUTO = 107;
constexpr int TIPO_INPUT_CAUSALIINPS = 108;
constexpr int TIPO_INPUT_NATURAGIURIDICA = 109;
constexpr int TIPO_INPUT_INAIL = 110;
constexpr int TIPO_INPUT_INPDAI = 111;
constexpr int TIPO_INPUT_INPS = 112;
constexpr int TIPO_INPUT_TABB = 113;
constexpr int TIPO_INPUT_TABCATASTALI = 114;
constexpr int TIPO_INPUT_ENTIPREVIDENZIALI = 115;
constexpr int TIPO_INPUT_PROVINCE = 116;
constexpr int TIPO_INPUT_CAP = 117;
constexpr int TIPO_INPUT_CODICICARICA = 118;
constexpr int TIPO_INPUT_UFFICILOCALI = 119;
constexpr int TIPO_INPUT_CODCATASTCOMUNE = 120;
constexpr int TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA = 121;
constexpr int TIPO_INPUT_CODICEATTIVITA2025 = 122;

// The 49 named input types in ascending order (66 has no entry).
extern const std::array<TCodiceNome, 49> TabellaTipiInput;

// The name of an input type, or its decimal text when it has none.
QString GetNomeTipoInput(int32_t TipoInput);

// ---------------------------------------------------------------------------
// Constant tables

// The strings of this section are defined in LibGlobals.cpp: static
// initialisers of other files must not read them, their order is unspecified.

// The framework's version, printed in the error log and the installed-programs file.
extern const QString DataLibreria;

constexpr int ANNO_DICHIARAZIONE = 2025;
constexpr int ANNO_PRECEDENTE = 2024;
extern const QString AnnoDichiarazione;
extern const QString AnnoPrecedente;

struct TResDiSistema {
    int IdRes;
    const char* NomeFile;
};
// The twelve system definitions every program loads besides its own.
extern const std::array<TResDiSistema, 12> ResDiSistema;

// The four tables that store definition and template files.
extern const QString TBL_FILE_INF;
extern const QString TBL_FILE_RES;
extern const QString TBL_FILE_MSK;
extern const QString TBL_FILE_GEN;

extern const QString CRLF;

// Default ranges of numeric mask fields.
constexpr int MIN_INTERO_DEFAULT = -99999;
constexpr int MAX_INTERO_DEFAULT = 99999;
constexpr double MIN_DECIMALE_DEFAULT = -9999999999.0;
constexpr double MAX_DECIMALE_DEFAULT = 9999999999.0;

// Names of the override file next to the program.
extern const QString CFG_SEZIONE_APP;
extern const QString CFG_BASEDIR;
extern const QString CFG_APPDIR;
extern const QString CFG_SEZIONE_COPYRIGHT;
extern const QString CFG_COMPANYNAME;
extern const QString CFG_AZIENDA;
extern const QString CFG_INDIRIZZO;
extern const QString CFG_CITTA;
extern const QString CFG_TELEFONO;
extern const QString CFG_EMAIL;
extern const QString CFG_SITO;
extern const QString CFG_CF_PRODUTTORE;
extern const QString CFG_NOME_PRODUTTORE;
extern const QString CFG_SEZIONE_UPGRADE;
extern const QString CFG_URL;

struct TRigaSuite {
    int Riga;
    const char* Sigla;
    const char* Descrizione;
    const char* NomeFile;
    int IdSuite;
};
// The family's programs; this program is row 4.
extern const std::array<TRigaSuite, 25> TabellaSuite;
constexpr int RIGA_SUITE_IVA = 4;

// Columns that the six flags of SelDich.View.Filtro add to the taxpayer list.
extern const std::array<const char*, 6> ColonneStato;
extern const std::array<const char*, 6> AliasColonneStato;

extern const std::array<const char*, 6> OperatoriConfronto;

// Instruction PDF files by model index (0 = none).
extern const std::array<const char*, 4> FileIstruzioniPdf;
extern const std::array<const char*, 1> FileModelliPdf;

// Markers of the labels of a mask layout.
constexpr char16_t MarcatoriEtichetta[2] = {u'~', u'$'};

constexpr char16_t ApiceSQL = u'\'';

// Colours as the layouts and program calls write them: blue in the high byte.
constexpr uint32_t COLORE_BIANCO = 0xFFFFFF;
constexpr uint32_t COLORE_VERDE_CHIARO = 0xC4FFE1;
constexpr uint32_t COLORE_GRIGIO_CHIARO = 0xDFDED6;
constexpr uint32_t COLORE_ARGENTO = 0xC0C0C0;

struct TStileEtichetta {
    uint32_t ColoreSfondo; // a system colour: button face
    int DimensioneFont;
    uint32_t ColoreFont;
    bool Grassetto;
};
constexpr uint32_t COLORE_FACCIA_PULSANTE = 0xFF00000F;
constexpr TStileEtichetta StiliEtichetta[2] = {
    {COLORE_FACCIA_PULSANTE, 8, 0x984E00, true},
    {COLORE_FACCIA_PULSANTE, 8, 0xFF8000, false},
};

// ---------------------------------------------------------------------------
// Global variables

struct TUltimoEvento {
    uint32_t Msg = 0;
    int32_t WParam = 0;
    int32_t LParam = 0;
    bool InEvento = false;
};

extern THandleEventCallBack HandleEventGlobale;
extern bool FrameworkAvviato;
extern bool RunTerminato;
extern bool ApplicazioneTerminata;
extern TUltimoEvento UltimoEvento;

// The configuration record PrgConf is declared in framework/LibPrgConf.h.
