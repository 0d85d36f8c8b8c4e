// The package installer waits for the package locks that another package run
// holds, within its time limit, and says so. The tests point it at lock files
// of their own (APT_FILE_LOCK) and run only its wait, so the machine's
// package state is never touched.

#include "support/StampaQt.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString SCRIPT = QStringLiteral(IVA_SORGENTI "/scripts/install-deps");

// A lock held on a file for the life of the object, taken the way the
// package tools take theirs (a POSIX record lock) or with flock(2).
class TLockTenuto {
public:
    TLockTenuto(const QString& file, bool posix) {
        m_fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
        if (m_fd < 0) return;
        if (posix) {
            struct flock l {};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            m_preso = ::fcntl(m_fd, F_SETLK, &l) == 0;
        } else {
            m_preso = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
        }
    }
    ~TLockTenuto() { Rilascia(); }
    void Rilascia() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    bool Preso() const { return m_preso; }

private:
    int m_fd = -1;
    bool m_preso = false;
};

struct TEsito {
    int Codice = -1;
    qint64 Ms = 0;
    QString Errore;
};

class InstallDeps : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_cartella.isValid());
        m_frontend = m_cartella.filePath("lock-frontend");
        m_liste = m_cartella.filePath("lists-lock");
        for (const QString& f : {m_frontend, m_liste}) {
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    // Runs the wait alone with the given limit; rilascio, when set, runs once
    // the script has said that it waits.
    TEsito Attendi(int secondi, std::function<void()> rilascio = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APT_FILE_LOCK", m_frontend + " " + m_liste + " " + m_cartella.filePath("mancante"));
        env.insert("APT_ATTESA_LOCK", QString::number(secondi));
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start("sh", {SCRIPT, "--solo-attesa"});
        EXPECT_TRUE(p.waitForStarted(5000));
        TEsito e;
        while (!p.waitForFinished(50)) {
            e.Errore += QString::fromUtf8(p.readAllStandardError());
            if (rilascio && e.Errore.contains("attendo")) {
                rilascio();
                rilascio = {};
            }
            if (t.elapsed() > 60000) {
                p.kill();
                p.waitForFinished(5000);
                break;
            }
        }
        e.Errore += QString::fromUtf8(p.readAllStandardError());
        e.Codice = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        e.Ms = t.elapsed();
        return e;
    }

    QTemporaryDir m_cartella;
    QString m_frontend, m_liste;
};

TEST_F(InstallDeps, SenzaLockNonAttende) {
    const TEsito e = Attendi(30);
    EXPECT_EQ(e.Codice, 0);
    EXPECT_TRUE(e.Errore.isEmpty()) << e.Errore.toStdString();
    EXPECT_LT(e.Ms, 5000);
}

// The package tools lock with POSIX record locks; a lock taken with flock(2)
// on the lists counts as well.
TEST_F(InstallDeps, UnLockTenutoSiAttendeFinoAlRilascioPoiSiProsegue) {
    for (const bool posix : {true, false}) {
        TLockTenuto tenuto(posix ? m_frontend : m_liste, posix);
        ASSERT_TRUE(tenuto.Preso());
        QElapsedTimer rilasciato;
        const TEsito e = Attendi(30, [&] {
            QThread::msleep(1500);
            rilasciato.start();
            tenuto.Rilascia();
        });
        EXPECT_EQ(e.Codice, 0) << e.Errore.toStdString();
        EXPECT_TRUE(e.Errore.contains("Un altro programma sta installando pacchetti"))
            << e.Errore.toStdString();
        EXPECT_TRUE(e.Errore.contains(posix ? m_frontend : m_liste)) << e.Errore.toStdString();
        EXPECT_TRUE(e.Errore.contains("al massimo 30 secondi")) << e.Errore.toStdString();
        EXPECT_GE(e.Ms, 1500);
        ASSERT_TRUE(rilasciato.isValid());
        EXPECT_LT(rilasciato.elapsed(), 5000) << "il controllo si ripete ogni secondo";
    }
}

TEST_F(InstallDeps, UnLockCheNonSiLiberaFermaDopoIlLimiteConUnMessaggio) {
    TLockTenuto tenuto(m_frontend, true);
    ASSERT_TRUE(tenuto.Preso());
    const TEsito e = Attendi(2);
    EXPECT_NE(e.Codice, 0);
    // The script counts whole seconds of the clock: a wait that starts late in
    // a second ends after a little more than one.
    EXPECT_GE(e.Ms, 1000);
    EXPECT_LT(e.Ms, 10000);
    EXPECT_TRUE(e.Errore.contains("tiene ancora bloccato " + m_frontend + " dopo 2 secondi"))
        << e.Errore.toStdString();
    EXPECT_TRUE(e.Errore.contains("poi rilanciare il comando")) << e.Errore.toStdString();
}

} // namespace
