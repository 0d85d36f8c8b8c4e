#pragma once
// Quadro VD (table 7, one row per taxpayer): two columns of twenty amounts,
// each enabled by the text field before it, their totals and the balance.

#include "framework/LibGlobals.h"

#include <cstdint>

int32_t HandleEventVD(uint32_t msg, int32_t wParam, int32_t lParam, THandleEventParams& params);
// Only entering a field (modo 0) does anything; 1 makes the field read-only.
int32_t EventiCampiVD(int32_t idMask, int32_t lParam, int modo);
void CalcoloVD();
