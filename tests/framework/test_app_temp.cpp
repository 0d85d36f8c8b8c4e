// Copies of the real program of one user side by side: each has its own
// temporary folder, which the others leave alone while it runs and clear once
// it is gone; what stands at the user's folder's name and is not the user's
// alone stops the program with a message and an error code.

#include "support/StampaQt.h"

#include "framework/LibAmbiente.h"
#include "framework/LibDirectory.h"
#include "framework/LibPrgConf.h"
#include "test_app_supporto.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CopieDelloStessoUtente : public ::testing::Test {
protected:
    void SetUp() override {
        // This process plays a copy of its own, on the default data folder.
        AzzeraPrgConf();
        LeggiInfoAmbiente();
        PrgConf.AppInfo.Sigla = "IVA";
        PrgConf.AppInfo.Titolo = "Dichiarazione IVA - 2025";
        CreaDirectoryApplicazione();
        ImpostaNomiFileConfigurazione();
        m_utente = GetDirectoryTempUtente();
    }
    void TearDown() override {
        if (A.state() != QProcess::NotRunning) {
            A.kill();
            A.waitForFinished(10000);
        }
        EliminaDirectoryTemp();
    }

    // The environment of a copy of the program on its own data folder, with
    // this test's temporary folder; unattended, it answers every message.
    QProcessEnvironment Env(const QString& datiCopia, bool esciDopoAvvio) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("IVA_ROOT", datiCopia);
        env.insert("TMPDIR", Ambiente.Temp());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("IVA_SENZA_DIALOGHI", "1");
        if (esciDopoAvvio) env.insert("IVA_ESCI_DOPO_AVVIO", "1");
        return env;
    }

    // Runs a copy that starts, reaches its main loop and closes by itself.
    struct TEsito {
        bool Finito = false;
        int Codice = -1;
        QByteArray Uscita;
    };
    TEsito Esegui(const QString& datiCopia) {
        TEsito e;
        QProcess p;
        p.setProcessEnvironment(Env(datiCopia, true));
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(IVA_ESEGUIBILE, {});
        e.Finito = p.waitForStarted(10000) && p.waitForFinished(180000);
        if (!e.Finito) {
            p.kill();
            p.waitForFinished(10000);
        }
        e.Uscita = p.readAll();
        e.Codice = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return e;
    }

    // The folder of the copy with that process id, empty while it has none.
    QString CartellaDi(qint64 pid) const {
        const QStringList l =
            QDir(m_utente).entryList({QString::number(pid) + "-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
        return l.size() == 1 ? m_utente + l.first() + "/" : QString();
    }

    // True when somebody holds the lock of the copy's folder.
    static bool Bloccata(const QString& cartella) {
        const int fd = ::open(QFile::encodeName(cartella + ".in-uso").constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool tenuta = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return tenuta;
    }

    // A file written in the folder and read back whole.
    static bool UsaCartella(const QString& cartella, const QByteArray& contenuto) {
        QFile f(cartella + "FIL.TEL");
        if (!f.open(QIODevice::WriteOnly) || f.write(contenuto) != contenuto.size()) return false;
        f.close();
        if (!f.open(QIODevice::ReadOnly)) return false;
        return f.readAll() == contenuto;
    }

    TAmbienteProva Ambiente;
    QString m_utente;
    QProcess A;
};

TEST_F(CopieDelloStessoUtente, LaChiusuraDiUnaCopiaNonTogliePiuLaTempAlleAltre) {
    ImpostaDirectoryTemp();
    const QString propria = PrgConf.Dirs.Temp;
    ASSERT_TRUE(UsaCartella(propria, "prima"));

    // Copy A runs on a data folder of its own until it is stopped.
    A.setProcessEnvironment(Env(Ambiente.Radice() + "/a", false));
    A.setProcessChannelMode(QProcess::MergedChannels);
    A.start(IVA_ESEGUIBILE, {});
    ASSERT_TRUE(A.waitForStarted(10000));
    QString cartellaA;
    QElapsedTimer t;
    t.start();
    while ((cartellaA.isEmpty() || !Bloccata(cartellaA)) && t.elapsed() < 120000 &&
           A.state() == QProcess::Running) {
        QThread::msleep(20);
        cartellaA = CartellaDi(A.processId());
    }
    ASSERT_TRUE(Bloccata(cartellaA)) << A.readAll().toStdString();
    ASSERT_NE(cartellaA, propria);

    // Copy B, on a third data folder, starts and closes twice meanwhile.
    for (int i = 0; i < 2; ++i) {
        const TEsito b = Esegui(Ambiente.Radice() + "/b");
        ASSERT_TRUE(b.Finito) << b.Uscita.toStdString();
        EXPECT_EQ(b.Codice, 0) << b.Uscita.toStdString();
        EXPECT_TRUE(b.Uscita.contains("IVA: ciclo principale avviato")) << b.Uscita.toStdString();
    }
    // Both other copies keep their folders, with what they put there.
    EXPECT_EQ(A.state(), QProcess::Running);
    EXPECT_TRUE(Bloccata(cartellaA));
    EXPECT_TRUE(QFileInfo(cartellaA).isDir());
    EXPECT_TRUE(UsaCartella(propria, "dopo"));
    EXPECT_TRUE(Bloccata(propria));

    // A copy killed leaves its folder behind, no longer held: the next start clears it.
    A.kill();
    ASSERT_TRUE(A.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo(cartellaA).isDir());
    EXPECT_FALSE(Bloccata(cartellaA));
    const TEsito b = Esegui(Ambiente.Radice() + "/b");
    ASSERT_TRUE(b.Finito) << b.Uscita.toStdString();
    EXPECT_EQ(b.Codice, 0) << b.Uscita.toStdString();
    EXPECT_FALSE(QFileInfo::exists(cartellaA));
    EXPECT_TRUE(UsaCartella(propria, "ancora"));

    // The last copy to end takes the user's folder away.
    EliminaDirectoryTemp();
    EXPECT_FALSE(QFileInfo::exists(m_utente));
}

// What another user could put at the user's folder's name in the shared
// temporary folder: the program says what is wrong, in Italian, ends with an
// error code and leaves it all as it was.
TEST_F(CopieDelloStessoUtente, UnaTempUtenteNonSoloNostraFermaIlProgrammaConUnErrore) {
    const QString temp = m_utente.chopped(1);
    const QString vittima = Ambiente.Radice() + "/vittima";
    ASSERT_TRUE(QDir().mkpath(vittima));
    struct TCaso {
        const char* Nome;
        const char* Messaggio;
    };
    for (const TCaso& c : {TCaso{"collegamento", "collegamento simbolico"},
                           TCaso{"aperta", "accessibile ad altri utenti (permessi 0757)"}}) {
        SCOPED_TRACE(c.Nome);
        if (QByteArray(c.Nome) == "collegamento") {
            ASSERT_TRUE(QFile::link(vittima, temp));
        } else {
            ASSERT_TRUE(QDir().mkpath(temp));
            ASSERT_EQ(::chmod(QFile::encodeName(temp).constData(), 0757), 0);
        }
        const TEsito e = Esegui(Ambiente.Radice() + "/c");
        ASSERT_TRUE(e.Finito) << e.Uscita.toStdString();
        EXPECT_NE(e.Codice, 0) << e.Uscita.toStdString();
        const QString uscita = QString::fromUtf8(e.Uscita);
        EXPECT_TRUE(uscita.contains(c.Messaggio)) << e.Uscita.toStdString();
        EXPECT_TRUE(uscita.contains(temp)) << e.Uscita.toStdString();
        EXPECT_FALSE(uscita.contains("ciclo principale avviato")) << e.Uscita.toStdString();
        // Nothing was made in the target of the link nor in the open folder.
        EXPECT_TRUE(
            QDir(vittima).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        if (QFileInfo(temp).isSymLink())
            ASSERT_TRUE(QFile::remove(temp));
        else
            ASSERT_TRUE(QDir(temp).removeRecursively());
    }
}

// A user whose TMPDIR names a folder the program may not write in (here
// /sys, where not even the superuser makes folders): the start is refused
// in plain words that name the variable and what to do, without the
// routine's name or the system's English, and ends with an error code.
TEST_F(CopieDelloStessoUtente, UnaTmpdirInCuiNonSiScriveSiSpiegaAllUtente) {
    const QString tmpdir = QStringLiteral("/sys");
    ASSERT_TRUE(QFileInfo(tmpdir).isDir());
    QProcess p;
    QProcessEnvironment env = Env(Ambiente.Radice() + "/c", true);
    env.insert("TMPDIR", tmpdir);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(IVA_ESEGUIBILE, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(180000));
    const QString uscita = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(p.exitCode(), 0) << uscita.toStdString();
    EXPECT_TRUE(uscita.contains("Impossibile creare la cartella temporanea")) << uscita.toStdString();
    EXPECT_TRUE(uscita.contains(tmpdir)) << uscita.toStdString();
    EXPECT_TRUE(uscita.contains("imposti TMPDIR su una cartella sua")) << uscita.toStdString();
    EXPECT_FALSE(uscita.contains("Eccezione generata dalla funzione")) << uscita.toStdString();
    EXPECT_FALSE(uscita.contains("ImpostaDirectoryTemp")) << uscita.toStdString();
    EXPECT_TRUE(uscita.contains("permesso negato")) << uscita.toStdString();
    EXPECT_FALSE(uscita.contains("ciclo principale avviato")) << uscita.toStdString();
}

} // namespace
