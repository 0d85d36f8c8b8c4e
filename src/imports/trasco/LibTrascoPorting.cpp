/*
 * Exports this installation's data and the sibling programs' filing files into the porting folder,
 * then has an outside program import them. A public Trasco* method hands its steps to Procedura as
 * a lambda; Procedura holds the busy flag and the lock around them, and a step that returns false
 * ends the run. Child programs go through TProcessoFiglio, whose waiting loop pumps window
 * messages and watches the stop flag. The outside program is given the name of an out file, and
 * what it writes there is read back once it has ended. Programs, filing codes and import types are
 * matched by position only, so those three lists must keep the same order.
 */
#include "imports/trasco/LibTrascoPorting.h"

#include "imports/trasco/LibTrascoTabelle.h"

#include "database/locks/LibLockUtils.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibStringUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <optional>

namespace {

// One name for all the procedures, so whoever holds it keeps the others out, whichever kind of
// data they move.
const QString kLockTrascoDati = QStringLiteral("Lock_Trasco_Dati");
// Relative on purpose: it is appended to a drive that already ends with a separator.
const QString kServerConfig = QStringLiteral("Stiva-Std/ServerConfig.ini");

QString NomeFileEsito(const QString& prefisso) {
    return PrgConf.Dirs.Porting + prefisso + GetTimeStamp(QDateTime::currentDateTime(), true) +
           QStringLiteral(".txt");
}

// A program started by this run: awaited while the window keeps painting and
// ended only here, by its own process, when the user stops the run or the
// run ends first.
class TProcessoFiglio {
public:
    // The child's output goes straight to this program's own streams, so QProcess collects
    // nothing; the answer comes through the out file instead.
    TProcessoFiglio() { m_p.setProcessChannelMode(QProcess::ForwardedChannels); }
    // Covers the paths that leave early, exceptions included: a child still running is ended with
    // the object that started it.
    ~TProcessoFiglio() { Termina(); }
    TProcessoFiglio(const TProcessoFiglio&) = delete;
    TProcessoFiglio& operator=(const TProcessoFiglio&) = delete;

    // The child runs in its own folder, not in the caller's current one. The call blocks for at
    // most AttesaAvvioMs; on false, Errore tells why.
    bool Avvia(const QString& programma, const QStringList& argomenti) {
        m_p.setProgram(programma);
        m_p.setArguments(argomenti);
        m_p.setWorkingDirectory(QFileInfo(programma).absolutePath());
        m_p.start();
        return m_p.waitForStarted(ImpostazioniPorting().AttesaAvvioMs);
    }
    // Waits for the end; false when the user stopped the run (the program is
    // then ended). ogniSecondo hears each second of waiting.
    bool Attendi(TContestoPorting& contesto, const std::function<void()>& ogniSecondo = {}) {
        // Each turn first pumps messages and looks at the stop flag, then blocks for up to
        // IntervalloControlloMs. With the default of 100, a click on the stop button is noticed
        // after about a tenth of a second. A longer interval would make the window sluggish.
        QElapsedTimer secondo;
        secondo.start();
        while (m_p.state() != QProcess::NotRunning) {
            if (contesto.Interrotto()) {
                Termina();
                return false;
            }
            // True means the program has ended. False can be a mere timeout, so the loop condition
            // looks at the state again.
            if (m_p.waitForFinished(ImpostazioniPorting().IntervalloControlloMs)) break;
            // Measured by the clock and not by counting turns, because pumping messages can take
            // any time. With 100 ms turns the callback comes about once a second, or slightly
            // later.
            if (secondo.elapsed() >= 1000) {
                secondo.restart();
                if (ogniSecondo) ogniSecondo();
            }
        }
        return true;
    }
    // The exit code means something only after a normal exit, so a crash has to be ruled out
    // first.
    bool UscitaRegolare() const { return m_p.exitStatus() == QProcess::NormalExit && m_p.exitCode() == 0; }
    // A crash is turned into -1, which MessaggioCodiceUscita shows as an abnormal end instead of a
    // number.
    int CodiceUscita() const { return m_p.exitStatus() == QProcess::NormalExit ? m_p.exitCode() : -1; }
    QString Errore() const { return m_p.errorString(); }
    // Asks the program to close, and kills it if it has not gone after 500 ms. The last wait lets
    // QProcess take note of the end, so the worst case blocks for about 2.5 seconds. It does
    // nothing on a program that has ended, so Attendi and the destructor may both call it.
    void Termina() {
        if (m_p.state() == QProcess::NotRunning) return;
        m_p.terminate();
        if (!m_p.waitForFinished(500)) {
            m_p.kill();
            m_p.waitForFinished(2000);
        }
    }

private:
    QProcess m_p;
};

void MessaggioCodiceUscita(const QString& programma, int codice) {
    ViewMessaggio({QStringLiteral("Il programma è terminato con un errore."),
                   QStringLiteral("Programma: ") + programma,
                   codice < 0 ? QStringLiteral("Terminazione anomala")
                              : QStringLiteral("Codice di uscita: %1").arg(codice)},
                  QString(), tmErrore);
}

// The lines of the out file; nullopt when it cannot be read.
std::optional<QStringList> LeggiEsito(const QString& nomeFile) {
    QFile f(nomeFile);
    // Opened without text mode, so Windows line ends arrive whole and the carriage return is cut
    // off below.
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString testo = QString::fromLocal8Bit(f.readAll());
    QStringList righe = testo.split(QLatin1Char('\n'));
    for (QString& r : righe)
        if (r.endsWith(u'\r')) r.chop(1);
    // Only blank lines at the end are dropped; inner ones stay, because callers read by line
    // position. "1\r\nD:\r\n" gives {"1", "D:"}, and a file of blank lines gives an empty list,
    // which is not the same answer as nullopt.
    while (!righe.isEmpty() && righe.last().isEmpty())
        righe.removeLast();
    return righe;
}

} // namespace

