/*
 * Takes a set of tax returns from selection to a file ready to be sent. CreaSelezioneDichiarazioni
 * fills a temporary table with the returns the active intermediary may send, so
 * IntermediarioAttivoPronto has to succeed first; CreaNomeFileTelematico then settles the file's
 * name and path. Once the file is written, RegistraEControllaFornitura enters it in the register,
 * has a Java program check it and passes it to PreparaInvioTelematico only on a clean verdict.
 * Register numbers and the check program's row can be read ahead and handed on, which spares later
 * queries. The running Java process and the stop request are shared through file-level variables.
 */
#include "filing/CreaTelematicoFornitura.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBSql.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "database/system/LibImpostazioni.h"
#include "filing/CreaTelematico.h"
#include "filing/LibControlliTelematici.h"
#include "filing/LibCorrivoSuite.h"
#include "filing/LibDesktopTelematico.h"
#include "filing/LibIntermediari.h"
#include "filing/pdf/LibPDF.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibMessaggi.h"
#include "framework/LibNomeFile.h"
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibResUtils.h"
#include "framework/LibUtils.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibContenutoRegistro.h"
#include "taxpayers/LibRegistroTelematici.h"
#include "widgets/LibDBGridForm.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <optional>
#include <utility>
#include <vector>

// Limit for one Java run, in milliseconds: 1,200,000, shown to the user as 1200 seconds. A check
// makes up to two runs, and each starts its own clock, so the whole check can last about twice
// this.
int TempoMassimoControlloMs = 20 * 60 * 1000;
// The two hooks stand between this code and the suite's library. An empty hook is tested for
// before the call and counts as a suite that is not installed.
std::function<QString()> GetPathCorrivoSuiteHook = [] { return GetPathCorrivoSuite(); };
std::function<void(const QString&)> InviaFornituraCorrivoSuiteHook = [](const QString& nomeFile) {
    InviaFornituraCorrivoSuite(nomeFile);
};
// Opens the report's PDF for the user (tests replace it).
std::function<void(const QString&)> ApriReportControllo = [](const QString& pdf) { ApriFile(pdf); };

