/*
 * Fetches a web address into memory or into a file and gives a failed transfer a class and an
 * Italian reason. The blocking helpers further down build a TDownload on the stack, set its limits
 * and call Esegui, which runs Avvia and waits in a local event loop. Avvia checks the address,
 * opens the target, sends the request and arms two timers; the reply's callbacks then vet
 * redirects, read the announced length and store the bytes. Every reported ending passes through
 * Chiudi, either directly or by way of Fallisci, which first aborts a live request. Settings must
 * be made before Avvia, since it reads them once to build the request.
 */
#include "filing/LibDownload.h"

#include "framework/LibEccezioni.h"
#include "framework/LibFinestreInAttesa.h"
#include "framework/LibMessaggi.h"
#include "framework/LibNomeFile.h"
#include "framework/LibUtils.h"
#include "framework/ModuloRete.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFileInfo>

#include <algorithm>
#include <limits>

// Shared by all transfers and read at the moment a rule is needed, so a change also reaches
// transfers that are already running.
TRegoleDownload RegoleDownload;

namespace {

// Compared as text with the host of the address, so "localhost" does not match.
const QString LOOPBACK = QStringLiteral("127.0.0.1");

// The Italian reason of an HTTP error status.
QString TestoStatoHttp(int codice) {
    QString testo;
    switch (codice) {
    case 400:
        testo = QStringLiteral("richiesta non valida");
        break;
    case 401:
    case 403:
        testo = QStringLiteral("accesso negato dal server");
        break;
    case 404:
    case 410:
        testo = QStringLiteral("file non trovato sul server");
        break;
    case 500:
        testo = QStringLiteral("errore interno del server");
        break;
    case 502:
    case 504:
        testo = QStringLiteral("il server intermedio non ha ottenuto risposta");
        break;
    case 503:
        testo = QStringLiteral("servizio temporaneamente non disponibile");
        break;
    // Any other status lands here, for example 429; the number added below still tells the cases
    // apart.
    default:
        testo = QStringLiteral("il server ha rifiutato la richiesta");
        break;
    }
    return testo + QStringLiteral(" (HTTP ") + QString::number(codice) + QStringLiteral(")");
}

// The class of a network error and its Italian text.
TEsitoDownload ClasseErrore(const TRispostaRete& r, QString& testo) {
    // The class picks the heading the user sees (TitoloErroreDownload): edConnessione when the
    // network, the proxy or the host name fails, edSito when the site or its redirects are
    // refused, edLettura when the exchange breaks off.
    switch (r.Errore()) {
    case TErroreRete::HostSconosciuto:
        testo = QStringLiteral("server non trovato (nome dell'host sconosciuto)");
        return edConnessione;
    case TErroreRete::ReteAssente:
        testo = QStringLiteral("rete non disponibile");
        return edConnessione;
    case TErroreRete::Proxy:
        testo = QStringLiteral("proxy non raggiungibile");
        return edConnessione;
    case TErroreRete::ConnessioneRifiutata:
        testo = QStringLiteral("connessione rifiutata dal server");
        return edSito;
    case TErroreRete::ConnessioneSicura:
        testo = QStringLiteral("connessione sicura non riuscita (certificato non valido)");
        return edSito;
    case TErroreRete::TroppiRedirect:
        testo = QStringLiteral("troppi reindirizzamenti");
        return edSito;
    case TErroreRete::RedirectInsicuro:
        testo = QStringLiteral("reindirizzamento da https a http rifiutato");
        return edSito;
    case TErroreRete::ProtocolloSconosciuto:
        testo = QStringLiteral("protocollo non supportato");
        return edSito;
    case TErroreRete::ChiusaDalServer:
        testo = r.TestoErrore().isEmpty()
                    ? QStringLiteral("connessione chiusa dal server prima della fine del file")
                    : r.TestoErrore();
        return edLettura;
    case TErroreRete::RispostaNonValida:
        testo = r.TestoErrore();
        return edLettura;
    case TErroreRete::Timeout:
        testo = QStringLiteral("il server non risponde");
        return edLettura;
    // An error without a text of its own counts as a broken read, and its number is kept in the
    // message for diagnosis.
    default:
        testo = QStringLiteral("errore di rete ") + QString::number(r.CodiceErrore());
        return edLettura;
    }
}

} // namespace

