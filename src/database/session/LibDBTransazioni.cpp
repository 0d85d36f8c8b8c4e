#include "database/LibDBTransazioni.h"

#include "database/LibDB.h"
#include "framework/LibEccezioni.h"

bool InizioTransazione() {
    if (!UniDB || !UniDB->Connesso()) return false;
    try {
        auto& livelli = UniDB->LivelliTransazione();
        if (!livelli.empty()) {
            livelli.push_back(false);
            return true;
        }
        UniDB->StatoTransazione = stNessunaTransazione;
        UniDB->TransazioneCompromessa = false;
        UniDB->ApriTransazioneConnessione();
        livelli.push_back(false);
        UniDB->StatoTransazione = stInizioTransazione;
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("InizioTransazione"));
        return false;
    }
}

bool ConsolidaTransazione() {
    if (!UniDB) return false;
    auto& livelli = UniDB->LivelliTransazione();
    if (livelli.empty() || livelli.back()) return false;
    try {
        if (UniDB->TransazioneCompromessa)
            throw EErroreDB(QStringLiteral("Transazione annullata: un'operazione interna non è stata "
                                           "completata o la connessione è stata persa"));
        if (livelli.size() > 1) {
            livelli.back() = true;
            return true;
        }
        UniDB->ConfermaTransazioneConnessione();
        livelli.back() = true;
        UniDB->StatoTransazione = stTransazioneCompletata;
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ConsolidaTransazione"));
        return false;
    }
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
    UniDB->TransazioneCompromessa = false;
    UniDB->StatoTransazione = stNessunaTransazione;
    return ok;
}
