/*
 * Prepares and clears the database cases, which run once for each engine name. SetUp installs the
 * port, then opens a new database as the session UniDB, and the table helpers build their
 * statements for that session. Their ASSERT checks end only the helper, so the calling test goes
 * on unless it checks for a fatal failure.
 */
#include "FixtureDatabase.h"

#include "database/LibDBUtils.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include <QSqlError>
#include <QSqlQuery>

// The initialiser exists for its call: the environment is registered during static initialisation,
// before the tests run.
static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

INSTANTIATE_TEST_SUITE_P(Motori, DB, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

void DB::SetUp() {
    AvviaUi();
    ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_test")));
}

void DB::TearDown() {
    ChiudiSessione();
    m_altra.reset();
    m_ui.reset();
}

void DB::CreaTabella(const QString& nome, const std::vector<TColonnaTest>& colonne) {
    QStringList c;
    for (const auto& col : colonne)
        c << col.Nome + QStringLiteral(" ") + UniDB->Dialetto().TipoColonna(col.Tipo, col.Size);
    ASSERT_TRUE(UniDB->EseguiSQL(QStringLiteral("create table ") + nome + QStringLiteral(" (") +
                                     c.join(u',') + QStringLiteral(")"),
                                 QStringLiteral("test"), true));
}

void DB::CreaPersone(const QStringList& cognomi) {
    CreaTabella(QStringLiteral("persone"), {{QStringLiteral("key1"), tcText, 20},
                                            {QStringLiteral("cognome"), tcText, 40},
                                            {QStringLiteral("importo"), tcFloat, 0},
                                            {QStringLiteral("data"), tcDate, 0}});
    int i = 0;
    for (const QString& c : cognomi) {
        ++i;
        // The first arg fills both %1 places, so "Rossi" as first surname gives ("K1", "Rossi",
        // 1); data stays null.
        ASSERT_TRUE(EseguiSQL(
            QStringLiteral("insert into persone (key1, cognome, importo) values (\"K%1\", \"%2\", %1)")
                .arg(i)
                .arg(c),
            {}, QString(), true));
    }
}

TUniDB& DB::AltraSessione() {
    if (!m_altra) {
        m_altra = std::make_unique<TUniDB>();
        // EXPECT, because ASSERT cannot return from a function that yields a reference.
        EXPECT_TRUE(m_altra->ConnettiServer(m_params));
        EXPECT_TRUE(m_altra->ConnettiDatabase(m_params.Database));
    }
    return *m_altra;
}
