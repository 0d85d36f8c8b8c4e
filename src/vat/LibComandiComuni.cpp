/*
 * Builds the shared ribbon tabs and carries out the commands behind their buttons. Each button
 * holds only a numeric id; when that id reaches the dispatcher at the end, it calls a routine
 * directly or goes through a slot of ServiziIva, where an empty slot becomes a message to the
 * user. The tab builders share one piece of state, the current tab, which they set on opening a
 * tab and which the transmission group reads to know where to go. The configuration in PrgConf is
 * read while the ribbon is built, so it has to be filled in beforehand.
 */
#include "vat/LibComandiComuni.h"

#include "filing/CreaTelematicoFornitura.h"
#include "filing/LibAvvioControlliTelematici.h"
#include "filing/LibDesktopTelematico.h"
#include "filing/LibIntermediari.h"
#include "filing/stampa/LibComandiTelematico.h"
#include "filing/stampa/LibDisplayTelematico.h"
#include "filing/stampa/LibLetteraImpegno.h"
#include "framework/LibFileIntero.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibMenus.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibTabelleGenerali.h"
#include "vat/IvaServizi.h"

#include <QPointer>

namespace {

// A QPointer does not own the tab and turns null by itself when the tab is destroyed, so a rebuilt
// or closed ribbon leaves no dangling pointer here.
QPointer<TRibbonTab> TabCorrente;

// Images of the shared list; which picture goes where is ours to choose.
enum TImmagine {
    // The names that follow count up from 20 without gaps, ending with imStampePersonalizzate at
    // 41. They are positions in the image list, so a name inserted in the middle shifts the
    // picture of each one after it; add new ones at the end.
    imCartella = 20,
    imFileControllati,
    imFileNonControllati,
    imAttiva,
    imInformazioni,
    imRegistro,
    imLettera,
    imFirma,
    imRicevute,
    imFileTelematici,
    imStampaFile,
    imCorrivo,
    imPrelevaRicevute,
    imAnagrafica,
    imElimina,
    imRinomina,
    imEsporta,
    imImporta,
    imFileEsterno,
    imManutenzione,
    imControlloElementi,
    imStampePersonalizzate,
};

// The built-in software house's name begins with "S"; the other letter that
// shows the receipts group is "V".
bool IsSoftwareHouseRicevute() {
    // The comparison is case-sensitive and looks at the first character only. An empty company
    // name matches neither letter, so the receipts group is left out.
    const QString nome = PrgConf.Copyright.CompanyName;
    return nome.startsWith(u'S') || nome.startsWith(u'V');
}

// Creates the tab and makes it current in one step. CreaMenuCorrivoSuite and the program's own
// groups find their tab through GetTabCorrente, so a tab added without this helper would leave
// them on the previous one.
TRibbonTab* ApriTab(const QString& caption) {
    TRibbonTab* tab = AddRibbonTab(caption, true);
    SetTabCorrente(tab);
    return tab;
}

// Keeps the flags and alignment of the large buttons in one place; a caller varies only caption,
// command, picture and the optional hint.
TBarItem* Grande(TRibbonGroup* g, const QString& caption, int id, int immagine,
                 const QString& hint = QString()) {
    return AddBarButton(g, caption, id, immagine, true, false, true, glTop, hint);
}

// The parent may be a ribbon group or a submenu item: CreaMenuTelematico uses it both ways. A
// picture index of -1 is passed for entries that have no image in TImmagine.
TBarItem* Piccolo(TParentBar parent, const QString& caption, int id, int immagine) {
    return AddBarButton(parent, caption, id, immagine, true, true);
}

// A folder of the program through the shell, as the user opens it.
void ApriCartella(const QString& cartella) {
    // What a killed run left half-written is never offered as a file.
    PulisciFileParziali(cartella);
    RunShellExecute(cartella, true, QStringLiteral("open"), QString(), QString(), SW_SHOWNORMAL);
}

} // namespace

// Gives nullptr again once the tab has been destroyed, so callers should ask each time and not
// keep the pointer.
TRibbonTab* GetTabCorrente() {
    return TabCorrente.data();
}

