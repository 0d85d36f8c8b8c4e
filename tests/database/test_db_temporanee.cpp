// Temporary and in-memory tables, row copies with their progress and errors,
// bulk loads all or nothing, table-to-table copies by column name.

#include "FixtureTabelle.h"

#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBRecord.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"

namespace {
const TListaCampiDef kRighe{{QStringLiteral("key1"), tcText, 8},
                            {QStringLiteral("importo"), tcFloat, 0},
                            {QStringLiteral("data"), tcDate, 0},
                            {QStringLiteral("nota"), tcMemo, 0}};
} // namespace

class DBCopie : public DBTab {
protected:
    // n rows "K<i>", importo i + 0.12345, data 01/01/2025 for even rows only.
    void Righe(const QString& tabella, int n) {
        ASSERT_TRUE(CreaTabella(tabella, kRighe));
        for (int i = 1; i <= n; ++i)
            Esegui(QStringLiteral(
                       "insert into %1 (key1, importo, data, nota) values ('K%2', %2.12345, %3, 'n''%2')")
                       .arg(tabella)
                       .arg(i)
                       .arg(i % 2 ? QStringLiteral("null") : QStringLiteral("'2025-01-01'")));
    }
    TUniQuery* Apri(const QString& sql) { return UniDB->EseguiQuery(sql, false, QString(), true); }
};
INSTANTIATE_TEST_SUITE_P(Motori, DBCopie, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(DBCopie, CaricamentoInBloccoCopiaOgniRigaEsatta) {
    Righe(QStringLiteral("sorgente"), 1234);
    TUniQuery* q = Apri(QStringLiteral("select * from sorgente"));
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(CopiaTabella(q, QStringLiteral("destinazione"), batAppend));
    ChiudiQuery(q);
    const QString confronto = QStringLiteral(
        "select count(*) from sorgente s join destinazione d on d.key1 = s.key1 and "
        "d.importo = s.importo and coalesce(d.data, '1900-01-01') = coalesce(s.data, '1900-01-01') "
        "and d.nota = s.nota");
    EXPECT_EQ(Colonna(confronto), QStringList{QStringLiteral("1234")});
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("destinazione")), 1234);
    EXPECT_EQ(Descrivi(GetListaCampiTabella(QStringLiteral("destinazione"))),
              Descrivi(GetListaCampiTabella(QStringLiteral("sorgente"))));
}

TEST_P(DBCopie, CaricamentoCheFallisceNonLasciaNulla) {
    Righe(QStringLiteral("sorgente"), 700);
    Esegui(QStringLiteral("update sorgente set nota = 'troppo lunga per la colonna' where key1 = 'K650'"));
    ASSERT_TRUE(CreaTabella(QStringLiteral("stretta"), TListaCampiDef{{QStringLiteral("key1"), tcText, 8},
                                                                      {QStringLiteral("nota"), tcText, 10}}));
    TUniQuery* q = Apri(QStringLiteral("select * from sorgente"));
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(LoadFromDataSet(QStringLiteral("stretta"), q));
    EXPECT_GE(m_ui->Port().Conta(TTipoRichiesta::Eccezione), 1u);
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("stretta")), 0);
    // Inside a transaction of the caller the failure dooms it.
    {
        TTransazione t;
        ASSERT_TRUE(t.Aperta());
        ASSERT_TRUE(InsertValoreCampo(QStringLiteral("stretta"), {QStringLiteral("key1")},
                                      {QStringLiteral("prima")}));
        EXPECT_FALSE(LoadFromDataSet(QStringLiteral("stretta"), q));
        EXPECT_FALSE(t.Consolida());
    }
    ChiudiQuery(q);
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("stretta")), 0);
    EXPECT_EQ(UniDB->LivelloTransazione(), 0);
}

