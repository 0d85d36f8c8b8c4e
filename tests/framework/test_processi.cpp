/*
 * Exercises starting, finding and ending programs, opening files through desktop associations, and
 * some window, cursor and stopwatch functions, with real child processes. A helper program plays
 * the applications: on command it exits with a given code, sleeps, or records its arguments in a
 * file that the test reads back. Messages and questions go to a scripted user interface, and the
 * tests check the text, icon and heading of the requests recorded there. PrgConf, PATH and the
 * save-file hook belong to the whole process, so they are reset or put back between tests.
 */
#include "framework/LibPrgConf.h"
#include "framework/LibProcessi.h"
#include "framework/LibUtils.h"
#include "support/AssociazioniProva.h"
#include "support/ScriptedUiPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include "support/StampaQt.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The macro must expand to a string literal, because QStringLiteral works on literals at compile
// time and cannot take a variable.
const QString kHelper = QStringLiteral(IVA_HELPER_PROCESSI);

// .csv opens with the helper, which records its arguments; nothing else is registered.
class TAssociazioni : public TAssociazioniProva {
public:
    // The record goes to aperto.txt in the directory of the calling test, so tests running
    // together do not read each other's record. In a desktop entry %f stands for the path of the
    // one file being opened.
    explicit TAssociazioni(const QTemporaryDir& dir)
        : TAssociazioniProva(dir.path(),
                             {{QStringLiteral("text/csv"), kHelper + QStringLiteral(" registra ") +
                                                               dir.filePath(QStringLiteral("aperto.txt")) +
                                                               QStringLiteral(" %f")}}) {}
};

// A new fixture object is made for each test, so the directory and the recorded requests start
// empty every time.
class Processi : public ::testing::Test {
protected:
    void SetUp() override {
        // PrgConf outlives the single test. The reset comes first, and the title is assigned after
        // it so that it is still there when the test body runs.
        AzzeraPrgConf();
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    }
    // Message lines are separated by CRLF. The split keeps empty parts, so a blank line in a
    // message shows up as an empty string in the expected list.
    QStringList Righe(const TRichiestaUi& r) const { return r.Testo.split(QStringLiteral("\r\n")); }
    QTemporaryDir dir;
    TUiScriptata ui;
};

// Polls every 20 ms until the file has some content or the time is up. A file that exists but is
// still empty does not count, because the program creates it before writing to it. A new QFileInfo
// on each turn avoids reading a cached size.
bool AttendiFile(const QString& nome, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (QFileInfo(nome).size() > 0) return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

TEST_F(Processi, EseguiProgrammaCodiceDiUscita) {
    // With waiting on, the result is the exit code of the program, here 7. The quotes around the
    // path must not become part of the program name.
    EXPECT_EQ(EseguiProgramma(QStringLiteral("\"") + kHelper + QStringLiteral("\" esci 7"), SW_HIDE, true),
              7u);
    // Without waiting there is no exit code to return yet, so the same command gives 0.
    EXPECT_EQ(EseguiProgramma(kHelper + QStringLiteral(" esci 7"), SW_HIDE, false), 0u);
    // An exit code other than 0 is a result for the caller and shows no message.
    EXPECT_TRUE(ui->Richieste.empty());
    // A program that cannot be started gives 0 as well, so the message checked below is what tells
    // this case from a normal end.
    EXPECT_EQ(EseguiProgramma(dir.filePath(QStringLiteral("manca")) + QStringLiteral(" x"), SW_HIDE, true),
              0u);
    const QStringList r = Righe(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta);
    // Fatal on purpose: the checks below index the three lines directly.
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0], u"Impossibile eseguire il programma");
    EXPECT_EQ(r[1], QStringLiteral("Applicazione: ") + dir.filePath(QStringLiteral("manca")) +
                        QStringLiteral(" x"));
    // The rest of this line depends on the system, so only its start is compared.
    EXPECT_TRUE(r[2].startsWith(u"Errore: "));
    EXPECT_EQ(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Heading, u"Errore");
}

