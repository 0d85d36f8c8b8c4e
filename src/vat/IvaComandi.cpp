/*
 * Turns the main window's command ids and quadro codes into actions, and builds the ribbon items
 * that send those ids. EseguiComandoPrg runs a command by its id, while ApriQuadroIva maps a
 * quadro code to an opener; the openers meet in Apri, which looks for the quadro's definitions
 * before calling the mask engine. Whether model IVA 26 is allowed is decided in
 * MotivoIva26NonDisponibile, which the menu, the commands and the opener all ask. The state kept
 * here is the pointer to the "IVA/26" item: CreaMenuExtraSQ sets it and DimenticaComandoIva26 must
 * clear it when its window goes.
 */
#include "vat/IvaComandi.h"

#include "database/LibDB.h"
#include "database/LibTraceLog.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibMenus.h"
#include "masks/LibMaskForm.h"
#include "vat/IvaControllo.h"
#include "vat/IvaServizi.h"
#include "vat/LibComandiComuni.h"
#include "vat/f24/ElencoF24.h"
#include "vat/iva26/Iva26.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QToolButton>

namespace {

// The agency's own documents are not the program's to ship: when the user has
// not saved them where the command looks, it says what it would open and
// where to get it.
void ApriDocumentoAgenzia(const QString& file, const QString& documento) {
    if (QFileInfo::exists(file)) {
        ApriFile(file);
        return;
    }
    // Name and folder come from the same path tested above, so a document saved as the message
    // says is found at the next click. For the news command the name shown is zr-IVA-2025.pdf.
    const QFileInfo fi(file);
    ViewMessaggio(
        {documento + QStringLiteral(" non sono incluse nel programma."), QString(),
         QStringLiteral("Si scaricano dal sito dell'Agenzia delle Entrate, alla pagina del modello IVA "
                        "2025. Salvate con il nome ") +
             fi.fileName() + QStringLiteral(" nella cartella"),
         QDir::toNativeSeparators(fi.absolutePath()), QStringLiteral("questo comando le apre da lì.")},
        QString(), tmInformazione);
}

// Images of the shared list; which picture goes where is ours to choose.
enum TImmagine {
    // Numbered on from 1, so imIstruzioni is 2 and imGenerazione26 is 12. A value inserted in the
    // middle shifts the pictures of all those after it.
    imNovita = 1,
    imIstruzioni,
    imStampa,
    imRiepilogo,
    imAcconti,
    imVolumeAffari,
    imGenerazione,
    imVerificaAcconti,
    imControlloEntratel,
    imIva26,
    imStampaModello,
    imGenerazione26,
};

// Instruction booklets of the framework's table.
constexpr uint8_t ISTRUZIONI_IVA = 2;
constexpr uint8_t ISTRUZIONI_IVA74BIS = 3;

TBarItem* Bottone(TRibbonGroup* g, const QString& caption, int id, int immagine) {
    return AddBarButton(g, caption, id, immagine, true, false, true, glTop, QString());
}

// The group goes to the tab that is current at the moment of the call, so what ran before decides
// where it lands.
TRibbonGroup* Gruppo(const QString& caption) {
    return AddRibbonGroup(GetTabCorrente(), caption, true);
}

void Avviso(const QString& testo, TTipoMessaggio tipo) {
    ViewMessaggio({testo}, PrgConf.AppInfo.Titolo, tipo);
}

// A callback that leaves everything to the mask engine, for the quadri whose
// own rules are not in this version yet.
int32_t NessunaRegola(uint32_t, int32_t, int32_t, THandleEventParams&) {
    return 0;
}

// The table and the layout of the quadro are among the definitions; a
// quadro whose definitions are not shipped yet is told to the user instead
// of failing inside the mask engine.
bool IsMascheraDisponibile(int idRes) {
    // Table name, definition and layout file are tested in turn and the first one lacking settles
    // the answer. The null test on res must stay ahead of GetFileMSK.
    if (GetNomeTabellaRes(idRes, 0).isEmpty()) return false;
    const TResInfo* res = GetResInfo(idRes, 0);
    if (!res) return false;
    const QString msk = res->GetFileMSK();
    const auto sorgente = GetSorgenteFileDefinizioni();
    return !msk.isEmpty() && sorgente && sorgente->EsisteFile(msk);
}

// On false for lack of definitions the user has already been told here, so a caller adds no
// message of its own.
bool Apri(int idRes, const QString& nomeQuadro, const QString& versione, const THandleEventCallBack& callback,
          const std::vector<int>& relazioni, uint8_t istruzioni) {
    if (!IsMascheraDisponibile(idRes)) {
        QuadroNonDisponibile(idRes, nomeQuadro);
        return false;
    }
    // An empty callback is replaced so that the engine gets one it can call: a quadro without
    // rules still opens, its events answered with 0.
    return CreateMaskForm(idRes, {}, versione, callback ? callback : THandleEventCallBack(&NessunaRegola),
                          relazioni, istruzioni, 0, true, false, QString(), false, 0);
}

// Null while there is no "IVA/26" menu, which is how AggiornaComandoIva26 knows there is nothing
// to update.
TBarItem* ComandoIva26 = nullptr;

const QString TITOLO_IVA26 = QStringLiteral("Modello IVA 26 (liquidazione IVA di gruppo)");

// The front page's "controllante di gruppo IVA" box of the current return.
bool IsControllanteGruppoIva() {
    const QString tabella = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
    if (tabella.isEmpty() || !EsisteUniDB()) return false;
    try {
        // A table name cannot be bound in SQL, so it is joined to the text from the program's
        // definitions; the taxpayer's key is a value and goes as a parameter.
        TQueryGuardia q(EseguiQuery(QStringLiteral("select grupiva_c from ") + tabella +
                                        QStringLiteral(" where key1 = ?"),
                                    {PrgConf.CurrDich.CodFiscEsteso}, false, QString(), false));
        // No front page row for this key counts as a box not ticked.
        if (!q || q->IsEmpty()) return false;
        q->First();
        // Spaces and letter case do not matter: " x " counts as ticked, an empty field does not.
        return q->Fields(0)->AsString().trimmed().compare(QLatin1String("X"), Qt::CaseInsensitive) == 0;
    } catch (...) {
        // A failed query reads as a box not ticked: the menu stays disabled and the exception does
        // not reach the event that asked.
        return false;
    }
}

// A command of model IVA 26, for the controlling entity only.
void SoloControllante(const std::function<void()>& servizio, const QString& funzione) {
    // Asked again when the command runs instead of relying on the menu's state, because
    // EseguiComandoPrg acts on the id alone.
    const QString motivo = MotivoIva26NonDisponibile();
    if (!motivo.isEmpty()) {
        ViewMessaggio({TITOLO_IVA26, motivo}, PrgConf.AppInfo.Titolo, tmAttenzione);
        return;
    }
    EseguiServizio(servizio, funzione);
}

// Heads the key, surname and name columns that vedigrigliacontrollo puts first. Callers append one
// heading per chosen column: with 2 columns that makes 3 + 2 = 5, the count by which the grid
// recognises that "Nome" must go when the program has no name column.
const QStringList INTESTAZIONE_GRIGLIA = {QStringLiteral("Cod.Fiscale"),
                                          QStringLiteral("Cognome/Denominazione"), QStringLiteral("Nome")};

} // namespace

