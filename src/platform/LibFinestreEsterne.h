#pragma once
// Windows of other programs and the window messages sent to them: a program
// that starts this one names its window on the command line ("/RUNHANDLE="),
// and this program minimises it. This system's windows of other programs
// cannot be reached: its implementation answers that it is not supported.

#include "platform/LibPiattaforma.h"

#include <QString>

#include <cstdint>

// The system's handle of another program's window; 0 is none.
using THandleFinestra = uint64_t;

class TFinestreEsterne {
public:
    virtual ~TFinestreEsterne() = default;
    // The first top-level window whose process runs that executable (name
    // compared ignoring case); 0 when none.
    virtual THandleFinestra TrovaFinestraDaExe(const QString& nomeEseguibile) = 0;
    // Minimises the window (the system command "minimise").
    virtual TEsitoServizio MinimizzaFinestra(THandleFinestra finestra) = 0;
    // Posts the window message to the window; it runs in the other program.
    virtual TEsitoServizio PostaMessaggio(THandleFinestra finestra, uint32_t msg, int64_t wParam,
                                          int64_t lParam) = 0;
};

class TFinestreEsterneNonSupportate : public TFinestreEsterne {
public:
    THandleFinestra TrovaFinestraDaExe(const QString&) override { return 0; }
    TEsitoServizio MinimizzaFinestra(THandleFinestra finestra) override;
    TEsitoServizio PostaMessaggio(THandleFinestra finestra, uint32_t msg, int64_t wParam,
                                  int64_t lParam) override;
};

TFinestreEsterne& FinestreEsterne();
std::unique_ptr<TFinestreEsterne> InstallaFinestreEsterne(std::unique_ptr<TFinestreEsterne> servizio);