QString CompletaIndirizzo(const QString& url, const QString& schemaPredefinito) {
    const QString u = url.trimmed();
    if (u.isEmpty()) return u;
    // A scheme is letters (then letters, digits, "+", "-", ".") followed by "://".
    const int sep = u.indexOf(QStringLiteral("://"));
    if (sep > 0) {
        bool schema = u.at(0).isLetter();
        for (int i = 1; i < sep && schema; ++i) {
            const QChar c = u.at(i);
            schema = c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.';
        }
        if (schema) return u;
    }
    return schemaPredefinito + QStringLiteral("://") + u;
}

// Applied both to the first address and to each redirect target, so a permitted server cannot pass
// the request on to a host outside the origin. The checks run from validity to scheme to host, and
// the first that fails supplies the reason.
bool IsIndirizzoAmmesso(const QUrl& url, const TOrigineAmmessa& origine, QString* motivo) {
    auto rifiuta = [&](const QString& m) {
        if (motivo) *motivo = m;
        return false;
    };
    if (!url.isValid() || url.host().isEmpty())
        return rifiuta(QStringLiteral("indirizzo non valido: ") + url.toString());
    const QString schema = url.scheme().toLower();
    const QString host = url.host().toLower();
    const bool loopback = RegoleDownload.HttpSuLoopback && host == LOOPBACK;
    if (schema != QStringLiteral("https") && !(schema == QStringLiteral("http") && loopback))
        return rifiuta(QStringLiteral("indirizzo non sicuro (è ammesso solo https): ") + url.toString());
    // An empty list lifts only the host check; the scheme rule above still holds.
    if (!origine.Host.isEmpty()) {
        bool trovato = false;
        for (const QString& h : origine.Host)
            if (h.compare(host, Qt::CaseInsensitive) == 0) trovato = true;
        if (!trovato) return rifiuta(QStringLiteral("server non autorizzato: ") + url.host());
    }
    return true;
}

bool IsNomeFileSemplice(const QString& nome) {
    // A name the one name routine would change is not taken as it is: the
    // file would be saved, or looked for, under another name.
    return !nome.isEmpty() && NomeFileDaTesto(nome) == nome;
}

QString NomeFileDaIndirizzo(const QString& url) {
    QStringView u = QStringView(url).trimmed();
    // The query and the fragment are cut first, because a slash inside them would otherwise be
    // taken for the last separator: "a/b.zip?p=x/y" must give "b.zip".
    for (qsizetype i = 0; i < u.size(); ++i)
        if (u[i] == u'?' || u[i] == u'#') {
            u = u.left(i);
            break;
        }
    // The last segment decoded on its own, so that "%2F" or "%5C" in it make
    // it no plain name rather than another one.
    const QStringView segmento = u.mid(u.lastIndexOf(u'/') + 1);
    const QString nome =
        segmento.contains(u'%') ? QUrl::fromPercentEncoding(segmento.toUtf8()) : segmento.toString();
    // An address that ends in a slash has an empty last segment, which is no plain name, so the
    // answer is empty as well.
    return IsNomeFileSemplice(nome) ? nome : QString();
}

// ---------------------------------------------------------------------------

TDownload::TDownload(const QString& url, const QString& nomeFile, QObject* parent)
    : QObject(parent), m_url(QUrl(url.trimmed())), m_nomeFile(nomeFile) {
    m_inattivita.setSingleShot(true);
    connect(&m_inattivita, &QTimer::timeout, this, [this] {
        // Zero or less means the common rule, the same choice Avvia makes when it arms the timer.
        // Whole seconds are shown as such: 30000 gives "30 secondi", 1500 gives "1500
        // millisecondi".
        const int ms = m_timeoutMs > 0 ? m_timeoutMs : RegoleDownload.TimeoutMs;
        const QString durata = ms % 1000 == 0 ? QString::number(ms / 1000) + QStringLiteral(" secondi")
                                              : QString::number(ms) + QStringLiteral(" millisecondi");
        Fallisci(edLettura, QStringLiteral("nessuna risposta dal server entro ") + durata);
    });
    m_scadenza.setSingleShot(true);
    connect(&m_scadenza, &QTimer::timeout, this, &TDownload::Scadenza);
}

