#pragma once
// Everything that differs between the two engines lives behind this interface:
// connection set-up, what a "data database" is (a SQLite file, a PostgreSQL
// schema), column types, case-insensitive text, temporary tables ("#name"),
// catalogue queries, LIMIT, the lock-wait error, savepoints and versions.
// Nothing outside src/database asks which engine is in use.

#include "database/LibDBTipi.h"
#include "framework/LibGlobals.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlDriver;

class TArchivioLocks; // the lock manager's own store (LibLockArchivio.h)

// One transaction of TDialettoDB::EseguiTransazioniInSerie: its statements,
// each with its values and the rows it must find (one, or at least one),
// checked by the server before the commit; and, after the exchange, what
// became of it.
struct TTransazioneInSerie {
    struct TIstruzione {
        QString Sql;
        QVariantList Valori;
        bool UnaRiga = true;
    };
    std::vector<TIstruzione> Istruzioni;
    enum class TEsito {
        NonInviata, // nothing of it reached the server
        Confermata, // its commit was answered: stored
        Rifiutata,  // the server refused it and rolled it back: nothing stored
        Incerta     // sent, and no answer to its commit came
    };
    TEsito Esito = TEsito::NonInviata;
    QString Messaggio;   // why it was refused or left uncertain
    QString Codice;      // the engine's code of the failure
    int Istruzione = -1; // the statement that failed, when one did
};

// Runs the dialect's own statements on the session's connection, directly
// (no retry, no reconnect question). Both routines throw EErroreDB.
class TEsecutoreSQL {
public:
    virtual ~TEsecutoreSQL() = default;
    virtual void Esegui(const QString& sql, const QVariantList& parametri = QVariantList()) = 0;
    virtual QList<QVariantList> Seleziona(const QString& sql,
                                          const QVariantList& parametri = QVariantList()) = 0;
    // The tables the session sees, as leggi reads them from the catalogue,
    // when the session keeps them (the program's start on a server): read
    // once, and again after the session's own statements change the schema.
    // Nil when it keeps none and each question goes to the engine.
    virtual const QSet<QString>* CatalogoTabelle(const std::function<QSet<QString>()>& leggi) {
        Q_UNUSED(leggi);
        return nullptr;
    }
    // The domains the dialect makes its columns of, as the dialect reads
    // them, kept and followed as CatalogoTabelle is; nil when not kept.
    virtual const QSet<QString>* CatalogoDomini(const std::function<QSet<QString>()>& leggi) {
        Q_UNUSED(leggi);
        return nullptr;
    }
    // The connection the statements run on, for what the engine's client
    // already knows of it without asking (the session's number, the
    // server's version); invalid when the executor does not tell.
    virtual QSqlDatabase ConnessioneSQL() const { return QSqlDatabase(); }
    // The texts of the tables and the database's comment
    // (TDialettoDB::TestiTabelleEContrassegno), read with the database's
    // opening by a session that keeps its catalogue: kept for the start's
    // check, taken once, and given only while no statement of the program
    // has changed anything since (TUniDB::GenerazioneDati) in the same start.
    virtual bool TieneCatalogo() const { return false; }
    virtual void NotaTestiStruttura(QHash<QString, QString> testi, QString commento) {
        Q_UNUSED(testi);
        Q_UNUSED(commento);
    }
    virtual bool PrendiTestiStruttura(QHash<QString, QString>& testi, QString& commento) {
        Q_UNUSED(testi);
        Q_UNUSED(commento);
        return false;
    }
};

// One select kept prepared on the connection (TDialettoDB::CreaLettoreRighe):
// each run binds its values and hands every row, as the values of its
// columns, to the reader until it answers false. Throws EErroreDB, classified
// as the dialect classifies the driver's errors.
class TLettoreRighe {
public:
    virtual ~TLettoreRighe() = default;
    virtual void Leggi(const QVariantList& valori, const std::function<bool(const QVariantList&)>& riga) = 0;
    // Whether this run with these values can go this way; otherwise the
    // statement runs through the driver, as it would without the reader.
    virtual bool Disponibile(const QVariantList& valori) const {
        Q_UNUSED(valori);
        return true;
    }
    // After a Leggi that handed no row because the engine's reader found, on
    // its first run, that it cannot take this text: the driver reads it
    // instead, this time and from now on.
    virtual bool PerDriver() const { return false; }
};

