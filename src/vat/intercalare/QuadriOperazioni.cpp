// The quadri of operations and deductions of one module: VA, VE, VJ, VF, VC,
// the mixed-agriculture regime section (flag 2111), the pro-rata section
// (flag 2107) and the deductible VAT of the module (field 1137).

#include "vat/intercalare/CampiIntercalare.h"
#include "vat/intercalare/Intercalare.h"

#include "framework/LibEccezioni.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

using namespace CampiIntercalare;

namespace {

// One rate with its base and tax fields in VE, in VF and in the regime
// section; 0 where that quadro has no line at this rate. The rate is in
// tenths of a point so that 7.3 % is the exact 73 and never 7.2999...
struct TAliquotaIntercalare {
    int BaseVE, ImpostaVE;
    int BaseVF, ImpostaVF;
    int BaseRegime, ImpostaRegime;
    int Decimi;
};

constexpr std::array<TAliquotaIntercalare, 16> kAliquote = {{
    {300, 301, 400, 401, 1103, 1104, 20},
    {302, 303, 402, 403, 1105, 1106, 40},
    {0, 0, 404, 405, 0, 0, 50},
    {304, 305, 40622, 40642, 1107, 1108, 64},
    {3054, 3056, 4066, 4068, 11082, 11084, 70},
    {306, 307, 406, 407, 1109, 1110, 73},
    {308, 309, 408, 409, 1111, 1112, 75},
    {310, 311, 410, 411, 1113, 1114, 83},
    {312, 313, 412, 413, 1115, 1116, 85},
    {3121, 3132, 414, 415, 11161, 11162, 88},
    {3135, 3136, 418, 419, 91161, 91162, 100},
    {3123, 3134, 4191, 4192, 11163, 41164, 123},
    {318, 319, 0, 0, 0, 0, 40},
    {3319, 3320, 0, 0, 0, 0, 50},
    {320, 321, 0, 0, 0, 0, 100},
    {5324, 5325, 4197, 4198, 0, 0, 220},
}};

enum class TColonnaAliquota { VE, VF, Regime };

int Base(const TAliquotaIntercalare& a, TColonnaAliquota c) {
    return c == TColonnaAliquota::VE ? a.BaseVE : c == TColonnaAliquota::VF ? a.BaseVF : a.BaseRegime;
}
int Tassa(const TAliquotaIntercalare& a, TColonnaAliquota c) {
    return c == TColonnaAliquota::VE   ? a.ImpostaVE
           : c == TColonnaAliquota::VF ? a.ImpostaVF
                                       : a.ImpostaRegime;
}

// Each tax field of the column := its base times the rate; the sums of the
// bases and of the tax fields of the column come back.
void CalcolaAliquote(TColonnaAliquota colonna, double& totaleBasi, double& totaleImposte) {
    totaleBasi = 0;
    totaleImposte = 0;
    for (const TAliquotaIntercalare& a : kAliquote) {
        const int base = Base(a, colonna);
        if (base == 0) continue;
        const double imponibile = F(base);
        const double imposta = ImpostaDaAliquota(imponibile, a.Decimi);
        Imposta(Tassa(a, colonna), imposta);
        totaleBasi += imponibile;
        totaleImposte += F(Tassa(a, colonna));
    }
}

// The special-regime flags and what each makes of the deductible VAT; at
// most one is ticked once the calculation has applied their precedence.
struct TDetrazioneRegime {
    int Flag;
    std::function<double()> Detraibile; // before the adjustments of 1135
};

const std::vector<TDetrazioneRegime>& DetrazioniRegime() {
    static const std::vector<TDetrazioneRegime> tabella = {
        {2105, [] { return F(432); }},       {2106, [] { return F(432); }},
        {2107, [] { return F(814); }},       {2108, [] { return F(327) * 0.5; }},
        {2109, [] { return F(327) / 3; }},   {2110, [] { return F(327) * 0.5; }},
        {3111, [] { return F(327) * 0.5; }}, {2111, [] { return F(1133) * 0.5 + F(1123); }},
        {2112, [] { return F(327) * 0.5; }}, {2132, [] { return F(327) * 0.5; }},
    };
    return tabella;
}

} // namespace

double ImpostaDaAliquota(double imponibile, int decimiDiPunto) {
    return Arrotonda(1, imponibile * decimiDiPunto / 1000.0);
}

int PercentualeProRata(double numeratore, double denominatore) {
    if (!std::isfinite(numeratore) || !std::isfinite(denominatore)) return 0;
    // The ratio is decided on the amounts themselves, in cents, with whole
    // numbers: cutting the quotient first would turn 85.5004 % into 85.
    const long long n = std::llround(numeratore * 100);
    const long long d = std::llround(denominatore * 100);
    if (d <= 0 || n <= 0) return 0;
    if (n >= d) return 100;
    // Beyond any amount the form holds the products below would overflow.
    constexpr long long kMassimo = 1'000'000'000'000'000LL; // 10^13 euros in cents
    if (n > kMassimo || d > kMassimo)
        return std::clamp(static_cast<int>(std::lround(numeratore / denominatore * 100)), 0, 100);
    const long long cento = n * 100;
    const long long intera = cento / d;
    // Up only when the decimals exceed one half: 2 * n * 100 > (2 * intera + 1) * d.
    const bool su = cento * 2 > (2 * intera + 1) * d;
    return std::clamp(static_cast<int>(intera) + (su ? 1 : 0), 0, 100);
}

