/*
 * Grants and frees named locks (keys, shared keys, tables, the exclusive one) kept as rows of a
 * table the workstations share. A change runs inside Avvia or Termina: take the semaphore, read
 * the rows, let a callback fill the delete and insert queues, write, commit. What the commit left
 * held is remembered in m_tenute, and the next read puts back whatever has vanished from the
 * table, or records it as lost if another holder is in the way. A release that did not go through
 * is kept and retried before the next change or from a timer. The last part handles notices and
 * workstation presences.
 */
#include "database/LibLockUtils.h"

#include "database/LibLockComune.h"

#include "database/LibDB.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibLockForm.h"
#include "database/LibUnlockForm.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

// Null until a manager is set here, so code that may run earlier has to test it, as
// RipristiniAvantiLocks does.
TLocks* Locks = nullptr;
std::function<void()> ChiudiQuadriDopoRipristino;

using namespace LocksComune;

// ---------------------------------------------------------------------------
// TLocks

TLocks::TLocks(const QString& nomeTabellaSemaforo, const QString& nomeTabellaLocks,
               std::unique_ptr<TArchivioLocks> archivio)
    : m_nomeTabellaSemaforo(nomeTabellaSemaforo), m_nomeTabellaLocks(nomeTabellaLocks),
      m_archivio(std::move(archivio)) {
}

// The timer goes first because its callback runs RiprendiRilascio on this object and its archive.
// This body withdraws neither entries nor the presence: RimuoviUserLocks and ChiudiTabellaLocks do
// that and have to be called before.
TLocks::~TLocks() {
    m_controlloRilascio.reset();
    m_active = false;
    if (m_archivio) m_archivio->Chiudi();
}

// Searches the rows of the last read, without asking the store. The result holds copies, so it
// stays usable when m_sezioni is replaced; a section outside the last read's filter comes back
// empty even if someone holds it.
std::vector<TSezioneLock> TLocks::Sezione(const QString& nome) const {
    std::vector<TSezioneLock> righe;
    for (const TSezioneLock& s : m_sezioni)
        if (s.Sezione == nome) righe.push_back(s);
    return righe;
}

namespace {

// Marks the span of a change (Avvia, Termina).
class TInCambio {
public:
    // The flag is cleared at the end, not restored to its former value, so two of these must not
    // be nested on the same flag: the inner one would end the span early.
    explicit TInCambio(bool& flag) : m_flag(flag) { m_flag = true; }
    ~TInCambio() { m_flag = false; }
    TInCambio(const TInCambio&) = delete;
    TInCambio& operator=(const TInCambio&) = delete;

private:
    bool& m_flag;
};

} // namespace

// Settles releases still open, in two steps: collect the answer of one sent without waiting, then
// redo whatever failed as an ordinary change. With attendi true (before a change) it blocks for
// the answer; with false (from the timer) it only looks, and arms the timer again if the answer
// has not come. Avvia and Termina call it before raising m_inCambio, since inside a change it
// returns without settling anything.
void TLocks::RiprendiRilascio(bool attendi) {
    if (m_inCambio) {
        // Never within a change (a window of it may run the idle look).
        if (!attendi) ControllaRilascioInOzio();
        return;
    }
    if (m_archivio->RilascioInSospeso()) {
        if (!attendi && !m_archivio->RilascioRisposto()) {
            ControllaRilascioInOzio();
            return;
        }
        // A failed release is added to those already waiting. Only these two lists are copied
        // because a plan is sent without waiting only when it takes nothing new, and
        // CondiviseProprie is filled by RinviaRilascio alone.
        if (std::optional<TPianoLocks> mancato = m_archivio->RilascioNonRiuscito()) {
            if (!m_rilascioMancato) m_rilascioMancato = TPianoLocks{};
            m_rilascioMancato->SoloNonCondivise << mancato->SoloNonCondivise;
            m_rilascioMancato->Intere << mancato->Intere;
        }
    }
    if (!m_rilascioMancato) return;
    // While idle a connection that broke is not opened again: the next
    // change opens it and frees them first. A server out of reach would
    // otherwise hold the window at every look.
    if (!attendi && !m_archivio->Aperto()) return;
    // Emptied before the call below: Termina starts by calling this method again, which then finds
    // nothing left to do. If the list stayed in place the two would call each other without end.
    const TPianoLocks mancato = *std::exchange(m_rilascioMancato, std::nullopt);
    const QStringList sezioni = mancato.SoloNonCondivise + mancato.Intere + mancato.CondiviseProprie;
    // As EndLockKeys and EndLockTabella: non-shared entries whoever holds
    // them, or all of a table's.
    // One attempt: a semaphore another holds long is waited for by the
    // change that needs it, or looked at again while the program is idle.
    const bool fatto = Termina(
        QStringLiteral("Rilascio"), {QStringLiteral("Sezioni: ") + sezioni.join(QStringLiteral(", "))}, 0,
        [&] {
            // Three rules, one for each list: a table's or the exclusive section loses every row,
            // a key its non-shared rows, a shared key only the share of this same program.
            Elimina([&](const TSezioneLock& s) {
                return mancato.Intere.contains(s.Sezione) ||
                       (!s.Shared && mancato.SoloNonCondivise.contains(s.Sezione)) ||
                       (s.Shared && StessoProgramma(s) && mancato.CondiviseProprie.contains(s.Sezione));
            });
        },
        sezioni);
    if (fatto) return;
    // Put back whole, so that the next change or the next tick of the timer tries all the sections
    // again.
    m_rilascioMancato = mancato;
    ControllaRilascioInOzio();
}

// A QTimer needs the event loop of its thread, so it is armed only on the application's thread;
// called from another one this does nothing, and the release waits for the next change.
void TLocks::ControllaRilascioInOzio() {
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return;
    if (!m_controlloRilascio) {
        // Single shot: each look arms the next one only if something is still open, so no timer
        // runs when there is nothing to release.
        m_controlloRilascio = std::make_unique<QTimer>();
        m_controlloRilascio->setSingleShot(true);
        QObject::connect(m_controlloRilascio.get(), &QTimer::timeout, [this] { RiprendiRilascio(false); });
    }
    // The answer of a server a network away comes in a few milliseconds; a
    // busy semaphore is tried again four times a second.
    if (!m_controlloRilascio->isActive())
        m_controlloRilascio->start(m_archivio->RilascioInSospeso() ? 5 : 250);
}

