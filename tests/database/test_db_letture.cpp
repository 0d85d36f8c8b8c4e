// Reads: several selects together, reading ahead on a second connection,
// selects kept prepared and read through the client library.
#include "FixtureSessione.h"

// Several selects read together: each one's rows in the order given, its
// values bound as values, outside a transaction and inside one; a failing
// one answers none and leaves the session as it was.
TEST_P(DB, LettureInsiemeDannoLeRigheDiCiascuna) {
    CreaPersone({"Rossi", "O'Brien", "Verdi"});
    const QList<QPair<QString, QVariantList>> letture{
        {QStringLiteral("select cognome from persone where cognome = ?"), {QStringLiteral("O'Brien")}},
        {QStringLiteral("select count(*) from persone"), {}},
        {QStringLiteral("select cognome from persone where cognome = ?"),
         {QStringLiteral("x'; drop table persone; --")}},
        {QStringLiteral("select cognome from persone where cognome in (?, ?) order by cognome"),
         {QStringLiteral("Verdi"), QStringLiteral("Rossi")}}};
    const auto controlla = [&] {
        const auto r = UniDB->SelezionaInsieme(letture);
        ASSERT_EQ(r.size(), size_t(4));
        ASSERT_EQ(r[0].size(), 1);
        EXPECT_EQ(r[0][0][0].toString(), QStringLiteral("O'Brien"));
        EXPECT_EQ(r[1].value(0).value(0).toInt(), 3);
        EXPECT_TRUE(r[2].isEmpty());
        ASSERT_EQ(r[3].size(), 2);
        EXPECT_EQ(r[3][0][0].toString(), QStringLiteral("Rossi"));
        EXPECT_EQ(r[3][1][0].toString(), QStringLiteral("Verdi"));
    };
    controlla();
    ASSERT_TRUE(InizioTransazione());
    controlla();
    EXPECT_TRUE(FineTransazione());

    EXPECT_THROW(UniDB->SelezionaInsieme({{QStringLiteral("select count(*) from persone"), {}},
                                          {QStringLiteral("select a from nessuna"), {}}}),
                 EErroreDB);
    EXPECT_EQ(SelezionaRighe(QStringLiteral("select count(*) from persone")).value(0).value(0).toInt(), 3);
    EXPECT_FALSE(UniDB->InTransazione());
}

// The columns of several tables read together answer what each read alone
// answers (a missing table left out, a name given twice answered once, a
// temporary table among them), inside a transaction as outside; the rows of
// several selects are described as a dataset opened on each describes them,
// and a select that fails answers none.
TEST_P(DB, ColonneEDescrizioniLetteInsiemeComeUnaAUna) {
    CreaPersone({"Rossi"});
    ASSERT_NO_FATAL_FAILURE(CreaTabella(QStringLiteral("importi"), {{QStringLiteral("key1"), tcText, 16},
                                                                    {QStringLiteral("key2"), tcInteger, 0},
                                                                    {QStringLiteral("totale"), tcFloat, 0},
                                                                    {QStringLiteral("nota"), tcMemo, 0}}));
    ASSERT_TRUE(
        CreaTabellaTemp(QStringLiteral("#scelte"), TListaCampiDef{{QStringLiteral("key1"), tcText, 20},
                                                                  {QStringLiteral("dal"), tcDate, 0}}));
    const auto descrivi = [](const std::shared_ptr<const TInfoTabella>& info) {
        QStringList r;
        if (!info) return r;
        for (const TCampoDef& c : info->Colonne)
            r << QStringLiteral("%1:%2:%3").arg(c.Nome.toLower()).arg(int(c.Tipo)).arg(c.Size);
        return r;
    };
    const QStringList tabelle{QStringLiteral("persone"), QStringLiteral("importi"), QStringLiteral("#scelte"),
                              QStringLiteral("nessuna"), QStringLiteral("persone")};
    for (const bool transazione : {false, true}) {
        SCOPED_TRACE(transazione ? "in una transazione" : "fuori");
        if (transazione) {
            ASSERT_TRUE(InizioTransazione());
        }
        const auto insieme = UniDB->InfoTabelle(tabelle);
        EXPECT_EQ(insieme.size(), 3);
        EXPECT_FALSE(insieme.contains(QStringLiteral("nessuna")));
        for (const QString& t :
             {QStringLiteral("persone"), QStringLiteral("importi"), QStringLiteral("#scelte")}) {
            ASSERT_TRUE(insieme.contains(t)) << t.toStdString();
            const QStringList attese = descrivi(UniDB->InfoTabella(t, true));
            EXPECT_FALSE(attese.isEmpty()) << t.toStdString();
            EXPECT_EQ(descrivi(insieme.value(t)), attese) << t.toStdString();
        }
        QStringList selezioni;
        for (const QString& t :
             {QStringLiteral("persone"), QStringLiteral("importi"), QStringLiteral("#scelte")})
            selezioni << QStringLiteral("select * from %1 where 1 = 0").arg(t);
        const auto descrizioni = UniDB->DescriviSelezioni(selezioni);
        ASSERT_EQ(descrizioni.size(), size_t(3));
        for (qsizetype k = 0; k < selezioni.size(); ++k) {
            TUniQuery* q = UniDB->EseguiQuery(selezioni[k], false, QString(), true);
            ASSERT_NE(q, nullptr);
            std::vector<std::pair<QString, QMetaType::Type>> attesa;
            for (int i = 0; i < q->FieldCount(); ++i)
                attesa.emplace_back(q->Fields(i)->FieldName(), q->Fields(i)->DataType());
            ChiudiQuery(q);
            EXPECT_EQ(descrizioni[size_t(k)], attesa) << selezioni[k].toStdString();
        }
        if (transazione) {
            EXPECT_TRUE(FineTransazione());
        }
    }
    EXPECT_THROW(UniDB->DescriviSelezioni({QStringLiteral("select * from persone where 1 = 0"),
                                           QStringLiteral("select * from nessuna where 1 = 0")}),
                 EErroreDB);
    EXPECT_EQ(SelezionaRighe(QStringLiteral("select count(*) from persone")).value(0).value(0).toInt(), 1);
}

