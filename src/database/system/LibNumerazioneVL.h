#pragma once
// The VL lines the model renumbered, as one fact for every road a return of
// the earlier layout comes back by: the start-up pass over a stored table,
// the filing file, the export folder of returns and the XML dump. The
// earlier layout kept last year's credit left after its use in F24 in VL12
// (VL25 now), a group member's debts transferred to the group in VL25 (VL31
// now) and a group member's credit in VL12 column 2 (VL10 now); it has no
// VL31, so rows without the column vl031001 are of that layout.

#include "database/LibDBXML.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

struct TRigoRinumeratoVL {
    QString CodiceVecchio;  // the item of the filing file of the earlier layout
    QString CodiceNuovo;    // the item that holds the amount now
    QString ColonnaVecchia; // the column of the modules' table of the earlier layout
    QString ColonnaNuova;   // the column that holds the amount now
    // The new line keeps its own amount when the earlier one holds none (a
    // group member's VL10 was kept at 0 then, another taxpayer's was not).
    bool SeValorizzato = false;
};

// The lines moved, all together: each takes the amount the row held before
// any move.
const std::vector<TRigoRinumeratoVL>& RighiRinumeratiVL();
// The column the earlier layout lacks.
QString MarcatoreNumerazioneVL();

// The statement that moves the rows of a table of the earlier layout ("%1"
// stands for the table, which has the marker column by then): every
// right-hand side reads the row as it was; an earlier column no line moves
// into is emptied to 0.
QString IstruzioneNumerazioneVL();

// The modules' table (table id 90), whose rows the renumbering moved.
QString TabellaNumerazioneVL();
// Whether rows of that table with these columns are of the earlier layout:
// the columns lack the marker.
bool NumerazioneVLPrecedente(const TColonneXML& colonne);

// Moves the values of rows of the earlier layout in place, as the stored
// table's rows are moved: a column the new layout adds (the marker among
// them) is appended to colonne, with the kind of the column its amount
// comes from, and a value to every row.
void SpostaRigheNumerazioneVL(TColonneXML& colonne, std::vector<QVariantList>& righe);
