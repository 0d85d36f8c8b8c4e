#include "vat/intercalare/Intercalare.h"

void CalcoloIntercalare() {
}
void ImpostaObbligatoriIntercalare() {
}
