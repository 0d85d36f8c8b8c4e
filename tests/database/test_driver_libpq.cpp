// The lock store's connection to the server goes through the client library
// alone: its open sends no statement, values are bound, a text of several
// statements gives each result in turn, and a session the server ended is
// seen as closed, so that the store opens it again.

#include "database/LibDBDriverLibpq.h"
#include "database/LibDBLibpq.h"
#include "database/LibDBPostgreSQL.h"
#include "database/LibLockArchivio.h"
#include "support/ServerPostgresTest.h"

#include "../bench/ProxyLatenza.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <optional>

namespace {

class DriverLibpq : public ::testing::Test {
protected:
    void SetUp() override {
        auto& server = TServerPostgresTest::Istanza();
        ASSERT_TRUE(server.Avvia()) << server.Errore().toStdString();
    }
    void TearDown() override {
        for (const QString& nome : m_aperte) {
            QSqlDatabase::database(nome, false).close();
            QSqlDatabase::removeDatabase(nome);
        }
    }

    // A connection of the driver to the test database; opzioni as the
    // program writes its connection options; porta, when given, a relay's.
    QSqlDatabase Apri(const QString& opzioni = QString(), int porta = 0) {
        const QString nome = QStringLiteral("driver_libpq_%1").arg(m_aperte.size());
        const TDBParams p = TServerPostgresTest::Istanza().Parametri();
        QSqlDatabase db = QSqlDatabase::addDatabase(CreaDriverLibpq(), nome);
        m_aperte << nome;
        db.setHostName(p.Server);
        db.setPort(porta > 0 ? porta : p.Porta);
        db.setDatabaseName(p.Istanza);
        db.setUserName(p.Username);
        db.setPassword(p.Password);
        db.setConnectOptions(opzioni);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        return db;
    }

    static int Pid(const QSqlDatabase& db) {
        PGconn* c = Libpq::ConnessioneDelDriver(db.driver());
        return c ? Libpq::Funzioni().PQbackendPID(c) : 0;
    }

    static QString ComeAmministratore(const QString& sql) {
        QStringList righe;
        EXPECT_TRUE(TServerPostgresTest::Istanza().EseguiComeAmministratore(
            sql, TServerPostgresTest::NomeDatabase(), &righe))
            << TServerPostgresTest::Istanza().Errore().toStdString();
        return righe.value(0);
    }

    QStringList m_aperte;
};

} // namespace

// The open is the startup exchange alone: the server has run no statement
// of the session when it is open, and the session speaks UTF-8 in the ISO
// date style even on a server set otherwise.
TEST_F(DriverLibpq, LAperturaNonMandaIstruzioni) {
    struct TCaso {
        const char* Nome;
        QString Opzioni;
    } casi[] = {
        {"opzioni del programma", QStringLiteral("connect_timeout=15;keepalives=1;application_name=IVA")},
        {"server con stile delle date tedesco", QStringLiteral("options=-c datestyle=German")},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        QSqlDatabase db = Apri(c.Opzioni);
        ASSERT_TRUE(db.isOpen());
        EXPECT_TRUE(IsDriverLibpq(db.driver()));
        const int pid = Pid(db);
        ASSERT_GT(pid, 0);
        // A session that only asked for the ISO style ran that one statement.
        const QString atteso = c.Opzioni.contains(QStringLiteral("German"))
                                   ? QStringLiteral("set datestyle to 'ISO'")
                                   : QString();
        EXPECT_EQ(
            ComeAmministratore(QStringLiteral("select query from pg_stat_activity where pid = %1").arg(pid)),
            atteso);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("show client_encoding; show datestyle")))
            << q.lastError().text().toStdString();
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("UTF8"));
        ASSERT_TRUE(q.nextResult());
        ASSERT_TRUE(q.next());
        EXPECT_TRUE(q.value(0).toString().startsWith(QStringLiteral("ISO")));
    }
}

