// The fiscal porting with a stand-in porting program and stand-in sibling
// programs (one small executable the tests build), on a real SQLite data
// database with its lock manager; another workstation holding the porting's
// lock is a real second process.

#include "imports/trasco/LibTrascoForm.h"
#include "imports/trasco/LibTrascoInstallazione.h"
#include "imports/trasco/LibTrascoPorting.h"
#include "imports/trasco/LibTrascoTabelle.h"

#include "ContestoProva.h"

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/dialects/LibDBDialetto.h"
#include "database/locks/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "framework/LibSistema.h"
#include "framework/LibUtils.h"
#include "support/DatabaseProva.h"
#include "support/FinestreProva.h"
#include "support/HelperLock.h"
#include "support/PiattaformaFinta.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <csignal>
#include <memory>

namespace {

::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

// The porting window as the procedures see it: the step list and the caption.
class TContestoPortingProva : public TContestoPorting {
public:
    // Returns the 0-based index of the new step. The procedures hand it back to NotaPasso, so it
    // holds until SvuotaPassi empties the list.
    int AggiungiPasso(const QString& descrizione) override {
        Passi.push_back({descrizione, QString()});
        return static_cast<int>(Passi.size()) - 1;
    }
    // The index is used without a range check: it must come from AggiungiPasso and from the
    // current list.
    void NotaPasso(int riga, const QString& nota) override { Passi[static_cast<size_t>(riga)].second = nota; }
    void SvuotaPassi() override { Passi.clear(); }
    // Captions are appended, not replaced, so a test can check the last one shown and also that
    // none was ever set.
    void Etichetta(const QString& testo) override { Etichette << testo; }
    void AbilitaInterrompi(bool abilitato) override { InterrompiAbilitato = abilitato; }
    void Pannello(int, const QString&) override {}
    // Accepts every code proposed, so a filter run through this context drops no taxpayer.
    bool SelezionaCodici(const QString&, const QStringList& codici, QStringList& scelti) override {
        scelti = codici;
        return true;
    }
    // One entry per step, in order; a step that has received no note yet gives an empty string, so
    // the size is still the number of steps.
    QStringList Note() const {
        QStringList n;
        for (const auto& p : Passi)
            n << p.second;
        return n;
    }

