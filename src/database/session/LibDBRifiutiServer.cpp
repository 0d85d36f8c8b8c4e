/*
 * Sorts a server's refusal into log-in, connections or disk, from its SQLSTATE or its words, and
 * builds the text shown to the user. A registry shared by the whole process, guarded by its mutex,
 * remembers refused log-ins and those given in their place. NotaRisposta records a refusal and
 * Sostituisci a new log-in; GiaRifiutato, called before opening, applies the replacements to the
 * connection and tells whether the resulting log-in was refused.
 */
#include "database/LibDBRifiutiServer.h"

#include <QCryptographicHash>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>

#include <mutex>

namespace {

// The comparison is case-sensitive: RifiutoDaTesto passes text already in lower case, so the parts
// must be in lower case too.
bool Contiene(const QString& testo, std::initializer_list<const char*> parti) {
    for (const char* p : parti)
        if (testo.contains(QLatin1StringView(p))) return true;
    return false;
}

const QString TITOLO_CONNESSIONI =
    QStringLiteral("Il server non ha connessioni libere: sono tutte occupate da altre postazioni o da altri "
                   "programmi.");
const QString TITOLO_DISCO = QStringLiteral("Il disco del server è pieno.");

} // namespace

// Log-in refusals are matched by class, the other two by their exact code. An empty or different
// code gives Nessuno, which lets RifiutoServer turn to the words.
TRifiutoServer RifiutoDaCodice(const QString& sqlstate) {
    // Class 28: invalid authorization (28P01 a wrong password, 28000 a role
    // or a rule that does not let it in).
    if (sqlstate.startsWith(QStringLiteral("28"))) return TRifiutoServer::Accesso;
    if (sqlstate == QStringLiteral("53300")) return TRifiutoServer::Connessioni;
    // The server reports a write that found no room (ENOSPC) as 53100 too.
    if (sqlstate == QStringLiteral("53100")) return TRifiutoServer::Disco;
    return TRifiutoServer::Nessuno;
}

TRifiutoServer RifiutoDaTesto(const QString& testo) {
    const QString t = testo.toLower();
    if (Contiene(t, {"password authentication failed", "autenticazione con password fallita",
                     "no pg_hba.conf entry", "nessuna voce in pg_hba.conf", "pg_hba.conf rejects",
                     "pg_hba.conf rifiuta", "is not permitted to log in",
                     "non è consentito effettuare il login"}))
        return TRifiutoServer::Accesso;
    // Looked for in two pieces because the role's name stands between them, as in: role "x" does
    // not exist.
    if (t.contains(QStringLiteral("role \"")) && t.contains(QStringLiteral("does not exist")))
        return TRifiutoServer::Accesso;
    if (Contiene(t, {"too many clients", "troppi client", "remaining connection slots are reserved",
                     "slot di connessione rimanenti", "too many connections for", "troppe connessioni per"}))
        return TRifiutoServer::Connessioni;
    if (Contiene(t, {"no space left on device", "spazio esaurito", "could not extend file"}))
        return TRifiutoServer::Disco;
    return TRifiutoServer::Nessuno;
}

TRifiutoServer RifiutoServer(const QString& sqlstate, const QString& testo) {
    // The code wins over the words, which do not depend on it and may be in the server's language;
    // 53300 gives Connessioni whatever the text says.
    const TRifiutoServer r = RifiutoDaCodice(sqlstate);
    return r != TRifiutoServer::Nessuno ? r : RifiutoDaTesto(testo);
}

// The first line says what happened and the second what to do; ChiediRiconnessione relies on this
// when it inserts a blank line at index 1. Nessuno gives an empty list.
QStringList SpiegaRifiuto(TRifiutoServer rifiuto, const QString& utente) {
    const QString nome = utente.isEmpty() ? QStringLiteral("dell'utente del sistema")
                                          : QStringLiteral("dell'utente \"") + utente + QStringLiteral("\"");
    switch (rifiuto) {
    case TRifiutoServer::Accesso:
        return {QStringLiteral("Il server ha rifiutato la password ") + nome + QStringLiteral("."),
                QStringLiteral("La password è stata forse cambiata sul server, oppure l'utente non è più "
                               "ammesso da questo computer. Il programma non la riprova da solo: indicare "
                               "la password in vigore nella finestra di accesso al server.")};
    case TRifiutoServer::Connessioni:
        return {
            TITOLO_CONNESSIONI,
            QStringLiteral("Chiudere il programma su una postazione che non lo sta usando, oppure chiedere "
                           "all'amministratore del server di aumentare il numero massimo di connessioni "
                           "(max_connections).")};
    case TRifiutoServer::Disco:
        return {TITOLO_DISCO,
                QStringLiteral("Nulla di questa operazione è stato salvato; i dati salvati prima non vanno "
                               "persi. Liberare spazio sul disco del server (o chiedere all'amministratore "
                               "di farlo), poi ripetere l'operazione.")};
    case TRifiutoServer::Nessuno:
        break;
    }
    return {};
}

