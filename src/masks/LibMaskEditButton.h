#pragma once
// What a mask page adds beside a field once its control is placed: the small
// edit buttons to its right (the browse of a code lookup on F8, the registry
// card on F5) and, for the code lookups (types 100 to 122), the description
// label that names the code. The description text itself is written by the
// mask window when the value changes.

#include "masks/LibMaskControlli.h"

#include <QString>

#include <functional>
#include <optional>

class QAbstractButton;

// The lookup of a code input type: the first button's hint, the description
// query (the code follows it between double quotes), the browse query and
// the column whose value the pick writes into the field, and the lookup
// table (empty for the registry, which is always there).
struct TLookupInput {
    QString Hint;
    QString SQLDescrizione;
    // What follows the key's value in SQLDescrizione: a code with several
    // periods of validity is described by the one valid today.
    QString SQLDopoChiave;
    QString SQLBrowse;
    QString CampoChiave;
    QString Tabella;
};

// The lookup of a type 100 to 122; none for the other types. The registry
// queries name the central registry's table (IdRes 0).
std::optional<TLookupInput> GetLookupInput(int tipoInput);

// The browse run by the first button of a code lookup: the query, its key
// column, the field's value to stand on, and whether the registry's own
// commands may be offered; true with the picked key value when confirmed.
// Replaceable (tests); by default the browse window over the query.
using TBrowseEditButton = std::function<bool(const QString& sql, const QString& campoChiave,
                                             const QString& valore, bool anagrafica, QString& scelto)>;
extern TBrowseEditButton BrowseEditButton;

// Appends an edit button to the field's control, on the control's panel:
// 19 by 19 (wider by its caption), the hint shown, key as its shortcut, uid
// as its help keyword; image -1 is the old list's first image. The field's
// buttons are laid out again from the control's right edge. Null for a field
// without control.
QAbstractButton* AddEditButton(TMaskObj& campo, const QString& hint, int imageIndex, int tasto,
                               const QString& uid, const QString& caption, bool trasparente);
// Sets the image of an existing button (not -1, not for type 0); always -1.
int SetImageEditButton(TMaskObj& campo, int indice, int imageIndex);
// Removes the field's buttons and then its description label.
void DeleteEditButtons(TMaskObj& campo);
// The description label of a code lookup: blue text right of the buttons,
// as wide as the field's room leaves.
TMaskLabelInput* CreateLabelInput(TMaskObj& campo);
// The buttons and the label of a placed field, by its input type.
void CompleteSetup(TMaskObj& campo);
// A click on the field's button of that index (from 0).
void HandleOnEditButtonClick(TMaskObj& campo, int indice);
