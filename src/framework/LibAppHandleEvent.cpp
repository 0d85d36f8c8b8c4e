/*
 * Runs the framework's own menu commands and builds the ribbon items that raise them. An event
 * enters through AppHandleEvent, which first runs a matching framework command and then hands the
 * same event to the program's handler. Skin choices, video links and fixed commands are told apart
 * by id alone, so the ids given while building the menus must fall in the ranges tested on
 * dispatch. Optional work goes through the hooks of AgganciApplicazione, and an empty hook is
 * skipped or replaced by a simpler step here. The current skin lives in PrgConf, where both the
 * marking and the saving of the choice find it.
 */
#include "framework/LibAppHandleEvent.h"

#include "framework/LibAgganciApplicazione.h"
#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibRibbon.h"
#include "framework/LibSistema.h"

#include <QUrl>

namespace {

// Id is both the command raised by the item and the source of its skin number, through
// GetSkinDaComando. The order of the table is free: 50329 and 50330 stand last although 50331 to
// 50333 precede them.
struct TVoceTema {
    int Id;
    const char* Caption;
};

// The "Tema" sub-menu in menu order.
constexpr TVoceTema VociTema[] = {
    {50301, "Blu"},
    {50302, "Nero"},
    {50303, "Argento"},
    {50304, "Caramel"},
    {50305, "Imaginary"},
    {50306, "Lilian"},
    {50307, "Money Twins"},
    {50308, "Classico nero"},
    {50309, "Classico blu"},
    {50310, "Classico argento"},
    {50311, "Classico verde"},
    {50312, "Classico rosa"},
    {50313, "Coffee"},
    {50314, "Glass Oceans"},
    {50315, "Liquid Sky"},
    {50316, "London Liquid Sky"},
    {50317, "Chiaro"},
    {50318, "Stardust"},
    {50326, "Moderno nero"},
    {50327, "Moderno blu"},
    {50328, "Moderno argento"},
    {50331, "Piatto grigio scuro"},
    {50332, "Piatto grigio chiaro"},
    {50333, "Piatto bianco"},
    {50329, "Essenziale"},
    {50330, "Blu notte"},
};

// Null until a main window is registered; callers take that as nothing to do.
TRibbon* RibbonPrincipale() {
    TInterfacciaMainForm* main = GetMainForm();
    return main ? main->Ribbon() : nullptr;
}

// Marks the current skin's item in the "Tema" sub-menu of a ribbon.
void SegnaTemaCorrente(TRibbon* ribbon) {
    if (!ribbon) return;
    const int corrente = PrgConf.Impostazioni.Utente.CurrentSkin;
    // Every item is set, not just the chosen one, so the mark of the previous skin is cleared in
    // the same pass. With CurrentSkin 25 only 50326 matches, since 50326 - 50301 = 25.
    for (const TVoceTema& v : VociTema)
        if (TBarItem* item = ribbon->GetBarItemById(v.Id))
            item->SetSelezionato(GetSkinDaComando(v.Id) == corrente);
}

void ApriFileConShell(const QString& nomeFile) {
    ApriFile(nomeFile);
}

void ComandoFramework(int32_t id, int32_t tag) {
    TAgganciApplicazione& h = AgganciApplicazione;
    const int skin = GetSkinDaComando(id);
    if (skin >= 0) {
        // A registered hook takes over the whole choice; SetTemaCorrente, with its storing and
        // marking, then does not run from here.
        if (h.SetSkinGlb)
            h.SetSkinGlb(skin);
        else
            SetTemaCorrente(skin);
        return;
    }
    // The range starts at 50400, the id of the "Video" sub-menu itself, one below the first video.
    if (id >= 50400 && id <= CMD_ULTIMO_LINK) {
        ApriLinkBarItem(id);
        return;
    }
    switch (id) {
    case CMD_IMPOSTAZIONI:
        if (h.OpenConfigForm) h.OpenConfigForm(tag);
        break;
    case CMD_RICERCA_AGGIORNAMENTI:
        if (h.CheckUpgrade) h.CheckUpgrade(1);
        break;
    case CMD_APRI_CARTELLA_AGGIORNAMENTI:
        ApriFileConShell(PrgConf.Dirs.Aggiornamenti);
        break;
    case CMD_RESPONSABILITA:
        if (h.CreaResponsabilitaForm) h.CreaResponsabilitaForm(0);
        break;
    case CMD_SUGGERIMENTI:
        if (h.OpenSuggForm) h.OpenSuggForm();
        break;
    case CMD_PDF_INTEGRAZIONE:
        ApriFileConShell(PrgConf.Dirs.PdfManuali + QStringLiteral("EntratelIntegrazioneMiravela.pdf"));
        break;
    case CMD_PDF_BROCHURE:
        ApriFileConShell(PrgConf.Dirs.PdfManuali + QStringLiteral("EntratelBrochureMiravela.pdf"));
        break;
    case CMD_PDF_BROCHURE_SOSTITUTIVA:
        ApriFileConShell(PrgConf.Dirs.PdfManuali + QStringLiteral("EntratelBrochureSostitutiva.pdf"));
        break;
    case CMD_RICHIESTA_INFORMAZIONI:
        if (h.MakeEmail) {
            const TPrgConfCopyright& c = PrgConf.Copyright;
            // The empty string becomes a blank line between the subject line and the sender's data
            // once the lines are joined.
            const QStringList corpo{
                QStringLiteral("Oggetto: Richiesta informazioni Arzenta / Conservazione Sostitutiva"),
                QString(),
                QStringLiteral("Programma: ") + PrgConf.AppInfo.Titolo + QStringLiteral(" (") +
                    PrgConf.AppInfo.Build + QStringLiteral(")"),
                QStringLiteral("Utente: ") + PrgConf.AppInfo.UserName,
                QStringLiteral("Computer: ") + PrgConf.AppInfo.NomeComputer,
                QStringLiteral("Rivenditore: ") + c.Azienda,
            };
            h.MakeEmail(PrgConf.Support.EMailMarketing,
                        QStringLiteral("Richiesta informazioni ARZENTA - 2025"),
                        corpo.join(QStringLiteral("\r\n")));
        }
        break;
    default:
        break;
    }
}

} // namespace