void CalcoloQuadroVA() {
    SetObbligatorioMaskObjs({200}, Compilato(201), 0);
    if (Compilato(224)) {
        Svuota(200);
        Svuota(201);
    }
}

void CalcoloQuadroVE() {
    double basi = 0, imposte = 0;
    CalcolaAliquote(TColonnaAliquota::VE, basi, imposte);
    Imposta(324, basi);
    Imposta(325, imposte);
    Imposta(327, F(325) + F(326));
    Imposta(4333, Somma({332, 9332, 333, 3333, 3334, 3335, 3336, 3337}));
    Imposta(338, Somma({324, 328, 329, 330, 331, 9330, 4333, 334, 8336, 335}) - F(336) - F(337));
    Imposta(339, F(327));
}

void CalcoloQuadroVJ() {
    double totale = 0;
    for (int id = 351; id <= 371; id += 2)
        totale += F(id);
    // VJ12's tax (373) is not part of the total.
    for (int id = 375; id <= 387; id += 2)
        totale += F(id);
    Imposta(388, totale);
}

void CalcoloQuadroVF() {
    double basi = 0, imposte = 0;
    CalcolaAliquote(TColonnaAliquota::VF, basi, imposte);
    Imposta(421, imposte);
    if (F(4425) > F(425)) Imposta(425, F(4425));
    Imposta(430, basi + Somma({422, 423, 424, 425, 426, 5426, 427, 428}) - F(429));
    Imposta(432, F(431) + F(421));
    if (!Compilato(204)) Imposta(208, F(430) - F(205) - F(206) - F(207));
}

void CalcoloQuadroVC() {
    if (Compilato(3200)) return;
    if (!Barrato(3202)) ClearMaskObjs(3256, 3281, 0);
    if (!Barrato(3201)) return;
    // Each total is the sum of one column over the twelve months: even ids
    // for the first column of a pair, odd ids for the second.
    struct TColonnaVC {
        int Totale, Primo;
    };
    constexpr std::array<TColonnaVC, 6> colonne = {
        {{3228, 3204}, {3229, 3205}, {3254, 3230}, {3255, 3231}, {3280, 3256}, {3281, 3257}}};
    for (const TColonnaVC& c : colonne) {
        double totale = 0;
        for (int mese = 0; mese < 12; ++mese)
            totale += F(c.Primo + 2 * mese);
        Imposta(c.Totale, totale);
    }
}

void CalcoloSezioneRegime2111() {
    double basi = 0, imposte = 0;
    CalcolaAliquote(TColonnaAliquota::Regime, basi, imposte);
    Imposta(1118, basi);
    Imposta(1119, imposte + F(1117));
    Imposta(1123, F(1119) + F(1120) + F(1121));
}

void CalcoloIvaAmmessa() {
    if (Compilato(1136)) return;
    Imposta(1137, 0);
    if (Compilato(2130)) return;
    for (const TDetrazioneRegime& r : DetrazioniRegime()) {
        if (!Barrato(r.Flag)) continue;
        Imposta(1137, r.Detraibile() + F(1135));
        return;
    }
    Imposta(1137, F(1133) * 0.5 + F(432) + F(1135));
}

void RichiamaCalcoloquadroB() {
    try {
        const auto svuota = [](std::initializer_list<int> campi) {
            for (int id : campi)
                Svuota(id);
        };
        bool calcolaDetraibile = true;
        if (Compilato(804)) {
            svuota({805, 806, 807, 808, 1807, 1808, 1809, 1810, 1811, 809, 810, 812});
        } else if (Compilato(805)) {
            svuota({806, 807, 808, 1807, 1808, 1809, 1810, 1811, 809, 810, 812});
        } else {
            const double base = F(338) - F(1811);
            const double n = base + F(806) + F(1808) + F(1809) + F(1810) - (F(331) - F(1807));
            const double d = base + F(1808) + F(1809) - F(807) - F(808);
            if (!Barrato(813)) SetMaskObjAsInteger(809, PercentualeProRata(n, d), 0);
            // A percentage typed by hand is kept, within 0 to 100.
            SetMaskObjAsInteger(809, std::clamp(GetMaskObjAsInteger(809, 0), 0, 100), 0);
            calcolaDetraibile = !Compilato(813);
        }
        if (!calcolaDetraibile) return;
        const double percentuale = GetMaskObjAsInteger(809, 0);
        double detraibile = (F(432) + F(810) - F(812)) * (percentuale / 100) - F(810) + F(812);
        if (F(803) > 0) detraibile = F(803);
        Imposta(814, std::max(detraibile, 0.0));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("RichiamaCalcoloquadroB"));
        throw;
    }
}
