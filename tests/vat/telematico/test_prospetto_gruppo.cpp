// The group figures of the prospectus worked through its mask (without a
// window) on both engines: typed, calculated and saved as the user saves
// them, then read back from the stored row and from the filing file's
// items. VS20 col. 2 counts the controlled companies the prospectus lists;
// VY4 is the refund the group asks, never more than its credit.

#include "FixtureIvaTel.h"

#include "vat/vx/Prospetto.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskInterfaccia.h"

#include <map>
#include <vector>

namespace {

const QString CAPOGRUPPO = QStringLiteral("04567890126");

struct TCaso {
    const char* Nome;
    std::vector<std::pair<int, QString>> Codici; // the partite IVA of the rows
    std::vector<std::pair<int, double>> Importi;
    int Controllate;    // VS20 col. 2
    double Trasferiti;  // VS20 col. 1
    double Credito;     // VY2
    double Rimborso;    // VY4
    double DaRiportare; // VY5
};

class ProspettoGruppo : public IvaTel {
protected:
    void SetUp() override {
        IvaTel::SetUp();
        if (HasFatalFailure()) return;
        Anagrafica(CAPOGRUPPO, QStringLiteral("CAPOGRUPPO S.P.A."), QString(), {{"part_iva", CAPOGRUPPO}});
        Frontespizio(CAPOGRUPPO, {{"cognome", "CAPOGRUPPO S.P.A."}, {"key16", "X"}, {"key20", "X"}});
        Modulo(CAPOGRUPPO, 1, {{"quadricomp", "VA VL"}, {"va002001", "641000"}, {"vl001001", 9000.0}});
        Corrente(CAPOGRUPPO);
    }

