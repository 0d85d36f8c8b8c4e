// Whole-euro amounts as wide as an amount item of the filing file (16
// characters), past 2^53 where a double stops holding every unit: stored on
// either engine, read back by the engine's own reader, and written to the
// file, each to the unit. The two engines write the same items.

#include "FixtureIvaTel.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "framework/LibResUtils.h"

namespace {

const QString CF_LARGO = QStringLiteral("03456789019");

// The value of an item of the return's records D, continuation included.
QString Voce(const TLettoreTelematico& l, const QString& codice) {
    QString v;
    for (const TRecordLetto& r : l.Record())
        if (r.Tipo() == 'D' && r.CodiceFiscale().trimmed() == CF_LARGO)
            for (const TItemLetto& i : r.Item())
                if (i.Codice == codice) v += i.Valore.trimmed();
    return v;
}

class ImportiLarghi : public IvaTel {
protected:
    void SetUp() override {
        IvaTel::SetUp();
        if (HasFatalFailure()) return;
        Anagrafica(CF_LARGO, QStringLiteral("BETA SRL"), QString(), {{"part_iva", CF_LARGO}});
        Frontespizio(CF_LARGO, {{"cognome", "BETA SRL"}});
        Modulo(CF_LARGO, 1, {{"quadricomp", "VA VX"}, {"va002001", "620100"}});
    }

    // The column of the return's row of table idRes, as the engine's reader gives it.
    QVariant Letto(int idRes, const QString& colonna) {
        QVariant v;
        UniDB->LeggiRighePreparate(
            QStringLiteral("select %1 from %2 where key1 = ?").arg(colonna, GetNomeTabellaRes(idRes, 0)),
            {CF_LARGO}, [&v](const QVariantList& r) {
                v = r.value(0);
                return false;
            });
        return v;
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, ImportiLarghi, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(ImportiLarghi, SiConservanoESiScrivonoNelFileAlleUnita) {
    const qlonglong casi[] = {
        9007199254740991LL, // 2^53 - 1
        9007199254740993LL, // 2^53 + 1
        1000000000000000LL, // 10^15
        9999999999999999LL, // the widest amount of 16 digits
    };
    for (const qlonglong euro : casi) {
        SCOPED_TRACE(euro);
        UniDB->EseguiDiretto(QStringLiteral("delete from ") + GetNomeTabellaRes(91, 0));
        Vx(CF_LARGO, {{"x1_1", euro}});
        const QVariant v = Letto(91, QStringLiteral("x1_1"));
        EXPECT_EQ(v.typeId() == QMetaType::LongLong ? v.toLongLong() : qlonglong(v.toDouble()), euro)
            << v.toString().toStdString();
        ASSERT_TRUE(ScriviFile({CF_LARGO}));
        EXPECT_TRUE(Scartate.isEmpty()) << Scartate.join(u'\n').toStdString();
        const TLettoreTelematico l = Leggi();
        EXPECT_EQ(Voce(l, QStringLiteral("VX001001")), QString::number(euro));
    }
}

// The module's table has too many amount columns for exact numbers on
// PostgreSQL and keeps them as 8-byte floats, which past 2^53 no longer hold
// every unit: there such an amount is refused with the reason and the stored
// value stays; SQLite keeps it to the unit.
TEST_P(ImportiLarghi, NelModuloOltre2Alla53SiConservaAllUnitaOSiRifiuta) {
    const QString tabella = GetNomeTabellaRes(90, 0);
    const QString scrivi =
        QStringLiteral("update ") + tabella + QStringLiteral(" set vl020001 = ? where key1 = ?");
    const bool esatto = GetParam() == QStringLiteral("SQLITE");
    struct Caso {
        qlonglong euro;
        bool conservato;
    };
    const Caso casi[] = {
        {9007199254740991LL, true},   // 2^53 - 1: every engine
        {9007199254740993LL, esatto}, // 2^53 + 1
        {-9007199254740993LL, esatto},
        {9999999999999998LL, esatto}, // even, so a float would hold it, but past the limit
    };
    qlonglong atteso = 0;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.euro);
        QString errore;
        try {
            UniDB->EseguiPreparata(scrivi, {ValorePerColonna(tcFloat, c.euro), CF_LARGO}, [](QSqlQuery&) {});
        } catch (const EErroreDB& e) {
            errore = e.Messaggio();
        }
        if (c.conservato) {
            EXPECT_TRUE(errore.isEmpty()) << errore.toStdString();
            atteso = c.euro;
        } else {
            EXPECT_EQ(errore, QStringLiteral("Importo troppo grande per questa tabella: oltre "
                                             "9.007.199.254.740.991 un importo non si conserva esatto "
                                             "fino all'unità."));
        }
        const QVariant v = Letto(90, QStringLiteral("vl020001"));
        EXPECT_EQ(v.typeId() == QMetaType::LongLong ? v.toLongLong() : qlonglong(v.toDouble()), atteso)
            << v.toString().toStdString();
    }
}

// 17 digits are more than an amount column holds: the write is refused
// with the reason, and nothing is stored.
TEST_P(ImportiLarghi, DiciassetteCifreNonSiConservano) {
    QVariantList valori{CF_LARGO, 10000000000000000LL};
    EXPECT_FALSE(InsertValoreCampo(GetNomeTabellaRes(91, 0), {"key1", "x1_1"}, valori));
    EXPECT_TRUE(SelezionaRighe(QStringLiteral("select key1 from ") + GetNomeTabellaRes(91, 0)).isEmpty());
}

} // namespace
