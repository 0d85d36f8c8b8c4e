// Transactions: a start inside an open transaction joins it, only the
// outermost commit commits, a level ended without its commit rolls the whole
// transaction back; a failed statement does not spoil the transaction; a
// part run under a savepoint is undone alone.
#include "FixtureDatabase.h"

#include "database/LibDBIstruzioni.h"
#include "database/LibDBSerializza.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTransazioni.h"
#include "framework/LibEccezioni.h"

#include <QDate>
#include <QSqlQuery>

#include <functional>
#include <memory>
#include <string>
#include <vector>

TEST_P(DB, TransazioneSempliceEStati) {
    CreaPersone({});
    EXPECT_FALSE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    ASSERT_TRUE(InizioTransazione());
    EXPECT_EQ(UniDB->StatoTransazione, stInizioTransazione);
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"A\")", {}, "", true));
    EXPECT_EQ(LeggiAltra("select count(*) from persone").toInt(), 0); // not yet visible elsewhere
    EXPECT_TRUE(ConsolidaTransazione());
    EXPECT_EQ(UniDB->StatoTransazione, stTransazioneCompletata);
    EXPECT_EQ(LeggiAltra("select count(*) from persone").toInt(), 1);
    EXPECT_TRUE(FineTransazione()); // after the commit: nothing to undo
    EXPECT_EQ(UniDB->StatoTransazione, stNessunaTransazione);
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{"1"});
}

TEST_P(DB, SoloLaConfermaEsternaConferma) {
    CreaPersone({});
    ASSERT_TRUE(InizioTransazione());
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"A\")", {}, "", true));
    EXPECT_TRUE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_TRUE(UniDB->InTransazione());
    EXPECT_EQ(LeggiAltra("select count(*) from persone").toInt(), 0);
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"B\")", {}, "", true));
    EXPECT_TRUE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(LeggiAltra("select count(*) from persone").toInt(), 2);
}

TEST_P(DB, AnnullamentoInternoAnnullaTutto) {
    CreaPersone({});
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"A\")", {}, "", true));
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"B\")", {}, "", true));
    EXPECT_TRUE(FineTransazione()); // the inner level ends without its commit
    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    EXPECT_FALSE(ConsolidaTransazione()); // never reported as a success
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
    EXPECT_TRUE(FineTransazione());
    EXPECT_FALSE(UniDB->InTransazione());
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{"0"});

    // Two starts and one end (without commits) undo everything since the first.
    ASSERT_TRUE(InizioTransazione());
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"C\")", {}, "", true));
    EXPECT_TRUE(FineTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{"0"});
}

TEST_P(DB, GuardiaAnnullaSenzaConferma) {
    CreaPersone({});
    {
        TTransazione t;
        ASSERT_TRUE(t.Aperta());
        EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"A\")", {}, "", true));
    }
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{"0"});
    {
        TTransazione t;
        EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"B\")", {}, "", true));
        EXPECT_TRUE(t.Consolida());
    }
    EXPECT_EQ(Colonna("select key1 from persone"), QStringList{"B"});
}

TEST_P(DB, IstruzioneFallitaNonGuastaLaTransazione) {
    CreaPersone({});
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"A\")", {}, "", true));
    EXPECT_FALSE(EseguiSQL("insert into tabella_inesistente values (1)", {}, "", false));
    EXPECT_EQ(EseguiQuery("select manca from persone", false, "", false), nullptr);
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"B\")", {}, "", true));
    EXPECT_TRUE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(Colonna("select key1 from persone order by key1"), (QStringList{"A", "B"}));
}

