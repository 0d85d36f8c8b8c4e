#pragma once
// The services around a mask's fields: the description of a code looked up
// in its table, the "di cui" check offered to the program's callbacks, the
// calculator of a numeric field and the editor of a field's help text.

#include "masks/LibMaskObj.h"

#include <QString>

#include <vector>

// The description of a code of a lookup type (100 to 122): the first row of
// the type's description query, its columns lower-cased with a capital
// initial and joined by " - " (ROMA, RM gives "Roma - Rm"). The code is
// bound as a parameter, never pasted into the text. The default when the
// code is empty, the type has no query, no row is found or the query fails
// (reported under "GetDescrInput").
QString GetDescrInput(int tipoInput, const QString& codice, const QString& predefinito);

// Refreshes the description label beside a lookup field after its value was
// written: an empty value clears it; an unknown code shows "???" (nothing
// for type 107) and, when the field is being left and is not a registry
// field, the warning "Valore non presente in tabella" and the warning image.
// The typed text stays in the field.
void AggiornaDescrizioneInput(TMaskObj& campo);

// The host that the mask's fields call back: descriptions of the lookup
// fields. One instance serves every field.
TMaskObjHost& HostLookupMaschere();

// The "of which" check: when the part fields sum to more than the total
// field, asks "Il campo di cui è superiore" / "Lo vuoi riportare?" and on
// "Si" writes the sum into the total. True when the total was changed.
bool ControlloDiCui(const std::vector<int>& idMaskParti, int idMaskTotale);

// The calculator opened on a field that has the calculator flag and is not
// read-only; a value carried back becomes the field's text. True when it did.
bool ApriCalcolatrice(TMaskObj& campo);

// The help editor ("Crea help campo") on the two texts: true with the
// edited texts on "Salva"; false and the texts unchanged on "Esci" or when
// the window is closed.
bool ApriCreaHelpForm(QString& titolo, QString& testo);

// Stores a field's help: the section of its column in the table's help file
// (PrgConf.Dirs.Help + the definition's name with ".hfc") is rewritten with
// "Titolo" and "Testo" (line breaks as "$"), the file is copied to the drop
// folder and stored in "tbl_file_gen"; then the field keeps the new texts.
// False (reported under "CreaFileDiHelp") when any step failed.
bool SalvaHelpCampo(TMaskObj& campo, const QString& nomeFileRes, const QString& titolo, const QString& testo);
// Shift+Ctrl+F1: the help editor on the field's help, then SalvaHelpCampo
// when confirmed with a title or a text.
bool CreaFileDiHelp(TMaskObj& campo, const QString& nomeFileRes);
