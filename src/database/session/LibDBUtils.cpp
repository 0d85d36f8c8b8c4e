/*
 * Tries connections with given parameters, creates and frees the session, and checks client and
 * server versions against the dialect's minimum. A verification opens a Qt connection under a
 * fresh name, or the one prepared earlier in a static slot; a success that is to be kept passes to
 * TUniDB by name, otherwise the connection is closed and removed. The slot changes only on the
 * main thread, so calls from elsewhere leave it alone. Preparation helps only if it comes before a
 * keeping verification with equal parameters, and the version check needs a connected UniDB.
 */
#include "database/LibDBUtils.h"

#include "database/LibDB.h"
#include "database/LibDBMotori.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <QThread>

#include <memory>
#include <utility>

namespace {
// The major part of a dotted version; -1 when it is not a number.
int Parte(const QString& versione, int indice) {
    // The part at indice is read, not only the major: "3.39" gives 3 for 0 and 39 for 1. A missing
    // later part counts as 0, so "15" reads as 15.0, while text such as "16beta1" gives -1.
    const QStringList parti = versione.trimmed().split(u'.');
    if (indice >= parti.size()) return indice == 0 ? -1 : 0;
    bool ok = false;
    const int n = parti[indice].trimmed().toInt(&ok);
    return ok ? n : -1;
}
} // namespace

bool VersioneSufficiente(const QString& versione, int maggiore, int minore) {
    const int maj = Parte(versione, 0);
    const int min = Parte(versione, 1);
    if (maj < 0 || min < 0) return false;
    // Parts are compared as numbers: against 3.39, "3.9" fails because 9 < 39, and "4.0" passes on
    // its major alone.
    return maj > maggiore || (maj == maggiore && min >= minore);
}

