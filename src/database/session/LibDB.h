#pragma once
// The one database session (TUniDB, single instance UniDB) and the procedural
// interface through which the rest of the program reaches it.
//
// Conventions of the procedural interface: no routine raises to its caller; a
// failure is reported once (SegnalaEccezione / SegnalaEccezioneRighe under the
// routine's name) and the answer is the neutral value (false, nullptr, 0,
// empty). Every dataset handed out is owned by the caller until it gives it
// back to the matching close routine (UnlockTabella for tables, ChiudiQuery
// for queries), which frees it, clears the variable and releases the table
// lock taken at the open.

#include "database/LibDBDataSet.h"
#include "database/LibDBDialetto.h"
#include "database/LibDBTipi.h"
#include "framework/LibGlobals.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <QHash>
#include <QSet>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

// The columns of a table as the write path needs them: the list in table
// order and each column's position by lower-case name.
struct TInfoTabella {
    TListaCampiDef Colonne;
    QHash<QString, int> Posizioni;
    // The kind of a column (tcUnknown when the table has no such column).
    TTipoCampo Tipo(const QString& nome) const;
    bool Contiene(const QString& nome) const { return Posizioni.contains(nome.toLower()); }
};

// One entry of the session's registry of open datasets.
class TElemento {
public:
    TDataSet* DataSet = nullptr;
    TTipoItem Tipo = tiQuery;
    bool LockAbilitato = false; // a table lock was taken and is released at the close
};

class TLetturaAnticipata;

class TUniDB : public TSessioneDataSet, private TEsecutoreSQL {
public:
    TUniDB();
    // Closes what is still open (SvuotaListaItem), then disconnects.
    ~TUniDB() override;
    TUniDB(const TUniDB&) = delete;
    TUniDB& operator=(const TUniDB&) = delete;

    // Connection. ConnettiServer drops a previous connection, opens the one of
    // the parameters (engine, host, port, user, password; for SQLite the
    // folder) without a data database, and answers whether it is connected;
    // failures are reported as "ConnettiAlServer".
    bool ConnettiServer(const TDBParams& params);
    void DisconnettiServer();
    // Gives back the memory the connection keeps of the pages it has read;
    // they are read again from the file when needed.
    void LiberaMemoria();
    // The open connection of a check that just succeeded (its QtSql name):
    // the next ConnettiServer whose connection would be the same in every
    // parameter takes it over instead of logging in again; any other closes it.
    static void TieniConnessioneVerificata(const QString& nomeConnessione);
    // Closes the kept connection, when no session took it over.
    static void ChiudiConnessioneVerificata();
    bool Connesso() const { return m_connesso; }
    QString Server() const { return m_params.Server; }
    QString Utente() const { return m_params.Username; }
    // The parameters of the open connection (backup tools log in with them).
    const TDBParams& Parametri() const { return m_params; }
    QString NomeProvider() const;
    int SPID() const { return m_spid; }
    int GetSPID();
    // Dotted version of the server; throws EErroreDB.
    QString VersioneServer() { return m_dialetto->VersioneServer(*this); }
    // The dialect of the connected engine; only the database layer uses it.
    TDialettoDB& Dialetto() const override { return *m_dialetto; }
    QSqlDatabase Connessione() const { return m_db; }

    // Data databases (a SQLite file in the folder, or a PostgreSQL schema).
    bool ConnettiDatabase(const QString& nomeDatabase);
    bool DisconnettiDatabase();
    QString GetNomeDatabase() const;
    QString Database() const { return GetNomeDatabase(); }
    bool EsisteDatabase(const QString& nomeDatabase);
    bool CreaDatabase(const QString& nomeDatabase);
    bool EliminaDatabase(const QString& nomeDatabase);
    bool SvuotaDatabase(const QString& nomeDatabase);

