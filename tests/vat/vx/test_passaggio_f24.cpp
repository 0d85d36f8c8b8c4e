// The F24 archive's look-ups and the hand-over of debts and credits, on
// SQLite and on a real PostgreSQL server: the minimum of each kind of debt,
// the protection of what closed forms carry and of credits already used,
// the one offset question asked before anything is locked, the rows kept
// numbered 1..n.

#include "FixtureVX.h"

#include "database/LibDB.h"
#include "database/LibDBStruttura.h"
#include "database/LibLockUtils.h"
#include "database/LibTraceLog.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "support/HelperLock.h"
#include "vat/f24/LibF24.h"
#include "vat/f24/PassaggioF24.h"

#include <QDate>
#include <QProcess>

#include <memory>

namespace {

class PassaggioF24 : public VXProva {
protected:
    // The VAT balance of the VX save: source "5", year "2025", kind 1, minimum class 3.
    bool Saldo(double importo, int flag = 1, const QString& chiave = kCF, bool ritiro = false) {
        return PassaDebito_V12_x2025(chiave, "5", "2025", 1, flag, 1, QString(), importo, 3, "Saldo IVA",
                                     "2024", QString(), 100, QString(), QString(), QString(), QString(),
                                     QString(), 0, 0, QString(), QString(), QString(), ritiro);
    }
    bool Acconto(double importo) {
        return PassaDebito_V12_x2025(kCF, "5", "2025", 11, 21, 1, QString(), importo, 4, "Acconto IVA",
                                     "2025", QString(), 100, QString(), QString(), QString(), QString(),
                                     QString(), 0, 0, QString(), QString(), QString());
    }
    bool Credito(double importo, TRispostaCompensazione r = TRispostaCompensazione::DaChiedere) {
        return PassaCredito_V12_x2025(kCF, "13/12/2026", "6099", "2024", "5", importo, "31/12/2025",
                                      QString(), QString(), QString(), QString(), QString(), QString(), r);
    }
    // tipoimpost=impostadeb of the taxpayer's debts, in key2 order.
    QStringList Debiti(const QString& chiave = kCF) {
        QStringList r;
        for (const auto& riga :
             Righe("select tipoimpost, impostadeb from " + m_tabDebiti + " where key1 = ? order by key2",
                   {chiave}))
            r << QString::number(riga.value(0).toInt()) + u'=' + QString::number(riga.value(1).toDouble());
        return r;
    }
    QList<int> Key2(const QString& tabella) {
        QList<int> r;
        for (const auto& riga : Righe("select key2 from " + tabella + " where key1 = ? order by key2", {kCF}))
            r << riga.value(0).toInt();
        return r;
    }
    // importo, blocca and id_unico of the 6099 credits.
    QList<QVariantList> Crediti() {
        return Righe("select importo, blocca, id_unico from " + m_tabCrediti +
                         " where key1 = ? and c_t_ = '6099' order by key2",
                     {kCF});
    }
    // A stored debt of kind 1 carried by the form "F1" of the month given.
    void DebitoInDelega(double importo, const QDate& mese, const QString& storico = QString()) {
        ASSERT_NO_FATAL_FAILURE(Inserisci(
            m_tabDebiti,
            {"key1", "key2", "provenienz", "annoprove", "tipoimpost", "flagrate", "impostadeb", "id_f24_3"},
            {kCF, 1, "5", "2025", 1, 1, importo, "F1"}));
        ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabDeleghe, {"key1", "key2", "identif", "storico", "mese"},
                                          {kCF, 1, "F1", storico, mese}));
    }
    QDate MeseScorso() const { return QDate::currentDate().addMonths(-1); }
    // Every column of the taxpayer's debt rows in key2 order, a null shown
    // as "<null>" (texts are written empty, never null).
    QList<QStringList> RigheDebiti() {
        const QStringList colonne{"key1",      "key2",       "provenienz", "annoprove",  "tipoimpost",
                                  "flagrate",  "codiceregi", "reg_rip_",   "impostadeb", "rate",
                                  "periodo",   "matricolai", "ici_ravved", "ici_immob",  "ici_accont",
                                  "ici_saldo", "ici_n_immo", "ici_detraz", "accise_pr",  "accise_mes",
                                  "accise_id", "cod_trib_"};
        const QStringList numeri{"key2",       "tipoimpost", "flagrate",   "reg_rip_",
                                 "impostadeb", "rate",       "ici_n_immo", "ici_detraz"};
        QList<QStringList> r;
        for (const auto& riga :
             Righe("select " + colonne.join(", ") + " from " + m_tabDebiti + " where key1 = ? order by key2",
                   {kCF})) {
            QStringList valori;
            for (int i = 0; i < colonne.size(); ++i) {
                const QVariant v = riga.value(i);
                if (v.isNull())
                    valori << QStringLiteral("<null>");
                else if (numeri.contains(colonne[i]))
                    valori << QString::number(v.toDouble());
                else
                    valori << v.toString();
            }
            r << valori;
        }
        return r;
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, PassaggioF24, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(PassaggioF24, UnDebitoFinoAlMinimoLasciaLArchivio) {
    struct TCaso {
        double Importo;
        QStringList Atteso;
    };
    // The balance's minimum is 10.33: at or below it the row goes.
    const std::vector<TCaso> casi = {
        {500, {"1=500"}}, {10.34, {"1=10.34"}}, {10.33, {}}, {250, {"1=250"}}, {0, {}}, {0, {}},
    };
    for (const TCaso& c : casi) {
        ASSERT_TRUE(Saldo(c.Importo)) << c.Importo;
        EXPECT_EQ(Debiti(), c.Atteso) << c.Importo;
    }
    // The advance has no minimum: any positive amount stays, 0 removes it.
    ASSERT_TRUE(Acconto(0.5));
    EXPECT_EQ(Debiti(), QStringList{"11=0.5"});
    ASSERT_TRUE(Acconto(0));
    EXPECT_TRUE(Debiti().isEmpty());
    // The front record of the F24 program was made once; the instalments are marked once.
    EXPECT_EQ(
        Righe("select count(*) from " + m_tabFrontF24 + " where key1 = ?", {kCF}).value(0).value(0).toInt(),
        1);
    EXPECT_TRUE(EsisteTraceLog(kCF + ".SFF"));
    EXPECT_EQ(LeggiTraceLog(kCF + ".SFF"), QStringLiteral("Devo effettuare ricalcolo Rate in F24"));
    EXPECT_TRUE(TestiMessaggi().isEmpty());
}

TEST_P(PassaggioF24, SenzaFlagRateazioneNonScriveNulla) {
    ASSERT_TRUE(Saldo(500, 0));
    EXPECT_TRUE(Debiti().isEmpty());
    const auto& r = Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta;
    EXPECT_EQ(r.Testo, QStringLiteral("Non è stato inserito il campo FLAG RATEAZIONE!!"));
    EXPECT_EQ(r.Caption, QStringLiteral("ver. 13.4.9"));
    EXPECT_EQ(r.Icona, tmErrore);
    // A debt of kind 0 from this program is an internal error, written nowhere.
    EXPECT_FALSE(PassaDebito_V12_x2025(kCF, "5", "2025", 0, 1, 1, QString(), 500, 3, "Saldo IVA", "2024",
                                       QString(), 100, QString(), QString(), QString(), QString(), QString(),
                                       0, 0, QString(), QString(), QString()));
    EXPECT_TRUE(Debiti().isEmpty());
    EXPECT_TRUE(Ui().Ultima(TTipoRichiesta::Eccezione).Richiesta.Testo.contains("errore interno (n. 1705)"));
}

TEST_P(PassaggioF24, UnDebitoInDelegheChiuseTieneIlNuovoImportoEAvvisa) {
    ASSERT_NO_FATAL_FAILURE(DebitoInDelega(500, MeseScorso()));
    ASSERT_TRUE(Saldo(800));
    EXPECT_EQ(Debiti(), QStringList{"1=800"});
    const QString avviso = Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo;
    EXPECT_TRUE(avviso.startsWith("Le deleghe F24 contenenti il \r\ndebito: Saldo IVA\r\n"
                                  "risultano BLOCCATE o con data antecedente!!\r\n"
                                  "il nuovo valore è pari a: 800\r\nmentre nell'archivio è presente: 500"))
        << avviso.toStdString();
    EXPECT_TRUE(
        avviso.endsWith("Nel caso di rate versate in misura inferiore, \r\nverificare la situazione !!! "));
    // Even at or below the minimum a debt in closed forms is kept, with its new amount.
    ASSERT_TRUE(Saldo(5));
    EXPECT_EQ(Debiti(), QStringList{"1=5"});
    EXPECT_TRUE(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo.contains("RX o VX"));
    // A withdrawal leaves it as it is, and says so.
    const size_t prima = TestiMessaggi().size();
    ASSERT_TRUE(Saldo(0, 0, kCF, true));
    EXPECT_EQ(Debiti(), QStringList{"1=5"});
    EXPECT_EQ(size_t(TestiMessaggi().size()), prima + 1);
}

TEST_P(PassaggioF24, UnaDelegaDelMeseCorrenteNonBlocca) {
    ASSERT_NO_FATAL_FAILURE(
        DebitoInDelega(500, QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1)));
    ASSERT_TRUE(Saldo(0));
    EXPECT_TRUE(Debiti().isEmpty());
    EXPECT_TRUE(TestiMessaggi().isEmpty());
}