namespace {

QString NuovoNomeVerifica() {
    // The counter moves on at each call, so a new attempt does not take the name of a connection
    // still prepared or kept.
    static int verifiche = 0;
    return QStringLiteral("iva_verifica_connessione_%1").arg(++verifiche);
}

// The connection made ready ahead (PreapriConnessioneDati): registered and
// configured on the main thread, which is the one that opens and uses it. A
// QSqlDatabase connection belongs to the thread that made it: one opened on
// another thread and handed over is something Qt does not promise to bear.
// The slow part that needs no connection of Qt, loading the client library,
// is already done on its own thread by the lock store's early open.
struct TPreaperturaDati {
    TDBParams Parametri;
    std::shared_ptr<TDialettoDB> Dialetto;
    QString Nome;
};

std::unique_ptr<TPreaperturaDati>& PreaperturaDati() {
    // The holder is allocated once and never deleted, so no destructor runs for it while the
    // program's statics are torn down.
    static auto* p = new std::unique_ptr<TPreaperturaDati>;
    return *p;
}

bool SulFiloPrincipale() {
    // Without an application object there is no main thread to compare with, and the answer is
    // false.
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The connection made ready for these parameters; nullptr when there is
// none for them (one for others is removed).
std::unique_ptr<TPreaperturaDati> PrendiPreaperturaDati(const TDBParams& params) {
    if (!PreaperturaDati() || !SulFiloPrincipale()) return nullptr;
    if (PreaperturaDati()->Parametri != params) {
        ScartaConnessioneDatiPreaperta();
        return nullptr;
    }
    // Moving empties the slot: the connection serves one attempt, and whoever receives it must
    // keep or remove the name registered with Qt.
    return std::move(PreaperturaDati());
}

// Opens the connection registered as nome; motivo, when given, receives why
// it failed. Keeps it when tieni and it opened, else removes it.
bool ApriConnessioneVerifica(TDialettoDB& dialetto, const QString& nome, const TDBParams& params,
                             QStringList* motivo, bool tieni) {
    bool ok = false;
    {
        // This block ends the handle's life before removeDatabase below, since Qt wants no
        // QSqlDatabase still referring to a connection being removed. The false argument looks the
        // name up without opening it.
        QSqlDatabase db = QSqlDatabase::database(nome, false);
        try {
            // A prepared connection is already registered and configured, so it goes straight to
            // the open; a new name is set up here first.
            if (!db.isValid()) {
                db = AggiungiConnessioneSessione(dialetto, nome);
                dialetto.ConfiguraConnessione(db, params);
            }
            ok = db.open();
            // motivo is written only on failure; after a success it keeps whatever the caller had
            // in it.
            if (!ok && motivo) *motivo = dialetto.MotivoConnessioneFallita(params, db.lastError());
        } catch (const EErroreDB& e) {
            ok = false;
            if (motivo) *motivo = QStringList{e.Messaggio()};
        }
        if (ok && tieni) {
            // Only the name is handed over; the connection stays open in Qt's registry, hence the
            // return before the close and removal below.
            TUniDB::TieniConnessioneVerificata(nome);
            return true;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
    return ok;
}

} // namespace

void PreapriConnessioneDati(const TDBParams& params) {
    // Dropping the previous one first keeps at most one prepared connection, even when the new
    // settings turn out not to qualify.
    ScartaConnessioneDatiPreaperta();
    if (!SulFiloPrincipale() || !params.Password.isEmpty() || params.Server.isEmpty()) return;
    std::shared_ptr<TDialettoDB> dialetto;
    try {
        dialetto = CreaDialettoDB(params.Motore);
    } catch (...) {
        // Silent on purpose of the flow: the slot stays empty and the later verification creates
        // the dialect itself and reports the failure.
        return;
    }
    if (!dialetto || dialetto->DriverQt() != QStringLiteral("QPSQL")) return;
    auto p = std::make_unique<TPreaperturaDati>();
    p->Parametri = params;
    p->Dialetto = dialetto;
    p->Nome = NuovoNomeVerifica();
    {
        QSqlDatabase db;
        try {
            db = AggiungiConnessioneSessione(*dialetto, p->Nome);
            dialetto->ConfiguraConnessione(db, params);
        } catch (...) {
            // The verification tries the ordinary way, which says why.
            db = QSqlDatabase();
            // The handle was reset on the line above so that nothing refers to the connection when
            // its name is removed.
            QSqlDatabase::removeDatabase(p->Nome);
            return;
        }
    }
    // Stored only once fully configured, and still closed: the log-in happens in
    // ApriConnessioneVerifica.
    PreaperturaDati() = std::move(p);
}

void ScartaConnessioneDatiPreaperta() {
    if (!PreaperturaDati() || !SulFiloPrincipale()) return;
    // The slot is emptied first, while p keeps the name alive for the removal.
    std::unique_ptr<TPreaperturaDati> p = std::move(PreaperturaDati());
    QSqlDatabase::removeDatabase(p->Nome);
}

bool VerificaConnessioneSQLServer(TDBParams params, QStringList* motivo, bool tieni) {
    std::unique_ptr<TPreaperturaDati> pre;
    // Only a connection that will be kept may use the prepared one; a plain check discards it and
    // makes its own.
    if (tieni)
        pre = PrendiPreaperturaDati(params);
    else
        ScartaConnessioneDatiPreaperta();
    try {
        // The prepared connection goes with the dialect that configured it. If the open fails it
        // is removed, and the next attempt starts from a new name.
        if (pre) return ApriConnessioneVerifica(*pre->Dialetto, pre->Nome, params, motivo, tieni);
        auto dialetto = CreaDialettoDB(params.Motore);
        if (!dialetto) {
            if (motivo)
                *motivo = QStringList{QStringLiteral("Motore database non supportato: ") + params.Motore};
            return false;
        }
        return ApriConnessioneVerifica(*dialetto, NuovoNomeVerifica(), params, motivo, tieni);
    } catch (...) {
        // Whatever escapes the attempt is reported here, and motivo is not filled on this path.
        SegnalaEccezione(QStringLiteral("VerificaConnessioneSQLServer"));
        return false;
    }
}

QString TitoloConnessioneFallita(const QString& server, const QStringList& motivo) {
    // The choice rests on the wording of the first line: no reason at all, or one containing "non
    // risponde", gives the unreachable title. A change to that phrase where the reasons are
    // written must be matched here.
    const bool muto = motivo.isEmpty() || motivo.first().contains(QStringLiteral("non risponde"));
    return muto ? QStringLiteral("Impossibile connettersi al server: ") + server
                : QStringLiteral("Connessione al database non riuscita (server ") + server +
                      QStringLiteral(").");
}

TUniDB* CreaConnessioneSQLServer(TDBParams params, bool turnoDiAvvio) {
    // Declared outside the try so that the catch can free a half-made session; if the allocation
    // itself throws it is still null, and deleting null does nothing.
    TUniDB* sessione = nullptr;
    try {
        sessione = new TUniDB;
        // The turn is requested before connecting, so ConnettiServer runs with the request already
        // made.
        if (turnoDiAvvio) sessione->ChiediTurnoDiAvvio();
        if (!sessione->ConnettiServer(params)) {
            delete sessione;
            return nullptr;
        }
        return sessione;
    } catch (...) {
        delete sessione;
        SegnalaEccezione(QStringLiteral("CreaConnessioneSQLServer"));
        return nullptr;
    }
}

void ChiudiConnessioneSQLServer(TUniDB*& sessione) {
    // Deleting null is harmless, so a second call on the same variable changes nothing.
    delete sessione;
    sessione = nullptr;
}

bool VerificaVersioneSQLServer() {
    if (!UniDB || !UniDB->Connesso()) return false;
    try {
        const TDialettoDB& d = UniDB->Dialetto();
        const QString motore = d.NomeMotore();
        const int maj = d.VersioneMinimaMaggiore();
        const int min = d.VersioneMinimaMinore();
        const QString minima = QStringLiteral("%1.%2").arg(maj).arg(min);
        const QString client = d.VersioneClient();
        // The client is judged before the server, and the first problem found is the only one
        // shown.
        if (client.isEmpty()) {
            ViewMessaggio({QStringLiteral("Versione client %1 non trovata").arg(motore)}, QString(),
                          tmInformazione);
            return false;
        }
        // Only the major part is tested here; an unreadable minor is refused by
        // VersioneSufficiente below.
        if (Parte(client, 0) < 0) {
            ViewMessaggio({QStringLiteral("Versione client %1 non corretta: ").arg(motore) + client},
                          QString(), tmInformazione);
            return false;
        }
        if (!VersioneSufficiente(client, maj, min)) {
            ViewMessaggio({QStringLiteral("Versione client %1 non valida: ").arg(motore) + client, QString(),
                           QStringLiteral("Installare il client %1 %2 o superiore").arg(motore, minima)},
                          QString(), tmInformazione);
            return false;
        }
        const QString server = UniDB->VersioneServer();
        if (server.isEmpty()) {
            ViewMessaggio({QStringLiteral("Versione %1 non trovata").arg(motore)}, QString(), tmInformazione);
            return false;
        }
        if (Parte(server, 0) < 0) {
            ViewMessaggio({QStringLiteral("Versione %1 non corretta: ").arg(motore) + server}, QString(),
                          tmInformazione);
            return false;
        }
        // The server must reach the same minimum as the client library.
        if (!VersioneSufficiente(server, maj, min)) {
            ViewMessaggio(
                {QStringLiteral("Versione/istanza %1 non valida: ").arg(motore) + server, QString(),
                 QStringLiteral("Installare/selezionare un'istanza %1 %2 o superiore").arg(motore, minima)},
                QString(), tmInformazione);
            return false;
        }
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("VerificaVersioneSQLServer"));
        return false;
    }
}
