#pragma once
// The backup and restore cases run on SQLite (files in a temporary folder)
// and on the PostgreSQL server of the test run: a session on a new data
// database "dati_backup" holding some taxpayers, its lock manager, the
// settings of a workstation that backs up, and a scripted user-interface
// port. Windows are found by object name and driven as a user drives them.

#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Runs the action once, from the event loop, when a visible top-level window
// of that object name appears (the modal windows of the code under test run
// their own loop). Gives up after ten seconds. With chiusa, a dialog the
// action left open fails the test and is closed, so that no test waits.
// With titolo, only a window of that caption counts.
void SuFinestra(const QString& nome, std::function<void(QWidget*)> azione, bool chiusa = true,
                const QString& titolo = QString());
// Runs the action the moment a top-level window of that object name (and of
// that caption, when given) is shown: for the progress windows the code under
// test shows and closes by itself, which a poll from the event loop can miss
// on a busy machine. The watch lasts as long as the object returned.
std::unique_ptr<QObject> AllaComparsa(const QString& nome, std::function<void(QWidget*)> azione,
                                      const QString& titolo = QString());
// The same for the file dialog of a picker: puts the file's name in the
// name box and presses Enter; an empty name cancels the dialog.
void ScegliFile(const QString& file);
// Keeps a picture of the window under the run's screenshot folder.
void Fotografa(QWidget* finestra, const QString& nomeFile);

class AdminDB : public TProvaMotore {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new data database beside the one in use (left as it is when it exists).
    void CreaAltroDatabase(const QString& nome);
    // What the data database in use holds, in one line.
    QString Impronta();
    void Esegui(const QString& sql);
    QString CartellaBackup() const;
    // The name of a backup of the database in use with the given stamp.
    QString FileBackup(const QString& database, const QString& stamp) const;
};
