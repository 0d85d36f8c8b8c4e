/*
 * Turns the command-line switches into fields of the shared PrgConf and carries part of that state
 * to the main window. LeggiParametriCommandLine collects the parameters and
 * LeggiParametriCommandLineDa parses them; ApriDichiaranteDaCommandLine acts on what they stored,
 * so it must run after them. InizializzaMainForm prepares the window and records keys in scope 1,
 * which needs PrgConf.AppOptions.FileName to be set already. The window is asked of GetMainForm at
 * every use and may be missing, in which case the steps that need it are skipped.
 */
#include "framework/LibCommandLine.h"

#include "framework/LibAgganciApplicazione.h"
#include "framework/LibConfigurazione.h"
#include "framework/LibPrgConf.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLibraryInfo>
#include <QWidget>

namespace {

QString ConDelimitatore(const QString& path) {
    if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) return path;
    return path + QLatin1Char('/');
}

// A limit of 0 or less means no limit: with 16 a 20-character value keeps its first 16, with 0 all
// 20.
QString Taglia(const QString& valore, int massimo) {
    return massimo > 0 && valore.size() > massimo ? valore.left(massimo) : valore;
}

// The value of a switch in an upper-cased parameter; false when it is not there.
bool ValoreSwitch(const QString& parametro, const QString& sw, QString& valore) {
    // The parameter must already be upper-cased; the switch is upper-cased here so that a
    // mixed-case spelling such as "/EXPOQuilvo=" still matches.
    const int pos = parametro.indexOf(sw.toUpper());
    if (pos < 0) return false;
    valore = parametro.mid(pos + sw.size());
    return true;
}

// Anything that is not wholly a number counts as 0: " 12 " gives 12, "12A" gives 0.
int Intero(const QString& s) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace

QString CaptionConDatabase(const QString& caption, const QString& nomeDatabase) {
    // Cutting at the bracket first keeps repeated calls from piling up suffixes: "Titolo [
    // Database selezionato: A ]" with name B becomes "Titolo [ Database selezionato: B ]".
    const qsizetype parentesi = caption.indexOf(u'[');
    const QString tagliata = parentesi < 0 ? caption : caption.left(parentesi).trimmed();
    if (nomeDatabase.compare(NOME_DATABASE_PREDEFINITO, Qt::CaseInsensitive) == 0) return tagliata;
    return tagliata + QStringLiteral(" [ Database selezionato: ") + nomeDatabase + QStringLiteral(" ]");
}

void FormattaCaptionMainForm(const QString& nomeDatabase) {
    TInterfacciaMainForm* main = GetMainForm();
    QWidget* finestra = main ? main->Finestra() : nullptr;
    if (finestra) finestra->setWindowTitle(CaptionConDatabase(finestra->windowTitle(), nomeDatabase));
}

