// The fixture that holds a run's one PostgreSQL cluster, run as CTest runs
// it: a start repeated on the same file (ctest --repeat repeats the fixture,
// a run cut off leaves its file) stops the cluster the file named, so that
// the run's one cleanup leaves no server running.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace {

struct TCluster {
    QString Cartella;
    qint64 Pid = 0; // the postmaster's
};

bool EseguiFixture(const QString& azione, const QString& file) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(IVA_PG_CONDIVISO_ESEGUIBILE), {azione, file});
    const bool finito = p.waitForFinished(180000);
    if (!finito || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << azione.toStdString() << ": " << p.readAll().toStdString();
        return false;
    }
    return true;
}

// The cluster the file names, with its postmaster's process id.
TCluster ClusterDelFile(const QString& file) {
    TCluster c;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return c;
    c.Cartella = QString::fromUtf8(f.readLine()).trimmed();
    QFile pid(c.Cartella + QStringLiteral("/data/postmaster.pid"));
    if (pid.open(QIODevice::ReadOnly)) c.Pid = QString::fromUtf8(pid.readLine()).trimmed().toLongLong();
    return c;
}

// Whether the process runs: a zombie left for its new parent to reap has
// ended.
bool Vivo(qint64 pid) {
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)) return false;
    QFile stato(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stato.open(QIODevice::ReadOnly)) return false;
    const QByteArray riga = stato.readAll();
    const qsizetype fine = riga.lastIndexOf(')');
    return fine < 0 || riga.mid(fine + 2, 1) != "Z";
}

// Whether the process has ended, given the time a busy machine may take to
// see it go after the stop returned.
bool Finito(qint64 pid) {
    QElapsedTimer tempo;
    tempo.start();
    while (Vivo(pid)) {
        if (tempo.elapsed() > 30000) return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace

TEST(ClusterCondiviso, UnNuovoAvvioFermaIlClusterCheIlFileNominava) {
    QTemporaryDir cartella;
    ASSERT_TRUE(cartella.isValid());
    const QString file = cartella.filePath(QStringLiteral("pg_condiviso.txt"));
    // A file left by a run cut off on a machine restarted since: its cluster
    // is gone, and the start goes on.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("/tmp/iva-pg-non-esiste\n5432\n");
    }
    ASSERT_TRUE(EseguiFixture(QStringLiteral("avvia"), file));
    const TCluster primo = ClusterDelFile(file);
    ASSERT_TRUE(Vivo(primo.Pid)) << primo.Cartella.toStdString();

    ASSERT_TRUE(EseguiFixture(QStringLiteral("avvia"), file));
    const TCluster secondo = ClusterDelFile(file);
    EXPECT_NE(secondo.Cartella, primo.Cartella);
    EXPECT_TRUE(Vivo(secondo.Pid)) << secondo.Cartella.toStdString();
    EXPECT_TRUE(Finito(primo.Pid));
    EXPECT_FALSE(QFile::exists(primo.Cartella)) << primo.Cartella.toStdString();

    // The one cleanup stops the last, and no server of the two is left.
    ASSERT_TRUE(EseguiFixture(QStringLiteral("ferma"), file));
    EXPECT_TRUE(Finito(secondo.Pid));
    EXPECT_FALSE(QFile::exists(secondo.Cartella)) << secondo.Cartella.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}