TEST_P(PassaggioF24, LeDelegheChiuseSonoQuelleStoricheODiMesiPassati) {
    ImpostaDichiarante(kCF);
    const QDate oggi = QDate::currentDate();
    struct TCaso {
        QString Id;
        QDate Mese;
        QString Storico;
        bool Bloccata;
    };
    const std::vector<TCaso> casi = {
        {"A", QDate(oggi.year(), oggi.month(), 1), "", false},
        {"B", oggi.addMonths(-1), "", true},
        {"C", oggi.addMonths(1), "X", true},
        {"D", QDate(), "", false},
    };
    int n = 0;
    for (const TCaso& c : casi)
        ASSERT_NO_FATAL_FAILURE(
            Inserisci(m_tabDeleghe, {"key1", "key2", "identif", "storico", "mese"},
                      {kCF, ++n, c.Id, c.Storico, c.Mese.isValid() ? QVariant(c.Mese) : QVariant()}));
    for (const TCaso& c : casi)
        EXPECT_EQ(Check_F24byID_Bloccato(c.Id), c.Bloccata) << c.Id.toStdString();
    EXPECT_FALSE(Check_F24byID_Bloccato(QString()));
    EXPECT_FALSE(Check_F24byID_Bloccato("Z"));
    // Another taxpayer's form of the same identifier is not this one's.
    EXPECT_FALSE(Check_F24byID_Bloccato("B", kAltroCF));
}

