#pragma once
// Read access to the outside accounting product's Firebird archives: open one
// archive file, run a select on it, probe whether a table exists and read
// the fields of the current row. One archive is open at a time per object.
//
// Every operation reports its own failures (SegnalaEccezioneRighe under
// "TFirebird.<operation>") and answers false, no query or the default; none
// lets an exception reach its caller.
//
// The connection goes through QtSql's Firebird driver ("QIBASE") with the
// client library that driver was built against. An empty server name opens
// the file with the embedded engine (no server process); any other name
// reaches the Firebird server on that host. Text is read in UTF-8: the engine
// converts it from each column's own character set.

#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>

// The Firebird account the archives are opened with. It is a workstation
// setting (section "Firebird" of the all-users settings file: "Utente",
// default "SYSDBA", and "Password", stored scrambled as the database login
// is), never a value built into the program.
struct TCredenzialiFirebird {
    QString Utente = QStringLiteral("SYSDBA");
    QString Password;
};
// The stored account; the defaults when the file or the section is missing
// or unreadable (a report is shown only for an unreadable file).
TCredenzialiFirebird CaricaCredenzialiFirebird();
// Writes the account into the all-users settings file; false after a report.
bool SalvaCredenzialiFirebird(const TCredenzialiFirebird& credenziali);

// An open select on an archive with all its rows fetched, so that the number
// of rows is known at once and the rows can be walked both ways. The column
// indexes are hashed by lower-case name.
class TQueryFirebird {
public:
    explicit TQueryFirebird(QSqlQuery query);
    QSqlQuery& Query() { return m_query; }
    // Number of rows of the result.
    int NumeroRighe() const { return m_righe; }
    // Moves to row r (0-based); false past the end.
    bool VaiARiga(int r);
    // Index of a column by name, any case; -1 when the result has none.
    int IndiceCampo(const QString& nome) const;

private:
    QSqlQuery m_query;
    QHash<QString, int> m_indici;
    int m_righe = 0;
};
using TQueryFb = std::unique_ptr<TQueryFirebird>;

class TFirebird {
public:
    TFirebird();
    ~TFirebird();
    TFirebird(const TFirebird&) = delete;
    TFirebird& operator=(const TFirebird&) = delete;

    // The account used by Connetti; loaded from the settings when the object
    // is made, and replaceable by the caller.
    TCredenzialiFirebird Credenziali;

    // Opens the archive file (its full path as the server sees it). Any
    // failure is reported with the lines "Server: " and "Database: ".
    bool Connetti(const QString& server, const QString& database);
    void Disconnetti();
    bool Connesso() const { return m_connesso; }

    // The select opened with all its rows; none when not connected or on
    // failure, reported with "SQL: " unless silenzioso. The caller owns it.
    TQueryFb EseguiQuery(const QString& sql, bool silenzioso);
    static void ChiudiQuery(TQueryFb& query);
    // True when "select count(*) from" the table opens and holds a row; the
    // failure of a missing table is reported unless silenzioso.
    bool EsisteTabella(const QString& nomeTabella, bool silenzioso);

    // The value of the field in the current row; the default when the query
    // is missing, has no such field or the value is null.
    static void GetValoreCampo(const TQueryFirebird* query, const QString& nomeCampo, QVariant& valore,
                               const QVariant& predefinito);
    static void GetValoreCampo(const TQueryFirebird* query, const QString& nomeCampo, QString& valore,
                               const QString& predefinito);
    // The same read as a date: eight digits, year, month, day; empty when the
    // value is not a valid date; the default when it is missing or null.
    static void GetValoreCampoData(const TQueryFirebird* query, const QString& nomeCampo, QString& valore,
                                   const QString& predefinito);

private:
    QString m_nomeConnessione;
    bool m_connesso = false;
};