    std::vector<std::pair<QString, QString>> Passi;
    QStringList Etichette;
    bool InterrompiAbilitato = false;
};

// Creates the missing folders of the path first, so a test can write straight into a deep one. A
// failed ASSERT returns from this helper alone, which is why callers that must stop wrap it in
// ASSERT_NO_FATAL_FAILURE.
void Scrivi(const QString& nomeFile, const QByteArray& testo = "x") {
    QDir().mkpath(QFileInfo(nomeFile).absolutePath());
    QFile f(nomeFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(testo);
}

// The run of a window that waits for it: the action once the window of that
// name shows, polled every 10 ms for a second.
void SuFinestra(const QString& nome, std::function<void(QWidget*)> azione, int resto = 100) {
    // Must be called before the blocking call that opens the window, because the timer fires
    // inside that window's own event loop. Every miss arms a new single shot with the action moved
    // into it, so the action runs at most once.
    QTimer::singleShot(10, qApp, [nome, azione = std::move(azione), resto]() mutable {
        if (QWidget* w = FinestraVisibile(nome)) {
            azione(w);
            return;
        }
        // With the default of 100 there are 101 looks before giving up. The failure is recorded
        // but nothing closes a window of another name.
        if (resto <= 0) {
            ADD_FAILURE() << "finestra attesa non comparsa: " << nome.toStdString();
            return;
        }
        SuFinestra(nome, std::move(azione), resto - 1);
    });
}

// One small executable plays the porting program and the sibling programs. Links give it their
// names, environment variables set its behaviour, and it adds a line to a register at every run.
// The tests compare that register with the steps, captions and messages the procedure produced on
// this side.
class TrascoPorting : public ::testing::Test {
protected:
    void SetUp() override {
        m_ui = std::make_unique<TUiScriptata>(true);
        ASSERT_NO_FATAL_FAILURE(ApriDatabaseDiProva(false, m_db, QStringLiteral("dati_porting"), m_params));
        // User and workstation are fixed because they end up in names the tests look for, such as
        // the section "POSTAZIONE1*operatore".
        PrgConf.AppInfo.UserName = QStringLiteral("operatore");
        PrgConf.AppInfo.NomeComputer = QStringLiteral("POSTAZIONE1");
        PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
        PrgConf.DBParams = m_params;
        ASSERT_TRUE(InitLocks(m_params.Database));
        m_portingPrima = PrgConf.Dirs.Porting;
        PrgConf.Dirs.Porting = m_cartella.Percorso();

        // The application folder: the porting program with its library, and the
        // five sibling programs named after their supplies.
        m_app = m_cartella.Percorso() + QStringLiteral("app/");
        QDir().mkpath(m_app);
        TImpostazioniPorting& imp = ImpostazioniPorting();
        // The settings are a shared object reached by reference, so a whole copy is kept for
        // TearDown before any field changes.
        m_impostazioniPrima = imp;
        imp.ProgrammaPorting = m_app + QStringLiteral("KTrascoQuilvo");
        imp.LibreriaPorting = m_app + QStringLiteral("KTrascoQuilvo.lib");
        // A link is enough to change role: the program sees the link's path as argv[0] and takes
        // the name of its output from it, so the link RPF18 writes RPF182025.
        ASSERT_TRUE(QFile::link(QStringLiteral(IVA_PORTING_FINTO), imp.ProgrammaPorting));
        ASSERT_NO_FATAL_FAILURE(Scrivi(imp.LibreriaPorting));
        // The sibling paths are set but nothing exists there yet. A test that needs the programs
        // calls InstallaFratelli; without it they count as not installed. The order follows
        // SupplyFratelli, which the index of FileTelematicoFratello also uses.
        imp.ProgrammiFratelli.clear();
        for (const QString& codice : SupplyFratelli())
            imp.ProgrammiFratelli.push_back(m_app + codice);
        // Stands in for opening a file on the desktop: it keeps the bare name and reports success.
        // It captures the fixture, so TearDown has to put the old settings back before the fixture
        // is destroyed.
        imp.ApriFile = [this](const QString& nomeFile) {
            m_aperti << QFileInfo(nomeFile).fileName();
            return true;
        };
        // The drive of the sibling suite, with its server configuration.
        m_drive = m_cartella.Percorso() + QStringLiteral("drive");
        ASSERT_NO_FATAL_FAILURE(
            Scrivi(m_drive + QStringLiteral("/Stiva-Std/ServerConfig.ini"), "[Instance]\n"));
        m_registro = m_cartella.Percorso() + QStringLiteral("registro.txt");
        // Child processes inherit these variables, which is how the test drives a program started
        // by the procedure and not by itself.
        qputenv("PORTING_FINTO_DRIVE", m_drive.toLocal8Bit());
        qputenv("PORTING_FINTO_REGISTRO", m_registro.toLocal8Bit());
        qputenv("PORTING_FINTO_CARTELLA", m_cartella.Percorso().toLocal8Bit());
        qunsetenv("PORTING_FINTO_MODO");
    }
    // The locks are released while the connection is still open; the connection closes last.
    void TearDown() override {
        ImpostazioniPorting() = m_impostazioniPrima;
        PrgConf.Dirs.Porting = m_portingPrima;
        FreeLocks();
        ChiudiConnessioneSQLServer(UniDB);
    }
    void InstallaFratelli() {
        for (const auto& programma : ImpostazioniPorting().ProgrammiFratelli)
            ASSERT_TRUE(QFile::link(QStringLiteral(IVA_PORTING_FINTO), programma));
    }
    QStringList Messaggi() const {
        QStringList testi;
        for (const auto& r : m_ui->Port().Richieste)
            testi << r.Richiesta.Testo;
        return testi;
    }
    // The runs of the stand-in, one line each: pid, program, arguments.
    QList<QStringList> Esecuzioni() const {
        QFile f(m_registro);
        QList<QStringList> righe;
        // The register does not exist until the first run, so a missing file means no runs and not
        // an error.
        if (!f.open(QIODevice::ReadOnly)) return righe;
        for (const QByteArray& riga : f.readAll().split('\n'))
            if (!riga.isEmpty()) righe << QString::fromLocal8Bit(riga).split(u'|');
        return righe;
    }

    QTemporaryDir m_db;
    TCartellaPorting m_cartella;
    TDBParams m_params;
    QString m_portingPrima;
    QString m_app;
    QString m_drive;
    QString m_registro;
    QStringList m_aperti;
    TImpostazioniPorting m_impostazioniPrima;
    std::unique_ptr<TUiScriptata> m_ui;
    TContestoPortingProva m_contesto;
};

TEST_F(TrascoPorting, SenzaProgrammiFratelliUnaRigaPerProgrammaPoiCompletata) {
    // "Interrompi" pressed earlier with nothing running does not stop the next procedure.
    m_contesto.Interrompi = true;
    // Interrompi is already true here. The procedure has to clear it when it starts, or it would
    // stop at the first step.
    TPortingFiscale porting(m_contesto);
    EXPECT_TRUE(porting.TrascoTelematici(mpEsporta));
    // A sibling that is not installed gets its note and the chain moves on to the next, so five
    // steps are listed and the result is still true.
    ASSERT_EQ(m_contesto.Passi.size(), 5U);
    EXPECT_EQ(m_contesto.Passi[0].first, QStringLiteral("Generazione telematici: RPF18"));
    EXPECT_EQ(m_contesto.Note(), QStringList(5, QStringLiteral("Programma non installato")));
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Porting \"Telematici\" completata"));
    EXPECT_FALSE(m_contesto.OperazioneInCorso);
    EXPECT_FALSE(m_contesto.Interrompi);
    EXPECT_FALSE(m_contesto.InterrompiAbilitato);
}

// Follows the whole chain. Each sibling writes its file into the porting folder, the drive is
// asked for once, then the files are imported one at a time. That makes 5 + 5 steps in the list
// but 11 runs in the register, since the drive query has no step of its own.
TEST_F(TrascoPorting, IProgrammiFratelliScrivonoIlTelematicoEVieneImportato) {
    ASSERT_NO_FATAL_FAILURE(InstallaFratelli());
    TPortingFiscale porting(m_contesto);
    EXPECT_TRUE(porting.TrascoTelematici(mpEsportaImporta));
    ASSERT_EQ(m_contesto.Passi.size(), 10U);
    EXPECT_EQ(m_contesto.Note().mid(0, 5), QStringList(5, QStringLiteral("Generazione completata")));
    EXPECT_EQ(m_contesto.Note().mid(5, 5), QStringList(5, QStringLiteral("Importazione completata")));
    EXPECT_EQ(m_contesto.Passi[5].first, QStringLiteral("Importazione telematico: RPF182025"));
    const QList<QStringList> esecuzioni = Esecuzioni();
    ASSERT_EQ(esecuzioni.size(), 11); // five programs, the drive query, five imports
    // mid(2) drops pid and program, so the comparison also shows that a sibling receives this
    // single argument.
    EXPECT_EQ(esecuzioni[0].mid(2), QStringList{QStringLiteral("/EXPOQuilvo=true")});
    // Runs 0 to 4 are the siblings, 5 is the drive query and 6 to 10 the imports, so index 10 is
    // the import of sibling 4.
    const QStringList& import = esecuzioni[10];
    EXPECT_EQ(import.value(2), QStringLiteral("/ImportTelematico"));
    EXPECT_EQ(import.value(3), QStringLiteral("/NomeFileTelematico=") + FileTelematicoFratello(4));
    // Just the beginning of the name is compared, because the rest of it is not fixed by the test.
    EXPECT_TRUE(import.value(4).startsWith(QStringLiteral("/NomeFileOut=") + m_cartella.Percorso() +
                                           QStringLiteral("Out_ImportTelematico_")));
    EXPECT_TRUE(import.value(5).startsWith(QStringLiteral("/NomeFileLog=")));
    EXPECT_EQ(import.value(6), QStringLiteral("/DriveCorvale=") + m_drive + u'/');
    EXPECT_EQ(import.value(7), QStringLiteral("/TipoFileTelematico=IMPTEL770"));
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Porting \"Telematici\" completata"));
}

