#pragma once
// Two small services of the program: the control grid ("Tabella di
// controllo"), which lists every taxpayer with a row in a table next to
// chosen columns of it, and the start-up import of the exchange files that
// the family's accounting program leaves in its exchange folder.

#include <QString>
#include <QStringList>

// Shows the control grid of the table with those columns and headings (key,
// surname, name, then one heading per column).
void vedigrigliacontrollo(int idRes, const QStringList& colonne, const QStringList& intestazioni);
// The front page has a row with that key1.
bool EsisteFrontespizio(const QString& codice);

// Where exchange files that could not be imported are moved, inside the
// exchange folder, so that the next start does not try them again and the
// user finds them.
inline const QString CARTELLA_NON_IMPORTATI = QStringLiteral("Non importati");

// The start-up import: every "*.IVA" file of the exchange folder whose name
// is a valid tax code is imported as return data (with its ".aun" and
// ".au2" registry files) and then deleted; a verified return's files are
// deleted unread. A file whose import failed, or whose name is no tax code,
// is moved to CARTELLA_NON_IMPORTATI and listed to the user at the end.
void ImportazioneFromContabilita();
