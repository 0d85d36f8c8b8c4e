// A workstation that stands still past its lease (this very process,
// stopped with SIGSTOP as a computer that hangs or sleeps, then let go on)
// while it holds a taxpayer with a quadro open, and a lock_helper process
// ("luigi" on PC-DUE) as the other workstation. Short leases
// (IVA_DURATA_LOCK) keep the cases quick.

#include "FixtureQuadroSulServer.h"

#include "database/LibDBIstruzioni.h"
#include "database/LibDBLimiteRisposta.h"
#include "support/HelperLock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

const QString kCF = QStringLiteral("RSSMRA80A01H501U");
constexpr int kDurata = 2;

class LeaseScaduto : public TQuadroSulServer {
protected:
    void SetUp() override {
        qputenv("IVA_DURATA_LOCK", QByteArray::number(kDurata));
        ASSERT_NO_FATAL_FAILURE(Prepara(QStringLiteral("dati_lease_scaduto"), {kCF}));
        m_altra = std::make_unique<THelperLock>(QStringLiteral(IVA_LOCK_HELPER));
        ASSERT_TRUE(m_altra->Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"),
                                   QStringLiteral("IVA")));
    }

    void TearDown() override {
        m_altra.reset();
        Chiudi();
        qunsetenv("IVA_DURATA_LOCK");
    }

    // This whole process stands still for the given seconds, every thread
    // of it (its lease's renewals too), as a program whose computer hangs.
    // Run by a test driver in a session of its own, the process group of a
    // stopped process may be told to hang up and go on when a process of
    // that session ends: the hang-up is ignored meanwhile, and the stop
    // given again every tenth of a second.
    static void FermaQuestoProcesso(int secondi) {
        QTemporaryDir cartella;
        ASSERT_TRUE(cartella.isValid());
        const QString ripreso = cartella.filePath(QStringLiteral("ripreso"));
        const QString comando =
            QStringLiteral(
                "sleep 0.2; i=0; while [ $i -lt %2 ]; do kill -STOP %1; sleep 0.1; i=$((i+1)); done; "
                "kill -CONT %1; : > '%3'")
                .arg(QCoreApplication::applicationPid())
                .arg(secondi * 10)
                .arg(ripreso);
        struct sigaction ignora {};
        struct sigaction prima {};
        ignora.sa_handler = SIG_IGN;
        sigemptyset(&ignora.sa_mask);
        ASSERT_EQ(sigaction(SIGHUP, &ignora, &prima), 0);
        const bool avviato =
            QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), comando});
        QElapsedTimer t;
        t.start();
        while (avviato && !QFile::exists(ripreso) && t.elapsed() < 120000)
            QThread::msleep(20);
        sigaction(SIGHUP, &prima, nullptr);
        ASSERT_TRUE(avviato);
        ASSERT_TRUE(QFile::exists(ripreso));
    }

    // The answer line of a command sent before, beginning with prefisso.
    QString Risposta(const QByteArray& prefisso, int ms) {
        if (!AttendiRigaProcesso(m_altra->Processo(), prefisso, ms)) return QString();
        return QString::fromLatin1(prefisso).trimmed();
    }

    std::unique_ptr<THelperLock> m_altra;
};

} // namespace

// While this workstation stands still, the other takes the taxpayer and
// changes its row. At this one's save, before anything is written, it is
// told who holds the taxpayer now; nothing of the quadro is stored and the
// other's work stays. It cannot take the taxpayer back while the other holds it.
TEST_F(LeaseScaduto, PresoDaUnAltroIlSalvataggioVieneRifiutatoEDetto) {
    ASSERT_TRUE(StartLock(kCF, ltShareKey, QStringLiteral("Stato quadri"), true));
    TMaschera& m = ApriQuadro();
    ASSERT_EQ(m.EditMode(), emModifica);

    m_altra->Invia(QStringLiteral("prendi share ") + kCF + QStringLiteral(" 60000"));
    ASSERT_NO_FATAL_FAILURE(FermaQuestoProcesso(4 * kDurata + 2));
    ASSERT_EQ(Risposta("R 0", 60000), QStringLiteral("R 0"));
    const QString testi = SalvataggioRifiutatoDopoLaModificaDellAltra(*m_altra, m);
    EXPECT_TRUE(testi.contains(QStringLiteral("lo tiene ora (utente luigi, postazione PC-DUE)")))
        << testi.toStdString();
    EXPECT_TRUE(testi.contains(QStringLiteral("nulla di questo quadro viene registrato")))
        << testi.toStdString();

    // The other still holds it: a second try is refused the same way.
    EXPECT_EQ(Locks->StartLockKey(kCF, QStringLiteral("prova"), 1000), LOCK_IN_USO);
    EXPECT_FALSE(m.Salva(false));
    EXPECT_EQ(Denominazione(), "Bianchi spa");
    EXPECT_EQ(m_altra->Start(QStringLiteral("key"), kCF), LOCK_PRESO);
}

// Nobody took the taxpayer, though another workstation's look at the table
// swept the lapsed entry: this one takes it again by itself, says nothing,
// and saves; the other is refused it afterwards.
TEST_F(LeaseScaduto, AncoraLiberoVieneRipresoInSilenzioESalvato) {
    ASSERT_TRUE(StartLock(kCF, ltShareKey, QStringLiteral("Stato quadri"), true));
    TMaschera& m = ApriQuadro();
    ASSERT_EQ(m.EditMode(), emModifica);

    m_altra->Invia(QStringLiteral("libero ") + kCF + QStringLiteral(" 60000"));
    ASSERT_NO_FATAL_FAILURE(FermaQuestoProcesso(4 * kDurata + 2));
    ASSERT_EQ(Risposta("F 1", 60000), QStringLiteral("F 1"));

    SetMaskObjAsString(101, "Verdi snc", 1);
    m.SetQuadroModificato(true);
    EXPECT_TRUE(m.Salva(false)) << Testi().toStdString();
    EXPECT_EQ(Denominazione(), "Verdi snc");
    EXPECT_FALSE(Locks->KeyPersa(kCF));
    EXPECT_EQ(m_ui->Port().Richieste.size(), 0u) << Testi().toStdString();
    EXPECT_EQ(m_altra->Start(QStringLiteral("share"), kCF), LOCK_IN_USO);
    EXPECT_EQ(m_altra->Start(QStringLiteral("key"), kCF), LOCK_IN_USO);
}

// This program standing still (stopped, or the computer asleep) is not the
// server's silence: a look that was waiting when it stopped counts from when
// the program runs again, and no outage is told for the time it stood.
TEST_F(LeaseScaduto, UnaFermataDelProgrammaNonEUnSilenzioDelServer) {
    int sonda = 0;
    AttesaServer::NotaSonda(&sonda, std::chrono::steady_clock::now());
    ASSERT_NO_FATAL_FAILURE(FermaQuestoProcesso(int(AttesaServer::SOGLIA_SERVER_MUTO.count()) + 2));
    EXPECT_FALSE(AttesaServer::ServerMuto()) << AttesaServer::SecondiServerMuto();
    AttesaServer::TogliSonda(&sonda);
}
