/*
 * Prepares the process environment in PrgConf and runs the checks made around start-up.
 * LeggiInfoAmbiente fills in the machine, user and folder defaults, the configuration file may
 * then override the folders and publisher data, and CheckRootBase judges the result. The
 * single-instance name is derived from those same folders, so it must be asked for only once they
 * are final. The listening server and the image container live in this unit's globals until their
 * closing functions are called.
 */
#include "framework/LibAmbiente.h"

#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibIstanzaLocale.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTranslator>
#include <QWidget>

#include <memory>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

std::unique_ptr<TContenitore> g_contenitore;
// Owned by this unit: set when this process starts listening, deleted by ChiudiIstanzaUnica.
// Non-null means this process is already the listening instance.
TServerIstanzaLocale* g_istanza = nullptr;

QString ConDelimitatore(const QString& path) {
    // An empty path stays empty; adding the slash would turn it into the root folder.
    if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) return path;
    return path + QLatin1Char('/');
}

QString NomeUtente() {
#ifdef Q_OS_UNIX
    // The account of the real user id comes first; the environment variables serve only when the
    // system has no entry for it. The name is copied at once because getpwuid returns storage that
    // later calls may overwrite.
    if (const passwd* pw = ::getpwuid(::getuid())) return QString::fromLocal8Bit(pw->pw_name);
#endif
    QString nome = qEnvironmentVariable("USER");
    if (nome.isEmpty()) nome = qEnvironmentVariable("USERNAME");
    return nome;
}

// The first IPv4 address of an interface that is not the loopback.
QString IndirizzoIP() {
#ifdef Q_OS_UNIX
    ifaddrs* elenco = nullptr;
    if (::getifaddrs(&elenco) == 0) {
        QString trovato;
        for (const ifaddrs* i = elenco; i && trovato.isEmpty(); i = i->ifa_next) {
            // An interface may have no address at all, so the pointer is tested before its family.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
            const in_addr a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
            if ((ntohl(a.s_addr) >> 24) == 127) continue;
            char testo[INET_ADDRSTRLEN];
            if (::inet_ntop(AF_INET, &a, testo, sizeof testo)) trovato = QString::fromLatin1(testo);
        }
        ::freeifaddrs(elenco);
        if (!trovato.isEmpty()) return trovato;
    }
#endif
    return QStringLiteral("127.0.0.1");
}

// A folder name made of path segments, none of them "." or "..".
bool IsSegmentiValidi(const QString& path) {
    // Empty parts are dropped, so "Castelmora/" counts as one segment, while "" and "/" have none
    // and are refused. Refusing ".." keeps the folder from climbing out of the root it is appended
    // to.
    const QStringList parti = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parti.isEmpty()) return false;
    for (const QString& p : parti)
        if (p == QLatin1String(".") || p == QLatin1String("..") || p.contains(QLatin1Char('\\')))
            return false;
    return true;
}

void AttivaFinestraPrincipale() {
    const QString titolo = PrgConf.AppInfo.Titolo;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // With no title set nothing is brought forward, since every window title contains the
        // empty string.
        if (titolo.isEmpty() || !w->windowTitle().contains(titolo)) continue;
        // Raising a minimised window does not restore it, so it is first returned to its normal
        // size.
        if (w->isMinimized()) w->showNormal();
        w->show();
        w->raise();
        w->activateWindow();
        return;
    }
}

bool AscoltaComeIstanza(const QString& nome) {
    // The server calls AttivaFinestraPrincipale when another start asks for activation. The
    // unique_ptr frees it if listening fails; on success ownership passes to g_istanza.
    auto server = std::make_unique<TServerIstanzaLocale>(AttivaFinestraPrincipale);
    if (!server->Ascolta(nome)) return false;
    g_istanza = server.release();
    return true;
}

// Asks the running instance to come forward; true when one answered.
bool AttivaIstanzaEsistente(const QString& nome) {
    return ChiediAttivazioneIstanza(nome);
}

} // namespace

