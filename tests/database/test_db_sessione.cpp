// The session on both engines: data databases, temporary tables, versions,
// the registry of open datasets, the table-lock hook and, on PostgreSQL, the
// lost connection.
#include "FixtureDatabase.h"

#include "database/LibDBIstruzioni.h"
#include "database/LibDBLetturaAnticipata.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBPostgreSQL.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "support/IstruzioniProva.h"
#include "support/ServerPostgresTest.h"

#include "../bench/ProxyLatenza.h"

#include <QElapsedTimer>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {
// A lock manager that records every call and refuses the tables it is told to.
class TGestoreLockProva : public TGestoreLockTabelle {
public:
    QStringList Rifiutate;
    QStringList Chiamate;
    bool LockNomeTabella(const QString& nome, const QString& info, bool abort) override {
        Chiamate
            << QStringLiteral("lock %1 [%2]%3").arg(nome, info, abort ? QStringLiteral(" abort") : QString());
        return !Rifiutate.contains(nome);
    }
    bool UnlockNomeTabella(const QString& nome) override {
        Chiamate << QStringLiteral("unlock ") + nome;
        return true;
    }
};

class TGestoreInstallato {
public:
    explicit TGestoreInstallato(TGestoreLockTabelle* g) { ImpostaGestoreLockTabelle(g); }
    ~TGestoreInstallato() { ImpostaGestoreLockTabelle(nullptr); }
};

bool UltimoMessaggioContiene(TScriptedUiPort& port, TTipoRichiesta tipo, const QString& testo) {
    return port.Conta(tipo) > 0 && port.Ultima(tipo).Richiesta.Testo.contains(testo);
}

// A session of the test's own; on a server it goes through a relay that
// counts its round trips. params gets what it connected with.
void ApriSessioneContata(const TDBParams& base, bool server, std::unique_ptr<TProxyLatenza>& relay,
                         TUniDB& sessione, TDBParams& params) {
    params = base;
    if (server) {
        relay = std::make_unique<TProxyLatenza>(base.Porta, std::chrono::microseconds(0));
        params.Porta = relay->Avvia();
        ASSERT_GT(params.Porta, 0);
    }
    ASSERT_TRUE(sessione.ConnettiServer(params));
    ASSERT_TRUE(sessione.ConnettiDatabase(params.Database));
}
// A plain connection to the test server under that name, not yet open, as
// another workstation's: for a thread of the test's own.
QSqlDatabase ConnessioneAlServerDiProva(const QString& nome) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
    db.setHostName(TServerPostgresTest::Host());
    db.setPort(TServerPostgresTest::Istanza().Porta());
    db.setUserName(TServerPostgresTest::Utente());
    db.setDatabaseName(TServerPostgresTest::NomeDatabase());
    return db;
}
} // namespace

TEST_P(DB, DatabaseCreatoEliminatoEVerificato) {
    EXPECT_EQ(GetNomeDatabase(), m_params.Database);
    EXPECT_TRUE(EsisteDatabase(m_params.Database));
    EXPECT_FALSE(EsisteDatabase("altro_db"));
    EXPECT_TRUE(CreaDatabase(" altro_db "));
    EXPECT_TRUE(EsisteDatabase("ALTRO_DB"));
    EXPECT_TRUE(CreaDatabase("altro_db")); // already there: left alone
    EXPECT_TRUE(EliminaDatabase("altro_db"));
    EXPECT_FALSE(EsisteDatabase("altro_db"));

    EXPECT_FALSE(CreaDatabase("   "));
    EXPECT_TRUE(
        UltimoMessaggioContiene(m_ui->Port(), TTipoRichiesta::Messaggio, "Nome database non assegnato"));

    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    EXPECT_FALSE(ConnettiDatabase("manca"));
    EXPECT_FALSE(EliminaDatabase(m_params.Database)); // in use
    EXPECT_FALSE(CreaDatabase("nome; drop"));         // never reaches SQL text
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 3);
    EXPECT_EQ(GetNomeDatabase(), m_params.Database);

    EXPECT_TRUE(DisconnettiDatabase());
    EXPECT_EQ(GetNomeDatabase(), "");
    EXPECT_TRUE(ConnettiDatabase(m_params.Database));
}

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

