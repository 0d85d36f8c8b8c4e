/*
 * Finds the agency's desktop program, starts it, and reads its log to learn which users it has and
 * where their data lies. A remembered installation folder is used while it still holds the
 * program; otherwise the user picks one, and it is remembered once checked. Starting the program
 * and choosing a user both go through this search first. Folders are passed around with a trailing
 * delimiter, so names can be appended directly.
 */
#include "filing/LibDesktopTelematico.h"

#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibUtils.h"

#include <QFileInfo>
#include <QRegularExpression>

std::function<QString(const QString& iniziale, const QString& titolo)> SceltaCartellaDesktopTelematico =
    [](const QString& iniziale, const QString& titolo) { return GetSelDirectory(iniziale, titolo); };
std::function<bool(const QString& eseguibile, const QString& cartella)> AvvioDesktopTelematico =
    [](const QString& eseguibile, const QString& cartella) {
        return RunShellExecute(eseguibile, true, QStringLiteral("open"), QString(), cartella, 1);
    };

namespace {

// Kept in lower case because it is searched in the lowered copy of each log line.
const QString MARCA_UTENTE = QStringLiteral("desktopdb - user:");

// The program under the folder: its Windows launcher, or the one the agency
// ships for this platform beside it.
QString Eseguibile(const QString& cartella) {
    const QString exe = cartella + ESEGUIBILE_DESKTOP_TELEMATICO;
    if (QFileInfo(exe).isFile()) return exe;
    // Drops the four characters of ".exe" to get the name of the launcher without extension.
    const QString nativo = exe.chopped(4);
    if (QFileInfo(nativo).isFile()) return nativo;
    return QString();
}

} // namespace

QString CartellaConDelimitatore(const QString& cartella) {
    // Empty stays empty because callers read it as "no folder"; a delimiter would turn it into the
    // root folder.
    if (cartella.isEmpty() || cartella.endsWith(u'/') || cartella.endsWith(u'\\')) return cartella;
    return cartella + u'/';
}

bool GetPathInstallazioneDesktopTelematico(QString& Percorso) {
    Percorso.clear();
    const QString ricordato = CartellaConDelimitatore(PrgConf.Impostazioni.SuDisco.PathDesktopTelematico);
    // The remembered folder is checked again at each call, since the program may have been moved
    // or removed since.
    if (!ricordato.isEmpty() && !Eseguibile(ricordato).isEmpty()) {
        Percorso = ricordato;
        return true;
    }
    const QString scelta = CartellaConDelimitatore(SceltaCartellaDesktopTelematico(
        QStringLiteral("/"),
        QStringLiteral("Selezionare il percorso di installazione di \"Desktop Telematico\"")));
    if (scelta.isEmpty()) return false;
    if (Eseguibile(scelta).isEmpty()) {
        ViewMessaggio({QStringLiteral("Programma ") + scelta + ESEGUIBILE_DESKTOP_TELEMATICO +
                       QStringLiteral(" non trovato")});
        return false;
    }
    Percorso = scelta;
    // Stored only after the launcher was found, so a wrong choice does not replace the earlier
    // setting.
    PrgConf.Impostazioni.SuDisco.PathDesktopTelematico = scelta;
    return true;
}

void AvviaDesktopTelematico() {
    QString cartella;
    if (!GetPathInstallazioneDesktopTelematico(cartella)) {
        ViewMessaggio({QStringLiteral("Programma non installato")});
        return;
    }
    const QString exe = Eseguibile(cartella);
    if (exe.isEmpty()) {
        ViewMessaggio({QStringLiteral("Programma non trovato"), cartella + ESEGUIBILE_DESKTOP_TELEMATICO});
        return;
    }
    // The working folder is the one that holds the launcher, a level below the installation
    // folder.
    AvvioDesktopTelematico(exe, QFileInfo(exe).absolutePath());
}

