// The module context the carry-in computes (over a real SQLite file and the
// test run's PostgreSQL server): counts and sums of the other modules of the
// same return, also for a return keyed "PIVA_2" beside the taxpayer's plain
// one; the registry flags; the activity code from the card; command 311
// recalculating the modules of three returns through the batch runner.
#include "FixtureContesto.h"

INSTANTIATE_TEST_SUITE_P(Motori, Contesto, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// The modules of the plain return and of the further one "_2", each with
// its own values: whatever the current return, counts and sums come from its
// own three modules.
TEST_P(Contesto, SommeEConteggiDegliAltriModuliPerLaStessaChiave) {
    ASSERT_NO_FATAL_FAILURE(Archivi({{PIVA, QStringLiteral("ALFA SRL"), QString()},
                                     {PIVA_2, QStringLiteral("ALFA SRL"), QString(), false}}));
    Scheda(PIVA, QStringLiteral("M"), QStringLiteral("X"), QStringLiteral("620100"));
    const auto modulo = [](const QString& key, int n, double ve23, double ve25, double deb, double cred,
                           const QString& va, const QString& vk) {
        return TModuloProva{key,
                            n,
                            {{QStringLiteral("ve023001"), N(ve23)},
                             {QStringLiteral("ve025001"), N(ve25)},
                             {QStringLiteral("l8debito"), N(deb)},
                             {QStringLiteral("l8credito"), N(cred)},
                             {QStringLiteral("va001001"), va},
                             {QStringLiteral("vk001002"), vk}}};
    };
    ASSERT_NO_FATAL_FAILURE(Inserisci({
        modulo(PIVA, 1, 100, 10, 1, 4, QString(), QStringLiteral("05")),
        modulo(PIVA, 2, 200, 20, 2, 5, QString(), QString()),
        modulo(PIVA, 3, 300, 30, 3, 6, QStringLiteral("98765432109"), QString()),
        modulo(PIVA_2, 1, 1000, 100, 11, 55, QStringLiteral("98765432109"), QStringLiteral("12")),
        modulo(PIVA_2, 2, 2000, 200, 22, 66, QString(), QString()),
        modulo(PIVA_2, 3, 4000, 400, 44, 88, QString(), QString()),
    }));
    struct TCaso {
        QString Chiave;
        int Modulo;
        bool AltriConAttivita;
        double VE23, VE25;
        QString MeseVK;
        double Debiti, Crediti;
    };
    const std::vector<TCaso> casi = {
        {PIVA_2, 1, false, 6000, 600, QStringLiteral("12"), 66, 154},
        {PIVA_2, 2, true, 6000, 600, QStringLiteral("12"), 66, 154},
        {PIVA, 1, true, 500, 50, QStringLiteral("05"), 5, 11},
        {PIVA, 3, false, 500, 50, QStringLiteral("05"), 5, 11},
    };
    for (const TCaso& c : casi) {
        ASSERT_NO_FATAL_FAILURE(Maschera(c.Chiave, PIVA, c.Modulo));
        EXPECT_EQ(Evento(MSG_DORIPRESA), 0);
        const TContestoIntercalare& x = ContestoIntercalare;
        const std::string dove = c.Chiave.toStdString() + " modulo " + std::to_string(c.Modulo);
        EXPECT_EQ(x.AltriModuliConAttivita, c.AltriConAttivita) << dove;
        EXPECT_DOUBLE_EQ(x.TotaleVE23AltriModuli, c.VE23) << dove;
        EXPECT_DOUBLE_EQ(x.TotaleVE25AltriModuli, c.VE25) << dove;
        EXPECT_EQ(x.MeseVKModulo1, c.MeseVK) << dove;
        EXPECT_DOUBLE_EQ(x.DebitiL8AltriModuli, c.Debiti) << dove;
        EXPECT_DOUBLE_EQ(x.CreditiL8AltriModuli, c.Crediti) << dove;
        // The card of the taxpayer's code in both cases.
        EXPECT_TRUE(x.LiqMensileOAnnuale) << dove;
        EXPECT_FALSE(x.LiqAnnuale) << dove;
        EXPECT_EQ(x.ContabilitaSeparata, QStringLiteral("X")) << dove;
    }
    EXPECT_TRUE(Messaggi().empty());
}

TEST_P(Contesto, FlagDellaSchedaECodiceAttivita) {
    ASSERT_NO_FATAL_FAILURE(Archivi({{CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")}}));
    ASSERT_NO_FATAL_FAILURE(Inserisci(
        {{CF, 1, {{QStringLiteral("l8debito"), N(1)}}}, {CF, 2, {{QStringLiteral("l8debito"), N(7)}}}}));
    struct TCaso {
        QString Liquidazione, Separata;
        bool MensileOAnnuale, Annuale, TipoR;
        double DebitiL8;
    };
    const std::vector<TCaso> casi = {
        {QStringLiteral("A"), QString(), true, true, false, 0},
        {QStringLiteral("M"), QString(), true, false, false, 0},
        {QStringLiteral("T"), QString(), false, false, false, 0},
        {QStringLiteral("R"), QStringLiteral("X"), false, false, true, 7},
    };
    for (const TCaso& c : casi) {
        UniDB->EseguiDiretto(QStringLiteral("delete from ") + GetNomeTabellaRes(500, 0));
        Scheda(CF, c.Liquidazione, c.Separata, QStringLiteral("620100"));
        ASSERT_NO_FATAL_FAILURE(Maschera(CF, CF, 1));
        // Values of a previous module never survive a carry-in.
        ContestoIntercalare.LiqTipoR = true;
        ContestoIntercalare.DebitiL8AltriModuli = 99;
        EXPECT_EQ(Evento(MSG_DORIPRESA), 0);
        EXPECT_EQ(ContestoIntercalare.LiqMensileOAnnuale, c.MensileOAnnuale) << c.Liquidazione.toStdString();
        EXPECT_EQ(ContestoIntercalare.LiqAnnuale, c.Annuale) << c.Liquidazione.toStdString();
        EXPECT_EQ(ContestoIntercalare.LiqTipoR, c.TipoR) << c.Liquidazione.toStdString();
        EXPECT_EQ(ContestoIntercalare.ContabilitaSeparata, c.Separata);
        EXPECT_DOUBLE_EQ(ContestoIntercalare.DebitiL8AltriModuli, c.DebitiL8) << c.Liquidazione.toStdString();
    }

    // The activity code: an empty one or one beginning with "?" takes the card's.
    struct TCodice {
        QString Prima, Dopo;
    };
    const std::vector<TCodice> codici = {{QString(), QStringLiteral("620100")},
                                         {QStringLiteral("?1"), QStringLiteral("620100")},
                                         {QStringLiteral("471100"), QStringLiteral("471100")}};
    for (const TCodice& c : codici) {
        SetMaskObjAsString(202, c.Prima, 1);
        EXPECT_EQ(Evento(MSG_DORIPRESA), 0);
        EXPECT_EQ(GetMaskObjAsString(202, 1), c.Dopo) << c.Prima.toStdString();
    }
}

// A carry-in whose read fails says so and leaves a neutral context, not the
// one of the return loaded before.
TEST_P(Contesto, UnaRipresaFallitaNonLasciaIlContestoPrecedente) {
    ASSERT_NO_FATAL_FAILURE(Archivi({{PIVA, QStringLiteral("ALFA SRL"), QString()}}));
    ASSERT_NO_FATAL_FAILURE(Maschera(PIVA, PIVA, 1));
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("drop table ") + GetNomeTabellaRes(90, 0),
                                 QStringLiteral("test"), true));
    ContestoIntercalare.LiqTipoR = true;
    ContestoIntercalare.ContabilitaSeparata = QStringLiteral("X");
    ContestoIntercalare.TotaleVE23AltriModuli = 1000;
    ContestoIntercalare.MeseVKModulo1 = QStringLiteral("12");
    const size_t prima = Ui().Conta(TTipoRichiesta::Eccezione);
    EXPECT_EQ(Evento(MSG_DORIPRESA), 0);
    ASSERT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), prima + 1);
    EXPECT_TRUE(Ui().Ultima(TTipoRichiesta::Eccezione).Richiesta.Testo.contains(GetNomeTabellaRes(90, 0)))
        << Ui().Ultima(TTipoRichiesta::Eccezione).Richiesta.Testo.toStdString();
    EXPECT_FALSE(ContestoIntercalare.LiqTipoR);
    EXPECT_EQ(ContestoIntercalare.ContabilitaSeparata, QString());
    EXPECT_DOUBLE_EQ(ContestoIntercalare.TotaleVE23AltriModuli, 0);
    EXPECT_EQ(ContestoIntercalare.MeseVKModulo1, QString());
}

// Command 311 from the program's command road: the batch runner over the
// front page, every return ticked, each of its modules loaded, calculated
// and saved without a window.
TEST_P(Contesto, IlComando311RicalcolaIModuliDiTreDichiarazioni) {
    ASSERT_NO_FATAL_FAILURE(Archivi({{CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                                     {PIVA, QStringLiteral("ALFA SRL"), QString()},
                                     {PIVA_2, QStringLiteral("ALFA SRL"), QString(), false}}));
    Scheda(CF, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    Scheda(PIVA, QStringLiteral("M"), QString(), QStringLiteral("471100"));
    // Modules stored with cents by an earlier version: each amount is read
    // back in whole euros, and the tax is worked from the whole-euro base.
    struct TAtteso {
        QString Key1;
        int Key2;
        double Base22, Acquisti22;         // as stored
        double Base22Euro, Acquisti22Euro; // read back
        double Iva22, IvaAcquisti22;       // 22 % of the whole-euro bases
    };
    const std::vector<TAtteso> attesi = {
        {CF, 1, 1000, 500, 1000, 500, 220, 110},
        {PIVA_2, 1, 45.45, 10.05, 45, 10, 10, 2}, // 9.90 and 2.20
        {PIVA_2, 2, 1234.57, 0, 1235, 0, 272, 0}, // 271.70
        {PIVA, 1, 2000, 1000, 2000, 1000, 440, 220},
        {PIVA, 2, 0.5, 0, 1, 0, 0, 0},    // 0.22
        {PIVA, 3, 10, 1.15, 10, 1, 2, 0}, // 2.20 and 0.22
    };
    std::vector<TModuloProva> moduli;
    for (const TAtteso& a : attesi)
        moduli.push_back(
            {a.Key1,
             a.Key2,
             {{QStringLiteral("q_va"), QStringLiteral("X")},
              {QStringLiteral("q_ve"), QStringLiteral("X")},
              {QStringLiteral("q_vf"), QStringLiteral("X")},
              {QStringLiteral("q_vl"), QStringLiteral("X")},
              {QStringLiteral("ve023001_25"), N(a.Base22)},
              {QStringLiteral("vf013001"), N(a.Acquisti22)},
              {QStringLiteral("va002001"), a.Key2 == 2 ? QVariant(QString()) : QVariant("620100")}}});
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
    ASSERT_TRUE(ServiziIva.RicalcoloIntercalare);
    // The main window is told once that the modules were recalculated.
    std::vector<std::pair<int, bool>> chiusure;
    const auto chiusa = ServiziMaskForm.MaskFormChiusa;
    ServiziMaskForm.MaskFormChiusa = [&chiusure, chiusa](int idRes, bool ricalcolo) {
        chiusure.emplace_back(idRes, ricalcolo);
        if (chiusa) chiusa(idRes, ricalcolo);
    };

    // The returns of the run are not the main window's: their saves do not
    // have it read and redraw its quadri one return after the other.
    struct TRidisegni {
        int Volte = 0;
        std::function<void()> Prima = AggiornaStatoQuadriMainForm;
        TRidisegni() {
            AggiornaStatoQuadriMainForm = [this] { ++Volte; };
        }
        ~TRidisegni() { AggiornaStatoQuadriMainForm = Prima; }
    } ridisegni;

    int elaborati = -1;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [&elaborati, timer] {
        auto* f = Modale<TBatchForm>(QStringLiteral("BatchForm"));
        if (!f || !f->isVisible() || !f->Modello) return;
        timer->stop();
        timer->deleteLater();
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Selezione"));
        EXPECT_EQ(f->Modello->RigheTotali(), 3);
        QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnSelezionaTutti")), Qt::LeftButton);
        QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnElabora")), Qt::LeftButton);
        elaborati = f->Elaborati;
    });
    timer->start(20);
    PrgConf.CurrDich.CodFiscEsteso = QStringLiteral("PRIMA");
    EXPECT_EQ(Messaggio(MSG_ON_MENU, 311), 0);
    delete timer;
    EXPECT_EQ(elaborati, 3);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, QStringLiteral("PRIMA"));
    EXPECT_EQ(chiusure, (std::vector<std::pair<int, bool>>{{90, true}}));
    EXPECT_EQ(ridisegni.Volte, 0);

    for (const TAtteso& a : attesi) {
        SCOPED_TRACE(a.Key1.toStdString() + " modulo " + std::to_string(a.Key2));
        const double iva22 = a.Iva22;
        const double acquisti22 = a.IvaAcquisti22;
        EXPECT_DOUBLE_EQ(Colonna(a.Key1, a.Key2, "ve023001_25").toDouble(), a.Base22Euro);
        EXPECT_DOUBLE_EQ(Colonna(a.Key1, a.Key2, "vf013001").toDouble(), a.Acquisti22Euro);
        EXPECT_DOUBLE_EQ(Colonna(a.Key1, a.Key2, "ve023002").toDouble(), iva22);
        EXPECT_DOUBLE_EQ(Colonna(a.Key1, a.Key2, "ve023001").toDouble(), a.Base22Euro);
        EXPECT_DOUBLE_EQ(Colonna(a.Key1, a.Key2, "ve025001").toDouble(), iva22);
        EXPECT_DOUBLE_EQ(Colonna(a.Key1, a.Key2, "ve040001").toDouble(), a.Base22Euro);
        EXPECT_DOUBLE_EQ(Colonna(a.Key1, a.Key2, "vf013002").toDouble(), acquisti22);
        EXPECT_DOUBLE_EQ(Colonna(a.Key1, a.Key2, "vf021001").toDouble(), acquisti22);
        EXPECT_DOUBLE_EQ(Colonna(a.Key1, a.Key2, "vf071001").toDouble(), acquisti22);
        // A module stored without activity code took the card's.
        EXPECT_EQ(Colonna(a.Key1, a.Key2, "va002001").toString(),
                  a.Key2 != 2 ? QStringLiteral("620100") : QStringLiteral("471100"));
        EXPECT_EQ(Colonna(a.Key1, a.Key2, "quadricomp").toString(), QStringLiteral("VAVEVFVL"));
    }
    // The callback alone, outside a run of the command, goes through the
    // mask engine for its return.
    UniDB->EseguiDiretto(QStringLiteral("update %1 set ve023002 = 0, quadricomp = '' where key1 = ?")
                             .arg(GetNomeTabellaRes(90, 0)),
                         {CF});
    EXPECT_EQ(RicalcoloIntercalareCallback(CF, false, false), 0);
    EXPECT_EQ(chiusure.size(), 2u);
    EXPECT_GT(ridisegni.Volte, 0);
    EXPECT_DOUBLE_EQ(Colonna(CF, 1, "ve023002").toDouble(), 220);
    EXPECT_EQ(Colonna(CF, 1, "quadricomp").toString(), QStringLiteral("VAVEVFVL"));
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, QString());
    // The module numbers of each return and no other row.
    QVariant righe;
    UniDB->EseguiPreparata(QStringLiteral("select count(*) from ") + GetNomeTabellaRes(90, 0), {},
                           [&](QSqlQuery& q) {
                               if (q.next()) righe = q.value(0);
                           });
    EXPECT_EQ(righe.toInt(), 6);
}

