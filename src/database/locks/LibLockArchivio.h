#pragma once
// Where the lock manager keeps its entries: a table of its own, reached
// through a connection of its own, so that no data transaction (and no
// rollback of one) ever touches a lock.
// - PostgreSQL: a table "locks_<database>" in the schema public of the
//   server database, on a second connection. An entry belongs to its holder
//   for as long as the holder's program runs, whatever happens to the
//   server's sessions: each manager renews a lease ("contatto", the server's
//   clock) on its own entries from a thread of its own, on a third
//   connection that it opens again whenever it breaks. An entry whose lease
//   was not renewed for the lease's duration (2 minutes, counted from the
//   server's start at the earliest, so that a restart leaves every holder the
//   time to come back) belongs to a dead workstation (crashed, killed,
//   switched off) and is swept. The table is an ordinary one: it survives a
//   server crash. The semaphore is a transaction advisory lock.
// - SQLite: the table "locks_<database>" in a small database file
//   "<database>.locks" beside the data file. Each process holds an exclusive
//   OS lock (flock) on a file of its own under "<database>.locks.d"; an entry
//   whose file can be locked by somebody else belongs to a dead process and is
//   swept. The semaphore is the write transaction ("begin immediate").
// One entry is one row; a shared key has one row per sharer.
// Beside the lock table, in the same store, a table of notices
// "avvisi_<database>": one row per workstation present (its name and user,
// for the list of those connected), and what one workstation tells the
// others (a restore that waits for them, a restore done). On SQLite it goes
// with the lock table when the last workstation leaves; on PostgreSQL both
// tables stay, emptied by each workstation of what it held, so that a start
// finds them in place and makes nothing (a table dropped by an earlier
// version's last workstation is made again by the next start).
//
// Every routine throws EErroreDB on failure; TLocks (LibLockUtils) reports.

#include "database/LibDBTipi.h"
#include "framework/LibGlobals.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One lock entry: a section of the lock text ("KEY_", "TBL_", "FULL_LOCK")
// with the holder's identity and what the holder is doing.
struct TSezioneLock {
    qint64 Id = 0; // order of taking
    QString Sezione;
    QString NomeUtente; // the system account: with Computer, who owns the entry
    QString Computer;   // the workstation's name
    QString Sigla;
    QString Applicazione;
    QString Anno;
    QString Info;
    bool Shared = false;
    QString Titolare; // token of the holding lock manager
    qint64 Pid = 0;   // holder's process (backend on PostgreSQL), for information
    QString Host;     // holder's host, for information
    // The program's own account the holder works under, as shown to the
    // others; empty in entries written before it was kept, and when none is set.
    QString Utente;
    // The holder's last renewal of its lease (PostgreSQL; on SQLite when the
    // entry was taken); invalid in entries that lack it.
    QDateTime Contatto;
};

// The writes of a change of the lock table known before its read: what they
// are when the read shows, in the sections read, only entries of this very
// manager under the workstation's own user, computer and program, and every
// entry it holds of those sections still in place. A store on a server
// sends them with the semaphore and the read, each made conditional on
// those facts on the server, with the commit, in one exchange; it tells
// afterwards whether they went through (PrendiPianoEseguito). Anywhere else
// the change takes the ordinary road: read, decide, write.
struct TPianoLocks {
    QStringList SoloNonCondivise; // sections whose non-shared entries go
    QStringList Intere;           // sections whose entries all go
    // Sections whose shares of this very program go: only in a release
    // left for later (TLocks::RinviaRilascio), which takes the ordinary road.
    QStringList CondiviseProprie;
    std::vector<TSezioneLock> Nuove; // written after, in this order
    // Held entries of the sections read (section, shared) that must be there.
    std::vector<std::pair<QString, bool>> Tenute;
    // Who every entry read must be.
    QString NomeUtente;
    QString Computer;
    QString Sigla;
    // A release that need not wait for the server's answer (only gives up
    // entries this manager holds).
    bool SenzaAttendere = false;
};

// What the writes told beforehand found and did, once they went through.
struct TPianoEseguito {
    std::vector<TSezioneLock> Lette; // the sections' entries as read before the writes
    QList<qint64> Eliminate;
};

// One row of the notices table.
struct TAvvisoLocks {
    qint64 Id = 0;
    QString Tipo;
    QString Titolare; // token of the manager that wrote it
    QString Computer;
    QString NomeUtente; // the system account
    QString Utente;     // the program's account; empty when none is set
    QString Applicazione;
    QDateTime Momento;
};

