// The front page's carry-in and the rules that read the database, on SQLite
// and on the PostgreSQL server of the test run: the number of compiled
// modules counted by the return's own key (a further return "CF_2" beside
// the plain one), the legal representative from the registry card, the
// progressive number and the intermediaries' list. The front page is
// recalculated by the mask engine without a window, so what is checked is
// what the row holds afterwards.

#include "FixtureFrontespizio.h"

#include "database/LibDB.h"
#include "database/LibTraceLog.h"
#include "filing/LibIntermediari.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskRicalcolo.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "vat/frontespizio/Frontespizio.h"

#include <QSqlQuery>

namespace {

using namespace IdFrontespizio;

const QVariant NULLO = QVariant(QMetaType::fromType<QString>());

class RipresaFrontespizio : public FrontespizioProva {
protected:
    // The three modules of each return: the plain code has one with quadri
    // besides the settlement, the further return two.
    void CreaModuli() {
        const QString cf = CodiceRossi();
        const QString cf2 = cf + QStringLiteral("_2");
        ASSERT_NO_FATAL_FAILURE(InserisciModulo(cf, 1, QStringLiteral("VA VE")));
        ASSERT_NO_FATAL_FAILURE(InserisciModulo(cf, 2, QStringLiteral("VP")));
        ASSERT_NO_FATAL_FAILURE(InserisciModulo(cf, 3, NULLO));
        ASSERT_NO_FATAL_FAILURE(InserisciModulo(cf2, 1, QStringLiteral("VA")));
        ASSERT_NO_FATAL_FAILURE(InserisciModulo(cf2, 2, QStringLiteral("VE VF")));
        ASSERT_NO_FATAL_FAILURE(InserisciModulo(cf2, 3, QStringLiteral("VI")));
    }
    void CreaDichiaranti() {
        const QString cf = CodiceRossi();
        ASSERT_NO_FATAL_FAILURE(CreaArchiviFrontespizio(
            {{cf, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
             {cf + QStringLiteral("_2"), QStringLiteral("ROSSI"), QStringLiteral("MARIO")}},
            {{cf, CodiceIntermediario()}}));
    }
    // The front page of a return recalculated without a window.
    bool Ricalcola(const QString& key1) {
        PrgConf.CurrDich.CodFiscReale = GetCodFiscDaKey1(key1);
        PrgConf.CurrDich.CodFiscEsteso = key1;
        return RicalcoloMaskForm(3, QString(), &HandleEventFrontespizio, {}, false, QString(), false);
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, RipresaFrontespizio, ::testing::Values("SQLITE", "POSTGRESQL"),
                         NomeMotoreProva);

} // namespace

TEST_P(RipresaFrontespizio, IModuliSiContanoPerLaChiaveDellaDichiarazione) {
    ASSERT_NO_FATAL_FAILURE(CreaDichiaranti());
    // No table of the modules yet: none compiled, nothing said.
    EXPECT_EQ(ContaModuliCompilati(CodiceRossi()), 0);
    ASSERT_NO_FATAL_FAILURE(CreaModuli());
    const QString cf = CodiceRossi();
    struct TCaso {
        QString Key1;
        int Moduli;
    };
    const std::vector<TCaso> casi = {
        {cf, 1},        {cf + QStringLiteral("_2"), 2}, {cf + QStringLiteral("_3"), 0}, {cf.left(15), 0},
        {QString(), 0},
    };
    for (const TCaso& c : casi)
        EXPECT_EQ(ContaModuliCompilati(c.Key1), c.Moduli) << c.Key1.toStdString();
    EXPECT_TRUE(TestiMessaggi().isEmpty());
}

TEST_P(RipresaFrontespizio, IlRicalcoloScriveModuliERappresentanteNellaRigaDiOgniDichiarazione) {
    ASSERT_NO_FATAL_FAILURE(CreaDichiaranti());
    ASSERT_NO_FATAL_FAILURE(CreaModuli());
    const QString cf = CodiceRossi();
    struct TCaso {
        QString Key1;
        int Moduli;
    };
    for (const TCaso& c : std::vector<TCaso>{{cf, 1}, {cf + QStringLiteral("_2"), 2}}) {
        ASSERT_TRUE(Ricalcola(c.Key1)) << c.Key1.toStdString();
        EXPECT_EQ(ColonnaFrontespizio(c.Key1, "nummoduli").toInt(), c.Moduli) << c.Key1.toStdString();
        // Typed by hand, not carried in from a file: not marked "Dati ripresi".
        EXPECT_EQ(ColonnaFrontespizio(c.Key1, "ripreso").toString().trimmed(), "") << c.Key1.toStdString();
        // The further return reads the card of its code.
        EXPECT_EQ(ColonnaFrontespizio(c.Key1, "cfrapprleg").toString(), CodiceIntermediario())
            << c.Key1.toStdString();
    }
    // A module that gains quadri is counted at the next carry-in.
    UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(90, 0) +
                             QStringLiteral(" set quadricomp = ? where key1 = ? and key2 = ?"),
                         {QStringLiteral("VA VL"), cf, 3});
    ASSERT_TRUE(Ricalcola(cf));
    EXPECT_EQ(ColonnaFrontespizio(cf, "nummoduli").toInt(), 2);
    EXPECT_EQ(ColonnaFrontespizio(cf + QStringLiteral("_2"), "nummoduli").toInt(), 2);
    EXPECT_TRUE(TestiMessaggi().isEmpty()) << TestiMessaggi().join(u'|').toStdString();
}

TEST_P(RipresaFrontespizio, LIntermediarioDelRicalcoloRendeObbligatoriImpegnoEDataESegnaIlFlag) {
    ASSERT_NO_FATAL_FAILURE(CreaDichiaranti());
    const QString cf = CodiceRossi();
    UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(3, 0) +
                             QStringLiteral(" set key4 = ?, grupiva_c = ?, grupiva_p = ? where key1 = ?"),
                         {CodiceIntermediario(), QStringLiteral("X"), QStringLiteral("X"), cf});
    ASSERT_TRUE(Ricalcola(cf));
    EXPECT_EQ(ColonnaFrontespizio(cf, "intermed").toString(), "X");
    EXPECT_EQ(ColonnaFrontespizio(cf, "grupiva_c").toString(), "X");
    EXPECT_EQ(ColonnaFrontespizio(cf, "grupiva_p").toString(), "");
    EXPECT_EQ(ColonnaFrontespizio(cf + QStringLiteral("_2"), "intermed").toString(), "");
}