TEST_P(DB, UnaParteSottoSavepointSiAnnullaDaSola) {
    CreaPersone({});
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"A\")", {}, "", true));
    // A part that succeeds stays.
    EXPECT_TRUE(EseguiSottoSavepoint(
        [] { return EseguiSQL("insert into persone (key1) values (\"B\")", {}, "", true); }));
    // A part that answers false, or ends a level of its own without commit
    // (which would doom the whole transaction), or raises, is undone alone.
    const std::vector<std::function<bool()>> parti = {
        [] {
            EseguiSQL("insert into persone (key1) values (\"C\")", {}, "", true);
            return false;
        },
        [] {
            TTransazione interna;
            EseguiSQL("insert into persone (key1) values (\"D\")", {}, "", true);
            return true;
        },
        []() -> bool {
            EseguiSQL("insert into persone (key1) values (\"E\")", {}, "", true);
            throw EDatabaseError(QStringLiteral("prova"));
        },
    };
    for (const auto& parte : parti)
        EXPECT_FALSE(EseguiSottoSavepoint(parte));
    EXPECT_FALSE(UniDB->TransazioneCompromessa);
    EXPECT_TRUE(UniDB->InTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"F\")", {}, "", true));
    EXPECT_TRUE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(Colonna("select key1 from persone order by key1"), (QStringList{"A", "B", "F"}));
    // Without a transaction the part simply runs.
    EXPECT_TRUE(EseguiSottoSavepoint(
        [] { return EseguiSQL("insert into persone (key1) values (\"G\")", {}, "", true); }));
    EXPECT_EQ(LeggiAltra("select count(*) from persone").toInt(), 4);
}

// The reads and writes with bound values inside a transaction: each failure
// (a statement refused when prepared, one that fails when it runs after it
// ran well) is undone alone and the same text runs again afterwards; texts
// with an apostrophe, a null text and a decimal amount are written and read
// back as bound.
TEST_P(DB, IstruzioniConValoriFalliteSiAnnullanoDaSole) {
    CreaPersone({"ROSSI", "VERDI"});
    ASSERT_TRUE(InizioTransazione());
    EXPECT_EQ(EseguiIstruzione("insert into persone (key1, cognome, importo) values (?, ?, ?)",
                               {QStringLiteral("K3"), QStringLiteral("D'ANGELO"), 3.5}),
              1);
    EXPECT_EQ(
        EseguiIstruzione("update persone set cognome = ? where key1 = ?", {QString(), QStringLiteral("K2")}),
        1);
    EXPECT_THROW(SelezionaRighe("select manca from persone where key1 = ?", {QStringLiteral("K1")}),
                 EErroreDB);
    EXPECT_EQ(EseguiIstruzione("update persone set importo = 0 where key1 = ?", {QStringLiteral("K1")}), 1);
    const QString quoziente = QStringLiteral("select 7 / importo from persone where key1 = ?");
    EXPECT_DOUBLE_EQ(SelezionaRighe(quoziente, {QStringLiteral("K3")}).value(0).value(0).toDouble(), 2);
    // PostgreSQL refuses the division by zero; SQLite answers null.
    if (IsPostgres())
        EXPECT_THROW(SelezionaRighe(quoziente, {QStringLiteral("K1")}), EErroreDB);
    else
        EXPECT_TRUE(SelezionaRighe(quoziente, {QStringLiteral("K1")}).value(0).value(0).isNull());
    EXPECT_DOUBLE_EQ(SelezionaRighe(quoziente, {QStringLiteral("K3")}).value(0).value(0).toDouble(), 2);
    const auto righe =
        SelezionaRighe("select key1, cognome from persone where cognome = ? or cognome is null "
                       "order by key1",
                       {QStringLiteral("D'ANGELO")});
    ASSERT_EQ(righe.size(), 2);
    EXPECT_EQ(righe[0].value(0).toString(), QStringLiteral("K2"));
    EXPECT_TRUE(righe[0].value(1).isNull());
    EXPECT_EQ(righe[1].value(1).toString(), QStringLiteral("D'ANGELO"));
    EXPECT_FALSE(UniDB->TransazioneCompromessa);
    EXPECT_TRUE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(Colonna("select key1 from persone order by key1"), (QStringList{"K1", "K2", "K3"}));
    EXPECT_EQ(LeggiAltra("select importo from persone where key1 = 'K1'").toDouble(), 0);
}

