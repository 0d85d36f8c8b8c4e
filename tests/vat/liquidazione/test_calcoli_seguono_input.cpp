// Every computed line follows its inputs, whichever way they change: on the
// masks of the modules (VL), of VX and of the group prospectus (VW, VY), for
// each input a new value typed into the mask (the field left, as the user
// leaves it, which recalculates) gives the same values in every field of the
// mask as a recalculation from scratch of a mask holding the inputs with that
// value. No button is pressed. Each input goes up and down from a base, in a
// return in debt and in one in credit.

#include "ModuloProva.h"

#include "masks/LibMaskObj.h"
#include "masks/LibMaskObjList.h"
#include "vat/vx/CampiVX.h"
#include "vat/vx/Prospetto.h"
#include "vat/vx/QuadroVX.h"

#include <QHash>

#include <functional>
#include <map>
#include <vector>

namespace {

using TIngressi = std::map<int, double>;
using TGestore = int32_t (*)(uint32_t, int32_t, int32_t, THandleEventParams&);

struct TScenario {
    const char* Nome;
    TTesti Testi;       // boxes and codes, the same in both masks
    TIngressi Ingressi; // the base values of the inputs
};

class CalcoliSeguonoInput : public ModuloProva {
protected:
    void TearDown() override {
        ContestoVX = TContestoVX();
        ModuloProva::TearDown();
    }

    // An empty mask of table idRes made current, with its callback.
    void NuovaMaschera(int idRes, TGestore gestore) {
        m_corrente.reset();
        m_maschera = std::make_unique<TMaschera>();
        ASSERT_NO_THROW(m_maschera->CostruisciModello(idRes));
        m_maschera->CurrIdRes = idRes;
        m_maschera->CurrNomeTabella = GetNomeTabellaRes(idRes, 0);
        m_maschera->CurrKey1 = PrgConf.CurrDich.CodFiscEsteso;
        m_maschera->CurrKey2 = 1;
        m_maschera->SetTestoSelezione(QStringLiteral("1"));
        m_maschera->HandleEvent = gestore;
        m_corrente = std::make_unique<TMascheraCorrente>(m_maschera.get());
        ContestoIntercalare = TContestoIntercalare();
    }

    // Every field of the current mask by id, as text.
    QHash<int, QString> Campi() const {
        QHash<int, QString> campi;
        for (const auto& campo : m_maschera->MaskObjList())
            if (campo->IdMask() > 0) campi.insert(campo->IdMask(), campo->AsString());
        return campi;
    }

    void Riempi(const TScenario& s, const TIngressi& ingressi) {
        Scrivi(s.Testi);
        for (const auto& [id, v] : ingressi)
            SetMaskObjAsFloat(id, v, 1);
    }

