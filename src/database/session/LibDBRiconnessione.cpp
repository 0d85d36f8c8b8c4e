// The question a session asks when it could not open its connection again:
// what the server answered decides its words and its buttons.

#include "database/LibDBEsecuzioneComune.h"
#include "database/LibDBRifiutiServer.h"
#include "framework/LibMessaggi.h"

#include <QSqlDatabase>

namespace EsecuzioneSessione {

namespace {

const QString NON_PERSI =
    QStringLiteral("I dati già salvati non vanno persi; l'operazione in corso non è stata "
                   "completata.");

// A refused log-in: trying the same password again would only count one
// more refusal on the server, so the way on is a new one, given in the
// log-in window.
bool ChiediAccesso(const QStringList& coda, TDBParams& params, QSqlDatabase& db) {
    QStringList righe = SpiegaRifiuto(TRifiutoServer::Accesso, params.Username);
    righe.insert(1, QString());
    righe << NON_PERSI;
    const bool finestra = static_cast<bool>(FinestraAccesso());
    righe << (finestra ? QStringLiteral("\"Accedi\" apre la finestra di accesso al server per indicare la "
                                        "nuova password; \"Annulla\" interrompe l'operazione.")
                       : QStringLiteral("Indicare la nuova password nelle impostazioni del database, poi "
                                        "riavviare il programma."));
    righe << coda;
    if (!finestra) {
        ViewMessaggio(righe, QString(), tmErrore);
        return false;
    }
    for (;;) {
        const int risposta =
            ViewQueryMessaggioRigheCaption(righe, QString(), tmErrore, {tbSi, tbNo}, tbSi,
                                           {QStringLiteral("Accedi"), QStringLiteral("Annulla")});
        if (risposta != mrYes) return false;
        TDBParams nuovi = params;
        if (!FinestraAccesso()(nuovi)) continue;
        // Every connection of the program with the refused login (the lock
        // store's, the renewals') takes the new one too.
        AccessiRifiutati::Sostituisci(db, nuovi.Username, nuovi.Password);
        params.Username = nuovi.Username;
        params.Password = nuovi.Password;
        db.setUserName(nuovi.Username);
        db.setPassword(nuovi.Password);
        return true;
    }
}

} // namespace

bool ChiediRiconnessione(const QString& database, const QString& dettaglio, TDBParams& params,
                         QSqlDatabase& db) {
    // What happened and what to do in the user's words; the server's own
    // (often English) words only under "Dettaglio", and the database as the
    // user configured it, not the schema that holds this year's data.
    const QStringList coda{QString(), QStringLiteral("Database: ") + database, QString(),
                           QStringLiteral("Dettaglio:"), dettaglio};
    const TRifiutoServer rifiuto = RifiutoDaTesto(dettaglio);
    if (rifiuto == TRifiutoServer::Accesso) return ChiediAccesso(coda, params, db);
    QStringList righe;
    if (rifiuto == TRifiutoServer::Connessioni) {
        righe = SpiegaRifiuto(TRifiutoServer::Connessioni, params.Username);
        righe.insert(1, QString());
        righe << NON_PERSI
              << QStringLiteral(
                     "\"Riprova\" tenta di nuovo la connessione, \"Annulla\" interrompe l'operazione.");
    } else {
        righe = QStringList{
            QStringLiteral("Impossibile connettersi al server."), QString(),
            QStringLiteral(
                "Il collegamento con il server del database si è interrotto e non è stato possibile "
                "riaprirlo. I dati già salvati non vanno persi; l'operazione in corso non è stata "
                "completata."),
            QStringLiteral("Controllare che il server sia acceso e raggiungibile da questa postazione (rete, "
                           "cavo, Wi-Fi o VPN), poi premere \"Riprova\". \"Annulla\" interrompe "
                           "l'operazione.")};
    }
    righe << coda;
    return ViewQueryMessaggioRigheCaption(righe, QString(), tmErrore, {tbSi, tbNo}, tbSi,
                                          {QStringLiteral("Riprova"), QStringLiteral("Annulla")}) == mrYes;
}

} // namespace EsecuzioneSessione

bool ChiediNuovoAccesso(const QString& database, const QString& dettaglio, TDBParams& params,
                        QSqlDatabase& db) {
    if (RifiutoDaTesto(dettaglio) != TRifiutoServer::Accesso) return false;
    return EsecuzioneSessione::ChiediRiconnessione(database, dettaglio, params, db);
}