// Writes run in turn without a savepoint each, for a unit its transaction
// guards: they all stay when they succeed, the same texts run again later
// (with an apostrophe, a null text and a decimal amount bound as given), a
// text the engine cannot take with others still runs, and a failure at any
// place dooms the transaction, so that nothing of it stays.
TEST_P(DB, IstruzioniInSequenzaStannoTutteONessuna) {
    CreaPersone({"ROSSI"});
    const QString inserisci = QStringLiteral("insert into persone (key1, cognome, importo) values (?, ?, ?)");
    const QString aggiorna = QStringLiteral("update persone set importo = ? where key1 = ?");
    for (int giro = 0; giro < 2; ++giro) {
        TTransazione t;
        ASSERT_TRUE(t.Aperta());
        const QString chiave = QStringLiteral("N%1").arg(giro);
        UniDB->EseguiInSequenza(
            {{inserisci, {chiave, QStringLiteral("D'ANGELO"), 2.5}},
             {aggiorna, {giro + 10.25, QStringLiteral("K1")}},
             {QStringLiteral("update persone set cognome = ? where key1 = ?"), {QString(), chiave}}});
        EXPECT_FALSE(UniDB->TransazioneCompromessa);
        EXPECT_TRUE(t.Consolida());
    }
    EXPECT_EQ(Colonna("select key1 from persone order by key1"), (QStringList{"K1", "N0", "N1"}));
    EXPECT_DOUBLE_EQ(LeggiAltra("select importo from persone where key1 = 'K1'").toDouble(), 11.25);
    EXPECT_DOUBLE_EQ(LeggiAltra("select importo from persone where key1 = 'N1'").toDouble(), 2.5);
    EXPECT_EQ(LeggiAltra("select count(*) from persone where key1 = 'N1' and cognome is null"),
              QStringLiteral("1"));
    {
        // A separator inside a literal, and a text without values, which runs by itself.
        TTransazione t;
        UniDB->EseguiInSequenza(
            {{aggiorna, {1, QStringLiteral("K1")}},
             {QStringLiteral("update persone set cognome = 'A;B' where key1 = ?"), {QStringLiteral("K1")}}});
        UniDB->EseguiInSequenza(
            {{QStringLiteral("update persone set cognome = cognome || 'C' where key1 = 'K1'"), {}},
             {aggiorna, {1, QStringLiteral("K1")}}});
        EXPECT_TRUE(t.Consolida());
    }
    EXPECT_EQ(LeggiAltra("select cognome from persone where key1 = 'K1'"), QStringLiteral("A;BC"));
    // The failing statement first, between, last: nothing of the transaction stays.
    const std::vector<std::vector<int>> ordini = {{0, 1, 2}, {1, 0, 2}, {1, 2, 0}};
    for (const auto& ordine : ordini) {
        const QList<QPair<QString, QVariantList>> istruzioni = {
            {QStringLiteral("update persone set manca = ? where key1 = ?"), {1, QStringLiteral("K1")}},
            {aggiorna, {99, QStringLiteral("K1")}},
            {inserisci, {QStringLiteral("X"), QStringLiteral("X"), 1}},
        };
        QList<QPair<QString, QVariantList>> sequenza;
        for (int i : ordine)
            sequenza << istruzioni[i];
        TTransazione t;
        ASSERT_TRUE(t.Aperta());
        EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"PRIMA\")", {}, "", true));
        EXPECT_THROW(UniDB->EseguiInSequenza(sequenza), EErroreDB);
        const size_t report = Richieste(TTipoRichiesta::Eccezione);
        EXPECT_FALSE(t.Consolida());
        EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
    }
    EXPECT_FALSE(UniDB->InTransazione());
    EXPECT_EQ(Colonna("select key1 from persone order by key1"), (QStringList{"K1", "N0", "N1"}));
    EXPECT_DOUBLE_EQ(LeggiAltra("select importo from persone where key1 = 'K1'").toDouble(), 1);
    // Outside a transaction each statement commits by itself.
    UniDB->EseguiInSequenza({{aggiorna, {5, QStringLiteral("K1")}}, {aggiorna, {6, QStringLiteral("N0")}}});
    EXPECT_DOUBLE_EQ(LeggiAltra("select importo from persone where key1 = 'N0'").toDouble(), 6);
}

