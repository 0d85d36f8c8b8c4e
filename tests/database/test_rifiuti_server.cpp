// A server that answers but refuses, on a private PostgreSQL cluster: a
// password changed on the server while a workstation works, a server with
// no free connection, a full disk. Each is told as what it is, in Italian,
// with the server's words under "Dettaglio"; a refused log-in is offered
// the log-in window and never tried again by itself.

#include "support/FinestreProva.h"
#include "support/HelperLock.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"
#include "support/StampaQt.h"

#include "database/LibDB.h"
#include "database/LibDBLibpq.h"
#include "database/LibDBRifiutiServer.h"
#include "database/LibDBUtils.h"
#include "database/LibImpostazioni.h"
#include "database/LibLockForm.h"
#include "database/LibLockUtils.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

namespace {

const QString RUOLO = QStringLiteral("iva_rifiutata");

// Waits up to secondi for condizione; answers whether it came.
bool Attendi(const std::function<bool()>& condizione, int secondi) {
    QElapsedTimer t;
    t.start();
    while (!condizione()) {
        if (t.elapsed() > secondi * 1000) return false;
        QThread::msleep(100);
    }
    return true;
}

class RifiutiServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_cartella.isValid());
        auto& server = TServerPostgresTest::Istanza();
        ASSERT_TRUE(server.AvviaPrivato()) << server.Errore().toStdString();
        AccessiRifiutati::Dimentica();
        AzzeraPrgConf();
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        PrgConf.Impostazioni.NomeFileSuDisco = m_cartella.path() + QStringLiteral("/Impostazioni_2025.txt");
        PrgConf.FileSemaforo.NomeFile = m_cartella.path() + QStringLiteral("/semaforo.txt");
        PrgConf.DBParams = server.Parametri();
        PrgConf.DBParams.Database = QStringLiteral("rifiuti");
    }
    void TearDown() override {
        FreeLocks();
        if (UniDB) ChiudiConnessioneSQLServer(UniDB);
        LoginSQLServer = nullptr;
    }

    // The role of the program, with a password the server asks for.
    void PreparaRuolo(const QString& password) {
        auto& server = TServerPostgresTest::Istanza();
        ASSERT_TRUE(server.EseguiComeAmministratore(
            QStringLiteral("create role %1 login superuser password '%2'").arg(RUOLO, password)))
            << server.Errore().toStdString();
        ASSERT_TRUE(server.RichiediPassword(RUOLO)) << server.Errore().toStdString();
        PrgConf.DBParams.LoginModificato = true;
        PrgConf.DBParams.Authentication = QStringLiteral("auServer");
        PrgConf.DBParams.Username = RUOLO;
        PrgConf.DBParams.Password = password;
        PrgConf.DBParams.SalvaPassword = true;
        ASSERT_TRUE(SalvaParametriDatabase(PrgConf.DBParams));
    }

    // The log-ins the server refused so far, as its log counts them.
    static qsizetype Rifiutati() {
        QFile log(TServerPostgresTest::Istanza().FileLog());
        if (!log.open(QIODevice::ReadOnly)) return -1;
        return log.readAll().count("password authentication failed");
    }

    QTemporaryDir m_cartella;
};

