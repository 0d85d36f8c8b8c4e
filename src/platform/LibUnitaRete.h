#pragma once
// Drive letters and network drive mapping. This system has no drive letters:
// its implementation lists none and answers that mapping a drive, or letting
// elevated programs see the mapped drives, is not supported.

#include "platform/LibPiattaforma.h"

#include <QString>

class TUnitaRete {
public:
    virtual ~TUnitaRete() = default;
    // One letter per logical drive, in the system's order; empty when none.
    virtual QString LettereDrive() = 0;
    // Maps the share (a UNC path) to the drive ("Z:").
    virtual TEsitoServizio MappaUnita(const QString& pathUNC, const QString& drive) = 0;
    // Lets drives mapped by a normal user be seen by elevated programs.
    virtual TEsitoServizio AbilitaLinkedConnections() = 0;
};

class TUnitaReteNonSupportata : public TUnitaRete {
public:
    QString LettereDrive() override { return QString(); }
    TEsitoServizio MappaUnita(const QString& pathUNC, const QString& drive) override;
    TEsitoServizio AbilitaLinkedConnections() override;
};

// The installed service (this system's own until another is installed).
TUnitaRete& UnitaRete();
std::unique_ptr<TUnitaRete> InstallaUnitaRete(std::unique_ptr<TUnitaRete> servizio);
