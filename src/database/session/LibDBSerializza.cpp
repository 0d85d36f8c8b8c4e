/*
 * Serializes read-then-write transactions by key: one function tries for the key while opening the
 * transaction, the other waits for it inside one already open, and engines other than PostgreSQL
 * skip the lock altogether.
 */
#include "database/LibDBSerializza.h"

#include "database/LibDB.h"
#include "database/LibDBPostgreSQL.h"
#include "database/LibDBTransazioni.h"
#include "framework/LibEccezioni.h"

namespace {

bool ServeTurno() {
    // The one engine whose transactions let two writers read the same rows first.
    return UniDB && dynamic_cast<const TDialettoPostgreSQL*>(&UniDB->Dialetto());
}

} // namespace

bool InizioTransazioneConTurno(const QString& chiave, bool& preso) {
    preso = false;
    if (!ServeTurno()) return InizioTransazione();
    QVariant risposta;
    if (!InizioTransazione(QStringLiteral("select pg_try_advisory_xact_lock(hashtextextended(?, 0))"),
                           {chiave}, risposta))
        return false;
    // Joining an open transaction never runs the select and leaves risposta invalid, which reads
    // as false, so the caller still has to ask SerializzaTransazione.
    preso = risposta.toBool();
    return true;
}

bool SerializzaTransazione(const QString& chiave) {
    const QString funzione = QStringLiteral("SerializzaTransazione");
    // The lock lasts only as long as its transaction; taken outside one, it would be released as
    // soon as the select ended.
    if (!UniDB || !UniDB->Connesso() || !UniDB->InTransazione()) {
        SegnalaEccezione(funzione, QStringLiteral("Nessuna transazione aperta"));
        return false;
    }
    if (!ServeTurno()) return true;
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