// A statement run once goes with its values written as the driver's
// literals (PostgreSQL): quotes, backslashes, placeholders and the text of
// another statement stay values, read back as they were written, and the
// table is untouched; the same text run many times gives the same rows.
TEST_P(DB, ValoriDiUnaIstruzioneSingolaRestanoValori) {
    CreaPersone({});
    const QStringList valori{QStringLiteral("O'Brien"),
                             QStringLiteral("a\\'b"),
                             QStringLiteral("x'); drop table persone; --"),
                             QStringLiteral("?"),
                             QStringLiteral("$1"),
                             QStringLiteral("\\"),
                             QStringLiteral("Perché è così")};
    int i = 0;
    for (const QString& v : valori)
        EXPECT_EQ(
            EseguiIstruzione(QStringLiteral("insert into persone (key1, cognome, importo) values (?, ?, ?)"),
                             {QStringLiteral("K%1").arg(++i), v, 0.1 * i}),
            1)
            << v.toStdString();
    i = 0;
    for (const QString& v : valori) {
        const auto righe =
            SelezionaRighe(QStringLiteral("select key1, importo from persone where cognome = ?"), {v});
        ASSERT_EQ(righe.size(), 1) << v.toStdString();
        EXPECT_EQ(righe[0][0].toString(), QStringLiteral("K%1").arg(++i));
        EXPECT_DOUBLE_EQ(righe[0][1].toDouble(), 0.1 * i);
    }
    EXPECT_TRUE(EsisteTabella("persone", false));
    EXPECT_EQ(SelezionaRighe(QStringLiteral("select count(*) from persone")).value(0).value(0).toInt(),
              int(valori.size()));
}

TEST_P(DB, VersioniAccettate) {
    EXPECT_TRUE(VerificaVersioneSQLServer());
    EXPECT_TRUE(VerificaConnessioneSQLServer(m_params));
    EXPECT_GT(UniDB->SPID(), 0);
}

TEST_P(DB, ConnessioneNonRiuscitaRiportataENulla) {
    TDBParams p = m_params;
    if (IsPostgres())
        p.Porta = 1; // nothing listens there
    else
        p.Cartella = m_cartella.filePath("manca");
    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    EXPECT_EQ(CreaConnessioneSQLServer(p), nullptr);
    EXPECT_FALSE(VerificaConnessioneSQLServer(p));
    p.Motore = "ALTRO";
    EXPECT_EQ(CreaConnessioneSQLServer(p), nullptr);
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 2);
}

TEST_P(DB, DatasetApertiChiusiAllaFineDellaSessione) {
    CreaPersone({"A", "B"});
    TUniQuery* q1 = EseguiQuery("select * from persone", false, "", true);
    TUniQuery* q2 = EseguiQuery("select key1 from persone", false, "", true);
    ASSERT_NE(q1, nullptr);
    ASSERT_NE(q2, nullptr);
    EXPECT_EQ(UniDB->NumeroElementi(), 2);
    EXPECT_EQ(UniDB->GetElemento(q1)->Tipo, tiQuery);
    ChiudiConnessioneSQLServer(UniDB); // q1 and q2 are freed by the session
    const auto& m = m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo;
    EXPECT_TRUE(m.startsWith("Lista Items non vuota! Num. Items = 2")) << m.toStdString();
    EXPECT_TRUE(m.contains("Query: select key1 from persone"));
}

TEST_P(DB, ChiusuraDiNullaODueVolteNonFaNulla) {
    CreaPersone({"A"});
    TUniQuery* q = nullptr;
    ChiudiQuery(q);
    q = EseguiQuery("select * from persone", false, "", true);
    ASSERT_NE(q, nullptr);
    ChiudiQuery(q);
    EXPECT_EQ(q, nullptr);
    ChiudiQuery(q);
    EXPECT_EQ(UniDB->NumeroElementi(), 0);

    TDataSet* ds = EseguiQuery("select * from persone", false, "", true);
    UnlockTabella(ds); // a query is not a table: told, and left open
    EXPECT_NE(ds, nullptr);
    EXPECT_TRUE(UltimoMessaggioContiene(m_ui->Port(), TTipoRichiesta::Messaggio,
                                        "Errore UnlockTabella: Oggetto sconosciuto (TUniQuery)"));
    auto* qq = static_cast<TUniQuery*>(ds);
    EXPECT_TRUE(qq->Active());
    ChiudiQuery(qq);
}