    // Tables of the current data database (temporary tables included). A
    // start that finds one missing takes its turn alone (TurnoEsclusivo),
    // unless daCreare is false: a table the caller only reads when it is
    // there (last year's).
    bool EsisteTabella(const QString& nomeTabella, bool showError, bool daCreare = true);
    // While the program starts, on an engine a network away (the dialect's
    // CatalogoInMemoria): whether a table exists is answered from one read
    // of the catalogue, which follows what this session's own definitions
    // make, drop or undo and is read again after any other change of the
    // schema the program is told of, and the definition files are read in one go
    // (TSorgenteFileTabelle). Once the start ends every question goes to
    // the engine again and sees what other workstations made meanwhile.
    void TieniCatalogo(bool tieni);
    bool CatalogoTenuto() const { return m_tieniCatalogo; }
    // The start's turn on its data database (TDialettoDB::TurnoDiAvvio),
    // asked before ConnettiServer: the opening message tries it shared and
    // the opening waits while another start holds it alone; a connection
    // opened again takes it again. Past the turn's wait limit the opening
    // fails, saying why. TieniCatalogo(false), the start's end, gives it back.
    void ChiediTurnoDiAvvio() { m_turnoDiAvvio = true; }
    // The start found missing something it may make: it holds the turn
    // alone from now on. True when it had to wait for another start first:
    // what it knew of the database may be old, and the question is asked
    // again. Without a turn (another engine, past the start) nothing is done.
    bool TurnoEsclusivo();
    // Long work of the start that makes nothing (the daily backup) runs
    // without its shared turn, which a start that must make something may
    // need meanwhile; RiprendiTurno takes it back, waiting as the opening
    // does, and forgets what the session knew of the database. A turn held
    // alone is kept. Without a turn nothing is done.
    void SospendiTurno();
    void RiprendiTurno();
    // Told every tenth of a second while a start waits for its turn, with
    // the milliseconds waited: the start's window says so.
    static inline std::function<void(qint64)> AttesaTurno;
    // How long a start waits for another one's turn before giving up.
    static inline qint64 LimiteAttesaTurnoMs = 120000;
    // Different for every start that keeps the catalogue, 0 when it is not kept.
    quint64 TurnoCatalogo() const { return m_tieniCatalogo ? m_turnoCatalogo : 0; }
    const QSet<QString>* CatalogoTabelle(const std::function<QSet<QString>()>& leggi) override;
    const QSet<QString>* CatalogoDomini(const std::function<QSet<QString>()>& leggi) override;
    bool TieneCatalogo() const override { return m_tieniCatalogo && m_connesso; }
    void NotaTestiStruttura(QHash<QString, QString> testi, QString commento) override;
    bool PrendiTestiStruttura(QHash<QString, QString>& testi, QString& commento) override;
    // Past the start the value domains this session read or made are
    // believed only while a caller that can make its table again holds this
    // guard: another workstation may drop a domain, and the create that
    // meets it gone (DominioMancante) forgets them and tries once more.
    class TDominiCreduti {
    public:
        explicit TDominiCreduti(TUniDB& sessione) : m_sessione(sessione) { ++m_sessione.m_dominiCreduti; }
        ~TDominiCreduti() { --m_sessione.m_dominiCreduti; }
        TDominiCreduti(const TDominiCreduti&) = delete;
        TDominiCreduti& operator=(const TDominiCreduti&) = delete;

    private:
        TUniDB& m_sessione;
    };
    // A statement refused because a type it names is not there.
    static bool DominioMancante(const EErroreDB& e);
    void DimenticaDomini() { m_catalogoDomini.reset(); }
    bool EliminaTabella(const QString& nomeTabella);
    QStringList GetListaTabelle();

    // Registry of open datasets.
    void AggiungiElemento(TDataSet* dataSet, bool lockAbilitato);
    TElemento* GetElemento(TDataSet* dataSet);
    int IndexOfElemento(TDataSet* dataSet) const;
    void RimuoviElemento(TDataSet* dataSet);
    int NumeroElementi() const { return static_cast<int>(m_elementi.size()); }
    void SvuotaListaItem();

