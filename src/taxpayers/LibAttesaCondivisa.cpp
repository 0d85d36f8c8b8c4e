#include "taxpayers/LibAttesaCondivisa.h"

#include "framework/LibAttesa.h"

namespace {

TWaitForm* AttesaCondivisa = nullptr;

} // namespace

void MostraAttesa(const QString& testo) {
    if (AttesaCondivisa) return;
    AttesaCondivisa = CreateWaitForm(testo, 100, 100);
    if (!AttesaCondivisa) return;
    // A window that only asks to wait says so: "Attenzione" would announce a
    // problem at every print and generation.
    AttesaCondivisa->Stato.Caption = QStringLiteral("Attendere");
    SetStepWaitForm(AttesaCondivisa, 1, testo);
}

void AggiornaAttesa(const QString& testo) {
    if (AttesaCondivisa) SetStepWaitForm(AttesaCondivisa, 1, testo);
}

void AggiornaRigaAttesa(int riga, const QString& testo) {
    if (AttesaCondivisa) SetStepWaitForm(AttesaCondivisa, riga, testo);
}

void ChiudiAttesa() {
    if (AttesaCondivisa) FreeWaitForm(AttesaCondivisa);
}
