#pragma once
// What the settlement quadri and the field rules of the intercalare share:
// the field access by IdMask on the current mask, and the sixteen lines of
// quadro VH, whose credits and debits both the calculation of VL and the
// VK carry buttons add up.

#include "masks/LibMaskInterfaccia.h"

#include <QString>

#include <array>

namespace liquidazione {

// The float value of a field; 0 for an empty one.
inline double F(int idMask) {
    return GetMaskObjAsFloat(idMask, 1);
}
inline void Imposta(int idMask, double valore) {
    SetMaskObjAsFloat(idMask, valore, 1);
}
inline QString Testo(int idMask) {
    return GetMaskObjAsString(idMask, 1);
}
inline void ImpostaTesto(int idMask, const QString& testo) {
    SetMaskObjAsString(idMask, testo, 1);
}
inline void Svuota(int idMask) {
    SetMaskObjAsString(idMask, QString(), 1);
}
inline bool Compilato(int idMask) {
    return !Testo(idMask).isEmpty();
}
inline bool Spuntato(int idMask) {
    return Testo(idMask) == QLatin1String("X");
}
// The module number in the selection box.
inline int NumeroModulo() {
    return GetMaskObjAsInteger(15, 1);
}

// A line of quadro VH: the credit (first field) and the debit (second).
struct TRigoVH {
    int Credito;
    int Debito;
};
inline constexpr std::array<TRigoVH, 16> RIGHI_VH = {{{13000, 13002},
                                                      {13006, 13008},
                                                      {13012, 13014},
                                                      {13018, 13020},
                                                      {13026, 13028},
                                                      {13032, 13034},
                                                      {13038, 13040},
                                                      {13044, 13046},
                                                      {13052, 13054},
                                                      {13058, 13060},
                                                      {13064, 13066},
                                                      {13070, 13072},
                                                      {13078, 13080},
                                                      {13084, 13086},
                                                      {13090, 13092},
                                                      {13096, 13098}}};

inline double SommaCreditiVH() {
    double s = 0;
    for (const TRigoVH& r : RIGHI_VH)
        s += F(r.Credito);
    return s;
}
inline double SommaDebitiVH() {
    double s = 0;
    for (const TRigoVH& r : RIGHI_VH)
        s += F(r.Debito);
    return s;
}

} // namespace liquidazione