    // Datasets and statements. Texts run unchanged (no quote conversion).
    TUniQuery* EseguiQuery(const QString& sql, bool abilitaLock, const QString& infoLock, bool viewError);
    // The same with values bound to the "?" of the text.
    TUniQuery* EseguiQuery(const QString& sql, const QVariantList& parametri, bool abilitaLock,
                           const QString& infoLock, bool viewError);
    TUniTable* ApriTabella(const QString& nomeTabella, const QString& infoLock, bool apri, bool abortLockOp,
                           bool abilitaLock, bool checkExists);
    void ChiudiDataSet(TUniQuery*& q);
    void ChiudiDataSet(TUniTable*& t);
    // The full form: takes the table locks of the list in order and runs the
    // statement only when all of them were granted (a refused lock answers
    // false, the statement not run). The locks are released in every case.
    bool EseguiSQL(const QString& sql, const TArrayOfString& nomeTabelleLock, int& rowsAffected,
                   const QString& infoLock, const QString& nomeFunzione, bool viewError);
    bool EseguiSQL(const QString& sql, int& rowsAffected, const QString& nomeFunzione, bool viewError);
    // Takes no table lock, whatever list it is given.
    bool EseguiSQL(const QString& sql, const TArrayOfString& nomeTabelleLock, const QString& infoLock,
                   const QString& nomeFunzione, bool viewError);
    bool EseguiSQL(const QString& sql, const QString& nomeFunzione, bool viewError);
    bool EseguiScript(const QString& script, int& rowsAffected, bool preconnetti,
                      const QString& nomeFunzione);
    bool EseguiScript(const QString& script, bool preconnetti, const QString& nomeFunzione);

    // Dataset utilities.
    QString GetSQLFromDataSet(TDataSet* dataSet);
    static QString GetNomeTabellaFromQuery(const QString& sql);
    QString GetNomeTabellaFromDataSet(TDataSet* dataSet);
    int GetNumeroCampi(TDataSet* dataSet);
    int GetNumeroCampi(const QString& nomeTabella);
    static bool IsTabellaTempLocale(const QString& nomeTabella);
    static bool IsTabellaTempGlobale(const QString& nomeTabella);
    static bool IsTabellaTemporanea(const QString& nomeTabella);

    // Transaction state; moved only by LibDBTransazioni.
    TStatoTransazione StatoTransazione = stNessunaTransazione;
    bool SQLDebug = false;

    // Waiting for a lock held elsewhere. AttesaMassimaLockMs > 0 gives up after
    // that long (unattended runs); ContinuaAttesaLock, when set, is asked after
    // every failed attempt with its number and gives up by answering false
    // (the wait window's abort). Giving up fails like any other error.
    int AttesaMassimaLockMs = 0;
    std::function<bool(int tentativo)> ContinuaAttesaLock;
    static constexpr int INTERVALLO_TENTATIVI_MS = 1000;

    // The execution core of the layer.
    // Runs one statement (temporary names prepared, values bound to "?"),
    // throwing EErroreDB classified by the dialect. Inside a transaction
    // on an engine whose failed statement spoils the transaction, the
    // statement runs under a savepoint. A text (in the statement or among
    // the values) holding the character of code 0 is refused before the
    // database sees it, here and in EseguiPreparata (MESSAGGIO_CARATTERE_NULLO).
    QSqlQuery EseguiDiretto(const QString& sql, const QVariantList& parametri = QVariantList()) override;
    // Runs op, retrying on a lock held elsewhere and asking the reconnect
    // question when the connection is lost. classe and causa name the
    // component and the operation in that question.
    void EseguiConRitentativi(const QString& classe, const QString& causa,
                              const std::function<void()>& op) override;