// ---------------------------------------------------------------------------
// Reading ahead on a second connection (long read-only runs)

namespace {
std::vector<QVariantList> LettiDallaSessione(const QString& sql, const QVariantList& valori) {
    std::vector<QVariantList> righe;
    UniDB->LeggiRighePreparate(sql, valori, [&](const QVariantList& r) {
        righe.push_back(r);
        return true;
    });
    return righe;
}
const QString SELEZIONE_PERSONE =
    QStringLiteral("select key1, cognome, importo, data from persone where cognome in (?, ?) order by key1");
} // namespace

// Only where a server works while the program does; never without a data
// database.
TEST_P(DB, LetturaAnticipataSoloDoveIlServerLavoraInParallelo) {
    CreaPersone({"A"});
    EXPECT_EQ(UniDB->CreaLetturaAnticipata() != nullptr, UniDB->Dialetto().LetturaAnticipataUtile());
    EXPECT_EQ(UniDB->Dialetto().LetturaAnticipataUtile(), GetParam() == std::string("POSTGRESQL"));
    ASSERT_TRUE(DisconnettiDatabase());
    EXPECT_EQ(UniDB->CreaLetturaAnticipata(), nullptr);
}

TEST_P(DBSoloPostgres, LetturaAnticipataDaLeRigheCheLaSessioneLeggerebbe) {
    CreaPersone({"Rossi", "Bianchi", "Verdi"});
    ASSERT_TRUE(EseguiSQL(
        "update persone set data = \"2024-03-31\", importo = 12.5 where cognome = \"Verdi\"", {}, "", true));
    auto anticipata = UniDB->CreaLetturaAnticipata();
    ASSERT_NE(anticipata, nullptr);
    const QVariantList valori{QStringLiteral("rossi"), QStringLiteral("VERDI")};
    const std::vector<QVariantList> attese = LettiDallaSessione(SELEZIONE_PERSONE, valori);
    ASSERT_EQ(attese.size(), 2u);
    anticipata->Avvia(SELEZIONE_PERSONE, {QStringLiteral("Bianchi"), QStringLiteral("Bianchi")});
    anticipata->Avvia(SELEZIONE_PERSONE, valori);
    std::vector<QVariantList> righe;
    ASSERT_TRUE(anticipata->Prendi(SELEZIONE_PERSONE, valori, righe));
    // The same values of the same kinds, as the session's driver gives them.
    ASSERT_EQ(righe.size(), attese.size());
    for (size_t i = 0; i < righe.size(); ++i) {
        ASSERT_EQ(righe[i].size(), attese[i].size());
        for (qsizetype c = 0; c < righe[i].size(); ++c) {
            EXPECT_EQ(righe[i][c], attese[i][c]) << i << ' ' << c;
            EXPECT_EQ(righe[i][c].typeId(), attese[i][c].typeId()) << i << ' ' << c;
        }
    }
    // Taken once; a read never asked is none; the earlier one is still there.
    EXPECT_FALSE(anticipata->Prendi(SELEZIONE_PERSONE, valori, righe));
    EXPECT_FALSE(
        anticipata->Prendi(SELEZIONE_PERSONE, {QStringLiteral("Neri"), QStringLiteral("Neri")}, righe));
    ASSERT_TRUE(
        anticipata->Prendi(SELEZIONE_PERSONE, {QStringLiteral("Bianchi"), QStringLiteral("Bianchi")}, righe));
    EXPECT_EQ(righe.size(), 1u);
}

