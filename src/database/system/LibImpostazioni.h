#pragma once
// The settings store and the database connection parameters.
//
// The settings every program and workstation share before a database is
// reachable (the connection and two workstation options) live in the
// all-users settings file Impostazioni.NomeFileSuDisco, read and written only
// under the semaphore file. Every other setting is a row of
// "tbl_impostazioni_2025" in one of four scopes: everybody, per user, per
// program, per program and user.
//
// Connection parameters, section "Database" of the all-users file: "Server"
// (PostgreSQL host), "LoginModificato", "Authentication" ("auServer": user and
// password; "auWindows": the operating-system account, no password),
// "Username", "SalvaPassword", "Password" (only when SalvaPassword; scrambled,
// then hexadecimal: never in clear text, and never written to a log), and the
// keys that choose the engine: "Motore" ("SQLITE", the default, or
// "POSTGRESQL"), "Porta" (PostgreSQL port), "Istanza" (the PostgreSQL
// database that holds the data databases as schemas) and "Cartella" (the
// folder of the SQLite data files; default PrgConf.Dirs.DatiPredefinita).

#include "framework/LibCommandLine.h"
#include "framework/LibGlobals.h"

#include <QString>

#include <functional>

// The data database every program of the installation works in.
inline const QString NOME_DATABASE_DATI = NOME_DATABASE_PREDEFINITO;
// The instance word used when the file names none.
inline const QString ISTANZA_PREDEFINITA = QStringLiteral("OSTRANE");

// Settings scopes.
enum TScopoImpostazione : uint8_t { siGlobale, siUtente, siApplicazione, siApplicazioneUtente };

bool CaricaImpostazioni();
bool SalvaImpostazioni();
bool CaricaImpostazioniAnnoPrecedente();

bool CaricaParametriDatabase(TDBParams& params);
bool SalvaParametriDatabase(const TDBParams& params);
bool CaricaImpostazioniDaDisco();
bool SalvaImpostazioniSuDisco();
bool CaricaImpostazioniDaDiscoAnnoPrecedente();

// Before the splash: with the settings' file known, a server's connections
// (data and locks) start opening on threads of their own, taken over by
// CheckConnessioneAlServer when the settings read then are the same.
void PreapriConnessioniDiAvvio();
// The server of PrgConf.DBParams can be reached; otherwise the login window
// (LoginSQLServer) is offered. False when the user gives up or no login
// window is registered.
bool CheckConnessioneAlServer();
// No network browsing of database servers exists here: always empty, so a
// missing server leads to the login window.
QString CercaIstanzaSQLServer();
// The login window of the administration layer, registered at start-up:
// edits the parameters and answers true when the user confirmed them.
extern std::function<bool(TDBParams& params)> LoginSQLServer;

// One setting of a scope (tests and the settings window).
QVariant LeggiImpostazione(TScopoImpostazione scopo, const QString& nome, const QVariant& predefinito);
bool ScriviImpostazione(TScopoImpostazione scopo, const QString& nome, const QVariant& valore);