    // Element 1 of the prospectus typed, calculated and saved through its mask.
    void Salva(const TCaso& c) {
        TMaschera m;
        m.CostruisciModello(10);
        m.SetTipoQuadro(tqElementi);
        m.CurrIdRes = 10;
        m.CurrNomeTabella = GetNomeTabellaRes(10, 0);
        m.CurrKey1 = CAPOGRUPPO;
        m.CurrKey2 = 1;
        m.HandleEvent = &HandleEventProspetto;
        TMascheraCorrente corrente(&m);
        m.InviaEvento(MSG_INIT_MASK_FORM, 0, 0);
        ASSERT_TRUE(m.CaricaQuadro(true));
        for (int b = 0; b < NUMERO_BOTTONI_MASK_FORM; ++b)
            m.SetBottoneAbilitato(b, true);
        for (const auto& [id, codice] : c.Codici)
            SetMaskObjAsString(id, codice, 1);
        for (const auto& [id, importo] : c.Importi)
            SetMaskObjAsFloat(id, importo, 1);
        m.InviaEvento(MSG_CALCOLO, 0, 0);
        ASSERT_TRUE(m.SalvaQuadro());
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, ProspettoGruppo, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(ProspettoGruppo, NumeroDelleControllateERimborsoDelGruppo) {
    const std::vector<std::pair<int, QString>> treControllate{
        {104, "05678901231"}, {114, "06789012348"}, {124, "07890123453"}};
    const std::vector<TCaso> casi{
        // Three controlled companies, only the first asking its own refund
        // (VS1 col. 4); credits transferred 2.000 + 1.800 + 1.500 = 5.300.
        // Group settlement: VW1 10.000 - VW2 4.000 = VW3 6.000 due; credits
        // VW26 5.300; VW32 = 6.000 - 5.300 = 700 due, so VY1 = 700 and VY2
        // stays empty. No group refund is asked: VY4 = 0, not the 5.300
        // transferred. VS20 col. 2 = 3 companies, not the 1 refund row.
        {"a debito",
         treControllate,
         {{107, 800}, {110, 2000}, {120, 1800}, {130, 1500}, {256, 10000}, {259, 4000}, {268, 5300}},
         3,
         5300,
         0,
         0,
         0},
        // The same companies with the group in credit: VW2 3.000 - VW1 2.000
        // = VW4 1.000; with VW26 5.300 the credit is VW33 = VW39 = 6.300 =
        // VY2. A refund of 4.000 is asked: VY4 = 4.000, VY5 = 6.300 - 4.000
        // = 2.300.
        {"rimborso chiesto",
         treControllate,
         {{110, 2000}, {120, 1800}, {130, 1500}, {256, 2000}, {259, 3000}, {268, 5300}, {284, 4000}},
         3,
         5300,
         6300,
         4000,
         2300},
        // More asked than the group has: VY4 stops at VY2 + VY3 = 6.300 + 200
        // = 6.500, VY5 = 6.300 + 200 - 6.500 = 0. Two companies with their
        // codes and a fourth row with a credit but no code: 2 companies,
        // credits 2.000 + 1.800 + 1.500 = 5.300.
        {"rimborso oltre il credito",
         {{104, "05678901231"}, {9104, "06789012348"}},
         {{110, 2000},
          {9110, 1800},
          {140, 1500},
          {256, 2000},
          {259, 3000},
          {268, 5300},
          {283, 200},
          {284, 9000}},
         2,
         5300,
         6300,
         6500,
         0},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("delete from ") + GetNomeTabellaRes(10, 0),
                                     QStringLiteral("test"), true));
        ASSERT_NO_FATAL_FAILURE(Salva(c));

        const auto righe =
            SelezionaRighe(QStringLiteral("select vs_numsoc, vs_totcred, vy2, vy4, vy5 from ") +
                               GetNomeTabellaRes(10, 0) + QStringLiteral(" where key1 = ? and key2 = 1"),
                           {CAPOGRUPPO});
        ASSERT_EQ(righe.size(), 1);
        EXPECT_EQ(righe[0].value(0).toInt(), c.Controllate);
        EXPECT_DOUBLE_EQ(righe[0].value(1).toDouble(), c.Trasferiti);
        EXPECT_DOUBLE_EQ(righe[0].value(2).toDouble(), c.Credito);
        EXPECT_DOUBLE_EQ(righe[0].value(3).toDouble(), c.Rimborso);
        EXPECT_DOUBLE_EQ(righe[0].value(4).toDouble(), c.DaRiportare);

        ASSERT_TRUE(ScriviFile({CAPOGRUPPO})) << Messaggi().join(u'\n').toStdString();
        const TLettoreTelematico l = Leggi();
        std::map<QString, QString> item;
        for (const TRecordLetto& r : l.Record())
            if (r.Tipo() == 'D' && r.CodiceFiscale().trimmed() == CAPOGRUPPO && r.Modulo() == 1)
                for (const TItemLetto& i : r.Item())
                    item[i.Codice] = i.Valore.trimmed();
        // An N3 field: three digits, leading zeros kept.
        EXPECT_EQ(item["VS020002"], QStringLiteral("%1").arg(c.Controllate, 3, 10, QLatin1Char('0')));
        EXPECT_EQ(item["VS020001"], QString::number(c.Trasferiti, 'f', 0));
        // A zero is not written.
        EXPECT_EQ(item.count("VY002001") ? item["VY002001"] : QString("0"),
                  QString::number(c.Credito, 'f', 0));
        EXPECT_EQ(item.count("VY004001") ? item["VY004001"] : QString("0"),
                  QString::number(c.Rimborso, 'f', 0));
    }
}

// The group's balance with the tax credits it used (VW34) and the interest
// of the quarterly filers (VW36): credits used count as paid, interest as
// owed. Then the use of the credit: VY2 col. 2 is the part of VY2 that comes
// from the controlled companies, so the credit is spent whole as refund,
// carry and cession (VY2 + VY3 = VY4 + VY5 + VY6). Each figure is read back
// from the stored row and from the filing file.
TEST_P(ProspettoGruppo, SaldoDelGruppoConCreditiUsatiEInteressi) {
    struct TSaldo {
        const char* Nome;
        std::vector<std::pair<int, double>> Importi;
        std::map<QString, double> Attesi; // file item -> amount (0: not written)
    };
    const std::vector<TSaldo> casi{
        // VW2 3.100 - VW1 0 = VW4 3.100 = VW33 (VW32 0). VW34 100 counts as
        // paid, VW36 30 as owed: VW39 = 3.100 + 100 - 0 - 30 = 3.170, VW38 0.
        // VY2 = VW39 - VW38 - VW40 = 3.170, col. 2 500 from the controlled
        // companies; VY4 1.000 asked, VY6 0: VY5 = 3.170 + 0 - 1.000 - 0 =
        // 2.170, and VY4 + VY5 + VY6 = 3.170 = VY2 + VY3.
        {"a credito",
         {{256, 0}, {259, 3100}, {276, 100}, {277, 30}, {1282, 500}, {284, 1000}},
         {{"VW033001", 3100},
          {"VW034001", 100},
          {"VW036001", 30},
          {"VW038001", 0},
          {"VW039001", 3170},
          {"VY001001", 0},
          {"VY002001", 3170},
          {"VY002002", 500},
          {"VY004001", 1000},
          {"VY005001", 2170}}},
        // The same credit with an excess payment VY3 200 and a cession VY6
        // 300: VY5 = 3.170 + 200 - 1.000 - 300 = 2.070; VY4 + VY5 + VY6 =
        // 1.000 + 2.070 + 300 = 3.370 = VY2 + VY3 = 3.170 + 200.
        {"con eccedenza e cessione",
         {{256, 0}, {259, 3100}, {276, 100}, {277, 30}, {1282, 500}, {283, 200}, {284, 1000}, {287, 300}},
         {{"VW039001", 3170},
          {"VY002001", 3170},
          {"VY002002", 500},
          {"VY003001", 200},
          {"VY004001", 1000},
          {"VY005001", 2070},
          {"VY006001", 300}}},
        // In debit: VW1 5.000 - VW2 3.000 = VW3 2.000 = VW32; VW33 0. VW38 =
        // VW32 2.000 + VW36 40 - VW33 0 - VW34 150 = 1.890, VW39 0; VY1 =
        // 1.890 - 0 - VW40 0 = 1.890, no credit to use.
        {"a debito",
         {{256, 5000}, {259, 3000}, {276, 150}, {277, 40}},
         {{"VW032001", 2000},
          {"VW034001", 150},
          {"VW036001", 40},
          {"VW038001", 1890},
          {"VW039001", 0},
          {"VY001001", 1890},
          {"VY002001", 0},
          {"VY005001", 0}}},
        // VW24 is a debit of the group: VW2 9.000 - VW1 5.000 = VW4 4.000
        // against VW24 600, VW33 = 4.000 - 600 = 3.400 = VW39 = VY2 = VY5.
        {"con VW24",
         {{256, 5000}, {259, 9000}, {267, 600}},
         {{"VW004001", 4000},
          {"VW024001", 600},
          {"VW032001", 0},
          {"VW033001", 3400},
          {"VW039001", 3400},
          {"VY002001", 3400},
          {"VY005001", 3400}}},
        // In debt with periodic VAT unpaid: VW3 = 5.000 - 3.000 = 2.000;
        // VW30 col. 2 200 due, nothing paid, col. 1 200. VW32 = 2.000 - 200
        // = 1.800, VW33 0: its "of which" columns 2 and 3 are 0 as well.
        {"a debito con periodica non versata",
         {{256, 5000}, {259, 3000}, {2662, 200}},
         {{"VW030001", 200},
          {"VW030002", 200},
          {"VW032001", 1800},
          {"VW033001", 0},
          {"VW033002", 0},
          {"VW033003", 0},
          {"VW038001", 1800},
          {"VW039001", 0},
          {"VY001001", 1800},
          {"VY002001", 0},
          {"VY005001", 0}}},
        // In credit with periodic VAT partly unpaid: VW4 3.000; VW30 col. 2
        // 500 due, col. 3 200 paid, col. 1 500. VW33 counts what was paid:
        // 3.000 + 200 = 3.200; of which unpaid (col. 2) 500 - 200 = 300.
        {"a credito con periodica non versata",
         {{256, 0}, {259, 3000}, {2662, 500}, {2664, 200}},
         {{"VW033001", 3200}, {"VW033002", 300}, {"VW039001", 3200}, {"VY002001", 3200}, {"VY005001", 3200}}},
    };
    for (const TSaldo& c : casi) {
        SCOPED_TRACE(c.Nome);
        ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("delete from ") + GetNomeTabellaRes(10, 0),
                                     QStringLiteral("test"), true));
        ASSERT_NO_FATAL_FAILURE(Salva({c.Nome, {{104, "05678901231"}}, c.Importi, 1, 0, 0, 0, 0}));