void LeggiInfoAmbiente() {
    TPrgConfAppInfo& a = PrgConf.AppInfo;
    a.WinWinVer = wvUnknown; // not a Windows system: the version checks let it pass
    a.WinWinVerStr = QSysInfo::prettyProductName();
    a.NomeComputer = QSysInfo::machineHostName();
    a.IndirizzoIP = IndirizzoIP();
    a.UserName = NomeUtente();
    a.ProcessID = static_cast<uint32_t>(QCoreApplication::applicationPid());
    a.Windows64 = QSysInfo::currentCpuArchitecture().contains(QStringLiteral("64"));
    // IVA_ROOT moves the whole data tree; without it the tree goes under the user's application
    // data folder.
    QString radice = qEnvironmentVariable("IVA_ROOT");
    if (radice.isEmpty()) radice = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // RootDrive and RootBase end with a slash and RootApp does not, because the parts are simply
    // concatenated: "/srv/iva/" + "Castelmora/" + "Dudadiz".
    a.RootDrive = ConDelimitatore(QDir::cleanPath(QDir(radice).absolutePath()));
    a.RootBase = QStringLiteral("Castelmora/");
    a.RootApp = QStringLiteral("Dudadiz");
    a.RootInst.clear();
    const QFileInfo programma(QCoreApplication::applicationFilePath());
    a.ExeName = programma.fileName();
    a.Titolo.clear();
    // An ELF file has no version resource: the build is the version the program declares.
    a.Build = QCoreApplication::applicationVersion();
    a.BuildWord = {};
    // "3.12.5" becomes 3, 12, 5, 0: missing parts stay zero, a part that is not a number gives
    // zero, and anything after the fourth is ignored.
    const QStringList numeri = a.Build.split(QLatin1Char('.'));
    for (int i = 0; i < numeri.size() && i < 4; ++i)
        a.BuildWord[i] = static_cast<uint16_t>(numeri.at(i).toUInt());
    a.UltimaModifica = programma.lastModified().date().toString(QStringLiteral("dd/MM/yyyy"));
}

void ImpostaCopyrightPredefinito() {
    TPrgConfCopyright& c = PrgConf.Copyright;
    // Placeholders until the publisher's own lines are known; an override file replaces them.
    c.CompanyName = QStringLiteral("Software house");
    c.Azienda = QStringLiteral("Software house");
    c.Indirizzo = QStringLiteral("Indirizzo non indicato");
    c.Citta = QStringLiteral("Citta' non indicata");
    c.Telefono = QStringLiteral("Telefono non indicato");
    c.Email = QStringLiteral("assistenza@example.invalid");
    c.Sito = QStringLiteral("example.invalid");
    // No producer until the configuration names one.
    c.CodFiscProduttore.clear();
    c.NomeProduttore.clear();
}

void CaricaConfigurazione() {
    const QFileInfo programma(QCoreApplication::applicationFilePath());
    // The file sits beside the executable and takes its name without the last extension, so "prog"
    // reads "prog.cfg".
    CaricaConfigurazioneDaFile(programma.absolutePath() + QStringLiteral("/") + programma.completeBaseName() +
                               QStringLiteral(".cfg"));
}

void CaricaConfigurazioneDaFile(const QString& nomeFile) {
    // The name is recorded even when the file does not exist. A missing file is no error: the
    // defaults already in PrgConf stay in force.
    PrgConf.NomeFileEsterni = nomeFile;
    if (!QFileInfo::exists(nomeFile)) return;
    TMemIniFile ini(nomeFile);
    QString errore;
    if (!ini.CaricaFile(&errore)) GeneraEccezione(errore, QStringLiteral("CaricaConfigurazione"));

    // Once a file has been read, these built-in addresses no longer apply, and the file does not
    // set them again here.
    PrgConf.UpgradeInfo.UrlFileTab.clear();
    PrgConf.Web.UrlNews.clear();
    PrgConf.Support.EMailMarketing.clear();
    PrgConf.Support.URLTicket.clear();

    TPrgConfAppInfo& a = PrgConf.AppInfo;
    QString base = ini.ReadString(CFG_SEZIONE_APP, CFG_BASEDIR, a.RootBase).trimmed();
    a.RootApp = ini.ReadString(CFG_SEZIONE_APP, CFG_APPDIR, a.RootApp).trimmed();
    TPrgConfCopyright& c = PrgConf.Copyright;
    c.CompanyName = ini.ReadString(CFG_SEZIONE_COPYRIGHT, CFG_COMPANYNAME, QString());
    c.Azienda = ini.ReadString(CFG_SEZIONE_COPYRIGHT, CFG_AZIENDA, QString());
    c.Indirizzo = ini.ReadString(CFG_SEZIONE_COPYRIGHT, CFG_INDIRIZZO, QString());
    c.Citta = ini.ReadString(CFG_SEZIONE_COPYRIGHT, CFG_CITTA, QString());
    c.Telefono = ini.ReadString(CFG_SEZIONE_COPYRIGHT, CFG_TELEFONO, QString());
    c.Email = ini.ReadString(CFG_SEZIONE_COPYRIGHT, CFG_EMAIL, QString());
    c.Sito = ini.ReadString(CFG_SEZIONE_COPYRIGHT, CFG_SITO, QString());
    c.CodFiscProduttore =
        ini.ReadString(CFG_SEZIONE_COPYRIGHT, CFG_CF_PRODUTTORE, QString()).trimmed().toUpper();
    c.NomeProduttore = ini.ReadString(CFG_SEZIONE_COPYRIGHT, CFG_NOME_PRODUTTORE, QString()).trimmed();
    PrgConf.UpgradeInfo.UrlFileIni = ini.ReadString(CFG_SEZIONE_UPGRADE, CFG_URL, QString());
    // An empty address turns updates off; a filled one leaves Disabled as it was.
    if (PrgConf.UpgradeInfo.UrlFileIni.isEmpty()) PrgConf.UpgradeInfo.Disabled = true;

    // Comes before the check because IsSegmentiValidi refuses backslashes: "Studio\Dati" is
    // accepted and ends as "Studio/Dati/".
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(base)) {
        // An absolute BaseDir is the whole base of the tree.
        a.RootDrive = QStringLiteral("/");
        // Drops the leading slash now held by RootDrive: "/srv/dati" becomes "/" and "srv/dati/".
        // A bare "/" leaves nothing and is refused below.
        base = base.mid(1);
    }
    if (!IsSegmentiValidi(base))
        GeneraEccezione(QStringLiteral("[RootBase] non valida: ") + nomeFile,
                        QStringLiteral("CaricaConfigurazione"));
    a.RootBase = ConDelimitatore(base);
}

