#include "vat/intercalare/Intercalare.h"

TContestoIntercalare ContestoIntercalare;

int32_t HandleEventIntercalare(uint32_t, int32_t, int32_t, THandleEventParams&) {
    return 0;
}

void RicalcoloIntercalare() {
}
