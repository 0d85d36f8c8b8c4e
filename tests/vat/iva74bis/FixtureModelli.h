#pragma once
// The companion models over a real data database, on SQLite (a file in a
// temporary folder) and on the PostgreSQL server of the test run: the shipped
// definitions loaded, the registry (tables 0 and 500), the intermediaries
// (201) and the tables of IVA 74 bis (14) and IVA 26 (15 to 18) created,
// the run's temporary folder in a temporary directory and a scripted
// user-interface port.

#include "filing/LettoreTelematico.h"

#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/StampaQt.h"

#include <QMap>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

class ModelliProva : public TProvaMotore {
protected:
    void SetUp() override;
    void TearDown() override;

    // A row of the table of that id.
    void Inserisci(int idRes, const QMap<QString, QVariant>& valori);
    // The current return: key and codice fiscale.
    void Dichiarante(const QString& codice);
    QString Risultato() const { return m_cartella.filePath(QStringLiteral("MODELLO.TEL")); }
    // Reads the result back; fails the test when the reader finds it irregular.
    TLettoreTelematico Leggi();
    QStringList Messaggi() const;
};

// The record the file holds of that type, the n-th (from 0); empty when none.
QByteArray RecordDelTipo(const TLettoreTelematico& l, char tipo, int n = 0);
