/*
 * Launches programs, documents and addresses, follows and ends processes through /proc, and helps
 * with the application's own windows, waiting input, cursor and elapsed time. ApriFile, StampaFile
 * and their siblings pass through RunShellExecute, where a numeric code decides the outcome: above
 * 32 is success, anything else selects the message. RunPrg, EseguiProgramma and the two waiting
 * functions start processes themselves and word their own failures. Lookups by executable name
 * work on a fresh list of the user's processes. Two static values carry state between calls: the
 * flag that pairs SetCursoreAttesa with RipristinaCursore, and the timer that AvviaCronometro must
 * start before GetTempoTrascorso reports more than zero.
 */
#include "framework/LibProcessi.h"

#include "framework/LibAssociazioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibMessaggi.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// strerror answers in the encoding of the locale, hence the local 8-bit conversion.
QString TestoErrore(int codice) {
    return QString::fromLocal8Bit(std::strerror(codice));
}

bool IsIndirizzo(const QString& s) {
    return s.contains(QStringLiteral("://")) || s.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive);
}

// Starts the program detached; on failure *errno-like code in *codice.
bool AvviaStaccato(const QString& programma, const QStringList& argomenti, const QString& cartella,
                   qint64* pid = nullptr) {
    QProcess p;
    p.setProgram(programma);
    p.setArguments(argomenti);
    // With no folder given, the new process inherits this program's working directory.
    if (!cartella.isEmpty()) p.setWorkingDirectory(cartella);
    // A detached process outlives p, which is destroyed on return. The pid is written only when
    // the caller passes a pointer.
    return p.startDetached(pid);
}

// --- /proc -----------------------------------------------------------------

struct TProcesso {
    pid_t Pid;
    QString Eseguibile; // full path
};

// The owner of the /proc entry stands for the owner of the process. A process that has already
// gone makes stat fail and so counts as not ours.
bool DelUtenteCorrente(pid_t pid) {
    struct stat st {};
    const QByteArray p = "/proc/" + QByteArray::number(pid);
    return ::stat(p.constData(), &st) == 0 && st.st_uid == ::geteuid();
}

// The list is a snapshot: a process may end, or a new one start, before the caller acts on it.
QList<TProcesso> ProcessiUtente() {
    QList<TProcesso> out;
    const QStringList voci = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& v : voci) {
        bool ok = false;
        // Only the numeric entries of /proc are processes; names such as "sys" fail the conversion
        // and are skipped.
        const int pid = v.toInt(&ok);
        if (!ok || !DelUtenteCorrente(pid)) continue;
        // The exe link gives the real path of the running binary. A script therefore appears under
        // its interpreter, and an entry whose link cannot be read is left out.
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/") + v + QStringLiteral("/exe"));
        if (exe.isEmpty()) continue;
        // Linux adds this 10-character suffix when the binary was removed or replaced while
        // running; without the cut the name would no longer match.
        if (exe.endsWith(QStringLiteral(" (deleted)"))) exe.chop(10);
        out.append(TProcesso{pid, exe});
    }
    return out;
}

bool Corrisponde(const TProcesso& p, const QString& nome) {
    // A slash selects comparison of the whole path, with a relative one resolved against the
    // current directory. "/opt/a/prog" matches only that file, while "prog" matches a binary of
    // that name in any folder.
    if (nome.contains(u'/'))
        return QString::compare(QFileInfo(nome).absoluteFilePath(), p.Eseguibile, Qt::CaseInsensitive) == 0;
    return QString::compare(QFileInfo(p.Eseguibile).fileName(), nome, Qt::CaseInsensitive) == 0;
}

// Ended: gone, or a zombie waiting for its parent.
bool Terminato(pid_t pid) {
    // Signal 0 delivers nothing and only tests for existence. Only ESRCH proves the process is
    // gone; a refusal for lack of permission means it still exists.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // The entry can disappear between the two checks, so a failed open also means ended.
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray b = stat.readAll();
    // The command name stands in parentheses and may itself contain ")", so the last one is the
    // reliable mark. In "42 (foo) Z 1" it is at index 7 and the state letter at index 9. Text too
    // short to hold a state counts as still running.
    const qsizetype chiusa = b.lastIndexOf(')');
    return chiusa >= 0 && chiusa + 2 < b.size() && (b.at(chiusa + 2) == 'Z' || b.at(chiusa + 2) == 'X');
}

