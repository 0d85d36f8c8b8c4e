#pragma once
// What the session asks, before each of its statements, of the units built
// on it that keep something of their own on its connection: they register
// themselves here, as the lock manager registers the table locks, so that
// nothing of the session calls back up into them.

#include <QString>
#include <QVariant>

#include <functional>

class TUniDB;

struct TGanciSessione {
    // Before any statement of the session: a transaction whose start waits
    // (LibDBTransazioneDifferita.h) sends it now, with the writes queued.
    std::function<void(TUniDB* sessione)> PrimaDiUnIstruzione;
    // Before a read of rows: true when rows lent for that very statement and
    // those values answered it, each row handed to riga until it answers false.
    std::function<bool(TUniDB* sessione, const QString& sql, const QVariantList& valori,
                       const std::function<bool(const QVariantList&)>& riga)>
        RighePrestate;
};

inline TGanciSessione& GanciSessione() {
    static TGanciSessione ganci;
    return ganci;
}

// Rows written on a session's connection other than by its own statements
// (LibDBTransazioneDifferita.h): what was read before no longer stands for
// the tables (TUniDB::GenerazioneDati moves on).
void NotaDatiScritti();
