// Quadro VX on the shipped definitions, on a mask without a window: the
// carry-in of the modules' totals and the calculation with expected euros
// (the thresholds, the advance rule, the refund choice emptying its lines),
// the field rules, and the save and delete that hand the balance to the F24
// archive inside their own transaction.

#include "FixtureVX.h"

#include "database/LibDB.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibUiPort.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskObj.h"
#include "support/FinestreProva.h"
#include "vat/IvaServizi.h"
#include "vat/f24/ArchivioF24.h"
#include "vat/f24/LibF24.h"
#include "vat/vx/QuadroVX.h"
#include "widgets/LibDBGridForm.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QMap>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using TColonne = QMap<QString, QVariant>;

class QuadroVX : public VXProva {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(VXProva::SetUp());
        ImpostaDichiarante(kCF);
    }
    // A module of the taxpayer with its VX box ticked.
    void Modulo(int numero, const TColonne& colonne) {
        QStringList nomi{"key1", "key2", "vx"};
        QVariantList valori{kCF, numero, "X"};
        for (auto it = colonne.begin(); it != colonne.end(); ++it) {
            nomi << it.key();
            valori << it.value();
        }
        ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabModuli, nomi, valori));
    }
    // The mask of quadro VX on the taxpayer, loaded with its carry-in and calculation.
    TMaschera& Apri() { return ApriMaschera(91, ServiziIva.CallbackVX); }
    void Ricalcola() { m_maschera->InviaEvento(MSG_CALCOLO, 0, 0); }
    double F(int id) { return GetMaskObjAsFloat(id, 1); }
    QString S(int id) { return GetMaskObjAsString(id, 1); }
    QStringList Debiti() {
        QStringList r;
        for (const auto& riga : Righe("select tipoimpost, impostadeb, flagrate from " + m_tabDebiti +
                                          " where key1 = ? order by key2",
                                      {kCF}))
            r << QStringLiteral("%1=%2/%3")
                     .arg(riga.value(0).toInt())
                     .arg(riga.value(1).toDouble())
                     .arg(riga.value(2).toInt());
        return r;
    }
    QList<QVariantList> Crediti() {
        return Righe("select importo, blocca, anno, maxdata from " + m_tabCrediti + " where key1 = ?", {kCF});
    }
    int RigheVX() { return Righe("select count(*) from " + m_tabVX).value(0).value(0).toInt(); }
    // The installation as if its F24 definitions had never been stored.
    void TogliDefinizioni() {
        const QString vuota = m_cartella.filePath(QStringLiteral("definizioni_vuote"));
        ASSERT_TRUE(QDir().mkpath(vuota));
        SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(vuota));
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, QuadroVX, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

struct TCasoVX {
    const char* Nome;
    QString Liquidazione;
    std::vector<TColonne> Moduli;
    std::vector<std::pair<int, QVariant>> Digitati; // typed after the load, then recalculated
    std::vector<std::pair<int, QString>> Attesi;    // field texts, compared as amounts when numeric
};

