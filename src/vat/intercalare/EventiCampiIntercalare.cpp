#include "vat/intercalare/Intercalare.h"

int32_t EventiCampiIntercalare(int32_t, int32_t, int) {
    return 0;
}