TEST_P(PassaggioF24, UnaSolaChiavePerCercareEScrivereIlDebito) {
    // A balance row whose region column is filled (by the F24 program): the
    // row found blocked is the row written, never a second one beside it.
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabDebiti,
                                      {"key1", "key2", "provenienz", "annoprove", "tipoimpost", "flagrate",
                                       "codiceregi", "impostadeb", "id_f24_1"},
                                      {kCF, 1, "5", "2025", 1, 1, "LA", 500, "F1"}));
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabDeleghe, {"key1", "key2", "identif", "storico", "mese"},
                                      {kCF, 1, "F1", "X", MeseScorso()}));
    ASSERT_TRUE(Saldo(800));
    EXPECT_EQ(Debiti(), QStringList{"1=800"});
    EXPECT_EQ(TestiMessaggi().size(), 1);
    // Without the closed form the same row is removed at the minimum.
    ASSERT_TRUE(UniDB->EseguiSQL("delete from " + m_tabDeleghe, "test", true));
    ASSERT_TRUE(Saldo(10));
    EXPECT_TRUE(Debiti().isEmpty());
}

TEST_P(PassaggioF24, IDebitiRestanoNumeratiDaUnoAN) {
    // A row of another program, numbered with a gap.
    ASSERT_NO_FATAL_FAILURE(Inserisci(
        m_tabDebiti, {"key1", "key2", "provenienz", "annoprove", "tipoimpost", "flagrate", "impostadeb"},
        {kCF, 7, "12", "2025", 3, 1, 90}));
    ASSERT_TRUE(Saldo(500));
    ASSERT_TRUE(Acconto(200));
    EXPECT_EQ(Key2(m_tabDebiti), (QList<int>{1, 2, 3}));
    ASSERT_TRUE(Saldo(0));
    EXPECT_EQ(Key2(m_tabDebiti), (QList<int>{1, 2}));
    EXPECT_EQ(Debiti(), (QStringList{"3=90", "11=200"}));
}

