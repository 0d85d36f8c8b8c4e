// Real processes: the semaphore between two of them (and SIGKILL freeing it),
// the retry window, and the single instance of the real program.

#include "support/StampaQt.h"

#include "framework/LibAmbiente.h"
#include "framework/LibConfigurazione.h"
#include "framework/LibIstanzaLocale.h"
#include "framework/LibPrgConf.h"
#include "framework/LibSemInUseForm.h"
#include "support/FinestreProva.h"
#include "test_app_supporto.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

class Semaforo : public ::testing::Test {
protected:
    void SetUp() override {
        AzzeraPrgConf();
        PrgConf.FileSemaforo.NomeFile = Ambiente.Radice() + "/semaforo.txt";
    }
    void TearDown() override {
        RilasciaSemaforo();
        for (QProcess* p : {&A, &B}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    void Avvia(QProcess& p, const char* modo) {
        p.start(IVA_SEMAFORO_HELPER, {PrgConf.FileSemaforo.NomeFile, modo});
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    TAmbienteProva Ambiente;
    QProcess A, B;
};

TEST_F(Semaforo, UnoAllaVoltaEUccidereChiLoTieneLoLiberaPerLAltro) {
    Avvia(A, "tieni");
    ASSERT_TRUE(AttendiRiga(A, "PRESO", 10000));
    EXPECT_TRUE(QFileInfo::exists(PrgConf.FileSemaforo.NomeFile));
    EXPECT_FALSE(ApriFileSemaforo());
    EXPECT_EQ(PrgConf.FileSemaforo.HandleFile, 0u);

    Avvia(B, "attendi");
    EXPECT_FALSE(AttendiRiga(B, "PRESO", 600)); // still waiting while A holds it

    ::kill(static_cast<pid_t>(A.processId()), SIGKILL);
    ASSERT_TRUE(A.waitForFinished(5000));
    // The file A left behind does not block: the lock went with A.
    EXPECT_TRUE(AttendiRiga(B, "PRESO", 10000));
    EXPECT_FALSE(ApriFileSemaforo());

    ::kill(static_cast<pid_t>(B.processId()), SIGKILL);
    ASSERT_TRUE(B.waitForFinished(5000));
    EXPECT_TRUE(ApriFileSemaforo());
    EXPECT_NE(PrgConf.FileSemaforo.HandleFile, 0u);
    RilasciaSemaforo();
    EXPECT_FALSE(QFileInfo::exists(PrgConf.FileSemaforo.NomeFile)); // the file exists only while held
    EXPECT_EQ(PrgConf.FileSemaforo.HandleFile, 0u);
}

TEST_F(Semaforo, LaFinestraRiprovaOgniSecondoFinoAQuandoSiLibera) {
    Avvia(A, "tieni");
    ASSERT_TRUE(AttendiRiga(A, "PRESO", 10000));
    TFormSemInUse* vista = nullptr;
    QString conteggio;
    QTimer guarda;
    QObject::connect(&guarda, &QTimer::timeout, [&] {
        if (auto* f = FinestraVisibile<TFormSemInUse>(QStringLiteral("FormSemInUse"))) {
            vista = f;
            conteggio = Controllo<QLabel>(f, "LabelCount")->text();
            if (f->Tentativo >= 2 && A.state() == QProcess::Running) {
                ::kill(static_cast<pid_t>(A.processId()), SIGKILL);
            }
        }
    });
    guarda.start(50);
    // A limit in case the window never closes by itself.
    QTimer::singleShot(15000, [&] {
        if (vista) Controllo<QPushButton>(vista, "ButtonAbort")->click();
    });
    QElapsedTimer t;
    t.start();
    const bool preso = AcquisisciSemaforo("Scrittura file: Impostazioni_2025.txt");
    guarda.stop();
    EXPECT_TRUE(preso);
    ASSERT_NE(vista, nullptr);
    EXPECT_GE(t.elapsed(), 1900); // one attempt a second
    EXPECT_TRUE(conteggio.startsWith("Tentativo numero: "));
    EXPECT_GE(conteggio.mid(18).toInt(), 2);
}

TEST_F(Semaforo, InterrompereLaFinestraRinunciaEIlValoreRestaIlPredefinito) {
    Avvia(A, "tieni");
    ASSERT_TRUE(AttendiRiga(A, "PRESO", 10000));
    PrgConf.AppOptions.FileName = Ambiente.Radice() + "/app.txt";
    QFile f(PrgConf.AppOptions.FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Globale]\r\nVersione=9\r\n");
    f.close();
    QString testo;
    QTimer::singleShot(1500, [&] {
        if (QWidget* form = FinestraVisibile(QStringLiteral("FormSemInUse"))) {
            testo = Controllo<QPlainTextEdit>(form, "MemoInfo")->toPlainText();
            QTest::mouseClick(Controllo<QPushButton>(form, "ButtonAbort"), Qt::LeftButton);
        }
    });
    QString valore;
    LeggiConfigurazione(1, "Globale", "Versione", valore, "predefinito");
    EXPECT_EQ(valore, "predefinito");
    EXPECT_EQ(testo, "\nLettura file di configurazione\n");
}

TEST_F(Semaforo, LoScopeDellUtenteNonAttendeIlSemaforo) {
    Avvia(A, "tieni");
    ASSERT_TRUE(AttendiRiga(A, "PRESO", 10000));
    PrgConf.UserOptions.FileName = Ambiente.Radice() + "/utente.txt";
    QTimer::singleShot(5000, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("FormSemInUse"))
                Controllo<QPushButton>(w, "ButtonAbort")->click();
    });
    QElapsedTimer t;
    t.start();
    ScriviConfigurazione(2, "Globale", "Chiave", "valore");
    QString letto;
    LeggiConfigurazione(2, "Globale", "Chiave", letto, QString());
    EXPECT_EQ(letto, "valore");
    EXPECT_LT(t.elapsed(), 1000);
}

TEST_F(Semaforo, SenzaConcorrentiLaScritturaELaLetturaDelloScopeUno) {
    PrgConf.AppOptions.FileName = Ambiente.Radice() + "/app.txt";
    ScriviConfigurazione(1, "Globale", "FirstTime", "01/02/2025");
    QString letto;
    LeggiConfigurazione(1, "globale", "firsttime", letto, QString());
    EXPECT_EQ(letto, "01/02/2025");
    EXPECT_FALSE(QFileInfo::exists(PrgConf.FileSemaforo.NomeFile));
}

// The single instance, with the real program.
class IstanzaUnica : public ::testing::Test {
protected:
    void SetUp() override {
        AzzeraPrgConf();
        LeggiInfoAmbiente();
        // This process plays the program's first instance.
        PrgConf.AppInfo.ExeName = QFileInfo(IVA_ESEGUIBILE).fileName();
        PrgConf.AppInfo.Titolo = "Dichiarazione IVA - 2025";
    }
    void TearDown() override {
        ChiudiIstanzaUnica();
        for (QProcess* p : {&A, &B})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }
    void Avvia(QProcess& p) {
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(IVA_ESEGUIBILE, {});
        ASSERT_TRUE(p.waitForStarted(5000));
    }
    // Waits for a process to end while this one keeps answering as an instance.
    bool AttendiFine(QProcess& p, int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            // The end may be noticed by processEvents itself; waitForFinished then says false.
            if (p.state() == QProcess::NotRunning || p.waitForFinished(20)) return true;
        }
        return p.state() == QProcess::NotRunning;
    }
    TAmbienteProva Ambiente;
    QProcess A, B;
};

