// Reading and writing fields: every kind round-trips with its exact value,
// modes of the locate-or-append writes, blank keys, conversions of reads.

#include "FixtureTabelle.h"

#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBTabelle.h"

#include <QDateTime>

#include <limits>

namespace {
// Checks the field readers and writers against a real table and, in one case without a database,
// the test for an empty value. The DBTab cases each create anagrafe from this definition, write
// through the library, then compare what its own reads return with what plain selects through
// Colonna show. Steps inside a case build on one another: later expectations count rows, values
// and messages left by earlier lines, so moving or adding a step can change what follows. Refusals
// are recognised by the return value together with the text of the last message.
const TListaCampiDef kAnagrafe{
    {QStringLiteral("key1"), tcText, 16},    {QStringLiteral("descr"), tcText, 60},
    {QStringLiteral("importo"), tcFloat, 0}, {QStringLiteral("numero"), tcInteger, 0},
    {QStringLiteral("perc"), tcPercent, 0},  {QStringLiteral("data"), tcDate, 0},
    {QStringLiteral("nota"), tcMemo, 0},     {QStringLiteral("grande"), tcExtended, 0}};
// The columns of kAnagrafe without the key, in the same order. Lists of values and of expected
// texts are matched to these names by position, so a column added here needs an entry in both
// lists of each row below.
const QStringList kCampi{QStringLiteral("descr"), QStringLiteral("importo"), QStringLiteral("numero"),
                         QStringLiteral("perc"),  QStringLiteral("data"),    QStringLiteral("nota"),
                         QStringLiteral("grande")};
} // namespace

// Each row is written under a key not yet in the table, so smInserisciModifica takes its append
// path, and is then read back by that key and compared as text.
TEST_P(DBTab, OgniTipoTornaConIlSuoValoreEsatto) {
    ASSERT_TRUE(CreaTabella(QStringLiteral("anagrafe"), kAnagrafe));
    // 45 characters repeated 3000 times give 135000, with both kinds of quote, accented letters,
    // the euro sign and CR LF, so truncation, wrong escaping, a lost encoding or changed line ends
    // would all show up in the comparison.
    const QString memo = QStringLiteral("Riga con l'apostrofo e \"virgolette\" àèìòù €\r\n").repeated(3000);
    // Both lists run parallel to kCampi. The loop indexes attesi up to the size of kCampi without
    // checking its length, so seven entries are required.
    struct Caso {
        QString chiave;
        QVariantList valori;
        QStringList attesi;
    };
    // ARROTONDATI shows the decimals kept: 1.234565 becomes 1.23457 (five), 2.5 becomes 3 (none,
    // half going up), the text 12,3456 with its comma becomes 12.346 (three) and 2.6750005 becomes
    // 2.675001 (six). In VUOTI empty text reads back as 0 from the numeric fields but stays empty
    // for date and texts. The two counts after the loop expect 1, so no other row may have an
    // empty date or the importo of MASSIMI.
    const std::vector<Caso> casi{
        {QStringLiteral("MASSIMI"),
         {QStringLiteral("D'Annunzio & C. s.a.s. ÀÉ"), 9999999999.99999, 999999, 999.999,
          QStringLiteral("29/02/2024"), memo, 99999999.999999},
         {QStringLiteral("D'Annunzio & C. s.a.s. ÀÉ"), QStringLiteral("9999999999.99999"),
          QStringLiteral("999999"), QStringLiteral("999.999"), QStringLiteral("29/02/2024"), memo,
          QStringLiteral("99999999.999999")}},
        {QStringLiteral("MINIMI"),
         {QStringLiteral("x"), -9999999999.99999, -999999, -999.999, QStringLiteral("01/01/1900"),
          QStringLiteral("m"), -0.000001},
         {QStringLiteral("x"), QStringLiteral("-9999999999.99999"), QStringLiteral("-999999"),
          QStringLiteral("-999.999"), QStringLiteral("01/01/1900"), QStringLiteral("m"),
          QStringLiteral("-1e-06")}},
        {QStringLiteral("VUOTI"),
         {QString(), QString(), QString(), QString(), QString(), QString(), QString()},
         {QString(), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QString(), QString(),
          QStringLiteral("0")}},
        {QStringLiteral("ARROTONDATI"),
         {QStringLiteral("t"), 1.234565, 2.5, QStringLiteral("12,3456"), QStringLiteral("2025-03-05"),
          QString(), 2.6750005},
         {QStringLiteral("t"), QStringLiteral("1.23457"), QStringLiteral("3"), QStringLiteral("12.346"),
          QStringLiteral("05/03/2025"), QString(), QStringLiteral("2.675001")}},
    };
    for (const Caso& c : casi) {
        // Failures inside the loop carry the row's key, since the same lines run for all the rows.
        SCOPED_TRACE(c.chiave.toStdString());
        ASSERT_TRUE(SetValoreCampo(QStringLiteral("anagrafe"), {QStringLiteral("key1")}, {c.chiave}, kCampi,
                                   c.valori, smInserisciModifica));
        // The list has one slot per field before the call, and the results are then picked up by
        // the same index as kCampi.
        QVariantList letti(kCampi.size());
        ASSERT_TRUE(
            GetValoreCampi(QStringLiteral("anagrafe"), QStringLiteral("key1"), c.chiave, kCampi, letti));
        // Comparing texts also fixes the format: a date given as 2025-03-05 must come back as
        // 05/03/2025, and the smallest negative step of grande as -1e-06.
        for (qsizetype i = 0; i < kCampi.size(); ++i)
            EXPECT_EQ(letti[i].toString(), c.attesi[i]) << kCampi[i].toStdString();
    }
    // An empty date is NULL in the table, not an empty text.
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from anagrafe where data is null")),
              QStringList{QStringLiteral("1")});
    // The exact decimal is what the engine holds.
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from anagrafe where importo = 9999999999.99999")),
              QStringList{QStringLiteral("1")});
}

