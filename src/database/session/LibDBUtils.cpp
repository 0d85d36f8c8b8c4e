#include "database/LibDBUtils.h"

#include "database/LibDB.h"
#include "database/LibDBMotori.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>

namespace {
// The major part of a dotted version; -1 when it is not a number.
int Parte(const QString& versione, int indice) {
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
    return maj > maggiore || (maj == maggiore && min >= minore);
}

bool VerificaConnessioneSQLServer(TDBParams params, QStringList* motivo, bool tieni) {
    static int verifiche = 0;
    const QString nome = QStringLiteral("iva_verifica_connessione_%1").arg(++verifiche);
    bool ok = false;
    try {
        auto dialetto = CreaDialettoDB(params.Motore);
        if (!dialetto) {
            if (motivo)
                *motivo = QStringList{QStringLiteral("Motore database non supportato: ") + params.Motore};
            return false;
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(dialetto->DriverQt(), nome);
            try {
                dialetto->ConfiguraConnessione(db, params);
                ok = db.open();
                if (!ok && motivo) *motivo = dialetto->MotivoConnessioneFallita(params, db.lastError());
            } catch (const EErroreDB& e) {
                ok = false;
                if (motivo) *motivo = QStringList{e.Messaggio()};
            }
            if (ok && tieni) {
                TUniDB::TieniConnessioneVerificata(nome);
                return true;
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(nome);
        return ok;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("VerificaConnessioneSQLServer"));
        return false;
    }
}

QString TitoloConnessioneFallita(const QString& server, const QStringList& motivo) {
    const bool muto = motivo.isEmpty() || motivo.first().contains(QStringLiteral("non risponde"));
    return muto ? QStringLiteral("Impossibile connettersi al server: ") + server
                : QStringLiteral("Connessione al database non riuscita (server ") + server +
                      QStringLiteral(").");
}

TUniDB* CreaConnessioneSQLServer(TDBParams params, bool turnoDiAvvio) {
    TUniDB* sessione = nullptr;
    try {
        sessione = new TUniDB;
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
        if (client.isEmpty()) {
            ViewMessaggio({QStringLiteral("Versione client %1 non trovata").arg(motore)}, QString(),
                          tmInformazione);
            return false;
        }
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
