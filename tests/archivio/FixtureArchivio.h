#pragma once
// The archive tools over a real data database (SQLite file or the test
// PostgreSQL server) with the lock manager running, as workstation "PC-UNO"
// of user "mario". The fixture tables cover what the tools must tell apart:
// key1 as text, as a number and missing; code columns 10, 11, 20 and 21
// characters wide; a key1 with a "_1" suffix; codes stored in mixed case.

#include "../widgets/FixtureWidgets.h"

#include "database/LibLockForm.h"
#include "support/HelperLock.h"

#include <QStringList>
#include <QTimer>

#include <memory>
#include <set>

// Codes 11 characters long, so that they fit the narrowest code column.
inline const QString VECCHIO = QStringLiteral("RSSMRA80A01");
inline const QString NUOVO = QStringLiteral("VRDLGU75B02");
inline const QString ALTRO = QStringLiteral("BNCGNN60C03");

class Archivio : public Finestre {
protected:
    void SetUp() override;
    void TearDown() override;

    // q_elem (key1 text 20, key2, cf_l10, cf_l11, cf_l20, cf_l21, ultmoddate,
    // username), q_num (key1 numeric, cf text 16), q_senza (codice text 16,
    // descr); see the source for the rows.
    void CreaTabelleProva();
    // Every row of every table of the database, as text, sorted: the whole
    // database's content to compare before and after a run.
    QStringList Contenuto();
    // The rows of a statement, each as its values joined by "|".
    QStringList Righe(const QString& sql, const QVariantList& valori = {});
    // A table whose updates and deletions the engine refuses: the failure
    // injected in the middle of a run.
    void BloccaModifiche(const QString& tabella);

    // Another workstation (user "luigi" on "PC-DUE") with its lock manager.
    std::unique_ptr<THelperLock> AltraPostazione();
    // Gives up every lock wait window once it has retried at least once.
    void RinunciaAlleAttese();
    int Attese() const { return int(m_attese.size()); }

    QTimer m_pilota;
    std::set<TLockForm*> m_attese;
};
