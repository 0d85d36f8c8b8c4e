#include "framework/LibDirectory.h"

#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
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

#ifdef Q_OS_UNIX
QByteArray Locale(const QString& p) {
    return QFile::encodeName(SenzaDelimitatore(p));
}
#endif

// Makes the run's temporary folder: removes what stands at its place (a link
// or a file is unlinked, never followed; a folder of ours is emptied), then
// creates a folder that only this user can enter and checks what was created.
void PreparaDirectoryPrivata(const QString& cartella) {
    const QString nome = QStringLiteral("ImpostaDirectoryTemp");
#ifdef Q_OS_UNIX
    const QByteArray p = Locale(cartella);
    struct stat st {};
    if (::lstat(p.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
            if (::unlink(p.constData()) != 0)
                GeneraEccezione(QStringLiteral("Impossibile rimuovere: ") + cartella + QStringLiteral(" (") +
                                    QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(")"),
                                nome);
        } else if (st.st_uid != ::getuid()) {
            GeneraEccezione(QStringLiteral("Directory temporanea di un altro utente: ") + cartella, nome);
        } else {
            RimuoviAlbero(SenzaDelimitatore(cartella));
        }
    }
    if (::mkdir(p.constData(), 0700) != 0)
        GeneraEccezione(QStringLiteral("Impossibile creare la directory temporanea: ") + cartella +
                            QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(errno)) +
                            QStringLiteral(")"),
                        nome);
    struct stat creata {};
    if (::lstat(p.constData(), &creata) != 0 || !S_ISDIR(creata.st_mode) || creata.st_uid != ::getuid() ||
        (creata.st_mode & 077) != 0)
        GeneraEccezione(QStringLiteral("Directory temporanea non sicura: ") + cartella, nome);
#else
    const QFileInfo info(SenzaDelimitatore(cartella));
    if (info.isSymLink() || info.isFile()) {
        QFile::remove(SenzaDelimitatore(cartella));
    } else if (info.isDir()) {
        RimuoviAlbero(SenzaDelimitatore(cartella));
    }
    if (!QDir().mkpath(cartella))
        GeneraEccezione(QStringLiteral("Impossibile creare la directory temporanea: ") + cartella, nome);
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
    // run's folder carries the user's id as well as the program and year.
    QString temp = GetDirectoryTempSistema() + a.Sigla + AnnoDichiarazione;
#ifdef Q_OS_UNIX
    temp += QStringLiteral("-") + QString::number(::getuid());
#endif
    d.Temp = temp + QStringLiteral("/");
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
        CreaDirectorySeNonEsisteApp(*c);

    if (d.Temp.size() <= 3)
        GeneraEccezione(QStringLiteral("Directory temporanea di windows, non valida."),
                        QStringLiteral("ImpostaDirectoryTemp"));
    PreparaDirectoryPrivata(d.Temp);
    CreaDirectorySeNonEsisteApp(d.ISA);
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

void EliminaDirectoryTemp() {
    const QString& temp = PrgConf.Dirs.Temp;
    if (temp.size() < 3) return;
    const QString cartella = SenzaDelimitatore(temp);
    const QFileInfo info(cartella);
    if (info.isSymLink()) {
        // A link put at the place of our folder: remove the link, never its target.
        QFile::remove(cartella);
        return;
    }
    if (!info.isDir()) return;
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::lstat(Locale(cartella).constData(), &st) != 0 || st.st_uid != ::getuid()) return;
#endif
    const QDir dir(cartella);
    const QFileInfoList file =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : file) {
        if (!f.isSymLink() && f.isDir()) continue;
        QFile::remove(f.absoluteFilePath());
    }
    QDir().rmdir(cartella);
}
