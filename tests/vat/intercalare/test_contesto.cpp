// The module context the carry-in computes (over a real SQLite file and the
// test run's PostgreSQL server): counts and sums of the other modules of the
// same return, also for a return keyed "PIVA_2" beside the taxpayer's plain
// one; the registry flags; the activity code from the card. The defaults of
// a new module, the save warning, and command 311 recalculating the modules
// of three returns through the batch runner.

#include "../FixtureIva.h"
#include "../bench/ProxyLatenza.h"
#include "ModuloSenzaFinestra.h"

#include "database/LibDB.h"
#include "database/LibDBAccessoDiretto.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskObj.h"
#include "masks/LibMaskObjList.h"
#include "support/FinestreProva.h"
#include "support/HelperLock.h"
#include "support/LockBatchProva.h"
#include "vat/IvaServizi.h"
#include "vat/intercalare/Intercalare.h"
#include "widgets/LibBatchForm.h"
#include "widgets/LibDBGridModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <map>

namespace {

// Keys are 16 characters at most: a further return "_2" is a company's.
const QString PIVA = QStringLiteral("01234567897");
const QString PIVA_2 = QStringLiteral("01234567897_2");
const QString CF = QStringLiteral("RSSMRA80A01H501U");

QVariant N(double v) {
    return QVariant(v);
}

// One stored module: its key and the columns given (the others stay null).
struct TModuloProva {
    QString Key1;
    int Key2;
    std::map<QString, QVariant> Colonne;
};

class Contesto : public IvaProva {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(IvaProva::SetUp());
        ContestoIntercalare = TContestoIntercalare();
    }
    void TearDown() override {
        m_corrente.reset();
        m_maschera.reset();
        ContestoIntercalare = TContestoIntercalare();
        IvaProva::TearDown();
    }
    void Archivi(const std::vector<TDichiaranteProva>& dichiaranti) {
        ASSERT_NO_FATAL_FAILURE(CreaArchiviIva(dichiaranti));
        ASSERT_NO_FATAL_FAILURE(CreaTabelle({90, 500}));
    }
    void Inserisci(const std::vector<TModuloProva>& moduli) {
        TTransazione t;
        ASSERT_TRUE(t.Aperta());
        for (const TModuloProva& m : moduli) {
            QStringList nomi{QStringLiteral("key1"), QStringLiteral("key2")};
            QStringList segni{QStringLiteral("?"), QStringLiteral("?")};
            QVariantList valori{m.Key1, m.Key2};
            for (const auto& [nome, valore] : m.Colonne) {
                nomi << nome;
                segni << QStringLiteral("?");
                valori << valore;
            }
            UniDB->EseguiDiretto(QStringLiteral("insert into %1 (%2) values (%3)")
                                     .arg(GetNomeTabellaRes(90, 0), nomi.join(u','), segni.join(u',')),
                                 valori);
        }
        ASSERT_TRUE(t.Consolida());
    }
    void Scheda(const QString& key1, const QString& liquidazione, const QString& separata,
                const QString& attivita) {
        UniDB->EseguiDiretto(QStringLiteral("insert into %1 (key1, liquidaz, c_separata, cod_att_) "
                                            "values (?, ?, ?, ?)")
                                 .arg(GetNomeTabellaRes(500, 0)),
                             {key1, liquidazione, separata, attivita});
    }
    // A person and a company, both monthly with activity 620100.
    void DueDichiaranti() {
        ASSERT_NO_FATAL_FAILURE(Archivi({{CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                                         {PIVA, QStringLiteral("ALFA SRL"), QString()}}));
        Scheda(CF, QStringLiteral("T"), QString(), QStringLiteral("620100"));
        Scheda(PIVA, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    }
    // Module k of a return with quadri VA and VE ticked and line VE23 of the
    // given amount.
    static TModuloProva ModuloVaVe(const QString& key1, int k, double importo) {
        return {key1,
                k,
                {{QStringLiteral("q_va"), QStringLiteral("X")},
                 {QStringLiteral("q_ve"), QStringLiteral("X")},
                 {QStringLiteral("ve023001_25"), N(importo)},
                 {QStringLiteral("va002001"), QStringLiteral("620100")}}};
    }
    // The module mask without a window, current, on module numero of the return.
    void Maschera(const QString& esteso, const QString& reale, int numero) {
        PrgConf.CurrDich.CodFiscEsteso = esteso;
        PrgConf.CurrDich.CodFiscReale = reale;
        if (!m_maschera) {
            m_maschera = CreaMascheraModuli();
            ASSERT_NE(m_maschera, nullptr);
            m_corrente = std::make_unique<TMascheraCorrente>(m_maschera.get());
        }
        m_maschera->CurrKey1 = esteso;
        m_maschera->CurrKey2 = numero;
        m_maschera->SetTestoSelezione(QString::number(numero));
    }
    int32_t Evento(uint32_t msg) {
        THandleEventParams p;
        return HandleEventIntercalare(msg, 0, 0, p);
    }
    QVariant Colonna(const QString& key1, int key2, const QString& colonna) {
        QVariant v;
        UniDB->EseguiPreparata(QStringLiteral("select %1 from %2 where key1 = ? and key2 = ?")
                                   .arg(colonna, GetNomeTabellaRes(90, 0)),
                               {key1, key2}, [&](QSqlQuery& q) {
                                   if (q.next()) v = q.value(0);
                               });
        return v;
    }

    // Command 311 over every return, through the batch window as the user
    // runs it: the returns recalculated.
    int Comando311() {
        int elaborati = -1;
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, qApp, [&elaborati, timer] {
            auto* f = Modale<TBatchForm>(QStringLiteral("BatchForm"));
            if (!f || !f->isVisible() || !f->Modello) return;
            timer->stop();
            timer->deleteLater();
            QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnSelezionaTutti")),
                              Qt::LeftButton);
            QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnElabora")), Qt::LeftButton);
            elaborati = f->Elaborati;
        });
        timer->start(20);
        EXPECT_EQ(Messaggio(MSG_ON_MENU, 311), 0);
        delete timer;
        return elaborati;
    }
    // A statement run by another workstation on its own connection: %M
    // stands for the modules' table, %F for the front page's, %C after a
    // key compared as it is (the program's collation of texts is the
    // session's own on SQLite).
    void AltraPostazione(QString sql, const QVariantList& valori) {
        const QString nome = QStringLiteral("altra_postazione");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(
                IsPostgres() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), nome);
            QString schema;
            ASSERT_NO_FATAL_FAILURE(ApriComeAltraPostazione(db, schema));
            sql.replace(QStringLiteral("%M"), schema + GetNomeTabellaRes(90, 0))
                .replace(QStringLiteral("%F"), schema + GetNomeTabellaRes(3, 0))
                .replace(QStringLiteral("%C"), IsPostgres() ? QString() : QStringLiteral(" collate binary"));
            QSqlQuery q(db);
            ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
            for (const QVariant& v : valori)
                q.addBindValue(v);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString() << " " << sql.toStdString();
        }
        QSqlDatabase::removeDatabase(nome);
    }

    // n companies keyed "01000000000" on, each with two modules (VE23 of
    // 1000 + i and 10 + i) and a card.
    std::vector<TDichiaranteProva> Societa(int n) {
        std::vector<TDichiaranteProva> dichiaranti;
        std::vector<TModuloProva> moduli;
        for (int i = 0; i < n; ++i) {
            const QString key = QStringLiteral("0%1").arg(1000000000 + i);
            dichiaranti.push_back({key, QStringLiteral("SOCIETA %1").arg(i), QString()});
            moduli.push_back(ModuloVaVe(key, 1, 1000 + i));
            moduli.push_back(ModuloVaVe(key, 2, 10 + i));
        }
        EXPECT_NO_FATAL_FAILURE(Archivi(dichiaranti));
        for (const TDichiaranteProva& d : dichiaranti)
            Scheda(d.Key1, QStringLiteral("T"), QString(), QStringLiteral("620100"));
        EXPECT_NO_FATAL_FAILURE(Inserisci(moduli));
        return dichiaranti;
    }
    // The returns named, in order, by the reports of commits without an
    // answer; every report is one of those.
    QStringList IncerteNominate(const std::vector<TDichiaranteProva>& dichiaranti) {
        QStringList nominate;
        for (const auto& r : Ui().Richieste) {
            if (r.Richiesta.Tipo != TTipoRichiesta::Eccezione) continue;
            const QString testo = r.Richiesta.Testo + u'|' + r.Richiesta.TestoEspanso;
            EXPECT_TRUE(testo.contains(QStringLiteral("non è possibile sapere se sono state registrate")))
                << testo.toStdString();
            for (const TDichiaranteProva& d : dichiaranti)
                if (testo.contains(QStringLiteral("Key1: ") + d.Key1)) nominate << d.Key1;
        }
        return nominate;
    }
    // The front page's status string of the return.
    QString Stato(const QString& key1) {
        const auto r = SelezionaRighe(QStringLiteral("select statosq from ") + GetNomeTabellaRes(3, 0) +
                                          QStringLiteral(" where key1 = ?"),
                                      {key1});
        return r.isEmpty() ? QString() : r.first().value(0).toString();
    }

    // Three returns, the run of command 311 given, and the rows it leaves
    // against the recorded ones.
    void RigheRegistrateDopoIlRicalcolo(const std::function<void()>& ricalcola) {
        ASSERT_NO_FATAL_FAILURE(Archivi({{CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                                         {PIVA, QStringLiteral("ALFA SRL"), QString()},
                                         {PIVA_2, QStringLiteral("ALFA SRL"), QString(), false}}));
        Scheda(CF, QStringLiteral("T"), QString(), QStringLiteral("620100"));
        Scheda(PIVA, QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("471100"));
        std::vector<TModuloProva> moduli;
        int n = 0;
        for (const QString& key : {CF, PIVA, PIVA_2}) {
            for (int k = 1; k <= 3; ++k) {
                ++n;
                moduli.push_back(
                    {key,
                     k,
                     {{QStringLiteral("q_va"), QStringLiteral("X")},
                      {QStringLiteral("q_ve"), QStringLiteral("X")},
                      {QStringLiteral("q_vf"), QStringLiteral("X")},
                      {QStringLiteral("q_vj"), k == 3 ? QStringLiteral("X") : QString()},
                      {QStringLiteral("q_vl"), k == 2 ? QString() : QStringLiteral("X")},
                      {QStringLiteral("ve023001_25"), N(1000.0 * n + 0.45)},
                      {QStringLiteral("ve010001"), N(37.5 * k)},
                      {QStringLiteral("vf013001"), N(250.1 * n)},
                      {QStringLiteral("l8debito"), N(3.0 * n)},
                      {QStringLiteral("l8credito"), N(k == 3 ? 11.0 : 0.0)},
                      {QStringLiteral("vj001001"), N(k == 3 ? 480.0 : 0.0)},
                      {QStringLiteral("vk001002"), k == 1 ? QStringLiteral("05") : QString()},
                      {QStringLiteral("va002001"), k == 2 ? QVariant(QString()) : QVariant("620100")}}});
            }
        }
        ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
        ricalcola();
        EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);

        QStringList righe;
        for (int idRes : {90, 3, 0, 500}) {
            const QString tabella = GetNomeTabellaRes(idRes, 0);
            UniDB->EseguiPreparata(
                QStringLiteral("select * from ") + tabella + QStringLiteral(" order by key1") +
                    (idRes == 90 ? QStringLiteral(", key2") : QString()),
                {}, [&](QSqlQuery& q) {
                    while (q.next()) {
                        QStringList riga{QString::number(idRes)};
                        const QSqlRecord r = q.record();
                        for (int i = 0; i < r.count(); ++i) {
                            const QString nome = r.fieldName(i).toLower();
                            const QVariant v = r.value(i);
                            if (nome == QLatin1String("username") || nome == QLatin1String("ultmoddate") ||
                                v.isNull() || v.toString().isEmpty())
                                continue;
                            const bool numero = v.typeId() == QMetaType::Double ||
                                                v.typeId() == QMetaType::Int ||
                                                v.typeId() == QMetaType::LongLong;
                            riga << nome + u'=' +
                                        (numero ? QString::number(v.toDouble(), 'g', 15) : v.toString());
                        }
                        righe << riga.join(u'|');
                    }
                });
        }
        QFile f(QStringLiteral(IVA_TEST_DATA_DIR "/golden/ricalcolo_in_blocco.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList attese = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(righe.size(), attese.size());
        for (qsizetype i = 0; i < std::min(righe.size(), attese.size()); ++i)
            EXPECT_EQ(righe[i].toStdString(), attese[i].toStdString()) << "riga " << i + 1;
    }

    std::unique_ptr<TMaschera> m_maschera;
    std::unique_ptr<TMascheraCorrente> m_corrente;
};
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

namespace {

// The same on the server, reached through a relay that counts the round
// trips (bench/ProxyLatenza.h).
class ContestoSulServer : public Contesto {
protected:
    // The session and the lock manager through the relay on porta (or
    // straight to the server, with porta 0).
    void Collega(int porta) { ASSERT_TRUE(RicollegaSessioneELock(m_params, porta)); }
    void ConnessionePersaConLeScrittureDelBlocco(int n);
};
INSTANTIATE_TEST_SUITE_P(Motori, ContestoSulServer, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

} // namespace

// A server a network away costs its round trip at every exchange: command 311
// takes the key locks a block of returns at a time, reads the block's
// returns once their keys are held, and sends the writes and commits of all
// the block's returns together before releasing the keys. Counted on a second run, when the statements the
// run keeps are prepared.
TEST_P(ContestoSulServer, IlComando311FaPocheAndateERitorniPerDichiarazione) {
    constexpr int n = 40;
    std::vector<TDichiaranteProva> dichiaranti;
    std::vector<TModuloProva> moduli;
    for (int i = 0; i < n; ++i) {
        const QString key = QStringLiteral("0%1").arg(1000000000 + i);
        dichiaranti.push_back({key, QStringLiteral("SOCIETA %1").arg(i), QString()});
        moduli.push_back(ModuloVaVe(key, 1, 1000 + i));
        moduli.push_back(ModuloVaVe(key, 2, 10 + i));
    }
    ASSERT_NO_FATAL_FAILURE(Archivi(dichiaranti));
    for (const TDichiaranteProva& d : dichiaranti)
        Scheda(d.Key1, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
    TProxyLatenza relay(m_params.Porta, std::chrono::microseconds(0));
    const int porta = relay.Avvia();
    ASSERT_GT(porta, 0);
    ASSERT_NO_FATAL_FAILURE(Collega(porta));
    EXPECT_EQ(Comando311(), n);
    const std::int64_t prima = relay.Andate();
    EXPECT_EQ(Comando311(), n);
    const double perDichiarazione = double(relay.Andate() - prima) / n;
    ASSERT_NO_FATAL_FAILURE(Collega(0));
    // 0.23 to 0.25 today (about 10 for the 40): each block of returns costs
    // its key locks (one exchange for each change), one exchange for its
    // reads and one message with the writes and commits of all its returns,
    // whatever their number.
    EXPECT_LE(perDichiarazione, 0.35);
    std::printf("andate e ritorni del 311: %.2f per dichiarazione\n", perDichiarazione);
    for (int i = 0; i < n; ++i)
        EXPECT_DOUBLE_EQ(Colonna(dichiaranti[size_t(i)].Key1, 1, "ve023002").toDouble(),
                         std::round((1000 + i) * 0.22));
}

// The connection ends while the message that carries the writes and commits
// of a block's returns awaits its answer: whether the server stored them
// cannot be known, and the run says so for each of them as for any commit
// without an answer, none reported done; the session is opened again, and a
// run after it recalculates them all. With a single return the client
// library takes the whole message and nothing else of the run follows on
// the session: what opens it again is the next statement.
void ContestoSulServer::ConnessionePersaConLeScrittureDelBlocco(int n) {
    const std::vector<TDichiaranteProva> dichiaranti = Societa(n);
    ASSERT_FALSE(HasFatalFailure());
    const int incerte = ConfermeIncerte();
    bool tagliata = false;
    PrimaDellaConfermaTransazione = [&] {
        if (tagliata) return;
        tagliata = true;
        // Gone for sure before the message is sent.
        const int pid = UniDB->SPID();
        AltraPostazione(QStringLiteral("select pg_terminate_backend(?)"), {pid});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            const QString nome = QStringLiteral("controllo_sessione");
            bool finita = false;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
                db.setHostName(m_params.Server);
                db.setPort(m_params.Porta);
                db.setDatabaseName(m_params.Istanza);
                db.setUserName(m_params.Username);
                db.setPassword(m_params.Password);
                if (db.open()) {
                    QSqlQuery q(db);
                    finita = q.exec(QStringLiteral("select count(*) from pg_stat_activity where pid = ") +
                                    QString::number(pid)) &&
                             q.next() && q.value(0).toInt() == 0;
                }
            }
            QSqlDatabase::removeDatabase(nome);
            if (finita) break;
            QThread::msleep(20);
        }
    };
    TLockChiaviConCambi lock;
    ImpostaLockChiaviBatch(&lock);
    const int elaborati = Comando311();
    PrimaDellaConfermaTransazione = nullptr;
    EXPECT_TRUE(tagliata);
    EXPECT_EQ(elaborati, n);
    const QStringList nominate = IncerteNominate(dichiaranti);
    // The first for sure; one the client library could not even take is
    // known not to be stored, and is recalculated from the tables.
    ASSERT_FALSE(nominate.isEmpty());
    EXPECT_EQ(nominate.first(), dichiaranti.front().Key1);
    EXPECT_EQ(ConfermeIncerte(), incerte + nominate.size());
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), size_t(nominate.size()));
    // Nothing of the message reached the server.
    for (int i = 0; i < n; ++i) {
        const QString& key = dichiaranti[size_t(i)].Key1;
        SCOPED_TRACE(key.toStdString());
        const QVariant v = Colonna(key, 1, "ve023002");
        if (nominate.contains(key))
            EXPECT_TRUE(v.isNull() || v.toDouble() == 0);
        else
            EXPECT_DOUBLE_EQ(v.toDouble(), std::round((1000 + i) * 0.22));
    }
    Ui().Richieste.clear();
    EXPECT_EQ(Comando311(), n);
    ImpostaLockChiaviBatch(nullptr);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    for (int i = 0; i < n; ++i)
        EXPECT_DOUBLE_EQ(Colonna(dichiaranti[size_t(i)].Key1, 1, "ve023002").toDouble(),
                         std::round((1000 + i) * 0.22))
            << i;
}