TEST_P(QuadroVX, CalcoloConImportiAttesi) {
    const std::vector<TCasoVX> casi = {
        {"saldo a debito",
         "T",
         {{{"totdebito", 1000}}, {{"totcredito", 300}, {"l31_col2", 50}}},
         {},
         // 1,000 due less the 300 credit of VL39; VL40 (not transferable
         // inside a group) is no credit of this taxpayer's balance.
         {{101, "700"}, {103, "0"}, {109, "1"}, {102, "1"}, {106, "0"}}},
        // Credits 3,500 + 10,000 less 12,000 of periodic VAT paid: 1,500 of
        // credit in VL39. The 1,200 of periodic VAT due and not paid is no credit.
        {"credito del solo VL39",
         "T",
         {{{"totcredito", 1500}, {"l31_col2", 1200}}},
         {},
         {{101, "0"}, {103, "1500"}}},
        // Nothing up to 10.33 euros is paid; in whole euros 10 is not, 11 is.
        // Rows stored with cents by an earlier version count rounded: 10.32,
        // 10.33 and 10.49 are 10, 10.50 is 11.
        {"debito fino a 10,32 non dovuto",
         "T",
         {{{"totdebito", 10.32}}},
         {},
         {{101, "0"}, {109, ""}, {110, ""}, {102, ""}}},
        {"debito di 10,33 non dovuto", "T", {{{"totdebito", 10.33}}}, {}, {{101, "0"}, {109, ""}, {102, ""}}},
        {"debito di 10 non dovuto", "T", {{{"totdebito", 10}}}, {}, {{101, "0"}, {109, ""}, {102, ""}}},
        {"debito di 10,49 non dovuto", "T", {{{"totdebito", 10.49}}}, {}, {{101, "0"}, {109, ""}}},
        {"debito di 10,50 dovuto come 11", "T", {{{"totdebito", 10.50}}}, {}, {{101, "11"}, {109, "1"}}},
        {"debito di 11 dovuto", "T", {{{"totdebito", 11}}}, {}, {{101, "11"}, {109, "1"}, {102, "1"}}},
        // Each module's line in whole euros, the total from them: 100.40 +
        // 100.40 is 100 + 100 = 200, where the exact 200.80 would give 201.
        {"totale dai righi arrotondati",
         "T",
         {{{"totdebito", 100.40}}, {{"totdebito", 100.40}}},
         {},
         {{101, "200"}}},
        // The balance with cents of the measured return: 1,686.31 is 1,686.
        {"saldo 1686,31 in euro interi", "T", {{{"totdebito", 1686.31}}}, {}, {{101, "1686"}}},
        {"credito con compensazioni e rimborso",
         "T",
         {{{"totcredito", 800}}},
         {{1103, 200}, {105, 100}, {104, -5}},
         {{101, "0"}, {103, "800"}, {104, "0"}, {1103, "200"}, {106, "500"}}},
        {"rimborso oltre il disponibile",
         "T",
         {{{"totcredito", 800}}},
         {{105, 900}},
         {{105, "800"}, {106, "0"}}},
        {"mese 12: saldo nel rigo 1074",
         "T",
         {{{"vk001002", "12"}, {"totdebito", 500}, {"l10_08", 100}, {"l11_2", 50}}},
         {},
         {{1074, "500"}, {1076, "0"}, {101, "0"}, {103, "150"}}},
        {"mese 13 a credito: rigo 1076",
         "T",
         {{{"vk001002", "13"}, {"totcredito", 200}, {"l10_08", 30}}},
         {},
         {{1074, "0"}, {1076, "200"}, {101, "0"}, {103, "30"}}},
        {"fallimento: il debito del modulo 1 non entra",
         "T",
         {{{"va005001", "X"}, {"totdebito", 400}}, {{"totdebito", 100}}},
         {},
         {{101, "100"}}},
        {"rimborso scelto in VA16 con causa 4: nessun rigo di rimborso",
         "T",
         {{{"totcredito", 1000}, {"va046001", "4"}, {"va016001_19", "X"}}},
         {{105, 500}, {107, 100}},
         {{103, "1000"}, {105, "0"}, {106, "0"}, {107, "0"}}},
        {"acconto mensile all'88%",
         "M",
         {{{"h13totdave", 1000}, {"vh013", 500}}},
         {},
         {{201, "1000"}, {202, "1500"}, {203, "88"}, {206, "1320"}}},
        {"acconto di 100 non dovuto",
         "M",
         {{{"h13totdave", 1000}, {"vh013", 500}}},
         {{204, 1220}},
         {{206, "0"}}},
        // Whole-euro fields: 1506 x 88% = 1325.28; 103.28 is not paid, 103.32 is.
        {"acconto di 103,28 non dovuto",
         "M",
         {{{"h13totdave", 1006}, {"vh013", 500}}},
         {{204, 1222}},
         {{202, "1506"}, {206, "0"}}},
        {"acconto di 103,32 dovuto",
         "M",
         {{{"h13totdave", 1014}, {"vh013", 500}}},
         {{204, 1229}},
         {{202, "1514"}, {206, "103.32"}}},
        {"acconto versato oltre il dovuto",
         "M",
         {{{"h13totdave", 1000}, {"vh013", 500}}},
         {{204, 2000}},
         {{204, "1320"}, {206, "0"}}},
        {"acconto con VH15",
         "A",
         {{{"h13totdave", 1000}, {"vh013", 500}, {"vh015001_18", 200}}},
         {},
         {{202, "300"}, {206, "264"}}},
        {"acconto non dovuto barrato", "M", {{{"h13totdave", 1000}}}, {{205, "X"}, {206, 55}}, {{206, "55"}}},
        {"liquidazione R: righi dell'acconto vuoti",
         "R",
         {{{"h13totdave", 1000}, {"vh013", 500}}},
         {},
         {{200, ""}, {201, ""}, {202, ""}, {203, ""}, {206, ""}}},
    };
    for (const TCasoVX& c : casi) {
        SCOPED_TRACE(c.Nome);
        ASSERT_NO_FATAL_FAILURE(Inserisci(GetNomeTabellaRes(0, 0), {"key1"}, {kCF}));
        ASSERT_NO_FATAL_FAILURE(
            Inserisci(GetNomeTabellaRes(500, 0), {"key1", "liquidaz"}, {kCF, c.Liquidazione}));
        int n = 0;
        for (const TColonne& m : c.Moduli)
            ASSERT_NO_FATAL_FAILURE(Modulo(++n, m));
        Apri();
        for (const auto& [id, valore] : c.Digitati)
            SetMaskObjAsString(id, valore.toString(), 1);
        if (!c.Digitati.empty()) Ricalcola();
        for (const auto& [id, atteso] : c.Attesi) {
            bool numero = false;
            const double valore = atteso.toDouble(&numero);
            if (numero)
                EXPECT_NEAR(F(id), valore, 0.005) << id << " = " << S(id).toStdString();
            else
                EXPECT_EQ(S(id).trimmed(), atteso) << id;
        }
        // Each case starts afresh.
        ChiudiMaschera();
        for (const QString& t : {m_tabModuli, GetNomeTabellaRes(0, 0), GetNomeTabellaRes(500, 0)})
            ASSERT_TRUE(UniDB->EseguiSQL("delete from " + t, "test", true));
    }
}

