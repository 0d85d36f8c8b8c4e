#pragma once
// The page models the program ships as drawings of its own: each is drawn
// from its position file (<name>.ini beside it), so every box the program fills
// is framed exactly where the position file puts it, and written with a fixed
// identifier so that the same drawing always gives the same bytes.

#include <QString>
#include <QStringList>

// The files of the folder this generator owns: the position file is written
// by hand, the drawing by this generator; neither comes from the catalogue.
inline QStringList FileModelliDisegnati() {
    return {QStringLiteral("2025-letteraimpegno-red.ini"), QStringLiteral("2025-letteraimpegno-red.pdf")};
}

// Draws "2025-letteraimpegno-red.pdf" in the folder from the position file
// found there. False, with *errore set, when the position file cannot be
// read or the PDF cannot be written.
bool ScriviModelloLetteraImpegno(const QString& cartella, QString* errore);