// On true the semaphore is held and the caller must end with Conferma or Annulla, or the other
// workstations stay locked out. The waiting is done by sleeping on the calling thread.
bool TLocks::AcquisisciSemaforoLocks(int timeOut) {
    RiprendiRilascio(true);
    // The time-out is turned into a number of attempts, at least one. 0 is raised to 50 and gives
    // 1 attempt with no sleep; 120 gives 2; 3000 gives 60 with 59 sleeps between them, 2950 ms.
    // The time the attempts themselves take comes on top.
    const int tentativi = (timeOut < 50 ? 50 : timeOut) / 50;
    for (int i = 0; i < tentativi; ++i) {
        // A server that stopped answering would hold each open for its whole
        // time-out: it is not asked until it answers again.
        if (AttesaServer::ServerMuto()) return false;
        try {
            if (!m_archivio->Aperto()) m_archivio->Apri();
            if (m_archivio->TentaSemaforo()) return true;
        } catch (...) {
            // A lost connection is opened again at the next attempt, under the
            // same token: the entries stay this manager's. The wait window
            // keeps retrying meanwhile.
            if (!m_archivio->ConnessioneValida()) m_archivio->Scollega();
        }
        if (i < tentativi - 1) QThread::msleep(50);
    }
    return false;
}

// Ends the semaphore with a commit. Conferma returns at once when the semaphore is no longer held,
// so calling this after ScriviTabellaLocks or after Annulla is harmless. When a decision wrote
// nothing, this is the commit that carries the rows Riprendi put back. The argument is not used
// and the result is always true.
bool TLocks::RilasciaSemaforoLocks(int) {
    try {
        m_archivio->Conferma();
    } catch (...) {
        m_archivio->Annulla();
    }
    return true;
}

bool TLocks::ApriTabellaLocks() {
    try {
        if (!m_archivio->Aperto()) m_archivio->Apri();
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ApriTabellaLocks"));
        return false;
    }
}

bool TLocks::ChiudiTabellaLocks() {
    // A silent server would hold the close: the presence is left behind and
    // read once by the others, as a workstation's that stopped.
    if (m_archivio->Aperto() && SecondiSenzaRisposta() < SOGLIA_SILENZIO_S && !AttesaServer::ServerMuto())
        Ritira(m_postazione);
    // Cleared even when the row was left behind, so that a later RegistraPostazione does not try
    // to withdraw an old number.
    m_postazione = 0;
    m_archivio->Chiudi();
    return true;
}

// Takes and ends a semaphore of its own, so when it returns the caller holds none.
// LeggiTabellaLocks therefore has to acquire it again before rereading, and ScriviTabellaLocks
// does not repeat its write after it.
bool TLocks::CreaTabellaLocks() {
    if (!ApriTabellaLocks()) return false;
    // Found complete by the open just made: nothing to make, no semaphore.
    if (m_archivio->TabellaPronta()) return true;
    if (!AcquisisciSemaforoLocks(3000)) return false;
    try {
        m_archivio->CreaTabella();
        m_archivio->Conferma();
        return true;
    } catch (...) {
        m_archivio->Annulla();
        SegnalaEccezione(QStringLiteral("CreaTabellaLocks"));
        return false;
    }
}

// Works only on a store already open: a connection is not opened just to drop the table. The
// archive makes its choice under the semaphore, where no other workstation can be changing the
// entries.
void TLocks::EliminaTabellaLocks() {
    if (!m_archivio->Aperto() || !AcquisisciSemaforoLocks(3000)) return;
    try {
        m_archivio->EliminaTabellaSeUltimo();
        m_archivio->Conferma();
    } catch (...) {
        m_archivio->Annulla();
        SegnalaEccezione(QStringLiteral("EliminaTabellaLocks"));
    }
}

// Fills m_sezioni with the rows of m_soloSezioni, or of the whole table when that list is empty,
// and empties both write queues. It needs the store open and the semaphore held. On true the
// semaphore is still held, so the caller can decide and write on exactly these rows; on false
// nothing may be decided from m_sezioni.
bool TLocks::LeggiTabellaLocks() {
    m_daEliminare.clear();
    m_daInserire.clear();
    if (!m_archivio->Aperto() || !m_archivio->InSemaforo()) return false;
    bool letto = false;
    bool mancante = false;
    try {
        m_sezioni = m_archivio->Leggi(m_soloSezioni);
        // Entries of managers that are gone (crashed, killed, switched off) are freed.
        QStringList altri;
        for (const TSezioneLock& s : m_sezioni)
            if (s.Titolare != m_archivio->Titolare() && !altri.contains(s.Titolare)) altri << s.Titolare;
        // Read again only if something was swept, so that a dead manager's entry does not make a
        // free key look taken. This manager's own token is left out of the list, so it never
        // sweeps itself.
        if (!altri.isEmpty() && m_archivio->SpazzaMorti(altri)) m_sezioni = m_archivio->Leggi(m_soloSezioni);
        Riprendi();
        letto = true;
    } catch (...) {
        // Comes before the check on the table: after a failed statement a server transaction
        // refuses any other until it is rolled back.
        m_archivio->Annulla();
        m_sezioni.clear();
        // A table dropped by the last workstation that left is simply made again.
        bool esiste = true;
        // If the check itself fails, esiste stays true: the first error is reported and the table
        // is not taken for a missing one.
        try {
            esiste = m_archivio->EsisteTabella();
        } catch (...) {
        }
        if (esiste)
            SegnalaEccezione(QStringLiteral("LeggiTabellaLocks"));
        else
            mancante = true;
    }
    if (letto) return true;
    // A damaged table is mended in place; its rows are never thrown away.
    // A table that was missing is made again and read at once.
    if (CreaTabellaLocks() && mancante && !m_rilettura && AcquisisciSemaforoLocks(1000)) {
        // Allows one reread only. Without the flag, a table that went missing again each time
        // would make this method call itself without end.
        m_rilettura = true;
        letto = LeggiTabellaLocks();
        m_rilettura = false;
    }
    return letto;
}