// The result can grow during a transfer, because it follows the larger of the announced size and
// the bytes received. With the default rules 100 MiB take 3200 s at the floor rate, plus the 60 s
// base: 3260 s. From about 223 MiB on, the two-hour ceiling applies.
int64_t TDownload::DurataAmmessa() const {
    if (m_durataMassimaMs > 0) return m_durataMassimaMs;
    const TRegoleDownload& r = RegoleDownload;
    const int64_t atteso = std::max(m_dimensione, m_ricevuti);
    // Whole seconds and the remainder are converted separately, so that a huge size is not
    // multiplied by 1000 before the division. 50000 bytes at 32768 per second give 1000 + 525 =
    // 1525 ms. A rate of zero or less would divide badly, so it yields the ceiling instead.
    const int64_t perDimensione =
        r.VelocitaMinima > 0
            ? atteso / r.VelocitaMinima * 1000 + atteso % r.VelocitaMinima * 1000 / r.VelocitaMinima
            : int64_t(r.DurataMassimaMs);
    return std::min<int64_t>(r.DurataMassimaMs, int64_t(r.DurataBaseMs) + perDimensione);
}

// The limit may have grown with the bytes that came meanwhile: the transfer
// goes on until the limit as it stands now.
void TDownload::Scadenza() {
    if (m_esito != edInCorso) return;
    // Avvia arms this timer before any size is known, so with the default rules it first fires
    // after 60 s. If 100 MiB were announced meanwhile, the limit is now 3260 s and the timer is
    // started again for the remaining 3200 s.
    const int64_t limite = DurataAmmessa();
    const int64_t trascorso = Trascorso();
    if (trascorso < limite) {
        m_scadenza.start(static_cast<int>(std::min<int64_t>(limite - trascorso, 24 * 3600 * 1000)));
        return;
    }
    Fallisci(edLettura,
             QStringLiteral("il trasferimento non si è concluso entro %1 secondi").arg(limite / 1000));
}

TDownload::~TDownload() {
    // The callbacks capture this object, so they are detached before the abort, which could
    // otherwise call back into a half-destroyed transfer. Terminato is not emitted on this path.
    if (m_esito == edInCorso && m_reply) {
        m_reply->Scollega();
        m_reply->Interrompi();
    }
    // The reply goes before the file, since its callbacks write into that file.
    m_reply.reset();
    ScartaParziale();
}

// The origin is copied, so the caller's object need not outlive the call. Without this call no
// origin check is made at all, which differs from an origin with an empty host list: that one
// still demands https.
void TDownload::SetOrigine(const TOrigineAmmessa& origine) {
    m_origine = std::make_unique<TOrigineAmmessa>(origine);
}

// May be called repeatedly: once the file object is gone it does nothing. Fine relies on this by
// dropping the object after the file has its final name.
void TDownload::ScartaParziale() {
    if (m_file) m_file->Abbandona();
    m_file.reset();
}

