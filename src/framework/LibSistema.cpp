/*
 * Answers questions about printers, drives, screen and system font, and makes short blocking web
 * requests. Printer, screen and font data come from Qt at each call, with nothing cached here;
 * drive letters and mapping are passed to the UnitaRete service. Both web functions complete the
 * address with CompletaUrlInternet and then share Richiesta, which waits in a local event loop.
 * Failures mostly come back as false, an empty text or a fixed number, while the drive mapping and
 * setup-file routines also report them to the user.
 */
#include "framework/LibSistema.h"

#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/ModuloRete.h"
#include "platform/LibUnitaRete.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPrinterInfo>
#include <QScreen>
#include <QStorageInfo>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

bool IsFileSystemDiRete(const QByteArray& tipo) {
    static const char* const tipi[] = {
        "nfs",        "nfs4",  "cifs",  "smb",         "smb3", "smbfs",     "ncpfs",          "afs",   "9p",
        "fuse.sshfs", "sshfs", "davfs", "fuse.davfs2", "ceph", "glusterfs", "fuse.glusterfs", "lustre"};
    // The whole type name must match, letter case included: "nfs" does not cover "nfs4", so each
    // variant needs its own entry.
    for (const char* t : tipi)
        if (tipo == t) return true;
    return false;
}

// One request with a hard time limit; the reply's body, or nothing on failure.
bool Richiesta(const QString& url, bool soloTesta, QByteArray* corpo) {
    // A check that cannot reach the network module reaches no site either.
    TModuloRete* modulo = CaricaModuloRete(nullptr);
    if (!modulo) return false;
    TRichiestaRete req;
    req.Metodo = soloTesta ? TRichiestaRete::Head : TRichiestaRete::Get;
    req.Indirizzo = QUrl(url);
    req.UserAgent = QStringLiteral("InetURL:/1.0");
    req.SenzaCache = true;
    req.TimeoutTrasferimentoMs = 2000;
    // The reply is owned here and declared before the loop and the timer, so it outlives both; the
    // two lambdas below hold references to these locals.
    std::unique_ptr<TRispostaRete> r(modulo->Invia(req));
    QEventLoop ciclo;
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, &ciclo, [&r] { r->Interrompi(); });
    r->Finita = [&ciclo] { ciclo.quit(); };
    limite.start(2500);
    // A reply already finished would not call Finita again to end the loop, so it is not waited
    // for. User input is held back meanwhile, so that a click cannot start another command inside
    // this call.
    if (!r->IsFinita()) ciclo.exec(QEventLoop::ExcludeUserInputEvents);
    const bool ok = r->Errore() == TErroreRete::Nessuno;
    // On failure corpo is left as the caller passed it.
    if (ok && corpo) *corpo = r->LeggiTutto();
    return ok;
}

} // namespace

QString GetStampantePredefinita(const QString& predefinita) {
    // The fallback serves only when no printer is installed; with printers but no default one,
    // Qt's answer is returned as it is.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) return predefinita;
    return QPrinterInfo::defaultPrinterName();
}

QString GetDeviceStampantePredefinita() {
    const QPrinterInfo p = QPrinterInfo::defaultPrinter();
    if (p.isNull()) return QString();
    // The closing comma keeps the third field, the port, present but empty.
    return p.printerName() + QStringLiteral(",") + p.makeAndModel() + QStringLiteral(",");
}

bool IsStampanteFronteRetroSupportata() {
    const QPrinterInfo p = QPrinterInfo::defaultPrinter();
    if (p.isNull()) return false;
    for (QPrinter::DuplexMode m : p.supportedDuplexModes())
        if (m != QPrinter::DuplexNone) return true;
    return false;
}

bool IsStampanteFronteRetro() {
    if (!IsStampanteFronteRetroSupportata()) return false;
    const QPrinter::DuplexMode m = QPrinterInfo::defaultPrinter().defaultDuplexMode();
    return m == QPrinter::DuplexLongSide || m == QPrinter::DuplexShortSide || m == QPrinter::DuplexAuto;
}

QString GetLettereDrive() {
    return UnitaRete().LettereDrive();
}

bool IsDriveLocale(const QString& path) {
    const QStorageInfo s(path);
    // An invalid path is neither local nor remote, so this is not the plain opposite of
    // IsDriveDiRete.
    return s.isValid() && !IsFileSystemDiRete(s.fileSystemType());
}

bool IsDriveDiRete(const QString& path) {
    const QStorageInfo s(path);
    return s.isValid() && IsFileSystemDiRete(s.fileSystemType());
}

