#include "database/LibLockUtils.h"

#include "database/LibLockComune.h"

#include "database/LibDB.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibDBRifiutiServer.h"
#include "database/LibLockForm.h"
#include "database/LibLockRipristino.h"
#include "database/LibUnlockForm.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <optional>

using namespace LocksComune;

namespace {

// The session's table locks go through the manager once it exists.
class TGestoreLocks : public TGestoreLockTabelle {
public:
    bool LockNomeTabella(const QString& nomeTabella, const QString& infoLock, bool abortLockOp) override {
        if (!Locks || !Locks->Active()) return true;
        return StartLock(nomeTabella, ltTabella, infoLock, abortLockOp);
    }
    bool UnlockNomeTabella(const QString& nomeTabella) override {
        if (!Locks || !Locks->Active()) return true;
        // The table's work is done: its lock goes without waiting for the
        // server's answer (EndLockTabella); the wait window only when even
        // the sending fails.
        if (!nomeTabella.isEmpty() &&
            Locks->EndLockTabella(NomeFileTabellaLock(nomeTabella).toUpper(), 1000, true))
            return true;
        return EndLock(nomeTabella, ltTabella);
    }
};

TGestoreLocks GestoreLocks;

// Looks at the notices every few seconds; made with the first manager, kept
// for the run.
QTimer* TimerAvvisi = nullptr;
constexpr int INTERVALLO_AVVISI_MS = 3000;

} // namespace

// ---------------------------------------------------------------------------
// Procedural interface

