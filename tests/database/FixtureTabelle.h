#pragma once
// The cases of tables, fields, records and copies run on SQLite (a real file
// in a temporary folder) and on a real PostgreSQL server started by the test
// run. Each test gets a new session on a new, empty data database, a
// scripted user-interface port, and an empty definition registry into which
// it can put definitions written in the test.

#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/StampaQt.h"

#include "database/LibDB.h"
#include "support/DefinizioniProva.h"
#include "support/IstruzioniProva.h"
#include "support/ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

// A column list as "name:kind:size ...", for comparisons.
inline QString Descrivi(const TListaCampiDef& l) {
    QStringList s;
    for (const TCampoDef& c : l)
        s << QStringLiteral("%1:%2:%3").arg(c.Nome).arg(int(c.Tipo)).arg(c.Size);
    return s.join(u' ');
}

// The test name suffix of each engine.

class DBTab : public TProvaMotore {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts a definition into the registry: "globale" with the table name (and
    // the extra "globale" lines), then one section per "name=letter[len]".
    void Definizione(int idRes, const QString& tabella, const QStringList& colonne,
                     const QString& globaleExtra = QString()) {
        DefinizioneProva(idRes, tabella, colonne, {globaleExtra, false});
    }
    // Runs a statement as written (no quote conversion); fails the test when it fails.
    void Esegui(const QString& sql) { EseguiProva(sql); }
    // The first column of every row of a select, as text.
    QStringList Colonna(const QString& select) { return ColonnaProva(select); }
    size_t Messaggi() const { return m_ui->Port().Richieste.size(); }
    QString UltimoTesto() const {
        return m_ui->Port().Richieste.empty() ? QString() : m_ui->Port().Richieste.back().Richiesta.Testo;
    }
};