// One subtraction serves both id ranges, so the gap 50319 to 50325 leaves the numbers 18 to 24
// without a command.
int GetSkinDaComando(int id) {
    if ((id >= 50301 && id <= 50318) || (id >= 50326 && id <= 50333)) return id - 50301;
    return -1;
}

int32_t AppHandleEvent(uint32_t Msg, int32_t WParam, int32_t LParam, THandleEventParams& Params) {
    try {
        // For a menu event WParam carries the command id and LParam the item's tag. If the command
        // throws, the program's handler does not see this event.
        if (Msg == MSG_ON_MENU) ComandoFramework(WParam, LParam);
        return HandleEventGlobale ? HandleEventGlobale(Msg, WParam, LParam, Params) : 0;
    } catch (...) {
        // The exception stops here and becomes 0, which a caller testing for -1, such as the run
        // before MSG_BEFORE_RUN_PRG, reads as leave to continue.
        SegnalaEccezioneRighe(QStringLiteral("AppHandleEvent"),
                              QStringList{QStringLiteral("Msg: ") + QString::number(Msg),
                                          QStringLiteral("WParam: ") + QString::number(WParam),
                                          QStringLiteral("LParam: ") + QString::number(LParam)});
        return 0;
    }
}

int32_t InviaEventoApp(uint32_t Msg, int32_t WParam, int32_t LParam) {
    // The record is local, so whatever a handler writes into it is lost to the caller; only the
    // return value comes back.
    THandleEventParams params{};
    return AppHandleEvent(Msg, WParam, LParam, params);
}

void ApriLinkBarItem(int id) {
    TRibbon* ribbon = RibbonPrincipale();
    if (!ribbon) return;
    const TBarItem* item = ribbon->GetBarItemById(id);
    // An item without a stored link is ignored silently.
    if (!item || item->Descrizione.isEmpty()) return;
    ApriIndirizzo(item->Descrizione);
}

void CreaMenuStrumenti() {
    CreaMenuStrumentiSu(RibbonPrincipale());
}

