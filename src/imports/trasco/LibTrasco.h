#pragma once
// The transfer files of the carry-over: the transfer tables written to
// fixed-width text files and to spreadsheets in the porting folder, a
// reviewed #OMN_ANA spreadsheet turned back into its text file, and the land
// and building filters that keep the properties of chosen taxpayers only.
//
// The routines talk to the porting window only through TContestoTrasco: its
// status panels, its stop flag (asked after pumping window messages) and the
// choice of taxpayers. Messages go through the framework's message routines.

#include <QString>
#include <QStringList>

// What a run of the transfer routines needs from the window that starts it.
class TContestoTrasco {
public:
    virtual ~TContestoTrasco() = default;
    // Pumps pending window messages and answers whether the user stopped the run.
    virtual bool Interrotto() = 0;
    // Shows the text in the status panel (0 to 3).
    virtual void Pannello(int indice, const QString& testo) = 0;
    // Lets the user tick the codes to keep (every code ticked at first); false
    // when the choice was cancelled.
    virtual bool SelezionaCodici(const QString& intestazione, const QStringList& codici,
                                 QStringList& scelti) = 0;
};

// Separator of the land and building files; the registry and F24 files have none.
inline const QString SEPARATORE_IMMOBILI = QStringLiteral(";");

// One line of a transfer file: every value cut to its width (a width of 0
// leaves the value whole) and padded with blanks to it, then the separator.
QString RigaTrasco(const QStringList& valori, const std::vector<int>& larghezze, const QString& separatore);
// A birth date of the tables ("yyyymmdd") as the spreadsheet shows it
// (dd/mm/yyyy); other texts are left as they are.
QString DataNascitaPerFoglio(const QString& valore);
// A birth date read back from a spreadsheet as the tables keep it
// ("yyyymmdd"); empty when the cell holds no valid date.
QString DataNascitaDaFoglio(const QString& valore);

// Deletes the text files of the thirteen transfer tables; a missing file is no error.
void CancellaFileTrasco();

// The outcome of one table's export.
struct TEsitoTabellaTrasco {
    bool Completata = false; // false when interrupted or failed
    qint64 Righe = 0;        // rows written
};

// Writes the text file of the table. A table that does not exist leaves an
// empty file. A file in use that the user gives up on is skipped (completed,
// no rows). An interrupted file stays as written so far.
TEsitoTabellaTrasco EsportaTabellaTrascoQuilvoToFile(TContestoTrasco& contesto, const QString& nomeTabella,
                                                     const QString& separatore);
// Writes the spreadsheet of the table: its columns but the first, rows by
// codice fiscale, a new sheet every 50000 rows. Nothing is saved when the
// table is missing ("Tabella non trovata: "), on interruption or on failure.
TEsitoTabellaTrasco EsportaTabellaTrascoQuilvoToExcel(TContestoTrasco& contesto, const QString& nomeTabella);
// Converts the spreadsheet of #OMN_ANA into its text file after checking the
// column names of every sheet. False (and no text file left) when the
// spreadsheet is missing, unreadable, of another layout, or when interrupted.
bool ExcelToTrascoQuilvo(TContestoTrasco& contesto, const QString& nomeTabella);

// The group routines of the porting procedures. Each deletes the thirteen
// transfer files first and answers true when its tables were written to the
// end; when they held no row at all, "Nessun dato da esportare" is shown and
// the answer is false, so that nothing empty is handed on.
bool EsportaTrascoAnagraficaQuilvoToFile(TContestoTrasco& contesto);
bool EsportaTrascoF24QuilvoToFile(TContestoTrasco& contesto);
// The land and building form: both filters, then #TER, #POSTER, #FAB, #POSFAB with ";".
bool EsportaTrascoImmobiliQuilvoToFile(TContestoTrasco& contesto);
bool EsportaTrascoAnagraficaQuilvoToExcel(TContestoTrasco& contesto);
bool ExcelToAnagraficaGestionaleQuilvo(TContestoTrasco& contesto);

// Keep the land (#POSTER, #TER) or building (#POSFAB, #FAB) rows of the codes
// the user ticks; the others are deleted. False when the table is missing or
// the choice is cancelled.
bool FiltroTerreni(TContestoTrasco& contesto);
bool FiltroImmobili(TContestoTrasco& contesto);
