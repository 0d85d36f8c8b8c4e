#pragma once
// The lock manager: logical locks that every program of the family on every
// workstation respects, on an identifier (as a rule a codice fiscale), shared
// among the programs of one workstation, on a table (or a named operation),
// and one exclusive lock on the whole data database. A refused lock waits in
// the lock wait window, which retries every second; a release that fails
// waits in the unlock wait window, which retries every 250 ms.
//
// The entries live in a store of their own outside every data transaction
// (LibLockArchivio.h): a rollback never frees or brings back a lock, and the
// locks of a workstation that dies are freed (swept by the next reader: at
// once on a file, within the lease's duration on a server).
//
// An entry belongs to this program when its user (PrgConf.AppInfo.UserName),
// computer (PrgConf.AppInfo.NomeComputer) and program code
// (PrgConf.AppInfo.Sigla) are this program's. The program account written
// beside them is what the others are shown; it decides nothing.

#include "database/LibLockArchivio.h"
#include "framework/LibGlobals.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Results of the start methods.
constexpr int LOCK_ERRORE = -1;    // semaphore not obtained, table not read or not written
constexpr int LOCK_PRESO = 0;      // the lock is taken
constexpr int LOCK_IN_USO = 1;     // the entry is held by someone else
constexpr int LOCK_FULL = 2;       // another holder has the exclusive lock
constexpr int LOCK_ALTRI_LOCK = 3; // (StartLockFull) other locks exist

// The fixed year written in every entry.
inline const QString ANNO_LOCK = QStringLiteral("2025");

class TLocks {
public:
    // Takes ownership of the store (not yet opened). Active from the start.
    TLocks(const QString& nomeTabellaSemaforo, const QString& nomeTabellaLocks,
           std::unique_ptr<TArchivioLocks> archivio);
    ~TLocks();
    TLocks(const TLocks&) = delete;
    TLocks& operator=(const TLocks&) = delete;

    bool Active() const { return m_active; }
    // The last start failed because the table refused its write (not a busy
    // semaphore, not a holder elsewhere): reported already, and waiting
    // for the lock would not change it.
    bool ScritturaFallita() const { return m_scritturaFallita; }
    void SetActive(bool value) { m_active = value; }
    const QString& NomeTabellaSemaforo() const { return m_nomeTabellaSemaforo; }
    const QString& NomeTabellaLocks() const { return m_nomeTabellaLocks; }
    TArchivioLocks& Archivio() { return *m_archivio; }

    // Start methods: LOCK_ERRORE, LOCK_PRESO, LOCK_IN_USO, LOCK_FULL (and
    // LOCK_ALTRI_LOCK for StartLockFull). timeOut (ms) bounds the wait for the
    // semaphore. Identifiers are used as given (StartLock upper-cases them).
    int StartLockKey(const QString& key, const QString& info, int timeOut);
    int StartLockShareKey(const QString& shareKey, const QString& info, int timeOut);
    int StartLockTabella(const QString& nomeTabella, const QString& info, int timeOut);
    int StartLockFull(const QString& info, int timeOut);
    // End methods: true when the entry is gone (or was never there).
    // EndLockKey removes a key whoever holds it; EndLockShareKey removes only
    // this program's share, so a shared key is free when its last sharer ends.
    bool EndLockKey(const QString& key, int timeOut);
    // Several keys at once, each as StartLockKey / EndLockKey would take or
    // release it alone, with one read and one write of the table: a batch
    // spends its exchanges with the store on its returns, not on their locks.
    // StartLockKeys answers each key's result in the order given (every one
    // LOCK_ERRORE when the table could not be read or written).
    std::vector<int> StartLockKeys(const QStringList& keys, const QString& info, int timeOut);
    // With senzaAttendere, a release of keys this manager holds goes to a
    // server without waiting for its answer (TArchivioLocks::
    // RilascioInSospeso): true at once; should the server not free them (its
    // semaphore busy at that moment), they are freed the ordinary way at the
    // next change or, the program idle, as soon as the semaphore allows.
    bool EndLockKeys(const QStringList& keys, int timeOut, bool senzaAttendere = false);
    // A batch passing from one block of keys to the next: the keys it gives
    // up released as EndLockKeys would and the keys it goes on to taken as
    // StartLockKeys would, with one read and one write of the table between
    // them. esiti gets each key taken's result in the order given. False
    // when the table could not be read or written: then nothing was
    // released and nothing taken.
    bool SwapLockKeys(const QStringList& rilasciare, const QStringList& prendere, const QString& info,
                      int timeOut, std::vector<int>& esiti);
    bool EndLockShareKey(const QString& shareKey, int timeOut);
    bool EndLockTabella(const QString& nomeTabella, int timeOut, bool senzaAttendere = false);
    bool EndLockFull(int timeOut);
    // A release the user would not wait for while the server is silent
    // (EndLock): the entry (item as the End methods take it) is no longer
    // this manager's to keep (never written again, never told lost) and goes
    // at the first change once the server answers again, or with its lease
    // when the program ends first.
    void RinviaRilascio(const QString& item, TLockType tipo);
    // Removes every entry of this program on this workstation.
    bool RimuoviUser(int timeOut);
    // RimuoviUser, waiting in the unlock window when it fails; false when
    // inactive or when the user gave up. At the close (presenza) the
    // workstation's presence among the notices goes with the same commit:
    // one exchange less with a server.
    bool RimuoviUserLocks(bool presenza = false);