// Follows two rows, A and B, through the three modes. Keys are compared without regard to case, so
// "a" and "b" must reach the rows stored in capitals.
TEST_P(DBTab, ModiDellaScritturaPerChiave) {
    ASSERT_TRUE(CreaTabella(QStringLiteral("anagrafe"), kAnagrafe));
    const QString t = QStringLiteral("anagrafe");
    const QStringList k{QStringLiteral("key1")};
    const QStringList d{QStringLiteral("descr")};
    // Queries the table again at each call and gives one "key=descr" text per row in key order, so
    // a single comparison covers the number of rows, their keys and their contents.
    auto descr = [&] {
        return Colonna(QStringLiteral("select key1 || '=' || descr from anagrafe order by key1"));
    };
    // Modifying a key that is not there still returns true and appends nothing: true means no
    // error, not that a row was written.
    EXPECT_TRUE(SetValoreCampo(t, k, {QStringLiteral("A")}, d, {QStringLiteral("uno")}, smModifica));
    EXPECT_TRUE(descr().isEmpty());
    EXPECT_TRUE(SetValoreCampo(t, k, {QStringLiteral("A")}, d, {QStringLiteral("uno")}, smInserisci));
    // The key "a" finds the existing A, so insert-only mode leaves "uno" in place, adds no second
    // row and still returns true.
    EXPECT_TRUE(SetValoreCampo(t, k, {QStringLiteral("a")}, d, {QStringLiteral("due")}, smInserisci));
    EXPECT_EQ(descr(), QStringList{QStringLiteral("A=uno")});
    // The row changes but its key keeps the case it was first stored with, hence "A=tre" below.
    EXPECT_TRUE(SetValoreCampo(t, k, {QStringLiteral("a")}, d, {QStringLiteral("tre")}, smModifica));
    EXPECT_TRUE(
        SetValoreCampo(t, k, {QStringLiteral("B")}, d, {QStringLiteral("quattro")}, smInserisciModifica));
    EXPECT_EQ(descr(), (QStringList{QStringLiteral("A=tre"), QStringLiteral("B=quattro")}));
    // A missing field: nothing written, false.
    EXPECT_FALSE(SetValoreCampo(t, k, {QStringLiteral("C")},
                                {QStringLiteral("descr"), QStringLiteral("manca")}, {QStringLiteral("x"), 1},
                                smInserisciModifica));
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Nome campo non trovato")));
    // Although descr was a valid field with a value, one unknown name stops the whole write, so no
    // row C appears.
    EXPECT_EQ(descr().size(), 2);
    // A blank key is refused by every writer and changes nothing.
    for (const QVariant& vuota : {QVariant(QString()), QVariant()}) {
        // The mode is the one that would append, so a writer that let the blank key through would
        // leave a third row. An empty text and a null variant must be refused alike.
        EXPECT_FALSE(SetValoreCampo(t, k, {vuota}, d, {QStringLiteral("x")}, smInserisciModifica));
        EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Valore campo chiave non assegnato")));
        EXPECT_FALSE(UpdateValoreCampo(t, QStringLiteral("key1"), vuota, d, {QStringLiteral("x")}));
    }
    EXPECT_EQ(descr(), (QStringList{QStringLiteral("A=tre"), QStringLiteral("B=quattro")}));
    EXPECT_TRUE(
        UpdateValoreCampo(t, QStringLiteral("key1"), QStringLiteral("b"), d, {QStringLiteral("l'altro")}));
    // Two names against one value: descr does have a value here, yet nothing may be written, so B
    // keeps "l'altro".
    EXPECT_FALSE(UpdateValoreCampo(t, QStringLiteral("key1"), QStringLiteral("b"),
                                   {QStringLiteral("descr"), QStringLiteral("importo")}, {1}));
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Size NomeCampi <> Valori")));
    EXPECT_EQ(descr(), (QStringList{QStringLiteral("A=tre"), QStringLiteral("B=l'altro")}));
}

