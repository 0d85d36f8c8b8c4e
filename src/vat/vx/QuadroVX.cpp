/*
 * Turns the VAT amounts stored in the taxpayer's modules into a balance, a refund and an advance
 * on the form, then passes the resulting debts and credit to the F24 archive when the form is
 * saved. RipresaVX reads the modules into ContestoVX and CalcoloVX writes from there to the mask,
 * so the reading has to come first. Saving takes two steps: PassaggioF24VX checks, asks and stores
 * the amounts in PassaggioInAttesa, then EseguiPassaggioF24VX writes them under one savepoint.
 * Deleting goes through RitiroF24VX. Messages about the archive's outcome wait for the commit when
 * a mask form is open.
 */
#include "vat/vx/QuadroVX.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTransazioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "mainwindow/LibMenus.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskInterfaccia.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibCreaCodFisc.h"
#include "vat/IvaTabelleQuadri.h"
#include "vat/f24/ArchivioF24.h"
#include "vat/f24/ElencoF24.h"
#include "vat/f24/LibF24.h"
#include "vat/f24/PassaggioF24.h"
#include "vat/vx/CampiVX.h"

#include <QColor>
#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

// Filled by RipresaVX and read by CalcoloVX, by the field rules and by the hand-over. It is global
// and outlives the window, so RipresaVX has to reset what it accumulates.
TContestoVX ContestoVX;

using namespace CampiVX;

