#pragma once
// The programs the desktop registers to open a kind of file, read from the
// freedesktop MIME associations: the user's choices first, then the
// system's, then the cache of the installed desktop entries. Both starting
// a document and announcing a file just written ask here, so this unit sits
// beneath the file helpers and the process helpers alike.

#include <QString>
#include <QStringList>

// The program registered (freedesktop MIME associations) to open files of the
// file's type: its full path, or empty when none is registered.
QString GetProgrammaAssociato(const QString& nomeFile);
// The whole command that opens the file: the registered program, its
// arguments and the file's full name; empty when none is registered.
QStringList GetComandoAssociato(const QString& nomeFile);
