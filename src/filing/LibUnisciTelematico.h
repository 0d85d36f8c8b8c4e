#pragma once
// Two utilities over finished filing files: the join (the records of a second
// file added for the taxpayers of the first, under the first file's record A
// and a fresh record Z) and the readable listing of a file, one block of text
// per record, that the print command turns into a PDF.

#include "filing/CreaTelematico.h"

#include <QString>

class TUnisciTEL : public TCreaTelematico {
public:
    // Refuses the join, after the message, by raising EAbort (silent in the
    // exception report) when an input is missing ("Manca il file: " + its
    // name) or when the file to write, or the record file, is one of the two
    // inputs: creating it anew would empty that input before it is read.
    // NomeFileTemp empty: PrgConf.Dirs.Temp + "FIL.TEL". Raises as the base
    // does when a file cannot be created or another filing writer is open.
    TUnisciTEL(const QString& NomeRisultato, const QString& NomeFileTemp, const QString& NomeFile1,
               const QString& NomeFile2);

    // Every record of the first file, then the records of the second file
    // that belong to a taxpayer of the first; records A, B and Z of the second
    // file are left out, and so are Q, R, S and T unless ConsideroStudi.
    void UnisciDisk(bool ConsideroStudi);
    void ScrivoRecordZ() override;

    // The checks of the constructor, without side effects: true when the
    // join may run; otherwise the reason is shown and false returned.
    static bool VerificaFile(const QString& NomeRisultato, const QString& NomeFileTemp,
                             const QString& NomeFile1, const QString& NomeFile2);

private:
    QFile ToFile1;
    QFile ToFile2;
};

// The whole join as the command runs it: true when the result file was
// written complete; false after the message of the failure (no result file
// is left behind by a failed join).
bool UnisciTelematici(const QString& NomeRisultato, const QString& NomeFileTemp, const QString& NomeFile1,
                      const QString& NomeFile2);

// The listing of a filing file: lines of at most 110 characters written to
// PrgConf.Dirs.Temp + "tel2pdf" (Windows-1252, CR LF), created anew.
class TStampaTEL {
public:
    // A missing file ("File da elaborare non trovato") or one whose size is
    // not a multiple of 1900 ("Lunghezza Record non Conforme nel file!!") is
    // refused with an information message and writes no listing. Failures are
    // reported under "stampatelematico".
    explicit TStampaTEL(const QString& NomeRisultato);
    bool Scritto() const { return m_scritto; }
    static QString NomeListato();

private:
    bool m_scritto = false;
};
