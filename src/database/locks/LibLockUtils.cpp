#include "database/LibLockUtils.h"

#include "database/LibDB.h"
#include "database/LibDBLockTabelle.h"
#include "database/LibLockForm.h"
#include "database/LibLockRipristino.h"
#include "database/LibUnlockForm.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

TLocks* Locks = nullptr;
std::function<void()> ChiudiQuadriDopoRipristino;

namespace {

const QString SEZIONE_FULL = QStringLiteral("FULL_LOCK");
const QString PREFISSO_KEY = QStringLiteral("KEY_");
const QString PREFISSO_TABELLA = QStringLiteral("TBL_");
const QString DOMANDA_CHIUSURA = QStringLiteral("Chiudere l'applicazione?");
const QString TITOLO_ATTESA = QStringLiteral("Attendere completamento operazione");

bool StessoUtente(const TSezioneLock& s) {
    return s.NomeUtente == PrgConf.AppInfo.UserName && s.Computer == PrgConf.AppInfo.NomeComputer;
}

bool StessoProgramma(const TSezioneLock& s) {
    return StessoUtente(s) && s.Sigla == PrgConf.AppInfo.Sigla;
}

// The close question after a failure that leaves the locks unsafe. The run's
// end is carried by ApplicazioneTerminata: no exception leaves the manager.
void ChiediChiusura() {
    try {
        TerminaApplicazione(true, DOMANDA_CHIUSURA);
    } catch (const EAbort&) {
    }
}

void ElaboraMessaggi() {
    if (FrameworkAvviato && QCoreApplication::instance()) QCoreApplication::processEvents();
}

// The session's table locks go through the manager once it exists.
class TGestoreLocks : public TGestoreLockTabelle {
public:
    bool LockNomeTabella(const QString& nomeTabella, const QString& infoLock, bool abortLockOp) override {
        if (!Locks || !Locks->Active()) return true;
        return StartLock(nomeTabella, ltTabella, infoLock, abortLockOp);
    }
    bool UnlockNomeTabella(const QString& nomeTabella) override {
        if (!Locks || !Locks->Active()) return true;
        return EndLock(nomeTabella, ltTabella);
    }
};

TGestoreLocks GestoreLocks;

// Looks at the notices every few seconds; made with the first manager, kept
// for the run.
QTimer* TimerAvvisi = nullptr;
constexpr int INTERVALLO_AVVISI_MS = 3000;
// A server silent this long is told to the user: well past any exchange
// of a server that works, well before the 15 seconds after which a
// statement's connection is given up.
constexpr int SOGLIA_SILENZIO_S = 5;

} // namespace

// ---------------------------------------------------------------------------
// TLocks

TLocks::TLocks(const QString& nomeTabellaSemaforo, const QString& nomeTabellaLocks,
               std::unique_ptr<TArchivioLocks> archivio)
    : m_nomeTabellaSemaforo(nomeTabellaSemaforo), m_nomeTabellaLocks(nomeTabellaLocks),
      m_archivio(std::move(archivio)) {
}

TLocks::~TLocks() {
    m_active = false;
    if (m_archivio) m_archivio->Chiudi();
}

std::vector<TSezioneLock> TLocks::Sezione(const QString& nome) const {
    std::vector<TSezioneLock> righe;
    for (const TSezioneLock& s : m_sezioni)
        if (s.Sezione == nome) righe.push_back(s);
    return righe;
}

bool TLocks::AcquisisciSemaforoLocks(int timeOut) {
    const int tentativi = (timeOut < 50 ? 50 : timeOut) / 50;
    for (int i = 0; i < tentativi; ++i) {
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
    if (m_archivio->Aperto() && SecondiSenzaRisposta() < SOGLIA_SILENZIO_S) Ritira(m_postazione);
    m_postazione = 0;
    m_archivio->Chiudi();
    return true;
}

bool TLocks::CreaTabellaLocks() {
    if (!ApriTabellaLocks()) return false;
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
        if (!altri.isEmpty() && m_archivio->SpazzaMorti(altri)) m_sezioni = m_archivio->Leggi(m_soloSezioni);
        Riprendi();
        letto = true;
    } catch (...) {
        m_archivio->Annulla();
        m_sezioni.clear();
        // A table dropped by the last workstation that left is simply made again.
        bool esiste = true;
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
        m_rilettura = true;
        letto = LeggiTabellaLocks();
        m_rilettura = false;
    }
    return letto;
}