TEST_P(PassaggioF24, IlPrimoPassaggioAggiungeEIlSecondoAggiornaLeStesseColonne) {
    auto tributo = [](double importo) {
        return PassaDebito_V12_x2025(kCF, "12", "2025", 3, 1, 2, "1668", importo, 0, "Ravvedimento", "0112",
                                     QString(), 50, "MAT1", "R", "I", "A", "S", 2, 10.5, "PR", "03", "ID9");
    };
    ASSERT_TRUE(tributo(321.5));
    ASSERT_TRUE(Saldo(500));
    const QStringList primo{kCF,    "1", "12", "2025", "3", "1", "",     "50", "321.5", "2",   "0112",
                            "MAT1", "R", "I",  "A",    "S", "2", "10.5", "PR", "03",    "ID9", "1668"};
    const QStringList saldo{kCF, "2", "5", "2025", "1", "1", "",  "100", "500", "1", "2024",
                            "",  "",  "",  "",     "",  "0", "0", "",    "",    "",  ""};
    EXPECT_EQ(RigheDebiti(), (QList<QStringList>{primo, saldo}));
    // The second hand-over of each writes the same row again, in its place.
    ASSERT_TRUE(tributo(400));
    ASSERT_TRUE(Saldo(650));
    QStringList primoDopo = primo;
    primoDopo[8] = "400";
    QStringList saldoDopo = saldo;
    saldoDopo[8] = "650";
    EXPECT_EQ(RigheDebiti(), (QList<QStringList>{primoDopo, saldoDopo}));
    const auto frontespizio = Righe("select key1, cognome, nome from " + m_tabFrontF24);
    ASSERT_EQ(frontespizio.size(), 1);
    EXPECT_EQ(frontespizio[0].value(0).toString(), kCF);
    EXPECT_TRUE(frontespizio[0].value(1).toString().isEmpty());
    EXPECT_EQ(LeggiTraceLog(kCF + ".SFF"), QStringLiteral("Devo effettuare ricalcolo Rate in F24"));
    EXPECT_TRUE(TestiMessaggi().isEmpty());
}

TEST_P(PassaggioF24, UnFrontespizioOUnaNotaToltiSiRiscrivono) {
    ASSERT_TRUE(Saldo(500));
    // The F24 program removes the note once it has recalculated; a front
    // record may have been deleted there too.
    ASSERT_TRUE(UniDB->EseguiSQL("delete from " + m_tabFrontF24, "test", true));
    ASSERT_TRUE(UniDB->EseguiSQL("delete from " + GetNomeTabellaRes(ID_RES_TRACE, 0), "test", true));
    ASSERT_TRUE(Saldo(600));
    EXPECT_EQ(Debiti(), QStringList{"1=600"});
    EXPECT_EQ(
        Righe("select count(*) from " + m_tabFrontF24 + " where key1 = ?", {kCF}).value(0).value(0).toInt(),
        1);
    EXPECT_TRUE(EsisteTraceLog(kCF + ".SFF"));
}

