#pragma once
// Server services for both engines, as procedural routines on the session
// UniDB: who is connected, which data databases and tables there are, the
// instance, the server's clock and version, the size and the compaction of a
// data database. Without a connected session every routine answers 0, false,
// nullptr or empty and touches nothing.

#include "framework/LibGlobals.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <vector>

// A workstation of the program is named as the lock table names it: its
// computer (HostName), its program (ProgramName) and the user it works under
// (LoginName: the program account, or the system account when none is
// set); Propria marks this very program. Any other connection to the
// server is named by its address and its application.
struct TUtenteConnesso {
    QString HostName;
    QString ProgramName;
    QString HostProcess;
    QString LoginName;
    bool Propria = false;
};
using TListaUtentiConnessi = std::vector<TUtenteConnesso>;

// Connections to the current data database's server database; with exeName
// (reduced to its file name, without extension) only those of that program.
// On SQLite, where no server lists connections, this session alone.
int GetNumeroUtentiConnessi(const QString& exeName = QString());
// The workstations of the program on the data database (from the lock
// manager's notices table, one entry each whatever its connections), then
// the server's other connections; without a lock manager, the server's
// connections (on SQLite, this session alone).
TListaUtentiConnessi GetListaUtentiConnessi();
// The data databases the server (or the SQLite folder) holds, case-insensitive
// order; nullptr on failure. The caller owns the list.
std::unique_ptr<QStringList> GetListaDatabase();
// The select of the data databases on a server, and its rows as
// GetListaDatabase lists them: for a read that travels with others.
QString SqlListaDatabaseServer();
QStringList ListaDatabaseServerDaRighe(const QList<QVariantList>& righe);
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
// Size of the data database in megabytes (nomeFile is ignored: a data
// database is one file or one schema); 0 on failure.
double GetSizeDatabaseFile(const QString& nomeDatabase, const QString& nomeFile);
// Gives back the free space of the current data database ("vacuum").
bool ComprimiDatabase();
