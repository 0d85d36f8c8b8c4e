#pragma once
// What the backups of both engines share: the progress that can stop the
// work, the SHA-256 beside every backup, the publication of a finished file
// under its name, and the check that a backup is of a database of this
// program. Every routine throws; the callers report.

#include "framework/LibGlobals.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace BackupComune {

// Tells the progress callback; its answer of -1 stops the work (EAbort).
void Avanza(const TProgressCallBack& cb, const QString& testo, int posizione, int massimo);

// The name of the file beside a backup that holds its SHA-256.
QString FileSha(const QString& file);

// The file's SHA-256 in lower-case hexadecimal, as sha256sum writes it.
QByteArray Sha256(const QString& file);

// The backup, checked against its SHA-256 when the file beside it holds one.
void ControllaImpronta(const QString& file);

// A backup is restored only when it is a database of this program: its
// version table is there (every database the program opens gets one), and no
// build newer than this one has written it, whose tables this build may not
// know. righe: (key1, build) of that table.
void ControllaDatabaseProgramma(bool tabellaVersioni, const QList<QPair<QString, QString>>& righe,
                                const QString& file);

// Gives the finished file its name, with its SHA-256 beside it. rename
// replaces an older backup of that name in one step.
void Pubblica(const QString& parziale, const QString& file);

} // namespace BackupComune
