/*
 * Turns an address, a subject, an attachment and some lines of text into a message and passes it
 * to a mail client. MakeEmail drives the path: it takes the client from GetClientPosta, asks
 * whether it is available, has ComponiEmail build the message and gives that to Componi. The
 * client is the registered one when there is one, otherwise a built-in one that runs xdg-email;
 * the pointer to the registered client is the only state kept between calls. A failure ends in a
 * message or a report, and in false.
 */
#include "filing/stampa/LibEmail.h"

#include "filing/stampa/LibStampanti.h"

#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {
// Whoever registers a client must keep it alive until it is replaced or reset, because
// GetClientPosta hands out this bare pointer.
TClientPosta* Registrato = nullptr;

const QString AvvisoRiservatezza = QStringLiteral(
    "Le informazioni contenute nella presente comunicazione e i relativi allegati possono essere riservate e "
    "sono, comunque, destinate esclusivamente alle persone o alla Società sopraindicate. La diffusione, "
    "distribuzione e/o copiatura del documento trasmesso da parte di qualsiasi soggetto diverso dal "
    "destinatario è proibita, sia a sensi dell'art. 616 c.p. , che ai sensi del D.Lgs.n. 196/2003. Se avete "
    "ricevuto questo messaggio per errore, vi preghiamo di informarci immediatamente a mezzo posta "
    "elettronica e subito dopo distruggerla. ");

// Searched again on each call; empty when the program is not on the PATH.
QString Xdg() {
    return QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
}
} // namespace

bool TClientPostaXdg::Disponibile() {
    return !Xdg().isEmpty();
}

bool TClientPostaXdg::Componi(const TMessaggioEmail& m, QString* errore) {
    // Options go first and the recipient last, as a bare argument. Empty parts are left out, so no
    // option is followed by an empty value.
    QStringList argomenti{QStringLiteral("--utf8")};
    if (!m.Oggetto.isEmpty()) argomenti << QStringLiteral("--subject") << m.Oggetto;
    if (!m.Corpo.isEmpty()) argomenti << QStringLiteral("--body") << m.Corpo;
    if (!m.Allegato.isEmpty())
        argomenti << QStringLiteral("--attach") << QFileInfo(m.Allegato).absoluteFilePath();
    if (!m.Indirizzo.isEmpty()) argomenti << m.Indirizzo;
    const QString motivo = EseguiProgrammaDesktop(Xdg(), argomenti, QStringLiteral("il programma di posta"));
    // An empty reason means success; otherwise the text becomes the caller's error.
    if (motivo.isEmpty()) return true;
    if (errore) *errore = motivo;
    return false;
}

void ImpostaClientPosta(TClientPosta* client) {
    Registrato = client;
}

TClientPosta* GetClientPosta() {
    // Built at the first call and kept until the program ends, so the returned pointer stays
    // valid.
    static TClientPostaXdg xdg;
    return Registrato ? Registrato : &xdg;
}

TMessaggioEmail ComponiEmail(const QString& indirizzo, const QString& oggetto, const QString& allegato,
                             const QStringList& righe) {
    TMessaggioEmail m;
    m.Indirizzo = indirizzo.trimmed().toLower();
    m.Allegato = allegato;
    const QString nomeAllegato = QFileInfo(allegato).fileName();
    // With no subject, "/tmp/a.pdf" gives "Invio: a.pdf"; with no attachment either, the subject
    // stays empty and TClientPostaXdg omits it.
    m.Oggetto = !oggetto.isEmpty()    ? oggetto
                : !allegato.isEmpty() ? QStringLiteral("Invio: ") + nomeAllegato
                                      : QString();
    QStringList corpo;
    if (!righe.isEmpty()) corpo << QString() << righe;
    corpo << QString();
    const QString testoUtente = PrgConf.Impostazioni.Utente.TestoEMail;
    if (!testoUtente.isEmpty()) corpo << testoUtente << QString();
    if (!allegato.isEmpty())
        corpo << QStringLiteral("Invio del documento: ") + nomeAllegato + QStringLiteral(" relativo a: ") +
                     PrgConf.AppInfo.Titolo
              << QString();
    corpo << QStringLiteral("Distinti Saluti") << QString();
    QString mittente = IntermediarioAttivoCognome;
    if (!IntermediarioAttivoNome.isEmpty()) mittente += u' ' + IntermediarioAttivoNome;
    corpo << mittente << QString() << QString();
    corpo << AvvisoRiservatezza;
    m.Corpo = corpo.join(u'\n');
    return m;
}

bool MakeEmail(const QString& indirizzo, const QString& oggetto, const QString& allegato,
               const QStringList& righe) {
    TClientPosta* client = GetClientPosta();
    if (!client->Disponibile()) {
        ViewMessaggio({QStringLiteral("Impossibile creare email"),
                       QStringLiteral("Nessun client di posta predefinito trovato")},
                      QString(), tmInformazione);
        return false;
    }
    try {
        // A refusal is thrown so that it ends in the same report as any other exception raised
        // while the message is prepared.
        QString errore;
        if (!client->Componi(ComponiEmail(indirizzo, oggetto, allegato, righe), &errore))
            throw Exception(QStringLiteral("Il programma di posta ha rifiutato il messaggio: ") + errore);
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("MakeEmail"),
            {QStringLiteral("Address: ") + indirizzo, QStringLiteral("FileNameAttachment: ") + allegato});
        return false;
    }
}
