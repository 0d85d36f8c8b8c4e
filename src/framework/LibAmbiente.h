#pragma once
// The small steps of start-up around the splash: the workstation and program
// file, the software-house data and their override file, the installation,
// single-instance, system and display checks, the image module and the
// Italian texts of the toolkit's own dialogs.
//
// Linux: the installation root is not the program file's folder but a data
// root: the environment variable IVA_ROOT when set, otherwise the user's
// application-data folder. Under it the tree is RootBase + RootApp, which the
// override file's "BaseDir" (a folder name, or an absolute path that then is
// the whole base) and "AppDir" may change.

#include <QIcon>
#include <QString>

#include <vector>

// Fills AppInfo from the system and the program file (see above for RootDrive).
void LeggiInfoAmbiente();
// The software house's lines of PrgConf.Copyright.
void ImpostaCopyrightPredefinito();
// Reads the override file named after the program file with ".cfg", when it exists.
void CaricaConfigurazione();
// The same on a named file; raises "[RootBase] non valida: " + the file name
// when BaseDir is not a usable folder.
void CaricaConfigurazioneDaFile(const QString& nomeFile);
// False, after an error message, when RootBase and RootApp do not give a usable
// installation folder.
bool CheckRootBase();
// The folders between the root and the installation word; empty on Linux,
// where the root is chosen whole.
QString GetRootInst();

// True when another instance of the program runs for this user and
// installation: that instance's main window is brought forward and this start
// must stop. Otherwise this process becomes the instance the next start finds.
bool CheckIstanzaUnica();
// Stops answering as the running instance (end of the run).
void ChiudiIstanzaUnica();
// The local-socket name through which instances find each other.
QString NomeServerIstanzaUnica();

bool CheckSistemaOperativo();
// The companion program exists only on Windows; on Linux nothing is closed.
void ChiudiProgrammaCompagno();
// A warning when the first monitor is smaller than the program was made for.
void CheckRisoluzioneSchermo();
// True when a monitor of that size gets the resolution warning.
bool IsRisoluzioneInsufficiente(int larghezza, int altezza);
// The display check of start-up: the screen density into PrgConf.DPI and the
// density, text-size and font warnings where the system has those settings.
void CheckSchermoEFont();

// The image module every window draws its images from.
class TContenitore {
public:
    std::vector<QIcon> ImageList16;
    std::vector<QIcon> ImageList24;
    std::vector<QIcon> ImageList32;
};
bool CreaContenitoreImmagini();
void LiberaContenitoreImmagini();
TContenitore* GetContenitore();

// Installs the toolkit's Italian texts for its own dialogs, once per run.
void TraduciRisorse();
// The reminder about supplementary backup paths; the hint names the disk of
// cartellaBackup, or of the program's folder when it is empty.
void SuggerisciPercorsiBackup(const QString& cartellaBackup);
