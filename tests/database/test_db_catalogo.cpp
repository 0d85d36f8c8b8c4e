// The tables the session knows: the catalog kept from the start and from the
// definitions it runs, temporary tables made alone, with their selects or in
// one send.
#include "FixtureSessione.h"

TEST_P(DB, TabelleDelDatabaseETemporanee) {
    CreaPersone({"A"});
    EXPECT_TRUE(EsisteTabella("persone", false));
    EXPECT_TRUE(EsisteTabella("PERSONE", false));
    EXPECT_FALSE(EsisteTabella("nessuna", false));
    EXPECT_FALSE(EsisteTabella("sqlite_master", false));
    EXPECT_FALSE(EsisteTabella("pg_class", false));

    ASSERT_TRUE(EseguiSQL("create temporary table #Lavoro (a integer, b varchar(10))", {}, "", true));
    EXPECT_TRUE(EsisteTabella("#lavoro", false));
    EXPECT_TRUE(EseguiSQL("insert into #lavoro (a, b) values (1, \"x\")", {}, "", true));
    EXPECT_EQ(Colonna("select b from #LAVORO"), QStringList{"x"});
    EXPECT_EQ(UniDB->GetListaTabelle(), QStringList{"persone"});
    EXPECT_EQ(UniDB->GetNumeroCampi(QStringLiteral("persone")), 4);

    EXPECT_TRUE(EliminaTabella("#lavoro"));
    EXPECT_FALSE(EsisteTabella("#lavoro", false));
    EXPECT_FALSE(EsisteTabella("#lavoro", true));
    EXPECT_TRUE(UltimoMessaggioContiene(m_ui->Port(), TTipoRichiesta::Messaggio,
                                        "Tabella non trovata o non correttamente installata"));
}

// A temporary table is the session's own: whether one exists is answered
// from what the session has done on its connection, and stays right after
// each route that makes or drops one: a plain statement, a statement the
// session does not follow one by one (a rename), several definitions in one message, a
// transaction rolled back, a connection opened again. On PostgreSQL the
// answers are counted through a relay: none goes to the server after the
// session made or dropped the table itself.
TEST_P(DB, LeTemporaneeSiSannoSenzaChiedereAlServer) {
    std::unique_ptr<TProxyLatenza> relay;
    TUniDB sessione;
    TDBParams params;
    ASSERT_NO_FATAL_FAILURE(ApriSessioneContata(m_params, IsPostgres(), relay, sessione, params));
    const auto andate = [&] { return relay ? relay->Andate() : 0; };
    const auto esegui = [&](const QString& sql) {
        EXPECT_TRUE(sessione.EseguiSQL(ConvertiApiciSQL(sql), QStringLiteral("test"), true))
            << sql.toStdString();
    };
    struct TPasso {
        const char* Cosa;
        std::function<void()> Fai;
        // Each name and whether it exists afterwards.
        std::vector<std::pair<const char*, bool>> Attese;
    };
    const std::vector<TPasso> passi{
        {"connessione nuova", [] {}, {{"#lavoro", false}, {"#altro", false}}},
        {"creata",
         [&] { esegui(QStringLiteral("create temporary table #Lavoro (a integer, b varchar(10))")); },
         {{"#lavoro", true}, {"#LAVORO", true}, {"#altro", false}}},
        {"indice",
         [&] { esegui(QStringLiteral("create index #lavoro_i on #lavoro (a)")); },
         {{"#lavoro", true}}},
        {"eliminata",
         [&] { EXPECT_TRUE(sessione.EliminaTabella(QStringLiteral("#lavoro"))); },
         {{"#lavoro", false}}},
        {"di nuovo",
         [&] { esegui(QStringLiteral("create temporary table #lavoro (a integer)")); },
         {{"#lavoro", true}}},
        {"rinominata",
         [&] { esegui(QStringLiteral("alter table #lavoro rename to #vecchia")); },
         {{"#lavoro", false}, {"#vecchia", true}}},
        {"due definizioni in un messaggio",
         [&] {
             sessione.EseguiDefinizioni(
                 {TDialettoDB::PreparaTesto(QStringLiteral("create temporary table #lavoro (a integer)")),
                  TDialettoDB::PreparaTesto(QStringLiteral("create temporary table #altro (a integer)"))});
         },
         {{"#lavoro", true}, {"#altro", true}}},
        {"eliminata in una transazione annullata",
         [&] {
             sessione.ApriTransazioneConnessione();
             esegui(QStringLiteral("drop table #altro"));
             sessione.AnnullaTransazioneConnessione();
         },
         {{"#altro", true}}},
        {"creata in una transazione annullata",
         [&] {
             esegui(QStringLiteral("drop table #altro"));
             sessione.ApriTransazioneConnessione();
             esegui(QStringLiteral("create temporary table #altro (a integer)"));
             sessione.AnnullaTransazioneConnessione();
         },
         {{"#altro", false}, {"#lavoro", true}}},
    };
    for (const TPasso& p : passi) {
        p.Fai();
        for (const auto& [nome, esiste] : p.Attese)
            EXPECT_EQ(sessione.EsisteTabella(QString::fromUtf8(nome), false), esiste)
                << p.Cosa << ": " << nome;
        // Asked again: from what the session knows, on every engine.
        const std::int64_t prima = andate();
        for (const auto& [nome, esiste] : p.Attese)
            EXPECT_EQ(sessione.EsisteTabella(QString::fromUtf8(nome), false), esiste)
                << p.Cosa << ": " << nome;
        EXPECT_EQ(andate(), prima) << p.Cosa;
    }
    if (IsPostgres()) {
        // The server ends the connection and a read finds it gone: the
        // session knows no table of it any more, and opens a new one.
        const int pid = sessione.SPID();
        UniDB->EseguiDiretto(QStringLiteral("select pg_terminate_backend(?)"), {pid});
        QElapsedTimer t;
        t.start();
        for (bool finita = false; !finita && t.elapsed() < 30000;) {
            UniDB->EseguiPreparata(QStringLiteral("select count(*) from pg_stat_activity where pid = ?"),
                                   {pid},
                                   [&](QSqlQuery& q) { finita = q.next() && q.value(0).toInt() == 0; });
            if (!finita) QThread::msleep(20);
        }
        EXPECT_THROW(sessione.EseguiPreparata(QStringLiteral("select 1"), {}, nullptr), EErroreDB);
        EXPECT_FALSE(sessione.EsisteTabella(QStringLiteral("#lavoro"), false));
        EXPECT_NE(sessione.SPID(), pid);
        esegui(QStringLiteral("create temporary table #lavoro (a integer)"));
        EXPECT_TRUE(sessione.EsisteTabella(QStringLiteral("#lavoro"), false));
    }
    // A connection opened again has none of the old one's.
    sessione.DisconnettiServer();
    ASSERT_TRUE(sessione.ConnettiServer(params));
    ASSERT_TRUE(sessione.ConnettiDatabase(params.Database));
    const std::int64_t prima = andate();
    EXPECT_FALSE(sessione.EsisteTabella(QStringLiteral("#lavoro"), false));
    EXPECT_EQ(andate(), prima);
    esegui(QStringLiteral("create temporary table #lavoro (a integer)"));
    EXPECT_TRUE(sessione.EsisteTabella(QStringLiteral("#lavoro"), false));
    sessione.DisconnettiServer();
}

