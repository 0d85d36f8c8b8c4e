// The VAT advance list (command 1314) over the F24 archive, on both
// engines: which debts it lists, the due date it sets on the ticked rows,
// and a second run that finds nothing left to correct.

#include "FixtureVX.h"

#include "database/LibDB.h"
#include "framework/LibMessaggi.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/FinestreProva.h"
#include "vat/IvaServizi.h"
#include "vat/vx/VerificaAcconti.h"
#include "widgets/LibBatchForm.h"

#include <QApplication>
#include <QDate>
#include <QTimer>

#include <functional>

namespace {

class Acconti : public VXProva {
protected:
    void Debito(const QString& key1, int key2, const QString& provenienza, const QString& tributo,
                const QDate& scadenza, double rata, int tipoImposta = 11) {
        ASSERT_NO_FATAL_FAILURE(
            Inserisci(m_tabDebiti,
                      {"key1", "key2", "provenienz", "annoprove", "cod_trib_", "tipoimpost", "scad1", "rata1",
                       "periodo"},
                      {key1, key2, provenienza, "2025", tributo, tipoImposta, scadenza, rata, "2025"}));
    }
    // Runs the command; while its batch window is up, azione gets it.
    void Esegui(const std::function<void(TBatchForm*)>& azione) {
        bool vista = false;
        int giri = 0;
        QTimer t;
        t.setInterval(20);
        QObject::connect(&t, &QTimer::timeout, [&] {
            auto* f = Modale<TBatchForm>(QStringLiteral("BatchForm"));
            if (!f || !f->isVisible()) return;
            // The list is read once the window is up; give it up to five seconds.
            if (!f->TV && ++giri < 250) return;
            t.stop();
            vista = true;
            azione(f);
            f->reject();
        });
        t.start();
        ServiziIva.VerificaAcconti();
        EXPECT_TRUE(vista);
    }
    QStringList Scadenze() {
        QStringList r;
        for (const auto& riga :
             Righe("select key1, key2, scad1 from " + m_tabDebiti + " order by key1, key2"))
            r << riga.value(0).toString().left(3) + riga.value(1).toString() + u'=' +
                     riga.value(2).toDate().toString("dd/MM/yyyy");
        return r;
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, Acconti, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(Acconti, ElencaGliAccontiDel29DicembreELiRiportaAl27) {
    const QDate d29(2025, 12, 29);
    ASSERT_NO_FATAL_FAILURE(Debito(kCF, 1, "5", "6035", d29, 100));
    ASSERT_NO_FATAL_FAILURE(Debito(kCF, 2, "5", "6013", d29, 200));
    ASSERT_NO_FATAL_FAILURE(Debito(kCF, 3, "5", "6099", d29, 300));
    ASSERT_NO_FATAL_FAILURE(Debito(kCF, 4, "5", "6035", QDate(2025, 12, 16), 400));
    ASSERT_NO_FATAL_FAILURE(Debito(kAltroCF, 1, "7", "6035", d29, 500));
    ASSERT_NO_FATAL_FAILURE(Debito(kAltroCF, 2, "5", "6013", d29, 600));
    // As the hand-over writes them: no tribute, the kind of tax of the
    // advance (10 quarterly, 11 monthly); the balance (kind 1) is no advance.
    ASSERT_NO_FATAL_FAILURE(Debito(kCF, 5, "5", "", d29, 700, 10));
    ASSERT_NO_FATAL_FAILURE(Debito(kCF, 6, "5", "", d29, 800, 11));
    ASSERT_NO_FATAL_FAILURE(Debito(kCF, 7, "5", "", d29, 900, 1));
    EXPECT_EQ(ScadenzaAccontoDaCorreggere(), d29);
    EXPECT_EQ(ScadenzaAccontoCorretta(), QDate(2025, 12, 27));

    QStringList elencati;
    Esegui([&](TBatchForm* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Selezione"));
        ASSERT_NE(f->TV, nullptr);
        for (f->TV->First(); !f->TV->Eof(); f->TV->Next())
            elencati << f->TV->FieldByName("key1")->AsString().left(3) +
                            f->TV->FieldByName("key2")->AsString();
        f->SelDeselTutti(true);
        f->Elabora();
    });
    elencati.sort();
    EXPECT_EQ(elencati, (QStringList{"BNC2", "RSS1", "RSS2", "RSS5", "RSS6"}));
    EXPECT_EQ(Scadenze(), (QStringList{"BNC1=29/12/2025", "BNC2=27/12/2025", "RSS1=27/12/2025",
                                       "RSS2=27/12/2025", "RSS3=29/12/2025", "RSS4=16/12/2025",
                                       "RSS5=27/12/2025", "RSS6=27/12/2025", "RSS7=29/12/2025"}));

    // A second run finds nothing left.
    int righe = -1;
    Esegui([&](TBatchForm* f) { righe = f->TV ? f->TV->RecordCount() : 0; });
    EXPECT_EQ(righe, 0);
}

// The advance as the hand-over of quadro VX writes it: kind of tax 10, no
// tribute, its amount in the debt, no due date and no instalment yet (the
// F24 program schedules them). The list shows it with its amount, and so a
// row whose due date was set by hand before any instalment; the correction
// gives both the due date of the advance.
TEST_P(Acconti, ElencaGliAccontiPassatiInF24ConIlLoroImporto) {
    ASSERT_NO_FATAL_FAILURE(InserisciAnagrafica(kCF, "ROSSI", "M"));
    ASSERT_NO_FATAL_FAILURE(
        Inserisci(m_tabModuli, {"key1", "key2", "vx", "h13totdave", "vh013"}, {kCF, 1, "X", 1000, 500}));
    ImpostaDichiarante(kCF);
    TMaschera& m = ApriMaschera(91, ServiziIva.CallbackVX);
    // 88% of the last month's 1.500: 1.320.
    EXPECT_NEAR(GetMaskObjAsFloat(206, 1), 1320, 0.005);
    ASSERT_TRUE(m.SalvaQuadro());
    ChiudiMaschera();
    const auto passati = Righe("select tipoimpost, impostadeb, scad1, rata1 from " + m_tabDebiti +
                                   " where key1 = ? and provenienz = '5'",
                               {kCF});
    ASSERT_EQ(passati.size(), 1);
    EXPECT_EQ(passati[0].value(0).toInt(), 10);
    EXPECT_DOUBLE_EQ(passati[0].value(1).toDouble(), 1320);
    EXPECT_TRUE(passati[0].value(2).isNull());

    ASSERT_NO_FATAL_FAILURE(
        Inserisci(m_tabDebiti,
                  {"key1", "key2", "provenienz", "annoprove", "tipoimpost", "flagrate", "impostadeb", "rate",
                   "periodo", "scad1"},
                  {kAltroCF, 1, "5", "2025", 11, 21, 640.0, 1, "2025", QDate(2025, 12, 29)}));

    QStringList elencati;
    Esegui([&](TBatchForm* f) {
        ASSERT_NE(f->TV, nullptr);
        for (f->TV->First(); !f->TV->Eof(); f->TV->Next())
            elencati << f->TV->FieldByName("key1")->AsString().left(3) +
                            f->TV->FieldByName("key2")->AsString() + u'=' +
                            QString::number(f->TV->FieldByName("rata1")->AsFloat());
        f->SelDeselTutti(true);
        f->Elabora();
    });
    elencati.sort();
    EXPECT_EQ(elencati, (QStringList{"BNC1=640", "RSS1=1320"}));
    EXPECT_EQ(Scadenze(), (QStringList{"BNC1=27/12/2025", "RSS1=27/12/2025"}));

    int righe = -1;
    Esegui([&](TBatchForm* f) { righe = f->TV ? f->TV->RecordCount() : 0; });
    EXPECT_EQ(righe, 0);
}

} // namespace