// Everything is read from a single row whose importo and nota are left out of the insert. The
// reads by table name come first, then the same ideas on an open dataset.
TEST_P(DBTab, LetturaDaTabellaEConversioni) {
    ASSERT_TRUE(CreaTabella(QStringLiteral("anagrafe"), kAnagrafe));
    const QString t = QStringLiteral("anagrafe");
    ASSERT_TRUE(
        InsertValoreCampo(t, {QStringLiteral("key1"), QStringLiteral("descr"), QStringLiteral("data")},
                          {QStringLiteral("O'BRIEN"), QStringLiteral("42"), QStringLiteral("05/03/2025")}));
    // The members are the default, whether to report, and the type wanted. The default is a text
    // although an integer is asked for, which shows later that it is handed back without
    // conversion.
    const TOpzioniLettura intero{QStringLiteral("def"), true, TV_INTEGER};
    // The stored text "42" must come back as the integer 42, through a key that differs in case
    // and contains an apostrophe.
    EXPECT_EQ(SQLGetValoreCampo(t, QStringLiteral("key1"), QStringLiteral("o'brien"), QStringLiteral("descr"),
                                intero),
              QVariant(42));
    EXPECT_EQ(SQLGetValoreCampo(t, QStringLiteral("key1"), QStringLiteral("O'BRIEN"), QStringLiteral("data")),
              QVariant(QStringLiteral("05/03/2025")));
    // Zero is a value; null and the empty text give the default.
    EXPECT_EQ(SQLGetValoreCampo(t, QStringLiteral("key1"), QStringLiteral("O'BRIEN"),
                                QStringLiteral("importo"), {-1, true, TV_DOUBLE}),
              QVariant(0.0));
    EXPECT_EQ(
        SQLGetValoreCampo(t, QStringLiteral("key1"), QStringLiteral("O'BRIEN"), QStringLiteral("nota"), {-1}),
        QVariant(-1));
    // A blank key runs nothing; a missing row warns only when asked.
    const size_t prima = Messaggi();
    // These options leave reporting on, as the read of the missing row further down shows, so the
    // silence here comes from the blank key itself.
    EXPECT_EQ(SQLGetValoreCampo(t, QStringLiteral("key1"), QString(), QStringLiteral("descr"), {7}),
              QVariant(7));
    EXPECT_EQ(SQLGetValoreCampo(t, QStringLiteral("key1"), QStringLiteral("X"), QStringLiteral("descr"),
                                {7, false, TV_VARIANT}),
              QVariant(7));
    // One count covers both reads above: the blank key and the missing row with reporting turned
    // off.
    EXPECT_EQ(Messaggi(), prima);
    EXPECT_EQ(SQLGetValoreCampo(t, QStringLiteral("key1"), QStringLiteral("X"), QStringLiteral("descr"), {7}),
              QVariant(7));
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Record non trovato")));
    // Arrays of different sizes: the message whatever ShowError says.
    EXPECT_EQ(SQLGetValoreCampo(t, {QStringLiteral("key1"), QStringLiteral("descr")}, {QStringLiteral("X")},
                                QStringLiteral("descr"), {7, false, TV_VARIANT}),
              QVariant(7));
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Size nome campi <> Valori")));
    // With several key fields the row must match them together, and the case is ignored here too.
    EXPECT_EQ(SQLGetValoreCampo(t, {QStringLiteral("key1"), QStringLiteral("descr")},
                                {QStringLiteral("o'brien"), QStringLiteral("42")}, QStringLiteral("data")),
              QVariant(QStringLiteral("05/03/2025")));
    QVariantList valori(2);
    EXPECT_FALSE(GetValoreCampi(t, QStringLiteral("key1"), QStringLiteral("X"),
                                {QStringLiteral("descr"), QStringLiteral("data")}, valori, false));
    EXPECT_TRUE(valori[0].isNull() && valori[1].isNull());

    // Reads from a dataset: by name, by row and field number, by key; a text
    // that is not a number reports and gives the default.
    TUniQuery* q =
        UniDB->EseguiQuery(QStringLiteral("select key1, descr, data from anagrafe"), false, QString(), true);
    // The reads below all use this query, so the test stops here if it did not open; it stays open
    // until ChiudiQuery after the last of them.
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(GetValoreCampo(q, QStringLiteral("DATA")), QVariant(QStringLiteral("05/03/2025")));
    // Fields count from one: 2 is descr in the order key1, descr, data. The dataset has a single
    // row, and asking for row 3 must still give its 42.
    EXPECT_EQ(GetValoreCampo(q, 3, 2, intero), QVariant(42));
    EXPECT_EQ(GetValoreCampo(q, QStringLiteral("key1"), {QStringLiteral("o'brien")}, QStringLiteral("descr")),
              QVariant(QStringLiteral("42")));
    // The key's text is no number, so the default comes back as the text "def", and the failure is
    // reported once as an Eccezione.
    EXPECT_EQ(GetValoreCampo(q, QStringLiteral("key1"), intero), QVariant(QStringLiteral("def")));
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Eccezione), 1u);
    EXPECT_EQ(GetValoreCampo(q, QStringLiteral("manca"), {5, false, TV_VARIANT}), QVariant(5));
    ChiudiQuery(q);
}

