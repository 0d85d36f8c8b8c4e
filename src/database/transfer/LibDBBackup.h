#pragma once
// Server services and the backup and restore of a data database, for both
// engines, as procedural routines on the session UniDB. Without a connected
// session every routine answers 0, false, nullptr or empty and touches
// nothing.
//
// Backups are files on this computer:
// - SQLite: a copy of the data file made page by page through the engine's
//   online backup inside one read transaction (other connections keep
//   writing; the copy is the database as it was when the backup began),
//   verified by "pragma integrity_check" before it takes the file's name.
// - PostgreSQL: an archive of the data database's schema made by pg_dump
//   (custom format, one snapshot), verified by pg_restore's reading of it.
// Beside each backup a "<file>.sha256" holds its SHA-256 (the line format of
// sha256sum), so that a damaged or truncated copy is recognised before a
// restore touches anything.
//
// A restore never drops the current database first: the backup is checked,
// copied into a new file (SQLite) or restored into a new schema inside one
// transaction (PostgreSQL), verified, and only then replaces the current
// database in one atomic step; a failure or a killed process at any point
// leaves the current database as it was.
//
// Progress callbacks hear the description, the position and the maximum (-1
// when unknown); an answer of -1 stops the work with nothing changed.

#include "framework/LibGlobals.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TUtenteConnesso {
    QString HostName;
    QString ProgramName;
    QString HostProcess;
    QString LoginName;
};
using TListaUtentiConnessi = std::vector<TUtenteConnesso>;

// Connections to the current data database's server database; with exeName
// (reduced to its file name, without extension) only those of that program.
// On SQLite, where no server lists connections, this session alone.
int GetNumeroUtentiConnessi(const QString& exeName = QString());
TListaUtentiConnessi GetListaUtentiConnessi();
// The data databases the server (or the SQLite folder) holds, case-insensitive
// order; nullptr on failure. The caller owns the list.
std::unique_ptr<QStringList> GetListaDatabase();
// The tables of a data database (empty name: the current one); nullptr on failure.
std::unique_ptr<QStringList> GetListaTabelleDatabase(const QString& nomeDatabase, bool sorted);
// The data databases of the server (or SQLite folder) of the parameters,
// through a connection of its own that is closed before the answer; the
// session is not used. nullptr when the connection failed: motivo, when
// given, then receives why, in lines for the user.
std::unique_ptr<QStringList> GetListaDatabaseServer(const TDBParams& params, QStringList* motivo = nullptr);
// The instance the data databases belong to, as the connection names it
// (TDBParams.Istanza: on PostgreSQL the server database that holds them as
// schemas; on SQLite the installation's instance word). Backup file names
// carry it, so that a restore recognises a backup of another instance.
QString GetNomeIstanza();
// The server's clock (this computer's on SQLite); invalid after a report on failure.
QDateTime GetDataOraServer();
QString GetSQLVersion();
// The folder where backups are kept unless the settings name others:
// "Backup" inside the folder of the data files (TDBParams.Cartella), which
// every workstation of the installation reaches; created when missing.
// Empty when there is none or it cannot be created. Ends with "/".
QString GetDirectoryBackup();
bool EsisteFileBackup(const QString& nomeFile);
// True when the backup has its ".sha256" beside it, so that a restore can tell
// a damaged copy; without it, damage inside the rows goes unseen.
bool EsisteImprontaBackup(const QString& nomeFile);
// Deletes the backup files (".bak", with their ".sha256") of the folder last
// changed before the date.
bool DeleteFileBackup(const QString& pathBackup, const QDate& dataStart);
// Size of the data database in megabytes (nomeFile is ignored: a data
// database is one file or one schema); 0 on failure.
double GetSizeDatabaseFile(const QString& nomeDatabase, const QString& nomeFile);
// Gives back the free space of the current data database ("vacuum").
bool ComprimiDatabase();

// Writes the backup of the data database to backupFile (replaced only when
// the new one is whole and verified). nome and descrizione are only named in
// messages. False after a message or report; the previous file of that name
// is then left alone.
bool BackupDatabase(const QString& nomeDatabase, const QString& backupFile, const QString& nome,
                    const QString& descrizione, bool verifica, const TProgressCallBack& progress = {});
// Replaces the data database with the backup (see above). False after a
// message or report, the current database untouched.
bool RestoreDatabase(const QString& nomeDatabase, const QString& backupFile,
                     const TProgressCallBack& progress = {});

// Longest run of an outside program (pg_dump, pg_restore, psql) before it is
// stopped, in milliseconds.
extern int TempoMassimoProcessoBackupMs;