TEST_P(DB, NessunaIstruzioneSenzaIlLockRichiesto) {
    CreaPersone({"A"});
    TGestoreLockProva gestore;
    TGestoreInstallato installato(&gestore);
    gestore.Rifiutate << "persone";

    int righe = -1;
    EXPECT_FALSE(UniDB->EseguiSQL("delete from persone", {"altra", "persone"}, righe, "info", "test", true));
    EXPECT_EQ(righe, 0);
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{"1"});
    // The lock already granted is given back when a later one is refused.
    EXPECT_EQ(gestore.Chiamate, (QStringList{"lock altra [info]", "lock persone [info]", "unlock altra"}));

    gestore.Chiamate.clear();
    EXPECT_EQ(EseguiQuery("select * from persone", true, "info", true), nullptr);
    EXPECT_EQ(ApriTabella("persone", "", true, true, true, true), nullptr);
    EXPECT_EQ(gestore.Chiamate, (QStringList{"lock persone [info]", "lock persone [] abort"}));

    // The procedural EseguiSQL takes no table locks at all.
    gestore.Chiamate.clear();
    EXPECT_TRUE(EseguiSQL("update persone set importo = 2", {"persone"}, "info", true));
    EXPECT_TRUE(gestore.Chiamate.isEmpty());
}

TEST_P(DB, LockPresiERilasciatiConIDataset) {
    CreaPersone({"A"});
    TGestoreLockProva gestore;
    TGestoreInstallato installato(&gestore);
    PrgConf.CurrDich.CodFiscEsteso = "RSSMRA80A01H501U";
    TUniTable* t = ApriTabella("persone", "", true, false, true, true);
    ASSERT_NE(t, nullptr);
    TUniQuery* q = EseguiQuery("select * from persone", true, "lettura", true);
    TUniQuery* senzaTabella = EseguiQuery("select 1", true, "x", true);
    ASSERT_TRUE(EseguiSQL("create temporary table #t (a integer)", {}, "", true));
    TUniQuery* temporanea = EseguiQuery("select * from #t", true, "x", true);
    UnlockTabella(t);
    ChiudiQuery(q);
    ChiudiQuery(senzaTabella);
    ChiudiQuery(temporanea);
    PrgConf.CurrDich.CodFiscEsteso.clear();
    EXPECT_EQ(gestore.Chiamate, (QStringList{"lock persone [Codice fiscale: RSSMRA80A01H501U]",
                                             "lock persone [lettura]", "unlock persone", "unlock persone"}));
}

TEST_P(DB, ErroreDiSintassiRiportatoUnaVoltaENonRitentato) {
    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    EXPECT_FALSE(EseguiSQL("update tabella_che_non_esiste set a = 1", {}, "", true));
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
    EXPECT_EQ(EseguiQuery("select * from tabella_che_non_esiste", false, "", false), nullptr);
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1); // not shown when not asked
    EXPECT_TRUE(m_ui->Port().StoriaAttesa.empty());
}

// ---------------------------------------------------------------------------
// The lost connection (PostgreSQL: the server ends the session)

class DBSoloPostgres : public DB {
protected:
    void TerminaConnessione() {
        const int pid = UniDB->SPID();
        ASSERT_GT(pid, 0);
        EseguiAltra(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
    }
};
INSTANTIATE_TEST_SUITE_P(Motori, DBSoloPostgres, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

// A database made by an earlier version has the compact amounts' domain
// without its limit: the next table made gives it the limit, once, and from
// then on an amount past 2^53 is refused instead of stored as a neighbour.
TEST_P(DBSoloPostgres, IlDominioDegliImportiCompattiDiUnaVersionePrecedenteRiceveIlLimite) {
    TEsecutoreUniDB ex;
    UniDB->Dialetto().PreparaColonne(ex, {});
    UniDB->EseguiDiretto(QStringLiteral("alter domain public.iva_n drop constraint iva_n_esatto"));
    const QString limite =
        QStringLiteral("select count(*) from pg_constraint k join pg_type t on t.oid = "
                       "k.contypid where t.typname = 'iva_n' and k.conname = 'iva_n_esatto'");
    ASSERT_EQ(SelezionaRighe(limite).value(0).value(0).toInt(), 0);
    for (int volta = 0; volta < 2; ++volta)
        UniDB->Dialetto().PreparaColonne(ex, {});
    EXPECT_EQ(SelezionaRighe(limite).value(0).value(0).toInt(), 1);
    EXPECT_NO_THROW(UniDB->EseguiDiretto(QStringLiteral("select 9007199254740991::public.iva_n")));
    QString errore;
    try {
        UniDB->EseguiDiretto(QStringLiteral("select 9007199254740993::public.iva_n"));
    } catch (const EErroreDB& e) {
        errore = e.Messaggio();
    }
    EXPECT_TRUE(errore.contains(QStringLiteral("non si conserva esatto"))) << errore.toStdString();
}

// A session the server ended while it still answers (a restart, a cut
// connection) is opened again once by itself: a read goes on without a
// question. The question, with the server's answer, is only for a server
// that does not answer (tests/masks/test_riavvio_server.cpp).
TEST_P(DBSoloPostgres, UnaConnessioneChiusaDalServerSiRiapreDaSola) {
    CreaPersone({"A"});
    TerminaConnessione();
    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    TUniQuery* q = EseguiQuery("select * from persone", false, "", true);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->RecordCount(), 1);
    ChiudiQuery(q);
    EXPECT_EQ(Richieste(TTipoRichiesta::Domanda), 0u);
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report);
    EXPECT_EQ(GetNomeDatabase(), "dati_test");