// The password is changed on the server and the sessions of the role are
// ended, as a restart would. The renewals find it refused once and never
// try again; the user's next step is told that the server refused the
// password, costs no log-in, and "Accedi" opens the log-in window, whose new
// password every connection takes (and the settings keep).
TEST_F(RifiutiServer, UnaPasswordCambiataSulServerApreLaFinestraDiAccessoSenzaRiprovareDaSola) {
    TUiScriptata ui;
    PreparaRuolo(QStringLiteral("prima"));
    UniDB = CreaConnessioneSQLServer(PrgConf.DBParams);
    ASSERT_NE(UniDB, nullptr);
    ASSERT_TRUE(UniDB->CreaDatabase(PrgConf.DBParams.Database));
    ASSERT_TRUE(InitLocks(QStringLiteral("rifiuti")));
    ASSERT_EQ(Locks->StartLockKey(QStringLiteral("RSSMRA"), QString(), 1000), LOCK_PRESO);
    const qsizetype inizio = Rifiutati();
    ASSERT_EQ(inizio, 0);

    auto& server = TServerPostgresTest::Istanza();
    ASSERT_TRUE(
        server.EseguiComeAmministratore(QStringLiteral("alter role %1 password 'seconda'").arg(RUOLO)));
    ASSERT_TRUE(server.EseguiComeAmministratore(
        QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where usename = '%1'")
            .arg(RUOLO)));

    // Idle: the renewals find the connection gone and try once.
    EXPECT_TRUE(Attendi([] { return Rifiutati() >= 1; }, 60)) << "the renewals open their connection again";
    QThread::sleep(12);
    EXPECT_EQ(Rifiutati(), 1) << "no log-in tried again while idle";
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Domanda), 0u);

    // A step of the user, given up: told why, and no log-in tried.
    ui->PremiBottone(1); // "Annulla"
    EXPECT_FALSE(UniDB->EseguiSQL(QStringLiteral("select 1"), QStringLiteral("Prova"), true));
    ASSERT_EQ(ui->Conta(TTipoRichiesta::Domanda), 1u);
    const TRichiestaUi d = ui->Ultima(TTipoRichiesta::Domanda).Richiesta;
    EXPECT_TRUE(d.Testo.startsWith("Il server ha rifiutato la password dell'utente \"" + RUOLO + "\"."))
        << d.Testo.toStdString();
    EXPECT_TRUE(d.Testo.contains("Dettaglio:\npassword authentication failed") ||
                d.Testo.contains("password authentication failed for user"))
        << d.Testo.toStdString();
    EXPECT_FALSE(d.Testo.contains("non risponde")) << d.Testo.toStdString();
    EXPECT_FALSE(d.Testo.contains("Wi-Fi")) << d.Testo.toStdString();
    ASSERT_EQ(d.Bottoni.size(), 2u);
    EXPECT_EQ(d.Bottoni[0].Caption, "Accedi");
    EXPECT_EQ(d.Bottoni[1].Caption, "Annulla");
    EXPECT_EQ(Rifiutati(), 1);

    // The next step: "Accedi", and the log-in window gives the new password.
    int finestre = 0;
    LoginSQLServer = [&finestre](TDBParams& p) {
        ++finestre;
        EXPECT_EQ(p.Username, RUOLO);
        p.Password = QStringLiteral("seconda");
        p.SalvaPassword = true;
        return true;
    };
    ui->PremiBottone(0); // "Accedi"
    EXPECT_TRUE(UniDB->EseguiSQL(QStringLiteral("select 1"), QStringLiteral("Prova"), true));
    EXPECT_EQ(finestre, 1);
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Domanda), 2u);
    EXPECT_EQ(Rifiutati(), 1);

    // The lock store and its renewals work on with the new password.
    EXPECT_EQ(Locks->StartLockKey(QStringLiteral("VRDLGU"), QString(), 1000), LOCK_PRESO);
    QStringList righe;
    EXPECT_TRUE(Attendi(
        [&] {
            righe.clear();
            server.EseguiComeAmministratore(
                QStringLiteral("select count(*) from pg_stat_activity where usename = '%1'").arg(RUOLO),
                QStringLiteral("postgres"), &righe);
            return righe.value(0).toInt() >= 3;
        },
        60))
        << "session, lock store and renewals connected again: " << righe.value(0).toStdString();
    QThread::sleep(10);
    EXPECT_EQ(Rifiutati(), 1);
    // The settings keep the new password for the next start.
    TDBParams letti;
    ASSERT_TRUE(CaricaParametriDatabase(letti));
    EXPECT_EQ(letti.Password, QStringLiteral("seconda"));
}