// Each kind of value the lock store binds comes back as it went, whether
// bound or written into the text by the driver's quoting, with the value
// kinds the Qt driver gives.
TEST_F(DriverLibpq, IValoriLegatiOLetteraliTornanoUguali) {
    QSqlDatabase db = Apri();
    const QDateTime momento(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    struct TCaso {
        const char* Nome;
        QVariant Valore;
        const char* Tipo;
        QMetaType::Type Atteso;
    } casi[] = {
        {"testo con apici e barre", QStringLiteral("l'Aquila \\ \"Sant'Anna\" àèìòù €"), "text",
         QMetaType::QString},
        {"testo vuoto", QStringLiteral(""), "text", QMetaType::QString},
        {"intero", 2147483647, "integer", QMetaType::Int},
        {"intero lungo", qint64(9007199254740993LL), "bigint", QMetaType::LongLong},
        {"vero", true, "boolean", QMetaType::Bool},
        {"falso", false, "boolean", QMetaType::Bool},
        {"momento", momento, "timestamptz", QMetaType::QDateTime},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        const QString sql = QStringLiteral("select cast(? as %1), cast(? as %1) is null").arg(c.Tipo);
        QSqlQuery legata(db);
        ASSERT_TRUE(legata.prepare(sql));
        legata.addBindValue(c.Valore);
        legata.addBindValue(c.Valore);
        ASSERT_TRUE(legata.exec()) << legata.lastError().text().toStdString();
        ASSERT_TRUE(legata.next());
        EXPECT_EQ(legata.value(0).typeId(), c.Atteso);
        EXPECT_EQ(legata.value(0), c.Valore);
        EXPECT_FALSE(legata.value(1).toBool());
        EXPECT_EQ(legata.record().field(0).metaType().id(), c.Atteso);

        QSqlField campo(QString(), c.Valore.metaType());
        campo.setValue(c.Valore);
        QSqlQuery letterale(db);
        ASSERT_TRUE(letterale.exec(
            QStringLiteral("select cast(%1 as %2)").arg(db.driver()->formatValue(campo), c.Tipo)))
            << letterale.lastError().text().toStdString();
        ASSERT_TRUE(letterale.next());
        EXPECT_EQ(letterale.value(0), c.Valore);
    }
    // A text never given goes as NULL, bound or written.
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare(QStringLiteral("select cast(? as text) is null")));
    q.addBindValue(QVariant(QMetaType(QMetaType::QString)));
    ASSERT_TRUE(q.exec());
    ASSERT_TRUE(q.next());
    EXPECT_TRUE(q.value(0).toBool());
}

// A moment is the same instant whatever zone the session writes it in.
TEST_F(DriverLibpq, IMomentiSonoLoStessoIstanteInOgniFuso) {
    QSqlDatabase db = Apri();
    const QDateTime utc(QDate(2026, 1, 1), QTime(21, 34, 5, 678), Qt::UTC);
    for (const char* fuso : {"UTC", "Asia/Kolkata", "America/St_Johns", "Europe/Rome"}) {
        SCOPED_TRACE(fuso);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("set timezone = '%1'; select cast('2026-01-01 21:34:05.678+00' as "
                                          "timestamptz), cast('2026-01-01 21:34:05' as timestamp)")
                               .arg(QString::fromLatin1(fuso))));
        ASSERT_TRUE(q.nextResult());
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toDateTime().toUTC(), utc);
        EXPECT_EQ(q.value(1).toDateTime(), QDateTime(QDate(2026, 1, 1), QTime(21, 34, 5)));
    }
}