// Writes both queues and commits them together, so a key replaced or swapped is never seen half
// done. The commit also ends the semaphore. On failure everything is rolled back, m_tenute stays
// as it was, and the table is mended for the next change; this one is not repeated and the caller
// gets false.
bool TLocks::ScriviTabellaLocks() {
    if (!m_archivio->Aperto() || !m_archivio->InSemaforo()) return false;
    bool scritto = false;
    try {
        m_archivio->EliminaRighe(m_daEliminare);
        for (const TSezioneLock& s : m_daInserire)
            m_archivio->Inserisci(s);
        const bool ritirata = m_ritiraPresenza && m_postazione > 0;
        // Set only while RimuoviUserLocks runs: the presence leaves in the same commit as the last
        // entries. Its number is forgotten after the commit, so a failed write can withdraw it at
        // the next attempt.
        if (ritirata) m_archivio->TogliAvvisoConLeScritture(m_postazione);
        m_archivio->Conferma();
        if (ritirata) m_postazione = 0;
        scritto = true;
        AggiornaTenute();
    } catch (...) {
        m_archivio->Annulla();
        // A connection that still answers refused the write itself.
        m_scritturaFallita = m_archivio->ConnessioneValida();
        SegnalaEccezione(QStringLiteral("ScriviTabellaLocks"));
    }
    m_daEliminare.clear();
    m_daInserire.clear();
    if (!scritto) CreaTabellaLocks();
    return scritto;
}

// Must run after the commit, while the queues and m_soloSezioni are still those of this change.
// Say A and B are held and a change that read only A takes it again: B is copied from m_tenute
// because it was not read, A's old row is skipped because its id is in m_daEliminare, and the new
// A comes from m_daInserire.
void TLocks::AggiornaTenute() {
    // What is held now: the own rows left, and the new ones. An entry
    // taken again is no longer lost. Held entries of sections this read
    // did not look at stay as they were.
    std::vector<TSezioneLock> tenute;
    for (const TSezioneLock& s : m_tenute)
        if (!SezioneLetta(s.Sezione)) tenute.push_back(s);
    for (const TSezioneLock& s : m_sezioni)
        if (s.Titolare == m_archivio->Titolare() && !m_daEliminare.contains(s.Id)) tenute.push_back(s);
    for (const TSezioneLock& s : m_daInserire) {
        // These entries have no row id and no holder token yet, as NuovaSezione sets neither.
        // Riprendi therefore matches held entries by section and Shared, using the archive's
        // token.
        tenute.push_back(s);
        std::erase_if(m_persi, [&](const TSezioneLock& p) { return p.Sezione == s.Sezione; });
        std::erase_if(m_presiDa, [&](const TSezioneLock& p) { return p.Sezione == s.Sezione; });
    }
    m_tenute = std::move(tenute);
    // The moment from which VerificaLease counts the age of the entries.
    m_tenuteDal = std::chrono::steady_clock::now();
}

// Offers the archive the writes of the common case, to be made together with the semaphore if the
// sections turn out to hold only this program's expected entries. It is an offer only:
// TieniPianoEseguito tells whether it was carried out. An empty list of sections means the whole
// table, for which no plan is made.
void TLocks::PreannunciaPiano(const TPianoLocks& piano, const QStringList& sezioni) {
    // The close's write carries the presence too: it goes the ordinary way.
    if (m_ritiraPresenza || sezioni.isEmpty()) return;
    TPianoLocks completo = piano;
    // Riprendi looks for these very entries.
    for (const TSezioneLock& t : m_tenute)
        if (sezioni.contains(t.Sezione)) completo.Tenute.emplace_back(t.Sezione, t.Shared);
    // StessoUtente and StessoProgramma compare with these.
    completo.NomeUtente = NomeMostrabile(PrgConf.AppInfo.UserName);
    completo.Computer = NomeMostrabile(PrgConf.AppInfo.NomeComputer);
    completo.Sigla = PrgConf.AppInfo.Sigla;
    m_archivio->PreannunciaScritture(std::move(completo));
}

// On true the change is already committed and the semaphore gone, so the caller must neither
// decide nor write. On false nothing of the plan was written, and the caller goes on with the
// ordinary read and decision.
bool TLocks::TieniPianoEseguito(const TPianoLocks& piano, const QStringList& sezioni) {
    std::optional<TPianoEseguito> eseguito = m_archivio->PrendiPianoEseguito();
    if (!eseguito) return false;
    // As LeggiTabellaLocks, the decision and ScriviTabellaLocks leave it:
    // the entries read, and what is held after the writes.
    m_soloSezioni = sezioni;
    // After a release sent without waiting both lists are empty. AggiornaTenute then finds no row
    // for those sections and drops them from m_tenute, which is the wanted result.
    m_sezioni = std::move(eseguito->Lette);
    m_daEliminare = eseguito->Eliminate;
    m_daInserire = piano.Nuove;
    AggiornaTenute();
    m_daEliminare.clear();
    m_daInserire.clear();
    m_soloSezioni.clear();
    return true;
}

// Builds an entry in this workstation's name without writing it. Two calls with the same arguments
// describe the same lock, which lets the plans and the callbacks each make their own.
TSezioneLock TLocks::NuovaSezione(const QString& nome, const QString& info, bool shared) const {
    TSezioneLock s;
    s.Sezione = nome;
    s.NomeUtente = PrgConf.AppInfo.UserName;
    s.Computer = PrgConf.AppInfo.NomeComputer;
    s.Utente = UtenteProgrammaLock();
    s.Sigla = PrgConf.AppInfo.Sigla;
    s.Applicazione = PrgConf.AppInfo.Titolo;
    s.Anno = ANNO_LOCK;
    s.Info = info;
    s.Shared = shared;
    // As the table will hold it and the next read give it back.
    return SezioneMostrabile(s);
}

// Only queues ids: nothing is deleted until ScriviTabellaLocks. An id is queued once, so
// conditions may overlap, as when PrendiChiavi gives up and takes the same key. Rows outside the
// last read cannot be matched.
void TLocks::Elimina(const std::function<bool(const TSezioneLock&)>& condizione) {
    for (const TSezioneLock& s : m_sezioni)
        if (condizione(s) && !m_daEliminare.contains(s.Id)) m_daEliminare << s.Id;
}

// The same rules as the StartLock methods, applied to an entry already held. Another program's
// exclusive lock conflicts with everything, and an exclusive lock with every entry of another
// program. Otherwise only the same section counts: a table is refused to any other program, a key
// to any other user, and a shared key also to a second copy of the same program. Two different
// programs of one user can therefore share a key.
bool TLocks::InConflitto(const TSezioneLock& mia, const TSezioneLock& altra) const {
    if (altra.Sezione == SEZIONE_FULL && !StessoProgramma(altra)) return true;
    if (mia.Sezione == SEZIONE_FULL) return !StessoProgramma(altra);
    if (altra.Sezione != mia.Sezione) return false;
    if (mia.Sezione.startsWith(PREFISSO_TABELLA)) return !StessoProgramma(altra);
    if (mia.Shared) return !StessoUtente(altra) || altra.Sigla == PrgConf.AppInfo.Sigla;
    return !StessoUtente(altra);
}

