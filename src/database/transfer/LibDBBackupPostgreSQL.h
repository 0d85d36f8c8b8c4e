#pragma once
// The backup and restore of a data database on PostgreSQL (see
// LibDBBackup.h), through the server's client programs: pg_dump writes the
// archive of the data database's schema, pg_restore reads it back, psql
// replaces the schema in one transaction. Both throw; the callers report.

#include "framework/LibGlobals.h"

#include <QString>

void BackupPostgres(const QString& nomeDatabase, const QString& file, bool verifica,
                    const TProgressCallBack& cb);
void RestorePostgres(const QString& nomeDatabase, const QString& file, const TProgressCallBack& cb);

// Longest run of an outside program (pg_dump, pg_restore, psql) before it is
// stopped, in milliseconds.
extern int TempoMassimoProcessoBackupMs;
