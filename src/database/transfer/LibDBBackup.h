#pragma once
// The backup and restore of a data database, for both engines, as
// procedural routines on the session UniDB. Without a connected
// session every routine answers false or empty and touches nothing.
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

// The server services and the time-out of the server's programs that a
// backup runs have always been reached through this header as well.
#include "database/LibDBBackupPostgreSQL.h"
#include "database/LibDBServizi.h"
#include "framework/LibGlobals.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

// The folder where backups are kept unless the settings name others:
// "Backup" inside the folder of the data files (TDBParams.Cartella), which
// every workstation of the installation reaches; created when missing.
// Empty when there is none or it cannot be created. Ends with "/".
QString GetDirectoryBackup();
// On a server shared by the office's workstations the day's backup of a data
// database is made once, by the first workstation of the day, and recorded on
// the server: true when that record says the backup of nomeDatabase for
// giorno is made (computer and file, when given, receive where). False on an
// embedded store, whose backups each workstation's files answer for.
// A database this start created (DatabaseCreatoAllAvvio) holds nothing typed
// yet: its day counts as backed up, and is recorded so, with no file.
bool BackupGiornalieroFatto(const QString& nomeDatabase, const QDate& giorno, QString* computer = nullptr,
                            QString* file = nullptr);
// What the day's backup decides on: the server's clock (this computer's on
// SQLite), the data databases as GetListaDatabase lists them, whether the
// server keeps the record of the days' backups, and the databases it
// records as backed up on the day of the clock (lower case). On a server one
// exchange reads them all. False, after a report, when it could not be read.
struct TStatoBackupGiornaliero {
    QDateTime Adesso;
    QStringList Database;
    bool Registro = false;
    QSet<QString> FattiOggi;
};
bool LeggiStatoBackupGiornaliero(TStatoBackupGiornaliero& stato);
// BackupGiornalieroFatto for the day of stato.Adesso, without asking again
// whether the record is kept.
bool BackupGiornalieroFatto(const TStatoBackupGiornaliero& stato, const QString& nomeDatabase);
// Start-up created the data database nome in this run.
void DatabaseCreatoAllAvvio(const QString& nome);
// Records that the day's backup of nomeDatabase was written to file by this
// workstation. Nothing on an embedded store. Throws EErroreDB.
void RegistraBackupGiornaliero(const QString& nomeDatabase, const QDate& giorno, const QString& computer,
                               const QString& file);
bool EsisteFileBackup(const QString& nomeFile);
// True when the backup has its ".sha256" beside it, so that a restore can tell
// a damaged copy; without it, damage inside the rows goes unseen.
bool EsisteImprontaBackup(const QString& nomeFile);
// Deletes the backup files (".bak", with their ".sha256") of the folder last
// changed before the date.
bool DeleteFileBackup(const QString& pathBackup, const QDate& dataStart);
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