// The kinds of notice.
inline const QString AVVISO_POSTAZIONE = QStringLiteral("postazione");
inline const QString AVVISO_ATTESA_RIPRISTINO = QStringLiteral("attesa_ripristino");
inline const QString AVVISO_RIPRISTINO = QStringLiteral("ripristino");

class TArchivioLocks {
public:
    virtual ~TArchivioLocks();
    TArchivioLocks(const TArchivioLocks&) = delete;
    TArchivioLocks& operator=(const TArchivioLocks&) = delete;

    // Opens the own connection; the first time, it also chooses this
    // manager's token (and starts renewing its lease, on a store that has one).
    virtual void Apri() = 0;
    // Gives the token back, stops the renewals and closes; never throws.
    virtual void Chiudi() noexcept = 0;
    // Closes only the own connection, after it broke: the next Apri opens it
    // again under the same token, and the entries stay this manager's.
    virtual void Scollega() noexcept { Chiudi(); }
    // The lease's duration in seconds; 0 on a store whose entries need no
    // lease (their holder's death is seen at once).
    virtual int DurataLease() const { return 0; }
    bool Aperto() const { return m_db.isOpen(); }
    // The own connection still answers (outside a failed transaction).
    bool ConnessioneValida() noexcept;
    // The own connection (for maintenance and tests).
    QSqlDatabase Connessione() const { return m_db; }
    const QString& NomeTabella() const { return m_tabella; }
    const QString& Titolare() const { return m_titolare; }
    // The server's words when the last open failed because the server
    // refused the login (a password changed on the server); empty otherwise.
    const QString& AccessoRifiutato() const { return m_accessoRifiutato; }

    // Creates the table when missing and adds any missing column (a table
    // of an earlier version is widened so when the program opens it):
    // existing rows are always kept.
    void CreaTabella();
    bool EsisteTabella();

    // One attempt at the semaphore. True: a transaction is open on the own
    // connection and no other manager can change the table until Conferma
    // or Annulla. False: another manager holds it.
    virtual bool TentaSemaforo() = 0;
    bool InSemaforo() const { return m_inSemaforo; }
    void Conferma();         // commits and leaves the semaphore
    void Annulla() noexcept; // rolls back and leaves the semaphore

    // Every entry, in the order taken; with sezioni, only the entries of
    // those sections (a key's lock looks at no other row).
    std::vector<TSezioneLock> Leggi(const QStringList& sezioni = QStringList());
    // The read that will follow the next semaphore, told beforehand: a store
    // on a server takes the semaphore and reads in one exchange, and Leggi of
    // those very sections then answers what was read with it (once).
    void PreannunciaLettura(const QStringList& sezioni) { m_preannuncio = sezioni; }
    void FinePreannuncio() {
        m_preannuncio.reset();
        m_prelette.reset();
        m_piano.reset();
        m_eseguito.reset();
    }
    // The writes that will follow that read in the common case (TPianoLocks),
    // told with it; ignored by a store that writes in the ordinary way.
    void PreannunciaScritture(TPianoLocks piano) { m_piano = std::move(piano); }
    // Set once, when the semaphore's exchange itself wrote and committed the
    // writes told beforehand: the semaphore is then already left.
    std::optional<TPianoEseguito> PrendiPianoEseguito() { return std::exchange(m_eseguito, std::nullopt); }
    // A change that only gives entries up goes to a server without waiting
    // for its answer (ScriviInUnInvio): the server frees them as soon as it
    // reads the message, and the program goes on meanwhile. Until its answer
    // is looked at, the release is pending.
    bool RilascioInSospeso() const { return m_rilascioInviato.has_value(); }
    // Whether its answer has come (looking sends nothing); true when none is pending.
    bool RilascioRisposto();
    // Takes the pending release's answer, waiting for it when needed. The
    // sections it gave up, when the server did not free them (the semaphore
    // was another's, the entries were not as told, the connection failed):
    // the caller frees them the ordinary way. Nothing when it went through
    // or none was pending.
    std::optional<TPianoLocks> RilascioNonRiuscito() noexcept;
    // Removes the entries of the given tokens whose managers are no longer
    // alive (never this manager's own); true when any went.
    virtual bool SpazzaMorti(const QStringList& titolari) = 0;
    // Writes an entry held by this manager (token, process and host are filled in).
    void Inserisci(const TSezioneLock& sezione);
    void EliminaRighe(const QList<qint64>& ids);
    // Drops the table when it is empty and no other manager is alive; true when dropped.
    virtual bool EliminaTabellaSeUltimo() = 0;
    // Whether the table stays when the last manager leaves (emptied of what
    // it held): a store whose table every start would otherwise make again.
    virtual bool TabellaTenuta() const { return false; }
    // Whether the open found both tables complete as this version makes them,
    // so that there is nothing to create or widen; told once, by the open
    // that found it.
    bool TabellaPronta() { return std::exchange(m_tabellaPronta, false); }