TEST_P(ContestoSulServer, UnaConnessionePersaConLeScrittureDiUnBloccoHaEsitoIncerto) {
    ConnessionePersaConLeScrittureDelBlocco(4);
}

TEST_P(ContestoSulServer, UnaConnessionePersaConLaSolaDichiarazioneDelBloccoLasciaLaSessioneRiaperta) {
    ConnessionePersaConLeScrittureDelBlocco(1);
}

// The connection ends half-way through a block's message, while the server
// runs the third return's writes: the two returns before it, whose commits
// were answered, are stored; for the third and every one after it the run
// says that it cannot know, none reported done.
TEST_P(ContestoSulServer, UnaConnessionePersaAMetaBloccoLasciaRegistrateSoloLeConfermate) {
    constexpr int n = 6;
    const std::vector<TDichiaranteProva> dichiaranti = Societa(n);
    ASSERT_FALSE(HasFatalFailure());
    const QString tabella = GetNomeTabellaRes(90, 0);
    UniDB->EseguiDiretto(QStringLiteral("create function iva_prova_taglio() returns trigger language plpgsql "
                                        "as $$ begin if new.key1 = '%1' then perform "
                                        "pg_terminate_backend(pg_backend_pid()); end if; return new; end $$")
                             .arg(dichiaranti[2].Key1));
    UniDB->EseguiDiretto(QStringLiteral("create trigger iva_prova_taglio before update on %1 for each row "
                                        "execute function iva_prova_taglio()")
                             .arg(tabella));
    const int incerte = ConfermeIncerte();
    TLockChiaviConCambi lock;
    ImpostaLockChiaviBatch(&lock);
    const int elaborati = Comando311();
    ImpostaLockChiaviBatch(nullptr);
    EXPECT_EQ(elaborati, n);
    const QStringList nominate = IncerteNominate(dichiaranti);
    // The third for sure, and none of the two answered; one after it the
    // client library could not even take is known not to be stored, and
    // is recalculated from the tables.
    ASSERT_FALSE(nominate.isEmpty());
    EXPECT_EQ(nominate.first(), dichiaranti[2].Key1);
    EXPECT_EQ(ConfermeIncerte(), incerte + nominate.size());
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), size_t(nominate.size()));
    ASSERT_NO_FATAL_FAILURE(Collega(0));
    UniDB->EseguiDiretto(QStringLiteral("drop trigger iva_prova_taglio on ") + tabella);
    for (int i = 0; i < n; ++i) {
        const QString& key = dichiaranti[size_t(i)].Key1;
        SCOPED_TRACE(key.toStdString());
        const QVariant v = Colonna(key, 1, "ve023002");
        if (nominate.contains(key))
            EXPECT_TRUE(v.isNull() || v.toDouble() == 0);
        else
            EXPECT_DOUBLE_EQ(v.toDouble(), std::round((1000 + i) * 0.22));
    }
}

