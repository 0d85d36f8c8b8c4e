#pragma once
// Whole-database XML dumps: one XML table file per table in a folder, named
// database + "@" + stamp + "@" + table + ".xml", the stamp being the 14
// digits yyyyMMddhhmmss of the moment the dump began. A file belongs to a
// dump when the text between its first and second "@" is exactly 14 digits;
// any other file of the folder is left out.
//
// The routines without arguments ask the folder with the folder picker; the
// others take it. All answer false after a message when nothing (or not
// everything) was done. Restore and import hold the exclusive lock and one
// transaction for their whole run: a failure before the commit changes
// nothing. Progress goes to the wait window; the callback variants also let
// the caller stop (-1), which stops with nothing changed.

#include "framework/LibGlobals.h"

#include <QDateTime>
#include <QString>

// The session's connection, as the settings windows show it.
QString GetServer();
QString GetAuthentication();
QString GetUtente();
QString GetPassword();

// "<database>@<stamp>@<table>.xml", each part a plain file name
// (NomeFileDaTesto); empty when the database's or the table's name gives none.
QString NomeFileDumpXML(const QString& nomeDatabase, const QString& stamp, const QString& nomeTabella);
// True when the file name follows the dump rule; the parts when asked.
bool IsFileDumpXML(const QString& nomeFile, QString* nomeDatabase = nullptr, QString* stamp = nullptr,
                   QString* nomeTabella = nullptr);

bool BackupDatabaseInXML();
bool RestoreDatabaseInXML();
bool ImportaDatabaseInXML();

bool BackupDatabaseInXML(const QString& cartella, const TProgressCallBack& progress = {});
// Replaces every table of the current database with the tables of the dump.
bool RestoreDatabaseInXML(const QString& cartella, const TProgressCallBack& progress = {});
// Adds the rows of the dump the database lacks: a table missing from the
// database is loaded whole; into an existing one go the rows whose key (key1
// and key2 when the table has both, else key1, else its first column) it does
// not hold yet. Rows already present are kept as they are.
bool ImportaDatabaseInXML(const QString& cartella, const TProgressCallBack& progress = {});