// The local socket itself, both ends in this process: the asking end runs in
// a thread of its own, since it waits for the answer the event loop gives.
class SocketIstanza : public ::testing::Test {
protected:
    bool ChiediInParallelo(const QString& nome) {
        std::atomic<bool> finito{false};
        bool esito = false;
        std::thread t([&] {
            esito = ChiediAttivazioneIstanza(nome);
            finito = true;
        });
        QElapsedTimer c;
        c.start();
        while (!finito && c.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        t.join();
        return esito;
    }
    TAmbienteProva Ambiente;
    int Attivazioni = 0;
};

TEST_F(SocketIstanza, LaRichiestaPortaAvantiLIstanzaEIlNomeResta) {
    const QString nome = "prova-istanza";
    auto server = std::make_unique<TServerIstanzaLocale>([this] { ++Attivazioni; });
    ASSERT_TRUE(server->Ascolta(nome));
    const QFileInfo file(TServerIstanzaLocale::Percorso(nome));
    ASSERT_TRUE(file.exists());
    // Only the user may reach the running instance.
    EXPECT_FALSE(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                       QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther));
    EXPECT_TRUE(ChiediInParallelo(nome));
    EXPECT_EQ(Attivazioni, 1);
    // A second listener on the same name is refused and leaves the first alone.
    TServerIstanzaLocale altro([] {});
    EXPECT_FALSE(altro.Ascolta(nome));
    EXPECT_TRUE(ChiediInParallelo(nome));
    EXPECT_EQ(Attivazioni, 2);
    // Closed, the name is free and nobody answers on it.
    server.reset();
    EXPECT_FALSE(QFileInfo::exists(TServerIstanzaLocale::Percorso(nome)));
    EXPECT_FALSE(ChiediInParallelo(nome));
    EXPECT_TRUE(altro.Ascolta(nome));
}

