#pragma once
// A transaction whose start waits for its first statement, for a run that
// writes many small units of work to a server a network away: on an engine
// that takes several statements in one message, the unit's writes are
// queued instead of sent, and at its commit the start, the writes and the
// commit travel in one message, stored whole or not at all. The server
// checks there how many rows each write found (a write whose rows are not
// those expected fails, and with it the whole transaction). Any other
// statement of the session on the way sends the start and the writes queued
// so far first, and the transaction goes on as an ordinary one, so that
// nothing ever runs outside the transaction it belongs to, nor reads the
// tables without the writes before it.
//
// Elsewhere (SQLite, a transaction already open) everything is as with
// InizioTransazione and ConsolidaTransazione (LibDBTransazioni.h), whose
// nesting and end (FineTransazione) it shares.

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class TUniDB;

// Starts (or joins) a transaction as InizioTransazione, a new one waiting
// for its first statement where the engine allows it. True when open.
bool InizioTransazioneDifferita();
// In such a transaction, while nothing of it has reached the server: queues
// a plain update, insert or delete with its values bound to "?", whose
// count of rows must be exactly one (unaRiga) or at least one. False, with
// nothing queued, anywhere else: the caller runs the statement itself.
bool AccodaScritturaDifferita(const QString& sql, const QVariantList& valori, bool unaRiga);
// As ConsolidaTransazione; when the start still waits, the queued writes and
// the commit go in one message (nothing at all without writes). When the
// server refused that message (a statement failed, a write found other rows
// than expected) it was rolled back and nothing is stored: the answer is
// false, rifiuto says why, and nothing is reported, for a caller that does
// the work again its ordinary way. rifiuto is empty in every other case. A
// connection that ends while the message awaits its answer is an uncertain
// outcome as for any commit (ConfermeIncerte).
bool ConsolidaTransazioneDifferita(QString& rifiuto);
// Where the engine sends several transactions in one exchange
// (TDialettoDB::TransazioniInSerie), in such a transaction whose start still
// waits: its writes are kept, under chiave, for InviaTransazioniSospese, and
// the transaction ends with nothing sent (FineTransazione has nothing to
// undo). Nothing of it is stored until then. True when kept (or when it
// wrote nothing); false, the transaction as it was, anywhere else: the
// caller then commits it (ConsolidaTransazioneDifferita).
bool SospendiTransazioneDifferita(const QString& chiave);
// Whether SospendiTransazioneDifferita may keep the session's transaction.
bool TransazioniSospendibili();
// What became of a kept transaction.
struct TEsitoSospesa {
    QString Chiave;
    // Registrata: its commit was answered. Rifiutata: nothing of it is
    // stored (refused by the server and rolled back, or never sent), and
    // nothing was reported: Messaggio says why, for a caller that does the
    // work again its ordinary way. Incerta: sent, and no answer to its commit
    // came: reported as any commit without an answer (ConfermeIncerte).
    enum class TEsito { Registrata, Rifiutata, Incerta };
    TEsito Esito = TEsito::Rifiutata;
    QString Messaggio;
};
// Sends the kept transactions of the session, in the order they were kept,
// each whole or not at all and each on its own: in one exchange where the
// engine allows it, else each in its message as its commit would have sent it.
std::vector<TEsitoSospesa> InviaTransazioniSospese();
// Whether transactions are kept, not yet sent.
bool CiSonoTransazioniSospese();
// How many transactions so opened had to send their start before their
// commit, because a statement that could not be queued came.
quint64 AvviiTransazioniDifferite();
// Sends the start of the session's waiting transaction, and the writes
// queued, when they have not gone: the session does this before each of its
// statements (LibDBGanci.h).
void AvviaTransazioneDifferita(TUniDB* sessione);

// Rows a caller has read ahead under its own guarantee that nobody else can
// change them meanwhile (keys it holds): lent to the next read of that very
// statement with those values (TUniDB::LeggiRighePreparate) of that session,
// which then does not ask the server, as long as nothing has been written
// through the program since they were lent. Each loan serves once; a new
// loan replaces the one before.
void PrestaRighe(TUniDB* sessione, const QString& sql, const QVariantList& valori,
                 std::vector<QVariantList> righe);
// True when the loan answered the read: each row handed to riga until it
// answers false.
bool RighePrestate(TUniDB* sessione, const QString& sql, const QVariantList& valori,
                   const std::function<bool(const QVariantList&)>& riga);