TEST_P(DBCopie, CopiaDataSetAvanzamentoEValoriRifiutati) {
    Righe(QStringLiteral("sorgente"), 120);
    ASSERT_TRUE(CreaTabella(QStringLiteral("dest"), kRighe));
    TUniQuery* src = Apri(QStringLiteral("select * from sorgente"));
    TUniQuery* dst = Apri(QStringLiteral("select * from dest"));
    ASSERT_TRUE(src && dst);
    QStringList avanzamento;
    EXPECT_TRUE(CopiaDataSet(src, dst, [&](const QString& d, int32_t p, int32_t m) {
        avanzamento << QStringLiteral("%1/%2/%3")
                           .arg(d.isEmpty() ? QStringLiteral("-") : QStringLiteral("d"))
                           .arg(p)
                           .arg(m);
        return 0;
    }));
    EXPECT_EQ(avanzamento, (QStringList{QStringLiteral("d/50/120"), QStringLiteral("d/100/120"),
                                        QStringLiteral("-/0/0")}));
    ChiudiQuery(dst);
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from dest where data is null")),
              QStringList{QStringLiteral("60")});

    // A destination whose date column gets texts that are no dates: the
    // values are counted and reported, and the copy answers false.
    ASSERT_TRUE(CreaTabella(QStringLiteral("date"), TListaCampiDef{{QStringLiteral("key1"), tcText, 8},
                                                                   {QStringLiteral("nota"), tcDate, 0}}));
    TUniQuery* dateQ = Apri(QStringLiteral("select * from date"));
    ASSERT_NE(dateQ, nullptr);
    const size_t prima = Messaggi();
    EXPECT_FALSE(CopiaDataSet(src, dateQ));
    ASSERT_GT(Messaggi(), prima);
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Valori non copiati: 120")))
        << UltimoTesto().toStdString();
    ChiudiQuery(dateQ);
    ChiudiQuery(src);
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("date")), 120);
}

TEST_P(DBCopie, CopiaTabellaModiETemporanee) {
    Righe(QStringLiteral("sorgente"), 3);
    TUniQuery* q = Apri(QStringLiteral("select * from sorgente"));
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(CopiaTabella(q, QStringLiteral("#t"), batUpdate));
    EXPECT_TRUE(UltimoTesto().contains(QStringLiteral("Parametro <> da (batCopy, batAppend)")));
    ASSERT_TRUE(CreaTabellaTemp(q, QStringLiteral("#t"), batAppend, false));
    ASSERT_TRUE(CopiaTabella(q, QStringLiteral("#t"), batAppend));
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("#t")), 6);
    ASSERT_TRUE(CopiaTabella(q, QStringLiteral("#t"), batCopy));
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("#t")), 3);
    ChiudiQuery(q);

    // Table to table by column name, whatever the order of the columns.
    ASSERT_TRUE(CreaTabella(QStringLiteral("rovescia"), TListaCampiDef{{QStringLiteral("nota"), tcMemo, 0},
                                                                       {QStringLiteral("key1"), tcText, 8}}));
    ASSERT_TRUE(CopiaTabella(QStringLiteral("sorgente"), QStringLiteral("rovescia")));
    EXPECT_EQ(Colonna(QStringLiteral("select key1 || '=' || nota from rovescia order by key1")),
              (QStringList{QStringLiteral("K1=n'1"), QStringLiteral("K2=n'2"), QStringLiteral("K3=n'3")}));

    // In-memory tables: filled, browsed, dropped at the close.
    TUniTable* v = CreaTabellaVirtuale(QStringLiteral("sorgente"), false);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->RecordCount(), 3);
    const QString nome = v->TableName;
    ChiudiTabellaVirtuale(v);
    EXPECT_EQ(v, nullptr);
    EXPECT_FALSE(EsisteTabella(nome, false));
    TUniTable* vuota = CreaTabellaVirtuale(kRighe);
    ASSERT_NE(vuota, nullptr);
    EXPECT_TRUE(SetValoreCampo(vuota, {QStringLiteral("key1")}, {QStringLiteral("X")},
                               {QStringLiteral("importo")}, {1.5}, smInserisciModifica));
    EXPECT_EQ(GetValoreCampo(vuota, QStringLiteral("importo")), QVariant(1.5));
    ChiudiTabellaVirtuale(vuota);
}