// A transaction run in one go (as a taxpayer's import runs): on a server its
// values travel bound, not written into the text, and each is stored as the
// driver's own binding stores it; a statement that fails anywhere leaves
// nothing of the transaction, and the same statements run again afterwards.
TEST_P(DB, UnaTransazioneInUnInvioStaTuttaONessunaConIValoriDelDriver) {
    CreaPersone({});
    struct TCaso {
        const char* Nome;
        QVariant Cognome;
        QVariant Importo;
        QVariant Data;
    };
    const TCaso casi[] = {
        {"apice e barra", QStringLiteral("D'ANGELO \\ 'x'"), QStringLiteral("12.50"), QDate(2025, 1, 31)},
        {"accenti", QStringLiteral("Niccolò Cà € ß"), QStringLiteral("-0.000001"), QDate(1, 1, 1)},
        {"vuoto", QStringLiteral(""), QStringLiteral("1e3"), QDate(9999, 12, 31)},
        {"nulli", QVariant(QMetaType(QMetaType::QString)), QVariant(QMetaType(QMetaType::Double)),
         QVariant(QMetaType(QMetaType::QDate))},
        {"segni", QStringLiteral("$1 ? ; -- /* :a"), QStringLiteral("0"), QDate(2000, 2, 29)},
        {"spazi", QStringLiteral("  A  "), QStringLiteral("+7"), QDate()},
        {"numero", QStringLiteral("X"), 2.5, QDate(2024, 12, 1)},
    };
    const QString inserisci =
        QStringLiteral("insert into persone (key1, cognome, importo, data) values (?, ?, ?, ?)");
    int i = 0;
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        ++i;
        const QString legata = QStringLiteral("L%1").arg(i);
        const QString driver = QStringLiteral("D%1").arg(i);
        EXPECT_NO_THROW(EseguiInUnaTransazione(
            {{inserisci, {legata, c.Cognome, c.Importo, c.Data}},
             {QStringLiteral("update persone set cognome = ? where key1 = ?"), {c.Cognome, legata}}}));
        UniDB->EseguiPreparata(inserisci, {driver, c.Cognome, c.Importo, c.Data});
        for (const char* colonna : {"cognome", "importo", "data"}) {
            const QString leggi =
                QStringLiteral("select %1, %1 is null from persone where key1 = ?").arg(colonna);
            const QList<QVariantList> a = SelezionaRighe(leggi, {legata});
            const QList<QVariantList> b = SelezionaRighe(leggi, {driver});
            ASSERT_EQ(a.size(), 1);
            ASSERT_EQ(b.size(), 1);
            EXPECT_EQ(a[0][0].toString(), b[0][0].toString()) << colonna;
            EXPECT_EQ(a[0][1].toInt(), b[0][1].toInt()) << colonna;
        }
    }
    if (IsPostgres()) {
        // Kept prepared under names of their own, not written with literals;
        // from their second run on, their texts go as the domains' base type.
        EXPECT_EQ(Colonna("select count(*) from pg_prepared_statements where name like \"iva_legata_%\""),
                  QStringList{"2"});
        EXPECT_EQ(Colonna("select count(*) from pg_prepared_statements where name like \"iva_legata_%\" "
                          "and parameter_types::text like \"%iva\\_a%\""),
                  QStringList{"0"});
    }
    // The failing statement first, between, last, whether its text cannot
    // be prepared or a value of it is refused: nothing of the transaction
    // stays, and the same texts run again.
    const QString aggiorna = QStringLiteral("update persone set importo = ? where key1 = ?");
    const QPair<QString, QVariantList> aggiornaL1{aggiorna, {QStringLiteral("13.5"), QStringLiteral("L1")}};
    const QPair<QString, QVariantList> inserisciX{
        inserisci, {QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("1"), QDate()}};
    const QList<QPair<QString, QVariantList>> fallite = {
        {QStringLiteral("update persone set manca = ? where key1 = ?"),
         {QStringLiteral("1"), QStringLiteral("L1")}},
        {inserisci, {QStringLiteral("Y"), QStringLiteral("Y"), QStringLiteral("non un numero"), QDate()}},
    };
    for (const auto& fallita : fallite) {
        // SQLite keeps a text in a column of numbers as it is.
        if (!IsPostgres() && fallita.first == inserisci) continue;
        for (int posizione = 0; posizione < 3; ++posizione) {
            SCOPED_TRACE(fallita.first.toStdString() + " " + std::to_string(posizione));
            QList<QPair<QString, QVariantList>> sequenza{aggiornaL1, inserisciX};
            sequenza.insert(posizione, fallita);
            EXPECT_THROW(EseguiInUnaTransazione(sequenza), EErroreDB);
            EXPECT_FALSE(UniDB->InTransazione());
            EXPECT_EQ(LeggiAltra("select importo from persone where key1 = 'L1'").toDouble(), 12.5);
            EXPECT_EQ(LeggiAltra("select count(*) from persone where key1 in ('X', 'Y')"),
                      QStringLiteral("0"));
            EXPECT_NO_THROW(EseguiInUnaTransazione({aggiornaL1, inserisciX}));
            EXPECT_EQ(LeggiAltra("select importo from persone where key1 = 'L1'").toDouble(), 13.5);
            EXPECT_EQ(LeggiAltra("select count(*) from persone where key1 = 'X'"), QStringLiteral("1"));
            UniDB->EseguiPreparata(QStringLiteral("delete from persone where key1 = ?"),
                                   {QStringLiteral("X")});
            UniDB->EseguiPreparata(aggiorna, {QStringLiteral("12.5"), QStringLiteral("L1")});
        }
    }
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{QString::number(2 * i)});
}