namespace {

bool ManagerAttivo() {
    return Locks && Locks->Active();
}

QString Normalizza(const QString& id, TLockType tipo) {
    return (tipo == ltTabella ? NomeFileTabellaLock(id) : id).toUpper();
}

int StartPerTipo(const QString& id, TLockType tipo, const QString& info, int timeOut) {
    switch (tipo) {
    case ltKey:
        return Locks->StartLockKey(id, info, timeOut);
    case ltTabella:
        return Locks->StartLockTabella(id, info, timeOut);
    case ltShareKey:
        return Locks->StartLockShareKey(id, info, timeOut);
    case ltFull:
        return Locks->StartLockFull(info, timeOut);
    }
    return LOCK_ERRORE;
}

bool EndPerTipo(const QString& id, TLockType tipo, int timeOut) {
    switch (tipo) {
    case ltKey:
        return Locks->EndLockKey(id, timeOut);
    case ltTabella:
        return Locks->EndLockTabella(id, timeOut);
    case ltShareKey:
        return Locks->EndLockShareKey(id, timeOut);
    case ltFull:
        return Locks->EndLockFull(timeOut);
    }
    return false;
}

// A restore's entry keeps the words by which every workstation, of this
// version or an earlier one, knows a restore under way; its user reads them
// in Italian.
QString DettaglioMostrabile(const QString& info) {
    if (info.startsWith(QStringLiteral("Restore database xml")))
        return QStringLiteral("Ripristino del database XML in corso...");
    if (info.startsWith(QStringLiteral("Restore database")))
        return QStringLiteral("Ripristino del database in corso...");
    return NomeMostrabile(info, LUNGHEZZA_DETTAGLIO_MOSTRABILE);
}

void RigheTitolare(TLockForm& form, const TSezioneLock& s) {
    form.AggiungiRiga(QStringLiteral("Dettaglio"), DettaglioMostrabile(s.Info));
    form.AggiungiRiga(QStringLiteral("Utente"), UtenteLock(s));
    form.AggiungiRiga(QStringLiteral("Postazione"), s.Computer);
    form.AggiungiRiga(QStringLiteral("Applicazione"), s.Applicazione);
    form.AggiungiRiga(QStringLiteral("Anno"), s.Anno);
}

// Fills the wait window with who holds what the window waits for.
void MostraTitolari(TLockForm& form, int risultato) {
    const QString id = form.Item;
    if (form.LockType == ltFull) {
        form.SvuotaLista(QStringLiteral("Attendere per la modalità esclusiva (Full Lock)"));
        for (const TSezioneLock& s : Locks->Sezioni()) {
            if (s.Sezione == SEZIONE_FULL)
                form.AggiungiRiga(QStringLiteral("Tipo lock"), QStringLiteral("Full lock"));
            else if (s.Sezione.startsWith(PREFISSO_KEY))
                form.AggiungiRiga(QStringLiteral("Identificativo"), s.Sezione.mid(PREFISSO_KEY.size()));
            else if (s.Sezione.startsWith(PREFISSO_TABELLA))
                form.AggiungiRiga(QStringLiteral("Tabella"), s.Sezione.mid(PREFISSO_TABELLA.size()));
            RigheTitolare(form, s);
            form.AggiungiRiga(QString(), QString());
        }
        return;
    }
    switch (form.LockType) {
    case ltKey:
        form.SvuotaLista(QStringLiteral("Identificativo (") + id + QStringLiteral(") già in uso da:"));
        break;
    case ltTabella:
        form.SvuotaLista(QStringLiteral("Tabella (") + id + QStringLiteral(") già in uso da:"));
        break;
    default:
        form.SvuotaLista(QStringLiteral("Identificativo condiviso (") + id +
                         QStringLiteral(") già in uso da:"));
        break;
    }
    const QString sezione = risultato == LOCK_FULL       ? SEZIONE_FULL
                            : form.LockType == ltTabella ? PREFISSO_TABELLA + id
                                                         : PREFISSO_KEY + id;
    const auto righe = Locks->Sezione(sezione);
    // The holder that refuses: another workstation's entry before this one's.
    const TSezioneLock* titolare = nullptr;
    for (const TSezioneLock& s : righe)
        if (!titolare || (!StessoUtente(s) && StessoUtente(*titolare))) titolare = &s;
    if (!titolare) return;
    RigheTitolare(form, *titolare);
    // On a server the entry lives as long as its holder renews it: the
    // user sees when it last did, and how long a silent one keeps it.
    const int durata = Locks->Archivio().DurataLease();
    if (durata <= 0) return;
    if (titolare->Contatto.isValid())
        form.AggiungiRiga(QStringLiteral("Ultimo contatto"),
                          titolare->Contatto.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    form.AggiungiRiga(QStringLiteral("Nota"),
                      QStringLiteral("Se la postazione non risponde, il blocco si libera entro ") +
                          DescriviDurataLock(durata));
}

// The lock store's login was refused: asked as the session asks. The
// session's connection shares the login, and takes the new one with it.
bool ChiediAccessoLocks() {
    if (!UniDB) return false;
    TDBParams params = UniDB->Parametri();
    QSqlDatabase db = UniDB->Connessione();
    return ChiediNuovoAccesso(UniDB->Dialetto().DescrizioneConnessione(params, UniDB->Database()),
                              Locks->Archivio().AccessoRifiutato(), params, db);
}

bool RiprovaLock(TLockForm& form) {
    try {
        if (!ManagerAttivo()) return false;
        form.LockList->clear();
        const int risultato = StartPerTipo(form.Item, form.LockType, form.Info, 0);
        if (risultato == LOCK_PRESO) return true;
        if (risultato == LOCK_ERRORE && !Locks->Archivio().AccessoRifiutato().isEmpty()) {
            // The server refused the lock store's login (a password changed
            // on the server): waiting on would only wait for ever. The user
            // gives the new password, or gives up the operation.
            if (!ChiediAccessoLocks()) form.Rinuncia();
            return false;
        }
        if (risultato == LOCK_ERRORE) {
            form.SvuotaLista(QStringLiteral("Attesa sincronizzazione semaforo"));
            form.AggiungiRiga(QStringLiteral("Nome tabella"), Locks->NomeTabellaSemaforo());
        } else if (Locks->AcquisisciSemaforoLocks(3000)) {
            if (Locks->LeggiTabellaLocks()) MostraTitolari(form, risultato);
            Locks->RilasciaSemaforoLocks(3000);
        }
        form.repaint();
    } catch (...) {
        // A failed attempt like any other.
    }
    return false;
}

} // namespace

qint64 AnnunciaAttesaRipristino() {
    return ManagerAttivo() ? Locks->Annuncia(AVVISO_ATTESA_RIPRISTINO) : 0;
}

void RitiraAvvisoLocks(qint64 id) {
    if (Locks) Locks->Ritira(id);
}

qint64 AnnunciaRipristinoEseguito(QDateTime* momento) {
    if (momento) *momento = QDateTime();
    const qint64 id = ManagerAttivo() ? Locks->Annuncia(AVVISO_RIPRISTINO) : 0;
    if (id <= 0) return id;
    RegistraRipristinoProprio(id);
    if (momento) {
        try {
            for (const TAvvisoLocks& a : Locks->Archivio().LeggiAvvisi(id - 1))
                if (a.Id == id) *momento = a.Momento;
        } catch (...) {
            // Said without its time.
        }
    }
    return id;
}

qint64 UltimoRipristinoLocks() {
    return ManagerAttivo() ? Locks->UltimoRipristino() : -1;
}

QString DescriviAutoreAvviso(const TAvvisoLocks& avviso) {
    const QString utente = avviso.Utente.isEmpty() ? avviso.NomeUtente : avviso.Utente;
    return utente.isEmpty() ? avviso.Computer : avviso.Computer + QStringLiteral(" (utente ") + utente + u')';
}

// The server has left the lock table's thread without an answer for a
// while: the user is told, once for each silence unless asking again. True
// while the server stays silent.
bool ServerSenzaRisposta() {
    static bool rinuncia = false;
    const int secondi = Locks->SecondiSenzaRisposta();
    if (secondi < SOGLIA_SILENZIO_S) {
        rinuncia = false;
        return false;
    }
    if (rinuncia) return true;
    const QStringList righe{
        QStringLiteral("Il server non risponde da %1 secondi.").arg(secondi), QString(),
        QStringLiteral("La rete o il server sono fermi. Nulla di quanto è già salvato va perso; i quadri "
                       "aperti restano aperti, ma finché il server non risponde non si possono salvare."),
        QStringLiteral("Riprova: controlla di nuovo tra qualche secondo. Annulla: non avvisa più finché il "
                       "server non torna a rispondere.")};
    const int risposta =
        ViewQueryMessaggioRigheCaption(righe, QString(), tmAttenzione, {tbSi, tbNo}, tbSi,
                                       {QStringLiteral("Riprova"), QStringLiteral("Annulla")});
    if (risposta != mrYes) rinuncia = true;
    return true;
}

namespace {

// The notices not yet told, told; dalServer: also those the lock table's
// thread has not read yet. True when a restore was told and the quadri
// were closed.
bool ElaboraAvvisi(bool dalServer) {
    // The message of a notice waits for the user: the next turn of the
    // timer meanwhile finds this one still at work and leaves.
    static bool inCorso = false;
    if (inCorso || ApplicazioneTerminata || !ManagerAttivo()) return false;
    // Kept for later while a restore of this workstation is under way: no
    // message waits for a click while the exclusive lock is held.
    if (AvvisiRinviati()) return false;
    inCorso = true;
    if (ServerSenzaRisposta()) {
        inCorso = false;
        return false;
    }
    // A program that stood still past its lease learns now, not at its
    // next save, whether another workstation took what it held.
    VerificaLeaseLocks();
    if (!ManagerAttivo()) {
        inCorso = false;
        return false;
    }
    Locks->AggiornaPostazione();
    const std::vector<TAvvisoLocks> avvisi = Locks->NuoviAvvisi(dalServer);
    // Only the newest restore is what is stored: a restore replaced by a
    // later one, and a wait that ended in one, are no longer news. This
    // workstation's own restore told its user itself.
    qint64 ultimoRipristino = UltimoRipristinoProprio();
    bool ripristinato = false;
    for (const TAvvisoLocks& a : avvisi)
        if (a.Tipo == AVVISO_RIPRISTINO) {
            ultimoRipristino = std::max(ultimoRipristino, a.Id);
            ripristinato = true;
        }
    const bool chiusi = ripristinato && ChiudiQuadriDopoRipristino;
    if (ripristinato) {
        // The restored tables are new ones, and whatever a window still
        // shows was read before them.
        TUniDB::SchemaCambiato();
        if (chiusi) ChiudiQuadriDopoRipristino();
    }
    for (const TAvvisoLocks& a : avvisi) {
        if (a.Id < ultimoRipristino) continue;
        if (a.Tipo == AVVISO_ATTESA_RIPRISTINO) {
            ViewMessaggio(
                {QStringLiteral("La postazione ") + DescriviAutoreAvviso(a) +
                     QStringLiteral(" attende di ripristinare il database da un backup."),
                 QString(),
                 QStringLiteral("Salvare e chiudere i quadri aperti: il ripristino inizia quando "
                                "tutte le postazioni li hanno chiusi, e sostituisce i dati registrati "
                                "con quelli del backup.")},
                QString(), tmAttenzione);
        } else if (a.Tipo == AVVISO_RIPRISTINO) {
            const QString quando = DescriviMomentoAvviso(a.Momento);
            ViewMessaggio(
                {QStringLiteral("Il database è stato ripristinato da un backup dalla postazione ") +
                     DescriviAutoreAvviso(a) +
                     (quando.isEmpty() ? QString() : QStringLiteral(" il ") + quando) + u'.',
                 QString(),
                 QStringLiteral("I dati registrati ora sono quelli del backup ripristinato da quella "
                                "postazione: i quadri aperti sono stati chiusi senza salvare.")},
                QString(), tmAttenzione);
        }
        if (!ManagerAttivo()) break;
    }
    inCorso = false;
    return chiusi;
}

} // namespace

void ControllaAvvisiLocks() {
    ElaboraAvvisi(false);
}

bool AvvisaRipristinoAltrui() {
    return ElaboraAvvisi(true);
}

bool VerificaLeaseLocks() {
    return !ManagerAttivo() || Locks->VerificaLease();
}

QString DescriviDurataLock(int secondi) {
    if (secondi % 3600 == 0)
        return secondi == 3600 ? QStringLiteral("1 ora") : QStringLiteral("%1 ore").arg(secondi / 3600);
    if (secondi % 60 == 0)
        return secondi == 60 ? QStringLiteral("1 minuto") : QStringLiteral("%1 minuti").arg(secondi / 60);
    return secondi == 1 ? QStringLiteral("1 secondo") : QStringLiteral("%1 secondi").arg(secondi);
}

QString UtenteProgrammaLock() {
    return NomeMostrabile(PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount);
}

QString UtenteLock(const TSezioneLock& sezione) {
    return sezione.Utente.isEmpty() ? sezione.NomeUtente : sezione.Utente;
}

QString NomeFileTabellaLock(const QString& nomeTabella) {
    const qsizetype i = std::max(
        {nomeTabella.lastIndexOf(u'\\'), nomeTabella.lastIndexOf(u'/'), nomeTabella.lastIndexOf(u':')});
    return i < 0 ? nomeTabella : nomeTabella.mid(i + 1);
}

bool InitLocks(const QString& nomeDatabase) {
    if (!UniDB) return false;
    FreeLocks();
    try {
        const QString nome = nomeDatabase.toLower();
        auto archivio = UniDB->Dialetto().CreaArchivioLocks(UniDB->Connessione(), nome);
        Locks =
            new TLocks(QStringLiteral("##sem_") + nome, QStringLiteral("locks_") + nome, std::move(archivio));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("InitLocks"));
        return false;
    }
    // The presence registered below reads the notices first: on a server
    // that read goes with the commit of the leftovers' removal.
    bool ok = Locks->CreaTabellaLocks() && Locks->ApriTabellaLocks();
    if (ok) {
        Locks->Archivio().PreannunciaAvvisi();
        ok = Locks->RimuoviUserLocks();
    }
    if (ok) {
        ImpostaGestoreLockTabelle(&GestoreLocks);
        // A data session opened again after the server was away looks at the
        // lock table at once: an entry lost meanwhile (a lease run out, a
        // restore) is taken again, or the user is told who took it.
        UniDB->DopoRiconnessione = [] {
            if (Locks) Locks->Verifica();
        };
        Locks->RegistraPostazione();
        // The notices are looked at while the program waits for the user;
        // a program without an event loop never looks.
        if (QCoreApplication::instance()) {
            if (!TimerAvvisi) {
                TimerAvvisi = new QTimer;
                QObject::connect(TimerAvvisi, &QTimer::timeout, [] { ControllaAvvisiLocks(); });
            }
            TimerAvvisi->start(INTERVALLO_AVVISI_MS);
        }
    } else {
        // A manager whose store could not be made or opened holds nothing:
        // it goes at once, so that a later FreeLocks does not wait on it.
        Locks->ChiudiTabellaLocks();
        delete Locks;
        Locks = nullptr;
    }
    return ok;
}

