#pragma once
// The per-taxpayer archive tools without their windows: the walk over every
// table of the data database, and replacing, duplicating, deleting a
// taxpayer code everywhere; the element numbering and deletion of one
// taxpayer in one table.
//
// Every run that changes the database is one transaction: the check that the
// new code is free, and the changes to every table, either all land or none
// does. The codes involved are held under their key locks for the whole run,
// so that no workstation edits or creates them meanwhile. Every code reaches
// the statements as a bound value; table and column names come from the
// catalogue and are used only when they are plain identifiers.

#include "database/LibDBTipi.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// Where a run tells the user what happens: the lines of the result log and
// the two status panels (step in progress, counter). Either may be unset.
struct TEcoStrumento {
    std::function<void(const QString&)> Riga;
    std::function<void(const QString& pannello1, const QString& pannello2)> Stato;
    void Log(const QString& testo) const {
        if (Riga) Riga(testo);
    }
    void Pannelli(const QString& p1, const QString& p2 = QString()) const {
        if (Stato) Stato(p1, p2);
    }
};

enum class TEsitoArchivio {
    Completato,     // every table processed, the transaction committed
    CodicePresente, // the new or destination code is already a key1: nothing changed
    LockRifiutato,  // a key lock of the codes was refused: nothing changed
    Errore,         // a table failed: everything rolled back
};

// Tables of the data database that the tools walk, in the catalogue's order;
// names that are not plain identifiers are left out (they could not be put
// into a statement safely).
QStringList TabelleArchivio();

// Text columns 11 to 20 characters wide: those that can hold a taxpayer code.
TListaCampiDef ColonneCodiceFiscale(const QString& nomeTabella);

// Rows whose key1 is the code, compared whole and without regard to case;
// 0 when the table has no key1 or its key1 is not text, or on failure.
int ContaCodFiscKey1(const QString& nomeTabella, const QString& codiceFiscale);

// The existence walk: logs "Codice fiscale già presente nella tabella: <t>"
// for every table whose key1 holds the code; true when any does.
bool LoopEsisteCodFisc(const QString& codiceFiscale, const TEcoStrumento& eco);

// The search walk of the delete tool: logs "Tabella: <t> (<n>)" per table
// holding the code as key1; true when any does.
bool CercaCodFisc(const QString& codiceFiscale, const TEcoStrumento& eco);

// Replaces the old code by the new one in every candidate column of every
// table, refused when the new code is already a key1 anywhere.
TEsitoArchivio RinominaCodFisc(const QString& vecchio, const QString& nuovo, const TEcoStrumento& eco);

// Copies every row whose key1 is the source onto the destination code (only
// key1 changes), refused when the destination is already a key1 anywhere.
TEsitoArchivio DuplicaCodFisc(const QString& origine, const QString& destinazione, const TEcoStrumento& eco);

// Deletes every row of every table whose key1 is the code. A blank code is
// refused (Errore) before anything is touched.
TEsitoArchivio EliminaCodFisc(const QString& codiceFiscale, const TEcoStrumento& eco);

// Element tools of one taxpayer in one table, both under the taxpayer's key
// lock and each as one transaction.
// Renumbers key2 to 1..n keeping the order; false when the lock was refused
// or the renumbering failed (nothing changed then).
bool RinumeraElementi(const QString& nomeTabella, const QString& codiceFiscale);
// Deletes the elements (key2 values) and renumbers the rest. eliminati
// receives the elements deleted; false when nothing could be done (lock,
// failure: nothing changed).
bool EliminaElementi(const QString& nomeTabella, const QString& codiceFiscale, const QList<int>& elementi,
                     QList<int>* eliminati = nullptr);
// The latest ultmoddate of the taxpayer's rows of the table (invalid when
// none or the table has no such column).
QDateTime UltimaModificaElementi(const QString& nomeTabella, const QString& codiceFiscale);
