#include "framework/LibDirectory.h"

#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPermessi.h"
#include "framework/LibPrgConf.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString ConDelimitatore(const QString& path) {
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) return path;
    return path + QLatin1Char('/');
}

QString SenzaDelimitatore(const QString& path) {
    QString p = path;
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    return p;
}

#ifndef Q_OS_UNIX
// Removes a folder and everything in it without following symbolic links: a
// link is removed as a link. Each file is waited for while another process holds it.
void RimuoviAlbero(const QString& cartella) {
    QDirIterator it(cartella, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString voce = it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymLink() && info.isDir()) {
            RimuoviAlbero(voce);
            continue;
        }
        AttendiFileInUso(voce, QStringList{QStringLiteral("Eliminazione file temporaneo:"), voce});
        if (!QFile::remove(voce) && QFileInfo::exists(voce))
            throw EOSError(QStringLiteral("SafeRemoveDir: impossibile eliminare il file ") + voce);
    }
    if (!QDir().rmdir(cartella) && QFileInfo::exists(cartella))
        throw EOSError(QStringLiteral("SafeRemoveDir: impossibile eliminare la directory ") + cartella);
}
#endif

#ifdef Q_OS_UNIX
QByteArray Locale(const QString& p) {
    return QFile::encodeName(SenzaDelimitatore(p));
}
#endif

// The lock file of the user's folder: held while a copy makes its own folder
// and clears those of ended copies, and while a closing copy removes the
// user's folder, so that none of them sees another's half-made folder.
const char* const kBloccoUtente = ".blocco";
// The lock file in each copy's folder, held for the whole run: a folder whose
// lock nobody holds belongs to a copy that is no longer running, whatever its
// process id has become since.
const char* const kBloccoCorsa = ".in-uso";

// The user's folder (with "/"), this copy's folder in it and the descriptor
// that holds its lock.
QString g_tempUtente;
QString g_cartellaCorsa;
int g_bloccoCorsa = -1;

// The refusal is the user's to read: the text alone, without the routine.
[[noreturn]] void RifiutaTemp(const QString& testo) {
    GeneraEccezione(testo, QString());
}

#ifdef Q_OS_UNIX
// The system's reason, in the user's words for the usual ones. The code is
// read by the caller right after the failed call: building the message
// may change errno.
QString ErroreSistema(int codice = errno) {
    switch (codice) {
    case EACCES:
    case EPERM:
        return QStringLiteral("permesso negato");
    case ENOENT:
        return QStringLiteral("la cartella che dovrebbe contenerla non esiste");
    case ENOTDIR:
        return QStringLiteral("una parte del percorso non è una cartella");
    case EROFS:
        return QStringLiteral("il disco è di sola lettura");
    case ENOSPC:
        return QStringLiteral("il disco è pieno");
    default:
        return QString::fromLocal8Bit(std::strerror(codice));
    }
}

// What to do when the system's temporary folder does not let this user in.
QString RimedioTmpdir() {
    return QStringLiteral(
               " Il programma tiene i suoi file temporanei nella cartella indicata dalla variabile "
               "d'ambiente TMPDIR (ora ") +
           QDir::toNativeSeparators(QDir::tempPath()) +
           QStringLiteral("), dove questo utente deve poter scrivere: imposti TMPDIR su una cartella sua "
                          "(per esempio ") +
           QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/tmp")) +
           QStringLiteral(", creata prima) e riavvii il programma.");
}

