/*
 * Applies the field rules of the front page while the user moves through the mask, and
 * recalculates the fields that depend on others. Entering a field prepares its list or date range
 * and answers whether it is read-only; leaving one checks or completes it; the field button opens
 * the table of intermediaries. The calculation then sets the mandatory marks from the values
 * found. The mask holds the shared state, so each rule rereads the fields it needs, and the
 * intermediary's code governs most of the dependent ones.
 */
#include "vat/frontespizio/Frontespizio.h"

#include "filing/LibIntermediari.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskInterfaccia.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <utility>
#include <vector>

namespace {

using namespace IdFrontespizio;

// Bounds for the role and procedure dates. They are fixed text and do not follow the system clock;
// the commitment date has a narrower range of its own.
const QString DATA_MINIMA = QStringLiteral("01/01/1901");
const QString DATA_MASSIMA = QStringLiteral("31/12/2026");

// Blanks alone count as empty, but a "0" counts as filled.
bool Compilato(int idMask) {
    return !GetMaskObjAsString(idMask, 1).trimmed().isEmpty();
}

void Svuota(int idMask) {
    SetMaskObjAsString(idMask, QString(), 1);
}

// The list is cleared first because this runs at every entry into the field; otherwise the choices
// would pile up. The first of each pair is the value, the second its description.
void ImpostaOpzioni(int idMask, const std::vector<std::pair<QString, QString>>& opzioni) {
    ClearItemsComboBoxMaskObj(idMask, 1);
    for (const auto& [valore, descrizione] : opzioni)
        AddItemComboBoxMaskObj(idMask, valore, descrizione, 1);
}

const std::vector<std::pair<QString, QString>>& QualificheControlloContabile() {
    static const std::vector<std::pair<QString, QString>> q = {
        {QStringLiteral("1"), QStringLiteral("revisore contabile")},
        {QStringLiteral("2"), QStringLiteral("responsabile della revisione contabile")},
        {QStringLiteral("3"), QStringLiteral("società di revisione contabile")},
        {QStringLiteral("4"), QStringLiteral("collegio sindacale")},
    };
    return q;
}

const std::vector<std::pair<QString, QString>>& CasiIntegrativa() {
    static const std::vector<std::pair<QString, QString>> c = {
        {QStringLiteral("1"),
         QStringLiteral(
             "Dichiarazione integrativa prevista dall'art. 8, comma 6-bis, del d.P.R. n. 322 del 1998, "
             "presentata entro il 31 dicembre del quinto anno successivo a quello in cui è stata "
             "presentata la dichiarazione")},
        {QStringLiteral("2"),
         QStringLiteral(
             "Dichiarazione integrativa presentata a seguito delle comunicazioni dell'Agenzia delle "
             "entrate ai sensi dell'art. 1, commi da 634 a 636, della legge n. 190 del 2014")},
    };
    return c;
}

// The boxes that exclude each other: when the first is filled the second is
// emptied, in this order, so that of two ticked boxes the first one stays.
void Esclusioni() {
    // With both Integrativa boxes ticked, the first pair empties Integrativa, so the second finds
    // nothing to do. The last two pairs work one way only: a filled FineProcedura empties
    // ProceduraNonTerminata, never the reverse.
    static const std::pair<int, int> coppie[] = {
        {IntegrativaAFavore, Integrativa},
        {Integrativa, IntegrativaAFavore},
        {FineProcedura, ProceduraNonTerminata},
        {Integrativa8Ter, CasoIntegrativa},
    };
    for (const auto& [compilato, svuotato] : coppie)
        if (Compilato(compilato)) Svuota(svuotato);
}

int32_t Entrata(int32_t idMask) {
    switch (idMask) {
    case 140:
    case 143:
    case 146:
    case 149:
    case 152:
        ImpostaOpzioni(idMask, QualificheControlloContabile());
        return 0;
    case Progressivo:
        CompilaDatiNascitaDaCodFisc(0, Cognome, Nome, 0, 0, 0, 0);
        AssegnaProgressivoMaxKey3(Progressivo);
        return 1;
    case Cognome:
    case Nome:
    case NumeroModuli:
    case DatiRipresi:
    case DataStampaDefinitiva:
    case ProtocolloTelematico:
        return 1;
    case DataCarica:
    case InizioProcedura:
        SetMaskObjStringRange(idMask, DATA_MINIMA, DATA_MASSIMA, 1);
        return 0;
    case FineProcedura: {
        // Without a start date the end keeps the general range: a range left
        // over from an earlier start date would refuse good dates.
        const QString inizio = GetMaskObjAsString(InizioProcedura, 1).trimmed();
        // With a start of 15/03/2025 the accepted end runs from that day to 31/12/2026.
        SetMaskObjStringRange(idMask, DATA_MINIMA, DATA_MASSIMA, 1);
        if (!inizio.isEmpty()) SetMaskObjStringRange(idMask, inizio, DATA_MASSIMA, 1);
        return 0;
    }
    case CasoIntegrativa:
        ImpostaOpzioni(idMask, CasiIntegrativa());
        return 0;
    case DataImpegno:
        SetMaskObjStringRange(idMask, QStringLiteral("01/01/2025"), QStringLiteral("31/12/2025"), 1);
        // Without an intermediary the commitment fields are emptied on entry and locked, so no
        // value outlives a removed intermediary once the field is entered.
        if (Compilato(Intermediario)) return 0;
        Svuota(idMask);
        return 1;
    case ImpegnoPredisposta:
        if (Compilato(Intermediario)) {
            ImpostaOpzioni(idMask,
                           {{QStringLiteral("1"), QStringLiteral("predisposta dal contribuente")},
                            {QStringLiteral("2"), QStringLiteral("predisposta da chi effettua l'invio")}});
            return 0;
        }
        Svuota(idMask);
        return 1;
    case AvvisoIntermediario:
        if (Compilato(Intermediario)) return 0;
        Svuota(idMask);
        return 1;
    case SituazioniParticolari:
        SetMaskObjIntRange(idMask, 0, 99, 1);
        return 0;
    case EventiEccezionali:
        ImpostaOpzioni(idMask, {{QStringLiteral("1"), QString()}});
        return 0;
    default:
        return 0;
    }
}

void Uscita(int32_t idMask) {
    if (idMask == RappresentanteLegale) {
        const QString codice = GetMaskObjAsString(RappresentanteLegale, 1).trimmed();
        // Compared with CodFiscReale because the key of a further return, such as "CF_2", would
        // not match the bare code. The message leaves the typed code in place.
        if (!codice.isEmpty() && codice.compare(PrgConf.CurrDich.CodFiscReale, Qt::CaseInsensitive) == 0)
            ViewMessaggio({MSG_RAPPRESENTANTE_UGUALE_CONTRIBUENTE}, PrgConf.AppInfo.Titolo, tmErrore);
    } else if (idMask == Intermediario) {
        ControllaCodiceFiscale(GetMaskObjAsString(Intermediario, 1).trimmed(), QString(), QString(), false);
        // Only an empty choice gets the default "1"; a "2" already chosen stays.
        if (!Compilato(ImpegnoPredisposta) && Compilato(Intermediario))
            SetMaskObjAsString(ImpegnoPredisposta, QStringLiteral("1"), 1);
    }
}

} // namespace