        const auto righe =
            SelezionaRighe(QStringLiteral("select vw38, vw39, vy2, vy5 from ") + GetNomeTabellaRes(10, 0) +
                               QStringLiteral(" where key1 = ? and key2 = 1"),
                           {CAPOGRUPPO});
        ASSERT_EQ(righe.size(), 1);
        EXPECT_DOUBLE_EQ(righe[0].value(0).toDouble(),
                         c.Attesi.count("VW038001") ? c.Attesi.at("VW038001") : 0);
        EXPECT_DOUBLE_EQ(righe[0].value(1).toDouble(), c.Attesi.at("VW039001"));
        EXPECT_DOUBLE_EQ(righe[0].value(2).toDouble(), c.Attesi.at("VY002001"));
        EXPECT_DOUBLE_EQ(righe[0].value(3).toDouble(), c.Attesi.at("VY005001"));

        ASSERT_TRUE(ScriviFile({CAPOGRUPPO})) << Messaggi().join(u'\n').toStdString();
        const TLettoreTelematico l = Leggi();
        std::map<QString, QString> item;
        for (const TRecordLetto& r : l.Record())
            if (r.Tipo() == 'D' && r.CodiceFiscale().trimmed() == CAPOGRUPPO && r.Modulo() == 1)
                for (const TItemLetto& i : r.Item())
                    item[i.Codice] = i.Valore.trimmed();
        for (const auto& [codice, importo] : c.Attesi)
            EXPECT_EQ(item.count(codice) ? item[codice] : QString("0"), QString::number(importo, 'f', 0))
                << codice.toStdString();
    }
}