// Covers the ways a run can end. With 1 in the out file the log is opened for the user, with 0 the
// out file itself. When there is no usable answer, or the exit code is 3, no file is opened and a
// message explains why. The drive query ignores the mode, so each case reaches the import.
TEST_F(TrascoPorting, EsitoDelProgrammaDiPorting) {
    const struct {
        const char* Modo;
        bool Riuscito;
        const char* Aperto; // the prefix of the file shown to the user
        const char* Messaggio;
    } casi[] = {
        {"ok", true, "Log_ImportAnagrafica_", nullptr},
        {"zero", false, "Out_ImportAnagrafica_", nullptr},
        {"nessuno", false, nullptr, "Impossibile avviare il processo di importazione anagrafica"},
        {"vuoto", false, nullptr, "Il programma di porting non ha scritto il proprio esito."},
        {"codice", false, nullptr, "Il programma è terminato con un errore."},
    };
    for (const auto& caso : casi) {
        SCOPED_TRACE(caso.Modo);
        qputenv("PORTING_FINTO_MODO", caso.Modo);
        // Messages and opened files pile up in the fixture, so both are emptied before each case;
        // otherwise the checks on the last message and on the number of files would see earlier
        // runs.
        m_ui->Port().Richieste.clear();
        m_aperti.clear();
        TPortingFiscale porting(m_contesto);
        EXPECT_EQ(porting.TrascoAnagrafica(mpImporta), caso.Riuscito);
        const QStringList messaggi = Messaggi();
        ASSERT_FALSE(messaggi.isEmpty());
        EXPECT_EQ(messaggi.last(), caso.Riuscito ? QStringLiteral("Porting \"Anagrafica\" completata")
                                                 : QStringLiteral("Porting \"Anagrafica\" interrotta"));
        // A null Aperto is itself a check: in that case no file may have been opened.
        if (caso.Aperto) {
            ASSERT_EQ(m_aperti.size(), 1);
            EXPECT_TRUE(m_aperti[0].startsWith(QLatin1String(caso.Aperto))) << m_aperti[0].toStdString();
        } else {
            EXPECT_TRUE(m_aperti.isEmpty());
        }
        if (caso.Messaggio) {
            // The expected text is decoded as UTF-8 because one message contains an accented
            // letter, which a Latin-1 reading would split in two characters.
            EXPECT_TRUE(messaggi.join(u'\n').contains(QString::fromUtf8(caso.Messaggio)))
                << messaggi.join(u'\n').toStdString();
        }
        // The caption returns to its resting text after a failure just as after a success.
        EXPECT_EQ(m_contesto.Etichette.last(), QStringLiteral("Porting fiscali"));
    }
}

// Two copies of the same program run at once, and stopping must end the one the procedure started.
// Finding it by program name would hit both, so the test compares the single processes.
TEST_F(TrascoPorting, InterrompiTerminaSoloIlProgrammaAvviatoDallaProcedura) {
    qputenv("PORTING_FINTO_MODO", "attesa");
    // Another run of the same program, not started by this procedure.
    QProcess estraneo;
    // It inherits the waiting mode as well, so it stays alive for 30 seconds, well past the checks
    // at the end.
    estraneo.start(ImpostazioniPorting().ProgrammaPorting, {QStringLiteral("/Altro")});
    ASSERT_TRUE(estraneo.waitForStarted());
    // Started is not yet running: on a busy machine the other run may write
    // its line after the procedure's own runs.
    QElapsedTimer avvio;
    avvio.start();
    while (Esecuzioni().isEmpty() && avvio.elapsed() < 30000)
        QThread::msleep(20);
    ASSERT_EQ(Esecuzioni().size(), 1);
    QElapsedTimer dallInterruzione;
    // The shot can fire only if the procedure keeps handling events while it waits for its
    // program. The 800 ms leave time for the drive query to finish and the import to start.
    QTimer::singleShot(800, qApp, [this, &dallInterruzione] {
        dallInterruzione.start();
        m_contesto.Interrompi = true;
    });
    TPortingFiscale porting(m_contesto);
    EXPECT_FALSE(porting.TrascoAnagrafica(mpImporta));
    // The clock starts inside the timer: if it is not valid, the procedure ended before the
    // interruption and the time measured next would mean nothing.
    ASSERT_TRUE(dallInterruzione.isValid());
    // The import would have taken 30 seconds by itself, so ending within 1.5 seconds shows that it
    // was cut short.
    EXPECT_LT(dallInterruzione.elapsed(), 1500);
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Porting \"Anagrafica\" interrotta"));
    EXPECT_FALSE(m_contesto.Interrompi);
    // The import the procedure started is gone; the other run goes on.
    const QList<QStringList> esecuzioni = Esecuzioni();
    // The unrelated run, the drive query and the import: at least three lines.
    ASSERT_GE(esecuzioni.size(), 3);
    EXPECT_EQ(esecuzioni.first().value(2), QStringLiteral("/Altro"));
    const QStringList import = esecuzioni.last();
    ASSERT_EQ(import.value(2), QStringLiteral("/ImportAnagrafica"));
    // Signal 0 is not delivered; the call just reports whether the process exists. An ended
    // process that nobody has waited for still exists for the system, so a failure here also means
    // the procedure collected it.
    EXPECT_NE(::kill(static_cast<pid_t>(import[0].toLong()), 0), 0);
    EXPECT_EQ(estraneo.state(), QProcess::Running);
    estraneo.kill();
    estraneo.waitForFinished();
}