    // Runs one statement through the connection's cache of prepared
    // statements (one round trip when the text was seen before), hands the
    // executed query to lettore, then frees its result. No savepoint unless
    // asked: inside a transaction on an engine whose failed statement spoils
    // it, a failure then dooms the transaction (and is not retried). Under a
    // savepoint on an engine that takes it in the statement's own message,
    // lettore runs after the release: it may only read the result.
    // Throws EErroreDB like EseguiDiretto.
    void EseguiPreparata(const QString& sql, const QVariantList& parametri,
                         const std::function<void(QSqlQuery&)>& lettore = {},
                         bool savepoint = false) override;
    // Runs plain inserts, updates and deletes in turn, each with its values
    // bound to "?", without a savepoint: inside a transaction a failure
    // dooms it (for a unit of work that its transaction already guards).
    // On an engine that takes several statements in one message, inside a
    // transaction, they go in one. Throws EErroreDB like EseguiPreparata.
    void EseguiInSequenza(const QList<QPair<QString, QVariantList>>& istruzioni);
    // Runs statements that make tables, indexes and types, all or none of
    // them. On an engine that takes several statements in one message they
    // go in one: outside a transaction the engine runs such a message as one
    // transaction of its own, inside one under a savepoint that is undone
    // when a statement fails. Elsewhere they run one by one, and the caller's
    // transaction keeps them whole. Throws EErroreDB like EseguiDiretto.
    void EseguiDefinizioni(const QStringList& istruzioni);
    // True when EseguiDefinizioni keeps its statements whole by itself.
    bool DefinizioniInUnMessaggio() const {
        return m_dialetto && m_dialetto->SavepointNelloStessoMessaggio();
    }
    // Several selects, each with its values bound to "?", their rows in the
    // order given. Outside a transaction, on an engine that takes several
    // statements in one message, they go in one: a server a network away
    // answers them in one exchange. Elsewhere each runs as Seleziona would.
    // Throws EErroreDB like Seleziona; a failure answers none of them.
    // definizioni and *definite as DescriviSelezioni takes them: where the
    // selects go in one message, the definitions go first in it.
    std::vector<QList<QVariantList>> SelezionaInsieme(const QList<QPair<QString, QVariantList>>& letture,
                                                      const QStringList& definizioni = {},
                                                      bool* definite = nullptr);
    // Reads the rows of a select with its values bound, handing each row's
    // values to riga until it answers false: through a statement the engine
    // keeps prepared by its own interface where the dialect has one
    // (TDialettoDB::CreaLettoreRighe), otherwise as EseguiPreparata. Kept
    // per text until the schema may have changed. Throws EErroreDB.
    void LeggiRighePreparate(const QString& sql, const QVariantList& parametri,
                             const std::function<bool(const QVariantList&)>& riga);
    // One select among several read together.
    struct TLetturaPreparata {
        QString Sql;
        QVariantList Valori;
        std::function<bool(const QVariantList&)> Riga;
    };
    // Reads each as LeggiRighePreparate does, in one message where the
    // dialect's readers take them together (PostgreSQL outside a
    // transaction), otherwise one after the other; a read is over before the
    // next one's rows are handed. Throws EErroreDB like LeggiRighePreparate,
    // the rows of the reads before it handed already.
    void LeggiRighePreparateInsieme(const std::vector<TLetturaPreparata>& letture);
    // Inserts rows given column by column (valori[c] holds column c of every
    // row) by one statement, where the dialect has one
    // (TDialettoDB::InserimentoPerColonne); false, with nothing done, where
    // it has none for these columns. Throws EErroreDB like EseguiPreparata.
    bool InserisciPerColonne(const QString& tabella, const QStringList& colonne,
                             const std::vector<TTipoCampo>& tipi, const std::vector<QVariantList>& valori);
    // The same rows by the engine's bulk load (TDialettoDB::CopiaPerColonne),
    // where it has one for them, inside a transaction only; false, with
    // nothing done, otherwise. A refusal leaves the transaction fit only to
    // be rolled back. Throws EErroreDB like EseguiPreparata.
    bool CopiaPerColonne(const QString& tabella, const QStringList& colonne,
                         const std::vector<TTipoCampo>& tipi, const std::vector<QVariantList>& valori);
    // The columns of a table, read from the catalogue once and kept until the
    // schema may have changed: a definition statement or a rolled-back
    // transaction of any session of the program, another data database.
    // rileggi reads the catalogue again (a column another program added).
    // nullptr when the table has no columns. Throws EErroreDB.
    std::shared_ptr<const TInfoTabella> InfoTabella(const QString& nomeTabella, bool rileggi = false);
    // The columns of a temporary table this session has just made, as the
    // engine would tell them: InfoTabella answers without asking.
    void NotaColonneTemporanea(const QString& nomeTabella, TListaCampiDef colonne);
    // InfoTabella for several tables, those not known yet read from the
    // catalogue together (on a server, one exchange for all of them): the
    // tables found, by the name given. A table missing is not among them.
    // Throws EErroreDB.
    QHash<QString, std::shared_ptr<const TInfoTabella>> InfoTabelle(const QStringList& nomiTabelle);
    // The columns of the rows of each select (names and kinds as a dataset
    // opened on it has them), in the order given. Outside a transaction, on
    // an engine that takes several statements in one message, the selects go
    // in one. Throws EErroreDB; a failure answers none of them. With righe,
    // each select's rows too, their values as the engine gave them (a
    // column's kind is its description's).
    // With definizioni (statements EseguiDefinizioni would run, such as a
    // temporary table of the session from IstruzioniTabellaTemporanea), they
    // go first in the same message, where EseguiDefinizioni would send them
    // in one outside a transaction: made with the selects, or not at all.
    // *definite tells whether they went; when not, the caller runs them.
    using TDescrizioneRighe = std::vector<std::pair<QString, QMetaType::Type>>;
    std::vector<TDescrizioneRighe> DescriviSelezioni(const QStringList& selezioni,
                                                     std::vector<std::vector<QVariantList>>* righe = nullptr,
                                                     const QStringList& definizioni = {},
                                                     bool* definite = nullptr);
    // Forgets the columns and prepared statements of every session of the
    // program; the next use reads them again.
    static void SchemaCambiato();
    // The name of the temporary table a definition makes, indexes or drops
    // and touches nothing else; empty for any other statement.
    static QString SoloTemporanea(const QString& testo);
    // Moves on before every statement through the layer, of any session of
    // the program, that is not a select (a change, a commit, a rollback):
    // rows read while it keeps its value are still what the tables hold,
    // as far as the program's own statements go.
    static quint64 GenerazioneDati();