TEST_P(PassaggioF24, LaNumerazioneSiRifaSoloQuandoNonEDaUnoAN) {
    struct TCaso {
        QList<int> Prima; // key2 of rows of other kinds already there
        QList<int> Dopo;
    };
    const std::vector<TCaso> casi = {
        {{}, {1}},           {{1, 2}, {1, 2, 3}}, {{2, 3}, {1, 2, 3}},
        {{1, 1}, {1, 2, 3}}, {{1, 5}, {1, 2, 3}}, {{0, 1}, {1, 2, 3}},
    };
    for (const TCaso& c : casi) {
        QStringList prima;
        for (int key2 : c.Prima)
            prima << QString::number(key2);
        SCOPED_TRACE("key2 prima: " + prima.join(", ").toStdString());
        ASSERT_TRUE(UniDB->EseguiSQL("delete from " + m_tabDebiti, "test", true));
        int tipo = 20;
        for (int key2 : c.Prima)
            ASSERT_NO_FATAL_FAILURE(
                Inserisci(m_tabDebiti,
                          {"key1", "key2", "provenienz", "annoprove", "tipoimpost", "flagrate", "impostadeb"},
                          {kCF, key2, "12", "2025", ++tipo, 1, 90}));
        ASSERT_TRUE(Saldo(500));
        EXPECT_EQ(Key2(m_tabDebiti), c.Dopo);
        // The balance edited in place keeps the numbering; removed, the rest close up.
        ASSERT_TRUE(Saldo(700));
        EXPECT_EQ(Key2(m_tabDebiti), c.Dopo);
        ASSERT_TRUE(Saldo(0));
        EXPECT_EQ(Key2(m_tabDebiti), c.Dopo.mid(0, c.Dopo.size() - 1));
    }
}

// The offset question shows the credit with the thousands points, in fixed
// notation however large (a credit of 10^15 is no "1e+15").
TEST_P(PassaggioF24, LaDomandaDiCompensazioneMostraIlCreditoPerIntero) {
    Ui().PremiBottone(1); // "No"
    ASSERT_TRUE(Credito(1e15));
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
              QStringLiteral("Devo trasferire in F24 un credito IVA di 1.000.000.000.000.000 euro: lo vuoi "
                             "utilizzare automaticamente in compensazione?"));
}

TEST_P(PassaggioF24, LoStessoCreditoPassatoDueVolteNonCambiaNulla) {
    Ui().PremiBottone(1); // "No": kept out of the automatic offset
    ASSERT_TRUE(Credito(1000));
    auto c = Crediti();
    ASSERT_EQ(c.size(), 1);
    EXPECT_DOUBLE_EQ(c[0].value(0).toDouble(), 1000);
    EXPECT_EQ(c[0].value(1).toString(), QStringLiteral("X"));
    const QString id = c[0].value(2).toString();
    EXPECT_EQ(id.size(), 17);
    EXPECT_EQ(Domande(), 1);
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
              QStringLiteral("Devo trasferire in F24 un credito IVA di 1.000 euro: lo vuoi utilizzare "
                             "automaticamente in compensazione?"));
    const auto riga =
        Righe("select sezionef24, rateazione, maxdata, anno, provenienz, key2 from " + m_tabCrediti);
    EXPECT_EQ(riga.value(0).value(0).toString(), QStringLiteral("ER"));
    EXPECT_EQ(riga.value(0).value(1).toString(), QStringLiteral("NNRR"));
    EXPECT_EQ(riga.value(0).value(2).toString(), QStringLiteral("31/12/2025"));
    EXPECT_EQ(riga.value(0).value(3).toString(), QStringLiteral("2024"));
    EXPECT_EQ(riga.value(0).value(5).toInt(), 1);

    // Again: no question, no write.
    ASSERT_TRUE(Credito(1000));
    EXPECT_EQ(Domande(), 1);
    c = Crediti();
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(c[0].value(2).toString(), id);
    EXPECT_EQ(c[0].value(1).toString(), QStringLiteral("X"));

    // A higher credit is asked about again and written on the same row.
    ASSERT_TRUE(Credito(1200));
    EXPECT_EQ(Domande(), 2);
    c = Crediti();
    ASSERT_EQ(c.size(), 1);
    EXPECT_DOUBLE_EQ(c[0].value(0).toDouble(), 1200);
    EXPECT_EQ(c[0].value(1).toString(), QString()); // "Si" this time
    EXPECT_EQ(c[0].value(2).toString(), id);
}