namespace {

constexpr int ID_RES_INTERMEDIARI = 201;
// Length in bytes of one record of the supply. The records follow each other without anything read
// between them, so a whole file is an exact multiple of this.
constexpr qint64 LUNGHEZZA_RECORD = 1900;
// Goes first in the class path, whatever the supply; Java searches the entries in order, so a
// class found here wins over one of the same name in the supply's own jars.
const QString JAR_COMUNE = QStringLiteral("SuppTelem.jar");

// Points to the QProcess that is local to EseguiJava. It is set only after the start has succeeded
// and cleared when the wait loop ends, before the object goes out of scope.
QProcess* ProcessoInCorso = nullptr;
// Tells a stop asked by the user from a crash, since a killed process looks the same as a crashed
// one. Each run clears it at its start.
bool StopRichiesto = false;

// The check program's rows for a supply code, read ahead by the run.
struct TProgrammaAnticipato {
    QString Codice;
    std::vector<QVariantList> Righe;
};
// No value means that nobody read ahead and the check must query the table. A value with no rows
// means that the table was read and has no program for that code, so it is not asked again.
std::optional<TProgrammaAnticipato> ProgrammaAnticipato;

QString NomeEseguibileJava() {
#ifdef Q_OS_WIN
    return QStringLiteral("java.exe");
#else
    return QStringLiteral("java");
#endif
}

// How a run ended, not what it found: Finito says only that the process ended without crashing,
// and the exit code is not looked at. The verdict comes from the files the run leaves.
enum class TFineJava { Finito, NonAvviato, Bloccato, Scaduto, Interrotto };

// Runs one Java class and waits for its end, keeping the window alive and
// telling the elapsed time on the wait window's second line.
TFineJava EseguiJava(const QString& java, const QStringList& argomenti, const QString& cartella,
                     QString& uscita) {
    QProcess p;
    p.setWorkingDirectory(cartella);
    // Error output is merged into standard output, so that uscita holds both in one text for the
    // message to the user.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(java, argomenti);
    // With no process there is no output to read, so the caller gets the system's reason for the
    // failed start in its place.
    if (!p.waitForStarted(30000)) {
        uscita = p.errorString();
        return TFineJava::NonAvviato;
    }
    ProcessoInCorso = &p;
    StopRichiesto = false;
    QElapsedTimer cronometro;
    cronometro.start();
    TFineJava fine = TFineJava::Finito;
    qint64 ultimoSecondo = -1;
    // Each turn waits up to 100 ms for the process, then handles window events for up to 50 ms.
    // Those events are what lets InterrompiControlloTelematico be called while this function is
    // still waiting.
    while (p.state() != QProcess::NotRunning) {
        if (p.waitForFinished(100)) break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Tested right after the events, before the loop looks at the process state again: the
        // stop also kills the process, and leaving through the loop condition would report a crash
        // instead of an interruption.
        if (StopRichiesto) {
            fine = TFineJava::Interrotto;
            break;
        }
        if (cronometro.elapsed() > TempoMassimoControlloMs) {
            fine = TFineJava::Scaduto;
            break;
        }
        // The line is rewritten only when the whole second changes. Starting from -1 makes the
        // first turn show "0 s".
        const qint64 secondi = cronometro.elapsed() / 1000;
        if (secondi != ultimoSecondo) {
            ultimoSecondo = secondi;
            AggiornaRigaAttesa(2, QStringLiteral("Tempo trascorso: %1 s").arg(secondi));
        }
    }
    ProcessoInCorso = nullptr;
    // Reached with a live process after a timeout or a stop. The wait gives the kill up to 5
    // seconds to take effect before the output is read.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
    uscita = QString::fromLocal8Bit(p.readAll()).trimmed();
    // Only Finito can become Bloccato: a process killed here also ends as a crash, and must keep
    // Scaduto or Interrotto as its reason.
    if (fine == TFineJava::Finito && p.exitStatus() == QProcess::CrashExit) fine = TFineJava::Bloccato;
    return fine;
}

// The file of that name in either letter case of its extension, or empty.
QString EsisteInQualcheCaso(const QString& base, const QString& estensione) {
    // Upper case is tried first, so it wins where the file system keeps both names apart. A mixed
    // form such as ".Wri" is not looked for there.
    for (const QString& e : {estensione.toUpper(), estensione.toLower()})
        if (QFileInfo::exists(base + e)) return base + e;
    return QString();
}

// Removes the result files of an earlier check of the same file.
bool RimuoviRisultatiPrecedenti(const QString& base) {
    // A report left by an earlier check would otherwise be read as the verdict on the new file.
    // Both letter cases are removed because EsisteInQualcheCaso accepts both. The first file that
    // cannot be deleted ends the work, and the caller then does not start the check.
    for (const QString& e : {QStringLiteral(".DGN"), QStringLiteral(".DCM"), QStringLiteral(".WRI")})
        for (const QString& nome : {base + e, base + e.toLower()})
            if (QFileInfo::exists(nome) && !QFile::remove(nome)) {
                ViewMessaggio(
                    {QStringLiteral("Impossibile eliminare il file del controllo precedente:"), nome},
                    QString(), tmErrore);
                return false;
            }
    return true;
}

// For a run that ended normally but left no .WRI report: the file has no verdict, so the user is
// told where it is and how to reach that folder.
void MessaggioDiagnosticoMancante(const QString& base) {
    ViewMessaggio({QStringLiteral("File diagnostico non trovato"),
                   QStringLiteral("Nome File: ") + QFileInfo(base).fileName() + QStringLiteral(".WRI"),
                   QString(), QStringLiteral("Il file è stato generato nella cartella:"),
                   PrgConf.Dirs.TelematiciTemp, QString(),
                   QStringLiteral("Per accedere alla cartella in modo veloce andare sul menu"),
                   QStringLiteral("Telematici - Apri cartella \"file NON controllati\"")},
                  QString(), tmErrore);
}

// Tells why a run of the control program gave no verdict.
void MessaggioFineJava(TFineJava fine, const QString& uscita) {
    QStringList righe;
    switch (fine) {
    case TFineJava::NonAvviato:
        righe << QStringLiteral("Impossibile avviare Java: il programma di controllo non è stato eseguito.");
        break;
    case TFineJava::Bloccato:
        righe << QStringLiteral("Il programma di controllo si è interrotto in modo anomalo.");
        break;
    case TFineJava::Scaduto:
        righe << QStringLiteral(
                     "Il programma di controllo non ha terminato entro %1 secondi ed è stato fermato.")
                     .arg(TempoMassimoControlloMs / 1000);
        break;
    case TFineJava::Interrotto:
        righe << QStringLiteral("Controllo interrotto dall'utente.");
        break;
    // A finished run is not a failure: nothing is shown, and the caller judges it by its report.
    case TFineJava::Finito:
        return;
    }
    righe << QStringLiteral("Il file non è stato controllato.");
    // Java can print long stack traces; the first 2000 characters are enough for the message
    // window.
    if (!uscita.isEmpty()) righe << QString() << uscita.left(2000);
    ViewMessaggio(righe, QString(), tmErrore);
}

// The class path of the control program: the common jar and the jars of the
// supply's row (stored joined with ";"), joined with the platform's separator.
// Each must be a plain file name of the control-modules folder: a row naming
// anything else is refused, and the user is told.
bool ClasspathControllo(const QString& nomeJar, QString& classpath) {
    // The names carry no folder, so Java resolves them against its working directory, which
    // EseguiControlloTelematico sets to the control-modules folder. For example "A.jar; ;B.jar"
    // becomes "SuppTelem.jar:A.jar:B.jar" on Linux and the same with ";" on Windows. An empty
    // nomeJar leaves the common jar alone.
    QStringList jar{JAR_COMUNE};
    for (const QString& voce : nomeJar.split(u';')) {
        const QString nome = voce.trimmed();
        if (nome.isEmpty()) continue;
        // A name that the cleaning would change is refused rather than corrected. The separator is
        // tested apart because on Linux "A.jar:B.jar" is a possible file name, yet in the class
        // path it would count as two entries.
        if (NomeFileDaTesto(nome) != nome || nome.contains(QDir::listSeparator())) {
            ViewMessaggio(
                {QStringLiteral("Il programma di controllo indica un modulo con un nome non valido:"), nome,
                 QString(),
                 QStringLiteral("Il file non è stato controllato: aggiornare i moduli di controllo "
                                "(Telematico › Telematici › Aggiorna Controlli).")},
                QString(), tmErrore);
            return false;
        }
        jar << nome;
    }
    // Written only once each name has passed, so a refusal leaves the caller's classpath as it
    // was.
    classpath = jar.join(QDir::listSeparator());
    return true;
}

// Copies the file over the target through a temporary name in the target's
// folder, so that the target is either the old file or the whole new one.
bool CopiaSicura(const QString& sorgente, const QString& destinazione) {
    return CopiaFileIntera(sorgente, destinazione);
}

// Hands over the .dcm file made by the check, not the supply itself. The path is rebuilt from the
// name of nomeFile in the temporary folder, so it works even after PreparaInvioTelematico has
// moved the supply away.
void ConsegnaDesktopTelematico(const QString& nomeFile) {
    QString utente;
    QString cartella;
    if (!GetPathDaDesktopTelematico(utente, cartella)) return;
    const QString base = PrgConf.Dirs.TelematiciTemp + QFileInfo(nomeFile).completeBaseName();
    const QString dcm = EsisteInQualcheCaso(base, QStringLiteral(".dcm"));
    if (dcm.isEmpty()) {
        ViewMessaggio({QStringLiteral("File non trovato"), base + QStringLiteral(".dcm")}, QString(),
                      tmErrore);
        return;
    }
    const QString destinazione = cartella + CARTELLA_CONTROLLATI;
    QDir().mkpath(destinazione);
    // The copy gets a lower-case extension whatever the case of the file found.
    const QString copia = destinazione + QFileInfo(base).fileName() + QStringLiteral(".dcm");
    if (!CopiaSicura(dcm, copia)) {
        ViewMessaggio({QStringLiteral("Impossibile copiare il file"), dcm, QStringLiteral("in"), copia},
                      QString(), tmErrore);
        return;
    }
    AvviaDesktopTelematico();
}

// Only the bare file name is passed on, without its folder. A missing folder and an empty hook
// give the user the same message.
void ConsegnaCorrivoSuite(const QString& nomeFile) {
    const QString cartella = GetPathCorrivoSuiteHook ? GetPathCorrivoSuiteHook() : QString();
    if (cartella.isEmpty() || !InviaFornituraCorrivoSuiteHook) {
        ViewMessaggio({QStringLiteral("Corrivo Suite non trovato o non installato correttamente.")});
        return;
    }
    InviaFornituraCorrivoSuiteHook(QFileInfo(nomeFile).fileName());
}

} // namespace