namespace {

// The VAT advance percentage of the historical method.
constexpr int PERCENTUALE_ACCONTO = 88;
// An advance up to this amount is not paid.
constexpr double SOGLIA_ACCONTO = 103.29;
// A balance debt up to this amount is not paid.
constexpr double SOGLIA_DEBITO = 10.33;

// Marks the debts and the credit handed over from here. MostraPassaggioFatto reads the rows back
// with the same mark, so the two uses must stay equal.
const QString PROVENIENZA_IVA = QStringLiteral("5");
// The quadro's own bar button that opens the F24 list.
constexpr int COMANDO_ELENCO_F24_VX = 2100;
// Used both for the question about the credit and for passing it: with two different codes the
// answer would concern another credit.
const QString TRIBUTO_CREDITO = QStringLiteral("6099");

double F(int id) {
    return GetMaskObjAsFloat(id, 0);
}
int I(int id) {
    return GetMaskObjAsInteger(id, 0);
}
QString S(int id) {
    return GetMaskObjAsString(id, 0);
}
bool Compilato(int id) {
    return !S(id).trimmed().isEmpty();
}
// An amount of the return as stored, in whole euros.
double Euro(const QVariant& v) {
    return Arrotonda(0, v.toDouble());
}

void Messaggio(TTipoMessaggio tipo, const QStringList& righe) {
    ViewMessaggio(righe, PrgConf.AppInfo.Titolo, tipo);
}

// The list is emptied first because the field rules refill it at each entry; otherwise the items
// would pile up. The first text of a pair is the value, the second its description.
void Opzioni(int id, const std::vector<std::pair<QString, QString>>& voci) {
    ClearItemsComboBoxMaskObj(id, 0);
    for (const auto& [valore, descrizione] : voci)
        AddItemComboBoxMaskObj(id, valore, descrizione, 0);
}

// The hand-over prepared at message 72 and run at message 76, inside the save.
struct TPassaggioVX {
    // Compared with the form's current key before writing, so that amounts prepared for one row
    // are not passed while another is being saved.
    QString Key1;   // the row being saved
    QString Chiave; // the taxpayer's code in the F24 archive
    double Debito = 0;
    int FlagRate = 0;
    int Rate = 0;
    double Acconto = 0;
    bool AccontoMensile = false;
    double LibriSociali = 0;
    double Credito = 0;
    // Stays Invariata when the archive is not available, because then the question is not asked.
    TRispostaCompensazione Risposta = TRispostaCompensazione::Invariata;
    // Why the archive cannot take the hand-over; empty when it can.
    QString ArchivioNonDisponibile;
};
// Empty means that there is nothing to hand over. PassaggioF24VX fills it as its last step and
// EseguiPassaggioF24VX empties it before writing, so a prepared hand-over runs at most once.
std::optional<TPassaggioVX> PassaggioInAttesa;

// What the hand-over could not do is said once the quadro's own save or
// delete is committed, never while its transaction holds the locks, and not
// at all when the quadro itself was not written.
void AvvisoArchivioF24(const QString& fatto, const QString& motivo, const QString& consiglio) {
    // The texts are built now and captured by value, since the lambda can run after this function
    // has returned.
    const QStringList righe{fatto + motivo + u'.', consiglio};
    if (CurrMaskForm)
        CurrMaskForm->DopoConsolida([righe] { Messaggio(tmAttenzione, righe); });
    else
        Messaggio(tmAttenzione, righe);
}

void AvvisoPassaggioNonFatto(const QString& motivo) {
    AvvisoArchivioF24(QStringLiteral("Quadro VX salvato, ma gli importi non sono stati passati in F24: "),
                      motivo,
                      QStringLiteral("Salvare di nuovo il quadro quando l'archivio F24 sarà disponibile."));
}

// What the save handed over, said once the save is committed: the rows the
// return now has in the archive, with tax code, period and amount. Only the
// user's save in the quadro's window says it, never a recalculation.
// A save that hands over what the same window already told (a "Salva ed
// esci" after a "Salva" with nothing changed) says nothing again.
struct TPassaggioDetto {
    // A QPointer becomes null when its window is destroyed, so a new window that happens to get
    // the same address is not taken for the one already told.
    QPointer<QObject> Finestra;
    QString Chiave;
    QStringList Righe;
};
// Only the last message is remembered: saving one taxpayer, then another, then the first again
// tells the first one again.
TPassaggioDetto PassaggioDetto;

// Runs after the hand-over has succeeded and reads the rows back from the archive, so the message
// shows what is stored there and not what was asked for. The cast gives null also when
// CurrMaskForm is null, which is why the pointer can be used below without another test.
void MostraPassaggioFatto(const QString& chiave) {
    auto* finestra = dynamic_cast<QWidget*>(CurrMaskForm);
    if (!finestra) return;
    QStringList righe;
    try {
        righe = DescriviRigheF24(RigheF24Contribuente(chiave, PROVENIENZA_IVA));
    } catch (...) {
        // A failed reading costs only the message; the hand-over has already been written and its
        // result does not change.
        return;
    }
    if (PassaggioDetto.Finestra == finestra && PassaggioDetto.Chiave == chiave &&
        PassaggioDetto.Righe == righe)
        return;
    PassaggioDetto = {finestra, chiave, righe};
    QStringList testo{
        righe.isEmpty() ? QStringLiteral("Quadro VX salvato: nessun debito né credito IVA da passare in F24.")
                        : QStringLiteral("Quadro VX salvato e passato in F24:")};
    testo += righe;
    testo << QString()
          << QStringLiteral(
                 "L'elenco F24 del dichiarante si apre con \"Elenco F24\" nella barra del quadro o in "
                 "Stampe › Riepiloghi.");
    CurrMaskForm->DopoConsolida([testo] { Messaggio(tmInformazione, testo); });
}

const QString SCRITTURA_NON_RIUSCITA = QStringLiteral("la scrittura nell'archivio F24 non è riuscita");

// The advance is a debt of kind 10 (flag 20) for monthly filers, of kind 11
// (flag 21) for the others; the kind not used is withdrawn, so that a change
// of the settlement period never leaves the advance in the archive twice.
bool PassaAcconto(const QString& chiave, int tipo, int flag, double importo, bool ritiro) {
    return PassaDebito_V12_x2025(chiave, PROVENIENZA_IVA, AnnoDichiarazione, tipo, flag, 1, QString(),
                                 importo, 4, QStringLiteral("Acconto IVA"), AnnoDichiarazione, QString(), 100,
                                 QString(), QString(), QString(), QString(), QString(), 0, 0, QString(),
                                 QString(), QString(), ritiro);
}

// The balance is kind 1 and refers to AnnoPrecedente, while the advance and the social books refer
// to AnnoDichiarazione. Only this debt takes the number of instalments from the caller; the other
// two pass 1.
bool PassaSaldo(const QString& chiave, int flagRate, int rate, double importo, bool ritiro) {
    return PassaDebito_V12_x2025(chiave, PROVENIENZA_IVA, AnnoDichiarazione, 1, flagRate, rate, QString(),
                                 importo, 3, QStringLiteral("Saldo IVA"), AnnoPrecedente, QString(), 100,
                                 QString(), QString(), QString(), QString(), QString(), 0, 0, QString(),
                                 QString(), QString(), ritiro);
}

// Uses the same plan flag as the balance, which is why PIANO_RATE can be filled in even without a
// VAT debt when there is an amount for the social books.
bool PassaLibriSociali(const QString& chiave, int flagRate, double importo, bool ritiro) {
    return PassaDebito_V12_x2025(chiave, PROVENIENZA_IVA, AnnoDichiarazione, 20, flagRate, 1, QString(),
                                 importo, 0, QStringLiteral("Libri Sociali"), AnnoDichiarazione, QString(),
                                 100, QString(), QString(), QString(), QString(), QString(), 0, 0, QString(),
                                 QString(), QString(), ritiro);
}

// There is no withdrawal flag as there is for the debts: RitiroF24VX withdraws the credit by
// passing amount 0. The answer comes in as a parameter because it was obtained before the save,
// and nothing must be asked while the transaction is open.
bool PassaCreditoIva(const QString& chiave, double importo, TRispostaCompensazione risposta) {
    return PassaCredito_V12_x2025(chiave, QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")),
                                  TRIBUTO_CREDITO, AnnoPrecedente, PROVENIENZA_IVA, importo,
                                  QStringLiteral("31/12/") + AnnoDichiarazione, QString(), QString(),
                                  QString(), QString(), QString(), QString(), risposta);
}

// The name is joined into the SQL text, since a table cannot be a bound parameter. It can be
// empty, and RipresaVX then skips its queries.
QString NomeTabellaModuli() {
    return GetNomeTabellaRes(ID_RES_INTERCALARE, 0);
}

} // namespace

