#pragma once
// The check of a table definition and its mask layout, built on the mask
// builder itself: per page the fields placed, the columns left without a
// place, the ":" markers that find no field, the IdMask used twice and the
// names that either database engine reserves. The shipped definitions are
// run through it by the tests.

#include "framework/LibResUtils.h"

#include <QString>
#include <QStringList>

#include <vector>

struct TPaginaLint {
    int Numero = 0;
    QStringList Campi; // the fields placed, in placement order (column or "#" section)
};

struct TEsitoLint {
    QString NomeRes;
    QString NomeMsk; // empty: the definition has no layout
    std::vector<TPaginaLint> Pagine;
    // Problems, one line each, in Italian.
    QStringList NonCollocati;     // columns with input type and IdMask but no place
    QStringList MarkerSenzaCampo; // ":" markers after the last column field
    QStringList IdMaskDuplicati;
    QStringList NomiRiservati;
    QStringList Errori; // the builder's own failures (its exception lines)
    bool Ok() const;
    // The report: the pages with their fields, then every problem.
    QStringList Righe() const;
};

// True when the name (case ignored) cannot be a column or table name without
// quotes on SQLite or on PostgreSQL.
bool IsParolaRiservataSQL(const QString& nome);

// Checks the columns of a definition (globale excluded; the table name, when
// given, too) against its layout text; an empty layout text checks the
// columns alone. Builds the mask's pages on the offscreen widgets (a
// QApplication must exist).
TEsitoLint LintMaschera(const std::vector<TResInfoData>& colonne, const QString& nomeTabella,
                        const QString& nomeRes, const QString& testoMsk, const QString& nomeMsk);

// The same for a ".res" file of a folder and the layout it names (FileMSK),
// read from the same folder as Windows-1252 text. A missing layout file is
// an error of the result.
TEsitoLint LintDefinizione(const QString& cartella, const QString& nomeRes);
