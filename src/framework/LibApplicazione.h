#pragma once
// The application runner: the single entry of the framework. The program hands
// its event handler to EseguiApplicazione, which runs the ordered start-up,
// the main loop and the ordered shutdown.
//
// Steps that belong to the layers above the framework (database, locks,
// definitions, main window, control modules, backup, settings windows) and to
// framework units that come later are reached through AgganciApplicazione
// (LibAgganciApplicazione.h): each layer registers its routines there at
// start-up, before calling EseguiApplicazione. An empty hook is skipped and
// counts as success, so the sequence runs with whatever layers are present.

#include "framework/LibAgganciApplicazione.h"
#include "framework/LibGlobals.h"

// The run: keeps the handler, starts, runs when the start succeeded, shuts
// down in any case, then starts PrgConf.LastCommandBeforeExit when an update
// left one. A null handler returns at once.
void EseguiApplicazione(THandleEventCallBack handler);

// The process's exit code for the last run: 1 when the start-up ended on an
// error (reported under "InitApplication"), 0 otherwise, a start that hands
// over to an instance already running included.
int CodiceUscitaApplicazione();

// The wrapper in HandleEventGlobale: records the event in UltimoEvento around
// the program's handler and returns its result (0 when no handler is kept).
int32_t HandleEventProgramma(uint32_t Msg, int32_t WParam, int32_t LParam, THandleEventParams& Params);

// Keeps the program's handler and installs HandleEventProgramma; what
// EseguiApplicazione does first (the runner's tests drive the three phases after it).
void ImpostaHandlerProgramma(THandleEventCallBack handler);

// The ordered start-up; false stops the program. Failures are reported under
// "InitApplication" (or by the failing step itself) and the splash is freed.
bool InitApplication();
// The main window and the main loop; true when it ran to its end.
bool RunApplication();
// The ordered shutdown; runs whatever the two others returned.
bool DoneApplication();