// A selection copied into a temporary table (the way the batch commands
// keep the returns chosen) holds each row exactly as read: keys with quotes,
// backslashes, the array form's own characters, nulls and empty texts,
// dates and their absence; the copy made again replaces it whole.
TEST_P(DBCopie, SelezioneCopiataInUnaTemporaneaTieneOgniValore) {
    ASSERT_TRUE(CreaTabella(QStringLiteral("scelte"), kRighe));
    const QStringList chiavi{QStringLiteral("O'BRIEN"), QStringLiteral("A\\B"), QStringLiteral("{C,D}"),
                             QStringLiteral("\"E\""),   QStringLiteral("NULL"), QStringLiteral(" F "),
                             QStringLiteral("ÀÈ€"),     QStringLiteral("")};
    for (qsizetype i = 0; i < chiavi.size(); ++i)
        EXPECT_EQ(EseguiIstruzione(
                      QStringLiteral("insert into scelte (key1, importo, data, nota) values (?, ?, ?, ?)"),
                      {chiavi[i], 0.5 + double(i), i % 2 ? QVariant(QDate(2025, 3, int(i) + 1)) : QVariant(),
                       i % 3 ? QVariant(chiavi[i] + QStringLiteral("'n")) : QVariant(QString())}),
                  1)
            << i;
    const QString elenco = QStringLiteral(
        "select key1 || '|' || cast(importo as text) || '|' || coalesce(cast(data as text), '-') || '|' || "
        "coalesce(nota, '<null>') from %1 order by importo");
    const QStringList attese = Colonna(elenco.arg(QStringLiteral("scelte")));
    ASSERT_EQ(attese.size(), chiavi.size());
    for (int giro = 0; giro < 2; ++giro) {
        TUniQuery* q = Apri(QStringLiteral("select * from scelte"));
        ASSERT_NE(q, nullptr);
        ASSERT_TRUE(CreaTabellaTemp(q, QStringLiteral("#selezione"), batCopy, false));
        ChiudiQuery(q);
        EXPECT_EQ(Colonna(elenco.arg(QStringLiteral("#selezione"))), attese) << giro;
        for (const QString& c : chiavi)
            EXPECT_EQ(SelezionaRighe(QStringLiteral("select count(*) from #selezione where key1 = ?"), {c})
                          .value(0)
                          .value(0)
                          .toInt(),
                      1)
                << c.toStdString();
    }
}

// A selection made into a temporary table with the caller's reads: on a
// server they come in the table's own message, each with its rows, again
// when the table is made a second time; a read that fails leaves the table
// made the ordinary way and the reads to the caller. The table is the same
// either way.
TEST_P(DBCopie, SelezioneFattaConLeLettureDelChiamante) {
    ASSERT_NO_FATAL_FAILURE(Righe(QStringLiteral("scelte"), 5));
    const bool server = UniDB->DefinizioniInUnMessaggio();
    const QList<QPair<QString, QVariantList>> letture{
        {QStringLiteral("select max(importo) from scelte where key1 <> ?"), {QStringLiteral("K5")}},
        {QStringLiteral("select key1 from scelte where key1 like ? order by key1"), {QStringLiteral("K%")}}};
    for (int giro = 0; giro < 2; ++giro) {
        SCOPED_TRACE(giro);
        std::vector<QList<QVariantList>> lette;
        EXPECT_EQ(CreaTabellaTempDaSelezione(QStringLiteral("#selezione"), QStringLiteral("scelte"),
                                             {QStringLiteral("key1"), QStringLiteral("importo")},
                                             QStringLiteral("where importo > ?"), {2.0}, letture, &lette),
                  4);
        EXPECT_EQ(Colonna(QStringLiteral("select key1 from #selezione order by key1")),
                  (QStringList{QStringLiteral("K2"), QStringLiteral("K3"), QStringLiteral("K4"),
                               QStringLiteral("K5")}));
        if (!server) {
            EXPECT_TRUE(lette.empty());
            continue;
        }
        ASSERT_EQ(lette.size(), size_t(2));
        ASSERT_EQ(lette[0].size(), 1);
        EXPECT_NEAR(lette[0].front().value(0).toDouble(), 4.12345, 1e-9);
        EXPECT_EQ(lette[1].size(), 5);
    }
    std::vector<QList<QVariantList>> lette{{}};
    EXPECT_EQ(CreaTabellaTempDaSelezione(
                  QStringLiteral("#selezione"), QStringLiteral("scelte"), {QStringLiteral("key1")},
                  QStringLiteral("where importo < ?"), {3.0},
                  {{QStringLiteral("select manca from scelte where key1 = ?"), {QStringLiteral("K1")}},
                   letture.front()},
                  &lette),
              2);
    EXPECT_TRUE(lette.empty());
    EXPECT_EQ(Colonna(QStringLiteral("select key1 from #selezione order by key1")),
              (QStringList{QStringLiteral("K1"), QStringLiteral("K2")}));
}

