/*
 * Drives the IVA 74 bis mask, from its buttons and field rules to the VAT settlement and the start
 * of the print or filing file. HandleEventIva74bis receives the messages and sends field events to
 * EventiCampiIva74bis, menu commands to ComandoMascheraIva74bis and recalculation to
 * CalcoloIva74bis. The calculation copies the mask into a TLiquidazione74bis, works on that
 * structure alone and writes the results back. No working data are kept here between events: the
 * mask fields hold the state.
 */
#include "vat/iva74bis/Iva74bis.h"
#include "vat/iva74bis/RigaModello.h"

#include "framework/LibEccezioni.h"
#include "framework/LibProcessi.h"
#include "framework/LibResUtils.h"
#include "mainwindow/LibMenus.h"
#include "masks/LibMaskInterfaccia.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Virtual-key code of F8, 0x77 in hexadecimal.
constexpr int TASTO_F8 = 119;
constexpr int ID_RES_INTERMEDIARI = 201;
constexpr int ID_RES_IVA74BIS = 14;

// A field holding nothing but blanks counts as empty.
bool Compilato(int idMask) {
    return !GetMaskObjAsString(idMask, 1).trimmed().isEmpty();
}

// The list is cleared first because this runs again whenever the field is entered; otherwise the
// options would pile up.
void ImpostaOpzioni(int idMask, const std::vector<std::pair<QString, QString>>& opzioni) {
    ClearItemsComboBoxMaskObj(idMask, 1);
    for (const auto& [valore, descrizione] : opzioni)
        AddItemComboBoxMaskObj(idMask, valore, descrizione, 1);
}

// Built on the first call and kept for the rest of the run, so the reference returned stays valid.
const std::vector<std::pair<QString, QString>>& CaricheSottoscrittore() {
    static const std::vector<std::pair<QString, QString>> c = {
        {QStringLiteral("1"),
         QStringLiteral("Rappresentante legale, negoziale o di fatto, socio amministratore")},
        {QStringLiteral("2"),
         QStringLiteral(
             "Rappresentante di minore, inabilitato o interdetto, curatore dell’eredità giacente")},
        {QStringLiteral("3"), QStringLiteral("Curatore fallimentare")},
        {QStringLiteral("4"),
         QStringLiteral("Commissario liquidatore (liquidazione coatta amministrativa ovvero "
                        "amministrazione straordinaria)")},
        {QStringLiteral("5"), QStringLiteral("Commissario giudiziale")},
        {QStringLiteral("6"), QStringLiteral("Rappresentante fiscale di soggetto non residente")},
        {QStringLiteral("7"), QStringLiteral("Erede del contribuente")},
        {QStringLiteral("8"), QStringLiteral("Liquidatore (liquidazione volontaria)")},
        {QStringLiteral("9"), QStringLiteral("Soggetti risultanti da operazioni straordinarie o da "
                                             "trasformazioni sostanziali soggettive")},
    };
    return c;
}

// Prepares a field at the moment it is entered, so options and limits reflect what the other
// fields hold by then. It returns 1 just for the two judgment fields when the court is blank, and
// 0 otherwise.
int32_t EntraCampo(int32_t idMask) {
    using namespace IdIva74bis;
    switch (idMask) {
    case DataNomina:
        SetMaskObjStringRange(idMask, QStringLiteral("01/01/1901"), QStringLiteral("31/12/2026"), 1);
        return 0;
    case CodiceCarica:
        ImpostaOpzioni(idMask, CaricheSottoscrittore());
        return 0;
    case NumeroSentenza:
        // The judgment's number belongs to a court: without the court there
        // is nothing to number.
        if (Compilato(Tribunale)) return 0;
        // Also removes a number left over from a court that has since been deleted.
        SetMaskObjAsString(idMask, QString(), 1);
        return 1;
    case DataSentenza:
        // The date depends on the court as the number does: with a court it gets its range,
        // without one it is emptied and 1 is returned.
        if (Compilato(Tribunale)) {
            SetMaskObjStringRange(idMask, QStringLiteral("01/01/2015"), QStringLiteral("31/12/2026"), 1);
            return 0;
        }
        SetMaskObjAsString(idMask, QString(), 1);
        return 1;
    case ImpegnoPredisposta:
        ImpostaOpzioni(idMask,
                       {{QStringLiteral("1"), QStringLiteral("predisposta dal curatore o commissario "
                                                             "liquidatore")},
                        {QStringLiteral("2"), QStringLiteral("predisposta da chi effettua l'invio")}});
        return 0;
    default:
        return 0;
    }
}

} // namespace

