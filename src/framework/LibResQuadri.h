#pragma once
// The quadri of a table, as its definition marks them: every column of a
// quadro carries "Quadro=XX" in its section, so that the calculations can
// empty a quadro whose flag is removed by the list of its own fields instead
// of by ranges of field ids, and a quadro that the model no longer has is
// named in "QuadriAboliti" of "globale" (its columns stay for the stored
// rows but never reach the filing file).

#include <QString>
#include <QStringList>

#include <vector>

// One column of a quadro.
struct TCampoQuadro {
    QString Colonna;
    int IdMask = 0; // 0: a column the mask does not place
};

// The columns of that quadro in column order; empty when the table is not
// loaded or has no such quadro. The quadro code is compared without regard
// to case ("VE", "ve").
std::vector<TCampoQuadro> CampiDelQuadro(int idRes, const QString& quadro);

// The same, the column names only.
QStringList ColonneDelQuadro(int idRes, const QString& quadro);

// The quadri of the table, in the order of their first column.
QStringList QuadriDellaTabella(int idRes);

// True when the definition names the quadro among those the model no longer has.
bool IsQuadroAbolito(int idRes, const QString& quadro);