// Compares what this manager believes it holds with the rows just read. An entry that vanished is
// written again if nobody is in the way; otherwise it moves from m_tenute to m_persi. It runs
// inside the read, before any decision, so the decision already sees the entries put back.
void TLocks::Riprendi() {
    if (m_tenute.empty()) return;
    const QString token = m_archivio->Titolare();
    // Copied aside because the loop further down removes elements from m_tenute.
    std::vector<TSezioneLock> mancanti;
    for (const TSezioneLock& t : m_tenute) {
        // An entry of a section not read is looked for at a later read.
        if (!SezioneLetta(t.Sezione)) continue;
        const bool presente = std::any_of(m_sezioni.begin(), m_sezioni.end(), [&](const TSezioneLock& s) {
            return s.Titolare == token && s.Sezione == t.Sezione && s.Shared == t.Shared;
        });
        if (!presente) mancanti.push_back(t);
    }
    if (mancanti.empty()) return;
    bool scritte = false;
    for (const TSezioneLock& t : mancanti) {
        const auto altra = std::find_if(m_sezioni.begin(), m_sezioni.end(), [&](const TSezioneLock& s) {
            return s.Titolare != token && InConflitto(t, s);
        });
        if (altra == m_sezioni.end()) {
            // Written straight away and not queued: it has to stand even if the decision that
            // follows refuses the change and writes nothing.
            m_archivio->Inserisci(t);
            scritte = true;
            continue;
        }
        std::erase_if(m_tenute, [&](const TSezioneLock& s) { return s.Sezione == t.Sezione; });
        m_persi.push_back(t);
        TSezioneLock segnalata = *altra;
        // The entry in the way may have another name: a lost key can be blocked by someone's
        // exclusive lock. The copy keeps that holder's user and computer but takes the lost
        // section's name, so PresaDa finds it by key and the message names what was lost.
        segnalata.Sezione = t.Sezione;
        std::erase_if(m_presiDa, [&](const TSezioneLock& p) { return p.Sezione == t.Sezione; });
        m_presiDa.push_back(segnalata);
        m_daSegnalare.push_back(segnalata);
    }
    // Read again so that the entries put back appear with their row ids, which Elimina needs.
    if (scritte) m_sezioni = m_archivio->Leggi(m_soloSezioni);
}

// An empty filter stands for the whole table, so every section counts as read.
bool TLocks::SezioneLetta(const QString& nome) const {
    return m_soloSezioni.isEmpty() || m_soloSezioni.contains(nome);
}

// Called once the semaphore has been released: the message waits for the user, and the other
// workstations must not wait with it.
void TLocks::SegnalaPersi() {
    if (m_daSegnalare.empty()) return;
    std::vector<TSezioneLock> segnalate;
    // Emptied before the message is shown, so each loss is told once even if another change ends
    // while the window is open. m_persi and m_presiDa are separate lists and keep the loss for
    // KeyPersa and PresaDa.
    segnalate.swap(m_daSegnalare);
    QStringList righe{QStringLiteral("Questa postazione non ha potuto rinnovare i suoi blocchi sul server "
                                     "(connessione interrotta, programma o computer fermo per più di %1, "
                                     "oppure blocchi cancellati da un ripristino) e nel frattempo un'altra "
                                     "postazione ha preso:")
                          .arg(DescriviDurataLock(std::max(1, m_archivio->DurataLease()))),
                      QString()};
    for (const TSezioneLock& s : segnalate) {
        QString cosa = s.Sezione == SEZIONE_FULL ? QStringLiteral("l'uso esclusivo dell'archivio")
                       : s.Sezione.startsWith(PREFISSO_TABELLA)
                           ? QStringLiteral("la tabella ") + s.Sezione.mid(PREFISSO_TABELLA.size())
                           : s.Sezione.mid(PREFISSO_KEY.size());
        righe << QStringLiteral("  %1 (utente %2, postazione %3)").arg(cosa, UtenteLock(s), s.Computer);
    }
    righe << QString()
          << QStringLiteral("Nulla dei quadri aperti su questi dati viene salvato sopra le sue modifiche: "
                            "chiudere il quadro e riaprirlo quando sarà libero.");
    ViewMessaggio(righe, QString(), tmAttenzione);
}

// True from the moment Riprendi finds someone else in the way until an entry of the same section
// is taken again, when AggiornaTenute removes it. It reads memory only; VerificaLease or Verifica
// brings it up to date.
bool TLocks::KeyPersa(const QString& key) const {
    const QString nome = PREFISSO_KEY + key.toUpper();
    return std::any_of(m_persi.begin(), m_persi.end(),
                       [&](const TSezioneLock& s) { return s.Sezione == nome; });
}

QString TLocks::PresaDa(const QString& key) const {
    const QString nome = PREFISSO_KEY + key.toUpper();
    for (const TSezioneLock& s : m_presiDa)
        if (s.Sezione == nome)
            return QStringLiteral("utente %1, postazione %2").arg(UtenteLock(s), s.Computer);
    return QString();
}

// A change without a decision: the read alone makes Riprendi put back or give up the entries.
// Outside a change m_soloSezioni is empty, so all the entries held are checked. True means that
// the table was read, not that everything is still held: KeyPersa tells that for each key.
bool TLocks::Verifica() {
    if (!m_active || !AcquisisciSemaforoLocks(3000)) return false;
    bool letto = LeggiTabellaLocks();
    if (letto) {
        // What is still held starts its lease again with this commit, so
        // that nobody sweeps it between this look and the next renewal.
        try {
            m_archivio->RinnovaContatto();
        } catch (...) {
            m_archivio->Annulla();
            SegnalaEccezione(QStringLiteral("Verifica"));
            letto = false;
        }
    }
    RilasciaSemaforoLocks(3000);
    if (letto) m_tenuteDal = std::chrono::steady_clock::now();
    SegnalaPersi();
    return letto;
}

// The light check, going on to Verifica only when the archive says the lease may have lapsed. It
// returns true at once when nothing is held, and also during a change or under the semaphore,
// where a second read and commit would end the transaction in progress.
bool TLocks::VerificaLease() {
    if (!m_active || m_tenute.empty() || !m_archivio->Aperto() || m_archivio->InSemaforo() || m_inCambio)
        return true;
    QStringList sezioni;
    for (const TSezioneLock& t : m_tenute)
        sezioni << t.Sezione;
    if (!m_archivio->LeaseForseScaduto(sezioni, m_tenuteDal)) return true;
    return Verifica();
}

