/*
 * Drives the waiting windows, the file-in-use checks and the waiting delete against a scripted
 * user interface that records what was shown and supplies the user's answers. The fixture gives a
 * test its own temporary file; where contention is needed, a helper process locks that file, the
 * call under test waits or asks, and the recorded history is then compared. Blocca has to return
 * before the file is probed, and the helper keeps its lock until its input channel is closed,
 * either directly through Rilascia or by a timer started with RilasciaDopo.
 */
#include "framework/LibAttesa.h"
#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"
#include "support/ScriptedUiPort.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "support/StampaQt.h"

#include <gtest/gtest.h>

namespace {

class Attesa : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the title is set; the wait window's caption is later compared
        // with this title.
        AzzeraPrgConf();
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        file = dir.filePath(QStringLiteral("dati.txt"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file is closed when f goes out of scope at the end of SetUp, so no handle of the
        // test process is left open on it when a test asks whether it is in use.
        f.write("contenuto");
    }
    // A second process holds the file locked until Rilascia: the lock is
    // held for as long as the test needs it, however loaded the machine.
    void Blocca(QProcess& p) {
        p.start(QStringLiteral(IVA_HELPER_PROCESSI),
                {QStringLiteral("blocca"), file, QStringLiteral("rilascio")});
        // The helper's "pronto" line is the signal to go on. Without this wait a test could probe
        // the file before the other process had locked it.
        ASSERT_TRUE(p.waitForReadyRead(10000));
        ASSERT_EQ(p.readLine().trimmed(), "pronto");
    }
    static void Rilascia(QProcess& p) {
        p.closeWriteChannel();
        // After RilasciaDopo the helper may already have ended, and waitForFinished returns false
        // for a process that is not running, so the wait is made only when there is something to
        // wait for.
        if (p.state() != QProcess::NotRunning) {
            ASSERT_TRUE(p.waitForFinished(10000));
        }
        EXPECT_EQ(p.exitCode(), 0);
    }
    // Releases the lock ms after the wait started, from inside the wait's own
    // event loop, as the other program closing the file would.
    static void RilasciaDopo(QProcess& p, int ms) {
        // Passing p as the timer's context ties the callback to it: if the process object is
        // destroyed first, the callback is dropped and its reference is never used.
        QTimer::singleShot(ms, &p, [&p] { p.closeWriteChannel(); });
    }
    QTemporaryDir dir;
    QString file;
    TUiScriptata ui;
};

} // namespace

