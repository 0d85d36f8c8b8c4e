// The server check of start-up (step 30) on the PostgreSQL server of the test
// run: when the connection fails, the question names the cause the server
// gave (not reachable, database missing, login refused) with its own text,
// and offers "Riprova" and "Annulla"; Enter stops the start. A client
// library that cannot be loaded is one more such cause.

#include "support/DatabaseProva.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"
#include "support/StampaQt.h"

#include "database/LibDB.h"
#include "database/LibDBLibpq.h"
#include "database/LibDBUtils.h"
#include "database/LibImpostazioni.h"
#include "database/LibLockArchivio.h"
#include "database/LibLockUtils.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QFile>
#include <QSqlDatabase>
#include <QThread>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

// A scripted port that runs an action of the test when the first question
// comes, as a user who mends the cause before pressing a button.
class TPortConAzione : public TScriptedUiPort {
public:
    std::function<void()> Azione;
    TRispostaUi Mostra(const TRichiestaUi& richiesta) override {
        if (richiesta.Tipo == TTipoRichiesta::Domanda && Azione) {
            Azione();
            Azione = nullptr;
        }
        return TScriptedUiPort::Mostra(richiesta);
    }
};

// Runs one statement as the cluster's superuser; a failure fails the test.
bool EseguiComeAmministratore(const QString& sql) {
    auto& server = TServerPostgresTest::Istanza();
    const bool ok = server.EseguiComeAmministratore(sql);
    EXPECT_TRUE(ok) << server.Errore().toStdString();
    return ok;
}

const QString RUOLO_CON_PASSWORD = QStringLiteral("iva_con_password");

class ConnessioneAvvio : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_cartella.isValid());
        auto& server = TServerPostgresTest::Istanza();
        ASSERT_TRUE(server.AvviaPrivato()) << server.Errore().toStdString();
        AzzeraPrgConf();
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        PrgConf.Impostazioni.NomeFileSuDisco = m_cartella.path() + QStringLiteral("/Impostazioni_2025.txt");
        PrgConf.DBParams = server.Parametri();
        auto port = std::make_unique<TPortConAzione>();
        m_port = port.get();
        m_precedente = InstallaUiPort(std::move(port));
    }
    void TearDown() override { InstallaUiPort(std::move(m_precedente)); }

    // The one question of the check; fails the test when there is not exactly one.
    TRichiestaUi Domanda() const {
        EXPECT_EQ(m_port->Conta(TTipoRichiesta::Domanda), 1u);
        return m_port->Ultima(TTipoRichiesta::Domanda).Richiesta;
    }

    QTemporaryDir m_cartella;
    TPortConAzione* m_port = nullptr;
    std::unique_ptr<TUiPort> m_precedente;
};

struct TCasoMotivo {
    const char* Nome;
    std::function<void(TDBParams&)> Parametri;
    QString Causa;
    // A piece of the server's own text that names what it refused.
    std::function<QString(const TDBParams&)> Dettaglio;
};

void PrintTo(const TCasoMotivo& c, std::ostream* os) {
    *os << c.Nome;
}

class MotivoConnessione : public ConnessioneAvvio, public ::testing::WithParamInterface<TCasoMotivo> {};