// Rows given column by column: one statement where the engine takes whole
// columns as parameters, nothing at all where it does not (the caller then
// inserts them row by row). Texts that would end an element of the array
// form or the array itself come back as they went.
TEST_P(DBCopie, InserimentoPerColonneRestituisceOgniValore) {
    ASSERT_TRUE(CreaTabellaTemp(QStringLiteral("#percolonne"),
                                TListaCampiDef{{QStringLiteral("n"), tcInteger, 0},
                                               {QStringLiteral("testo"), tcText, 20},
                                               {QStringLiteral("importo"), tcFloat, 0}}));
    const QStringList testi{
        QStringLiteral("a\"b"), QStringLiteral("c\\d"), QStringLiteral("{e,f}"), QStringLiteral("NULL"),
        QStringLiteral(" x' "), QStringLiteral("àè€"),  QStringLiteral(""),      QString()};
    const QVariantList importi{1.5, -2.0, 123456789.0, 0.1, 1e-5, 99999999999.25, 0.0, QVariant()};
    std::vector<QVariantList> colonne(3);
    for (qsizetype i = 0; i < testi.size(); ++i) {
        colonne[0] << ValorePerColonna(tcInteger, i + 1);
        colonne[1] << QVariant(testi.at(i));
        colonne[2] << importi.at(i);
    }
    const QStringList nomi{QStringLiteral("n"), QStringLiteral("testo"), QStringLiteral("importo")};
    const bool fatto = UniDB->InserisciPerColonne(QStringLiteral("#percolonne"), nomi,
                                                  {tcInteger, tcText, tcFloat}, colonne);
    EXPECT_EQ(fatto, QString::fromLatin1(GetParam()) == QStringLiteral("POSTGRESQL"));
    if (!fatto) {
        EXPECT_EQ(Colonna(QStringLiteral("select count(*) from #percolonne")),
                  QStringList{QStringLiteral("0")});
        return;
    }
    QStringList attesi;
    for (qsizetype i = 0; i < testi.size(); ++i)
        attesi << (testi.at(i).isNull() ? QStringLiteral("<null>") : testi.at(i));
    EXPECT_EQ(Colonna(QStringLiteral("select coalesce(testo, '<null>') from #percolonne order by n")),
              attesi);
    EXPECT_EQ(Colonna(QStringLiteral("select coalesce(cast(importo as text), '<null>') from #percolonne "
                                     "order by n")),
              (QStringList{"1.50000", "-2.00000", "123456789.00000", "0.10000", "0.00001",
                           "99999999999.25000", "0.00000", "<null>"}));
}