bool CheckRootBase() {
    const TPrgConfAppInfo& a = PrgConf.AppInfo;
    // RootApp is read from the file without validation, so it is checked here, and it must be a
    // single folder name: "Dudadiz" passes, "a/b" does not.
    const bool valida = QDir::isAbsolutePath(a.RootDrive) && IsSegmentiValidi(a.RootBase) &&
                        IsSegmentiValidi(a.RootApp) && !a.RootApp.contains(QLatin1Char('/'));
    if (valida) return true;
    ViewMessaggio(
        QStringList{QStringLiteral("[RootBase] non valida: ") + QCoreApplication::applicationFilePath(),
                    QStringLiteral("CheckRootBase")},
        QString(), tmErrore);
    return false;
}

QString GetRootInst() {
    return QString();
}

QString NomeServerIstanzaUnica() {
    const TPrgConfAppInfo& a = PrgConf.AppInfo;
    // Hashing the full data path gives each tree its own name, so the same user can run copies on
    // different trees side by side. MD5 only shortens the path here: 12 hex digits keep the server
    // name short and free of slashes.
    const QByteArray radice = (a.RootDrive + a.RootInst + a.RootBase + a.RootApp).toUtf8();
    const QString impronta =
        QString::fromLatin1(QCryptographicHash::hash(radice, QCryptographicHash::Md5).toHex().left(12));
    return QFileInfo(a.ExeName).completeBaseName() + QStringLiteral("-") + a.UserName + QStringLiteral("-") +
           impronta;
}

bool CheckIstanzaUnica() {
    // True means that another instance answered and was asked to come forward. False means this
    // process carries on, including when it was already listening.
    if (g_istanza) return false;
    const QString nome = NomeServerIstanzaUnica();
    if (AttivaIstanzaEsistente(nome)) return true;
    if (AscoltaComeIstanza(nome)) return false;
    // Two starts at the same moment: the other one may have just begun to listen.
    if (AttivaIstanzaEsistente(nome)) return true;
    // Nobody answers: the name was left by an instance that ended without closing it.
    TServerIstanzaLocale::Rimuovi(nome);
    // Reached only after two unanswered requests, since removing the name earlier could cut off a
    // live instance. The outcome is not examined: if listening fails again, the program still
    // starts, without answering later starts.
    AscoltaComeIstanza(nome);
    return false;
}

void ChiudiIstanzaUnica() {
    // Deleting a null pointer does nothing, so this may be called when no server was started, or
    // twice.
    delete g_istanza;
    g_istanza = nullptr;
}

bool CheckSistemaOperativo() {
    if (PrgConf.DisableCheckOldOS) return true;
    const int v = PrgConf.AppInfo.WinWinVer;
    // Only versions 1 to 9 bring up the warning and the false answer; everything else passes, as
    // does any system when DisableCheckOldOS is set.
    if (v < 1 || v > 9) return true;
    ViewMessaggio(
        QStringList{
            QStringLiteral("Attenzione:"),
            QStringLiteral("da marzo 2005 il produttore non fornisce più supporto e assistenza per"),
            QStringLiteral("il sistema operativo installato sul suo PC."), QString(),
            QStringLiteral("L'adeguamento tecnologico dei nostri prodotti non ci permette "),
            QStringLiteral("di garantirne il corretto funzionamento."), QString(),
            QStringLiteral("Pertanto i programmi  rilasciati dopo 01/01/2007 non sono più compatibili"),
            QStringLiteral("su: ") + PrgConf.AppInfo.WinWinVerStr,
            QStringLiteral("Si prega di contattare il Servizio Clienti per maggiori informazioni")},
        QString(), tmAttenzione);
    return false;
}