TEST_P(MotivoConnessione, LaDomandaNominaLaCausaDelServerEInvioFermaLAvvio) {
    const TCasoMotivo& c = GetParam();
    ASSERT_TRUE(EseguiComeAmministratore(
        QStringLiteral("do $$ begin if not exists (select 1 from pg_roles where rolname = '%1') then "
                       "create role %1 login password 'giusta'; end if; end $$")
            .arg(RUOLO_CON_PASSWORD)));
    ASSERT_TRUE(TServerPostgresTest::Istanza().RichiediPassword(RUOLO_CON_PASSWORD))
        << TServerPostgresTest::Istanza().Errore().toStdString();
    c.Parametri(PrgConf.DBParams);
    // Refused log-ins, as the server counts them where it locks roles out.
    const auto rifiutati = [] {
        QFile log(TServerPostgresTest::Istanza().FileLog());
        if (!log.open(QIODevice::ReadOnly)) return qsizetype(-1);
        return qsizetype(log.readAll().count("password authentication failed"));
    };
    const qsizetype primaDellAvvio = rifiutati();
    ASSERT_GE(primaDellAvvio, 0);

    EXPECT_FALSE(CheckConnessioneAlServer());
    const TRichiestaUi d = Domanda();
    // Unreachable only when the server did not answer.
    const bool muto = QString::fromLatin1(c.Nome) == QStringLiteral("ServerFermo");
    EXPECT_TRUE(
        d.Testo.startsWith(muto ? QStringLiteral("Impossibile connettersi al server: 127.0.0.1")
                                : QStringLiteral("Connessione al database non riuscita (server 127.0.0.1")))
        << d.Testo.toStdString();
    EXPECT_EQ(rifiutati() - primaDellAvvio,
              QString::fromLatin1(c.Nome) == QStringLiteral("PasswordErrata") ? 1 : 0)
        << "one log-in per choice of the user";
    EXPECT_TRUE(d.Testo.contains(c.Causa)) << d.Testo.toStdString();
    EXPECT_TRUE(d.Testo.contains(c.Dettaglio(PrgConf.DBParams))) << d.Testo.toStdString();
    EXPECT_TRUE(d.Testo.contains(PrgConf.Impostazioni.NomeFileSuDisco));
    ASSERT_EQ(d.Bottoni.size(), 2u);
    EXPECT_EQ(d.Bottoni[0].Caption, "Riprova");
    EXPECT_EQ(d.Bottoni[1].Caption, "Annulla");
    // Enter answers "Annulla": an unattended start ends instead of retrying for ever.
    EXPECT_EQ(d.BottoneDefault, 1);
}