// Command 311 on a return whose module adds up to 17 digits (two bases of
// 9.000.000.000.000.000 make VE24 18.000.000.000.000.000), more than an
// amount of the filing file holds: the run names the return, the module and
// the field, leaves that module as it was stored, and goes on with the next
// return, which is recalculated.
TEST_P(Contesto, IlComando311NominaLImportoTroppoGrandeEProsegue) {
    ASSERT_NO_FATAL_FAILURE(DueDichiaranti());
    TModuloProva largo = ModuloVaVe(CF, 1, 9e15);
    largo.Colonne[QStringLiteral("ve022001")] = N(9e15);
    ASSERT_NO_FATAL_FAILURE(Inserisci({largo, ModuloVaVe(PIVA, 1, 1000)}));
    int elaborati = -1;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [&elaborati, timer] {
        auto* f = Modale<TBatchForm>(QStringLiteral("BatchForm"));
        if (!f || !f->isVisible() || !f->Modello) return;
        timer->stop();
        timer->deleteLater();
        QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnSelezionaTutti")), Qt::LeftButton);
        QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnElabora")), Qt::LeftButton);
        elaborati = f->Elaborati;
    });
    timer->start(20);
    Ui().Richieste.clear();
    EXPECT_EQ(Messaggio(MSG_ON_MENU, 311), 0);
    delete timer;
    EXPECT_EQ(elaborati, 2);

    QStringList detti;
    for (const auto& r : Ui().Richieste)
        detti << r.Richiesta.Testo;
    const QString detto = detti.join(u'\n');
    EXPECT_TRUE(
        detto.contains(QStringLiteral("della dichiarazione ") + CF + QStringLiteral(" non è stato salvato")))
        << detto.toStdString();
    EXPECT_TRUE(detto.contains(QStringLiteral("Modulo: 1"))) << detto.toStdString();
    EXPECT_TRUE(detto.contains(QStringLiteral("Importo troppo grande nel campo \"VE24 Totale imponibile\": "
                                              "18000000000000000")))
        << detto.toStdString();
    EXPECT_FALSE(detto.contains(PIVA)) << detto.toStdString();
    // The module as stored: no total, no tax worked out.
    EXPECT_TRUE(Colonna(CF, 1, "ve023001").isNull() || Colonna(CF, 1, "ve023001").toDouble() == 0)
        << Colonna(CF, 1, "ve023001").toString().toStdString();
    EXPECT_TRUE(Colonna(CF, 1, "ve023002").isNull() || Colonna(CF, 1, "ve023002").toDouble() == 0);
    EXPECT_DOUBLE_EQ(Colonna(CF, 1, "ve023001_25").toDouble(), 9e15);
    // The next return recalculated: 22 % of 1.000.
    EXPECT_DOUBLE_EQ(Colonna(PIVA, 1, "ve023002").toDouble(), 220);
}
