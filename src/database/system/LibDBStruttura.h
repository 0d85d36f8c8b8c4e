#pragma once
// The start-up pass over the table definitions and the structure check and
// rebuild of data tables.
//
// At start-up (and after a switch of data database) every table a loaded
// definition describes must exist with the columns of its ".res": a missing
// table is created from its definition with its index, a table whose columns
// differ is rebuilt to the definition inside a transaction, its rows kept.
// The pass reads the catalogue of the data database once and compares every
// table with that reading.

#include "database/LibDBTipi.h"
#include "database/LibDBVincoli.h"
// The trace table (ID_RES_TRACE) is handled before every other table of the pass.
#include "database/LibTraceLog.h"
#include "framework/LibGlobals.h"

#include <QString>
#include <QStringList>

#include <memory>

class TDataSet;

// -1 the table is missing or cannot be checked, 0 it matches its definition,
// 1 it must be rebuilt (a column missing, moved, of another kind or length,
// or one column too many).
int VerificaStruttura(int idRes);
// Rebuilds the table to its definition in one transaction under its table
// lock: rows read, table dropped and created again, rows appended, the data
// migrations of an earlier layout run (TMigrazioneDati), index made; any
// failure rolls everything back and the old table stays whole.
// With eventi, messages 152 and 153 go to the program around the rebuild.
bool RistrutturaTabella(int idRes, bool eventi, const TProgressCallBack& progressCallBack);

// Rewrites the table's rows in place under its table lock (after its column
// defaults were put right): a copy name + "_bck_" + stamp is made first, then
// the rows are emptied and appended again in one transaction. Any failure
// leaves the table as it was (the copy stays for inspection).
bool RistrutturaVincoliTabella(const QString& nomeTabella);
// Every table of the data database whose text, memo and number columns lack
// the defaults of their kinds gets them (CreaVincoliTabella) and is rewritten;
// the list of rewritten tables is shown at the end.
void VerificaVincoliTabelle();
// Gives an index to every table of a stored ".res" and then to every table of
// the data database that has none. True when the table list could be read.
bool VerificaIndici();
// Rebuilds the index of every table; false at the first failure.
bool RebuildIndici();
// Replaces the whole content of the table with the dataset when the date is
// newer (as text) than the one recorded under "ImportaDati_" + name. The table
// is first copied to "imp_" + stamp; the replacement runs in one transaction,
// so a failed load leaves the old table and its rows (the copy is the last
// resort when they are not whole) and answers false without recording the
// date. A missing table is created from the dataset. True, and the date
// recorded, only when the new content is in.
bool AggiornaTabella(const QString& nomeTabella, TDataSet* dataSet, const QString& data,
                     const TProgressCallBack& progressCallBack);

// One table of the pass: created when missing (message 154 before it), checked
// and rebuilt when it differs (messages 154 and 155 around it). True for an id
// without definition.
bool CreaTabellaDiPartenza(int idRes, bool generaMessaggio, const TProgressCallBack& progressCallBack,
                           int max);
// The pass: the trace table first, then every id in increasing order, then
// the file tables' indexes (AggiornaIndiciFileTabelle); the first failure
// ends it.
bool CreaTabelleDiPartenza(bool generaMessaggio, const TProgressCallBack& progressCallBack);

// A rewrite of stored rows for columns whose meaning changed (the rebuild
// moves values by column name only). A table's rows of the earlier layout
// are told by a column that layout lacks: when the pass rebuilds a table
// whose columns do not include Marcatore, the statements run after the rows
// are appended, in the rebuild's transaction, so the table is stored
// rebuilt and rewritten or left as it was. Once the column exists no rebuild
// runs them again: they run once per database.
struct TMigrazioneDati {
    int IdRes = -1;         // the table it rewrites
    QString Marcatore;      // a column of the new layout the earlier one lacks
    QStringList Istruzioni; // "%1" stands for the table's name
    // Instead of Marcatore, a column of the earlier layout the new one drops:
    // the rows of a table that still has it are of the earlier layout. The
    // statements cannot read it: the rebuilt table no longer has it.
    QString ColonnaAbolita;
};
// The program registers its migrations before the start-up pass, in the
// order they are to run (registering the same one again changes nothing).
void RegistraMigrazioneDati(const TMigrazioneDati& migrazione);
// Takes a registered migration out of the list again (no-op when absent).
void TogliMigrazioneDati(const TMigrazioneDati& migrazione);
// The pass of start-up: skipped when the engine tells that no table or column
// changed since a pass that found everything in order recorded, inside the
// database, the state it checked together with the definitions it checked
// against; run, and recorded when it ends well, otherwise.
bool CreaTabelleDiPartenzaSeCambiate();
// The trace table and the property-list table.
bool CreaTabelleSpeciali();

// Same length and, position by position, the same name (any case), kind and size.
bool ListaCampiUguali(const TListaCampiDef& a, const TListaCampiDef& b);
// The tables of the current data database (the name must be empty or the
// current one's); nullptr when not connected.
std::unique_ptr<QStringList> GetListaTabelle(const QString& nomeDatabase, bool sorted);