// One run among several a dialect sends together (TDialettoDB::LeggiInsieme):
// the reader, its values and where its rows go.
struct TLetturaInsieme {
    TLettoreRighe* Lettore = nullptr;
    const QVariantList* Valori = nullptr;
    const std::function<bool(const QVariantList&)>* Riga = nullptr;
    // Set once its rows are handed; a run left unset goes on its own.
    bool Fatta = false;
};

class TDialettoDB {
public:
    virtual ~TDialettoDB() = default;

    // "SQLite" or "PostgreSQL", as messages name the engine.
    virtual QString NomeMotore() const = 0;
    // The QtSql driver ("QSQLITE", "QPSQL").
    virtual QString DriverQt() const = 0;

    // Fills the connection's parameters for the server (no data database yet).
    virtual void ConfiguraConnessione(QSqlDatabase& db, const TDBParams& params) = 0;
    // Why a connection with these parameters could not be opened, for the
    // user: the cause in Italian (server not reachable, database missing,
    // authentication refused, as far as the engine tells them apart), then the
    // engine's own text. errore is what the open answered.
    virtual QStringList MotivoConnessioneFallita(const TDBParams& params, const QSqlError& errore) const;
    // Where the data database nomeDatabase lives, for the user: the engine and
    // its server or file.
    virtual QString DescrizioneConnessione(const TDBParams& params, const QString& nomeDatabase) const = 0;
    // Per-connection settings, run after every open and reopen: lock wait of
    // the engine, functions and collations, encoding. Throws EErroreDB.
    virtual void PreparaSessione(QSqlDatabase& db, TEsecutoreSQL& ex) const = 0;
    // Once per server connection: what the data tables need (e.g. extensions).
    virtual void PreparaServer(TEsecutoreSQL& ex) const = 0;
    // Both, at the opening of a server connection, in as few exchanges as
    // the engine allows. An engine that can tell in the same exchange
    // whether the data database nomeDatabase exists says so in *esiste
    // (left empty otherwise): the start asks that next.
    // An engine with turns (Turno) that can try the start's shared turn on
    // nomeDatabase in the same exchange does so when turno is given, and
    // says in *turno whether it holds it.
    virtual void PreparaSessioneEServer(QSqlDatabase& db, TEsecutoreSQL& ex, const QString& nomeDatabase,
                                        std::optional<bool>* esiste,
                                        std::optional<bool>* turno = nullptr) const {
        Q_UNUSED(nomeDatabase);
        Q_UNUSED(esiste);
        Q_UNUSED(turno);
        PreparaSessione(db, ex);
        PreparaServer(ex);
    }

    // The start's turn on a data database that workstations share: a start
    // that only finds what it needs holds it shared with every other such
    // start; one that must make something holds it alone, so that no other
    // start looks at a database half made or makes the same table at the
    // same moment. Turno tries it in the mode asked, without waiting: true
    // when held, false when another start holds it, nothing when the engine
    // needs no turn. Held alone after a shared hold, it is held both ways
    // until LasciaTurno gives back what the session holds. A closed
    // connection holds none (ChiudiTurni).
    enum class TTurno { Condiviso, Esclusivo };
    virtual std::optional<bool> Turno(TEsecutoreSQL& ex, const QSqlDatabase& db, const QString& nomeDatabase,
                                      TTurno modo) {
        Q_UNUSED(ex);
        Q_UNUSED(db);
        Q_UNUSED(nomeDatabase);
        Q_UNUSED(modo);
        return std::nullopt;
    }
    virtual void LasciaTurno(TEsecutoreSQL& ex, const QSqlDatabase& db, const QString& nomeDatabase,
                             bool condiviso, bool esclusivo) {
        Q_UNUSED(ex);
        Q_UNUSED(db);
        Q_UNUSED(nomeDatabase);
        Q_UNUSED(condiviso);
        Q_UNUSED(esclusivo);
    }
    virtual void ChiudiTurni() {}