// Messages are pumped before the flag is read, so a click already waiting in the queue counts in
// this very call. Other window handlers can run here too, which is why OperazioneInCorso must be
// set while a procedure works.
bool TContestoPorting::Interrotto() {
    QCoreApplication::processEvents();
    return Interrompi;
}

TImpostazioniPorting ImpostazioniPortingPredefinite() {
    TImpostazioniPorting i;
    const QString app = ConSeparatore(PrgConf.Dirs.App, u'/');
    i.ProgrammaPorting = app + QStringLiteral("KTrascoQuilvo.exe");
    i.LibreriaPorting = app + QStringLiteral("KTrascoQuilvo.dll");
    // The order is a contract: position 0 here goes with position 0 of SupplyFratelli and of
    // TipiImportTelematico.
    for (const char* nome :
         {"RedditiPF.exe", "RedditiSP.exe", "RedditiSC.exe", "RedditiENC.exe", "Modello770.exe"})
        i.ProgrammiFratelli.push_back(app + QLatin1String(nome));
    i.EseguibileCorrente = QCoreApplication::applicationFilePath();
    i.ApriFile = [](const QString& nomeFile) { return ApriFile(nomeFile); };
    return i;
}

// Filled at the first call, so the application folder must be set before then; a later change of
// folder is not picked up. The reference can be written to, and a changed setting holds for the
// calls that follow.
TImpostazioniPorting& ImpostazioniPorting() {
    static TImpostazioniPorting impostazioni = ImpostazioniPortingPredefinite();
    return impostazioni;
}

const QStringList& SupplyFratelli() {
    static const QStringList codici = {QStringLiteral("RPF18"), QStringLiteral("RSP18"),
                                       QStringLiteral("RSC18"), QStringLiteral("RNC18"),
                                       QStringLiteral("77018")};
    return codici;
}

// Read by position, never searched by name: positions 2 and 3 carry the same type, so a type alone
// does not tell which filing file it belongs to.
const QStringList& TipiImportTelematico() {
    static const QStringList tipi = {QStringLiteral("IMPTEL740"), QStringLiteral("IMPTEL750"),
                                     QStringLiteral("IMPTEL760"), QStringLiteral("IMPTEL760"),
                                     QStringLiteral("IMPTEL770")};
    return tipi;
}