// Another workstation changes the front page of a return in the middle of
// a block after the block was read, before its writes go: the server
// refuses that return alone, in one exchange with the block's others, which
// are stored; that one is recalculated from what is stored now, keeping
// the other workstation's change. Nothing is reported.
TEST_P(ContestoSulServer, UnaDichiarazioneCambiataNelBloccoERifiutataSolaERicalcolata) {
    constexpr int n = 6;
    const std::vector<TDichiaranteProva> dichiaranti = Societa(n);
    ASSERT_FALSE(HasFatalFailure());
    const QString cambiata = dichiaranti[3].Key1;
    QString quadro6 = QString(100, u'V');
    quadro6[5] = u'C';
    std::map<QString, QString> prima;
    for (const TDichiaranteProva& d : dichiaranti)
        prima[d.Key1] = Stato(d.Key1);
    int conferme = 0;
    PrimaDellaConfermaTransazione = [&] {
        if (conferme++ == 0)
            AltraPostazione(QStringLiteral("update %F set statosq = ? where key1 = ?"), {quadro6, cambiata});
    };
    TLockChiaviConCambi lock;
    ImpostaLockChiaviBatch(&lock);
    const int elaborati = Comando311();
    ImpostaLockChiaviBatch(nullptr);
    PrimaDellaConfermaTransazione = nullptr;
    EXPECT_EQ(elaborati, n);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    // The block's message, and the refused return's own commit.
    EXPECT_EQ(conferme, 2);
    for (int i = 0; i < n; ++i) {
        const QString& key = dichiaranti[size_t(i)].Key1;
        SCOPED_TRACE(key.toStdString());
        EXPECT_DOUBLE_EQ(Colonna(key, 1, "ve023002").toDouble(), std::round((1000 + i) * 0.22));
        EXPECT_DOUBLE_EQ(Colonna(key, 2, "ve023002").toDouble(), std::round((10 + i) * 0.22));
        QString atteso = key == cambiata ? quadro6 : prima[key];
        atteso = atteso.leftJustified(100, u'V');
        atteso[89] = u'C';
        EXPECT_EQ(Stato(key), atteso);
    }
}

