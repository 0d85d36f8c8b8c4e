#pragma once
// Look-ups and marks on the archive of the family's F24 payment program,
// whose tables are named by the F24 program's definition file.

#include <QString>

// The amount of a tribute of a year already settled through F24 forms (paid
// or with a receipt) and used outside them; shows the detail when above 0.
double RiepilogoTributoF24(const QString& chiave, const QString& tributo, int anno);
