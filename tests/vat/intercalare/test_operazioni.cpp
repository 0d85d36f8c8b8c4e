// The quadri of operations and deductions of one module, on the mask without
// a window over the shipped definition of table 90: the tax of every rate
// line (rounded half-up to the cent, never cut), the totals of VE, VF, VJ
// and VC, the mixed-agriculture section, the pro-rata with its own rounding
// and the deductible VAT under each special regime, in euros.

#include "ModuloSenzaFinestra.h"

#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskObj.h"
#include "masks/LibMaskObjList.h"
#include "vat/intercalare/Intercalare.h"

#include <functional>

namespace {

class Operazioni : public ModuloSenzaFinestra {};

struct TRiga {
    int Base;
    int Imposta;
    double Imponibile;
    double Atteso;
};

// Every rate line of the three columns, with a base whose tax is exact, and
// bases whose tax falls between two cents (0.9125, 0.025, 1.005, 9.999 ...).
TEST_F(Operazioni, OgniAliquotaDaLImpostaArrotondataAlCentesimo) {
    struct TColonna {
        const char* Nome;
        std::function<void()> Calcolo;
        std::vector<TRiga> Righe;
    };
    const std::vector<TColonna> colonne = {
        {"VE",
         CalcoloQuadroVE,
         {{300, 301, 1000, 20},
          {302, 303, 1000, 40},
          {304, 305, 101.25, 6.48},
          {3054, 3056, 6.25, 0.44},
          {306, 307, 12.50, 0.91},
          {308, 309, 19.99, 1.50},
          {310, 311, 250.10, 20.76},
          {312, 313, 2.50, 0.21},
          {3121, 3132, 333.33, 29.33},
          {3135, 3136, 10.05, 1.01},
          {3123, 3134, 77.77, 9.57},
          {318, 319, 8.75, 0.35},
          {3319, 3320, 0.50, 0.03},
          {320, 321, 1.15, 0.12},
          {5324, 5325, 45.45, 10.00}}},
        {"VF",
         CalcoloQuadroVF,
         {{400, 401, 0.25, 0.01},
          {402, 403, 1000, 40},
          {404, 405, 0.50, 0.03},
          {40622, 40642, 1000, 64},
          {4066, 4068, 1000, 70},
          {406, 407, 0.05, 0},
          {408, 409, 1000, 75},
          {410, 411, 1000, 83},
          {412, 413, 1000, 85},
          {414, 415, 1000, 88},
          {418, 419, 10.05, 1.01},
          {4191, 4192, 1000, 123},
          {4197, 4198, 1234.57, 271.61}}},
        {"regime 2111",
         CalcoloSezioneRegime2111,
         {{1103, 1104, 1000, 20},
          {1105, 1106, 1000, 40},
          {1107, 1108, 1000, 64},
          {11082, 11084, 1000, 70},
          {1109, 1110, 12.50, 0.91},
          {1111, 1112, 1000, 75},
          {1113, 1114, 1000, 83},
          {1115, 1116, 1000, 85},
          {11161, 11162, 1000, 88},
          {91161, 91162, 1.15, 0.12},
          {11163, 41164, 1000, 123}}},
    };
    for (const TColonna& c : colonne) {
        for (const TRiga& r : c.Righe)
            Scrivi(r.Base, r.Imponibile);
        c.Calcolo();
        for (const TRiga& r : c.Righe)
            EXPECT_DOUBLE_EQ(F(r.Imposta), r.Atteso) << c.Nome << " base " << r.Base << " = " << r.Imponibile;
    }
}

TEST_F(Operazioni, LImpostaDaAliquotaArrotondaAMetaInSuENonTaglia) {
    struct TCaso {
        double Imponibile;
        int Decimi;
        double Atteso;
    };
    const std::vector<TCaso> casi = {
        {10.05, 100, 1.01},     {0.50, 50, 0.03}, {1.15, 100, 0.12},
        {45.45, 220, 10.00},    {0.05, 73, 0},    {12.50, 73, 0.91},
        {1234.57, 220, 271.61}, {0, 220, 0},      {999999.99, 220, 220000},
    };
    for (const TCaso& c : casi)
        EXPECT_DOUBLE_EQ(ImpostaDaAliquota(c.Imponibile, c.Decimi), c.Atteso)
            << c.Imponibile << " " << c.Decimi;
}

TEST_F(Operazioni, TotaliDelQuadroVE) {
    Scrivi(300, 1000);   // 2 %: 20
    Scrivi(5324, 45.45); // 22 %: 10.00
    Scrivi(320, 10.05);  // 10 %: 1.01
    Scrivi(326, -0.01);  // variations and roundings
    for (int id : {328, 329, 330, 331, 9330, 334, 8336, 335})
        Scrivi(id, 100);
    for (int id : {332, 9332, 333, 3333, 3334, 3335, 3336, 3337})
        Scrivi(id, 10);
    Scrivi(336, 50);
    Scrivi(337, 25.5);
    CalcoloQuadroVE();
    EXPECT_DOUBLE_EQ(F(324), 1055.50);
    EXPECT_DOUBLE_EQ(F(325), 31.01);
    EXPECT_DOUBLE_EQ(F(327), 31.00);
    EXPECT_DOUBLE_EQ(F(4333), 80);
    // 1055.50 + 8 x 100 + 80 - 50 - 25.5
    EXPECT_DOUBLE_EQ(F(338), 1860);
    EXPECT_DOUBLE_EQ(F(339), 31.00);
}

TEST_F(Operazioni, TotaliDelQuadroVF) {
    Scrivi(4197, 1234.57); // 22 %: 271.61
    Scrivi(418, 1.15);     // 10 %: 0.12
    Scrivi(425, 300);
    Scrivi(4425, 500); // raises 425
    for (int id : {422, 423, 424, 426, 5426, 427, 428})
        Scrivi(id, 10);
    Scrivi(429, 35.72);
    Scrivi(431, 0.27);
    Scrivi(205, 100);
    Scrivi(206, 200);
    Scrivi(207, 300);
    CalcoloQuadroVF();
    EXPECT_DOUBLE_EQ(F(425), 500);
    EXPECT_DOUBLE_EQ(F(421), 271.73);
    // 1235.72 + 70 + 500 - 35.72
    EXPECT_DOUBLE_EQ(F(430), 1770);
    EXPECT_DOUBLE_EQ(F(432), 272);
    EXPECT_DOUBLE_EQ(F(208), 1170);

    // The other purchases typed by hand stay as typed.
    Barra(204);
    Scrivi(208, 12.34);
    CalcoloQuadroVF();
    EXPECT_DOUBLE_EQ(F(208), 12.34);
    // 425 already above its "di cui": unchanged.
    Scrivi(4425, 100);
    CalcoloQuadroVF();
    EXPECT_DOUBLE_EQ(F(425), 500);
}

TEST_F(Operazioni, TotaleDelQuadroVJSenzaLaRigaDodici) {
    double atteso = 0;
    for (int id = 351; id <= 387; id += 2) {
        Scrivi(id, id / 100.0);
        if (id != 373) atteso += id / 100.0;
    }
    CalcoloQuadroVJ();
    EXPECT_NEAR(atteso, 66.38, 1e-9);
    EXPECT_DOUBLE_EQ(F(388), 66.38);
}

TEST_F(Operazioni, TotaliDelQuadroVC) {
    for (int id = 3204; id <= 3279; ++id)
        Scrivi(id, id - 3200);
    Barra(3201);
    Barra(3202);
    CalcoloQuadroVC();
    struct TTotale {
        int Campo;
        double Atteso;
    };
    // Sum of (id - 3200) over twelve ids of step 2.
    const std::vector<TTotale> totali = {{3228, 12 * 4 + 132},  {3229, 12 * 5 + 132},  {3254, 12 * 30 + 132},
                                         {3255, 12 * 31 + 132}, {3280, 12 * 56 + 132}, {3281, 12 * 57 + 132}};
    for (const TTotale& t : totali)
        EXPECT_DOUBLE_EQ(F(t.Campo), t.Atteso) << t.Campo;

    // Without the "mobile" plafond its columns go.
    Scrivi(3202, QString());
    CalcoloQuadroVC();
    for (int id = 3256; id <= 3281; ++id)
        EXPECT_EQ(S(id), QString()) << id;
    EXPECT_DOUBLE_EQ(F(3228), 180);

    // Without the "fixed" plafond the totals are not touched.
    Scrivi(3201, QString());
    Scrivi(3204, 1);
    CalcoloQuadroVC();
    EXPECT_DOUBLE_EQ(F(3228), 180);

    // Computed by hand: nothing at all.
    Barra(3200);
    Barra(3201);
    Scrivi(3256, 7);
    CalcoloQuadroVC();
    EXPECT_DOUBLE_EQ(F(3256), 7);
    EXPECT_DOUBLE_EQ(F(3228), 180);
}

TEST_F(Operazioni, SezioneDelRegimeAgricoloMisto) {
    Scrivi(1103, 1000);  // 20
    Scrivi(11163, 1000); // 123
    Scrivi(91161, 1.15); // 0.12
    Scrivi(1117, 5.5);
    Scrivi(1120, 10);
    Scrivi(1121, 0.38);
    CalcoloSezioneRegime2111();
    EXPECT_DOUBLE_EQ(F(1118), 2001.15);
    EXPECT_DOUBLE_EQ(F(1119), 148.62);
    EXPECT_DOUBLE_EQ(F(1123), 159);
}

TEST_F(Operazioni, PercentualeProRata) {
    struct TCaso {
        double N, D;
        int Attesa;
    };
    const std::vector<TCaso> casi = {
        {85.4, 100, 85},
        {85.51, 100, 86},
        {85.5, 100, 85},
        {-50, 100, 0},
        {120, 100, 100},
        {0, 100, 0},
        {50, 0, 0},
        {0.4, 100, 0},
        {0.6, 100, 1},
        {99.6, 100, 100},
        {1, 3, 33},
        {2, 3, 67},
        {171, 200, 85},
        // Amounts in cents: 8,550.04 of 10,000.00 is 85.5004 %, above one half
        // (the decimals beyond the third count), so 86.
        {8550.04, 10000, 86},
        // Deductible 855,004 of 1,000,000 euros: 85.5004 %, so 86.
        {855004, 1000000, 86},
        // Exactly one half stays down, whatever the size of the amounts.
        {1710000, 2000000, 85},
    };
    for (const TCaso& c : casi)
        EXPECT_EQ(PercentualeProRata(c.N, c.D), c.Attesa) << c.N << " / " << c.D;
}

// The pro-rata section reads its numerator and denominator from the
// volume of business (338), the exempt operations (331) and its columns.
TEST_F(Operazioni, ProRataDallaSezioneConIlSuoArrotondamento) {
    struct TCaso {
        double Esenti;   // 331
        double Colonna1; // 806, added to the numerator
        QString Testo809;
        int Atteso;
    };
    const std::vector<TCaso> casi = {
        {14.6, 0, QString(), 85},  // 85.4
        {14.49, 0, QString(), 86}, // 85.51
        {14.5, 0, QString(), 85},  // 85.5
        {150, 0, QString(), 0},    // negative
        {0, 20, QString(), 100},   // 120: clamped
    };
    for (const TCaso& c : casi) {
        Scrivi(338, 100);
        Scrivi(331, c.Esenti);
        Scrivi(806, c.Colonna1);
        Scrivi(432, 1000);
        RichiamaCalcoloquadroB();
        EXPECT_EQ(GetMaskObjAsInteger(809, 0), c.Atteso) << c.Esenti << " " << c.Colonna1;
        EXPECT_DOUBLE_EQ(F(814), 1000.0 * c.Atteso / 100) << c.Esenti;
    }
    // Denominator 0.
    Scrivi(338, 0);
    Scrivi(331, 0);
    Scrivi(806, 0);
    RichiamaCalcoloquadroB();
    EXPECT_EQ(GetMaskObjAsInteger(809, 0), 0);
    EXPECT_DOUBLE_EQ(F(814), 0);
}

TEST_F(Operazioni, ProRataIndicataAManoEDetraibile) {
    Scrivi(338, 100);
    Scrivi(331, 20); // 80 %
    Scrivi(432, 1000);
    Scrivi(810, 100);
    Scrivi(812, 40);
    RichiamaCalcoloquadroB();
    EXPECT_EQ(GetMaskObjAsInteger(809, 0), 80);
    // (1000 + 100 - 40) x 0.80 - 100 + 40
    EXPECT_DOUBLE_EQ(F(814), 788);

    // The deductible VAT typed in 803 stands.
    Scrivi(803, 321.45);
    RichiamaCalcoloquadroB();
    EXPECT_DOUBLE_EQ(F(814), 321.45);
    Scrivi(803, 0);

    // A negative result becomes 0.
    Scrivi(810, 5000);
    RichiamaCalcoloquadroB();
    EXPECT_DOUBLE_EQ(F(814), 0);
    Scrivi(810, 0);
    Scrivi(812, 0);

    // A percentage typed by hand is kept (within 0 to 100) and 814 is left alone.
    Barra(813);
    Scrivi(814, 55.55);
    SetMaskObjAsInteger(809, 150, 0);
    RichiamaCalcoloquadroB();
    EXPECT_EQ(GetMaskObjAsInteger(809, 0), 100);
    EXPECT_DOUBLE_EQ(F(814), 55.55);
    SetMaskObjAsInteger(809, 42, 0);
    RichiamaCalcoloquadroB();
    EXPECT_EQ(GetMaskObjAsInteger(809, 0), 42);
    EXPECT_DOUBLE_EQ(F(814), 55.55);
}

TEST_F(Operazioni, ProRataNonApplicabileSvuotaLeColonne) {
    for (const int casella : {804, 805}) {
        for (int id : {806, 807, 808, 1807, 1808, 1809, 1810, 1811, 810, 812})
            Scrivi(id, 11);
        Scrivi(805, casella == 804 ? QStringLiteral("X") : QString());
        SetMaskObjAsInteger(809, 70, 0);
        Scrivi(432, 1000);
        Barra(casella);
        RichiamaCalcoloquadroB();
        for (int id : {806, 807, 808, 1807, 1808, 1809, 1810, 1811, 809, 810, 812})
            EXPECT_EQ(S(id), QString()) << casella << " " << id;
        if (casella == 804) {
            EXPECT_EQ(S(805), QString());
        }
        // No percentage: nothing deductible unless typed in 803.
        EXPECT_DOUBLE_EQ(F(814), 0) << casella;
        Scrivi(casella, QString());
    }
}

TEST_F(Operazioni, IvaAmmessaInDetrazionePerRegime) {
    struct TCaso {
        int Regime; // 0: none
        double Atteso;
    };
    const std::vector<TCaso> casi = {
        {0, 710},       // 200 x 0.5 + 600 + 10
        {2105, 610},    // 600 + 10
        {2106, 610},    //
        {2107, 460},    // 450 + 10
        {2108, 460},    // 900 x 0.5 + 10
        {2109, 343.33}, // 1000 / 3 + 10, to the cent
        {2110, 460},    //
        {3111, 460},    //
        {2111, 410},    // 200 x 0.5 + 300 + 10
        {2112, 460},    //
        {2132, 460},    //
    };
    const std::vector<int> regimi = {2105, 2106, 2107, 2108, 2109, 2110, 3111, 2111, 2112, 2132};
    for (const TCaso& c : casi) {
        for (int r : regimi)
            Scrivi(r, r == c.Regime ? QStringLiteral("X") : QString());
        Scrivi(327, c.Regime == 2109 ? 1000 : 900);
        Scrivi(432, 600);
        Scrivi(814, 450);
        Scrivi(1133, 200);
        Scrivi(1123, 300);
        Scrivi(1135, 10);
        CalcoloIvaAmmessa();
        EXPECT_DOUBLE_EQ(F(1137), c.Atteso) << c.Regime;
    }
    // The adjustments of 1135 may be negative.
    for (int r : regimi)
        Scrivi(r, QString());
    Scrivi(1135, -100.25);
    CalcoloIvaAmmessa();
    EXPECT_DOUBLE_EQ(F(1137), 599.75);
}

TEST_F(Operazioni, IvaAmmessaIndicataAManoONessunaDetrazione) {
    Scrivi(432, 600);
    Scrivi(1137, 123.45);
    Barra(1136);
    CalcoloIvaAmmessa();
    EXPECT_DOUBLE_EQ(F(1137), 123.45);
    Scrivi(1136, QString());
    Barra(2130);
    CalcoloIvaAmmessa();
    EXPECT_DOUBLE_EQ(F(1137), 0);
}

TEST_F(Operazioni, QuadroVA) {
    auto* campo200 = m_maschera->MaskObjList().PerIdMask(200);
    ASSERT_NE(campo200, nullptr);
    Barra(201);
    CalcoloQuadroVA();
    EXPECT_TRUE(campo200->Obbligatorio());
    Scrivi(201, QString());
    CalcoloQuadroVA();
    EXPECT_FALSE(campo200->Obbligatorio());
    Scrivi(200, QStringLiteral("01234567897"));
    Barra(201);
    Barra(224);
    CalcoloQuadroVA();
    EXPECT_EQ(S(200), QString());
    EXPECT_EQ(S(201), QString());
}

} // namespace