TEST_F(Processi, EseguiEAttendiTimeoutLasciaIlProgrammaAttivo) {
    const QString out = dir.filePath(QStringLiteral("cartella.txt"));
    // The helper ends by itself well within the 10 seconds, so this is the case where waiting
    // succeeds.
    EXPECT_TRUE(EseguiProgrammaEAttendi(kHelper, QStringLiteral("registra ") + out, 10000, SW_SHOWNORMAL));
    // It runs in its own folder.
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The record ends with the working directory of the helper. The expected path is encoded as a
    // file name because the file is compared as raw bytes.
    EXPECT_TRUE(f.readAll().endsWith(QFile::encodeName(QFileInfo(kHelper).absolutePath())));

    // A copy with a name of its own: other tests running at the same time
    // start the helper too, and their processes must not be counted or ended.
    const QString copia = dir.filePath(QStringLiteral("dormiente-%1").arg(::getpid()));
    // The copy must still be executable; QFile::copy carries the permissions over with the
    // content.
    ASSERT_TRUE(QFile::copy(kHelper, copia));
    QElapsedTimer t;
    t.start();
    // The program sleeps for 4000 ms and the wait lasts 300 ms, so the result is false. An elapsed
    // time below 3000 ms shows that the call came back at the timeout and not at the end of the
    // program.
    EXPECT_FALSE(EseguiProgrammaEAttendi(copia, QStringLiteral("dormi 4000"), 300, SW_SHOWNORMAL));
    EXPECT_LT(t.elapsed(), 3000);
    EXPECT_EQ(
        Righe(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta),
        (QStringList{QStringLiteral("Impossibile creare il processo"),
                     QStringLiteral("Applicazione: ") + copia, QStringLiteral("Errore: WAIT_TIMEOUT")}));
    // The checks below use both the bare file name and the full path, since the process functions
    // accept either form.
    const QString nome = QFileInfo(copia).fileName();
    // The upper-case name shows that the comparison ignores case. It also shows that the timeout
    // has left the program running.
    EXPECT_TRUE(IsProcessoAttivo(nome.toUpper()));
    EXPECT_TRUE(IsProcessoAttivo(copia));
    EXPECT_EQ(GetNumeroProcessi(copia), 1);
    EXPECT_TRUE(TerminaProcesso(copia));
    // Checked right after the call, with no pause: when TerminaProcesso returns true the process
    // must already be gone from the search.
    EXPECT_FALSE(IsProcessoAttivo(nome));
    EXPECT_EQ(GetNumeroProcessi(nome), 0);
    // With no process of that name left, there is nothing to end and the answer is still true.
    EXPECT_TRUE(TerminaProcesso(nome));

    EXPECT_FALSE(
        EseguiProgrammaEAttendi(dir.filePath(QStringLiteral("manca")), QString(), 100, SW_SHOWNORMAL));
    const QStringList r = Righe(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta);
    EXPECT_EQ(r.value(0), u"Impossibile eseguire il programma");
    // The expected text comes from strerror, so the check holds in whatever language the C library
    // reports the error. The value() calls give an empty string if a line is missing, where an
    // index would be out of range.
    EXPECT_EQ(r.value(2), QStringLiteral("Errore: ") + QString::fromLocal8Bit(strerror(ENOENT)));
}

TEST_F(Processi, TerminaSoloProcessiPropri) {
    // The process must refuse to end itself; otherwise the whole test program would stop here.
    EXPECT_FALSE(TerminaProcessoDaPID(::getpid()));
    // To kill(), pid 0 means the process group of the caller, so it must not be passed on as if it
    // were a single process.
    EXPECT_FALSE(TerminaProcessoDaPID(0));
    // When the tests run as root, init has the same owner as the test and the case does not apply.
    if (::geteuid() != 0) {
        EXPECT_FALSE(TerminaProcessoDaPID(1)); // init belongs to another user
    }
    // The child sleeps for 10 seconds, so it is still alive while its owner is looked up.
    QProcess p;
    p.start(kHelper, {QStringLiteral("dormi"), QStringLiteral("10000")});
    // processId() is meaningful only once the process has started.
    ASSERT_TRUE(p.waitForStarted());
    QString utente, dominio;
    ASSERT_TRUE(GetUtenteProcesso(static_cast<pid_t>(p.processId()), utente, dominio));
    EXPECT_FALSE(utente.isEmpty());
    EXPECT_FALSE(dominio.isEmpty());
    EXPECT_TRUE(TerminaProcessoDaPID(static_cast<pid_t>(p.processId())));
    // Five seconds is less than the ten of the sleep, so finishing in time means that the child
    // was ended from outside. The wait also collects the ended child.
    EXPECT_TRUE(p.waitForFinished(5000));
    EXPECT_FALSE(GetUtenteProcesso(-5, utente, dominio));
}