    // For each input of the scenario, up and down: typed on a calculated
    // mask, and from scratch.
    void Verifica(int idRes, TGestore gestore, const std::vector<TScenario>& scenari,
                  const std::function<void()>& contesto = nullptr) {
        for (const TScenario& s : scenari) {
            for (const auto& [id, base] : s.Ingressi) {
                for (const double nuovo : {base * 3 + 100, base / 2}) {
                    SCOPED_TRACE(testing::Message()
                                 << s.Nome << ", campo " << id << ": " << base << " -> " << nuovo);
                    // Typed: the base calculated, then the field changed and left.
                    ASSERT_NO_FATAL_FAILURE(NuovaMaschera(idRes, gestore));
                    if (contesto) contesto();
                    Riempi(s, s.Ingressi);
                    m_maschera->InviaEvento(MSG_CALCOLO, 0, 0);
                    TMaskObj* campo = m_maschera->MaskObjList().PerIdMask(id);
                    ASSERT_NE(campo, nullptr);
                    m_maschera->MaskObjEnter(*campo);
                    SetMaskObjAsFloat(id, nuovo, 1);
                    m_maschera->MaskObjExit(*campo);
                    const QHash<int, QString> digitato = Campi();

                    // From scratch: the inputs with the new value, calculated once.
                    ASSERT_NO_FATAL_FAILURE(NuovaMaschera(idRes, gestore));
                    if (contesto) contesto();
                    TIngressi ingressi = s.Ingressi;
                    ingressi[id] = nuovo;
                    Riempi(s, ingressi);
                    m_maschera->InviaEvento(MSG_CALCOLO, 0, 0);
                    const QHash<int, QString> daCapo = Campi();

                    for (auto it = daCapo.cbegin(); it != daCapo.cend(); ++it)
                        EXPECT_EQ(digitato.value(it.key()), it.value()) << "campo " << it.key();
                }
            }
        }
    }
};

const QString X = QStringLiteral("X");

// VL of a quarterly taxpayer, from VE and VF through section 3 to VL38/VL39
// and VL41. In debt: VE23 100.000 at 22% against VF13 1.100 of VAT, VL3
// 20.900 and VL32 17.220 after the credits of section 3, VL34 100 of it; in
// credit: VE23 1.000 against VF13 5.000 of VAT, VL33 8.460, VL37 200 of it.
TEST_F(CalcoliSeguonoInput, QuadroVL) {
    const TTesti caselle = {{2101, X}, {2103, X}, {2104, X},
                            {2116, X}, {2122, X}, {202, QStringLiteral("620100")}};
    const TIngressi sezione3 = {{5115, 3000}, {5111, 500},  {991372, 400}, {5109, 200},
                                {5112, 100},  {51500, 50},  {6112, 60},    {29118, 70},
                                {30218, 900}, {30318, 800}, {51140, 40},   {51180, 30}};
    TIngressi debito = sezione3;
    debito.insert({{5324, 100000}, {5325, 22000}, {4197, 5000}, {4198, 1100}, {5125, 100}});
    TIngressi credito = sezione3;
    credito.insert({{5324, 1000}, {5325, 220}, {4197, 25000}, {4198, 5000}, {5128, 200}});
    Verifica(90, &HandleEventIntercalare, {{"a debito", caselle, debito}, {"a credito", caselle, credito}});
}

// VX: the credit and the debt come from the modules (the context), the
// uses of the credit are typed.
TEST_F(CalcoliSeguonoInput, QuadroVX) {
    using namespace CampiVX;
    const TIngressi usi = {{VX2_COL2, 300},
                           {VX3_ECCEDENZA, 200},
                           {VX4_RIMBORSO, 1000},
                           {VX6_CREDITO_CEDUTO, 400},
                           {ACCONTO_BASE_ULTIMO_PERIODO, 0},
                           {ACCONTO_VERSATO, 50}};
    Verifica(91, &HandleEventVX, {{"a credito", {}, usi}}, [] {
        ContestoVX = TContestoVX();
        ContestoVX.CreditoVX = 5000;
    });
    Verifica(91, &HandleEventVX, {{"a debito", {}, {{VX3_ECCEDENZA, 200}, {ACCONTO_VERSATO, 50}}}}, [] {
        ContestoVX = TContestoVX();
        ContestoVX.DebitoVX = 3000;
    });
}

// VW and VY of the group prospectus: every line of VW's debits and credits,
// the interest and tax credits, VW40 and, for a group in credit, the uses of
// the credit in VY. In debt: VW3 11.000 and the debits to 11.600 against
// 1.810 of credits, VW32 9.790; in credit: VW4 14.000, VW33 14.960, VY2
// 14.980.
TEST_F(CalcoliSeguonoInput, QuadriVWVY) {
    using namespace CampiProspetto;
    const TIngressi righe = {{VW20_RIMBORSI_INFRANNUALI, 100},
                             {VW21_CREDITI_TRASFERITI, 110},
                             {VW22_INTERESSI_TRIMESTRALI, 120},
                             {VW23_DA_VERSARE, 130},
                             {VW24_CREDITI_UTILIZZATI, 140},
                             {VW25_CREDITO_PRECEDENTE, 150},
                             {VW26_CREDITI_CONTROLLATE, 160},
                             {VW26_COL2, 170},
                             {VW27_RIMBORSI_NON_CONCESSI, 180},
                             {VW29_VERSAMENTI_F24, 190},
                             {VW30_COL2, 900},
                             {VW30_COL3, 500},
                             {VW30_COL4, 100},
                             {VW30_COL5, 50},
                             {VW31_DEBITI_TRASFERITI, 60},
                             {VW34_CREDITI_IMPOSTA, 70},
                             {VW36_INTERESSI, 30},
                             {VW40_INTEGRATIVI, 20},
                             {VY3_ECCEDENZA, 200}};
    TIngressi debito = righe;
    debito.insert({{VW1_DEBITO, 20000}, {VW2_DETRAIBILE, 9000}});
    TIngressi credito = righe;
    credito.insert({{VW1_DEBITO, 5000},
                    {VW2_DETRAIBILE, 19000},
                    {VY2_COL2, 100},
                    {VY4_RIMBORSO, 300},
                    {VY4_COL2, 50},
                    {VY6_CEDUTO, 40}});
    Verifica(10, &HandleEventProspetto, {{"a debito", {}, debito}, {"a credito", {}, credito}});
}

} // namespace
