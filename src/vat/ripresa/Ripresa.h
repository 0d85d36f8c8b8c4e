#pragma once
// Carrying last year's data into a newly created (or newly refilled) table
// of the return: the front page (3) and the intercalare modules (90) are
// copied from last year's tables through their transfer maps, and last
// year's quadro VX balances become this year's opening amounts of the first
// module of each taxpayer. Last year's tables are named by last year's
// definition file, which must be stored with the definitions.

#include <QString>

inline const QString FILE_INF_ANNO_PRECEDENTE = QStringLiteral("IVA-2024.inf");
inline const QString MAPPA_FRONTESPIZIO = QStringLiteral("IVA-2025-FRD.TRC");
inline const QString MAPPA_INTERCALARE = QStringLiteral("IVA-2025-INTERCALARE.TRC");

// Ids other than 3 and 90 do nothing; nothing happens either when last
// year's definition file is not stored.
void ripresadati(int idRes);