// Writes through an open table instead of a table name. An unknown field is handled differently
// here: it is skipped and the call succeeds, while the form by name writes nothing and returns
// false.
TEST_P(DBTab, ScritturaInUnDatasetAperto) {
    ASSERT_TRUE(CreaTabella(QStringLiteral("anagrafe"), kAnagrafe));
    TUniTable* t = ApriTabella(QStringLiteral("anagrafe"), QString(), true, false, true, true);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(SetValoreCampo(t, {QStringLiteral("key1")}, {QStringLiteral("A")},
                               {QStringLiteral("importo"), QStringLiteral("data")},
                               {QString(), QStringLiteral("01/02/2025")}, smInserisciModifica));
    // The dataset form saves the row even when a field is missing.
    EXPECT_TRUE(SetValoreCampo(t, {QStringLiteral("key1")}, {QStringLiteral("a")},
                               {QStringLiteral("manca"), QStringLiteral("descr")}, {1, QStringLiteral("x")},
                               smInserisciModifica, false));
    EXPECT_FALSE(SetValoreCampo(t, {QStringLiteral("key1")}, {QString()}, {QStringLiteral("descr")},
                                {QStringLiteral("y")}, smInserisciModifica));
    // The table is released before the checks, which read through separate queries; t is not used
    // after this point.
    UnlockTabella(t);
    // The empty text given for importo was stored as 0, not as null, which would not give the text
    // "0".
    EXPECT_EQ(Colonna(QStringLiteral("select importo from anagrafe")), QStringList{QStringLiteral("0")});
    // The second write named only descr besides the unknown field, so the date from the first one
    // must survive it.
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("anagrafe"), QStringLiteral("key1"), QStringLiteral("A"),
                                QStringLiteral("data")),
              QVariant(QStringLiteral("01/02/2025")));
    // One row proves that "a" found A instead of appending, and that the blank key added nothing.
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from anagrafe")), QStringList{QStringLiteral("1")});
}

