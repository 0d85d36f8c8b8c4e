#pragma once
// Taxpayers' codes for the benches' fixtures. The imports refuse a row whose
// code fails the masks' check, so every fixture code is a valid codice
// fiscale: six letters counting the number in base 26, then a fixed date
// and place, then the check character. Codes rise with their number, in
// the order of the keys.

#include "taxpayers/LibCreaCodFisc.h"

#include <QString>

inline QString CodiceFiscaleBench(int numero) {
    QString c;
    for (int k = 0, n = numero; k < 6; ++k, n /= 26)
        c.prepend(QChar(u'A' + n % 26));
    c += QStringLiteral("80A01H501");
    return c + CarattereControlloCodiceFiscale(c);
}