int32_t HandleEventVX(uint32_t msg, int32_t wParam, int32_t lParam, THandleEventParams&) {
    switch (msg) {
    case MSG_INIT_MASK_FORM:
        InitVX();
        return 0;
    case MSG_ON_ENTER:
    case MSG_ON_EXIT:
    case MSG_ON_KEY_DOWN:
    case MSG_ON_CLICK_EDIT_BUTTON:
        // The distance from MSG_ON_ENTER becomes modo: 0 for entering, and the field rules rely on
        // 1 for leaving and 3 for the edit button. Renumbering these messages would silently break
        // them.
        return EventiCampiVX(wParam, lParam, int(msg - MSG_ON_ENTER));
    case MSG_ON_SAVE_DB:
        // The result goes back to the caller: 0 lets the save go on, 2 stops it. The same holds
        // for the message after the write.
        return PassaggioF24VX();
    case MSG_ON_AFTER_SAVE_DB:
        return EseguiPassaggioF24VX();
    case MSG_ON_AFTER_DELETE_DB:
        RitiroF24VX();
        return 0;
    case MSG_ON_MENU:
        if (wParam == COMANDO_ELENCO_F24_VX) ApriElencoF24();
        return 0;
    case MSG_DORIPRESA:
        RipresaVX();
        return 0;
    case MSG_CALCOLO:
        CalcoloVX();
        return 0;
    default:
        return 0;
    }
}

void InitVX() {
    // A hand-over left pending by an earlier form must not be run by the save of this one.
    PassaggioInAttesa.reset();
    AddEditButtonMaskObj(PIANO_RATE, 0x77 /* F8 */, -1, QStringLiteral("Elenco"), 0, QString(),
                         QStringLiteral("Elenco"));
    AddBarButtonMaskForm(nullptr, QStringLiteral("Elenco F24"), COMANDO_ELENCO_F24_VX,
                         QStringLiteral("I debiti e i crediti del dichiarante nell'archivio F24"));
    // RipresaVX fills or clears this label and checks the pointer first, so it can also run when
    // no label was created.
    ContestoVX.LabelContabilitaSeparataVX =
        AddLabelSezione(2, 300, 105, QString(), 9, alSinistra, 0, QColor(0, 0, 255));
}

