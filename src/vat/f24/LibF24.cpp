#include "vat/f24/LibF24.h"

double RiepilogoTributoF24(const QString&, const QString&, int) {
    return 0;
}
