/*
 * Holds the single definition of the constants, lookup tables and global state that every layer
 * shares. The include is needed for more than the types: a const at namespace scope is private to
 * its file unless an extern declaration comes first, and LibGlobals.h supplies it. The message and
 * input type tables are read here through GetNomeMsg and GetNomeTipoInput, which share one
 * template search; the other tables are plain data for the rest of the program. The variables at
 * the end are the only ones that change while the program runs.
 */
#include "framework/LibGlobals.h"

// Defined once here rather than inline in the header: an inline QString is
// initialised, behind a guard, by the start-up code of every file that
// includes the header.
const QString DataLibreria = QStringLiteral("04.12.2023");
// The years as text, beside the numbers ANNO_DICHIARAZIONE and ANNO_PRECEDENTE in the header.
// Nothing ties the two forms together, so they must be changed together; the file names in the
// tables below spell out the year as well.
const QString AnnoDichiarazione = QStringLiteral("2025");
const QString AnnoPrecedente = QStringLiteral("2024");
const QString TBL_FILE_INF = QStringLiteral("tbl_file_inf");
const QString TBL_FILE_RES = QStringLiteral("tbl_file_res");
const QString TBL_FILE_MSK = QStringLiteral("tbl_file_msk");
const QString TBL_FILE_GEN = QStringLiteral("tbl_file_gen");
const QString CRLF = QStringLiteral("\r\n");
// CFG_SEZIONE_APP, CFG_SEZIONE_COPYRIGHT and CFG_SEZIONE_UPGRADE hold section names. A changed
// spelling no longer matches what an existing override file has written under the old one.
const QString CFG_SEZIONE_APP = QStringLiteral("App");
const QString CFG_BASEDIR = QStringLiteral("BaseDir");
const QString CFG_APPDIR = QStringLiteral("AppDir");
const QString CFG_SEZIONE_COPYRIGHT = QStringLiteral("Copyright");
const QString CFG_COMPANYNAME = QStringLiteral("CompanyName");
const QString CFG_AZIENDA = QStringLiteral("Azienda");
const QString CFG_INDIRIZZO = QStringLiteral("Indirizzo");
const QString CFG_CITTA = QStringLiteral("Citta");
const QString CFG_TELEFONO = QStringLiteral("Telefono");
const QString CFG_EMAIL = QStringLiteral("Email");
const QString CFG_SITO = QStringLiteral("Sito");
const QString CFG_CF_PRODUTTORE = QStringLiteral("CodiceFiscaleProduttore");
const QString CFG_NOME_PRODUTTORE = QStringLiteral("NomeProduttore");
const QString CFG_SEZIONE_UPGRADE = QStringLiteral("Upgrade");
const QString CFG_URL = QStringLiteral("Url");

