/*
 * Gives each table case, on both engines, a port, a new database and an empty ResInfoList.
 * TearDown shows the recorded messages while m_ui still exists, then clears the globals so that
 * nothing reaches the next case.
 */
#include "FixtureTabelle.h"

#include "database/LibDBUtils.h"
#include "framework/LibResUtils.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include <iostream>

static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

INSTANTIATE_TEST_SUITE_P(Motori, DBTab, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

void DBTab::SetUp() {
    AvviaUi();
    ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_tabelle")));
    ResInfoList = std::make_unique<TResInfoList>(MAX_ID_RES + 1);
}

void DBTab::TearDown() {
    // A failed case shows what the user was told.
    MostraMessaggiSeFallito();
    ChiudiSessione();
    ResInfoList.reset();
    HandleEventGlobale = nullptr;
    m_ui.reset();
}
