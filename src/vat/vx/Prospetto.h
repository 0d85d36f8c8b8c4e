#pragma once
// The group VAT prospectus (table 10): the controlling company's data about
// the companies it controls and the group settlement, with the one amount
// carried in from the intercalare modules (field 1270).

#include "framework/LibGlobals.h"

#include <cstdint>

int32_t HandleEventProspetto(uint32_t msg, int32_t wParam, int32_t lParam, THandleEventParams& params);
// The carried amount T: the ticked amounts of VN1 to VN4 of the taxpayer's
// first module (0 without modules or when they cannot be read).
void RipresaProspetto();
double ImportoRipresoProspetto();
void CalcoloProspetto();
// Before the prospectus is saved: a controlled company's partita IVA that
// fails its check is named with its row, and the user asked whether to save
// all the same; true to go on (nothing to tell, or the answer Yes).
bool ConfermaPartiteIvaProspetto();
// The field rules: modo 0 enter (1: read-only), 1 leave.
int32_t EventiCampiProspetto(int32_t idMask, int32_t lParam, int modo);
