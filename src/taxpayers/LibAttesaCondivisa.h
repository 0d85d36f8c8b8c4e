#pragma once
// The one wait window that the long operations of the registry and of the
// lookup tables share (caption "Attenzione"); at most one exists, so a nested
// MostraAttesa keeps the outer text and the inner ChiudiAttesa closes it for
// both. Pair MostraAttesa with ChiudiAttesa on every path.

#include <QString>

void MostraAttesa(const QString& testo);
void AggiornaAttesa(const QString& testo);
void AggiornaRigaAttesa(int riga, const QString& testo);
void ChiudiAttesa();