    // A second connection reading ahead for a long read-only run
    // (LibDBLetturaAnticipata.h); nullptr where the engine gains nothing by
    // it or no data database is open.
    std::unique_ptr<TLetturaAnticipata> CreaLetturaAnticipata();

    // Transactions of the connection (LibDBTransazioni builds on these).
    bool InTransazione() const { return m_inTransazione; }
    int LivelloTransazione() const { return static_cast<int>(m_livelli.size()); }
    // insieme, when given, is one select with its values bound to "?" sent in the message that opens
    // the transaction, on an engine that takes several statements in one; risposta gets its first
    // value (when it holds a list on the call: every row, each a list, none being an answer too).
    // Elsewhere, or for a text that cannot go so, it does not run and risposta stays (a list on the
    // call: becomes) invalid.
    void ApriTransazioneConnessione(const QString& insieme = QString(), const QVariantList& valori = {},
                                    QVariant* risposta = nullptr);
    void ConfermaTransazioneConnessione();
    void AnnullaTransazioneConnessione();
    // Nesting: one entry per open InizioTransazione, true once committed.
    std::vector<bool>& LivelliTransazione() { return m_livelli; }
    // A rollback at an inner level, or a lost connection, dooms the transaction.
    bool TransazioneCompromessa = false;
    // The server ended the session inside a transaction. Until the caller
    // ends the outermost level every statement of the session is refused
    // (MESSAGGIO_TRANSAZIONE_PERSA): run on the session opened again, the rest
    // of the work would be stored piecemeal without the part that was lost.
    // Meanwhile the session opened again holds a transaction of its own, so
    // that nothing written on its connection outside the layer is kept
    // either; the outermost end rolls it back.
    bool TransazionePersa() const { return m_transazionePersa; }
    // The outermost level has ended: the session works normally again.
    void ChiudiTransazionePersa() { m_transazionePersa = false; }
    // Throws MESSAGGIO_TRANSAZIONE_PERSA while the transaction is lost
    // (except for the statements that open the session again): for the
    // writers that run statements on Connessione() itself.
    void RifiutaSeTransazionePersa() const;
    // Run once the session is open again after it was lost, before the
    // statement that found it lost runs again (the lock manager takes its
    // locks again there).
    std::function<void()> DopoRiconnessione;
    // The user gave up an operation on a server that stopped answering, and
    // it is still silent: what the same operation does next ends unasked.
    bool RinunciaPerSilenzio() const;

private:
    // Takes over the connection a check kept, when it is the one m_db describes.
    bool PrendiConnessioneVerificata();
    void Esegui(const QString& sql, const QVariantList& parametri) override;
    QList<QVariantList> Seleziona(const QString& sql, const QVariantList& parametri) override;
    QSqlDatabase ConnessioneSQL() const override { return m_db; }
    QSqlQuery EseguiSenzaSavepoint(const QString& sql, const QVariantList& parametri);
    // Runs op under a savepoint of the open transaction, undone alone when op fails.
    void SottoSavepoint(const std::function<void()>& op);
    // The same for one plain select, insert, update or delete (testo already
    // through PreparaTesto) on an engine that takes the savepoint, the
    // statement and the release in one message; q holds the statement's
    // result. False, with nothing run, for any other text.
    bool SottoSavepointInUnMessaggio(const QString& testo, const QVariantList& parametri, QSqlQuery& q);
    [[noreturn]] void Errore(const QSqlError& e, const QString& sql);
    bool m_transazionePersa = false;
    bool ConnectionLost(const QString& classe, const QString& causa);
    // Throws unless the session is connected; a connection found gone
    // outside a transaction is opened again first.
    void ControllaConnessione();
    // The socket of the connection goes to the watch over the windows' waits
    // on a server that stopped answering (LibDBLimiteRisposta.h).
    void SorvegliaAttesa();
    // Until the server that stopped answering answers again (true) or the
    // user gives up (false), telling the user.
    bool AttendiServer();
    bool Riconnetti();
    QString m_erroreRiconnessione;
    bool m_rinunciaUtente = false;
    // The user gave up on a server that stopped answering (AttendiServer).
    bool m_rinunciaSilenzio = false;
    TUniQuery* CreaQuery(const QString& sql, const QVariantList& parametri);
    // Drops what this session keeps of the schema when it may be stale.
    void ControllaSchema();
    void DimenticaSchema();
    // A message of definitions as EseguiDefinizioni sends it, without the
    // savepoint of a transaction, and what is to be followed once it is run.
    struct TDefinizioniInviate {
        QStringList Testi;
        // The statements that make or drop a temporary table, with its name.
        std::vector<std::pair<QString, QString>> Temporanee;
        // The others, which every session is told of.
        QStringList Altre;
    };
    TDefinizioniInviate PreparaDefinizioni(const QStringList& istruzioni);
    // The message's statements all ran outside a transaction.
    void DefinizioniInviateRiuscite(const TDefinizioniInviate& d);
    // Sends the message of istruzioni statements, the definitions d first,
    // in one exchange: leggi takes the result of each statement from
    // primaSelezione on, azzera clears what a try before or a failure left.
    // A failure forgets what the definitions would have changed and throws.
    void InviaMessaggioUnico(const QString& messaggio, qsizetype istruzioni, qsizetype primaSelezione,
                             const std::optional<TDefinizioniInviate>& d, bool* definite,
                             const std::function<void()>& azzera,
                             const std::function<void(QSqlQuery&)>& leggi);
    // The session's own definitions, run and succeeded: every session is
    // told the schema changed, and this one carries them into the names it
    // keeps instead of reading them again, when no other change came between.
    void DefinizioniRiuscite(const QStringList& testi);
    // Carries the definitions into the names kept; false when one is not
    // followed (nothing is then carried).
    bool SeguiDefinizioni(const QStringList& testi);
    void DimenticaCatalogo();
    // Forgets what the session knew of one temporary table: its columns,
    // the catalogue, the statements whose text names it.
    void DimenticaTemporanea(const QString& nome);
    void EseguiPreparataSenzaSavepoint(const QString& sql, const QVariantList& parametri,
                                       const std::function<void(QSqlQuery&)>& lettore);