    // Data databases. Names are checked (letters, digits, "_") before any use;
    // a bad name throws EErroreDB.
    virtual bool EsisteDatabase(TEsecutoreSQL& ex, const QString& nome) const = 0;
    virtual void CreaDatabase(TEsecutoreSQL& ex, const QString& nome) const = 0;
    virtual void EliminaDatabase(QSqlDatabase& db, TEsecutoreSQL& ex, const QString& nome) const = 0;
    // Makes the data database current; may reopen the connection, in which case
    // it runs PreparaSessione again itself.
    virtual void ApriDatabase(QSqlDatabase& db, TEsecutoreSQL& ex, const QString& nome) const = 0;
    // Makes the data database current on a connection that only reads
    // (TLetturaAnticipata): no upkeep of the database's tables.
    virtual void ApriDatabaseInLettura(QSqlDatabase& db, TEsecutoreSQL& ex, const QString& nome) const {
        ApriDatabase(db, ex, nome);
    }
    // Whether a second connection reading ahead of a long run saves time:
    // true where a server works on the next read while the program works on
    // the rows it has.
    virtual bool LetturaAnticipataUtile() const { return false; }
    // Leaves the data database (the "master" of the original design).
    virtual void ChiudiDatabase(QSqlDatabase& db, TEsecutoreSQL& ex) const = 0;

    // Catalogue of the current data database; temporary tables included.
    virtual bool EsisteTabella(TEsecutoreSQL& ex, const QString& nome) const = 0;
    virtual QStringList ListaTabelle(TEsecutoreSQL& ex) const = 0;

    // Column type of a kind; size is the width of text columns.
    virtual QString TipoColonna(TTipoCampo tipo, int size) const = 0;
    // Column type of files stored in tables (byte-exact).
    virtual QString TipoBlob() const = 0;
    // "create temporary table" head for a temporary table name ("#name").
    virtual QString CreaTabellaTemporanea() const = 0;

    // Row identity used to write an edited row back: the expression in a select
    // list and the condition with one "?" placeholder.
    virtual QString EspressioneIdRiga() const = 0;
    virtual QString CondizioneIdRiga() const = 0;

    // The value kind of a result column: the engine's declared type where the
    // driver reports only the stored value (a SQLite "date" column is text).
    virtual QMetaType::Type TipoColonnaRisultato(const QSqlQuery& q, int colonna,
                                                 QMetaType::Type tipoQt) const = 0;

    // The names and value kinds of the result's columns, as the driver's
    // record gives them (the driver's own may ask the server for the table
    // of each column, which nothing here uses).
    virtual QSqlRecord RecordRisultato(const QSqlQuery& q) const { return q.record(); }

    // A select limited to its first n rows.
    virtual QString LimitaRighe(const QString& select, int n) const = 0;
    // A select whose rows nobody else writes until the transaction it runs
    // in ends, for a read that a write in the same transaction relies on.
    // An engine that writes one transaction at a time has it as it is.
    virtual QString BloccaRigheLette(const QString& select) const = 0;
    // The server's clock now, in its own time zone, as the text
    // "yyyyMMddhhmm" of a row's last-change stamp: an expression for the
    // statement that writes the row, so that no workstation's clock is used
    // and no exchange is added.
    virtual QString MomentoModifica() const = 0;
    // The same clock as the text "dd/MM/yyyy hh:mm:ss" of a return's
    // verification stamp.
    virtual QString MomentoVerifica() const = 0;

    // A select kept prepared by the engine's own interface, for reads whose
    // cost through the Qt driver grows with the columns at every run (the
    // driver describes every column again each time). nullptr when the
    // engine reads as fast through the driver. Throws EErroreDB.
    virtual std::unique_ptr<TLettoreRighe> CreaLettoreRighe(QSqlDatabase& db, const QString& sql) const {
        Q_UNUSED(db);
        Q_UNUSED(sql);
        return nullptr;
    }

    // Runs the statements (inserts, updates, deletes with "?" placeholders)
    // as one transaction in one exchange with the engine, each kept prepared
    // by the connection and its values bound by the engine's own interface
    // instead of written into the text. False, nothing sent, when the engine
    // has no such way or a text or value is of a kind left to the driver:
    // the caller then goes its own way. Throws EErroreDB, classified, when
    // the transaction failed: the engine stored nothing of it, and a
    // transaction it left open is the caller's to roll back.
    virtual bool EseguiTransazioneLegata(QSqlDatabase& db,
                                         const QList<QPair<QString, QVariantList>>& istruzioni) const {
        Q_UNUSED(db);
        Q_UNUSED(istruzioni);
        return false;
    }

