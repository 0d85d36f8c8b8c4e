/*
 * Defines the single PrgConf record and resets it by assigning a default-built one.
 */
#include "framework/LibPrgConf.h"

TPrgConf PrgConf;

void AzzeraPrgConf() {
    PrgConf = TPrgConf{};
}
