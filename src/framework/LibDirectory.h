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

// Creates the folders of the tree that every run needs, then renews the run's
// temporary folder Dirs.Temp: it is private to the user (0700), owned by the
// user and never followed through a symbolic link; a link or a file standing
// at its place is removed (not what it points to). Raises on a temporary path
// of three characters or fewer ("Directory temporanea di windows, non valida.")
// and when a private folder cannot be had; nothing is deleted then.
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

// The last step of shutdown: deletes the files directly in Dirs.Temp and removes
// the folder when it is then empty; files in sub-folders stay. A symbolic link
// at that place is removed without touching its target. Never throws.
void EliminaDirectoryTemp();

// The folder the system gives for temporary files, with "/".
QString GetDirectoryTempSistema();

// Creates a folder with every missing parent; true when it exists afterwards.
bool CreaDirectorySeNonEsisteApp(const QString& path);
