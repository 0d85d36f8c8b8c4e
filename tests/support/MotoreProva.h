#pragma once
// The base of the fixtures whose cases run on each engine, the parameter
// being the engine's name ("SQLITE" or "POSTGRESQL"): a temporary folder, the
// connection of the new data database the case opens (a file in that folder
// or a database of the test server), and a scripted user-interface port.
// The steps are separate because each fixture takes them in its own order
// (some set up the program's settings or the registry in between); each
// fixture keeps only what is its own.

#include "framework/LibGlobals.h"
#include "support/ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class TProvaMotore : public ::testing::TestWithParam<const char*> {
protected:
    bool IsPostgres() const { return QString::fromLatin1(GetParam()) == QStringLiteral("POSTGRESQL"); }

    // A scripted port for the case, the framework counting as running.
    void AvviaUi() { m_ui = std::make_unique<TUiScriptata>(true); }
    TScriptedUiPort& Ui() { return m_ui->Port(); }

    // The shipped definitions as the registry's source, and the registry
    // loaded from the release's information file; fails the case when the
    // load fails.
    void CaricaDefinizioniInstallate();
    // A new, empty data database of that name with the session UniDB on it
    // (see ApriDatabaseDiProva): call it inside ASSERT_NO_FATAL_FAILURE.
    void ApriDatabase(const QString& nome);

    // When the case has failed, every message the user was shown, on the
    // error stream: its text and, with espanso, its expanded text.
    void MostraMessaggiSeFallito(bool espanso = true) const;
    // The session's data database opened on db, already added with the
    // engine's driver, as another workstation opens it: on the test server,
    // or the session's own file, the only data file of its folder. prefisso
    // gets what stands before a table's name there: the schema on
    // PostgreSQL, nothing on SQLite. Call inside ASSERT_NO_FATAL_FAILURE.
    void ApriComeAltraPostazione(QSqlDatabase& db, QString& prefisso) const;
    // Closes the session UniDB.
    static void ChiudiSessione();
    // Frees the registry and leaves it without a source of definitions.
    static void ChiudiDefinizioni();

    TDBParams m_params;
    QTemporaryDir m_cartella;
    std::unique_ptr<TUiScriptata> m_ui;
};