void InizializzaMainForm() {
    TInterfacciaMainForm* main = GetMainForm();
    if (main && main->Finestra()) main->Finestra()->setWindowTitle(PrgConf.AppInfo.Titolo);
    // No display name for the application: the window system would add it
    // to every title, and the titles already begin with the program's own.
    if (main) main->SetPrintScreen(PrgConf.Impostazioni.Utente.PrintScreen);

    // Linux has no Windows and system folders: the nearest equivalents.
    TPrgConfSysInfo& s = PrgConf.SysInfo;
    s.ProgramFilesDirectory = ConDelimitatore(QLibraryInfo::path(QLibraryInfo::PrefixPath));
    s.SystemDirectory = ConDelimitatore(QLibraryInfo::path(QLibraryInfo::BinariesPath));
    s.WindowsDirectory = QStringLiteral("/");
    s.CommonDirectory = ConDelimitatore(QLibraryInfo::path(QLibraryInfo::DataPath));

    const QString globale = QStringLiteral("Globale");
    QString primaVolta;
    // The empty default is how a missing key is told apart: the date is written only then, so
    // later starts keep the first one, while "Versione" is rewritten at each call.
    LeggiConfigurazione(1, globale, QStringLiteral("FirstTime"), primaVolta, QString());
    if (primaVolta.isEmpty())
        ScriviConfigurazione(1, globale, QStringLiteral("FirstTime"),
                             QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    ScriviConfigurazione(1, globale, QStringLiteral("Versione"), PrgConf.AppInfo.Build);
    const QString& url = PrgConf.UpgradeInfo.UrlFileIni;
    // The lower-cased copy serves only the search; the text stored keeps its own case, so an
    // address ending in "/Setup.ini", with no earlier "set", gives "Setup.ini".
    const int pos = url.toLower().indexOf(QStringLiteral("set"));
    if (pos >= 0) ScriviConfigurazione(1, globale, QStringLiteral("News"), url.mid(pos));
}

void LeggiParametriCommandLine() {
    QStringList parametri = QCoreApplication::arguments();
    if (!parametri.isEmpty()) parametri.removeFirst();
    TInterfacciaMainForm* main = GetMainForm();
    // Without a main window there is no box to measure, and 0 leaves the values uncut.
    LeggiParametriCommandLineDa(parametri, main ? main->MaxLunghezzaDichiarante() : 0);
}

void LeggiParametriCommandLineDa(const QStringList& parametri, int maxLunghezzaCF) {
    TPrgConfCommandLine& c = PrgConf.CommandLine;
    // The tests are independent, not alternatives, because one parameter may carry several
    // switches.
    for (const QString& p : parametri) {
        const QString par = p.toUpper();
        QString v;
        if (ValoreSwitch(par, QStringLiteral("/CF="), v)) {
            PrgConf.AppInfo.DisabilitaPrivacy = true;
            PrgConf.SelDich.EditTextValue = Taglia(v, maxLunghezzaCF);
            c.StartConBarraCF = true;
            PrgConf.ShowSplashForm = false;
        }
        // Shares EditTextValue with "/CF=", so the last one handled wins; StartConBarraCF is left
        // alone, and "/PI=" by itself does not make ApriDichiaranteDaCommandLine open anything.
        if (ValoreSwitch(par, QStringLiteral("/PI="), v)) {
            PrgConf.SelDich.EditTextValue = Taglia(v, maxLunghezzaCF);
            PrgConf.ShowSplashForm = false;
        }
        // StartConBarraCF must already be set, by this parameter or an earlier one: a separate
        // "/QUADRO=3" placed before "/CF=" is ignored.
        if (ValoreSwitch(par, QStringLiteral("/QUADRO="), v) && c.StartConBarraCF) c.ApriQuadro = Intero(v);
        if (par.contains(QStringLiteral("/SHOWBOXPDF"))) c.ShowBoxPDF = true;
        if (ValoreSwitch(par, QStringLiteral("/RUNHANDLE="), v)) {
            bool ok = false;
            // Read as a decimal number; text that does not convert leaves 0.
            const qulonglong h = v.trimmed().toULongLong(&ok);
            c.RunHandle = ok ? h : 0;
        }
        // "/USERNAME=" and "/PASSWORD=" are accepted and have no effect.
        if (ValoreSwitch(par, QStringLiteral("/EXPOQuilvo="), v))
            c.ExpoQuilvo = v.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    }
}

void ApriDichiaranteDaCommandLine() {
    TInterfacciaMainForm* main = GetMainForm();
    if (!main || !PrgConf.CommandLine.StartConBarraCF || PrgConf.SelDich.EditTextValue.isEmpty()) return;
    // The text goes into the box first, since the opening call receives no argument.
    main->SetTestoDichiarante(PrgConf.SelDich.EditTextValue);
    main->ApriDichiaranteDaBox();
}

QString GetTestoIntestazioneMainForm() {
    TInterfacciaMainForm* main = GetMainForm();
    return main ? main->TestoIntestazione() : QString();
}
