#pragma once
// Record-level operations of the procedural interface: counting rows and
// reading an aggregate, deleting the rows that match one or several columns,
// copying the matching fields of one row into another, copying rows under a
// new taxpayer code, copying one row by key, and compacting the element
// numbers (key2) of one taxpayer. No routine raises; failures are reported
// under the routine's name and the answer is the neutral value.

#include "database/LibDBTipi.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class TDataSet;
class TUniQuery;
class TUniTable;

// The per-row routine of CopiaRecords: -1 stops the copy, 1 skips the
// current row, any other value copies it.
using TCopiaRecordsCallBack = std::function<int(const QString& valoreChiaveSource, TUniQuery* source,
                                                const QString& valoreChiaveDest, TUniTable* dest)>;

// Rows of the table; 0 when it cannot be counted.
int GetNumeroRecord(const QString& nomeTabella);
// count(NomeCampo) and max(NomeCampo) of the rows of a condition written in
// the program's quoting ("where" left out; empty: every row). A blank answer
// (the maximum of no rows) gives the default.
QVariant SQLGetCount(const QString& nomeTabella, const QString& nomeCampo, const QString& where,
                     const QVariant& def);
QVariant SQLGetMax(const QString& nomeTabella, const QString& nomeCampo, const QString& where,
                   const QVariant& def);

// Deletes the rows whose column equals the value (bound); a blank value
// deletes nothing and answers false.
bool DeleteRecords(const QString& nomeTabella, const QString& nomeCampo, const QVariant& valore);
bool DeleteRecords(int idRes, const QString& nomeCampo, const QVariant& valore);
// Deletes the rows matching every pair ("and") or any pair ("or", any case);
// a null value matches a null column.
bool DeleteRecords(const QString& nomeTabella, const QStringList& nomeCampi, const QVariantList& valori,
                   const QString& operatore);

// Writes every field of dest that has a namesake in source (dest already in
// edit or insert state; not saved). False when any write failed.
bool CopiaValoriRecord(TDataSet* source, TDataSet* dest, bool showError = true);
// Locates the key in dest and, by mode, edits or appends the row, copies the
// source fields into it and saves it.
bool CopiaRecord(TDataSet* source, const QStringList& campiChiave, const QVariantList& valoriChiave,
                 TDataSet* dest, TModoSetValore modo);
// Appends to dest a copy of every source row whose key1 equals
// valoreChiaveSource (ignoring case), with key1 set to valoreChiaveDest.
bool CopiaRecords(const QString& valoreChiaveSource, TUniQuery* source, const QString& valoreChiaveDest,
                  TUniTable* dest, const TCopiaRecordsCallBack& callBack = {});

// Renumbers key2 of the taxpayer's rows 1, 2, 3 ... in the order of
// campoOrdine and tipoOrdine (empty: "key2", "asc") when they are not so
// already. The renumbering is one transaction: a failure leaves every row as
// it was. A key2 that is not a whole number leaves them all alone (true).
bool RicompattaElementi(const QString& nomeTabella, const QString& codiceFiscale,
                        const QString& campoOrdine = QString(), const QString& tipoOrdine = QString());