// A read that may no longer be what the session would read is not handed
// over: the caller reads by itself. Nothing is reported to the user.
TEST_P(DBSoloPostgres, LetturaAnticipataSuperataNonVieneData) {
    CreaPersone({"Rossi", "Bianchi"});
    auto anticipata = UniDB->CreaLetturaAnticipata();
    ASSERT_NE(anticipata, nullptr);
    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    const QVariantList rossi{QStringLiteral("Rossi"), QStringLiteral("Rossi")};
    std::vector<QVariantList> righe;

    // A change through the program after the start.
    anticipata->Avvia(SELEZIONE_PERSONE, rossi);
    ASSERT_TRUE(EseguiSQL("update persone set importo = 7 where cognome = \"Rossi\"", {}, "", true));
    EXPECT_FALSE(anticipata->Prendi(SELEZIONE_PERSONE, rossi, righe));

    // Inside a transaction the session sees its own rows, the other
    // connection does not: no read starts.
    ASSERT_TRUE(InizioTransazione());
    ASSERT_TRUE(EseguiSQL("insert into persone (key1, cognome) values (\"K9\", \"Rossi\")", {}, "", true));
    anticipata->Avvia(SELEZIONE_PERSONE, rossi);
    EXPECT_FALSE(anticipata->Prendi(SELEZIONE_PERSONE, rossi, righe));
    EXPECT_TRUE(FineTransazione()); // rolled back

    // A transaction opened after the start: its reads are the session's.
    anticipata->Avvia(SELEZIONE_PERSONE, rossi);
    ASSERT_TRUE(InizioTransazione());
    EXPECT_FALSE(anticipata->Prendi(SELEZIONE_PERSONE, rossi, righe));
    EXPECT_TRUE(FineTransazione());

    // The run's own writes to a table no read ahead reads, acknowledged.
    anticipata->Avvia(SELEZIONE_PERSONE, rossi);
    const quint64 prima = TUniDB::GenerazioneDati();
    ASSERT_TRUE(EseguiSQL("create temporary table #proprie (a integer)", {}, "", true));
    anticipata->CambiamentiPropri(prima, TUniDB::GenerazioneDati());
    ASSERT_TRUE(anticipata->Prendi(SELEZIONE_PERSONE, rossi, righe));
    ASSERT_EQ(righe.size(), 1u);
    EXPECT_EQ(righe[0].value(2).toDouble(), 7.0);

    // A statement the server refuses: false, and said to nobody.
    const QString errata = QStringLiteral("select manca from persone where cognome in (?, ?)");
    anticipata->Avvia(errata, rossi);
    EXPECT_FALSE(anticipata->Prendi(errata, rossi, righe));
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report);
}

// ---------------------------------------------------------------------------
// Selects kept prepared, read through the client library (PostgreSQL outside
// a transaction)

