#pragma once
// The backup and restore of a data database on PostgreSQL (see
// LibDBBackup.h): pg_dump writes the archive of the data database's schema;
// the restore reads the archive's contents and rows with pg_restore, never
// runs a statement of it, and replaces the schema in one transaction of its
// own with the program's statements. Both throw; the callers report.

#include "framework/LibGlobals.h"

#include <QString>

#include <functional>

void BackupPostgres(const QString& nomeDatabase, const QString& file, bool verifica,
                    const TProgressCallBack& cb);
void RestorePostgres(const QString& nomeDatabase, const QString& file, const TProgressCallBack& cb);

// Longest run of an outside program (pg_dump, pg_restore) or of the
// restore's transaction before it is stopped, in milliseconds.
extern int TempoMassimoProcessoBackupMs;

// Called just before the restore's commit is sent (nothing by default): for
// the tests that cut the connection there.
extern std::function<void()> PrimaDellaConfermaRipristino;
// Called just before the restore's own connection is opened (nothing by
// default): for the tests that stop the server there.
extern std::function<void()> PrimaDellaConnessioneRipristino;