    // A statement is not run again after the reconnection: its fate is
    // unknown. It fails, saying so; the next one runs.
    TerminaConnessione();
    EXPECT_FALSE(EseguiSQL("update persone set importo = 5", {}, "", true));
    EXPECT_EQ(Richieste(TTipoRichiesta::Domanda), 0u);
    ASSERT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
    EXPECT_TRUE(m_ui->Port()
                    .Ultima(TTipoRichiesta::Eccezione)
                    .Richiesta.Testo.startsWith(
                        QStringLiteral("La connessione al server si è interrotta durante l'operazione")));
    EXPECT_TRUE(EseguiSQL("update persone set importo = 6", {}, "", true));
}

TEST_P(DBSoloPostgres, ConnessionePersaInTransazioneNonConfermaNulla) {
    CreaPersone({});
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"T1\")", {}, "", true));
    TerminaConnessione();
    // Opened again by itself, but the transaction is gone.
    EXPECT_FALSE(EseguiSQL("insert into persone (key1) values (\"T2\")", {}, "", true));
    EXPECT_FALSE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(Colonna("select count(*) from persone"), QStringList{"0"});
}

namespace {
// One step of a save that went through a route of the layer: true when it ran.
template <typename F> bool Passo(F&& f) {
    try {
        f();
        return true;
    } catch (const EErroreDB&) {
        return false;
    }
}
} // namespace

// The server ends the session at any moment of a save made of several
// statements, each through another route of the layer: nothing of the save
// is stored, not even what a statement after the loss would write on the
// session opened again; the commit answers false, and the next transaction
// stores its work.
TEST_P(DBSoloPostgres, ConnessionePersaInUnMomentoQualsiasiNonLasciaNullaDelSalvataggio) {
    CreaPersone({});
    const QString inserisci = QStringLiteral("insert into persone (key1, cognome) values (?, ?)");
    const std::vector<std::function<bool()>> passi{
        [] {
            return EseguiSQL("insert into persone (key1, cognome) values (\"R1\", \"Uno\")", {}, "", true);
        },
        [&] {
            return Passo([&] {
                UniDB->EseguiPreparata(inserisci, {QStringLiteral("R2"), QStringLiteral("Due")});
            });
        },
        [&] {
            return Passo([&] {
                UniDB->EseguiInSequenza({{inserisci, {QStringLiteral("R3"), QStringLiteral("Tre")}},
                                         {inserisci, {QStringLiteral("R4"), QStringLiteral("Quattro")}}});
            });
        },
        [] { return EseguiSQL("update persone set importo = 9 where key1 = \"R1\"", {}, "", true); },
        [] {
            TUniQuery* q = EseguiQuery("select count(*) from persone", false, "", true);
            const bool letto = q != nullptr;
            if (q) ChiudiQuery(q);
            return letto;
        },
        [&] {
            return Passo([&] {
                UniDB->EseguiDiretto(inserisci, {QStringLiteral("R5"), QStringLiteral("Cinque")});
            });
        },
        // What a bulk load writes on the connection itself, outside the layer.
        [] {
            QSqlQuery q(UniDB->Connessione());
            return q.exec(QStringLiteral("insert into persone (key1, cognome) values ('R6', 'Sei')"));
        },
        [] {
            return EseguiSQL("insert into persone (key1, cognome) values (\"R7\", \"Sette\")", {}, "", true);
        },
    };
    // The last moment is after every step, before the commit.
    for (size_t momento = 0; momento <= passi.size(); ++momento) {
        SCOPED_TRACE(momento);
        ASSERT_TRUE(InizioTransazione());
        for (size_t i = 0; i < passi.size(); ++i) {
            if (i == momento) TerminaConnessione();
            if (i < momento) {
                EXPECT_TRUE(passi[i]()) << i;
            } else if (i != 6) {
                EXPECT_FALSE(passi[i]()) << i;
            } else {
                passi[i]();
            }
        }
        if (momento == passi.size()) TerminaConnessione();
        EXPECT_FALSE(ConsolidaTransazione());
        FineTransazione();
        EXPECT_FALSE(UniDB->TransazionePersa());
        EXPECT_EQ(LeggiAltra("select count(*) from persone"), "0");

        // The next transaction works, on the session opened again.
        ASSERT_TRUE(InizioTransazione());
        EXPECT_TRUE(EseguiSQL("insert into persone (key1, cognome) values (\"OK\", \"Dopo\")", {}, "", true));
        EXPECT_TRUE(Passo([&] {
            UniDB->EseguiPreparata(inserisci, {QStringLiteral("OK2"), QStringLiteral("Dopo")});
        }));
        EXPECT_TRUE(ConsolidaTransazione());
        EXPECT_TRUE(FineTransazione());
        EXPECT_EQ(LeggiAltra("select count(*) from persone"), "2");
        ASSERT_TRUE(EseguiSQL("delete from persone", {}, "", true));
    }
}

