/*
 * Gathers the routines that the VAT program calls in other layers into one global table of
 * std::function slots, and gives callers a uniform answer when a slot is empty. The table is built
 * once at program start and can be rebuilt whole, which drops whatever was put into it in between.
 * Callers read a slot through the global; those without arguments can go through the runner at the
 * end, which either calls the routine or shows the message. Building the table only stores
 * callables, so none of the routines runs at that point.
 */
#include "vat/IvaServizi.h"

#include "admin/LibDatabaseDati.h"
#include "admin/LibEditDbGridForm.h"
#include "admin/LibImportDich.h"
#include "archivio/LibArchivioForm.h"
#include "archivio/LibCodiciForm.h"
#include "filing/LibCorrivoSuite.h"
#include "filing/LibRegTelForm.h"
#include "filing/LibRicevute.h"
#include "filing/LibStatoInvii.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "imports/KRipresaAscii.h"
#include "imports/KRipresaTelematico.h"
#include "mainwindow/LibFormInfoSocieta.h"
#include "mainwindow/LibMaskAnagrafica.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "vat/ComandiProtocollo.h"
#include "vat/frontespizio/Frontespizio.h"
#include "vat/intercalare/Intercalare.h"
#include "vat/iva26/Iva26.h"
#include "vat/iva74bis/Iva74bis.h"
#include "vat/ripresa/Ripresa.h"
#include "vat/stampa/StampaModelloIva.h"
#include "vat/telematico/TelematicoIva.h"
#include "vat/vx/Prospetto.h"
#include "vat/vx/QuadroVD.h"
#include "vat/vx/QuadroVX.h"
#include "vat/vx/VerificaAcconti.h"

namespace {

// The slots this build can fill already: the compile-state rebuild and
// conversion of the carry-over live in the registry services, the registry
// masks in the main window's layer.
TServiziIva ServiziPredefiniti() {
    // A new TServiziIva has all its slots empty, and an empty std::function tests as false. A slot
    // that gets no assignment below therefore stays empty, and its callers take their "not
    // available" or skip path.
    TServiziIva s;
    // The slot receives a code, but this routine is called without it, so the argument is left
    // unnamed.
    s.ModificaAnagraficaUnica = [](const QString&) { ModificaAnagraficaUnica(); };
    s.ApriAnagraficaUnica = [] { ApriAnagraficaUnica(); };
    s.SchedaSocieta = [] { ViewDatiSocieta(); };
    s.ApriAnagraficaUnicaAltro = [] { ApriAnagraficaUnicaAltro(); };
    s.TrascoAnagraficaAltro = [](int idRes) { TrascoAnagraficaAltro(idRes); };
    s.RicostuisciStatusCompletoByIdFile = [](int idRes) { RicostuisciStatusCompletoByIdFile(idRes); };
    s.ConvertiStatoSQAnnoPrecedente = [](int idRes, const std::vector<int>& vuoti) {
        ConvertiStatoSQAnnoPrecedente(idRes, vuoti);
    };
    s.CallbackFrontespizio = HandleEventFrontespizio;
    s.RegistroTelematico = [] { RegistroTelematico(); };
    s.ApriStatoInvii = [] { ApriStatoInvii(); };
    s.ElaboraRicevuteEntratel = [] { ElaboraRicevuteEntratel(); };
    s.AvviaCorrivoSuite = [] { AvviaCorrivoSuite(); };
    s.GetPathCorrivoSuite = [] { return GetPathCorrivoSuite(); };
    s.GetVersioneCorrivoSuite = [] { return GetVersioneCorrivoSuite(); };
    s.CallbackIntercalare = HandleEventIntercalare;
    s.RicalcoloIntercalare = RicalcoloIntercalare;
    s.StampaModelloIva = StampaModelloIva;
    s.createlematicoiva = createlematicoiva;
    s.verificatramitetelematicoiva = verificatramitetelematicoiva;
    s.CallbackVX = HandleEventVX;
    s.CallbackProspetto = HandleEventProspetto;
    s.CallbackVD = HandleEventVD;
    s.VerificaAcconti = [] { VerificaAcconti(); };
    s.ElencoAnagraficheInserite = ElencoAnagraficheInserite;
    s.PrelevaRicevute = PrelevaRicevute;
    s.ConnettiCorrivoSuite = [] { ConnettiCorrivoSuite(); };
    s.ripresadati = ripresadati;
    // The archive tools: element check (with its warning question), code
    // replacement, deletion of returns and of registry rows.
    s.ControlloElementi = [] { ControlloElementi(true); };
    s.RenameDichForm = [] { RenameDichForm(); };
    s.CreateDeleteDichForm = [] { CreateDeleteDichForm(); };
    s.CreateDeleteAnagUnicaForm = [] { CreateDeleteAnagUnicaForm(); };
    s.CallbackIva74bis = HandleEventIva74bis;
    s.createlematicoiva_26 = createlematicoiva_26;
    s.StampaModelloIva26 = StampaModelloIva26;
    s.RipresaDaAscii = [](const QString& nome, int tipo) { return RipresaDaAscii(nome, tipo); };
    s.RipresaDaAsciiPerAU = [](const QString& nome, int tipo) { return RipresaDaAsciiPerAU(nome, tipo); };
    s.OpenFormAscii = [] { OpenFormAscii(); };
    s.ImportazioneFromContabilitaGenerica = [] { ImportazioneFromContabilitaGenerica(); };
    // The slot takes one key field while the grid takes a list, hence the braces: "Codice" becomes
    // {"Codice"}. The last three arguments are fixed here and callers of the slot cannot vary
    // them.
    s.ViewEditDBGridForm = [](const QString& t, const QString& c) {
        ViewEditDBGridForm(t, {c}, -1, QString(), false);
    };
    s.OpenEsportaDichForm = [] { OpenEsportaDichForm(); };
    s.CreateImportDichForm = [] { CreateImportDichForm(); };
    s.CambiaDatabase = [] { CambiaDatabase(); };
    return s;
}

} // namespace