// The program that carries out the shell operation on a file, or an error code.
int ProgrammaPerFile(const QString& nomeFile, const QString& operazione, QString* programma,
                     QStringList* argomenti) {
    // Operation names are compared in lower case, so "Print" and "print" are the same request.
    const QString op = operazione.isEmpty() ? QStringLiteral("open") : operazione.toLower();
    const QFileInfo fi(nomeFile);
    if (op == u"print") {
        // Printing needs a regular file; a folder gives 2 just as a missing name does.
        if (!fi.isFile()) return 2;
        *programma = QStandardPaths::findExecutable(QStringLiteral("lp"));
        *argomenti = QStringList{fi.absoluteFilePath()};
        // A system without the lp command is reported like a missing association.
        return programma->isEmpty() ? 31 : 0;
    }
    if (op != u"open" && op != u"explore") return 31;
    if (!fi.exists()) {
        // A program named without its folder, as "open" accepts it.
        if (!nomeFile.contains(u'/')) {
            *programma = QStandardPaths::findExecutable(nomeFile);
            // argomenti stays as the caller passed it; the program found on the search path needs
            // no file argument.
            if (!programma->isEmpty()) return 0;
        }
        // The parent folder separates the two codes: a missing "/tmp/x.pdf" gives 2 when /tmp
        // exists, while "/nodir/x.pdf" gives 3 when /nodir does not.
        return QFileInfo(fi.absolutePath()).isDir() ? 2 : 3;
    }
    // Execute permission takes precedence over the association: such a file becomes the program
    // itself.
    if (fi.isFile() && fi.isExecutable()) {
        *programma = fi.absoluteFilePath();
        return 0;
    }
    // The first item of the command is the program and the rest are its arguments; callers append
    // their own parameters after these.
    QStringList comando = GetComandoAssociato(nomeFile);
    if (comando.isEmpty()) return 31;
    *programma = comando.takeFirst();
    *argomenti = comando;
    return 0;
}

// Turns the request into one code: 42 for success, otherwise an error code below 32 that
// MostraNonAperto puts into words.
int ShellEsegui(const QString& nomeFile, const QString& operazione, const QString& parametri,
                const QString& cartella) {
    // Tested before the file, so a missing working folder gives 3 even when the file exists;
    // MostraNonAperto repeats this test to tell the two cases apart.
    if (!cartella.isEmpty() && !QFileInfo(cartella).isDir()) return 3;
    // Addresses go to the desktop's handler, which takes neither operation, parameters nor folder.
    if (IsIndirizzo(nomeFile)) return QDesktopServices::openUrl(QUrl(nomeFile)) ? 42 : 31;
    QString programma;
    QStringList argomenti;
    const int codice = ProgrammaPerFile(nomeFile, operazione, &programma, &argomenti);
    if (codice != 0) return codice;
    // splitCommand divides at spaces but keeps double-quoted parts together: a "b c" becomes the
    // two arguments a and b c.
    argomenti << QProcess::splitCommand(parametri);
    return AvviaStaccato(programma, argomenti, cartella) ? 42 : 5;
}

// One timer for the whole program, created on first use and invalid until it is started.
QElapsedTimer& Cronometro() {
    static QElapsedTimer t;
    return t;
}

// True while the override cursor set by SetCursoreAttesa is in force.
bool& CursoreSalvato() {
    static bool salvato = false;
    return salvato;
}

} // namespace

// ---------------------------------------------------------------------------
// Starting programs and documents

QString MessaggioErroreShell(int codice, const QString& nomeFile) {
    switch (codice) {
    case 0:
        return QStringLiteral("The operating system is out of memory or resources");
    case 2:
        return QStringLiteral("File non trovato");
    case 3:
        return QStringLiteral("Percorso non trovato");
    case 5:
        return QStringLiteral("Accesso negato al file specificato");
    case 8:
        return QStringLiteral("There was not enough memory to complete the operation");
    case 11:
        return QStringLiteral("The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)");
    case 26:
        return QStringLiteral("Errore di violazione");
    case 27:
        return QStringLiteral("The filename association is incomplete or invalid");
    case 28:
        return QStringLiteral("The DDE transaction could not be completed because the request timed out");
    case 29:
        return QStringLiteral("The DDE transaction failed");
    case 30:
        return QStringLiteral(
            "The DDE transaction could not be completed because other DDE transactions were being processed");
    case 31: {
        const QString m = QStringLiteral("Nessuna applicazione associata a questa estensione di file");
        // The suffix is compared in upper case, so "a.Pdf" also gets the extra line, placed before
        // the general one.
        if (QFileInfo(nomeFile).suffix().toUpper() == u"PDF")
            return QStringLiteral("Nessun programma per leggere i file PDF") + CRLF + m;
        return m;
    }
    case 32:
        return QStringLiteral("The specified dynamic-link library was not found");
    default:
        return QStringLiteral("Errore: ") + QString::number(codice);
    }
}