// The stored files' bytes, sent by a transaction in one exchange, read back
// as they went, byte for byte, and the same as the driver's way stores them:
// every byte value, a megabyte, empty, null, and bytes set in a text column.
TEST_P(DB, IByteDiUnaTransazioneInUnInvioTornanoComeSono) {
    ASSERT_TRUE(CreaFileTabella(QStringLiteral("tbl_file_gen")));
    QByteArray tutti;
    for (int giro = 0; giro < 3; ++giro)
        for (int b = 0; b < 256; ++b)
            tutti.append(char(b));
    QByteArray mega(1024 * 1024 + 7, Qt::Uninitialized);
    quint32 seme = 2025;
    for (char& c : mega) {
        seme = seme * 1664525u + 1013904223u;
        c = char(seme >> 24);
    }
    struct TCaso {
        const char* Nome;
        QVariant Contenuto;
        QVariant Data; // the text column, given as bytes only in the last case
    };
    const TCaso casi[] = {
        {"ogni byte", tutti, QStringLiteral("20251216100000")},
        {"un mega", mega, QStringLiteral("20251216100001")},
        {"apici e barre", QByteArray("'\\x41' \\ \"$1\" ; --"), QStringLiteral("x")},
        {"vuoto", QByteArray(""), QStringLiteral("")},
        {"nullo", QVariant(QMetaType(QMetaType::QByteArray)), QStringLiteral("y")},
        {"byte in un testo", QByteArray("%PDF"), QByteArray("AB'\\")},
    };
    const QString inserisci =
        QStringLiteral("insert into tbl_file_gen (key1, testofile, ultmod) values (?, ?, ?)");
    int i = 0;
    for (int giro = 0; giro < 2; ++giro)
        for (const TCaso& c : casi) {
            SCOPED_TRACE(std::string(c.Nome) + " giro " + std::to_string(giro));
            ++i;
            const QString legata = QStringLiteral("L%1").arg(i);
            const QString driver = QStringLiteral("D%1").arg(i);
            ASSERT_NO_THROW(EseguiInUnaTransazione({{inserisci, {legata, c.Contenuto, c.Data}}}));
            UniDB->EseguiPreparata(inserisci, {driver, c.Contenuto, c.Data});
            const QString leggi = QStringLiteral("select testofile, testofile is null, ultmod, ultmod is "
                                                 "null from tbl_file_gen where key1 = ?");
            const QList<QVariantList> a = SelezionaRighe(leggi, {legata});
            const QList<QVariantList> b = SelezionaRighe(leggi, {driver});
            ASSERT_EQ(a.size(), 1);
            ASSERT_EQ(b.size(), 1);
            EXPECT_EQ(a[0][1].toInt(), c.Contenuto.isNull() ? 1 : 0);
            EXPECT_EQ(b[0][1].toInt(), a[0][1].toInt());
            if (!c.Contenuto.isNull()) {
                EXPECT_TRUE(a[0][0].toByteArray() == c.Contenuto.toByteArray());
                EXPECT_TRUE(b[0][0].toByteArray() == c.Contenuto.toByteArray());
            }
            EXPECT_EQ(a[0][2].toString(), b[0][2].toString());
            EXPECT_EQ(a[0][3].toInt(), b[0][3].toInt());
        }
    if (IsPostgres()) {
        // The bytes go bound, not written in the statement as literals.
        EXPECT_EQ(Colonna("select count(*) from pg_prepared_statements where name like \"iva_legata_%\" "
                          "and parameter_types::text like \"%bytea%\""),
                  QStringList{"1"});
        EXPECT_EQ(Colonna("select count(*) from pg_prepared_statements where name like \"iva\\_tr\\_%\" "
                          "and parameter_types::text like \"%bytea%\""),
                  QStringList{"0"});
    }
    EXPECT_EQ(Colonna("select count(*) from tbl_file_gen"), QStringList{QString::number(2 * i)});
}