namespace {
// The statements the client library's reader keeps on the server.
int PreparateDelLettore() {
    return SelezionaRighe(QStringLiteral("select count(*) from pg_prepared_statements where name like ?"),
                          {QStringLiteral("iva\\_lettore\\_%")})
        .value(0)
        .value(0)
        .toInt();
}

void UgualiAlDriver(const std::vector<QVariantList>& lette, const QList<QVariantList>& driver) {
    ASSERT_EQ(lette.size(), static_cast<size_t>(driver.size()));
    for (size_t i = 0; i < lette.size(); ++i) {
        const QVariantList& d = driver[qsizetype(i)];
        ASSERT_EQ(lette[i].size(), d.size()) << i;
        for (qsizetype c = 0; c < d.size(); ++c) {
            EXPECT_EQ(lette[i][c].typeId(), d[c].typeId()) << i << ' ' << c;
            EXPECT_EQ(lette[i][c].isNull(), d[c].isNull()) << i << ' ' << c;
            EXPECT_EQ(lette[i][c], d[c]) << i << ' ' << c << ' ' << d[c].toString().toStdString();
        }
    }
}
} // namespace

// Every kind of column the program's tables hold, and those of the
// catalogue, comes of the same kind and value as through the driver: texts
// (empty, null, beyond ASCII), amounts, whole numbers, doubles, dates, big
// integers of either sign, booleans. Inside a transaction the driver reads.
TEST_P(DBSoloPostgres, LetturaDelMotoreDaIValoriDelDriver) {
    EseguiIstruzione(
        QStringLiteral("create table tipi (key1 citext, testo citext, vuoto citext, nullo citext, "
                       "importo numeric(21,5), intero numeric(6,0), doppio double precision, data date, "
                       "d_nulla date, i4 integer, i8 bigint, b boolean, n_nullo numeric(21,5))"));
    const QString inserisci =
        QStringLiteral("insert into tipi values (?, ?, '', null, ?, ?, ?, ?, null, ?, ?, ?, null)");
    UniDB->EseguiPreparata(inserisci, {QStringLiteral("K1"), QStringLiteral("Perché è così"), 12345678.12345,
                                       3, 0.1, QDate(2024, 3, 31), -7, qlonglong(9000000000), true});
    UniDB->EseguiPreparata(inserisci, {QStringLiteral("K2"), QStringLiteral("a'b\"c?"), -0.5, 0, 0.0,
                                       QDate(1999, 12, 31), 0, qlonglong(-5), false});
    const QString sql = QStringLiteral("select key1, testo, vuoto, nullo, importo, intero, doppio, data, "
                                       "d_nulla, i4, i8, b, n_nullo from tipi where key1 in (?, ?) "
                                       "order by key1");
    const QVariantList chiavi{QStringLiteral("k1"), QStringLiteral("K2")};
    const int prima = PreparateDelLettore();
    const std::vector<QVariantList> lette = LettiDallaSessione(sql, chiavi);
    EXPECT_GT(PreparateDelLettore(), prima);
    const QList<QVariantList> driver = SelezionaRighe(sql, chiavi);
    ASSERT_EQ(driver.size(), 2);
    UgualiAlDriver(lette, driver);
    EXPECT_EQ(lette[0][1].toString(), QStringLiteral("Perché è così"));
    EXPECT_EQ(lette[1][10].typeId(), QMetaType::LongLong);

    // The catalogue's own kinds (names, oids, counts) too.
    const QString catalogo = QStringLiteral("select relname, relnatts, count(*) over () from pg_class "
                                            "where relname = ? group by relname, relnatts");
    UgualiAlDriver(LettiDallaSessione(catalogo, {QStringLiteral("tipi")}),
                   SelezionaRighe(catalogo, {QStringLiteral("tipi")}));

    // In a transaction the driver reads, with the same values.
    ASSERT_TRUE(InizioTransazione());
    const int inTransazione = PreparateDelLettore();
    const QString altra = sql + QStringLiteral(" limit 5");
    UgualiAlDriver(LettiDallaSessione(altra, chiavi), driver);
    EXPECT_EQ(PreparateDelLettore(), inTransazione);
    EXPECT_TRUE(FineTransazione());
}

