#pragma once
// Import of the filing files that the family's programs leave for this one:
// fixed records of 1900 bytes whose detail items travel through the ".def"
// field maps back into the return's tables, the IRAP return in the agency's
// XML, and the start-up run over the accounting product's exchange folder.
//
// One file is one transaction: it is stored whole or not at all. The tables
// written are held under their table locks until the file is done, so that
// a new front page's key3 (the highest plus one) is never taken twice.

#include "imports/KRipresaIrap.h"
#include "imports/KRipresaTelematicoRecord.h"

#include <QString>
#include <QStringList>

// What the import of one file of fixed records did, as the user is told it:
// the returns stored (one line each: the code, the name, the front page made
// or left as it was, the modules and quadri stored), those of them that
// replaced a return the archive held, the returns left out because the
// archive's is verified, the taxpayers the file holds more than once, the
// returns refused with their reason, and the items the return has no place
// for. Motivo: why nothing of the file could be read, when it could not.
struct TEsitoRipresa {
    QStringList Importate;
    QStringList Sostituite;
    QStringList Verificate;
    QStringList Doppie;
    QStringList Rifiutate;
    QStringList Tralasciati;
    QString Motivo;

    // Something refused or left out: the user is warned, not just told.
    bool Avvisi() const {
        return !Verificate.isEmpty() || !Doppie.isEmpty() || !Rifiutate.isEmpty() || !Tralasciati.isEmpty();
    }
    // The message about the file (its name given), in clear Italian; empty
    // when there is nothing to tell.
    QStringList Righe(const QString& nomeFile) const;
};

// Imports one filing file. siglatel chooses the road: "irp" (any case) the
// IRAP XML, otherwise the fixed records of the supply "IVA", "UPF", "USP" or
// "USC" (whose detail records are written only by the program of that
// supply, PrgConf.AppInfo.Sigla, as their maps name that program's tables).
// The taxpayers are those the file names (cf is not used). The program's
// own file gives back the whole return: every front-page item of record B
// (a new taxpayer's front page only), the modules, VD, VX and the group
// prospectus; the items that have no place in the return are listed, the
// rest of the file stored all the same. What was stored, refused and left
// out goes into esito when given; without it the user is told in one
// message (TEsitoRipresa::Righe). A new front page keeps the two boxes the
// mask works out: "Impegno dell'intermediario" when the commitment block
// names an intermediary, and "Dati ripresi", its data being carried in from
// the file. True when
// the file was stored; false when it holds nothing to store or was refused
// ("Lunghezza record errata", told to the user, or in esito's Motivo when
// esito is given). A return the archive holds marked "Dichiarazione
// verificata" is never changed: it is left out whole and named, read under
// the front page's table lock in the file's transaction. A taxpayer with
// more than one record B is left out whole and named; the other returns are
// stored. A taxpayer whose record B
// carries a code or partita IVA the masks would refuse is left out with all
// its records, the reason told naming the file and the code; the rest of the
// file is stored. Only a regular file of at most 10,000 records is read (a
// link, FIFO or device, or a larger file, is refused before it is read, with
// an EInOutError naming it). Any other failure (file, map, conversion,
// database) is raised, with nothing of the file stored.
bool RipresaDaVelmarino(const QString& NomefileZR, const QString& siglatel, const QString& cf,
                        TEsitoRipresa* esito = nullptr);

// The start-up run over the exchange folder (GetDirVelmarino): every file
// "*." + program code is claimed, imported (each return it holds checked
// against the archive: a verified one is left out) and deleted; a file of
// which nothing could be stored is moved to CARTELLA_TELEMATICI_NON_IMPORTATI
// with a line in its log, and listed to the user at the end; a verified
// return left out of a file stored all the same gets its line in that log
// too. The log and the messages name the file as the user put it there.
// What each file gave is told once the run is over: the returns of the
// files stored whole in one message (those that replaced a stored return
// named), and in one warning the files with returns refused or left out or
// items left out (what of them was stored too) and the files moved aside.
// An empty or missing folder costs one look at the disk.
// importati, when given, receives the names of the files this run stored.
void ImportazioneFromContabilitaGenerica(QStringList* importati = nullptr);