TEST_F(SocketIstanza, SoloLaRigaAttivaConta) {
    const QString nome = "prova-righe";
    TServerIstanzaLocale server([this] { ++Attivazioni; });
    ASSERT_TRUE(server.Ascolta(nome));
    QLocalSocket s;
    s.connectToServer(nome);
    ASSERT_TRUE(s.waitForConnected(2000));
    // Two lines in one write, the second split across two writes.
    s.write("ALTRO\nATT");
    s.flush();
    QTest::qWait(50);
    s.write("IVA\n");
    s.flush();
    QElapsedTimer c;
    c.start();
    while (!s.canReadLine() && c.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(s.canReadLine());
    EXPECT_EQ(s.readLine(), "OK\n");
    EXPECT_EQ(Attivazioni, 1);
}

TEST_F(SocketIstanza, IlNomeLasciatoDaUnIstanzaMortaNonRispondeEVaRimosso) {
    const QString nome = "prova-morta";
    // A socket file nobody listens on, as a killed instance leaves it.
    const QByteArray percorso = QFile::encodeName(TServerIstanzaLocale::Percorso(nome));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, percorso.constData(), size_t(percorso.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(percorso));
    EXPECT_FALSE(ChiediInParallelo(nome));
    TServerIstanzaLocale server([this] { ++Attivazioni; });
    EXPECT_FALSE(server.Ascolta(nome));
    TServerIstanzaLocale::Rimuovi(nome);
    ASSERT_TRUE(server.Ascolta(nome));
    EXPECT_TRUE(ChiediInParallelo(nome));
    EXPECT_EQ(Attivazioni, 1);
}

TEST_F(SocketIstanza, UnNomeTroppoLungoPerUnSocketVieneRifiutato) {
    const QString nome(200, QLatin1Char('n'));
    TServerIstanzaLocale server([] {});
    EXPECT_FALSE(server.Ascolta(nome));
    EXPECT_FALSE(QFileInfo::exists(TServerIstanzaLocale::Percorso(nome)));
    EXPECT_FALSE(ChiediAttivazioneIstanza(nome, 0));
}

TEST_F(IstanzaUnica, UnaSecondaPartenzaDelProgrammaAttivaLaPrimaEEsce) {
    QWidget prima;
    prima.setWindowTitle(PrgConf.AppInfo.Titolo);
    prima.show();
    prima.showMinimized();
    QWidget altra;
    altra.setWindowTitle("altra finestra");
    altra.show();
    altra.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_FALSE(CheckIstanzaUnica()); // this process is now the running instance

    Avvia(B);
    ASSERT_TRUE(AttendiFine(B, 20000)) << B.readAll().toStdString();
    EXPECT_EQ(B.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(B.exitCode(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(prima.isMinimized());
    EXPECT_TRUE(prima.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &prima);
    // The second start stopped before building its folder tree.
    EXPECT_FALSE(QFileInfo::exists(Ambiente.Radice() + "/Castelmora/Dudadiz/Configs"));
}

TEST_F(IstanzaUnica, DuePartenzeDelProgrammaRealeLaSecondaEsceLaPrimaResta) {
    Avvia(A);
    // The first instance answers on its local name once it has passed the check.
    const QString nome = NomeServerIstanzaUnica();
    QElapsedTimer t;
    t.start();
    bool pronta = false;
    while (!pronta && t.elapsed() < 20000) {
        QLocalSocket s;
        s.connectToServer(nome);
        pronta = s.waitForConnected(200);
        if (!pronta) QTest::qWait(100);
    }
    ASSERT_TRUE(pronta) << A.readAll().toStdString();
    Avvia(B);
    ASSERT_TRUE(B.waitForFinished(20000));
    EXPECT_EQ(B.exitCode(), 0);
    EXPECT_EQ(A.state(), QProcess::Running);

    // A first instance killed outright leaves its name behind; the next start takes it over.
    ::kill(static_cast<pid_t>(A.processId()), SIGKILL);
    ASSERT_TRUE(A.waitForFinished(5000));
    EXPECT_FALSE(CheckIstanzaUnica());
}

TEST_F(IstanzaUnica, IlProgrammaRealePassaLAvvioEApreLaFinestraPrincipale) {
    // A screen large enough that start-up has no resolution warning to wait on.
    const QString schermo = Ambiente.Radice() + "/schermo.json";
    QFile f(schermo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96}]})");
    f.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + schermo);
    // A first start on a new database shows reminders; nobody is there to answer them.
    env.insert("IVA_SENZA_DIALOGHI", "1");
    A.setProcessEnvironment(env);
    Avvia(A);
    // The program's file gets "Versione" when the main window is being prepared.
    const QString file = Ambiente.Radice() + "/Castelmora/Dudadiz/Configs/IVA/IVA_2025.txt";
    QElapsedTimer t;
    t.start();
    QByteArray testo;
    while (!testo.contains("Versione=") && t.elapsed() < 20000) {
        QTest::qWait(100);
        QFile letto(file);
        if (letto.open(QIODevice::ReadOnly)) testo = letto.readAll();
    }
    EXPECT_TRUE(testo.contains("[Globale]"));
    EXPECT_TRUE(testo.contains("FirstTime="));
    EXPECT_TRUE(testo.contains("Versione="));
    EXPECT_EQ(A.state(), QProcess::Running); // in its main loop
}

// Without any display the program says so in Italian and ends with an
// error code, before Qt could abort with its own advice.
TEST(SenzaSchermo, IlProgrammaDiceCheServeUnaSessioneGraficaEEsceConErrore) {
    TAmbienteProva ambiente;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.insert(v, QString()); // set but empty, as an unset variable counts
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(IVA_ESEGUIBILE, {});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString errore = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(errore.contains("ha bisogno di una sessione grafica")) << errore.toStdString();
    EXPECT_FALSE(errore.contains("Reinstalling")) << errore.toStdString();
    // Nothing was started: no folder tree.
    EXPECT_FALSE(QFileInfo::exists(ambiente.Radice() + "/Castelmora"));

    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(IVA_ESEGUIBILE, {});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains("sessione grafica"));
}

} // namespace
