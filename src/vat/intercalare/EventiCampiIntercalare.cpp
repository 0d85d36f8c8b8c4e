// The field rules of the intercalare mask: the computed fields that cannot
// be typed, the ranges and option lists set on entering a field, the checks
// made on leaving it, the edit buttons and the clicks on the quadro flags.
// Every value goes through the mask interface, so the rules behave the same
// with and without the window.

#include "database/session/LibDB.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResQuadri.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskStrumenti.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "vat/f24/LibF24.h"
#include "vat/intercalare/CampiLiquidazione.h"
#include "vat/intercalare/Intercalare.h"

#include <QLabel>
#include <QSqlQuery>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

using namespace liquidazione;

namespace {

constexpr int ID_RES_INTERCALARE = 90;
constexpr int ID_RES_VX = 91;

// ---------------------------------------------------------------------------
// Messages

void Messaggio(TTipoMessaggio tipo, const QStringList& righe) {
    ViewMessaggio(righe, PrgConf.AppInfo.Titolo, tipo);
}
void Attenzione(const QString& testo) {
    Messaggio(tmAttenzione, {testo});
}
void Errore(const QString& testo) {
    Messaggio(tmErrore, {testo});
}
void Informazione(const QString& testo) {
    Messaggio(tmInformazione, {testo});
}
// True only when the user answers Yes: any other outcome of the dialog counts as a refusal. The
// caller picks the default button, so a destructive question can preselect No, as the removal of a
// quadro flag does.
bool Conferma(const QStringList& righe, TTipoBottone predefinito) {
    return ViewQueryMessaggioRighe(righe, PrgConf.AppInfo.Titolo, tmConferma, {tbSi, tbNo}, predefinito) ==
           mrYes;
}

const QString MSG_FLAG_VJ = QStringLiteral("Compilare il flag del quadro VJ");
const QString MSG_CAMPO2_MAGGIORE = QStringLiteral("Campo 2 Maggiore del campo 1, verificare");
const QString MSG_COLONNE_1_2 =
    QStringLiteral("Le colonne 1 e 2 devono risultare contemporaneamente assenti o presenti Il controllo non "
                   "determina lo scarto della dichiarazione ma una semplice segnalazione di warning");
// A periodic debit up to 100 euros is carried to the next period instead of
// paid (rule in force for 2024; it was 25,82 before).
constexpr double MINIMO_VERSAMENTO_PERIODICO = 100.0;
const QString MSG_MINIMO_VH = QStringLiteral("Importo inferiore al minimo 100,00");

// ---------------------------------------------------------------------------
// Fields that are only computed

bool In(int id, std::initializer_list<int> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The list is sorted once, on the first call, because the binary search needs it in order. An id
// can therefore be added anywhere in the literal. Entrata asks this first, so a field listed here
// gets no option list and no range even if a later rule names it.
bool IsSolaLettura(int id) {
    static const std::vector<int> ids = [] {
        std::vector<int> v = {203,  301,  303,  305,  307,  309,  311,  313,  319,  321,  324,  325,  327,
                              338,  339,  401,  403,  405,  407,  409,  411,  413,  415,  419,  421,  430,
                              432,  3056, 3132, 3134, 3136, 3320, 4068, 4192, 4198, 4333, 5100, 5106, 5107,
                              5108, 5117, 5121, 5122, 5123, 5124, 5129, 5130, 5131, 5325, 6003, 6004, 6007,
                              6008, 6051, 6052, 6110, 6111, 6113, 6114, 6115, 40642};
        std::sort(v.begin(), v.end());
        return v;
    }();
    return std::binary_search(ids.begin(), ids.end(), id);
}

// ---------------------------------------------------------------------------
// Option lists

using TVoci = std::vector<std::pair<QString, QString>>;

// The old items are cleared first because the list is rebuilt on each entry into the field;
// without that the choices would pile up visit after visit.
void RiempiLista(int id, const TVoci& voci) {
    ClearItemsComboBoxMaskObj(id, 1);
    for (const auto& [valore, descrizione] : voci)
        AddItemComboBoxMaskObj(id, valore, descrizione, 1);
}

// Counts downwards, so the most recent year comes first and both ends are included: Anni(2024,
// 2015) gives ten entries, from 2024 to 2015. With dal lower than al the list comes out empty.
TVoci Anni(int dal, int al) {
    TVoci v;
    for (int anno = dal; anno >= al; --anno)
        v.emplace_back(QString::number(anno), QString());
    return v;
}

// The codes are read as Latin-1, which suits the plain digits passed here; a literal holding
// accented UTF-8 text would come out garbled.
TVoci Valori(std::initializer_list<const char*> valori) {
    TVoci v;
    for (const char* s : valori)
        v.emplace_back(QString::fromLatin1(s), QString());
    return v;
}

const TVoci& VociOpzioneRevoca() {
    static const TVoci v = {{QStringLiteral("O"), QStringLiteral("Opzione")},
                            {QStringLiteral("R"), QStringLiteral("Revoca")}};
    return v;
}

const TVoci& VociRapporti() {
    static const TVoci v = {
        {QStringLiteral("01"), QStringLiteral("Conto corrente")},
        {QStringLiteral("02"), QStringLiteral("Conto deposito titoli e/o obbligazioni")},
        {QStringLiteral("03"), QStringLiteral("Conto deposito a risparmio libero/vincolato")},
        {QStringLiteral("04"), QStringLiteral("Rapporto fiduciario ex legge n. 1966/1939")},
        {QStringLiteral("05"), QStringLiteral("Gestione Collettiva del risparmio")},
        {QStringLiteral("06"), QStringLiteral("Gestione patrimoniale")},
        {QStringLiteral("07"), QStringLiteral("Certificati di deposito  e buoni fruttiferi")},
        {QStringLiteral("08"), QStringLiteral("Portafoglio")},
        {QStringLiteral("09"), QStringLiteral("Conto terzi individuale/globale")},
        {QStringLiteral("10"), QStringLiteral("Dopo incasso")},
        {QStringLiteral("11"), QStringLiteral("Cessione indisponibile")},
        {QStringLiteral("12"), QStringLiteral("Cassette di sicurezza")},
        {QStringLiteral("13"), QStringLiteral("Depositi chiusi")},
        {QStringLiteral("14"), QStringLiteral("Contratti derivati")},
        {QStringLiteral("15"), QStringLiteral("Carte di credito/debito")},
        {QStringLiteral("16"), QStringLiteral("Garanzie")},
        {QStringLiteral("17"), QStringLiteral("Crediti")},
        {QStringLiteral("18"), QStringLiteral("Finanziamenti")},
        {QStringLiteral("19"), QStringLiteral("Fondi pensione")},
        {QStringLiteral("20"), QStringLiteral("Patto compensativo")},
        {QStringLiteral("21"), QStringLiteral("Finanziamento in pool")},
        {QStringLiteral("22"), QStringLiteral("Partecipazione")},
        {QStringLiteral("98"), QStringLiteral("Operazione extra conto")},
        {QStringLiteral("99"), QStringLiteral("Altro rapporto")},
    };
    return v;
}

// Both fields that use this list share the codes 1 to 4. Only the first letter of the description
// changes: "storico" for field 1341, "Storico" for field 6542.
TVoci VociMetodoAcconto(bool maiuscole) {
    const auto m = [maiuscole](const QString& s) { return maiuscole ? s.left(1).toUpper() + s.mid(1) : s; };
    return {{QStringLiteral("1"), m(QStringLiteral("storico"))},
            {QStringLiteral("2"), m(QStringLiteral("previsionale"))},
            {QStringLiteral("3"), m(QStringLiteral("analitico - effettivo"))},
            {QStringLiteral("4"), m(QStringLiteral("soggetti operanti nei settori delle telecomunicazioni, "
                                                   "somministrazione di acqua, energia elettrica, raccolta e "
                                                   "smaltimento rifiuti, eccetera"))}};
}

TVoci VociMesiVK() {
    static const char* const mesi[] = {"Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",   "Giugno",
                                       "Luglio",  "Agosto",   "Settembre", "Ottobre", "Novembre", "Dicembre"};
    TVoci v;
    // December means control for the whole year, which only module 1 can say.
    const int ultimo = NumeroModulo() <= 1 ? 12 : 11;
    // The code is padded to two digits, so March is "03". Module 2 and the later ones go from "11"
    // straight to "13", because the closing entry is added whatever the module.
    for (int m = 1; m <= ultimo; ++m)
        v.emplace_back(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')),
                       QString::fromLatin1(mesi[m - 1]));
    v.emplace_back(QStringLiteral("13"), QStringLiteral("Per società incorporante"));
    return v;
}

// The VO fields that take an option or its revocation.
bool IsCampoOpzioneRevoca(int id) {
    if (In(id, {1400, 1401, 11403, 11410, 11439, 11440, 11442, 14311, 41435, 51436, 61437, 61438}))
        return true;
    if ((id >= 1403 && id <= 1407) || (id >= 1409 && id <= 1427) || (id >= 1431 && id <= 1438) ||
        id == 1440 || id == 1441 || (id >= 11426 && id <= 11437))
        return true;
    if (In(id, {22000, 22002, 22004, 22006, 22008, 22010, 22014, 22016, 22018, 22020})) return true;
    // Only the even ids of this range are fields of this kind: 22024 and 22026 qualify, 22025 does
    // not.
    return id >= 22024 && id <= 22054 && id % 2 == 0;
}

// Fills the option list of the field; false when it has none.
bool ListaOpzioni(int id) {
    // A list comes either from a shared static table, through this pointer, or from the local v
    // built for this call. The pointer wins when it is set, so a case has to fill one of the two
    // and not both.
    const TVoci* voci = nullptr;
    TVoci v;
    switch (id) {
    case 237:
        v = {{QStringLiteral("1"), QStringLiteral("Vittime di richieste estorsive e dell’usura")},
             {QStringLiteral("99"), QStringLiteral("Soggetti colpiti da altri eventi eccezionali")}};
        break;
    case 245:
        v = Anni(2024, 2015);
        break;
    case 250:
        v = {
            {QStringLiteral("1"), QStringLiteral("società di comodo per l’anno oggetto della dichiarazione")},
            {QStringLiteral("2"),
             QStringLiteral("società di comodo per l’anno oggetto della dichiarazione e per "
                            "quello precedente")},
            {QStringLiteral("3"),
             QStringLiteral("società di comodo per l’anno oggetto della dichiarazione e per i "
                            "due precedenti")},
            {QStringLiteral("4"),
             QStringLiteral(
                 "società di comodo per l’anno oggetto della dichiarazione e per i due precedenti e che  "
                 "non ha effettuato nel triennio operazioni rilevanti ai fini dell’Iva non inferiori "
                 "all’importo che risulta dall’applicazione delle percentuali di cui all’articolo 30, "
                 "comma 1, della legge n. 724 del 1994")}};
        break;
    case 252:
    case 254:
    case 256:
    case 258:
    case 260:
    case 262:
    case 264:
        voci = &VociRapporti();
        break;
    case 1341:
        v = VociMetodoAcconto(false);
        break;
    case 6542:
        v = VociMetodoAcconto(true);
        break;
    case 1358:
        v = VociMesiVK();
        break;
    case 1402:
        v = {{QStringLiteral("I"), QStringLiteral("rInuncia")},
             {QStringLiteral("E"), QStringLiteral("rEvoca")}};
        break;
    case 11438:
        // This copies the shared table into v, so the third entry is added for this field alone
        // and the other option fields keep their two choices.
        v = VociOpzioneRevoca();
        v.emplace_back(QStringLiteral("3"), QStringLiteral("Revoca casella 3"));
        break;
    case 22056:
    case 61440:
        v = {{QStringLiteral("O"), QStringLiteral("Opzione")}};
        break;
    case 6510:
        v = Valori({"10", "11", "12"});
        break;
    case 6512:
        v = Valori({"4", "5"});
        break;
    case 7100:
    case 7120:
    case 7140:
    case 7160:
    case 7180:
        v = Anni(2023, 2018);
        break;
    case 991370:
    case 991375:
    case 991380:
    case 991385:
        v = Anni(2022, 2018);
        break;
    default:
        // Returning before RiempiLista leaves the field's control untouched and lets Entrata go on
        // to its own switch.
        if (!IsCampoOpzioneRevoca(id)) return false;
        voci = &VociOpzioneRevoca();
    }
    RiempiLista(id, voci ? *voci : v);
    return true;
}

// ---------------------------------------------------------------------------
// Entering a field: 1 makes it read-only for this visit.

int SolaLetturaAZero(int id) {
    Imposta(id, 0);
    return 1;
}
int SolaLetturaVuoto(int id) {
    Svuota(id);
    return 1;
}
// The range always has zero as one end and the limit as the other, whatever its sign: 500 allows 0
// to 500, -200 allows -200 to 0, and a limit of zero allows only zero. Swapping the ends for a
// negative limit keeps the minimum below the maximum.
void RangeDaZero(int id, double massimo) {
    if (massimo < 0)
        SetMaskObjFloatRange(id, massimo, 0, 1);
    else
        SetMaskObjFloatRange(id, 0, massimo, 1);
}

// The box "senza importi" of each quarterly VH line, with the fields it blocks.
struct TRigoTrimestreVH {
    int Casella;
    int Credito;
    int Debito;
    int Annotazione;
};
// The same rows serve two places: Click empties the amounts when the box is ticked, and
// EntrataRigoVH then keeps them locked while it stays ticked.
constexpr TRigoTrimestreVH TRIMESTRI_VH[] = {
    {13024, 13018, 13020, 13022},
    {13050, 13044, 13046, 13048},
    {13076, 13070, 13072, 13074},
    {13102, 13096, 13098, 13100},
};

// Looks the id up among the credit or the debit fields of the monthly lines. The test on the index
// relies on RIGHI_VH holding three monthly lines followed by their quarterly one, so indexes 3, 7,
// 11 and so on are skipped; reordering that table would change which fields count as monthly.
bool IsMensileVH(int id, bool credito) {
    for (size_t i = 0; i < RIGHI_VH.size(); ++i) {
        if (i % 4 == 3) continue; // the quarterly lines have rules of their own
        if ((credito ? RIGHI_VH[i].Credito : RIGHI_VH[i].Debito) == id) return true;
    }
    return false;
}

// Why a monthly VH line does not take amounts, and which setting opens it.
QString MotivoRigoMensileVHChiuso() {
    const QString liquidazione = ContestoIntercalare.Liquidazione;
    const QString dove = QStringLiteral(
        "La periodicità si indica nella scheda del contribuente: Compilazione › Anagrafica unica › "
        "Altri dati, pagina \"Dati generali\", campo \"Liquidazione IVA\" (M = mensile, "
        "T = trimestrale). Dopo averla indicata, chiudere e riaprire il quadro.");
    if (liquidazione.isEmpty())
        return QStringLiteral("I righi mensili del quadro VH non si possono compilare: la periodicità della "
                              "liquidazione IVA del contribuente non è indicata.\r\n\r\n") +
               dove;
    return QStringLiteral("I righi mensili del quadro VH si compilano solo con la liquidazione IVA mensile: "
                          "nella scheda del contribuente è indicata \"%1\".\r\n\r\n")
               .arg(liquidazione) +
           dove;
}

// A monthly line entered while the periodicity keeps it closed: the user is
// told why, once with a message and every time in the mask's info panel of
// the quadro's window.
int RigoMensileVHChiuso() {
    // When the current mask is not a widget there is nobody to tell, so the line is just locked.
    // The notice flag stays unset in that case, and the message can still appear the first time a
    // real window is used.
    if (!dynamic_cast<QWidget*>(CurrMaskForm)) return 1;
    const QString motivo = MotivoRigoMensileVHChiuso();
    DisplayInfoMask(true, motivo);
    if (!ContestoIntercalare.AvvisoRighiMensiliVH) {
        // The flag is set before the message opens, so entering another monthly line while it is
        // showing does not open a second one.
        ContestoIntercalare.AvvisoRighiMensiliVH = true;
        Informazione(motivo);
    }
    return 1;
}

// Three answers are possible: 1 locks the field, 0 leaves it editable, and nullopt says it is not
// an amount or annotation of a VH line, so that Entrata goes on with its other rules. Returning 0
// in place of nullopt would stop Entrata for all the remaining fields.
std::optional<int> EntrataRigoVH(int id) {
    const bool mensileOAnnuale = ContestoIntercalare.LiqMensileOAnnuale;
    if (IsMensileVH(id, true)) return mensileOAnnuale ? 0 : RigoMensileVHChiuso();
    if (IsMensileVH(id, false)) {
        if (!mensileOAnnuale) return RigoMensileVHChiuso();
        SetMaskObjFloatRange(id, 0, MAX_DECIMALE_DEFAULT, 1);
        return 0;
    }
    for (const TRigoTrimestreVH& t : TRIMESTRI_VH) {
        const bool senzaImporti = Spuntato(t.Casella);
        // The debit of the line with box 13102 is answered here together with credits and
        // annotations, so it can be typed but gets no range. The debits of the other three
        // quarters go on to the test below, which keeps them from being negative.
        if (id == t.Credito || id == t.Annotazione || (id == t.Debito && t.Casella == 13102))
            return senzaImporti ? 1 : 0;
        if (id == t.Debito) {
            if (senzaImporti) return 1;
            SetMaskObjFloatRange(id, 0, MAX_DECIMALE_DEFAULT, 1);
            return 0;
        }
    }
    return std::nullopt;
}

// Any one of these three flags is enough to close fields 1130, 1132 and 1133, which Entrata then
// empties or sets to zero.
bool IsRegimeSenzaRigaVF62() {
    return Spuntato(2106) || Spuntato(2107) || Spuntato(3111);
}

void InfoRigo(const QString& testo) {
    DisplayInfoMask(true, testo);
}

// The order of the first three tests matters: computed fields, then VH lines, then fields with an
// option list. Each of them ends the call when it applies, so a case in the switch is reached only
// by an id that none of them claims. A field without a rule ends in the default and stays
// editable.
int Entrata(int id) {
    if (IsSolaLettura(id)) return 1;
    if (const std::optional<int> vh = EntrataRigoVH(id)) return *vh;
    if (ListaOpzioni(id)) return 0;
    const TContestoIntercalare& c = ContestoIntercalare;
    switch (id) {
    case 202:
        // The code is remembered before the user can change it, because UscitaCodiceAteco receives
        // it when the field is left. This is why the entry event of field 202 has to come before
        // its exit event.
        ContestoIntercalare.CodiceAtecoPrima = GetMaskObjAsString(202, 0).trimmed();
        return 0;
    case 814:
        // Locked without being emptied: the field opens once 813 is filled, and whatever it
        // already holds stays there.
        return Compilato(813) ? 0 : 1;
    case 1130:
        return IsRegimeSenzaRigaVF62() ? SolaLetturaVuoto(id) : 0;
    case 1132:
    case 1133:
        // The conditional applies to the whole "or": the field is set to zero and locked either
        // when flag 2111 is missing or when one of the excluding regimes is on.
        return !Compilato(2111) || IsRegimeSenzaRigaVF62() ? SolaLetturaAZero(id) : 0;
    case 1137:
        return Compilato(1136) ? 0 : 1;
    case 1202:
        return Compilato(1201) ? 0 : SolaLetturaVuoto(id);
    case 1328:
        return c.LiqMensileOAnnuale ? SolaLetturaAZero(id) : 0;
    case 5126:
        return Compilato(2119) ? 0 : SolaLetturaAZero(id);
    case 5127:
        return F(5123) > 0 ? 1 : 0;
    case 51120:
        // All three conditions must hold for the field to be typed: 5119 not positive, no other
        // module with activity, and field 200 empty. If a single one fails, the amount is set to
        // zero and locked.
        return F(5119) <= 0 && !c.AltriModuliConAttivita && !Compilato(200) ? 0 : SolaLetturaAZero(id);
    case 810:
        RangeDaZero(id, F(422));
        return 0;
    case 1100:
        RangeDaZero(id, F(324));
        return 0;
    case 1101:
        RangeDaZero(id, F(327));
        return 0;
    case 1120:
        RangeDaZero(id, F(1101));
        return 0;
    case 51179:
        RangeDaZero(id, F(5117));
        return 0;
    case 5111:
        // No more of last year's credit can be offset than there was.
        SetMaskObjFloatRange(id, 0, std::max(F(5115), 0.0), 1);
        return 0;
    case 5115:
        // Nor can last year's credit drop below what was already offset.
        SetMaskObjFloatRange(id, std::max(F(5111), 0.0), MAX_DECIMALE_DEFAULT, 1);
        return 0;
    case 6005:
        RangeDaZero(id, F(6003));
        return 0;
    case 6006:
        RangeDaZero(id, F(6004));
        return 0;
    case 5112:
        SetMaskObjFloatRange(id, 0, MAX_DECIMALE_DEFAULT, 1);
        return 0;
    case 1324:
        InfoRigo(QStringLiteral(
            "Attenzione nel caso che l'acconto non è stato versato  o è stato versato in parte "
            "verificare ed eventualmente  modificare l'importo del rigo "
            "\"Ammontare dei versamenti periodici\"  del quadro VL"));
        SetMaskObjFloatRange(id, 103, MAX_DECIMALE_DEFAULT, 1);
        return 0;
    case 12998:
        InfoRigo(
            QStringLiteral("Barrare la casella per considerare il quadro, oltre che per i calcoli, anche ai "
                           "fini della stampa e del telematico"));
        return 0;
    case 30220:
        InfoRigo(QStringLiteral("Barrare per abilitare il riporto automatico dell'iva periodica dovuta"));
        return 0;
    case 51109:
    case 51199:
        InfoRigo(QStringLiteral("Barrare per il riporto automatico dal quadro VH"));
        return 0;
    case 51139:
        InfoRigo(QStringLiteral("Barrare per disabilitare il riporto automatico"));
        return 0;
    case 1428:
    case 1429:
    case 1430: {
        // The three boxes of the line exclude each other: once one is
        // filled the others cannot be.
        const std::vector<int> altri = id == 1428   ? std::vector<int>{1429, 1430}
                                       : id == 1429 ? std::vector<int>{1428, 1430}
                                                    : std::vector<int>{1428, 1429};
        // The check comes before the list is filled, so a blocked box is only locked. To move the
        // choice to another box the user has to empty the filled one first.
        if (Compilato(altri[0]) || Compilato(altri[1])) return 1;
        // Only the middle box, 1429, can also be revoked; the other two offer the option alone.
        RiempiLista(id, id == 1429 ? VociOpzioneRevoca()
                                   : TVoci{{QStringLiteral("O"), QStringLiteral("Opzione")}});
        return 0;
    }
    case 95550:
    case 95553:
    case 95559:
    case 95565:
    case 95571:
    case 95578:
    case 95585:
        SetMaskObjStringRange(id, QStringLiteral("01/01/1900"), QStringLiteral("31/12/2024"), 1);
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Leaving a field

// The "VC" step of the calculation order: the quadro is computed when
// ticked, emptied otherwise.
void PassoQuadroVC();

// These are also the four fields whose exit brings the total in 328 up to date, so the sum and
// that group of cases in UscitaPrimiQuadri have to change together.
double SommaVE27() {
    return F(9327) + F(9328) + F(9329) + F(9331);
}

// A pair of VF lines whose second column cannot exceed the first.
void ControlloColonneVF(int prima, int seconda) {
    // The second column is cut to the first before the warning is considered. With 100 and 150 the
    // second becomes 100 and nothing is said; with 100 and 0 the warning appears; with 0 and 50
    // the second becomes 0 and there is again no warning, since both columns are then empty of
    // amounts.
    if (F(prima) < F(seconda)) Imposta(seconda, F(prima));
    if (F(seconda) == 0 && F(prima) > 0) Attenzione(MSG_COLONNE_1_2);
}

void ControlloPartitaIvaPrecedente(int id) {
    const QString testo = Testo(id);
    // Warns when the previous VAT number is the same as the taxpayer's own code. An empty field is
    // not compared, and the value typed is left as it is.
    if (!testo.isEmpty() && testo == PrgConf.CurrDich.CodFiscReale)
        Attenzione(QStringLiteral("Indicare la Partita IVA precedente!"));
}

bool IsFlagQuadroAltriModuli(int id) {
    return In(id, {2114, 2115, 2117, 2118, 2119, 3114});
}

// The fields checked as a group (the periodic payments, the flags of the
// other modules, VE and VC lines); true when id is one of them.
bool UscitaGruppo(int id) {
    if (IsMensileVH(id, false) || In(id, {13020, 13046, 13072})) {
        const double v = F(id);
        // Both ends are excluded: 99,99 brings the message, while 0 and exactly 100 do not. It
        // only informs, and the amount stays in the field.
        if (v > 0 && v < MINIMO_VERSAMENTO_PERIODICO) Informazione(MSG_MINIMO_VH);
        return true;
    }
    if (IsFlagQuadroAltriModuli(id)) {
        // With separate accounts only module 1 carries the settlement quadri.
        if (ContestoIntercalare.ContabilitaSeparata == QLatin1String("X") && NumeroModulo() >= 2 &&
            Compilato(id)) {
            Errore(QStringLiteral("Quadro non compilabile per tipo contribuente (Flag-Anagrafica)"));
            Svuota(2114);
            Svuota(2115);
            Svuota(2118);
        }
        return true;
    }
    if ((id >= 806 && id <= 808) || (id >= 1807 && id <= 1810)) {
        // The recalculation comes before the comparison so that the total in 331 is read after the
        // column just typed has been taken into account.
        CalcoloIntercalare();
        if (F(331) < F(806) + F(807) + F(808))
            Errore(QStringLiteral("La somma delle colonne da 1 a 3 > da VE033"));
        return true;
    }
    if (id >= 3203 && id <= 3229) {
        // This step empties the quadro when flag 2118 is not ticked, so an amount typed in VC
        // without the flag is gone as soon as its field is left. The check on the plafond that
        // follows reads the values as this step leaves them.
        PassoQuadroVC();
        if (!Compilato(3200) && Spuntato(3201) && F(3228) + F(3229) > F(3203))
            Attenzione(QStringLiteral("Il plafond utilizzato e' superiore al plafond disponibile"));
        return true;
    }
    return false;
}

// The fields of the first quadri checked one by one (with the previous VAT
// number of the later ones).
void UscitaPrimiQuadri(int id) {
    switch (id) {
    case 202:
        UscitaCodiceAteco(ContestoIntercalare.CodiceAtecoPrima);
        return;
    case 200:
    case 1357:
    case 2201:
        ControlloPartitaIvaPrecedente(id);
        break;
    case 233:
    case 235:
        if (F(id) > 0 && !Compilato(2113)) Errore(MSG_FLAG_VJ);
        break;
    case 234:
        if (F(233) < F(234)) Informazione(MSG_CAMPO2_MAGGIORE);
        break;
    case 236:
        if (F(235) < F(236)) Informazione(MSG_CAMPO2_MAGGIORE);
        break;
    case 245:
        // A choice of zero is turned into an empty field, because the rule on 246 asks whether 245
        // is filled and not whether it is above zero.
        if (GetMaskObjAsInteger(245, 1) == 0) Svuota(245);
        break;
    case 246:
        if (F(246) > 0 && !Compilato(245)) Attenzione(MSG_COLONNE_1_2);
        break;
    case 327:
        if (F(326) < 0) Informazione(QStringLiteral("Rigo VE25 negativo "));
        break;
    case 328: {
        // The total may exceed its details only if the user agrees. With 500 in 328 and details of
        // 450, Yes brings it down to 450 and No keeps 500. With 400 in 328 it goes up to 450
        // without a question.
        const double s = SommaVE27();
        if (F(328) > s) {
            if (Conferma({QStringLiteral("La somma dei campi 2/3/4/5 è inferiore al campo 1"),
                          QStringLiteral("La vuoi riportare?")},
                         tbSi))
                Imposta(328, s);
        } else {
            Imposta(328, s);
        }
        break;
    }
    case 9327:
    case 9328:
    case 9329:
    case 9331:
        // From the detail side the total is only raised, never lowered: with 500 in 328 and
        // details that now add up to 450 nothing changes, with details of 520 it becomes 520.
        if (F(328) <= SommaVE27()) Imposta(328, SommaVE27());
        break;
    case 331:
        if (F(331) > 0 && !Compilato(2107))
            Informazione(
                QStringLiteral("Valutare se trattasi di operazioni esenti occasionali da indicare nella "
                               "Sez. 3-C oppure se occorre abilitare la Sez. 3-A per il calcolo del "
                               "pro-rata."));
        break;
    case 335:
        ControlloDiCui({9336}, 335);
        break;
    case 75116:
        ControlloDiCui({75116, 51152}, 5115);
        break;
    case 422:
        if (F(422) > 0) {
            Attenzione(QStringLiteral("Se compilato il campo,  il quadro VC deve essere presente nella "
                                      "dichiarazione IVA"));
            // Ticking the flag also keeps PassoQuadroVC from emptying the quadro the next time one
            // of its fields is left.
            ImpostaTesto(2118, QStringLiteral("X"));
        }
        break;
    case 428:
        // Field 9429 is kept at no less than 428: a smaller amount is raised to it, a larger one
        // is left alone.
        if (F(9429) < F(428)) Imposta(9429, F(428));
        break;
    default:
        break;
    }
}

// The fields of the later quadri checked one by one.
void UscitaQuadriSuccessivi(int id) {
    switch (id) {
    case 1132:
    case 1133:
        if (F(1132) < F(1133)) Informazione(MSG_CAMPO2_MAGGIORE);
        break;
    case 1226:
        if (Compilato(1225) && !Compilato(1226))
            Errore(QStringLiteral("Numero obbligatorio in presenza di denominazione fondo"));
        break;
    case 1230:
        ControlloColonneVF(1229, 1230);
        break;
    case 1232:
        ControlloColonneVF(1231, 1232);
        break;
    case 1237:
        if (F(430) < F(1237) + F(1238)) Errore(QStringLiteral("VF24 col.5 e VF24 col.6 > VF19"));
        if (F(1237) + F(1238) > 0 && !Compilato(2113)) Errore(MSG_FLAG_VJ);
        break;
    case 1324:
        if (F(1324) == 0) Informazione(QStringLiteral("Attenzione non è stato compilato il rigo VH17"));
        break;
    case 1364:
        if (F(1363) < F(1364)) Attenzione(QStringLiteral("Importo superiore a VK23"));
        break;
    case 1365:
        // The two amounts share what is in 1363: with 1000 there and 600 in 1364, up to 400 is
        // accepted here without a warning.
        if (F(1365) > F(1363) - F(1364)) Attenzione(QStringLiteral("VK24 + VK25 > VK23"));
        break;
    case 1378:
        if (F(1378) > 0 && GetMaskObjAsInteger(1358, 1) != 11)
            Messaggio(
                tmAttenzione,
                {QStringLiteral("Il campo può essere presente solo se il campo VK001002 è uguale a 11."),
                 QStringLiteral("Il controllo non comporta lo scarto della dichiarazione ma una semplice "
                                "segnalazione di warning.")});
        break;
    case 3201:
        // Boxes 3201 and 3202 exclude each other and the one just ticked wins. The other is
        // cleared before the quadro is computed, so the calculation does not find both ticked.
        if (Spuntato(3201)) Svuota(3202);
        PassoQuadroVC();
        break;
    case 3202:
        if (Spuntato(3202)) Svuota(3201);
        PassoQuadroVC();
        break;
    case 6005:
        if (F(6005) > F(6003)) Imposta(6005, F(6003));
        break;
    case 6006:
        if (F(6006) > F(6004)) Imposta(6006, F(6004));
        break;
    default:
        break;
    }
}

// The two single-field functions have no id in common, so calling both runs at most one rule. None
// of them returns a result: a check that fails shows its message or corrects the value, but does
// not hold the user in the field.
void Uscita(int id) {
    if (UscitaGruppo(id)) return;
    UscitaPrimiQuadri(id);
    UscitaQuadriSuccessivi(id);
}

// ---------------------------------------------------------------------------
// Emptying a quadro whose flag was removed

// What a flag stands for: a quadro of the catalogue, or one section of it
// (the pro-rata and the mixed agricultural regime are sections of VF).
// Sezione 0: the whole quadro.
struct TFlagQuadro {
    int Flag;
    const char* Quadro;
    int Sezione;
};
constexpr TFlagQuadro FLAG_QUADRI[] = {
    {2101, "VA", 0}, {2102, "VB", 0}, {2103, "VE", 0}, {2113, "VJ", 0}, {2104, "VF", 0}, {2107, "VF", 7},
    {2111, "VF", 8}, {2114, "VH", 0}, {3114, "VM", 0}, {2115, "VK", 0}, {2122, "VN", 0}, {2116, "VL", 0},
    {2117, "VO", 0}, {2118, "VC", 0}, {2120, "VT", 0}, {2124, "VP", 0}, {2125, "VQ", 0}, {2123, "VG", 0},
};

// Returns null for a flag that has no row in the table; ClickFlagQuadro then empties nothing and
// goes on with the recalculation.
const TFlagQuadro* FlagQuadro(int flag) {
    for (const TFlagQuadro& f : FLAG_QUADRI)
        if (f.Flag == flag) return &f;
    return nullptr;
}

// Without a current mask the catalogue is read for the intercalare itself, so emptying a quadro
// still has a resource to look up.
int IdResCorrente() {
    return CurrMaskForm ? CurrMaskForm->CurrIdRes : ID_RES_INTERCALARE;
}

// Every field the catalogue lists for the quadro, wherever its id lies: a
// range of ids would miss the lines added between the years.
void SvuotaCampiQuadro(const QString& quadro, int sezione) {
    for (const TCampoQuadro& c : CampiDelQuadro(IdResCorrente(), quadro)) {
        // Catalogue entries without a mask id have no control to empty, and those whose control is
        // not found in the mask are skipped just below. The section is read from the control, not
        // from the catalogue entry.
        if (c.IdMask == 0) continue;
        TMaskObj* campo = GetMaskObj(c.IdMask, 0);
        if (!campo || (sezione != 0 && campo->Sezione != sezione)) continue;
        campo->SetAsString(QString());
    }
}

void PassoQuadroVC() {
    if (Spuntato(2118))
        CalcoloQuadroVC();
    else
        SvuotaCampiQuadro(QStringLiteral("VC"), 0);
}

// The flags whose removal recalculates the module, and those whose removal
// only shows or hides the sections.
bool IsFlagConRicalcolo(int id) {
    return (id >= 2101 && id <= 2113) || In(id, {2116, 2120, 2122, 2123, 2124, 2125, 2132, 3111});
}

// Runs after the box has changed state, so an unticked box means the user has just removed it. The
// question preselects No, since agreeing deletes the data, and a refusal puts the X back. Emptying
// comes before the recalculation, otherwise the totals would still include the deleted amounts.
// The mandatory fields are refreshed in every case, including when a flag is added.
void ClickFlagQuadro(int id) {
    if (!Spuntato(id)) {
        if (Conferma({QStringLiteral("E' stato tolto il flag al quadro"),
                      QStringLiteral("gli eventuali dati contenuti verranno cancellati"),
                      QStringLiteral("Vuoi continuare?")},
                     tbNo)) {
            if (const TFlagQuadro* f = FlagQuadro(id))
                SvuotaCampiQuadro(QString::fromLatin1(f->Quadro), f->Sezione);
        } else {
            ImpostaTesto(id, QStringLiteral("X"));
        }
    }
    if (IsFlagConRicalcolo(id)) CalcoloIntercalare();
    ImpostaObbligatoriIntercalare();
}

// ---------------------------------------------------------------------------
// Clicks and edit buttons

void Click(int id) {
    if (IsFlagConRicalcolo(id) || IsFlagQuadroAltriModuli(id)) {
        ClickFlagQuadro(id);
        return;
    }
    for (const TRigoTrimestreVH& t : TRIMESTRI_VH)
        if (id == t.Casella) {
            // Only ticking the box has an effect on the amounts: removing the tick opens the
            // fields again through EntrataRigoVH but does not bring back what was there.
            if (Spuntato(id)) {
                Imposta(t.Credito, 0);
                Imposta(t.Debito, 0);
                Svuota(t.Annotazione);
            }
            return;
        }
    // Within each pair, ticking one box clears the other. Both may be empty, since removing a tick
    // changes nothing else.
    static constexpr std::pair<int, int> esclusive[] = {{95555, 95556}, {95561, 95562}, {95567, 95568}};
    for (const auto& [a, b] : esclusive) {
        if (id == a && Spuntato(a)) Svuota(b);
        if (id == b && Spuntato(b)) Svuota(a);
    }
}

// The column at that position (from 1) of the taxpayer's row of quadro VX; 0
// when there is no row.
double ColonnaVX(int posizione) {
    const QString tabella = GetNomeTabellaRes(ID_RES_VX, 0);
    if (tabella.isEmpty() || !UniDB) return 0;
    double valore = 0;
    try {
        UniDB->EseguiPreparata(QStringLiteral("select * from ") + tabella + QStringLiteral(" where key1 = ?"),
                               {PrgConf.CurrDich.CodFiscEsteso}, [&](QSqlQuery& q) {
                                   if (q.next()) valore = q.value(posizione - 1).toDouble();
                               });
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EventiCampiIntercalare"));
    }
    return valore;
}

// The first button opens one table of codes, any other button the second. If nothing is chosen,
// the code in the field and its description stay as they were.
void SceltaCodiceAteco(int bottone) {
    const QString tabella =
        bottone == 0 ? QStringLiteral("tbgen_2007_atecofin") : QStringLiteral("tbgen_ateco2025");
    QString codice, descrizione;
    if (!SelezionaCodiceAteco(tabella, codice, descrizione)) return;
    ImpostaTesto(202, codice);
    MostraDescrizioneAteco();
}

// A link that writes an amount recalculates what depends on it at once: the
// totals on screen never wait for the save.
void Bottone(int id, int bottone) {
    switch (id) {
    case 5127:
        // With a monthly or annual settlement the button does nothing, because the interest
        // written here is the quarterly one. Only the VL38 balance is recalculated afterwards, not
        // the whole module.
        if (!ContestoIntercalare.LiqMensileOAnnuale) {
            Imposta(5127, InteressiTrimestrali());
            CalcoloSaldoVL38();
        }
        break;
    case 5111:
        Imposta(5111, RiepilogoTributoF24(PrgConf.CurrDich.CodFiscEsteso, QStringLiteral("6099"), 2023));
        CalcoloIntercalare();
        break;
    case 1360:
        // The amount is the VH credits plus the fourth column of the taxpayer's VX row; field 1361
        // does the same with the debits and the second column. It replaces whatever was in the
        // field, including an amount typed by hand.
        Imposta(1360, SommaCreditiVH() + ColonnaVX(4));
        CalcoloIntercalare();
        break;
    case 1361:
        Imposta(1361, SommaDebitiVH() + ColonnaVX(2));
        CalcoloIntercalare();
        break;
    case 202:
        SceltaCodiceAteco(bottone);
        break;
    default:
        break;
    }
}

void MostraContabilitaSeparata() {
    QLabel* l = ContestoIntercalare.LabelContabilitaSeparata;
    if (!l || ContestoIntercalare.ContabilitaSeparata != QLatin1String("X")) return;
    l->setText(
        QStringLiteral("E' stata barrata la casella \"Cont.Separata\" negli altri dati (Anagrafica Unica)"));
    // Repaints at once instead of waiting for the event loop, so the notice is visible even if the
    // rule that follows opens a message or starts a calculation.
    l->repaint();
}

} // namespace

// The entry point of the mask's events: modo 0 is entering a field, 1 leaving it, 3 an edit button
// and 4 a click. The result matters for entering, where 1 makes the field read-only; the other
// modes return 0. lParam is used only as the number of the button pressed. An unknown modo does
// nothing beyond refreshing the separate accounts notice, which happens on each event.
int32_t EventiCampiIntercalare(int32_t idMask, int32_t lParam, int modo) {
    MostraContabilitaSeparata();
    switch (modo) {
    case 0:
        return Entrata(idMask);
    case 1:
        Uscita(idMask);
        return 0;
    case 3:
        Bottone(idMask, lParam);
        return 0;
    case 4:
        Click(idMask);
        return 0;
    default:
        return 0;
    }
}