    // The semaphore: timeOut div 50 attempts (at least one), 50 ms apart.
    bool AcquisisciSemaforoLocks(int timeOut);
    // Commits what the holder did and leaves the semaphore; always true.
    bool RilasciaSemaforoLocks(int timeOut);

    // The lock table exists (created or mended when needed). Opens the store.
    bool CreaTabellaLocks();
    // Drops the lock table when no entry and no other manager is left.
    void EliminaTabellaLocks();
    // Opens and closes the store (the own connection and the liveness token).
    bool ApriTabellaLocks();
    bool ChiudiTabellaLocks();
    // Reads every entry into Sezioni() (only those of the sections a key's or
    // a table's lock looks at, inside such a lock), sweeping dead holders'
    // entries.
    // Needs the semaphore. On failure: reported, the semaphore left, the
    // table mended (never emptied), false. A missing table is made again
    // and read at once (holding the semaphore again), without a report.
    bool LeggiTabellaLocks();
    // Writes the changes planned since the read and commits them. On failure:
    // reported, nothing written, the table mended (never emptied), false.
    bool ScriviTabellaLocks();

    // The entries as last read, in the order they were taken.
    const std::vector<TSezioneLock>& Sezioni() const { return m_sezioni; }
    // Entries of a section as last read.
    std::vector<TSezioneLock> Sezione(const QString& nome) const;

    // What this manager holds, as it took it. A restore that empties the
    // table, or a lease that ran out while this workstation could not reach
    // the server, takes the rows away: at the first read after that, every entry is written again before
    // anything else is done, unless another holder took it meanwhile. Those
    // are lost: told to the user once and kept in Persi() until taken again.
    const std::vector<TSezioneLock>& Tenute() const { return m_tenute; }
    const std::vector<TSezioneLock>& Persi() const { return m_persi; }
    // A key (as StartLock upper-cases it) this manager held and lost.
    bool KeyPersa(const QString& key) const;
    // Who took a key this manager lost ("utente X, postazione Y"); empty
    // when it was not lost.
    QString PresaDa(const QString& key) const;
    // Reads the table under the semaphore, so that what was lost is taken
    // again now (after the data session reconnected, or a lease that may
    // have lapsed), and renews the lease of what is still held; false when
    // the table could not be read.
    bool Verifica();
    // A workstation that stood still (or could not reach the server) for
    // most of its lease may have lost what it holds to another one without
    // knowing: then Verifica, before the step that called goes on. True when
    // nothing needed looking at or the look was made; false when it could
    // not be (what is held is then unknown).
    bool VerificaLease();