// A temporary table made, indexed or dropped inside a transaction (the
// import's list of taxpayers) is asked of the server once the transaction
// has ended, committed or rolled back: the session's other temporary
// tables, and the names it knows are not there, are still answered without
// asking.
TEST_P(DB, UnaTemporaneaInUnaTransazioneLasciaNoteLeAltre) {
    std::unique_ptr<TProxyLatenza> relay;
    TUniDB sessione;
    TDBParams params;
    ASSERT_NO_FATAL_FAILURE(ApriSessioneContata(m_params, IsPostgres(), relay, sessione, params));
    const auto andate = [&] { return relay ? relay->Andate() : 0; };
    const auto esegui = [&](const QString& sql) {
        EXPECT_TRUE(sessione.EseguiSQL(ConvertiApiciSQL(sql), QStringLiteral("test"), true))
            << sql.toStdString();
    };
    esegui(QStringLiteral("create temporary table #resta (a integer)"));
    struct TPasso {
        const char* Cosa;
        std::function<void()> Fai;
        // Asked of the server once (on an engine whose temporary tables the
        // session follows), then known; and known without asking.
        std::vector<std::pair<const char*, bool>> Chieste;
        std::vector<std::pair<const char*, bool>> Note;
    };
    const std::vector<TPasso> passi{
        {"creata e indicizzata in una transazione confermata",
         [&] {
             sessione.ApriTransazioneConnessione();
             esegui(QStringLiteral("create temporary table #dentro (a integer)"));
             esegui(QStringLiteral("create index #dentro_i on #dentro (a)"));
             sessione.ConfermaTransazioneConnessione();
         },
         {{"#dentro", true}},
         {{"#resta", true}, {"#mai", false}}},
        {"creata in una transazione annullata",
         [&] {
             sessione.ApriTransazioneConnessione();
             esegui(QStringLiteral("create temporary table #annullata (a integer)"));
             sessione.AnnullaTransazioneConnessione();
         },
         {{"#annullata", false}},
         {{"#resta", true}, {"#dentro", true}, {"#mai", false}}},
        {"eliminata in una transazione annullata",
         [&] {
             sessione.ApriTransazioneConnessione();
             esegui(QStringLiteral("drop table #dentro"));
             sessione.AnnullaTransazioneConnessione();
         },
         {{"#dentro", true}},
         {{"#resta", true}, {"#annullata", false}}},
        {"eliminata in una transazione confermata",
         [&] {
             sessione.ApriTransazioneConnessione();
             esegui(QStringLiteral("drop table #dentro"));
             sessione.ConfermaTransazioneConnessione();
         },
         {{"#dentro", false}},
         {{"#resta", true}, {"#mai", false}}},
        {"rinominata in una transazione",
         [&] {
             sessione.ApriTransazioneConnessione();
             esegui(QStringLiteral("alter table #resta rename to #nuova"));
             sessione.ConfermaTransazioneConnessione();
         },
         {{"#resta", false}, {"#nuova", true}, {"#mai", false}},
         {}},
    };
    for (const TPasso& p : passi) {
        p.Fai();
        const std::int64_t prima = andate();
        for (const auto& [nome, esiste] : p.Note)
            EXPECT_EQ(sessione.EsisteTabella(QString::fromUtf8(nome), false), esiste)
                << p.Cosa << ": " << nome;
        EXPECT_EQ(andate(), prima) << p.Cosa;
        for (const auto& [nome, esiste] : p.Chieste)
            EXPECT_EQ(sessione.EsisteTabella(QString::fromUtf8(nome), false), esiste)
                << p.Cosa << ": " << nome;
        if (IsPostgres()) {
            EXPECT_EQ(andate(), prima + std::int64_t(p.Chieste.size())) << p.Cosa;
        }
        const std::int64_t dopo = andate();
        for (const auto& [nome, esiste] : p.Chieste)
            EXPECT_EQ(sessione.EsisteTabella(QString::fromUtf8(nome), false), esiste)
                << p.Cosa << ": " << nome;
        EXPECT_EQ(andate(), dopo) << p.Cosa;
    }
    sessione.DisconnettiServer();
}

