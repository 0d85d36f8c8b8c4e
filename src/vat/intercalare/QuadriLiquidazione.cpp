// The settlement quadri of a module: VH (periodic settlements), VK (group
// VAT), VP (last periodic settlement), VQ (periodic VAT of earlier years),
// VT (operations by kind of customer, module 1 only) and VL, the annual
// settlement that leads from the output and deductible VAT of the module
// down to the VAT to pay or the credit. Amounts are not rounded here: the
// filing file rounds them when it writes them.

#include "vat/intercalare/CampiLiquidazione.h"
#include "vat/intercalare/Intercalare.h"

#include "database/LibDBStruttura.h"
#include "database/LibNumerazioneVL.h"
#include "vat/IvaTabelleQuadri.h"

#include <algorithm>

using namespace liquidazione;

namespace {

// The five lines of VQ: year, periodic VAT due, paid, paid late, paid
// later still, the two interest amounts and the result, twenty ids apart.
constexpr int PRIMO_RIGO_VQ = 7100;
constexpr int PASSO_RIGHI_VQ = 20;
constexpr int NUMERO_RIGHI_VQ = 5;

// The lines of VN: column 3, the credit of a supplementary return in favour,
// goes into VL11 when column 2 ("Gruppo") is empty; ticked, the controlling
// company's group prospectus takes it in VW28.
struct TRigoVN {
    int Utilizzato;
    int Importo;
};
constexpr TRigoVN RIGHI_VN[] = {{991371, 991372}, {991376, 991377}, {991381, 991382}, {991386, 991387}};

double NonNegativo(double v) {
    return v < 0 ? 0 : v;
}

// Debit minus credit as the pair of fields (debit, credit) shows it: one of
// the two is 0.
void ImpostaSaldo(double saldo, int idDebito, int idCredito) {
    Imposta(idDebito, saldo >= 0 ? saldo : 0);
    Imposta(idCredito, saldo < 0 ? -saldo : 0);
}

bool IsMeseFineGruppo(const QString& mese) {
    const QString m = mese.trimmed();
    return m == QLatin1String("12") || m == QLatin1String("13");
}

// The VL30 columns 3, 4 and 5: periodic VAT paid, paid late, paid afterwards.
double VersatoVL30() {
    return F(30318) + F(51140) + F(51180);
}

// The credits of VL section 3 (VL4, VL10 to VL12, VL25 to VL31 and the
// credits the other modules bring); versamentiVL30 stands for VL30 column 1.
// A group member keeps for itself, in VX2, the credits it cannot transfer
// to the group: VL10, VL11 column 2 and VL12 column 2, each already inside
// its line's first column. They leave the balance the member transfers
// (VL33, VL39, VX8), or the same euros would be credited twice.
double CreditiVL(double versamentiVL30) {
    const bool membro = Compilato(6110);
    const double vl10 = membro ? 0 : F(5116);
    const double vl11NonTrasferibile = membro ? F(51179) : 0;
    return F(5108) + ContestoIntercalare.CreditiL8AltriModuli + F(51500) + F(6112) + F(6114) + vl10 +
           F(5117) - vl11NonTrasferibile + F(6115) - F(6111) + F(29118) + versamentiVL30 + F(5119);
}

// VL12: the credits of VQ (column 8 of each line), periodic VAT paid after
// its term.
double CreditiVQ() {
    double totale = 0;
    for (int i = 0; i < NUMERO_RIGHI_VQ; ++i)
        totale += F(PRIMO_RIGO_VQ + i * PASSO_RIGHI_VQ + 12);
    return totale;
}

} // namespace

void CalcoloQuadroVH() {
    for (const TRigoVH& r : RIGHI_VH)
        if (F(r.Credito) > 0) Imposta(r.Debito, 0);
    // Totals written by hand stay as typed.
    if (Compilato(1325)) return;
    double debiti = 0;
    for (size_t i = 0; i + 1 < RIGHI_VH.size(); ++i)
        debiti += F(RIGHI_VH[i].Debito);
    // The fourth quarter's debit is settled in the return, not periodically,
    // except by taxpayers who settle once a year.
    if (ContestoIntercalare.LiqAnnuale) debiti += F(13098);
    Imposta(1326, debiti);
    Imposta(1327, F(13092) + F(1328));
}

void CalcoloQuadroVK() {
    ImpostaSaldo(F(1361) - F(1360), 1362, 1363);
    // Control that lasted the whole year: no section for its end.
    if (GetMaskObjAsInteger(1358, 1) == 12) {
        ClearMaskObjs(1368, 1378, 0);
        Svuota(13755);
    }
}

