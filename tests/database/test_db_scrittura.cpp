// The write path on both engines: the columns and prepared statements a
// session keeps are forgotten when the schema changes, whoever changed it;
// a statement in use is never shared; field writes inside a transaction;
// key indexes on tables made from column lists; wide bulk loads; rounding.
#include "FixtureDatabase.h"

#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"

#include <QCollator>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <algorithm>

namespace {

class DBScrittura : public DB {
protected:
    // A table of the program's own making, with key1 and two columns.
    void CreaConti() {
        ASSERT_TRUE(::CreaTabella(QStringLiteral("conti"), {{QStringLiteral("key1"), tcText, 16},
                                                            {QStringLiteral("descr"), tcText, 40},
                                                            {QStringLiteral("importo"), tcFloat, 0}}));
        ASSERT_TRUE(InsertValoreCampo(QStringLiteral("conti"),
                                      {QStringLiteral("key1"), QStringLiteral("descr")},
                                      {QStringLiteral("K1"), QStringLiteral("primo")}));
    }
    // A statement run on the other session's connection behind its back, as
    // another program on the same database would run it.
    void EseguiAltroProgramma(const QString& sql) { EseguiSuConnessione(AltraSessione().Connessione(), sql); }
};
INSTANTIATE_TEST_SUITE_P(Motori, DBScrittura, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace

TEST_P(DBScrittura, UnaColonnaAggiuntaDaUnAltraSessioneEVistaDallaScritturaSeguente) {
    CreaConti();
    // The session reads and keeps the columns of the table...
    ASSERT_TRUE(SetValoreCampo(QStringLiteral("conti"), {QStringLiteral("key1")}, {QStringLiteral("K1")},
                               {QStringLiteral("importo")}, {QStringLiteral("1,5")}, smInserisciModifica,
                               true));
    // ...another session of the program restructures it...
    EseguiAltra(QStringLiteral("alter table conti add column aliquota ") +
                UniDB->Dialetto().TipoColonna(tcFloat, 0));
    // ...and the next write knows the new column and its kind.
    EXPECT_TRUE(SetValoreCampo(QStringLiteral("conti"), {QStringLiteral("key1")}, {QStringLiteral("K1")},
                               {QStringLiteral("aliquota")}, {QStringLiteral("22,5")}, smInserisciModifica,
                               true));
    EXPECT_EQ(Colonna("select aliquota from conti"), QStringList{"22.5"});
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), 0u);
}

TEST_P(DBScrittura, UnaTabellaRifattaConAltriTipiConverteSecondoINuovi) {
    // The same column name, first text then a number: the kind kept for it
    // must not outlive the table, whichever session replaced it.
    ASSERT_TRUE(::CreaTabella(QStringLiteral("voci"), {{QStringLiteral("key1"), tcText, 16},
                                                       {QStringLiteral("valore"), tcText, 20}}));
    ASSERT_TRUE(InsertValoreCampo(QStringLiteral("voci"), {QStringLiteral("key1"), QStringLiteral("valore")},
                                  {QStringLiteral("A"), QStringLiteral("12,5")}));
    EXPECT_EQ(Colonna("select valore from voci"), QStringList{"12,5"});
    EseguiAltra(QStringLiteral("drop table voci"));
    EseguiAltra(QStringLiteral("create table voci (key1 ") + UniDB->Dialetto().TipoColonna(tcText, 16) +
                QStringLiteral(", valore ") + UniDB->Dialetto().TipoColonna(tcFloat, 0) +
                QStringLiteral(")"));
    ASSERT_TRUE(InsertValoreCampo(QStringLiteral("voci"), {QStringLiteral("key1"), QStringLiteral("valore")},
                                  {QStringLiteral("A"), QStringLiteral("12,5")}));
    EXPECT_EQ(Colonna("select valore from voci"), QStringList{"12.5"});
}