// The password is changed on the server while the lock wait window waits
// for a taxpayer another workstation holds, and the lock store's connection
// ends. The window does not wait on for a store that cannot log in: it asks
// as every connection of the program does, "Accedi"/"Annulla". "Annulla"
// gives the operation up at once; asked again, the question costs no
// log-in; "Accedi" with the new password lets the window go on and take the
// taxpayer once it is free.
TEST_F(RifiutiServer, LaFinestraDiAttesaDelBloccoOffreLAccessoQuandoIlServerRifiutaLaPassword) {
    QObject contesto; // pending guards die with the test
    TUiScriptata ui;
    PreparaRuolo(QStringLiteral("prima"));
    UniDB = CreaConnessioneSQLServer(PrgConf.DBParams);
    ASSERT_NE(UniDB, nullptr);
    ASSERT_TRUE(UniDB->CreaDatabase(PrgConf.DBParams.Database));
    ASSERT_TRUE(InitLocks(QStringLiteral("rifiuti")));
    // The other workstation logs in as another user: its password stays.
    auto& server = TServerPostgresTest::Istanza();
    TDBParams suoi = server.Parametri();
    suoi.Database = PrgConf.DBParams.Database;
    THelperLock lui(QStringLiteral(IVA_LOCK_HELPER));
    ASSERT_TRUE(lui.Avvia(suoi, QStringLiteral("luigi"), QStringLiteral("PC-DUE"), QStringLiteral("IVA")));
    ASSERT_EQ(lui.Start(QStringLiteral("key"), QStringLiteral("RSSMRA")), LOCK_PRESO);
    ASSERT_EQ(Rifiutati(), 0);

    // While the window waits, the password changes and the sessions end.
    bool cambiata = false;
    QTimer guarda;
    QObject::connect(&guarda, &QTimer::timeout, [&] {
        auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"));
        if (!f || f->Count < 1 || cambiata) return;
        cambiata = true;
        EXPECT_TRUE(
            server.EseguiComeAmministratore(QStringLiteral("alter role %1 password 'seconda'").arg(RUOLO)));
        EXPECT_TRUE(server.EseguiComeAmministratore(
            QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where usename = '%1'")
                .arg(RUOLO)));
    });
    guarda.start(50);
    const auto chiudiComunque = [] {
        if (auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"))) f->Rinuncia();
    };
    QTimer::singleShot(90000, &contesto, chiudiComunque);
    ui->PremiBottone(1); // "Annulla"
    EXPECT_FALSE(StartLock(QStringLiteral("RSSMRA"), ltKey, QStringLiteral("Maschera"), true));
    ASSERT_TRUE(cambiata);
    EXPECT_EQ(FinestraVisibile<TLockForm>(QStringLiteral("LockForm")), nullptr);
    ASSERT_EQ(ui->Conta(TTipoRichiesta::Domanda), 1u) << "given up: no question whether to give up";
    const TRichiestaUi d = ui->Ultima(TTipoRichiesta::Domanda).Richiesta;
    EXPECT_TRUE(d.Testo.startsWith("Il server ha rifiutato la password dell'utente \"" + RUOLO + "\"."))
        << d.Testo.toStdString();
    EXPECT_TRUE(d.Testo.contains("password authentication failed")) << d.Testo.toStdString();
    EXPECT_FALSE(d.Testo.contains("non risponde")) << d.Testo.toStdString();
    EXPECT_FALSE(d.Testo.contains("Wi-Fi")) << d.Testo.toStdString();
    ASSERT_EQ(d.Bottoni.size(), 2u);
    EXPECT_EQ(d.Bottoni[0].Caption, "Accedi");
    EXPECT_EQ(d.Bottoni[1].Caption, "Annulla");
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Eccezione), 0u);
    // The lock store and its renewals may each have met the change first;
    // from then on nobody tries the refused password again.
    const qsizetype rifiutati = Rifiutati();
    EXPECT_GE(rifiutati, 1);
    EXPECT_LE(rifiutati, 2);

    // The user's next step: the window again, the question at once, and
    // "Accedi" gives the new password.
    int finestre = 0;
    LoginSQLServer = [&finestre](TDBParams& p) {
        ++finestre;
        EXPECT_EQ(p.Username, RUOLO);
        p.Password = QStringLiteral("seconda");
        p.SalvaPassword = true;
        return true;
    };
    bool liberato = false;
    QObject::disconnect(&guarda, nullptr, nullptr, nullptr);
    QObject::connect(&guarda, &QTimer::timeout, [&] {
        auto* f = FinestraVisibile<TLockForm>(QStringLiteral("LockForm"));
        if (!f || finestre < 1 || liberato ||
            !Controllo<QLabel>(f, "LabelInfo")->text().contains(QStringLiteral("già in uso da")))
            return;
        liberato = true;
        lui.Invia(QStringLiteral("end key RSSMRA"));
    });
    QTimer::singleShot(90000, &contesto, chiudiComunque);
    ui->PremiBottone(0); // "Accedi"
    EXPECT_TRUE(StartLock(QStringLiteral("RSSMRA"), ltKey, QStringLiteral("Maschera"), true));
    guarda.stop();
    EXPECT_TRUE(liberato) << "the window showed the holder again with the new password";
    EXPECT_EQ(finestre, 1);
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Domanda), 2u);
    EXPECT_EQ(Rifiutati(), rifiutati);
    EXPECT_EQ(lui.Start(QStringLiteral("key"), QStringLiteral("RSSMRA")), LOCK_IN_USO);
    // The data session, ended too, opens again with the new password
    // without asking (the statement that found it ended may be lost).
    EXPECT_TRUE(Attendi(
        [] { return UniDB->EseguiSQL(QStringLiteral("select 1"), QStringLiteral("Prova"), false); }, 30));
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Domanda), 2u);
    EXPECT_EQ(Rifiutati(), rifiutati);
}