// Only remembers the tab, without taking ownership; passing nullptr clears the choice.
void SetTabCorrente(TRibbonTab* tab) {
    TabCorrente = tab;
}

// "Stampe" is still the current tab on return, so groups added next through GetTabCorrente join
// this one.
void CreaMenuStampe() {
    TRibbonTab* tab = ApriTab(QStringLiteral("Stampe"));
    TRibbonGroup* documenti = AddRibbonGroup(tab, QStringLiteral("Documenti"), true);
    Grande(documenti, QStringLiteral("Apri cartella"), CMD_APRI_CARTELLA_DOCUMENTI, imCartella);
}

// The groups are added in the order of the calls below, the transmission group included, so moving
// a call changes the order in which they are created.
void CreaMenuTelematico() {
    TRibbonTab* tab = ApriTab(QStringLiteral("Telematico"));
    TRibbonGroup* file = AddRibbonGroup(tab, QStringLiteral("File telematici"), true);
    Piccolo(file, QStringLiteral("FILE controllati"), CMD_TELEMATICI_CONTROLLATI, imFileControllati);
    Piccolo(file, QStringLiteral("file NON controllati"), CMD_TELEMATICI_NON_CONTROLLATI,
            imFileNonControllati);

    TRibbonGroup* intermediario = AddRibbonGroup(tab, QStringLiteral("Intermediario"), true);
    Grande(intermediario, QStringLiteral("Attiva"), CMD_INTERMEDIARIO_ATTIVO, imAttiva,
           QStringLiteral("Attiva l'intermediario"));
    Grande(intermediario, QStringLiteral("Informazioni"), CMD_INTERMEDIARI, imInformazioni,
           QStringLiteral("Inserire i dati dell'intermediario"));
    Grande(intermediario, QStringLiteral("Registro"), CMD_REGISTRO_TELEMATICO, imRegistro);

    TRibbonGroup* altre = AddRibbonGroup(tab, QStringLiteral("Altre funzionalità"), true);
    Grande(altre, QStringLiteral("Lettera Impegno"), CMD_LETTERA_IMPEGNO, imLettera);
    Grande(altre, QStringLiteral("Firma dichiarazione"), CMD_FIRMA_DICHIARAZIONE, imFirma);

    // Both conditions guard the whole group, while ResRicevute guards just the first button. With
    // a company name starting with "S", a SiglaTel that is not empty and ResRicevute 0, the group
    // is made with the "File telematici" submenu alone.
    if (IsSoftwareHouseRicevute() && !PrgConf.AppInfo.SiglaTel.isEmpty()) {
        TRibbonGroup* ricevute = AddRibbonGroup(tab, QStringLiteral("Ricevute e file telematici"), true);
        if (PrgConf.AppInfo.ResRicevute != 0)
            Grande(ricevute, QStringLiteral("Acquisisci ricevute"), CMD_ACQUISISCI_RICEVUTE, imRicevute);
        // The id 0 matches no case in EseguiComandoMenuComune: the submenu is a container, and the
        // commands belong to the two entries inside it.
        TBarItem* menu = AddBarSubItem(ricevute, QStringLiteral("File telematici"), 0, imFileTelematici);
        Piccolo(menu, QStringLiteral("Visualizzatore"), CMD_VISUALIZZATORE_TELEMATICO, -1);
        Piccolo(menu, QStringLiteral("Stampa file"), CMD_STAMPA_FILE_TELEMATICO, imStampaFile);
    }

    // Takes no tab argument: it relies on ApriTab above having made "Telematico" the current one.
    // It may add nothing, and the next group goes on through the local tab either way.
    CreaMenuCorrivoSuite();
    TRibbonGroup* telematici = AddRibbonGroup(tab, QStringLiteral("Telematici"), true);
    Piccolo(telematici, QStringLiteral("Aggiorna Controlli"), CMD_AGGIORNA_CONTROLLI, -1);
    Piccolo(telematici, QStringLiteral("Desktop telematico"), CMD_DESKTOP_TELEMATICO, -1);
}

