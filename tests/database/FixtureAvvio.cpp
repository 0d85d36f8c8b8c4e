/*
 * Gives each test a database session and a PrgConf whose folders lie in a temporary directory.
 * Setup goes from the UI to the settings, the folders, the database, the locks that use its
 * connection, and the resource list. Teardown frees the locks before closing the session and drops
 * the UI last. Much of this state is global, so whatever is not reset would reach the next test.
 */
#include "FixtureAvvio.h"

#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include <QDir>
#include <QFile>

// The initialiser runs before main, so the environment is registered before gtest starts the
// tests.
static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

void DBAvvio::SetUp() {
    AvviaUi();
    ASSERT_TRUE(m_cartella.isValid());
    AzzeraPrgConf();
    TPrgConfAppInfo& a = PrgConf.AppInfo;
    a.Sigla = QStringLiteral("IVA");
    a.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    a.UserName = QStringLiteral("utente1");
    a.NomeComputer = QStringLiteral("postazione1");
    a.Build = QStringLiteral("37.1.0.5");
    const QString radice = m_cartella.path() + QStringLiteral("/");
    PrgConf.Dirs.App = radice + QStringLiteral("app/");
    PrgConf.Dirs.Temp = radice + QStringLiteral("temp/");
    PrgConf.Dirs.Configs.Configs = radice + QStringLiteral("app/Configs/");
    m_dropFolder = radice + QStringLiteral("ImportaDati/");
    PrgConf.Dirs.ImportaDati = m_dropFolder;
    for (const QString& d : {PrgConf.Dirs.App, PrgConf.Dirs.Temp, PrgConf.Dirs.Configs.Configs, m_dropFolder})
        ASSERT_TRUE(QDir().mkpath(d));
    // A fatal failure inside a called function only returns from that function; without this check
    // the setup would go on to the locks without a database.
    ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("avvio_test")));
    ASSERT_TRUE(InitLocks(m_params.Database));
    ResInfoList = std::make_unique<TResInfoList>(MAX_ID_RES + 1);
}

void DBAvvio::TearDown() {
    FreeLocks();
    SetSorgenteFileDefinizioni(nullptr);
    LiberaResInfoList();
    ResInfoList.reset();
    HandleEventGlobale = nullptr;
    ChiudiSessione();
    m_ui.reset();
}

QString DBAvvio::FileInDropFolder(const QString& nome, const QByteArray& contenuto, const QDateTime& data) {
    const QString path = m_dropFolder + nome;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contenuto);
    f.flush(); // written before the time is set, or the close would move it again
    EXPECT_TRUE(f.setFileTime(data, QFileDevice::FileModificationTime));
    f.close();
    return path;
}