// A run of several blocks: each block's returns are stored, as another
// workstation sees them, before the window gives up their keys, whether
// they go in the exchange that takes the next block or at the end.
TEST_P(ContestoSulServer, OgniBloccoERegistratoPrimaCheLeSueChiaviSianoLasciate) {
    constexpr int n = 25;
    const std::vector<TDichiaranteProva> dichiaranti = Societa(n);
    ASSERT_FALSE(HasFatalFailure());
    std::map<QString, double> attesi;
    for (int i = 0; i < n; ++i)
        attesi[dichiaranti[size_t(i)].Key1] = std::round((1000 + i) * 0.22);
    // What another workstation reads of each key when it is given up.
    class TLockCheGuarda : public TLockChiaviConCambi {
    public:
        std::function<void(const QStringList&)> AlRilascio;
        void RilasciaBlocco(const QStringList& chiavi) override { AlRilascio(chiavi); }
    } lock;
    std::map<QString, double> visti;
    int blocchi = 0;
    lock.AlRilascio = [&](const QStringList& chiavi) {
        ++blocchi;
        const QString nome = QStringLiteral("altra_postazione");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
            QString schema;
            ASSERT_NO_FATAL_FAILURE(ApriComeAltraPostazione(db, schema));
            QSqlQuery q(db);
            ASSERT_TRUE(q.prepare(QStringLiteral("select ve023002 from ") + schema +
                                  GetNomeTabellaRes(90, 0) + QStringLiteral(" where key1 = ? and key2 = 1")));
            for (const QString& c : chiavi) {
                q.addBindValue(c);
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
                visti[c] = q.next() ? q.value(0).toDouble() : -1;
            }
        }
        QSqlDatabase::removeDatabase(nome);
    };
    ImpostaLockChiaviBatch(&lock);
    const int elaborati = Comando311();
    ImpostaLockChiaviBatch(nullptr);
    EXPECT_EQ(elaborati, n);
    EXPECT_GE(blocchi, 2);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    EXPECT_EQ(visti, attesi);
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