// In the program, which has the window "Selezione del server", the cause
// still comes first: the window opens only when asked for, and Enter stops
// the start without it.
TEST_P(MotivoConnessione, ConLaSceltaDelServerLaCausaVienePrima) {
    const TCasoMotivo& c = GetParam();
    ASSERT_TRUE(EseguiComeAmministratore(
        QStringLiteral("do $$ begin if not exists (select 1 from pg_roles where rolname = '%1') then "
                       "create role %1 login password 'giusta'; end if; end $$")
            .arg(RUOLO_CON_PASSWORD)));
    ASSERT_TRUE(TServerPostgresTest::Istanza().RichiediPassword(RUOLO_CON_PASSWORD))
        << TServerPostgresTest::Istanza().Errore().toStdString();
    c.Parametri(PrgConf.DBParams);
    int finestre = 0;
    size_t domandePrima = 0;
    LoginSQLServer = [&](TDBParams&) {
        ++finestre;
        domandePrima = m_port->Conta(TTipoRichiesta::Domanda);
        return false;
    };
    struct TFine {
        ~TFine() { LoginSQLServer = nullptr; }
    } fine;

    EXPECT_FALSE(CheckConnessioneAlServer());
    EXPECT_EQ(finestre, 0);
    const TRichiestaUi d = Domanda();
    EXPECT_TRUE(d.Testo.contains(c.Causa)) << d.Testo.toStdString();
    EXPECT_FALSE(d.Testo.contains(QStringLiteral("SQL Server"))) << d.Testo.toStdString();
    ASSERT_EQ(d.Bottoni.size(), 3u);
    EXPECT_EQ(d.Bottoni[0].Caption, "Riprova");
    EXPECT_EQ(d.Bottoni[1].Caption, "Selezione del server");
    EXPECT_EQ(d.Bottoni[2].Caption, "Annulla");
    EXPECT_EQ(d.BottoneDefault, 2);

    m_port->PremiBottone(1);
    EXPECT_FALSE(CheckConnessioneAlServer());
    EXPECT_EQ(finestre, 1);
    EXPECT_EQ(domandePrima, 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, MotivoConnessione,
    ::testing::Values(
        TCasoMotivo{"ServerFermo", [](TDBParams& p) { p.Porta = TServerPostgresTest::PortaChiusa(); },
                    "non risponde: è spento, oppure l'indirizzo o la porta non sono corretti",
                    [](const TDBParams& p) { return QString::number(p.Porta); }},
        TCasoMotivo{"DatabaseMancante", [](TDBParams& p) { p.Istanza = "iva_database_mancante"; },
                    "Il database \"iva_database_mancante\" non esiste sul server",
                    [](const TDBParams& p) { return "\"" + p.Istanza + "\""; }},
        TCasoMotivo{"PasswordErrata",
                    [](TDBParams& p) {
                        p.Username = RUOLO_CON_PASSWORD;
                        p.Password = "sbagliata";
                    },
                    "Il server ha rifiutato l'autenticazione dell'utente \"" + RUOLO_CON_PASSWORD + "\"",
                    [](const TDBParams& p) { return "\"" + p.Username + "\""; }},
        TCasoMotivo{"PasswordNonSalvata",
                    [](TDBParams& p) {
                        p.Username = RUOLO_CON_PASSWORD;
                        p.Password.clear();
                    },
                    "Il server chiede una password per l'utente \"" + RUOLO_CON_PASSWORD + "\"",
                    [](const TDBParams&) { return QStringLiteral("password"); }}),
    [](const ::testing::TestParamInfo<TCasoMotivo>& i) { return std::string(i.param.Nome); });

TEST_F(ConnessioneAvvio, RiprovaDopoCheIlDatabaseECreatoProsegueLAvvio) {
    const QString nome = QStringLiteral("iva_creato_dopo");
    ASSERT_TRUE(EseguiComeAmministratore(QStringLiteral("drop database if exists ") + nome));
    PrgConf.DBParams.Istanza = nome;
    m_port->Azione = [nome] { EseguiComeAmministratore(QStringLiteral("create database ") + nome); };
    m_port->PremiBottone(0); // "Riprova"

    EXPECT_TRUE(CheckConnessioneAlServer());
    EXPECT_TRUE(Domanda().Testo.contains("non esiste"));
    // The start would go on with the check's connection and the lock
    // store's opened beside it; here they are closed, so that the database
    // can go.
    TUniDB::ChiudiConnessioneVerificata();
    ScartaConnessioneLocksPreaperta();
    EXPECT_TRUE(EseguiComeAmministratore(QStringLiteral("drop database if exists ") + nome));
}

TEST_F(ConnessioneAvvio, UnServerRaggiungibileNonChiedeNulla) {
    EXPECT_TRUE(CheckConnessioneAlServer());
    EXPECT_EQ(m_port->Conta(TTipoRichiesta::Domanda), 0u);
    QStringList motivo{"non toccato"};
    EXPECT_TRUE(VerificaConnessioneSQLServer(PrgConf.DBParams, &motivo));
    EXPECT_EQ(motivo, QStringList{"non toccato"});
}

TEST_F(ConnessioneAvvio, UnaCartellaSQLiteMancanteHaLaSuaCausa) {
    TDBParams p;
    p.Motore = QStringLiteral("SQLITE");
    p.Cartella = m_cartella.path() + QStringLiteral("/non/esiste");
    QStringList motivo;
    EXPECT_FALSE(VerificaConnessioneSQLServer(p, &motivo));
    EXPECT_EQ(motivo, QStringList{"Cartella dei database non trovata: " + p.Cartella});
}

// The client library is loaded on the first connection: when it is missing,
// the connection is refused with the loader's reason instead of ending the
// program, and "Riprova" finds it once installed.
TEST_F(ConnessioneAvvio, LaLibreriaDelClientMancanteRifiutaLaConnessioneConIlMotivo) {
    struct TRipristino {
        ~TRipristino() { Libpq::ImpostaFileLibreria(QByteArrayLiteral("libpq.so.5")); }
    } ripristino;
    Libpq::ImpostaFileLibreria(QByteArrayLiteral("libpq_inesistente.so.5"));
    const QString attesa =
        QStringLiteral("Libreria del client PostgreSQL (libpq_inesistente.so.5) non trovata: ");

    QStringList motivo;
    EXPECT_FALSE(VerificaConnessioneSQLServer(PrgConf.DBParams, &motivo));
    ASSERT_EQ(motivo.size(), 1) << motivo.join(u'\n').toStdString();
    EXPECT_TRUE(motivo[0].startsWith(attesa)) << motivo[0].toStdString();
    // The loader's own words follow, naming the file it looked for.
    EXPECT_TRUE(motivo[0].mid(attesa.size()).contains(QStringLiteral("libpq_inesistente.so.5")))
        << motivo[0].toStdString();

    TUniDB* sessione = CreaConnessioneSQLServer(PrgConf.DBParams);
    EXPECT_EQ(sessione, nullptr);
    ChiudiConnessioneSQLServer(sessione);

    m_port->Azione = [] { Libpq::ImpostaFileLibreria(QByteArrayLiteral("libpq.so.5")); };
    m_port->PremiBottone(0); // "Riprova"
    EXPECT_TRUE(CheckConnessioneAlServer());
    EXPECT_TRUE(Domanda().Testo.contains(attesa)) << Domanda().Testo.toStdString();
    sessione = CreaConnessioneSQLServer(PrgConf.DBParams);
    EXPECT_NE(sessione, nullptr);
    ChiudiConnessioneSQLServer(sessione);
}

// The opening of the data connection also tells whether the data database
// exists (one message with the session's settings): the start's question is
// answered from it while the start keeps the catalogue, and asked of the
// server again once the start is over.
TEST_F(ConnessioneAvvio, LAperturaDiceSeIlDatabaseDeiDatiEsiste) {
    struct TCaso {
        const char* Nome;
        bool Esiste;
    } casi[] = {{"iva_apertura_esistente", true}, {"iva_apertura_mancante", false}};
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        TDBParams p = PrgConf.DBParams;
        p.Database = QString::fromLatin1(c.Nome);
        if (c.Esiste) {
            TUniDB* prima = CreaConnessioneSQLServer(p);
            ASSERT_NE(prima, nullptr);
            EXPECT_TRUE(prima->CreaDatabase(p.Database));
            ChiudiConnessioneSQLServer(prima);
        }
        TUniDB* s = CreaConnessioneSQLServer(p);
        ASSERT_NE(s, nullptr);
        s->TieniCatalogo(true);
        EXPECT_EQ(s->EsisteDatabase(p.Database), c.Esiste);
        EXPECT_FALSE(s->EsisteDatabase(QStringLiteral("iva_apertura_altro")));
        // Dropped meanwhile by another workstation: once the start is over
        // the server is asked again.
        if (c.Esiste) {
            ASSERT_TRUE(TServerPostgresTest::Istanza().EseguiComeAmministratore(
                QStringLiteral("drop schema %1 cascade").arg(p.Database), p.Istanza));
        }
        s->TieniCatalogo(false);
        EXPECT_FALSE(s->EsisteDatabase(p.Database));
        ChiudiConnessioneSQLServer(s);
    }
}

