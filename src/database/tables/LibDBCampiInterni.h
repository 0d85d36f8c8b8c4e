#pragma once
// What the field, record and copy units of the layer share: reading the
// first row of a statement with bound values, the column kinds of a table by
// name, and running a statement with bound values through the lock retry.
// Every routine throws (EErroreDB, EConvertError); the callers report.

#include "database/LibDB.h"
#include "database/LibDBTipi.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// The first row of a select: column names, value kinds (as a dataset would
// have them) and raw values (empty when there was no row).
struct TRigaLetta {
    QStringList Nomi;
    QList<QMetaType::Type> Tipi;
    QVariantList Valori;
    // Position of the column of that name (case-insensitive); -1 when absent.
    int Indice(const QString& nome) const;
};

// Runs the select on UniDB with the values bound; true when it gave a row.
bool LeggiPrimaRiga(const QString& sql, const QVariantList& parametri, TRigaLetta& riga);
// The columns of a table as the session keeps them; read again from the
// catalogue when one of nomi is not among them (nullptr: no such table).
std::shared_ptr<const TInfoTabella> ColonneTabella(const QString& nomeTabella, const QStringList& nomi);
// Runs the statement with the values bound; the number of rows it touched.
int EseguiConValori(const QString& classe, const QString& sql, const QVariantList& parametri);

// Throws the failure of a query run directly on the session's connection,
// classified by the dialect as the session's own statements are.
[[noreturn]] inline void ErroreQuery(const QSqlQuery& q) {
    const QSqlError e = q.lastError();
    throw EErroreDB(UniDB->Dialetto().TestoErrore(e),
                    UniDB->Dialetto().ClassificaErrore(e, UniDB->Connessione()), e.nativeErrorCode());
}