// For position 0 the name is the porting folder followed by "RPF182025", with no extension. An
// index out of range gives an empty code, not a crash.
QString FileTelematicoFratello(int indice) {
    return PrgConf.Dirs.Porting + SupplyFratelli().value(indice) + QStringLiteral("2025");
}

bool OperazioneOccupata(const TContestoPorting& contesto) {
    if (!contesto.OperazioneInCorso) return false;
    ViewMessaggioTesto(QStringLiteral("Attendere completamento operazioni"));
    return true;
}

// Stops at the first missing file, so the user gets one message at a time, the library's before
// the program's.
bool TPortingFiscale::VerificaPrerequisiti() {
    const TImpostazioniPorting& imp = ImpostazioniPorting();
    for (const QString& file : {imp.LibreriaPorting, imp.ProgrammaPorting})
        if (!QFileInfo::exists(file)) {
            ViewMessaggioTesto(QStringLiteral("File non trovato: ") + file);
            return false;
        }
    return true;
}

// Asks the outside program by running it with /RetDriveZAVProc and reading its out file. Every
// failure comes back as an empty string, after a message; a stop by the user also gives an empty
// string, but silently.
QString TPortingFiscale::GetDriveInstallazioneDaDLL() {
    try {
        QCoreApplication::processEvents();
        const QString out = NomeFileEsito(QStringLiteral("Out_RetDriveZAVProc_"));
        TProcessoFiglio p;
        const QString programma = ImpostazioniPorting().ProgrammaPorting;
        if (!p.Avvia(programma,
                     {QStringLiteral("/RetDriveZAVProc"), QStringLiteral("/NomeFileOut=") + out})) {
            ViewMessaggio({QStringLiteral("Impossibile eseguire il programma"), programma, p.Errore()},
                          QString(), tmErrore);
            return QString();
        }
        if (!p.Attendi(m_c)) return QString();
        // The exit code is checked before the out file is opened, so an answer left by a failed
        // run is not used.
        if (!p.UscitaRegolare()) {
            MessaggioCodiceUscita(programma, p.CodiceUscita());
            return QString();
        }
        const std::optional<QStringList> righe = LeggiEsito(out);
        if (!righe) {
            ViewMessaggio({QStringLiteral("Funzione Dll: RetDriveZAVProc"),
                           QStringLiteral("File non trovato: ") + out});
            return QString();
        }
        // The drive stands on the second line. An answer of "1" and "D:" gives "D:", while an
        // answer of one line counts as no drive at all.
        const QString drive = righe->size() > 1 ? righe->at(1).trimmed() : QString();
        if (drive.isEmpty()) {
            ViewMessaggio({QStringLiteral("Drive di installazione non assegnato (RetDriveZAVProc)")});
            return QString();
        }
        // The separator matters on Windows: "D:" alone means the current folder of that drive,
        // "D:/" its root.
        if (!QDir(ConSeparatore(drive, u'/')).exists()) {
            ViewMessaggio({QStringLiteral("Drive di installazione non trovato (RetDriveZAVProc)"),
                           QStringLiteral("Drive: ") + drive});
            return QString();
        }
        return drive;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetDriveInstallazioneDaDLL"));
        return QString();
    }
}

// "Errore" means that a drive was found but without the configuration file. It is not empty, so
// testing only for an empty result would take it for a path; DriveValido tests for both.
QString TPortingFiscale::GetDriveInstallazione() {
    if (!VerificaPrerequisiti()) return QString();
    QString drive = GetDriveInstallazioneDaDLL();
    if (drive.isEmpty()) return QString();
    drive = ConSeparatore(drive, u'/');
    const QString config = drive + kServerConfig;
    if (QFileInfo::exists(config)) return drive;
    ViewMessaggio({QStringLiteral("File non trovato."), config});
    return QStringLiteral("Errore");
}

// The argument is overwritten even when the answer is false and may then hold "Errore", so it is
// to be used only after true.
bool TPortingFiscale::DriveValido(QString& drive) {
    drive = GetDriveInstallazione();
    return !drive.isEmpty() && drive.compare(QStringLiteral("Errore"), Qt::CaseInsensitive) != 0;
}

