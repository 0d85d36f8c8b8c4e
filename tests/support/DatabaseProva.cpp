#include "support/DatabaseProva.h"

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "support/ServerPostgresTest.h"

#include <gtest/gtest.h>

void ApriDatabaseDiProva(bool postgres, const QTemporaryDir& cartella, const QString& database,
                         TDBParams& params) {
    if (postgres) {
        auto& server = TServerPostgresTest::Istanza();
        ASSERT_TRUE(server.Avvia()) << server.Errore().toStdString();
        params = server.Parametri();
    } else {
        ASSERT_TRUE(cartella.isValid());
        params.Motore = QStringLiteral("SQLITE");
        params.Cartella = cartella.path();
    }
    params.Database = database;
    UniDB = CreaConnessioneSQLServer(params);
    ASSERT_NE(UniDB, nullptr);
    if (EsisteDatabase(params.Database)) {
        ASSERT_TRUE(EliminaDatabase(params.Database));
    }
    ASSERT_TRUE(CreaDatabase(params.Database));
    ASSERT_TRUE(ConnettiDatabase(params.Database));
}
