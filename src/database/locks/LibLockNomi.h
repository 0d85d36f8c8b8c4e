#pragma once
// The names the lock and notice tables carry for the other workstations
// (user, computer, program, what the holder is doing). Whatever a
// workstation set or an earlier version wrote, another one shows a name
// on one line of its own and of a sensible length: a line end in a name
// would add lines of its own to another workstation's notice, and a very
// long one would fill it.

#include "database/LibLockArchivio.h"

#include <QString>

inline constexpr int LUNGHEZZA_NOME_MOSTRABILE = 64;
// What the holder is doing, shown as "Dettaglio": a sentence, not a name.
inline constexpr int LUNGHEZZA_DETTAGLIO_MOSTRABILE = 200;

// The name as it is written into the tables and as it is shown when read
// back: control characters (line ends, NUL, tabs...) and invisible format
// characters become a space, runs of blanks one space, no blank at either
// end, at most massimo characters.
QString NomeMostrabile(const QString& nome, int massimo = LUNGHEZZA_NOME_MOSTRABILE);

// An entry as it is written: its names made so; its section, program code,
// what the holder is doing (shown made so, LUNGHEZZA_DETTAGLIO_MOSTRABILE)
// and token as they are.
TSezioneLock SezioneMostrabile(const TSezioneLock& sezione);