// Several statements in one text: each result in turn; a failing one is
// told with the server's state code, and the connection goes on.
TEST_F(DriverLibpq, PiuIstruzioniInUnTestoEUnErrore) {
    QSqlDatabase db = Apri();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(
        QStringLiteral("create temporary table t (id bigint generated by default as identity, x text); "
                       "insert into t (x) values ('a'), ('b'); select x from t order by id")));
    EXPECT_FALSE(q.isSelect());
    ASSERT_TRUE(q.nextResult());
    EXPECT_EQ(q.numRowsAffected(), 2);
    ASSERT_TRUE(q.nextResult());
    EXPECT_TRUE(q.isSelect());
    QStringList x;
    while (q.next())
        x << q.value(0).toString();
    EXPECT_EQ(x, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(q.nextResult());

    // As with the Qt driver, the failure is told when its result is
    // reached, after the results before it.
    ASSERT_TRUE(q.exec(QStringLiteral("select 1; select * from tabella_che_non_esiste; select 2")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_FALSE(q.nextResult());
    EXPECT_EQ(q.lastError().nativeErrorCode(), QStringLiteral("42P01"));
    EXPECT_FALSE(q.exec(QStringLiteral("select * from tabella_che_non_esiste; select 2")));
    EXPECT_EQ(q.lastError().nativeErrorCode(), QStringLiteral("42P01"));
    // Inside a transaction the server refuses until the rollback.
    ASSERT_TRUE(q.exec(QStringLiteral("begin")));
    EXPECT_FALSE(q.exec(QStringLiteral("select 1/0")));
    EXPECT_EQ(q.lastError().nativeErrorCode(), QStringLiteral("22012"));
    ASSERT_TRUE(q.exec(QStringLiteral("rollback")));
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from t")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), 2);
    // The columns of a result are read as the dialect reads the Qt driver's.
    ASSERT_TRUE(q.exec(QStringLiteral("select 1 as uno, 'x'::text as due")));
    const QSqlRecord r = TDialettoPostgreSQL().RecordRisultato(q);
    ASSERT_EQ(r.count(), 2);
    EXPECT_EQ(r.fieldName(1), QStringLiteral("due"));
}

// A session the server ended is no longer open; the failed statement is
// classed as a lost connection, and a new open works.
TEST_F(DriverLibpq, UnaSessioneTerminataNonEPiuAperta) {
    QSqlDatabase db = Apri();
    const int pid = Pid(db);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ComeAmministratore(QStringLiteral("select pg_terminate_backend(%1)").arg(pid)),
              QStringLiteral("true"));
    QSqlQuery q(db);
    EXPECT_FALSE(q.exec(QStringLiteral("select 1")));
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(TDialettoPostgreSQL().ClassificaErrore(q.lastError(), db), edConnessionePersa);
    q = QSqlQuery();
    db.close();
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    QSqlQuery dopo(db);
    ASSERT_TRUE(dopo.exec(QStringLiteral("select 1")));
}

// Statements each synchronised on its own, sent in one message, leave
// together: the server cannot answer the first while the program is still
// making the others, however long that takes, and a network away the
// message costs one round trip. Without it, each leaves as it is made.
TEST_F(DriverLibpq, UnMessaggioDiPiuSincronieEsceTuttoInsieme) {
    const Libpq::TFunzioni& pq = Libpq::Funzioni();
    for (const bool insieme : {true, false}) {
        SCOPED_TRACE(insieme ? "insieme" : "ognuna da sola");
        TProxyLatenza relay(TServerPostgresTest::Istanza().Parametri().Porta, std::chrono::microseconds(0));
        const int porta = relay.Avvia();
        ASSERT_GT(porta, 0);
        QSqlDatabase db = Apri(QString(), porta);
        PGconn* conn = Libpq::ConnessioneDelDriver(db.driver());
        ASSERT_NE(conn, nullptr);
        ASSERT_EQ(pq.PQenterPipelineMode(conn), 1);
        // Whether an answer of the server has reached the program within ms;
        // taken in, so that the next wait is for the next answer.
        const auto risposto = [&](int ms) {
            pollfd p{pq.PQsocket(conn), POLLIN, 0};
            return ::poll(&p, 1, ms) == 1 && pq.PQconsumeInput(conn) == 1;
        };
        const std::int64_t prima = relay.Andate();
        std::optional<Libpq::TInvioUnico> invio;
        if (insieme) invio.emplace(pq, conn);
        constexpr int istruzioni = 3;
        for (int i = 0; i < istruzioni; ++i) {
            const QByteArray sql = "select " + QByteArray::number(i);
            ASSERT_EQ(pq.PQsendQueryParams(conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0),
                      1);
            ASSERT_EQ(pq.PQpipelineSync(conn), 1);
            // Held: no answer while the message is being made (a short look:
            // the system holds a message at most 200 ms). Alone: the answer
            // to each comes before the next is sent.
            if (i + 1 < istruzioni) {
                EXPECT_EQ(risposto(insieme ? 5 : 10000), !insieme);
            }
        }
        if (invio) invio->Invia();
        for (int i = 0; i < istruzioni; ++i) {
            PGresult* r = pq.PQgetResult(conn);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(pq.PQresultStatus(r), PGRES_TUPLES_OK);
            EXPECT_EQ(QByteArray(pq.PQgetvalue(r, 0, 0)), QByteArray::number(i));
            pq.PQclear(r);
            EXPECT_EQ(pq.PQgetResult(conn), nullptr);
            r = pq.PQgetResult(conn);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(pq.PQresultStatus(r), PGRES_PIPELINE_SYNC);
            pq.PQclear(r);
        }
        EXPECT_EQ(pq.PQexitPipelineMode(conn), 1);
        EXPECT_EQ(relay.Andate() - prima, insieme ? 1 : istruzioni);
        // The connection goes on as any other once the message has left.
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("select 7")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 7);
        db.close();
    }
}