void TDownload::Avvia() {
    // Started before any early return, because Scadenza measures the overall limit from here.
    m_cronometro.start();
    QString motivo;
    if (m_origine && !IsIndirizzoAmmesso(m_url, *m_origine, &motivo)) {
        // Reported after the caller connected its slots.
        FinestreInAttesa::Rinvia(this, [this, motivo] { Chiudi(edSito, motivo); });
        return;
    }
    const QString schema = m_url.scheme().toLower();
    // Needed for transfers without an origin, which skipped the stricter check above.
    if (!m_url.isValid() || m_url.host().isEmpty() ||
        (schema != QStringLiteral("http") && schema != QStringLiteral("https"))) {
        FinestreInAttesa::Rinvia(
            this, [this] { Chiudi(edSito, QStringLiteral("indirizzo non valido: ") + m_url.toString()); });
        return;
    }
    // The target is opened before the request is sent, so a folder that cannot be written is
    // reported without asking the server for anything.
    if (!m_nomeFile.isEmpty()) {
        // What killed downloads left beside it goes first.
        PulisciFileParziali(QFileInfo(m_nomeFile).absolutePath());
        m_file = std::make_unique<TFileIntero>(m_nomeFile);
        if (!m_file->Apri()) {
            const QString e = m_file->Errore();
            m_file.reset();
            FinestreInAttesa::Rinvia(this, [this, e] { Chiudi(edFile, e); });
            return;
        }
    }
    QString errore;
    TModuloRete* modulo = CaricaModuloRete(&errore);
    if (!modulo) {
        // Chiudi also discards the temporary file opened just above.
        FinestreInAttesa::Rinvia(this, [this, errore] { Chiudi(edConnessione, errore); });
        return;
    }
    TRichiestaRete req;
    req.Metodo = m_soloTesta ? TRichiestaRete::Head : TRichiestaRete::Get;
    req.Indirizzo = m_url;
    req.UserAgent = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("IVA_2025")
                                                                  : QCoreApplication::applicationName();
    // Every request reaches the server: nothing from a cache, nothing stored.
    req.SenzaCache = true;
    req.NonSalvare = true;
    req.Intestazioni = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    req.Redirect = TRedirectRete::Verificato;
    // The count is kept here (see Reindirizzata): the network layer's own limit
    // ends a long chain as if it had succeeded, with an empty body.
    req.MassimoRedirect = RegoleDownload.MassimoRedirect + 1;
    // The reply belongs to this object from here on and lives until the destructor, even after the
    // transfer has ended.
    m_reply.reset(modulo->Invia(req));
    m_reply->Reindirizzata = [this](const QUrl& dest) {
        // Each hop is checked: never from https down to http, and within the
        // origin; a loop or a chain longer than the rule allows is a failure.
        if (++m_redirect > RegoleDownload.MassimoRedirect) {
            Fallisci(edSito, QStringLiteral("troppi reindirizzamenti"));
            return;
        }
        // The set holds the addresses already left and m_url the current one, hence the two tests.
        // For A to B to A, the first hop stores A, and the second finds it there.
        if (m_visitati.contains(dest) || dest == m_url) {
            Fallisci(edSito, QStringLiteral("troppi reindirizzamenti (ciclo di indirizzi)"));
            return;
        }
        m_visitati.insert(m_url);
        QString m;
        const bool abbassa = m_url.scheme().toLower() == QStringLiteral("https") &&
                             dest.scheme().toLower() != QStringLiteral("https");
        if (abbassa) {
            Fallisci(edSito,
                     QStringLiteral("reindirizzamento da https a http rifiutato: ") + dest.toString());
            return;
        }
        if (m_origine && !IsIndirizzoAmmesso(dest, *m_origine, &m)) {
            Fallisci(edSito, QStringLiteral("reindirizzamento rifiutato, ") + m);
            return;
        }
        if (dest.scheme().toLower() != QStringLiteral("http") &&
            dest.scheme().toLower() != QStringLiteral("https")) {
            Fallisci(edSito, QStringLiteral("reindirizzamento rifiutato: ") + dest.toString());
            return;
        }
        // Updated before the hop is allowed, so that the next redirect is compared with this
        // address and IndirizzoFinale reports where the body came from.
        m_url = dest;
        m_reply->ConsentiRedirect();
    };
    m_reply->Intestazioni = [this] {
        m_codiceHttp = m_reply->CodiceHttp();
        // A length that is no whole number of bytes is a broken answer, not an
        // unknown size. The headers of a redirect's hops come joined by ", ":
        // the last value is the answer's own.
        if (m_reply->HaIntestazione("Content-Length") && m_codiceHttp < 300) {
            bool ok = false;
            QByteArray testo = m_reply->Intestazione("Content-Length");
            // For "120, 4096" the text after the last comma is " 4096", trimmed to 4096. Without a
            // comma lastIndexOf gives -1, so the whole value is kept.
            testo = testo.mid(testo.lastIndexOf(',') + 1).trimmed();
            const qlonglong n = testo.toLongLong(&ok);
            // The number parser accepts a leading plus sign, which a length may not have, so it is
            // tested apart. An empty or overflowing value already fails through ok.
            if (!ok || n < 0 || testo.startsWith('+')) {
                Fallisci(edLettura, QStringLiteral("risposta del server non valida (lunghezza \"") +
                                        QString::fromLatin1(testo.left(40)) + QStringLiteral("\")"));
                return;
            }
            // A compressed body is longer once decoded: its length (checked by
            // the network module) is no size of the file.
            const QByteArray codifica = m_reply->Intestazione("Content-Encoding").trimmed().toLower();
            // Zero stands for unknown: Fine then skips its length comparison, and DurataAmmessa
            // goes by the bytes received.
            m_dimensione = codifica.isEmpty() || codifica == "identity" ? n : 0;
        } else {
            m_dimensione = 0;
        }
    };
    m_reply->DatiDisponibili = [this] { LeggiDisponibili(); };
    m_reply->Finita = [this] { Fine(); };
    // Two independent limits: this one is restarted whenever data comes, while the next bounds the
    // whole transfer and so catches a server that trickles bytes.
    m_inattivita.start(m_timeoutMs > 0 ? m_timeoutMs : RegoleDownload.TimeoutMs);
    m_scadenza.start(static_cast<int>(DurataAmmessa()));
}

