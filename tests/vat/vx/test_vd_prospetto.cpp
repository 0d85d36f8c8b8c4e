// Quadro VD and the group prospectus on the shipped definitions, on masks
// without a window: their calculations with expected amounts, the carry-in
// of the prospectus from the modules, and their field rules.

#include "FixtureVX.h"

#include "masks/LibMaschera.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskObj.h"
#include "vat/IvaServizi.h"
#include "vat/vx/Prospetto.h"
#include "vat/vx/QuadroVD.h"

#include <utility>
#include <vector>

namespace {

using TValori = std::vector<std::pair<int, double>>;

class VDProspetto : public VXProva {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(VXProva::SetUp());
        ImpostaDichiarante(kCF);
    }
    double F(int id) { return GetMaskObjAsFloat(id, 1); }
    // Types the amounts, recalculates and compares the expected ones.
    void Verifica(const TValori& digitati, const TValori& attesi) {
        for (const auto& [id, v] : digitati)
            SetMaskObjAsFloat(id, v, 1);
        m_maschera->InviaEvento(MSG_CALCOLO, 0, 0);
        for (const auto& [id, v] : attesi)
            EXPECT_NEAR(F(id), v, 0.005) << id;
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, VDProspetto, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(VDProspetto, CalcoloVD) {
    ApriMaschera(7, ServiziIva.CallbackVD);
    for (int id : {101, 139, 141, 179})
        SetMaskObjAsString(id, "voce", 1);
    Verifica({{102, 100}, {140, 50}, {142, 30}, {180, 20}, {182, 5}, {184, 10}, {185, 15}},
             {{100, 150}, {181, 50}, {183, 55}, {186, 30}});
}

TEST_P(VDProspetto, RegoleVD) {
    ApriMaschera(7, ServiziIva.CallbackVD);
    // An amount whose text is empty is forced to 0 and read-only.
    SetMaskObjAsFloat(104, 70, 1);
    EXPECT_EQ(EventiCampiVD(104, 0, 0), 1);
    EXPECT_DOUBLE_EQ(F(104), 0);
    SetMaskObjAsString(103, "voce", 1);
    EXPECT_EQ(EventiCampiVD(104, 0, 0), 0);
    EXPECT_EQ(EventiCampiVD(100, 0, 0), 1);
    EXPECT_EQ(EventiCampiVD(100, 0, 1), 0);
    // 184 between 0 and F(183) - F(185).
    SetMaskObjAsFloat(183, 1000, 1);
    SetMaskObjAsFloat(185, 300, 1);
    EXPECT_EQ(EventiCampiVD(184, 0, 0), 0);
    double minimo = -1, massimo = -1;
    GetMaskObj(184, 1)->GetFloatRange(minimo, massimo);
    EXPECT_DOUBLE_EQ(minimo, 0);
    EXPECT_DOUBLE_EQ(massimo, 700);
}

TEST_P(VDProspetto, CalcoloProspettoADebito) {
    ApriMaschera(10, ServiziIva.CallbackProspetto);
    // Two companies listed by their codes, three rows asking a refund: VS20
    // col. 2 counts the companies. The group is in debit (VY2 = 0), so no
    // refund can be asked: VY4 = 0, whatever the credits transferred. With
    // no credit (VW33 0) the part of it from unpaid periodic VAT (VW33 col.
    // 2) is 0 too, though VW30 col. 2 100 was paid 50.
    SetMaskObjAsString(104, QStringLiteral("12345678903"), 1);
    SetMaskObjAsString(9154, QStringLiteral("01234567897"), 1);
    SetMaskObjAsFloat(284, 150, 1);
    Verifica({{107, 1},
              {117, 5},
              {9107, 2},
              {110, 100},
              {9160, 50},
              {225, 80},
              {226, 100},
              {256, 500},
              {259, 200},
              {262, 10},
              {1263, 5},
              {2662, 100},
              {2664, 20},
              {2668, 30},
              {1268, 40},
              {1282, 20}},
             {{224, 2},   {223, 150}, {226, 80}, {260, 300}, {261, 0}, {272, 315}, {2666, 100},
              {273, 140}, {274, 175}, {275, 0},  {278, 175}, {279, 0}, {2802, 0},  {2804, 0},
              {281, 175}, {282, 0},   {1282, 0}, {284, 0},   {286, 0}, {1270, 0}});
}

TEST_P(VDProspetto, CalcoloProspettoACredito) {
    ApriMaschera(10, ServiziIva.CallbackProspetto);
    // VW33 500 plus the tax credits used VW34 100 (they count as paid): VW39
    // = 600 = VY2. VY2 col. 2 (100 from the controlled companies) is part of
    // VY2, so VY5 = 600 - VY6 50 = 550.
    Verifica({{256, 100}, {259, 100}, {1268, 500}, {276, 100}, {1282, 100}, {287, 50}}, {{260, 0},
                                                                                         {261, 0},
                                                                                         {272, 0},
                                                                                         {273, 500},
                                                                                         {275, 500},
                                                                                         {274, 0},
                                                                                         {279, 600},
                                                                                         {278, 0},
                                                                                         {2804, 0},
                                                                                         {281, 0},
                                                                                         {282, 600},
                                                                                         {1282, 100},
                                                                                         {286, 550}});
}

TEST_P(VDProspetto, IlProspettoRiprendeIRighiVNBarrati) {
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabModuli,
                                      {"key1", "key2", "vn1_2", "vn1_3", "vn2_2", "vn2_3", "vn3_2", "vn3_3"},
                                      {kCF, 1, "X", 100, "", 50, "X", 30}));
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabModuli, {"key1", "key2", "vn4_2", "vn4_3"}, {kCF, 2, "X", 1000}));
    ApriMaschera(10, ServiziIva.CallbackProspetto);
    EXPECT_DOUBLE_EQ(ImportoRipresoProspetto(), 130);
    EXPECT_NEAR(F(1270), 130, 0.005);
    EXPECT_NEAR(F(273), 130, 0.005);
    // Without ticks nothing is carried.
    ImpostaDichiarante(kAltroCF);
    ApriMaschera(10, ServiziIva.CallbackProspetto);
    EXPECT_NEAR(F(1270), 0, 0.005);
}