namespace {

// What the user reads when the desktop did not open a file, a folder or an
// address. A file that is there but that no program opens is no fault of the
// program: the message says where it is, so that the user can open it.
void MostraNonAperto(int codice, const QString& nomeFile, const QString& operazione,
                     const QString& cartella) {
    // Addresses come first, because the file tests below would treat one as a missing path.
    if (IsIndirizzo(nomeFile)) {
        ViewMessaggio({QStringLiteral("Su questo computer nessun programma apre gli indirizzi internet."),
                       QStringLiteral("Aprire con un browser l'indirizzo:"), nomeFile},
                      QString(), tmInformazione);
        return;
    }
    // Code 3 has two sources, a missing working folder or a missing parent of the file; looking at
    // the folder again tells which one to name.
    if (codice == 3 && !cartella.isEmpty() && !QFileInfo(cartella).isDir()) {
        ViewMessaggio({QStringLiteral("La cartella non esiste:"), QDir::toNativeSeparators(cartella)},
                      QString(), tmAttenzione);
        return;
    }
    const QFileInfo fi(nomeFile);
    const QString percorso = QDir::toNativeSeparators(fi.absoluteFilePath());
    // A path that does not exist cannot be asked for its kind, so a trailing slash is what marks
    // it as a folder.
    if (codice == 2 || codice == 3) {
        ViewMessaggio({fi.isDir() || nomeFile.endsWith(u'/') ? QStringLiteral("La cartella non esiste:")
                                                             : QStringLiteral("Il file non esiste:"),
                       percorso},
                      QString(), tmAttenzione);
        return;
    }
    if (fi.isDir()) {
        ViewMessaggio({QStringLiteral("La cartella è:"), percorso, QString(),
                       QStringLiteral("Su questo computer nessun programma apre le cartelle: aprirla con il "
                                      "gestore dei file.")},
                      QString(), tmInformazione);
        return;
    }
    // ProgrammaPerFile runs an executable file directly, so failing to open one is described as a
    // failed start and not as a missing viewer.
    if (fi.isFile() && fi.isExecutable() && operazione != u"print") {
        ViewMessaggio({QStringLiteral("Il programma non si è avviato:"), percorso}, QString(), tmAttenzione);
        return;
    }
    // suffix() gives only the part after the last dot: "a.tar.gz" is described as GZ.
    const QString tipo = fi.suffix().isEmpty() ? QStringLiteral("di questo tipo") : fi.suffix().toUpper();
    const QString dove = QDir::toNativeSeparators(fi.absolutePath());
    if (operazione == u"print") {
        ViewMessaggio({QStringLiteral("Il file da stampare è in:"), percorso, QString(),
                       QStringLiteral("Su questo computer nessun programma stampa i file ") + tipo +
                           QStringLiteral(": aprirlo dalla cartella ") + dove +
                           QStringLiteral(" e stamparlo dal programma che lo apre.")},
                      QString(), tmInformazione);
        return;
    }
    ViewMessaggio({QStringLiteral("Il file è in:"), percorso, QString(),
                   QStringLiteral("Su questo computer nessun programma predefinito apre i file ") + tipo +
                       QStringLiteral(": aprirlo dalla cartella ") + dove +
                       QStringLiteral(" con un visualizzatore ") + tipo + u'.'},
                  QString(), tmInformazione);
}

} // namespace

bool RunShellExecute(const QString& nomeFile, bool mostraErrore, const QString& operazione,
                     const QString& parametri, const QString& cartella, int) {
    const int codice = ShellEsegui(nomeFile, operazione, parametri, cartella);
    // The limit follows the convention of the shell codes: values up to 32 are errors, and
    // ShellEsegui returns 42 when it succeeds.
    if (codice > 32) return true;
    // An empty operation is passed on as "open", so that the message describes what was really
    // tried.
    if (mostraErrore)
        MostraNonAperto(codice, nomeFile, operazione.isEmpty() ? QStringLiteral("open") : operazione,
                        cartella);
    return false;
}