TEST_P(QuadroVX, SenzaCasellaVXBarrataLoRicorda) {
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "T"));
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabModuli, {"key1", "key2", "totdebito"}, {kCF, 1, 100}));
    Apri();
    EXPECT_FALSE(ContestoVX.CasellaVXBarrata);
    EXPECT_TRUE(
        TestiMessaggi().contains("La casella nel quadro VX nell'intercalare non è barrata\r\n"
                                 "Si ricorda di barrare la relativa casella (VX) che si trova in fondo al "
                                 "quadro VL"));
    EXPECT_NEAR(F(101), 100, 0.005);
}

// A return without modules: the box's reminder comes once for the window,
// not again at each reload of a save; a window opened afresh says it again.
TEST_P(QuadroVX, SenzaModuliIlPromemoriaDellaCasellaUnaVolta) {
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "T"));
    const auto volte = [this] {
        return TestiMessaggi()
            .filter(QStringLiteral("La casella nel quadro VX nell'intercalare non è barrata"))
            .size();
    };
    TMaschera& m = Apri();
    EXPECT_EQ(volte(), 1);
    SetMaskObjAsString(213, QStringLiteral("X"), 1);
    m.SalvaQuadro();
    EXPECT_TRUE(m.CaricaQuadro(true));
    EXPECT_TRUE(m.CaricaQuadro(true));
    EXPECT_EQ(volte(), 1) << TestiMessaggi().join(u'|').toStdString();
    Apri();
    EXPECT_EQ(volte(), 2);
}