TEST_P(VDProspetto, RegoleProspetto) {
    ApriMaschera(10, ServiziIva.CallbackProspetto);
    struct TCaso {
        QString Mese;
        bool Avviso;
    };
    for (const TCaso& c :
         std::vector<TCaso>{{"13", true}, {"99", true}, {"", false}, {"6", false}, {"12", false}}) {
        const int prima = int(TestiMessaggi().size());
        SetMaskObjAsString(9135, c.Mese, 1);
        EXPECT_EQ(EventiCampiProspetto(9135, 0, 1), 0);
        EXPECT_EQ(int(TestiMessaggi().size()), prima + (c.Avviso ? 1 : 0)) << c.Mese.toStdString();
        if (c.Avviso) {
            EXPECT_EQ(TestiMessaggi().last(), QStringLiteral("Verificare il dato inserito!"));
        }
    }
    SetMaskObjAsFloat(107, 100, 1);
    EventiCampiProspetto(108, 0, 1);
    EXPECT_EQ(TestiMessaggi().last(), QStringLiteral("Causale non compilata!!"));
    for (int id : {281, 282, 286, 2666})
        EXPECT_EQ(EventiCampiProspetto(id, 0, 0), 1) << id;
    EXPECT_EQ(EventiCampiProspetto(108, 0, 0), 0);
    SetMaskObjAsFloat(284, 400, 1);
    EventiCampiProspetto(285, 0, 0);
    double minimo = -1, massimo = -1;
    GetMaskObj(285, 1)->GetFloatRange(minimo, massimo);
    EXPECT_DOUBLE_EQ(massimo, 400);
    EventiCampiProspetto(13054, 0, 0);
    GetMaskObj(13054, 1)->GetFloatRange(minimo, massimo);
    EXPECT_DOUBLE_EQ(minimo, 25.82);
}

} // namespace
