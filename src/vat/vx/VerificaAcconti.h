#pragma once
// "Verifica acconti" (command 1314): the VAT advances this program handed to
// the F24 archive whose first due date the F24 program set to the next
// working day, 29 December, listed in the batch window; the rows the user
// ticks get back the legal due date, 27 December. The year is the return's
// tax-year constant's, never written out.

#include "framework/LibGlobals.h"

#include <QDate>

#include <cstdint>

// The due date the F24 program leaves on the advances, and the one they get.
QDate ScadenzaAccontoDaCorreggere();
QDate ScadenzaAccontoCorretta();

void VerificaAcconti();
// The batch callback of one ticked row: its key1 (the batch key) and key2
// (the current dataset row). Always 0.
int32_t CorreggiScadenzaAcconto(TParamsEventBatchForm& params);
