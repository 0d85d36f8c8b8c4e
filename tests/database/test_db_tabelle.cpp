// Tables from definitions: kinds and column order read back from the
// engine, messages 150/151, name length, index rules, wide tables, renaming.

#include "FixtureTabelle.h"

#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "framework/LibResUtils.h"

#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

// Each entry is a column name, a type letter and, for text, a length. The list uses all seven
// letters known to ParadoxToTipoCampo in the test below, and its eleven entries are the 11
// expected in the event check.
const QStringList kColonneTutte{
    QStringLiteral("key1=A16"),     QStringLiteral("key2=S"),      QStringLiteral("descr=A40"),
    QStringLiteral("importo=N"),    QStringLiteral("perc=$"),      QStringLiteral("data=D"),
    QStringLiteral("nota=M"),       QStringLiteral("grande=E"),    QStringLiteral("newstatus=A1"),
    QStringLiteral("ultmoddate=D"), QStringLiteral("username=A20")};

} // namespace

TEST(TabelleLettere, LetteraDiOgniTipo) {
    // Case matters: N is an amount but n is unknown. An unknown letter gives tcUnknown and no
    // error here, so the code that reads a definition has to look for that value itself.
    const std::vector<std::pair<QChar, TTipoCampo>> casi{
        {u'A', tcText}, {u'N', tcFloat},    {u'S', tcInteger}, {u'$', tcPercent}, {u'D', tcDate},
        {u'M', tcMemo}, {u'E', tcExtended}, {u'n', tcUnknown}, {u'?', tcUnknown}, {u' ', tcUnknown}};
    for (const auto& [lettera, tipo] : casi)
        EXPECT_EQ(ParadoxToTipoCampo(lettera), tipo) << QString(lettera).toStdString();
}

TEST_P(DBTab, TabellaDaDefinizioneRestituisceTipiEOrdineDelleColonne) {
    Definizione(10, QStringLiteral("quadro_va"), kColonneTutte);
    std::vector<std::pair<uint32_t, QString>> eventi;
    // The handler holds eventi by reference, so it is valid only while this test runs. The number
    // of columns is read at the moment of each message because the list changes between the two.
    // Returning 0 lets the creation go on.
    HandleEventGlobale = [&](uint32_t msg, int32_t w, int32_t l, THandleEventParams& p) {
        auto& params = static_cast<TParamsCreaTabella&>(p);
        eventi.emplace_back(msg, QStringLiteral("%1/%2/%3").arg(w).arg(l).arg(params.ListaCampi->size()));
        return 0;
    };
    // The message before creation arrives while the column list is still empty, hence 10/0/0. The
    // one after it carries the eleven columns, hence 10/0/11. Code that handles the first message
    // cannot count on finding the columns there.
    ASSERT_TRUE(CreaTabella(10));
    ASSERT_EQ(eventi.size(), 2u);
    EXPECT_EQ(eventi[0].first, MSG_BEFORE_CREATE_FILE_DBF);
    EXPECT_EQ(eventi[0].second, QStringLiteral("10/0/0"));
    EXPECT_EQ(eventi[1].first, MSG_AFTER_CREATE_FILE_DBF);
    EXPECT_EQ(eventi[1].second, QStringLiteral("10/0/11"));

    // The definition's own list is the reference. It is compared with what is read back by table
    // name and then with what an open table reports, so a type or an order lost on either path
    // shows up.
    const TListaCampiDef attesa = GetListaCampiTabella(10);
    EXPECT_EQ(Descrivi(GetListaCampiTabella(QStringLiteral("quadro_va"))), Descrivi(attesa));
    TUniTable* t = ApriTabella(QStringLiteral("quadro_va"), QString(), true, false, false, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->NomiCampi().join(u','),
              QStringLiteral("key1,key2,descr,importo,perc,data,nota,grande,newstatus,"
                             "ultmoddate,username"));
    EXPECT_EQ(Descrivi(GetListaCampiTabella(t)), Descrivi(attesa));
    UnlockTabella(t);
    // A table that exists is never made again.
    EXPECT_FALSE(CreaTabella(10));
    // No call here asks for the index: CreaTabella makes it along with the table unless
    // GeneraIndice is false, as in RegoleDellIndice.
    EXPECT_TRUE(EsisteIndice(QStringLiteral("quadro_va")));
}