TEST_P(PassaggioF24, UnCreditoGiaUtilizzatoNonSiRiduceNeSparisce) {
    ASSERT_TRUE(Credito(1000, TRispostaCompensazione::Si));
    const QString id = Crediti().value(0).value(2).toString();
    // 600 used in a form of last month, 100 in a future open one.
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabUtilizzi,
                                      {"key1", "key2", "id_unico", "importo", "data_rif", "storico"},
                                      {kCF, 1, id, 600, MeseScorso(), ""}));
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabUtilizzi,
                                      {"key1", "key2", "id_unico", "importo", "data_rif", "storico"},
                                      {kCF, 2, id, 100, QDate::currentDate().addMonths(2), ""}));
    // Below what was used: W2, nothing changed, nothing asked.
    ASSERT_TRUE(Credito(500));
    EXPECT_DOUBLE_EQ(Crediti().value(0).value(0).toDouble(), 1000);
    QString avviso = Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo;
    EXPECT_TRUE(
        avviso.startsWith("Gli utilizzi dei crediti con CT: 6099 risultano BLOCCATI o utilizzati con data "
                          "antecedente!!\r\n il nuovo valore è pari a: 500\r\n mentre nell'archivio è "
                          "presente: 1000\r\n risulta un utilizzo pari a: 600"))
        << avviso.toStdString();
    EXPECT_TRUE(avviso.contains("le deleghe non ancora versate."));
    // Withdrawn: W1, nothing changed.
    ASSERT_TRUE(Credito(0, TRispostaCompensazione::Si));
    EXPECT_EQ(Crediti().size(), 1);
    avviso = Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo;
    EXPECT_TRUE(avviso.contains("dove è presente il credito ")) << avviso.toStdString();
    // Down to what was used is allowed.
    ASSERT_TRUE(Credito(600, TRispostaCompensazione::Si));
    EXPECT_DOUBLE_EQ(Crediti().value(0).value(0).toDouble(), 600);
    EXPECT_EQ(Domande(), 0);
}

TEST_P(PassaggioF24, UnCreditoNonUtilizzatoSparisceConISuoiUtilizziAperti) {
    ASSERT_TRUE(Credito(1000, TRispostaCompensazione::Si));
    const QString id = Crediti().value(0).value(2).toString();
    // An open use (future date) goes with it; a historic one of another credit stays.
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabUtilizzi,
                                      {"key1", "key2", "id_unico", "importo", "data_rif", "storico"},
                                      {kCF, 1, "ALTRO", 50, MeseScorso(), "X"}));
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabUtilizzi,
                                      {"key1", "key2", "id_unico", "importo", "data_rif", "storico"},
                                      {kCF, 5, id, 100, QDate::currentDate().addMonths(2), ""}));
    ASSERT_TRUE(Credito(0));
    EXPECT_TRUE(Crediti().isEmpty());
    EXPECT_EQ(Domande(), 0);
    const auto usi = Righe("select id_unico, key2 from " + m_tabUtilizzi + " where key1 = ?", {kCF});
    ASSERT_EQ(usi.size(), 1);
    EXPECT_EQ(usi[0].value(0).toString(), QStringLiteral("ALTRO"));
    EXPECT_EQ(usi[0].value(1).toInt(), 1);
}