// A sequence of hundreds of statements, as a taxpayer's import runs, run
// again for the next taxpayer: every statement is still prepared, by the same
// name on PostgreSQL, and each round stores all its rows.
TEST_P(DB, CentinaiaDiIstruzioniInSequenzaRestanoPreparate) {
    CreaPersone({});
    constexpr int kTesti = 300;
    QStringList nomi;
    const auto preparateDellaSessione = [] {
        QSqlQuery q(UniDB->Connessione());
        EXPECT_TRUE(q.exec(QStringLiteral("select name from pg_prepared_statements order by name")));
        QStringList preparate;
        while (q.next())
            preparate << q.value(0).toString();
        return preparate;
    };
    auto larghe = std::make_unique<TPreparateLarghe>(UniDB);
    for (int giro = 0; giro < 3; ++giro) {
        QList<QPair<QString, QVariantList>> sequenza;
        for (int i = 0; i < kTesti; ++i)
            sequenza.append({QStringLiteral("insert into persone (key1, importo) values (?, ? + %1)").arg(i),
                             {QStringLiteral("G%1_%2").arg(giro).arg(i), giro}});
        TTransazione t;
        ASSERT_TRUE(t.Aperta());
        UniDB->EseguiInSequenza(sequenza);
        EXPECT_TRUE(t.Consolida());
        if (!IsPostgres()) continue;
        // The session's own statements: read on its connection.
        const QStringList preparate = preparateDellaSessione();
        EXPECT_GE(preparate.size(), kTesti);
        if (giro > 0) {
            EXPECT_EQ(preparate, nomi) << giro;
        }
        nomi = preparate;
    }
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{QString::number(3 * kTesti)});
    EXPECT_EQ(Colonna("select importo from persone where key1 = \"G2_299\"").value(0).toDouble(), 301.0);
    // Each kept statement of a wide table holds server memory for the life of
    // the session: once the run is over, no more than the usual few stay.
    larghe.reset();
    if (IsPostgres()) {
        EXPECT_LE(preparateDellaSessione().size(), 2 * 64);
    }
    // and the session goes on preparing and running statements
    UniDB->EseguiPreparata(QStringLiteral("insert into persone (key1, importo) values (?, ?)"),
                           {QStringLiteral("DOPO"), 1});
    EXPECT_EQ(Colonna("select importo from persone where key1 = \"DOPO\"").value(0).toDouble(), 1.0);
}