TEST_P(DBScrittura, UnAltroProgrammaCambiaLaTabellaSottoUnaLetturaPreparata) {
    CreaConti();
    const QStringList campi{QStringLiteral("descr"), QStringLiteral("importo")};
    QVariantList valori{QVariant(), QVariant()};
    ASSERT_TRUE(GetValoreCampi(QStringLiteral("conti"), QStringLiteral("key1"), QStringLiteral("K1"), campi,
                               valori, true));
    // Nothing in this program hears of it: the prepared "select *" now
    // returns another set of columns.
    EseguiAltroProgramma(QStringLiteral("alter table conti add column nota ") +
                         UniDB->Dialetto().TipoColonna(tcText, 10));
    valori = {QVariant(), QVariant()};
    EXPECT_TRUE(GetValoreCampi(QStringLiteral("conti"), QStringLiteral("key1"), QStringLiteral("K1"), campi,
                               valori, true));
    EXPECT_EQ(valori.value(0).toString(), QStringLiteral("primo"));
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), 0u);
    // And the column it added is written as soon as it is named.
    EXPECT_TRUE(UpdateValoreCampo(QStringLiteral("conti"), QStringLiteral("key1"), QStringLiteral("K1"),
                                  {QStringLiteral("nota")}, {QStringLiteral("ok")}));
    EXPECT_EQ(Colonna("select nota from conti"), QStringList{"ok"});
}

TEST_P(DBScrittura, UnaIstruzioneInUsoNonVieneCondivisa) {
    CreaConti();
    ASSERT_TRUE(InsertValoreCampo(QStringLiteral("conti"), {QStringLiteral("key1"), QStringLiteral("descr")},
                                  {QStringLiteral("K2"), QStringLiteral("secondo")}));
    const QString sql = QStringLiteral("select descr from conti where key1 = ?");
    QStringList letti;
    UniDB->EseguiPreparata(sql, {QStringLiteral("K1")}, [&](QSqlQuery& esterna) {
        // The same text again while the outer result is still being read.
        UniDB->EseguiPreparata(sql, {QStringLiteral("K2")}, [&](QSqlQuery& interna) {
            ASSERT_TRUE(interna.next());
            letti << interna.value(0).toString();
        });
        ASSERT_TRUE(esterna.next());
        letti << esterna.value(0).toString();
    });
    EXPECT_EQ(letti, (QStringList{"secondo", "primo"}));
    // Many different texts: the cache stays bounded and every one still runs.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("conti"), QStringLiteral("key1"), QStringLiteral("K1"),
                                    i % 2 ? QStringLiteral("descr") : QStringLiteral("descr as d%1").arg(i),
                                    TOpzioniLettura{})
                      .toString(),
                  QStringLiteral("primo"));
}

TEST_P(DBScrittura, UnaScritturaFallitaInTransazione) {
    CreaConti();
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(UpdateValoreCampo(QStringLiteral("conti"), QStringLiteral("key1"), QStringLiteral("K1"),
                                  {QStringLiteral("descr")}, {QStringLiteral("cambiato")}));
    EXPECT_FALSE(InsertValoreCampo(QStringLiteral("conti"), {QStringLiteral("manca")}, {1}));
    if (IsPostgres()) {
        // The server has ended the transaction's work: it cannot be committed
        // as if the write had not failed, and nothing of it is kept.
        EXPECT_FALSE(ConsolidaTransazione());
        EXPECT_TRUE(FineTransazione());
        EXPECT_EQ(Colonna("select descr from conti"), QStringList{"primo"});
    } else {
        EXPECT_TRUE(ConsolidaTransazione());
        EXPECT_TRUE(FineTransazione());
        EXPECT_EQ(Colonna("select descr from conti"), QStringList{"cambiato"});
    }
}