TEST_P(QuadroVX, RegoleDeiCampi) {
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "M"));
    ASSERT_NO_FATAL_FAILURE(Modulo(1, {{"totcredito", 500}, {"ve038001_16", 70}}));
    Apri();
    struct TCaso {
        int Id;
        int Modo;
        int32_t Risultato;
    };
    // No debt: 102 and 109 cannot be entered, 1105/1106/1107 neither while 105 is empty.
    for (const TCaso& c : std::vector<TCaso>{{102, 0, 1},
                                             {106, 0, 1},
                                             {110, 0, 1},
                                             {109, 0, 1},
                                             {200, 0, 1},
                                             {1105, 0, 1},
                                             {1106, 0, 1},
                                             {1107, 0, 1},
                                             {1109, 0, 0},
                                             {203, 0, 0},
                                             // VX7 and VX8, recalculated on every save
                                             {1074, 0, 1},
                                             {1076, 0, 1},
                                             {1074, 1, 0}})
        EXPECT_EQ(EventiCampiVX(c.Id, 0, c.Modo), c.Risultato) << c.Id;
    SetMaskObjAsFloat(212, 100, 1);
    EXPECT_EQ(EventiCampiVX(109, 0, 0), 0); // company-books tax: the flag may be typed
    EXPECT_EQ(EventiCampiVX(212, 0, 1), 0);
    EXPECT_EQ(TestiMessaggi().value(TestiMessaggi().size() - 1),
              QStringLiteral("Verificare importo inserito"));
    const int messaggi = int(TestiMessaggi().size());
    SetMaskObjAsFloat(212, 309.87, 1);
    EventiCampiVX(212, 0, 1);
    EXPECT_EQ(int(TestiMessaggi().size()), messaggi);
    // With a refund asked, its causes are offered.
    SetMaskObjAsFloat(105, 300, 1);
    EXPECT_EQ(EventiCampiVX(1106, 0, 0), 0);
    EXPECT_EQ(EventiCampiVX(1105, 0, 0), 0);
    // With a debt the instalment plan's description follows its code.
    SetMaskObjAsFloat(101, 500, 1);
    SetMaskObjAsString(109, "3", 1);
    EXPECT_EQ(EventiCampiVX(109, 0, 1), 0);
    EXPECT_EQ(S(110), QStringLiteral("Rateazione in 3 rate mensili"));
    EXPECT_EQ(EventiCampiVX(102, 0, 0), 0);
}

TEST_P(QuadroVX, IlPianoDiRateazioneSiScegliDallElenco) {
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "T"));
    ASSERT_NO_FATAL_FAILURE(Modulo(1, {{"totdebito", 1000}}));
    // A plan of the user's own is offered beside the shipped ones.
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabRate, {"key1", "descrizion", "numerorate", "usointerno"},
                                      {"11", "Piano dello studio", 5, ""}));
    Apri();
    QStringList codici;
    QString titolo;
    QTimer t;
    t.setInterval(20);
    QObject::connect(&t, &QTimer::timeout, [&] {
        auto* f = Modale<TDBGridForm>(QStringLiteral("DBGridForm"));
        if (!f || !f->isVisible()) return;
        t.stop();
        titolo = f->windowTitle();
        const QAbstractItemModel* m = f->Griglia->model();
        for (int r = 0; r < m->rowCount(); ++r)
            codici << m->index(r, 0).data().toString().trimmed();
        f->Griglia->setCurrentIndex(m->index(int(codici.indexOf(QStringLiteral("5"))), 0));
        f->BtnOk->click();
    });
    t.start();
    EXPECT_EQ(EventiCampiVX(109, 0, 3), 0);
    EXPECT_TRUE(titolo.contains("Seleziona rate")) << titolo.toStdString();
    // The shipped plans of one to ten instalments and the user's; never the
    // advances' internal flags 20 and 21.
    QStringList attesi{"11"};
    for (int n = 1; n <= 10; ++n)
        attesi << QString::number(n);
    codici.sort();
    attesi.sort();
    EXPECT_EQ(codici, attesi);
    EXPECT_EQ(S(109), QStringLiteral("5"));
    EXPECT_EQ(S(110), QStringLiteral("Rateazione in 5 rate mensili"));
}

