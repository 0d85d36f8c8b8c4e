#pragma once
// HTTP downloads for the rest of the system: a small text read into a string,
// a page read into a string, the size of a remote file, and a file written to
// disk with progress, cancel, time-out, redirects and an Italian message for
// each failure.
//
// Every request goes to the server: nothing is answered or stored by a cache.
// Redirects are followed, but never from https to http. Files are written
// whole or not at all (LibFileIntero.h): a temporary made afresh beside the
// target, never through a link at any name, takes the target's name only
// when the whole body arrived, so a failed or cancelled download leaves no
// partial file and an older file of the same name stays as it was.
//
// Everything runs on the calling (user-interface) thread; the blocking
// routines run a local event loop until the transfer ends.

#include "framework/LibFileIntero.h"
#include "framework/LibGlobals.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <memory>

class TRispostaRete;

// Where files that the program will run or load (setup programs, control
// modules) may come from: over https and from one of the hosts (any host when
// the list is empty). A file name taken from an address must be a plain name.
struct TOrigineAmmessa {
    QStringList Host;
};

// Rules of every download of this process.
struct TRegoleDownload {
    // Also accept plain http, but only from 127.0.0.1: a server on this very
    // machine (a local mirror, the test server). Off in the program.
    bool HttpSuLoopback = false;
    // A transfer with no data for this long is given up (milliseconds).
    int TimeoutMs = 30000;
    // Redirects followed at most for one request.
    int MassimoRedirect = 5;
    // The whole of one transfer to a file, whatever the server's pace: a
    // first stretch (DurataBaseMs) plus the time the expected size (the
    // announced one, or what came so far when none was announced) takes at
    // the slow floor rate, never beyond DurataMassimaMs. A server that sends a
    // byte now and then never holds the caller longer than its file is worth.
    int DurataBaseMs = 60 * 1000;
    int64_t VelocitaMinima = 32 * 1024; // bytes per second
    int DurataMassimaMs = 2 * 60 * 60 * 1000;
    // A reply kept in memory (a text, not a file) is refused beyond this size.
    int64_t MassimoInMemoria = 16 * 1024 * 1024;
};
extern TRegoleDownload RegoleDownload;

// The address with "http://" in front when it has no scheme at all; an
// address that names a scheme ("https://", "http://" in any case) is kept
// as it is. Empty stays empty.
QString CompletaIndirizzo(const QString& url, const QString& schemaPredefinito = QStringLiteral("http"));

// True when the address may be used for a file the program will run or load:
// https (or http on 127.0.0.1 when RegoleDownload allows it) and a host of the
// origin. motivo receives the Italian reason of a refusal.
bool IsIndirizzoAmmesso(const QUrl& url, const TOrigineAmmessa& origine, QString* motivo = nullptr);
// The last segment of an address ("…/a/b/Modulo.jar" -> "Modulo.jar"),
// empty when it is not a plain file name (IsNomeFileSemplice, once decoded).
QString NomeFileDaIndirizzo(const QString& url);
// True when the text is a file name that NomeFileDaTesto leaves as it is: no
// separator, drive colon, control character or "..", no leading "." or "-",
// no blanks at its ends, at most MAX_BYTE_NOME_DA_TESTO bytes.
bool IsNomeFileSemplice(const QString& nome);

// How a transfer ended.
enum TEsitoDownload : uint8_t {
    edInCorso,
    edCompletato,
    edInterrotto,  // cancelled by the caller or the user
    edConnessione, // no network, the host cannot be resolved
    edSito,        // the site refused (connection refused, HTTP error status, origin not allowed)
    edLettura,     // broken off while reading: time-out, connection lost, body shorter than announced
    edFile,        // the target could not be written
};

// One transfer to a file or to memory, started by Avvia and ended by itself
// (Terminato) or by Annulla. The object may be destroyed at any time: a
// transfer still running is cancelled and its partial file deleted.
class TDownload : public QObject {
    Q_OBJECT
public:
    // nomeFile empty: the body is kept in memory (Dati()).
    TDownload(const QString& url, const QString& nomeFile, QObject* parent = nullptr);
    ~TDownload() override;