void CalcoloQuadroVP() {
    ImpostaSaldo(F(6524) - F(6526), 6528, 6530);
    if (Testo(6512) == QLatin1String("5")) {
        Imposta(6546, 0);
        Imposta(6548, 0);
        return;
    }
    // VP14: debit, previous debit and the quarterly interest of VP12 against
    // every credit and the advance; the advance method (6542) takes no part.
    const double saldo =
        F(6528) + F(6532) + F(6541) - (F(6530) + F(6534) + F(6536) + F(6538) + F(6540) + F(6544));
    ImpostaSaldo(saldo, 6546, 6548);
}

void CalcoloQuadroVQ() {
    for (int i = 0; i < NUMERO_RIGHI_VQ; ++i) {
        const int b = PRIMO_RIGO_VQ + i * PASSO_RIGHI_VQ;
        const double nonVersato = NonNegativo(F(b + 2) - F(b + 4) - F(b + 6));
        Imposta(b + 12, NonNegativo(F(b + 8) + F(b + 10) + F(b + 11) - nonVersato));
    }
}

void CalcoloQuadroVT() {
    // The totals cover every module of the taxpayer, so they live on module 1 only.
    if (NumeroModulo() > 1) return;
    Imposta(6003, F(324) + ContestoIntercalare.TotaleVE23AltriModuli);
    Imposta(6004, F(327) + ContestoIntercalare.TotaleVE25AltriModuli);
    Imposta(6007, F(6003) - F(6005));
    Imposta(6008, F(6004) - F(6006));
    double dispari = 0;
    double pari = 0;
    for (int id = 6009; id <= 6049; id += 2)
        dispari += F(id);
    for (int id = 6010; id <= 6050; id += 2)
        pari += F(id);
    Imposta(6051, dispari);
    Imposta(6052, pari);
}

// VL38, what is due after VL34 to VL36: its own step, so that the interest
// button of VL36 updates it at once without the whole calculation, which
// would take the lines above from the quadri again.
double InteressiTrimestrali() {
    return NonNegativo((F(5124) - F(5125) - F(5126)) * 0.01);
}

void CalcoloSaldoVL38() {
    Imposta(5129, F(5124) - F(5125) - F(5126) + F(5127));
}

