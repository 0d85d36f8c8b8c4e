#pragma once
// The ASCII interchange import: another program hands over a return as plain
// text, one block per taxpayer opened by a "[3]" section whose first line is
// "key1=" and the codice fiscale, one "[id]" section per row of the table of
// that id. Every row the file describes is located by its keys and updated,
// or appended when missing. The companion files ".aun" and ".au2" carry the
// taxpayers' rows of the central registry (table ids 0 and 500).
//
// The import of one file is one transaction: it is stored whole or not at
// all, and a file that fails is left as it was (not marked done), so that it
// can be imported again once the cause is removed. The tables written are
// locked ("Lock ripresa da ascii") from their first row until the end of the
// file, so that a new front page's key3 (the highest plus one) cannot be
// taken twice by two workstations.

#include "framework/LibGlobals.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

// The user name written on every row the import stores: this prefix and the
// program code.
inline const QString PREFISSO_UTENTE_RIPRESA_ASCII = QStringLiteral("zph-imp-ascii-");
inline const QString INFO_LOCK_RIPRESA_ASCII = QStringLiteral("Lock ripresa da ascii");
// The characters an unattended import writes over the start of the file.
inline const QByteArray MARCA_ASCII_IMPORTATO = QByteArrayLiteral("[#]");

// ---------------------------------------------------------------------------
// List routines. A file is read as Windows-1252 text; line ends are CR LF or
// LF, and empty lines are dropped.

// The lines of a file, empty ones dropped; empty when it cannot be read.
QStringList LeggiRigheAscii(const QString& fileName);
// The table id of a section header ("[3]": 3); -1 when the line is no header.
int IdSezioneAscii(const QString& riga);

// The taxpayer codes of the file, one per "[3]" section, upper-cased; empty
// for a section whose first line is not "key1".
QStringList ListCFfromFile(const QString& fileName);
QStringList ListCFfromList(const QStringList& righe);
// The lines of the code's block: from the first "[3]" section of the code to
// the next "[3]" section of another code.
QStringList ListRESfromFile(const QString& fileName, const QString& cf);
QStringList ListRESfromList(const QStringList& righe, const QString& cf);

// A scan over the lines of one block.
struct TScansioneAscii {
    QStringList Righe;
    int Posizione = 0;
};
// The first run of consecutive sections headed numres in brackets, headers
// included, and their number in numOfEle (0 when there is none). The scan
// position moves past the run.
QStringList ListExctractRes(TScansioneAscii& list, int numres, int& numOfEle);
// From the scan position: the next section headed numres and its lines; the
// position moves to the following header.
QStringList ListExctractFinal(TScansioneAscii& list, int numres);
// The value of the section's line named nomeCampo (any case): the text after
// the first "="; the default when there is no such line or its value is empty.
QString GetCampoTxt(const QStringList& list, const QString& nomeCampo, const QString& defaultValue);

// Section xxx (from 0) among the sections headed idRes of a registry file,
// header first; empty when there is none.
QStringList ListCFfromAU(const QString& fileName, int idRes, int xxx);

// ---------------------------------------------------------------------------
// The imports.

// What the imports call that tests may replace: the recomputation of the
// compile states of quadri (id, taxpayer), in order, after their rows were
// written.
struct TOpzioniRipresaAscii {
    std::function<bool(const std::vector<std::pair<int, QString>>& stati)> AggiornaStati;
};
TOpzioniRipresaAscii& OpzioniRipresaAscii();

// Imports the interchange file. tipo 1: from the window; tipo 2: unattended,
// the file is marked done at the end. True when the whole file was stored;
// a failure is reported under "RipresaDaAscii" and nothing of the file is
// kept. progresso may be empty.
bool RipresaDaAscii(const QString& nomefileAscii, int tipo, const TProgressCallBack& progresso = {});
// Imports a registry companion file into the table of idRes (0 or 500).
// True when stored; a failure is reported under "RipresaDaAsciiPerAU".
bool RipresaDaAsciiPerAU(const QString& fileName, int idRes, const TProgressCallBack& progresso = {});
// Writes "[#]" over the first three bytes of the file; throws on failure.
void ModificaAscii(const QString& nomeAscii);

// The import window ("Ripresa dati da file esterno"), shown modally.
void OpenFormAscii();