// Emptiness decided on the value's type must agree with the value's text:
// every caller once compared the text with "".
TEST(ValoreVuoto, SecondoIlTipoComeSecondoIlTesto) {
    // Nulls count as empty whatever their declared type, as do invalid dates. Zero, false and NaN
    // are values, and a single space is not trimmed away.
    const std::vector<std::pair<QVariant, bool>> casi{
        {QVariant(), true},
        {QVariant(QMetaType(QMetaType::QString)), true},
        {QVariant(QMetaType(QMetaType::Double)), true},
        {QVariant(QMetaType(QMetaType::QDate)), true},
        {QVariant(QString()), true},
        {QVariant(QStringLiteral("")), true},
        {QVariant(QStringLiteral(" ")), false},
        {QVariant(QStringLiteral("0")), false},
        {QVariant(QByteArray()), true},
        {QVariant(QByteArray("x")), false},
        {QVariant(QDate()), true},
        {QVariant(QDate(2025, 2, 28)), false},
        {QVariant(0), false},
        {QVariant(-1LL), false},
        {QVariant(0u), false},
        {QVariant(0.0), false},
        {QVariant(-0.0), false},
        {QVariant(std::numeric_limits<double>::quiet_NaN()), false},
        {QVariant(1.5f), false},
        {QVariant(false), false},
        {QVariant(QDateTime()), true},
        {QVariant(QDateTime(QDate(2025, 1, 1), QTime(12, 0))), false},
        {QVariant(QChar(u'A')), false},
    };
    for (const auto& [valore, vuoto] : casi) {
        EXPECT_EQ(IsValoreVuoto(valore), vuoto)
            << valore.typeName() << " " << valore.toString().toStdString();
        // The rule is also checked against the value's own text; nulls and dates rely on the table
        // above alone.
        if (!valore.isNull() && valore.typeId() != QMetaType::QDate) {
            EXPECT_EQ(IsValoreVuoto(valore), valore.toString().isEmpty()) << valore.typeName();
        }
    }
}

// The catalogue gives back each kind as it was created, and reads a declared
// type written with other spacing and case the same as the tidy one.
TEST_P(DBTab, IlCatalogoRestituisceITipiDichiarati) {
    ASSERT_TRUE(CreaTabella(QStringLiteral("anagrafe"), kAnagrafe));
    TEsecutoreUniDB ex;
    const TListaCampiDef letti = UniDB->Dialetto().ColonneTabella(ex, QStringLiteral("anagrafe"));
    // Stops before the loop, which uses one index for both lists and so also requires the
    // catalogue to keep the order of creation.
    ASSERT_EQ(letti.size(), kAnagrafe.size());
    for (size_t i = 0; i < letti.size(); ++i) {
        SCOPED_TRACE(kAnagrafe[i].Nome.toStdString());
        EXPECT_EQ(letti[i].Nome, kAnagrafe[i].Nome);
        EXPECT_EQ(letti[i].Tipo, kAnagrafe[i].Tipo);
        EXPECT_EQ(letti[i].Size, kAnagrafe[i].Size);
    }

    // Written as plain SQL because the spelling of the declared types is what is being tested. The
    // two tables differ only in spacing and case, for example varchar(7) against VARCHAR ( 7 ),
    // from which the length 7 must still be read.
    Esegui(QStringLiteral("create table ordinata (a varchar(7), b decimal(15,5), c numeric(9,0), d text)"));
    Esegui(QStringLiteral(
        "create table spaziata (a VARCHAR ( 7 ), b Decimal( 15 , 5 ), c numeric (9,0), d TEXT)"));
    const TListaCampiDef ordinata = UniDB->Dialetto().ColonneTabella(ex, QStringLiteral("ordinata"));
    const TListaCampiDef spaziata = UniDB->Dialetto().ColonneTabella(ex, QStringLiteral("spaziata"));
    ASSERT_EQ(ordinata.size(), 4u);
    // Only the varchar and text columns are tied to a definite kind; the decimal and numeric ones
    // are just required to read the same in both tables.
    EXPECT_EQ(ordinata[0].Tipo, tcText);
    EXPECT_EQ(ordinata[0].Size, 7);
    EXPECT_EQ(ordinata[3].Tipo, tcMemo);
    ASSERT_EQ(spaziata.size(), ordinata.size());
    for (size_t i = 0; i < ordinata.size(); ++i) {
        SCOPED_TRACE(ordinata[i].Nome.toStdString());
        EXPECT_EQ(spaziata[i].Tipo, ordinata[i].Tipo);
        EXPECT_EQ(spaziata[i].Size, ordinata[i].Size);
    }
}
