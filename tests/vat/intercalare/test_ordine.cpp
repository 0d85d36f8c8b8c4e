// The calculation order of a module on the mask without a window: the
// precedence of the special regimes, VA always in module 1, VF with VJ, VH
// away for settlement type "R", VT on module 1 only, the lists of the
// compiled quadri (5131) and of the prospectus (6053), and the emptying of
// an unticked quadro by the catalogue's list of its fields.

#include "ModuloSenzaFinestra.h"

#include "framework/LibResQuadri.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskObj.h"
#include "masks/LibMaskObjList.h"
#include "vat/intercalare/Intercalare.h"

#include <QSet>

#include <algorithm>

namespace {

const std::vector<int> REGIMI = {2105, 2106, 2107, 2108, 2109, 2110, 3111, 2111, 2112, 2132};

class Ordine : public ModuloSenzaFinestra {
protected:
    // A value for the field as a user would leave it filled.
    void Riempi(int idMask) {
        const TMaskObj* campo = m_maschera->MaskObjList().PerIdMask(idMask);
        ASSERT_NE(campo, nullptr) << idMask;
        switch (campo->TipoInput) {
        case TIPO_INPUT_CHECKBOX:
            Scrivi(idMask, QStringLiteral("X"));
            break;
        case TIPO_INPUT_DATA:
            Scrivi(idMask, QStringLiteral("01/02/2024"));
            break;
        case TIPO_INPUT_STRINGA_NUMERICA:
            Scrivi(idMask, QStringLiteral("01234567897").left(std::max(1, campo->MaxLength())));
            break;
        default:
            if (MaskObjIsImporto(*campo))
                Scrivi(idMask, 7);
            else
                Scrivi(idMask, QStringLiteral("1"));
        }
    }
    static bool MaskObjIsImporto(const TMaskObj& c) {
        return TMaskObj::IsImporto(c.TipoInput) || TMaskObj::IsIntero(c.TipoInput);
    }
};

TEST_F(Ordine, IlPrimoRegimeSpecialeBarratoPrevale) {
    struct TCaso {
        std::vector<int> Barrati;
        int Resta;
    };
    const std::vector<TCaso> casi = {
        {{2108, 2111}, 2108},       {{2132, 2105}, 2105}, {{3111, 2110}, 2110}, {{2112, 2132}, 2112},
        {{2107, 2109, 2111}, 2107}, {{2111}, 2111},       {{2132}, 2132},       {{}, 0},
    };
    Scrivi(202, QStringLiteral("620100"));
    for (const TCaso& c : casi) {
        for (int r : REGIMI)
            Scrivi(r, std::find(c.Barrati.begin(), c.Barrati.end(), r) != c.Barrati.end()
                          ? QStringLiteral("X")
                          : QString());
        CalcoloIntercalare();
        for (int r : REGIMI)
            EXPECT_EQ(S(r), r == c.Resta ? QStringLiteral("X") : QString())
                << "resta " << c.Resta << ", " << r;
        // Any regime makes quadro VF compiled.
        EXPECT_EQ(S(5131).contains(QStringLiteral("VF")), c.Resta != 0 || S(2104) == QStringLiteral("X"));
    }
}

TEST_F(Ordine, IlRegimeEsclusoPerdeLaSuaSezione) {
    Barra(2108);
    Barra(2111);
    for (int id : {1103, 1105, 11163, 1117, 1120, 1121, 1123})
        Scrivi(id, 100);
    Scrivi(1132, 50);
    Scrivi(1133, 60);
    CalcoloIntercalare();
    EXPECT_EQ(S(2108), QStringLiteral("X"));
    EXPECT_EQ(S(2111), QString());
    for (int id : {1103, 1104, 1105, 11163, 41164, 1117, 1118, 1119, 1120, 1121, 1123, 1132, 1133})
        EXPECT_EQ(S(id), QString()) << id;
}

TEST_F(Ordine, QuadriCompilatiDelModulo) {
    // The defaults of a new module and an activity code.
    for (int f : {2101, 2103, 2104, 2116})
        Barra(f);
    Scrivi(202, QStringLiteral("620100"));
    CalcoloIntercalare();
    EXPECT_EQ(S(5131), QStringLiteral("VAVEVFVL"));
    EXPECT_EQ(S(6053), QString());

    // Without activity code no quadro is listed; the prospectus still is.
    Scrivi(202, QString());
    Barra(5132);
    Barra(5136);
    CalcoloIntercalare();
    EXPECT_EQ(S(5131), QString());
    EXPECT_EQ(S(6053), QStringLiteral("VSVZ"));

    // Every quadro, in the list's order; VH only with its print box.
    Scrivi(202, QStringLiteral("620100"));
    for (int f : {2102, 2118, 2119, 2122, 2123, 2113, 2114, 3114, 2115, 2117, 2124, 2125, 2120, 51321})
        Barra(f);
    for (int f : {5133, 5134, 5135})
        Barra(f);
    CalcoloIntercalare();
    EXPECT_EQ(S(5131), QStringLiteral("VAVBVCVDVEVNVGVFVJVMVKVLVOVPVQVTVX"));
    EXPECT_EQ(S(6053), QStringLiteral("VSVVVWVYVZ"));
    Barra(12998);
    CalcoloIntercalare();
    EXPECT_EQ(S(5131), QStringLiteral("VAVBVCVDVEVNVGVFVJVHVMVKVLVOVPVQVTVX"));
}

TEST_F(Ordine, ModuloUnoHaSempreVAEVJPortaVF) {
    Scrivi(202, QStringLiteral("620100"));
    Barra(2113);
    CalcoloIntercalare();
    EXPECT_EQ(S(2101), QStringLiteral("X"));
    EXPECT_EQ(S(2104), QStringLiteral("X"));
    EXPECT_EQ(S(5131), QStringLiteral("VAVFVJ"));

    // A second module may leave VA out, and with it its activity code:
    // such a module lists no quadro.
    Modulo(2);
    Scrivi(2101, QString());
    CalcoloIntercalare();
    EXPECT_EQ(S(2101), QString());
    EXPECT_EQ(S(202), QString());
    EXPECT_EQ(S(5131), QString());
    EXPECT_EQ(S(2104), QStringLiteral("X"));
}

TEST_F(Ordine, LiquidazioneDiTipoRTogliVH) {
    Barra(2114);
    Scrivi(13002, 100);
    ContestoIntercalare.LiqTipoR = true;
    CalcoloIntercalare();
    EXPECT_EQ(S(2114), QString());
    EXPECT_EQ(S(13002), QString());
}

TEST_F(Ordine, VTSoloNelModuloUno) {
    Barra(2120);
    Scrivi(6009, 1000);
    Scrivi(6010, 220);
    Modulo(2);
    CalcoloIntercalare();
    EXPECT_EQ(S(2120), QString());
    EXPECT_EQ(S(6009), QString());
    EXPECT_EQ(S(6010), QString());
}

TEST_F(Ordine, ContabilitaSeparataSvuotaLaDeterminazioneNegliAltriModuli) {
    for (int id : {5109, 5110, 5113, 5124, 5129, 5130})
        Scrivi(id, 10);
    ContestoIntercalare.ContabilitaSeparata = QStringLiteral("X");
    Modulo(2);
    Barra(2116);
    CalcoloIntercalare();
    for (int id : {5109, 5110, 5113, 5124, 5129, 5130})
        EXPECT_EQ(S(id), QString()) << id;
}

// An unticked quadro loses every field of its own (the catalogue's list for
// the quadro, on the quadro's sections): the fields the old id ranges held
// and those they missed; the fields of other quadri inside those ranges
// stay.
TEST_F(Ordine, IlQuadroToltoPerdeOgniSuoCampoENonQuelliAltrui) {
    struct TCaso {
        QString Quadro;
        int Flag;
        std::vector<int> Sezioni;
        std::vector<std::pair<int, int>> Intervalli; // the old ranges
        std::vector<int> Mancati;                    // fields the old ranges missed
    };
    const std::vector<TCaso> casi = {
        {"VA", 2101, {2}, {{200, 245}}, {246, 249, 250}},
        {"VB", 2102, {3}, {{251, 264}}, {}},
        {"VE", 2103, {4}, {{300, 339}}, {3054, 3056, 3121, 3132, 4333, 5324, 5325, 8336, 9327, 9330}},
        {"VJ", 2113, {5}, {{350, 388}}, {}},
        {"VF", 2104, {6}, {{400, 432}}, {205, 206, 207, 208, 1201, 1238, 4425, 5426, 40622, 4197}},
        {"VF", 2107, {7}, {{802, 814}}, {1807, 1808, 1809, 1810, 1811}},
        {"VF", 2111, {8}, {{1100, 1123}}, {11082, 11161, 91161, 41164}},
        {"VN", 2122, {13}, {{991370, 991389}}, {}},
        {"VG", 2123, {20}, {{95550, 95600}}, {}},
        {"VH", 2114, {10}, {{13000, 13102}, {1324, 1328}, {1341, 1341}}, {12998, 13110, 13111, 13112}},
        {"VM", 3114, {11}, {{1329, 1340}}, {}},
        {"VK", 2115, {12}, {{1357, 1378}, {13755, 13755}}, {}},
        {"VO", 2117, {15}, {{1400, 1441}, {11426, 11437}}, {22000, 22056, 41435, 61440, 11442}},
        {"VP", 2124, {18}, {{6510, 6548}}, {}},
        {"VQ", 2125, {19}, {{7100, 7198}}, {}},
        {"VC", 2118, {16}, {{3200, 3281}}, {}},
        {"VL", 2116, {14, 21}, {{5000, 5130}}, {6114, 6115, 6111, 6113, 6110, 75116, 51152, 29118, 51124}},
        {"VT", 2120, {17}, {{6003, 6050}}, {6051, 6052}},
    };
    const std::vector<int> flagQuadri = {2101, 2102, 2103, 2113, 2104, 2114, 3114, 2115,
                                         2122, 2116, 2117, 2118, 2120, 2124, 2125, 2123};
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Quadro.toStdString() + " " + std::to_string(c.Flag));
        // Module 2: VA may be unticked there. VT is module 1's: its own case runs there.
        Modulo(c.Flag == 2120 ? 1 : 2);
        std::vector<int> propri;
        for (int id : CampiQuadro(c.Quadro))
            if (std::find(c.Sezioni.begin(), c.Sezioni.end(), Sezione(id)) != c.Sezioni.end())
                propri.push_back(id);
        ASSERT_FALSE(propri.empty());
        for (const QString& q : QuadriDellaTabella(90))
            for (int id : CampiQuadro(q))
                Riempi(id);
        for (int f : flagQuadri)
            Barra(f);
        for (int r : REGIMI)
            Scrivi(r, r == c.Flag ? QStringLiteral("X") : QString());
        Scrivi(c.Flag, QString());
        // VJ would bring VF back.
        if (c.Flag == 2104) Scrivi(2113, QString());
        CalcoloIntercalare();