// The flag set by hand plays a procedure already running. The refused call must leave it set,
// since it belongs to the other one; clearing it would let a third procedure in.
TEST_F(TrascoPorting, UnaSecondaProceduraVieneRifiutataMentreUnaGira) {
    m_contesto.OperazioneInCorso = true;
    TPortingFiscale porting(m_contesto);
    EXPECT_FALSE(porting.TrascoAnagrafica(mpEsporta));
    EXPECT_EQ(Messaggi(), QStringList{QStringLiteral("Attendere completamento operazioni")});
    EXPECT_TRUE(m_contesto.OperazioneInCorso);
}

// With no registry tables in the session the export has nothing to write, and the combined mode
// stops there: the register stays empty, so not even the drive was asked for.
TEST_F(TrascoPorting, EsportazioneVuotaInterrotta) {
    TPortingFiscale porting(m_contesto);
    EXPECT_FALSE(porting.TrascoAnagrafica(mpEsportaImporta));
    EXPECT_EQ(Messaggi(), QStringList({QStringLiteral("Nessun dato da esportare"),
                                       QStringLiteral("Porting \"Anagrafica\" interrotta")}));
    EXPECT_TRUE(Esecuzioni().isEmpty()); // nothing handed to the porting program
}

// For F24 credits the import alone has no work to do. It counts as completed, with its message,
// and never touches the caption.
TEST_F(TrascoPorting, ImportaF24NonFaNullaEVieneCompletato) {
    TPortingFiscale porting(m_contesto);
    EXPECT_TRUE(porting.TrascoF24(mpImporta));
    EXPECT_EQ(Messaggi(), QStringList{QStringLiteral("Porting \"Crediti F24\" completata")});
    EXPECT_TRUE(m_contesto.Etichette.isEmpty());
}

// The answer has three forms: a path ending in a slash, an empty string when no drive is given or
// the program cannot be asked, and the word "Errore" when the drive lacks
// Stiva-Std/ServerConfig.ini. The last is not empty, so checking for an empty string alone does
// not cover the failures.
TEST_F(TrascoPorting, DriveDelProgrammaDiPorting) {
    TPortingFiscale porting(m_contesto);
    EXPECT_EQ(porting.GetDriveInstallazione(), m_drive + u'/');
    // An out file with a single line gives no drive.
    qputenv("PORTING_FINTO_DRIVE", "");
    EXPECT_EQ(porting.GetDriveInstallazione(), QString());
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Drive di installazione non assegnato (RetDriveZAVProc)"));
    // A drive without the suite's server configuration.
    qputenv("PORTING_FINTO_DRIVE", m_cartella.Percorso().toLocal8Bit());
    EXPECT_EQ(porting.GetDriveInstallazione(), QStringLiteral("Errore"));
    EXPECT_TRUE(Messaggi().last().startsWith(QStringLiteral("File non trovato.")));
    // Without the library the porting program is not even asked.
    QFile::remove(ImpostazioniPorting().LibreriaPorting);
    // The number of runs is taken before the call, so an unchanged number afterwards shows that
    // the missing library is noticed before any program starts.
    const int prima = static_cast<int>(Esecuzioni().size());
    EXPECT_EQ(porting.GetDriveInstallazione(), QString());
    EXPECT_EQ(Messaggi().last(),
              QStringLiteral("File non trovato: ") + ImpostazioniPorting().LibreriaPorting);
    EXPECT_EQ(Esecuzioni().size(), prima);
}

TEST_F(TrascoPorting, UnProgrammaFratelloCheNonScriveIlTelematicoFermaLaCatena) {
    ASSERT_NO_FATAL_FAILURE(InstallaFratelli());
    qputenv("PORTING_FINTO_CARTELLA", (m_cartella.Percorso() + QStringLiteral("altrove/")).toLocal8Bit());
    TPortingFiscale porting(m_contesto);
    EXPECT_FALSE(porting.TrascoTelematici(mpEsporta));
    ASSERT_EQ(m_contesto.Passi.size(), 1U);
    EXPECT_EQ(m_contesto.Passi[0].second,
              QStringLiteral("File telematico non trovato: ") + FileTelematicoFratello(0));
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Porting \"Telematici\" interrotta"));
}

// The other workstation is a separate process on the same database with its own user and computer
// name, so the lock is contended as it would be between two machines.
TEST_F(TrascoPorting, LockTrascoDatiTenutoDaUnAltraPostazione) {
    THelperLock altra(QStringLiteral(IVA_LOCK_HELPER));
    ASSERT_TRUE(
        altra.Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"), QStringLiteral("IVA")));
    // The result 0 means the helper now holds the lock; without this the rest of the test would
    // prove nothing.
    ASSERT_EQ(altra.Start(QStringLiteral("tab"), QStringLiteral("LOCK_TRASCO_DATI"),
                          QStringLiteral("Trascodifica dati in corso...")),
              0);
    // The lock's wait window: the user gives up.
    m_ui->Port().PremiBottone(0);
    // Armed before the procedure starts, because TrascoTelematici does not return while the lock's
    // window is waiting for the user.
    SuFinestra(QStringLiteral("LockForm"), [](QWidget* w) {
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("ButtonAbort")), Qt::LeftButton);
    });
    TPortingFiscale porting(m_contesto);
    EXPECT_FALSE(porting.TrascoTelematici(mpEsporta));
    // No step was added, so the lock is requested before the list is touched.
    EXPECT_TRUE(m_contesto.Passi.empty());
    EXPECT_FALSE(Messaggi().contains(QStringLiteral("Porting \"Telematici\" completata")));
    EXPECT_FALSE(m_contesto.OperazioneInCorso);
    // Once the other workstation is done, the porting runs.
    ASSERT_TRUE(altra.End(QStringLiteral("tab"), QStringLiteral("LOCK_TRASCO_DATI")));
    // The same object is used again after the refusal, which shows that the failed attempt left
    // nothing behind that blocks the next. No sibling is installed, so the run completes at once.
    EXPECT_TRUE(porting.TrascoTelematici(mpEsporta));
}

} // namespace

