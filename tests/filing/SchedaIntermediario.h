#pragma once
// The intermediaries' archive driven as a user drives it: the card of a new
// intermediary filled in and saved.

#include <QString>

class QWidget;

// The code typed in the key box, the supplier type and the surname typed in
// their fields.
void CompilaSchedaIntermediario(QWidget* archivio, const QString& codice, const QString& tipo,
                                const QString& cognome);
// A click on "Salva".
void PremiSalvaArchivio(QWidget* archivio);