bool TLocks::ScriviTabellaLocks() {
    if (!m_archivio->Aperto() || !m_archivio->InSemaforo()) return false;
    bool scritto = false;
    try {
        m_archivio->EliminaRighe(m_daEliminare);
        for (const TSezioneLock& s : m_daInserire)
            m_archivio->Inserisci(s);
        m_archivio->Conferma();
        scritto = true;
        // What is held now: the own rows left, and the new ones. An entry
        // taken again is no longer lost. Held entries of sections this read
        // did not look at stay as they were.
        std::vector<TSezioneLock> tenute;
        for (const TSezioneLock& s : m_tenute)
            if (!SezioneLetta(s.Sezione)) tenute.push_back(s);
        for (const TSezioneLock& s : m_sezioni)
            if (s.Titolare == m_archivio->Titolare() && !m_daEliminare.contains(s.Id)) tenute.push_back(s);
        for (const TSezioneLock& s : m_daInserire) {
            tenute.push_back(s);
            std::erase_if(m_persi, [&](const TSezioneLock& p) { return p.Sezione == s.Sezione; });
        }
        m_tenute = std::move(tenute);
    } catch (...) {
        m_archivio->Annulla();
        SegnalaEccezione(QStringLiteral("ScriviTabellaLocks"));
    }
    m_daEliminare.clear();
    m_daInserire.clear();
    if (!scritto) CreaTabellaLocks();
    return scritto;
}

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
    return s;
}

void TLocks::Elimina(const std::function<bool(const TSezioneLock&)>& condizione) {
    for (const TSezioneLock& s : m_sezioni)
        if (condizione(s) && !m_daEliminare.contains(s.Id)) m_daEliminare << s.Id;
}

bool TLocks::InConflitto(const TSezioneLock& mia, const TSezioneLock& altra) const {
    if (altra.Sezione == SEZIONE_FULL && !StessoProgramma(altra)) return true;
    if (mia.Sezione == SEZIONE_FULL) return !StessoProgramma(altra);
    if (altra.Sezione != mia.Sezione) return false;
    if (mia.Sezione.startsWith(PREFISSO_TABELLA)) return !StessoProgramma(altra);
    if (mia.Shared) return !StessoUtente(altra) || altra.Sigla == PrgConf.AppInfo.Sigla;
    return !StessoUtente(altra);
}

void TLocks::Riprendi() {
    if (m_tenute.empty()) return;
    const QString token = m_archivio->Titolare();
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
            m_archivio->Inserisci(t);
            scritte = true;
            continue;
        }
        std::erase_if(m_tenute, [&](const TSezioneLock& s) { return s.Sezione == t.Sezione; });
        m_persi.push_back(t);
        TSezioneLock segnalata = *altra;
        segnalata.Sezione = t.Sezione;
        m_daSegnalare.push_back(segnalata);
    }
    if (scritte) m_sezioni = m_archivio->Leggi(m_soloSezioni);
}

bool TLocks::SezioneLetta(const QString& nome) const {
    return m_soloSezioni.isEmpty() || m_soloSezioni.contains(nome);
}