// The flag is set before the kill, so that EseguiJava reports an interruption. It does not wait
// for the process to end: the loop in EseguiJava does that. Called with no run under way it has no
// effect, as the next run clears the flag.
void InterrompiControlloTelematico() {
    StopRichiesto = true;
    if (ProcessoInCorso) ProcessoInCorso->kill();
}

// True only while EseguiJava waits in its loop. It is false while Java is still starting, between
// the two runs of a check and while the report is read.
bool ControlloTelematicoInCorso() {
    return ProcessoInCorso != nullptr;
}

// Leaves its result in the IntermediarioAttivo globals and returns nothing, so a caller has to
// look at IntermediarioAttivoCF to know whether a choice was made.
void ScegliIntermediarioAttivo() {
    // Kept as a function because the list may be needed twice: again after the user has added an
    // intermediary to an empty archive.
    const auto leggi = [] {
        return EseguiQuery(SQLSelect({}) + SQLFrom(GetNomeTabellaRes(ID_RES_INTERMEDIARI, 0)) +
                               SQLOrderBy({QStringLiteral("key1")}, true),
                           false, QString(), true);
    };
    TQueryGuardia q(leggi());
    // A null query means that the archive could not be read at all, unlike the empty result
    // handled next.
    if (!q.Get()) {
        ViewMessaggio({QStringLiteral("Nessun Intermediario trovato!!!")}, QString(), tmErrore);
        ApriArchivioIntermediari();
        return;
    }
    if (q.Get()->IsEmpty()) {
        // A new installation has no intermediary: the user is told what is
        // missing and gets the archive, and the one created there can be
        // chosen at once, so that the command that asked goes on.
        ViewMessaggio({MSG_NESSUN_INTERMEDIARIO, QString(),
                       QStringLiteral("Viene aperto l'archivio intermediari: dopo aver salvato "
                                      "l'intermediario, chiudere l'archivio per sceglierlo come "
                                      "intermediario attivo.")},
                      QString(), tmAttenzione);
        ApriArchivioIntermediari();
        // The first result dates from before the archive was opened, so the query runs again to
        // see the new row. If there is still none, no intermediary becomes active.
        q.Reset(leggi());
        if (!q.Get() || q.Get()->IsEmpty()) return;
    }
    q.Get()->First();
    if (ViewDBGridForm(q.Get(),
                       {QStringLiteral("key1"), QStringLiteral("cognome"), QStringLiteral("nome"),
                        QStringLiteral("tipo_utent")},
                       {QStringLiteral("Codice fiscale"), QStringLiteral("Cognome"), QStringLiteral("Nome"),
                        QStringLiteral("Tipo")},
                       QStringLiteral("Elenco Intermediari"), QStringLiteral("key1"), QString(), 0, QString(),
                       QString(), false)) {
        // The grid works on this same query, so the user's choice is read from the row the query
        // stands on once the form has closed.
        const QString chiave =
            GetValoreCampo(q.Get(), QStringLiteral("key1"), TOpzioniLettura{QString(), false, TV_STRING})
                .toString();
        // Kept for the next start on this database.
        if (ImpostaIntermediarioAttivo(chiave))
            ScriviImpostazione(siApplicazioneUtente, IMPOSTAZIONE_INTERMEDIARIO_ATTIVO,
                               IntermediarioAttivoCF);
    }
}

bool IntermediarioAttivoPronto() {
    // Three sources in order of cost: the intermediary already active, the one remembered in the
    // settings, and last the user. Cancelling the choice leaves the code empty and gives false,
    // and the caller should then not go on to the selection.
    if (!IntermediarioAttivoCF.isEmpty()) return true;
    // The one chosen last time, if it is still in the archive.
    const QString ricordato =
        LeggiImpostazione(siApplicazioneUtente, IMPOSTAZIONE_INTERMEDIARIO_ATTIVO, QString())
            .toString()
            .trimmed();
    if (!ricordato.isEmpty() && ImpostaIntermediarioAttivo(ricordato, false)) return true;
    ScegliIntermediarioAttivo();
    return !IntermediarioAttivoCF.isEmpty();
}

namespace {

// Today as the supply's file names begin ("ddmm").
QString GiornoMeseFile() {
    // 5 March 2025 gives "05/03/2025", then "05032025", then "0503". The year is cut off, so the
    // same prefix comes back a year later.
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")).remove(u'/').left(4);
}

QString SuffissoFile(const QString& tipo) {
    return u'_' + tipo + QStringLiteral(".tel");
}

} // namespace