TEST_P(DBTab, NomeDiVentottoCaratteriSiVentinoveNo) {
    const QString ventotto = QStringLiteral("t").repeated(28);
    // The limit counts the characters of the name: 28 is the last length accepted. With one more,
    // creation must fail with the message and leave no table, not even one under a shortened name.
    Definizione(20, ventotto, {QStringLiteral("key1=A16"), QStringLiteral("descr=A10")});
    EXPECT_TRUE(CreaTabella(20, {.GeneraMessaggio = false}));
    EXPECT_TRUE(EsisteTabella(ventotto, false));
    Definizione(21, ventotto + QStringLiteral("x"), {QStringLiteral("key1=A16")});
    EXPECT_FALSE(CreaTabella(21));
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Nome tabella troppo lungo (Max = 28)")));
    EXPECT_FALSE(EsisteTabella(ventotto + QStringLiteral("x"), false));
}

TEST_P(DBTab, LetteraSconosciutaFermaLaListaENonCreaLaTabella) {
    Definizione(30, QStringLiteral("difettosa"),
                {QStringLiteral("key1=A16"), QStringLiteral("importo=n"), QStringLiteral("altro=N")});
    // The list has a place for all three entries, but filling stops at the lower-case n: the first
    // is complete, the second has tcUnknown and the third has no name. Its size therefore says
    // nothing about success, and CreaTabella must refuse such a list.
    const TListaCampiDef l = GetListaCampiTabella(30);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].Tipo, tcText);
    EXPECT_EQ(l[1].Tipo, tcUnknown);
    EXPECT_TRUE(l[2].Nome.isEmpty());
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Tipo campo non trovato: n")));
    EXPECT_FALSE(CreaTabella(30));
    EXPECT_FALSE(EsisteTabella(QStringLiteral("difettosa"), false));
}

TEST_P(DBTab, RegoleDellIndice) {
    struct Caso {
        QString tabella;
        QStringList colonne;
        QString globale;
        bool indice;
        bool unico;
    };
    // An index needs key1 as the first column: in senzachiave it comes second and no index is
    // made. With no key2 after it the index is unique, as in unica, unless the definition says
    // Index=0, as in doppia. With key2, as in elementi, key1 may repeat.
    const std::vector<Caso> casi{
        {QStringLiteral("elementi"),
         {QStringLiteral("key1=A16"), QStringLiteral("key2=S"), QStringLiteral("v=N")},
         QString(),
         true,
         false},
        {QStringLiteral("unica"),
         {QStringLiteral("key1=A16"), QStringLiteral("codice=A5")},
         QString(),
         true,
         true},
        {QStringLiteral("doppia"),
         {QStringLiteral("key1=A16"), QStringLiteral("codice=A5")},
         QStringLiteral("Index=0\r\n"),
         true,
         false},
        {QStringLiteral("senzachiave"),
         {QStringLiteral("codice=A5"), QStringLiteral("key1=A16")},
         QString(),
         false,
         false},
    };
    int id = 40;
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.tabella.toStdString());
        Definizione(id, c.tabella, c.colonne, c.globale);
        // The table is made without its index so that the result of CreaIndiceDaIdRes can be
        // tested by itself. With the index already there, the check after it would prove nothing
        // about that call.
        ASSERT_TRUE(CreaTabella(id, {.GeneraMessaggio = false, .GeneraIndice = false}));
        EXPECT_EQ(CreaIndiceDaIdRes(id), c.indice);
        EXPECT_EQ(EsisteIndice(c.tabella), c.indice);
        // Two rows with the same key1: refused only by a unique index.
        const QString ins =
            QStringLiteral("insert into ") + c.tabella + QStringLiteral(" (key1, ") +
            (c.colonne[1].startsWith(QStringLiteral("key2")) ? QStringLiteral("key2) values ('A', %1)")
                                                             : QStringLiteral("codice) values ('A', '%1')"));
        Esegui(ins.arg(1));
        // The two rows share key1 but differ in the second column, (A,1) and (A,2). For elementi
        // this shows only that key1 alone is not unique; it says nothing about the pair key1 and
        // key2.
        EXPECT_EQ(UniDB->EseguiSQL(ins.arg(2), QStringLiteral("test"), false), !c.unico);
        ++id;
    }
    // Made again, dropped, rebuilt.
    EXPECT_TRUE(CreaIndice(QStringLiteral("elementi")));
    EXPECT_TRUE(RebuildIndice(QStringLiteral("elementi")));
    EXPECT_TRUE(EliminaIndice(QStringLiteral("elementi")));
    EXPECT_FALSE(EsisteIndice(QStringLiteral("elementi")));
}