// The batch keeps one mask and reads each card once per return; the mask
// engine, return by return, builds its mask and reads the card for every
// module. On the same returns both must leave the same stored rows, column
// by column: a plain return, a further one without a card of its own (the
// taxpayer's is read), one without any card, separate accounts.
TEST_P(Contesto, IlRicalcoloInBloccoScriveLeStesseRigheDelMotoreDelleMaschere) {
    const QString senzaScheda = CodiceFiscale(QStringLiteral("VRDLGU70A01F205"));
    ASSERT_NO_FATAL_FAILURE(Archivi({{CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                                     {PIVA, QStringLiteral("ALFA SRL"), QString()},
                                     {PIVA_2, QStringLiteral("ALFA SRL"), QString(), false},
                                     {senzaScheda, QStringLiteral("VERDI"), QStringLiteral("LUIGI")}}));
    Scheda(CF, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    Scheda(PIVA, QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("471100"));
    std::vector<TModuloProva> moduli;
    int n = 0;
    for (const QString& key : {CF, PIVA, PIVA_2, senzaScheda}) {
        for (int k = 1; k <= 3; ++k) {
            ++n;
            moduli.push_back(
                {key,
                 k,
                 {{QStringLiteral("q_va"), QStringLiteral("X")},
                  {QStringLiteral("q_ve"), QStringLiteral("X")},
                  {QStringLiteral("q_vf"), QStringLiteral("X")},
                  {QStringLiteral("q_vl"), k == 2 ? QString() : QStringLiteral("X")},
                  {QStringLiteral("ve023001_25"), N(1000.0 * n + 0.45)},
                  {QStringLiteral("ve010001"), N(37.5 * k)},
                  {QStringLiteral("vf013001"), N(250.1 * n)},
                  {QStringLiteral("l8debito"), N(3.0 * n)},
                  {QStringLiteral("l8credito"), N(k == 3 ? 11.0 : 0.0)},
                  {QStringLiteral("vk001002"), k == 1 ? QStringLiteral("05") : QString()},
                  {QStringLiteral("va002001"), k == 2 ? QVariant(QString()) : QVariant("620100")}}});
        }
    }
    const QString tabella = GetNomeTabellaRes(90, 0);
    // Every column of every module but who wrote it and when.
    const auto righe = [&tabella] {
        QStringList tutte;
        UniDB->EseguiPreparata(
            QStringLiteral("select * from ") + tabella + QStringLiteral(" order by key1, key2"), {},
            [&](QSqlQuery& q) {
                while (q.next()) {
                    QStringList riga;
                    const QSqlRecord r = q.record();
                    for (int i = 0; i < r.count(); ++i) {
                        const QString nome = r.fieldName(i).toLower();
                        if (nome == QLatin1String("username") || nome == QLatin1String("ultmoddate"))
                            continue;
                        riga << nome + u'=' + r.value(i).toString();
                    }
                    tutte << riga.join(u'|');
                }
            });
        return tutte;
    };
    const QStringList chiavi{CF, PIVA, PIVA_2, senzaScheda};

    ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
    const QStringList iniziali = righe();
    {
        TSessioneRicalcoloIntercalare sessione;
        for (const QString& key : chiavi)
            EXPECT_EQ(RicalcoloIntercalareCallback(key, false, false), 0);
    }
    const QStringList inBlocco = righe();

    UniDB->EseguiDiretto(QStringLiteral("delete from ") + tabella);
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
    ASSERT_EQ(righe(), iniziali);
    for (const QString& key : chiavi)
        EXPECT_EQ(RicalcoloIntercalareCallback(key, false, false), 0);
    const QStringList perMaschera = righe();

    ASSERT_EQ(inBlocco.size(), 12);
    EXPECT_NE(inBlocco, iniziali);
    for (qsizetype i = 0; i < inBlocco.size(); ++i)
        EXPECT_EQ(inBlocco[i], perMaschera.value(i)) << "riga " << i;
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
}

// The stored rows command 311 leaves, column by column, in the modules, the
// front page, the registry and the cards, against the rows recorded from the
// program (golden/ricalcolo_in_blocco.txt): how the batch talks to the
// database may change, what it stores may not. Who wrote a row and when are
// left out; numbers are compared as numbers (an engine may read a whole
// amount as an integer), so that both engines meet the same record.
TEST_P(Contesto, IlRicalcoloInBloccoLasciaLeRigheRegistrate) {
    RigheRegistrateDopoIlRicalcolo([] {
        TSessioneRicalcoloIntercalare sessione;
        for (const QString& key : {CF, PIVA, PIVA_2})
            EXPECT_EQ(RicalcoloIntercalareCallback(key, false, false), 0);
    });
}

// The same through the batch window, which reads the returns a block at a
// time and, on a server, sends each return's writes with its commit.
TEST_P(Contesto, IlComando311LasciaLeRigheRegistrate) {
    RigheRegistrateDopoIlRicalcolo([this] { EXPECT_EQ(Comando311(), 3); });
}

// The letter of the modules' quadro in the front page after the batch: C
// for modules all done, R as soon as one is to be reviewed, whichever it
// is, as the stored rows give it.
TEST_P(Contesto, IlRicalcoloInBloccoScriveLaLetteraDelQuadroDaiModuli) {
    const QString terzo = CodiceFiscale(QStringLiteral("VRDLGU70A01F205"));
    ASSERT_NO_FATAL_FAILURE(Archivi({{CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                                     {PIVA, QStringLiteral("ALFA SRL"), QString()},
                                     {terzo, QStringLiteral("VERDI"), QStringLiteral("LUIGI")}}));
    Scheda(CF, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    Scheda(PIVA, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    Scheda(terzo, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    struct TCaso {
        QString Chiave;
        QStringList Stati; // newstatus of modules 1, 2...
        QChar Lettera;
    };
    const std::vector<TCaso> casi = {
        {CF, {QString(), QString()}, u'C'},
        {PIVA, {QString(), QStringLiteral("R")}, u'R'},
        {terzo, {QString(), QString(), QStringLiteral("R")}, u'R'},
    };
    std::vector<TModuloProva> moduli;
    for (const TCaso& c : casi)
        for (int k = 1; k <= c.Stati.size(); ++k)
            moduli.push_back({c.Chiave,
                              k,
                              {{QStringLiteral("q_va"), QStringLiteral("X")},
                               {QStringLiteral("q_ve"), QStringLiteral("X")},
                               {QStringLiteral("ve023001_25"), N(100.0 * k)},
                               {QStringLiteral("newstatus"), c.Stati[k - 1]}}});
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
    {
        TSessioneRicalcoloIntercalare sessione;
        for (const TCaso& c : casi)
            EXPECT_EQ(RicalcoloIntercalareCallback(c.Chiave, false, false), 0);
    }
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Chiave.toStdString());
        const auto r = SelezionaRighe(QStringLiteral("select statosq from ") + GetNomeTabellaRes(3, 0) +
                                          QStringLiteral(" where key1 = ?"),
                                      {c.Chiave});
        ASSERT_EQ(r.size(), 1);
        const QString stato = r.first().value(0).toString();
        ASSERT_GE(stato.size(), 90);
        EXPECT_EQ(stato.at(89), c.Lettera);
        EXPECT_DOUBLE_EQ(Colonna(c.Chiave, 1, QStringLiteral("ve023002")).toDouble(), 22);
    }
}

// The front page's status changed after the batch read it with the return's
// modules (here by a trigger on the last module's write, in the batch's own
// transaction, as late as another workstation could change it) is not
// overwritten: the letter of the modules' quadro is set on the status as the
// row now holds it.
TEST_P(Contesto, UnoStatoCambiatoDopoLaLetturaNonVieneSovrascritto) {
    ASSERT_NO_FATAL_FAILURE(DueDichiaranti());
    const auto con = [](QString s, int posizione, QChar c) {
        s[posizione - 1] = c;
        return s;
    };
    const QString vuota(100, u'V');
    // Quadro 5 compiled before the run, for both returns.
    const QString statoPrima = con(vuota, 5, u'C');
    struct TCaso {
        QString Chiave;
        QString Colonna; // what the other change rewrites
        QString Valore;
        QString StatoAtteso, RelazioniAttese;
    };
    const std::vector<TCaso> casi = {
        // Quadro 6 compiled meanwhile.
        {CF, QStringLiteral("statosq"), con(statoPrima, 6, u'C'), con(con(statoPrima, 6, u'C'), 90, u'C'),
         vuota},
        // Quadro 5 to be recalculated meanwhile.
        {PIVA, QStringLiteral("relazsq"), con(vuota, 5, u'R'), con(statoPrima, 90, u'C'),
         con(vuota, 5, u'R')},
    };
    const QString frontespizio = GetNomeTabellaRes(3, 0);
    QStringList cambi;
    for (const TCaso& c : casi)
        cambi << QStringLiteral("update %1 set %2 = '%3' where key1 = new.key1 and new.key1 = '%4';")
                     .arg(frontespizio, c.Colonna, c.Valore, c.Chiave);
    const QString tabella = GetNomeTabellaRes(90, 0);
    if (QString::fromLatin1(GetParam()) == QLatin1String("POSTGRESQL")) {
        UniDB->EseguiDiretto(
            QStringLiteral("create function iva_prova_stato() returns trigger language plpgsql "
                           "as $$ begin if new.key2 = 2 then %1 end if; return new; end $$")
                .arg(cambi.join(u' ')));
        UniDB->EseguiDiretto(QStringLiteral("create trigger iva_prova_stato after update on %1 for each row "
                                            "execute function iva_prova_stato()")
                                 .arg(tabella));
    } else {
        UniDB->EseguiDiretto(
            QStringLiteral("create trigger iva_prova_stato after update on %1 when new.key2 = 2 begin %2 end")
                .arg(tabella, cambi.join(u' ')));
    }
    // Each return by the callback alone, and by the batch window, which
    // reads the returns a block at a time once their keys are taken and, on
    // a server, sends each return's writes with its commit.
    for (const bool finestra : {false, true}) {
        SCOPED_TRACE(finestra ? "finestra" : "callback");
        UniDB->EseguiDiretto(QStringLiteral("delete from ") + tabella);
        std::vector<TModuloProva> moduli;
        for (const TCaso& c : casi) {
            UniDB->EseguiDiretto(
                QStringLiteral("update %1 set statosq = ?, relazsq = ? where key1 = ?").arg(frontespizio),
                {statoPrima, vuota, c.Chiave});
            for (int k = 1; k <= 2; ++k)
                moduli.push_back(ModuloVaVe(c.Chiave, k, 100.0 * k));
        }
        ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
        if (finestra) {
            EXPECT_EQ(Comando311(), int(casi.size()));
        } else {
            TSessioneRicalcoloIntercalare sessione;
            for (const TCaso& c : casi)
                EXPECT_EQ(RicalcoloIntercalareCallback(c.Chiave, false, false), 0);
        }
        EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
        for (const TCaso& c : casi) {
            SCOPED_TRACE(c.Chiave.toStdString());
            const auto r = SelezionaRighe(QStringLiteral("select statosq, relazsq from ") + frontespizio +
                                              QStringLiteral(" where key1 = ?"),
                                          {c.Chiave});
            ASSERT_EQ(r.size(), 1);
            EXPECT_EQ(r.first().value(0).toString(), c.StatoAtteso);
            EXPECT_EQ(r.first().value(1).toString(), c.RelazioniAttese);
            EXPECT_DOUBLE_EQ(Colonna(c.Chiave, 2, QStringLiteral("ve023002")).toDouble(), 44);
        }
    }
}

// A module whose row cannot be written undoes its whole return: every module
// of it, and its front page, stay as they were stored, and the next return
// of the run is recalculated as usual. The batch window, which on a server
// sends a return's writes with its commit, reports it as the callback alone.
TEST_P(Contesto, UnModuloNonScrittoLasciaLaDichiarazioneComeEra) {
    ASSERT_NO_FATAL_FAILURE(DueDichiaranti());
    const auto moduliDi = [](const QString& key) {
        std::vector<TModuloProva> moduli;
        for (int k = 1; k <= 3; ++k)
            moduli.push_back(ModuloVaVe(key, k, 1000.0 * k));
        return moduli;
    };
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduliDi(PIVA)));
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduliDi(CF)));
    const QString tabella = GetNomeTabellaRes(90, 0);
    // The third module of the company refuses any update.
    if (QString::fromLatin1(GetParam()) == QLatin1String("POSTGRESQL")) {
        UniDB->EseguiDiretto(QStringLiteral("create function iva_prova_blocco() returns trigger language "
                                            "plpgsql as $$ begin if new.key1 = '%1' and new.key2 = 3 then "
                                            "raise exception 'modulo bloccato'; end if; return new; end $$")
                                 .arg(PIVA));
        UniDB->EseguiDiretto(
            QStringLiteral("create trigger iva_prova_blocco before update on %1 for each row "
                           "execute function iva_prova_blocco()")
                .arg(tabella));
    } else {
        UniDB->EseguiDiretto(QStringLiteral("create trigger iva_prova_blocco before update on %1 when "
                                            "new.key1 = '%2' and new.key2 = 3 begin select raise(abort, "
                                            "'modulo bloccato'); end")
                                 .arg(tabella, PIVA));
    }
    const auto righe = [](const QString& sql, const QString& key) {
        QStringList tutte;
        for (const QVariantList& r : SelezionaRighe(sql, {key})) {
            QStringList riga;
            for (const QVariant& v : r)
                riga << v.toString();
            tutte << riga.join(u'|');
        }
        return tutte;
    };
    const QString sqlModuli =
        QStringLiteral("select * from ") + tabella + QStringLiteral(" where key1 = ? order by key2");
    const QString sqlFrontespizio =
        QStringLiteral("select * from ") + GetNomeTabellaRes(3, 0) + QStringLiteral(" where key1 = ?");
    const QStringList moduliPrima = righe(sqlModuli, PIVA);
    const QStringList frontespizioPrima = righe(sqlFrontespizio, PIVA);
    ASSERT_EQ(moduliPrima.size(), 3);
    std::map<bool, QStringList> segnalate;
    for (const bool finestra : {false, true}) {
        SCOPED_TRACE(finestra ? "finestra" : "callback");
        UniDB->EseguiDiretto(QStringLiteral("delete from ") + tabella + QStringLiteral(" where key1 = ?"),
                             {CF});
        ASSERT_NO_FATAL_FAILURE(Inserisci(moduliDi(CF)));
        Ui().Richieste.clear();
        if (finestra) {
            EXPECT_EQ(Comando311(), 2);
        } else {
            TSessioneRicalcoloIntercalare sessione;
            for (const QString& key : {PIVA, CF})
                EXPECT_EQ(RicalcoloIntercalareCallback(key, false, false), 0);
        }
        for (const auto& r : Ui().Richieste)
            if (r.Richiesta.Tipo == TTipoRichiesta::Eccezione)
                segnalate[finestra] << r.Richiesta.Testo + u'|' + r.Richiesta.TestoEspanso;
        EXPECT_FALSE(segnalate[finestra].isEmpty());
        EXPECT_TRUE(segnalate[finestra].join(u'\n').contains(QStringLiteral("modulo bloccato")))
            << segnalate[finestra].join(u'\n').toStdString();
        EXPECT_EQ(righe(sqlModuli, PIVA), moduliPrima);
        EXPECT_EQ(righe(sqlFrontespizio, PIVA), frontespizioPrima);
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_DOUBLE_EQ(Colonna(CF, k, QStringLiteral("ve023002")).toDouble(), 220.0 * k);
            EXPECT_EQ(Colonna(CF, k, QStringLiteral("quadricomp")).toString(), QStringLiteral("VAVE"));
        }
    }
    EXPECT_EQ(segnalate[true], segnalate[false]);
}