int CreaSelezioneDichiarazioni(const QString& campi, const QString& tipoFile,
                               std::optional<TRegistroLetto>* registro) {
    // Cleared first, so that whichever way the function ends the caller does not find numbers from
    // an earlier selection.
    if (registro) registro->reset();
    const QString tabella = GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0);
    QString condizioneExtra;
    QString regolaExtra;
    // Not each return table has this column. The condition is added only where it exists, since
    // naming a missing column would make the query fail.
    if (EsisteCampo(tabella, {QStringLiteral("key99")})) {
        // A filed return may have the column empty or NULL.
        condizioneExtra = QStringLiteral("coalesce(key99, '') = ''");
        regolaExtra = QStringLiteral(" - il campo protocollo ENTRATEL non deve essere compilato");
    }
    QString campoCF;
    QString regola;
    // The supplier type decides which column must hold the active intermediary's code: key1, the
    // declarant, for 01 and 02; key4, the intermediary, for 03, 05, 09 and 10.
    // DichiarazioniEscluse repeats this rule, so the two must change together.
    const QString& tipo = IntermediarioAttivoTipo;
    if (tipo == u"01" || tipo == u"02") {
        campoCF = QStringLiteral("key1");
        regola = QStringLiteral(" - il dichiarante deve essere uguale al fornitore (Tipo fornitore 01 - 02)");
    } else if (tipo == u"03" || tipo == u"05") {
        campoCF = QStringLiteral("key4");
        regola =
            QStringLiteral(" - l'intermediario deve essere uguale al fornitore (Tipo fornitore 03 - 05)");
    } else if (tipo == u"10" || tipo == u"09") {
        campoCF = QStringLiteral("key4");
        regola =
            QStringLiteral(" - l'intermediario deve essere uguale al fornitore (Tipo fornitore 10 - 09)");
    }
    QStringList righe{QStringLiteral("La selezione avviene tramite le seguenti regole:"),
                      QStringLiteral(" - la dichiarazione deve avere il flag \"Verificata\"")};
    if (!regola.isEmpty()) righe << regola;
    if (!regolaExtra.isEmpty()) righe << regolaExtra;
    if (campoCF.isEmpty()) {
        // Without a rule for the supplier type any return could be sent in
        // someone else's name: nothing is selected.
        righe << QStringLiteral(
                     " - il tipo fornitore dell'intermediario attivo (\"%1\") non consente l'invio")
                     .arg(tipo);
        ViewMessaggio({righe.join(QStringLiteral("\n\r"))});
        return 0;
    }
    ViewMessaggio({righe.join(QStringLiteral("\n\r"))});

    // Blank entries are dropped and spaces trimmed: "key1, ,key2" gives key1 and key2. The columns
    // key5 and key4 are then added after the caller's own.
    QStringList colonne;
    for (const QString& c : campi.split(u',', Qt::SkipEmptyParts))
        if (!c.trimmed().isEmpty()) colonne << c.trimmed();
    colonne << QStringLiteral("key5") << QStringLiteral("key4");
    // The intermediary's code is stored data: bound, never written into the text.
    QString condizione = QStringLiteral("where ") + campoCF + QStringLiteral(" = ? and key20 = ?");
    if (!condizioneExtra.isEmpty()) condizione += QStringLiteral(" and ") + condizioneExtra;
    // Made where the rows are: on a server they never come to the program
    // only to be sent back.
    const QString giornoMese = GiornoMeseFile();
    // The register is read along with the selection only if the caller wants the result and gives
    // a file type; without a type the suffix of the names is unknown.
    const auto letture = registro && !tipoFile.isEmpty()
                             ? LettureProgressivoRegistroTelematici(giornoMese + u'_', SuffissoFile(tipoFile))
                             : QList<QPair<QString, QVariantList>>();
    std::vector<QList<QVariantList>> lette;
    const int trovate =
        CreaTabellaTempDaSelezione(TABELLA_SELEZIONE, tabella, colonne, condizione,
                                   {IntermediarioAttivoCF, QStringLiteral("X")}, letture, &lette);
    // The numbers are kept only if each reading asked for came back. Otherwise registro stays
    // empty and NomeFileTelematicoProposto queries the register itself.
    if (registro && !letture.isEmpty() && lette.size() == size_t(letture.size())) {
        TRegistroLetto r{tipoFile, giornoMese, 0, {}};
        r.Massimo = ProgressivoDaLetture(lette, r.DelGiorno);
        *registro = std::move(r);
    }
    // A negative result is turned into 0, so callers can treat the value as a plain count.
    return std::max(0, trovate);
}

// Gives one line for each return with the first reason that keeps it out, testing the supplier
// type, the verified flag, the code and the protocol in that order. It reads the table without the
// selection's condition, so a return that was selected would get a line too: it suits a selection
// that came back empty.
QStringList DichiarazioniEscluse(int massimo) {
    QStringList righe;
    const QString tabella = GetNomeTabellaRes(PrgConf.SelDich.IdRes, 0);
    if (tabella.isEmpty() || !EsisteUniDB()) return righe;
    const QString& tipo = IntermediarioAttivoTipo;
    // The column that must name the active intermediary, as the selection has it.
    QString campoCF;
    QString chi;
    if (tipo == u"01" || tipo == u"02") {
        campoCF = QStringLiteral("key1");
        chi = QStringLiteral("il dichiarante");
    } else if (tipo == u"03" || tipo == u"05" || tipo == u"10" || tipo == u"09") {
        campoCF = QStringLiteral("key4");
        chi = QStringLiteral("l'intermediario del frontespizio");
    }
    const bool protocollo = EsisteCampo(tabella, {QStringLiteral("key99")});
    QStringList colonne{QStringLiteral("key1"), QStringLiteral("key4"), QStringLiteral("key20")};
    // Added last, so it is field 3 when present. The test on that field below checks protocollo
    // first, because without the column there is no such field.
    if (protocollo) colonne << QStringLiteral("key99");
    int contate = 0;
    try {
        TQueryGuardia q(EseguiQuery(QStringLiteral("select ") + colonne.join(QStringLiteral(", ")) +
                                        QStringLiteral(" from ") + tabella + QStringLiteral(" order by key1"),
                                    false, QString(), true));
        if (!q) return righe;
        for (q->First(); !q->Eof(); q->Next()) {
            ++contate;
            // Rows past the limit are still counted, though not described: with massimo 20 and 23
            // returns the list has 20 lines and a last one saying 3 more.
            if (contate > massimo) continue;
            const QString codice = q->Fields(0)->AsString().trimmed();
            const QString intermediario = q->Fields(1)->AsString().trimmed();
            QString motivo;
            if (campoCF.isEmpty())
                motivo = QStringLiteral(
                             "il tipo fornitore dell'intermediario attivo (\"%1\") non consente l'invio")
                             .arg(tipo);
            else if (q->Fields(2)->AsString().trimmed().compare(QLatin1String("X"), Qt::CaseInsensitive) != 0)
                motivo = QStringLiteral("non ha il flag \"Verificata\"");
            else if ((campoCF == u"key1" ? codice : intermediario) != IntermediarioAttivoCF.trimmed())
                motivo = chi + QStringLiteral(" (") +
                         ((campoCF == u"key1" ? codice : intermediario).isEmpty()
                              ? QStringLiteral("non indicato")
                              : (campoCF == u"key1" ? codice : intermediario)) +
                         QStringLiteral(") non è il fornitore attivo ") + IntermediarioAttivoCF.trimmed() +
                         QStringLiteral(" (tipo fornitore ") + tipo + u')';
            else if (protocollo && !q->Fields(3)->AsString().trimmed().isEmpty())
                motivo = QStringLiteral("è già stata trasmessa (protocollo ENTRATEL compilato)");
            else
                motivo = QStringLiteral("esclusa dalla selezione");
            righe << QStringLiteral(" - ") + codice + QStringLiteral(": ") + motivo;
        }
    } catch (...) {
        // A failed read is reported, and the lines gathered up to then are still given to the
        // caller.
        SegnalaEccezione(QStringLiteral("DichiarazioniEscluse"));
        return righe;
    }
    if (contate == 0)
        righe << QStringLiteral("L'archivio non contiene dichiarazioni: crearne una da \"Compilazione\".");
    else if (contate > massimo)
        righe << QStringLiteral(" ... e altre %1 dichiarazioni").arg(contate - massimo);
    return righe;
}