// The select that opens a transaction with it gets its values as they are,
// whatever they hold: a value is never read again as a placeholder.
TEST_P(DB, IlSelectDellAperturaPrendeIValoriComeSono) {
    const std::vector<std::pair<QVariantList, QString>> casi{
        {{"a", "$1"}, "a$1"},
        {{"x'", "$1 || '--"}, "x'$1 || '--"},
        {{"$2", "$1"}, "$2$1"},
    };
    for (const auto& [valori, atteso] : casi) {
        SCOPED_TRACE(atteso.toStdString());
        QVariant risposta;
        ASSERT_TRUE(InizioTransazione("select ? || ?", valori, risposta));
        // Only an engine that takes several statements in one runs it.
        if (IsPostgres())
            EXPECT_EQ(risposta.toString(), atteso);
        else
            EXPECT_FALSE(risposta.isValid());
        EXPECT_TRUE(FineTransazione());
    }
}

// A transaction opened holding a key takes it in the message that opens it
// when nobody holds it, and otherwise opens without it (the caller then
// waits for it); a transaction joined takes nothing more.
TEST_P(DB, UnaTransazioneApertaColTurnoLoPrendeSeLibero) {
    CreaPersone({});
    const QString turno = QStringLiteral("prova:K'1");
    const QString hash = QStringLiteral("hashtextextended('prova:K''1', 0)");
    bool preso = !IsPostgres();
    {
        TTransazione t(InizioTransazioneConTurno(turno, preso));
        ASSERT_TRUE(t.Aperta());
        EXPECT_TRUE(UniDB->InTransazione());
        // PostgreSQL holds it; SQLite needs none.
        EXPECT_EQ(preso, IsPostgres());
        if (IsPostgres()) {
            EXPECT_EQ(LeggiAltra("select pg_try_advisory_xact_lock(" + hash + ")"), QStringLiteral("false"));
        }
        {
            bool ancora = true;
            TTransazione interna(InizioTransazioneConTurno(turno, ancora));
            EXPECT_TRUE(interna.Aperta());
            EXPECT_FALSE(ancora);
            EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"A\")", {}, "", true));
            EXPECT_TRUE(interna.Consolida());
        }
        EXPECT_TRUE(t.Consolida());
    }
    EXPECT_EQ(Colonna("select key1 from persone"), QStringList{"A"});
    if (IsPostgres()) {
        // Released with the transaction.
        EXPECT_EQ(LeggiAltra("select pg_try_advisory_xact_lock(" + hash + ")"), QStringLiteral("true"));
        // Held by another workstation: the transaction opens without it.
        EXPECT_EQ(LeggiAltra("select pg_try_advisory_lock(" + hash + ")"), QStringLiteral("true"));
        {
            TTransazione t(InizioTransazioneConTurno(turno, preso));
            ASSERT_TRUE(t.Aperta());
            EXPECT_FALSE(preso);
            EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"B\")", {}, "", true));
            EXPECT_TRUE(t.Consolida());
        }
        EXPECT_EQ(LeggiAltra("select pg_advisory_unlock(" + hash + ")"), QStringLiteral("true"));
        EXPECT_EQ(Colonna("select key1 from persone order by key1"), (QStringList{"A", "B"}));
    }
    EXPECT_FALSE(UniDB->InTransazione());
}