// Works in three steps: the VX box of the first module, the amounts of the modules, and the
// settlement type from the taxpayer's record. An exception in either query is reported and the
// method goes on, so the settlement flags are set in that case too.
void RipresaVX() {
    TContestoVX& c = ContestoVX;
    if (c.LabelContabilitaSeparataVX) c.LabelContabilitaSeparataVX->clear();
    const QString chiave = PrgConf.CurrDich.CodFiscEsteso;
    const QString tabella = NomeTabellaModuli();

    c.CasellaVXBarrata = false;
    if (!tabella.isEmpty()) {
        try {
            // Sorting by key2 puts the first module on top, and only its box is looked at. No rows
            // at all counts as not ticked.
            const auto r = SelezionaRighe(QStringLiteral("select key1, vx from ") + tabella +
                                              QStringLiteral(" where key1 = ? order by key2"),
                                          {chiave});
            c.CasellaVXBarrata =
                !r.isEmpty() && r.first().value(1).toString().trimmed() == QLatin1String("X");
        } catch (...) {
            SegnalaEccezione(QStringLiteral("RipresaVX"), QStringLiteral("Key1: ") + chiave);
        }
    }
    // During a recalculation the reminder is left out, so that it does not interrupt work the user
    // is not following on this form.
    if (!c.CasellaVXBarrata && !GetRicalcoloMaskForm())
        Messaggio(tmInformazione,
                  {QStringLiteral("La casella nel quadro VX nell'intercalare non è barrata"),
                   QStringLiteral("Si ricorda di barrare la relativa casella (VX) che si trova in "
                                  "fondo al quadro VL")});

    // The totals below grow with +=, so without this reset a second reading would double them. It
    // also leaves zeros when there is no module table.
    c.DebitoVX = c.CreditoVX = c.ImportoRigo1074 = c.ImportoRigo1076 = 0;
    c.TotaleH13 = c.TotaleVH013 = c.TotaleVH015 = c.TotaleVE038 = 0;
    c.Rigo46Modulo1.clear();
    c.Rigo16Modulo1.clear();
    if (!tabella.isEmpty()) {
        try {
            // The totals are made of each module's line in whole euros, as
            // the form adds them: a module stored with cents by an earlier
            // version counts with its rounded amount.
            const auto righe = SelezionaRighe(
                QStringLiteral("select totdebito, totcredito, h13totdave, vh013, ve038001_16, vh015001_18 "
                               "from ") +
                    tabella + QStringLiteral(" where key1 = ?"),
                {chiave});
            for (const QVariantList& r : righe) {
                c.DebitoVX += Euro(r.value(0));
                // VX2 takes the credit of VL39 only.
                c.CreditoVX += Euro(r.value(1));
                c.TotaleH13 += Euro(r.value(2));
                c.TotaleVH013 += Euro(r.value(3));
                c.TotaleVE038 += Euro(r.value(4));
                c.TotaleVH015 += Euro(r.value(5));
            }

            const auto moduli = SelezionaRighe(
                QStringLiteral("select totdebito, va005001, va046001, vk001002, l10_08, l11_2, "
                               "l31_col2, va016001_19, l12_2 from ") +
                    tabella + QStringLiteral(" where key1 = ? and key2 = 1"),
                {chiave});
            // Without a module 1, value(0) gives an empty list and each field read from it is
            // blank or 0, so none of the special cases below applies.
            const QVariantList m = moduli.value(0);
            const QString rigo46 = m.value(2).toString().trimmed();
            // Only cause 4 is kept, because CalcoloVX reacts to that one alone; other values
            // become empty.
            c.Rigo46Modulo1 = rigo46 == QLatin1String("4") ? rigo46 : QString();
            c.Rigo16Modulo1 = m.value(7).toString().trimmed();
            if (!m.value(1).toString().trimmed().isEmpty()) {
                Messaggio(tmInformazione,
                          {QStringLiteral("Attenzione: E' stata barrata la casella VA005 - Fallimento !!")});
                // With the VA005 box ticked, the first module's debt is taken back out of the
                // total: debts of 300 in module 1 and 500 in module 2 leave 500. Credits are not
                // touched.
                if (Euro(m.value(0)) > 0) c.DebitoVX -= Euro(m.value(0));
            }
            // From here DebitoVX is a signed balance, and a negative value means credit: debts of
            // 1000 and credits of 1400 give -400. The sign is split again at the end of the block.
            c.DebitoVX -= c.CreditoVX;
            const QString mese = m.value(3).toString().trimmed();
            // With 12 or 13 in this field the balance moves to the group lines, and the ordinary
            // balance is rebuilt as a credit from four amounts of module 1. With a balance of 500
            // and four amounts adding up to 120, ImportoRigo1074 is 500, DebitoVX becomes -120 and
            // ends as a CreditoVX of 120. A balance of -400 gives ImportoRigo1076 400 and
            // ImportoRigo1074 0.
            if (mese == QLatin1String("12") || mese == QLatin1String("13")) {
                c.ImportoRigo1074 = c.DebitoVX;
                c.DebitoVX = -(Euro(m.value(4)) + Euro(m.value(5)) + Euro(m.value(8)) + Euro(m.value(6)));
                if (c.ImportoRigo1074 < 0) {
                    c.ImportoRigo1076 = -c.ImportoRigo1074;
                    c.ImportoRigo1074 = 0;
                } else {
                    c.ImportoRigo1076 = 0;
                }
            }
            // After this at most one of the two is different from zero. CreditoVX, which held the
            // plain sum of the credits until now, is replaced by the net credit: -400 becomes a
            // credit of 400 and a debt of 0.
            if (c.DebitoVX < 0) {
                c.CreditoVX = -c.DebitoVX;
                c.DebitoVX = 0;
            } else {
                c.CreditoVX = 0;
            }
        } catch (...) {
            SegnalaEccezione(QStringLiteral("RipresaVX"), QStringLiteral("Key1: ") + chiave);
        }
    }

    // Cleared first, so that a taxpayer whose record is not found does not inherit the settlement
    // type of the previous one.
    c.LiqMensileOAnnuale = c.LiqAnnuale = c.LiqTipoR = false;
    if (GetAnagraficaUnica(PrgConf.CurrDich.CodFiscReale)) {
        const QString liq = AUdati.Liquidazione_Iva.trimmed().toUpper();
        // A sets both this flag and LiqAnnuale, M sets this one only. PassaggioF24VX recognises a
        // monthly filer as this flag without LiqAnnuale.
        c.LiqMensileOAnnuale = liq == QLatin1String("M") || liq == QLatin1String("A");
        c.LiqAnnuale = liq == QLatin1String("A");
        c.LiqTipoR = liq == QLatin1String("R");
        if (!AUdati.C_separata.trimmed().isEmpty() && c.LabelContabilitaSeparataVX)
            c.LabelContabilitaSeparataVX->setText(
                QStringLiteral("E' stata barrata la casella \"Cont.Separata/Regimi "
                               "Separati\""));
    }
}

