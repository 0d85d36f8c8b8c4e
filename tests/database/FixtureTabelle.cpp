#include "FixtureTabelle.h"

#include "database/LibDBUtils.h"
#include "framework/LibResUtils.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include <iostream>

static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

INSTANTIATE_TEST_SUITE_P(Motori, DBTab, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

void DBTab::SetUp() {
    m_ui = std::make_unique<TUiScriptata>(true);
    ASSERT_NO_FATAL_FAILURE(
        ApriDatabaseDiProva(IsPostgres(), m_cartella, QStringLiteral("dati_tabelle"), m_params));
    ResInfoList = std::make_unique<TResInfoList>(MAX_ID_RES + 1);
}

void DBTab::TearDown() {
    // A failed case shows what the user was told.
    if (HasFailure())
        for (const auto& r : m_ui->Port().Richieste)
            std::cerr << "  messaggio: " << r.Richiesta.Testo.toStdString() << " | "
                      << r.Richiesta.TestoEspanso.toStdString() << "\n";
    ChiudiConnessioneSQLServer(UniDB);
    ResInfoList.reset();
    HandleEventGlobale = nullptr;
    m_ui.reset();
}