// ---------------------------------------------------------------------------
// The porting window offscreen, driven as a user would.

namespace {

// Reuses the folders, programs and register of TrascoPorting, but here the window itself is the
// context of the procedures: the flags, the captions and the step list are read from the form, not
// from m_contesto.
class TrascoFormTest : public TrascoPorting {
protected:
    void SetUp() override {
        // The base comes first, so that settings, database and locks are ready when the form is
        // built.
        TrascoPorting::SetUp();
        m_form = std::make_unique<TTrascoForm>();
        m_form->show();
        // Mouse clicks are sent at positions inside the widgets, so the window has to be on screen
        // before a test starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void TearDown() override {
        // The busy flag is lowered in case a test stopped halfway. The form is then destroyed
        // before the base closes the database and restores the settings.
        m_form->OperazioneInCorso = false;
        m_form.reset();
        TrascoPorting::TearDown();
    }
    // Sends a real click, so the button must be able to receive it. ScegliVoce instead triggers
    // the menu action directly, without opening the menu.
    void Clicca(const QString& nome) {
        auto* b = Controllo<QToolButton>(m_form, nome);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void ScegliVoce(const QString& nome) {
        auto* a = m_form->findChild<QAction*>(nome);
        ASSERT_NE(a, nullptr) << nome.toStdString();
        a->trigger();
    }
    // Column 2 of the list holds the note of the step, the text that the other fixture reads from
    // its recorded steps.
    QStringList Note() const {
        QStringList n;
        for (int i = 0; i < m_form->TreeListTrascoDudadiz->topLevelItemCount(); ++i)
            n << m_form->TreeListTrascoDudadiz->topLevelItem(i)->text(2);
        return n;
    }

    std::unique_ptr<TTrascoForm> m_form;
};

TEST_F(TrascoFormTest, LaPaginaSegueLaScheda) {
    // This is the object name Qt itself gives to the tab bar inside a QTabWidget.
    QTabBar* schede = m_form->Ribbon->findChild<QTabBar*>(QStringLiteral("qt_tabwidget_tabbar"));
    ASSERT_NE(schede, nullptr);
    EXPECT_EQ(m_form->PageControlTrasco->currentWidget(), m_form->TabSheetInstallazione);
    QWidget* const pagine[] = {m_form->TabSheetInstallazione, m_form->TabSheetTrascoDudadiz,
                               m_form->TabSheetTrascoGestionale, m_form->TabSheetAltro};
    // The order jumps ahead, goes back and visits page 1 twice, so a page that followed just the
    // first click or moved one step at a time would be caught.
    for (int i : {2, 1, 3, 0, 1}) {
        QTest::mouseClick(schede, Qt::LeftButton, {}, schede->tabRect(i).center());
        EXPECT_EQ(m_form->PageControlTrasco->currentWidget(), pagine[i]) << i;
    }
    EXPECT_EQ(schede->tabText(1), QStringLiteral("Porting fiscali"));
    // The pages have no headers of their own: the control is a plain stack.
    EXPECT_EQ(m_form->PageControlTrasco->findChild<QTabBar*>(), nullptr);
}

TEST_F(TrascoFormTest, SenzaProgrammiFratelliDallaFinestra) {
    // The action runs the procedure to its end before returning, so the results can be checked on
    // the next line.
    ScegliVoce(QStringLiteral("ButtonEsportaTelematici"));
    EXPECT_EQ(Note(), QStringList(5, QStringLiteral("Programma non installato")));
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Porting \"Telematici\" completata"));
    EXPECT_EQ(m_form->LabelInfoPortingDudadiz->text(), QStringLiteral("Porting fiscali"));
    EXPECT_FALSE(m_form->ButtonInterrompiTrasco->Enabled());
}

// Everything the user does happens inside the timer, while the import is waiting. The second
// command and the closing are each refused with the same message, hence the count of 2, and only
// then is the interruption asked for and confirmed.
TEST_F(TrascoFormTest, OccupataRifiutaUnAltroComandoELaChiusuraPoiInterrompi) {
    qputenv("PORTING_FINTO_MODO", "attesa");
    bool visibileDopoChiusura = false;
    QElapsedTimer dallInterruzione;
    // While the import runs: a second command, the closing of the window,
    // then "Interrompi" confirmed with "Si".
    QTimer::singleShot(600, qApp, [&] {
        Clicca(QStringLiteral("ButtonAvviaTrascoTelematici"));
        m_form->close();
        // The visibility is noted here because it matters while the import is running; the checks
        // after the procedure would be too late.
        visibileDopoChiusura = m_form->isVisible();
        // The answer is prepared before the click, because the confirmation question is asked
        // while the click is being handled.
        m_ui->Port().PremiBottone(0);
        dallInterruzione.start();
        Clicca(QStringLiteral("ButtonInterrompiTrasco"));
    });
    // Blocks until the import ends; the timer above fires during this call.
    ScegliVoce(QStringLiteral("ButtonImportaAnagrafica"));
    ASSERT_TRUE(dallInterruzione.isValid());
    EXPECT_LT(dallInterruzione.elapsed(), 1500);
    EXPECT_TRUE(visibileDopoChiusura);
    const QStringList messaggi = Messaggi();
    EXPECT_EQ(messaggi.count(QStringLiteral("Attendere completamento operazioni")), 2);
    EXPECT_TRUE(messaggi.contains(QStringLiteral("Interrompere l'operazione corrente?")));
    EXPECT_EQ(messaggi.last(), QStringLiteral("Porting \"Anagrafica\" interrotta"));
    EXPECT_FALSE(m_form->OperazioneInCorso);
    EXPECT_FALSE(m_form->Interrompi);
    // Free again: the window closes.
    m_form->close();
    EXPECT_FALSE(m_form->isVisible());
}