// The connection ends while the commit awaits its answer: whether the server
// stored the work cannot be known, so the report says so and how to check,
// never that nothing was stored (repeating a stored batch would store it
// twice). A loss found before the commit was sent still says that nothing
// was stored. Either way the session works again afterwards.
TEST_P(DBSoloPostgres, UnaConfermaSenzaRispostaHaEsitoIncerto) {
    CreaPersone({});
    const auto ultimaEccezione = [&] {
        return m_ui->Port().Ultima(TTipoRichiesta::Eccezione).Richiesta.Testo;
    };
    struct Caso {
        const char* Nome;
        bool AllaConferma; // cut just before the commit is sent, or during the work
    } casi[] = {{"alla conferma", true}, {"prima della conferma", false}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Nome);
        const int incerte = ConfermeIncerte();
        ASSERT_TRUE(InizioTransazione());
        EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"C1\")", {}, "", true));
        if (c.AllaConferma) {
            PrimaDellaConfermaTransazione = [&] {
                // Gone for sure before the commit is sent.
                const QString pid = QString::number(UniDB->SPID());
                TerminaConnessione();
                QElapsedTimer t;
                t.start();
                while (LeggiAltra(QStringLiteral("select count(*) from pg_stat_activity where pid = ") +
                                  pid) != QStringLiteral("0") &&
                       t.elapsed() < 30000)
                    QThread::msleep(20);
            };
        } else {
            TerminaConnessione();
            EXPECT_FALSE(EseguiSQL("insert into persone (key1) values (\"C2\")", {}, "", true));
        }
        const size_t report = Richieste(TTipoRichiesta::Eccezione);
        EXPECT_FALSE(ConsolidaTransazione());
        PrimaDellaConfermaTransazione = nullptr;
        ASSERT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
        const QString testo = ultimaEccezione();
        if (c.AllaConferma) {
            EXPECT_TRUE(testo.contains(QStringLiteral("non è possibile sapere se sono state registrate")))
                << testo.toStdString();
            EXPECT_TRUE(testo.contains(QStringLiteral("controllare se le modifiche sono presenti prima di "
                                                      "ripetere l'operazione")))
                << testo.toStdString();
            EXPECT_FALSE(testo.contains(QStringLiteral("nessuna delle sue modifiche")))
                << testo.toStdString();
            EXPECT_FALSE(testo.contains(QStringLiteral("non è stata completata"))) << testo.toStdString();
            EXPECT_EQ(ConfermeIncerte(), incerte + 1);
        } else {
            EXPECT_TRUE(testo.contains(MESSAGGIO_TRANSAZIONE_PERSA)) << testo.toStdString();
            EXPECT_FALSE(testo.contains(QStringLiteral("non è possibile sapere"))) << testo.toStdString();
            EXPECT_EQ(ConfermeIncerte(), incerte);
        }
        // The end has nothing left to undo on the lost connection: no second report.
        EXPECT_TRUE(FineTransazione());
        EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
        EXPECT_FALSE(UniDB->InTransazione());
        EXPECT_FALSE(UniDB->TransazionePersa());
        EXPECT_EQ(LeggiAltra("select count(*) from persone"), "0");

        // The next transaction stores its work on the session opened again.
        ASSERT_TRUE(InizioTransazione());
        EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"D1\")", {}, "", true));
        EXPECT_TRUE(ConsolidaTransazione());
        EXPECT_TRUE(FineTransazione());
        EXPECT_EQ(LeggiAltra("select count(*) from persone"), "1");
        EXPECT_EQ(Richieste(TTipoRichiesta::Domanda), 0u);
        ASSERT_TRUE(EseguiSQL("delete from persone", {}, "", true));
    }
}