// Computes on the mask itself: a line corrected here is read back by the following ones, so the
// limits must be applied before the sums that use them. The balance and credit lines come first,
// then the advance.
void CalcoloVX() {
    TContestoVX& c = ContestoVX;
    // Compared in cents, so that binary rounding cannot put 10.33 above the limit. A debt of 10
    // becomes 0 and one of 11 stays. The context itself is changed, so the test on DebitoVX below
    // sees the reduced value.
    if (std::llround(c.DebitoVX * 100) <= std::llround(SOGLIA_DEBITO * 100)) c.DebitoVX = 0;
    SetMaskObjAsFloat(VX1_DEBITO, c.DebitoVX, 0);
    SetMaskObjAsFloat(VX2_CREDITO, c.CreditoVX, 0);
    SetMaskObjAsFloat(VX7_DEBITO_GRUPPO, c.ImportoRigo1074, 0);
    SetMaskObjAsFloat(VX8_CREDITO_GRUPPO, c.ImportoRigo1076, 0);

    // A debt gets plan 1 and one instalment unless the user has chosen otherwise. PassaggioF24VX
    // refuses to save a debt without a plan.
    if (c.DebitoVX > 0 && I(PIANO_RATE) == 0) SetMaskObjAsInteger(PIANO_RATE, 1, 0);
    if (F(VX1_DEBITO) > 0 && !(I(NUMERO_RATE) > 0)) SetMaskObjAsString(NUMERO_RATE, QStringLiteral("1"), 0);
    if (F(VX3_ECCEDENZA) < 0) SetMaskObjAsFloat(VX3_ECCEDENZA, 0, 0);

    // Column 2 is limited to the credit before it is subtracted below; the other way round, VX5
    // would be computed with the excessive figure.
    SetMaskObjAsFloat(VX2_COL2, std::min(F(VX2_COL2), F(VX2_CREDITO)), 0);
    // What remains of the credit after its uses: credit 1000, column 2 200, excess 50, refund 300
    // and ceded credit 100 give 450.
    SetMaskObjAsFloat(
        VX5_CREDITO_RIPORTATO,
        F(VX2_CREDITO) - F(VX2_COL2) + F(VX3_ECCEDENZA) - F(VX4_RIMBORSO) - F(VX6_CREDITO_CEDUTO), 0);
    // A plan chosen without a VAT debt is kept, since it can belong to the social books; only a
    // zero plan is blanked, together with its description.
    if (F(VX1_DEBITO) <= 0 && I(PIANO_RATE) == 0) {
        SetMaskObjAsString(PIANO_RATE, QString(), 0);
        SetMaskObjAsString(DESCRIZIONE_RATE, QString(), 0);
    }
    // The same sum as VX5 before refund and ceded credit are taken off. If it is 0, a typed refund
    // of 100 would have made VX5 -100, so the three lines are all set to 0.
    const double disponibile = F(VX2_CREDITO) - F(VX2_COL2) + F(VX3_ECCEDENZA);
    if (disponibile == 0) {
        for (int id : {VX4_RIMBORSO, VX5_CREDITO_RIPORTATO, VX6_CREDITO_CEDUTO})
            SetMaskObjAsFloat(id, 0, 0);
    } else if (F(VX4_RIMBORSO) > disponibile) {
        SetMaskObjAsFloat(VX4_RIMBORSO, disponibile, 0);
        // The credit carried forward follows the refund it was computed with.
        SetMaskObjAsFloat(VX5_CREDITO_RIPORTATO, disponibile - F(VX4_RIMBORSO) - F(VX6_CREDITO_CEDUTO), 0);
    }
    // Refund asked by a taxpayer who has chosen the refund in VA16 with cause 4 in VA46: no credit lines.
    if (c.Rigo46Modulo1 == QLatin1String("4") && c.Rigo16Modulo1 == QLatin1String("X"))
        for (int id : {VX4_RIMBORSO, VX5_CREDITO_RIPORTATO, VX6_CREDITO_CEDUTO})
            SetMaskObjAsFloat(id, 0, 0);

    SetMaskObjAsInteger(ACCONTO_PERCENTUALE, PERCENTUALE_ACCONTO, 0);
    SetMaskObjAsFloat(ACCONTO_VH13, c.TotaleH13, 0);
    // For monthly and annual filers the base comes from the modules; for the others the figure on
    // the mask is kept. When TotaleVH015 is positive it replaces the first formula: VH013 3000 and
    // VH015 1000 give 2000, while 800 and 1000 give 0 and not -200.
    if (c.LiqMensileOAnnuale) {
        SetMaskObjAsFloat(ACCONTO_BASE, F(ACCONTO_BASE_ULTIMO_PERIODO) + c.TotaleH13 + c.TotaleVH013, 0);
        if (c.TotaleVH015 > 0)
            SetMaskObjAsFloat(ACCONTO_BASE, std::max(c.TotaleVH013 - c.TotaleVH015, 0.0), 0);
    }
    if (!(F(ACCONTO_BASE) > 0)) SetMaskObjAsFloat(ACCONTO_BASE, 0, 0);

    // With an X the advance fields keep what they contain.
    if (S(ACCONTO_NON_DOVUTO).trimmed() != QLatin1String("X")) {
        // With 88 per cent, a base of 2000 gives 1760 due, and 500 already paid leaves 1260. A
        // base of 1000 gives 880, and with 800 paid the remaining 80 is within the threshold, so 0
        // is written.
        const double dovuto = F(ACCONTO_BASE) * I(ACCONTO_PERCENTUALE) / 100;
        const double acconto = dovuto - F(ACCONTO_VERSATO);
        if (acconto > 0 && acconto <= SOGLIA_ACCONTO) {
            SetMaskObjAsString(ACCONTO_DA_VERSARE, QStringLiteral("0"), 0);
        } else if (acconto < 0) {
            // The amount paid is brought down to the amount due: with 1760 due and 1800 paid it
            // becomes 1760, and nothing is left to pay.
            SetMaskObjAsFloat(ACCONTO_VERSATO, dovuto, 0);
            SetMaskObjAsFloat(ACCONTO_DA_VERSARE, 0, 0);
        } else {
            SetMaskObjAsFloat(ACCONTO_DA_VERSARE, acconto, 0);
        }
    }
    // Has to come after the advance has been computed, because the lines above write it whatever
    // the settlement type.
    if (c.LiqTipoR) ClearMaskObjs(ACCONTO_BASE_ULTIMO_PERIODO, ACCONTO_DA_VERSARE, 0);

    // Only informs the user; no field is changed.
    if (S(VX4_CAUSALE).trimmed() == QLatin1String("1") && F(VX4_COL2) > 0)
        Messaggio(tmInformazione,
                  {QStringLiteral("contemporanea presenza del VX4 col. 2 e VX4 col. 3 codice 1")});
}

