// The files of a backup beside the database: the digest written beside each
// backup and checked before a restore, and the work files of a backup or a
// restore, made afresh and never written through what lies at their names.

#include "database/LibDBBackupComune.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "support/StampaQt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>
#include <unistd.h>

// The ".sha256" files beside the backups already made (the line format of
// sha256sum) keep verifying, whatever computes the digest; one byte changed
// is still refused. The large case crosses the reading blocks.
TEST(ImprontaBackup, FileScrittiPrimaVerificano) {
    QTemporaryDir cartella;
    ASSERT_TRUE(cartella.isValid());
    QByteArray lungo(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (int i = 0; i < lungo.size(); ++i)
        lungo[i] = char((i * 7 + 3) % 251);
    struct Caso {
        const char* nome;
        QByteArray dati;
        QByteArray impronta;
    };
    const std::vector<Caso> casi{
        {"vuoto", QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", QByteArray("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"oltre tre blocchi", lungo, "b94a81035474d847a7b5f270ed72d10d51a5643254d6495dce93e2022aa22ac7"}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        const QString file = cartella.filePath(QStringLiteral("dati.bak"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.dati);
        f.close();
        QFile sha(BackupComune::FileSha(file));
        ASSERT_TRUE(sha.open(QIODevice::WriteOnly | QIODevice::Truncate));
        sha.write(c.impronta + "  dati.bak\n");
        sha.close();

        EXPECT_EQ(BackupComune::Sha256(file), c.impronta);
        EXPECT_NO_THROW(BackupComune::ControllaImpronta(file));
        if (c.dati.isEmpty()) continue;
        QByteArray alterato = c.dati;
        alterato[alterato.size() - 1] = char(alterato[alterato.size() - 1] ^ 0x01);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(alterato);
        f.close();
        EXPECT_THROW(BackupComune::ControllaImpronta(file), EInOutError);
    }
}

// A link planted where the digest is written first is never followed: the
// file it points to keeps its bytes and permissions, and the backup gets its
// digest, its owner's only, beside it all the same. Both the name written
// before and the one written now are tried.
TEST(ImprontaBackup, PubblicaNonSegueUnLinkAlNomeTemporaneo) {
    QTemporaryDir cartella;
    QTemporaryDir altra;
    ASSERT_TRUE(cartella.isValid() && altra.isValid());
    const QString file = cartella.filePath(QStringLiteral("dati.bak"));
    const QString sha = BackupComune::FileSha(file);
    for (const QString& temporaneo : {sha + QStringLiteral(".parziale"), TFileIntero::Temporaneo(sha)}) {
        SCOPED_TRACE(temporaneo.toStdString());
        const QString bersaglio = altra.filePath(QStringLiteral("importante.txt"));
        {
            QFile b(bersaglio);
            ASSERT_TRUE(b.open(QIODevice::WriteOnly | QIODevice::Truncate));
            b.write("da non toccare\n");
            b.close();
            ASSERT_TRUE(b.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        QFile::remove(temporaneo);
        ASSERT_TRUE(QFile::link(bersaglio, temporaneo));
        const QString parziale = file + QStringLiteral(".parziale");
        {
            QFile p(parziale);
            ASSERT_TRUE(p.open(QIODevice::WriteOnly | QIODevice::Truncate));
            p.write("abc");
        }
        ASSERT_NO_THROW(BackupComune::Pubblica(parziale, file));

        QFile b(bersaglio);
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_EQ(b.readAll(), QByteArray("da non toccare\n"));
        EXPECT_EQ(b.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                  QFileDevice::ReadOther | QFileDevice::ReadGroup);
        EXPECT_FALSE(QFileInfo(sha).isSymLink());
        QFile s(sha);
        ASSERT_TRUE(s.open(QIODevice::ReadOnly));
        EXPECT_EQ(s.readAll(), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  "
                                          "dati.bak\n"));
        EXPECT_EQ(s.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                     QFileDevice::WriteGroup | QFileDevice::WriteOther),
                  QFileDevice::Permissions());
        EXPECT_NO_THROW(BackupComune::ControllaImpronta(file));
        EXPECT_FALSE(QFileInfo::exists(TFileIntero::Temporaneo(sha)) ||
                     QFileInfo(TFileIntero::Temporaneo(sha)).isSymLink());
    }
}

// What another program puts at the name of a backup's work file (".parziale"):
// a link is removed, never written through, and the file is made afresh, its
// owner's only; something that cannot be removed (a folder) gets an Italian
// message that names the file, the system's words only under a detail.
TEST(FileDiLavoroBackup, CioCheStaAlSuoNomeNonVieneMaiSeguito) {
    QTemporaryDir cartella;
    QTemporaryDir altra;
    ASSERT_TRUE(cartella.isValid() && altra.isValid());
    const QString parziale = cartella.filePath(QStringLiteral("dati.bak.parziale"));
    const QString bersaglio = altra.filePath(QStringLiteral("importante.txt"));
    {
        QFile b(bersaglio);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write("da non toccare\n");
    }
    for (const QString& presente :
         {QStringLiteral("link"), QStringLiteral("link interrotto"), QStringLiteral("file"), QString()}) {
        SCOPED_TRACE(presente.toStdString());
        QFile::remove(parziale);
        if (presente == QStringLiteral("link")) {
            ASSERT_TRUE(QFile::link(bersaglio, parziale));
        }
        if (presente == QStringLiteral("link interrotto")) {
            ASSERT_TRUE(QFile::link(altra.filePath(QStringLiteral("nuovo.txt")), parziale));
        }
        if (presente == QStringLiteral("file")) {
            QFile p(parziale);
            ASSERT_TRUE(p.open(QIODevice::WriteOnly));
            p.write("resto di un backup interrotto");
        }
        const mode_t maschera = ::umask(0);
        int fd = -1;
        EXPECT_NO_THROW(fd = BackupComune::CreaFileDiLavoro(parziale));
        ::umask(maschera);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "abc", 3), 3);
        ::close(fd);
        EXPECT_FALSE(QFileInfo(parziale).isSymLink());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(parziale).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode_t(0600));
        EXPECT_EQ(st.st_size, 3);
        QFile b(bersaglio);
        ASSERT_TRUE(b.open(QIODevice::ReadOnly));
        EXPECT_EQ(b.readAll(), QByteArray("da non toccare\n"));
        EXPECT_FALSE(QFileInfo::exists(altra.filePath(QStringLiteral("nuovo.txt"))));
    }
    QFile::remove(parziale);
    ASSERT_TRUE(QDir().mkdir(parziale));
    try {
        BackupComune::CreaFileDiLavoro(parziale);
        ADD_FAILURE() << "creato attraverso una cartella";
    } catch (const EFCreateError& e) {
        const QString testo = e.Messaggio();
        EXPECT_TRUE(testo.startsWith(QStringLiteral("Impossibile creare il file di lavoro ") + parziale +
                                     QStringLiteral(": un altro programma continua a creare un file o un "
                                                    "collegamento con lo stesso nome.")))
            << testo.toStdString();
        // The system's words come only after the detail's heading.
        const qsizetype dettaglio = testo.indexOf(QStringLiteral("Dettaglio del sistema: "));
        EXPECT_GT(dettaglio, 0) << testo.toStdString();
        EXPECT_FALSE(testo.left(dettaglio).contains(QStringLiteral("exists"), Qt::CaseInsensitive))
            << testo.toStdString();
    }
    EXPECT_TRUE(QFileInfo(parziale).isDir());
}