// Looks at the rows read, so the caller's sections must include SEZIONE_FULL; that is why the
// StartLock methods add it to their own. An exclusive lock of this same program does not count.
bool TLocks::FullAltrui() const {
    for (const TSezioneLock& s : m_sezioni)
        if (s.Sezione == SEZIONE_FULL && !StessoProgramma(s)) return true;
    return false;
}

// Frame of the methods that take locks. The callback runs with the semaphore held and the rows
// read, and calls ScriviTabellaLocks itself, because it may refuse and write nothing. LOCK_ERRORE
// covers a semaphore not obtained, a failed read and an exception alike. If a plan is given and
// carried out, the callback never runs and the result is LOCK_PRESO.
int TLocks::Avvia(const QString& nomeFunzione, const QStringList& righe, int timeOut,
                  const std::function<int()>& decidi, const QStringList& sezioni, const TPianoLocks* piano) {
    RiprendiRilascio(true);
    const TInCambio inCambio(m_inCambio);
    m_scritturaFallita = false;
    // The read below is the semaphore's companion: one exchange with a server.
    m_archivio->PreannunciaLettura(sezioni);
    if (piano) PreannunciaPiano(*piano, sezioni);
    if (!AcquisisciSemaforoLocks(timeOut)) {
        // The announcement is withdrawn on each way out, otherwise the next semaphore would be
        // taken with this change's sections.
        m_archivio->FinePreannuncio();
        return LOCK_ERRORE;
    }
    if (piano && TieniPianoEseguito(*piano, sezioni)) {
        m_archivio->FinePreannuncio();
        SegnalaPersi();
        return LOCK_PRESO;
    }
    int risultato = LOCK_ERRORE;
    bool guasto = false;
    m_soloSezioni = sezioni;
    try {
        if (LeggiTabellaLocks()) risultato = decidi();
    } catch (...) {
        m_archivio->Annulla();
        SegnalaEccezioneRighe(nomeFunzione, righe);
        risultato = LOCK_ERRORE;
        guasto = true;
    }
    m_soloSezioni.clear();
    RilasciaSemaforoLocks(3000);
    m_archivio->FinePreannuncio();
    SegnalaPersi();
    // Asked last, when the semaphore is free and the losses have been told.
    if (guasto) ChiediChiusura();
    return risultato;
}

// Frame of the methods that free locks. Unlike Avvia, the callback only queues and the write is
// made here, since a release has nothing to refuse. Freeing something nobody holds succeeds: the
// write then has empty queues and just commits.
bool TLocks::Termina(const QString& nomeFunzione, const QStringList& righe, int timeOut,
                     const std::function<void()>& modifica, const QStringList& sezioni,
                     const TPianoLocks* piano) {
    RiprendiRilascio(true);
    const TInCambio inCambio(m_inCambio);
    // The read below is the semaphore's companion: one exchange with a server.
    m_archivio->PreannunciaLettura(sezioni);
    if (piano) PreannunciaPiano(*piano, sezioni);
    if (!AcquisisciSemaforoLocks(timeOut)) {
        m_archivio->FinePreannuncio();
        return false;
    }
    if (piano && TieniPianoEseguito(*piano, sezioni)) {
        m_archivio->FinePreannuncio();
        SegnalaPersi();
        // The plan may have been sent without waiting for its answer; the timer then collects it
        // if no other change comes first.
        if (m_archivio->RilascioInSospeso()) ControllaRilascioInOzio();
        return true;
    }
    bool risultato = false;
    bool guasto = false;
    m_soloSezioni = sezioni;
    try {
        if (LeggiTabellaLocks()) {
            modifica();
            risultato = ScriviTabellaLocks();
        }
    } catch (...) {
        m_archivio->Annulla();
        SegnalaEccezioneRighe(nomeFunzione, righe);
        guasto = true;
    }
    m_soloSezioni.clear();
    RilasciaSemaforoLocks(3000);
    m_archivio->FinePreannuncio();
    SegnalaPersi();
    if (guasto) ChiediChiusura();
    return risultato;
}

// The plan and the callback have to describe the same result, since either may be the one that
// runs: change both together.
int TLocks::StartLockKey(const QString& key, const QString& info, int timeOut) {
    const QString nome = PREFISSO_KEY + key;
    TPianoLocks piano;
    piano.SoloNonCondivise = {nome};
    piano.Nuove = {NuovaSezione(nome, info, false)};
    return Avvia(
        QStringLiteral("StartLockKey"), {QStringLiteral("Key: ") + key}, timeOut,
        [&] {
            if (FullAltrui()) return LOCK_FULL;
            // The same user on the same computer takes a key again, whatever
            // program holds it.
            for (const TSezioneLock& s : Sezione(nome))
                if (!StessoUtente(s)) return LOCK_IN_USO;
            // The row is replaced, not left as it is, so it carries the new info and the program
            // now holding it, and the key never has two non-shared rows.
            Elimina([&](const TSezioneLock& s) { return s.Sezione == nome && !s.Shared; });
            m_daInserire.push_back(NuovaSezione(nome, info, false));
            return ScriviTabellaLocks() ? LOCK_PRESO : LOCK_ERRORE;
        },
        {nome, SEZIONE_FULL}, &piano);
}

// Each sharer has a row of its own, so nothing is deleted here. If program P of a user holds the
// share, program Q of the same user on that computer gets LOCK_PRESO, while a second P or another
// user gets LOCK_IN_USO. Without a plan it always goes through the read and the callback.
int TLocks::StartLockShareKey(const QString& shareKey, const QString& info, int timeOut) {
    const QString nome = PREFISSO_KEY + shareKey;
    return Avvia(QStringLiteral("StartLockShareKey"), {QStringLiteral("ShareKey: ") + shareKey}, timeOut,
                 [&] {
                     if (FullAltrui()) return LOCK_FULL;
                     // Shared among the programs of one workstation; each program once.
                     for (const TSezioneLock& s : Sezione(nome))
                         if (!StessoUtente(s) || s.Sigla == PrgConf.AppInfo.Sigla) return LOCK_IN_USO;
                     m_daInserire.push_back(NuovaSezione(nome, info, true));
                     return ScriviTabellaLocks() ? LOCK_PRESO : LOCK_ERRORE;
                 },
                 {nome, SEZIONE_FULL});
}