bool MostraDocumento(const QString& nomeFile) {
    const QFileInfo fi(nomeFile);
    // Folders are refused here along with missing paths; only regular files go on to
    // RunShellExecute.
    if (!fi.isFile()) {
        ViewMessaggio({QStringLiteral("File non trovato: ") + nomeFile}, QString(), tmAttenzione);
        return false;
    }
    // The road every document takes: the program the desktop associates
    // with its kind, or where the file is. Handing it to the desktop's
    // opener would say nothing when the opener itself finds no program.
    return RunShellExecute(fi.absoluteFilePath(), true, QStringLiteral("open"), QString(), QString(),
                           SW_SHOWNORMAL);
}

bool ApriIndirizzo(const QString& indirizzo) {
    // fromUserInput adds a missing scheme, so a bare host name gains the "://" by which
    // IsIndirizzo later recognises it.
    const QUrl url = QUrl::fromUserInput(indirizzo.trimmed());
    // Empty or unusable text gives false with no message.
    if (!url.isValid() || url.isEmpty()) return false;
    return RunShellExecute(url.toString(), true, QStringLiteral("open"), QString(), QString(), SW_SHOWNORMAL);
}

bool ApriFile(const QString& nomeFile, const QString& parametri, const QString& cartella) {
    return RunShellExecute(nomeFile, true, QStringLiteral("open"), parametri, cartella, SW_SHOWNORMAL);
}

bool StampaFile(const QString& nomeFile) {
    return RunShellExecute(nomeFile, true, QStringLiteral("print"), QString(), QString(), SW_SHOWNORMAL);
}

bool ApriFileShowCmd(const QString& nomeFile, int showCmd) {
    return RunShellExecute(nomeFile, true, QStringLiteral("open"), QString(), QString(), showCmd);
}

bool RunPrg(const QString& programma, const QString& parametri, int) {
    // The two texts are joined and then split again, so a program path that contains spaces must
    // arrive in double quotes.
    const QString linea = parametri.isEmpty() ? programma : programma + u' ' + parametri;
    const QStringList parti = QProcess::splitCommand(linea);
    int codice = 0;
    if (!parti.isEmpty()) {
        const QString prg = parti.first();
        // A name with a slash is used as a path; any other is searched for in the folders of the
        // search path.
        const QString trovato = prg.contains(u'/') ? prg : QStandardPaths::findExecutable(prg);
        // The checks below run from the outside in, so the message names the first thing missing:
        // nothing found, then the folder, then the file, then its execute permission. A missing
        // "/nodir/x" gives 3, and a missing file in an existing folder gives 2.
        const QFileInfo fi(trovato);
        if (trovato.isEmpty())
            codice = 2;
        else if (!QFileInfo(fi.absolutePath()).isDir())
            codice = 3;
        else if (!fi.exists())
            codice = 2;
        else if (!fi.isFile() || !fi.isExecutable())
            codice = 11;
        else if (AvviaStaccato(trovato, parti.mid(1), QString()))
            return true;
        else
            codice = 11;
    }
    QString messaggio;
    switch (codice) {
    case 0:
        messaggio = QStringLiteral("Memoria insufficiente");
        break;
    case 2:
        messaggio = QStringLiteral("Programma non trovato");
        break;
    case 3:
        messaggio = QStringLiteral("Directory non trovata");
        break;
    case 11:
        messaggio = QStringLiteral("Formato file .EXE non valido");
        break;
    default:
        messaggio = QStringLiteral("Error code: ") + QString::number(codice);
    }
    ViewMessaggio({QStringLiteral("RunPrg"), QStringLiteral("File: ") + linea, messaggio}, QString(),
                  tmInformazione);
    return false;
}

