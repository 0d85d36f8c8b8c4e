#pragma once
// The signatures of the shipped tables installed in the database, kept in
// NomeTabellaVersioni (one row a table: its name and the signature of the
// copy installed), so that a start compares a signature instead of the rows.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

extern const QString NomeTabellaVersioni;

// The signature recorded in NomeTabellaVersioni with the installed copy of a
// shipped table; empty when none is recorded.
QString FirmaTabellaInstallata(const QString& nome);
// The same with the rows the table holds now (-1 when unknown): one exchange
// with a server while the start keeps its catalogue. The table must exist.
// With colonne, whether the table has all those columns comes in the same
// exchange (conColonne); the names are the program's own.
// Reads of the caller's (altre) go in that exchange too, their rows into
// altreLette; when they could not go there, altreLette stays empty and the
// caller reads them itself.
QString FirmaERigheTabellaInstallata(const QString& nome, qlonglong& righe, const QStringList& colonne,
                                     bool& conColonne, const QList<QPair<QString, QVariantList>>& altre = {},
                                     std::vector<QList<QVariantList>>* altreLette = nullptr);
// Records the signature of the copy just installed, in the caller's
// transaction; an empty one only drops the old record. Throws on failure.
void RegistraFirmaTabella(const QString& nome, const QString& firma);
