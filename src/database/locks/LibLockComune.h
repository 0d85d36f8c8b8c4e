#pragma once
// What the lock manager (LibLockUtils.cpp) and its procedural interface
// (LibLockProcedure.cpp) share: the sections' names, who the workstation's
// own entries belong to, and the close question after a failure.

#include "database/LibLockArchivio.h"
#include "database/LibLockNomi.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QCoreApplication>
#include <QString>

namespace LocksComune {

inline const QString SEZIONE_FULL = QStringLiteral("FULL_LOCK");
inline const QString PREFISSO_KEY = QStringLiteral("KEY_");
inline const QString PREFISSO_TABELLA = QStringLiteral("TBL_");
inline const QString DOMANDA_CHIUSURA = QStringLiteral("Chiudere l'applicazione?");
inline const QString TITOLO_ATTESA = QStringLiteral("Attendere completamento operazione");

// The entries are written and read with their names made shown-alike
// (NomeMostrabile): the workstation's own are compared so.
inline bool StessoUtente(const TSezioneLock& s) {
    return s.NomeUtente == NomeMostrabile(PrgConf.AppInfo.UserName) &&
           s.Computer == NomeMostrabile(PrgConf.AppInfo.NomeComputer);
}

inline bool StessoProgramma(const TSezioneLock& s) {
    return StessoUtente(s) && s.Sigla == PrgConf.AppInfo.Sigla;
}

// The close question after a failure that leaves the locks unsafe. The run's
// end is carried by ApplicazioneTerminata: no exception leaves the manager.
inline void ChiediChiusura() {
    try {
        TerminaApplicazione(true, DOMANDA_CHIUSURA);
    } catch (const EAbort&) {
    }
}

inline void ElaboraMessaggi() {
    if (FrameworkAvviato && QCoreApplication::instance()) QCoreApplication::processEvents();
}

// A server silent this long is told to the user: well past any exchange
// of a server that works, well before the 15 seconds after which a
// statement's connection is given up.
inline constexpr int SOGLIA_SILENZIO_S = 5;

} // namespace LocksComune