// Each row repeats the value and the spelling of a MSG_ constant of the header, and the compiler
// does not compare them. The size must follow the rows: one row too many does not compile, while
// one too few leaves a last row with code 0 and a null name, which GetNomeMsg(0) would then match
// instead of returning "0".
const std::array<TCodiceNome, 64> TabellaMessaggi = {{
    {1, "MSG_INIT_APP"},
    {2, "MSG_RUN_APP"},
    {3, "MSG_DONE_APP"},
    {4, "MSG_INIT_APP_BEFORE_BDE_START"},
    {5, "MSG_INIT_VIEW_LISTA_NOME_CAMPI"},
    {10, "MSG_INIT_PRG"},
    {11, "MSG_RUN_PRG"},
    {12, "MSG_DONE_PRG"},
    {13, "MSG_BEFORE_RUN_PRG"},
    {14, "MSG_ON_TIMER"},
    {20, "MSG_INIT_PRG_DATABASE"},
    {50, "MSG_INIT_SQ_FORM"},
    {51, "MSG_FREE_SQ_FORM"},
    {52, "MSG_OPEN_SQ_FORM"},
    {53, "MSG_CLOSE_SQ_FORM"},
    {54, "MSG_INIT_MASK_FORM"},
    {55, "MSG_FREE_MASK_FORM"},
    {56, "MSG_AFTER_INIT_MASK_FORM"},
    {60, "MSG_ON_ENTER"},
    {61, "MSG_ON_EXIT"},
    {62, "MSG_ON_KEY_DOWN"},
    {63, "MSG_ON_CLICK_EDIT_BUTTON"},
    {64, "MSG_ON_CLICK"},
    {65, "MSG_ON_EXIT_EDIT_EXTERNAL"},
    {66, "MSG_ON_ENTER_EDIT_EXTERNAL"},
    {67, "MSG_ON_KEY_PRESS"},
    {69, "MSG_ON_CLOSEUP"},
    {70, "MSG_ON_NEW_DICH"},
    {71, "MSG_ON_SAVE_DB_INIT_TRANSACTION"},
    {72, "MSG_ON_SAVE_DB"},
    {73, "MSG_ON_DELETE_DB"},
    {75, "MSG_ON_SAVE_DB_RICALCOLO"},
    {76, "MSG_ON_AFTER_SAVE_DB"},
    {77, "MSG_ON_AFTER_SAVE_DB_RICALCOLO"},
    {78, "MSG_ON_AFTER_DELETE_DB"},
    {79, "MSG_ON_QUADRO_VUOTO"},
    {80, "MSG_ON_MENU"},
    {90, "MSG_SETUP_CAMPI"},
    {91, "MSG_DORIPRESA"},
    {92, "MSG_CALCOLO"},
    {93, "MSG_REFRESH_SQ"},
    {94, "MSG_OPEN_MASKFORM"},
    {95, "MSG_MODIFICA_AU"},
    {96, "MSG_BEFORE_CONVALIDA_DICHIARANTE"},
    {97, "MSG_AFTER_CONVALIDA_DICHIARANTE"},
    {98, "MSG_IF_ESEGUI_RICALCOLO"},
    {99, "MSG_AFTER_FREE_MASKFORM"},
    {100, "MSG_BEFORE_CONVALIDA_GRUPPO"},
    {101, "MSG_AFTER_CONVALIDA_GRUPPO"},
    {130, "MSG_DICHIARAZIONE_VERIFICATA"},
    {150, "MSG_BEFORE_CREATE_FILE_DBF"},
    {151, "MSG_AFTER_CREATE_FILE_DBF"},
    {152, "MSG_BEFORE_RESTRUCTURE_FILE_DBF"},
    {153, "MSG_AFTER_RESTRUCTURE_FILE_DBF"},
    {154, "MSG_BEFORE_CHECK_FILE_DBF"},
    {155, "MSG_AFTER_CHECK_FILE_DBF"},
    {156, "MSG_BEFORE_DUPLICA_ELEMENTO"},
    {157, "MSG_AFTER_DUPLICA_ELEMENTO"},
    {158, "MSG_STATO_QUADRI"},
    {160, "MSG_COMANDO_NASCOSTO"},
    {170, "MSG_DISTURBA"},
    {179, "MSG_INIZIO_IMPORTA_DA_TELEMATICO"},
    {180, "MSG_IMPORTA_DA_TELEMATICO"},
    {181, "MSG_FINE_IMPORTA_DA_TELEMATICO"},
}};

