#pragma once
// What helps the user fill a field beyond its own checks: the incremental
// search of a registry code while it is typed, the optional table of
// admitted values, the rich hint a field shows under the mouse, and how a
// looked-up name or description is written.

#include "framework/LibGlobals.h"
#include "masks/LibMaskObj.h"

#include <QString>

class QHelpEvent;
class QWidget;
class TDataSet;

// ---------------------------------------------------------------------------
// Descriptions

// A column of a description as shown: letters A to Z lower-cased, then a
// letter a to z at the start made upper-case (ROMA gives "Roma"). The name
// found while typing and the description of a looked-up code read the same.
QString CapitalizzaDescrizione(const QString& testo);

// ---------------------------------------------------------------------------
// Incremental search

// Where the field searches while it is typed: an SQL text, else a table
// name, else a dataset of the caller (which stays the caller's), on the
// column campo. Forgets the previous one. Nothing for a field without
// control on a page.
void SetDBLookup(TMaskObj& campo, const QString& sql, const QString& nomeTabella, TDataSet* dataSet,
                 const QString& nomeCampo);
// Opens the search data (entering the field); a failure is reported under
// "CreateLookup" and the field works without search.
void CreateLookup(TMaskObj& campo);
// Closes it (leaving the field); a failure is reported under "DestroyLookup".
void DestroyLookup(TMaskObj& campo);
// The search step of a key typed in an editable, enabled text field with
// open search data: the text the key would make (cut to the column's size)
// is looked up as the beginning of a code, case ignored; the lowest code
// found becomes the only completion of the editor and, for the registry
// codes, its name is shown beside the field; none found empties the name.
// Digits and letters only.
void LookupKeyPress(TMaskObj& campo, QChar carattere);
// The completion the last search step offered (empty for none); the editor
// completes the typed text with it, the rest selected.
QString CompletamentoLookup(const TMaskObj& campo);

// ---------------------------------------------------------------------------
// Control table

// The admitted values of the field: the dataset's rows are copied into an
// in-memory table and its column campoDiControllo is checked when the
// field is left (case ignored). No dataset: the field has no control table
// (true). False, and no control table, when the copy fails.
bool AssignTabellaDiControllo(TMaskObj& campo, TDataSet* dataSet, const QString& campoDiControllo);
// The control table in the browse window, on the field's value; a chosen
// row writes its control-column value into the field.
void ViewTabellaDiControllo(TMaskObj& campo);

// ---------------------------------------------------------------------------
// Hints

// Builds the hint of the field into the record, which comes in with the
// control's own hint text: dates and option lists say how to open their
// popup (and leave the record alone while it is open), lookups show a
// description too long for its label, read-only and mandatory fields say
// so, and a field with a help text shows that instead of everything else.
// Returns how long the hint stays, in ms (0: the default).
int HandleShowHint(TMaskObj& campo, TUserHint& hint);
// A tool-tip request on a field's control: the hint is built and shown.
// False when the widget is not a field's control.
bool MostraHintCampo(QWidget* controllo, QHelpEvent* evento);