// The lock store's connection opens while the data's does, and the store
// started next takes it: the start waits for one open, not two. With a
// password it opens only once the data's login was let in (a wrong one is
// refused once per try: MotivoConnessione above).
TEST_F(ConnessioneAvvio, LaConnessioneDeiLockSiApreAccantoAQuellaDeiDati) {
    ASSERT_TRUE(EseguiComeAmministratore(
        QStringLiteral("do $$ begin if not exists (select 1 from pg_roles where rolname = '%1') then "
                       "create role %1 login password 'giusta'; end if; end $$")
            .arg(RUOLO_CON_PASSWORD)));
    const auto preaperte = [] {
        QStringList nomi;
        for (const QString& n : QSqlDatabase::connectionNames())
            if (n.startsWith(QStringLiteral("iva_locks_preaperta_"))) nomi << n;
        return nomi;
    };
    // With a password: the connection is there once the check is through.
    {
        TDBParams p = PrgConf.DBParams;
        PrgConf.DBParams.Username = RUOLO_CON_PASSWORD;
        PrgConf.DBParams.Password = QStringLiteral("giusta");
        EXPECT_TRUE(CheckConnessioneAlServer());
        TUniDB::ChiudiConnessioneVerificata();
        ScartaConnessioneLocksPreaperta();
        PrgConf.DBParams = p;
    }
    EXPECT_TRUE(preaperte().isEmpty());
    ASSERT_TRUE(CheckConnessioneAlServer());
    EXPECT_EQ(m_port->Conta(TTipoRichiesta::Domanda), 0u);
    UniDB = CreaConnessioneSQLServer(PrgConf.DBParams);
    ASSERT_NE(UniDB, nullptr);
    ASSERT_TRUE(InitLocks(QStringLiteral("preapertura")));
    const QString presa = Locks->Archivio().Connessione().connectionName();
    EXPECT_TRUE(presa.startsWith(QStringLiteral("iva_locks_preaperta_"))) << presa.toStdString();
    // It works as any: a key taken is held.
    EXPECT_EQ(Locks->StartLockKey(QStringLiteral("RSSMRA"), QString(), 1000), LOCK_PRESO);
    EXPECT_TRUE(Locks->EndLockKey(QStringLiteral("RSSMRA"), 1000));
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    EXPECT_TRUE(preaperte().isEmpty());
}