void FreeLocks() {
    if (!UniDB) return;
    if (GetGestoreLockTabelle() == &GestoreLocks) ImpostaGestoreLockTabelle(nullptr);
    UniDB->DopoRiconnessione = nullptr;
    if (TimerAvvisi) TimerAvvisi->stop();
    if (!Locks) return;
    // A server that does not answer would hold the close for as long as it
    // stays silent: the entries are left to run out with their lease, as a
    // workstation's that stopped.
    if (!ApplicazioneTerminata && FrameworkAvviato && Locks->SecondiSenzaRisposta() < SOGLIA_SILENZIO_S &&
        !AttesaServer::ServerMuto()) {
        Locks->RimuoviUserLocks(true);
        if (!Locks->Archivio().TabellaTenuta()) Locks->EliminaTabellaLocks();
    }
    Locks->ChiudiTabellaLocks();
    delete Locks;
    Locks = nullptr;
}

bool InitLocksApplicazione() {
    return InitLocks(PrgConf.DBParams.Database);
}

void FreeLocksApplicazione() {
    FreeLocks();
}

void AbilitaLocks(bool value) {
    if (Locks) Locks->SetActive(value);
}

bool StartLock(const QString& id, TLockType lockType, const QString& info, bool abortLockOp) {
    if (!ManagerAttivo()) return false;
    if (lockType != ltFull && id.isEmpty()) {
        ViewMessaggio(
            {QStringLiteral("Funzione: StartLock"), QStringLiteral("Identificativo non assegnato!")},
            QString(), tmErrore);
        return false;
    }
    const QString item = Normalizza(id, lockType);
    VerificaLeaseLocks();
    if (!ManagerAttivo()) return false;
    const int esito = StartPerTipo(item, lockType, info, 1000);
    if (esito == LOCK_PRESO) return true;
    // A write the table refuses is refused again at every retry: the user
    // is told, instead of a wait for something nobody holds.
    if (esito == LOCK_ERRORE && Locks->ScritturaFallita()) {
        if (!ApplicazioneTerminata)
            ViewMessaggio({QStringLiteral("Impossibile registrare il blocco di %1 nella tabella dei blocchi.")
                               .arg(NomeMostrabile(item)),
                           QString(),
                           QStringLiteral("L'operazione non viene eseguita: il motivo è nella finestra "
                                          "dell'errore. Se si ripete, rivolgersi all'amministratore del "
                                          "database.")},
                          QString(), tmErrore);
        return false;
    }
    // Nobody can answer the wait window in an unattended run: a lock held
    // elsewhere is refused at once instead of waiting for ever.
    if (ApplicazioneTerminata || PrgConf.CommandLine.ExpoQuilvo) return false;
    const bool preso = ExecuteLockForm(item, info, lockType, 1000, abortLockOp, RiprovaLock);
    ElaboraMessaggi();
    return preso;
}

