#pragma once
// The steps of a supply run around the filing-file engine: the active
// intermediary, the selection of the returns that may be filed, the name of
// the new file, the agency's Java control program run on it, the reading of
// its report, and the hand-over of a clean file.
//
// The control program runs through QProcess with an argument list, in the
// control-modules folder, under a time-out and with a way to stop it: no
// command file is written that two workstations could overwrite under each
// other. Its result files of an earlier run are removed first, so that a
// report left by another run can never be read as this run's verdict.

#include "filing/CreaTelematico.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TUniQuery;

// The temporary table the generation commands read.
inline const QString TABELLA_SELEZIONE = QStringLiteral("#Selezione");

// Outcomes of EseguiControlloTelematico.
constexpr int ESITO_CONTROLLO_ERRORI = 0;   // errors found, or nothing to check
constexpr int ESITO_CONTROLLO_PULITO = 1;   // checked and clean
constexpr int ESITO_CONTROLLO_FALLITO = -1; // the check could not run or gave no report
// The global setting ControlloTelematico is off: the file was not checked,
// so it is neither clean nor faulty.
constexpr int ESITO_CONTROLLO_DISATTIVATO = 2;

// Told when table 201 is empty.
inline const QString MSG_NESSUN_INTERMEDIARIO = QStringLiteral(
    "Nessun intermediario in archivio: per generare o trasmettere il file telematico inserire prima "
    "l'intermediario (o il contribuente che trasmette in proprio).");

// Lets the user pick the active intermediary from table 201. With none in
// the table, the user is told and the archive opens; an intermediary saved
// there is then offered.
void ScegliIntermediarioAttivo();
// The setting (per program and user, in the database's own settings) that
// keeps the intermediary last chosen on this database.
inline const QString IMPOSTAZIONE_INTERMEDIARIO_ATTIVO = QStringLiteral("IntermediarioAttivo");
// The active intermediary for a command that needs one: the one chosen in
// this session, else the one last chosen on this database, else the user's
// choice from the list. False when there is none.
bool IntermediarioAttivoPronto();

// Fills "#Selezione" with the columns campi (comma-separated) plus key5 and
// key4 of the front page, one row per verified return not yet filed that the
// active intermediary may send. Returns the number of rows; 0 for a supplier
// type that has no rule.
// With registro, the register's reads for the name of today's file of
// tipoFile go with the selection (on a server, in its message): *registro
// gets them when they did, for CreaNomeFileTelematico.
struct TRegistroLetto {
    QString Tipo;
    QString GiornoMese;
    int Massimo = 0;
    QStringList DelGiorno;
};
int CreaSelezioneDichiarazioni(const QString& campi, const QString& tipoFile = QString(),
                               std::optional<TRegistroLetto>* registro = nullptr);
// After a selection that found nothing: one line per return of the archive
// (at most massimo, then how many more) naming the rule of
// CreaSelezioneDichiarazioni that left it out; a line saying so when the
// archive holds no return.
QStringList DichiarazioniEscluse(int massimo = 30);

// Proposes "ddmm_NNNN_<tipo>.tel", asks for the name and creates (crea) or
// opens the file in the folder of files not yet checked. The full path, or
// empty when the user gave up or the file could not be made.
// letto: the register as read with the selection, used for the name it was
// read for, today.
QString CreaNomeFileTelematico(bool crea, const QString& tipo, bool nonUsato, QString& nomeFile,
                               const TRegistroLetto* letto = nullptr);

// The proposed name for today with the register's next number; with
// registrato, whether that name is registered already, read with the number
// (or taken from letto, read ahead for it).
QString NomeFileTelematicoProposto(const QString& tipo, bool* registrato = nullptr,
                                   const TRegistroLetto* letto = nullptr);

// The folder of the Java launcher with a trailing delimiter: JAVA_HOME's
// "bin", else the folder of "java" on the search path; empty when none.
QString GetPathJava();

// The row of table 493 for the supply code; true when exactly one matches.
// q receives the open query (the caller closes it) also on false.
bool LetturaProgrammaControllo(const QString& codiceFornitura, TUniQuery*& q);

// The row of table 493 for the supply code read with the sort of the file
// being written (TCreaTelematico::LeggiConOrdinamento), where that goes to
// the server anyway: the check of the same run then takes it as
// LetturaProgrammaControllo would read it. Taken by the next check, or
// forgotten by DimenticaProgrammaControlloAnticipato.
TCreaTelematico::TLetturaConOrdine LetturaProgrammaControlloAnticipata(const QString& codiceFornitura);
void DimenticaProgrammaControlloAnticipato();

// Runs the agency's check on the file (see the ESITO_ constants). scritto,
// the description of what was written, heads the message that tells the
// control program is not installed.
int EseguiControlloTelematico(const QString& nomeFile, const QString& codiceFornitura,
                              const QStringList& scritto = {});
// The returns (records B) of a filing file of fixed-length records; -1 when
// the file is not one.
int ContaDichiarazioniNelFile(const QString& nomeFile);
// What a generation wrote, for the user: the file's name, its folder and the
// number of returns it holds.
QStringList DescrizioneFileTelematico(const QString& nomeFile);

// 1 when the report tells a clean file, 0 otherwise; the report is also
// converted to PrgConf.Dirs.Temp + "Controlli.PDF" and shown.
int VerificaEsitoControllo(const QString& fileReport, const QString& codiceFornitura);
// The verdict alone, without the PDF.
int EsitoReportControllo(const QString& fileReport, const QString& codiceFornitura);

// Marks the file "CONTROLLATO", moves it to the folder of checked files and
// offers the hand-over to the transmission programs.
void PreparaInvioTelematico(const QString& nomeFile);

// Steps 5 and 6 of a generation command: registers the new file, checks it
// and carries the outcome into the register (and the hand-over). Returns the
// outcome of the check.
int RegistraEControllaFornitura(const QString& nomeFile, const QString& codiceFornitura);

// The longest run of one Java class, in milliseconds.
extern int TempoMassimoControlloMs;
// Stops the control program that is running (a stop asked by the user); the
// check then ends with ESITO_CONTROLLO_FALLITO.
void InterrompiControlloTelematico();
// True while a control program is running.
bool ControlloTelematicoInCorso();

// Opens the report's PDF for the user (tests replace it).
extern std::function<void(const QString&)> ApriReportControllo;

// The family's transmission program (installed apart): its folder, empty when
// it is not installed, and the hand-over of a file name. Registered by the
// layer that owns the bridge; unset, the program counts as not installed.
extern std::function<QString()> GetPathCorrivoSuiteHook;
extern std::function<void(const QString&)> InviaFornituraCorrivoSuiteHook;