    struct TPreparata {
        QString Testo;
        std::unique_ptr<QSqlQuery> Query;
        bool InUso = false;
    };
    // Most recently used first; bounded, since a statement kept prepared on a
    // wide table of a return holds hundreds of kilobytes of the server's
    // memory for as long as the session lasts. A long run of the same few
    // hundred statements widens the bound while it lasts (TPreparateLarghe).
    static constexpr int MASSIMO_PREPARATE = 64;
    static constexpr int MASSIMO_PREPARATE_LARGO = 512;
    int MassimoPreparate() const {
        return m_preparateLarghe > 0 ? MASSIMO_PREPARATE_LARGO : MASSIMO_PREPARATE;
    }
    // Back to the usual bound: what was kept beyond it is freed.
    void RestringiPreparate();
    int m_preparateLarghe = 0;
    friend class TPreparateLarghe;
    std::list<TPreparata> m_preparate;
    QHash<QString, std::list<TPreparata>::iterator> m_indicePreparate;
    // The statements prepared by name for SottoSavepointInUnMessaggio, by
    // text; bounded like the driver's own (a text beyond is prepared and
    // freed in its message).
    QHash<QString, QString> m_nomiInMessaggio;
    quint64 m_ultimoNomeInMessaggio = 0;
    QHash<QString, std::shared_ptr<const TInfoTabella>> m_infoTabelle;
    struct TLettore {
        // None: the text is read through the driver.
        std::unique_ptr<TLettoreRighe> Lettore;
        bool InUso = false;
    };
    QHash<QString, std::shared_ptr<TLettore>> m_lettori;
    QHash<QString, int> m_colonneLette;
    quint64 m_generazioneSchema = 0;
    bool m_ddlInTransazione = false;
    // The text to run at once with its values as literals, or empty when it
    // is to be prepared (the engine prefers that, or the text came back).
    QString TestoConValoriLetterali(const QString& testo, const QVariantList& parametri);
    static constexpr int ESECUZIONI_LETTERALI = 3;
    bool m_tieniCatalogo = false;
    quint64 m_turnoCatalogo = 0;
    // The start's turn: asked, and the modes held now on the connection.
    bool m_turnoDiAvvio = false;
    bool m_turnoCondiviso = false;
    bool m_turnoEsclusivo = false;
    bool m_turnoSospeso = false;
    QString m_databaseDelTurno;
    // True when it had to wait for another start.
    bool AttendiTurno(TDialettoDB::TTurno modo);
    void LasciaTurno();
    std::optional<QSet<QString>> m_catalogoTabelle;
    std::optional<QSet<QString>> m_catalogoDomini;
    // NotaTestiStruttura's texts, with the start and the count of changes
    // they were read under.
    struct TTestiStruttura {
        QString Database;
        quint64 Turno = 0;
        quint64 Generazione = 0;
        quint64 Schema = 0;
        QHash<QString, QString> Testi;
        QString Commento;
    };
    std::optional<TTestiStruttura> m_testiStruttura;
    int m_dominiCreduti = 0;
    // The schema generation the kept names stand for: past
    // m_generazioneSchema only by this session's own definitions.
    quint64 m_generazioneSeguita = 0;
    // Names carried from definitions of the open transaction: a rollback
    // takes them back.
    bool m_catalogoDaTransazione = false;
    quint64 m_passiCatalogo = 0;
    // The data databases found while the catalogue is kept (lower case).
    QSet<QString> m_databaseEsistenti;
    // The data database of the connection's parameters when the opening
    // found it (lower case): the start's question is answered from it while
    // the catalogue is kept, as from m_databaseEsistenti.
    QString m_databaseAllApertura;
    // How many times each text ran with its values written as literals
    // (ValoriLetteraliPerIstruzioniSingole): a text that comes back is prepared.
    QHash<QString, int> m_esecuzioniLetterali;

