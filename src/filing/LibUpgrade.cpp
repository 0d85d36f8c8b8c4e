/*
 * Looks for a newer program or newer tables on the configured server, downloads the setup file and
 * arranges for it to run when the application ends. CheckUpgrade reads the published settings,
 * compares versions, asks the user and then picks the way to download: TAggiornForm when there is
 * a main window, the splash form otherwise. On either way the file name, the address and the
 * presence of a digest are checked before the download, and the file's SHA-256 after it. Only then
 * is the setup's path put in PrgConf.LastCommandBeforeExit, the state through which the result
 * leaves this code. In the form, the flags Errore and DownloadCompletato decide whether closing
 * asks a question and whether the file is kept.
 */
#include "filing/LibUpgrade.h"

#include "database/LibDBSistema.h"
#include "database/LibVersioni.h"
#include "framework/LibApplicazione.h"
#include "framework/LibAttesa.h"
#include "framework/LibEccezioni.h"
#include "framework/LibIniFile.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibSistema.h"
#include "framework/LibSplashForm.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const QString CAPTION = QStringLiteral("Aggiornamento programma");
const QString GLOBALE = QStringLiteral("Globale");
const QString RIGA_POSTAZIONE =
    QStringLiteral("Possibile causa: una'altra postazione sta effettuando il download.");

// The form deletes itself on closing; a QPointer turns null with it, so the test in CheckUpgrade
// never meets a dangling pointer.
QPointer<TAggiornForm> g_aggiornForm;

int ParteVersione(const QStringList& parti, int i) {
    bool ok = false;
    const qlonglong n = parti.value(i).trimmed().toLongLong(&ok);
    return ok ? static_cast<int>(std::clamp<qlonglong>(n, INT_MIN, INT_MAX)) : 0;
}

QStringList PartiVersione(const QString& v) {
    QStringList p = v.split(u'.');
    // The fourth part takes any rest.
    if (p.size() > 4) p = p.mid(0, 3) << p.mid(3).join(u'.');
    return p;
}

// Does nothing without a main form, or when its window is not a QMainWindow; an empty text clears
// the bar.
void SetTestoStatusBar(const QString& testo) {
    TInterfacciaMainForm* main = GetMainForm();
    if (!main) return;
    if (auto* w = qobject_cast<QMainWindow*>(main->Finestra())) {
        if (testo.isEmpty())
            w->statusBar()->clearMessage();
        else
            w->statusBar()->showMessage(testo);
    }
}

// QUrl finds no host in an address without a scheme, so the address is completed before it is
// parsed.
QString HostDi(const QString& url) {
    return QUrl(CompletaIndirizzo(url)).host();
}

// There is a single slot, and a later call replaces the earlier path. Call it only for a file
// whose digest has been checked, as the present callers do.
void ArmaSetup(const QString& nomeFile) {
    PrgConf.LastCommandBeforeExit = nomeFile;
}