// Connections of the program's role held open until the server refuses one;
// freed when the object goes.
class TConnessioniOccupate {
public:
    explicit TConnessioniOccupate(const QString& utente) : m_utente(utente.toUtf8()) {}
    ~TConnessioniOccupate() {
        while (!m_aperte.empty())
            Libera();
    }
    // Opens connections until the server refuses one (at most 200); the
    // server's words of the refusal.
    QString Riempi() {
        for (int i = 0; i < 200; ++i) {
            QString rifiuto;
            if (!Apri(&rifiuto)) return rifiuto;
        }
        return QString();
    }
    // One more, tried for up to 30 seconds (a session that ended frees its
    // slot a moment later).
    bool AltraAppenaLibera() {
        return Attendi([this] { return Apri(nullptr); }, 30);
    }
    void Libera() {
        Libpq::Funzioni().PQfinish(m_aperte.back());
        m_aperte.pop_back();
    }

private:
    bool Apri(QString* rifiuto) {
        const Libpq::TFunzioni& pq = Libpq::Funzioni();
        const QByteArray porta = QByteArray::number(TServerPostgresTest::Istanza().Porta());
        const char* chiavi[] = {"host", "port", "dbname", "user", nullptr};
        const char* valori[] = {"127.0.0.1", porta.constData(), "postgres", m_utente.constData(), nullptr};
        PGconn* c = pq.PQconnectdbParams(chiavi, valori, 0);
        if (c && pq.PQstatus(c) == CONNECTION_OK) {
            m_aperte.push_back(c);
            return true;
        }
        if (rifiuto && c) *rifiuto = QString::fromUtf8(pq.PQerrorMessage(c));
        if (c) pq.PQfinish(c);
        return false;
    }
    QByteArray m_utente;
    std::vector<PGconn*> m_aperte;
};

