// A value of each column type of the server reads the same through the
// session's connection (the Qt driver, its columns described by the dialect)
// and through the lock store's (the client library alone): same kind of
// value in the record, same value.

#include "database/LibDBDriverLibpq.h"
#include "database/LibDBLibpq.h"
#include "database/LibDBPostgreSQL.h"
#include "support/ServerPostgresTest.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

// Opens connections on the server of TServerPostgresTest and remembers their names in m_aperte, so
// that TearDown can drop them from Qt's global connection list. A case that stops early still gets
// this cleanup.
class TipiColonnePostgres : public ::testing::Test {
protected:
    void SetUp() override {
        auto& server = TServerPostgresTest::Istanza();
        ASSERT_TRUE(server.Avvia()) << server.Errore().toStdString();
    }
    void TearDown() override {
        // The false keeps database() from reopening a connection that is only fetched to be
        // closed. The test's own QSqlDatabase and QSqlQuery copies are gone by now, as
        // removeDatabase requires: a connection still in use would draw a warning from Qt.
        for (const QString& nome : m_aperte) {
            QSqlDatabase::database(nome, false).close();
            QSqlDatabase::removeDatabase(nome);
        }
    }

    QSqlDatabase Apri(bool libpq) {
        // The count of names taken so far makes each name unique in a case: tipi_colonne_0, then
        // tipi_colonne_1. Reusing a name would replace the earlier connection.
        const QString nome = QStringLiteral("tipi_colonne_%1").arg(m_aperte.size());
        const TDBParams p = TServerPostgresTest::Istanza().Parametri();
        QSqlDatabase db = libpq ? QSqlDatabase::addDatabase(CreaDriverLibpq(), nome)
                                : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
        // Noted before open(), so a connection that fails to open is removed too.
        m_aperte << nome;
        db.setHostName(p.Server);
        db.setPort(p.Porta);
        db.setDatabaseName(p.Istanza);
        db.setUserName(p.Username);
        db.setPassword(p.Password);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one. The caller therefore checks isOpen() itself.
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        return db;
    }

    QStringList m_aperte;
};

// Espressione is SQL pasted into "select %1 as v"; Atteso is the type that both records must give
// for that column.
struct TCaso {
    const char* Espressione;
    QMetaType::Type Atteso;
};

} // namespace

TEST_F(TipiColonnePostgres, OgniTipoSiLeggeUgualeDaiDueDriver) {
    QSqlDatabase qt = Apri(false);
    QSqlDatabase libpq = Apri(true);
    ASSERT_TRUE(qt.isOpen() && libpq.isOpen());
    // abstime and reltime (702, 703) left the server with version 12: read
    // when the server still has them.
    QSqlQuery vecchi(libpq);
    ASSERT_TRUE(vecchi.exec(QStringLiteral("select count(*) from pg_type where oid in (702, 703)")));
    ASSERT_TRUE(vecchi.next());
    // Both types must be there, since the two cases are added together.
    const bool conTempiVecchi = vecchi.value(0).toInt() == 2;

    // Values are picked at the edges. 9007199254740993 is 2^53 + 1, which a double would round to
    // ...992; -32768 and 2147483647 are the limits of their types; the bytea starts with a zero
    // byte, which would cut a C string short; the typed nulls check that a column keeps its type
    // without a value.
    std::vector<TCaso> casi{
        {"true", QMetaType::Bool},
        {"false", QMetaType::Bool},
        {"9007199254740993::bigint", QMetaType::LongLong},
        {"(-32768)::smallint", QMetaType::Int},
        {"2147483647::integer", QMetaType::Int},
        {"'pg_class'::regclass::oid", QMetaType::QString},
        {"1.5::real", QMetaType::Double},
        {"(-2.25)::double precision", QMetaType::Double},
        {"12345678.12345::numeric(21,5)", QMetaType::Double},
        {"'\\x00ff41'::bytea", QMetaType::QByteArray},
        {"''::bytea", QMetaType::QByteArray},
        {"'àèì testo'::text", QMetaType::QString},
        {"'abc'::varchar(10)", QMetaType::QString},
        {"'2025-02-28'::date", QMetaType::QDate},
        {"'23:59:58.125'::time", QMetaType::QTime},
        {"'2025-03-01 10:20:30.5'::timestamp", QMetaType::QDateTime},
        {"'2025-03-01 10:20:30+02'::timestamptz", QMetaType::QDateTime},
        {"null::integer", QMetaType::Int},
        {"null::bytea", QMetaType::QByteArray},
    };
    if (conTempiVecchi) {
        casi.push_back({"'2001-02-03 04:05:06'::abstime", QMetaType::QDate});
        casi.push_back({"'1 day'::reltime", QMetaType::QDate});
    }
    TDialettoPostgreSQL dialetto;
    for (const TCaso& caso : casi) {
        SCOPED_TRACE(caso.Espressione);
        const QString sql = QStringLiteral("select %1 as v").arg(QString::fromUtf8(caso.Espressione));
        QSqlQuery a(qt);
        QSqlQuery b(libpq);
        ASSERT_TRUE(a.exec(sql)) << a.lastError().text().toStdString();
        ASSERT_TRUE(b.exec(sql)) << b.lastError().text().toStdString();
        ASSERT_TRUE(a.next() && b.next());
        // The two records are obtained differently: on the Qt side the dialect describes the
        // result, while the libpq driver's own record() must already carry the right types.
        const QSqlRecord ra = dialetto.RecordRisultato(a);
        const QSqlRecord rb = b.record();
        ASSERT_EQ(ra.count(), 1);
        ASSERT_EQ(rb.count(), 1);
        EXPECT_EQ(ra.field(0).metaType().id(), int(caso.Atteso));
        EXPECT_EQ(rb.field(0).metaType().id(), int(caso.Atteso));
        const QVariant va = a.value(0);
        const QVariant vb = b.value(0);
        // The Qt driver's own values may come as a wider number: the value counts.
        EXPECT_EQ(vb.metaType().id(), int(caso.Atteso));
        // Compared apart from the value, because in Qt 6 a null integer variant equals one holding
        // 0.
        EXPECT_EQ(va.isNull(), vb.isNull());
        // Date-times are compared as instants, so it does not matter which time zone each driver
        // expresses them in: 10:20:30+02 and 08:20:30 UTC are the same.
        if (caso.Atteso == QMetaType::QDateTime)
            EXPECT_EQ(va.toDateTime().toMSecsSinceEpoch(), vb.toDateTime().toMSecsSinceEpoch());
        else
            EXPECT_EQ(va, vb) << va.toString().toStdString() << " / " << vb.toString().toStdString();
    }
}
