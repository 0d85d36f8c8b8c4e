#pragma once
// Reading and writing the fields of the module shown by the current mask, as
// the calculations of the intercalare speak of them: the float value of a
// field, a field "filled" (its text is not empty), "ticked" (its text is
// "X"). Missing fields read as empty and take no writes, silently: the
// definition checks of the test run guarantee that every field named here
// is in the table.

#include "masks/LibMaskInterfaccia.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QString>

#include <initializer_list>

namespace CampiIntercalare {

inline double F(int idMask) {
    return GetMaskObjAsFloat(idMask, 0);
}
inline bool Compilato(int idMask) {
    return IsMaskObjCompilato(idMask, 0);
}
inline bool Barrato(int idMask) {
    return GetMaskObjAsString(idMask, 0) == QLatin1String("X");
}
inline void Barra(int idMask) {
    SetMaskObjAsString(idMask, QStringLiteral("X"), 0);
}
inline void Svuota(int idMask) {
    SetMaskObjAsString(idMask, QString(), 0);
}
// An amount the calculation makes, rounded once by the field's own type
// (whole euros for the return's amounts, cents elsewhere), so that the stored
// value is the one shown and summed afterwards. Rounding to the cent first
// would carry 2.495 to 2.50 and then to 3 euros.
inline void Imposta(int idMask, double valore) {
    SetMaskObjAsFloat(idMask, valore, 0);
}
inline double Somma(std::initializer_list<int> campi) {
    double s = 0;
    for (int id : campi)
        s += F(id);
    return s;
}

} // namespace CampiIntercalare