namespace {

// The causes of a refund (VX4 col. 3).
void OpzioniCausaleRimborso() {
    // The values are stored as text, and CalcoloVX compares cause "1" as a string.
    Opzioni(VX4_CAUSALE,
            {{"1", "cessazione attività"},
             {"2", "aliquota media"},
             {"3", "operazioni non imponibili"},
             {"4", "acquisto beni ammortizzabili"},
             {"5", "operazioni non soggette Iva"},
             {"6", "condizione art. 17 c. 3"},
             {"7", "operazioni non imponibili agricoltori"},
             {"8", "minore eccedenza triennio"},
             {"9", "coesistenza di più presupposti"},
             {"10", "minor eccedenza di credito non trasferibile al gruppo Iva."},
             {"11", "regime forfetario per le persone fisiche esercenti attività d’impresa, arti o "
                    "professioni"},
             {"12", "Art. 3, comma 1, lett. c), del d.lgs. 5 agosto 2015, n. 127"},
             {"13", "Art. 70-sexies"}});
}

// Who may ask for the refund first (VX4 col. 4).
void OpzioniRimborsoPrioritario() {
    Opzioni(
        VX4_PRIORITARIO,
        {{"1", "riservato ai soggetti che pongono in essere le prestazioni derivanti dai contratti di "
               "subappalto rientranti nell’ambito di applicazione della lettera a), del sesto comma, "
               "dell’articolo 17;"},
         {"2", "riservato ai soggetti che svolgono le attività individuate dal codice ATECOFIN 2004 37.10.1, "
               "e cioè i soggetti che svolgono le attività di recupero e preparazione per il riciclaggio di "
               "cascami e rottami metallici;"},
         {"3", "riservato ai soggetti che svolgono le attività individuate dal codice ATECOFIN 2004 27.43.0, "
               "e cioè i soggetti che producono zinco, piombo e stagno, nonché i semilavorati degli stessi "
               "metalli di base non ferrosi;"},
         {"4", "riservato ai soggetti che svolgono le attività individuate dal codice ATECOFIN 2004 27.42.0, "
               "e cioè i soggetti che producono alluminio e semilavorati."},
         {"5", "riservato ai soggetti che svolgono le attività individuate dal codice ATECO 2007 30.30.09, e "
               "cioè i soggetti che fabbricano aeromobili, veicoli spaziali e i relativi dispositivi;"},
         {"6", "riservato ai soggetti che hanno effettuato operazioni nei confronti delle pubbliche "
               "amministrazionidi cui all’articolo 17-ter. L’erogazione prioritaria del rimborso è "
               "riconosciuta per unimporto non superiore all’ammontare complessivo dell’imposta applicata "
               "alle predette operazioni.Tale importo deve essere indicato nel campo 5;"},
         {"7", "riservato ai soggetti che svolgono l’ attività individuata dal codice ATECO 2007 59.14.00,e "
               "cioè i soggetti che esercitano l’attività di proiezione cinematografica."},
         {"8", "riservato ai soggetti che hanno effettuato le prestazioni di servizi di cui all’articolo 17, "
               "sesto comma, lettera a-ter."},
         {"9", "riservato ai soggetti che si avvalgono dell’opzione di cui all’art. 1, comma 3, del d.lgs. 5 "
               "agosto 2015, n. 127."}});
}

// Why the refund needs no guarantee (VX4 col. 6).
void OpzioniGaranzia() {
    Opzioni(
        VX4_GARANZIA,
        {{"1", "Se la dichiarazione è dotata di visto di conformità o della sottoscrizione da parte "
               "dell'organo di controllo e della dichiarazione sostitutiva di atto di notorietà che attesta "
               "la presenza delle condizioni individuate dall'art. 38-bis, comma 3, lettera a), b) e c)"},
         {"2", "Se il rimborso è richiesto dai curatori fallimentari e dai commissari liquidatori"},
         {"3", "Se il rimborso è richiesto dalle società di gestione del risparmio indicate nell'articolo 8, "
               "del decreto-legge n. 351 del 2001"},
         {"4", "se il rimborso è richiesto dai contribuenti che hanno aderito al regime di adempimento "
               "collaborativo previsto dagli artt. 3 e seguenti del decreto legislativo 5 agosto 2015, n. "
               "128."},
         {"5", "se il rimborso è richiesto dai contribuenti che si avvalgono del programma di assistenza "
               "realizzato dall’Agenzia delle Entrate di cui all’art. 4, comma 1, del d.lgs. 5 agosto 2015, "
               "n. 127"}});
}

} // namespace