// Stricter than a key: another program is refused even for the same user on the same computer.
// Taking the table again replaces every row of the section, which is why the plan uses Intere and
// not SoloNonCondivise.
int TLocks::StartLockTabella(const QString& nomeTabella, const QString& info, int timeOut) {
    const QString nome = PREFISSO_TABELLA + nomeTabella;
    TPianoLocks piano;
    piano.Intere = {nome};
    piano.Nuove = {NuovaSezione(nome, info, false)};
    return Avvia(
        QStringLiteral("StartLockTabella"), {QStringLiteral("Nome tabella: ") + nomeTabella}, timeOut,
        [&] {
            if (FullAltrui()) return LOCK_FULL;
            for (const TSezioneLock& s : Sezione(nome))
                if (!StessoProgramma(s)) return LOCK_IN_USO;
            Elimina([&](const TSezioneLock& s) { return s.Sezione == nome; });
            m_daInserire.push_back(NuovaSezione(nome, info, false));
            return ScriviTabellaLocks() ? LOCK_PRESO : LOCK_ERRORE;
        },
        {nome, SEZIONE_FULL}, &piano);
}

// No sections are given, so the whole table is read: any entry at all refuses it, this program's
// own included. With a single key held, even by the caller, the answer is LOCK_ALTRI_LOCK; with
// the exclusive lock already there, LOCK_FULL, also when the caller has it.
int TLocks::StartLockFull(const QString& info, int timeOut) {
    return Avvia(QStringLiteral("StartLockFull"), {}, timeOut, [&] {
        if (!m_sezioni.empty()) return Sezione(SEZIONE_FULL).empty() ? LOCK_ALTRI_LOCK : LOCK_FULL;
        m_daInserire.push_back(NuovaSezione(SEZIONE_FULL, info, false));
        return ScriviTabellaLocks() ? LOCK_PRESO : LOCK_ERRORE;
    });
}

// Only the key's own section is read: an exclusive lock held by another does not stop a release.
bool TLocks::EndLockKey(const QString& key, int timeOut) {
    if (key.isEmpty()) return true;
    const QString nome = PREFISSO_KEY + key;
    TPianoLocks piano;
    piano.SoloNonCondivise = {nome};
    return Termina(
        QStringLiteral("EndLockKey"), {QStringLiteral("Key: ") + key}, timeOut,
        [&] {
            // Whoever holds it; the shares of a shared key are left to their sharers.
            Elimina([&](const TSezioneLock& s) { return s.Sezione == nome && !s.Shared; });
        },
        {nome}, &piano);
}

std::vector<int> TLocks::StartLockKeys(const QStringList& keys, const QString& info, int timeOut) {
    return PrendiChiavi(QStringLiteral("StartLockKeys"), {}, keys, info, timeOut);
}

// Gives up and takes in one commit, so nobody can slip in between. The keys given up go even if
// some of the others are refused. Giving up A to take B and C, with C in another user's hands,
// frees A, sets esiti to LOCK_PRESO and LOCK_IN_USO, and returns true; false means that the change
// as a whole failed.
bool TLocks::SwapLockKeys(const QStringList& rilasciare, const QStringList& prendere, const QString& info,
                          int timeOut, std::vector<int>& esiti) {
    if (prendere.isEmpty()) {
        esiti.clear();
        return EndLockKeys(rilasciare, timeOut);
    }
    esiti = PrendiChiavi(QStringLiteral("SwapLockKeys"), rilasciare, prendere, info, timeOut);
    return std::none_of(esiti.begin(), esiti.end(), [](int e) { return e == LOCK_ERRORE; });
}

// Takes each key on its own merits: one refused does not stop the others. The result has one
// outcome for each element of keys, in the same order, and is all LOCK_ERRORE if the change could
// not be completed.
std::vector<int> TLocks::PrendiChiavi(const QString& nomeFunzione, const QStringList& rilasciare,
                                      const QStringList& keys, const QString& info, int timeOut) {
    std::vector<int> esiti(size_t(keys.size()), LOCK_ERRORE);
    if (keys.isEmpty()) return esiti;
    QStringList sezioni;
    for (const QString& k : keys)
        sezioni << PREFISSO_KEY + k;
    // Appended after the keys, so that sezioni[i] stays the section of keys[i] in the loops below.
    sezioni << SEZIONE_FULL;
    QStringList uscenti;
    for (const QString& k : rilasciare)
        if (!k.isEmpty()) uscenti << PREFISSO_KEY + k;
    QStringList righe{QStringLiteral("Key: ") + keys.join(QStringLiteral(", "))};
    if (!uscenti.isEmpty()) righe << QStringLiteral("Rilascio: ") + rilasciare.join(QStringLiteral(", "));
    // The common case: every key taken, each once, in the order given.
    TPianoLocks piano;
    piano.SoloNonCondivise = uscenti;
    for (qsizetype i = 0; i < keys.size(); ++i)
        if (sezioni.indexOf(sezioni[i]) == i) {
            // Only the first occurrence enters the plan. With keys A, B, A the third has indexOf
            // 0, not 2, and is skipped.
            piano.SoloNonCondivise << sezioni[i];
            piano.Nuove.push_back(NuovaSezione(sezioni[i], info, false));
        }
    // Tells apart the two ways Avvia can return LOCK_PRESO: through the callback, which has filled
    // esiti, or through the plan, where the callback never ran and every key was taken.
    bool decisa = false;
    const int risultato = Avvia(
        nomeFunzione, righe, timeOut,
        [&] {
            decisa = true;
            // As EndLockKeys for each key given up: whoever holds it, shares
            // left to their sharers. A key given up and taken again stays held.
            if (!uscenti.isEmpty())
                Elimina([&](const TSezioneLock& s) { return !s.Shared && uscenti.contains(s.Sezione); });
            // Another program's exclusive lock refuses every key to be taken, but the keys given
            // up, already queued above, are still freed.
            const bool full = FullAltrui();
            // Starts as refused, so a key in another user's hands needs no assignment. It is a
            // separate list so that esiti gets the outcomes only once the write has gone through.
            std::vector<int> decisi(esiti.size(), LOCK_IN_USO);
            for (qsizetype i = 0; i < keys.size(); ++i) {
                const QString& nome = sezioni[i];
                if (full) {
                    decisi[size_t(i)] = LOCK_FULL;
                    continue;
                }
                // A key given twice is taken once.
                if (sezioni.indexOf(nome) < i) {
                    // With keys A, B, A the third repeats the outcome already decided for position
                    // 0, refused or taken.
                    decisi[size_t(i)] = decisi[size_t(sezioni.indexOf(nome))];
                    continue;
                }
                // As StartLockKey: the same user on the same computer takes a
                // key again, whatever program holds it.
                bool altrui = false;
                for (const TSezioneLock& s : Sezione(nome))
                    altrui = altrui || !StessoUtente(s);
                if (altrui) continue;
                Elimina([&](const TSezioneLock& s) { return s.Sezione == nome && !s.Shared; });
                m_daInserire.push_back(NuovaSezione(nome, info, false));
                decisi[size_t(i)] = LOCK_PRESO;
            }
            // When every key is refused and none is given up there is nothing to write, and Avvia
            // ends the semaphore.
            if ((!m_daInserire.empty() || !m_daEliminare.empty()) && !ScriviTabellaLocks())
                return LOCK_ERRORE;
            esiti = std::move(decisi);
            // Here it says only that the decision was completed; the outcome of each key is in
            // esiti.
            return LOCK_PRESO;
        },
        sezioni + uscenti, &piano);
    if (risultato != LOCK_PRESO)
        std::fill(esiti.begin(), esiti.end(), LOCK_ERRORE);
    else if (!decisa)
        std::fill(esiti.begin(), esiti.end(), LOCK_PRESO);
    return esiti;
}