// A reader's statement is prepared in the message of its first run; those of
// the readers a change of schema lets go stay on the server only until the
// next first run, whose message frees them all. The rows are the driver's
// all along, also of a text read again after the change.
TEST_P(DBSoloPostgres, LeIstruzioniDeiLettoriLasciatiSiLiberanoConLaLetturaSeguente) {
    EseguiIstruzione(QStringLiteral("create table tipi (key1 citext, testo citext, i4 integer)"));
    for (int i = 1; i <= 3; ++i)
        UniDB->EseguiPreparata(QStringLiteral("insert into tipi values (?, ?, ?)"),
                               {QStringLiteral("K%1").arg(i), QStringLiteral("t%1").arg(i), i});
    const int prima = PreparateDelLettore();
    QStringList testi;
    for (const char* colonna : {"key1", "testo", "i4", "key1, i4"})
        testi << QStringLiteral("select %1 from tipi where key1 = ?").arg(QLatin1String(colonna));
    for (const QString& t : std::as_const(testi))
        UgualiAlDriver(LettiDallaSessione(t, {QStringLiteral("k2")}),
                       SelezionaRighe(t, {QStringLiteral("k2")}));
    EXPECT_EQ(PreparateDelLettore(), prima + int(testi.size()));
    // A change of schema: every reader of the session goes.
    EseguiIstruzione(QStringLiteral("create table altra (key1 citext)"));
    EXPECT_EQ(PreparateDelLettore(), prima + int(testi.size()));
    UgualiAlDriver(LettiDallaSessione(testi[3], {QStringLiteral("K3")}),
                   SelezionaRighe(testi[3], {QStringLiteral("K3")}));
    EXPECT_EQ(PreparateDelLettore(), prima + 1);
    // A text the engine refuses still reaches the driver, which tells why;
    // the frees left behind go with the next first run that succeeds.
    EseguiIstruzione(QStringLiteral("create table terza (key1 citext)"));
    EXPECT_THROW(
        LettiDallaSessione(QStringLiteral("select manca from tipi where key1 = ?"), {QStringLiteral("K1")}),
        EErroreDB);
    UgualiAlDriver(LettiDallaSessione(testi[0], {QStringLiteral("K1")}),
                   SelezionaRighe(testi[0], {QStringLiteral("K1")}));
    EXPECT_EQ(PreparateDelLettore(), prima + 1);
    EXPECT_FALSE(UniDB->InTransazione());
}

// Several selects read together give each the rows it gives read alone, in
// their order and with the driver's values: those the engine's readers take
// in one message, a text the engine cannot read (a timestamp) through the
// driver, a whole-table read on its own. One that fails is told as when read
// alone, after the rows of those before it.
TEST_P(DBSoloPostgres, LettureInsiemeDannoLeRigheDiCiascuna) {
    EseguiIstruzione(QStringLiteral("create table tipi (key1 citext, testo citext, i4 integer)"));
    EseguiIstruzione(QStringLiteral("create table altri (key1 citext, importo numeric(21,5))"));
    for (int i = 1; i <= 4; ++i) {
        UniDB->EseguiPreparata(QStringLiteral("insert into tipi values (?, ?, ?)"),
                               {QStringLiteral("K%1").arg(i), QStringLiteral("t%1").arg(i), i});
        UniDB->EseguiPreparata(QStringLiteral("insert into altri values (?, ?)"),
                               {QStringLiteral("K%1").arg(i), 10.5 * i});
    }
    const QString tipi =
        QStringLiteral("select key1, testo, i4 from tipi where key1 in (?, ?) order by key1");
    const QString altri =
        QStringLiteral("select key1, importo from altri where key1 in (?, ?) order by key1");
    const QString conOra = QStringLiteral(
        "select key1, timestamp '2024-01-02 03:04:05' from tipi where key1 in (?, ?) order by key1");
    const QString tutta = QStringLiteral("select key1 from altri order by key1");
    const QVariantList chiavi{QStringLiteral("k1"), QStringLiteral("K3")};
    for (int giro = 0; giro < 2; ++giro) {
        SCOPED_TRACE(giro);
        std::vector<std::vector<QVariantList>> lette(4);
        std::vector<int> ordine;
        std::vector<TUniDB::TLetturaPreparata> letture;
        for (const QString& t : {tipi, conOra, altri, tutta}) {
            const size_t i = letture.size();
            letture.push_back(
                {t, t == tutta ? QVariantList() : chiavi, [&lette, &ordine, i](const QVariantList& r) {
                     if (ordine.empty() || ordine.back() != int(i)) ordine.push_back(int(i));
                     lette[i].push_back(r);
                     return true;
                 }});
        }
        UniDB->LeggiRighePreparateInsieme(letture);
        UgualiAlDriver(lette[0], SelezionaRighe(tipi, chiavi));
        UgualiAlDriver(lette[1], SelezionaRighe(conOra, chiavi));
        UgualiAlDriver(lette[2], SelezionaRighe(altri, chiavi));
        UgualiAlDriver(lette[3], SelezionaRighe(tutta));
        // Each read's rows come whole, one read after the other.
        std::vector<int> viste = ordine;
        std::sort(viste.begin(), viste.end());
        EXPECT_EQ(std::unique(viste.begin(), viste.end()), viste.end());
        EXPECT_EQ(ordine.size(), 4u);
    }

    int prima = 0;
    std::vector<TUniDB::TLetturaPreparata> conErrore{
        {tipi, chiavi, [&prima](const QVariantList&) { return ++prima > 0; }},
        {QStringLiteral("select manca from altri where key1 in (?, ?)"), chiavi,
         [](const QVariantList&) { return true; }},
    };
    EXPECT_THROW(UniDB->LeggiRighePreparateInsieme(conErrore), EErroreDB);
    EXPECT_EQ(prima, 2);
    EXPECT_FALSE(UniDB->InTransazione());
    EXPECT_EQ(LettiDallaSessione(altri, chiavi).size(), 2u);
}