// On entry (modo 0) the result 1 makes the field read-only and 0 leaves it open; the other cases
// return 0. Limits and lists are set on entry because they depend on amounts that may have changed
// since the last time.
int32_t EventiCampiVX(int32_t idMask, int32_t lParam, int modo) {
    Q_UNUSED(lParam);
    const TContestoVX& c = ContestoVX;
    switch (idMask) {
    case NUMERO_RATE:
        if (modo != 0) return 0;
        // Without a debt the old number of instalments is erased as well as locked, so it cannot
        // survive from an earlier calculation.
        if (F(VX1_DEBITO) <= 0) {
            SetMaskObjAsString(NUMERO_RATE, QString(), 0);
            return 1;
        }
        ClearItemsComboBoxMaskObj(NUMERO_RATE, 0);
        for (int n = 1; n <= 10; ++n)
            AddItemComboBoxMaskObj(NUMERO_RATE, QString::number(n), QString(), 0);
        return 0;
    case VX5_CREDITO_RIPORTATO:
    case DESCRIZIONE_RATE:
    // VX7 and VX8 are recalculated from VK1 of module 1 on every save: a
    // typed figure would be lost without a word, so they are shown only.
    case VX7_DEBITO_GRUPPO:
    case VX8_CREDITO_GRUPPO:
        return modo == 0 ? 1 : 0;
    case PIANO_RATE:
        // Locked only when there is neither a VAT debt nor an amount for the social books, the two
        // debts that use the plan.
        if (modo == 0) return F(VX1_DEBITO) <= 0 && F(LIBRI_SOCIALI) == 0 ? 1 : 0;
        if (modo == 1) {
            // On leaving, the description is looked up again from the typed code. A code that is
            // not in the table gives an empty result and so an empty description; a failed query
            // is reported and leaves the old one.
            if (F(VX1_DEBITO) > 0 && Compilato(PIANO_RATE)) {
                const QString tabella = NomeTabellaF24(ID_F24_RATE_IVA);
                if (!tabella.isEmpty()) {
                    try {
                        const auto r = SelezionaRighe(QStringLiteral("select descrizion from ") + tabella +
                                                          QStringLiteral(" where key1 = ?"),
                                                      {S(PIANO_RATE).trimmed()});
                        SetMaskObjAsString(DESCRIZIONE_RATE, r.value(0).value(0).toString(), 0);
                    } catch (...) {
                        SegnalaEccezione(QStringLiteral("EventiCampiVX"), QStringLiteral("IdMask: 109"));
                    }
                }
            }
            return 0;
        }
        if (modo == 3) {
            const QString tabella = NomeTabellaF24(ID_F24_RATE_IVA);
            if (!tabella.isEmpty()) SelezionaRateF24(tabella, PIANO_RATE, DESCRIZIONE_RATE, 0);
        }
        return 0;
    case ACCONTO_BASE_ULTIMO_PERIODO:
        // For these filers the base is made from the modules, and CalcoloVX adds this field to it.
        // It is therefore set to 0 and locked, or a typed amount would be counted on top.
        if (modo == 0 && c.LiqMensileOAnnuale) {
            SetMaskObjAsFloat(ACCONTO_BASE_ULTIMO_PERIODO, 0, 0);
            return 1;
        }
        return 0;
    case ACCONTO_PERCENTUALE:
        if (modo == 0) SetMaskObjIntRange(ACCONTO_PERCENTUALE, 0, 100, 0);
        return 0;
    case LIBRI_SOCIALI:
        // An amount other than 0, 309.87 or 516.46 only brings up a reminder; it is kept.
        if (modo == 1 && F(LIBRI_SOCIALI) != 0 && F(LIBRI_SOCIALI) != 309.87 && F(LIBRI_SOCIALI) != 516.46)
            Messaggio(tmInformazione, {QStringLiteral("Verificare importo inserito")});
        return 0;
    case VX4_COL2:
        if (modo != 0) return 0;
        // Column 2, cause and priority describe a refund, so without one they are emptied and
        // locked on entry.
        if (F(VX4_RIMBORSO) <= 0) {
            SetMaskObjAsString(VX4_COL2, QString(), 0);
            return 1;
        }
        // The limit is the smaller of the refund and one million: a refund of 250000 allows up to
        // 250000, one of 1500000 only up to 1000000.
        SetMaskObjFloatRange(VX4_COL2, 0, std::min(F(VX4_RIMBORSO), 1000000.0), 0);
        return 0;
    case VX4_CAUSALE:
        if (modo != 0) return 0;
        if (F(VX4_RIMBORSO) <= 0) {
            SetMaskObjAsString(VX4_CAUSALE, QString(), 0);
            return 1;
        }
        OpzioniCausaleRimborso();
        return 0;
    case VX4_PRIORITARIO:
        if (modo != 0) return 0;
        if (F(VX4_RIMBORSO) <= 0) {
            SetMaskObjAsString(VX4_PRIORITARIO, QString(), 0);
            return 1;
        }
        OpzioniRimborsoPrioritario();
        return 0;
    case VX4_GARANZIA:
        if (modo != 0) return 0;
        OpzioniGaranzia();
        return 0;
    case VX4_COL5:
        // The limit is the total that RipresaVX added up over the modules, so it is 0 until the
        // modules have been read.
        if (modo == 0) SetMaskObjFloatRange(VX4_COL5, 0, c.TotaleVE038, 0);
        return 0;
    default:
        return 0;
    }
}

