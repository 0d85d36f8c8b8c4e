#pragma once
// The database layer's part of start-up and shutdown: registers in the
// runner's hooks (AgganciApplicazione) the settings and connection
// parameters, the session, the lock manager, the data database, the system
// tables, the definition files (delivered from the installation into the
// drop folder, stored in the file tables and from then on read from them),
// the table pass, the version and workstation records, and their release at
// shutdown.
//
// The data database is "Dudadiz": by default a SQLite file in
// PrgConf.Dirs.DatiPredefinita (the installation's "Dati/" folder); the
// all-users settings file chooses PostgreSQL (see LibImpostazioni.h).

#include <QString>

// cartellaFileInstallazione: the folder of the definition and data files the
// installation ships (empty: none to deliver).
void RegistraAvvioDatabase(const QString& cartellaFileInstallazione);