QString MotivoIva26NonDisponibile() {
    // The first test that fails gives the reason, and the one that queries the database comes
    // last. A 16-character code stops at the second test, so only codes of 11 characters cost a
    // query.
    if (PrgConf.CurrDich.CodFiscReale.trimmed().isEmpty())
        return QStringLiteral(
            "Selezionare come dichiarante la società o l'ente controllante del gruppo IVA.");
    if (!IsDichiaranteNonPersona())
        return QStringLiteral("Il modello IVA 26 è della società o dell'ente controllante di un gruppo IVA: "
                              "il dichiarante corrente è una persona fisica.");
    if (!IsControllanteGruppoIva())
        return QStringLiteral("Il modello IVA 26 è della società o dell'ente controllante di un gruppo IVA: "
                              "nel frontespizio del dichiarante corrente non è barrata la casella \"Ente o "
                              "società controllante di gruppo IVA\".");
    return QString();
}

void AggiornaComandoIva26() {
    if (!ComandoIva26) return;
    const QString motivo = MotivoIva26NonDisponibile();
    ComandoIva26->SetEnabled(motivo.isEmpty());
    ComandoIva26->Hint = motivo.isEmpty() ? TITOLO_IVA26 : motivo;
    // The button and the action each hold a tooltip of their own, and either pointer can be null,
    // so each is tested by itself.
    if (ComandoIva26->Bottone) ComandoIva26->Bottone->setToolTip(ComandoIva26->Hint);
    if (ComandoIva26->Azione) ComandoIva26->Azione->setToolTip(ComandoIva26->Hint);
}