// The lock connection opened ahead also sends the store's first message
// (its settings and its token) while the data connection opens. The store of
// the settings' database takes that token as its presence; a store of
// another database gives it back: either way the server holds one presence
// for the program, the store's, and the store works.
TEST_F(ConnessioneAvvio, IlTokenDeiLockPresoInAnticipoELUnicaPresenza) {
    const auto presenze = [] {
        QStringList righe;
        EXPECT_TRUE(TServerPostgresTest::Istanza().EseguiComeAmministratore(
            QStringLiteral("select string_agg(objid::bigint::text, ' ') from pg_locks where locktype = "
                           "'advisory' and objsubid = 2 and granted"),
            QStringLiteral("postgres"), &righe));
        return righe.value(0).split(u' ', Qt::SkipEmptyParts);
    };
    struct TCaso {
        const char* Nome;
        QString Database; // the one the store is opened for
    } casi[] = {{"StessoDatabase", QStringLiteral("iva_anticipo_token")},
                {"AltroDatabase", QStringLiteral("iva_anticipo_altro")}};
    PrgConf.DBParams.Database = QStringLiteral("iva_anticipo_token");
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        ASSERT_TRUE(CheckConnessioneAlServer());
        UniDB = CreaConnessioneSQLServer(PrgConf.DBParams);
        ASSERT_NE(UniDB, nullptr);
        ASSERT_TRUE(InitLocks(c.Database));
        EXPECT_TRUE(Locks->Archivio().Connessione().connectionName().startsWith(
            QStringLiteral("iva_locks_preaperta_")));
        EXPECT_EQ(presenze(), QStringList{Locks->Archivio().Titolare()});
        EXPECT_EQ(Locks->StartLockKey(QStringLiteral("RSSMRA"), QString(), 1000), LOCK_PRESO);
        EXPECT_TRUE(Locks->EndLockKey(QStringLiteral("RSSMRA"), 1000));
        FreeLocks();
        ChiudiConnessioneSQLServer(UniDB);
    }
}