// A server that refuses the login says why.
TEST_F(DriverLibpq, UnAccessoRifiutatoDiceIlMotivo) {
    const TDBParams p = TServerPostgresTest::Istanza().Parametri();
    QSqlDatabase db = QSqlDatabase::addDatabase(CreaDriverLibpq(), QStringLiteral("driver_libpq_rifiutata"));
    m_aperte << db.connectionName();
    db.setHostName(p.Server);
    db.setPort(p.Porta);
    db.setDatabaseName(QStringLiteral("database_che_non_esiste"));
    db.setUserName(p.Username);
    EXPECT_FALSE(db.open());
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(db.lastError().text().contains(QStringLiteral("database_che_non_esiste")))
        << db.lastError().text().toStdString();
}

// The lock store on a server works on this connection: its entries keep
// the holder's session number and the server's moment of the lease.
TEST_F(DriverLibpq, LArchivioDeiLockSulServerLoUsa) {
    QSqlDatabase sessione = Apri();
    auto archivio = CreaArchivioLocksPostgreSQL(sessione, QStringLiteral("locks_driver_libpq"));
    archivio->Apri();
    EXPECT_TRUE(IsDriverLibpq(archivio->Connessione().driver()));
    archivio->CreaTabella();
    ASSERT_TRUE(archivio->TentaSemaforo());
    TSezioneLock s;
    s.Sezione = QStringLiteral("KEY_RSSMRA80A01H501U");
    s.Computer = QStringLiteral("Sant'Anna");
    s.Info = QStringLiteral("Stato quadri");
    archivio->Inserisci(s);
    archivio->Conferma();
    const auto voci = archivio->Leggi({s.Sezione});
    ASSERT_EQ(voci.size(), 1u);
    EXPECT_EQ(voci[0].Computer, s.Computer);
    EXPECT_EQ(voci[0].Titolare, archivio->Titolare());
    EXPECT_EQ(voci[0].Pid, Pid(archivio->Connessione()));
    ASSERT_TRUE(voci[0].Contatto.isValid());
    EXPECT_LT(std::abs(voci[0].Contatto.secsTo(QDateTime::currentDateTimeUtc())), 60);
    ASSERT_TRUE(archivio->TentaSemaforo());
    archivio->EliminaRighe({voci[0].Id});
    archivio->Conferma();
    EXPECT_TRUE(archivio->Leggi({s.Sezione}).empty());
    archivio->Chiudi();
}