// With nothing running there is nothing to confirm, so no question appears, but the flag is raised
// all the same and stays so until a procedure starts and clears it.
TEST_F(TrascoFormTest, InterrompiSenzaOperazioniNonChiedeNulla) {
    Clicca(QStringLiteral("ButtonInterrompiTrasco"));
    EXPECT_TRUE(m_form->Interrompi);
    EXPECT_TRUE(Messaggi().isEmpty());
    // A fiscal procedure started afterwards clears the flag and runs.
    ScegliVoce(QStringLiteral("ButtonEsportaTelematici"));
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Porting \"Telematici\" completata"));
}

// Starts with an empty list, where selecting everything must simply do nothing. The items added
// later belong to the tree, which deletes them, and their check box is in column 0.
TEST_F(TrascoFormTest, SelezioneSuElencoVuotoESuAziende) {
    Clicca(QStringLiteral("ButtonSelTutti"));
    EXPECT_EQ(m_form->TreeListTrascoGestionale->topLevelItemCount(), 0);
    for (int i = 0; i < 3; ++i) {
        auto* voce = new QTreeWidgetItem(m_form->TreeListTrascoGestionale, {QString(), QString::number(i)});
        voce->setCheckState(0, Qt::Unchecked);
    }
    Clicca(QStringLiteral("ButtonSelTutti"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_form->TreeListTrascoGestionale->topLevelItem(i)->checkState(0), Qt::Checked);
    Clicca(QStringLiteral("ButtonDeselTutti"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_form->TreeListTrascoGestionale->topLevelItem(i)->checkState(0), Qt::Unchecked);
}

// The command is found among the ribbon items by its button's name and run through its Id, the
// route EseguiComando offers, with no click involved.
TEST_F(TrascoFormTest, AvviaSenzaUnitaELinuxSenzaLettere) {
    // This system has no drive letters: the mapping commands are off.
    EXPECT_FALSE(Controllo<QToolButton>(m_form, QStringLiteral("ButtonMappaUnita"))->isEnabled());
    // "Avvia" without a drive says what to do first.
    for (TBarItem* item : m_form->Ribbon->Items())
        if (item->Bottone && item->Bottone->objectName() == QStringLiteral("ButtonInstallazione"))
            m_form->EseguiComando(item->Id);
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Unità di installazione non assegnata.\r\nPrima di avviare "
                                                "l'installazione è necessario mappare l'unità"));
}

} // namespace

// ---------------------------------------------------------------------------
// The unique drive and the installation, with the platform's drive service
// and the machine's drives played by fakes.

namespace {

// Adds to the porting fixture a set of fakes for everything the installation touches outside the
// test folder: drive letters, shares, downloads, started programs and the registry. Their answers
// come from the members at the end of the class, which a test fills before the call.
class TrascoInstallazione : public TrascoPorting {
protected:
    void SetUp() override {
        TrascoPorting::SetUp();
        // These globals are read before being redirected, so that TearDown can put back what was
        // there.
        m_configPrima = PrgConf.Dirs.Configs.Configs;
        m_appPrima = PrgConf.Dirs.App;
        m_registroPrima = GetFileRegistro();
        PrgConf.Dirs.Configs.Configs = m_cartella.Percorso() + QStringLiteral("configs/");
        QDir().mkpath(PrgConf.Dirs.Configs.Configs);
        PrgConf.Dirs.App = m_app;
        PrgConf.AppInfo.RootDrive = QStringLiteral("C:\\");
        // Registry values are written to a file in the test folder, so the tests can check both
        // roots without touching a real registry.
        SetFileRegistro(m_cartella.Percorso() + QStringLiteral("registro.ini"));
        // The letters this workstation already uses; the proposals leave them out.
        m_unita.Finto().Lettere = QStringLiteral("CDE");
        m_ambientePrima = AmbienteUnita();
        TAmbienteUnita& a = AmbienteUnita();
        // Existence and type are looked up by the letter alone, so "E:" and "E:\\" find the same
        // entry. A letter without a type counts as tdAltro.
        a.EsisteRadice = [this](const QString& drive) { return m_esistenti.contains(drive.left(1)); };
        a.TipoDrive = [this](const QString& drive) { return m_tipi.value(drive.left(1), tdAltro); };
        a.FormaUNC = [](const QString& drive) { return QStringLiteral("\\\\SERVER\\") + drive.left(1); };
        // Unlike the two lookups above, this one uses the whole path as its key: a share has to be
        // entered as "E:\\", not as "E".
        a.Condivisione = [this](const QString& percorso) { return m_condivisioni.value(percorso); };
        // Writes the content m_contenutoInstaller has at the moment of the call, so a test can
        // change what arrives between one run and the next.
        a.Scarica = [this](const QString& url, const QString& file) {
            m_scaricati << url;
            Scrivi(file, m_contenutoInstaller);
            return true;
        };
        // Starts nothing. Name and arguments are joined with "|", so a program without arguments
        // is recorded with a final bar. What it would read on its input is kept in a separate
        // list, so that a test can tell a secret passed there from one on the command line.
        a.Avvia = [this](const QString& programma, const QStringList& argomenti, const QByteArray& ingresso) {
            m_avviati << QFileInfo(programma).fileName() + u'|' + argomenti.join(u'|');
            m_ingressi << ingresso;
            return true;
        };
    }
    void TearDown() override {
        // The fakes hold a pointer to this fixture and must be gone before it is destroyed.
        AmbienteUnita() = m_ambientePrima;
        SetFileRegistro(m_registroPrima);
        PrgConf.Dirs.Configs.Configs = m_configPrima;
        PrgConf.Dirs.App = m_appPrima;
        TrascoPorting::TearDown();
    }
    QString Ini(const QString& sezione, const QString& chiave) const {
        // The default "<assente>" makes a key that is missing different from one that is there
        // with an empty value.
        return ReadStringToIni(FileInfoSetupQuilvo(), sezione, chiave, QStringLiteral("<assente>"));
    }
    void OrigineValida() {
        WriteStringToIni(FileInfoSetupQuilvo(), QStringLiteral("Installazione"), QStringLiteral("Url"),
                         QStringLiteral("https://download.example.it/dwl/aggiornamentodainternet.exe"));
        // The fingerprint is that of the content at this moment. Changing m_contenutoInstaller
        // afterwards makes the next download fail the comparison.
        WriteStringToIni(
            FileInfoSetupQuilvo(), QStringLiteral("Installazione"), QStringLiteral("Sha256"),
            QString::fromLatin1(
                QCryptographicHash::hash(m_contenutoInstaller, QCryptographicHash::Sha256).toHex()));
    }