uint32_t EseguiProgramma(const QString& lineaComando, uint16_t, bool attendi) {
    const QStringList parti = QProcess::splitCommand(lineaComando);
    QString errore;
    if (parti.isEmpty())
        errore = TestoErrore(ENOENT);
    else if (!attendi) {
        // A local QProcess is used here instead of AvviaStaccato because its errorString supplies
        // the reason for the message.
        QProcess p;
        p.setProgram(parti.first());
        p.setArguments(parti.mid(1));
        if (p.startDetached()) return 0;
        errore = p.errorString();
    } else {
        QProcess p;
        // The child writes straight to this program's own output and error streams, so nothing
        // piles up in p during the wait.
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(parti.first(), parti.mid(1));
        if (p.waitForStarted(-1)) {
            // Blocks the calling thread until the child ends; window events are not handled
            // meanwhile.
            p.waitForFinished(-1);
            return static_cast<uint32_t>(p.exitCode());
        }
        errore = p.errorString();
    }
    ViewMessaggio({QStringLiteral("Impossibile eseguire il programma"),
                   QStringLiteral("Applicazione: ") + lineaComando, QStringLiteral("Errore: ") + errore},
                  QString(), tmErrore);
    return 0;
}

// Starts the program detached in its own folder and polls until it ends or the time is up. The
// executable is taken as a path and not searched for, and each failed check borrows the system's
// error text for the message.
bool EseguiProgrammaEAttendi(const QString& eseguibile, const QString& parametri, int timeoutMs, int) {
    const QFileInfo fi(eseguibile);
    qint64 pid = 0;
    QString errore;
    if (!fi.exists())
        errore = TestoErrore(ENOENT);
    else if (!fi.isFile() || !fi.isExecutable())
        errore = TestoErrore(EACCES);
    else if (!AvviaStaccato(fi.absoluteFilePath(), QProcess::splitCommand(parametri), fi.absolutePath(),
                            &pid))
        errore = TestoErrore(ENOEXEC);
    if (!errore.isEmpty()) {
        ViewMessaggio({QStringLiteral("Impossibile eseguire il programma"),
                       QStringLiteral("Applicazione: ") + eseguibile, QStringLiteral("Errore: ") + errore},
                      QString(), tmErrore);
        return false;
    }
    // The program is not our child (it must survive a time-out), so its end
    // is watched through the process table.
    QElapsedTimer t;
    t.start();
    QString esito;
    // Terminato also accepts zombies; otherwise a finished process not yet collected by its parent
    // would keep the loop going.
    while (!Terminato(static_cast<pid_t>(pid))) {
        // A negative limit switches the time-out off. With 25 ms and pauses of 10, the wait stops
        // at the first check at or after 25 ms, at about 30. With 0 it gives up at once unless the
        // program has already ended.
        if (timeoutMs >= 0 && t.elapsed() >= timeoutMs) {
            esito = QStringLiteral("Errore: WAIT_TIMEOUT");
            break;
        }
        // The pause bounds the delay in noticing the end and keeps the loop from using a whole
        // processor core.
        QThread::msleep(10);
    }
    // Success means only that the program ended in time; its exit code is not looked at.
    if (esito.isEmpty()) return true;
    ViewMessaggio({QStringLiteral("Impossibile creare il processo"),
                   QStringLiteral("Applicazione: ") + eseguibile, esito},
                  QString(), tmErrore);
    return false;
}

bool ShellExecuteEAttendi(QWidget*, const QString& nomeFile, const QString& parametri, int) {
    QString programma;
    QStringList argomenti;
    // The program is resolved here without ShellEsegui, because that starts it detached and leaves
    // nothing to wait for.
    const int codice = ProgrammaPerFile(nomeFile, QStringLiteral("open"), &programma, &argomenti);
    QString errore;
    if (codice != 0)
        errore = MessaggioErroreShell(codice, nomeFile);
    else {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(programma, argomenti + QProcess::splitCommand(parametri));
        if (p.waitForStarted(-1)) {
            // The wait covers the process started here: if it hands the document to another
            // instance and exits, the wait ends at that point. The exit code does not affect the
            // result.
            p.waitForFinished(-1);
            return true;
        }
        errore = p.errorString();
    }
    ViewMessaggio({QStringLiteral("Impossibile eseguire il programma"),
                   QStringLiteral("Applicazione: ") + nomeFile, QStringLiteral("Errore: ") + errore},
                  QString(), tmErrore);
    return false;
}

// ---------------------------------------------------------------------------
// Processes

bool IsProcessoAttivo(const QString& nomeEseguibile) {
    // The name is passed on untouched, so a full path is compared as a path, unlike in
    // TerminaProcesso and GetNumeroProcessi.
    for (const TProcesso& p : ProcessiUtente())
        if (Corrisponde(p, nomeEseguibile)) return true;
    return false;
}

