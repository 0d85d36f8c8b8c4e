#pragma once
// Temporary tables ("#name": this connection only), in-memory tables and
// copies of tables and datasets: row by row, by bulk load, or by an
// insert-select on the server.
//
// An in-memory table is a temporary table of the session opened as a table
// dataset: both engines keep such tables apart from the data database, and
// the dataset can be filled, browsed and copied like any other. It is given
// back to ChiudiTabellaVirtuale, which also drops it.

#include "database/LibDBTipi.h"
#include "framework/LibGlobals.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

class TDataSet;
class TUniTable;

// Drops the temporary table when it exists and creates it from the list; a
// name without "#" is refused with a message.
bool CreaTabellaTemp(const QString& nomeTabellaTemp, const TListaCampiDef& listaCampi);
// From a dataset: its columns only (soloStruttura) or its rows too, by mode
// (batAppend keeps what the table holds, batCopy replaces it).
bool CreaTabellaTemp(TDataSet* dataSet, const QString& nomeTabellaTemp, TBatchMode mode, bool soloStruttura);
// From a table: its columns only, or a copy of its rows too.
bool CreaTabellaTemp(const QString& nomeTabellaSource, const QString& nomeTabellaTemp, bool soloStruttura);
// The rows of sorgente that condizione (a "where ..." with its values bound
// to "?") keeps, with the columns named, into the temporary table, dropped
// first when it exists: the count of rows, or -1 when it failed (reported).
// On a server, outside a transaction, one statement makes the table from the
// select, the columns of the source's kinds, and the rows never travel to
// the program and back; elsewhere the rows are read and copied as
// CreaTabellaTemp does from a dataset. The same rows either way.
// With letture (selects with their values bound to "?"), on a server they
// go in the table's own message, and *lette gets their rows; elsewhere, or
// when that message fails, *lette is left empty and the caller reads them.
int CreaTabellaTempDaSelezione(const QString& nomeTabellaTemp, const QString& sorgente,
                               const QStringList& colonne, const QString& condizione,
                               const QVariantList& valori,
                               const QList<QPair<QString, QVariantList>>& letture = {},
                               std::vector<QList<QVariantList>>* lette = nullptr);

// In-memory tables; nullptr when not connected or on failure (reported as
// "CreaTabellaVirtuale").
TUniTable* CreaTabellaVirtuale(const TListaCampiDef& listaCampi);
TUniTable* CreaTabellaVirtuale(TDataSet* dataSet, bool soloStruttura);
TUniTable* CreaTabellaVirtuale(const QString& nomeTabellaSource, bool soloStruttura);
TUniTable* CreaTabellaVirtuale(int idRes, bool soloStruttura);
// Closes the in-memory table, drops it and clears the variable.
void ChiudiTabellaVirtuale(TUniTable*& tabella);

// Appends every source row to the destination dataset, field by field by
// name. A row that cannot be saved stops the copy (reported, false); values
// that a field refuses are counted, the copy goes on, and the count is
// reported at the end (false). The callback hears every 50th row and
// (empty, 0, 0) at the end.
bool CopiaDataSet(TDataSet* dataSetSrc, TDataSet* dataSetDest,
                  const TProgressCallBack& progressCallBack = {});
// CopiaDataSet into the rows of an existing table.
bool ImportaTabella(const QString& nomeTabellaDest, TDataSet* dataSetSrc,
                    const TProgressCallBack& progressCallBack = {});
bool ImportaTabella(const QString& nomeTabellaDest, const QString& nomeTabellaSrc,
                    const TProgressCallBack& progressCallBack = {});

// Table to table on the server, columns matched by name; the destination is
// created with the source's columns when missing.
bool CopiaTabella(const QString& nomeTabellaSource, const QString& nomeTabellaDest);
// Dataset to table: batAppend creates the table when missing and adds the
// rows; batCopy replaces the table. Other modes are refused with a message.
bool CopiaTabella(TDataSet* dataSetSrc, const QString& nomeTabellaDest, TBatchMode mode);
// Bulk append of the dataset's rows (columns matched by name) in one
// transaction (joined when one is open), through one prepared statement that
// carries many rows at a time. All or nothing.
bool LoadFromDataSet(const QString& nomeTabellaDest, TDataSet* dataSet);
// Appends the rows (each with the values of colonne, in their order, as
// ValorePerColonna takes them) in as few statements as the engine allows: one
// for many thousands of rows where the engine takes a whole column as one
// value (TUniDB::InserisciPerColonne), or the engine's own bulk load for
// more (TUniDB::CopiaPerColonne), else many rows a statement. Inside the
// caller's transaction when one is open. Throws EErroreDB (or the conversion
// error of a value) with nothing of the call kept when it opened the
// transaction itself.
void InserisciRighe(const QString& nomeTabella, const TListaCampiDef& colonne,
                    const QList<QVariantList>& righe);