// Proposes the highest number in the register plus one. With registrato the search is limited to
// today's prefix and this type, and also yields the day's names; without it the general maximum is
// used and no names are read. A highest number of 7 on 5 March with type "ABC" gives
// "0503_0008_ABC.tel".
QString NomeFileTelematicoProposto(const QString& tipo, bool* registrato, const TRegistroLetto* letto) {
    const QString giornoMese = GiornoMeseFile();
    const QString suffisso = SuffissoFile(tipo);
    QStringList delGiorno;
    // Numbers read ahead are good only for the same type and the same day. After midnight, or for
    // another type, the register is asked again.
    const bool giaLetto = registrato && letto && letto->Tipo == tipo && letto->GiornoMese == giornoMese;
    if (giaLetto) delGiorno = letto->DelGiorno;
    const int numero =
        (giaLetto     ? letto->Massimo
         : registrato ? GetMaxProgressivoRegistroTelematici(giornoMese + u'_', suffisso, delGiorno)
                      : GetMaxProgressivoRegistroTelematici()) +
        1;
    // The number is padded to four digits but not cut: 12345 keeps its five digits.
    const QString nome = giornoMese + u'_' + QString::number(numero).rightJustified(4, u'0') + suffisso;
    // Case is ignored, so names that differ only in letter case count as the same file.
    if (registrato) *registrato = delGiorno.contains(nome, Qt::CaseInsensitive);
    return nome;
}

// Returns the full path and puts it in nomeFile too. Both are empty if the user cancels, declines
// to overwrite or the path cannot be opened. With crea false nothing is to be written, and the
// file must already exist and be readable.
QString CreaNomeFileTelematico(bool crea, const QString& tipo, bool /*nonUsato*/, QString& nomeFile,
                               const TRegistroLetto* letto) {
    nomeFile.clear();
    // Whether the proposed name is taken comes with it; a name the user
    // types instead is asked of the register. The registration looks again
    // under the register's lock in any case.
    bool propostoRegistrato = false;
    const QString proposto = NomeFileTelematicoProposto(tipo, &propostoRegistrato, letto);
    QString percorso;
    // In this command-line mode the path is fixed and nobody is asked, so the checks on a typed
    // name and on the register are skipped.
    if (PrgConf.CommandLine.ExpoQuilvo) {
        percorso = PrgConf.Dirs.Porting + PrgConf.AppInfo.SiglaTel + QStringLiteral("2025");
    } else {
        for (;;) {
            // Each round starts again from the proposal, not from the name just refused.
            QString nome = proposto;
            if (ViewInputMessaggio(QStringLiteral("Nome del file telematico"),
                                   QStringLiteral("Salva file telematico..."), nome, itEdit, {},
                                   tmPersonalizzato, {tbOk, tbAnnulla}, tbOk) != mrOk)
                return QString();
            nome = nome.trimmed();
            // A name is a name: a folder or a parent step would put the file
            // outside the folder of files to check. What the user typed is
            // kept as typed, or refused: never turned silently into another.
            if (nome.isEmpty() || NomeFileDaTesto(nome) != nome) {
                ViewMessaggio({QStringLiteral("Nome del file non valido: ") + nome}, QString(), tmErrore);
                continue;
            }
            // For the unchanged proposal the answer is already known and no query is needed; any
            // other text, even one differing only in letter case, is looked up in the register.
            if (nome == proposto ? propostoRegistrato : EsisteFileRegistroTelematici(nome)) {
                ViewMessaggio({QStringLiteral("Il nome del file è già stato utilizzato: ") + nome}, QString(),
                              tmErrore);
                continue;
            }
            // The question concerns the folder of checked files, because PreparaInvioTelematico
            // will later copy the new file over one of the same name there.
            const QString controllato = PrgConf.Dirs.Telematici + nome;
            if (crea && QFileInfo::exists(controllato) &&
                ViewQueryMessaggioRighe({QStringLiteral("Il file: ") + controllato,
                                         QStringLiteral("e' già presente nella cartella TELEMATICI!"),
                                         QStringLiteral("Sovrascrivo?")},
                                        QStringLiteral("Attenzione"), tmAttenzione, {tbSi, tbNo},
                                        tbNo) != mrYes)
                return QString();
            percorso = PrgConf.Dirs.TelematiciTemp + nome;
            break;
        }
    }
    // The folder is tried now, with the temporary the file is written to:
    // the name itself appears only once the file is whole.
    bool accessibile = false;
    if (crea) {
        TFileIntero prova(percorso);
        accessibile = prova.Apri();
    } else {
        QFile f(percorso);
        accessibile = f.open(QIODevice::ReadOnly);
    }
    if (!accessibile) {
        ViewMessaggio({QStringLiteral("Impossibile creare il file ") + percorso}, QString(), tmErrore);
        return QString();
    }
    nomeFile = percorso;
    return percorso;
}

QString GetPathJava() {
    // Returns the folder with its closing delimiter, so that the program name can be appended
    // directly. JAVA_HOME wins only if its bin folder really holds an executable java: "/opt/jdk"
    // gives "/opt/jdk/bin/". Otherwise the system's search path decides, and an empty result means
    // that no Java was found.
    const QString home = QProcessEnvironment::systemEnvironment().value(QStringLiteral("JAVA_HOME"));
    if (!home.isEmpty()) {
        const QString bin = CartellaConDelimitatore(home) + QStringLiteral("bin/");
        if (QFileInfo(bin + NomeEseguibileJava()).isExecutable()) return bin;
    }
    const QString trovato = QStandardPaths::findExecutable(NomeEseguibileJava());
    if (trovato.isEmpty()) return QString();
    return CartellaConDelimitatore(QFileInfo(trovato).absolutePath());
}