namespace {

// Whether the server has gone without answering long enough to tell the user.
bool ServerInSilenzio() {
    return AttesaServer::ServerMuto() || (Locks && Locks->SecondiSenzaRisposta() >= SOGLIA_SILENZIO_S);
}

// A release on a server that stopped answering: the wait window would retry
// for as long as it stays silent. The user is asked as by every operation on
// a silent server: "Riprova" tries again once it answers, "Annulla" leaves
// the entry to go by itself (TLocks::RinviaRilascio), which ends the release
// for its caller. EndLock's answer, or nothing when the server answers again
// and still the release fails: the wait window's case.
std::optional<bool> RilascioSuServerMuto(const QString& item, TLockType tipo) {
    // The user just gave up the operation the release ends.
    if (UniDB && UniDB->RinunciaPerSilenzio()) {
        Locks->RinviaRilascio(item, tipo);
        return true;
    }
    while (ServerInSilenzio()) {
        const int secondi = std::max(AttesaServer::SecondiServerMuto(), Locks->SecondiSenzaRisposta());
        const int durata = Locks->Archivio().DurataLease();
        const QString daSolo = durata > 0 ? QStringLiteral(" o, se il programma viene chiuso prima, si "
                                                           "libera da solo entro ") +
                                                DescriviDurataLock(durata)
                                          : QString();
        const QStringList righe{
            QStringLiteral("Il server non risponde da %1 secondi.").arg(secondi), QString(),
            QStringLiteral("La rete o il server sono fermi: il blocco di %1 non è stato ancora tolto. Nulla "
                           "di quanto era già salvato va perso.")
                .arg(tipo == ltFull ? QStringLiteral("uso esclusivo") : NomeMostrabile(item)),
            QStringLiteral("Riprova: toglie il blocco quando il server torna a rispondere. Annulla: non "
                           "attende; il blocco viene tolto appena il server risponde di nuovo") +
                daSolo + u'.'};
        const int risposta =
            ViewQueryMessaggioRigheCaption(righe, QString(), tmAttenzione, {tbSi, tbNo}, tbSi,
                                           {QStringLiteral("Riprova"), QStringLiteral("Annulla")});
        if (!ManagerAttivo()) return false;
        if (risposta != mrYes) {
            Locks->RinviaRilascio(item, tipo);
            return true;
        }
        // A look at the server comes every few seconds: a server that answers
        // again is seen within that time.
        QElapsedTimer attesa;
        attesa.start();
        while (ServerInSilenzio() && attesa.elapsed() < 4000)
            AttendiConFinestre(100);
        if (!ManagerAttivo()) return false;
        if (EndPerTipo(item, tipo, 1000)) return true;
    }
    return std::nullopt;
}

} // namespace