// True means that the run may go on, not that a file was made: a program that is not installed, or
// that is this very one, is noted in the step list and passed over. False, on a stop or a real
// failure, ends the whole run.
bool TPortingFiscale::GeneraTelematico(const QString& programma, const QStringList& parametri, int indice) {
    if (m_c.Interrotto()) return false;
    const int riga = m_c.AggiungiPasso(QStringLiteral("Generazione telematici: ") +
                                       QFileInfo(programma).completeBaseName());
    if (!QFileInfo::exists(programma)) {
        m_c.NotaPasso(riga, QStringLiteral("Programma non installato"));
        return true;
    }
    // Canonical paths see through links and relative parts, so this program is recognised however
    // its path is written. They are empty for missing files, which is why the existence test comes
    // first.
    if (QFileInfo(programma).canonicalFilePath().compare(
            QFileInfo(ImpostazioniPorting().EseguibileCorrente).canonicalFilePath(), Qt::CaseInsensitive) ==
        0) {
        const QString testo = QStringLiteral("L'applicazione non può eseguire se stessa!");
        m_c.NotaPasso(riga, testo);
        ViewMessaggio({QStringLiteral("Impossibile completare l'operazione."), testo, programma});
        return true;
    }
    m_c.NotaPasso(riga, QStringLiteral("Elaborazione in corso..."));
    TProcessoFiglio p;
    QStringList argomenti = parametri;
    // The switch that makes a program of the family run its batch export.
    argomenti << QStringLiteral("/EXPOQuilvo=true");
    if (!p.Avvia(programma, argomenti)) {
        const QString testo = QStringLiteral("Impossibile avviare l'applicazione: ") + programma;
        ViewMessaggioTesto(testo);
        m_c.NotaPasso(riga, testo);
        return false;
    }
    if (!p.Attendi(m_c)) {
        m_c.NotaPasso(riga, QStringLiteral("Interrotta"));
        return false;
    }
    if (!p.UscitaRegolare()) {
        m_c.NotaPasso(riga, QStringLiteral("Generazione non riuscita"));
        MessaggioCodiceUscita(programma, p.CodiceUscita());
        return false;
    }
    // An exit code of 0 is not enough: the filing file expected for this position must also be
    // there.
    const QString atteso = FileTelematicoFratello(indice);
    if (!QFileInfo::exists(atteso)) {
        const QString testo = QStringLiteral("File telematico non trovato: ") + atteso;
        ViewMessaggioTesto(testo);
        m_c.NotaPasso(riga, testo);
        return false;
    }
    m_c.NotaPasso(riga, QStringLiteral("Generazione completata"));
    return true;
}

