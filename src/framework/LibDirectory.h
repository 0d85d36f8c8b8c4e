#pragma once
// The folder tree of the installation and the run's temporary folder, and the
// names of the configuration, log and semaphore files. Every folder path ends
// with "/".
//
// Where the tree lives: Dirs.Base = AppInfo.RootDrive + RootInst + RootBase and
// Dirs.App = Dirs.Base + RootApp + "/". On Linux RootDrive is the data root the
// environment chose (see LeggiInfoAmbiente), not a drive letter.

#include <QString>

// Computes every folder of PrgConf.Dirs and PrgConf.OldDirs from AppInfo. No result.
void CreaDirectoryApplicazione();

// Creates the folders of the tree that every run needs (0700, as only their
// owner may read the settings, data and logs they hold; existing ones of this
// user are closed the same way, with the files directly in the settings and
// data folders), then gives this running copy its own temporary folder
// Dirs.Temp inside the user's folder GetDirectoryTempUtente(). Each copy's folder holds
// a lock for as long as the copy runs; the folders whose lock nobody holds
// are of copies that ended and are removed here. The user's folder must be a
// folder of this user closed to others: a symbolic link, a file, a folder of
// another user or one others may enter at its place is refused with an
// exception that says so, and nothing is deleted. Raises too on a temporary
// path of three characters or fewer ("Directory temporanea di windows, non
// valida.") and when the copy's folder cannot be made.
void ImpostaDirectoryTemp();

// Computes the names of the configuration, log and semaphore files and sets
// the run flags that go with them. No result.
void ImpostaNomiFileConfigurazione();

// The default filing-file and documents folders (App + "Telematici/" + Titolo + "/").
QString GetPathTelematiciPredefinito();
QString GetPathDocumentiPredefinito();

// Put the default folders back into Dirs and create them.
void ImpostaPathTelematiciPredefinito();
void ImpostaPathDocumentiPredefinito();

// Apply a folder the user chose; when it (or its sub-folder) cannot be created,
// the defaults are applied for this run and the user is told which folder is now in force.
void ImpostaPathTelematici(const QString& path);
void ImpostaPathDocumenti(const QString& path);

// The last step of shutdown: deletes the files directly in this copy's Dirs.Temp,
// releases its lock and removes the folder when it is then empty (files in
// sub-folders stay until the next start clears them); the user's folder goes
// too when no other copy has a folder there. Folders of other running copies
// are never touched. Never throws.
void EliminaDirectoryTemp();

// The user's folder that holds the temporary folder of each running copy of
// the program, with "/": CreaDirectoryApplicazione puts it in the system's
// temporary folder, named after the program, the year and the user's id.
QString GetDirectoryTempUtente();
void ImpostaDirectoryTempUtente(const QString& cartella);

// The folder the system gives for temporary files, with "/".
QString GetDirectoryTempSistema();

// Creates a folder with every missing parent; true when it exists afterwards.
bool CreaDirectorySeNonEsisteApp(const QString& path);