void TDownload::LeggiDisponibili() {
    if (!m_reply || m_esito != edInCorso) return;
    // Restarts with the interval set in Avvia, for an error page too, since the server is
    // evidently still answering.
    m_inattivita.start();
    const int codice = m_reply->CodiceHttp();
    // An error page is not the file: its body is never written.
    if (codice >= 300) {
        // The bytes are read and dropped, so they do not pile up in the reply while Fine waits to
        // judge the status.
        m_reply->LeggiTutto();
        return;
    }
    const QByteArray parte = m_reply->LeggiTutto();
    if (parte.isEmpty()) return;
    if (m_file) {
        // A short write, as on a full disk, ends the transfer at once; going on would leave a gap
        // in the file.
        if (m_file->File().write(parte) != parte.size()) {
            Fallisci(edFile, m_file->Errore());
            return;
        }
    } else {
        // Tested before appending, so the buffer never exceeds the limit; a reply of exactly that
        // size is still accepted.
        if (m_dati.size() + parte.size() > RegoleDownload.MassimoInMemoria) {
            Fallisci(edLettura, QStringLiteral("risposta troppo grande (oltre %1 MB)")
                                    .arg(RegoleDownload.MassimoInMemoria / (1024 * 1024)));
            return;
        }
        m_dati += parte;
    }
    m_ricevuti += parte.size();
    // A slot may call Annulla here and end the transfer, so nothing in this method follows the
    // signal, and Fine checks the outcome again after calling it.
    emit Progresso(m_ricevuti, m_dimensione);
}

void TDownload::Fine() {
    if (!m_reply || m_esito != edInCorso) return;
    m_inattivita.stop();
    // Collects what arrived since the last data event; without it the tail of the body would be
    // missing and the length test below would fail.
    LeggiDisponibili();
    if (m_esito != edInCorso) return;
    m_codiceHttp = m_reply->CodiceHttp();
    const TErroreRete errore = m_reply->Errore();
    // The status is judged before the network error, so that a 404 is reported as a missing file
    // even if the network module flags an error as well.
    if (m_codiceHttp >= 400) {
        Chiudi(edSito, TestoStatoHttp(m_codiceHttp));
        return;
    }
    if (errore != TErroreRete::Nessuno) {
        QString testo;
        const TEsitoDownload classe = ClasseErrore(*m_reply, testo);
        Chiudi(classe, testo);
        return;
    }
    if (m_codiceHttp >= 300) {
        Chiudi(edSito, QStringLiteral("reindirizzamento senza destinazione (HTTP ") +
                           QString::number(m_codiceHttp) + QStringLiteral(")"));
        return;
    }
    // Only a 2xx answer carries the file: an interim status left at the end
    // (a broken exchange) is no success with an empty body.
    if (m_codiceHttp < 200) {
        Chiudi(edSito, QStringLiteral("risposta del server non valida (HTTP ") +
                           QString::number(m_codiceHttp) + QStringLiteral(")"));
        return;
    }
    // A HEAD answer announces a length but carries no body, so it is exempt. This must come before
    // the file takes its final name, or a truncated body would replace a good older file.
    if (!m_soloTesta && m_dimensione > 0 && m_ricevuti != m_dimensione) {
        Chiudi(edLettura, QStringLiteral("file incompleto: ricevuti ") + QString::number(m_ricevuti) +
                              QStringLiteral(" byte su ") + QString::number(m_dimensione));
        return;
    }
    if (m_file) {
        // The complete file takes the target's name; an older one is replaced only now.
        if (!m_file->Consolida()) {
            Chiudi(edFile, m_file->Errore());
            return;
        }
        // Dropped so that no later clean-up can reach the finished file.
        m_file.reset();
    }
    Chiudi(edCompletato, QString());
}