// Runs the outside program for one import, turning the dots of the wait into progress and its out
// file into success or failure. Fallito and OutMancante are called without a test, so every
// TImport must set them; Avanzamento may stay empty. Stopping gives false without a message from
// here.
bool TPortingFiscale::EseguiImport(const TImport& import) {
    try {
        m_c.Pannello(1, import.TestoAttesa + QStringLiteral("..."));
        QCoreApplication::processEvents();
        const QString out = NomeFileEsito(import.PrefissoOut);
        const QString log = NomeFileEsito(import.PrefissoLog);
        QStringList parametri = import.Parametri;
        // Parametri must hold at least two entries, because the insertions start at position 2.
        // Two entries end up as command, source, out, log, drive; the filing import has a third,
        // its type, which is pushed to the end after the drive.
        parametri.insert(2, QStringLiteral("/NomeFileOut=") + out);
        parametri.insert(3, QStringLiteral("/NomeFileLog=") + log);
        parametri.insert(4, QStringLiteral("/DriveCorvale=") + import.Drive);
        const QString programma = ImpostazioniPorting().ProgrammaPorting;
        TProcessoFiglio p;
        bool riuscito = false;
        if (!p.Avvia(programma, parametri)) {
            ViewMessaggio({QStringLiteral("Impossibile eseguire il programma"), programma, p.Errore()},
                          QString(), tmErrore);
        } else {
            QString puntini;
            // The dots grow from one to ten, then start again from one: at ten the string is
            // cleared before the next dot is added.
            auto passo = [&] {
                if (puntini.size() > 9) puntini.clear();
                puntini += u'.';
                m_c.Pannello(1, import.TestoAttesa + puntini);
                if (import.Avanzamento) import.Avanzamento(puntini);
            };
            // Called once by hand so that the first dot shows at once and not after a second.
            passo();
            if (p.Attendi(m_c, passo)) {
                const std::optional<QStringList> righe = LeggiEsito(out);
                // The order of these tests decides which message the user sees. LeggiEsito gives
                // nullopt both for a missing file and for one that cannot be opened, so existence
                // is asked separately. The exit code comes last, because a "0" in the out file
                // lets Fallito show the program's own explanation.
                if (!QFileInfo::exists(out)) {
                    import.OutMancante(out, parametri);
                } else if (!righe || righe->isEmpty()) {
                    // An answer nobody can read is no proof that the data arrived.
                    ViewMessaggio({QStringLiteral("Il programma di porting non ha scritto il proprio esito."),
                                   QStringLiteral("File: ") + out},
                                  QString(), tmErrore);
                } else if (righe->first().trimmed() == QStringLiteral("0")) {
                    import.Fallito(out, parametri);
                } else if (!p.UscitaRegolare()) {
                    MessaggioCodiceUscita(programma, p.CodiceUscita());
                } else {
                    riuscito = true;
                    // The log is optional: an import without one still counts as done.
                    if (QFileInfo::exists(log)) ImpostazioniPorting().ApriFile(log);
                }
            }
        }
        // The panel is emptied here and in the handler below, or the waiting text would stay on
        // after the import.
        m_c.Pannello(1, QString());
        return riuscito;
    } catch (...) {
        m_c.Pannello(1, QString());
        SegnalaEccezione(import.NomeRoutine);
        return false;
    }
}

bool TPortingFiscale::ImportaAnagraficaDaDLL(const QString& drive) {
    TImport i;
    i.NomeRoutine = QStringLiteral("ImportaAnagraficaDaDLL");
    i.TestoAttesa = QStringLiteral("Attendere importazione anagrafica in corso");
    i.PrefissoOut = QStringLiteral("Out_ImportAnagrafica_");
    i.PrefissoLog = QStringLiteral("Log_ImportAnagrafica_");
    // The whole porting folder is handed over, not a single file.
    i.Parametri = {QStringLiteral("/ImportAnagrafica"),
                   QStringLiteral("/PathFileAna=") + PrgConf.Dirs.Porting};
    i.Drive = drive;
    i.Fallito = [](const QString& out, const QStringList&) { ImpostazioniPorting().ApriFile(out); };
    i.OutMancante = [](const QString& out, const QStringList&) {
        ViewMessaggio({QStringLiteral("Impossibile avviare il processo di importazione anagrafica"),
                       QStringLiteral("File non trovato: ") + out});
    };
    return EseguiImport(i);
}

bool TPortingFiscale::ImportaImmobiliDaDLL(const QString& drive) {
    TImport i;
    i.NomeRoutine = QStringLiteral("ImportaImmobiliDaDLL");
    i.TestoAttesa = QStringLiteral("Attendere importazione immobili in corso");
    i.PrefissoOut = QStringLiteral("Out_ImportImmobili_");
    i.PrefissoLog = QStringLiteral("Log_ImportImmobili_");
    // The switch speaks of a file name, but what is passed is the porting folder, as for the
    // register import.
    i.Parametri = {QStringLiteral("/ImportImmobili"),
                   QStringLiteral("/NomeFileImmobili=") + PrgConf.Dirs.Porting};
    i.Drive = drive;
    i.Fallito = [](const QString& out, const QStringList&) { ImpostazioniPorting().ApriFile(out); };
    i.OutMancante = [](const QString& out, const QStringList&) {
        ViewMessaggio({QStringLiteral("Impossibile avviare il processo di importazione immobili"),
                       QStringLiteral("File non trovato: ") + out});
    };
    return EseguiImport(i);
}

