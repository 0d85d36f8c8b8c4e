#pragma once
// The print run of the official form "Modello IVA 2025" (command 305): each
// selected return is written again by the filing writer in the print target,
// which leaves its data in the work files, and its pages are filled from
// them into one PDF per return, listed in the print list.

#include "vat/stampa/PiedeModelloIva.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// Command 305.
void StampaModelloIva();
// The batch over the front-page table; true when the batch window closed
// with confirmation.
bool StampaModelloIvaBatch(const QString& nomeTabella);
// Prints the current return (PrgConf.CurrDich); always 0.
int32_t StampaModelloIvaCallback(const QString& Key, bool Checked, bool DocuWare);
// The lines of the pages the current print has left out on purpose (quadri
// no longer in the model), one per page and module; the batch shows them
// at its end.
QStringList PagineLasciateFuori();
// The modules the current print has printed without their activity code
// (VA2), one line each; the batch shows them at its end.
QStringList ModuliSenzaCodiceAttivita();

// Module modulo of the current return lists the quadro in column quadricomp
// (QuadroCompilatoNelModulo) or v1000002 (QuadroCompilatoNelModulo2, the
// group prospectus) of its row in table 90; a missing row lists nothing.
bool QuadroCompilatoNelModulo(const QString& quadro, int modulo);
bool QuadroCompilatoNelModulo2(const QString& quadro, int modulo);

// The page maps the print asks for module modulo of a return whose modules
// list the quadri as given (quadricomp and v1000002 of each module, by module
// number; module 1's lists decide the pages tested on module 1, and VS is
// asked for as well where module r lists it). The print adds to each list
// the quadri whose items the module's data hold.
struct TQuadriModulo {
    QString Quadri;
    QString Prospetto;
    // VA2, the module's activity code: without it the module lists no quadro.
    QString CodiceAttivita;
};
QStringList PagineModulo(int modulo, const TQuadriModulo& quadri, const TQuadriModulo& quadriModulo1);