TEST_P(DBScrittura, LeTabelleDaElencoDiColonneHannoLIndiceSulleChiavi) {
    struct Caso {
        QString Tabella;
        TListaCampiDef Colonne;
        bool Indice;
    };
    const std::vector<Caso> casi{
        {QStringLiteral("con_chiave"),
         {{QStringLiteral("key1"), tcText, 16}, {QStringLiteral("x"), tcFloat, 0}},
         true},
        {QStringLiteral("con_due_chiavi"),
         {{QStringLiteral("key1"), tcText, 16}, {QStringLiteral("key2"), tcInteger, 0}},
         true},
        {QStringLiteral("senza_chiave"), {{QStringLiteral("codice"), tcText, 16}}, false},
    };
    for (const Caso& c : casi) {
        ASSERT_TRUE(::CreaTabella(c.Tabella, c.Colonne)) << c.Tabella.toStdString();
        EXPECT_EQ(EsisteIndice(c.Tabella), c.Indice) << c.Tabella.toStdString();
    }
    // Not unique: rows of one key stay possible, as callers may write them.
    for (int i = 1; i <= 2; ++i)
        EXPECT_TRUE(InsertValoreCampo(QStringLiteral("con_due_chiavi"),
                                      {QStringLiteral("key1"), QStringLiteral("key2")},
                                      {QStringLiteral("A"), 1}));
    // A temporary table gets its own, and keyed writes work on it.
    ASSERT_TRUE(CreaTabellaTemp(QStringLiteral("#lavoro"), casi[0].Colonne));
    EXPECT_TRUE(SetValoreCampo(QStringLiteral("#lavoro"), {QStringLiteral("key1")}, {QStringLiteral("T")},
                               {QStringLiteral("x")}, {2.5}, smInserisciModifica, true));
    EXPECT_TRUE(SetValoreCampo(QStringLiteral("#lavoro"), {QStringLiteral("key1")}, {QStringLiteral("T")},
                               {QStringLiteral("x")}, {3.5}, smInserisciModifica, true));
    EXPECT_EQ(Colonna("select x from #lavoro"), QStringList{"3.5"});
    // A definition's own index replaces the one of the list.
    EXPECT_TRUE(CreaIndice(QStringLiteral("con_chiave")));
    EXPECT_TRUE(EsisteIndice(QStringLiteral("con_chiave")));
}

TEST_P(DBScrittura, CaricamentoDiUnaTabellaLargaInPiuIstruzioni) {
    // 301 columns: three rows a statement, and a shorter last one.
    TListaCampiDef colonne{{QStringLiteral("key1"), tcText, 16}};
    for (int c = 1; c <= 300; ++c)
        colonne.push_back({QStringLiteral("c%1").arg(c), c % 50 == 0 ? tcDate : tcFloat, 0});
    ASSERT_TRUE(::CreaTabella(QStringLiteral("larga"), colonne));
    ASSERT_TRUE(::CreaTabella(QStringLiteral("copia_larga"), colonne));
    {
        TTransazione t;
        for (int r = 1; r <= 50; ++r) {
            QStringList nomi{QStringLiteral("key1")};
            QVariantList valori{QStringLiteral("R%1").arg(r, 3, 10, QLatin1Char('0'))};
            for (int c = 1; c <= 300; ++c) {
                nomi << QStringLiteral("c%1").arg(c);
                valori << (c % 50 == 0 ? QVariant(QDate(2025, 1 + c / 50, r % 28 + 1))
                                       : QVariant(r * 1000 + c + 0.12345));
            }
            ASSERT_TRUE(InsertValoreCampo(QStringLiteral("larga"), nomi, valori));
        }
        ASSERT_TRUE(t.Consolida());
    }
    TUniQuery* sorgente = EseguiQuery(QStringLiteral("select * from larga"), false, QString(), true);
    ASSERT_NE(sorgente, nullptr);
    EXPECT_TRUE(LoadFromDataSet(QStringLiteral("copia_larga"), sorgente));
    ChiudiQuery(sorgente);
    EXPECT_EQ(Colonna("select count(*) from copia_larga"), QStringList{"50"});
    EXPECT_EQ(Colonna("select count(*) from larga a join copia_larga b on a.key1 = b.key1 "
                      "where a.c1 = b.c1 and a.c299 = b.c299 and a.c300 = b.c300 and a.c150 = b.c150"),
              QStringList{"50"});
    EXPECT_EQ(Colonna("select c299 from copia_larga where key1 = \"R050\""), QStringList{"50299.12345"});
}