// Every connection a role without the superuser's privileges may have is
// taken (the server keeps all but five for the superuser). At the start and
// during the work the program says that the server has no connection free
// and what to do, with the server's words under "Dettaglio"; "Riprova" goes
// on once one is free.
TEST_F(RifiutiServer, UnServerSenzaConnessioniLibereLoDiceAllAvvioEDuranteIlLavoro) {
    TUiScriptata ui;
    auto& server = TServerPostgresTest::Istanza();
    const QString ruolo = QStringLiteral("iva_affollata");
    ASSERT_TRUE(server.EseguiComeAmministratore(QStringLiteral("create role %1 login").arg(ruolo)));
    ASSERT_TRUE(server.EseguiComeAmministratore(
        QStringLiteral("alter database %1 owner to %2").arg(TServerPostgresTest::NomeDatabase(), ruolo)));
    ASSERT_TRUE(server.EseguiComeAmministratore(
        QStringLiteral("alter system set superuser_reserved_connections = 95")));
    ASSERT_TRUE(server.Riavvia()) << server.Errore().toStdString();
    PrgConf.DBParams.Username = ruolo;
    UniDB = CreaConnessioneSQLServer(PrgConf.DBParams);
    ASSERT_NE(UniDB, nullptr);
    ASSERT_TRUE(UniDB->CreaDatabase(PrgConf.DBParams.Database));
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("select 1"), QStringLiteral("Prova"), true));

    TConnessioniOccupate occupate(ruolo);
    const QString rifiuto = occupate.Riempi();
    ASSERT_TRUE(rifiuto.contains(QStringLiteral("remaining connection slots are reserved")) ||
                rifiuto.contains(QStringLiteral("too many clients")))
        << rifiuto.toStdString();
    const auto controlla = [](const TRichiestaUi& d) {
        EXPECT_TRUE(
            d.Testo.contains(QStringLiteral("Il server non ha connessioni libere: sono tutte occupate da "
                                            "altre postazioni o da altri programmi.")))
            << d.Testo.toStdString();
        EXPECT_TRUE(d.Testo.contains(QStringLiteral("max_connections"))) << d.Testo.toStdString();
        EXPECT_FALSE(d.Testo.contains(QStringLiteral("password"))) << d.Testo.toStdString();
        EXPECT_FALSE(d.Testo.contains(QStringLiteral("Wi-Fi"))) << d.Testo.toStdString();
        const qsizetype dettaglio = d.Testo.indexOf(QStringLiteral("Dettaglio"));
        EXPECT_GT(dettaglio, 0) << d.Testo.toStdString();
        EXPECT_GT(d.Testo.indexOf(QStringLiteral("connection slots are reserved")), dettaglio)
            << d.Testo.toStdString();
    };

    // At the start of another program.
    ui->PremiBottone(1); // "Annulla"
    EXPECT_FALSE(CheckConnessioneAlServer());
    ASSERT_EQ(ui->Conta(TTipoRichiesta::Domanda), 1u);
    controlla(ui->Ultima(TTipoRichiesta::Domanda).Richiesta);

    // During the work: the session ends (a restart of its server process)
    // and another program takes its place.
    ASSERT_TRUE(server.EseguiComeAmministratore(
        QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where usename = '%1' and "
                       "application_name = 'IVA'")
            .arg(ruolo)));
    ASSERT_TRUE(occupate.AltraAppenaLibera());
    ui->PremiBottone(0); // "Riprova"
    ui->PremiBottone(1); // "Annulla"
    EXPECT_FALSE(UniDB->EseguiSQL(QStringLiteral("select 1"), QStringLiteral("Prova"), true));
    ASSERT_EQ(ui->Conta(TTipoRichiesta::Domanda), 3u);
    const TRichiestaUi d = ui->Ultima(TTipoRichiesta::Domanda).Richiesta;
    controlla(d);
    ASSERT_EQ(d.Bottoni.size(), 2u);
    EXPECT_EQ(d.Bottoni[0].Caption, "Riprova");
    EXPECT_EQ(d.Bottoni[1].Caption, "Annulla");
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Eccezione), 0u) << "given up: no further error window";

    // A connection freed: the next step goes on without a question.
    occupate.Libera();
    EXPECT_TRUE(Attendi(
        [&] { return UniDB->EseguiSQL(QStringLiteral("select 1"), QStringLiteral("Prova"), false); }, 30));
}