    // Notices: they need no semaphore (one statement each). ScriviAvviso
    // stamps the token and the time and answers the row's identity.
    qint64 ScriviAvviso(const TAvvisoLocks& avviso);
    void TogliAvviso(qint64 id);
    // TogliAvviso inside the semaphore, sent with the writes and the commit.
    void TogliAvvisoConLeScritture(qint64 id);
    // The notices after the one given, in the order written.
    std::vector<TAvvisoLocks> LeggiAvvisi(qint64 dopo);
    // The newest notice of a kind (0: none; with tipo empty, of any kind).
    qint64 UltimoAvviso(const QString& tipo);
    // Those of the tokens whose managers are alive (this one's included).
    virtual QStringList TitolariVivi(const QStringList& titolari) = 0;
    // Every notice, with the tokens of the workstations' presences among
    // them whose managers are alive (TitolariVivi): one read on a server.
    virtual std::vector<TAvvisoLocks> AvvisiEPresenzeVive(QStringList& vivi);
    // That read, told beforehand: a store on a server sends it after the
    // next commit of the semaphore, in the same message, and the next
    // AvvisiEPresenzeVive answers what was read (once, unless another
    // statement ran in between).
    void PreannunciaAvvisi() { m_avvisiConConferma = true; }

    // A store on a server reads the notices on a thread of its own, so that
    // a server that does not answer never holds the program's window: true
    // with those read meanwhile after the one given; false on a store whose
    // notices are read here with LeggiAvvisi.
    virtual bool AvvisiLettiAParte(qint64 dopo, std::vector<TAvvisoLocks>& avvisi) {
        Q_UNUSED(dopo);
        avvisi.clear();
        return false;
    }
    // Seconds the server has left that thread without an answer (0 while
    // it answers).
    virtual int SecondiSenzaRisposta() const { return 0; }

    // On a store with a lease: whether this manager's entries may have
    // lapsed since their last renewal, so that another manager could have
    // swept and taken them (TRinnovoLease::ForseScaduto). tenute: the
    // sections held; scritteDal: when the holder last committed a change of
    // them. Always false on a store without a lease.
    virtual bool LeaseForseScaduto(const QStringList& tenute,
                                   std::chrono::steady_clock::time_point scritteDal) const {
        Q_UNUSED(tenute);
        Q_UNUSED(scritteDal);
        return false;
    }
    // Inside the semaphore: renews the lease of every entry of this manager
    // now, with the commit (nothing on a store without a lease).
    virtual void RinnovaContatto() {}

protected:
    // tabella: the name in SQL text; nomeSemplice: the name the catalogue knows.
    TArchivioLocks(QString tabella, QString nomeSemplice)
        : m_tabella(std::move(tabella)), m_nomeSemplice(std::move(nomeSemplice)),
          m_avvisi(NomeAvvisi(m_tabella)) {}
    // The notices table named after the lock table ("locks_x" -> "avvisi_x").
    static QString NomeAvvisi(const QString& tabella);
    // The text with "$T" replaced by the table.
    static QString Sql(const QString& testo, const QString& tabella) {
        return QString(testo).replace(QStringLiteral("$T"), tabella);
    }
    // "$T" in these texts stands for the table.
    virtual QString SqlCreaTabella() const = 0;
    // Type of a column added to a damaged table; empty: the column is not added.
    virtual QString TipoColonna(const QString& colonna) const = 0;
    // The notices table, "$A" standing for it.
    virtual QString SqlCreaAvvisi() const = 0;
    // The identity of the row the connection inserted last.
    virtual QString SqlUltimoId() const = 0;
    // A select of the column names of the table named by its one "?".
    virtual QString SqlColonne() const = 0;
    // The row identity in SQL text.
    virtual QString IdRiga() const = 0;
    // The current time as the store keeps it, in SQL text.
    virtual QString SqlAdesso() const = 0;
    // The text of AvvisiEPresenzeVive's read with its values written in, on
    // a store that sends it with a commit; empty elsewhere.
    virtual QString SqlAvvisiConConferma() const { return QString(); }
    // What PreannunciaAvvisi read with the commit, taken once.
    std::optional<QList<QVariantList>> PrendiAvvisiLetti() {
        m_avvisiConConferma = false;
        return std::exchange(m_avvisiLetti, std::nullopt);
    }
    // Brings a table of an earlier version up to date beyond its columns.
    virtual void AggiornaTabella() {}
    // The semaphore of a server store: the transaction advisory lock on the
    // key, taken with the read told beforehand in one message.
    bool TentaSemaforoServer(qint64 chiave);
    enum class TEsitoInvio { Scritto, Occupato, NonScritto };
    // The semaphore, the read and the writes told beforehand, with the
    // commit, in one message. NonScritto: the semaphore is left and nothing
    // was written; the change goes the ordinary way.
    TEsitoInvio ScriviInUnInvio(qint64 chiave);

