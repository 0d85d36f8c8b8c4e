#pragma once
// The three routines that drive the VAT return's writer (TMakeIVA): the
// supply run of command 307, the per-return step the batch runner calls
// (also from the print run, with the writer in the print target), and the
// one-return check of command 1305.

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

class TMakeIVA;

// Writes the current return (PrgConf.CurrDich) through the run's writer:
// its work files reset, record B, then the detail records of each of its
// modules in key2 order, numbered 1, 2, ... in the file. A return without
// its registry card or front page, or with a codice fiscale or partita IVA
// that fails its check (in record B or in an item), is left out whole and
// listed in the writer's Scartate, every refused code named; one written without the signatory it needs is
// listed in the writer's Avvisi. Answers 0, or -1 (the batch stops) once the writer has failed, since no file
// can come of the run any more.
int32_t GeneraTelematicoIVA(const QString& Key, bool Checked, bool DocuWare);

// Returns whose rows the writer reads by one statement per table: the keys
// the batch window holds together from the one being written on, read when
// that one's turn comes. Nobody else can change them before they are
// written, so a block never gives anything older than a read of each on its
// own.
struct TBloccoChiavi {
    QSet<QString> Chiavi;
    // The block's last key.
    QString Ultima;
    // A block read failed: each return on its own for the rest of the run.
    bool Spento = false;
};
// Gives the writer the block that begins with the key being processed (with
// the registry card of each key's taxpayer); a key taken alone is read on
// its own.
void BloccoDellaChiave(TMakeIVA& w, TBloccoChiavi& b, const QString& chiave);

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