TEST_P(DBTab, TestoPiuLungoDellaColonnaRifiutato) {
    // The length counts characters, not bytes: the five accented letters take ten bytes in UTF-8
    // and must still fit a column of 5.
    ASSERT_TRUE(CreaTabella(QStringLiteral("corta"), TListaCampiDef{{QStringLiteral("key1"), tcText, 5}}));
    EXPECT_TRUE(
        InsertValoreCampo(QStringLiteral("corta"), {QStringLiteral("key1")}, {QStringLiteral("ÀÈÌÒÙ")}));
    EXPECT_FALSE(
        InsertValoreCampo(QStringLiteral("corta"), {QStringLiteral("key1")}, {QStringLiteral("ABCDEF")}));
    // The six-letter value must be refused whole. Had it been cut to five letters, a second row
    // would show up here.
    EXPECT_EQ(Colonna(QStringLiteral("select key1 from corta")), QStringList{QStringLiteral("ÀÈÌÒÙ")});
}

TEST_P(DBTab, EsisteCampoRinominaETemporanee) {
    // Names are compared without regard to case, so key1 matches both columns of this list. A name
    // found twice counts as not found.
    const TListaCampiDef doppia{{QStringLiteral("key1"), tcText, 5}, {QStringLiteral("KEY1"), tcText, 5}};
    EXPECT_FALSE(EsisteCampo(doppia, {QStringLiteral("key1")}));
    ASSERT_TRUE(CreaTabella(QStringLiteral("prima"), TListaCampiDef{{QStringLiteral("key1"), tcText, 5},
                                                                    {QStringLiteral("valore"), tcFloat, 0}}));
    // The order of the names asked for does not matter, nor does their case: valore is found as
    // VALORE here and as Valore by GetTipoCampo below.
    EXPECT_TRUE(EsisteCampo(QStringLiteral("prima"), {QStringLiteral("VALORE"), QStringLiteral("key1")}));
    EXPECT_FALSE(EsisteCampo(QStringLiteral("prima"), {QStringLiteral("manca")}));
    EXPECT_EQ(GetTipoCampo(QStringLiteral("prima"), QStringLiteral("Valore")), tcFloat);
    EXPECT_TRUE(RinominaTabella(QStringLiteral("prima"), QStringLiteral("seconda")));
    EXPECT_FALSE(EsisteTabella(QStringLiteral("prima"), false));
    EXPECT_TRUE(EsisteTabella(QStringLiteral("seconda"), false));

    // A temporary table's name must begin with #. Without it the call is refused with a message
    // and does not fall back to an ordinary table.
    EXPECT_FALSE(CreaTabellaTemp(QStringLiteral("tmp"), {{QStringLiteral("a"), tcText, 3}}));
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Nome tabella temporanea non valido")));
    ASSERT_TRUE(CreaTabellaTemp(QStringLiteral("#tmp"), {{QStringLiteral("a"), tcText, 3}}));
    // This row gives the next creation something to clear. Without it the check for an empty table
    // would pass even if the old table had simply been kept.
    EXPECT_TRUE(InsertValoreCampo(QStringLiteral("#tmp"), {QStringLiteral("a")}, {QStringLiteral("x")}));
    // Made again: empty.
    ASSERT_TRUE(CreaTabellaTemp(QStringLiteral("#tmp"), {{QStringLiteral("a"), tcText, 3}}));
    EXPECT_TRUE(Colonna(QStringLiteral("select a from #tmp")).isEmpty());
    EXPECT_EQ(Descrivi(GetListaCampiTabella(QStringLiteral("#tmp"))), QStringLiteral("a:1:3"));
}