TEST_F(Processi, ApriFileConAssociazioniEMessaggiDellaShell) {
    TAssociazioni associazioni(dir);
    const QString pdf = dir.filePath(QStringLiteral("modello.pdf"));
    const QString csv = dir.filePath(QStringLiteral("dati.csv"));
    // The files stay empty, so their kind can be told only from their names.
    for (const QString& n : {pdf, csv}) {
        QFile f(n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // No program for PDF files: no error, but where the file is.
    EXPECT_FALSE(ApriFile(pdf, QStringLiteral("-p"), QString()));
    const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Messaggio).Richiesta;
    EXPECT_EQ(r.Icona, tmInformazione);
    EXPECT_EQ(Righe(r),
              (QStringList{QStringLiteral("Il file è in:"), pdf, QString(),
                           QStringLiteral("Su questo computer nessun programma predefinito apre i file "
                                          "PDF: aprirlo dalla cartella ") +
                               dir.path() + QStringLiteral(" con un visualizzatore PDF.")}));
    // No buttons of its own: the request just informs and leaves nothing to choose.
    EXPECT_TRUE(r.Bottoni.empty());

    // With false as its second argument RunShellExecute reports the failure through its result
    // alone, so the number of requests must not change.
    const size_t prima = ui->Richieste.size();
    EXPECT_FALSE(RunShellExecute(pdf, false, QStringLiteral("open"), QString(), QString(), 1));
    EXPECT_EQ(ui->Richieste.size(), prima);

    // A folder that no program opens: where it is, as an information.
    EXPECT_FALSE(ApriFile(dir.path() + u'/', QString(), QString()));
    EXPECT_EQ(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Icona, tmInformazione);
    EXPECT_EQ(Righe(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta).value(0),
              QStringLiteral("La cartella è:"));

    // What is not there is a warning that names it.
    struct Caso {
        QString file, cartella;
        QStringList righe;
    };
    // A missing file is named even when its folder is missing too, as with no/manca.csv. The third
    // case has an existing file and a missing working folder, so the folder is the one named.
    for (const Caso& c :
         {Caso{dir.filePath(QStringLiteral("manca.csv")),
               QString(),
               {QStringLiteral("Il file non esiste:"), dir.filePath(QStringLiteral("manca.csv"))}},
          Caso{dir.filePath(QStringLiteral("no/manca.csv")),
               QString(),
               {QStringLiteral("Il file non esiste:"), dir.filePath(QStringLiteral("no/manca.csv"))}},
          Caso{csv,
               dir.filePath(QStringLiteral("nessuna")),
               {QStringLiteral("La cartella non esiste:"), dir.filePath(QStringLiteral("nessuna"))}}}) {
        EXPECT_FALSE(ApriFile(c.file, QString(), c.cartella));
        const TRichiestaUi& m = ui->Ultima(TTipoRichiesta::Messaggio).Richiesta;
        EXPECT_EQ(Righe(m), c.righe);
        EXPECT_EQ(m.Icona, tmAttenzione);
    }
    // Goes back over the requests recorded so far: the name of the internal function must not
    // reach the user.
    for (const TRichiestaRegistrata& m : ui->Richieste)
        EXPECT_FALSE(m.Richiesta.Testo.contains(QStringLiteral("RunShellExecute")))
            << m.Richiesta.Testo.toStdString();

    EXPECT_TRUE(ApriFile(csv, QString(), QString()));
    // ApriFile returns without waiting for the program, so the record has to be awaited.
    ASSERT_TRUE(AttendiFile(dir.filePath(QStringLiteral("aperto.txt")), 10000));
    QFile aperto(dir.filePath(QStringLiteral("aperto.txt")));
    ASSERT_TRUE(aperto.open(QIODevice::ReadOnly));
    EXPECT_TRUE(aperto.readLine().startsWith(QFile::encodeName(csv)));

    // Removing the first record makes sure that the size check below sees the one written by the
    // next call.
    QFile::remove(dir.filePath(QStringLiteral("aperto.txt")));
    // This variant returns after the program has ended, so the record is checked at once, without
    // polling.
    EXPECT_TRUE(ShellExecuteEAttendi(nullptr, csv, QString(), 1));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("aperto.txt"))).size() > 0);
    // For the same PDF the waiting variant reports a failed execution, where ApriFile only says
    // where the file is.
    EXPECT_FALSE(ShellExecuteEAttendi(nullptr, pdf, QString(), 1));
    EXPECT_EQ(Righe(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta).value(0),
              u"Impossibile eseguire il programma");
}

