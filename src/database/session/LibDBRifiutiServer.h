#pragma once
// What a server that answers but refuses means to the user: a log-in it
// refused, no connection left free, a full disk. On a statement the server
// names them by its code (SQLSTATE); on a failed open only by its words (the
// client library keeps no code of it), read here in the two languages of
// its messages an office meets, English and Italian.
//
// A refused log-in is remembered for the whole process, by server, user and
// password: every connection opened again with the same ones (the session's,
// the lock store's, the lease's) is refused at once, without asking the
// server, which counts every refusal against the role where it locks
// accounts out. A new password given by the user replaces the refused one
// for all of them.

#include "framework/LibGlobals.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QSqlDatabase;

enum class TRifiutoServer : uint8_t {
    Nessuno,     // anything else
    Accesso,     // the log-in was refused (password, role, access rules)
    Connessioni, // the server has no connection left free
    Disco,       // the server's disk is full
};

TRifiutoServer RifiutoDaCodice(const QString& sqlstate);
TRifiutoServer RifiutoDaTesto(const QString& testo);
// By the code when it names one, otherwise by the words.
TRifiutoServer RifiutoServer(const QString& sqlstate, const QString& testo);

// What happened and what to do, in the user's words, for a refusal other
// than Nessuno; utente is the login name (empty: the system's account).
QStringList SpiegaRifiuto(TRifiutoServer rifiuto, const QString& utente);

// The message of a server's error: for a full disk or no free connection,
// the explanation, then "Dettaglio:" and the server's own words; otherwise
// the words as they are. A message already explained stays as it is.
QString TestoErroreServer(const QString& testo, const QString& sqlstate);

namespace AccessiRifiutati {
// The open of db failed: a refused log-in is remembered with the server's words.
void NotaAperturaFallita(const QSqlDatabase& db);
// An open with the login of db failed with the server's words testo (an
// open made outside db, as the look at whether the server answers): a
// refused log-in is remembered as for db's own open.
void NotaRisposta(const QSqlDatabase& db, const QString& testo);
// Applies to db the login that replaced its refused one, if any; then true
// when its login is one the server refused (its words in risposta).
bool GiaRifiutato(QSqlDatabase& db, QString* risposta = nullptr);
// The user gave a new login for the one of vecchio: every connection with
// the old one takes the new one from now on.
void Sostituisci(const QSqlDatabase& vecchio, const QString& utente, const QString& password);
// Forgets every refusal and replacement (a new start of the session's settings, tests).
void Dimentica();
} // namespace AccessiRifiutati

// The server refused the login of a connection of the program other than
// the session's (the lock store's; dettaglio: its words): the user is asked
// as at the session's own reconnection ("Accedi"/"Annulla", database as
// the user knows it). True when a new login was given: params and db take
// it, and so does every connection with the refused one from now on.
bool ChiediNuovoAccesso(const QString& database, const QString& dettaglio, TDBParams& params,
                        QSqlDatabase& db);

// The log-in window, offered when the server refused a session's password:
// it edits the login of the parameters and answers true when the user
// confirmed one (the settings layer registers it).
std::function<bool(TDBParams&)>& FinestraAccesso();
