#pragma once
// Two batch operations that prepare the returns for an intermediary's filing:
// the automatic signature (the return's signature flag, and the
// intermediary's when the commitment has a date) and the commitment letter,
// one page per return filled on its model and collected in the print list.

#include <QString>

#include <cstdint>

// The model page of the letter and its position file, taken from the file
// tables by the fast-PDF engine.
inline const QString ModelloLetteraImpegno = QStringLiteral("2025-letteraimpegno-red.pdf");

// Asks for confirmation ("Firma automatica") and signs the chosen returns.
void FirmaAutomatica();
// The signature of one return: key16 "X", and key17 "X" when key5 (the date
// of the commitment) is filled. No row: nothing. A failure is reported under
// "firma" with the key; the result is always 0, so the batch goes on.
int32_t FirmaRecord(const QString& key, bool checked, bool docuWare);

// Runs the letter batch and hands the letters to the print list.
void StampaLettereImpegno();
// The letter of one return (the current return, PrgConf.CurrDich): nothing
// when the return has no intermediary (key4). An intermediary or a taxpayer
// missing from the registry leaves its name empty, after the information
// message. A failure is reported under "LetteraImpegno"; the result is 0.
int32_t LetteraImpegno(const QString& key, bool checked, bool docuWare);
