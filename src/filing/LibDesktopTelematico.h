#pragma once
// The agency's desktop program for signing and sending filing files. The
// system never talks to it: it finds the installation folder, starts the
// program, reads its log for the users and their data folders, and drops
// checked files into a user's "entratel/documenti/controllati/" folder.
// Folders are written with "/" on this platform; the log may carry either.

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

inline const QString ESEGUIBILE_DESKTOP_TELEMATICO =
    QStringLiteral("DesktopTelematico/DesktopTelematico.exe");
inline const QString LOG_DESKTOP_TELEMATICO = QStringLiteral("DesktopTelematico/Logs/rcp.log");
inline const QString CARTELLA_CONTROLLATI = QStringLiteral("entratel/documenti/controllati/");
inline const QString CARTELLA_RICEVUTE = QStringLiteral("entratel/documenti/ricevute/");

// The folder with a trailing delimiter ("/" unless it ends with "/" or "\");
// an empty text stays empty.
QString CartellaConDelimitatore(const QString& cartella);

// The installation folder with a trailing delimiter, or empty.
bool GetPathInstallazioneDesktopTelematico(QString& Percorso);
void AvviaDesktopTelematico();
// Lets the user choose one of the program's users; true with the lower-case
// name and data folder (trailing delimiter) when a choice was made.
bool GetPathDaDesktopTelematico(QString& Utente, QString& Percorso);
// The folder of the agency's registry entry with a trailing delimiter, or empty.
void GetPathSTelematico(QString& Percorso);

// The pairs (user, folder) of the log's lines, the last one of a user last;
// users whose folder does not exist are left out.
std::vector<std::pair<QString, QString>> LeggiUtentiDesktopTelematico(const QStringList& righe);

// The folder picker and the program starter (tests replace them).
extern std::function<QString(const QString& iniziale, const QString& titolo)> SceltaCartellaDesktopTelematico;
extern std::function<bool(const QString& eseguibile, const QString& cartella)> AvvioDesktopTelematico;
