#pragma once
// What the support tools of the archive ask of the engine: the statements of
// the server information window, which name each engine's own catalogue, and
// the run of a free statement with the engine itself refusing any write, so
// that a statement typed at the support desk cannot change the data unless it
// is meant to.

#include <QString>

class EErroreDB;
class TUniQuery;

// The ten items of the server information window, in their order.
enum TVoceInfoServer : int {
    isVersione,
    isSessioni,
    isConnessioni,
    isSistemaOperativo,
    isServizi,
    isFileDatabases,
    isDatabases,
    isUtenti,
    isDataOra,
    isTipiDati,
};
inline constexpr int NUMERO_VOCI_INFO_SERVER = 10;

// The statement of the item on the engine of the session; empty when the
// engine keeps nothing of the kind (or when there is no session).
QString IstruzioneInfoServer(TVoceInfoServer voce);

// Opens the statement (the program's quoting converted, as EseguiQuery does)
// with the connection switched to read-only for the time of the run: a
// statement that would write fails on the engine and changes nothing. The
// connection is switched back in every case. nullptr after the engine's error
// was reported (viewError) or when there is no session.
TUniQuery* EseguiQuerySolaLettura(const QString& sql, bool viewError = true);

// True when the error is the engine's refusal of a row whose unique key
// another row of the table already holds.
bool IsErroreChiaveDuplicata(const EErroreDB& errore);