TEST_P(QuadroVX, UnDebitoSenzaFlagF24NonSiSalvaPoiPassaInF24) {
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "T"));
    ASSERT_NO_FATAL_FAILURE(Modulo(1, {{"totdebito", 1000}}));
    ASSERT_NO_FATAL_FAILURE(Modulo(2, {{"totcredito", 350}, {"h13totdave", 300}}));
    TMaschera& m = Apri();
    SetMaskObjAsString(109, QString(), 1);
    EXPECT_FALSE(m.SalvaQuadro());
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Non e' stato indicato il flag passaggio F24"));
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Icona, tmErrore);
    EXPECT_EQ(RigheVX(), 0);
    EXPECT_TRUE(Debiti().isEmpty());

    // The calculation sets the flag; the save hands the balance over.
    Ricalcola();
    EXPECT_EQ(S(109), QStringLiteral("1"));
    ASSERT_TRUE(m.SalvaQuadro());
    EXPECT_EQ(RigheVX(), 1);
    EXPECT_EQ(Debiti(), QStringList{"1=650/1"});
    EXPECT_TRUE(Crediti().isEmpty());
    EXPECT_EQ(Domande(), 0);
}

TEST_P(QuadroVX, IlCreditoPassaUnaVoltaConUnaSolaDomanda) {
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "M"));
    ASSERT_NO_FATAL_FAILURE(Modulo(1, {{"totcredito", 800}, {"h13totdave", 1000}, {"vh013", 500}}));
    TMaschera& m = Apri();
    EXPECT_NEAR(F(106), 800, 0.005);
    Ui().PremiBottone(1); // "No"
    ASSERT_TRUE(m.SalvaQuadro());
    EXPECT_EQ(Domande(), 1);
    const auto c = Crediti();
    ASSERT_EQ(c.size(), 1);
    EXPECT_DOUBLE_EQ(c[0].value(0).toDouble(), 800);
    EXPECT_EQ(c[0].value(1).toString(), QStringLiteral("X"));
    EXPECT_EQ(c[0].value(2).toString(), QStringLiteral("2024"));
    EXPECT_EQ(c[0].value(3).toString(), QStringLiteral("31/12/2025"));
    // The section and instalment format come from the shipped tribute code 6099.
    EXPECT_EQ(Righe("select sezionef24, rateazione from " + m_tabCrediti + " where key1 = ?", {kCF}),
              (QList<QVariantList>{{QStringLiteral("ER"), QStringLiteral("NNRR")}}));
    // The monthly filer's advance is a debt of kind 10 with flag 20.
    EXPECT_EQ(Debiti(), QStringList{"10=1320/20"});
    // Saved again: nothing asked, nothing changed.
    ASSERT_TRUE(m.SalvaQuadro());
    EXPECT_EQ(Domande(), 1);
    EXPECT_EQ(Crediti().size(), 1);
    EXPECT_EQ(Debiti(), QStringList{"10=1320/20"});
}