    TDBParams m_params;
    std::unique_ptr<TDialettoDB> m_dialetto;
    QSqlDatabase m_db;
    QString m_nomeConnessione;
    QString m_database;
    bool m_connesso = false;
    int m_spid = 0;
    std::vector<std::unique_ptr<TElemento>> m_elementi;
    bool m_inTransazione = false;
    std::vector<bool> m_livelli;
};

// For the life of the object the session keeps up to a few hundred
// statements prepared, so that a run that repeats them (the import of many
// taxpayers, two statements per table of a return each) does not prepare
// them anew for every taxpayer; at its end what was kept beyond the usual
// bound is freed on the server.
class TPreparateLarghe {
public:
    explicit TPreparateLarghe(TUniDB* sessione);
    ~TPreparateLarghe();
    TPreparateLarghe(const TPreparateLarghe&) = delete;
    TPreparateLarghe& operator=(const TPreparateLarghe&) = delete;

private:
    TUniDB* m_sessione;
};

// What a statement with a text value holding the character of code 0 throws
// (EErroreDB), before it reaches the database: text fields never hold it.
extern const QString MESSAGGIO_CARATTERE_NULLO;
// What every statement throws (EErroreDB) between the loss of the connection
// inside a transaction and the end of its outermost level.
extern const QString MESSAGGIO_TRANSAZIONE_PERSA;
// What a commit throws (EConfermaIncerta) when the connection ended after
// the commit was sent, before its answer.
extern const QString MESSAGGIO_CONFERMA_INCERTA;