// Another workstation may change a return up to the moment the batch window
// takes its key, and not after: the run reads each return once its key is
// held, so every return is recalculated from what is stored then, also the
// returns of a later block changed while an earlier one was being taken.
TEST_P(Contesto, IlComando311RicalcolaDaiDatiRegistratiAllaPresaDellaChiave) {
    std::vector<TDichiaranteProva> dichiaranti;
    std::vector<TModuloProva> moduli;
    constexpr int n = 14;
    for (int i = 0; i < n; ++i) {
        const QString key = QStringLiteral("0%1").arg(1000000000 + i);
        dichiaranti.push_back({key, QStringLiteral("SOCIETA %1").arg(i), QString()});
        moduli.push_back(ModuloVaVe(key, 1, 1000 + i));
        moduli.push_back(ModuloVaVe(key, 2, 10 + i));
    }
    ASSERT_NO_FATAL_FAILURE(Archivi(dichiaranti));
    for (const TDichiaranteProva& d : dichiaranti)
        Scheda(d.Key1, QStringLiteral("T"), QString(), QStringLiteral("620100"));
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
    const QString vuota(100, u'V');
    QString quadro6 = vuota;
    quadro6[5] = u'C';
    // The base of the first module and the front page's status, changed by
    // the other workstation: each key just before it is taken, and the last
    // two keys (of a later block) once more while the first block is taken.
    std::map<QString, double> basi;
    const auto cambia = [&](const QString& key, double base) {
        basi[key] = base;
        AltraPostazione(QStringLiteral("update %M set ve023001_25 = ? where key1 = ?%C and key2 = 1"),
                        {base, key});
        AltraPostazione(QStringLiteral("update %F set statosq = ? where key1 = ?%C"), {quadro6, key});
    };
    TLockChiaviConCambi lock;
    int prese = 0;
    lock.PrimaDi = [&](const QString& key) {
        cambia(key, 5000 + 10 * (prese++));
        if (key == dichiaranti.front().Key1)
            for (int i = n - 2; i < n; ++i)
                cambia(dichiaranti[size_t(i)].Key1, 7000 + i);
    };
    ImpostaLockChiaviBatch(&lock);
    const int elaborati = Comando311();
    ImpostaLockChiaviBatch(nullptr);
    EXPECT_EQ(elaborati, n);
    EXPECT_EQ(prese, n);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    QString atteso = quadro6;
    atteso[89] = u'C';
    for (const TDichiaranteProva& d : dichiaranti) {
        SCOPED_TRACE(d.Key1.toStdString());
        ASSERT_EQ(basi.count(d.Key1), 1u);
        EXPECT_DOUBLE_EQ(Colonna(d.Key1, 1, QStringLiteral("ve023002")).toDouble(),
                         std::round(basi[d.Key1] * 0.22));
        const auto r = SelezionaRighe(QStringLiteral("select statosq from ") + GetNomeTabellaRes(3, 0) +
                                          QStringLiteral(" where key1 = ?"),
                                      {d.Key1});
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r.first().value(0).toString(), atteso);
    }
}