bool EndLock(const QString& id, TLockType lockType) {
    if (!ManagerAttivo()) return false;
    const QString item = Normalizza(id, lockType);
    if (EndPerTipo(item, lockType, 1000)) return true;
    if (ApplicazioneTerminata) return false;
    if (const std::optional<bool> esito = RilascioSuServerMuto(item, lockType)) return *esito;
    QString dettaglio;
    switch (lockType) {
    case ltKey:
        dettaglio = QStringLiteral("Identificativo: ") + item;
        break;
    case ltTabella:
        dettaglio = QStringLiteral("Tabella: ") + item;
        break;
    case ltShareKey:
        dettaglio = QStringLiteral("Identificativo condiviso: ") + item;
        break;
    case ltFull:
        dettaglio = QStringLiteral("Full-Lock");
        break;
    }
    dettaglio += QStringLiteral("\r\n Attesa sincronizzazione semaforo: ") + Locks->NomeTabellaSemaforo() +
                 QStringLiteral("\r\n Attesa lettura tabella: ") + Locks->NomeTabellaLocks();
    const bool fatto = ExecuteUnlockForm(
        item, TITOLO_ATTESA, dettaglio, 250, true,
        [](TUnlockForm& form) { return ManagerAttivo() && EndPerTipo(form.Item, form.LockType, 0); },
        lockType);
    if (!fatto) ChiediChiusura();
    ElaboraMessaggi();
    return fatto;
}