// The question comes before any transaction or table lock: a user who takes
// his time never keeps another workstation waiting.
class TPortaSpia : public TScriptedUiPort {
public:
    std::vector<bool> InTransazione;
    std::vector<size_t> LockTenuti;
    TRispostaUi Mostra(const TRichiestaUi& r) override {
        if (r.Tipo == TTipoRichiesta::Domanda) {
            InTransazione.push_back(UniDB && UniDB->InTransazione());
            LockTenuti.push_back(LeggiVociLock().size());
        }
        return TScriptedUiPort::Mostra(r);
    }
};

TEST_P(PassaggioF24, LaDomandaPrecedeOgniLock) {
    auto spia = std::make_unique<TPortaSpia>();
    TPortaSpia* p = spia.get();
    std::unique_ptr<TUiPort> precedente = InstallaUiPort(std::move(spia));
    const size_t lockPrima = LeggiVociLock().size();
    const bool ok = Credito(700);
    auto mia = InstallaUiPort(std::move(precedente));
    ASSERT_TRUE(ok);
    ASSERT_EQ(p->InTransazione.size(), 1u);
    EXPECT_FALSE(p->InTransazione[0]);
    EXPECT_EQ(p->LockTenuti[0], lockPrima);
    EXPECT_EQ(Crediti().size(), 1);
}

TEST_P(PassaggioF24, IlFrontespizioF24PrendeICognomiDellAnagrafica) {
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "M"));
    ASSERT_TRUE(Esiste_FRD(kCF));
    ASSERT_TRUE(Esiste_FRD(kAltroCF));
    ASSERT_TRUE(Esiste_FRD(kCF));
    const auto r = Righe("select key1, cognome, nome from " + m_tabFrontF24 + " order by key1");
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].value(0).toString(), kAltroCF);
    EXPECT_EQ(r[0].value(1).toString(), QString());
    EXPECT_EQ(r[1].value(1).toString(), QStringLiteral("ROSSI"));
}

TEST_P(PassaggioF24, ILaRataSiRicalcolaUnaVolta) {
    RicalcoloRateF24(kCF);
    RicalcoloRateF24(kCF);
    EXPECT_EQ(Righe("select count(*) from " + GetNomeTabellaRes(ID_RES_TRACE, 0) + " where key1 = ?",
                    {kCF + ".SFF"})
                  .value(0)
                  .value(0)
                  .toInt(),
              1);
}

TEST_P(PassaggioF24, IlRiepilogoDelTributoSommaDeleghePagateEUtilizziEsterni) {
    EXPECT_DOUBLE_EQ(RiepilogoTributoF24(kCF, "6099", 2024), 0);
    EXPECT_TRUE(TestiMessaggi().isEmpty());
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabCrediti, {"key1", "key2", "c_t_", "anno", "id_unico", "importo"},
                                      {kCF, 1, "6099", "2024", "C1", 2000}));
    const QStringList colonne{"key1", "key2", "id_unico", "importo", "altro_sw", "id_f24"};
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabUtilizzi, colonne, {kCF, 1, "C1", 300.5, "", "PAGATA"}));
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabUtilizzi, colonne, {kCF, 2, "C1", 200, "", "RICEVUTA"}));
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabUtilizzi, colonne, {kCF, 3, "C1", 1000, "", "APERTA"}));
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabUtilizzi, colonne, {kCF, 4, "C1", 99.5, "X", ""}));
    const QStringList deleghe{"key1", "key2", "identif", "f24pagata", "key99"};
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabDeleghe, deleghe, {kCF, 1, "PAGATA", "X", ""}));
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabDeleghe, deleghe, {kCF, 2, "RICEVUTA", "", "R123"}));
    ASSERT_NO_FATAL_FAILURE(Inserisci(m_tabDeleghe, deleghe, {kCF, 3, "APERTA", "", ""}));
    EXPECT_DOUBLE_EQ(RiepilogoTributoF24(kCF, "6099", 2024), 600);
    EXPECT_EQ(TestiMessaggi().value(0),
              QStringLiteral("Ripresa del tributo: 6099/2024\r\n\r\nDeleghe F24 pagate: "
                             "500,50\r\n\r\nUtilizzi esterni: 99,50\r\n\r\nTOTALE "
                             "CALCOLATO..: 600,00"));
    // Another year has nothing.
    EXPECT_DOUBLE_EQ(RiepilogoTributoF24(kCF, "6099", 2023), 0);
}

