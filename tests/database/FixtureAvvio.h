#pragma once
// The start-up cases run on SQLite (a real file in a temporary folder) and on
// a real PostgreSQL server started by the test run. Each test gets a new,
// empty data database with its session, the lock manager on it, a drop
// folder and an application folder of its own, an empty definition registry
// and a scripted user-interface port.

#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/StampaQt.h"

#include "database/LibDB.h"
#include "support/DefinizioniProva.h"
#include "support/IstruzioniProva.h"
#include "support/ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

class DBAvvio : public TProvaMotore {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts a definition into the registry: one section per "name=letter[len]",
    // with its position.
    void Definizione(int idRes, const QString& tabella, const QStringList& colonne) {
        DefinizioneProva(idRes, tabella, colonne, {QString(), true});
    }
    // Writes a file into the drop folder with the given last-write time.
    QString FileInDropFolder(const QString& nome, const QByteArray& contenuto, const QDateTime& data);
    // Runs a statement as written (no quote conversion); fails the test when it fails.
    void Esegui(const QString& sql) { EseguiProva(sql); }
    // The first column of every row of a select, as text.
    QStringList Colonna(const QString& select) { return ColonnaProva(select); }
    QString UltimoTesto() const {
        return m_ui->Port().Richieste.empty() ? QString() : m_ui->Port().Richieste.back().Richiesta.Testo;
    }
    size_t Messaggi() const { return m_ui->Port().Richieste.size(); }

    QString m_dropFolder;
};