// The user's folder must be a folder of this user that nobody else can enter:
// it is made so when missing; anything else standing at its name is refused
// and left as it is.
void ControllaCartellaUtente(const QString& cartella) {
    const QByteArray p = Locale(cartella);
    const QString nome = QDir::toNativeSeparators(SenzaDelimitatore(cartella));
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0) {
        if (errno != ENOENT)
            RifiutaTemp(QStringLiteral("Impossibile accedere alla cartella temporanea ") + nome +
                        QStringLiteral(" (") + ErroreSistema() + QStringLiteral(").") + RimedioTmpdir());
        if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST) {
            const int codice = errno;
            RifiutaTemp(QStringLiteral("Impossibile creare la cartella temporanea ") + nome +
                        QStringLiteral(" (") + ErroreSistema(codice) + QStringLiteral(").") +
                        RimedioTmpdir());
        }
        if (::lstat(p.constData(), &st) != 0)
            RifiutaTemp(QStringLiteral("Impossibile accedere alla cartella temporanea ") + nome +
                        QStringLiteral(" (") + ErroreSistema() + QStringLiteral(").") + RimedioTmpdir());
    }
    const QString rimedio =
        QStringLiteral(" Il programma non la usa: la faccia eliminare (o imposti la variabile "
                       "TMPDIR su un'altra cartella) e riavvii il programma.");
    if (S_ISLNK(st.st_mode))
        RifiutaTemp(QStringLiteral("Al posto della cartella temporanea ") + nome +
                    QStringLiteral(" c'è un collegamento simbolico, che può portare i file del programma "
                                   "dove altri li leggono.") +
                    rimedio);
    if (!S_ISDIR(st.st_mode))
        RifiutaTemp(QStringLiteral("Al posto della cartella temporanea ") + nome +
                    QStringLiteral(" c'è un file.") + rimedio);
    if (st.st_uid != ::getuid())
        RifiutaTemp(QStringLiteral("La cartella temporanea ") + nome +
                    QStringLiteral(" appartiene a un altro utente.") + rimedio);
    if ((st.st_mode & 077) != 0)
        RifiutaTemp(QStringLiteral("La cartella temporanea ") + nome +
                    QStringLiteral(" è accessibile ad altri utenti (permessi ") +
                    QString::number(st.st_mode & 0777, 8).rightJustified(4, u'0') + QStringLiteral(").") +
                    rimedio);
}

// Opens and locks the user's folder's lock file; the file locked must still
// be the one at that name (a closing copy may have just removed it with the
// folder), or the folder is checked and the lock taken again.
int BloccaCartellaUtente(const QString& cartella) {
    const QByteArray nome = Locale(cartella) + '/' + kBloccoUtente;
    for (int tentativo = 0;; ++tentativo) {
        ControllaCartellaUtente(cartella);
        const int fd = ::open(nome.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == ENOENT && tentativo < 100) continue;
            RifiutaTemp(QStringLiteral("Impossibile bloccare la cartella temporanea ") +
                        QDir::toNativeSeparators(SenzaDelimitatore(cartella)) + QStringLiteral(" (") +
                        ErroreSistema() + QStringLiteral(")."));
        }
        int r;
        while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat aperto {
        }, nominato{};
        if (r == 0 && ::fstat(fd, &aperto) == 0 && ::lstat(nome.constData(), &nominato) == 0 &&
            aperto.st_ino == nominato.st_ino && aperto.st_dev == nominato.st_dev)
            return fd;
        ::close(fd);
        if (tentativo >= 100)
            RifiutaTemp(QStringLiteral("Impossibile bloccare la cartella temporanea ") +
                        QDir::toNativeSeparators(SenzaDelimitatore(cartella)) + QStringLiteral("."));
    }
}