// Milliseconds are cut off and hours do not wrap at 24: 3725000 ms is 3725 s, shown as 01:02:05.
QString TestoDurata(int64_t ms) {
    const int64_t s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// Returns -1, 0 or 1 from the first differing part, compared as numbers: 1.10 is newer than 1.9,
// which a text comparison would reverse.
int Upgrade::ConfrontaVersioni(const QString& a, const QString& b) {
    const QStringList pa = PartiVersione(a);
    const QStringList pb = PartiVersione(b);
    for (int i = 0; i < 4; ++i) {
        const int x = ParteVersione(pa, i);
        const int y = ParteVersione(pb, i);
        if (x < y) return -1;
        if (x > y) return 1;
    }
    return 0;
}

// Collects the hosts of the two configured addresses, one entry for a host they share.
// NomeSetupAmmesso tests the setup's address against them, and the form hands the same list to its
// download.
TOrigineAmmessa OrigineAggiornamenti() {
    TOrigineAmmessa o;
    for (const QString& u : {PrgConf.UpgradeInfo.UrlFileIni, PrgConf.UpgradeInfo.UrlFileTab}) {
        const QString h = HostDi(u);
        if (!h.isEmpty() && !o.Host.contains(h, Qt::CaseInsensitive)) o.Host << h;
    }
    // Without a configured server no host is trusted.
    if (o.Host.isEmpty()) o.Host << QStringLiteral("-");
    return o;
}

// Both download paths get the address here and pass the same string to the check and to the
// transfer, so what was checked is what is fetched.
QString IndirizzoSetup(const TMemIniFile& ini) {
    return CompletaIndirizzo(ini.ReadString(GLOBALE, QStringLiteral("Url1"), QString()),
                             QStringLiteral("https"));
}

// Stops at the first failure and, when errore is given, leaves the reason there; on success errore
// is not touched. The file is not deleted here: that is left to the caller.
bool VerificaSetup(const QString& nomeFile, const TMemIniFile& ini, QString* errore) {
    if (GetDimensioneFile(nomeFile) <= 0) {
        if (errore) *errore = QStringLiteral("il file scaricato è vuoto");
        return false;
    }
    const QString sha = ini.ReadString(GLOBALE, QStringLiteral("Sha256"), QString());
    // Tested apart from the comparison, so that a missing or malformed digest gets its own message
    // instead of being reported as a mismatch.
    if (!IsImprontaSha256(sha)) {
        if (errore)
            *errore = QStringLiteral("manca l'impronta SHA-256 (Sha256) del file pubblicato: il file non "
                                     "può essere verificato");
        return false;
    }
    if (!VerificaHashFile(nomeFile, sha)) {
        if (errore)
            *errore = QStringLiteral("il file scaricato non corrisponde a quello pubblicato (Sha256)");
        return false;
    }
    return true;
}

// An empty result stands for a missing table, one that cannot be read or one without a version;
// CheckAggiornamentoTabelle takes each of these as a table to update.
QString LeggiVersioneFileTabella(const QString& nomeFile) {
    if (!EsisteFileTabella(nomeFile)) return QString();
    const std::unique_ptr<TMemIniFile> ini = FileTabellaToMemIni(nomeFile);
    return ini ? ini->ReadString(GLOBALE, QStringLiteral("Versione"), QString()) : QString();
}

// Besides answering, loads the table settings into ini: after true, the caller reads message,
// version, address, file name and digest from there. Ini keeps the program's settings only when
// the function leaves at its first test.
bool CheckAggiornamentoTabelle(TMemIniFile& ini, const QString& testoTabelle) {
    if (PrgConf.UpgradeInfo.UrlFileTab.isEmpty() || testoTabelle.isEmpty()) return false;
    ini.SetTesto(testoTabelle);
    const QString nomeFile = ini.ReadString(GLOBALE, QStringLiteral("FileNameCheckVersion"), QString());
    if (nomeFile.isEmpty()) return false;
    const QString installata = LeggiVersioneFileTabella(nomeFile);
    if (installata.isEmpty()) return true;
    // A comparison of text, not of numeric parts as in ConfrontaVersioni; equal versions give
    // false.
    return ini.ReadString(GLOBALE, QStringLiteral("Versione"), QString()) > installata;
}

// ---------------------------------------------------------------------------

namespace {

// The setup file named by the settings, or empty after telling the user why
// it cannot be accepted.
QString NomeSetupAmmesso(const TMemIniFile& ini, const QString& url) {
    const QString nome = ini.ReadString(GLOBALE, QStringLiteral("FileName"), QString()).trimmed();
    QString motivo;
    // The name is appended to the updates folder below, so it has to be a bare file name without a
    // path. The checks go name, address, digest, and the first that fails supplies the reason
    // shown.
    bool ammesso = IsNomeFileSemplice(nome);
    if (!ammesso)
        motivo =
            QStringLiteral("nome del file di installazione non valido: \"") + nome + QStringLiteral("\"");
    else
        ammesso = IsIndirizzoAmmesso(QUrl(url), OrigineAggiornamenti(), &motivo);
    // Without the published digest nothing proves what the downloaded file
    // is: it is not even fetched.
    if (ammesso && !IsImprontaSha256(ini.ReadString(GLOBALE, QStringLiteral("Sha256"), QString()))) {
        ammesso = false;
        motivo = QStringLiteral("l'aggiornamento pubblicato non indica un'impronta SHA-256 (\"Sha256\") "
                                "valida del file di installazione");
    }
    // The full path is returned only when the three checks have passed; callers take an empty
    // string as a refusal already explained to the user.
    if (ammesso) return PrgConf.Dirs.Aggiornamenti + nome;
    ViewMessaggio({QStringLiteral("Aggiornamento rifiutato."), QStringLiteral("Errore: ") + motivo}, CAPTION,
                  tmErrore);
    return QString();
}

} // namespace

// The download for when there is no main window, with its progress on the splash form. Returns
// true only when the setup was armed; a refusal, a file in use, a failed transfer or an exception
// gives false.
bool ScaricaAggiornamentoSenzaForm(const TMemIniFile& ini) {
    bool armato = false;
    try {
        SetProgressSplashForm(QStringLiteral("Download aggiornamento ") + PrgConf.AppInfo.Titolo +
                                  QStringLiteral(" in corso..."),
                              80, 100);
        const QString url = IndirizzoSetup(ini);
        const QString versione = ini.ReadString(GLOBALE, QStringLiteral("Versione"), QString());
        const QString target = NomeSetupAmmesso(ini, url);
        if (!target.isEmpty()) {
            SetDescrSplashForm(QStringLiteral("Nome file: ") + target + QStringLiteral(" Versione: ") +
                               versione);
            // The updates folder may be shared with other workstations, so a target that is in use
            // is left alone and nothing is downloaded.
            if (!CheckFileInUso(target, {RIGA_POSTAZIONE}, false)) {
                SafeForceDirectories(PrgConf.Dirs.Aggiornamenti);
                const bool ok = GetInetFileURL(
                    url, target,
                    [](const QString&, int32_t ricevuti, int32_t) {
                        // A negative count cast to an unsigned type would show as an enormous
                        // size, hence the floor at 0.
                        SetFooterSplashForm(QStringLiteral("Ricevuti: ") +
                                            FormattaDimensione(static_cast<uint64_t>(std::max(ricevuti, 0))));
                        return 0;
                    },
                    {QStringLiteral("Funzione: ScaricaAggiornamento")}, nullptr);
                QString errore;
                if (ok && !VerificaSetup(target, ini, &errore)) {
                    // A file that fails the check is removed at once, so it does not stay in the
                    // updates folder under the setup's name.
                    QFile::remove(target);
                    ViewMessaggio({QStringLiteral("Impossibile utilizzare il file scaricato: ") + target,
                                   QStringLiteral("Errore: ") + errore},
                                  CAPTION, tmErrore);
                } else if (ok) {
                    SetProgressSplashForm(QStringLiteral("Download completato"), 0, 100);
                    SetDescrSplashForm(QString());
                    SetFooterSplashForm(QString());
                    ViewMessaggio(
                        {QStringLiteral("Download del file: ") + QFileInfo(target).fileName() +
                             QStringLiteral(" completato."),
                         QString(),
                         QStringLiteral("Al termine dell'applicazione verrà avviato il programma di "
                                        "installazione:"),
                         target},
                        CAPTION, tmInformazione);
                    ArmaSetup(target);
                    armato = true;
                }
            }
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("ScaricaAggiornamentoSenzaForm"));
    }
    // Reached after success, refusal and exception alike, so no stale text stays on the splash
    // form.
    SetDescrSplashForm(QString());
    SetFooterSplashForm(QString());
    return armato;
}

// Does nothing when updates are disabled or no settings address is configured. Otherwise it runs
// in order: read the settings, compare versions, fall back on the tables, ask the user, check the
// setup, then reuse a file already there or download it.
void CheckUpgrade() {
    const TPrgConfUpgradeInfo& u = PrgConf.UpgradeInfo;
    if (u.Disabled || u.UrlFileIni.isEmpty()) return;
    // A download in progress is brought to the front; a second one would write to the same folder
    // and take over the form pointer.
    if (g_aggiornForm) {
        g_aggiornForm->show();
        g_aggiornForm->raise();
        g_aggiornForm->activateWindow();
        return;
    }
    try {
        SetTestoStatusBar(QStringLiteral("Ricerca di aggiornamenti in corso..."));
        QString testo;
        QString motivo;
        const bool letto = HTTPReadString(u.UrlFileIni, 0, testo, &motivo);
        const QString testoTabelle = u.UrlFileTab.isEmpty() ? QString() : HTTPReadString(u.UrlFileTab, 0);
        SetTestoStatusBar(QString());
        if (!letto || testo.isEmpty()) {
            // A successful read of an empty text leaves no reason, so one is supplied here for the
            // message.
            if (motivo.isEmpty()) motivo = QStringLiteral("il server ha inviato un file vuoto");
            ViewMessaggio({QStringLiteral("Impossibile raggiungere il sito per effettuare l'aggiornamento."),
                           QStringLiteral("Errore: ") + motivo, QStringLiteral("Possibili cause: "),
                           QStringLiteral("- Problemi tecnici legati alla connessione"),
                           QStringLiteral("- L'aggiornamento è stato rimosso dal server")},
                          CAPTION, tmInformazione);
            return;
        }
        TMemIniFile ini;
        ini.SetTesto(testo);
        if (Upgrade::ConfrontaVersioni(ini.ReadString(GLOBALE, QStringLiteral("Versione"), QString()),
                                       u.Build) < 1) {
            ViewMessaggio({QStringLiteral("Nessun aggiornamento del programma disponibile")}, CAPTION,
                          tmInformazione);
            // When the tables are newer, ini now holds their settings, and the rest of the
            // function handles them just like a program update.
            if (!CheckAggiornamentoTabelle(ini, testoTabelle)) {
                ViewMessaggio({QStringLiteral("In questo momento non sono disponibili aggiornamenti.")},
                              CAPTION, tmInformazione);
                return;
            }
        }
        const QString versione = ini.ReadString(GLOBALE, QStringLiteral("Versione"), QString());
        if (ViewQueryMessaggioRighe({ini.ReadString(GLOBALE, QStringLiteral("Messaggio"), QString()),
                                     QStringLiteral("Versione: ") + versione,
                                     QStringLiteral("Procedere con l'aggiornamento?")},
                                    CAPTION, tmConferma, {tbSi, tbNo}, tbSi) != mrYes)
            return;
        const QString url = IndirizzoSetup(ini);
        const QString setup = NomeSetupAmmesso(ini, url);
        // NomeSetupAmmesso has already shown the reason, so no second message is needed.
        if (setup.isEmpty()) return;
        // Downloaded before: only the published digest says so, never the
        // file's own claim of its version.
        const QString sha = ini.ReadString(GLOBALE, QStringLiteral("Sha256"), QString()).trimmed();
        // A match spares the download and arms the file as it is; with any other digest the code
        // goes on to download again.
        if (QFileInfo::exists(setup) && VerificaHashFile(setup, sha)) {
            ViewMessaggio(
                {QStringLiteral("Per effettuare l'aggiornamento del programma, è indispensabile chiudere "
                                "tutti i quadri ed uscire dall'applicazione.")},
                CAPTION, tmInformazione);
            ArmaSetup(setup);
            return;
        }
        TInterfacciaMainForm* main = GetMainForm();
        if (!main) {
            ScaricaAggiornamentoSenzaForm(ini);
            return;
        }
        // The form receives the digest alone, not the settings, because ini ends with this
        // function while the download goes on.
        auto* form = new TAggiornForm(url, setup, sha, main->Finestra());
        form->LabelNomeFile->setText(QStringLiteral("Nome file: ") + QFileInfo(setup).fileName());
        form->LabelDirectory->setText(QStringLiteral("Directory di destinazione: ") +
                                      PrgConf.Dirs.Aggiornamenti);
        if (CheckFileInUso(setup, {RIGA_POSTAZIONE}, false)) {
            delete form;
            return;
        }
        SafeForceDirectories(PrgConf.Dirs.Aggiornamenti);
        form->Avvia();
        form->show();
        form->raise();
    } catch (...) {
        // The exception may have come during the search, with its text still in the status bar.
        SetTestoStatusBar(QString());
        SegnalaEccezione(QStringLiteral("CheckUpgrade"));
    }
}

// ---------------------------------------------------------------------------

TAggiornForm* GetAggiornForm() {
    return g_aggiornForm.data();
}

// Qt::Window makes it a window of its own although it has a parent, which still owns it and
// destroys it along with itself. The constructor builds the widgets and registers the form; the
// transfer starts only with Avvia.
TAggiornForm::TAggiornForm(const QString& url, const QString& nomeFile, const QString& sha256,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), Url(url), NomeFile(nomeFile), Sha256(sha256) {
    setObjectName(QStringLiteral("AggiornForm"));
    // The form must be created with new, since closing it deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Download in corso..."));
    auto* l = new QVBoxLayout(this);
    auto etichetta = [&](const char* nome, const QString& testo) {
        auto* e = new QLabel(testo, this);
        e->setObjectName(QString::fromLatin1(nome));
        l->addWidget(e);
        return e;
    };
    LabelNomeFile = etichetta("LabelNomeFile", QStringLiteral("Nome file: "));
    LabelDirectory = etichetta("LabelDirectory", QStringLiteral("Directory di destinazione: "));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    l->addWidget(ProgressBar);
    LabelDimensione = etichetta("LabelDimensione", QStringLiteral("Dimensione file:"));
    LabelRicevuti = etichetta("LabelRicevuti", QStringLiteral("Bytes ricevuti:"));
    LabelVelocita = etichetta("LabelVelocita", QStringLiteral("Velocità di trasferimento:"));
    LabelTempoStimato = etichetta("LabelTempoStimato", QStringLiteral("Tempo stimato:"));
    LabelTempoTrascorso = etichetta("LabelTempoTrascorso", QStringLiteral("Tempo trascorso:"));
    ButtonInterrompi = new QPushButton(QStringLiteral("Interrompi"), this);
    ButtonInterrompi->setObjectName(QStringLiteral("ButtonInterrompi"));
    l->addWidget(ButtonInterrompi);
    connect(ButtonInterrompi, &QPushButton::clicked, this, [this] {
        // With Errore set the form is already on its way to closing. Otherwise close() leads to
        // closeEvent, which asks for confirmation.
        if (!Errore) close();
    });
    g_aggiornForm = this;
}

TAggiornForm::~TAggiornForm() {
    // Errore is tested too because InterrompiDownload sets DownloadCompletato merely to skip the
    // question. The file survives only a download that is complete and without error.
    if (Errore || !DownloadCompletato) {
        // The download object goes before the file is removed, so that it no longer holds the file
        // open.
        m_download.reset(); // cancels and deletes the partial file
        QFile::remove(NomeFile);
        // Disarms the setup only when the armed command is this form's own file; a command set by
        // others stays.
        if (PrgConf.LastCommandBeforeExit == NomeFile) PrgConf.LastCommandBeforeExit.clear();
    }
    if (g_aggiornForm == this) g_aggiornForm = nullptr;
}

// Clears a leftover of the same name, then prepares the download completely, allowed hosts and
// signals included, before starting it, so that no early notification is lost.
void TAggiornForm::Avvia() {
    QFile::remove(NomeFile);
    m_download = std::make_unique<TDownload>(Url, NomeFile);
    m_download->SetOrigine(OrigineAggiornamenti());
    connect(m_download.get(), &TDownload::Progresso, this, &TAggiornForm::Progresso);
    connect(m_download.get(), &TDownload::Terminato, this, &TAggiornForm::Terminato);
    m_download->Avvia();
}

void TAggiornForm::Progresso(qint64 ricevuti, qint64 totale) {
    // The progress bar works with int, so larger sizes are capped at INT_MAX instead of wrapping
    // to negative values.
    ProgressBar->setMaximum(static_cast<int>(std::min<qint64>(totale, INT_MAX)));
    ProgressBar->setValue(static_cast<int>(std::min<qint64>(ricevuti, INT_MAX)));
    LabelDimensione->setText(QString::asprintf("Dimensione file: %.1f Kb", totale / 1024.0));
    LabelRicevuti->setText(QString::asprintf("Ricevuti: %.1f Kb:", ricevuti / 1024.0));
    const int64_t ms = m_download ? m_download->Trascorso() : 0;
    // Bytes per second. With 500000 bytes in 2000 ms the speed is 250000; if the total is 1500000,
    // the missing 1000000 take 4000 ms, shown as 00:00:04. The test on ms avoids dividing by zero
    // at the start.
    const double velocita = ms > 0 ? ricevuti * 1000.0 / ms : 0;
    LabelVelocita->setText(QStringLiteral("Velocità di trasferimento: ") +
                           FormattaDimensione(static_cast<uint64_t>(velocita)) + QStringLiteral("/s"));
    // Without a known total or a measured speed there is nothing to divide, and the estimate is
    // shown as unknown.
    const QString stimato = totale > 0 && velocita > 0
                                ? TestoDurata(static_cast<int64_t>((totale - ricevuti) * 1000.0 / velocita))
                                : QStringLiteral("sconosciuto");
    LabelTempoStimato->setText(QStringLiteral("Tempo stimato: ") + stimato);
    LabelTempoTrascorso->setText(QStringLiteral("Tempo trascorso: ") + TestoDurata(ms));
    const int percentuale = CalcolaPercentuale(static_cast<int>(std::min<qint64>(totale, INT_MAX)),
                                               static_cast<int>(std::min<qint64>(ricevuti, INT_MAX)));
    // The percentage takes the place of the title only while the window is minimized or maximized;
    // in its normal state the bar shows it.
    setWindowTitle((windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
                       ? QStringLiteral("(") + QString::number(percentuale) + QStringLiteral("%)")
                       : QStringLiteral("Download in corso..."));
}

// Handles the end of the transfer, good or bad. Success arms the setup and closes the form; a
// failure is explained and goes through InterrompiDownload, which leads to the file's removal.
void TAggiornForm::Terminato() {
    setWindowState(Qt::WindowNoState);
    // Errore means that the form is already being abandoned, and cancelling may itself bring
    // control here: no message and no second close.
    if (Errore || !m_download) return;
    const TEsitoDownload esito = m_download->Esito();
    if (esito == edCompletato) {
        // VerificaSetup reads the digest from settings, so a small set holding just that key is
        // built from the one kept by the form.
        TMemIniFile ini;
        ini.WriteString(GLOBALE, QStringLiteral("Sha256"), Sha256);
        QString errore;
        if (!VerificaSetup(NomeFile, ini, &errore)) {
            ViewMessaggio({QStringLiteral("Codice errore: 0"), QStringLiteral("Errore: ") + errore}, CAPTION,
                          tmErrore);
            InterrompiDownload();
            return;
        }
        ViewMessaggio({QStringLiteral("Download del file terminato."),
                       QStringLiteral("Per effettuare l'aggiornamento del programma, è indispensabile"),
                       QStringLiteral("chiudere tutti i quadri ed uscire dall'applicazione.")},
                      CAPTION, tmInformazione);
        ArmaSetup(NomeFile);
        // Set before close(): closeEvent then asks nothing, and the destructor keeps both the file
        // and the armed command.
        DownloadCompletato = true;
        close();
        return;
    }
    // An interrupted transfer is not an error to explain, so no message is shown.
    if (esito == edInterrotto) return;
    if (esito == edConnessione)
        ViewMessaggio({QStringLiteral("Impossibile connettersi il sito.")}, CAPTION, tmErrore);
    else if (m_download->CodiceHttp() == 404)
        ViewMessaggio({QStringLiteral("Impossibile trovare al sito.")}, CAPTION, tmErrore);
    else
        ViewMessaggio({QStringLiteral("Codice errore: ") + QString::number(m_download->CodiceHttp()),
                       QStringLiteral("Errore: ") + m_download->Errore()},
                      CAPTION, tmErrore);
    InterrompiDownload();
}

// Abandons the download without asking. DownloadCompletato silences the question in closeEvent,
// while Errore makes the destructor remove the file and disarm it. Both are set before Annulla, so
// that a Terminato arriving meanwhile returns at once.
void TAggiornForm::InterrompiDownload() {
    DownloadCompletato = true;
    Errore = true;
    if (m_download) m_download->Annulla();
    close();
}

void TAggiornForm::closeEvent(QCloseEvent* event) {
    // When the application is ending there is no question to ask: the download is cancelled and
    // the file marked for removal.
    if (ApplicazioneTerminata || RunTerminato) {
        Errore = true;
        if (m_download) m_download->Annulla();
        event->accept();
        return;
    }
    if (!DownloadCompletato) {
        if (ViewQueryMessaggio(QStringLiteral("Vuoi interrompere il download del file:") +
                                   QFileInfo(NomeFile).fileName() + QStringLiteral("?"),
                               CAPTION, tmConferma, {tbSi, tbNo}, tbNo) != mrYes) {
            // Refusing to interrupt keeps the window open, and the transfer was not touched in the
            // meantime.
            event->ignore();
            return;
        }
        // Set before Annulla for the same reason as in InterrompiDownload; the accepted close then
        // deletes the form, and its destructor removes the file.
        Errore = true;
        if (m_download) m_download->Annulla();
    }
    event->accept();
}

// Connects the check to the two hooks through which the rest of the program starts it; both ignore
// their integer argument. Until it has run, neither hook leads to CheckUpgrade.
void RegistraAggiornamentoProgramma() {
    AgganciApplicazione.CheckUpgrade = [](int) { CheckUpgrade(); };
    CheckUpgradeVersione = [](int) { CheckUpgrade(); };
}