// Without this, the next AggiornaComandoIva26, which also runs after a mask closes, would write
// through a pointer to an item that no longer exists.
void DimenticaComandoIva26() {
    ComandoIva26 = nullptr;
}

void CreaMenuPrg() {
    TRibbonTab* home = AddRibbonTab(QStringLiteral("Home"), true);
    // Gruppo asks for the current tab, so Home must be made current before the first group is
    // added.
    SetTabCorrente(home);
    TRibbonGroup* documentazione = Gruppo(QStringLiteral("Documentazione"));
    Bottone(documentazione, QStringLiteral("Novità"), CMD_IVA_NOVITA, imNovita);
    Bottone(documentazione, QStringLiteral("Istruzioni"), CMD_IVA_ISTRUZIONI, imIstruzioni);

    // The calls to the common menus and the groups below them must keep this order: Gruppo adds to
    // whatever tab is current after each call, so a group moved across one of them may end up in
    // another tab.
    CreaMenuStampe();
    TRibbonGroup* modello = Gruppo(QStringLiteral("Modello IVA"));
    Bottone(modello, QStringLiteral("Stampa"), CMD_IVA_STAMPA, imStampa);
    TRibbonGroup* riepiloghi = Gruppo(QStringLiteral("Riepiloghi"));
    Bottone(riepiloghi, QStringLiteral("Riepilogo"), CMD_IVA_RIEPILOGO, imRiepilogo);
    Bottone(riepiloghi, QStringLiteral("Acconti"), CMD_IVA_ACCONTI, imAcconti);
    Bottone(riepiloghi, QStringLiteral("Volume d'affari"), CMD_IVA_VOLUME_AFFARI, imVolumeAffari);
    Bottone(riepiloghi, QStringLiteral("Elenco F24"), CMD_IVA_ELENCO_F24, imAcconti);

    CreaMenuTelematico();
    TRibbonGroup* telematico = Gruppo(QStringLiteral("Telematico"));
    Bottone(telematico, QStringLiteral("Generazione"), CMD_IVA_GENERAZIONE, imGenerazione);

    CreaMenuArchivi();
    TRibbonGroup* verifica = Gruppo(QStringLiteral("Verifica archivi"));
    Bottone(verifica, QStringLiteral("Verifica acconti"), CMD_IVA_VERIFICA_ACCONTI, imVerificaAcconti);
}

// Only the entries inside "IVA/26" carry command ids; the submenu itself has id 0, which
// EseguiComandoPrg does not handle.
void CreaMenuExtraSQ() {
    AddBarButtonAvanzate(nullptr, QStringLiteral("Controllo Entratel"), CMD_IVA_CONTROLLO_ENTRATEL, QString(),
                         imControlloEntratel);
    // Created disabled: the current return decides (AggiornaComandoIva26).
    TBarItem* iva26 =
        AddBarSubItemAvanzate(nullptr, QStringLiteral("IVA/26"), 0, QString(), imIva26, true, false);
    // The model's pages to fill in first, then its print and filing file.
    AddBarButton(iva26, QStringLiteral("Frontespizio"), CMD_IVA26_FRONTESPIZIO, -1);
    AddBarButton(iva26, QStringLiteral("Sezione CA - Controllante"), CMD_IVA26_CA, -1);
    AddBarButton(iva26, QStringLiteral("Sezione CA - Controllate"), CMD_IVA26_CA1, -1);
    AddBarButton(iva26, QStringLiteral("Sezione CB"), CMD_IVA26_CB, -1);
    AddBarButton(iva26, QStringLiteral("Stampa Modello"), CMD_IVA26_STAMPA, imStampaModello, true, false,
                 false);
    AddBarButton(iva26, QStringLiteral("Generazione IVA26 (beta)"), CMD_IVA26_GENERAZIONE, imGenerazione26,
                 true, false, false);
    // Stored before the update, which returns at once on a null pointer. In the other order the
    // menu would stay disabled until a later event refreshed it.
    ComandoIva26 = iva26;
    AggiornaComandoIva26();
}

