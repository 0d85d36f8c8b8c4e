#pragma once
// The lookup tables ("tbgen_...") the program ships, built from the open data
// kept in data/ (ISTAT's activity codes and territorial units, the national
// register's foreign states, the Agency's F24 tax codes), and the answer a
// field gets when a table it names is not in the installation. The
// signatures of the installed copies are kept by LibFirmeTabelle, below the
// municipalities that use them too; this header offers them to its callers.

#include <QString>
#include <QVariantList>

#include <vector>

#include "database/LibDBTipi.h"
#include "taxpayers/LibFirmeTabelle.h"

// One shipped table: its name, the caption a user reads, its columns and rows.
struct TTabellaGeneraleSpedita {
    QString Nome;
    QString Titolo;
    TListaCampiDef Campi;
    std::vector<QVariantList> Righe;
    // Changes whenever the shipped rows or the layout change.
    QString Firma;
};

extern const QString CreditiTabelleGenerali;

// Every table the program ships apart from the municipalities (which have a
// layer of their own), built once from the program's resources (each call is
// counted, see RichiesteTabelleGeneraliSpedite).
const std::vector<TTabellaGeneraleSpedita>& TabelleGeneraliSpedite();

// How many times this process asked for the shipped tables taken apart: a
// start on a database that already holds the current copies asks for none.
int RichiesteTabelleGeneraliSpedite();

// Writes one shipped table into the current database in a transaction,
// replacing an older copy, and records its signature. False on failure
// (reported).
bool InstallaTabellaGenerale(const TTabellaGeneraleSpedita& tabella);

// At start: installs every shipped table that the database lacks or holds in
// an older version; nothing when all are current. False when one failed.
bool AggiornaTabelleGeneraliSeServe();

// The caption of a lookup table for the user ("Province", "Natura
// giuridica"); the name itself for a table the program does not know.
QString TitoloTabellaGenerale(const QString& nome);

// True when the table exists and holds rows. Otherwise false, and the user is
// told once per table and database, in the program's words, that the table
// is not available in this installation and the value goes unchecked (with
// sempre, every time: an explicit request such as a list button).
bool TabellaGeneraleDisponibile(const QString& nome, bool sempre = false);

// Forgets which missing tables the user was told about (a table was
// installed, so a later loss is news again).
void DimenticaTabelleGenerali();
