#pragma once
// Printers, drives and system information.
//
// Drive letters and drive mapping go through the platform's network-drive
// service (platform/LibUnitaRete.h); on Linux, which has neither, they answer
// false or empty and say so where a user asked for them (MapNetworkDrive,
// AbilitaLinkedConnections). Program files carry no version resource here.

#include "framework/LibGlobals.h"

#include <QString>

// The default printer's name; predefinita when no printer is installed.
QString GetStampantePredefinita(const QString& predefinita = QString());
// "name,driver,port" of the default printer (the driver is its make and model;
// Linux printers have no port); empty when there is none.
QString GetDeviceStampantePredefinita();
// The default printer can print on both sides; false when there is none.
bool IsStampanteFronteRetroSupportata();
// The default printer is set to print on both sides.
bool IsStampanteFronteRetro();

// One letter per logical drive, as the network-drive service lists them:
// empty on Linux, which has none.
QString GetLettereDrive();
// Whether the file system holding the path is local or a network one (NFS,
// SMB/CIFS, SSHFS and the like); false for a path that does not exist.
bool IsDriveLocale(const QString& path);
bool IsDriveDiRete(const QString& path);
// Maps the drive (a letter, or a text whose first two characters are the
// drive) through the network-drive service. When it fails an error message
// names the routine, the service's reason and its code; false.
bool MapNetworkDrive(const QString& pathUNC, const QString& drive);
// Through the network-drive service; when it fails an information message
// gives the reason; false.
bool AbilitaLinkedConnections();
// Writes "InfoSetupQuilvo.txt" in the all-users configuration folder.
void ScriviInfoXSetupQuilvo();

// The version numbers of a program file joined by "."; empty when the file has
// no version information (always on Linux, whose program files carry none).
QString GetInfoBuild(const QString& nomeFile);
bool GetInfoBuild(const QString& nomeFile, TBuildWord& build);
// Horizontal logical dots per inch of the screen; -1 without a screen.
int GetDPISchermo();
// Height of the system's icon-title font as a logical font gives it (negative
// pixels); -11 when it cannot be read.
int GetAltezzaFontIcone();

// The address actually tried by IsInternetRaggiungibile: a well-known site for
// an empty one, "http://" in front only of an address that has no scheme.
QString CompletaUrlInternet(const QString& url);
// True when the address answers within 2000 ms.
bool IsInternetRaggiungibile(const QString& url = QString());
// The text at an address (GET, 2000 ms); empty on any failure.
QString LeggiTestoHttp(const QString& url);
