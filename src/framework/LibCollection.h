#pragma once
// A page of fixed-width text lines written at line and column and then
// appended to a text file (filing records are printed this way, 120 columns),
// the day-by-day step back of a date, and the spreading of text for the boxes
// of printed forms. One collection exists at a time.

#include <QString>
#include <cstdint>

void InizializzaCollection(int larghezza);
// Writes the value (cut to lunghezzaMax) into the line at the column (both from 1).
void ScriviInCollection(int riga, int colonna, int lunghezzaMax, const QString& valore);
// Appends exactly numeroRighe lines to the file (Windows-1252, CR LF): the
// collection's lines, blank lines of the width where none was written.
// False, after a report under "ScaricaCollection", when the file cannot be written.
bool ScaricaCollection(int numeroRighe, const QString& nomeFile);
void LiberaCollection();

// Moves a "dd/mm/yyyy" date back by the given days with the real calendar
// (1900 and 2100 are not leap years) and returns the number of days.
uint16_t SottraiGiorniData(QString& data, uint16_t giorni);

// Each character followed by that many blanks; the text itself for 0.
QString SpaziaTesto(int spazi, const QString& testo);