// A quadro of about a thousand amounts: every column at its largest value is
// stored and read back whole on both engines.
TEST_P(DBTab, TabellaLargaConOgniImportoAlMassimo) {
    // With the two keys and the three closing columns this makes 995 columns.
    constexpr int kImporti = 990;
    TListaCampiDef lista{{QStringLiteral("key1"), tcText, 16}, {QStringLiteral("key2"), tcInteger, 0}};
    for (int i = 1; i <= kImporti; ++i)
        lista.push_back({QStringLiteral("imp%1").arg(i), tcFloat, 0});
    lista.push_back({QStringLiteral("newstatus"), tcText, 1});
    lista.push_back({QStringLiteral("ultmoddate"), tcDate, 0});
    lista.push_back({QStringLiteral("username"), tcText, 20});
    ASSERT_TRUE(CreaTabella(QStringLiteral("intercalare"), lista));
    EXPECT_EQ(GetListaCampiTabella(QStringLiteral("intercalare")).size(), lista.size());
    EXPECT_EQ(GetTipoCampo(QStringLiteral("intercalare"), QStringLiteral("imp500")), tcFloat);

    QStringList nomi;
    QVariantList valori;
    // The sign alternates so that a value read from a neighbouring column is noticed. Odd names
    // are positive: imp1 is 9999999999.99999 and imp2 the same amount below zero.
    for (int i = 1; i <= kImporti; ++i) {
        nomi << QStringLiteral("imp%1").arg(i);
        valori << (i % 2 ? 9999999999.99999 : -9999999999.99999);
    }
    // The three closing columns follow the amounts, so in valori and letti they stand at kImporti,
    // kImporti + 1 and kImporti + 2. The date changed further down and the last checks rely on
    // this order.
    nomi << QStringLiteral("newstatus") << QStringLiteral("ultmoddate") << QStringLiteral("username");
    valori << QStringLiteral("V") << QStringLiteral("31/12/2025") << QStringLiteral("utente.lungo.venti.c");
    ASSERT_TRUE(SetValoreCampo(QStringLiteral("intercalare"),
                               {QStringLiteral("key1"), QStringLiteral("key2")},
                               {QStringLiteral("RSSMRA80A01H501U"), 999999}, nomi, valori, smInserisci));
    // The same row with the date left empty (a null in the row) still fits.
    valori[kImporti + 1] = QString();
    ASSERT_TRUE(SetValoreCampo(QStringLiteral("intercalare"),
                               {QStringLiteral("key1"), QStringLiteral("key2")},
                               {QStringLiteral("RSSMRA80A01H501U"), 2}, nomi, valori, smInserisci));

    // The result list gets one place for each name before the call, and values are matched to
    // names by position.
    QVariantList letti(nomi.size());
    ASSERT_TRUE(SQLGetValoreCampi(QStringLiteral("intercalare"),
                                  {QStringLiteral("key1"), QStringLiteral("key2")},
                                  {QStringLiteral("RSSMRA80A01H501U"), 999999}, nomi, letti));
    // The index starts at 0 here but at 1 where the values were built, so the signs look swapped:
    // letti[0] is imp1 and positive. Equality can be exact because the amount has fifteen
    // significant digits, which a double gives back unchanged. ASSERT stops at the first
    // difference instead of reporting hundreds.
    for (int i = 0; i < kImporti; ++i)
        ASSERT_EQ(letti[i].toDouble(), i % 2 ? -9999999999.99999 : 9999999999.99999) << i;
    EXPECT_EQ(letti[kImporti + 1].toString(), QStringLiteral("31/12/2025"));
    EXPECT_EQ(letti[kImporti + 2].toString(), QStringLiteral("utente.lungo.venti.c"));
    // This reads the second row, the one with the empty date. imp989 is odd and so positive, and
    // the precision of 15 keeps all its digits in the text, where the default of 6 would round
    // them away.
    EXPECT_EQ(Colonna(QStringLiteral("select imp989 from intercalare where key2 = 2")),
              QStringList{QString::number(9999999999.99999, 'g', 15)});
}