        const QSet<int> insieme(propri.begin(), propri.end());
        for (int id : propri)
            EXPECT_EQ(S(id), QString()) << "campo " << id;
        // The old ranges' fields of this quadro are a part of what goes.
        for (const auto& [da, a] : c.Intervalli)
            for (int id = da; id <= a; ++id) {
                const TMaskObj* campo = m_maschera->MaskObjList().PerIdMask(id);
                if (!campo || campo->TipoInput == TIPO_INPUT_NONE) continue;
                const auto quadro = CampiQuadro(c.Quadro);
                if (std::find(quadro.begin(), quadro.end(), id) == quadro.end()) continue;
                EXPECT_TRUE(insieme.contains(id)) << "campo dell'intervallo " << id;
            }
        for (int id : c.Mancati) {
            EXPECT_TRUE(insieme.contains(id)) << "campo mancato " << id;
            EXPECT_EQ(S(id), QString()) << "campo mancato " << id;
        }
    }
}

TEST_F(Ordine, VAToltoLasciaICampiDiVFNelSuoVecchioIntervallo) {
    Modulo(2);
    Barra(2104);
    Barra(204); // the other purchases typed by hand
    for (int id : {205, 206, 207, 208})
        Scrivi(id, 100);
    Scrivi(200, QStringLiteral("01234567897"));
    Scrivi(2101, QString());
    CalcoloIntercalare();
    EXPECT_EQ(S(200), QString());
    for (int id : {205, 206, 207, 208})
        EXPECT_DOUBLE_EQ(F(id), 100) << id;
    EXPECT_EQ(S(204), QStringLiteral("X"));
}

// (The sections shown for the ticked quadri are checked on the window.)
TEST_F(Ordine, IlCodiceAttivitaNonEObbligatorioEIlModuloUnoHaVA) {
    auto* codice = m_maschera->MaskObjList().PerIdMask(202);
    ASSERT_NE(codice, nullptr);
    codice->SetObbligatorio(true);
    ImpostaObbligatoriIntercalare();
    EXPECT_FALSE(codice->Obbligatorio());
    EXPECT_EQ(S(2101), QStringLiteral("X"));
}

} // namespace