    TUnitaReteProva m_unita;
    TAmbienteUnita m_ambientePrima;
    QString m_configPrima, m_appPrima, m_registroPrima;
    QStringList m_esistenti;
    QMap<QString, TTipoDrive> m_tipi;
    QMap<QString, QString> m_condivisioni;
    QStringList m_scaricati, m_avviati;
    QList<QByteArray> m_ingressi;
    QByteArray m_contenutoInstaller = "installatore di prova";
};

// The proposals run from F to Z, 21 letters. Another workstation's record takes away what it uses,
// whatever the case: from "cfgz", C was already out and F, G and Z go, leaving 18.
TEST_F(TrascoInstallazione, LettereProposteSenzaQuelleDiOgniPostazione) {
    ScriviInfoXSetupQuilvo();
    QStringList attese;
    for (char c = 'F'; c <= 'Z'; ++c)
        attese << QString(QLatin1Char(c));
    EXPECT_EQ(LettereCandidate(), attese);
    WriteStringToIni(FileInfoSetupQuilvo(), QStringLiteral("PC-DUE*luigi"), QStringLiteral("DriveAssegnati"),
                     QStringLiteral("cfgz"));
    attese.removeAll(QStringLiteral("F"));
    attese.removeAll(QStringLiteral("G"));
    attese.removeAll(QStringLiteral("Z"));
    EXPECT_EQ(LettereCandidate(), attese);
}

TEST_F(TrascoInstallazione, MappaLaLetteraSceltaPerTutteLePostazioni) {
    // C is the drive of this installation. As a network drive its UNC form is available at once,
    // and that is what gets mapped to the new letter.
    m_tipi.insert(QStringLiteral("C"), tdRete);
    m_ui->Port().ScriviEPremi(QStringLiteral("K"), 0);
    QString drive, unc;
    ASSERT_TRUE(MappaUnitaDiReteUnivocaQuilvo(drive, unc));
    EXPECT_EQ(drive, QStringLiteral("K:\\"));
    EXPECT_EQ(unc, QStringLiteral("\\\\SERVER\\C"));
    // The mapping call receives the letter as "K:", while the caller and the saved DriveUnivoco
    // have it as "K:\\".
    EXPECT_EQ(m_unita.Finto().Chiamate.filter(QStringLiteral("MappaUnita")),
              QStringList{QStringLiteral("MappaUnita(\\\\SERVER\\C, K:)")});
    const auto& domanda = m_ui->Port().Ultima(TTipoRichiesta::Input).Richiesta;
    EXPECT_EQ(domanda.Testo,
              QStringLiteral("Selezionare la lettera univoca da utilizzare per tutti i client"));
    EXPECT_EQ(domanda.Elementi.value(0), QStringLiteral("F"));
    EXPECT_EQ(Ini(QStringLiteral("Globale"), QStringLiteral("DriveUnivoco")), QStringLiteral("K:\\"));
    EXPECT_EQ(Ini(QStringLiteral("POSTAZIONE1*operatore"), QStringLiteral("DriveAssegnati")),
              QStringLiteral("CDE"));

    // The next workstation finds the letter and is not asked; a letter it
    // already has is not mapped again.
    WriteStringToIni(FileInfoSetupQuilvo(), QStringLiteral("Globale"), QStringLiteral("DriveUnivoco"),
                     QStringLiteral("e:"));
    m_esistenti << QStringLiteral("E");
    m_tipi.insert(QStringLiteral("E"), tdLocale);
    m_condivisioni.insert(QStringLiteral("E:\\"), QStringLiteral("DATI"));
    const size_t domande = m_ui->Port().Conta(TTipoRichiesta::Input);
    ASSERT_TRUE(MappaUnitaDiReteUnivocaQuilvo(drive, unc));
    // The saved "e:" comes back as "E:\\": the value is brought to one form before use, so a
    // hand-written entry works too.
    EXPECT_EQ(drive, QStringLiteral("E:\\"));
    // E is a local disk here, so the network path is put together from this computer's name and
    // the name of the share.
    EXPECT_EQ(unc, QStringLiteral("\\\\POSTAZIONE1\\DATI"));
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Input), domande);
    EXPECT_EQ(m_unita.Finto().Chiamate.filter(QStringLiteral("MappaUnita")).size(), 1);
}

TEST_F(TrascoInstallazione, SceltaAnnullataDiscoNonCondivisoEMappaturaFallita) {
    QString drive, unc;
    m_ui->Port().ChiudiSenzaScelta();
    EXPECT_FALSE(MappaUnitaDiReteUnivocaQuilvo(drive, unc));
    // The key exists but is empty, since Ini would have given "<assente>" for a missing one: a
    // cancelled choice records no letter.
    EXPECT_EQ(Ini(QStringLiteral("Globale"), QStringLiteral("DriveUnivoco")), QString());

    // This installation's disk is local and nobody shares it: nothing to map.
    m_tipi.insert(QStringLiteral("C"), tdLocale);
    m_ui->Port().ScriviEPremi(QStringLiteral("K"), 0);
    // Nothing to map is not a failure, so the result is true with both strings empty. A caller has
    // to look at the drive as well as at the result.
    EXPECT_TRUE(MappaUnitaDiReteUnivocaQuilvo(drive, unc));
    EXPECT_TRUE(drive.isEmpty());
    EXPECT_TRUE(unc.isEmpty());

    // Once C is shared there is something to map, and the fake's refusal turns into a false result
    // with a message.
    m_condivisioni.insert(QStringLiteral("C:\\"), QStringLiteral("C"));
    m_unita.Finto().Esito = NonSupportato(QStringLiteral("La mappatura"), true);
    EXPECT_FALSE(MappaUnitaDiReteUnivocaQuilvo(drive, unc));
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Impossibile procedere con l'installazione"));
}