// A server with a small max_connections, for the tests that fill it.
class RifiutiServerPiccolo : public RifiutiServer {
protected:
    void SetUp() override {
        auto& server = TServerPostgresTest::Istanza();
        ASSERT_TRUE(server.AvviaPrivato(8)) << server.Errore().toStdString();
        RifiutiServer::SetUp();
    }
};

// Every connection of the server is taken by other programs. The start
// says that the server has no connection free and what to do, and does not
// send the user to the settings file, where nothing is wrong; once one is
// free the start goes on without a word. A wrong database name still
// points to the settings file.
TEST_F(RifiutiServerPiccolo, AllAvvioUnServerSenzaConnessioniLibereNonMandaAiParametri) {
    TUiScriptata ui;
    TConnessioniOccupate occupate(TServerPostgresTest::Utente());
    const QString rifiuto = occupate.Riempi();
    ASSERT_TRUE(rifiuto.contains(QStringLiteral("too many clients"))) << rifiuto.toStdString();

    ui->PremiBottone(1); // "Annulla"
    EXPECT_FALSE(CheckConnessioneAlServer());
    ASSERT_EQ(ui->Conta(TTipoRichiesta::Domanda), 1u);
    const TRichiestaUi d = ui->Ultima(TTipoRichiesta::Domanda).Richiesta;
    EXPECT_TRUE(d.Testo.contains(QStringLiteral("Il server non ha connessioni libere")))
        << d.Testo.toStdString();
    EXPECT_TRUE(d.Testo.contains(QStringLiteral("Chiudere il programma su una postazione")))
        << d.Testo.toStdString();
    EXPECT_TRUE(d.Testo.contains(QStringLiteral("max_connections"))) << d.Testo.toStdString();
    EXPECT_TRUE(d.Testo.contains(QStringLiteral("riprovare più tardi"))) << d.Testo.toStdString();
    EXPECT_FALSE(d.Testo.contains(QStringLiteral("Verificare i parametri"))) << d.Testo.toStdString();
    EXPECT_FALSE(d.Testo.contains(PrgConf.Impostazioni.NomeFileSuDisco)) << d.Testo.toStdString();
    EXPECT_FALSE(d.Testo.contains(QStringLiteral("password"))) << d.Testo.toStdString();
    // What to do comes before the server's own words.
    EXPECT_LT(d.Testo.indexOf(QStringLiteral("riprovare più tardi")),
              d.Testo.indexOf(QStringLiteral("too many clients")))
        << d.Testo.toStdString();
    ASSERT_EQ(d.Bottoni.size(), 2u);
    EXPECT_EQ(d.Bottoni[0].Caption, "Riprova");

    // Connections freed: the start goes on without a question.
    for (int i = 0; i < 3; ++i)
        occupate.Libera();
    ASSERT_TRUE(occupate.AltraAppenaLibera());
    occupate.Libera();
    EXPECT_TRUE(CheckConnessioneAlServer());
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Domanda), 1u);

    // A database the server does not have: the settings file is the place.
    PrgConf.DBParams.Istanza = QStringLiteral("iva_mancante");
    ui->PremiBottone(1); // "Annulla"
    EXPECT_FALSE(CheckConnessioneAlServer());
    ASSERT_EQ(ui->Conta(TTipoRichiesta::Domanda), 2u);
    const TRichiestaUi n = ui->Ultima(TTipoRichiesta::Domanda).Richiesta;
    EXPECT_TRUE(n.Testo.contains(QStringLiteral("non esiste sul server"))) << n.Testo.toStdString();
    EXPECT_TRUE(n.Testo.contains(
        QStringLiteral("Verificare i parametri di connessione (sezione \"Database\") nel file:")))
        << n.Testo.toStdString();
    EXPECT_FALSE(n.Testo.contains(QStringLiteral("connessioni libere"))) << n.Testo.toStdString();
}

} // namespace
