#pragma once
// Firebird archive files made by the tests and benchmarks themselves, opened
// with the embedded engine: no server process, no root, no shared lock
// folder. Nothing here is used by the program.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// Points the embedded engine's lock and sort files at a private folder; call
// it once, before the first archive is made or opened.
void PreparaFirebirdIncorporato(const QString& cartella);

// Creates an empty archive file with the default character set given
// ("WIN1252", "ISO8859_1", "UTF8", ...). False with the engine's reason in
// errore (also when the file exists already).
bool CreaArchivioFirebird(const QString& file, const QString& charset, QString& errore);

// "?,?,...,?": the markers of an insert of n values.
QString Segnaposto(int n);

// Runs the statements on the archive in one transaction, each one followed by
// the rows bound to its "?" markers when righe is given (the last statement
// only). False with the reason in errore.
bool EseguiSuArchivio(const QString& file, const QStringList& istruzioni, QString& errore,
                      const std::vector<QVariantList>& righe = {});