// The controlling company's module 1 with two VN lines: VN1 500 with the
// "Gruppo" box goes into the group's VW28 column 1, VN2 200 without it into
// the company's own VL11. The group: VW2 1.000 - VW1 0 = VW4 1.000, plus VW28
// 500: VW33 = 1.500 = VW39 = VY2.
TEST_P(ProspettoGruppo, ICreditiVNDelGruppoInVW28) {
    UniDB->EseguiDiretto(QStringLiteral("update %1 set q_vn = ?, vn1_2 = ?, vn1_3 = ?, vn2_3 = ? "
                                        "where key1 = ? and key2 = 1")
                             .arg(GetNomeTabellaRes(90, 0)),
                         {QStringLiteral("X"), QStringLiteral("X"), 500, 200, CAPOGRUPPO});
    ASSERT_NO_FATAL_FAILURE(Salva({"VW28", {{104, "05678901231"}}, {{256, 0}, {259, 1000}}, 1, 0, 0, 0, 0}));
    ASSERT_TRUE(ScriviFile({CAPOGRUPPO})) << Messaggi().join(u'\n').toStdString();
    const TLettoreTelematico l = Leggi();
    std::map<QString, QString> item;
    for (const TRecordLetto& r : l.Record())
        if (r.Tipo() == 'D' && r.CodiceFiscale().trimmed() == CAPOGRUPPO && r.Modulo() == 1)
            for (const TItemLetto& i : r.Item())
                item[i.Codice] = i.Valore.trimmed();
    for (const auto& [codice, importo] : std::map<QString, QString>{
             {"VW028001", "500"}, {"VW033001", "1500"}, {"VW039001", "1500"}, {"VY002001", "1500"}})
        EXPECT_EQ(item.count(codice) ? item[codice] : QString("0"), importo) << codice.toStdString();
}

} // namespace
