// The intercalare table (id 90) as it ships: made from its definition on
// both engines, its columns stand in the definition's order (the field maps
// address them by position), and one row with every column at its largest
// value is stored and read back whole.

#include "FixtureTabelle.h"

#include "database/LibDBCampi.h"
#include "database/LibDBTabelle.h"
#include "framework/LibResUtils.h"

#include <QFile>

namespace {

constexpr int kIdIntercalare = 90;
const QString kTabella = QStringLiteral("iva_2025_intercalare");

// Puts the shipped definition of table 90 into the registry.
void CaricaDefinizioneSpedita() {
    QFile f(QStringLiteral(IVA_DEFINIZIONI_DIR "/iva-2025-intercalare.res"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    auto ri = std::make_unique<TResInfo>(QStringLiteral("iva-2025-intercalare.res"), f.readAll());
    ri->SetIdRes(kIdIntercalare);
    ResInfoList->Set(kIdIntercalare, std::move(ri));
    ResInfoList->IndicizzaTabelle();
}

// The largest value each kind of column holds.
QVariant ValoreMassimo(const TCampoDef& c, int n) {
    switch (c.Tipo) {
    case tcText:
    case tcMemo:
        // An accented letter first: the text travels whole in the database's encoding.
        return QString(QStringLiteral("è") + QString(std::max(c.Size, 1) - 1, QChar(u'A' + n % 26)))
            .left(std::max(c.Size, 1));
    case tcFloat:
        return n % 2 ? 9999999999.99999 : -9999999999.99999;
    case tcInteger:
        return 999999;
    case tcDate:
        return QStringLiteral("31/12/2025");
    default:
        return QVariant();
    }
}

} // namespace

TEST_P(DBTab, IntercalareHaLeColonneNellOrdineDellaDefinizione) {
    ASSERT_NO_FATAL_FAILURE(CaricaDefinizioneSpedita());
    ASSERT_EQ(GetNomeTabellaRes(kIdIntercalare, 0), kTabella);
    ASSERT_TRUE(CreaTabella(kIdIntercalare));
    const TListaCampiDef definizione = GetListaCampiTabella(kIdIntercalare);
    ASSERT_GT(definizione.size(), 700u);
    // What the engine reports, in its own column order.
    const TListaCampiDef motore = GetListaCampiTabella(kTabella);
    ASSERT_EQ(motore.size(), definizione.size());
    for (size_t i = 0; i < definizione.size(); ++i) {
        ASSERT_EQ(motore[i].Nome.toLower(), definizione[i].Nome.toLower()) << "posizione " << i + 1;
        EXPECT_EQ(motore[i].Tipo, definizione[i].Tipo) << definizione[i].Nome.toStdString();
    }
    TUniTable* t = ApriTabella(kTabella, QString(), true, false, false, true);
    ASSERT_NE(t, nullptr);
    const QStringList nomi = t->NomiCampi();
    UnlockTabella(t);
    ASSERT_EQ(nomi.size(), qsizetype(definizione.size()));
    for (size_t i = 0; i < definizione.size(); ++i)
        EXPECT_EQ(nomi.at(qsizetype(i)).toLower(), definizione[i].Nome.toLower()) << i + 1;
}

TEST_P(DBTab, IntercalareConOgniColonnaAlMassimoSiRileggeIntera) {
    ASSERT_NO_FATAL_FAILURE(CaricaDefinizioneSpedita());
    ASSERT_TRUE(CreaTabella(kIdIntercalare));
    const TListaCampiDef definizione = GetListaCampiTabella(kIdIntercalare);
    QStringList nomi;
    QVariantList valori;
    int n = 0;
    for (const TCampoDef& c : definizione) {
        if (c.Nome == QLatin1String("key1") || c.Nome == QLatin1String("key2")) continue;
        nomi << c.Nome;
        valori << ValoreMassimo(c, ++n);
    }
    const QStringList chiavi{QStringLiteral("key1"), QStringLiteral("key2")};
    ASSERT_TRUE(SetValoreCampo(kTabella, chiavi, {QStringLiteral("RSSMRA80A01H501U"), 999999}, nomi, valori,
                               smInserisci));
    // A second module of the same taxpayer with one column only.
    ASSERT_TRUE(SetValoreCampo(kTabella, chiavi, {QStringLiteral("RSSMRA80A01H501U"), 2},
                               {QStringLiteral("ve023001")}, {1.5}, smInserisci));

    QVariantList letti(nomi.size());
    ASSERT_TRUE(
        SQLGetValoreCampi(kTabella, chiavi, {QStringLiteral("RSSMRA80A01H501U"), 999999}, nomi, letti));
    for (qsizetype i = 0; i < nomi.size(); ++i) {
        SCOPED_TRACE(nomi.at(i).toStdString());
        if (valori.at(i).typeId() == QMetaType::Double)
            ASSERT_EQ(letti.at(i).toDouble(), valori.at(i).toDouble());
        else if (valori.at(i).typeId() == QMetaType::Int)
            ASSERT_EQ(letti.at(i).toInt(), valori.at(i).toInt());
        else
            ASSERT_EQ(letti.at(i).toString(), valori.at(i).toString());
    }
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from iva_2025_intercalare")),
              QStringList{QStringLiteral("2")});
}