// One change for all the keys, so they are freed together or not at all. With senzaAttendere, true
// may mean only that the release was sent: if it turns out to have failed, RiprendiRilascio does
// it again.
bool TLocks::EndLockKeys(const QStringList& keys, int timeOut, bool senzaAttendere) {
    QStringList sezioni;
    for (const QString& k : keys)
        if (!k.isEmpty()) sezioni << PREFISSO_KEY + k;
    if (sezioni.isEmpty()) return true;
    TPianoLocks piano;
    piano.SoloNonCondivise = sezioni;
    piano.SenzaAttendere = senzaAttendere;
    return Termina(
        QStringLiteral("EndLockKeys"), {QStringLiteral("Key: ") + keys.join(QStringLiteral(", "))}, timeOut,
        [&] {
            // As EndLockKey for each: whoever holds it, shares left to their sharers.
            Elimina([&](const TSezioneLock& s) { return !s.Shared && sezioni.contains(s.Sezione); });
        },
        sezioni, &piano);
}

// Removes only this program's share: the other programs sharing the key keep theirs.
bool TLocks::EndLockShareKey(const QString& shareKey, int timeOut) {
    if (shareKey.isEmpty()) return true;
    const QString nome = PREFISSO_KEY + shareKey;
    return Termina(QStringLiteral("EndLockShareKey"), {QStringLiteral("ShareKey: ") + shareKey}, timeOut,
                   [&] {
                       Elimina([&](const TSezioneLock& s) {
                           return s.Sezione == nome && s.Shared && StessoProgramma(s);
                       });
                   },
                   {nome});
}

bool TLocks::EndLockTabella(const QString& nomeTabella, int timeOut, bool senzaAttendere) {
    if (nomeTabella.isEmpty()) return true;
    const QString nome = PREFISSO_TABELLA + nomeTabella;
    TPianoLocks piano;
    piano.Intere = {nome};
    piano.SenzaAttendere = senzaAttendere;
    return Termina(
        QStringLiteral("EndLockTabella"), {QStringLiteral("Nome tabella: ") + nomeTabella}, timeOut,
        [&] { Elimina([&](const TSezioneLock& s) { return s.Sezione == nome; }); }, {nome}, &piano);
}

// Frees the exclusive section whoever holds it, this program or another.
bool TLocks::EndLockFull(int timeOut) {
    return Termina(QStringLiteral("EndLockFull"), {}, timeOut,
                   [&] { Elimina([&](const TSezioneLock& s) { return s.Sezione == SEZIONE_FULL; }); });
}

// Puts off a release instead of doing it now: RiprendiRilascio carries it out from the timer or
// before the next change. The list chosen for each type decides which rows will go.
void TLocks::RinviaRilascio(const QString& item, TLockType tipo) {
    if (!m_rilascioMancato) m_rilascioMancato = TPianoLocks{};
    const QString sezione = tipo == ltFull      ? SEZIONE_FULL
                            : tipo == ltTabella ? PREFISSO_TABELLA + item
                                                : PREFISSO_KEY + item;
    if (tipo == ltKey)
        m_rilascioMancato->SoloNonCondivise << sezione;
    else if (tipo == ltShareKey)
        m_rilascioMancato->CondiviseProprie << sezione;
    else
        m_rilascioMancato->Intere << sezione;
    // Given up by the user: a lease that lapses meanwhile loses nothing of theirs.
    std::erase_if(m_tenute, [&](const TSezioneLock& s) {
        // Only the kind being released is forgotten: for a key the non-shared entry, for a shared
        // key the share, for a table or the exclusive lock any entry. An entry left in m_tenute
        // would be written again by Riprendi if its row were found missing.
        return s.Sezione == sezione && (tipo == ltKey ? !s.Shared : tipo != ltShareKey || s.Shared);
    });
    ControllaRilascioInOzio();
}

// Reads the whole table and matches by program, not by this manager's token, so entries of the
// same program under another token go too.
bool TLocks::RimuoviUser(int timeOut) {
    return Termina(QStringLiteral("RimuoviUser"), {}, timeOut,
                   [&] { Elimina([&](const TSezioneLock& s) { return StessoProgramma(s); }); });
}

// Frees everything when leaving. One second is tried without showing anything; after that the wait
// window repeats single attempts.
bool TLocks::RimuoviUserLocks(bool presenza) {
    if (!m_active) return false;
    // Read by ScriviTabellaLocks, and by PreannunciaPiano, which then makes no plan. It has to
    // hold for both the quiet try and the window, and fine lowers it on whichever way out is
    // taken.
    m_ritiraPresenza = presenza;
    struct TFine {
        bool& Flag;
        ~TFine() { Flag = false; }
    } fine{m_ritiraPresenza};
    if (RimuoviUser(1000)) return true;
    const QString dettaglio = QStringLiteral(" Attesa sincronizzazione semaforo: ") + m_nomeTabellaSemaforo +
                              QStringLiteral("\r\n Attesa lettura tabella: ") + m_nomeTabellaLocks;
    const bool fatto = ExecuteUnlockForm(
        QString(), TITOLO_ATTESA, dettaglio, 250, true, [this](TUnlockForm&) { return RimuoviUser(0); },
        ltKey);
    if (!fatto) ChiediChiusura();
    ElaboraMessaggi();
    return fatto;
}