void TLocks::SegnalaPersi() {
    if (m_daSegnalare.empty()) return;
    std::vector<TSezioneLock> segnalate;
    segnalate.swap(m_daSegnalare);
    QStringList righe{QStringLiteral("Questa postazione ha perso il contatto con il server (o i blocchi sono "
                                     "stati cancellati da un ripristino) e nel frattempo un'altra postazione "
                                     "ha preso:"),
                      QString()};
    for (const TSezioneLock& s : segnalate) {
        QString cosa = s.Sezione == SEZIONE_FULL ? QStringLiteral("l'uso esclusivo dell'archivio")
                       : s.Sezione.startsWith(PREFISSO_TABELLA)
                           ? QStringLiteral("la tabella ") + s.Sezione.mid(PREFISSO_TABELLA.size())
                           : s.Sezione.mid(PREFISSO_KEY.size());
        righe << QStringLiteral("  %1 (utente %2, postazione %3)").arg(cosa, UtenteLock(s), s.Computer);
    }
    righe << QString()
          << QStringLiteral("Le modifiche non ancora salvate non verranno registrate sopra le sue: "
                            "chiudere il quadro e riaprirlo quando sarà libero.");
    ViewMessaggio(righe, QString(), tmAttenzione);
}

bool TLocks::KeyPersa(const QString& key) const {
    const QString nome = PREFISSO_KEY + key.toUpper();
    return std::any_of(m_persi.begin(), m_persi.end(),
                       [&](const TSezioneLock& s) { return s.Sezione == nome; });
}

bool TLocks::Verifica() {
    if (!m_active || !AcquisisciSemaforoLocks(3000)) return false;
    const bool letto = LeggiTabellaLocks();
    RilasciaSemaforoLocks(3000);
    SegnalaPersi();
    return letto;
}

bool TLocks::FullAltrui() const {
    for (const TSezioneLock& s : m_sezioni)
        if (s.Sezione == SEZIONE_FULL && !StessoProgramma(s)) return true;
    return false;
}