// True only for exactly one row: with two rows for a code there is no telling which program
// applies. The query may be open even when the result is false, so the caller must close q
// whenever it is not null.
bool LetturaProgrammaControllo(const QString& codiceFornitura, TUniQuery*& q) {
    q = nullptr;
    try {
        q = EseguiQuery(SQLSelect({}) + SQLFrom(GetNomeTabellaRes(ID_RES_CONTROLLI_TELEMATICI, 0)) +
                            SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, codiceFornitura)),
                        false, QString(), true);
        return q && q->RecordCount() == 1;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("LetturaProgrammaControllo"), codiceFornitura);
        return false;
    }
}

// Counts the records that begin with 'B', one for each return. It gives -1, not 0, when the file
// cannot be read, is empty or does not divide into whole records: 9500 bytes are 5 records, while
// 9501 bytes give -1.
int ContaDichiarazioniNelFile(const QString& nomeFile) {
    QFile f(nomeFile);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0 || f.size() % LUNGHEZZA_RECORD != 0) return -1;
    int n = 0;
    while (!f.atEnd()) {
        const QByteArray record = f.read(LUNGHEZZA_RECORD);
        if (record.size() != LUNGHEZZA_RECORD) return -1;
        if (record.startsWith('B')) ++n;
    }
    return n;
}

QStringList DescrizioneFileTelematico(const QString& nomeFile) {
    const QFileInfo fi(nomeFile);
    QStringList righe{QStringLiteral("File telematico: ") + fi.fileName(),
                      QStringLiteral("Cartella: ") + QDir::toNativeSeparators(fi.absolutePath())};
    // A count of -1 adds no line, so for a file not made of fixed records the user sees only its
    // name and folder.
    const int n = ContaDichiarazioniNelFile(nomeFile);
    if (n == 1)
        righe << QStringLiteral("Contiene 1 dichiarazione.");
    else if (n >= 0)
        righe << QStringLiteral("Contiene %1 dichiarazioni.").arg(n);
    return righe;
}

QStringList MotivoProgrammaControlloMancante() {
    return {
        QStringLiteral("Il file non è ancora stato controllato: su questo computer non è installato il "
                       "programma di controllo dell'Agenzia delle Entrate, il modulo che verifica il file "
                       "prima dell'invio."),
        QStringLiteral(
            "Il file resta nella cartella dei file non controllati, registrato \"DA CONTROLLARE\"."),
        QString(),
        QStringLiteral(
            "Per installarlo: Telematico › Telematici › Aggiorna Controlli, poi \"Verifica\" e "
            "\"Aggiorna\": il programma scarica i moduli di controllo dal sito dell'Agenzia delle "
            "Entrate (serve il collegamento a internet e Java installato sul computer). Poi generare "
            "di nuovo il file, che sarà controllato.")};
}

TCreaTelematico::TLetturaConOrdine LetturaProgrammaControlloAnticipata(const QString& codiceFornitura) {
    // Whatever an earlier run read is dropped at once, even if the new reading is then not carried
    // out.
    ProgrammaAnticipato.reset();
    // Nothing is read here: the caller gets the query, its bound value and the function that
    // stores the rows. EseguiControlloTelematico takes the columns by position, so their order
    // must stay jar, check class, display class.
    return {SQLSelect({QStringLiteral("nomejar"), QStringLiteral("classecontrollo"),
                       QStringLiteral("classevisualizza")}) +
                SQLFrom(GetNomeTabellaRes(ID_RES_CONTROLLI_TELEMATICI, 0)) + QStringLiteral("where key1 = ?"),
            {codiceFornitura},
            [codiceFornitura](const std::vector<QVariantList>& righe) {
                // The code is stored with the rows, so that a check for another supply does not
                // use them. It is captured by value because this runs after the outer function has
                // returned.
                ProgrammaAnticipato = TProgrammaAnticipato{codiceFornitura, righe};
            }};
}

void DimenticaProgrammaControlloAnticipato() {
    // After this the next check queries the table itself.
    ProgrammaAnticipato.reset();
}