// Ends a transfer whose request may still be running, whereas Chiudi alone serves when the request
// has finished or was never sent. Detaching first keeps the abort from coming back through Fine
// with another outcome.
void TDownload::Fallisci(TEsitoDownload esito, const QString& errore) {
    if (m_esito != edInCorso) return;
    m_inattivita.stop();
    m_scadenza.stop();
    if (m_reply) {
        m_reply->Scollega();
        m_reply->Interrompi();
    }
    Chiudi(esito, errore);
}

// Has no effect on a transfer that has already ended. Otherwise Terminato is emitted before this
// call returns.
void TDownload::Annulla() {
    Fallisci(edInterrotto, QStringLiteral("download interrotto"));
}

void TDownload::Chiudi(TEsitoDownload esito, const QString& errore) {
    // The first ending wins: a deferred failure from Avvia that arrives after Annulla is ignored,
    // and Terminato is emitted once.
    if (m_esito != edInCorso) return;
    m_inattivita.stop();
    m_scadenza.stop();
    m_esito = esito;
    m_errore = errore;
    if (esito != edCompletato) ScartaParziale();
    // No more events: the request itself goes with the transfer's object,
    // never from inside one of its own events.
    if (m_reply) m_reply->Scollega();
    // Comes last, so that slots find the outcome, the reason and the disk in their final state.
    emit Terminato();
}

// Other events of the thread are served while this waits, so the caller's own slots and timers can
// run before it returns.
TEsitoDownload TDownload::Esegui() {
    QEventLoop ciclo;
    connect(this, &TDownload::Terminato, &ciclo, &QEventLoop::quit);
    Avvia();
    // If the transfer has already ended inside Avvia, quit came before the loop was running and
    // would be lost; entering the loop would then wait forever.
    if (!IsFinito()) ciclo.exec();
    return m_esito;
}

QString TitoloErroreDownload(TEsitoDownload esito) {
    switch (esito) {
    case edConnessione:
        return QStringLiteral("Impossibile connettersi ad internet");
    case edSito:
        return QStringLiteral("Impossibile raggiungere il sito web");
    case edLettura:
        return QStringLiteral("Impossibile leggere dal sito web");
    case edFile:
        return QStringLiteral("Impossibile scrivere il file scaricato");
    case edInterrotto:
        return QStringLiteral("Download interrotto");
    // A completed or still running transfer has no heading.
    default:
        return QString();
    }
}

// ---------------------------------------------------------------------------

namespace {
constexpr int kDurataLetturaTestoMs = 60 * 1000;
} // namespace

bool HTTPReadString(const QString& url, int timeoutMs, QString& testo, QString* motivo) {
    testo.clear();
    if (motivo) motivo->clear();
    if (url.trimmed().isEmpty()) {
        if (motivo) *motivo = QStringLiteral("indirizzo mancante");
        return false;
    }
    try {
        // The helper adds a missing scheme here; DownloadURL and the other routines pass the
        // address as given, and without a scheme Avvia refuses it.
        TDownload d(CompletaIndirizzo(url), QString());
        d.SetTimeout(timeoutMs);
        // A text read waits on the caller's thread: a minute at most in all.
        d.SetDurataMassima(std::max(kDurataLetturaTestoMs, 2 * timeoutMs));
        if (d.Esegui() != edCompletato) {
            if (motivo) *motivo = d.Errore();
            return false;
        }
        // Decoded as the program reads its text files (Windows-1252 unless marked).
        testo = TestoDaByte(d.Dati());
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("HTTPReadString"));
        if (motivo) *motivo = QStringLiteral("errore interno durante la lettura");
        return false;
    }
}