// "Fine" answered in the middle of a block: the returns recalculated up to
// there are stored, each whole, before the window releases the block's
// keys; the rest of the block is left as stored, and the window's count of
// returns processed is the count stored.
TEST_P(Contesto, FineAMetaBloccoRegistraLeDichiarazioniGiaRicalcolate) {
    constexpr int n = 8;
    constexpr int fermata = 5;
    const std::vector<TDichiaranteProva> dichiaranti = Societa(n);
    ASSERT_FALSE(HasFatalFailure());
    TLockChiaviConCambi lock;
    ImpostaLockChiaviBatch(&lock);
    int elaborati = -1;
    bool premuto = false;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [&] {
        auto* f = Modale<TBatchForm>(QStringLiteral("BatchForm"));
        if (!f || !f->isVisible() || !f->Modello) return;
        timer->stop();
        // The user presses "Interrompi" as the sixth return comes up, and
        // answers "Fine".
        auto* pilota = new QTimer(f);
        QObject::connect(pilota, &QTimer::timeout, f, [&, f, pilota] {
            auto* b = f->findChild<QToolButton*>(QStringLiteral("BtnElabora"));
            if (premuto || !f->InElaborazione() ||
                f->LabelStato->text() != QStringLiteral("Codice: ") + dichiaranti[fermata].Key1)
                return;
            premuto = true;
            pilota->stop();
            Ui().PremiBottone(1);
            QTest::mouseClick(b, Qt::LeftButton);
        });
        pilota->start(0);
        QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnSelezionaTutti")), Qt::LeftButton);
        QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnElabora")), Qt::LeftButton);
        elaborati = f->Elaborati;
    });
    timer->start(20);
    EXPECT_EQ(Messaggio(MSG_ON_MENU, 311), 0);
    delete timer;
    ImpostaLockChiaviBatch(nullptr);
    EXPECT_TRUE(premuto);
    EXPECT_EQ(elaborati, fermata);
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const QVariant v = Colonna(dichiaranti[size_t(i)].Key1, 1, "ve023002");
        if (i < fermata)
            EXPECT_DOUBLE_EQ(v.toDouble(), std::round((1000 + i) * 0.22));
        else
            EXPECT_TRUE(v.isNull() || v.toDouble() == 0);
    }
}

// A verified return is for reading only: the batch leaves its modules as
// stored and recalculates the next return of the run.
TEST_P(Contesto, IlRicalcoloInBloccoNonToccaUnaDichiarazioneVerificata) {
    ASSERT_NO_FATAL_FAILURE(DueDichiaranti());
    std::vector<TModuloProva> moduli;
    for (const QString& key : {PIVA, CF})
        for (int k = 1; k <= 2; ++k)
            moduli.push_back(ModuloVaVe(key, k, 1000.0 * k));
    ASSERT_NO_FATAL_FAILURE(Inserisci(moduli));
    UniDB->EseguiDiretto(
        QStringLiteral("update %1 set key20 = 'X' where key1 = ?").arg(GetNomeTabellaRes(3, 0)), {PIVA});
    {
        TSessioneRicalcoloIntercalare sessione;
        for (const QString& key : {PIVA, CF, PIVA})
            EXPECT_EQ(RicalcoloIntercalareCallback(key, false, false), 0);
    }
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(Colonna(PIVA, k, QStringLiteral("ve023002")).toDouble(), 0);
        EXPECT_TRUE(Colonna(PIVA, k, QStringLiteral("quadricomp")).toString().isEmpty());
        EXPECT_DOUBLE_EQ(Colonna(CF, k, QStringLiteral("ve023002")).toDouble(), 220.0 * k);
    }
}

