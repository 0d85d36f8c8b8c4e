#pragma once
// A data database (a SQLite file, and the PostgreSQL server of the test run)
// with the shipped definitions loaded, the registry, the trace log, the
// intercalare modules (table 90), quadri VX, VD and the prospectus, and the
// F24 archive as the program's start prepares it (its tables and shipped
// rows); the lock manager runs. The user interface is scripted.

#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"

#include "framework/LibGlobals.h"
#include "masks/LibMaschera.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

#include <ostream>

void PrintTo(const QString& s, std::ostream* os);

// Taxpayer codes of the fixtures.
inline const QString kCF = QStringLiteral("RSSMRA80A01H501U");
inline const QString kAltroCF = QStringLiteral("BNCLGU75B02F205X");

class VXProva : public TProvaMotore {
protected:
    void SetUp() override;
    void TearDown() override;

    // The current return, as the main window leaves it once validated.
    void ImpostaDichiarante(const QString& codice);
    // A registry card (table 0) with the VAT settlement period and separate accounts (table 500).
    void InserisciAnagrafica(const QString& codice, const QString& cognome, const QString& liquidazione,
                             const QString& contabilitaSeparata = QString());
    // A row of a table by its columns.
    void Inserisci(const QString& tabella, const QStringList& colonne, const QVariantList& valori);
    QList<QVariantList> Righe(const QString& sql, const QVariantList& valori = {});
    // The texts of the messages (kind Messaggio) shown since the test began.
    QStringList TestiMessaggi() const;
    // The questions asked since the test began.
    int Domande() const;
    // The mask of a quadro on the current taxpayer without a window, made
    // current and loaded with its carry-in and calculation (messages 54, 91, 92).
    TMaschera& ApriMaschera(int idRes, const THandleEventCallBack& callback);
    void ChiudiMaschera();
    std::unique_ptr<TMaschera> m_maschera;
    std::unique_ptr<TMascheraCorrente> m_corrente;

    QString m_tabDebiti, m_tabCrediti, m_tabUtilizzi, m_tabDeleghe, m_tabTributi, m_tabFrontF24, m_tabRate;
    QString m_tabModuli, m_tabVX;
};