TEST_P(PassaggioF24, DuePostazioniPassanoLoStessoContribuenteSenzaDoppioniNePerdite) {
    constexpr int N = 10;
    // With the lock manager, as the program runs, and without it: its table
    // locks end before the transaction that wrote under them commits, so the
    // hand-over must keep the two workstations in turn on its own.
    for (const QString& lock : {QStringLiteral("si"), QStringLiteral("no")}) {
        SCOPED_TRACE(lock.toStdString());
        for (const QString& t : {m_tabDebiti, m_tabCrediti, m_tabFrontF24})
            ASSERT_TRUE(UniDB->EseguiSQL("delete from " + t, "test", true));
        std::vector<std::unique_ptr<QProcess>> postazioni;
        for (const QString& pc : {QStringLiteral("PC-UNO"), QStringLiteral("PC-DUE")}) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QStringLiteral(IVA_HELPER_F24),
                     ArgomentiConnessione(m_params) +
                         QStringList{"definizioni=" IVA_DEFINIZIONI_DIR, "computer=" + pc, "sigla=IVA",
                                     "chiave=" + kCF, "debito=500", "credito=1000",
                                     QStringLiteral("n=%1").arg(N), "lock=" + lock});
            ASSERT_TRUE(p->waitForStarted(5000));
            postazioni.push_back(std::move(p));
        }
        for (auto& p : postazioni)
            ASSERT_TRUE(AttendiRigaProcesso(*p, "PRONTO", 20000));
        // Both get the start at once (a write left in the buffer would wait for the other's end).
        for (auto& p : postazioni) {
            p->write("via\n");
            p->waitForBytesWritten(1000);
        }
        for (auto& p : postazioni) {
            EXPECT_TRUE(AttendiRigaProcesso(*p, "FATTO", 90000));
            if (!p->waitForFinished(10000)) p->kill();
        }
        // One row per key, holding what the last hand-over wrote, numbered 1..n.
        EXPECT_EQ(Debiti(), QStringList{QStringLiteral("1=%1").arg(500 + N - 1)});
        const auto c = Crediti();
        ASSERT_EQ(c.size(), 1);
        EXPECT_DOUBLE_EQ(c[0].value(0).toDouble(), 1000 + N - 1);
        EXPECT_EQ(Key2(m_tabDebiti), QList<int>{1});
        EXPECT_EQ(Key2(m_tabCrediti), QList<int>{1});
        EXPECT_EQ(Righe("select count(*) from " + m_tabFrontF24 + " where key1 = ?", {kCF})
                      .value(0)
                      .value(0)
                      .toInt(),
                  1);
    }
}

// The amounts the F24 hand-over's questions show: fixed notation however
// large, cents only when there are some.
TEST(FormatoNumeroF24, ImportiInNotazioneFissa) {
    const std::vector<std::pair<double, QString>> casi{{1000, "1000"},
                                                       {0, "0"},
                                                       {1500.5, "1500,5"},
                                                       {1234.56, "1234,56"},
                                                       {1e15, "1000000000000000"},
                                                       {9007199254740992.0, "9007199254740992"}};
    for (const auto& [importo, atteso] : casi)
        EXPECT_EQ(FormatoNumeroF24(importo), atteso) << importo;
}

} // namespace