QString TestoErroreServer(const QString& testo, const QString& sqlstate) {
    const TRifiutoServer r = RifiutoServer(sqlstate, testo);
    // A refused log-in keeps the server's own text here.
    if (r != TRifiutoServer::Connessioni && r != TRifiutoServer::Disco) return testo;
    // A text already explained still carries the server's words under "Dettaglio" and would be
    // recognised again; its title shows that it must not be wrapped twice.
    if (testo.startsWith(TITOLO_CONNESSIONI) || testo.startsWith(TITOLO_DISCO)) return testo;
    return SpiegaRifiuto(r, QString()).join(QStringLiteral("\r\n")) +
           QStringLiteral("\r\n\r\nDettaglio:\r\n") + testo;
}

namespace AccessiRifiutati {
namespace {

// Server, port, user and a fingerprint of the password: the password
// itself is kept by nobody here.
QString Chiave(const QString& host, int porta, const QString& utente, const QString& password) {
    // The line breaks keep the fields apart: without them host "srv1" with port 5432 and host
    // "srv" with port 15432 would both begin with "srv15432".
    return host + u'\n' + QString::number(porta) + u'\n' + utente + u'\n' +
           QString::fromLatin1(
               QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Uses the log-in db holds now, so the key changes as soon as GiaRifiutato sets another user or
// password.
QString Chiave(const QSqlDatabase& db) {
    return Chiave(db.hostName(), db.port(), db.userName(), db.password());
}

struct TAccesso {
    QString Utente;
    QString Password;
};

// Both maps use Chiave as their key, and one mutex covers them because GiaRifiutato and
// Sostituisci need the two in agreement.
struct TRegistro {
    std::mutex Mutex;
    QMap<QString, QString> Rifiutati;   // the server's words
    QMap<QString, TAccesso> Sostituiti; // the login given instead
};

TRegistro& Registro() {
    // Never destroyed: threads may ask while the process ends.
    static TRegistro* const r = new TRegistro;
    return *r;
}

} // namespace

void NotaAperturaFallita(const QSqlDatabase& db) {
    const QSqlError e = db.lastError();
    // The database's own words are preferred; the general text serves when they are blank.
    NotaRisposta(db, e.databaseText().trimmed().isEmpty() ? e.text().trimmed() : e.databaseText().trimmed());
}

void NotaRisposta(const QSqlDatabase& db, const QString& testo) {
    // Other failures, such as a server with no free connection, may pass by themselves and must
    // not block later attempts.
    if (RifiutoDaTesto(testo) != TRifiutoServer::Accesso) return;
    TRegistro& r = Registro();
    const std::lock_guard<std::mutex> blocco(r.Mutex);
    r.Rifiutati.insert(Chiave(db), testo);
}

// May change the user and password in db even when it answers false, so call it before open. The
// optional risposta is written only when the answer is true.
bool GiaRifiutato(QSqlDatabase& db, QString* risposta) {
    TRegistro& r = Registro();
    const std::lock_guard<std::mutex> blocco(r.Mutex);
    // A replacement may itself have been replaced: the chain is short, and
    // bounded against a loop.
    for (int i = 0; i < 16; ++i) {
        // The key is worked out again at each turn. With A replaced by B and B by C, the first
        // turn sets B, the second sets C and the third finds nothing and stops.
        const auto s = r.Sostituiti.constFind(Chiave(db));
        if (s == r.Sostituiti.cend()) break;
        db.setUserName(s->Utente);
        db.setPassword(s->Password);
    }
    const auto rifiutato = r.Rifiutati.constFind(Chiave(db));
    if (rifiutato == r.Rifiutati.cend()) return false;
    if (risposta) *risposta = *rifiutato;
    return true;
}

void Sostituisci(const QSqlDatabase& vecchio, const QString& utente, const QString& password) {
    TRegistro& r = Registro();
    const std::lock_guard<std::mutex> blocco(r.Mutex);
    const QString nuova = Chiave(vecchio.hostName(), vecchio.port(), utente, password);
    const QString chiave = Chiave(vecchio);
    // The same log-in given again changes nothing: an entry leading to itself would just use up
    // the turns in GiaRifiutato.
    if (chiave == nuova) return;
    // The old log-in stays among the refused, but GiaRifiutato moves on to the new one before it
    // looks there.
    r.Sostituiti.insert(chiave, TAccesso{utente, password});
    // The new one is tried again even if it was refused before.
    r.Rifiutati.remove(nuova);
    // Keeps the chain from closing on itself: after A gave way to B, going back from B to A
    // removes the step from A to B.
    r.Sostituiti.remove(nuova);
}

// Afterwards a log-in refused earlier can be tried again, and replacements no longer apply.
void Dimentica() {
    TRegistro& r = Registro();
    const std::lock_guard<std::mutex> blocco(r.Mutex);
    r.Rifiutati.clear();
    r.Sostituiti.clear();
}

} // namespace AccessiRifiutati

// Returned by reference so that the log-in window can be installed by assignment. It is empty
// until then, and ChiediAccesso tests it before offering the window.
std::function<bool(TDBParams&)>& FinestraAccesso() {
    static std::function<bool(TDBParams&)> finestra;
    return finestra;
}