TEST(ArrotondaDecimali, ComeIlTestoDecimaleDelValore) {
    struct Caso {
        double Valore;
        int Decimali;
        double Atteso;
    };
    const std::vector<Caso> casi{
        {2.675, 2, 2.68},
        {1.005, 2, 1.01},
        {-1.005, 2, -1.01},
        {0.1 + 0.2, 5, 0.3},
        {0.285, 2, 0.29},
        {1234.5, 0, 1235},
        {12.34, 5, 12.34},
        {-0.00001, 5, -0.00001},
        {9999999999.99999, 5, 9999999999.99999},
        {0.123456, 5, 0.12346},
        {1e-7, 5, 0},
        {99.999995, 5, 100.0},
        {3.0, 5, 3.0},
        {-7.25, 1, -7.3},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(ArrotondaDecimali(c.Valore, c.Decimali), c.Atteso) << c.Valore << " a " << c.Decimali;
    // Values already within the decimals come back as the very same double.
    QRandomGenerator caso(2025);
    for (int i = 0; i < 20000; ++i) {
        const double v = double(qint64(caso.bounded(2000000000)) - 1000000000) / 100000.0;
        EXPECT_EQ(ArrotondaDecimali(v, 5), v);
    }
}

// SQLite compares text columns through a collation of the program's own.
// Keys made of letters, digits, blanks and "_", "-", "." take a quick road:
// the order must be the collator's all the same, or an index would lose rows.
TEST(CollazioneIvaCi, LaViaVeloceOrdinaComeIlCollatore) {
    TUiScriptata ui(true);
    QTemporaryDir cartella;
    TDBParams p;
    ASSERT_NO_FATAL_FAILURE(ApriDatabaseDiProva(false, cartella, QStringLiteral("collazione"), p));
    ASSERT_TRUE(::CreaTabella(QStringLiteral("testi"), {{QStringLiteral("key1"), tcText, 20}}));
    QRandomGenerator caso(7);
    const QString veloce = QStringLiteral("0129aAbBmMzZ_ -.");
    const QString altri = QStringLiteral("àÈé,:'ß");
    QStringList testi;
    for (int i = 0; i < 1500; ++i) {
        QString t;
        const int n = 1 + int(caso.bounded(6));
        for (int k = 0; k < n; ++k)
            t += (i % 5 == 0 && k == n / 2) ? altri[int(caso.bounded(altri.size()))]
                                            : veloce[int(caso.bounded(veloce.size()))];
        testi << t;
    }
    {
        TTransazione t;
        for (const QString& s : testi)
            ASSERT_TRUE(InsertValoreCampo(QStringLiteral("testi"), {QStringLiteral("key1")}, {s}));
        ASSERT_TRUE(t.Consolida());
    }
    QCollator collator(QLocale(QLocale::Italian, QLocale::Italy));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto precede = [&](const QString& a, const QString& b) {
        const QString fa = a.toCaseFolded();
        const QString fb = b.toCaseFolded();
        if (fa == fb) return false;
        const int r = collator.compare(fa, fb);
        return r != 0 ? r < 0 : fa < fb;
    };
    QStringList attesi = testi;
    std::stable_sort(attesi.begin(), attesi.end(), precede);
    QStringList letti;
    TUniQuery* q =
        EseguiQuery(QStringLiteral("select key1 from testi order by key1"), false, QString(), true);
    ASSERT_NE(q, nullptr);
    for (q->First(); !q->Eof(); q->Next())
        letti << q->Fields(0)->AsString();
    ChiudiQuery(q);
    // Texts equal but for case may come in either order.
    auto piegati = [](QStringList l) {
        for (QString& s : l)
            s = s.toCaseFolded();
        return l;
    };
    EXPECT_EQ(piegati(letti), piegati(attesi));
    // The index finds every text by any case.
    for (int i = 0; i < testi.size(); i += 97)
        EXPECT_EQ(SQLGetValoreCampo(QStringLiteral("testi"), QStringLiteral("key1"), testi[i].toUpper(),
                                    QStringLiteral("key1"), TOpzioniLettura{})
                      .toString()
                      .toCaseFolded(),
                  testi[i].toCaseFolded());
    ChiudiConnessioneSQLServer(UniDB);
}

TEST_P(DBScrittura, UnCaricamentoGrandeInTabellaVuotaRifaGliIndiciDopoLeRighe) {
    const TListaCampiDef colonne{{QStringLiteral("key1"), tcText, 16},
                                 {QStringLiteral("importo"), tcFloat, 0}};
    ASSERT_TRUE(::CreaTabella(QStringLiteral("origine"), colonne));
    ASSERT_TRUE(
        UniDB->EseguiSQL(QStringLiteral("insert into origine (key1, importo) "
                                        "with recursive n(i) as (select 1 union all select i + 1 from n "
                                        "where i < 1500) select 'K' || i, i from n"),
                         QStringLiteral("test"), true));
    TUniQuery* sorgente = EseguiQuery(QStringLiteral("select * from origine"), false, QString(), true);
    ASSERT_NE(sorgente, nullptr);
    // The key index of a list table is there again after the load...
    ASSERT_TRUE(::CreaTabella(QStringLiteral("arrivo"), colonne));
    EXPECT_TRUE(LoadFromDataSet(QStringLiteral("arrivo"), sorgente));
    EXPECT_TRUE(EsisteIndice(QStringLiteral("arrivo")));
    EXPECT_EQ(Colonna("select count(*) from arrivo"), QStringList{"1500"});
    // ...and a unique one still refuses a repeated key: the load fails whole
    // and leaves the table and its index as they were.
    ASSERT_TRUE(::CreaTabella(QStringLiteral("unico"), {{QStringLiteral("codice"), tcText, 16},
                                                        {QStringLiteral("key1"), tcText, 16}}));
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("create unique index unico_idx on unico (key1)"),
                                 QStringLiteral("test"), true));
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("update origine set key1 = 'K1' where key1 = 'K1499'"),
                                 QStringLiteral("test"), true));
    ChiudiQuery(sorgente);
    sorgente = EseguiQuery(QStringLiteral("select * from origine"), false, QString(), true);
    EXPECT_FALSE(LoadFromDataSet(QStringLiteral("unico"), sorgente));
    ChiudiQuery(sorgente);
    EXPECT_EQ(Colonna("select count(*) from unico"), QStringList{"0"});
    EXPECT_TRUE(EsisteIndice(QStringLiteral("unico")));
    EXPECT_TRUE(InsertValoreCampo(QStringLiteral("unico"), {QStringLiteral("key1")}, {QStringLiteral("A")}));
    EXPECT_FALSE(InsertValoreCampo(QStringLiteral("unico"), {QStringLiteral("key1")}, {QStringLiteral("a")}));
}