    // The notices table (LibLockArchivio.h). The workstation's presence is
    // written once the table exists; the notices before it are not this
    // workstation's news.
    void RegistraPostazione();
    // Writes the presence again when the program account changed since.
    void AggiornaPostazione();
    // Writes a notice under this workstation's name: its identity, or 0
    // when it could not be written (nothing is reported).
    qint64 Annuncia(const QString& tipo);
    void Ritira(qint64 id);
    // The other workstations' notices not yet taken (empty when the store
    // cannot be read, the next call tries again). dalServer: also those the
    // lock table's thread has not read yet.
    std::vector<TAvvisoLocks> NuoviAvvisi(bool dalServer = false);
    // Seconds the server has gone without answering the lock table's own
    // thread (0 while it answers).
    int SecondiSenzaRisposta() const { return m_archivio->SecondiSenzaRisposta(); }
    // The newest restore's notice (0: none since the table was made);
    // -1 when the store cannot be read.
    qint64 UltimoRipristino();
    // The live workstations' presences; false when the store cannot be read.
    bool Postazioni(std::vector<TAvvisoLocks>& postazioni);

private:
    // sezioni: the only sections the decision looks at (with the full
    // lock's); empty, every entry is read.
    // piano: the writes of the common case, when known before the read
    // (TPianoLocks); a change written so in the semaphore's own exchange
    // answers LOCK_PRESO (true) without deciding again.
    int Avvia(const QString& nomeFunzione, const QStringList& righe, int timeOut,
              const std::function<int()>& decidi, const QStringList& sezioni = QStringList(),
              const TPianoLocks* piano = nullptr);
    bool Termina(const QString& nomeFunzione, const QStringList& righe, int timeOut,
                 const std::function<void()>& modifica, const QStringList& sezioni = QStringList(),
                 const TPianoLocks* piano = nullptr);
    // Looks at the answer of a release the store sent without waiting; when
    // the server did not free those entries, frees them the ordinary way
    // (again at the next change, if that fails too). With attendi false and
    // the answer not yet come, looks again shortly instead.
    void RiprendiRilascio(bool attendi);
    // Looks at a pending release's answer once the program is idle.
    void ControllaRilascioInOzio();
    // Tells the store the writes of the common case, with who this manager is
    // and what it holds of the sections read.
    void PreannunciaPiano(const TPianoLocks& piano, const QStringList& sezioni);
    // After a change the store wrote in the semaphore's own exchange: the
    // bookkeeping ScriviTabellaLocks keeps of what it wrote.
    bool TieniPianoEseguito(const TPianoLocks& piano, const QStringList& sezioni);
    // What is held after a write of m_daEliminare and m_daInserire.
    void AggiornaTenute();
    // StartLockKeys, releasing first (in the same write) the keys given up.
    std::vector<int> PrendiChiavi(const QString& nomeFunzione, const QStringList& rilasciare,
                                  const QStringList& keys, const QString& info, int timeOut);
    // Whether the last read held the entries of that section.
    bool SezioneLetta(const QString& nome) const;
    // Entries of other holders that refuse a start: 2 for a foreign full lock.
    bool FullAltrui() const;
    TSezioneLock NuovaSezione(const QString& nome, const QString& info, bool shared) const;
    void Elimina(const std::function<bool(const TSezioneLock&)>& condizione);
    // Writes again the held entries the table lost; the others go to m_persi.
    void Riprendi();
    // Another holder's entry that refuses one of this manager's.
    bool InConflitto(const TSezioneLock& mia, const TSezioneLock& altra) const;
    // Tells the user once what was lost (outside the semaphore).
    void SegnalaPersi();

    QString m_nomeTabellaSemaforo;
    QString m_nomeTabellaLocks;
    std::unique_ptr<TArchivioLocks> m_archivio;
    bool m_active = true;
    bool m_rilettura = false;
    bool m_scritturaFallita = false;
    // Inside Avvia or Termina: a pending release is looked at before, never within.
    bool m_inCambio = false;
    // A release the server did not carry out, to be made the ordinary way.
    std::optional<TPianoLocks> m_rilascioMancato;
    std::unique_ptr<QTimer> m_controlloRilascio;
    // The sections the current read is limited to; empty, the whole table.
    QStringList m_soloSezioni;
    std::vector<TSezioneLock> m_sezioni;
    QList<qint64> m_daEliminare;
    std::vector<TSezioneLock> m_daInserire;
    std::vector<TSezioneLock> m_tenute;
    std::vector<TSezioneLock> m_persi;
    // For each of m_persi, the other holder's entry that took its section.
    std::vector<TSezioneLock> m_presiDa;
    // When the last change of m_tenute was committed.
    std::chrono::steady_clock::time_point m_tenuteDal = std::chrono::steady_clock::now();
    std::vector<TSezioneLock> m_daSegnalare;
    qint64 m_avvisoVisto = 0;
    qint64 m_postazione = 0;
    // The presence goes with the next commit of the lock table (the close's).
    bool m_ritiraPresenza = false;
    QString m_utentePostazione;
};

// The one lock manager; nullptr until InitLocks and after FreeLocks.
extern TLocks* Locks;

// Creates Locks for the data database (its store chosen by the session's
// engine), creates the lock table, opens it and removes this program's
// leftovers; registers the session's table-lock hook. False at once without
// a session, or when a step failed (reported).
bool InitLocks(const QString& nomeDatabase);
// Removes this program's entries, closes, drops the table when last, and
// frees Locks (the entries are kept when the application was terminated).
// Nothing without a session.
void FreeLocks();
// The start-up hooks (AgganciApplicazione.InitLocks / FreeLocks): InitLocks
// on the data database of PrgConf.DBParams.Database.
bool InitLocksApplicazione();
void FreeLocksApplicazione();