// Initialised dynamically, so its order against globals of other source files is not defined: no
// static initialiser elsewhere may read a slot.
TServiziIva ServiziIva = ServiziPredefiniti();

// Assigns the whole table instead of single slots, so a fake set by a test cannot survive, and a
// slot that ServiziPredefiniti leaves out becomes empty again.
void AzzeraServiziIva() {
    ServiziIva = ServiziPredefiniti();
}

// The name goes into the message as given, so the user reads it: "RenameDichForm" shows as
// "Funzione: RenameDichForm".
void FunzioneNonDisponibile(const QString& funzione) {
    ViewMessaggio({MSG_FUNZIONE_NON_DISPONIBILE, QString(), QStringLiteral("Funzione: ") + funzione},
                  PrgConf.AppInfo.Titolo, tmAttenzione);
}

// Only informs the user and returns; the caller must itself give up opening the quadro. With idRes
// 91 the last line reads "Tabella: 91".
void QuadroNonDisponibile(int idRes, const QString& nomeQuadro) {
    ViewMessaggio({QStringLiteral("Il quadro non è ancora disponibile in questa versione."), QString(),
                   QStringLiteral("Quadro: ") + nomeQuadro,
                   QStringLiteral("Tabella: ") + QString::number(idRes)},
                  PrgConf.AppInfo.Titolo, tmAttenzione);
}

// The test comes first because calling an empty std::function throws std::bad_function_call. The
// slot is taken by reference, not copied, so a running service must not reassign its own slot in
// ServiziIva: that would destroy the callable in use. Slots with parameters do not fit this
// signature and need the same test where they are called.
void EseguiServizio(const std::function<void()>& servizio, const QString& funzione) {
    if (servizio)
        servizio();
    else
        FunzioneNonDisponibile(funzione);
}