TEST_P(DBTab, RigaTroppoGrandeRifiutataSoloDoveIlMotoreNonLaContiene) {
    // With key1 this makes 1101 columns, fewer than the 1600 PostgreSQL allows in a table. What it
    // refuses is therefore the size of the row, not the number of columns.
    TListaCampiDef lista{{QStringLiteral("key1"), tcText, 16}};
    for (int i = 1; i <= 1100; ++i)
        lista.push_back({QStringLiteral("imp%1").arg(i), tcFloat, 0});
    // The count is taken before the call so that the text checked below is known to come from this
    // creation and not from an earlier message.
    const size_t prima = Messaggi();
    EXPECT_EQ(CreaTabella(QStringLiteral("enorme"), lista), !IsPostgres());
    EXPECT_EQ(EsisteTabella(QStringLiteral("enorme"), false), !IsPostgres());
    if (IsPostgres()) {
        ASSERT_GT(Messaggi(), prima);
        EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Record troppo grande")));
    }
}

// An amount column holds what an amount item of the filing file holds, up to
// sixteen digits of whole euros, on both engines; a table made by an earlier
// version with narrower amounts is widened when its database is opened, its
// rows kept.
TEST_P(DBTab, ImportiFinoASediciCifreSuEntrambiIMotori) {
    ASSERT_TRUE(
        CreaTabella(QStringLiteral("importi"), TListaCampiDef{{QStringLiteral("key1"), tcText, 16},
                                                              {QStringLiteral("importo"), tcFloat, 0}}));
    // 10 billion, the first amount an earlier server column refused; the
    // largest of sixteen digits a double holds exactly; a negative with cents.
    const std::vector<std::pair<QString, double>> casi = {
        {QStringLiteral("A"), 10000000000.0},
        {QStringLiteral("B"), 9000000000000000.0},
        {QStringLiteral("C"), -1234567890123.45},
    };
    for (const auto& [chiave, importo] : casi)
        ASSERT_TRUE(InsertValoreCampo(QStringLiteral("importi"),
                                      {QStringLiteral("key1"), QStringLiteral("importo")}, {chiave, importo}))
            << chiave.toStdString();
    // Reading starts only after all three rows are in, and each amount is looked up by its key. A
    // value lost or changed on the way in shows up as a plain difference between doubles.
    for (const auto& [chiave, importo] : casi)
        EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("importi"), QStringLiteral("key1"), chiave,
                                    QStringLiteral("importo"))
                      .toDouble(),
                  importo)
            << chiave.toStdString();

    // Plain SQL is used because CreaTabella would make the amount column at today's width. 15
    // digits with 5 decimals leave ten for whole euros, so 9999999999.12345 just fits and
    // 10000000000 does not.
    Esegui(QStringLiteral("create table vecchia (key1 varchar(16), importo %1 default 0)")
               .arg(IsPostgres() ? QStringLiteral("numeric(15,5)") : QStringLiteral("decimal(15,5)")));
    Esegui(QStringLiteral("insert into vecchia (key1, importo) values ('V', 9999999999.12345)"));
    // The widening takes place while a database is opened, so the test has to close it and open it
    // again. The name is taken first, while the connection is still there.
    const QString nome = GetNomeDatabase();
    ASSERT_TRUE(DisconnettiDatabase());
    ASSERT_TRUE(ConnettiDatabase(nome));
    EXPECT_EQ(GetTipoCampo(QStringLiteral("vecchia"), QStringLiteral("importo")), tcFloat);
    // Ten billion has eleven whole digits, one more than the old column held. The row goes in only
    // if the column was really widened.
    EXPECT_TRUE(InsertValoreCampo(QStringLiteral("vecchia"),
                                  {QStringLiteral("key1"), QStringLiteral("importo")},
                                  {QStringLiteral("W"), 10000000000.0}));
    EXPECT_EQ(Colonna(QStringLiteral("select key1 from vecchia order by key1")),
              (QStringList{QStringLiteral("V"), QStringLiteral("W")}));
    // The old row must keep all five decimals. Whole digits gained at the cost of decimals would
    // change this value.
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("vecchia"), QStringLiteral("key1"), QStringLiteral("V"),
                                QStringLiteral("importo"))
                  .toDouble(),
              9999999999.12345);
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("vecchia"), QStringLiteral("key1"), QStringLiteral("W"),
                                QStringLiteral("importo"))
                  .toDouble(),
              10000000000.0);
    if (IsPostgres()) {
        // The 21 digits are sixteen for whole euros and five decimals. The cast to text lets the
        // number be compared as a string, and the query is run on PostgreSQL alone because the
        // cast and the catalogue it reads belong to that engine.
        EXPECT_EQ(Colonna(QStringLiteral("select numeric_precision::text from information_schema.columns "
                                         "where table_schema = current_schema() and table_name = 'vecchia' "
                                         "and column_name = 'importo'")),
                  QStringList{QStringLiteral("21")});
    }
}