// Columns of different lengths, or of a kind the array form does not carry,
// insert nothing and say so.
TEST_P(DBCopie, InserimentoPerColonneRifiutaColonneDisuguali) {
    ASSERT_TRUE(
        CreaTabellaTemp(QStringLiteral("#percolonne"), TListaCampiDef{{QStringLiteral("testo"), tcText, 20},
                                                                      {QStringLiteral("altro"), tcText, 20},
                                                                      {QStringLiteral("data"), tcDate, 0}}));
    EXPECT_FALSE(UniDB->InserisciPerColonne(
        QStringLiteral("#percolonne"), {QStringLiteral("testo"), QStringLiteral("altro")}, {tcText, tcText},
        {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c")}}));
    // A date column takes real dates only, never a text to be read as one.
    EXPECT_FALSE(UniDB->InserisciPerColonne(
        QStringLiteral("#percolonne"), {QStringLiteral("testo"), QStringLiteral("data")}, {tcText, tcDate},
        {{QStringLiteral("a")}, {QStringLiteral("2025-01-01")}}));
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from #percolonne")), QStringList{QStringLiteral("0")});
    // On the server a date column goes as one array like the others.
    const bool perColonne = UniDB->InserisciPerColonne(
        QStringLiteral("#percolonne"), {QStringLiteral("testo"), QStringLiteral("data")}, {tcText, tcDate},
        {{QStringLiteral("a"), QStringLiteral("b")},
         {QDate(2025, 1, 31), QVariant(QMetaType(QMetaType::QDate))}});
    EXPECT_EQ(perColonne, UniDB->Dialetto().NomeMotore() == QStringLiteral("PostgreSQL"));
    if (perColonne) {
        EXPECT_EQ(
            Colonna(QStringLiteral("select count(*) from #percolonne where data is null and testo = 'b'")),
            QStringList{QStringLiteral("1")});
        EXPECT_EQ(Colonna(QStringLiteral(
                      "select count(*) from #percolonne where data = '2025-01-31' and testo = 'a'")),
                  QStringList{QStringLiteral("1")});
    }
}

// Many rows by the engine's own bulk load, where it has one, are the rows the
// column statement writes: texts with the characters the load escapes or
// reads as marks, nulls, whole numbers, amounts and dates come back the same,
// row by row. Only inside a transaction, and only for enough values to pay
// for the exchange more it costs; elsewhere nothing is done.
TEST_P(DBCopie, CopiaPerColonneScriveLeRigheDellInserimentoPerColonne) {
    const TListaCampiDef campi{{QStringLiteral("n"), tcInteger, 0},
                               {QStringLiteral("testo"), tcText, 20},
                               {QStringLiteral("nota"), tcMemo, 0},
                               {QStringLiteral("importo"), tcFloat, 0},
                               {QStringLiteral("data"), tcDate, 0}};
    const QStringList nomi{QStringLiteral("n"), QStringLiteral("testo"), QStringLiteral("nota"),
                           QStringLiteral("importo"), QStringLiteral("data")};
    const std::vector<TTipoCampo> tipi{tcInteger, tcText, tcMemo, tcFloat, tcDate};
    ASSERT_TRUE(CreaTabella(QStringLiteral("copiate"), campi));
    ASSERT_TRUE(CreaTabella(QStringLiteral("percolonne"), campi));
    const QStringList testi{QStringLiteral("a\tb"),   QStringLiteral("c\nd"),
                            QStringLiteral("e\r\nf"), QStringLiteral("g\\h"),
                            QStringLiteral("\\N"),    QStringLiteral("\\"),
                            QStringLiteral("\\."),    QStringLiteral("i\"j"),
                            QStringLiteral("{k,l}"),  QStringLiteral("NULL"),
                            QStringLiteral(" m' "),   QStringLiteral("àè€ß"),
                            QStringLiteral(""),       QString(),
                            QStringLiteral("x\\ty")};
    const QVariantList importi{1.5, -2.0,       123456789.0, 0.1, 1e-5, 99999999999.25,
                               0.0, QVariant(), 12345.678901};
    const qsizetype righe = 4200;
    std::vector<QVariantList> colonne(tipi.size());
    for (qsizetype i = 0; i < righe; ++i) {
        colonne[0] << ValorePerColonna(tcInteger, i + 1);
        colonne[1] << QVariant(testi.at(i % testi.size()));
        colonne[2] << QVariant(testi.at((i / testi.size()) % testi.size()) + QString::number(i));
        colonne[3] << importi.at(i % importi.size());
        colonne[4] << (i % 3 ? QVariant(QDate(2000, 1, 1).addDays(i))
                             : QVariant(QMetaType(QMetaType::QDate)));
    }
    const bool server = UniDB->Dialetto().NomeMotore() == QStringLiteral("PostgreSQL");
    // Outside a transaction, or for a few rows, never.
    EXPECT_FALSE(UniDB->CopiaPerColonne(QStringLiteral("copiate"), nomi, tipi, colonne));
    bool copiate = false;
    {
        TTransazione t;
        ASSERT_TRUE(t.Aperta());
        std::vector<QVariantList> poche(tipi.size());
        for (size_t c = 0; c < tipi.size(); ++c)
            poche[c] = colonne[c].mid(0, 10);
        EXPECT_FALSE(UniDB->CopiaPerColonne(QStringLiteral("copiate"), nomi, tipi, poche));
        copiate = UniDB->CopiaPerColonne(QStringLiteral("copiate"), nomi, tipi, colonne);
        ASSERT_TRUE(t.Consolida());
    }
    EXPECT_EQ(copiate, server);
    // A temporary table of the session by its mark, as the statements name it.
    ASSERT_TRUE(CreaTabellaTemp(QStringLiteral("#copiatemp"), campi));
    {
        TTransazione t;
        ASSERT_TRUE(t.Aperta());
        EXPECT_EQ(UniDB->CopiaPerColonne(QStringLiteral("#copiatemp"), nomi, tipi, colonne), server);
        ASSERT_TRUE(t.Consolida());
    }
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from #copiatemp")),
              QStringList{QString::number(server ? righe : 0)});
    if (!copiate) {
        EXPECT_EQ(GetNumeroRecord(QStringLiteral("copiate")), 0);
        return;
    }
    ASSERT_TRUE(UniDB->InserisciPerColonne(QStringLiteral("percolonne"), nomi, tipi, colonne));
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("copiate")), righe);
    // Texts compared as they are stored, not as the case-blind columns compare them.
    const QString righeDi =
        QStringLiteral("select n, cast(testo as text), cast(nota as text), importo, data from ");
    for (const auto& [a, b] : {std::pair{QStringLiteral("copiate"), QStringLiteral("percolonne")},
                               std::pair{QStringLiteral("percolonne"), QStringLiteral("copiate")}})
        EXPECT_EQ(Colonna(QStringLiteral("select count(*) from (") + righeDi + a +
                          QStringLiteral(" except all ") + righeDi + b + QStringLiteral(") x")),
                  QStringList{QStringLiteral("0")})
            << a.toStdString();
    QStringList attesi;
    for (const QString& t : testi)
        attesi << (t.isNull() ? QStringLiteral("<null>") : t);
    EXPECT_EQ(
        Colonna(QStringLiteral("select coalesce(cast(testo as text), '<null>') from copiate where n <= %1 "
                               "order by n")
                    .arg(testi.size())),
        attesi);
    EXPECT_EQ(Colonna(QStringLiteral(
                  "select coalesce(cast(importo as text), '<null>') || ' ' || "
                  "coalesce(cast(data as text), '<null>') from copiate where n in (1, 5, 7, 8, 9) "
                  "order by n")),
              (QStringList{"1.50000 <null>", "0.00001 2000-01-05", "0.00000 <null>", "<null> 2000-01-08",
                           "12345.67890 2000-01-09"}));
}

