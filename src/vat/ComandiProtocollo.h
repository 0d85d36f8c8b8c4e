#pragma once
// The small commands of the family's common menu around the receipts: the
// list of the entered taxpayers, the connection to the transmission program
// and "Preleva Ricevute", which asks that program to download the receipts
// of the sent files and then reads every accepted receipt of its archive,
// writing the protocol of each return (or F24 payment) and the outcome of
// each sent file.
//
// Unlike the receipts window, this reading keeps no cache: every run reads
// every accepted receipt again and writes the same texts into the same rows.
// Each file is checked whole before any write and written in one
// transaction; a damaged file is skipped and the scan goes on.

#include <QString>

// Commands 9100 (mode 1, by surname) and 9102 (mode 3, by code).
void ElencoAnagraficheInserite(int modo);
// Command 9729.
void ConnettiCorrivoSuite();
// Command 9728.
void PrelevaRicevute();

// The record length of the receipts for the running program's supply code.
int LunghezzaRecordPrelievo(const QString& siglaTel);
// The per-file step of the archive scan: takes an accepted receipt of this
// program's supply and year (or of the F24 supply of the year before).
void ElaboraFileRicevuta(const QString& cartella, const QString& nomeFile);
// Reads one receipt and writes its news; false when the file was skipped
// (not whole, not readable, or its writes failed, nothing then written).
bool AcquisisciRicevuta(const QString& percorso);
// Scans the folder and its subfolders with ElaboraFileRicevuta.
void ScansionaArchivioRicevute(const QString& cartella);