// Needs a current tab, so it must run after a tab builder or SetTabCorrente.
void CreaMenuCorrivoSuite() {
    // Not installed: no group at all. Installed in an edition of its own that
    // does not talk to the program: the group exists but stays hidden.
    const QString cartella = ServiziIva.GetPathCorrivoSuite ? ServiziIva.GetPathCorrivoSuite() : QString();
    // An empty slot and an empty folder count alike as not installed, and the version is not asked
    // for in either case.
    if (cartella.isEmpty()) return;
    const QString versione =
        ServiziIva.GetVersioneCorrivoSuite ? ServiziIva.GetVersioneCorrivoSuite() : QString();
    // The whole edition text must match, letter case included: "STUDIO|CS-STD" shows the group,
    // "STUDIO" alone hides it. An empty slot gives an empty text, so the group is hidden then too.
    const bool visibile = versione == EDIZIONE_CORRIVO_STUDIO || versione == EDIZIONE_CORRIVO_PROFESSIONAL;
    TRibbonGroup* corrivo = AddRibbonGroup(GetTabCorrente(), QStringLiteral("Corrivo Suite"), visibile);
    // The buttons are added even when the group is hidden, so the group is complete whichever
    // edition is found.
    Piccolo(corrivo, QStringLiteral("Avvia Corrivo Suite"), CMD_AVVIA_CORRIVO, imCorrivo);
    Piccolo(corrivo, QStringLiteral("Preleva Ricevute"), CMD_PRELEVA_RICEVUTE, imPrelevaRicevute);
}

// Leaves "Archivi" as the current tab. Deletions of registry entries and of returns sit in
// separate groups with different command ids, though they share the same picture.
void CreaMenuArchivi() {
    TRibbonTab* tab = ApriTab(QStringLiteral("Archivi"));
    TRibbonGroup* au = AddRibbonGroup(tab, QStringLiteral("Anagrafica unica"), true);
    Grande(au, QStringLiteral("Inserimento Modifica"), CMD_ANAGRAFICA_UNICA, imAnagrafica);
    Grande(au, QStringLiteral("Elimina"), CMD_ELIMINA_ANAGRAFICHE, imElimina);

    // The caption comes from the taxpayer selector's settings, which must be set before the ribbon
    // is built or the group gets whatever text is there at that moment.
    TRibbonGroup* dichiarante = AddRibbonGroup(tab, PrgConf.SelDich.LabelCaption, true);
    Grande(dichiarante, QStringLiteral("Rinomina"), CMD_RINOMINA_DICHIARANTE, imRinomina);
    Grande(dichiarante, QStringLiteral("Elimina "), CMD_ELIMINA_DICHIARAZIONI, imElimina);

    TRibbonGroup* operazioni = AddRibbonGroup(tab, QStringLiteral("Operazioni su archivi"), true);
    Piccolo(operazioni, QStringLiteral("Esportazione "), CMD_ESPORTA_DICHIARAZIONI, imEsporta);
    Piccolo(operazioni, QStringLiteral("Importazione "), CMD_IMPORTA_DICHIARAZIONI, imImporta);
    // This tests Azienda, not the CompanyName used for the receipts group. An empty Azienda does
    // not start with "G", so the button is added. It calls AddBarButton directly because its flags
    // differ from those of Grande and Piccolo.
    if (!PrgConf.Copyright.Azienda.startsWith(u'G'))
        AddBarButton(operazioni, QStringLiteral("Importazione da file esterno "), CMD_IMPORTA_FILE_ESTERNO,
                     imFileEsterno, true, false, false);

    TRibbonGroup* manutenzione = AddRibbonGroup(tab, QStringLiteral("Manutenzione"), true);
    // Another container with id 0; the command is on the entry beneath it.
    TBarItem* archivi = AddBarSubItem(manutenzione, QStringLiteral("Archivi"), 0, imManutenzione);
    Piccolo(archivi, QStringLiteral("Controllo elementi"), CMD_CONTROLLO_ELEMENTI, imControlloElementi);

    TRibbonGroup* personalizzate = AddRibbonGroup(tab, QStringLiteral("Stampe personalizzate"), true);
    Grande(personalizzate, QStringLiteral("Generazione"), CMD_STAMPE_PERSONALIZZATE, imStampePersonalizzate);
}