// After the loss every statement of the transaction is refused, saying why,
// at every level of the nesting, until its outermost level ends; the session
// then works again, in and out of transactions.
TEST_P(DBSoloPostgres, UnaTransazionePersaRifiutaOgniIstruzioneFinoAllaSuaFine) {
    CreaPersone({"A"});
    const auto ultimaEccezione = [&] {
        return m_ui->Port().Ultima(TTipoRichiesta::Eccezione).Richiesta.Testo;
    };
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"T1\")", {}, "", true));
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"T2\")", {}, "", true));
    TerminaConnessione();

    // The statement that found the session ended says so.
    EXPECT_FALSE(EseguiSQL("insert into persone (key1) values (\"T3\")", {}, "", true));
    EXPECT_TRUE(ultimaEccezione().startsWith(
        QStringLiteral("La connessione al server si è interrotta durante l'operazione")));
    EXPECT_TRUE(UniDB->TransazionePersa());
    EXPECT_EQ(Richieste(TTipoRichiesta::Domanda), 0u);

    // Every later one, whatever its route, is refused before the server sees it.
    EXPECT_FALSE(EseguiSQL("insert into persone (key1) values (\"T4\")", {}, "", true));
    EXPECT_TRUE(ultimaEccezione().contains(MESSAGGIO_TRANSAZIONE_PERSA)) << ultimaEccezione().toStdString();
    EXPECT_EQ(EseguiQuery("select * from persone", false, "", true), nullptr);
    EXPECT_TRUE(ultimaEccezione().contains(MESSAGGIO_TRANSAZIONE_PERSA));
    try {
        UniDB->EseguiDiretto(QStringLiteral("select 1"));
        ADD_FAILURE() << "istruzione eseguita";
    } catch (const EErroreDB& e) {
        EXPECT_EQ(e.Messaggio(), MESSAGGIO_TRANSAZIONE_PERSA);
        EXPECT_NE(e.Tipo(), edConnessionePersa);
    }
    bool eseguito = false;
    EXPECT_FALSE(EseguiSottoSavepoint([&] {
        eseguito = true;
        return true;
    }));
    EXPECT_FALSE(eseguito);

    // A level opened now joins the lost transaction and ends with it.
    ASSERT_TRUE(InizioTransazione());
    EXPECT_FALSE(EseguiSQL("insert into persone (key1) values (\"T5\")", {}, "", true));
    EXPECT_FALSE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_FALSE(ConsolidaTransazione()); // the inner level of before
    EXPECT_TRUE(FineTransazione());
    EXPECT_TRUE(UniDB->TransazionePersa());
    EXPECT_FALSE(EseguiSQL("insert into persone (key1) values (\"T6\")", {}, "", true));

    // The outermost commit answers false, telling the user why.
    const size_t report = Richieste(TTipoRichiesta::Eccezione);
    EXPECT_FALSE(ConsolidaTransazione());
    EXPECT_EQ(Richieste(TTipoRichiesta::Eccezione), report + 1);
    EXPECT_TRUE(ultimaEccezione().contains(MESSAGGIO_TRANSAZIONE_PERSA));
    EXPECT_TRUE(FineTransazione());
    EXPECT_FALSE(UniDB->TransazionePersa());
    EXPECT_FALSE(UniDB->InTransazione());
    EXPECT_EQ(LeggiAltra("select count(*) from persone"), "1");

    // The session works again: outside a transaction and in a new one.
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"D1\")", {}, "", true));
    ASSERT_TRUE(InizioTransazione());
    EXPECT_TRUE(EseguiSQL("insert into persone (key1) values (\"D2\")", {}, "", true));
    EXPECT_TRUE(ConsolidaTransazione());
    EXPECT_TRUE(FineTransazione());
    EXPECT_EQ(Colonna("select key1 from persone order by key1"), (QStringList{"D1", "D2", "K1"}));
    EXPECT_EQ(Richieste(TTipoRichiesta::Domanda), 0u);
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

