#pragma once
// Backups of the data databases and the restore of one from a backup file.
//
// EseguiBackupGiornaliero writes one backup file per data database into the
// installation's backup folder (GetDirectoryBackup) and a copy into each of
// the up to four extra folders of the settings:
//   "backup_" + instance + "_" + database + "_" + stamp + ".bak"
// (the file name in lower case; the stamp is the server's date, or its date
// and time to the second in the on-demand mode). Modes:
//   0 daily (start-up): only with SuDisco.EseguiBackup; a database whose file
//     of today exists is skipped, so it is backed up once a day whichever
//     workstation starts first; then the files older than the days kept are
//     deleted (default folder, and each extra folder whose cleaning is on);
//   1 on demand: always runs, never skips, keeps everything;
//   2 on exit (the last user leaves): only with SuDisco.EseguiBackup and
//     Globale.BackupUscita; never skips.
// All of it runs under the lock "Lock_Backup" of the lock manager, and the
// check for today's file is made once the lock is held: two workstations
// starting together back up each database once.
//
// The restore replaces the database in use with a backup of it: the backend
// verifies the file into a side database and swaps only on success, so a
// damaged, cut or foreign file leaves the database as it was. It holds the
// full lock of the lock manager while it runs.

#include <QString>
#include <QStringList>

#include <cstdint>

// The lock that serialises the backups of all workstations.
inline const QString LOCK_BACKUP = QStringLiteral("Lock_Backup");

// The instance as a backup file names it: the preinstalled instance by the
// program's own word, any other by its name in lower case made a plain file
// name (NomeFileDaTesto, at most MAX_BYTE_ISTANZA_BACKUP bytes): the server's
// database may be named "x/y" or "a/../../b".
constexpr qsizetype MAX_BYTE_ISTANZA_BACKUP = 60;
QString IstanzaNelNomeBackup(const QString& istanza);
// The data database as a backup file names it: in lower case, a plain file
// name of at most MAX_BYTE_DATABASE_BACKUP bytes.
constexpr qsizetype MAX_BYTE_DATABASE_BACKUP = 80;
QString DatabaseNelNomeBackup(const QString& database);
// "backup_" + instance + "_" + database + "_" + stamp + ".bak", in lower
// case, through NomeFileDaTesto: one name inside the backup folder. Empty
// when the database, or an instance that is not empty, gives no name: that
// backup is not made, and the user is told.
QString NomeFileBackup(const QString& istanza, const QString& database, const QString& stamp);

// True when every backup into the default folder succeeded (also when none
// was needed). False, without a message of its own, when the mode's switch is
// off, there is no backup folder or no server date, the lock was not obtained
// or the databases could not be listed; false after the backend's report when
// a backup failed, after a message of its own when a database or the instance
// gave no file name (NomeFileBackup), and false when the user stopped it.
// salvati, when given, receives the databases backed up into the default
// folder.
bool EseguiBackupGiornaliero(uint8_t Modo, QStringList* salvati = nullptr,
                             QStringList* fileSalvati = nullptr);

// The restore's guard against other connections to the database: true means
// "stop" (another connection exists and the user did not confirm, or a
// failure); false means "go on".
bool AltreConnessioniEsistenti();

// The command "Ripristino database": picks a backup file, checks that its name
// is that of a backup of this database and instance, asks, offers a backup
// first, and restores. Everything it has to say it shows itself.
void RestoreDatabaseDaBackup();

// The start-up and shutdown hook of the daily and exit backups.
void RegistraBackupDatabase();