// The columns of a result as the dialect reads them from the driver's
// result, without asking the server for their tables: the same names and
// value kinds as the driver's own record, for every kind of column; the
// session's number and the server's version, known to the client since the
// connection opened, are the server's own.
TEST_P(DBSoloPostgres, RecordDelRisultatoComeQuelloDelDriver) {
    EseguiIstruzione(QStringLiteral(
        "create table tipi_record (t citext, v varchar(5), n numeric(21,5), d double precision, "
        "r real, i2 smallint, i4 integer, i8 bigint, b boolean, g date, o time, tz timestamptz, "
        "ts timestamp, y bytea, x oid, Maiuscolo integer)"));
    const QStringList testi{
        QStringLiteral("select * from tipi_record"),
        QStringLiteral("select ctid::text as iva_id_riga, t, n from tipi_record"),
        QStringLiteral(
            "select 1 as uno, 'a' as due, null as tre, now() as quattro, count(*) from tipi_record"),
        QStringLiteral("select relname, relnatts, oid from pg_class where relname = 'tipi_record'")};
    for (const QString& sql : testi) {
        QSqlQuery q(UniDB->Connessione());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        const QSqlRecord letto = UniDB->Dialetto().RecordRisultato(q);
        const QSqlRecord driver = q.record();
        ASSERT_EQ(letto.count(), driver.count()) << sql.toStdString();
        for (int i = 0; i < driver.count(); ++i) {
            EXPECT_EQ(letto.fieldName(i), driver.fieldName(i)) << sql.toStdString();
            EXPECT_EQ(letto.field(i).metaType().id(), driver.field(i).metaType().id())
                << sql.toStdString() << " " << driver.fieldName(i).toStdString();
        }
        EXPECT_EQ(letto.indexOf(QStringLiteral("MAIUSCOLO")), driver.indexOf(QStringLiteral("MAIUSCOLO")));
    }
    // A statement with no rows to give has no columns, as for the driver.
    QSqlQuery q(UniDB->Connessione());
    ASSERT_TRUE(q.exec(QStringLiteral("update tipi_record set t = 'x'")));
    EXPECT_EQ(UniDB->Dialetto().RecordRisultato(q).count(), q.record().count());

    EXPECT_EQ(UniDB->SPID(),
              SelezionaRighe(QStringLiteral("select pg_backend_pid()")).value(0).value(0).toInt());
    EXPECT_EQ(
        UniDB->VersioneServer(),
        QStringLiteral("%1.%2")
            .arg(SelezionaRighe(QStringLiteral("select current_setting('server_version_num')::int / 10000"))
                     .value(0)
                     .value(0)
                     .toInt())
            .arg(SelezionaRighe(QStringLiteral("select current_setting('server_version_num')::int % 10000"))
                     .value(0)
                     .value(0)
                     .toInt()));
}

