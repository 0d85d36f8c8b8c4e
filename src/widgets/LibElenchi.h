#pragma once
// What the lists of the program say of themselves and what their "Nuova"
// offers: the list's name for its window title, and the code the user has
// already typed for the new registry card.

#include <QString>

#include <functional>

// The name of the list of those things: "Dichiarante" gives "Elenco dichiaranti".
QString NomeElenco(const QString& cosa);

// The new registry card for a code the user has already typed: the list's
// "Nuova" opens it when CodiceNuovaAnagrafica holds a code.
extern std::function<void(const QString& codice)> ApriNuovaAnagraficaConCodiceHook;
// The code "Nuova" offers to the new card; the window that opens the list
// sets it for the list's life.
extern QString CodiceNuovaAnagrafica;