    // Several transactions, each its statements (inserts, updates, deletes
    // with "?" placeholders) between its own start and commit, sent in one
    // exchange, each ending at a synchronisation of its own: a transaction
    // the engine refuses is rolled back alone, the others are stored. False,
    // nothing sent, when the engine has no such way or a value is of a kind
    // it does not bind: the caller sends them its own way. Otherwise each
    // gets its Esito; nothing is thrown, a connection lost leaving Incerta
    // every transaction whose commit was not answered.
    // Whether the connection can take EseguiTransazioniInSerie (the answer
    // may still be false there, for what it does not bind).
    virtual bool TransazioniInSerie(const QSqlDatabase& db) const {
        Q_UNUSED(db);
        return false;
    }
    virtual bool EseguiTransazioniInSerie(QSqlDatabase& db,
                                          std::vector<TTransazioneInSerie>& transazioni) const {
        Q_UNUSED(db);
        Q_UNUSED(transazioni);
        return false;
    }

    // Runs of readers of one connection, each available for its values,
    // sent in one message where the engine takes several. A run it leaves,
    // or whose statement failed, stays not done, for the caller to run on
    // its own. Nothing by default. Throws EErroreDB when the connection
    // fails.
    virtual void LeggiInsieme(std::vector<TLetturaInsieme>& letture) const { Q_UNUSED(letture); }

    // Brings the connection's picture of the schema up to date before a
    // statement whose result columns depend on it ("*") is prepared.
    // Nothing by default.
    virtual void RinfrescaSchema(QSqlDatabase& db) const { Q_UNUSED(db); }

    // Gives back the memory the connection keeps of pages it has read (a
    // server keeps them on its side). Nothing by default.
    virtual void LiberaMemoria(QSqlDatabase& db) const { Q_UNUSED(db); }

    // Statement that opens a transaction.
    virtual QString InizioTransazione() const = 0;
    // True when a failed statement spoils the open transaction, so that every
    // statement inside one runs under a savepoint.
    virtual bool SavepointPerIstruzione() const = 0;
    // True when the engine takes several statements in one message and runs
    // them in order inside the open transaction, stopping at the first that
    // fails: the savepoint, the statement and the release then cost one
    // round trip instead of three.
    virtual bool SavepointNelloStessoMessaggio() const { return false; }
    // True when a statement run once is cheaper sent with its values written
    // as literals by the driver's quoting than prepared, run and released
    // (three round trips to a server instead of one).
    virtual bool ValoriLetteraliPerIstruzioniSingole() const { return false; }
    // True when the start is worth a copy of the catalogue's table names and
    // one read of the definition files (TUniDB::TieniCatalogo).
    virtual bool CatalogoInMemoria() const { return false; }
    // What a definition the session ran itself, and that succeeded, does to
    // the names it keeps (CatalogoTabelle, CatalogoDomini): the tables made
    // go in, those dropped go out, the domains made go in. False when the
    // text holds a statement the dialect does not follow; the session then
    // reads the catalogue again rather than guess. database is the data
    // database open on the session, empty for none.
    virtual bool SeguiDefinizione(const QString& testo, const QString& database, QSet<QString>& tabelle,
                                  QSet<QString>& domini) const {
        Q_UNUSED(testo);
        Q_UNUSED(database);
        Q_UNUSED(tabelle);
        Q_UNUSED(domini);
        return false;
    }
    // A temporary table is made, indexed or dropped for the session alone,
    // and the statements it keeps on the other tables stay good: such a
    // definition forgets only what the session knew of that table.
    virtual bool TemporaneeSoloDellaSessione() const { return false; }

    // Classifies a failure of the connection.
    virtual TTipoErroreDB ClassificaErrore(const QSqlError& errore, const QSqlDatabase& db) const = 0;
    // Whether the connection is known to be gone without a statement having
    // to fail first (the driver closed itself, or the client library saw
    // the server end it).
    virtual bool ConnessioneCaduta(const QSqlDatabase& db) const { return db.isValid() && !db.isOpen(); }
    // The words a failure is told with: the server's own, unless the dialect
    // knows a clearer Italian text for it.
    virtual QString TestoErrore(const QSqlError& errore) const;

