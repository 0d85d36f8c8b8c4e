#pragma once
// Files that come from outside the program's own writes (settings, exchange
// files) are read only when they are regular files: a link, a FIFO or a
// device is refused before anything is read from it (a FIFO holds the reader
// until somebody writes to it, a device such as the zero one never ends),
// and what is opened is what was looked at, so that a name swapped meanwhile
// for something else is refused all the same. The size is known before the
// first byte, so that a caller bounds what it reads.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

enum class TAperturaFile : uint8_t {
    Aperto,       // f is open for reading
    Assente,      // nothing at the name
    NonOrdinario, // a link, a FIFO, a device, a folder
    NonAperto,    // the system refused it: motivo says why
};

// Opens f, read-only, on the regular file percorso; dimensione receives its
// size, motivo the system's words when it cannot be opened.
TAperturaFile ApriFileOrdinario(const QString& percorso, QFile& f, qint64& dimensione, QString& motivo);

// The refusal of something at percorso that is not a regular file.
QString TestoFileNonOrdinario(const QString& percorso);

// The whole of the regular file percorso when it holds at most massimo bytes
// (tipo names the kind of file in the refusal: "di impostazioni"); an absent
// file gives nothing. False, with *errore in Italian naming the file, when it
// is not a regular file, is larger, or cannot be read.
bool LeggiFileOrdinario(const QString& percorso, qint64 massimo, const QString& tipo, QByteArray& dati,
                        QString* errore);