// The session. Created by CreaConnessioneSQLServer, freed by ChiudiConnessioneSQLServer.
extern TUniDB* UniDB;

// ---------------------------------------------------------------------------
// Procedural interface (every routine works on UniDB; without a session the
// answer is the neutral value).

bool EsisteUniDB();

bool EsisteDatabase(const QString& nomeDatabase);
bool CreaDatabase(const QString& nomeDatabase);
bool EliminaDatabase(const QString& nomeDatabase);
bool ConnettiDatabase(const QString& nomeDatabase);
bool DisconnettiDatabase();
QString GetNomeDatabase();

bool EsisteTabella(const QString& nomeTabella, bool showError);
// A table read only when it is there, never made by the caller.
bool EsisteTabellaDaLeggere(const QString& nomeTabella);
bool EliminaTabella(const QString& nomeTabella);
QString GetNomeTabellaFromDataSet(TDataSet* dataSet);

// The usual call: ApriTabella(name, "", true, false, true, true).
TUniTable* ApriTabella(const QString& nomeTabella, const QString& infoLock, bool apri, bool abortLockOp,
                       bool abilitaLock, bool checkExists);
// Closes a table of ApriTabella; any other kind of dataset shows
// "Errore UnlockTabella: Oggetto sconosciuto (<class>)" and is left alone.
// Waits ms milliseconds, the windows kept alive when there are any.
void AttendiConFinestre(int ms);

void UnlockTabella(TUniTable*& dataSet);
void UnlockTabella(TDataSet*& dataSet);
// Converts the text (ConvertiApiciSQL) and opens it; the usual call is
// EseguiQuery(text, false, "", true).
TUniQuery* EseguiQuery(const QString& sql, bool abilitaLock, const QString& infoLock, bool viewError);
// The same with values bound to the "?" of the text: a value never goes
// through the quote conversion.
TUniQuery* EseguiQuery(const QString& sql, const QVariantList& parametri, bool abilitaLock,
                       const QString& infoLock, bool viewError);
void ChiudiQuery(TUniQuery*& q);

// A query of EseguiQuery given back to ChiudiQuery when the scope ends, also
// on an exception.
class TQueryGuardia {
public:
    explicit TQueryGuardia(TUniQuery* q) : m_q(q) {}
    ~TQueryGuardia() {
        if (m_q) ChiudiQuery(m_q);
    }
    TQueryGuardia(const TQueryGuardia&) = delete;
    TQueryGuardia& operator=(const TQueryGuardia&) = delete;
    TUniQuery* operator->() const { return m_q; }
    // Closes the query held and takes the other one.
    void Reset(TUniQuery* q) {
        if (m_q) ChiudiQuery(m_q);
        m_q = q;
    }
    TUniQuery* Get() const { return m_q; }
    explicit operator bool() const { return m_q != nullptr; }

private:
    TUniQuery* m_q;
};
// Converts the text and runs it; takes no table lock.
bool EseguiSQL(const QString& sql, const TArrayOfString& nomeTabelleLock, const QString& infoLock,
               bool viewError);

bool SvuotaTabella(const QString& nomeTabella, int maxRecords);
bool SvuotaTabella(TDataSet* dataSet, int maxRecords);