bool TerminaProcesso(const QString& nomeEseguibile) {
    // The folder is dropped, so "/opt/a/prog" also matches a "prog" running from elsewhere.
    const QString nome = QFileInfo(nomeEseguibile).fileName();
    for (const TProcesso& p : ProcessiUtente())
        if (Corrisponde(p, nome)) return TerminaProcessoDaPID(p.Pid);
    return true;
}

bool TerminaProcessoDaPID(pid_t pid) {
    // kill gives zero and negative numbers a group meaning, so they must not get through. A pid
    // that has already gone is refused too, as its /proc entry no longer exists.
    if (pid <= 0 || pid == ::getpid() || !DelUtenteCorrente(pid)) return false;
    // The signal can fail because the process ended in the meantime, which still counts as
    // success.
    if (::kill(pid, SIGTERM) != 0) return Terminato(pid);
    // A well-behaved program ends at once on the request; otherwise it is forced.
    QElapsedTimer t;
    t.start();
    // The process has about 100 ms to close by itself, checked every 5 ms.
    while (!Terminato(pid) && t.elapsed() < 100)
        QThread::msleep(5);
    if (Terminato(pid)) return true;
    // SIGKILL cannot be caught or ignored, so the program gets no chance to save its data.
    if (::kill(pid, SIGKILL) != 0) return Terminato(pid);
    t.restart();
    // The end may not show at once even after a forced kill, so up to 2 seconds are allowed; with
    // the first phase the call can block for about 2.1 seconds.
    while (!Terminato(pid) && t.elapsed() < 2000)
        QThread::msleep(5);
    return Terminato(pid);
}

int GetNumeroProcessi(const QString& nomeEseguibile) {
    // Declared outside the try block so that, after an exception, the matches counted so far are
    // still returned.
    int n = 0;
    try {
        const QString nome = QFileInfo(nomeEseguibile).fileName();
        for (const TProcesso& p : ProcessiUtente())
            if (Corrisponde(p, nome)) ++n;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetNumeroProcessi"));
    }
    return n;
}

// Unlike the functions that end processes, this one accepts a process of another user. Both output
// texts stay unchanged when it returns false.
bool GetUtenteProcesso(pid_t pid, QString& utente, QString& dominio) {
    struct stat st {};
    const QByteArray p = "/proc/" + QByteArray::number(pid);
    if (pid <= 0 || ::stat(p.constData(), &st) != 0) return false;
    struct passwd pw {};
    struct passwd* risultato = nullptr;
    // The strings in pw point into this buffer, so it must live until pw_name has been converted.
    QByteArray buffer(16384, '\0');
    // A user id without an account entry gives a zero return with a null risultato, so both must
    // be tested.
    if (::getpwuid_r(st.st_uid, &pw, buffer.data(), static_cast<size_t>(buffer.size()), &risultato) != 0 ||
        !risultato)
        return false;
    utente = QString::fromLocal8Bit(pw.pw_name);
    dominio = QSysInfo::machineHostName();
    return true;
}

bool IsUtenteAmministratore() {
    // The effective user counts, so a program raised to root's identity also answers true.
    return ::geteuid() == 0;
}

// ---------------------------------------------------------------------------
// Windows

QWidget* TrovaFinestraApplicazione(const QString& parteCaption, int tentativi, const QString& nomeClasse) {
    // Every title contains the empty text, so without this test the first visible window would
    // match.
    if (parteCaption.isEmpty()) return nullptr;
    for (int i = 0; i < tentativi; ++i) {
        // Without a QApplication there are no widgets to search, and the attempts only wait.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()))
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // Only the first 255 characters of the title are searched.
                if (!w->isVisible() || !w->windowTitle().left(255).contains(parteCaption, Qt::CaseSensitive))
                    continue;
                if (!nomeClasse.isEmpty() &&
                    QString::compare(QString::fromLatin1(w->metaObject()->className()), nomeClasse,
                                     Qt::CaseInsensitive) != 0)
                    continue;
                return w;
            }
        // The pause follows each failed attempt, the last one included: 3 attempts take at least
        // 300 ms.
        QThread::msleep(100);
        // Lets pending events run so that a window being opened can appear before the next
        // attempt. Other handlers of the program may run here too, so callers must expect state to
        // change during the call.
        QCoreApplication::processEvents();
    }
    return nullptr;
}