// True when the folder (an entry of the user's folder) belongs to a copy that
// is still running: its lock file is held.
bool CorsaViva(const QByteArray& cartella) {
    const int fd = ::open((cartella + '/' + kBloccoCorsa).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno != ENOENT && errno != ELOOP;
    int r;
    while ((r = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    const bool viva = r != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return viva;
}

// Clears, under the user's lock, what copies that are no longer running left
// in the user's folder. Nothing of a running copy is touched.
void PulisciCorseFinite(const QString& cartella, const QString& propria) {
    const QDir dir(cartella);
    const QString nomePropria = QFileInfo(SenzaDelimitatore(propria)).fileName();
    const QStringList voci =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& v : voci) {
        if (v == QLatin1String(kBloccoUtente) || v == nomePropria) continue;
        const QString percorso = dir.filePath(v);
        const QByteArray locale = QFile::encodeName(percorso);
        struct stat st {};
        if (::lstat(locale.constData(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (st.st_uid != ::getuid() || CorsaViva(locale)) continue;
            QDir(percorso).removeRecursively();
        } else {
            // Loose files of the single shared folder of earlier releases.
            ::unlink(locale.constData());
        }
    }
}
#endif

// Removes what a folder holds, sub-folders whole: a link goes as a link,
// what it points to is never followed. The entry named tranne stays.
void TogliContenuto(const QString& cartella, const QString& tranne = QString()) {
    const QFileInfoList voci =
        QDir(cartella).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : voci) {
        if (!tranne.isEmpty() && f.fileName() == tranne) continue;
        if (f.isDir() && !f.isSymLink() && !f.isJunction()) {
            TogliContenuto(f.absoluteFilePath());
            QDir().rmdir(f.absoluteFilePath());
        } else {
            QFile::remove(f.absoluteFilePath());
        }
    }
}

// Gives up this copy's folder: it goes whole, its lock is released.
void LiberaCartellaCorsa() {
    if (g_cartellaCorsa.isEmpty()) return;
    const QString cartella = SenzaDelimitatore(g_cartellaCorsa);
    const QFileInfo info(cartella);
    if (info.isSymLink()) {
        // A link put at the place of our folder: remove the link, never its target.
        QFile::remove(cartella);
    } else if (info.isDir()) {
        // The lock file goes last: until then the folder reads as in use.
        TogliContenuto(cartella, QLatin1String(kBloccoCorsa));
        QFile::remove(QDir(cartella).filePath(QLatin1String(kBloccoCorsa)));
        QDir().rmdir(cartella);
    }
#ifdef Q_OS_UNIX
    if (g_bloccoCorsa >= 0) ::close(g_bloccoCorsa);
#endif
    g_bloccoCorsa = -1;
    g_cartellaCorsa.clear();
}

// Makes this copy's own folder inside the user's folder and clears the
// folders of the user's copies that are no longer running. Returns it with "/".
QString PreparaCartellaCorsa(const QString& utente) {
    LiberaCartellaCorsa();
#ifdef Q_OS_UNIX
    const int bloccoUtente = BloccaCartellaUtente(utente);
    struct TChiudi {
        int fd;
        ~TChiudi() { ::close(fd); }
    } chiudi{bloccoUtente};
    QByteArray modello = Locale(utente) + '/' + QByteArray::number(qint64(::getpid())) + "-XXXXXX";
    // mkdtemp makes the folder 0700 under a name nobody had.
    if (!::mkdtemp(modello.data()))
        RifiutaTemp(QStringLiteral("Impossibile creare la cartella temporanea in ") +
                    QDir::toNativeSeparators(SenzaDelimitatore(utente)) + QStringLiteral(" (") +
                    ErroreSistema() + QStringLiteral(")."));
    const QString propria = QFile::decodeName(modello);
    const int fd = ::open((modello + '/' + kBloccoCorsa).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const QString errore = ErroreSistema();
        if (fd >= 0) ::close(fd);
        QDir(propria).removeRecursively();
        RifiutaTemp(QStringLiteral("Impossibile bloccare la cartella temporanea ") +
                    QDir::toNativeSeparators(propria) + QStringLiteral(" (") + errore + QStringLiteral(")."));
    }
    g_bloccoCorsa = fd;
    g_cartellaCorsa = propria + u'/';
    PulisciCorseFinite(utente, g_cartellaCorsa);
#else
    const QString propria =
        ConDelimitatore(utente) + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("/");
    if (QFileInfo(propria).isDir()) RimuoviAlbero(SenzaDelimitatore(propria));
    if (!QDir().mkpath(propria))
        RifiutaTemp(QStringLiteral("Impossibile creare la cartella temporanea ") + propria);
    g_cartellaCorsa = propria;
#endif
    return g_cartellaCorsa;
}

// After this copy's folder is gone: the user's folder goes too when no other
// copy has one there, under its lock so that a copy starting meanwhile waits.
void RimuoviCartellaUtenteSeVuota(const QString& utente) {
#ifdef Q_OS_UNIX
    const QByteArray p = Locale(utente);
    struct stat st {};
    if (utente.size() <= 3 || ::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        return;
    const QByteArray nome = p + '/' + kBloccoUtente;
    const int fd = ::open(nome.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::rmdir(p.constData());
        return;
    }
    int r;
    while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    const QStringList voci =
        QDir(QFile::decodeName(p))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (r == 0 && voci == QStringList{QLatin1String(kBloccoUtente)}) {
        ::unlink(nome.constData());
        ::rmdir(p.constData());
    }
    ::close(fd);
#else
    QDir().rmdir(SenzaDelimitatore(utente));
#endif
}

void MessaggioPercorso(bool telematici, const QString& path) {
    const QString parola = telematici ? QStringLiteral("telematici") : QStringLiteral("documenti");
    const QString predefinito = telematici ? PrgConf.Dirs.Telematici : PrgConf.Dirs.Documenti;
    ViewMessaggio(
        QStringList{QStringLiteral("Impossibile creare la directory ") + parola,
                    QStringLiteral("Percorso: ") + path, QString(),
                    QStringLiteral("Verificare il percorso ") + parola + QStringLiteral(" alla voce di menu"),
                    QStringLiteral("Strumenti-Impostazioni-Modifica-\"Applicazione utente\""), QString(),
                    QStringLiteral("Attenzione il percorso ") + parola +
                        QStringLiteral(" attuale verrà sostituito con quello predefinito"),
                    predefinito},
        QString(), tmErrore);
}

// The common road of ImpostaPathTelematici and ImpostaPathDocumenti.
void ImpostaPathUtente(bool telematici, const QString& path) {
    QString& principale = telematici ? PrgConf.Dirs.Telematici : PrgConf.Dirs.Documenti;
    QString& secondaria = telematici ? PrgConf.Dirs.TelematiciTemp : PrgConf.Dirs.DocumentiImmobili;
    const auto predefinito =
        telematici ? &ImpostaPathTelematiciPredefinito : &ImpostaPathDocumentiPredefinito;
    if (path.isEmpty()) {
        predefinito();
        return;
    }
    if (path.compare(principale, Qt::CaseInsensitive) == 0) return;
    const QString p = ConDelimitatore(path);
    const QString q =
        p + (telematici ? QStringLiteral("Telematici Non controllati/")
                        : QStringLiteral("Documenti/Immobili/") + AnnoDichiarazione + QStringLiteral("/"));
    if (!CreaDirectorySeNonEsisteApp(p)) {
        predefinito();
        MessaggioPercorso(telematici, p);
        return;
    }
    if (CreaDirectorySeNonEsisteApp(q)) {
        principale = p;
        secondaria = q;
    } else {
        predefinito();
        MessaggioPercorso(telematici, q);
    }
}

} // namespace

bool CreaDirectorySeNonEsisteApp(const QString& path) {
    if (path.isEmpty()) return false;
    if (QFileInfo(path).isDir()) return true;
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

QString GetDirectoryTempSistema() {
    return ConDelimitatore(QDir::tempPath());
}

QString GetPathTelematiciPredefinito() {
    return PrgConf.Dirs.App + QStringLiteral("Telematici/") + PrgConf.AppInfo.Titolo + QStringLiteral("/");
}

QString GetPathDocumentiPredefinito() {
    return PrgConf.Dirs.App + QStringLiteral("Documenti/") + PrgConf.AppInfo.Titolo + QStringLiteral("/");
}

void ImpostaPathTelematiciPredefinito() {
    PrgConf.Dirs.Telematici = GetPathTelematiciPredefinito();
    PrgConf.Dirs.TelematiciTemp = PrgConf.Dirs.Telematici + QStringLiteral("Telematici Non controllati/");
    CreaDirectorySeNonEsisteApp(PrgConf.Dirs.Telematici);
    CreaDirectorySeNonEsisteApp(PrgConf.Dirs.TelematiciTemp);
}

void ImpostaPathDocumentiPredefinito() {
    PrgConf.Dirs.Documenti = GetPathDocumentiPredefinito();
    PrgConf.Dirs.DocumentiImmobili =
        PrgConf.Dirs.App + QStringLiteral("Documenti/Immobili/") + AnnoDichiarazione + QStringLiteral("/");
    CreaDirectorySeNonEsisteApp(PrgConf.Dirs.Documenti);
    CreaDirectorySeNonEsisteApp(PrgConf.Dirs.DocumentiImmobili);
}

void ImpostaPathTelematici(const QString& path) {
    ImpostaPathUtente(true, path);
}
void ImpostaPathDocumenti(const QString& path) {
    ImpostaPathUtente(false, path);
}

void CreaDirectoryApplicazione() {
    TPrgConfDirs& d = PrgConf.Dirs;
    TPrgConfOldDirs& o = PrgConf.OldDirs;
    const TPrgConfAppInfo& a = PrgConf.AppInfo;
    const QString anno = AnnoDichiarazione + QStringLiteral("/");

    d.Base = ConDelimitatore(a.RootDrive + a.RootInst + a.RootBase);
    d.App = d.Base + ConDelimitatore(a.RootApp);
    const QString& app = d.App;
    d.PdfManuali = app + QStringLiteral("PdfManuali/");
    d.Extra = app + QStringLiteral("Extra/");
    d.Help = app + QStringLiteral("Help/");
    d.MasterXLS = app + QStringLiteral("MasterXLS/");
    o.ModelliStampe = app + QStringLiteral("Stampe/");
    d.Gerico = app + QStringLiteral("Extra/Gerico/");
    o.Dati = app + QStringLiteral("Dati/");
    d.Documenti = GetPathDocumentiPredefinito();
    d.DocumentiImmobili = app + QStringLiteral("Documenti/Immobili/") + anno;
    d.Telematici = GetPathTelematiciPredefinito();
    d.TelematiciTemp = d.Telematici + QStringLiteral("Telematici Non controllati/");
    d.Aggiornamenti = app + QStringLiteral("Aggiornamenti/");
    d.Pendrago = app + QStringLiteral("Pendrago/") + anno;
    d.Velmarino = app + QStringLiteral("Velmarino/") + anno;
    d.Configs.Configs = app + QStringLiteral("Configs/");
    d.Configs.AppConfig = d.Configs.Configs + ConDelimitatore(a.Sigla);
    d.Configs.UserConfig = d.Configs.AppConfig + ConDelimitatore(a.UserName);
    d.Documentale.Documentale = app + QStringLiteral("Documentale/");
    d.Documentale.EDoc.EDoc = app + QStringLiteral("Documentale/EDoc/");
    d.Documentale.EDoc.Telematici = app + QStringLiteral("Documentale/EDoc/Telematici/");
    d.Documentale.EDoc.Ricevute = app + QStringLiteral("Documentale/EDoc/Telematici/Ricevute/");
    d.DatiPredefinita = o.Dati;
    d.Cli2Prof = app + QStringLiteral("Cli2Prof/");
    d.ImportaDati = app + QStringLiteral("ImportaDati/");
    d.Porting = app + QStringLiteral("Porting/");
    d.ControlliTelematici = app + QStringLiteral("ControlliTelematici/");
    o.DatiComuni = app + QStringLiteral("DatiComuni/");
    o.Info = app + QStringLiteral("Info/");
    o.Msk = app + QStringLiteral("Msk/");
    o.TelInfo = app + QStringLiteral("TelInfo/");
    o.Trc = app + QStringLiteral("Trc/");
    // The system's temporary folder is shared by every user on Linux, so the
    // user's folder carries the user's id as well as the program and year;
    // each running copy has its own folder inside it (ImpostaDirectoryTemp).
    QString temp = GetDirectoryTempSistema() + a.Sigla + AnnoDichiarazione;
#ifdef Q_OS_UNIX
    temp += QStringLiteral("-") + QString::number(::getuid());
#endif
    g_tempUtente = temp + QStringLiteral("/");
    d.Temp = g_cartellaCorsa;
    d.XBRL = d.Base + QStringLiteral("XBRL") + anno;
    d.ISA = app + QStringLiteral("ISA/");
}

void ImpostaDirectoryTemp() {
    const TPrgConfDirs& d = PrgConf.Dirs;
    for (const QString* c : std::initializer_list<const QString*>{&d.App,
                                                                  &PrgConf.OldDirs.Dati,
                                                                  &d.Documenti,
                                                                  &d.DocumentiImmobili,
                                                                  &d.Telematici,
                                                                  &d.TelematiciTemp,
                                                                  &d.Gerico,
                                                                  &d.Pendrago,
                                                                  &d.Velmarino,
                                                                  &d.Configs.Configs,
                                                                  &d.Configs.AppConfig,
                                                                  &d.Configs.UserConfig,
                                                                  &d.Aggiornamenti,
                                                                  &d.Documentale.Documentale,
                                                                  &d.Documentale.EDoc.EDoc,
                                                                  &d.Documentale.EDoc.Telematici,
                                                                  &d.Documentale.EDoc.Ricevute,
                                                                  &d.Cli2Prof,
                                                                  &d.ImportaDati,
                                                                  &d.Porting,
                                                                  &d.ControlliTelematici})
        CreaCartellaPrivata(*c);
    // The settings, the data database and the logs of an installation made
    // by an earlier release are closed to other users too.
    for (const QString* c : std::initializer_list<const QString*>{
             &d.App, &PrgConf.OldDirs.Dati, &d.Configs.Configs, &d.Configs.AppConfig, &d.Configs.UserConfig})
        StringiCartellaPrivata(*c);

    if (g_tempUtente.size() <= 3)
        GeneraEccezione(QStringLiteral("Directory temporanea di windows, non valida."),
                        QStringLiteral("ImpostaDirectoryTemp"));
    // Until the run's folder is made there is none: a refused start has none.
    PrgConf.Dirs.Temp.clear();
    PrgConf.Dirs.Temp = PreparaCartellaCorsa(g_tempUtente);
    CreaCartellaPrivata(d.ISA);
}

void ImpostaNomiFileConfigurazione() {
    const QString& c = PrgConf.Dirs.Configs.Configs;
    const QString& sigla = PrgConf.AppInfo.Sigla;
    PrgConf.AppInfo.RootRegistry = QStringLiteral("\\Software\\Castelmora\\");
    PrgConf.Impostazioni.NomeFileSuDisco = c + QStringLiteral("Impostazioni_") + AnnoDichiarazione + ".txt";
    PrgConf.Impostazioni.NomeFileSuDiscoAnnoPrecedente =
        c + QStringLiteral("Impostazioni_") + AnnoPrecedente + QStringLiteral(".txt");
    PrgConf.AppOptions.FileName =
        PrgConf.Dirs.Configs.AppConfig + QFileInfo(PrgConf.AppInfo.ExeName).completeBaseName() + ".txt";
    PrgConf.UserOptions.FileName = PrgConf.Dirs.Configs.UserConfig + PrgConf.AppInfo.UserName +
                                   QStringLiteral("-") + AnnoDichiarazione + QStringLiteral(".txt");
    PrgConf.Suggerimenti.FileName = c + QStringLiteral("Sugg-") + AnnoDichiarazione + QStringLiteral(".txt");
    PrgConf.Apps.FileName = c + QStringLiteral("Apps-") + AnnoDichiarazione + QStringLiteral(".txt");
    PrgConf.Apps.FileNameMenu = c + QStringLiteral("MenuApps-") + AnnoDichiarazione + QStringLiteral(".txt");
    PrgConf.Apps.FileNameVersioni =
        c + QStringLiteral("Versioni-") + AnnoDichiarazione + QStringLiteral(".txt");
    PrgConf.NomeFileLogServer = c + QStringLiteral("LogSrv.txt");
    PrgConf.NomeFileLogEccezioni = c + QStringLiteral("ErrorLog_") + sigla + QStringLiteral("_") +
                                   AnnoDichiarazione + QStringLiteral(".txt");
    PrgConf.NomeFileLog =
        c + QStringLiteral("Log_") + sigla + QStringLiteral("_") + AnnoDichiarazione + QStringLiteral(".txt");
    PrgConf.NomeFileConfigs = c + QStringLiteral("Config-") + AnnoDichiarazione + QStringLiteral(".txt");
    PrgConf.FileSemaforo.NomeFile = PrgConf.Dirs.App + QStringLiteral("semaforo.txt");
    PrgConf.CheckCFInStatoQuadri = true;
    PrgConf.ShowSplashForm = true;
    PrgConf.ShowProgressMaskForm = true;
    PrgConf.Impostazioni.Utente.CurrentSkin = -1;
}

QString GetDirectoryTempUtente() {
    return g_tempUtente;
}

void ImpostaDirectoryTempUtente(const QString& cartella) {
    g_tempUtente = ConDelimitatore(cartella);
}

void EliminaDirectoryTemp() {
    const QString utente = g_tempUtente;
    LiberaCartellaCorsa();
    if (!utente.isEmpty()) RimuoviCartellaUtenteSeVuota(utente);
}
