#pragma once
// Returns carried between databases: a real data database (SQLite file or
// the test PostgreSQL server) holding the shipped definitions' names for the
// central registry (table id 0), its further data (id 500) and the front
// page (id 3), a detail table of this year, one of last year and one without
// key1. Values cover what a copy must keep: NULL beside empty text, decimals
// of 5 and 6 places, dates.

#include "../widgets/FixtureWidgets.h"

#include <QString>
#include <QStringList>

// Valid codes (check character included): two taxpayers, their representative, a third
// taxpayer left out of the exports.
inline const QString CF_A = QStringLiteral("RSSMRA80A01H501U");
inline const QString CF_B = QStringLiteral("VRDLGU75B02F205A");
inline const QString CF_RAPPR = QStringLiteral("BNCGNN60C03L219S");
inline const QString CF_C = QStringLiteral("NRELCU70D04A944T");

class DatiDich : public Finestre {
protected:
    void SetUp() override;
    void TearDown() override;

    QString Registro() const;
    QString RegistroAltro() const;
    QString Frontespizio() const;
    static QString Righe() { return QStringLiteral("q_righe_2025"); }

    // The tables with the rows of CF_A (with CF_RAPPR as representative),
    // CF_B, CF_C and the representative's registry row.
    void CreaArchivio();
    // The rows of the codes in every table of the fixture, one text per row
    // with its columns in name order, sorted; NULL written "<null>".
    QStringList Impronta(const QStringList& codici);
    // The export folder (created, with its trailing "/").
    QString CartellaExport(const QString& nome);
};