// The server's own maintenance (autovacuum) holds a table it cleans and gives
// way to a waiting statement only after the server's deadlock_timeout, well
// past the session's short lock wait. A database is dropped after such a
// hold; a hold that does not end makes the drop give up, the database whole,
// and in both cases the session keeps its own short wait.
TEST_P(DBSoloPostgres, LaEliminazioneDiUnDatabaseAttendeLaManutenzioneDelServer) {
    struct TCaso {
        int TenutaMs; // how long the other connection holds the table; 0: until told
        bool Eliminato;
    };
    for (const TCaso& caso : {TCaso{600, true}, TCaso{0, false}}) {
        SCOPED_TRACE(caso.TenutaMs);
        ASSERT_TRUE(CreaDatabase(QStringLiteral("altro_db")));
        EseguiAltra(QStringLiteral("create table altro_db.t (a integer)"));
        std::atomic<bool> preso{false};
        std::atomic<bool> rilascia{false};
        std::thread manutenzione([&] {
            const QString nome = QStringLiteral("iva_prova_manutenzione");
            {
                QSqlDatabase db = ConnessioneAlServerDiProva(nome);
                if (db.open()) {
                    QSqlQuery q(db);
                    if (q.exec(QStringLiteral("begin")) &&
                        q.exec(QStringLiteral("lock table altro_db.t in share update exclusive mode"))) {
                        preso = true;
                        QElapsedTimer t;
                        t.start();
                        while (caso.TenutaMs > 0 ? t.elapsed() < caso.TenutaMs : !rilascia.load())
                            QThread::msleep(10);
                    }
                    q.exec(QStringLiteral("commit"));
                }
                preso = true;
                db.close();
            }
            QSqlDatabase::removeDatabase(nome);
        });
        QElapsedTimer attesa;
        attesa.start();
        while (!preso && attesa.elapsed() < 30000)
            QThread::msleep(10);
        QElapsedTimer tempo;
        tempo.start();
        EXPECT_EQ(EliminaDatabase(QStringLiteral("altro_db")), caso.Eliminato);
        const qint64 durata = tempo.elapsed();
        rilascia = true;
        manutenzione.join();
        // It waited past the session's own wait, and not without end.
        EXPECT_GT(durata, 400);
        EXPECT_LT(durata, 20000);
        EXPECT_EQ(EsisteDatabase(QStringLiteral("altro_db")), !caso.Eliminato);
        if (!caso.Eliminato) {
            EXPECT_EQ(LeggiAltra(QStringLiteral("select count(*) from altro_db.t")), "0");
        }
        EXPECT_EQ(ColonnaProva(QStringLiteral("show lock_timeout")), QStringList{QStringLiteral("250ms")});
        if (!caso.Eliminato) {
            ASSERT_TRUE(EliminaDatabase(QStringLiteral("altro_db")));
        }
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

// The starts of several workstations on one data database take turns: those
// that only find what they need go together; one that finds something
// missing holds the turn alone while it makes it, and a start that comes
// meanwhile waits, up to its limit, then says why and does not open. A start
// gives its turn back for its daily backup, and sees afterwards what was made.
TEST_P(DBSoloPostgres, LeParteDiAvvioSiAlternanoSoloQuandoUnaCreaQualcosa) {
    const qint64 limite = std::exchange(TUniDB::LimiteAttesaTurnoMs, 1500);
    struct TRipristina {
        qint64 Limite;
        ~TRipristina() {
            TUniDB::AttesaTurno = nullptr;
            TUniDB::LimiteAttesaTurnoMs = Limite;
        }
    } ripristina{limite};
    int attese = 0;
    TUniDB::AttesaTurno = [&attese](qint64) { ++attese; };
    const auto avvio = [this](TUniDB& s) {
        s.ChiediTurnoDiAvvio();
        if (!s.ConnettiServer(m_params)) return false;
        s.TieniCatalogo(true);
        return s.ConnettiDatabase(m_params.Database);
    };
    TUniDB prima;
    ASSERT_TRUE(avvio(prima));
    // A workstation switched off while it holds the turn is found gone by
    // the server within half a minute, and its turn with it.
    EXPECT_EQ(ColonnaProva(QStringLiteral("select current_setting('tcp_keepalives_idle') || ' ' || "
                                          "current_setting('tcp_keepalives_interval') || ' ' || "
                                          "current_setting('tcp_keepalives_count')")),
              QStringList{QStringLiteral("10 5 3")});
    // Last year's table is only read when it is there: asking keeps the turn shared.
    EXPECT_FALSE(prima.EsisteTabella(QStringLiteral("tbl_impostazioni_2024"), false, false));
    TUniDB seconda;
    QElapsedTimer tempo;
    tempo.start();
    ASSERT_TRUE(avvio(seconda));
    EXPECT_EQ(attese, 0);
    // The second start makes its daily backup without its turn: the first
    // finds a table missing and holds the turn alone at once, knowing the
    // database as it was.
    seconda.SospendiTurno();
    EXPECT_FALSE(prima.EsisteTabella(QStringLiteral("da_fare"), false));
    EXPECT_EQ(attese, 0);
    // A start that comes now waits, and past its limit does not open.
    TUniDB terza;
    tempo.restart();
    EXPECT_FALSE(avvio(terza));
    EXPECT_GE(tempo.elapsed(), 1500);
    EXPECT_GT(attese, 0);
    bool detto = false;
    for (const auto& r : m_ui->Port().Richieste)
        detto = detto || (r.Richiesta.Testo + r.Richiesta.TestoEspanso)
                             .contains(QStringLiteral("Un'altra postazione sta preparando il database"));
    EXPECT_TRUE(detto);
    // The first start makes the table and ends: the next one opens at
    // once, and its catalogue has the table.
    prima.EseguiDiretto(QStringLiteral("create table da_fare (a integer)"));
    prima.TieniCatalogo(false);
    attese = 0;
    // The second start's backup ends: it takes its turn back and sees what
    // the first one made meanwhile.
    seconda.RiprendiTurno();
    EXPECT_EQ(attese, 0);
    EXPECT_TRUE(seconda.EsisteTabella(QStringLiteral("da_fare"), false));
    seconda.TieniCatalogo(false);
    TUniDB quarta;
    ASSERT_TRUE(avvio(quarta));
    EXPECT_EQ(attese, 0);
    EXPECT_TRUE(quarta.EsisteTabella(QStringLiteral("da_fare"), false));
    quarta.TieniCatalogo(false);
    // A start that comes while another one makes the database waits for it,
    // then opens and finds what it made.
    const QString prendi = QStringLiteral("select ") + TDialettoPostgreSQL::EspressioneTurno(
                                                           *UniDB->Connessione().driver(), m_params.Database,
                                                           TDialettoDB::TTurno::Esclusivo);
    const QString schema = m_params.Database.toLower();
    std::atomic<int> fase{0};
    // The other start ends only once this one has said it waits, however
    // slow the machine.
    std::atomic<bool> rilascia{false};
    TUniDB::AttesaTurno = [&](qint64) {
        ++attese;
        rilascia = true;
    };
    std::thread altra([&] {
        const QString nome = QStringLiteral("iva_prova_turno");
        {
            QSqlDatabase db = ConnessioneAlServerDiProva(nome);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(prendi) && q.next() && q.value(0).toBool()) {
                    fase = 1;
                    QElapsedTimer tenuta;
                    tenuta.start();
                    while (!rilascia.load() && tenuta.elapsed() < 30000)
                        QThread::msleep(10);
                    q.exec(QStringLiteral("create table %1.fatta_intanto (a integer)").arg(schema));
                }
                db.close();
            }
            fase = 2;
        }
        QSqlDatabase::removeDatabase(nome);
    });
    while (fase.load() == 0)
        QThread::msleep(5);
    TUniDB sesta;
    const bool aperta = avvio(sesta);
    altra.join();
    ASSERT_TRUE(aperta);
    EXPECT_GT(attese, 0);
    EXPECT_TRUE(sesta.EsisteTabella(QStringLiteral("fatta_intanto"), false));
}