// Codes have gaps, for example from 16 to 19 and from 26 to 50, so a code is not a position:
// TIPO_INPUT_COMBOBOX is 23 but stands at index 19. Rows must be searched by Codice.
const std::array<TCodiceNome, 49> TabellaTipiInput = {{
    {0, "TIPO_INPUT_NONE"},
    {1, "TIPO_INPUT_STRINGA"},
    {2, "TIPO_INPUT_DOUBLE_0_MAX_NO_ARR"},
    {3, "TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR"},
    {4, "TIPO_INPUT_DOUBLE_0_MAX_ARR"},
    {5, "TIPO_INPUT_DOUBLE_MIN_MAX_ARR"},
    {6, "TIPO_INPUT_DECIMAL_0_100"},
    {7, "TIPO_INPUT_DATA"},
    {8, "TIPO_INPUT_STRINGA_NUMERICA"},
    {9, "TIPO_INPUT_INT_0_MAX"},
    {10, "TIPO_INPUT_INT_MIN_MAX"},
    {11, "TIPO_INPUT_DATA_DAY"},
    {12, "TIPO_INPUT_CHECKBOX"},
    {13, "TIPO_INPUT_M_F"},
    {14, "TIPO_INPUT_S_N"},
    {15, "TIPO_INPUT_MESI"},
    {16, "TIPO_INPUT_N_DECIMALI"},
    {19, "TIPO_INPUT_GG_MM"},
    {20, "TIPO_INPUT_MM_AAAA"},
    {23, "TIPO_INPUT_COMBOBOX"},
    {24, "TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC"},
    {25, "TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC"},
    {26, "TIPO_INPUT_STRINGA_NUMERICA_DECIMAL"},
    {50, "TIPO_INPUT_DATA_AAAA_MM_GG"},
    {60, "TIPO_INPUT_MEMO"},
    {65, "TIPO_INPUT_DBLOOKUP"},
    {100, "TIPO_INPUT_CODICI_ANAGRAFICA_UNICA"},
    {101, "TIPO_INPUT_PARTITAIVA_ANAGRAFICA_UNICA"},
    {102, "TIPO_INPUT_REGIONI"},
    {103, "TIPO_INPUT_CODICEATTIVITA"},
    {104, "TIPO_INPUT_ENTILOCALI"},
    {105, "TIPO_INPUT_PAESI"},
    {106, "TIPO_INPUT_UFFICIOIVA"},
    {107, "TIPO_INPUT_CODICETRIBUTO"},
    {108, "TIPO_INPUT_CAUSALIINPS"},
    {109, "TIPO_INPUT_NATURAGIURIDICA"},
    {110, "TIPO_INPUT_INAIL"},
    {111, "TIPO_INPUT_INPDAI"},
    {112, "TIPO_INPUT_INPS"},
    {113, "TIPO_INPUT_TABB"},
    {114, "TIPO_INPUT_TABCATASTALI"},
    {115, "TIPO_INPUT_ENTIPREVIDENZIALI"},
    {116, "TIPO_INPUT_PROVINCE"},
    {117, "TIPO_INPUT_CAP"},
    {118, "TIPO_INPUT_CODICICARICA"},
    {119, "TIPO_INPUT_UFFICILOCALI"},
    {120, "TIPO_INPUT_CODCATASTCOMUNE"},
    {121, "TIPO_INPUT_CODICEFISCALE_ANAGRAFICA_UNICA"},
    {122, "TIPO_INPUT_CODICEATTIVITA2025"},
}};

namespace {
// Scans from the first row and stops at the first match, so the result does not depend on the rows
// being sorted, and a repeated code would give the earlier name. N is deduced from the argument,
// which lets one body serve both the 64-row and the 49-row table.
template <size_t N> QString NomeDaTabella(const std::array<TCodiceNome, N>& tabella, int32_t codice) {
    for (const TCodiceNome& voce : tabella)
        if (voce.Codice == codice) return QString::fromLatin1(voce.Nome);
    // A code without a row still gives readable text: 68 in the message table comes back as "68".
    return QString::number(codice);
}
} // namespace

// The parameter is signed while the MSG_ constants are unsigned. The declared codes end at 200 and
// convert unchanged; an unsigned value above 2147483647 would appear as a negative number.
QString GetNomeMsg(int32_t Msg) {
    return NomeDaTabella(TabellaMessaggi, Msg);
}

// Code 0 has a row of its own and gives "TIPO_INPUT_NONE", whereas 66 has none and gives "66".
QString GetNomeTipoInput(int32_t TipoInput) {
    return NomeDaTabella(TabellaTipiInput, TipoInput);
}

// IdRes identifies a row, the file name does not: au-2025.res stands under both 0 and 99, and
// au-2025-altro.res under both 500 and 98. The rows are not sorted by IdRes, so a binary search
// would miss some.
const std::array<TResDiSistema, 12> ResDiSistema = {{
    {0, "au-2025.res"},
    {500, "au-2025-altro.res"},
    {99, "au-2025.res"},
    {98, "au-2025-altro.res"},
    {201, "tel-fornitori-v12.res"},
    {2, "f24-banca-v12.res"},
    {494, "immagini.res"},
    {495, "trace.res"},
    {497, "2025-distinte.res"},
    {498, "appunti.res"},
    {496, "tel-2025-registro.res"},
    {493, "tel-controlli.res"},
}};