// One range on both engines: a value wider than its column holds on the
// server is refused with its reason on the file database too, and nothing
// of it is stored, whether the row is added or changed.
TEST_P(DBTab, UnValoreOltreLaColonnaRifiutatoSuEntrambiIMotori) {
    ASSERT_TRUE(
        CreaTabella(QStringLiteral("importi"), TListaCampiDef{{QStringLiteral("key1"), tcText, 16},
                                                              {QStringLiteral("importo"), tcFloat, 0},
                                                              {QStringLiteral("aliquota"), tcPercent, 0}}));
    struct Caso {
        const char* chiave;
        const char* colonna;
        double valore;
        bool accettato;
    };
    // Amounts hold sixteen whole digits and rates three, with three decimals. The amounts end in 8
    // because above 2^53 a double holds only even whole numbers: 9999999999999999 would become
    // 10000000000000000 and be refused. The largest rate is 999.999, so 1000 is the first whole
    // one over the limit.
    const Caso casi[] = {
        {"A", "importo", 9999999999999998.0, true},
        {"B", "importo", -9999999999999998.0, true},
        {"C", "importo", 10000000000000000.0, false},
        {"D", "importo", -1e17, false},
        {"E", "aliquota", 999.999, true},
        {"F", "aliquota", 1000.0, false},
        // Rounded to the column's decimals first: 999.9996 is 1000.000.
        {"G", "aliquota", 999.9996, false},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.chiave);
        // The count is taken again for each case, since the refused ones add messages and a single
        // count taken before the loop would fail the accepted cases after them.
        const size_t prima = Messaggi();
        EXPECT_EQ(InsertValoreCampo(QStringLiteral("importi"),
                                    {QStringLiteral("key1"), QString::fromLatin1(c.colonna)},
                                    {QString::fromLatin1(c.chiave), c.valore}),
                  c.accettato);
        // An accepted value must add no message and come back exactly. A refused one must leave a
        // message with its reason, so a bare false is not enough.
        if (c.accettato) {
            EXPECT_EQ(Messaggi(), prima);
            EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("importi"), QStringLiteral("key1"),
                                        QString::fromLatin1(c.chiave), QString::fromLatin1(c.colonna))
                          .toDouble(),
                      c.valore);
        } else {
            ASSERT_GT(Messaggi(), prima);
            EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("supera il massimo ammesso")))
                << UltimoTesto().toStdString();
        }
    }
    // C, D, F and G must be missing altogether. A row holding the key without the refused value
    // would be listed here too.
    EXPECT_EQ(Colonna(QStringLiteral("select key1 from importi order by key1")),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("E")}));

    // An update of a stored row: the row keeps the value it had.
    const size_t prima = Messaggi();
    // Row A holds 9999999999999998 from the loop above. 1e16 has seventeen digits, so the change
    // must be refused by the same limit as an insert, and with a message.
    EXPECT_FALSE(SetValoreCampo(QStringLiteral("importi"), {QStringLiteral("key1")}, {QStringLiteral("A")},
                                {QStringLiteral("importo")}, {1e16}, smModifica));
    EXPECT_GT(Messaggi(), prima);
    EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("importi"), QStringLiteral("key1"), QStringLiteral("A"),
                                QStringLiteral("importo"))
                  .toDouble(),
              9999999999999998.0);
}

