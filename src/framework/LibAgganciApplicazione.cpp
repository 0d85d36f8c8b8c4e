/*
 * Holds the shared hook record and a main window pointer, null until one is set.
 */
#include "framework/LibAgganciApplicazione.h"

TAgganciApplicazione AgganciApplicazione;

namespace {

TInterfacciaMainForm* g_mainForm = nullptr;

} // namespace

TInterfacciaMainForm* GetMainForm() {
    return g_mainForm;
}

void ImpostaMainForm(TInterfacciaMainForm* mainForm) {
    g_mainForm = mainForm;
}