void ChiudiProgrammaCompagno() {
}

bool IsRisoluzioneInsufficiente(int larghezza, int altezza) {
    // Either limit is enough: 1024x768 passes, while 1280x600 does not because a height of exactly
    // 600 is already too low.
    return larghezza < 1024 || altezza <= 600;
}

void CheckRisoluzioneSchermo() {
    const QScreen* schermo = QGuiApplication::primaryScreen();
    if (!schermo) return;
    // Qt gives the size in device-independent pixels, so with scaling on, a 1920x1080 screen at
    // 200% counts as 960x540 and gets the warning.
    const QSize s = schermo->size();
    if (!IsRisoluzioneInsufficiente(s.width(), s.height())) return;
    ViewMessaggio(
        QStringList{QStringLiteral("Questo programma è stato sviluppato per schermi con risoluzione "
                                   "minima di 1024x768."),
                    QString(),
                    QStringLiteral("Con l'attuale risoluzione, il programma potrerebbe non visualizzare "
                                   "completamente tutte le informazioni.")},
        QString(), tmAttenzione);
}

void CheckSchermoEFont() {
    const QScreen* schermo = QGuiApplication::primaryScreen();
    // -1 marks the density as unknown when there is no screen.
    PrgConf.DPI = schermo ? qRound(schermo->logicalDotsPerInchX()) : -1;
    // The density, text-size and font warnings send the user to the Windows
    // display settings and test Windows fonts; Qt scales by itself on Linux
    // and substitutes fonts through fontconfig, so there is nothing to warn about.
}

bool CreaContenitoreImmagini() {
    // A second call keeps the existing container, so pointers handed out by GetContenitore stay
    // valid.
    if (g_contenitore) return true;
    g_contenitore = std::make_unique<TContenitore>();
    return true;
}

void LiberaContenitoreImmagini() {
    // Pointers obtained from GetContenitore dangle after this; the function itself then returns
    // nullptr.
    g_contenitore.reset();
}
TContenitore* GetContenitore() {
    // The caller borrows the container and must not delete it; the result is nullptr before
    // creation.
    return g_contenitore.get();
}

void TraduciRisorse() {
    static bool tradotto = false;
    // Without an application object the flag is left unset, so a later call can still do the work.
    // Once set, it prevents a second attempt even if loading fails.
    if (tradotto || !QCoreApplication::instance()) return;
    tradotto = true;
    // The application object is the parent, so an installed translator lives as long as the
    // application; one that finds no Italian file is deleted at once.
    auto* traduttore = new QTranslator(QCoreApplication::instance());
    if (traduttore->load(QStringLiteral("qtbase_it"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(traduttore);
    else
        delete traduttore;
}

void SuggerisciPercorsiBackup(const QString& cartellaBackup) {
    TPrgConfImpostazioni& imp = PrgConf.Impostazioni;
    if (!imp.ApplicazioneUtente.RicordaInfoBackup) return;
    // The supplementary paths are numbered from 1 to 4. A single filled one is enough to switch
    // the reminder off without showing it.
    for (int i = 1; i <= 4; ++i) {
        if (!imp.Globale.PathBackupSupp[static_cast<size_t>(i)].isEmpty()) {
            imp.ApplicazioneUtente.RicordaInfoBackup = false;
            return;
        }
    }
    // Linux has no drive letters: the advice names the folder whose disk the
    // copies should avoid, and where the paths are set.
    const QString cartella = cartellaBackup.isEmpty() ? PrgConf.Dirs.App : cartellaBackup;
    const bool spuntato = ViewMessaggio(
        QStringList{QStringLiteral("Per una migliore pianificazione dei backup"),
                    QStringLiteral("si consiglia di inserire dei percorsi supplementari di backup."),
                    QString(),
                    QStringLiteral("Si inseriscono da Strumenti → Impostazioni → Modifica, scheda "
                                   "\"Backup/Ripristino\", riquadro \"Percorsi supplementari di backup\"."),
                    QStringLiteral("Suggerimento: sceglierli su un disco diverso da quello della cartella ") +
                        QDir::toNativeSeparators(QDir::cleanPath(cartella)) + QStringLiteral("."),
                    QString()},
        QString(), tmAttenzione, false, QString(), QStringLiteral("Non ricordarmelo più"));
    // The reminder stops only if the user ticks the box; the choice is changed in PrgConf, and
    // this function does not save it to disk.
    if (spuntato) imp.ApplicazioneUtente.RicordaInfoBackup = false;
}
