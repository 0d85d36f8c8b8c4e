#pragma once
// The backup and restore of a data database on SQLite (see LibDBBackup.h):
// a page-by-page copy through the engine's online backup, verified before it
// takes its name; a restore copies and verifies the backup beside the data
// file, makes a new database from it with the program's own statements and
// the backup's rows only, and replaces the data with it in one transaction
// of the engine. Both throw; the callers report.

#include "framework/LibGlobals.h"

#include <QString>

void BackupSQLite(const QString& nomeDatabase, const QString& file, bool verifica,
                  const TProgressCallBack& cb);
void RestoreSQLite(const QString& nomeDatabase, const QString& file, const TProgressCallBack& cb);
