#pragma once
// Tables carried from one data database to another of the same server (a
// PostgreSQL schema beside another, a SQLite file beside another in the same
// folder), without leaving the session's current database.
//
// A copy never leaves a destination half-replaced: every table is first
// copied whole (columns, rows, indexes) into a staging table of the
// destination, and only when all of them are there does one transaction drop
// the old tables and give the staging tables their names. A failure at any
// point drops the staging tables and leaves the destination as it was.
//
// Database names are checked (letters, digits, "_") and table names too; both
// enter SQL only as quoted identifiers.

#include "framework/LibGlobals.h"

#include <QString>
#include <QStringList>

// Whether the table exists in that data database (false after a report on failure).
bool EsisteTabellaDatabase(const QString& nomeDatabase, const QString& nomeTabella);
// The tables of nomeTabelle that the source holds replace their namesakes in
// the destination; those the source lacks are dropped from the destination
// when eliminaMancanti, and left alone otherwise. The progress hears each
// table (description, position from 1, count); -1 stops with nothing changed.
// False after a report; the destination then is untouched.
bool CopiaTabelleTraDatabase(const QString& databaseSource, const QString& databaseDest,
                             const QStringList& nomeTabelle, bool eliminaMancanti,
                             const TProgressCallBack& progressCallBack = {});
// Brings the rows of the source table into the destination's table of the
// same name, keyed by key1: a destination row whose key1 the source holds is
// replaced, the other source rows are added, the other destination rows kept.
// Columns are matched by name. A destination without the table receives a
// whole copy. One transaction; false after a report, nothing changed.
bool UnisciTabellaTraDatabase(const QString& databaseSource, const QString& databaseDest,
                              const QString& nomeTabella);