// Seventeen digits typed in an amount box are refused at the box, naming it,
// also where the limits can be passed over: the save then refuses them too,
// before the question of the F24 offset could show the amount.
TEST_P(QuadroVX, DiciassetteCifreSiRifiutanoNelCampoPrimaDellaDomandaF24) {
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "M"));
    ASSERT_NO_FATAL_FAILURE(Modulo(1, {{"totcredito", 800}, {"h13totdave", 1000}, {"vh013", 500}}));
    // The limits can be passed over: this one cannot.
    struct TRipristina {
        bool Prima = PrgConf.Impostazioni.DisabilitaControlloLimiti;
        ~TRipristina() { PrgConf.Impostazioni.DisabilitaControlloLimiti = Prima; }
    } ripristina;
    PrgConf.Impostazioni.DisabilitaControlloLimiti = true;
    TMaschera& m = Apri();
    const QString rifiuto =
        QStringLiteral("Importo troppo grande nel campo \"VX2 Credito\": 12345678901234567\r\n"
                       "Un importo ha al massimo 16 cifre in euro (15 se negativo).");
    TMaskObj* credito = GetMaskObj(103, 1);
    ASSERT_NE(credito, nullptr);
    credito->HandleOnEnter();
    credito->ImpostaTestoDigitato(QStringLiteral("12345678901234567"));
    EXPECT_EQ(credito->HandleOnExit(), TEsitoUscita::Correggi);
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo, rifiuto);
    EXPECT_EQ(Domande(), 0);

    // Left there, the save names it again and asks nothing.
    const size_t messaggi = Ui().Conta(TTipoRichiesta::Messaggio);
    EXPECT_FALSE(m.SalvaQuadro());
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Messaggio), messaggi + 1);
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo, rifiuto);
    EXPECT_EQ(Domande(), 0);
    EXPECT_EQ(RigheVX(), 0);
    EXPECT_TRUE(Crediti().isEmpty());
}

TEST_P(QuadroVX, SuUnArchivioAppenaPreparatoIlSaldoPassaInF24) {
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "T"));
    ASSERT_NO_FATAL_FAILURE(Modulo(1, {{"totdebito", 1234.56}}));
    TMaschera& m = Apri();
    // Stored with cents: 1,234.56 is 1,235 euros, and so is the debt handed over.
    EXPECT_NEAR(F(101), 1235, 0.005);
    ASSERT_TRUE(m.SalvaQuadro());
    EXPECT_EQ(RigheVX(), 1);
    // The balance (paid with tribute 6099) in one instalment, under the
    // taxpayer's F24 front record, and nothing reported on the way.
    EXPECT_EQ(Debiti(), QStringList{"1=1235/1"});
    EXPECT_EQ(Righe("select provenienz, annoprove from " + m_tabDebiti + " where key1 = ?", {kCF}),
              (QList<QVariantList>{{QStringLiteral("5"), QStringLiteral("2025")}}));
    EXPECT_EQ(Righe("select cognome from " + m_tabFrontF24 + " where key1 = ?", {kCF}),
              (QList<QVariantList>{{QStringLiteral("ROSSI")}}));
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    EXPECT_FALSE(TestiMessaggi().join(u'|').contains(QStringLiteral("F24")))
        << TestiMessaggi().join(u'|').toStdString();
}

// Records, at every message, whether a transaction was open.
class TUiConTransazione : public TScriptedUiPort {
public:
    TRispostaUi Mostra(const TRichiestaUi& richiesta) override {
        InTransazione.push_back(UniDB && UniDB->InTransazione());
        return TScriptedUiPort::Mostra(richiesta);
    }
    std::vector<bool> InTransazione;
};

struct TCasoArchivioMancante {
    const char* Nome;
    std::function<void()> RendiIrraggiungibile;
    QString Motivo;
};