void CreaMenuStrumentiSu(TRibbon* ribbon) {
    if (!ribbon) return;
    TRibbonTab* tab = ribbon->AddRibbonTab(QStringLiteral("Strumenti"));
    TRibbonGroup* impostazioni = ribbon->AddRibbonGroup(tab, QStringLiteral("Impostazioni"));
    ribbon->AddBarButton(impostazioni, QStringLiteral("Modifica"), CMD_IMPOSTAZIONI, true);
    // The group needs updates enabled and an address to look at; otherwise both of its buttons are
    // left out.
    if (!PrgConf.UpgradeInfo.Disabled && !PrgConf.UpgradeInfo.UrlFileIni.isEmpty()) {
        TRibbonGroup* agg = ribbon->AddRibbonGroup(tab, QStringLiteral("Aggiornamenti"));
        ribbon->AddBarButton(agg, QStringLiteral("Ricerca"), CMD_RICERCA_AGGIORNAMENTI);
        ribbon->AddBarButton(agg, QStringLiteral("Apri cartella"), CMD_APRI_CARTELLA_AGGIORNAMENTI);
    }
    TRibbonGroup* aspetto = ribbon->AddRibbonGroup(tab, QStringLiteral("Aspetto"));
    TBarItem* tema = ribbon->AddBarSubItem(aspetto, QStringLiteral("Tema"), CMD_TEMA);
    for (const TVoceTema& v : VociTema)
        ribbon->AddBarSubButton(tema, QString::fromUtf8(v.Caption), v.Id, true);
    // Marking comes last because it looks the items up by id, so they must already be on the
    // ribbon.
    if (AgganciApplicazione.AggiornaMenuSkin)
        AgganciApplicazione.AggiornaMenuSkin();
    else
        SegnaTemaCorrente(ribbon);
}

void SetTemaCorrente(int skin) {
    // The number is stored first: SegnaTemaCorrente reads it back from PrgConf to decide which
    // item to mark.
    PrgConf.Impostazioni.Utente.CurrentSkin = skin;
    if (AgganciApplicazione.SalvaImpostazioni) AgganciApplicazione.SalvaImpostazioni();
    SegnaTemaCorrente(RibbonPrincipale());
}

QString GetIndirizzoListaVideo() {
    // The family's web server is the host of the tables' update settings.
    const QUrl server(PrgConf.UpgradeInfo.UrlFileTab);
    if (!server.isValid() || server.host().isEmpty()) return QString();
    // Only scheme, host and port are taken over; the path of the tables' address is dropped. With
    // no explicit port, port() gives -1 and setPort(-1) leaves it out again. Sigla "ABC" and year
    // "2025" give the path /dwl/video/ABC_video_2025.txt.
    QUrl lista;
    lista.setScheme(server.scheme());
    lista.setHost(server.host());
    lista.setPort(server.port());
    lista.setPath(QStringLiteral("/dwl/video/") + PrgConf.AppInfo.Sigla + QStringLiteral("_video_") +
                  AnnoDichiarazione + QStringLiteral(".txt"));
    return lista.toString();
}

void AddMenuVideo() {
    const QString indirizzo = GetIndirizzoListaVideo();
    if (!indirizzo.isEmpty()) AddMenuVideoDa(RibbonPrincipale(), indirizzo);
}

void AddMenuVideoDa(TRibbon* ribbon, const QString& indirizzoLista) {
    try {
        // All checks, from the connection to the "Home" tab, come before the first ribbon change,
        // so a failed one leaves no empty group behind.
        if (!ribbon || !IsInternetRaggiungibile(indirizzoLista)) return;
        const QString testo = LeggiTestoHttp(indirizzoLista);
        if (testo.isEmpty()) return;
        TMemIniFile ini;
        ini.SetTesto(testo);
        const QStringList sezioni = ini.ReadSections();
        if (sezioni.isEmpty()) return;
        TRibbonTab* home = ribbon->GetRibbonTab(QStringLiteral("Home"));
        if (!home) return;
        TRibbonGroup* gruppo = ribbon->AddRibbonGroup(home, QStringLiteral("Formazione"));
        TBarItem* video = ribbon->AddBarSubItem(gruppo, QStringLiteral("Video"), 50400);
        int n = 0;
        // Each section of the list is one video, and ids follow the order of the sections: the
        // third gets 50401 + 2 = 50403.
        for (const QString& s : sezioni) {
            TBarItem* item = ribbon->AddBarSubButton(
                video, ini.ReadString(s, QStringLiteral("caption"), QString()), CMD_PRIMO_VIDEO + n, false,
                ini.ReadString(s, QStringLiteral("descrizione"), QString()));
            // ApriLinkBarItem looks for the link in this field when the item's id comes back as a
            // command.
            if (item) item->Descrizione = ini.ReadString(s, QStringLiteral("link"), QString());
            ++n;
        }
    } catch (...) {
        // Caught here so that trouble with the list does not end the run, which adds this menu
        // before showing the main window.
        SegnalaEccezione(QStringLiteral("AddMenuVideo"));
    }
}
