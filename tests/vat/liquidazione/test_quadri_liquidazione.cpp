// The settlement quadri of a module, computed on the mask without a window
// from the values a user would type, with the euros each line must show.

#include "ModuloProva.h"

#include <functional>

namespace {

struct TCasoQuadro {
    const char* Nome;
    TValori Valori;
    TTesti Testi;
    std::function<void(TContestoIntercalare&)> Contesto;
    TValori Attesi;
    TTesti TestiAttesi;
};

class QuadriLiquidazione : public ModuloProva {
protected:
    void Esegui(const std::vector<TCasoQuadro>& casi, void (*calcolo)(), int modulo = 1) {
        for (const TCasoQuadro& c : casi) {
            SCOPED_TRACE(c.Nome);
            ASSERT_NO_FATAL_FAILURE(NuovoModulo(modulo));
            if (c.Contesto) c.Contesto(ContestoIntercalare);
            Scrivi(c.Valori);
            Scrivi(c.Testi);
            calcolo();
            Attesi(c.Attesi);
            for (const auto& [id, t] : c.TestiAttesi)
                EXPECT_EQ(T(id), t) << "campo " << id;
        }
        EXPECT_TRUE(Ui().Richieste.empty());
    }
};

const QString X = QStringLiteral("X");

TEST_F(QuadriLiquidazione, VHAzzeraIlDebitoDelRigoConCreditoESommaIDebiti) {
    // Fifteen debits of 100 (13002 to 13092) and the fourth quarter's 300.
    TValori debiti;
    for (int id : {13002, 13008, 13014, 13020, 13028, 13034, 13040, 13046, 13054, 13060, 13066, 13072, 13080,
                   13086, 13092})
        debiti.emplace_back(id, 100);
    debiti.emplace_back(13098, 300);
    TValori conCredito = debiti;
    conCredito.emplace_back(13000, 50); // January has a credit: its debit goes
    // Whole euros: 12,50 typed is 13.
    conCredito.emplace_back(1328, 12.5);
    Esegui({{"trimestrale", debiti, {}, nullptr, {{1326, 1500}, {1327, 100}}, {}},
            {"annuale: il quarto trimestre entra nei debiti",
             debiti,
             {},
             [](TContestoIntercalare& c) { c.LiqAnnuale = true; },
             {{1326, 1800}},
             {}},
            {"credito di gennaio", conCredito, {}, nullptr, {{13002, 0}, {1326, 1400}, {1327, 113}}, {}},
            {"totali scritti a mano",
             {{13000, 50}, {13002, 80}, {13008, 70}, {1326, 999}, {1327, 888}},
             {{1325, X}},
             nullptr,
             {{13002, 0}, {1326, 999}, {1327, 888}},
             {}}},
           &CalcoloQuadroVH);
}

TEST_F(QuadriLiquidazione, VKDifferenzaADebitoOACreditoEControlloPerLAnnoIntero) {
    TValori fineControllo;
    for (int id = 1368; id <= 1378; ++id)
        fineControllo.emplace_back(id, id);
    fineControllo.emplace_back(13755, 5);
    fineControllo.emplace_back(1360, 300);
    fineControllo.emplace_back(1361, 1000);
    Esegui({{"debito", {{1360, 300}, {1361, 1000}, {1363, 55}}, {}, nullptr, {{1362, 700}, {1363, 0}}, {}},
            {"credito", {{1360, 1000}, {1361, 300}, {1362, 55}}, {}, nullptr, {{1362, 0}, {1363, 700}}, {}},
            {"pari", {{1360, 400}, {1361, 400}}, {}, nullptr, {{1362, 0}, {1363, 0}}, {}},
            {"controllo fino a novembre",
             fineControllo,
             {{1358, QStringLiteral("11")}},
             nullptr,
             {{1368, 1368}, {1378, 1378}, {13755, 5}, {1362, 700}},
             {}},
            {"controllo per tutto l'anno",
             fineControllo,
             {{1358, QStringLiteral("12")}},
             nullptr,
             {{1362, 700}},
             {{1368, QString()}, {1372, QString()}, {1378, QString()}, {13755, QString()}}}},
           &CalcoloQuadroVK);
}

TEST_F(QuadriLiquidazione, VPSaldoDelPeriodoConGliInteressiTrimestrali) {
    // VP14 = VP6 col.1 + VP7 + VP12 - (VP6 col.2 + VP8 + VP9 + VP10 + VP11 + VP13)
    const TValori crediti = {{6532, 50}, {6541, 20}, {6534, 100}, {6536, 300},
                             {6538, 40}, {6540, 60}, {6544, 500}};
    TValori debito = crediti;
    debito.insert(debito.end(), {{6524, 5000}, {6526, 3000}});
    TValori credito = crediti;
    credito.insert(credito.end(), {{6524, 1000}, {6526, 4000}});
    Esegui({{"a debito",
             debito,
             {{6542, QStringLiteral("2")}},
             nullptr,
             {{6528, 2000}, {6530, 0}, {6546, 1070}, {6548, 0}},
             {}},
            {"a credito", credito, {}, nullptr, {{6528, 0}, {6530, 3000}, {6546, 0}, {6548, 3930}}, {}},
            // Whole euros: 15,30 of interest is 15.
            {"solo interessi", {{6541, 15.3}}, {}, nullptr, {{6546, 15}, {6548, 0}}, {}},
            {"quinto trimestre",
             debito,
             {{6512, QStringLiteral("5")}},
             nullptr,
             {{6528, 2000}, {6546, 0}, {6548, 0}},
             {}}},
           &CalcoloQuadroVP);
}

TEST_F(QuadriLiquidazione, VQOgniRigoDellAnnoPrecedente) {
    Esegui({{"cinque righi",
             {// line 1: 300 not paid, 525 paid late
              {7102, 1000},
              {7104, 600},
              {7106, 100},
              {7108, 500},
              {7110, 20},
              {7111, 5},
              // line 2: nothing left unpaid
              {7122, 100},
              {7124, 300},
              {7128, 50},
              // line 3: more unpaid than paid late
              {7142, 1000},
              {7148, 100},
              {7152, 77},
              // line 4: exactly paid
              {7162, 400},
              {7164, 100},
              {7168, 300},
              // line 5: 35,50 is 36 in whole euros, 26 left
              {7182, 10},
              {7190, 35.5}},
             {},
             nullptr,
             {{7112, 225}, {7132, 50}, {7152, 0}, {7172, 0}, {7192, 26}},
             {}}},
           &CalcoloQuadroVQ);
}

TEST_F(QuadriLiquidazione, VTSommaGliAltriModuliSoloSulPrimo) {
    const TValori valori = {{324, 10000}, {327, 2200}, {6005, 4000}, {6006, 800}, {6009, 100},
                            {6049, 50},   {6027, 7},   {6010, 10},   {6050, 5},   {6030, 1}};
    const auto altri = [](TContestoIntercalare& c) {
        c.TotaleVE23AltriModuli = 5000;
        c.TotaleVE25AltriModuli = 1100;
    };
    Esegui({{"modulo 1",
             valori,
             {},
             altri,
             {{6003, 15000}, {6004, 3300}, {6007, 11000}, {6008, 2500}, {6051, 157}, {6052, 16}},
             {}}},
           &CalcoloQuadroVT);
    Esegui({{"modulo 2", valori, {}, altri, {}, {{6003, QString()}, {6004, QString()}, {6051, QString()}}}},
           &CalcoloQuadroVT, 2);
}

// VL for a quarterly taxpayer with VAT to pay, the other modules' debit
// counted: 30000 - 4000 + 1000 + 50 (VL22) + 100 (interest on 10100) against
// 700 (VL25: VL8 1000 - VL9 300) + 10300 (VL30 col. 1: what was due, above
// what was paid). The interest of VL36 stored from an earlier VL32 follows
// this one: 1% of 16150 - 200 - 100 = 158,50, 159 in whole euros.
TEST_F(QuadriLiquidazione, VLADebitoPerUnTrimestrale) {
    Esegui({{"debito",
             {{339, 30000},
              {1137, 4000},
              {1326, 10100},
              {1324, 200},
              {5112, 50},
              {30318, 10000},
              {51140, 100},
              {5115, 1000},
              {5111, 300},
              {5125, 200},
              {5126, 100},
              {5127, 148.5},
              {5128, 50}},
             {{30220, X}},
             [](TContestoIntercalare& c) { c.DebitiL8AltriModuli = 1000; },
             {{5100, 30000}, {5106, 4000},   {5107, 26000},  {5108, 0}, {5110, 0},   {5113, 100},
              {5121, 27150}, {30218, 10300}, {30118, 10300}, {5119, 0}, {6111, 0},   {6114, 700},
              {5117, 0},     {5122, 11000},  {5124, 16150},  {5123, 0}, {5125, 200}, {5126, 100},
              {5127, 159},   {5128, 0},      {5129, 16009},  {5130, 0}, {51122, 0},  {51124, 0}},
             {{6113, X}, {6110, QString()}}}},
           &CalcoloQuadroVL);
}

// VL for a monthly taxpayer with a credit: 500 of debits (VL20) against
// 4000 (VL4) + 400 (other modules) + 100 (VL11: VN1, VN2 goes to the group) +
// 1500 (VL25: VL8 2000 - VL9 500) + 3000 (VL30 col. 2, due, above 1000
// paid); the credit counts
// the 1000 paid instead of the 3000 due.
TEST_F(QuadriLiquidazione, VLACreditoPerUnMensile) {
    Esegui({{"credito",
             {{339, 1000},
              {1137, 5000},
              {1326, 10100},
              {5109, 500},
              {30218, 3000},
              {30318, 1000},
              {5115, 2000},
              {5111, 500},
              {991372, 100},
              {991377, 200},
              {5125, 300},
              {5127, 20},
              {5128, 1000}},
             {{991376, X}},
             [](TContestoIntercalare& c) {
                 c.LiqMensileOAnnuale = true;
                 c.CreditiL8AltriModuli = 400;
             },
             {{5107, 0},
              {5108, 4000},
              {5113, 0},
              {5121, 500},
              {30118, 3000},
              {6114, 1500},
              {5117, 100},
              {5122, 9000},
              {5123, 6500},
              {5124, 0},
              {5125, 0},
              {5126, 0},
              {5127, 0},
              {5128, 1000},
              {5129, 0},
              {5130, 5500},
              // VL41: 3,000 due, 1,000 paid. VL40 stays empty: unpaid VAT is no credit.
              {51122, 2000},
              {51124, 0}},
             {}}},
           &CalcoloQuadroVL);
}

TEST_F(QuadriLiquidazione, VLSogliePassiDelGruppoEInteressi) {
    const TValori vh = {{13000, 100}, {13008, 300}, {13098, 400}};
    TValori gruppo = vh;
    gruppo.insert(gruppo.end(), {{339, 2000},
                                 {1137, 2000},
                                 {5113, 77},
                                 {1326, 10100},
                                 {5115, 1000},
                                 {5111, 200},
                                 {5116, 50},
                                 {6114, 9}});
    TValori senzaGruppo = gruppo;
    Esegui(
        {{"pari, controllo per tutto l'anno",
          gruppo,
          {{1357, QStringLiteral("01234567897")},
           {51109, X},
           {51199, X},
           {51139, X},
           {1358, QStringLiteral("12")}},
          nullptr,
          {{5107, 0},
           {5108, 0},
           {5110, 100},
           {5113, 77},
           {5121, 177},
           {5119, 700},
           // Last year's credit 1000 - 200 stays with the member as VL10,
           // out of the balance it transfers: credits VL31 300 + 400 = 700.
           {5116, 800},
           {6111, 0},
           {6114, 0},
           {30218, 0},
           {5122, 700},
           {5123, 523},
           {5124, 0},
           {5130, 523},
           {51122, 0},
           {51124, 0}},
          {{6110, X}, {6113, QString()}}},
         {"riporti da VH senza gruppo: nulla",
          senzaGruppo,
          {{51109, X}, {51199, X}},
          nullptr,
          {{5110, 0}, {5119, 0}, {5113, 100}, {6114, 800}, {6111, 0}, {5116, 50}, {5121, 100}},
          {{6113, X}, {6110, QString()}}},
         {"incorporante nel modulo 1",
          {{339, 10}, {5115, 30}},
          {},
          [](TContestoIntercalare& c) { c.MeseVKModulo1 = QStringLiteral("13"); },
          {{5116, 30}, {6111, 0}, {6114, 0}, {5107, 10}},
          {{6110, X}, {6113, QString()}}},
         {"interessi negativi e VL36 su credito",
          {{339, 10}, {1137, 500}, {1326, -505}, {5127, 12}},
          {},
          nullptr,
          {{5113, 0}, {5108, 490}, {5123, 490}, {5127, 0}},
          {}},
         {"VL36 negativo", {{339, 500}, {5127, -3}}, {}, nullptr, {{5124, 500}, {5127, 0}, {5129, 500}}, {}},
         {"VL11 colonna 2 già compresa nella colonna 1",
          {{339, 50}, {991372, 300}, {51179, 100}},
          {},
          nullptr,
          {{5117, 300}, {5121, 50}, {5122, 300}, {5123, 250}, {5130, 250}, {51124, 0}},
          {}},
         // VL11 takes VN1's credit 1.000. A member of the group for the
         // whole year keeps VL11 column 2 in VX2: out of the balance it
         // transfers, VL33 = 1.000 - 400 = 600.
         {"VL11 colonna 2 di un componente del gruppo",
          {{991372, 1000}, {51179, 400}},
          {{1357, QStringLiteral("01234567897")}, {1358, QStringLiteral("12")}},
          nullptr,
          {{5117, 1000}, {5121, 0}, {5122, 600}, {5123, 600}, {5124, 0}, {5130, 600}},
          {{6110, X}}},
         // VL36 computed as 23 on an earlier VL32 of 2.300 follows the new
         // VL32 of 100: 1% = 1, VL38 = 100 + 1 = 101.
         {"VL36 segue VL32",
          {{339, 100}, {5127, 23}},
          {},
          nullptr,
          {{5124, 100}, {5127, 1}, {5129, 101}},
          {}},
         // With VL34 40 and VL35 10 the interest is 1% of 100 - 40 - 10 =
         // 0,50, 1 in whole euros: VL38 = 100 - 40 - 10 + 1 = 51.
         {"VL36 al netto di VL34 e VL35",
          {{339, 100}, {5125, 40}, {5126, 10}, {5127, 23}},
          {},
          nullptr,
          {{5124, 100}, {5127, 1}, {5129, 51}},
          {}},
         {"VL34 e VL35 non oltre il dovuto",
          {{339, 500}, {5125, 300}, {5126, 400}},
          {},
          nullptr,
          {{5124, 500}, {5125, 300}, {5126, 200}, {5129, 0}},
          {}},
         // VL12 takes the credits of VQ (column 8 of lines 1 and 3: 300 +
         // 200 = 500) into the balance: 1000 due - 500 = VL32 500.
         {"VL12 dai crediti del quadro VQ",
          {{339, 1000}, {7112, 300}, {7152, 200}},
          {},
          nullptr,
          {{6115, 500}, {6111, 0}, {5121, 1000}, {5122, 500}, {5124, 500}, {5123, 0}},
          {{6113, X}}},
         // A member whose control lasted the whole year keeps them in VL12
         // column 2 (VX2 takes it), out of the balance: VL32 stays 1000.
         {"VL12 di un componente del gruppo",
          {{339, 1000}, {7112, 300}, {7152, 200}},
          {{1357, QStringLiteral("01234567897")}, {1358, QStringLiteral("12")}},
          nullptr,
          {{6115, 500}, {6111, 500}, {5121, 1000}, {5122, 0}, {5124, 1000}},
          {{6110, X}}}},
        &CalcoloQuadroVL);
}

// With the group control to the end of the year VL30 column 2 is 0, and
// column 1 is what was paid from the first calculation on: calculating again
// changes nothing.
TEST_F(QuadriLiquidazione, VLRicalcolatoDaLoStessoRisultato) {
    Scrivi({{30218, 500}, {30318, 100}, {339, 1000}, {1137, 200}});
    Scrivi({{1358, QStringLiteral("12")}, {1357, QStringLiteral("01234567897")}});
    CalcoloQuadroVL();
    const TValori attesi = {{30218, 0}, {30118, 100}, {5121, 800}, {5122, 100}, {5124, 700}, {5129, 700}};
    Attesi(attesi);
    CalcoloQuadroVL();
    Attesi(attesi);
}

} // namespace
