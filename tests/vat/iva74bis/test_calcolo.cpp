// The settlement of model IVA 74 bis: a table of cases with the expected
// euros on plain amounts, the same cases through the mask of table 14
// without a window (message 92), and the field rules of the court's
// judgment.

#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskObj.h"
#include "masks/LibMaskObjList.h"
#include "support/ScriptedUiPort.h"
#include "vat/iva74bis/Iva74bis.h"

#include <gtest/gtest.h>

#include <QFile>

#include <map>
#include <memory>

namespace {

using namespace IdIva74bis;

struct TCaso {
    const char* Nome;
    // 135, 136, 1138, 2138, 141, 142, 143, 144, 145, 1464, 1466
    double Ingressi[11];
    // 137, 138, 139, 140, 146, 147, 148
    double Attesi[7];
};

// Euros as the form shows them: the VAT due of line 14 ends in line 31 (to
// pay) and its credit in line 32, with the earlier credits and payments
// taken from the debt; the last cases are those where the greater of the
// supplementary payments is the one due (1464), which the balance must take
// as line 146 shows it.
const TCaso CASI[] = {
    {"Dovuta", {2200, 0, 500, 0, 0, 0, 0, 0, 0, 0, 0}, {2200, 500, 1700, 0, 0, 1700, 0}},
    {"Credito", {2200, 0, 3000, 0, 0, 0, 0, 0, 0, 0, 0}, {2200, 3000, 0, 800, 0, 0, 800}},
    {"SoloCredito", {500, 0, 800, 0, 0, 0, 0, 0, 0, 0, 0}, {500, 800, 0, 300, 0, 0, 300}},
    {"SoloDebito", {1500, 200, 800, 100, 0, 0, 0, 0, 0, 0, 0}, {1700, 900, 800, 0, 0, 800, 0}},
    {"Pareggio", {1000, 0, 1000, 0, 0, 0, 0, 0, 0, 0, 0}, {1000, 1000, 0, 0, 0, 0, 0}},
    {"CreditoConDebitiPrecedenti", {0, 0, 400, 0, 0, 0, 0, 100, 10, 0, 0}, {0, 400, 0, 400, 0, 0, 290}},
    {"DebitiPrecedentiOltreIlCredito", {0, 0, 400, 0, 0, 0, 0, 500, 10, 0, 0}, {0, 400, 0, 400, 0, 110, 0}},
    {"DebitoConVersamentiECrediti",
     {3000, 0, 1000, 0, 500, 300, 200, 0, 0, 0, 0},
     {3000, 1000, 2000, 0, 0, 1000, 0}},
    {"VersamentiOltreIlDovuto", {3000, 0, 1000, 0, 2500, 0, 0, 0, 0, 0, 0}, {3000, 1000, 2000, 0, 0, 0, 500}},
    {"IntegrativiEffettuatiMaggiori", {0, 0, 100, 0, 0, 0, 0, 0, 0, 50, 80}, {0, 100, 0, 100, 80, 0, 20}},
    {"IntegrativiDovutiMaggiori", {0, 0, 100, 0, 0, 0, 0, 0, 0, 90, 20}, {0, 100, 0, 100, 90, 0, 10}},
    {"IntegrativiUguali", {0, 0, 100, 0, 0, 0, 0, 0, 0, 40, 40}, {0, 100, 0, 100, 40, 0, 60}},
    {"Decimali", {100.55, 0.45, 50.25, 0.25, 0, 0, 0, 0, 0, 0, 0}, {101, 50.5, 50.5, 0, 0, 50.5, 0}},
};

constexpr int ID_INGRESSI[] = {IvaOperazioni,        IvaAltreOperazioni,   DetraibileAcquisti,
                               RettificheDetrazione, VersamentiPeriodici,  CreditoAnnoPrecedente,
                               CreditiUtilizzati,    DebitiAnniPrecedenti, Interessi,
                               IntegrativiDovuti,    IntegrativiEffettuati};
constexpr int ID_ATTESI[] = {TotaleDebito,          TotaleDetraibile, IvaDovuta,  IvaCredito,
                             VersamentiIntegrativi, IvaDaVersare,     IvaACredito};

std::string NomeCaso(const ::testing::TestParamInfo<TCaso>& info) {
    return info.param.Nome;
}

class CalcoloIva74bis : public ::testing::TestWithParam<TCaso> {};

TEST_P(CalcoloIva74bis, Liquidazione) {
    const TCaso& c = GetParam();
    TLiquidazione74bis l;
    double* ingressi[] = {&l.IvaOperazioni,        &l.IvaAltreOperazioni,   &l.DetraibileAcquisti,
                          &l.RettificheDetrazione, &l.VersamentiPeriodici,  &l.CreditoAnnoPrecedente,
                          &l.CreditiUtilizzati,    &l.DebitiAnniPrecedenti, &l.Interessi,
                          &l.IntegrativiDovuti,    &l.IntegrativiEffettuati};
    for (int i = 0; i < 11; ++i)
        *ingressi[i] = c.Ingressi[i];
    CalcolaLiquidazione74bis(l);
    const double risultati[] = {l.TotaleDebito,          l.TotaleDetraibile, l.IvaDovuta,  l.IvaCredito,
                                l.VersamentiIntegrativi, l.IvaDaVersare,     l.IvaACredito};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(risultati[i], c.Attesi[i], 1e-9) << "campo " << ID_ATTESI[i];
}

INSTANTIATE_TEST_SUITE_P(Casi, CalcoloIva74bis, ::testing::ValuesIn(CASI), NomeCaso);

// The mask of table 14 as the shipped definition builds it, without a window.
class MascheraIva74bis : public ::testing::Test {
protected:
    void SetUp() override {
        m_ui = std::make_unique<TUiScriptata>(true);
        AzzeraPrgConf();
        PrgConf.CurrDich.CodFiscReale = QStringLiteral("RSSMRA80A01H501U");
        PrgConf.CurrDich.CodFiscEsteso = PrgConf.CurrDich.CodFiscReale;
        SetSorgenteFileDefinizioni(
            std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
        TMessaggiRes messaggi;
        ASSERT_TRUE(CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi));
        m_maschera = std::make_unique<TMaschera>();
        ASSERT_NO_THROW(m_maschera->CostruisciModello(14));
        m_maschera->CurrIdRes = 14;
        m_maschera->CurrNomeTabella = GetNomeTabellaRes(14, 0);
        m_maschera->CurrKey1 = PrgConf.CurrDich.CodFiscEsteso;
        m_maschera->HandleEvent = &HandleEventIva74bis;
        m_corrente = std::make_unique<TMascheraCorrente>(m_maschera.get());
    }
    void TearDown() override {
        m_corrente.reset();
        m_maschera.reset();
        LiberaResInfoList();
        SetSorgenteFileDefinizioni(nullptr);
        m_ui.reset();
        AzzeraPrgConf();
    }
    int32_t Evento(uint32_t msg, int32_t id) {
        THandleEventParams p;
        return HandleEventIva74bis(msg, id, 0, p);
    }