// A filing file that is not there is noted and answered with true, so the remaining positions are
// still imported. Only a failed or stopped import gives false and ends the series.
bool TPortingFiscale::ImportaTelematicoDaDLL(const QString& drive, int indice, const QString& tipoImport) {
    const QString file = FileTelematicoFratello(indice);
    const int riga =
        m_c.AggiungiPasso(QStringLiteral("Importazione telematico: ") + QFileInfo(file).fileName());
    if (!QFileInfo::exists(file)) {
        m_c.NotaPasso(riga, QStringLiteral("File telematico non trovato: ") + file);
        return true;
    }
    TImport i;
    i.NomeRoutine = QStringLiteral("ImportaTelematicoDaDLL");
    i.TestoAttesa = QStringLiteral("Attendere importazione telematico in corso");
    i.PrefissoOut = QStringLiteral("Out_ImportTelematico_");
    i.PrefissoLog = QStringLiteral("Log_ImportTelematico_");
    i.Parametri = {QStringLiteral("/ImportTelematico"), QStringLiteral("/NomeFileTelematico=") + file,
                   QStringLiteral("/TipoFileTelematico=") + tipoImport};
    i.Drive = drive;
    // Holds its own copy of the file name, because the out file and the parameters it is called
    // with are all that EseguiImport can give it.
    i.Fallito = [file](const QString& out, const QStringList& parametri) {
        ViewMessaggio({QStringLiteral("Errore in fase di importazione telematico"),
                       QStringLiteral("File telematico: ") + file, QString(),
                       QStringLiteral("Parametri: ") + parametri.join(u' ')});
        ImpostazioniPorting().ApriFile(out);
    };
    i.OutMancante = [file](const QString& out, const QStringList& parametri) {
        ViewMessaggio({QStringLiteral("Impossibile avviare il processo di importazione telematico"),
                       QStringLiteral("File non trovato: ") + out, QStringLiteral("File telematico: ") + file,
                       QString(), QStringLiteral("Parametri: ") + parametri.join(u' ')});
    };
    // Repeats the panel's dots on this import's own row of the step list; the last note after the
    // run replaces them.
    i.Avanzamento = [this, riga](const QString& puntini) {
        m_c.NotaPasso(riga, QStringLiteral("importazione telematico in corso") + puntini);
    };
    const bool riuscito = EseguiImport(i);
    m_c.NotaPasso(riga, riuscito ? QStringLiteral("Importazione completata")
                                 : QStringLiteral("Importazione non riuscita"));
    return riuscito;
}

bool TPortingFiscale::FratelliTutti(const QStringList& parametri) {
    const auto& programmi = ImpostazioniPorting().ProgrammiFratelli;
    // The position in the list is also the index of the filing file to look for, so adding a
    // program means adding its code and its type at the same place.
    for (size_t i = 0; i < programmi.size(); ++i)
        if (!GeneraTelematico(programmi[i], parametri, static_cast<int>(i))) return false;
    return true;
}

bool TPortingFiscale::ImportaTelematiciTutti(const QString& drive) {
    // The count comes from the codes while the type is read with at(), so the list of types must
    // be at least as long.
    for (int i = 0; i < SupplyFratelli().size(); ++i)
        if (!ImportaTelematicoDaDLL(drive, i, TipiImportTelematico().at(i))) return false;
    return true;
}

// Nothing else in this class sets or clears the busy flag, takes the lock or switches the stop
// button, so a new procedure must go through here. The body answers true when completed; false and
// an exception both end as "interrotta".
bool TPortingFiscale::Procedura(const QString& nome, bool etichetta, const std::function<bool()>& corpo) {
    if (OperazioneOccupata(m_c)) return false;
    // Set before the lock is asked for, so that nothing else starts while the
    // lock's wait window is shown.
    m_c.OperazioneInCorso = true;
    if (!AcquisisciLock(kLockTrascoDati, QStringLiteral("Trascodifica dati in corso..."), true)) {
        // Without this reset a refused lock would leave the window busy for good.
        m_c.OperazioneInCorso = false;
        return false;
    }
    // The steps are cleared only once the lock is held, so a refused start leaves the previous
    // run's list on view.
    m_c.SvuotaPassi();
    if (etichetta) m_c.Etichetta(QStringLiteral("Porting fiscali"));
    // Cleared before the button is enabled, so a stop left over from earlier cannot end the new
    // run at its first check.
    m_c.Interrompi = false;
    m_c.AbilitaInterrompi(true);
    QCoreApplication::processEvents();
    bool riuscito = false;
    // The exception must not leave this method, or the lock would stay taken and the flags set.
    try {
        riuscito = corpo();
    } catch (...) {
        SegnalaEccezione(nome);
    }
    // Released before the closing message, so other users need not wait for it; the busy flag
    // stays set until the message call returns.
    RilasciaLock(kLockTrascoDati);
    m_c.Interrompi = false;
    m_c.AbilitaInterrompi(false);
    if (etichetta) m_c.Etichetta(QStringLiteral("Porting fiscali"));
    QCoreApplication::processEvents();
    ViewMessaggioTesto(QStringLiteral("Porting \"") + nome +
                       (riuscito ? QStringLiteral("\" completata") : QStringLiteral("\" interrotta")));
    m_c.OperazioneInCorso = false;
    m_c.Interrompi = false;
    return riuscito;
}