// The results of the field events go back to the mask unchanged; the other messages return 0.
int32_t HandleEventIva74bis(uint32_t msg, int32_t wParam, int32_t lParam, THandleEventParams&) {
    switch (msg) {
    case MSG_INIT_MASK_FORM:
        InitIva74bis();
        return 0;
    case MSG_ON_ENTER:
        // The last argument tells EventiCampiIva74bis which event it was: 0 for entering, 1 for
        // leaving, 2 for a key and 3 for the edit button.
        return EventiCampiIva74bis(wParam, 0, 0);
    case MSG_ON_EXIT:
        return EventiCampiIva74bis(wParam, 0, 1);
    case MSG_ON_KEY_DOWN:
        return EventiCampiIva74bis(wParam, lParam, 2);
    case MSG_ON_CLICK_EDIT_BUTTON:
        return EventiCampiIva74bis(wParam, lParam, 3);
    case MSG_ON_MENU:
        ComandoMascheraIva74bis(wParam);
        return 0;
    case MSG_CALCOLO:
        CalcoloIva74bis();
        return 0;
    default:
        return 0;
    }
}

void InitIva74bis() {
    using namespace IdIva74bis;
    // A click on this button or the next returns as MSG_ON_CLICK_EDIT_BUTTON and is told apart by
    // the field's number.
    AddEditButtonMaskObj(UfficioCompetente, TASTO_F8, -1, QStringLiteral("Ricerca codice ufficio"), 1);
    AddEditButtonMaskObj(Intermediario, TASTO_F8, -1, QStringLiteral("Elenco"), 1);
    AddBarButtonMaskForm(nullptr, QStringLiteral("Modello IVA/74 bis"), COMANDO_STAMPA_IVA74BIS);
    AddBarButtonMaskForm(nullptr, QStringLiteral("Telematico IVA/74 bis"), COMANDO_TELEMATICO_IVA74BIS);
    // Ties the mask's own print command to the same number as the bar button, so both end in
    // ComandoMascheraIva74bis.
    SetComandoStampaMaskForm(COMANDO_STAMPA_IVA74BIS);
}

