#pragma once
// The three routines that drive the VAT return's writer (TMakeIVA): the
// supply run of command 307, the per-return step the batch runner calls
// (also from the print run, with the writer in the print target), and the
// one-return check of command 1305.

#include <QString>
#include <QStringList>

#include <cstdint>

// Writes the current return (PrgConf.CurrDich) through the run's writer:
// its work files reset, record B, then the detail records of each of its
// modules in key2 order, numbered 1, 2, ... in the file. A return without
// its registry card or front page, or with a codice fiscale or partita IVA
// that fails its check (in record B or in an item), is left out whole and
// listed in the writer's Scartate, every refused code named; one written without the signatory it needs is
// listed in the writer's Avvisi. Answers 0, or -1 (the batch stops) once the writer has failed, since no file
// can come of the run any more.
int32_t GeneraTelematicoIVA(const QString& Key, bool Checked, bool DocuWare);

// Command 307: the supply "IVA25" of the returns the user selects,
// registered, checked by the agency's control program and handed on.
void createlematicoiva();

// Command 1305: the current return alone in the test file "Test" of the
// temporary folder, checked by the control program; nothing registered.
void verificatramitetelematicoiva();

// The lines of the returns left out of the last run, shown to the user.
void MostraDichiarazioniScartate(const QStringList& scartate);
// The lines of the returns written with data missing (TMakeIVA::Avvisi),
// shown to the user as a warning once the file is complete.
void MostraAvvisiDichiarazioni(const QStringList& avvisi);
