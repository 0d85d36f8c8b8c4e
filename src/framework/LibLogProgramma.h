#pragma once
// The program's log: what the program keeps but does not show.

#include <QString>

// A line (a server's notes), appended with its time to the program's log
// (PrgConf.NomeFileLog) when its name is set, its owner's only as the error
// log is. Never throws: a line that cannot be written is lost.
void AnnotaNelLog(const QString& riga);
