/*
 * Answers questions about the default printer and sends print jobs through whichever service is
 * registered, falling back on the CUPS one. A CUPS job checks printer, file and the lp program in
 * turn, then runs lp through EseguiProgrammaDesktop, where an empty string means success and any
 * other text is the reason shown to the user.
 */
#include "filing/stampa/LibStampanti.h"

#include "framework/LibSistema.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {
// Not owned: a registered service must stay alive until it is replaced or reset with nullptr.
TServizioStampa* Registrato = nullptr;
// The timeout message below spells out 30 seconds, so the two change together.
constexpr int ATTESA_PROGRAMMA_MS = 30000;
} // namespace

QString TServizioStampaCups::NomeStampante() {
    return GetStampantePredefinita();
}

bool TServizioStampaCups::FronteRetro() {
    return IsStampanteFronteRetro();
}

bool TServizioStampaCups::Stampa(const QString& nomeFile, QString* errore) {
    const auto fallisci = [errore](const QString& testo) {
        if (errore) *errore = testo;
        return false;
    };
    const QString stampante = NomeStampante();
    if (stampante.isEmpty()) return fallisci(QStringLiteral("Nessuna stampante trovata"));
    if (!QFileInfo(nomeFile).isFile()) return fallisci(QStringLiteral("File non trovato: ") + nomeFile);
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty())
        return fallisci(QStringLiteral("Il programma di stampa \"lp\" (CUPS) non è installato"));
    // The "--" ends the options, so a file name beginning with a dash is still taken as a file.
    const QString motivo =
        EseguiProgrammaDesktop(lp, {QStringLiteral("-d"), stampante, QStringLiteral("--"), nomeFile},
                               QStringLiteral("il servizio di stampa"));
    if (!motivo.isEmpty()) return fallisci(motivo);
    return true;
}

QString EseguiProgrammaDesktop(const QString& programma, const QStringList& argomenti, const QString& chi) {
    QProcess p;
    p.start(programma, argomenti);
    if (!p.waitForStarted())
        return QStringLiteral("impossibile avviare ") + programma + QStringLiteral(": ") + p.errorString();
    if (!p.waitForFinished(ATTESA_PROGRAMMA_MS)) {
        // After kill(), the second wait lets the process end before p is destroyed.
        p.kill();
        p.waitForFinished();
        return chi + QStringLiteral(" non ha risposto entro 30 secondi");
    }
    // A crash counts as failure as much as a non-zero code does; the program's error output
    // completes the reason.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return chi + QStringLiteral(" ha risposto con il codice %1: ").arg(p.exitCode()) +
               QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return QString();
}

void ImpostaServizioStampa(TServizioStampa* servizio) {
    Registrato = servizio;
}

TServizioStampa* GetServizioStampa() {
    static TServizioStampaCups cups;
    return Registrato ? Registrato : &cups;
}

QString GetNomeStampanteOAssente() {
    const QString nome = GetServizioStampa()->NomeStampante();
    return nome.isEmpty() ? QStringLiteral("Nessuna stampante trovata") : nome;
}

QString GetDescrizioneStampante() {
    TServizioStampa* s = GetServizioStampa();
    const QString nome = GetNomeStampanteOAssente();
    // Tests the service's own name, because nome already holds the "Nessuna stampante trovata"
    // text when there is no printer.
    if (!s->NomeStampante().isEmpty() && s->FronteRetro())
        return QStringLiteral("Stampante predefinita(modalità fronte/retro): ") + nome;
    return QStringLiteral("Stampante predefinita: ") + nome;
}