// While the program starts the session may keep the catalogue: whether a
// table exists is still answered as the engine answers it, for tables made
// and dropped, a table made in a transaction rolled back, temporary tables,
// the catalogue's own names and a table another workstation makes.
TEST_P(DB, TabelleConIlCatalogoTenutoAllAvvio) {
    CreaPersone({"A"});
    UniDB->TieniCatalogo(true);
    struct TCaso {
        const char* Nome;
        bool Esiste;
    };
    const auto controlla = [](const std::vector<TCaso>& casi) {
        for (const TCaso& c : casi)
            EXPECT_EQ(EsisteTabella(QString::fromUtf8(c.Nome), false), c.Esiste) << c.Nome;
    };
    controlla({{"persone", true},
               {"PERSONE", true},
               {"nessuna", false},
               {"pg_class", false},
               {"sqlite_master", false},
               {"public.persone", false}});

    ASSERT_TRUE(EseguiSQL("create table nuova (a integer)", {}, "", true));
    ASSERT_TRUE(EseguiSQL("create temporary table #Lavoro (a integer)", {}, "", true));
    controlla({{"nuova", true}, {"#lavoro", true}, {"#LAVORO", true}});
    EXPECT_TRUE(EliminaTabella("#lavoro"));
    EXPECT_TRUE(EliminaTabella("nuova"));
    controlla({{"nuova", false}, {"#lavoro", false}, {"persone", true}});

    ASSERT_TRUE(InizioTransazione());
    ASSERT_TRUE(EseguiSQL("create table annullata (a integer)", {}, "", true));
    EXPECT_TRUE(EsisteTabella("annullata", false));
    EXPECT_TRUE(FineTransazione());
    controlla({{"annullata", false}});

    EseguiAltra(QStringLiteral("create table altrove (a integer)"));
    UniDB->TieniCatalogo(false);
    controlla({{"altrove", true}, {"persone", true}, {"nessuna", false}});
}

// The catalogue a start keeps is the one of the open that made the database
// current: a table another workstation made before the open is there, one
// of this session's temporary tables too, and the engine's own names are not.
TEST_P(DB, CatalogoLettoConLAperturaDelDatabase) {
    CreaPersone({"A"});
    // A server session's temporary tables outlive the switch of database.
    if (IsPostgres()) {
        ASSERT_TRUE(EseguiSQL("create temporary table #Lavoro (a integer)", {}, "", true));
    }
    UniDB->TieniCatalogo(true);
    EXPECT_FALSE(EsisteTabella("altrove", false));
    EseguiAltra(QStringLiteral("create table altrove (a integer)"));
    ASSERT_TRUE(ConnettiDatabase(GetNomeDatabase()));
    struct TCaso {
        const char* Nome;
        bool Esiste;
    };
    const TCaso casi[] = {{"persone", true},        {"ALTROVE", true},   {"#lavoro", IsPostgres()},
                          {"nessuna", false},       {"pg_class", false}, {"sqlite_master", false},
                          {"public.persone", false}};
    for (const TCaso& c : casi)
        EXPECT_EQ(EsisteTabella(QString::fromUtf8(c.Nome), false), c.Esiste) << c.Nome;
    UniDB->TieniCatalogo(false);
    EXPECT_TRUE(EsisteTabella("altrove", false));
    if (IsPostgres()) {
        EXPECT_TRUE(EliminaTabella("#lavoro"));
    }
}