// Once the settings' file is known, before the splash, the data and lock
// connections start opening on threads; the check after the splash takes
// both when the settings it reads are the same, and the start waits for
// what is left of one open. Other settings close them unused; a server that
// did not answer the thread is not tried a second time, and its cause is
// told as before.
TEST_F(ConnessioneAvvio, LeConnessioniAperteInAnticipoServonoSoloConGliStessiParametri) {
    const auto sessioniIva = [] {
        QStringList righe;
        EXPECT_TRUE(TServerPostgresTest::Istanza().EseguiComeAmministratore(
            QStringLiteral("select count(*) from pg_stat_activity where application_name = 'IVA'"),
            QStringLiteral("postgres"), &righe));
        return righe.value(0).toInt();
    };
    // A session's server process ends a moment after its connection is
    // closed: the count is asked again until it is the one awaited, for a
    // few seconds at most, and the last one read is answered.
    const auto sessioniAttese = [&sessioniIva](int attese) {
        int n = sessioniIva();
        for (int i = 0; i < 250 && n != attese; ++i) {
            QThread::msleep(20);
            n = sessioniIva();
        }
        return n;
    };
    const auto nomi = [](const QString& prefisso) {
        QStringList r;
        for (const QString& n : QSqlDatabase::connectionNames())
            if (n.startsWith(prefisso)) r << n;
        return r;
    };
    // The threads name their connections as they begin.
    const auto nomiAttesi = [&nomi](const QString& prefisso) {
        QStringList r;
        for (int i = 0; i < 500 && (r = nomi(prefisso)).isEmpty(); ++i)
            QThread::msleep(10);
        return r;
    };
    PrgConf.FileSemaforo.NomeFile = m_cartella.path() + QStringLiteral("/semaforo.txt");
    TDBParams server = PrgConf.DBParams;
    server.LoginModificato = true;
    server.Authentication = QStringLiteral("auServer");
    const auto scriviImpostazioni = [&](const TDBParams& p) {
        ASSERT_TRUE(SalvaParametriDatabase(p));
        PrgConf.DBParams = TDBParams();
        ASSERT_TRUE(CaricaParametriDatabase(PrgConf.DBParams));
    };
    const int prima = sessioniIva();

    // The same settings: two sessions on the server, the ones opened ahead.
    scriviImpostazioni(server);
    PreapriConnessioniDiAvvio();
    const QStringList dati = nomiAttesi(QStringLiteral("iva_verifica_connessione_"));
    const QStringList locks = nomiAttesi(QStringLiteral("iva_locks_preaperta_"));
    ASSERT_EQ(dati.size(), 1);
    ASSERT_EQ(locks.size(), 1);
    ASSERT_TRUE(CheckConnessioneAlServer());
    EXPECT_EQ(m_port->Conta(TTipoRichiesta::Domanda), 0u);
    UniDB = CreaConnessioneSQLServer(PrgConf.DBParams);
    ASSERT_NE(UniDB, nullptr);
    EXPECT_EQ(UniDB->Connessione().connectionName(), dati.first());
    ASSERT_TRUE(InitLocks(QStringLiteral("anticipo")));
    EXPECT_EQ(Locks->Archivio().Connessione().connectionName(), locks.first());
    EXPECT_EQ(sessioniAttese(prima + 2), prima + 2);
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    EXPECT_EQ(sessioniAttese(prima), prima);

    // Settings changed before the check reads them (another database):
    // the check's connection is a new one and those opened ahead are gone.
    TDBParams altro = server;
    altro.Istanza = QStringLiteral("postgres");
    scriviImpostazioni(altro);
    PreapriConnessioniDiAvvio();
    const QStringList anticipata = nomiAttesi(QStringLiteral("iva_verifica_connessione_"));
    ASSERT_EQ(anticipata.size(), 1);
    scriviImpostazioni(server);
    ASSERT_TRUE(CheckConnessioneAlServer());
    EXPECT_FALSE(QSqlDatabase::contains(anticipata.first()));
    UniDB = CreaConnessioneSQLServer(PrgConf.DBParams);
    ASSERT_NE(UniDB, nullptr);
    EXPECT_NE(UniDB->Connessione().connectionName(), anticipata.first());
    EXPECT_EQ(UniDB->Connessione().databaseName(), server.Istanza);
    ChiudiConnessioneSQLServer(UniDB);
    ScartaConnessioneLocksPreaperta();
    EXPECT_EQ(sessioniAttese(prima), prima);

    // A server that does not answer: the question names the cause, as without
    // the early open; Enter stops the start.
    TDBParams fermo = server;
    fermo.Porta = TServerPostgresTest::PortaChiusa();
    scriviImpostazioni(fermo);
    PreapriConnessioniDiAvvio();
    EXPECT_FALSE(CheckConnessioneAlServer());
    EXPECT_TRUE(Domanda().Testo.contains(QStringLiteral("non risponde"))) << Domanda().Testo.toStdString();
    EXPECT_TRUE(nomi(QStringLiteral("iva_verifica_connessione_")).isEmpty());

    // SQLite opens nothing ahead.
    TDBParams lite;
    lite.Motore = QStringLiteral("SQLITE");
    lite.Cartella = m_cartella.path();
    scriviImpostazioni(lite);
    PreapriConnessioniDiAvvio();
    EXPECT_TRUE(nomi(QStringLiteral("iva_verifica_connessione_")).isEmpty());
    EXPECT_TRUE(nomi(QStringLiteral("iva_locks_preaperta_")).isEmpty());
}

} // namespace