// HandleEventIva passes the same id to the common menu's dispatcher too, so an id not listed here
// is normal and gets no message.
void EseguiComandoPrg(int idComando) {
    TServiziIva& s = ServiziIva;
    switch (idComando) {
    case CMD_IVA_ISTRUZIONI:
        ApriDocumentoAgenzia(GetFileIstruzioniPdf(ISTRUZIONI_IVA),
                             QStringLiteral("Le istruzioni ufficiali del modello IVA 2025"));
        break;
    case CMD_IVA_NOVITA:
        ApriDocumentoAgenzia(PrgConf.Dirs.PdfManuali + QStringLiteral("zr-IVA-2025.pdf"),
                             QStringLiteral("Le novità del modello IVA 2025"));
        break;
    case CMD_IVA_RIEPILOGO:
        // Columns and added headings are matched by position, x1_1 with "VX1 Debito" and x2 with
        // "VX2 Credito", so both lists must change together.
        vedigrigliacontrollo(ID_RES_VX, {QStringLiteral("x1_1"), QStringLiteral("x2")},
                             INTESTAZIONE_GRIGLIA +
                                 QStringList{QStringLiteral("VX1 Debito"), QStringLiteral("VX2 Credito")});
        break;
    case CMD_IVA_VOLUME_AFFARI:
        vedigrigliacontrollo(ID_RES_INTERCALARE, {QStringLiteral("va002001"), QStringLiteral("ve040001")},
                             INTESTAZIONE_GRIGLIA + QStringList{QStringLiteral("codice attività"),
                                                                QStringLiteral("volume d'affari")});
        break;
    case CMD_IVA_ACCONTI:
        vedigrigliacontrollo(ID_RES_VX, {QStringLiteral("vrt2accont")},
                             INTESTAZIONE_GRIGLIA + QStringList{QStringLiteral("Acconto Versare")});
        break;
    case CMD_IVA_ELENCO_F24:
        ApriElencoF24();
        break;
    case CMD_IVA_STAMPA:
        EseguiServizio(s.StampaModelloIva, QStringLiteral("StampaModelloIva"));
        break;
    case CMD_IVA_GENERAZIONE:
        EseguiServizio(s.createlematicoiva, QStringLiteral("createlematicoiva"));
        break;
    case CMD_IVA_RICALCOLO_INTERCALARE:
        EseguiServizio(s.RicalcoloIntercalare, QStringLiteral("RicalcoloIntercalare"));
        break;
    case CMD_IVA_CONTROLLO_ENTRATEL:
        EseguiServizio(s.verificatramitetelematicoiva, QStringLiteral("verificatramitetelematicoiva"));
        break;
    case CMD_IVA26_GENERAZIONE:
        // This command and the model's print check the controlling entity through
        // SoloControllante; the four mask commands below leave that check to ApriIva26.
        SoloControllante(s.createlematicoiva_26, QStringLiteral("createlematicoiva_26"));
        break;
    case CMD_IVA26_STAMPA:
        SoloControllante(s.StampaModelloIva26, QStringLiteral("StampaModelloIva26"));
        break;
    case CMD_IVA_VERIFICA_ACCONTI:
        EseguiServizio(s.VerificaAcconti, QStringLiteral("VerificaAcconti"));
        break;
    case CMD_IVA26_FRONTESPIZIO:
        ApriIva26(QUADRO_IVA26_FRONTESPIZIO);
        break;
    case CMD_IVA26_CA:
        ApriIva26(QUADRO_IVA26_CA);
        break;
    case CMD_IVA26_CA1:
        ApriIva26(QUADRO_IVA26_CA1);
        break;
    case CMD_IVA26_CB:
        ApriIva26(QUADRO_IVA26_CB);
        break;
    default:
        break;
    }
}

// The callback is read from ServiziIva at each opening, as in the openers below, so it must be set
// there before the mask is opened.
bool ApriFrontespizio() {
    return Apri(ID_RES_FRONTESPIZIO, QStringLiteral("Frontespizio"), QStringLiteral("16.1.12"),
                ServiziIva.CallbackFrontespizio, {}, ISTRUZIONI_IVA);
}

bool ApriIntercalare() {
    return Apri(ID_RES_INTERCALARE, QStringLiteral("Moduli (quadri da VA a VT)"), QStringLiteral("17.01.11"),
                ServiziIva.CallbackIntercalare, {ID_RES_VX, -ID_RES_INTERCALARE}, ISTRUZIONI_IVA);
}