// What the start's own definitions make is carried into the catalogue it
// keeps instead of being read again; what is undone goes with it: a table
// and its column's domain made in a transaction rolled back, under a part
// of one that failed, or in a message whose later statement failed, are
// not believed to exist afterwards, and are made again when asked. A
// change another session of the program tells is still seen.
TEST_P(DB, IlCatalogoTenutoSegueLeProprieDefinizioniENonQuelleAnnullate) {
    CreaPersone({"A"});
    struct TCaso {
        const char* Come;
        const char* Tabella;
        int Lunghezza; // of the text column, hence of its domain on the server
        // Only where the definitions travel in one message, which the engine
        // undoes whole when one of them fails.
        bool InUnMessaggio;
        std::function<void(const QString& tabella, const TListaCampiDef& colonne)> Fai;
    };
    const std::vector<TCaso> casi = {
        {"transazione annullata", "annullata1", 4301, false,
         [](const QString& tabella, const TListaCampiDef& colonne) {
             ASSERT_TRUE(InizioTransazione());
             EXPECT_TRUE(::CreaTabella(tabella, colonne));
             EXPECT_TRUE(EsisteTabella(tabella, false));
             EXPECT_TRUE(FineTransazione());
         }},
        {"parte fallita", "annullata2", 4302, false,
         [](const QString& tabella, const TListaCampiDef& colonne) {
             ASSERT_TRUE(InizioTransazione());
             EXPECT_FALSE(EseguiSottoSavepoint([&] {
                 EXPECT_TRUE(::CreaTabella(tabella, colonne));
                 EXPECT_TRUE(EsisteTabella(tabella, false));
                 return false;
             }));
             EXPECT_FALSE(EsisteTabella(tabella, false));
             EXPECT_TRUE(ConsolidaTransazione());
             EXPECT_TRUE(FineTransazione());
         }},
        {"messaggio fallito in transazione", "annullata3", 4303, true,
         [](const QString& tabella, const TListaCampiDef& colonne) {
             ASSERT_TRUE(InizioTransazione());
             TEsecutoreUniDB ex;
             EXPECT_THROW(UniDB->EseguiDefinizioni(UniDB->Dialetto().IstruzioniPreparaColonne(ex, colonne)
                                                   << QStringLiteral("create table ") + tabella +
                                                          QStringLiteral(" ") + ListaCampiToSQL(colonne)
                                                   << QStringLiteral("create table persone (a integer)")),
                          EErroreDB);
             EXPECT_FALSE(EsisteTabella(tabella, false));
             EXPECT_TRUE(ConsolidaTransazione());
             EXPECT_TRUE(FineTransazione());
         }},
        {"messaggio fallito", "annullata4", 4304, true,
         [](const QString& tabella, const TListaCampiDef& colonne) {
             TEsecutoreUniDB ex;
             EXPECT_THROW(UniDB->EseguiDefinizioni(UniDB->Dialetto().IstruzioniPreparaColonne(ex, colonne)
                                                   << QStringLiteral("create table ") + tabella +
                                                          QStringLiteral(" ") + ListaCampiToSQL(colonne)
                                                   << QStringLiteral("create table persone (a integer)")),
                          EErroreDB);
         }},
    };
    // The domains of the server are shared by its databases: none is left
    // from an earlier run.
    if (IsPostgres())
        for (const TCaso& c : casi)
            EseguiAltra(QStringLiteral("drop domain if exists public.iva_a%1").arg(c.Lunghezza));
    const auto dominioDaFare = [](int lunghezza) {
        TEsecutoreUniDB ex;
        return UniDB->Dialetto()
            .IstruzioniPreparaColonne(ex, {{QStringLiteral("a"), tcText, lunghezza}})
            .join(u' ')
            .contains(QStringLiteral("iva_a%1 ").arg(lunghezza));
    };
    UniDB->TieniCatalogo(true);
    for (const TCaso& c : casi) {
        if (c.InUnMessaggio && !UniDB->DefinizioniInUnMessaggio()) continue;
        const QString tabella = QString::fromUtf8(c.Tabella);
        const TListaCampiDef colonne{{QStringLiteral("a"), tcText, c.Lunghezza}};
        EXPECT_FALSE(EsisteTabella(tabella, false)) << c.Come;
        c.Fai(tabella, colonne);
        EXPECT_FALSE(EsisteTabella(tabella, false)) << c.Come;
        if (IsPostgres()) {
            EXPECT_EQ(LeggiAltra(QStringLiteral("select count(*) from pg_type where typname = 'iva_a%1'")
                                     .arg(c.Lunghezza)),
                      QStringLiteral("0"))
                << c.Come;
            EXPECT_TRUE(dominioDaFare(c.Lunghezza)) << c.Come;
        }
        // Asked again, both are made and then known without a new one.
        EXPECT_TRUE(::CreaTabella(tabella, colonne)) << c.Come;
        EXPECT_TRUE(EsisteTabella(tabella, false)) << c.Come;
        EXPECT_EQ(LeggiAltra(QStringLiteral("select count(*) from %1").arg(tabella)), QStringLiteral("0"))
            << c.Come;
        EXPECT_FALSE(dominioDaFare(c.Lunghezza)) << c.Come;
    }

    // Another session's change, told before or after one of this session's
    // own definitions, is read again.
    for (const char* altra : {"altrove1", "altrove2"}) {
        const QString nome = QString::fromUtf8(altra);
        EXPECT_FALSE(EsisteTabella(nome, false));
        if (nome.endsWith(u'2')) {
            ASSERT_TRUE(EseguiSQL("create table propria2 (a integer)", {}, "", true));
        }
        EseguiAltra(QStringLiteral("create table %1 (a integer)").arg(nome));
        TUniDB::SchemaCambiato();
        if (nome.endsWith(u'1')) {
            ASSERT_TRUE(EseguiSQL("create table propria1 (a integer)", {}, "", true));
        }
        EXPECT_TRUE(EsisteTabella(nome, false)) << altra;
    }
    EXPECT_TRUE(EsisteTabella("propria1", false));
    EXPECT_TRUE(EsisteTabella("propria2", false));
    UniDB->TieniCatalogo(false);
}