// Rows enough for the engine's bulk load, one of them refused by its column:
// nothing of them stays, nor what the caller's transaction wrote before, and
// the session goes on; a text with the character of code 0 is refused before
// anything is sent.
TEST_P(DBCopie, MolteRigheRifiutateNonLascianoNulla) {
    const TListaCampiDef campi{{QStringLiteral("key1"), tcText, 8}, {QStringLiteral("n"), tcInteger, 0}};
    ASSERT_TRUE(CreaTabella(QStringLiteral("strette"), campi));
    QList<QVariantList> righe;
    for (int i = 0; i < 12000; ++i)
        righe << QVariantList{QStringLiteral("K%1").arg(i), i};
    righe[11000][0] = QStringLiteral("troppo lunga per la colonna");
    {
        TTransazione t;
        ASSERT_TRUE(t.Aperta());
        ASSERT_TRUE(InsertValoreCampo(QStringLiteral("strette"), {QStringLiteral("key1")},
                                      {QStringLiteral("prima")}));
        EXPECT_THROW(InserisciRighe(QStringLiteral("strette"), campi, righe), EErroreDB);
        EXPECT_FALSE(t.Consolida());
    }
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("strette")), 0);
    EXPECT_EQ(UniDB->LivelloTransazione(), 0);
    EXPECT_THROW(InserisciRighe(QStringLiteral("strette"), campi, righe), EErroreDB);
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("strette")), 0);

    righe[11000][0] = QStringLiteral("K11000");
    // On the server the bulk load leaves such a text to the statements' way,
    // which refuses it with its message.
    if (UniDB->Dialetto().NomeMotore() == QStringLiteral("PostgreSQL")) {
        righe[5][0] = QStringLiteral("K") + QChar(u'\0');
        try {
            InserisciRighe(QStringLiteral("strette"), campi, righe);
            ADD_FAILURE() << "accettato il carattere di codice 0";
        } catch (const EErroreDB& e) {
            EXPECT_EQ(e.Messaggio(), MESSAGGIO_CARATTERE_NULLO);
        }
        EXPECT_EQ(GetNumeroRecord(QStringLiteral("strette")), 0);
        righe[5][0] = QStringLiteral("K5");
    }
    InserisciRighe(QStringLiteral("strette"), campi, righe);
    EXPECT_EQ(GetNumeroRecord(QStringLiteral("strette")), 12000);
    EXPECT_EQ(Colonna(QStringLiteral("select count(distinct key1) from strette where cast(n as integer) = "
                                     "cast(substr(key1, 2) as integer)")),
              QStringList{QStringLiteral("12000")});
    EXPECT_EQ(UniDB->LivelloTransazione(), 0);
}
