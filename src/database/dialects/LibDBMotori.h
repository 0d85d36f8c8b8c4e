#pragma once
// The engines the program knows, by the name TDBParams.Motore gives them.
// It sits above the dialects so that each dialect knows only the interface
// it implements and never the other engine.

#include "database/LibDBDialetto.h"

#include <QString>

#include <memory>

// The dialect of an engine name as TDBParams.Motore holds it ("SQLITE" or
// empty: SQLite; "POSTGRESQL": PostgreSQL); nullptr for anything else.
std::unique_ptr<TDialettoDB> CreaDialettoDB(const QString& motore);