    // Restricts the address and every redirect to an origin.
    void SetOrigine(const TOrigineAmmessa& origine);
    // Inactivity time-out in ms (0: RegoleDownload.TimeoutMs).
    void SetTimeout(int ms) { m_timeoutMs = ms; }
    // Overall limit of the transfer in ms (0: by its size, as RegoleDownload says).
    void SetDurataMassima(int ms) { m_durataMassimaMs = ms; }
    // The overall limit now, in ms: fixed, or grown with the expected size.
    int64_t DurataAmmessa() const;
    // Only asks for the headers (HEAD).
    void SetSoloIntestazioni(bool solo) { m_soloTesta = solo; }

    // Starts the transfer; false (and Terminato emitted later) when it cannot start.
    void Avvia();
    // Stops the transfer; the partial file is deleted; Terminato follows.
    void Annulla();
    // Runs the transfer until it ends (a local event loop).
    TEsitoDownload Esegui();

    TEsitoDownload Esito() const { return m_esito; }
    bool IsFinito() const { return m_esito != edInCorso; }
    // The reason of a failure in Italian ("file non trovato sul server (HTTP 404)").
    QString Errore() const { return m_errore; }
    int CodiceHttp() const { return m_codiceHttp; }
    int64_t Ricevuti() const { return m_ricevuti; }
    // The size announced by the server; 0 when unknown.
    int64_t Dimensione() const { return m_dimensione; }
    const QByteArray& Dati() const { return m_dati; }
    QString NomeFile() const { return m_nomeFile; }
    QUrl IndirizzoFinale() const { return m_url; }
    // Milliseconds since the start.
    int64_t Trascorso() const { return m_cronometro.isValid() ? m_cronometro.elapsed() : 0; }

signals:
    void Progresso(qint64 ricevuti, qint64 dimensione);
    void Terminato();

private:
    void LeggiDisponibili();
    void Fine();
    void Fallisci(TEsitoDownload esito, const QString& errore);
    void Chiudi(TEsitoDownload esito, const QString& errore);
    void ScartaParziale();
    void Scadenza();

    QUrl m_url;
    QString m_nomeFile;
    std::unique_ptr<TOrigineAmmessa> m_origine;
    int m_timeoutMs = 0;
    bool m_soloTesta = false;
    // The request through the network module (ModuloRete.h).
    std::unique_ptr<TRispostaRete> m_reply;
    std::unique_ptr<TFileIntero> m_file;
    QByteArray m_dati;
    QTimer m_inattivita;
    QTimer m_scadenza;
    int m_durataMassimaMs = 0;
    int m_redirect = 0;
    QSet<QUrl> m_visitati;
    QElapsedTimer m_cronometro;
    TEsitoDownload m_esito = edInCorso;
    QString m_errore;
    int m_codiceHttp = 0;
    int64_t m_ricevuti = 0;
    int64_t m_dimensione = 0;
};

// The first line of the user's message for a failed transfer ("Impossibile
// connettersi ad internet", "Impossibile raggiungere il sito web",
// "Impossibile leggere dal sito web", ...).
QString TitoloErroreDownload(TEsitoDownload esito);

// The text at the address (time-out in ms, 0: the default), empty when nothing
// was fetched: decoded and with its lines ended as ReadTextFile gives a file.
// Fails quietly; motivo receives the Italian reason of a failure (a reply
// whose body does not hold together is one: never an empty text that passes
// for the server's answer). No temporary file is used.
QString HTTPReadString(const QString& url, int timeoutMs = 0);
bool HTTPReadString(const QString& url, int timeoutMs, QString& testo, QString* motivo = nullptr);
// The page at the address as text; true when it was read to its end. Quiet.
bool DownloadURL(const QString& url, QString& testo);
// The size the server announces (HEAD), 0 when unknown or on any failure.
int64_t GetDimensioneFileRemoto(const QString& url);
// Downloads the address into the file. The callback receives the file name,
// the bytes so far and the announced size (0 when unknown) and stops the
// download by answering -1. On failure the user is told why ("Errore" dialog:
// the reason, "Errore: " + detail and the extra lines), no file is left (an
// older file of that name stays) and the answer is false. With an origin the
// address and its redirects must satisfy it.
bool GetInetFileURL(const QString& url, const QString& nomeFile, const TProgressCallBack& callback,
                    const QStringList& righeExtra, const TOrigineAmmessa* origine = nullptr);

// True when the text is a SHA-256 digest: 64 hex digits (any case), blanks
// around allowed.
bool IsImprontaSha256(const QString& testo);
// True when the file's SHA-256 equals the expected hex digest (any case). A
// missing or malformed expectation proves nothing: false, like a mismatch.
bool VerificaHashFile(const QString& nomeFile, const QString& sha256Atteso);