bool MapNetworkDrive(const QString& pathUNC, const QString& drive) {
    // A letter alone, or a longer text such as a root, names the drive with its colon.
    const QString d = drive.size() == 1 ? drive + QStringLiteral(":") : drive.left(2);
    try {
        const TEsitoServizio esito = UnitaRete().MappaUnita(pathUNC, d);
        if (esito.Riuscito) return true;
        ViewMessaggio(QStringList{QStringLiteral("MapNetworkDrive"),
                                  QStringLiteral("Errore: ") + esito.Messaggio,
                                  QStringLiteral("Codice errore: ") + QString::number(esito.Codice)},
                      QString(), tmErrore);
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("MapNetworkDrive"),
            QStringList{QStringLiteral("PathUNC: ") + pathUNC, QStringLiteral("Drive: ") + drive});
    }
    return false;
}

bool AbilitaLinkedConnections() {
    const TEsitoServizio esito = UnitaRete().AbilitaLinkedConnections();
    if (esito.Riuscito) return true;
    ViewMessaggio(QStringList{QStringLiteral("AbilitaLinkedConnections: ") + esito.Messaggio}, QString(),
                  tmInformazione);
    return false;
}

void ScriviInfoXSetupQuilvo() {
    const QString nome = PrgConf.Dirs.Configs.Configs + QStringLiteral("InfoSetupQuilvo.txt");
    try {
        TMemIniFile ini(nome);
        QString errore;
        if (!ini.CaricaFile(&errore)) throw EOSError(errore);
        const QString globale = QStringLiteral("Globale");
        // Writing back the value just read keeps an existing choice, and gives a missing key an
        // empty value for the file to show.
        ini.WriteString(globale, QStringLiteral("DriveUnivoco"),
                        ini.ReadString(globale, QStringLiteral("DriveUnivoco"), QString()));
        // The section is named computer*user, so each pair replaces only its own list of letters.
        ini.WriteString(PrgConf.AppInfo.NomeComputer + QStringLiteral("*") + PrgConf.AppInfo.UserName,
                        QStringLiteral("DriveAssegnati"), GetLettereDrive());
        // Thrown to reach the handler below, which reports read and write errors alike with the
        // file name.
        if (!ini.UpdateFile(&errore)) throw EOSError(errore);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ScriviInfoXSetupQuilvo"), QStringLiteral("Nome file: ") + nome);
    }
}

QString GetInfoBuild(const QString& nomeFile) {
    TBuildWord b{};
    if (!GetInfoBuild(nomeFile, b)) return QString();
    return QStringLiteral("%1.%2.%3.%4").arg(b[0]).arg(b[1]).arg(b[2]).arg(b[3]);
}

bool GetInfoBuild(const QString& nomeFile, TBuildWord& build) {
    build = {};
    // ELF program files carry no version resource.
    Q_UNUSED(nomeFile);
    return false;
}

int GetDPISchermo() {
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? qRound(s->logicalDotsPerInchX()) : -1;
}

int GetAltezzaFontIcone() {
    // Qt's font database needs a running GUI application, so the fixed height is given before
    // asking it.
    if (!QGuiApplication::instance()) return -11;
    const QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const int dpi = GetDPISchermo();
    // A font sized in pixels needs no conversion; one sized in points reports -1 here and goes on.
    if (f.pixelSize() > 0) return -f.pixelSize();
    if (f.pointSizeF() <= 0 || dpi <= 0) return -11;
    // A point is 1/72 inch: 9 points at 96 dpi give 9 * 96 / 72 = 12, returned as -12. The
    // fallback -11 equals 8 points at 96 dpi (10.67 rounded).
    return -qRound(f.pointSizeF() * dpi / 72.0);
}

QString CompletaUrlInternet(const QString& url) {
    const QString u = url.trimmed();
    if (u.isEmpty()) return QStringLiteral("http://www.google.com");
    // A scheme is "letters, digits, '+', '-', '.' then ':'" before any "/";
    // only an address without one gets "http://".
    const int dueP = u.indexOf(QLatin1Char(':'));
    const int barra = u.indexOf(QLatin1Char('/'));
    if (dueP > 0 && (barra < 0 || dueP < barra) && u.at(0).isLetter()) {
        bool schema = true;
        for (int i = 0; i < dueP; ++i) {
            const QChar c = u.at(i);
            if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
                  c == QLatin1Char('.')))
                schema = false;
        }
        // "host:8080" is a host and a port, not a scheme.
        const QString dopo = u.mid(dueP + 1);
        const bool porta = !dopo.isEmpty() && dopo.at(0).isDigit();
        if (schema && !porta) return u;
    }
    return QStringLiteral("http://") + u;
}

bool IsInternetRaggiungibile(const QString& url) {
    try {
        // A HEAD request is enough, as the body is not needed; an exception counts as not
        // reachable.
        return Richiesta(CompletaUrlInternet(url), true, nullptr);
    } catch (...) {
        return false;
    }
}

QString LeggiTestoHttp(const QString& url) {
    QByteArray corpo;
    if (!Richiesta(CompletaUrlInternet(url), false, &corpo)) return QString();
    // The bytes are read as UTF-8 whatever charset the server declares. An empty result can also
    // be an empty page, not only a failure.
    return QString::fromUtf8(corpo);
}