// The mask in its window, opened from the tree's quadro code as the user
// opens it: the start-up's labels and buttons, the sections of the ticked
// quadri only, and a base typed in VE giving its tax on leaving the field.
TEST_P(Contesto, LaFinestraDeiModuliCalcolaAllUscitaDalCampo) {
    ASSERT_NO_FATAL_FAILURE(Archivi({{PIVA, QStringLiteral("ALFA SRL"), QString()}}));
    Scheda(PIVA, QStringLiteral("M"), QString(), QStringLiteral("620100"));
    TListaCampiDef ateco;
    AggiungiCampoListaCampi(ateco, QStringLiteral("key1"), tcText, 8);
    AggiungiCampoListaCampi(ateco, QStringLiteral("descrizione"), tcText, 80);
    ASSERT_TRUE(CreaTabella(QStringLiteral("tbgen_2007_atecofin"), ateco));
    ASSERT_TRUE(CreaTabella(QStringLiteral("tbgen_ateco2025"), ateco));
    UniDB->EseguiDiretto(QStringLiteral("insert into tbgen_ateco2025 (key1, descrizione) values (?, ?)"),
                         {QStringLiteral("620100"), QStringLiteral("Produzione di software")});
    ASSERT_NO_FATAL_FAILURE(Inserisci({{PIVA,
                                        1,
                                        {{QStringLiteral("q_va"), QStringLiteral("X")},
                                         {QStringLiteral("q_ve"), QStringLiteral("X")},
                                         {QStringLiteral("ve023001_25"), N(100)}}}}));
    EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    ImpostaDichiarante(PIVA);
    bool guidata = false;
    const auto guardia = SuProssimaFinestraModale([&guidata](QWidget* w) {
        auto* form = qobject_cast<TMaskForm*>(w);
        ASSERT_NE(form, nullptr);
        guidata = true;
        // The activity's description stands in VA2's own description box.
        bool descritta = false;
        for (const QLineEdit* e : form->findChildren<QLineEdit*>())
            descritta = descritta || e->text() == QStringLiteral("Produzione di software");
        EXPECT_TRUE(descritta);
        EXPECT_NE(ContestoIntercalare.LabelContabilitaSeparata, nullptr);
        EXPECT_EQ(GetMaskObjAsString(202, 1), QStringLiteral("620100"));
        EXPECT_FALSE(GetMaskObj(2102, 1)->Visible());
        TMaskObj* codice = GetMaskObj(202, 1);
        ASSERT_EQ(form->NumeroEditButtons(*codice), 2);
        EXPECT_EQ(form->EditButton(*codice, 0)->Caption, QStringLiteral("\"Vecchi\" codici ATECO"));
        EXPECT_EQ(form->EditButton(*codice, 0)->Tasto, 115);
        EXPECT_EQ(form->EditButton(*codice, 1)->Caption, QStringLiteral("\"Nuovi\" codici ATECO"));
        EXPECT_EQ(form->EditButton(*codice, 1)->Tasto, 116);
        for (int campo : {5127, 5111, 1360, 1361})
            EXPECT_EQ(form->NumeroEditButtons(*GetMaskObj(campo, 1)), 1) << campo;
        // VA and VE ticked: their sections; VJ and VH not.
        EXPECT_TRUE(IsSezioniVisibili({2}));
        EXPECT_TRUE(IsSezioniVisibili({4}));
        EXPECT_FALSE(IsSezioniVisibili({5}));
        EXPECT_FALSE(IsSezioniVisibili({10}));
        auto* base = form->findChild<QLineEdit*>(QStringLiteral("ve023001_25"));
        auto* imposta = form->findChild<QLineEdit*>(QStringLiteral("ve023002"));
        auto* variazioni = form->findChild<QLineEdit*>(QStringLiteral("ve025001_25"));
        ASSERT_TRUE(base && imposta && variazioni);
        EXPECT_EQ(imposta->text(), QStringLiteral("22,00"));
        base->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        base->selectAll();
        QTest::keyClicks(base, QStringLiteral("1234,57"));
        variazioni->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        // Typed with cents, the base is 1,235 euros; its 22 % is 271.70, 272
        // euros, printed with the ",00" of the form's boxes.
        EXPECT_DOUBLE_EQ(GetMaskObjAsFloat(5324, 1), 1235);
        EXPECT_EQ(imposta->text(), QStringLiteral("272,00"));
        EXPECT_DOUBLE_EQ(GetMaskObjAsFloat(327, 1), 272);
        w->close();
    });
    EXPECT_EQ(Messaggio(MSG_OPEN_MASKFORM, 203, 90), 0);
    EXPECT_TRUE(guidata);
    // The window and its labels are gone; the context does not point at them.
    EXPECT_EQ(ContestoIntercalare.LabelDescrizioneAteco, nullptr);
    EXPECT_EQ(ContestoIntercalare.LabelContabilitaSeparata, nullptr);
}

// ---------------------------------------------------------------------------
// Without a database: the defaults and the save warning.

class Callback : public ModuloSenzaFinestra {
protected:
    int32_t Evento(uint32_t msg, int32_t w = 0, int32_t l = 0) {
        THandleEventParams p;
        return HandleEventIntercalare(msg, w, l, p);
    }
    std::vector<TRichiestaRegistrata> Messaggi() const {
        std::vector<TRichiestaRegistrata> r;
        for (const TRichiestaRegistrata& q : m_ui->Port().Richieste)
            if (q.Richiesta.Tipo == TTipoRichiesta::Messaggio) r.push_back(q);
        return r;
    }
};

TEST_F(Callback, UnNuovoModuloHaVAVEVFEVLBarrati) {
    Barra(2102);
    EXPECT_EQ(Evento(MSG_SETUP_CAMPI), 0);
    EXPECT_EQ(S(2101), QStringLiteral("X"));
    EXPECT_EQ(S(2102), QString());
    EXPECT_EQ(S(2103), QStringLiteral("X"));
    EXPECT_EQ(S(2104), QStringLiteral("X"));
    EXPECT_EQ(S(2116), QStringLiteral("X"));
    EXPECT_EQ(S(2113), QString());
}

TEST_F(Callback, IlSalvataggioSenzaCodiceAttivitaAvvisaMaNonSiFerma) {
    struct TCaso {
        bool VA;
        QString Codice;
        bool Avviso;
    };
    const std::vector<TCaso> casi = {
        {true, QString(), true}, {true, QStringLiteral("620100"), false}, {false, QString(), false}};
    for (const TCaso& c : casi) {
        Scrivi(2101, c.VA ? QStringLiteral("X") : QString());
        Scrivi(202, c.Codice);
        const size_t prima = Messaggi().size();
        EXPECT_EQ(Evento(MSG_ON_SAVE_DB), 0);
        const auto messaggi = Messaggi();
        ASSERT_EQ(messaggi.size(), prima + (c.Avviso ? 1 : 0));
        if (!c.Avviso) continue;
        EXPECT_EQ(messaggi.back().Richiesta.Testo,
                  QStringLiteral("Il codice attività non è stato compilato"));
        EXPECT_EQ(messaggi.back().Richiesta.Icona, tmAttenzione);
        EXPECT_EQ(messaggi.back().Richiesta.Caption, QStringLiteral("Dichiarazione IVA - 2025"));
    }
}

TEST_F(Callback, IMessaggiDeiCampiVannoAlleRegoleEGliAltriNonFannoNulla) {
    for (uint32_t msg : {MSG_ON_ENTER, MSG_ON_EXIT, MSG_ON_KEY_DOWN, MSG_ON_CLICK_EDIT_BUTTON, MSG_ON_CLICK,
                         MSG_IF_ESEGUI_RICALCOLO, MSG_AFTER_INIT_MASK_FORM, MSG_ON_SAVE_DB_RICALCOLO})
        EXPECT_EQ(Evento(msg, 300, 0), 0) << msg;
    // The calculation message runs the calculation.
    Scrivi(5324, 100);
    Barra(2103);
    EXPECT_EQ(Evento(MSG_CALCOLO), 0);
    EXPECT_DOUBLE_EQ(F(5325), 22);
    EXPECT_TRUE(Messaggi().empty());
}

} // namespace