// The values the statement is given: a "?" inside a literal is no value,
// numbers and nulls go in as the driver's literals would; a text with the
// character of code 0 is refused with the driver's message. Statements of
// the session while a table is being read, a read stopped early and a
// statement the server refuses leave the session reading.
TEST_P(DBSoloPostgres, LetturaDelMotoreValoriEdErrori) {
    EseguiIstruzione(QStringLiteral("create table tipi (key1 citext, testo citext, i4 integer)"));
    for (int i = 1; i <= 3; ++i)
        UniDB->EseguiPreparata(
            QStringLiteral("insert into tipi values (?, ?, ?)"),
            {QStringLiteral("K%1").arg(i), i == 2 ? QVariant() : QVariant(QStringLiteral("?")), -i});
    struct TCaso {
        const char* Nome;
        QString Sql;
        QVariantList Valori;
        QStringList Chiavi;
    };
    const TCaso casi[] = {
        {"punto di domanda in un letterale",
         QStringLiteral("select key1 from tipi where testo = '?' and key1 <> ? order by key1"),
         {QStringLiteral("k1")},
         {"K3"}},
        {"intero", QStringLiteral("select key1 from tipi where i4 = ?"), {-2}, {"K2"}},
        {"intero senza segno", QStringLiteral("select key1 from tipi where -i4 = ?"), {3u}, {"K3"}},
        {"nullo",
         QStringLiteral("select key1 from tipi where testo is not distinct from ?"),
         {QVariant()},
         {"K2"}},
        {"testo nullo",
         QStringLiteral("select key1 from tipi where testo is not distinct from ?"),
         {QString()},
         {"K2"}},
        {"senza valori, tutta la tabella",
         QStringLiteral("select key1 from tipi order by key1"),
         {},
         {"K1", "K2", "K3"}},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        QStringList chiavi;
        for (const QVariantList& r : LettiDallaSessione(c.Sql, c.Valori))
            chiavi << r.value(0).toString();
        EXPECT_EQ(chiavi, c.Chiavi);
    }

    // Statements of the session while a whole table is being read.
    QStringList esterne;
    size_t interne = 0;
    UniDB->LeggiRighePreparate(
        QStringLiteral("select key1 from tipi order by key1"), {}, [&](const QVariantList& r) {
            esterne << r.value(0).toString();
            interne +=
                LettiDallaSessione(QStringLiteral("select key1 from tipi where key1 = ?"), {r.value(0)})
                    .size();
            return true;
        });
    EXPECT_EQ(esterne, (QStringList{"K1", "K2", "K3"}));
    EXPECT_EQ(interne, 3u);

    // A column of a kind the engine's reader leaves to the driver (a
    // timestamp): the driver reads the text, run after run.
    const QString conOra =
        QStringLiteral("select key1, timestamp '2024-01-02 03:04:05' from tipi where key1 = ?");
    for (int giro = 0; giro < 2; ++giro) {
        const auto r = LettiDallaSessione(conOra, {QStringLiteral("K1")});
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0][1].typeId(), QMetaType::QDateTime);
        EXPECT_EQ(r[0][1], SelezionaRighe(conOra, {QStringLiteral("K1")}).value(0).value(1));
    }

    // A whole-table read stopped at its first row.
    int lette = 0;
    UniDB->LeggiRighePreparate(QStringLiteral("select key1 from tipi order by key1"), {},
                               [&](const QVariantList&) { return ++lette < 1; });
    EXPECT_EQ(lette, 1);
    EXPECT_EQ(
        LettiDallaSessione(QStringLiteral("select key1 from tipi where key1 = ?"), {QStringLiteral("K3")})
            .size(),
        1u);

    try {
        LettiDallaSessione(QStringLiteral("select key1 from tipi where key1 = ?"),
                           {QStringLiteral("K1") + QChar(u'\0')});
        ADD_FAILURE() << "accettato il carattere di codice 0";
    } catch (const EErroreDB& e) {
        EXPECT_EQ(e.Messaggio(), MESSAGGIO_CARATTERE_NULLO);
    }
    EXPECT_THROW(
        LettiDallaSessione(QStringLiteral("select manca from tipi where key1 = ?"), {QStringLiteral("K1")}),
        EErroreDB);
    EXPECT_EQ(
        LettiDallaSessione(QStringLiteral("select key1 from tipi where key1 = ?"), {QStringLiteral("K2")})
            .size(),
        1u);
    EXPECT_FALSE(UniDB->InTransazione());
}