// Another workstation makes the same table at the same moment, and commits
// while this one's create waits on it: the create that then fails leaves
// that table and its rows as they are.
TEST_P(DBTab, UnaTabellaCheUnAltraPostazioneCreaNelFrattempoNonVieneEliminata) {
    // The definition is set before the thread starts, but the table itself is not made yet: both
    // sides will try to create it.
    Definizione(60, QStringLiteral("contesa"), {QStringLiteral("key1=A16"), QStringLiteral("descr=A10")});
    const QString modello = QStringLiteral("iva_prova_contesa_modello");
    QString prefisso;
    {
        // Qt allows a connection to be used only in the thread that made it, so this one serves as
        // a model: it is set up here and closed, and the thread opens a copy of its own. The setup
        // also comes before the thread because a fatal failure here returns from the test, and
        // prefisso must be ready when the thread reads it.
        QSqlDatabase db = QSqlDatabase::addDatabase(UniDB->Connessione().driverName(), modello);
        ASSERT_NO_FATAL_FAILURE(ApriComeAltraPostazione(db, prefisso));
        db.close();
    }
    // 0 means the other side is not ready, 1 that its table and row exist but are not committed, 2
    // that it has finished, whether it succeeded or not. It is atomic because the two threads
    // share it.
    std::atomic<int> fase{0};
    // From here to the join nothing may return from the test. Destroying a thread that has not
    // been joined ends the whole program, so no ASSERT can stand in between.
    std::thread altra([&] {
        const QString nome = QStringLiteral("iva_prova_contesa");
        {
            // The inner block ends the query and the connection object before removeDatabase is
            // called with their name. Qt requires that no object still uses a connection when it
            // is removed.
            QSqlDatabase db = QSqlDatabase::cloneDatabase(modello, nome);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("begin")) &&
                    q.exec(QStringLiteral("create table %1contesa (key1 varchar(16), descr varchar(10))")
                               .arg(prefisso)) &&
                    q.exec(QStringLiteral("insert into %1contesa values ('ALTRA', 'sua')").arg(prefisso))) {
                    fase = 1;
                    // The transaction stays open for 150 ms after the signal, so that the main
                    // thread's create begins while the other table is still uncommitted and has to
                    // wait on it.
                    QThread::msleep(150);
                    q.exec(QStringLiteral("commit"));
                }
                db.close();
            }
            // This is set on every path, even when the connection or a statement fails. Otherwise
            // the main thread would wait without end for a value other than 0.
            fase = 2;
        }
        QSqlDatabase::removeDatabase(nome);
    });
    // Creation must not begin before the other side has made its table, or this station would win
    // and there would be no contest.
    while (fase.load() == 0)
        QThread::msleep(5);
    // The result is only stored here and checked after the join, once the other side has
    // committed.
    const bool creata = CreaTabella(60, {.GeneraMessaggio = false});
    altra.join();
    // The thread copies its connection from the model, so the model can go only after the thread
    // has ended.
    QSqlDatabase::removeDatabase(modello);
    EXPECT_FALSE(creata);
    // The row ALTRA is written by the other station alone. Finding it shows that the failed create
    // neither dropped the table nor made it anew while cleaning up after itself.
    EXPECT_EQ(Colonna(QStringLiteral("select key1 from contesa")), QStringList{QStringLiteral("ALTRA")});
}