// A printed document is opened as "Visualizza PDF" opens one: by the program
// the desktop associates with its kind. The desktop's own opener, present
// but without a program for PDF files, is never what decides: the user is
// told where the file is.
TEST_F(Processi, MostraDocumentoPrendeLaStradaDiOgniDocumento) {
    TAssociazioni associazioni(dir);
    const QString bin = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    {
        // The script is closed before anything can run it, since Linux refuses to execute a file
        // that is open for writing.
        QFile opener(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n");
        opener.close();
        ASSERT_TRUE(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // The environment belongs to the whole process, so the old PATH is kept and put back in the
    // last line.
    const QByteArray percorso = qgetenv("PATH");
    // The test folder goes in front, so its xdg-open is found before an installed one.
    qputenv("PATH", QFile::encodeName(bin) + ':' + percorso);
    const QString pdf = dir.filePath(QStringLiteral("Modello IVA 74 bis.pdf"));
    const QString csv = dir.filePath(QStringLiteral("dati.csv"));
    for (const QString& n : {pdf, csv}) {
        QFile f(n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const size_t prima = ui->Richieste.size();
    EXPECT_FALSE(MostraDocumento(pdf));
    // Exactly one message: the failing opener must not add a second one.
    ASSERT_EQ(ui->Richieste.size(), prima + 1);
    const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Messaggio).Richiesta;
    EXPECT_EQ(r.Icona, tmInformazione);
    EXPECT_EQ(Righe(r),
              (QStringList{QStringLiteral("Il file è in:"), pdf, QString(),
                           QStringLiteral("Su questo computer nessun programma predefinito apre i file "
                                          "PDF: aprirlo dalla cartella ") +
                               dir.path() + QStringLiteral(" con un visualizzatore PDF.")}));

    // A kind with its program is opened by it, without a word.
    EXPECT_TRUE(MostraDocumento(csv));
    // Still the count from the PDF, so opening the CSV file has shown nothing.
    EXPECT_EQ(ui->Richieste.size(), prima + 1);
    EXPECT_TRUE(AttendiFile(dir.filePath(QStringLiteral("aperto.txt")), 10000));
    qputenv("PATH", percorso);
}

TEST_F(Processi, RunPrgMessaggi) {
    EXPECT_TRUE(RunPrg(kHelper, QStringLiteral("esci 0"), 1));
    struct Caso {
        QString programma, messaggio;
    };
    // This file exists but is plain and not executable, which gives the third kind of failure
    // below.
    const QString testo = dir.filePath(QStringLiteral("testo.txt"));
    QFile f(testo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // A bare name that is not found, a path whose folder is missing, and an existing file that
    // cannot be executed each have their own message.
    for (const Caso& c :
         {Caso{QStringLiteral("programma-che-non-esiste"), QStringLiteral("Programma non trovato")},
          Caso{dir.filePath(QStringLiteral("no/prg")), QStringLiteral("Directory non trovata")},
          Caso{testo, QStringLiteral("Formato file .EXE non valido")}}) {
        EXPECT_FALSE(RunPrg(c.programma, QStringLiteral("-x"), 1));
        const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Messaggio).Richiesta;
        EXPECT_EQ(Righe(r),
                  (QStringList{QStringLiteral("RunPrg"),
                               QStringLiteral("File: ") + c.programma + QStringLiteral(" -x"), c.messaggio}));
        EXPECT_EQ(r.Heading, u"Informazione");
    }
}

TEST_F(Processi, FinestreCursoreECronometro) {
    QElapsedTimer t;
    t.start();
    // A failed search with 3 as second argument must take at least 250 ms, which shows that it
    // keeps looking and does not give up at the first try.
    EXPECT_EQ(TrovaFinestraApplicazione(QStringLiteral("Nessuna finestra così"), 3), nullptr);
    EXPECT_GE(t.elapsed(), 250);
    // An empty title matches no window, although as a substring it would be found in every title.
    EXPECT_EQ(TrovaFinestraApplicazione(QString(), 3), nullptr);
    QWidget w;
    w.setObjectName(QStringLiteral("FormProva"));
    w.setWindowTitle(QStringLiteral("Dichiarazione IVA - Prova"));
    w.resize(200, 100);
    w.show();
    // The title is matched as a case-sensitive substring, while the optional class name ignores
    // case. "iva - pro" therefore fails below, and "qwidget" succeeds here.
    EXPECT_EQ(TrovaFinestraApplicazione(QStringLiteral("IVA - Pro"), 1), &w);
    EXPECT_EQ(TrovaFinestraApplicazione(QStringLiteral("IVA - Pro"), 1, QStringLiteral("qwidget")), &w);
    EXPECT_EQ(TrovaFinestraApplicazione(QStringLiteral("iva - pro"), 1), nullptr);
    EXPECT_EQ(TrovaFinestraApplicazione(QStringLiteral("IVA - Pro"), 1, QStringLiteral("QDialog")), nullptr);
    EXPECT_EQ(GetClasseFinestra(&w), u"QWidget");
    // TrovaForm goes by the object name and not by the title, and ignores case.
    EXPECT_EQ(TrovaForm(QStringLiteral("formprova")), &w);
    EXPECT_TRUE(IsFormAperta(&w));
    EXPECT_EQ(TrovaFinestraDaExe(QStringLiteral("altro")), nullptr);
    CentraFinestra(&w);
    PortaInPrimoPiano(&w);

    SetCursoreAttesa(Qt::WaitCursor);
    // A second request while one is active changes nothing: the shape stays WaitCursor, and a
    // single restore is enough to clear it.
    SetCursoreAttesa(Qt::BusyCursor);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    RipristinaCursore();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Restoring with no wait cursor set must be accepted.
    RipristinaCursore();

    AvviaCronometro();
    QThread::msleep(20);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d\\.\\d\\d\\d$"))
                    .match(GetTempoTrascorso())
                    .hasMatch());
    // The last three digits are the milliseconds: 00:00.021 gives 21, which is not less than the
    // 20 ms slept.
    EXPECT_GE(GetTempoTrascorso().right(3).toInt(), 20);
    EXPECT_EQ(IsUtenteAmministratore(), ::geteuid() == 0);
}

// A file written is a success whether or not a program opens its type: the
// user reads where it is and, only where a program is associated, is asked
// whether to open it; nothing of it is shown as an error.
TEST_F(Processi, UnFileCreatoSiNominaESiApreSoloDoveUnProgrammaLoApre) {
    QStandardItemModel m(1, 1);
    m.setHorizontalHeaderLabels({QStringLiteral("Codice")});
    m.setItem(0, 0, new QStandardItem(QStringLiteral("RSSMRA80A01H501U")));
    PrgConf.Dirs.Documenti = dir.path();
    // Takes the place of the save dialog and accepts the proposed name, so the export must itself
    // propose Esporta.xlsx in the documents folder.
    ScegliFileSalvataggioHook = [](const QString& proposto) { return proposto; };
    const QString xlsx = dir.filePath(QStringLiteral("Esporta.xlsx"));
    const QString aperto = dir.filePath(QStringLiteral("aperto.txt"));
    {
        // The association lasts for this block only, so the next block can register a different
        // program for the spreadsheet type.
        const TAssociazioni soloCsv(dir);
        EsprtaInXLS(m);
        EXPECT_TRUE(QFileInfo(xlsx).size() > 0);
        EXPECT_EQ(ui->Conta(TTipoRichiesta::Domanda), 0u);
        const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Messaggio).Richiesta;
        EXPECT_EQ(r.Testo, QStringLiteral("File creato: ") + xlsx);
        EXPECT_EQ(r.Icona, tmInformazione);
    }
    {
        const TAssociazioniProva foglio(
            dir.filePath(QStringLiteral("con_foglio")),
            {{QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
              kHelper + QStringLiteral(" registra ") + aperto + QStringLiteral(" %f")}});
        // The answer is queued before the export, because the question is asked inside that call.
        ui->PremiBottone(0); // "Si"
        EsprtaInXLS(m);
        const TRichiestaUi& d = ui->Ultima(TTipoRichiesta::Domanda).Richiesta;
        EXPECT_EQ(Righe(d),
                  (QStringList{QStringLiteral("File creato: ") + xlsx, QStringLiteral("Vuoi aprirlo?")}));
        ASSERT_TRUE(AttendiFile(aperto, 10000));
        QFile f(aperto);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readLine().startsWith(QFile::encodeName(xlsx)));
    }
    // The hook is global and must not answer for later tests.
    ScegliFileSalvataggioHook = nullptr;
    for (const TRichiestaRegistrata& r : ui->Richieste)
        EXPECT_NE(r.Richiesta.Icona, tmErrore) << r.Richiesta.Testo.toStdString();
}