// Row 1 and row 4 are fixed; the others describe the family's other programs.
const std::array<TRigaSuite, 25> TabellaSuite = {{
    {1, "SYN", "", "", 255},
    {2, "RPF", "Redditi persone fisiche", "RPF_2025", 3302},
    {3, "SCP", "Redditi societa' di capitali", "SCP_2025", 3303},
    {4, "IVA", "Dichiarazione IVA", "IVA_2025", 3304},
    {5, "SPE", "Redditi societa' di persone", "SPE_2025", 3305},
    {6, "ENC", "Redditi enti non commerciali", "ENC_2025", 3306},
    {7, "IRP", "Dichiarazione IRAP", "IRP_2025", 3307},
    {8, "SOS", "Sostituti d'imposta", "SOS_2025", 3308},
    {9, "ASS", "Assistenza fiscale", "ASS_2025", 3309},
    {10, "SUC", "Dichiarazione di successione", "SUC_2025", 3310},
    {11, "IMU", "Dichiarazione IMU", "IMU_2025", 3311},
    {12, "CNM", "Consolidato nazionale e mondiale", "CNM_2025", 3312},
    {13, "ISA", "Indici sintetici di affidabilita'", "ISA_2025", 3313},
    {14, "FPG", "Modello F24", "FPG_2025", 3314},
    {15, "ICV", "Comunicazione liquidazioni periodiche", "ICV_2025", 3315},
    {16, "ESP", "Esterometro", "ESP_2025", 3316},
    {17, "INT", "Dichiarazione d'intento", "INT_2025", 3317},
    {18, "BIL", "Bilancio europeo", "BIL_2025", 3318},
    {19, "CUF", "Certificazione unica", "CUF_2025", 3319},
    {20, "TRI", "Rimborsi e compensazioni IVA", "TRI_2025", 3320},
    {21, "ANR", "Anagrafe rapporti", "ANR_2025", 3321},
    {22, "RED", "Dichiarazione reddituale", "RED_2025", 3322},
    {23, "ICI", "Imposte locali", "ICI_2025", 3323},
    {24, "CAT", "Visure catastali", "CAT_2025", 3324},
    {25, "UTL", "Utilita' di archivio", "UTL_2025", 3325},
}};

// Paired by position with AliasColonneStato: index 2 is key20 with alias V__, index 4 is key97
// with G__. The keys are not in numeric order, so sorting or extending one array without the other
// would give columns the wrong alias.
const std::array<const char*, 6> ColonneStato = {"statosq", "relazsq", "key20", "key98", "key97", "key99"};
const std::array<const char*, 6> AliasColonneStato = {"R__", "C__", "V__", "S__", "G__", "E__"};

// Inequality is written as SQL writes it. A search for the operator at the start of a text cannot
// simply take the first match in this order, because "<" comes before "<=" and would match it too.
const std::array<const char*, 6> OperatoriConfronto = {"=", "<>", "<", ">", "<=", ">="};

// Index 2 gives the general instructions and index 3 those of the 74b model. The valid indices are
// 0 to 3, and operator[] does not check them.
const std::array<const char*, 4> FileIstruzioniPdf = {"", "", "IVA-2025-istruzioni.pdf",
                                                      "IVA-2025-74b-istruzioni.pdf"};
// Shorter than FileIstruzioniPdf: only index 0 exists, so a model index valid there, such as 3, is
// out of range here.
const std::array<const char*, 1> FileModelliPdf = {""};

// Empty until a handler is assigned; calling an empty std::function throws std::bad_function_call.
THandleEventCallBack HandleEventGlobale;
// These flags are plain bools, not atomics, so sharing them between threads would need a lock.
bool FrameworkAvviato = false;
bool RunTerminato = false;
bool ApplicazioneTerminata = false;
// Starts with Msg at 0, a value no MSG_ constant has, so it cannot be mistaken for a declared
// event.
TUltimoEvento UltimoEvento;