TEST_P(QuadroVX, SenzaArchivioF24IlQuadroSiSalvaEDiceIlPerche) {
    const std::vector<TCasoArchivioMancante> casi = {
        {"definizioni non installate", [this] { TogliDefinizioni(); },
         QStringLiteral("le definizioni dell'archivio F24 (F24-v12.INF) non sono installate")},
        {"tabella mancante",
         [this] { ASSERT_TRUE(UniDB->EseguiSQL("drop table " + m_tabDebiti, "test", true)); },
         QStringLiteral("la tabella f24_v12_debiti dell'archivio F24 non esiste nel database")},
    };
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "T"));
    ASSERT_NO_FATAL_FAILURE(Modulo(1, {{"totdebito", 1000}}));
    for (const TCasoArchivioMancante& c : casi) {
        SCOPED_TRACE(c.Nome);
        TMaschera& m = Apri();
        ASSERT_NO_FATAL_FAILURE(c.RendiIrraggiungibile());
        EXPECT_EQ(MotivoArchivioF24NonDisponibile(), c.Motivo);
        auto porta = std::make_unique<TUiConTransazione>();
        TUiConTransazione& ui = *porta;
        auto precedente = InstallaUiPort(std::move(porta));
        const bool salvato = m.SalvaQuadro();
        const auto usata = InstallaUiPort(std::move(precedente));
        EXPECT_TRUE(salvato);
        EXPECT_EQ(RigheVX(), 1);
        EXPECT_FALSE(m.QuadroModificato());
        // One message, in words, once the quadro is committed; no report, no question.
        ASSERT_EQ(ui.Richieste.size(), 1u);
        EXPECT_EQ(ui.Richieste[0].Richiesta.Tipo, TTipoRichiesta::Messaggio);
        EXPECT_EQ(
            ui.Richieste[0].Richiesta.Testo,
            QStringLiteral("Quadro VX salvato, ma gli importi non sono stati passati in F24: ") + c.Motivo +
                QStringLiteral(".\r\nSalvare di nuovo il quadro quando l'archivio F24 sarà disponibile."));
        EXPECT_EQ(ui.InTransazione, std::vector<bool>{false});
        EXPECT_FALSE(UniDB->InTransazione());
        // The archive is made again as at the next start; the next save hands the balance over.
        SetSorgenteFileDefinizioni(
            std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
        ASSERT_TRUE(AggiornaArchivioF24SeServe());
        Apri();
        ASSERT_TRUE(m_maschera->SalvaQuadro());
        EXPECT_EQ(Debiti(), QStringList{"1=1000/1"});
        ASSERT_TRUE(m_maschera->CancellaRecord());
        EXPECT_TRUE(Debiti().isEmpty());
    }
}

TEST_P(QuadroVX, CancellareVXSenzaArchivioF24LoDiceDopoLaCancellazione) {
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "T"));
    ASSERT_NO_FATAL_FAILURE(Modulo(1, {{"totdebito", 1000}}));
    TMaschera& m = Apri();
    ASSERT_TRUE(m.SalvaQuadro());
    ASSERT_EQ(Debiti(), QStringList{"1=1000/1"});
    TogliDefinizioni();
    Ui().Richieste.clear();
    ASSERT_TRUE(m.CancellaRecord());
    EXPECT_EQ(RigheVX(), 0);
    ASSERT_EQ(Ui().Richieste.size(), 1u);
    EXPECT_EQ(
        Ui().Richieste[0].Richiesta.Testo,
        QStringLiteral("Quadro VX cancellato, ma gli importi passati in F24 non sono stati ritirati: le "
                       "definizioni dell'archivio F24 (F24-v12.INF) non sono installate.\r\nVerificare i "
                       "debiti e i crediti IVA nell'archivio F24."));
    // What was handed over stays for the user to look at.
    EXPECT_EQ(Debiti(), QStringList{"1=1000/1"});
}

TEST_P(QuadroVX, PassaggioF24DisabilitatoNonToccaLArchivio) {
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "T"));
    ASSERT_NO_FATAL_FAILURE(Modulo(1, {{"totdebito", 1000}}));
    TMaschera& m = Apri();
    SetMaskObjAsString(213, "X", 1);
    ASSERT_TRUE(m.SalvaQuadro());
    EXPECT_EQ(RigheVX(), 1);
    EXPECT_TRUE(Debiti().isEmpty());
    EXPECT_TRUE(TestiMessaggi().contains(QStringLiteral("Passaggio F24 disabilitato dall'utente!!")));
    EXPECT_TRUE(Righe("select key1 from " + m_tabFrontF24).isEmpty());
}

