#include "FixtureAvvio.h"

#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include <QDir>
#include <QFile>

static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

void DBAvvio::SetUp() {
    m_ui = std::make_unique<TUiScriptata>(true);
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
    ASSERT_NO_FATAL_FAILURE(
        ApriDatabaseDiProva(IsPostgres(), m_cartella, QStringLiteral("avvio_test"), m_params));
    ASSERT_TRUE(InitLocks(m_params.Database));
    ResInfoList = std::make_unique<TResInfoList>(MAX_ID_RES + 1);
}

void DBAvvio::TearDown() {
    FreeLocks();
    SetSorgenteFileDefinizioni(nullptr);
    LiberaResInfoList();
    ResInfoList.reset();
    HandleEventGlobale = nullptr;
    ChiudiConnessioneSQLServer(UniDB);
    m_ui.reset();
}

void DBAvvio::Definizione(int idRes, const QString& tabella, const QStringList& colonne) {
    QString testo = QStringLiteral("[globale]\r\nFileDBF=") + tabella + QStringLiteral("\r\n");
    int posizione = 0;
    for (const QString& c : colonne) {
        const QString nome = c.section(u'=', 0, 0);
        const QString tipo = c.section(u'=', 1);
        testo += QStringLiteral("\r\n[") + nome + QStringLiteral("]\r\nPosizione=") +
                 QString::number(++posizione) + QStringLiteral("\r\nTipoCampo=") + tipo.left(1) +
                 QStringLiteral("\r\n");
        if (tipo.size() > 1) testo += QStringLiteral("LenCampo=") + tipo.mid(1) + QStringLiteral("\r\n");
    }
    auto ri = std::make_unique<TResInfo>(tabella + QStringLiteral(".res"), testo.toLatin1());
    ri->SetIdRes(idRes);
    ResInfoList->Set(idRes, std::move(ri));
    ResInfoList->IndicizzaTabelle();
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

void DBAvvio::Esegui(const QString& sql) {
    ASSERT_TRUE(UniDB->EseguiSQL(sql, QStringLiteral("test"), true)) << sql.toStdString();
}

QStringList DBAvvio::Colonna(const QString& select) {
    QStringList l;
    TUniQuery* q = UniDB->EseguiQuery(select, false, QString(), true);
    EXPECT_NE(q, nullptr) << select.toStdString();
    if (!q) return l;
    for (q->First(); !q->Eof(); q->Next())
        l << q->Fields(0)->AsString();
    UniDB->ChiudiDataSet(q);
    return l;
}
