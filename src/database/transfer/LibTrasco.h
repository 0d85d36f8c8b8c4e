#pragma once
// Carrying last year's rows into this year's tables: by a transfer map of
// field numbers, or by field name for tables whose layout gained fields.
// Each table is carried over in one transaction: a transfer that stops
// half-way leaves the new table as it was.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// The pairs (old field, new field) of a transfer map, numbers from 1; a
// line "4>" maps 4 to 4. Empty lines are skipped. Throws EErroreDB naming
// the line that has no ">" or a number that is not one.
std::vector<std::pair<int, int>> LeggiMappaTrasferimento(const QStringList& righe);

// Copies the rows of the old table into the new one through the transfer map
// stored in the file tables (required). mantieniRighe off: nothing is done
// when the new table has rows, else it is emptied first. aggiornaStato
// carries the compile state and marks each row to review. True when carried.
bool TrascoFiles(const QString& tabellaOld, const QString& tabellaNew, const QString& nomeFileTrasferimento,
                 bool mantieniRighe, bool aggiornaStato);
// Copies by field name into an empty new table; a row the new table refuses
// is reported and left out, the others are carried.
void Trascofileaggiungendouncampo(const QString& tabellaOld, const QString& tabellaNew);

// Fills the shared taxpayer registry once, from the registry file of the
// older installation ("au-2008.dbf" in its data folder): false when the
// registry already has rows or the file cannot be read; true when there was
// nothing to carry or the rows are in.
bool AggiornaAnagraficaUnica();