std::vector<bool> StartLockChiavi(const QStringList& ids, const QString& info) {
    std::vector<bool> prese(size_t(ids.size()), false);
    if (!ManagerAttivo() || ids.isEmpty()) return prese;
    // An empty identifier is no key: StartLock tells the user when the batch comes to it.
    QStringList items;
    std::vector<size_t> posizioni;
    for (qsizetype i = 0; i < ids.size(); ++i)
        if (!ids[i].isEmpty()) {
            items << Normalizza(ids[i], ltKey);
            posizioni.push_back(size_t(i));
        }
    if (items.isEmpty()) return prese;
    const std::vector<int> esiti = Locks->StartLockKeys(items, info, 1000);
    for (size_t i = 0; i < posizioni.size() && i < esiti.size(); ++i)
        prese[posizioni[i]] = esiti[i] == LOCK_PRESO;
    return prese;
}

bool EndLockChiavi(const QStringList& ids) {
    if (!ManagerAttivo()) return false;
    if (ids.isEmpty()) return true;
    QStringList items;
    for (const QString& id : ids)
        items << Normalizza(id, ltKey);
    // The batch's keys go without waiting for the server's answer.
    if (Locks->EndLockKeys(items, 1000, true)) return true;
    bool fatto = true;
    for (const QString& id : ids)
        fatto = EndLock(id, ltKey) && fatto;
    return fatto;
}

std::vector<bool> CambiaChiavi(const QStringList& rilasciare, const QStringList& prendere,
                               const QString& info) {
    if (rilasciare.isEmpty()) return StartLockChiavi(prendere, info);
    std::vector<bool> prese(size_t(prendere.size()), false);
    QStringList items;
    std::vector<size_t> posizioni;
    for (qsizetype i = 0; i < prendere.size(); ++i)
        if (!prendere[i].isEmpty()) {
            items << Normalizza(prendere[i], ltKey);
            posizioni.push_back(size_t(i));
        }
    QStringList uscenti;
    for (const QString& id : rilasciare)
        uscenti << Normalizza(id, ltKey);
    std::vector<int> esiti;
    if (ManagerAttivo() && !items.isEmpty() && Locks->SwapLockKeys(uscenti, items, info, 1000, esiti)) {
        for (size_t i = 0; i < posizioni.size() && i < esiti.size(); ++i)
            prese[posizioni[i]] = esiti[i] == LOCK_PRESO;
        return prese;
    }
    // The keys given up are released whatever became of the exchange, with
    // the wait window when even that fails; nothing was taken.
    EndLockChiavi(rilasciare);
    return StartLockChiavi(prendere, info);
}

bool AcquisisciLock(const QString& nomeLock, const QString& info, bool abortAbilitato) {
    return StartLock(nomeLock, ltTabella, info, abortAbilitato);
}

bool RilasciaLock(const QString& nomeLock) {
    return EndLock(nomeLock, ltTabella);
}