std::vector<std::pair<QString, QString>> LeggiUtentiDesktopTelematico(const QStringList& righe) {
    std::vector<std::pair<QString, QString>> utenti;
    for (const QString& riga : righe) {
        const QString minuscola = riga.toLower();
        const qsizetype i = minuscola.indexOf(MARCA_UTENTE);
        if (i < 0) continue;
        // The name is matched in lower case as the program writes it in any
        // case; the folder keeps its letters, since folder names on this
        // platform tell case apart.
        const QString sorgente = minuscola.size() == riga.size() ? riga : minuscola;
        QString resto = sorgente.mid(i);
        const qsizetype duepunti = resto.indexOf(u':');
        // Skips the colon and the character after it. From "user: Rossi /home/Dati" remains "Rossi
        // /home/Dati": the first blank ends the name "rossi", and the rest is the folder, which
        // may contain blanks itself. With no blank, the whole rest is the folder and the name is
        // empty.
        resto = resto.mid(duepunti + 2).trimmed();
        const qsizetype blank = resto.indexOf(u' ');
        const QString nome = blank < 0 ? QString() : resto.left(blank).toLower();
        QString cartella = blank < 0 ? resto : resto.mid(blank).trimmed();
        cartella.replace(u'\\', u'/');
        if (cartella.isEmpty() || !QFileInfo(cartella).isDir()) continue;
        // A later line replaces an earlier one of the same user and moves to the end. The folder
        // test above comes first, so a line with a missing folder does not remove a good entry.
        std::erase_if(utenti, [&](const auto& u) { return u.first == nome; });
        utenti.emplace_back(nome, cartella);
    }
    return utenti;
}

bool GetPathDaDesktopTelematico(QString& Utente, QString& Percorso) {
    Utente.clear();
    Percorso.clear();
    QString cartella;
    if (!GetPathInstallazioneDesktopTelematico(cartella) || !QFileInfo(cartella).isDir()) {
        ViewMessaggio({QStringLiteral("Programma \"Desktop Telematico\" non installato")});
        return false;
    }
    const QString log = cartella + LOG_DESKTOP_TELEMATICO;
    if (!QFileInfo(log).isFile()) {
        ViewMessaggio({QStringLiteral("File non trovato"), log});
        return false;
    }
    std::vector<std::pair<QString, QString>> utenti;
    try {
        utenti = LeggiUtentiDesktopTelematico(
            ReadTextFile(log).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetPathDaDesktopTelematico"), log);
        return false;
    }
    QStringList scelte;
    for (const auto& [nome, percorso] : utenti)
        scelte << nome + QStringLiteral(" - ") + percorso;
    // Proposes the user of the latest usable log line, which LeggiUtentiDesktopTelematico puts
    // last.
    QString valore = scelte.isEmpty() ? QString() : scelte.last();
    if (ViewInputMessaggio(QStringLiteral("Selezionare utente e percorso \"Desktop Telematico\""), QString(),
                           valore, itComboList, scelte, tmPersonalizzato, {tbOk, tbAnnulla}, tbOk) != mrOk)
        return false;
    // Also reached when the log gave no users and the proposed value was empty.
    if (valore.trimmed().isEmpty()) {
        ViewMessaggio({QStringLiteral("Utente non selezionato")});
        return false;
    }
    // The choice reads "<user> - <folder>"; a user name has no blanks but
    // may have dashes ("de-luca"), so the separator is the dash between blanks.
    const QString separatore = QStringLiteral(" - ");
    // The first separator counts, so a folder may contain one: "de-luca - /a - b" gives "de-luca"
    // and "/a - b/".
    const qsizetype trattino = valore.indexOf(separatore);
    Utente = (trattino < 0 ? valore : valore.left(trattino)).trimmed();
    Percorso = trattino < 0 ? QString()
                            : CartellaConDelimitatore(valore.mid(trattino + separatore.size()).trimmed());
    return true;
}

void GetPathSTelematico(QString& Percorso) {
    Percorso = CartellaConDelimitatore(
        ReadRegString(HKEY_LOCAL_MACHINE,
                      QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
                                     "Paths\\STelematico"),
                      QStringLiteral("path"), QString()));
}
