#pragma once
// The set-up every database test fixture shares: a session on a new, empty
// data database of the engine under test.

#include "framework/LibGlobals.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

// Opens UniDB on a new, empty data database named database: on SQLite a file
// in cartella, on PostgreSQL a database of the test server (started on first
// use). A database of that name left by an earlier case is dropped first.
// params receives the connection used. Failures fail the calling test through
// gtest assertions: call it inside ASSERT_NO_FATAL_FAILURE.
void ApriDatabaseDiProva(bool postgres, const QTemporaryDir& cartella, const QString& database,
                         TDBParams& params);
// The same without gtest, for the benchmarks: false with the reason in
// errore.
bool CreaDatabaseNuovo(bool postgres, const QTemporaryDir& cartella, const QString& database,
                       TDBParams& params, QString& errore);

// The system tables the program makes in a data database at its first start
// (versions, settings, stored files), by the program's own routines, on the
// session UniDB: what a backup needs to be taken for one of this program.
// Fails the calling test through gtest assertions.
void CreaTabelleSistemaDiProva();

// The connection handed to a helper process as "key=value" arguments
// (motore, cartella, server, porta, istanza, utentedb, password, database),
// and read back there.
QStringList ArgomentiConnessione(const TDBParams& params);
QMap<QString, QString> LeggiArgomenti(const QStringList& argomenti);
TDBParams ConnessioneDaArgomenti(const QMap<QString, QString>& argomenti);

// The start of a helper process that plays another workstation: a headless
// user interface, the identity (computer, sigla) and the connection read from
// its arguments, the shipped definitions of "definizioni", its own session
// and lock manager. False when any of them fails.
bool AvviaPostazioneDiProva(const QMap<QString, QString>& argomenti);
// The end of such a helper: its lock manager, session and definitions closed.
void ChiudiPostazioneDiProva();

// One table of the session UniDB as two roads of making it must leave it
// alike: its columns (place, name, type, default), its indexes with their
// statements, and its rows, each as text, sorted.
QStringList DescrizioneTabella(const QString& tabella);

// The name of a case run on each engine: the engine's own ("SQLITE", "POSTGRESQL").
std::string NomeMotoreProva(const ::testing::TestParamInfo<const char*>& info);