// Runs before the write and changes nothing in the archive. The reset comes first so that the
// early exits below leave no old hand-over for EseguiPassaggioF24VX to run.
int32_t PassaggioF24VX() {
    PassaggioInAttesa.reset();
    if (F(VX1_DEBITO) > 0 && I(PIANO_RATE) == 0) {
        Messaggio(tmErrore, {QStringLiteral("Non e' stato indicato il flag passaggio F24")});
        SetFocusMaskObj(PIANO_RATE, 0);
        return 2;
    }
    // Returns with nothing pending, so this save neither passes nor withdraws: rows from earlier
    // saves are not touched here.
    if (Compilato(SENZA_F24)) {
        Messaggio(tmInformazione, {QStringLiteral("Passaggio F24 disabilitato dall'utente!!")});
        return 0;
    }
    if (PrgConf.CurrDich.CodFiscEsteso.isEmpty()) return 0;
    TPassaggioVX p;
    p.Key1 = CurrMaskForm ? CurrMaskForm->CurrKey1 : PrgConf.CurrDich.CodFiscEsteso;
    // The archive is keyed by CodFiscReale, while the modules are read with CodFiscEsteso; the two
    // must not be exchanged.
    p.Chiave = PrgConf.CurrDich.CodFiscReale;
    // The amounts are copied from the mask now, so the second step writes exactly what the
    // question below was asked about.
    p.Debito = F(VX1_DEBITO);
    p.FlagRate = I(PIANO_RATE);
    p.Rate = I(NUMERO_RATE);
    p.Acconto = F(ACCONTO_DA_VERSARE);
    p.AccontoMensile = ContestoVX.LiqMensileOAnnuale && !ContestoVX.LiqAnnuale;
    p.LibriSociali = F(LIBRI_SOCIALI);
    p.Credito = F(VX5_CREDITO_RIPORTATO);
    // An archive that is not there does not stop the quadro's own save.
    p.ArchivioNonDisponibile = MotivoArchivioF24NonDisponibile();
    // The one question of the hand-over, asked while nothing is locked nor open.
    if (p.ArchivioNonDisponibile.isEmpty())
        p.Risposta =
            ChiediCompensazioneCredito(p.Chiave, TRIBUTO_CREDITO, AnnoPrecedente, QString(), p.Credito);
    PassaggioInAttesa = p;
    return 0;
}

int32_t EseguiPassaggioF24VX() {
    if (!PassaggioInAttesa) return 0;
    const TPassaggioVX p = *PassaggioInAttesa;
    // Emptied before the work starts, so that a failure or an early return does not leave the same
    // hand-over for a later save.
    PassaggioInAttesa.reset();
    if (CurrMaskForm && CurrMaskForm->CurrKey1 != p.Key1) return 0;
    if (!p.ArchivioNonDisponibile.isEmpty()) {
        AvvisoPassaggioNonFatto(p.ArchivioNonDisponibile);
        return 0;
    }
    // A monthly filer passes the advance as kind 10 with flag 20, and the block below withdraws
    // kind 11 with flag 21; for the others it is the reverse.
    const int tipoAcconto = p.AccontoMensile ? 10 : 11;
    const int flagAcconto = p.AccontoMensile ? 20 : 21;
    // All of the hand-over or none of it: a failure (already reported by the
    // routine that met it) undoes what the hand-over wrote, not the quadro.
    const bool ok = EseguiSottoSavepoint([&] {
        // The first call that returns false stops the chain, and the savepoint then undoes the
        // earlier ones. The calls are made even for amounts of 0, so a debt that has disappeared
        // since the last save is also passed on as 0.
        return PassaSaldo(p.Chiave, p.FlagRate, p.Rate, p.Debito, false) &&
               PassaAcconto(p.Chiave, tipoAcconto, flagAcconto, p.Acconto, false) &&
               PassaAcconto(p.Chiave, p.AccontoMensile ? 11 : 10, p.AccontoMensile ? 21 : 20, 0, true) &&
               PassaLibriSociali(p.Chiave, p.FlagRate, p.LibriSociali, false) &&
               PassaCreditoIva(p.Chiave, p.Credito, p.Risposta);
    });
    if (ok) {
        MostraPassaggioFatto(p.Chiave);
        return 0;
    }
    // The undo itself failed: the save cannot be committed either.
    if (UniDB && UniDB->TransazioneCompromessa) return 2;
    // The savepoint has been undone cleanly, so the quadro is still saved and the user is told
    // that only the hand-over is missing.
    AvvisoPassaggioNonFatto(SCRITTURA_NON_RIUSCITA);
    return 0;
}

// Runs after the row has been deleted, so the key comes from the current taxpayer and not from the
// mask. Both kinds of advance are withdrawn, because which one was passed depends on the
// settlement type at the time of the save.
void RitiroF24VX() {
    const QString chiave = PrgConf.CurrDich.CodFiscReale;
    if (chiave.isEmpty() || PrgConf.CurrDich.CodFiscEsteso.isEmpty()) return;
    const QString fatto =
        QStringLiteral("Quadro VX cancellato, ma gli importi passati in F24 non sono stati ritirati: ");
    const QString consiglio = QStringLiteral("Verificare i debiti e i crediti IVA nell'archivio F24.");
    const QString motivo = MotivoArchivioF24NonDisponibile();
    if (!motivo.isEmpty()) {
        AvvisoArchivioF24(fatto, motivo, consiglio);
        return;
    }
    // Each hand-over was withdrawn with amount 0; what closed forms carry stays.
    const bool ok = EseguiSottoSavepoint([&] {
        return PassaSaldo(chiave, 0, 0, 0, true) && PassaAcconto(chiave, 10, 20, 0, true) &&
               PassaAcconto(chiave, 11, 21, 0, true) && PassaLibriSociali(chiave, 0, 0, true) &&
               PassaCreditoIva(chiave, 0, TRispostaCompensazione::Invariata);
    });
    // With a compromised transaction the notice is skipped, since its text says that the quadro
    // has been deleted.
    if (!ok && !(UniDB && UniDB->TransazioneCompromessa))
        AvvisoArchivioF24(fatto, SCRITTURA_NON_RIUSCITA, consiglio);
}
