#pragma once
// The registry and filing-register cases run on SQLite (a real file in a
// temporary folder) and on a real PostgreSQL server started by the test run.
// Each case gets a new, empty data database with the tables of the shipped
// definitions (registry 0 and 500, front page 3, register 496) made by the
// table routines, the comuni table, a scripted user-interface port,
// and fakes of what the layers above provide: the fields of a mask, the
// browse grid and the compile-state rebuild.

#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/StampaQt.h"

#include "database/LibDB.h"
#include "support/ScriptedUiPort.h"
#include "taxpayers/LibAnagraficaUnica.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// One opening of the browse grid as the fake saw it.
struct TGrigliaVista {
    QString Titolo;
    TArrayOfString Campi;
    TArrayOfString Captions;
    QStringList PrimaColonna; // the rows shown, first column
};

class AU : public TProvaMotore {
protected:
    void SetUp() override;
    void TearDown() override;

    // Appends a row to a table: column names and values.
    void Inserisci(const QString& tabella, const QStringList& campi, const QVariantList& valori);
    // The first column of every row of a select, as text.
    QStringList Colonna(const QString& select);
    // Table names of the loaded definitions.
    static QString Tabella(int idRes);
    // Messages (of any kind) the user was shown, as their texts.
    QStringList Testi() const;

    // The fake mask: field id -> text.
    QMap<int, QString> Maschera;
    // The fake browse grid: the row to choose (from 1; 0 closes without a choice).
    int RigaScelta = 0;
    std::vector<TGrigliaVista> Griglie;
    // The fake rebuild: "id:code" per call.
    QStringList Ricostruzioni;
    // The fake verified mark.
    bool Verificata = true;
};