// An exception raised by a field is reported with the field's number and turned into 0, so it does
// not reach the mask's event loop.
int32_t EventiCampiIva74bis(int32_t idMask, int32_t /*tasto*/, int modo) {
    using namespace IdIva74bis;
    try {
        switch (modo) {
        case 0:
            return EntraCampo(idMask);
        case 1:
            // The code is checked on leaving the field and only if something was typed, so an
            // empty intermediary is accepted.
            if (idMask == Intermediario && Compilato(Intermediario))
                ControllaCodiceFiscale(GetMaskObjAsString(Intermediario, 1).trimmed(), QString(), QString(),
                                       false);
            return 0;
        case 3:
            if (idMask == UfficioCompetente)
                RunShellExecute(URL_UFFICI_AGENZIA, true, QStringLiteral("open"), QString(), QString(), 1);
            else if (idMask == Intermediario)
                VediTabella(GetNomeTabellaRes(ID_RES_INTERMEDIARI, 0), QStringLiteral("Elenco intermediari"),
                            Intermediario, 1, 0);
            return 0;
        default:
            return 0;
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EventiCampiIva74bis"), QStringLiteral("Campo: %1").arg(idMask));
        return 0;
    }
}

void ComandoMascheraIva74bis(int32_t comando) {
    // Other menu commands are turned away before the save, so they have no effect on the data.
    if (comando != COMANDO_STAMPA_IVA74BIS && comando != COMANDO_TELEMATICO_IVA74BIS) return;
    // The order matters: the mask is saved first, so that ModelloCompilato judges the table with
    // the values now on screen. If the save fails, the second check is not made.
    if (!SalvaQuadroPrimaDelComando() ||
        !ModelloCompilato(ID_RES_IVA74BIS, QStringLiteral("Modello IVA 74 bis")))
        return;
    if (comando == COMANDO_STAMPA_IVA74BIS)
        StampaIva74bis();
    else if (comando == COMANDO_TELEMATICO_IVA74BIS)
        CreaTelematico74b();
}

// Computes the result fields from the input fields alone, so repeating it on the same structure
// changes nothing. With 1000 + 200 of tax and 900 + 50 deductible, the totals are 1200 and 950 and
// the VAT due is 250.
void CalcolaLiquidazione74bis(TLiquidazione74bis& l) {
    l.TotaleDebito = l.IvaOperazioni + l.IvaAltreOperazioni;
    l.TotaleDetraibile = l.DetraibileAcquisti + l.RettificheDetrazione;
    l.IvaDovuta = 0;
    l.IvaCredito = 0;
    const double d = l.TotaleDebito - l.TotaleDetraibile;
    // At most one of due and credit is other than zero, and neither is negative, because the sign
    // has been moved into the choice of field.
    if (d <= 0)
        l.IvaCredito = -d;
    else
        l.IvaDovuta = d;
    // With 100 due and 80 made, 100 is carried on.
    l.VersamentiIntegrativi = std::max(l.IntegrativiDovuti, l.IntegrativiEffettuati);
    // The balance takes the supplementary payments as the form's line shows
    // them (the greater of due and made). The VAT due of line 14 adds to
    // what is to be paid and its credit takes from it: a positive balance is
    // line 31 (to pay), a negative one line 32 (credit).
    const double h =
        SaldoIva74bis(l.IvaDovuta, l.IvaCredito, l.VersamentiPeriodici, l.CreditoAnnoPrecedente,
                      l.CreditiUtilizzati, l.DebitiAnniPrecedenti, l.Interessi, l.VersamentiIntegrativi);
    // Both are reset before the choice, so no earlier result survives. With 250 due, 10 interest,
    // 100 supplementary and 300 already paid, h is 60 and is to be paid; a further 100 of prior
    // credit makes it -40, a credit of 40.
    l.IvaDaVersare = 0;
    l.IvaACredito = 0;
    if (h <= 0)
        l.IvaACredito = -h;
    else
        l.IvaDaVersare = h;
}

// The eight amounts are all of type double, so two swapped in a call would still compile; keep the
// order in step with CalcolaLiquidazione74bis.
double SaldoIva74bis(double ivaDovuta, double ivaCredito, double versamentiPeriodici,
                     double creditoAnnoPrecedente, double creditiUtilizzati, double debitiAnniPrecedenti,
                     double interessi, double versamentiIntegrativi) {
    // What is owed minus what has been paid or credited. Amounts are expected as positive figures,
    // since the signs are applied here.
    return (debitiAnniPrecedenti + ivaDovuta + interessi + versamentiIntegrativi) -
           (versamentiPeriodici + ivaCredito + creditoAnnoPrecedente + creditiUtilizzati);
}

void CalcoloIva74bis() {
    using namespace IdIva74bis;
    try {
        // All inputs are read before anything is written, so an exception while reading leaves the
        // totals on the mask as they were.
        TLiquidazione74bis l;
        l.IvaOperazioni = GetMaskObjAsFloat(IvaOperazioni, 1);
        l.IvaAltreOperazioni = GetMaskObjAsFloat(IvaAltreOperazioni, 1);
        l.DetraibileAcquisti = GetMaskObjAsFloat(DetraibileAcquisti, 1);
        l.RettificheDetrazione = GetMaskObjAsFloat(RettificheDetrazione, 1);
        l.VersamentiPeriodici = GetMaskObjAsFloat(VersamentiPeriodici, 1);
        l.CreditoAnnoPrecedente = GetMaskObjAsFloat(CreditoAnnoPrecedente, 1);
        l.CreditiUtilizzati = GetMaskObjAsFloat(CreditiUtilizzati, 1);
        l.DebitiAnniPrecedenti = GetMaskObjAsFloat(DebitiAnniPrecedenti, 1);
        l.Interessi = GetMaskObjAsFloat(Interessi, 1);
        l.IntegrativiDovuti = GetMaskObjAsFloat(IntegrativiDovuti, 1);
        l.IntegrativiEffettuati = GetMaskObjAsFloat(IntegrativiEffettuati, 1);
        CalcolaLiquidazione74bis(l);
        // Just the computed fields are written back. The inputs stay untouched, so recalculating
        // with the same entries gives the same figures.
        SetMaskObjAsFloat(TotaleDebito, l.TotaleDebito, 1);
        SetMaskObjAsFloat(TotaleDetraibile, l.TotaleDetraibile, 1);
        SetMaskObjAsFloat(IvaDovuta, l.IvaDovuta, 1);
        SetMaskObjAsFloat(IvaCredito, l.IvaCredito, 1);
        SetMaskObjAsFloat(VersamentiIntegrativi, l.VersamentiIntegrativi, 1);
        SetMaskObjAsFloat(IvaDaVersare, l.IvaDaVersare, 1);
        SetMaskObjAsFloat(IvaACredito, l.IvaACredito, 1);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CalcoloIva74bis"));
    }
}