void CalcoloQuadroVL() {
    const TContestoIntercalare& c = ContestoIntercalare;
    // Section 1: output VAT against deductible VAT.
    Imposta(5100, F(339) + F(388));
    Imposta(5106, F(1137));
    Imposta(5107, 0);
    Imposta(5108, 0);
    if (F(5100) > F(5106))
        Imposta(5107, F(5100) - F(5106));
    else
        Imposta(5108, F(5106) - F(5100));

    // Section 3, debits.
    if (Spuntato(51109)) Imposta(5110, SommaCreditiVH());
    if (!Compilato(1357)) Imposta(5110, 0);
    if (!Compilato(51139) && !c.LiqMensileOAnnuale) Imposta(5113, NonNegativo(F(1326) / 101));
    Imposta(5121, F(5107) + c.DebitiL8AltriModuli + F(5109) + F(5110) + F(5112) + F(5113));

    // A group control that lasted to the end of the year (or a merger) leaves
    // the periodic VAT and the previous year's credit to the group.
    const int meseVK = GetMaskObjAsInteger(1358, 1);
    const bool fineGruppo = meseVK == 12 || meseVK == 13 || IsMeseFineGruppo(c.MeseVKModulo1);

    // VL30: the periodic VAT due (column 2) against what was paid (3 to 5).
    // Column 2 is emptied for the group before column 1 is taken from it, so
    // that calculating again gives the same column 1.
    if (Compilato(30220)) Imposta(30218, F(1326) + F(1324));
    if (fineGruppo) Imposta(30218, 0);
    const double versato = VersatoVL30();
    Imposta(30118, versato >= F(30218) ? versato : F(30218));

    if (Spuntato(51199)) Imposta(5119, SommaDebitiVH());
    if (!Compilato(1357)) Imposta(5119, 0);

    // The previous year's credit left after its use in F24: VL25 outside the
    // group; a member whose group control lasted to the end of the year keeps
    // it as VL10, and likewise the credits of VQ (VL12) as its column 2.
    if (fineGruppo) {
        Svuota(6113);
        ImpostaTesto(6110, QStringLiteral("X"));
    } else {
        ImpostaTesto(6113, QStringLiteral("X"));
        Svuota(6110);
    }
    Imposta(6115, CreditiVQ());
    if (Compilato(6110)) {
        Imposta(5116, F(5115) - F(5111));
        Imposta(6111, F(6115));
        Imposta(6114, 0);
    } else {
        Imposta(6114, F(5115) - F(5111));
        Imposta(6111, 0);
    }

    double creditiVN = 0;
    for (const TRigoVN& r : RIGHI_VN)
        if (!Compilato(r.Utilizzato)) creditiVN += F(r.Importo);
    Imposta(5117, creditiVN);
    // Column 2 is a part of column 1: never more than it.
    Imposta(51179, std::min(F(51179), F(5117)));

    // Section 3, credits, and the balance.
    Imposta(5122, CreditiVL(F(30118)));
    const double differenza = F(5121) - F(5122);
    if (F(5122) >= F(5121)) {
        // The credit counts what was actually paid in VL30, not what was due.
        Imposta(5123, NonNegativo(CreditiVL(VersatoVL30()) - F(5121)));
        Imposta(5124, 0);
    } else {
        Imposta(5124, F(5121) - F(5122));
        Imposta(5123, 0);
    }
    Imposta(5125, std::min(F(5125), F(5124)));
    Imposta(5126, std::min(F(5126), F(5124) - F(5125)));
    // The 1% interest of VL36 belongs to quarterly taxpayers with VAT to pay.
    // Once there, it is 1% of what is due after VL34 and VL35 and follows
    // it, as the button computes it: an interest left from an earlier VL32
    // would be filed with the new one.
    if (c.LiqMensileOAnnuale) Imposta(5127, 0);
    if (F(5127) < 0) Imposta(5127, 0);
    if (F(5123) > 0) Imposta(5127, 0);
    if (F(5127) > 0) Imposta(5127, InteressiTrimestrali());
    Imposta(5128, std::min(F(5128), F(5123)));
    CalcoloSaldoVL38();
    Imposta(5130, F(5123) - F(5128));

    // VL41: periodic VAT due and not paid. It is no credit: VL40 (the credit a
    // group member cannot transfer) is the user's own figure and is left alone.
    Imposta(51122, 0);
    if (differenza < 0 && -differenza - F(5123) > 0) Imposta(51122, NonNegativo(F(30218) - VersatoVL30()));
}

TMigrazioneDati MigrazioneNumerazioneVL() {
    // The table without VL31 is the earlier layout. One statement: every
    // right-hand side reads the row as it was, so the values move along the
    // chain without a step between. A group member's VL12 column 2 held last
    // year's credit, which VL10 holds now (its VL10 was kept at 0 then).
    TMigrazioneDati m;
    m.IdRes = ID_RES_INTERCALARE;
    m.Marcatore = MarcatoreNumerazioneVL();
    m.Istruzioni = {IstruzioneNumerazioneVL()};
    return m;
}

TMigrazioneDati MigrazioneCreditiVN() {
    // The table with VL26 is the earlier layout: the credits of VN were
    // VL26 and VL11 a typed credit transferred. VL11 takes the credits of the
    // VN lines without the "Gruppo" box, as the calculation does; the typed
    // amount joins VL27, the credits transferred, so that the balance stays
    // as it was; VL11 column 2 stays a part of the new column 1.
    QStringList righi;
    for (int n = 1; n <= 4; ++n)
        righi << QStringLiteral(
                     "case when coalesce(trim(vn%1_2), '') = '' then coalesce(vn%1_3, 0) else 0 end")
                     .arg(n);
    const QString vn = QStringLiteral("(") + righi.join(QStringLiteral(" + ")) + QStringLiteral(")");
    TMigrazioneDati m;
    m.IdRes = ID_RES_INTERCALARE;
    m.ColonnaAbolita = QStringLiteral("vl026001");
    m.Istruzioni = {QStringLiteral("update %1 set vl027001 = coalesce(vl027001, 0) + coalesce(vl011001, 0), "
                                   "vl011001 = ") +
                    vn + QStringLiteral(", l11_2 = case when coalesce(l11_2, 0) > ") + vn +
                    QStringLiteral(" then ") + vn + QStringLiteral(" else l11_2 end")};
    return m;
}

void RegistraMigrazioniIntercalare() {
    RegistraMigrazioneDati(MigrazioneNumerazioneVL());
    RegistraMigrazioneDati(MigrazioneCreditiVN());
}