QWidget* TrovaFinestraDaExe(const QString&) {
    return nullptr;
}

QString GetExeDaFinestra(QWidget* finestra) {
    // A QWidget always belongs to this process, so the answer does not depend on which window is
    // passed.
    if (!finestra || !QCoreApplication::instance()) return QString();
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QString GetClasseFinestra(QWidget* finestra) {
    // A class declared without Q_OBJECT reports the name of its nearest base that has it.
    return finestra ? QString::fromLatin1(finestra->metaObject()->className()) : QString();
}

void PortaInPrimoPiano(QWidget* finestra) {
    if (!finestra) return;
    // Changes the stacking order only; keyboard focus is not requested.
    finestra->raise();
}

void CentraFinestra(QWidget* finestra) {
    if (!finestra) return;
    // The active window picks the screen; when there is none, the primary screen is used.
    QWidget* rif = QApplication::activeWindow();
    QScreen* schermo = rif ? rif->screen() : QGuiApplication::primaryScreen();
    if (!schermo) return;
    const QRect g = schermo->geometry();
    // On a 1920x1080 screen starting at 0,0, an 800x600 window goes to x = 1120 / 2 = 560 and y =
    // 480 / 3 = 160. Adding left and top keeps the result on the right screen when there are
    // several.
    finestra->move(g.left() + (g.width() - finestra->width()) / 2,
                   g.top() + (g.height() - finestra->height()) / 3);
}

QWidget* TrovaForm(const QString& nome) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    if (nome.isEmpty()) return QApplication::activeWindow();
    // Hidden top-level windows are searched as well; visibility is not tested here.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (QString::compare(w->objectName(), nome, Qt::CaseInsensitive) == 0) return w;
    return nullptr;
}

bool IsFormAperta(QWidget* form) {
    if (!form || !qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    // The pointer is compared and not followed, so one to a deleted window can be passed. A hidden
    // window still in the list counts as open.
    return QApplication::topLevelWidgets().contains(form);
}

void SvuotaCodaTastiera() {
    // A null receiver means the events of all objects. Only those already posted to Qt's queue are
    // dropped.
    QCoreApplication::removePostedEvents(nullptr, QEvent::KeyPress);
    QCoreApplication::removePostedEvents(nullptr, QEvent::KeyRelease);
}

void SvuotaCodaMouse() {
    // Presses and releases are dropped together, so no release stays queued without its press.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseMove, QEvent::Wheel})
        QCoreApplication::removePostedEvents(nullptr, t);
}

void CatturaSchermo(QImage& immagine) {
    QScreen* schermo = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                           ? QGuiApplication::primaryScreen()
                           : nullptr;
    // Window 0 stands for the whole screen; RGB888 gives three bytes per pixel and no
    // transparency.
    immagine = schermo ? schermo->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB888) : QImage();
}

// ---------------------------------------------------------------------------
// Cursor and stopwatch

void SetCursoreAttesa(Qt::CursorShape cursore) {
    // Qt keeps override cursors on a stack, and the flag allows a single entry at a time. After
    // two calls here, the first RipristinaCursore brings the normal cursor back and the second
    // does nothing.
    if (CursoreSalvato() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    QGuiApplication::setOverrideCursor(cursore);
    CursoreSalvato() = true;
}

void RipristinaCursore() {
    // Without this test an override cursor set by other code could be taken off the stack.
    if (!CursoreSalvato()) return;
    QGuiApplication::restoreOverrideCursor();
    CursoreSalvato() = false;
}

void AvviaCronometro() {
    // Calling it again restarts the count from zero.
    Cronometro().start();
}

QString GetTempoTrascorso() {
    // The elapsed time of a timer never started has no meaning, so zero is used.
    const qint64 ms = Cronometro().isValid() ? Cronometro().elapsed() : 0;
    // For 3725042 ms: 62 whole minutes leave 2 after the hour, 3725 seconds leave 5, and 42 ms
    // remain, giving "02:05.042".
    const qint64 minuti = (ms / 60000) % 60;
    const qint64 secondi = (ms / 1000) % 60;
    return QStringLiteral("%1:%2.%3")
        .arg(minuti, 2, 10, QChar(u'0'))
        .arg(secondi, 2, 10, QChar(u'0'))
        .arg(ms % 1000, 3, 10, QChar(u'0'));
}