// The rows of a select read through the statement the engine keeps prepared
// (or the driver's, where the dialect has none): the same values the driver
// gives, the reading stops when asked, the same text read again from inside
// its own reading, the session's own uncommitted writes seen, another
// program's new column not in the way, a failure reported as EErroreDB.
TEST_P(DBScrittura, UnaLetturaPreparataDaLeRigheComeIlDriver) {
    CreaConti();
    ASSERT_TRUE(InsertValoreCampo(
        QStringLiteral("conti"), {QStringLiteral("key1"), QStringLiteral("descr"), QStringLiteral("importo")},
        {QStringLiteral("K2"), QStringLiteral("secondo"), 2.5}));
    const QString sql =
        QStringLiteral("select key1, descr, importo from conti where key1 >= ? order by key1");
    auto leggi = [&](const QVariantList& valori, int massimo = 100) {
        QList<QVariantList> righe;
        UniDB->LeggiRighePreparate(sql, valori, [&](const QVariantList& r) {
            righe << r;
            return righe.size() < massimo;
        });
        return righe;
    };
    const auto righe = leggi({QStringLiteral("K")});
    ASSERT_EQ(righe.size(), 2);
    EXPECT_EQ(righe[0][0].toString(), "K1");
    EXPECT_EQ(righe[0][1].toString(), "primo");
    EXPECT_EQ(righe[1][1].toString(), "secondo");
    EXPECT_DOUBLE_EQ(righe[1][2].toDouble(), 2.5);
    const auto driver = SelezionaRighe(sql, {QStringLiteral("K")});
    ASSERT_EQ(driver.size(), 2);
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(righe[i][c].toString(), driver[i][c].toString()) << i << "," << c;
    EXPECT_EQ(leggi({QStringLiteral("K")}, 1).size(), 1);
    EXPECT_EQ(leggi({QStringLiteral("K3")}).size(), 0);

    // The same text from inside its own reading.
    QStringList annidate;
    UniDB->LeggiRighePreparate(sql, {QStringLiteral("K2")}, [&](const QVariantList& esterna) {
        for (const auto& r : leggi({QStringLiteral("K1")}))
            annidate << r[0].toString();
        annidate << esterna[0].toString();
        return true;
    });
    EXPECT_EQ(annidate, (QStringList{"K1", "K2", "K2"}));

    // The session's own write in an open transaction is read back.
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(UpdateValoreCampo(QStringLiteral("conti"), QStringLiteral("key1"), QStringLiteral("K1"),
                                  {QStringLiteral("descr")}, {QStringLiteral("cambiato")}));
    EXPECT_EQ(leggi({QStringLiteral("K1")}, 1).value(0).value(1).toString(), "cambiato");
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(leggi({QStringLiteral("K1")}, 1).value(0).value(1).toString(), "primo");

    // Another program adds a column: the named columns read as before.
    EseguiAltroProgramma(QStringLiteral("alter table conti add column nota ") +
                         UniDB->Dialetto().TipoColonna(tcText, 10));
    const auto dopo = leggi({QStringLiteral("K")});
    ASSERT_EQ(dopo.size(), 2);
    EXPECT_EQ(dopo[1].size(), 3);
    EXPECT_EQ(dopo[1][1].toString(), "secondo");

    EXPECT_THROW(UniDB->LeggiRighePreparate(QStringLiteral("select x from manca where key1 = ?"),
                                            {QStringLiteral("K1")}, [](const QVariantList&) { return true; }),
                 EErroreDB);
}

// A code compared whole and ignoring the case of ASCII letters, on either
// engine: the code bound in lower case finds the rows stored in any case,
// and none whose code only begins like it or differs beyond case.
TEST_P(DBScrittura, IlCodiceUgualeIgnoraMaiuscoleSoloDellIntero) {
    CreaConti();
    for (const char* codice : {"RSSMRA80A01H501U", "rssmra80a01h501u", "RSSMRA80A01H501", "RSSMRA80A01H501V"})
        ASSERT_TRUE(InsertValoreCampo(QStringLiteral("conti"), {QStringLiteral("key1")},
                                      {QString::fromLatin1(codice)}));
    const QString sql =
        QStringLiteral("select key1 from conti where ") + CondizioneCodiceUguale(QStringLiteral("key1"));
    QStringList trovati;
    for (const QVariantList& r : SelezionaRighe(sql, {QStringLiteral("rssmra80a01h501u")}))
        trovati << r.value(0).toString();
    trovati.sort();
    EXPECT_EQ(trovati, (QStringList{QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("rssmra80a01h501u")}));
}