bool TPortingFiscale::TrascoAnagraficaETelematici() {
    // Everything is exported before the drive is asked for, so a missing drive still leaves the
    // transfer files in the porting folder. The register is imported first, and if it fails the
    // filings are not tried.
    return Procedura(QStringLiteral("Anagrafica e Telematici"), true, [this] {
        m_c.Etichetta(QStringLiteral("Esportazione anagrafiche in corso..."));
        if (!EsportaTrascoAnagraficaQuilvoToFile(m_c)) return false;
        m_c.Etichetta(QStringLiteral("Esportazione telematici in corso..."));
        if (!FratelliTutti({})) return false;
        QString drive;
        if (!DriveValido(drive)) return false;
        m_c.Etichetta(QStringLiteral("Porting fiscali in corso... su drive: ") + drive);
        return ImportaAnagraficaDaDLL(drive) && ImportaTelematiciTutti(drive);
    });
}

bool TPortingFiscale::TrascoAnagrafica(int modo) {
    return Procedura(QStringLiteral("Anagrafica"), true, [this, modo] {
        // Only the two single modes are tested: mpEsportaImporta matches neither and so does both
        // halves. mpEsporta returns before a drive is looked for and needs no outside program.
        if (modo != mpImporta && !EsportaTrascoAnagraficaQuilvoToFile(m_c)) return false;
        if (modo == mpEsporta) return true;
        QString drive;
        if (!DriveValido(drive)) return false;
        m_c.Etichetta(QStringLiteral("Porting fiscali su drive: ") + drive);
        return ImportaAnagraficaDaDLL(drive);
    });
}

bool TPortingFiscale::TrascoF24(int modo) {
    // The caption is left alone here (false). With mpEsportaImporta only the export takes place.
    return Procedura(QStringLiteral("Crediti F24"), false, [this, modo] {
        // The outside program takes no credit files yet: importing does nothing.
        if (modo == mpImporta) return true;
        return EsportaTrascoF24QuilvoToFile(m_c);
    });
}

bool TPortingFiscale::TrascoTelematici(int modo) {
    return Procedura(QStringLiteral("Telematici"), true, [this, modo] {
        // Unlike the other procedures, the export half runs the sibling programs, so it can be
        // stopped between one program and the next as well as during one.
        if (modo != mpImporta && !FratelliTutti({})) return false;
        if (modo == mpEsporta) return true;
        QString drive;
        if (!DriveValido(drive)) return false;
        m_c.Etichetta(QStringLiteral("Porting fiscali su drive: ") + drive);
        return ImportaTelematiciTutti(drive);
    });
}

bool TPortingFiscale::TrascoImmobili(int modo) {
    return Procedura(QStringLiteral("Immobili"), true, [this, modo] {
        // Same two halves as the register, with the property tables and their own import.
        if (modo != mpImporta && !EsportaTrascoImmobiliQuilvoToFile(m_c)) return false;
        if (modo == mpEsporta) return true;
        QString drive;
        if (!DriveValido(drive)) return false;
        m_c.Etichetta(QStringLiteral("Porting fiscali su drive: ") + drive);
        return ImportaImmobiliDaDLL(drive);
    });
}