// The reason is dropped, so the caller cannot tell a failure from an empty page; the other
// overload can.
QString HTTPReadString(const QString& url, int timeoutMs) {
    QString testo;
    HTTPReadString(url, timeoutMs, testo);
    return testo;
}

bool DownloadURL(const QString& url, QString& testo) {
    testo.clear();
    try {
        TDownload d(url, QString());
        d.SetDurataMassima(kDurataLetturaTestoMs);
        if (d.Esegui() != edCompletato) return false;
        // Taken as text up to its first zero byte, as the page reader always did.
        QByteArray dati = d.Dati();
        // The cut is made on the raw bytes, before decoding: the bytes "ab", zero, "cd" give the
        // text "ab".
        const int zero = dati.indexOf('\0');
        if (zero >= 0) dati.truncate(zero);
        testo = QString::fromUtf8(dati);
        return true;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("DownloadURL"));
        return false;
    }
}

int64_t GetDimensioneFileRemoto(const QString& url) {
    try {
        TDownload d(url, QString());
        d.SetSoloIntestazioni(true);
        d.SetDurataMassima(kDurataLetturaTestoMs);
        if (d.Esegui() != edCompletato) return 0;
        // Also zero when the server gives no length or announces a compressed body.
        return d.Dimensione();
    } catch (...) {
        return 0;
    }
}

bool GetInetFileURL(const QString& url, const QString& nomeFile, const TProgressCallBack& callback,
                    const QStringList& righeExtra, const TOrigineAmmessa* origine) {
    try {
        TDownload d(url, nomeFile);
        if (origine) d.SetOrigine(*origine);
        // The callback takes 32-bit counts, so larger values stop at 2147483647: a 3 GiB file
        // shows that figure rather than a negative one.
        const auto limita = [](int64_t n) {
            return static_cast<int32_t>(std::min<int64_t>(n, std::numeric_limits<int32_t>::max()));
        };
        QObject::connect(&d, &TDownload::Progresso, &d, [&](qint64 ricevuti, qint64 dimensione) {
            // Runs inside the transfer's own data event. Annulla ends the transfer there, and
            // Esegui below then returns edInterrotto.
            if (callback && callback(nomeFile, limita(ricevuti), limita(dimensione)) == -1) d.Annulla();
        });
        const TEsitoDownload esito = d.Esegui();
        if (esito == edCompletato) return true;
        // The user who cancelled needs no error message, so that ending only returns false.
        if (esito != edInterrotto) {
            QStringList righe{TitoloErroreDownload(esito), QStringLiteral("Errore: ") + d.Errore()};
            if (!righeExtra.isEmpty()) righe << righeExtra.join(QStringLiteral("\r\n"));
            ViewMessaggio(righe, QString(), tmErrore);
        }
        return false;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetInetFileURL"));
        return false;
    }
}

bool IsImprontaSha256(const QString& testo) {
    const QString t = testo.trimmed();
    if (t.size() != 64) return false;
    // Explicit ranges rather than a general digit test, which would let digits of other scripts
    // through.
    for (const QChar c : t)
        if (!(c >= u'0' && c <= u'9') && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F')) return false;
    return true;
}

bool VerificaHashFile(const QString& nomeFile, const QString& sha256Atteso) {
    // Checked before the file is opened, so a malformed expectation costs no reading.
    if (!IsImprontaSha256(sha256Atteso)) return false;
    QFile f(nomeFile);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Reads the file through to its end without loading it whole, and gives false on a read error,
    // so a partial digest is never compared.
    if (!h.addData(&f)) return false;
    // toHex writes lower-case letters while the expected text may use capitals or have blanks
    // around it, hence the trimming and the comparison without case.
    return QString::fromLatin1(h.result().toHex()).compare(sha256Atteso.trimmed(), Qt::CaseInsensitive) == 0;
}
