#pragma once
// The engines the program knows, by the name TDBParams.Motore gives them.
// It sits above the dialects so that each dialect knows only the interface
// it implements and never the other engine.

#include "database/LibDBDialetto.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

// The dialect of an engine name as TDBParams.Motore holds it ("SQLITE" or
// empty: SQLite; "POSTGRESQL": PostgreSQL); nullptr for anything else.
std::unique_ptr<TDialettoDB> CreaDialettoDB(const QString& motore);

// The data session's connection registered as nome, not open yet: on
// PostgreSQL the program's own driver on the client library (its open is the
// startup exchange alone, where the Qt driver sends five statements more),
// else the dialect's Qt driver. Throws EErroreDB
// when the engine's client cannot be loaded.
QSqlDatabase AggiungiConnessioneSessione(const TDialettoDB& dialetto, const QString& nome);