int EseguiControlloTelematico(const QString& nomeFile, const QString& codiceFornitura,
                              const QStringList& scritto) {
    // Read ahead for this check only, whatever it does now.
    const std::optional<TProgrammaAnticipato> anticipato = std::exchange(ProgrammaAnticipato, std::nullopt);
    // Tested before the file is looked at: with the check turned off, even an empty name gives
    // this result and not an error.
    if (!PrgConf.Impostazioni.Globale.ControlloTelematico) return ESITO_CONTROLLO_DISATTIVATO;
    if (nomeFile.isEmpty()) return ESITO_CONTROLLO_ERRORI;
    const QFileInfo info(nomeFile);
    // Fewer than three whole records cannot be a supply: 5699 bytes divide to 2 and are refused,
    // 5700 divide to 3 and go on. XML files are not made of fixed records and are exempt.
    if (info.size() / LUNGHEZZA_RECORD <= 2 && info.suffix().compare(u"XML", Qt::CaseInsensitive) != 0)
        return ESITO_CONTROLLO_ERRORI;

    const QString cartellaJava = GetPathJava();
    // The result files go to the temporary folder under the supply's name without its last
    // extension, whatever folder the supply is in.
    const QString base = PrgConf.Dirs.TelematiciTemp + info.completeBaseName();
    QString nomeJar;
    QString classeControllo;
    QString classeVisualizza;
    bool trovato = false;
    // Rows read ahead for this code are final: if there is not exactly one, the program counts as
    // missing and the table is not queried again.
    if (anticipato && anticipato->Codice == codiceFornitura) {
        trovato = anticipato->Righe.size() == 1;
        if (trovato) {
            const QVariantList& r = anticipato->Righe.front();
            nomeJar = r.value(0).toString().trimmed();
            classeControllo = r.value(1).toString().trimmed();
            classeVisualizza = r.value(2).toString().trimmed();
        }
    } else {
        // Without a matching read-ahead the row is fetched now. The query is closed even if it was
        // refused, since LetturaProgrammaControllo may have left it open.
        TUniQuery* q = nullptr;
        trovato = LetturaProgrammaControllo(codiceFornitura, q);
        if (trovato) {
            q->First();
            auto campo = [&](const char* nome) {
                return GetValoreCampo(q, QString::fromLatin1(nome),
                                      TOpzioniLettura{QString(), false, TV_STRING})
                    .toString()
                    .trimmed();
            };
            nomeJar = campo("nomejar");
            classeControllo = campo("classecontrollo");
            classeVisualizza = campo("classevisualizza");
        }
        if (q) ChiudiQuery(q);
    }
    // No program for this supply is no fault of the file: the user is told how to install it, and
    // the result says only that there is no verdict.
    if (!trovato) {
        QStringList righe = scritto;
        if (!righe.isEmpty()) righe << QString();
        ViewMessaggio(righe + MotivoProgrammaControlloMancante(), QString(), tmInformazione);
        return ESITO_CONTROLLO_FALLITO;
    }
    // Done only once a program is known, so that earlier results are not lost for a check that
    // cannot take place.
    if (!RimuoviRisultatiPrecedenti(base)) return ESITO_CONTROLLO_FALLITO;

    QString classpath;
    if (!ClasspathControllo(nomeJar, classpath)) return ESITO_CONTROLLO_FALLITO;
    // If no folder was found the bare name is tried, and a failed start is then reported by
    // MessaggioFineJava.
    const QString java = cartellaJava.isEmpty() ? NomeEseguibileJava() : cartellaJava + NomeEseguibileJava();
    // Java's memory options: a heap of 30 MB at the start and 800 MB at most.
    const QStringList comuni{QStringLiteral("-Xms30M"), QStringLiteral("-Xmx800M"), QStringLiteral("-cp"),
                             classpath};
    const QString cartella = PrgConf.Dirs.ControlliTelematici;
    const QString dgn = base + QStringLiteral(".DGN");

    int esito = ESITO_CONTROLLO_FALLITO;
    MostraAttesa(QStringLiteral("Eseguo controllo"));
    try {
        QString uscita;
        // The first class reads the supply and is given the names of the .DGN and .DCM files. The
        // second gets only the .DGN, and after it the readable .WRI report is looked for.
        TFineJava fine = EseguiJava(
            java, comuni + QStringList{classeControllo, nomeFile, dgn, base + QStringLiteral(".DCM")},
            cartella, uscita);
        // Without a .DGN there is nothing to display, so the second run is skipped; fine stays
        // Finito and the missing report is what the user is told about.
        if (fine == TFineJava::Finito && QFileInfo::exists(dgn))
            fine = EseguiJava(java, comuni + QStringList{classeVisualizza, dgn}, cartella, uscita);
        ChiudiAttesa();
        const QString wri = EsisteInQualcheCaso(base, QStringLiteral(".WRI"));
        // The way the run ended comes before the report: a run stopped halfway may leave a partial
        // .WRI, which must not be taken for a verdict.
        if (fine != TFineJava::Finito) {
            MessaggioFineJava(fine, uscita);
        } else if (wri.isEmpty()) {
            MessaggioDiagnosticoMancante(base);
        } else {
            esito = VerificaEsitoControllo(wri, codiceFornitura);
        }
    } catch (...) {
        // The exception may come from before or after the normal closing of the wait window, so
        // the window is closed here as well before the error is shown.
        ChiudiAttesa();
        SegnalaEccezione(QStringLiteral("EseguiControlloTelematico"), nomeFile);
        esito = ESITO_CONTROLLO_FALLITO;
    }
    return esito;
}

// Reads the verdict from the wording of the report, line by line; the first line that speaks
// against the file decides. A report that cannot be opened counts as errors, so the file is not
// sent.
int EsitoReportControllo(const QString& fileReport, const QString& codiceFornitura) {
    QFile f(fileReport);
    if (!f.open(QIODevice::ReadOnly)) return ESITO_CONTROLLO_ERRORI;
    // The Windows pair is tried first in the pattern; otherwise each such line end would yield an
    // extra empty line.
    const QStringList righe =
        ReadTextFile(fileReport).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // The report for this code is judged by a single phrase, and the counts and other phrases
    // below are not applied to it.
    const bool f24 = codiceFornitura.compare(u"F24A0", Qt::CaseInsensitive) == 0;
    // The count sits in columns 39-40: zero is a "0" in column 40 with
    // column 39 blank.
    auto contoZero = [](const QString& riga) {
        // With "  0" ending in column 40 the count is zero; with " 10" column 39 holds "1" and it
        // is not. A line shorter than 40 characters is not zero either.
        return riga.size() >= 40 && riga.at(39) == u'0' && riga.at(38).isSpace();
    };
    auto contiene = [](const QString& riga, const char* testo) {
        return riga.contains(QLatin1String(testo), Qt::CaseInsensitive);
    };
    for (const QString& riga : righe) {
        if (f24) {
            if (contiene(riga, "esito dei controlli : rilevati errori")) return ESITO_CONTROLLO_ERRORI;
            continue;
        }
        // A discard count that cannot be read as zero is treated as errors, so a shortened line
        // counts against the file.
        if ((contiene(riga, "scartate per errori bloccanti:") ||
             contiene(riga, "scartate per non rispondenza")) &&
            !contoZero(riga))
            return ESITO_CONTROLLO_ERRORI;
        // Nothing was processed, so the absence of discards proves nothing about the returns.
        if (contiene(riga, "Totale dichiarazioni elaborate") && contoZero(riga))
            return ESITO_CONTROLLO_ERRORI;
        // The full stop matters: the count line above has "errori bloccanti:" with a colon and,
        // when its count is zero, must not be caught here.
        if (contiene(riga, "MOTIVI DI SCARTO") || contiene(riga, "errori bloccanti.") ||
            contiene(riga, "Messaggio di errore:"))
            return ESITO_CONTROLLO_ERRORI;
    }
    return ESITO_CONTROLLO_PULITO;
}

// The verdict comes from the text report alone; the PDF is made only for the user to read, and a
// failed conversion does not change the result. It is shown for clean files as well, under one
// fixed name that the next check uses again.
int VerificaEsitoControllo(const QString& fileReport, const QString& codiceFornitura) {
    const int esito = EsitoReportControllo(fileReport, codiceFornitura);
    const QString pdf = PrgConf.Dirs.Temp + QStringLiteral("Controlli.PDF");
    ConvertTextFileToPDF(fileReport, pdf, 11, false, false, false);
    if (QFileInfo::exists(pdf) && ApriReportControllo) ApriReportControllo(pdf);
    return esito;
}

