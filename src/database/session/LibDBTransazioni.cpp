#include "database/LibDBTransazioni.h"

#include "database/LibDB.h"
#include "database/LibDBCampiInterni.h"
#include "framework/LibEccezioni.h"

#include <QSqlQuery>

std::function<void()> PrimaDellaConfermaTransazione;

namespace {

int ConfermeSenzaRisposta = 0;

const QString SAVEPOINT_PARZIALE = QStringLiteral("iva_parziale");

// On the connection itself: the session runs its own statements under a
// savepoint of theirs, whose release would take this one with it.
void IstruzioneSavepoint(const QString& sql) {
    QSqlQuery q(UniDB->Connessione());
    if (!q.exec(sql)) ErroreQuery(q);
}

bool Inizio(const QString& insieme, const QVariantList& valori, QVariant* risposta) {
    if (!UniDB || !UniDB->Connesso()) return false;
    try {
        auto& livelli = UniDB->LivelliTransazione();
        if (!livelli.empty()) {
            // Joined: insieme does not run.
            if (risposta) *risposta = QVariant();
            livelli.push_back(false);
            return true;
        }
        UniDB->StatoTransazione = stNessunaTransazione;
        UniDB->TransazioneCompromessa = false;
        UniDB->ApriTransazioneConnessione(insieme, valori, risposta);
        livelli.push_back(false);
        UniDB->StatoTransazione = stInizioTransazione;
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("InizioTransazione"));
        return false;
    }
}

} // namespace

bool InizioTransazione() {
    return Inizio(QString(), {}, nullptr);
}

bool InizioTransazione(const QString& insieme, const QVariantList& valori, QVariant& risposta) {
    // A list asks the connection for every row.
    if (risposta.typeId() != QMetaType::QVariantList) risposta = QVariant();
    return Inizio(insieme, valori, &risposta);
}

bool ConsolidaTransazione() {
    if (!UniDB) return false;
    auto& livelli = UniDB->LivelliTransazione();
    if (livelli.empty() || livelli.back()) return false;
    try {
        if (UniDB->TransazionePersa()) throw EErroreDB(MESSAGGIO_TRANSAZIONE_PERSA);
        if (UniDB->TransazioneCompromessa)
            throw EErroreDB(QStringLiteral("Transazione annullata: un'operazione interna non è stata "
                                           "completata o la connessione è stata persa"));
        if (livelli.size() > 1) {
            livelli.back() = true;
            return true;
        }
        if (PrimaDellaConfermaTransazione) PrimaDellaConfermaTransazione();
        UniDB->ConfermaTransazioneConnessione();
        livelli.back() = true;
        UniDB->StatoTransazione = stTransazioneCompletata;
        return true;
    } catch (const EConfermaIncerta&) {
        ++ConfermeSenzaRisposta;
        SegnalaEccezione(QStringLiteral("ConsolidaTransazione"));
        return false;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ConsolidaTransazione"));
        return false;
    }
}

int ConfermeIncerte() {
    return ConfermeSenzaRisposta;
}

bool FineTransazione() {
    if (!UniDB) return true;
    auto& livelli = UniDB->LivelliTransazione();
    if (livelli.empty()) {
        UniDB->StatoTransazione = stNessunaTransazione;
        return true;
    }
    const bool consolidato = livelli.back();
    livelli.pop_back();
    if (!consolidato) UniDB->TransazioneCompromessa = true;
    if (!livelli.empty()) return true;
    bool ok = true;
    try {
        if (!consolidato && UniDB->InTransazione()) UniDB->AnnullaTransazioneConnessione();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("FineTransazione"));
        ok = false;
    }
    UniDB->ChiudiTransazionePersa();
    UniDB->TransazioneCompromessa = false;
    UniDB->StatoTransazione = stNessunaTransazione;
    return ok;
}

bool EseguiSottoSavepoint(const std::function<bool()>& lavoro) {
    const QString funzione = QStringLiteral("EseguiSottoSavepoint");
    if (UniDB && UniDB->TransazionePersa()) {
        // Nothing of a lost transaction runs, with or without a savepoint.
        try {
            throw EErroreDB(MESSAGGIO_TRANSAZIONE_PERSA);
        } catch (...) {
            SegnalaEccezione(funzione);
        }
        return false;
    }
    if (!UniDB || !UniDB->InTransazione()) {
        try {
            return lavoro();
        } catch (...) {
            SegnalaEccezione(funzione);
            return false;
        }
    }
    const bool compromessa = UniDB->TransazioneCompromessa;
    try {
        IstruzioneSavepoint(QStringLiteral("savepoint ") + SAVEPOINT_PARZIALE);
    } catch (...) {
        SegnalaEccezione(funzione);
        return false;
    }
    bool ok = false;
    try {
        ok = lavoro();
    } catch (...) {
        SegnalaEccezione(funzione);
        ok = false;
    }
    // Lost meanwhile: the savepoint went with the old session, and the
    // transaction stays doomed whatever lavoro answered.
    if (UniDB->TransazionePersa()) return false;
    try {
        if (ok && UniDB->TransazioneCompromessa == compromessa) {
            IstruzioneSavepoint(QStringLiteral("release savepoint ") + SAVEPOINT_PARZIALE);
            return true;
        }
        IstruzioneSavepoint(QStringLiteral("rollback to savepoint ") + SAVEPOINT_PARZIALE);
        IstruzioneSavepoint(QStringLiteral("release savepoint ") + SAVEPOINT_PARZIALE);
        // What the session read of the catalogue meanwhile may be undone too.
        TUniDB::SchemaCambiato();
        UniDB->TransazioneCompromessa = compromessa;
    } catch (...) {
        UniDB->TransazioneCompromessa = true;
        SegnalaEccezione(funzione);
    }
    return false;
}
