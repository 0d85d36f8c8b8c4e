#pragma once
// The recalculation of a quadro without a window: the mask of the quadro is
// built once, each stored row (or element) of the current taxpayer is loaded
// with the calculation messages and saved again, on the field model alone.
// A progress window follows the elements when PrgConf.ShowProgressMaskForm
// is set; the callback (or whoever drives the batch) may stop the run.

#include "masks/LibMaschera.h"

#include <vector>

class TProgressForm;

// A single-row quadro of the current taxpayer (PrgConf.CurrDich.CodFiscEsteso).
// True when run to its end, also with nothing to recalculate; false when the
// table id has no table, on an exception (reported) or when stopped.
bool RicalcoloMaskForm(int idRes, const QString& versioneQuadro, const THandleEventCallBack& handleEvent,
                       const std::vector<int>& relazioniDipendenze, bool compattaElementi,
                       const QString& valoreSelezione, bool quadroDiSolaConsultazione);
// The elements of the current taxpayer: all of them in ascending order when
// elementi is empty, otherwise the numbers listed that are stored (1..max).
bool RicalcoloQuadroAdElementi(int idRes, const std::vector<int>& elementi, const QString& versioneQuadro,
                               const THandleEventCallBack& handleEvent,
                               const std::vector<int>& relazioniDipendenze, bool compattaElementi,
                               const QString& valoreSelezione, bool quadroDiSolaConsultazione);

// The loop of the elements on a mask already built and set up (kind, table,
// callback): loads and saves each element of the key. Returns the number of
// elements saved; -1 when stopped. massimo is the highest element number of
// the key when the caller has read it inside its own open transaction; -1
// has it read here.
int RicalcolaElementiMaschera(TMaschera& maschera, const QString& key, const std::vector<int>& elementi,
                              const QString& valoreSelezione, bool quadroDiSolaConsultazione,
                              TProgressForm* progress, int massimo = -1);

// Asks the running recalculation to stop before its next element (the
// elements done stay saved). Program code calls it from the callback, the
// batch from its own stop button.
void InterrompiRicalcolo();
bool RicalcoloInterrotto();