int32_t EventiCampiFrontespizio(int32_t idMask, int32_t, int modo) {
    int32_t risultato = 0;
    if (modo == 0)
        risultato = Entrata(idMask);
    else if (modo == 1)
        Uscita(idMask);
    else if (modo == 3 && idMask == Intermediario)
        VediTabella(GetNomeTabellaRes(ID_RES_TABELLA_INTERMEDIARI, 0), QStringLiteral("Elenco intermediari"),
                    Intermediario, 1, 0);
    // Runs last so that it also sees values written by the handlers above; the key event (modo 2)
    // does nothing else.
    Esclusioni();
    return risultato;
}

void CalcoloFrontespizio() {
    const bool intermediario = Compilato(Intermediario);
    SetMaskObjAsString(IntermediarioPresente, intermediario ? QStringLiteral("X") : QString(), 1);
    // The condition is passed as the value, so the marks are also lifted when the intermediary is
    // removed. The two role rules below work alike: changing the role from 7 to 8 frees
    // InizioProcedura and makes DataCarica mandatory.
    SetObbligatorioMaskObjs({DataImpegno, ImpegnoPredisposta, IntermediarioPresente}, intermediario, 1);
    const int32_t carica = GetMaskObjAsInteger(CodiceCarica, 1);
    SetObbligatorioMaskObjs({InizioProcedura}, carica == 7, 1);
    SetObbligatorioMaskObjs({DataCarica}, carica == 8, 1);
    if (Compilato(ControllanteGruppo)) Svuota(PartecipanteGruppo);
}