    // Session id on the server (backend pid on PostgreSQL, process id on SQLite).
    virtual int SPID(TEsecutoreSQL& ex) const = 0;

    // The lock manager's store for a data database, outside every data
    // transaction: its own connection and table (PostgreSQL), its own file
    // beside the data file (SQLite). Not yet opened; throws EErroreDB on a bad name.
    virtual std::unique_ptr<TArchivioLocks> CreaArchivioLocks(const QSqlDatabase& sessione,
                                                              const QString& nomeDatabase) const = 0;

    // Dotted versions of the client library and of the server.
    virtual QString VersioneClient() const = 0;
    virtual QString VersioneServer(TEsecutoreSQL& ex) const = 0;
    // Minimum supported version, as major and minor.
    virtual int VersioneMinimaMaggiore() const = 0;
    virtual int VersioneMinimaMinore() const = 0;

    // Tables built from column lists. PreparaColonne makes sure that what the
    // list's types need exists on the server (nothing by default).
    // DefinizioniColonne gives "name type default ..." for every column, in
    // order, and throws EErroreDB when the engine cannot take the list (a
    // kind it has no type for, a text without length, a row that cannot fit).
    virtual void PreparaColonne(TEsecutoreSQL& ex, const TListaCampiDef& lista) const;
    // What PreparaColonne would run for the list, as statements for the
    // caller to send with its own (the engine's catalogue is read, nothing
    // is changed); none by default.
    virtual QStringList IstruzioniPreparaColonne(TEsecutoreSQL& ex, const TListaCampiDef& lista) const {
        Q_UNUSED(ex);
        Q_UNUSED(lista);
        return {};
    }
    virtual QStringList DefinizioniColonne(const TListaCampiDef& lista) const;
    // The columns of a table (temporary names included) with the kinds read
    // back from the catalogue (tcUnknown for a type no kind maps to); empty
    // when there is no such table.
    virtual TListaCampiDef ColonneTabella(TEsecutoreSQL& ex, const QString& nome) const = 0;
    // What ColonneTabella will read of a table just made from the list with
    // DefinizioniColonne, when the engine's answer is certain from the
    // definitions alone; empty when it is to be read.
    virtual TListaCampiDef ColonneDaDefinizioni(const TListaCampiDef&) const { return {}; }
    // ColonneTabella of each table, by the name given (a table without
    // columns left out). By default one after the other.
    virtual QHash<QString, TListaCampiDef> ColonneTabelle(TEsecutoreSQL& ex, const QStringList& nomi) const;
    // Every table of the current data database (temporary tables left out)
    // with its columns as ColonneTabella reads them, from one reading of the
    // catalogue; keyed by the lower-case table name.
    virtual QHash<QString, TListaCampiDef> ColonneTutteTabelle(TEsecutoreSQL& ex) const;
    // The statement that makes each table of the current data database, as
    // the engine keeps it and rewrites it at every change of the table's
    // columns (lower-case table name -> text); empty when the engine keeps
    // no such text.
    virtual QHash<QString, QString> TestiTabelle(TEsecutoreSQL&) const { return {}; }
    // A number kept inside the data database for the program (0 until the
    // first is written): it travels with the database file, copies included.
    virtual qint32 ContrassegnoDatabase(TEsecutoreSQL&) const { return 0; }
    virtual void ScriviContrassegnoDatabase(TEsecutoreSQL&, qint32) const {}
    // Both of them, as the start compares them: the number only when there
    // are texts (0 otherwise). An engine on a server reads both at once.
    virtual QHash<QString, QString> TestiTabelleEContrassegno(TEsecutoreSQL& ex, qint32& contrassegno) const {
        QHash<QString, QString> testi = TestiTabelle(ex);
        contrassegno = testi.isEmpty() ? 0 : ContrassegnoDatabase(ex);
        return testi;
    }
    // True when the table has at least one index.
    virtual bool EsisteIndice(TEsecutoreSQL& ex, const QString& nomeTabella) const = 0;
    // How many values one statement of a bulk load should bind. SQLite's
    // prepare grows faster than the count of placeholders, so about 1,000
    // is best there; a server pays a round trip a statement instead.
    virtual int ValoriPerIstruzione() const { return 1000; }
    // An insert of many rows whose "?" each take a whole column of them, as
    // ColonnaComeParametro writes it: one statement and one value a column
    // however many the rows. Empty when the engine has no such form, or not
    // for these kinds of column: the rows then go as lists of values.
    virtual QString InserimentoPerColonne(const QString& tabella, const QStringList& colonne,
                                          const std::vector<TTipoCampo>& tipi) const {
        Q_UNUSED(tabella);
        Q_UNUSED(colonne);
        Q_UNUSED(tipi);
        return QString();
    }
    // The values of one column as InserimentoPerColonne takes them; invalid
    // when one of them cannot be carried that way.
    virtual QVariant ColonnaComeParametro(const QVariantList& valori, TTipoCampo tipo) const {
        Q_UNUSED(valori);
        Q_UNUSED(tipo);
        return QVariant();
    }
    // Many rows given column by column (valori[c] holds column c of every
    // row) written by the engine's own bulk load, where it has one and the
    // rows are enough for it to pay: the same rows InserimentoPerColonne
    // writes, inside the transaction open on db. False, with nothing sent,
    // when the engine or these rows do not take it; throws EErroreDB when
    // the engine refuses them.
    virtual bool CopiaPerColonne(QSqlDatabase& db, const QString& tabella, const QStringList& colonne,
                                 const std::vector<TTipoCampo>& tipi,
                                 const std::vector<QVariantList>& valori) const {
        Q_UNUSED(db);
        Q_UNUSED(tabella);
        Q_UNUSED(colonne);
        Q_UNUSED(tipi);
        Q_UNUSED(valori);
        return false;
    }
    // The statement that makes the key index of a table built from a column
    // list: an ordered index on the key columns by default.
    virtual QString CreaIndiceChiavi(const QString& nomeIndice, const QString& nomeTabella,
                                     const QStringList& chiavi) const {
        return QStringLiteral("create index ") + nomeIndice + QStringLiteral(" on ") + nomeTabella +
               QStringLiteral(" (") + chiavi.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    // The indexes of a table that can be dropped and made again: for each,
    // the name to drop it by and the statement that makes it.
    virtual QList<QPair<QString, QString>> IndiciTabella(TEsecutoreSQL& ex,
                                                         const QString& nomeTabella) const = 0;
    // The statement that rebuilds an index.
    virtual QString RicostruisciIndice(const QString& nomeIndice) const {
        return QStringLiteral("reindex index ") + nomeIndice;
    }
    // The kind of a numeric type of the given precision and scale, as the
    // kinds' types write it; tcUnknown for any other.
    static TTipoCampo TipoCampoDecimale(int precisione, int scala);

    // Rewrites the temporary-table names ("#name", "##name") of a statement
    // into identifiers the engine accepts; string literals and quoted names
    // are left alone. The same on both engines.
    static QString PreparaTesto(const QString& sql);
    // The text with its "?" outside literals and quoted names numbered "$1",
    // "$2"... as the engine's own prepare takes them; empty when the text
    // holds a separator or the start of a comment outside them, or a literal
    // left open.
    static QString SegnapostiNumerati(const QString& sql, int& segnaposti);
    // The identifier a temporary-table name becomes in SQL text.
    static QString IdentificatoreTemporaneo(const QString& nome);
    // True for names made of letters, digits and "_" only (not empty).
    static bool IsNomeValido(const QString& nome);
    // A column name both engines take unquoted in a table definition:
    // letters (accented ones too, as the property lists' "Titolarità"),
    // digits and "_" only (not empty). Names read from files are checked so.
    static bool IsNomeColonnaValido(const QString& nome);
    // A string literal with every apostrophe doubled.
    static QString Letterale(const QString& valore);
    // A bound value as the driver writes it into the text of its own
    // execution of a prepared statement: a null text, date or binary value
    // is NULL.
    static QString ValoreLetterale(const QSqlDriver& driver, const QVariant& v);
    // A text numbered by SegnapostiNumerati with each "$n" replaced by the
    // n-th value as ValoreLetterale writes it, in one pass: what a value
    // holds is never read again as a placeholder.
    static QString ConValoriLetterali(const QString& numerato, const QVariantList& valori,
                                      const QSqlDriver& driver);
};

// How long the engine itself waits for a lock held elsewhere before it
// answers with its lock error; the session then retries every 1000 ms.
constexpr int ATTESA_LOCK_MOTORE_MS = 250;