int TLocks::Avvia(const QString& nomeFunzione, const QStringList& righe, int timeOut,
                  const std::function<int()>& decidi, const QStringList& sezioni) {
    // The read below is the semaphore's companion: one exchange with a server.
    m_archivio->PreannunciaLettura(sezioni);
    if (!AcquisisciSemaforoLocks(timeOut)) {
        m_archivio->FinePreannuncio();
        return LOCK_ERRORE;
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
    if (guasto) ChiediChiusura();
    return risultato;
}

bool TLocks::Termina(const QString& nomeFunzione, const QStringList& righe, int timeOut,
                     const std::function<void()>& modifica, const QStringList& sezioni) {
    // The read below is the semaphore's companion: one exchange with a server.
    m_archivio->PreannunciaLettura(sezioni);
    if (!AcquisisciSemaforoLocks(timeOut)) {
        m_archivio->FinePreannuncio();
        return false;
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

int TLocks::StartLockKey(const QString& key, const QString& info, int timeOut) {
    const QString nome = PREFISSO_KEY + key;
    return Avvia(QStringLiteral("StartLockKey"), {QStringLiteral("Key: ") + key}, timeOut,
                 [&] {
                     if (FullAltrui()) return LOCK_FULL;
                     // The same user on the same computer takes a key again, whatever
                     // program holds it.
                     for (const TSezioneLock& s : Sezione(nome))
                         if (!StessoUtente(s)) return LOCK_IN_USO;
                     Elimina([&](const TSezioneLock& s) { return s.Sezione == nome && !s.Shared; });
                     m_daInserire.push_back(NuovaSezione(nome, info, false));
                     return ScriviTabellaLocks() ? LOCK_PRESO : LOCK_ERRORE;
                 },
                 {nome, SEZIONE_FULL});
}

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

int TLocks::StartLockTabella(const QString& nomeTabella, const QString& info, int timeOut) {
    const QString nome = PREFISSO_TABELLA + nomeTabella;
    return Avvia(QStringLiteral("StartLockTabella"), {QStringLiteral("Nome tabella: ") + nomeTabella},
                 timeOut,
                 [&] {
                     if (FullAltrui()) return LOCK_FULL;
                     for (const TSezioneLock& s : Sezione(nome))
                         if (!StessoProgramma(s)) return LOCK_IN_USO;
                     Elimina([&](const TSezioneLock& s) { return s.Sezione == nome; });
                     m_daInserire.push_back(NuovaSezione(nome, info, false));
                     return ScriviTabellaLocks() ? LOCK_PRESO : LOCK_ERRORE;
                 },
                 {nome, SEZIONE_FULL});
}

int TLocks::StartLockFull(const QString& info, int timeOut) {
    return Avvia(QStringLiteral("StartLockFull"), {}, timeOut, [&] {
        if (!m_sezioni.empty()) return Sezione(SEZIONE_FULL).empty() ? LOCK_ALTRI_LOCK : LOCK_FULL;
        m_daInserire.push_back(NuovaSezione(SEZIONE_FULL, info, false));
        return ScriviTabellaLocks() ? LOCK_PRESO : LOCK_ERRORE;
    });
}

bool TLocks::EndLockKey(const QString& key, int timeOut) {
    if (key.isEmpty()) return true;
    const QString nome = PREFISSO_KEY + key;
    return Termina(QStringLiteral("EndLockKey"), {QStringLiteral("Key: ") + key}, timeOut,
                   [&] {
                       // Whoever holds it; the shares of a shared key are left to their sharers.
                       Elimina([&](const TSezioneLock& s) { return s.Sezione == nome && !s.Shared; });
                   },
                   {nome});
}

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

bool TLocks::EndLockTabella(const QString& nomeTabella, int timeOut) {
    if (nomeTabella.isEmpty()) return true;
    const QString nome = PREFISSO_TABELLA + nomeTabella;
    return Termina(QStringLiteral("EndLockTabella"), {QStringLiteral("Nome tabella: ") + nomeTabella},
                   timeOut, [&] { Elimina([&](const TSezioneLock& s) { return s.Sezione == nome; }); },
                   {nome});
}

bool TLocks::EndLockFull(int timeOut) {
    return Termina(QStringLiteral("EndLockFull"), {}, timeOut,
                   [&] { Elimina([&](const TSezioneLock& s) { return s.Sezione == SEZIONE_FULL; }); });
}

bool TLocks::RimuoviUser(int timeOut) {
    return Termina(QStringLiteral("RimuoviUser"), {}, timeOut,
                   [&] { Elimina([&](const TSezioneLock& s) { return StessoProgramma(s); }); });
}

bool TLocks::RimuoviUserLocks() {
    if (!m_active) return false;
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

// The workstations' presence rows, parted by whether their holder still lives.
void PresenzeDivise(TArchivioLocks& archivio, std::vector<TAvvisoLocks>* vive,
                    std::vector<TAvvisoLocks>* morte) {
    std::vector<TAvvisoLocks> presenze;
    QStringList titolari;
    for (TAvvisoLocks& a : archivio.LeggiAvvisi(0))
        if (a.Tipo == AVVISO_POSTAZIONE) {
            titolari << a.Titolare;
            presenze.push_back(std::move(a));
        }
    const QStringList vivi = archivio.TitolariVivi(titolari);
    for (TAvvisoLocks& a : presenze)
        if (auto* dove = vivi.contains(a.Titolare) ? vive : morte) dove->push_back(std::move(a));
}

} // namespace

void TLocks::RegistraPostazione() {
    try {
        if (!m_archivio->Aperto()) return;
        m_avvisoVisto = m_archivio->UltimoAvviso(QString());
        if (m_postazione > 0) m_archivio->TogliAvviso(m_postazione);
        // The presences of workstations that died without leaving go.
        std::vector<TAvvisoLocks> morte;
        PresenzeDivise(*m_archivio, nullptr, &morte);
        for (const TAvvisoLocks& a : morte)
            m_archivio->TogliAvviso(a.Id);
        m_postazione = Annuncia(AVVISO_POSTAZIONE);
    } catch (...) {
        // Without the notices the locks still work.
    }
}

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

std::vector<TAvvisoLocks> TLocks::NuoviAvvisi() {
    std::vector<TAvvisoLocks> nuovi;
    try {
        std::vector<TAvvisoLocks> letti;
        if (!m_archivio->AvvisiLettiAParte(m_avvisoVisto, letti)) {
            if (!m_archivio->Aperto() || m_archivio->InSemaforo()) return nuovi;
            letti = m_archivio->LeggiAvvisi(m_avvisoVisto);
        }
        for (TAvvisoLocks& a : letti) {
            m_avvisoVisto = std::max(m_avvisoVisto, a.Id);
            if (a.Titolare != m_archivio->Titolare() && a.Tipo != AVVISO_POSTAZIONE)
                nuovi.push_back(std::move(a));
        }
    } catch (...) {
        nuovi.clear();
    }
    return nuovi;
}

qint64 TLocks::UltimoRipristino() {
    try {
        if (!m_archivio->Aperto()) m_archivio->Apri();
        return m_archivio->UltimoAvviso(AVVISO_RIPRISTINO);
    } catch (...) {
        return -1;
    }
}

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

void RigheTitolare(TLockForm& form, const TSezioneLock& s) {
    form.AggiungiRiga(QStringLiteral("Dettaglio"), s.Info);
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

bool RiprovaLock(TLockForm& form) {
    try {
        if (!ManagerAttivo()) return false;
        form.LockList->clear();
        const int risultato = StartPerTipo(form.Item, form.LockType, form.Info, 0);
        if (risultato == LOCK_PRESO) return true;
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

void ControllaAvvisiLocks() {
    // The message of a notice waits for the user: the next turn of the
    // timer meanwhile finds this one still at work and leaves.
    static bool inCorso = false;
    if (inCorso || ApplicazioneTerminata || !ManagerAttivo()) return;
    // Kept for later while a restore of this workstation is under way: no
    // message waits for a click while the exclusive lock is held.
    if (AvvisiRinviati()) return;
    inCorso = true;
    if (ServerSenzaRisposta()) {
        inCorso = false;
        return;
    }
    Locks->AggiornaPostazione();
    const std::vector<TAvvisoLocks> avvisi = Locks->NuoviAvvisi();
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
    if (ripristinato) {
        // The restored tables are new ones, and whatever a window still
        // shows was read before them.
        TUniDB::SchemaCambiato();
        if (ChiudiQuadriDopoRipristino) ChiudiQuadriDopoRipristino();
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
}

QString DescriviDurataLock(int secondi) {
    if (secondi % 3600 == 0)
        return secondi == 3600 ? QStringLiteral("1 ora") : QStringLiteral("%1 ore").arg(secondi / 3600);
    if (secondi % 60 == 0)
        return secondi == 60 ? QStringLiteral("1 minuto") : QStringLiteral("%1 minuti").arg(secondi / 60);
    return secondi == 1 ? QStringLiteral("1 secondo") : QStringLiteral("%1 secondi").arg(secondi);
}

QString UtenteProgrammaLock() {
    return PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount.trimmed();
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
    const bool ok = Locks->CreaTabellaLocks() && Locks->ApriTabellaLocks() && Locks->RimuoviUserLocks();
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
    if (!ApplicazioneTerminata && FrameworkAvviato && Locks->SecondiSenzaRisposta() < SOGLIA_SILENZIO_S) {
        Locks->RimuoviUserLocks();
        Locks->EliminaTabellaLocks();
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
    if (StartPerTipo(item, lockType, info, 1000) == LOCK_PRESO) return true;
    // Nobody can answer the wait window in an unattended run: a lock held
    // elsewhere is refused at once instead of waiting for ever.
    if (ApplicazioneTerminata || PrgConf.CommandLine.ExpoQuilvo) return false;
    const bool preso = ExecuteLockForm(item, info, lockType, 1000, abortLockOp, RiprovaLock);
    ElaboraMessaggi();
    return preso;
}

bool EndLock(const QString& id, TLockType lockType) {
    if (!ManagerAttivo()) return false;
    const QString item = Normalizza(id, lockType);
    if (EndPerTipo(item, lockType, 1000)) return true;
    if (ApplicazioneTerminata) return false;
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

bool AcquisisciLock(const QString& nomeLock, const QString& info, bool abortAbilitato) {
    return StartLock(nomeLock, ltTabella, info, abortAbilitato);
}

bool RilasciaLock(const QString& nomeLock) {
    return EndLock(nomeLock, ltTabella);
}