// Switches the manager on and off (nothing without one).
void AbilitaLocks(bool value);

// Takes a lock; a refused lock waits in the lock wait window (abortLockOp:
// with its abort button), except in an unattended run, where it is refused at
// once. False when the lock was refused, the user gave up, the identifier is
// empty (except for ltFull) or the manager is missing or switched off. For
// ltTabella only the file-name part of the identifier counts; identifiers
// are upper-cased.
bool StartLock(const QString& id, TLockType lockType, const QString& info, bool abortLockOp);
// Releases a lock; a failed release waits in the unlock wait window. On a
// server that stopped answering the user is asked instead, as by every
// operation on a silent server ("Riprova"/"Annulla"); "Annulla" leaves the
// entry to go by itself (TLocks::RinviaRilascio) and answers true, and so
// does a release that follows an operation the user gave up on that same
// silence. False when the manager is missing or switched off or the user
// gave up the wait window.
bool EndLock(const QString& id, TLockType lockType);

// Key locks of a batch, taken together with one exchange of the lock table
// and no wait: for each identifier (upper-cased), whether this program holds
// it now. A key refused (held elsewhere, the table not reached, the manager
// missing or switched off) is left to StartLock, with its wait window, when
// the batch comes to it.
std::vector<bool> StartLockChiavi(const QStringList& ids, const QString& info);
// Releases keys taken together; when the release fails, each key goes
// through EndLock (and its wait window). False as EndLock.
bool EndLockChiavi(const QStringList& ids);
// A batch's next block of keys: the keys of the block done are released and
// the next block's taken (as StartLockChiavi) with one exchange of the lock
// table; for each identifier to take, whether this program holds it now.
// When that exchange fails, the release goes the way of EndLockChiavi and
// the take the way of StartLockChiavi.
std::vector<bool> CambiaChiavi(const QStringList& rilasciare, const QStringList& prendere,
                               const QString& info);

// Named locks of operations ("Lock_Backup", ...): a table-kind lock on the name.
bool AcquisisciLock(const QString& nomeLock, const QString& info, bool abortAbilitato);
bool RilasciaLock(const QString& nomeLock);

// The program's account this user works under (the "AccountUsername"
// setting, the name the account login offers), written in every entry so
// that the others see who holds it; empty when none is set.
QString UtenteProgrammaLock();
// The user an entry shows to the others: its program account, or the system
// account for entries without one (none set, or written by an earlier version).
QString UtenteLock(const TSezioneLock& sezione);

// A restore tells the other workstations, through the notices table, that
// it waits for them (AnnunciaAttesaRipristino, withdrawn by
// RitiraAvvisoLocks once the wait is over) and that it is done
// (AnnunciaRipristinoEseguito, written while the exclusive lock still holds,
// so that nobody reads the restored data before it is there). 0 when there
// is no manager or the notice could not be written.
qint64 AnnunciaAttesaRipristino();
void RitiraAvvisoLocks(qint64 id);
// The restore's notice also marks the other workstations' earlier notices as
// told (LibLockRipristino.h); momento, when given, receives the server's time
// of it.
qint64 AnnunciaRipristinoEseguito(QDateTime* momento = nullptr);
// The newest restore as the notices table knows it: a quadro read before it
// must not be saved over the restored data. -1 when unknown (no manager, or
// the store cannot be read).
qint64 UltimoRipristinoLocks();
// Who wrote a notice, as the others read it: "workstation (user)".
QString DescriviAutoreAvviso(const TAvvisoLocks& avviso);
// Before a step that relies on what this workstation holds (a save, a
// lock), and while it waits for its user: after a possible lapse of its
// lease, what is still free is taken again and what another took is told
// (TLocks::VerificaLease). False when that look was due and could not be
// made; true otherwise (and without a manager).
bool VerificaLeaseLocks();
// Looks at the other workstations' notices and tells the user (a timer of
// the manager calls it every few seconds while the program waits for input).
void ControllaAvvisiLocks();
// A step of the user found that another workstation restored the database
// before this one was told: the notices are looked at now, read from the
// server, so that the user learns first that the database was restored, by
// whom and when. True when a restore was told and the quadri were closed
// without saving.
bool AvvisaRipristinoAltrui();
// What the windows do when another workstation restored the database: the
// quadri close without saving (set by the quadri's layer).
extern std::function<void()> ChiudiQuadriDopoRipristino;

// A lease's duration as the wait window says it ("2 minuti", "30 secondi").
QString DescriviDurataLock(int secondi);

// The file-name part of a table name (after the last backslash, slash or drive colon).
QString NomeFileTabellaLock(const QString& nomeTabella);