// Commands whose routine sits in a slot go through EseguiServizio or make the same test by hand;
// the others call their routine directly and cannot be replaced by a fake in ServiziIva. Nothing
// is returned, so the caller does not learn whether the id was known or the command succeeded.
void EseguiComandoMenuComune(int idComando) {
    // A reference and not a copy, so a slot filled or replaced after start-up is seen at the next
    // command.
    TServiziIva& s = ServiziIva;
    switch (idComando) {
    case CMD_ADDIZIONALI_2013:
    case CMD_ADDIZIONALI_2014: {
        // The two ids share the steps and differ only in the table: 9009 opens the 2013 one, 9350
        // the 2014 one.
        const QString tabella = idComando == CMD_ADDIZIONALI_2013
                                    ? QStringLiteral("tbgen_2014_addizionali2013")
                                    : QStringLiteral("tbgen_2014_addizionali2014");
        // Checked before the slot, so an unavailable table ends the command without reaching the
        // grid or the message about the function.
        if (!TabellaGeneraleDisponibile(tabella, true)) break;
        // Tested by hand because EseguiServizio accepts only slots without parameters.
        if (s.ViewEditDBGridForm)
            s.ViewEditDBGridForm(tabella, QStringLiteral("Codice"));
        else
            FunzioneNonDisponibile(QStringLiteral("ViewEditDBGridForm"));
        break;
    }
    case CMD_ANAGRAFICHE_PER_COGNOME:
    case CMD_ANAGRAFICHE_PER_CODICE:
        // One slot serves both listings and the argument tells them apart: 9100 passes 1, 9102
        // passes 3.
        if (s.ElencoAnagraficheInserite)
            s.ElencoAnagraficheInserite(idComando == CMD_ANAGRAFICHE_PER_COGNOME ? 1 : 3);
        else
            FunzioneNonDisponibile(QStringLiteral("ElencoAnagraficheInserite"));
        break;
    case CMD_CONTROLLO_ELEMENTI:
        EseguiServizio(s.ControlloElementi, QStringLiteral("ControlloElementi"));
        break;
    case CMD_RINOMINA_DICHIARANTE:
        EseguiServizio(s.RenameDichForm, QStringLiteral("RenameDichForm"));
        break;
    case CMD_CAMBIA_DATABASE:
        EseguiServizio(s.CambiaDatabase, QStringLiteral("CambiaDatabase"));
        break;
    case CMD_ANAGRAFICA_UNICA:
        EseguiServizio(s.ApriAnagraficaUnica, QStringLiteral("ApriAnagraficaUnica"));
        break;
    case CMD_ANAGRAFICA_ALTRI_DATI:
        EseguiServizio(s.ApriAnagraficaUnicaAltro, QStringLiteral("ApriAnagraficaUnicaAltro"));
        break;
    case CMD_SCHEDA_SOCIETA:
        EseguiServizio(s.SchedaSocieta, QStringLiteral("Scheda dati società"));
        break;
    case CMD_ELIMINA_DICHIARAZIONI:
        EseguiServizio(s.CreateDeleteDichForm, QStringLiteral("CreateDeleteDichForm"));
        break;
    case CMD_ELIMINA_ANAGRAFICHE:
        EseguiServizio(s.CreateDeleteAnagUnicaForm, QStringLiteral("CreateDeleteAnagUnicaForm"));
        break;
    case CMD_RICOSTRUISCI_STATI:
        // Called directly and without an id, unlike the slot RicostuisciStatusCompletoByIdFile,
        // which works on one table.
        RicostuisciStatusCompleto();
        break;
    case CMD_ESPORTA_DICHIARAZIONI:
        EseguiServizio(s.OpenEsportaDichForm, QStringLiteral("OpenEsportaDichForm"));
        break;
    case CMD_IMPORTA_DICHIARAZIONI:
        EseguiServizio(s.CreateImportDichForm, QStringLiteral("CreateImportDichForm"));
        break;
    case CMD_NOTE_RETE:
        // The file name is appended as it is, so Dirs.Help must already end with a separator; the
        // same holds for the two documents below.
        ApriFile(PrgConf.Dirs.Help + QStringLiteral("Note sul funzionamento in rete.pdf"));
        break;
    case CMD_SUPPORTO_CLIENTI:
        ApriFile(PrgConf.Dirs.Help + QStringLiteral("Supporto Clienti.pdf"));
        break;
    case CMD_NOTE_SISTEMA_OPERATIVO:
        ApriFile(PrgConf.Dirs.Help + QStringLiteral("Note sul Sistema Operativo.pdf"));
        break;
    case CMD_IMPORTA_FILE_ESTERNO:
        EseguiServizio(s.OpenFormAscii, QStringLiteral("OpenFormAscii"));
        break;
    case CMD_INTERMEDIARI:
        ApriArchivioIntermediari();
        break;
    case CMD_INTERMEDIARIO_ATTIVO:
        ScegliIntermediarioAttivo();
        break;
    case CMD_REGISTRO_TELEMATICO:
        EseguiServizio(s.RegistroTelematico, QStringLiteral("RegistroTelematico"));
        break;
    case CMD_VISUALIZZATORE_TELEMATICO:
        ApriDisplayTelematico();
        break;
    case CMD_TELEMATICI_CONTROLLATI:
        // ApriCartella clears half-written files before showing the folder, so this command can
        // change what is on the disk.
        ApriCartella(PrgConf.Dirs.Telematici);
        break;
    case CMD_TELEMATICI_NON_CONTROLLATI:
        ApriCartella(PrgConf.Dirs.TelematiciTemp);
        break;
    case CMD_FIRMA_DICHIARAZIONE:
        FirmaAutomatica();
        break;
    case CMD_LETTERA_IMPEGNO:
        StampaLettereImpegno();
        break;
    case CMD_STAMPA_FILE_TELEMATICO:
        StampaFileTelematico();
        break;
    // No builder here adds a button for this id, nor for CMD_CONNETTI_CORRIVO or
    // CMD_UNISCI_TELEMATICI; they work for whoever sends the id.
    case CMD_STATO_INVII:
        EseguiServizio(s.ApriStatoInvii, QStringLiteral("ApriStatoInvii"));
        break;
    case CMD_ACQUISISCI_RICEVUTE:
        EseguiServizio(s.ElaboraRicevuteEntratel, QStringLiteral("ElaboraRicevuteEntratel"));
        break;
    case CMD_PRELEVA_RICEVUTE:
        EseguiServizio(s.PrelevaRicevute, QStringLiteral("PrelevaRicevute"));
        break;
    case CMD_CONNETTI_CORRIVO:
        EseguiServizio(s.ConnettiCorrivoSuite, QStringLiteral("ConnettiCorrivoSuite"));
        break;
    case CMD_AVVIA_CORRIVO:
        EseguiServizio(s.AvviaCorrivoSuite, QStringLiteral("AvviaCorrivoSuite"));
        break;
    case CMD_AGGIORNA_CONTROLLI:
        OpenAggiornamentoControlliTelematiciForm();
        break;
    case CMD_DESKTOP_TELEMATICO:
        AvviaDesktopTelematico();
        break;
    case CMD_UNISCI_TELEMATICI:
        UnisciFileTelematici();
        break;
    case CMD_STAMPE_PERSONALIZZATE:
        EseguiServizio(s.OpenStampePersForm, QStringLiteral("OpenStampePersForm"));
        break;
    case CMD_APRI_CARTELLA_DOCUMENTI:
        ApriCartella(PrgConf.Dirs.Documenti);
        break;
    // Unknown ids are ignored silently, so a caller may pass on an id without checking first that
    // it is a common one.
    default:
        break;
    }
}