    std::unique_ptr<TUiScriptata> m_ui;
    std::unique_ptr<TMaschera> m_maschera;
    std::unique_ptr<TMascheraCorrente> m_corrente;
};

TEST_F(MascheraIva74bis, CalcoloScriveICampiDellaLiquidazione) {
    for (const TCaso& c : CASI) {
        SCOPED_TRACE(c.Nome);
        for (int i = 0; i < 11; ++i)
            SetMaskObjAsFloat(ID_INGRESSI[i], c.Ingressi[i], 1);
        EXPECT_EQ(Evento(MSG_CALCOLO, 0), 0);
        // The mask's fields are whole euros, each line rounded first:
        // 100.55 + 0.45 is 101 + 0, 50.25 + 0.25 is 50 + 0, 51 due.
        const double inEuro[] = {101, 50, 51, 0, 0, 51, 0};
        const bool decimali = std::string(c.Nome) == "Decimali";
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(GetMaskObjAsFloat(ID_ATTESI[i], 1), decimali ? inEuro[i] : c.Attesi[i], 1e-9)
                << "campo " << ID_ATTESI[i];
    }
}

TEST_F(MascheraIva74bis, SentenzaSoloConIlTribunale) {
    SetMaskObjAsString(NumeroSentenza, QStringLiteral("12/2024"), 1);
    SetMaskObjAsString(DataSentenza, QStringLiteral("02/05/2024"), 1);
    // Without the court the judgment's number and date are emptied and locked.
    EXPECT_EQ(Evento(MSG_ON_ENTER, NumeroSentenza), 1);
    EXPECT_TRUE(GetMaskObjAsString(NumeroSentenza, 1).trimmed().isEmpty());
    EXPECT_EQ(Evento(MSG_ON_ENTER, DataSentenza), 1);
    EXPECT_TRUE(GetMaskObjAsString(DataSentenza, 1).trimmed().isEmpty());

    SetMaskObjAsString(Tribunale, QStringLiteral("TRIBUNALE DI ROMA"), 1);
    SetMaskObjAsString(NumeroSentenza, QStringLiteral("12/2024"), 1);
    EXPECT_EQ(Evento(MSG_ON_ENTER, NumeroSentenza), 0);
    EXPECT_EQ(GetMaskObjAsString(NumeroSentenza, 1).trimmed(), QStringLiteral("12/2024"));
    EXPECT_EQ(Evento(MSG_ON_ENTER, DataSentenza), 0);
    // Other fields never lock.
    EXPECT_EQ(Evento(MSG_ON_ENTER, CodiceCarica), 0);
    EXPECT_EQ(Evento(MSG_ON_ENTER, DataNomina), 0);
    EXPECT_EQ(Evento(MSG_ON_EXIT, NumeroSentenza), 0);
}

// Each line of the settlement is one thing from the mask to the form: the
// field's column, its label, its filing item and its print position all
// name the same line of the form.
TEST(DefinizioniIva74bis, OgniRigoHaIlSuoCampo) {
    const auto leggi = [](const QString& nome) {
        QFile f(QStringLiteral(IVA_DEFINIZIONI_DIR "/catalogo/") + nome);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << nome.toStdString();
        return QString::fromUtf8(f.readAll()).split(u'\n');
    };
    // Print positions of the form and their labels.
    std::map<QString, QString> etichetteStampa;
    for (const QString& r : leggi(QStringLiteral("IVA-2025-74b.ini.tsv"))) {
        const QStringList c = r.split(u'\t');
        if (c.size() >= 2 && !r.startsWith(u'#') && !r.startsWith(u'@')) etichetteStampa[c[0]] = c[1];
    }
    std::map<int, QString> colonne;
    int righe = 0;
    for (const QString& r : leggi(QStringLiteral("iva-2025-74bis.res.tsv"))) {
        const QStringList c = r.split(u'\t');
        if (c.size() < 10 || !c[8].startsWith(QStringLiteral("QA"))) continue;
        ++righe;
        const int rigo = c[8].mid(2, 3).toInt();
        const QString nome = QStringLiteral("Rigo %1").arg(rigo);
        SCOPED_TRACE(c[0].toStdString());
        colonne[c[4].toInt()] = c[0];
        EXPECT_TRUE(c[0].startsWith(QStringLiteral("a%1").arg(rigo))) << c[8].toStdString();
        EXPECT_TRUE(c[6].startsWith(nome + u' ') || c[6] == nome || c[6].startsWith(nome + u','))
            << c[6].toStdString();
        const QString stampa = etichetteStampa[c[9]];
        EXPECT_TRUE(stampa.startsWith(nome + u' ') || stampa == nome)
            << c[9].toStdString() << " " << stampa.toStdString();
    }
    EXPECT_GT(righe, 40);
    // The fields the settlement writes, by id.
    EXPECT_EQ(colonne[IvaDovuta], QStringLiteral("a14_1"));
    EXPECT_EQ(colonne[IvaCredito], QStringLiteral("a14_2"));
    EXPECT_EQ(colonne[IvaDaVersare], QStringLiteral("a31"));
    EXPECT_EQ(colonne[IvaACredito], QStringLiteral("a32"));
}

} // namespace