void PreparaInvioTelematico(const QString& nomeFile) {
    if (nomeFile.isEmpty()) return;
    MemorizzaDataControlloNelRegistroTelematici(nomeFile, STATO_CONTROLLATO);
    const QString destinazione = PrgConf.Dirs.Telematici + QFileInfo(nomeFile).fileName();
    // If the file is already in the checked folder, copy and original are the same file, and the
    // deletion after the copy would remove the only one.
    if (QFileInfo(destinazione).absoluteFilePath() != QFileInfo(nomeFile).absoluteFilePath()) {
        // The original goes only once its copy is whole in the checked folder.
        if (!CopiaSicura(nomeFile, destinazione))
            throw EInOutError(QStringLiteral("Impossibile copiare il file ") + nomeFile +
                              QStringLiteral(" in ") + destinazione);
        SafeDeleteFile(nomeFile);
    }
    // An empty folder means that the suite is not there, so the user gets the plain yes or no
    // question further down instead of a choice between two programs.
    const QString corrivo = GetPathCorrivoSuiteHook ? GetPathCorrivoSuiteHook() : QString();
    if (!corrivo.isEmpty()) {
        // The Yes and No buttons carry the names of the two programs, so mrNo means the second
        // program and not a refusal. Any other answer starts neither, and the file stays in the
        // checked folder.
        const int scelta = ViewQueryMessaggio(
            QStringLiteral(
                "Il file elaborato è stato controllato ed è pronto per l'invio. Utilizzare Desktop "
                "Telematico o Corrivo Suite? "),
            QString(), tmConferma, {tbSi, tbNo}, tbSi,
            {QStringLiteral("Desktop Telematico"), QStringLiteral("Corrivo Suite")});
        if (scelta == mrYes)
            ConsegnaDesktopTelematico(nomeFile);
        else if (scelta == mrNo)
            ConsegnaCorrivoSuite(nomeFile);
        return;
    }
    if (ViewQueryMessaggioRighe(
            DescrizioneFileTelematico(destinazione) +
                QStringList{QString(),
                            QStringLiteral("Il file elaborato è stato controllato ed è pronto per l'invio!"),
                            QStringLiteral("rispondendo SI sarà avviato Desktop telematico per l'invio ")},
            QStringLiteral("Attenzione"), tmConferma, {tbSi, tbNo}, tbSi) == mrYes)
        ConsegnaDesktopTelematico(nomeFile);
}

namespace {

// A return generated again while an earlier file with it waits to be sent:
// the user is told which file the new one replaces for each taxpayer, so that
// the old one is not sent beside it.
void AvvisaFileSostituiti(const QString& nomeFile, const QStringList& scritto) {
    // The registered files are read once, before the loop, and searched for each return in the new
    // file. This only warns: the register is not changed and the check goes on afterwards.
    const std::vector<TFileRegistrato> files = FileRegistratiConContenuto();
    QStringList righe;
    for (const QString& codice : CodiciDichiarazioniNelFile(nomeFile)) {
        const QStringList precedenti = FileConDichiarazione(files, codice, nomeFile, true);
        if (!precedenti.isEmpty())
            righe << QStringLiteral(" - ") + codice + QStringLiteral(": sostituisce ") +
                         precedenti.join(QStringLiteral(", "));
    }
    if (righe.isEmpty()) return;
    ViewMessaggio(
        scritto +
            QStringList{QString(), QStringLiteral("Il file ") + QFileInfo(nomeFile).fileName() +
                                       QStringLiteral(" contiene dichiarazioni già presenti in "
                                                      "file registrati e non ancora inviati:")} +
            righe +
            QStringList{QString(), QStringLiteral("Inviare solo il nuovo file: i file sostituiti non devono "
                                                  "essere inviati (Telematico › Registro li indica nella "
                                                  "colonna \"Sostituito da\").")},
        QString(), tmAttenzione);
}

} // namespace

int RegistraEControllaFornitura(const QString& nomeFile, const QString& codiceFornitura) {
    // Built now, while the file is still at this path, and reused by the later messages;
    // PreparaInvioTelematico may move the file.
    const QStringList scritto = DescrizioneFileTelematico(nomeFile);
    // A name the register already holds is another workstation's file: its
    // row, its state and its hand-over are not this file's to change.
    if (!MemorizzaRegistroTelematici(nomeFile) && EsisteFileRegistroTelematici(nomeFile)) {
        ViewMessaggio(
            scritto + QStringList{QString(),
                                  QStringLiteral("Il file non è stato registrato: nel registro dei file "
                                                 "telematici ce n'è già uno con lo stesso nome, creato da "
                                                 "un'altra postazione."),
                                  QStringLiteral("Il file non è stato controllato e resta nella cartella dei "
                                                 "file non controllati: generare di nuovo la fornitura.")},
            QString(), tmErrore);
        return ESITO_CONTROLLO_FALLITO;
    }
    AvvisaFileSostituiti(nomeFile, scritto);
    const int esito = EseguiControlloTelematico(nomeFile, codiceFornitura, scritto);
    switch (esito) {
    case ESITO_CONTROLLO_ERRORI:
        // The file stays where it is and only its state in the register changes. This verdict also
        // covers a file too short to be checked.
        MemorizzaDataControlloNelRegistroTelematici(nomeFile, STATO_PRESENZA_ERRORI);
        ViewMessaggio(
            scritto +
                QStringList{QString(), QStringLiteral("Il programma di controllo ha trovato errori (sono nel "
                                                      "rapporto del controllo): il file non è pronto per "
                                                      "l'invio e resta nella cartella dei file non "
                                                      "controllati.")},
            QString(), tmAttenzione);
        break;
    case ESITO_CONTROLLO_PULITO:
        // The only case that moves the file and offers to send it.
        PreparaInvioTelematico(nomeFile);
        break;
    case ESITO_CONTROLLO_DISATTIVATO:
        // An unchecked file is not clean: it stays "DA CONTROLLARE" in the
        // folder of files not yet checked.
        ViewMessaggio(scritto +
                      QStringList{QString(),
                                  QStringLiteral("Il controllo telematico è disattivato: il file non è "
                                                 "stato controllato."),
                                  QStringLiteral("Il file resta nella cartella dei file non "
                                                 "controllati, registrato \"DA CONTROLLARE\".")});
        break;
    // No verdict: EseguiControlloTelematico has already told the user why, and the register's
    // state is left as the registration set it.
    default:
        break;
    }
    return esito;
}