// What a definition makes or drops is followed from its text; a text the
// dialect is not sure of is not, and the catalogue is read again.
TEST(DefinizioniSeguite, TabelleEDominiDalTestoDelleDefinizioni) {
    struct Caso {
        const char* Testo;
        const char* Database;
        bool Seguita;
        const char* Tabelle; // after, in order, of {persone, "#t"}
        const char* Domini;  // after, in order, of {iva_a20}
    };
    const Caso casi[] = {
        {"create table Nuova (a integer)", "dati", true, "#t nuova persone", "iva_a20"},
        {"CREATE TABLE if not exists nuova(a integer)", "", true, "#t nuova persone", "iva_a20"},
        {R"(create temporary table "#Sel" (a integer))", "dati", true, "#Sel #t persone", "iva_a20"},
        {"create table dati.nuova (a integer)", "dati", true, "#t nuova persone", "iva_a20"},
        {"create table if not exists public.nuova (a integer)", "dati", true, "#t persone", "iva_a20"},
        {"create table public.nuova (a integer)", "", true, "#t nuova persone", "iva_a20"},
        {"create table pg_temp.nuova (a integer)", "dati", false, "", ""},
        {R"(create table "a"."b" (a integer))", "dati", false, "", ""},
        {"create table x (a integer); create index x_idx on x (a asc)", "dati", true, "#t persone x",
         "iva_a20"},
        {"create unique index i on persone using hash (a)", "dati", true, "#t persone", "iva_a20"},
        {"drop table persone", "dati", true, "#t", "iva_a20"},
        {R"(drop table if exists "#t", persone cascade;)", "dati", true, "", "iva_a20"},
        {"alter table persone rename to gente", "dati", true, "#t gente", "iva_a20"},
        {"alter table persone add column b integer, alter column a type numeric(21,5)", "dati", true,
         "#t persone", "iva_a20"},
        {"alter table persone rename column a to b", "dati", true, "#t persone", "iva_a20"},
        {"alter table persone set schema altro", "dati", false, "", ""},
        {R"(create temporary table "#x" (a integer) on commit drop)", "dati", false, "", ""},
        {"create view v as select 1", "dati", true, "#t persone v", "iva_a20"},
        {"create materialized view v as select 1", "dati", false, "", ""},
        {"create schema dati", "", false, "", ""},
        {"drop schema dati cascade", "", false, "", ""},
        {R"(do $$ begin create domain public.iva_a7 as public.citext collate "und-x-icu" check )"
         R"((char_length(value) <= 7); exception when duplicate_object or unique_violation then null; end $$; )"
         R"(create table t7 (a iva_a7 default ''))",
         "dati", true, "#t persone t7", "iva_a20 iva_a7"},
        {R"(do $$ begin create domain public.iva_n as double precision constraint iva_n_esatto check )"
         R"((value between -9007199254740991 and 9007199254740991); exception when duplicate_object or )"
         R"(unique_violation then null; end $$)",
         "dati", true, "#t persone", "iva_a20 iva_n iva_n_esatto"},
        {R"(do $$ begin alter domain public.iva_n add constraint iva_n_esatto check (value between )"
         R"(-9007199254740991 and 9007199254740991) not valid; exception when duplicate_object then null; end $$)",
         "dati", true, "#t persone", "iva_a20 iva_n_esatto"},
        {R"(do $$ begin execute format('comment on schema %I is %L', current_schema(), 'iva; x'); end $$)",
         "dati", true, "#t persone", "iva_a20"},
        {R"(do $$ begin execute 'create table y (a integer)'; end $$)", "dati", false, "", ""},
        {"create domain public.iva_a9 as text", "dati", false, "", ""},
        {"create table z (a text default ';'); drop table persone", "dati", true, "#t z", "iva_a20"},
        {"create table z (a text default '", "dati", false, "", ""},
        {"truncate persone", "dati", false, "", ""},
    };
    const TDialettoPostgreSQL dialetto;
    const auto inOrdine = [](const QSet<QString>& nomi) {
        QStringList l(nomi.begin(), nomi.end());
        l.sort();
        return l.join(u' ');
    };
    for (const Caso& c : casi) {
        QSet<QString> tabelle{QStringLiteral("persone"), QStringLiteral("#t")};
        QSet<QString> domini{QStringLiteral("iva_a20")};
        const bool seguita = dialetto.SeguiDefinizione(QString::fromUtf8(c.Testo),
                                                       QString::fromUtf8(c.Database), tabelle, domini);
        EXPECT_EQ(seguita, c.Seguita) << c.Testo;
        if (!seguita || !c.Seguita) continue;
        EXPECT_EQ(inOrdine(tabelle), QString::fromUtf8(c.Tabelle)) << c.Testo;
        EXPECT_EQ(inOrdine(domini), QString::fromUtf8(c.Domini)) << c.Testo;
    }
}

// A temporary table of the session made in the message of the selects it
// comes with, where the engine takes definitions in one message: made and
// known to the session with them, replacing one of the same name, or not at
// all when a select fails. Elsewhere the caller is told to make it itself.
TEST_P(DB, UnaTemporaneaFattaConLeSelezioni) {
    CreaPersone({"Rossi"});
    const QString tabella = QStringLiteral("#ordine");
    const TListaCampiDef campi{{QStringLiteral("codice"), tcText, 16},
                               {QStringLiteral("posizione"), tcFloat, 0}};
    const QStringList selezioni{QStringLiteral("select * from persone where 1 = 0"),
                                QStringLiteral("select key1 from persone where 1 = 0")};
    const bool inUnMessaggio = UniDB->DefinizioniInUnMessaggio();
    for (const bool cera : {false, true}) {
        SCOPED_TRACE(cera ? "una tabella col nome c'era" : "nuova");
        if (cera) {
            ASSERT_TRUE(CreaTabellaTemp(tabella, TListaCampiDef{{QStringLiteral("vecchia"), tcInteger, 0}}));
        }
        TUniDB::TDominiCreduti creduti(*UniDB);
        const QStringList definizioni = IstruzioniTabellaTemporanea(tabella, campi);
        EXPECT_EQ(definizioni.isEmpty(), !inUnMessaggio);
        bool definite = true;
        const auto descrizioni = UniDB->DescriviSelezioni(selezioni, nullptr, definizioni, &definite);
        EXPECT_EQ(descrizioni.size(), size_t(2));
        ASSERT_EQ(definite, inUnMessaggio);
        if (!definite) {
            ASSERT_TRUE(CreaTabellaTemp(tabella, campi));
        } else {
            TabellaTemporaneaCreata(tabella, campi);
        }
        EXPECT_TRUE(UniDB->EsisteTabella(tabella, false));
        EXPECT_EQ(EseguiIstruzione(QStringLiteral("insert into #ordine (codice, posizione) values (?, ?)"),
                                   {QStringLiteral("A"), 2.0}),
                  1);
        EXPECT_EQ(SelezionaRighe(QStringLiteral("select codice, posizione from #ordine")).size(), 1);
        ASSERT_TRUE(UniDB->EliminaTabella(tabella));
    }
    if (!inUnMessaggio) return;
    // A select that fails takes the table with it.
    TUniDB::TDominiCreduti creduti(*UniDB);
    bool definite = true;
    EXPECT_THROW(
        UniDB->DescriviSelezioni({selezioni.first(), QStringLiteral("select * from nessuna where 1 = 0")},
                                 nullptr, IstruzioniTabellaTemporanea(tabella, campi), &definite),
        EErroreDB);
    EXPECT_FALSE(definite);
    EXPECT_FALSE(UniDB->EsisteTabella(tabella, false));
    // Nor is it on the server: made now, not found there already.
    ASSERT_TRUE(CreaTabellaTemp(tabella, campi));
    EXPECT_EQ(SelezionaRighe(QStringLiteral("select count(*) from #ordine")).value(0).value(0).toInt(), 0);
}

// A temporary table made again with other columns gives its new columns to
// the statements that read it, however often they ran before; the
// statements on the other tables go on giving their rows.
TEST_P(DB, UnaTemporaneaRifattaDaLeNuoveColonneELeAltreLettureRestano) {
    CreaPersone({"Rossi", "Verdi"});
    const auto persone = [] {
        return SelezionaRighe(QStringLiteral("select cognome from persone where key1 = ?"),
                              {QStringLiteral("K2")});
    };
    ASSERT_TRUE(CreaTabellaTemp(QStringLiteral("#giro"), TListaCampiDef{{QStringLiteral("a"), tcText, 10}}));
    EXPECT_EQ(EseguiIstruzione(QStringLiteral("insert into #giro (a) values (?)"), {QStringLiteral("uno")}),
              1);
    for (int i = 0; i < 6; ++i) {
        const auto r =
            SelezionaRighe(QStringLiteral("select * from #giro where a = ?"), {QStringLiteral("uno")});
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0].size(), 1);
        EXPECT_EQ(persone().value(0).value(0).toString(), QStringLiteral("Verdi"));
    }
    ASSERT_TRUE(UniDB->EliminaTabella(QStringLiteral("#giro")));
    ASSERT_TRUE(
        CreaTabellaTemp(QStringLiteral("#giro"), TListaCampiDef{{QStringLiteral("a"), tcText, 10},
                                                                {QStringLiteral("b"), tcInteger, 0}}));
    EXPECT_EQ(EseguiIstruzione(QStringLiteral("insert into #giro (a, b) values (?, ?)"),
                               {QStringLiteral("uno"), 7}),
              1);
    for (int i = 0; i < 3; ++i) {
        const auto r =
            SelezionaRighe(QStringLiteral("select * from #giro where a = ?"), {QStringLiteral("uno")});
        ASSERT_EQ(r.size(), 1);
        ASSERT_EQ(r[0].size(), 2);
        EXPECT_EQ(r[0][1].toInt(), 7);
        EXPECT_EQ(persone().value(0).value(0).toString(), QStringLiteral("Verdi"));
    }
    const auto info = UniDB->InfoTabella(QStringLiteral("#giro"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Colonne.size(), 2u);
    EXPECT_TRUE(EsisteTabella(QStringLiteral("#giro"), false));
    ASSERT_TRUE(UniDB->EliminaTabella(QStringLiteral("#giro")));
    EXPECT_FALSE(EsisteTabella(QStringLiteral("#giro"), false));
    EXPECT_EQ(UniDB->InfoTabella(QStringLiteral("#giro")), nullptr);
}

// Only a definition of one temporary table of the program, and nothing
// else, is told apart from the others.
TEST(DefinizioniTemporanee, SoloUnaTabellaTemporaneaSiRiconosce) {
    struct Caso {
        const char* Testo;
        const char* Tabella;
    };
    for (const Caso& c : {
             Caso{R"(create temporary table "#selezione" (  key1 iva_a20 default ''))", "#selezione"},
             Caso{R"(  CREATE TEMP TABLE "#t"(a int))", "#t"},
             Caso{R"(create temporary table if not exists "#t" (a int))", "#t"},
             Caso{R"(create index "#selezione_idx" on "#selezione" using hash (key1))", "#selezione"},
             Caso{R"(create unique index "#i" on "#t" (a))", "#t"},
             Caso{R"(drop table "#telsort")", "#telsort"},
             Caso{R"(drop table if exists "#telsort";)", "#telsort"},
             Caso{R"(drop table "#a", persone)", ""},
             Caso{R"(drop table persone)", ""},
             Caso{R"(create table "#t" (a int))", ""},
             Caso{R"(create table persone (a int))", ""},
             Caso{R"(create index "#i" on persone (a))", ""},
             Caso{R"(create index i on "#t" (a))", ""},
             Caso{R"(alter table "#t" add column b int)", ""},
             Caso{R"(create temporary table "#a""b" (a int))", ""},
             Caso{R"(select * from "#t")", ""},
         }) {
        EXPECT_EQ(TUniDB::SoloTemporanea(QString::fromUtf8(c.Testo)), QString::fromUtf8(c.Tabella))
            << c.Testo;
    }
}

// Past the start, a temporary table with its index is made in one exchange
// with a server, from the value domains the session knows, and its columns
// are known as the engine would tell them without asking. A domain another
// workstation drops meanwhile is found gone by the next table that needs it,
// read again and made: that table is made all the same.
TEST_P(DB, LaTemporaneaInUnInvioAncheSeUnDominioSparisce) {
    const TListaCampiDef colonne{{QStringLiteral("key1"), tcText, 4311},
                                 {QStringLiteral("Cognome"), tcText, 60},
                                 {QStringLiteral("data"), tcDate, 0},
                                 {QStringLiteral("importo"), tcFloat, 0},
                                 {QStringLiteral("numero"), tcInteger, 0}};
    // The server's domains are shared by its databases: none is left from
    // an earlier run.
    if (IsPostgres()) EseguiAltra(QStringLiteral("drop domain if exists public.iva_a4311"));
    std::unique_ptr<TProxyLatenza> relay;
    if (IsPostgres()) {
        relay = std::make_unique<TProxyLatenza>(m_params.Porta, std::chrono::microseconds(0));
        TDBParams p = m_params;
        p.Porta = relay->Avvia();
        ASSERT_GT(p.Porta, 0);
        ChiudiConnessioneSQLServer(UniDB);
        UniDB = CreaConnessioneSQLServer(p);
        ASSERT_NE(UniDB, nullptr);
        ASSERT_TRUE(ConnettiDatabase(p.Database));
    }
    const auto andate = [&] { return relay ? relay->Andate() : 0; };
    const auto uguali = [](const TListaCampiDef& a, const TListaCampiDef& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
                   return x.Nome == y.Nome && x.Tipo == y.Tipo && x.Size == y.Size;
               });
    };
    // The first table reads the domains once; the second needs nothing more.
    ASSERT_TRUE(::CreaTabella(QStringLiteral("#primo"), colonne));
    EXPECT_FALSE(EsisteTabella(QStringLiteral("#secondo"), false));
    std::int64_t prima = andate();
    ASSERT_TRUE(::CreaTabella(QStringLiteral("#secondo"), colonne));
    if (IsPostgres()) {
        EXPECT_EQ(andate(), prima + 1);
    }
    for (const char* nome : {"#primo", "#secondo"}) {
        const QString tabella = QString::fromUtf8(nome);
        prima = andate();
        const auto nota = UniDB->InfoTabella(tabella);
        EXPECT_EQ(andate(), prima) << nome;
        const auto letta = UniDB->InfoTabella(tabella, true);
        ASSERT_TRUE(nota && letta) << nome;
        EXPECT_TRUE(uguali(nota->Colonne, letta->Colonne)) << nome;
        TEsecutoreUniDB ex;
        EXPECT_EQ(UniDB->Dialetto().IndiciTabella(ex, tabella).size(), 1) << nome;
    }
    ASSERT_TRUE(EliminaTabella(QStringLiteral("#primo")));
    ASSERT_TRUE(EliminaTabella(QStringLiteral("#secondo")));

    if (IsPostgres()) EseguiAltra(QStringLiteral("drop domain public.iva_a4311"));
    ASSERT_TRUE(::CreaTabella(QStringLiteral("#terzo"), colonne));
    EXPECT_TRUE(EsisteTabella(QStringLiteral("#terzo"), false));
    InserisciRighe(QStringLiteral("#terzo"), colonne,
                   {{QStringLiteral("K1"), QStringLiteral("Rossi"), QDate(2025, 3, 1), 12.5, 7}});
    EXPECT_EQ(Colonna(QStringLiteral("select cognome from #terzo where key1 = \"k1\"")),
              QStringList{QStringLiteral("Rossi")});
    // A read without values (the supply's sorted keys) comes whole with its
    // prepare at its first run, in one exchange; later runs take one too.
    InserisciRighe(QStringLiteral("#terzo"), colonne,
                   {{QStringLiteral("A2"), QStringLiteral("Bianchi"), QDate(2025, 1, 2), 1.25, 3},
                    {QStringLiteral("A1"), QStringLiteral("Verdi"), QVariant(), 0.0, 0}});
    const QString ordinate = QStringLiteral("select key1, cognome, numero from #terzo order by key1");
    for (int volta = 1; volta <= 2; ++volta) {
        prima = andate();
        QStringList lette;
        UniDB->LeggiRighePreparate(ordinate, {}, [&](const QVariantList& r) {
            lette << r.value(0).toString() + u' ' + r.value(1).toString() + u' ' +
                         QString::number(r.value(2).toInt());
            return true;
        });
        EXPECT_EQ(lette, (QStringList{QStringLiteral("A1 Verdi 0"), QStringLiteral("A2 Bianchi 3"),
                                      QStringLiteral("K1 Rossi 7")}))
            << volta;
        if (IsPostgres()) {
            EXPECT_EQ(andate(), prima + 1) << volta;
        }
    }
    if (IsPostgres()) {
        EXPECT_EQ(LeggiAltra(QStringLiteral("select count(*) from pg_type where typname = 'iva_a4311'")),
                  QStringLiteral("1"));
        // Known again: the next table needs no read of the domains.
        EXPECT_FALSE(EsisteTabella(QStringLiteral("#quarto"), false));
        prima = andate();
        ASSERT_TRUE(::CreaTabella(QStringLiteral("#quarto"), colonne));
        EXPECT_EQ(andate(), prima + 1);
        // A temporary table made inside a transaction (as an import makes
        // its own) leaves what the session knows of the domains.
        {
            TTransazione t;
            ASSERT_TRUE(t.Aperta());
            ASSERT_TRUE(::CreaTabella(QStringLiteral("#nella_transazione"), colonne));
            ASSERT_TRUE(t.Consolida());
        }
        EXPECT_FALSE(EsisteTabella(QStringLiteral("#quinto"), false));
        prima = andate();
        ASSERT_TRUE(::CreaTabella(QStringLiteral("#quinto"), colonne));
        EXPECT_EQ(andate(), prima + 1);
        ChiudiConnessioneSQLServer(UniDB);
        UniDB = CreaConnessioneSQLServer(m_params);
        ASSERT_NE(UniDB, nullptr);
        ASSERT_TRUE(ConnettiDatabase(m_params.Database));
    }
}