TEST_P(RipresaFrontespizio, ProgressivoEElencoIntermediariLeggonoLeTabelle) {
    ASSERT_NO_FATAL_FAILURE(CreaDichiaranti());
    const QString cf = CodiceRossi();
    UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(3, 0) +
                             QStringLiteral(" set key3 = ? where key1 = ?"),
                         {9, cf + QStringLiteral("_2")});
    ASSERT_NO_FATAL_FAILURE(CreaTabelle({ID_RES_TABELLA_INTERMEDIARI}));
    const QString intermediari = GetNomeTabellaRes(ID_RES_TABELLA_INTERMEDIARI, 0);
    for (const QString& codice : {QStringLiteral("01234567897"), CodiceIntermediario()})
        UniDB->EseguiDiretto(
            QStringLiteral("insert into ") + intermediari + QStringLiteral(" (key1) values (?)"), {codice});

    PrgConf.CurrDich.CodFiscReale = cf;
    PrgConf.CurrDich.CodFiscEsteso = cf;
    TMaschera maschera;
    ASSERT_NO_THROW(maschera.CostruisciModello(3));
    maschera.CurrIdRes = 3;
    maschera.CurrNomeTabella = GetNomeTabellaRes(3, 0);
    maschera.CurrKey1 = cf;
    maschera.HandleEvent = &HandleEventFrontespizio;
    TMascheraCorrente corrente(&maschera);
    ServiziAnagrafica.GetMaskObjAsString = [](int id) { return GetMaskObjAsString(id, 0); };
    ServiziAnagrafica.SetMaskObjAsString = [](int id, const QString& v) { SetMaskObjAsString(id, v, 0); };
    QString titolo;
    ServiziAnagrafica.ViewDBGridForm = [&titolo](TDataSet* ds, const TArrayOfString&, const TArrayOfString&,
                                                 const QString& t) {
        titolo = t;
        ds->Locate({QStringLiteral("key1")}, {CodiceIntermediario()});
        return true;
    };

    // Entering the progressive number of a new row numbers it after the highest.
    THandleEventParams p;
    SetMaskObjAsInteger(Progressivo, 0, 1);
    EXPECT_EQ(HandleEventFrontespizio(MSG_ON_ENTER, Progressivo, 0, p), 1);
    EXPECT_EQ(GetMaskObjAsInteger(Progressivo, 1), 10);
    // A number already given stays.
    SetMaskObjAsInteger(Progressivo, 4, 1);
    EXPECT_EQ(HandleEventFrontespizio(MSG_ON_ENTER, Progressivo, 0, p), 1);
    EXPECT_EQ(GetMaskObjAsInteger(Progressivo, 1), 4);

    // The list button of the intermediary writes the chosen code.
    EXPECT_EQ(HandleEventFrontespizio(MSG_ON_CLICK_EDIT_BUTTON, Intermediario, 0, p), 0);
    EXPECT_EQ(titolo, "Elenco intermediari");
    EXPECT_EQ(GetMaskObjAsString(Intermediario, 1), CodiceIntermediario());
    EXPECT_TRUE(TestiMessaggi().isEmpty()) << TestiMessaggi().join(u'|').toStdString();
}

TEST_P(RipresaFrontespizio, LeTabelleDellaDichiarazioneAccolgonoLaChiaveDiUnaDichiarazioneUlteriore) {
    ASSERT_NO_FATAL_FAILURE(CreaDichiaranti());
    const QString cf2 = CodiceRossi() + QStringLiteral("_2");
    // The front page, the modules, quadro VX, quadro VD and the group
    // prospectus of a further return are keyed by its extended code.
    for (int idRes : {3, 7, 10, 90, 91}) {
        ASSERT_NO_FATAL_FAILURE(CreaTabelle({idRes}));
        const QString tabella = GetNomeTabellaRes(idRes, 0);
        if (idRes != 3)
            UniDB->EseguiDiretto(
                QStringLiteral("insert into ") + tabella + QStringLiteral(" (key1") +
                    (idRes == 90 ? QStringLiteral(", key2) values (?, 1)") : QStringLiteral(") values (?)")),
                {cf2});
        int righe = 0;
        UniDB->EseguiPreparata(QStringLiteral("select count(*) from ") + tabella +
                                   QStringLiteral(" where key1 = ?"),
                               {cf2}, [&righe](QSqlQuery& q) {
                                   if (q.next()) righe = q.value(0).toInt();
                               });
        EXPECT_EQ(righe, 1) << idRes;
    }
}