// The first attempt has neither address nor fingerprint. The second has a fingerprint of the right
// length, so the plain http address is what gets it refused. Both checks come before the download,
// which is why the lists of downloads and started programs stay empty.
TEST_F(TrascoInstallazione, NessunInstallatoreSenzaHttpsEImpronta) {
    const QString drive = m_cartella.Percorso() + QStringLiteral("k/");
    QDir().mkpath(drive);
    EXPECT_FALSE(InstallazioneQuilvo(drive));
    WriteStringToIni(FileInfoSetupQuilvo(), QStringLiteral("Installazione"), QStringLiteral("Url"),
                     QStringLiteral("http://download.example.it/dwl/aggiornamentodainternet.exe"));
    WriteStringToIni(FileInfoSetupQuilvo(), QStringLiteral("Installazione"), QStringLiteral("Sha256"),
                     QString(64, u'a'));
    EXPECT_FALSE(InstallazioneQuilvo(drive));
    EXPECT_TRUE(m_scaricati.isEmpty());
    EXPECT_TRUE(m_avviati.isEmpty());
    EXPECT_EQ(Messaggi().count(
                  QStringLiteral("Programma di installazione non verificabile.") + QStringLiteral("\r\n") +
                  QStringLiteral("Indicare nel file ") + FileInfoSetupQuilvo() +
                  QStringLiteral(" (sezione \"Installazione\") l'indirizzo https (\"Url\") e "
                                 "l'impronta SHA-256 (\"Sha256\") del programma di installazione.")),
              2);
    EXPECT_FALSE(InstallazioneQuilvo(QString()));
    EXPECT_EQ(Messaggi().last(), QStringLiteral("Drive di installazione non assegnato"));
}

// Three runs on one drive: a first installation, a repeat over an existing configuration and one
// with an unexpected installer. The list of started programs grows through the test, so its size
// tells what each run added.
TEST_F(TrascoInstallazione, InstallazioneConImprontaVerificataEPasswordSoloSullIngresso) {
    // A session with a password, for the suite's password program.
    ChiudiConnessioneSQLServer(UniDB);
    m_params.Password = QStringLiteral("segreta");
    m_params.Istanza = QStringLiteral("ISTANZA");
    UniDB = CreaConnessioneSQLServer(m_params);
    ASSERT_NE(UniDB, nullptr);
    ASSERT_TRUE(ConnettiDatabase(m_params.Database));
    ASSERT_NO_FATAL_FAILURE(Scrivi(m_app + QStringLiteral("WritePwd4SQL.exe")));
    OrigineValida();
    const QString drive = m_cartella.Percorso() + QStringLiteral("k/");
    QDir().mkpath(drive);

    ASSERT_TRUE(InstallazioneQuilvo(drive));
    EXPECT_EQ(m_scaricati.size(), 1);
    ASSERT_EQ(m_avviati.size(), 2);
    // The drive is passed without its final slash, followed by the instance name. The password
    // goes on the input instead, because arguments can be seen by other processes.
    EXPECT_EQ(m_avviati[0],
              QStringLiteral("WritePwd4SQL.exe|") + drive.chopped(1) + QStringLiteral("|ISTANZA"));
    EXPECT_FALSE(m_avviati[0].contains(QStringLiteral("segreta")));
    EXPECT_EQ(m_ingressi[0], QByteArray("segreta\n"));
    EXPECT_EQ(m_avviati[1], QStringLiteral("AggiornamentoDaInternet.exe|"));
    const QString config = FileServerConfig(drive);
    EXPECT_EQ(ReadStringToIni(config, QStringLiteral("Instance"), QStringLiteral("Name"), QString()),
              QStringLiteral("ISTANZA"));
    // The default "x" would appear if the key were missing, so this shows that SqlPwd is written
    // and left empty: the password does not end up in the file.
    EXPECT_EQ(
        ReadStringToIni(config, QStringLiteral("ISTANZA"), QStringLiteral("SqlPwd"), QStringLiteral("x")),
        QString());
    // The registry gets the first two characters of the drive, "K:" for a drive such as "K:\\".
    // Here the drive is a folder, so they are simply the start of its path.
    for (THKey radice : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        EXPECT_EQ(ReadRegString(radice, QStringLiteral("\\Software\\AutoSetupInfo"),
                                QStringLiteral("ProgramPath"), QString()),
                  drive.left(2));
    EXPECT_EQ(ReadRegString(HKEY_LOCAL_MACHINE, QStringLiteral("\\Software\\AutoSetupInfo"),
                            QStringLiteral("AutoSetupPath"), QString()),
              drive.left(2));

    // A second run keeps the first ServerConfig.ini and runs no password program.
    WriteStringToIni(config, QStringLiteral("Instance"), QStringLiteral("Name"), QStringLiteral("MIA"));
    // ServerConfig.ini now exists and carries a changed name. The run must leave it alone, and it
    // adds just the installer to the started programs, making 3.
    ASSERT_TRUE(InstallazioneQuilvo(drive));
    EXPECT_EQ(ReadStringToIni(config, QStringLiteral("Instance"), QStringLiteral("Name"), QString()),
              QStringLiteral("MIA"));
    EXPECT_EQ(m_avviati.size(), 3);

    // An installer that is not the one expected is deleted and never run.
    m_contenutoInstaller = "altro contenuto";
    // The download itself succeeds, but the content no longer matches the fingerprint saved by
    // OrigineValida. The count stays at 3 and the file is removed from the drive, so it cannot be
    // started by hand later.
    EXPECT_FALSE(InstallazioneQuilvo(drive));
    EXPECT_EQ(m_avviati.size(), 3);
    EXPECT_FALSE(QFileInfo::exists(drive + QStringLiteral("AggiornamentoDaInternet.exe")));
}

} // namespace