namespace {

// The workstations' presence rows among the notices (all of them when not
// given), parted by whether their holder still lives.
void PresenzeDivise(const QStringList& vivi, std::vector<TAvvisoLocks>* vive,
                    std::vector<TAvvisoLocks>* morte, std::vector<TAvvisoLocks> avvisi) {
    // A null list drops that part: RegistraPostazione asks only for the dead presences, Postazioni
    // only for the living ones.
    std::vector<TAvvisoLocks> presenze;
    for (TAvvisoLocks& a : avvisi)
        if (a.Tipo == AVVISO_POSTAZIONE) presenze.push_back(std::move(a));
    for (TAvvisoLocks& a : presenze)
        if (auto* dove = vivi.contains(a.Titolare) ? vive : morte) dove->push_back(std::move(a));
}

void PresenzeDivise(TArchivioLocks& archivio, std::vector<TAvvisoLocks>* vive,
                    std::vector<TAvvisoLocks>* morte) {
    QStringList vivi;
    std::vector<TAvvisoLocks> avvisi = archivio.AvvisiEPresenzeVive(vivi);
    PresenzeDivise(vivi, vive, morte, std::move(avvisi));
}

} // namespace

// Sets the starting point for NuoviAvvisi and announces this workstation. Notices already there
// are counted as seen, so a program just started does not show old ones. It can be called again:
// the previous presence is withdrawn before a new one is written.
void TLocks::RegistraPostazione() {
    try {
        if (!m_archivio->Aperto()) return;
        // Every notice in one read: the newest is where the notices to
        // look at begin, and the presences are among them, told alive or not.
        QStringList vivi;
        std::vector<TAvvisoLocks> avvisi = m_archivio->AvvisiEPresenzeVive(vivi);
        m_avvisoVisto = 0;
        for (const TAvvisoLocks& a : avvisi)
            m_avvisoVisto = std::max(m_avvisoVisto, a.Id);
        if (m_postazione > 0) m_archivio->TogliAvviso(m_postazione);
        // The presences of workstations that died without leaving go.
        std::vector<TAvvisoLocks> morte;
        PresenzeDivise(vivi, nullptr, &morte, std::move(avvisi));
        for (const TAvvisoLocks& a : morte)
            m_archivio->TogliAvviso(a.Id);
        m_postazione = Annuncia(AVVISO_POSTAZIONE);
    } catch (...) {
        // Without the notices the locks still work.
    }
}

// Returns the number of the notice written, or 0 on failure, which Ritira and the checks on
// m_postazione take as no notice. It does not throw, so a caller needs no handling of its own.
qint64 TLocks::Annuncia(const QString& tipo) {
    try {
        if (!m_archivio->Aperto()) m_archivio->Apri();
        const TSezioneLock io = NuovaSezione(QString(), QString(), false);
        TAvvisoLocks a;
        a.Tipo = tipo;
        a.Computer = io.Computer;
        a.NomeUtente = io.NomeUtente;
        a.Utente = io.Utente;
        a.Applicazione = io.Applicazione;
        if (tipo == AVVISO_POSTAZIONE) m_utentePostazione = a.Utente;
        return m_archivio->ScriviAvviso(a);
    } catch (...) {
        return 0;
    }
}

void TLocks::AggiornaPostazione() {
    // The account the user logs into after the start is the name the
    // others are to see.
    if (m_postazione <= 0 || UtenteProgrammaLock() == m_utentePostazione) return;
    const qint64 vecchia = m_postazione;
    // The new presence is written before the old one is withdrawn, so the workstation is never
    // missing from the others' list. If the writing fails the old one stays.
    const qint64 nuova = Annuncia(AVVISO_POSTAZIONE);
    if (nuova <= 0) return;
    m_postazione = nuova;
    Ritira(vecchia);
}

void TLocks::Ritira(qint64 id) {
    if (id <= 0) return;
    try {
        if (!m_archivio->Aperto()) m_archivio->Apri();
        m_archivio->TogliAvviso(id);
    } catch (...) {
        // Left behind: read once by the others, then nothing.
    }
}

// Returns the other workstations' notices newer than m_avvisoVisto, from two sources: those the
// archive already has aside, and the store itself. The store is asked when there are none aside or
// when dalServer requires it, and never under the semaphore.
std::vector<TAvvisoLocks> TLocks::NuoviAvvisi(bool dalServer) {
    std::vector<TAvvisoLocks> nuovi;
    try {
        std::vector<TAvvisoLocks> letti;
        const bool aParte = m_archivio->AvvisiLettiAParte(m_avvisoVisto, letti);
        if (!aParte || dalServer) {
            const bool leggibile = m_archivio->Aperto() && !m_archivio->InSemaforo();
            if (!leggibile && !aParte) return nuovi;
            if (leggibile) {
                // The read starts after the newest notice already in hand, so none comes twice:
                // with 10 the last seen and 11 and 12 aside, only those after 12 are asked for.
                qint64 dopo = m_avvisoVisto;
                for (const TAvvisoLocks& a : letti)
                    dopo = std::max(dopo, a.Id);
                for (TAvvisoLocks& a : m_archivio->LeggiAvvisi(dopo))
                    letti.push_back(std::move(a));
            }
        }
        for (TAvvisoLocks& a : letti) {
            // Moves on for this manager's own notices and for presences too: they are not
            // returned, but must not be read again at each call.
            m_avvisoVisto = std::max(m_avvisoVisto, a.Id);
            if (a.Titolare != m_archivio->Titolare() && a.Tipo != AVVISO_POSTAZIONE)
                nuovi.push_back(std::move(a));
        }
    } catch (...) {
        nuovi.clear();
    }
    return nuovi;
}

// -1 stands for a store that could not be read, so the caller can tell it from the number of a
// notice.
qint64 TLocks::UltimoRipristino() {
    try {
        if (!m_archivio->Aperto()) m_archivio->Apri();
        return m_archivio->UltimoAvviso(AVVISO_RIPRISTINO);
    } catch (...) {
        return -1;
    }
}

// False means that the workstations are unknown, while true with an empty list means that none was
// found. The own presence is brought up to date first, so the list shows the user now logged in.
bool TLocks::Postazioni(std::vector<TAvvisoLocks>& postazioni) {
    postazioni.clear();
    AggiornaPostazione();
    try {
        if (!m_archivio->Aperto()) m_archivio->Apri();
        PresenzeDivise(*m_archivio, &postazioni, nullptr);
        return true;
    } catch (...) {
        postazioni.clear();
        return false;
    }
}
