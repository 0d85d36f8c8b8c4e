#include "database/LibDBSerializza.h"

#include "database/LibDB.h"
#include "database/LibDBPostgreSQL.h"
#include "framework/LibEccezioni.h"

bool SerializzaTransazione(const QString& chiave) {
    const QString funzione = QStringLiteral("SerializzaTransazione");
    if (!UniDB || !UniDB->Connesso() || !UniDB->InTransazione()) {
        SegnalaEccezione(funzione, QStringLiteral("Nessuna transazione aperta"));
        return false;
    }
    // The one engine whose transactions let two writers read the same rows first.
    if (!dynamic_cast<const TDialettoPostgreSQL*>(&UniDB->Dialetto())) return true;
    try {
        UniDB->EseguiConRitentativi(QStringLiteral("TUniQuery"), QStringLiteral("Open"), [&] {
            UniDB->EseguiDiretto(QStringLiteral("select pg_advisory_xact_lock(hashtextextended(?, 0))"),
                                 {chiave});
        });
        return true;
    } catch (...) {
        SegnalaEccezione(funzione, chiave);
        return false;
    }
}
