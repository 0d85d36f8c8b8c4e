#pragma once
// The database tests run the same cases on SQLite (a real file in a temporary
// folder) and on a real PostgreSQL server started by the test run. Each test
// gets a new session (UniDB) on a new, empty data database and a scripted
// user-interface port that records every message and answers as planned.

#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/StampaQt.h"

#include "database/LibDB.h"
#include "database/LibDBSql.h"
#include "support/IstruzioniProva.h"
#include "support/ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QTemporaryDir>

#include <memory>
#include <utility>
#include <vector>

struct TColonnaTest {
    QString Nome;
    TTipoCampo Tipo;
    int Size;
};

class DB : public TProvaMotore {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates a table of the current data database with the dialect's types.
    void CreaTabella(const QString& nome, const std::vector<TColonnaTest>& colonne);
    // The "persone" table: key1, cognome (text), importo (float), data (date).
    void CreaPersone(const QStringList& cognomi);
    // A second session on the same data database, as another workstation
    // would have; freed by TearDown.
    TUniDB& AltraSessione();
    // Runs a statement on the other session; fails the test when it fails.
    void EseguiAltra(const QString& sql) {
        EseguiProva(sql, &AltraSessione(), QStringLiteral("altra postazione"));
    }
    // The first column of the first row of a select on the other session.
    QString LeggiAltra(const QString& sql) { return ColonnaProva(sql, &AltraSessione()).value(0); }
    // Values of one column read back by the session, in the given order; the
    // text is converted as the procedural interface converts it.
    QStringList Colonna(const QString& select) { return ColonnaProva(ConvertiApiciSQL(select)); }
    // Requests of a kind that the scripted port received.
    size_t Richieste(TTipoRichiesta tipo) const { return m_ui->Port().Conta(tipo); }

    std::unique_ptr<TUniDB> m_altra;
};