TEST_F(Attesa, FinestraDiAttesaRigheEFinestraAssente) {
    TWaitForm* w = CreateWaitForm(QStringLiteral("Copia in corso"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ui->FinestreAperte, 1);
    // Rows are numbered from 1 while Righe is indexed from 0: step 2 ends up in Righe[1] and step
    // 9 in Righe[8]. Righe[0] keeps the text given at creation.
    SetStepWaitForm(w, 2, QStringLiteral("passo 2"));
    SetStepWaitForm(w, 9, QStringLiteral("passo 9"));
    // Taken before three calls that must be ignored: row 0, row 10 and a null window. An unchanged
    // size shows that they recorded no new state.
    const size_t storia = ui->StoriaAttesa.size();
    SetStepWaitForm(w, 0, QStringLiteral("no"));
    SetStepWaitForm(w, 10, QStringLiteral("no"));
    SetStepWaitForm(nullptr, 1, QStringLiteral("no"));
    EXPECT_EQ(ui->StoriaAttesa.size(), storia);
    const TStatoAttesa& s = ui->StoriaAttesa.back();
    EXPECT_EQ(s.Caption, u"Dichiarazione IVA - 2025");
    EXPECT_EQ(s.Heading, u"Attendere completamento operazioni");
    EXPECT_EQ(s.Righe[0], u"Copia in corso");
    EXPECT_EQ(s.Righe[1], u"passo 2");
    EXPECT_EQ(s.Righe[8], u"passo 9");
    FreeWaitForm(w);
    // Freeing also clears the caller's pointer, so the second call below passes null.
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(ui->FinestreAperte, 0);
    FreeWaitForm(w); // a missing window is allowed
}

TEST_F(Attesa, FinestraDiProgresso) {
    // An empty heading is replaced by the standard one.
    TProgressForm* p = CreateProgressForm(QString());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ui->StoriaProgress.back().Header, u"Attendere completamento operazioni");
    SetTitoloProgressForm(p, QStringLiteral("Titolo"));
    SetDescrProgressForm(p, QStringLiteral("Descr"), 40);
    // A position of -1 changes the footer and leaves the bar where it was, at 40; the next call
    // moves it to 70.
    SetFooterProgressForm(p, QStringLiteral("Piede"), -1);
    EXPECT_EQ(ui->StoriaProgress.back().Posizione, 40);
    SetFooterProgressForm(p, QStringLiteral("Piede"), 70);
    const TStatoProgress& s = ui->StoriaProgress.back();
    EXPECT_EQ(s.Titolo, u"Titolo");
    EXPECT_EQ(s.Descr, u"Descr");
    EXPECT_EQ(s.Footer, u"Piede");
    EXPECT_EQ(s.Posizione, 70);
    SetCaptionProgressForm(nullptr, QStringLiteral("x"));
    FreeProgressForm(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(ui->FinestreAperte, 0);
}

TEST_F(Attesa, FileInUsoSoloSeUnAltroProcessoLoBlocca) {
    // A free file, a missing file and a directory all count as not in use.
    EXPECT_FALSE(IsFileInUso(file));
    EXPECT_FALSE(IsFileInUso(dir.filePath(QStringLiteral("manca.txt"))));
    EXPECT_FALSE(IsFileInUso(dir.path()));
    QProcess p;
    Blocca(p);
    EXPECT_TRUE(IsFileInUso(file));
    Rilascia(p);
    EXPECT_FALSE(IsFileInUso(file));
    // The program's own writer makes the file in use as well.
    TBloccoFile blocco(file);
    EXPECT_TRUE(blocco.Bloccato());
    EXPECT_TRUE(IsFileInUso(file));
    blocco.Rilascia();
    EXPECT_FALSE(IsFileInUso(file));
}

TEST_F(Attesa, FinestraFileInUsoRiprovaFinchéSiLibera) {
    QProcess p;
    Blocca(p);
    // Retries come every 1000 ms, so a release at 1600 ms falls after the first and before the
    // second. That is why at least two numbered attempts are expected.
    RilasciaDopo(p, 1600);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(AttendiFileInUso(file, {}));
    EXPECT_GE(t.elapsed(), 900); // coarse timers may fire a little early
    ASSERT_EQ(ui->FileInUso.size(), 1u);
    const TFileInUsoRegistrato& f = ui->FileInUso[0];
    EXPECT_EQ(f.Intervallo, 1000);
    EXPECT_EQ(f.Risultato, mrOk);
    EXPECT_EQ(f.LabelHeader, u"Attendere completamento operazioni");
    EXPECT_EQ(f.CaptionButtonAbort, u"Interrompi operazione");
    EXPECT_EQ(f.MemoInfo,
              (QStringList{QStringLiteral("Il file: \"") + file +
                               QStringLiteral("\" è già in uso da un altro utente o programma."),
                           QString(), QStringLiteral("Chiudere il programma che sta utilizzando il file.")}));
    ASSERT_GE(f.Conteggi.size(), 2);
    EXPECT_EQ(f.Conteggi[0], u"Tentativo numero: 1");
    EXPECT_EQ(f.Conteggi[1], u"Tentativo numero: 2");
    Rilascia(p);
}

TEST_F(Attesa, FinestraFileInUsoInterrotta) {
    QProcess p;
    Blocca(p);
    ui->InterrompiFileInUsoDopo(1500);
    // True means the file is still in use. The caller's own lines replace the standard text
    // instead of being added to it.
    EXPECT_TRUE(FileInUseWF(file, 0, {QStringLiteral("riga mia")}));
    ASSERT_EQ(ui->FileInUso.size(), 1u);
    EXPECT_EQ(ui->FileInUso[0].Risultato, mrCancel);
    EXPECT_EQ(ui->FileInUso[0].MemoInfo, QStringList{QStringLiteral("riga mia")});
    EXPECT_EQ(ui->FileInUso[0].Conteggi, QStringList{QStringLiteral("Tentativo numero: 1")});
    // Deletion waits in the same window and gives up with the file still there.
    ui->InterrompiFileInUsoDopo(200);
    EXPECT_FALSE(CancellaFileAttendendo(file, 120));
    EXPECT_TRUE(QFile::exists(file));
    Rilascia(p);
}

TEST_F(Attesa, CheckFileInUsoChiedeRiprovaAnnulla) {
    QProcess p;
    Blocca(p);
    ui->PremiBottone(0); // "Riprova": still in use, asks again
    ui->PremiBottone(1); // "Annulla"
    EXPECT_TRUE(CheckFileInUso(file, {QStringLiteral("extra")}, true));
    ASSERT_EQ(ui->Conta(TTipoRichiesta::Domanda), 2u);
    // The question shows only the file's name, where the wait window shows its full path; the
    // extra line follows after a blank one.
    const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Domanda).Richiesta;
    EXPECT_EQ(r.Testo, u"Il file: \"dati.txt\" è già in uso da un altro utente o programma.\r\n\r\n"
                       u"Chiudere il programma che sta utilizzando il file, quindi riprovare.\r\n\r\nextra");
    EXPECT_EQ(r.Bottoni[0].Caption, u"Riprova");
    EXPECT_EQ(r.Bottoni[1].Caption, u"Annulla");
    EXPECT_EQ(r.Heading, u"Attenzione");

    // Before start-up: only the test, nothing asked.
    FrameworkAvviato = false;
    EXPECT_TRUE(CheckFileInUso(file, {}, false));
    EXPECT_TRUE(AttendiFileInUso(file, {}));
    EXPECT_FALSE(CancellaFileAttendendo(file, 100));
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Domanda), 2u);
    EXPECT_EQ(ui->FileInUso.size(), 0u);
    Rilascia(p);
    EXPECT_FALSE(CheckFileInUso(file, {}, false));
}

TEST_F(Attesa, CancellaFileAttendendo) {
    // A file that is already missing counts as deleted.
    EXPECT_TRUE(CancellaFileAttendendo(dir.filePath(QStringLiteral("manca.txt")), 100));
    EXPECT_TRUE(CancellaFileAttendendo(file, 100));
    EXPECT_FALSE(QFile::exists(file));

    // The deletion above removed the file, so it is created again for the locked case.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QProcess p;
    Blocca(p);
    RilasciaDopo(p, 1200);
    EXPECT_TRUE(CancellaFileAttendendo(file, 120));
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_EQ(ui->FileInUso.size(), 1u);
    EXPECT_EQ(ui->FileInUso[0].Risultato, mrOk);
    // Lets the helper end by itself, since destroying a QProcess that is still running kills the
    // process.
    p.waitForFinished(10000);
}
