#pragma once
// Starting programs and documents, waiting for them, finding and ending
// processes, our own windows, the screen cursor and a stopwatch. None of
// these routines raises: failures are shown with the message routines and
// give false, 0 or an empty result.
//
// On this platform "the shell" opens a document with the program registered
// for its type (freedesktop associations), a program by running it, and an
// address with the desktop's handler. Show commands are accepted and have no
// effect. Processes are looked at and ended only when they belong to the
// current user. Windows of other programs cannot be reached: the window
// helpers see the program's own top-level windows only.

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <sys/types.h>

// Show commands as the callers pass them.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

// ---------------------------------------------------------------------------
// Starting programs and documents

// Carries out the operation ("open", "print", "explore"; empty = "open") on
// the file or address. False when it could not; with mostraErrore the user
// is told in plain words: a missing file or folder as a warning, a file,
// folder or address that no program of this computer opens as an
// information naming where it is.
bool RunShellExecute(const QString& nomeFile, bool mostraErrore, const QString& operazione,
                     const QString& parametri, const QString& cartella, int showCmd);
bool ApriFile(const QString& nomeFile, const QString& parametri = QString(),
              const QString& cartella = QString());
bool StampaFile(const QString& nomeFile);
bool ApriFileShowCmd(const QString& nomeFile, int showCmd);
// Shows a document the program has just written with the desktop's default
// program for its kind. Where the desktop has none, or it refuses, the
// message says where the file was saved, so that the user can open it from
// there. False when the file was not shown.
bool MostraDocumento(const QString& nomeFile);
// Opens an internet address (with or without its scheme) in the desktop's
// browser; without one, the message names the address.
bool ApriIndirizzo(const QString& indirizzo);
// The error code of a failed shell operation and its message (the codes of
// the shell: 2 file not found, 3 path not found, 5 access denied, 31 no
// associated program, ...).
QString MessaggioErroreShell(int codice, const QString& nomeFile);

// Starts program + " " + parametri without waiting. False after the message
// "RunPrg", "File: " + command line and the reason.
bool RunPrg(const QString& programma, const QString& parametri, int showCmd);
// Starts the command line; with attendi waits without limit and returns the
// exit code; 0 when not waiting or when it could not start (after the message
// "Impossibile eseguire il programma").
uint32_t EseguiProgramma(const QString& lineaComando, uint16_t showCmd, bool attendi);
// Starts "exe" with the parameters in the program's folder and waits up to
// timeoutMs (-1: no limit). True when it ended in time. A program still
// running at the time-out is left running and "Errore: WAIT_TIMEOUT" is shown.
bool EseguiProgrammaEAttendi(const QString& eseguibile, const QString& parametri, int timeoutMs, int showCmd);
// Opens the file as ApriFile does and waits without limit for the program.
bool ShellExecuteEAttendi(QWidget* owner, const QString& nomeFile, const QString& parametri, int showCmd);

// ---------------------------------------------------------------------------
// Processes of the current user

// A process of that executable runs (name compared ignoring case; the full
// path is compared when the name has a folder).
bool IsProcessoAttivo(const QString& nomeEseguibile);
// True when no such process runs or the first one found was ended.
bool TerminaProcesso(const QString& nomeEseguibile);
// Ends the process (a polite request first, then a forced end). False for the
// program's own process, for a process of another user and when it could
// not be ended.
bool TerminaProcessoDaPID(pid_t pid);
int GetNumeroProcessi(const QString& nomeEseguibile);
// The owner of the process: user name and domain (this computer's name).
bool GetUtenteProcesso(pid_t pid, QString& utente, QString& dominio);
// The user has the system's administrative rights (the superuser).
bool IsUtenteAmministratore();

// ---------------------------------------------------------------------------
// Windows (the program's own top-level windows)

// The first visible top-level window whose title contains the text (case-
// sensitive) and, when given, whose class name equals the class (ignoring
// case); retries every 100 ms up to the attempts. nullptr when none.
QWidget* TrovaFinestraApplicazione(const QString& parteCaption, int tentativi,
                                   const QString& nomeClasse = QString());
// Windows of other programs cannot be reached here: always nullptr.
QWidget* TrovaFinestraDaExe(const QString& nomeEseguibile);
// The executable of the process that owns the window: this program's for its
// own windows, empty otherwise.
QString GetExeDaFinestra(QWidget* finestra);
QString GetClasseFinestra(QWidget* finestra);
void PortaInPrimoPiano(QWidget* finestra);
// Keeps the size; left centred, top at one third of the free height of the
// active window's screen.
void CentraFinestra(QWidget* finestra);
// The open top-level window whose object name equals the name ignoring case;
// the active window for an empty name.
QWidget* TrovaForm(const QString& nome);
bool IsFormAperta(QWidget* form);
// Drop the keyboard, or mouse, events still waiting in the program's queue.
void SvuotaCodaTastiera();
void SvuotaCodaMouse();
// The whole primary screen; a null image without a display.
void CatturaSchermo(QImage& immagine);

// ---------------------------------------------------------------------------
// Cursor and stopwatch

// Sets the cursor only when none is saved yet (nested calls keep the outer one).
void SetCursoreAttesa(Qt::CursorShape cursore = Qt::WaitCursor);
void RipristinaCursore();
void AvviaCronometro();
// Time since AvviaCronometro as "mm:ss.zzz" (whole hours are not shown).
QString GetTempoTrascorso();