bool ApriVX() {
    return Apri(ID_RES_VX, QStringLiteral("Quadro VX"), QStringLiteral("16.01.12"), ServiziIva.CallbackVX,
                {-ID_RES_VX}, ISTRUZIONI_IVA);
}

bool ApriProspetto() {
    return Apri(ID_RES_PROSPETTO, QStringLiteral("Prospetto IVA 26 PR"), QStringLiteral("17.1.11"),
                ServiziIva.CallbackProspetto, {}, ISTRUZIONI_IVA);
}

bool ApriIva74bis() {
    return Apri(ID_RES_IVA74BIS, QStringLiteral("Modello IVA 74 bis"), QStringLiteral("18.3.27"),
                ServiziIva.CallbackIva74bis, {}, ISTRUZIONI_IVA74BIS);
}

bool ApriVD() {
    return Apri(ID_RES_VD, QStringLiteral("Quadro VD"), QStringLiteral("8.1.29"), ServiziIva.CallbackVD, {},
                ISTRUZIONI_IVA);
}

bool ApriIva26(int codiceQuadro) {
    struct TMascheraIva26 {
        int Codice;
        int IdRes;
        const char* Nome;
    };
    // Ties each quadro code to its resource and title. A new mask of the model needs a row here
    // and its code among the cases of ApriQuadroIva.
    static constexpr TMascheraIva26 maschere[] = {
        {QUADRO_IVA26_FRONTESPIZIO, ID_RES_IVA26_FRONTESPIZIO, "Modello IVA 26 - Frontespizio"},
        {QUADRO_IVA26_CA, ID_RES_IVA26_CA, "Modello IVA 26 - Sezione CA, controllante"},
        {QUADRO_IVA26_CA1, ID_RES_IVA26_CA1, "Modello IVA 26 - Sezione CA, controllate"},
        {QUADRO_IVA26_CB, ID_RES_IVA26_CB, "Modello IVA 26 - Sezione CB"},
    };
    for (const TMascheraIva26& m : maschere) {
        if (m.Codice != codiceQuadro) continue;
        // Asked only once the code is found, so an unknown code returns false with neither a query
        // nor a message.
        const QString motivo = MotivoIva26NonDisponibile();
        if (!motivo.isEmpty()) {
            ViewMessaggio({TITOLO_IVA26, motivo}, PrgConf.AppInfo.Titolo, tmAttenzione);
            return false;
        }
        return Apri(m.IdRes, QString::fromUtf8(m.Nome), QStringLiteral("1.0.0"), HandleEventIva26, {},
                    ISTRUZIONI_IVA);
    }
    return false;
}

void ApriQuadroIva(int codiceQuadro) {
    switch (codiceQuadro) {
    case QUADRO_FRONTESPIZIO:
        ApriFrontespizio();
        break;
    case QUADRO_INTERCALARE:
        ApriIntercalare();
        break;
    case QUADRO_VX:
        ApriVX();
        break;
    case QUADRO_PROSPETTO:
    case QUADRO_VD:
        // Both quadri are for companies and bodies: with a 16-character code the user gets the
        // incompatibility message and no mask opens.
        if (!IsDichiaranteNonPersona())
            Avviso(MSG_QUADRO_INCOMPATIBILE, tmAttenzione);
        else if (codiceQuadro == QUADRO_PROSPETTO)
            ApriProspetto();
        else
            ApriVD();
        break;
    case QUADRO_IVA74BIS:
        ApriIva74bis();
        break;
    case QUADRO_IVA26_FRONTESPIZIO:
    case QUADRO_IVA26_CA:
    case QUADRO_IVA26_CA1:
    case QUADRO_IVA26_CB:
        ApriIva26(codiceQuadro);
        break;
    // These codes have no opener, only an answer that depends on the taxpayer: an 11-character
    // code is told that the quadro comes with the next update, any other that it is incompatible.
    // A code that gains a mask must leave this group.
    case 214:
    case 215:
    case 216:
    case 217:
        if (IsDichiaranteNonPersona())
            Avviso(MSG_QUADRO_PROSSIMO_AGGIORNAMENTO, tmInformazione);
        else
            Avviso(MSG_QUADRO_INCOMPATIBILE, tmAttenzione);
        break;
    default:
        break;
    }
}