TEST_P(QuadroVX, UnPassaggioFallitoAMetaNonLasciaNullaInF24MaIlQuadroSiSalva) {
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "T"));
    ASSERT_NO_FATAL_FAILURE(Modulo(1, {{"totdebito", 300}}));
    TMaschera& m = Apri();
    ASSERT_TRUE(m.SalvaQuadro());
    ASSERT_EQ(Debiti(), QStringList{"1=300/1"});
    ASSERT_NO_FATAL_FAILURE(Modulo(2, {{"totdebito", 350}}));
    Apri();
    EXPECT_NEAR(F(101), 650, 0.005);
    // The credit table is there but not as its definition has it: its
    // hand-over, the last one, fails after the balance has been written.
    ASSERT_TRUE(UniDB->EseguiSQL("drop table " + m_tabCrediti, "test", true));
    ASSERT_TRUE(UniDB->EseguiSQL("create table " + m_tabCrediti + " (key1 varchar(20))", "test", true));
    Ui().Richieste.clear();
    EXPECT_TRUE(m_maschera->SalvaQuadro());
    // The routine that met the failure reports it; the user then reads what it means.
    EXPECT_GE(Ui().Conta(TTipoRichiesta::Eccezione), 1u);
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Quadro VX salvato, ma gli importi non sono stati passati in F24: la scrittura "
                             "nell'archivio F24 non è riuscita.\r\nSalvare di nuovo il quadro quando "
                             "l'archivio F24 sarà disponibile."));
    // The balance's new amount left with the rest of the hand-over; the quadro stays saved.
    EXPECT_EQ(Debiti(), QStringList{"1=300/1"});
    EXPECT_NEAR(Righe("select x1_1 from " + m_tabVX).value(0).value(0).toDouble(), 650, 0.005);
    EXPECT_FALSE(m_maschera->QuadroModificato());
    EXPECT_FALSE(UniDB->InTransazione());
    // Once the archive is mended, saving again hands everything over.
    ASSERT_TRUE(UniDB->EseguiSQL("drop table " + m_tabCrediti, "test", true));
    ASSERT_TRUE(AggiornaArchivioF24SeServe());
    EXPECT_TRUE(m_maschera->SalvaQuadro());
    EXPECT_EQ(Debiti(), QStringList{"1=650/1"});
}

TEST_P(QuadroVX, CancellareVXRitiraDebitiECreditoTranneLeDelegheChiuse) {
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "T"));
    ASSERT_NO_FATAL_FAILURE(Modulo(1, {{"totdebito", 1000}, {"h13totdave", 2000}}));
    TMaschera& m = Apri();
    SetMaskObjAsFloat(212, 309.87, 1);
    ASSERT_TRUE(m.SalvaQuadro());
    EXPECT_EQ(Debiti(), (QStringList{"1=1000/1", "20=309.87/1"}));
    // The company-books tax now lies in a form of last month.
    ASSERT_TRUE(UniDB->EseguiSQL("update " + m_tabDebiti + " set id_f24_1 = 'F1' where tipoimpost = 20",
                                 "test", true));
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabDeleghe, {"key1", "key2", "identif", "mese"},
                                      {kCF, 1, "F1", QDate::currentDate().addMonths(-1)}));
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabCrediti,
                                      {"key1", "key2", "c_t_", "anno", "matricolai", "id_unico", "importo"},
                                      {kCF, 1, "6099", "2024", "", "C1", 400}));
    ASSERT_TRUE(m.CancellaRecord());
    EXPECT_EQ(RigheVX(), 0);
    EXPECT_EQ(Debiti(), QStringList{"20=309.87/1"});
    EXPECT_TRUE(Crediti().isEmpty());
    EXPECT_TRUE(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo.contains("debito: Libri Sociali"));
    EXPECT_EQ(Domande(), 0);
}

} // namespace