    // Run a statement on the own connection; throw EErroreDB.
    void Esegui(const QString& sql, const QVariantList& valori = QVariantList());
    // A write inside the semaphore. On a store that sends its writes with the
    // commit (RinviaScritture), it is kept and goes to the server in one
    // exchange with the next statement or with Conferma; its failure is then
    // thrown there, and Annulla drops what was kept.
    void Scrivi(const QString& sql, const QVariantList& valori);
    virtual bool RinviaScritture() const { return false; }
    // Several statements sent as one message, their values written into the
    // text the driver's way; the result of the last one is left in q.
    // Throws EErroreDB naming the texts (never the values) when any fails.
    void EseguiMessaggio(const QStringList& istruzioni, QSqlQuery& q);
    // The statement text of a read of the entries (all, or of those sections
    // written as literals).
    QString SqlLeggi(const QStringList& sezioni, bool letterali) const;
    static TSezioneLock SezioneDaRiga(const QSqlQuery& q);
    QList<QVariantList> Seleziona(const QString& sql, const QVariantList& valori = QVariantList());
    QStringList ColonneEsistenti();
    int ContaRighe();
    // Closes and removes the own connection; never throws.
    void ChiudiConnessione() noexcept;
    static QString NuovoNomeConnessione();

    QSqlDatabase m_db;
    QString m_nomeConnessione;
    QString m_tabella;
    QString m_nomeSemplice;
    QString m_avvisi;
    QString m_titolare;
    QString m_accessoRifiutato;
    qint64 m_pid = 0;
    QString m_hostProcesso;
    bool m_inSemaforo = false;
    bool m_tabellaPronta = false;
    // The sections of the read told beforehand, and what was read of them
    // with the semaphore.
    std::optional<QStringList> m_preannuncio;
    std::optional<std::vector<TSezioneLock>> m_prelette;
    QStringList m_sezioniPrelette;
    std::optional<TPianoLocks> m_piano;
    std::optional<TPianoEseguito> m_eseguito;
    // The release sent without waiting, and how many statements its text holds.
    struct TRilascioInviato {
        TPianoLocks Piano;
        size_t Istruzioni = 0;
    };
    std::optional<TRilascioInviato> m_rilascioInviato;

private:
    // righe, when given, gets the rows of the message's last statement.
    void InviaSospese(const QStringList& coda, QList<QVariantList>* righe = nullptr);
    bool m_avvisiConConferma = false;
    std::optional<QList<QVariantList>> m_avvisiLetti;
    // Writes kept for the next exchange: their text with the values, and
    // without them for an error's report.
    QStringList m_sospese;
    QStringList m_sospeseTesti;

    QSqlQuery& Lancia(const QString& sql, const QVariantList& valori, QSqlQuery& temporanea);
    std::map<QString, std::unique_ptr<QSqlQuery>> m_preparate;
    // Runs of each text with its values as literals, before it is prepared.
    static constexpr int ESECUZIONI_LETTERALI = 3;
    QHash<QString, int> m_esecuzioniLetterali;
};

// The lease's duration on a server, in seconds: 120, or what the environment
// variable IVA_DURATA_LOCK says (for tests, within 2..86400).
int DurataLeaseLocks();

// The columns of the lock table, in order.
const QStringList& ColonneTabellaLocks();

// The lock store's connection to a PostgreSQL server opened on a thread of
// its own while the caller opens the data's, so that a start waits for one
// open rather than two. The next store on a server with the same login
// takes it; a failed open leaves nothing, and the store then opens its
// connection itself and reports as it always did. Nothing on SQLite.
void PreapriConnessioneLocks(const TDBParams& params);
// Waits for an open under way and closes what it opened (a start that went
// no further).
void ScartaConnessioneLocksPreaperta();

// The store of an engine; used by the dialects' CreaArchivioLocks.
std::unique_ptr<TArchivioLocks> CreaArchivioLocksSQLite(const QString& fileLocks, const QString& tabella);
std::unique_ptr<TArchivioLocks> CreaArchivioLocksPostgreSQL(const QSqlDatabase& sessione,
                                                            const QString& tabella);
