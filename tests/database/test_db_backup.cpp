// Server services, backup and restore of a data database on both engines:
// round trips while another connection writes, damaged backups refused with
// the current database untouched, a restore killed half-way. The files beside
// a backup are in test_db_backup_file.cpp.

#include "FixtureTabelle.h"

#include "database/LibDBBackup.h"
#include "database/LibDBBackupComune.h"
#include "database/LibDBBackupPostgreSQL.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "framework/LibEccezioni.h"
#include "framework/LibFileIntero.h"
#include "framework/LibPrgConf.h"
#include "support/ServerPostgresTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include <sys/stat.h>

namespace {

// A second connection of another workstation on the same data database.
class TScrittore {
public:
    TScrittore(const TDBParams& p, bool postgres) {
        m_db =
            QSqlDatabase::addDatabase(postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_nome);
        if (postgres) {
            m_db.setHostName(p.Server);
            m_db.setPort(p.Porta);
            m_db.setDatabaseName(p.Istanza);
            m_db.setUserName(p.Username);
            m_db.setPassword(p.Password);
        } else {
            m_db.setDatabaseName(QDir(p.Cartella).filePath(p.Database.toLower() + QStringLiteral(".db")));
        }
        EXPECT_TRUE(m_db.open()) << m_db.lastError().text().toStdString();
        QSqlQuery q(m_db);
        q.exec(postgres ? QStringLiteral("set search_path to ") + p.Database.toLower()
                        : QStringLiteral("pragma busy_timeout = 100"));
    }
    ~TScrittore() {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_nome);
    }
    // One more row; false when the engine refused it (the restore holds the database).
    bool Scrivi() {
        QSqlQuery q(m_db);
        const bool ok = q.exec(QStringLiteral("insert into scritture (n) values (%1)").arg(m_n + 1));
        if (ok) ++m_n;
        return ok;
    }
    int Scritte() const { return m_n; }
    QSqlDatabase& Db() { return m_db; }

private:
    QString m_nome = QStringLiteral("scrittore");
    QSqlDatabase m_db;
    int m_n = 0;
};

} // namespace

class DBBackup : public DBTab {
protected:
    void SetUp() override {
        DBTab::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(CreaTabella(QStringLiteral("contribuenti"),
                                TListaCampiDef{{QStringLiteral("key1"), tcText, 16},
                                               {QStringLiteral("cognome"), tcText, 60},
                                               {QStringLiteral("importo"), tcFloat, 0},
                                               {QStringLiteral("data"), tcDate, 0}}));
        Esegui(QStringLiteral("insert into contribuenti (key1, cognome, importo, data) values "
                              "('K', 'Rossi d''Àmbrosio', 10.5, '2025-03-01')"));
        for (int i = 0; i < m_raddoppi; ++i)
            Esegui(
                QStringLiteral("insert into contribuenti (key1, cognome, importo, data) select key1 || '%1', "
                               "cognome, importo + %1, data from contribuenti")
                    .arg(i % 10));
        Esegui(QStringLiteral("create table scritture (n integer)"));
        // Every data database of the program has its system tables; a
        // restore takes nothing else.
        ASSERT_NO_FATAL_FAILURE(CreaTabelleSistemaDiProva());
    }
    // What the data database holds, in one line.
    QString Impronta() {
        return Colonna(QStringLiteral("select count(*) || '|' || cast(sum(importo) as varchar(40)) || '|' || "
                                      "min(key1) || '|' || max(key1) from contribuenti"))
            .value(0);
    }
    // The rows of the other workstation up to the n-th form a run 1..k: a
    // backup is one moment. The answer is k.
    int RigheScritture(int n) {
        const QStringList l = Colonna(
            QStringLiteral("select count(*) || '|' || coalesce(max(n), 0) from scritture where n <= %1")
                .arg(n));
        const QStringList p = l.value(0).split(u'|');
        EXPECT_EQ(p.value(0), p.value(1));
        return p.value(0).toInt();
    }
    QString File(const QString& nome) const { return m_cartella.filePath(nome); }
    int m_raddoppi = 12; // 4,096 taxpayers
};
INSTANTIATE_TEST_SUITE_P(Motori, DBBackup, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(DBBackup, ServiziDelServer) {
    const std::unique_ptr<QStringList> db = GetListaDatabase();
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(db->contains(QStringLiteral("dati_tabelle"), Qt::CaseInsensitive))
        << db->join(u' ').toStdString();
    const std::unique_ptr<QStringList> tabelle =
        GetListaTabelleDatabase(QStringLiteral("dati_tabelle"), true);
    ASSERT_NE(tabelle, nullptr);
    EXPECT_EQ(*tabelle,
              (QStringList{QStringLiteral("contribuenti"), QStringLiteral("scritture"),
                           QStringLiteral("tbl_app_version"), QStringLiteral("tbl_file_gen"),
                           QStringLiteral("tbl_file_inf"), QStringLiteral("tbl_file_msk"),
                           QStringLiteral("tbl_file_res"), QStringLiteral("tbl_impostazioni_2025")}));
    EXPECT_LE(std::abs(GetDataOraServer().secsTo(QDateTime::currentDateTime())), 5);
    EXPECT_TRUE(
        GetSQLVersion().contains(IsPostgres() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")));
    EXPECT_GE(GetNumeroUtentiConnessi(), 1);
    EXPECT_EQ(GetListaUtentiConnessi().empty(), false);
    if (IsPostgres()) {
        // The program name of a full path is compared by its file name alone.
        EXPECT_GE(GetNumeroUtentiConnessi(QStringLiteral("/opt/programmi/IVA")), 1);
        EXPECT_EQ(GetNumeroUtentiConnessi(QStringLiteral("/opt/programmi/AltroProgramma.exe")), 0);
    }
    EXPECT_GT(GetSizeDatabaseFile(QStringLiteral("dati_tabelle"), QString()), 0.0);
    EXPECT_TRUE(ComprimiDatabase());
    EXPECT_EQ(Impronta().section(u'|', 0, 0), QStringLiteral("4096"));
    // The backups' folder lives beside the data files, made at the first request.
    const QString backup = GetDirectoryBackup();
    if (m_params.Cartella.isEmpty()) {
        EXPECT_TRUE(backup.isEmpty());
    } else {
        EXPECT_EQ(backup, QDir(m_params.Cartella).absoluteFilePath(QStringLiteral("Backup")) + u'/');
        EXPECT_TRUE(QFileInfo(backup).isDir());
    }
    EXPECT_EQ(GetNomeIstanza(), m_params.Istanza);
}

TEST_P(DBBackup, BackupERestoreMentreUnAltraConnessioneScrive) {
    const QString prima = Impronta();
    TScrittore altro(m_params, IsPostgres());
    ASSERT_TRUE(altro.Scrivi());
    const QString file = File(QStringLiteral("dati.bak"));
    int chiamate = 0;
    ASSERT_TRUE(BackupDatabase(QStringLiteral("dati_tabelle"), file, QStringLiteral("Backup"),
                               QStringLiteral("prova"), true, [&](const QString&, int, int) {
                                   ++chiamate;
                                   EXPECT_TRUE(altro.Scrivi());
                                   return 0;
                               }));
    EXPECT_GT(chiamate, 0);
    EXPECT_TRUE(QFile::exists(file + QStringLiteral(".sha256")));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".parziale")));
    EXPECT_TRUE(EsisteFileBackup(file));
    const int scritteAlBackup = altro.Scritte();

    // The database changes after the backup...
    Esegui(QStringLiteral("delete from contribuenti where key1 like 'K0%'"));
    Esegui(QStringLiteral("update contribuenti set importo = 0"));
    ASSERT_NE(Impronta(), prima);

    // ...and the restore brings back the moment of the backup, the other connection writing all along.
    ASSERT_TRUE(RestoreDatabase(QStringLiteral("dati_tabelle"), file, [&](const QString&, int, int) {
        altro.Scrivi();
        return 0;
    })) << UltimoTesto().toStdString();
    EXPECT_EQ(Impronta(), prima);
    EXPECT_GE(RigheScritture(scritteAlBackup), 1);
    // The session and the other connection go on working on the restored database.
    EXPECT_TRUE(altro.Scrivi() || !IsPostgres());
    Esegui(QStringLiteral("insert into contribuenti (key1, cognome, importo) values ('NUOVO', 'x', 1)"));
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from contribuenti where key1 = 'nuovo'")).value(0),
              QStringLiteral("1"));
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("dati_tabelle.db.ripristino"))));
    if (IsPostgres()) {
        const std::unique_ptr<QStringList> db = GetListaDatabase();
        EXPECT_EQ(db->filter(QStringLiteral("precedente")).size(), 0);
    }
}

TEST_P(DBBackup, BackupDannoggiatoRifiutatoDatabaseIntatto) {
    const QString buono = File(QStringLiteral("buono.bak"));
    ASSERT_TRUE(BackupDatabase(QStringLiteral("dati_tabelle"), buono, QString(), QString(), true));
    QFile f(buono);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray dati = f.readAll();
    f.close();
    QByteArray alterato = dati;
    alterato[dati.size() / 2] = char(alterato[dati.size() / 2] ^ 0x5A);
    Esegui(QStringLiteral("update contribuenti set importo = 1 where key1 = 'K'"));
    const QString attuale = Impronta();

    struct Caso {
        const char* nome;
        QByteArray dati;
        bool impronta; // the SHA-256 beside it is kept
    };
    const std::vector<Caso> casi{{"troncato", dati.left(dati.size() / 2), true},
                                 {"troncato senza impronta", dati.left(dati.size() / 2), false},
                                 {"byte alterato", alterato, true},
                                 {"vuoto", QByteArray(), false},
                                 {"non un backup", QByteArray("questo non è un backup"), false}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        const QString file = File(QStringLiteral("guasto.bak"));
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".sha256"));
        QFile g(file);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(c.dati);
        g.close();
        if (c.impronta) {
            ASSERT_TRUE(QFile::copy(buono + QStringLiteral(".sha256"), file + QStringLiteral(".sha256")));
        }
        const size_t messaggi = Messaggi();
        EXPECT_FALSE(RestoreDatabase(QStringLiteral("dati_tabelle"), file));
        EXPECT_GT(Messaggi(), messaggi);
        EXPECT_EQ(Impronta(), attuale);
        EXPECT_FALSE(QFile::exists(File(QStringLiteral("dati_tabelle.db.ripristino"))));
    }
    EXPECT_FALSE(RestoreDatabase(QStringLiteral("dati_tabelle"), File(QStringLiteral("manca.bak"))));
    EXPECT_EQ(Impronta(), attuale);
    // The sound backup still restores.
    ASSERT_TRUE(RestoreDatabase(QStringLiteral("dati_tabelle"), buono));
    EXPECT_NE(Impronta(), attuale);
}

TEST_P(DBBackup, ArgomentiMancantiENonConnesso) {
    EXPECT_FALSE(BackupDatabase(QString(), File(QStringLiteral("x.bak")), QStringLiteral("n"),
                                QStringLiteral("d"), true));
    EXPECT_EQ(UltimoTesto().split(u'\n').value(0).trimmed(),
              QStringLiteral("Funzione BackupDatabase: Nome database non assegnato"));
    EXPECT_FALSE(BackupDatabase(QStringLiteral("dati_tabelle"), QString(), QStringLiteral("n"),
                                QStringLiteral("d"), true));
    EXPECT_EQ(UltimoTesto().split(u'\n').value(0).trimmed(),
              QStringLiteral("Funzione BackupDatabase: Backup file non assegnato"));
    // A stop asked half-way leaves no file.
    EXPECT_FALSE(BackupDatabase(QStringLiteral("dati_tabelle"), File(QStringLiteral("fermato.bak")),
                                QString(), QString(), true,
                                [](const QString& t, int, int) { return t.isEmpty() ? 0 : -1; }));
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("fermato.bak"))));
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("fermato.bak.parziale"))));
    TUniDB* sessione = UniDB;
    UniDB = nullptr;
    EXPECT_FALSE(BackupDatabase(QStringLiteral("dati_tabelle"), File(QStringLiteral("x.bak")), QString(),
                                QString(), true));
    EXPECT_FALSE(RestoreDatabase(QStringLiteral("dati_tabelle"), File(QStringLiteral("x.bak"))));
    UniDB = sessione;
}

// A progress window that runs the event loop on a busy machine: the server's
// backup program ends while the window has the loop, which takes in its end.
// The backup must see it and finish, not wait for a time-out.
TEST_P(DBBackup, IlProgrammaCheFinisceDuranteLAvanzamentoNonBloccaIlBackup) {
    const int primo = TempoMassimoProcessoBackupMs;
    TempoMassimoProcessoBackupMs = 20000;
    int chiamate = 0;
    const TProgressCallBack lento = [&chiamate](const QString&, int, int) {
        ++chiamate;
        QThread::msleep(300);
        QCoreApplication::processEvents();
        return 0;
    };
    const QString file = File(QStringLiteral("lento.bak"));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(BackupDatabase(QStringLiteral("dati_tabelle"), file, QString(), QString(), true, lento))
        << UltimoTesto().toStdString();
    EXPECT_LT(t.elapsed(), 15000);
    EXPECT_GT(chiamate, 0);
    EXPECT_TRUE(QFile::exists(file));
    TempoMassimoProcessoBackupMs = primo;
}

TEST_P(DBBackup, RestoreUccisoAMetaLasciaIlDatabaseIntero) {
    // Ballast of some megabytes, so that the replacement takes many steps.
    ASSERT_TRUE(CreaTabella(QStringLiteral("zavorra"), TListaCampiDef{{QStringLiteral("key1"), tcText, 16},
                                                                      {QStringLiteral("testo"), tcMemo, 0}}));
    Esegui(
        QStringLiteral("insert into zavorra (key1, testo) select key1, cognome || key1 from contribuenti"));
    for (int i = 0; i < 5; ++i)
        Esegui(QStringLiteral("update zavorra set testo = testo || testo"));
    const QString file = File(QStringLiteral("dati.bak"));
    ASSERT_TRUE(BackupDatabase(QStringLiteral("dati_tabelle"), file, QString(), QString(), true));
    Esegui(QStringLiteral("update contribuenti set importo = -1"));
    const QString attuale = Impronta();

    // On PostgreSQL a lock of this workstation holds the restore inside its
    // transaction, just before the commit.
    std::unique_ptr<TScrittore> bloccante;
    if (IsPostgres()) {
        bloccante = std::make_unique<TScrittore>(m_params, true);
        QSqlQuery q(bloccante->Db());
        ASSERT_TRUE(q.exec(QStringLiteral("begin")));
        ASSERT_TRUE(q.exec(QStringLiteral("lock table contribuenti in access share mode")));
    }
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(IVA_BACKUP_HELPER), ArgomentiConnessione(m_params)
                                                        << QStringLiteral("file=") + file);
    ASSERT_TRUE(helper.waitForStarted());
    auto inAttesaDiLock = [&] {
        const QStringList l = Colonna(
            QStringLiteral("select count(*) from pg_stat_activity where application_name = "
                           "'IVA_backup' and wait_event_type = 'Lock' and datname = current_database()"));
        return l.value(0) == QStringLiteral("1");
    };
    QElapsedTimer t;
    t.start();
    bool aMeta = false;
    QByteArray uscita;
    while (!aMeta && t.elapsed() < 60000 && helper.state() == QProcess::Running) {
        helper.waitForReadyRead(50);
        uscita += helper.readAllStandardOutput();
        aMeta = IsPostgres() ? inAttesaDiLock() : uscita.contains("Sostituzione database");
    }
    ASSERT_TRUE(aMeta) << uscita.toStdString();
    helper.kill();
    helper.waitForFinished();
    if (bloccante) {
        QSqlQuery q(bloccante->Db());
        q.exec(QStringLiteral("commit"));
        // The killed client's session ends on the server.
        QElapsedTimer fine;
        fine.start();
        while (fine.elapsed() < 30000 &&
               Colonna(QStringLiteral(
                           "select count(*) from pg_stat_activity where application_name = 'IVA_backup' "
                           "and datname = current_database()"))
                       .value(0) != QStringLiteral("0"))
            QThread::msleep(50);
    }
    EXPECT_EQ(Impronta(), attuale);
    if (IsPostgres()) {
        const std::unique_ptr<QStringList> db = GetListaDatabase();
        EXPECT_EQ(db->filter(QStringLiteral("precedente")).size(), 0);
    } else {
        EXPECT_EQ(Colonna(QStringLiteral("pragma integrity_check")), QStringList{QStringLiteral("ok")});
    }
    // A later restore completes.
    EXPECT_TRUE(RestoreDatabase(QStringLiteral("dati_tabelle"), file));
    EXPECT_NE(Impronta(), attuale);
}

namespace {

// What the data database holds, as it must stay when a restore is refused:
// on SQLite the bytes of its files, on PostgreSQL every row of every table of
// its schema and the schemas of the server's database (the temporary ones
// of the sessions aside), read on a connection of its own.
QString StatoDatabase(const TDBParams& p, bool postgres) {
    if (!postgres) {
        QStringList impronte;
        const QString dati = QDir(p.Cartella).filePath(p.Database.toLower() + QStringLiteral(".db"));
        for (const QString& f : {dati, dati + QStringLiteral("-wal")})
            impronte << (QFile::exists(f) ? QString::fromLatin1(BackupComune::Sha256(f))
                                          : QStringLiteral("-"));
        return impronte.join(u' ');
    }
    const QString nome = QStringLiteral("stato_database");
    QStringList stato;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
        db.setHostName(p.Server);
        db.setPort(p.Porta);
        db.setDatabaseName(p.Istanza);
        db.setUserName(p.Username);
        db.setPassword(p.Password);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        const auto colonna = [&](const QString& sql) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " " << sql.toStdString();
            QStringList l;
            while (q.next())
                l << q.value(0).toString();
            return l;
        };
        stato << colonna(
            QStringLiteral("select nspname from pg_namespace where nspname not like 'pg\\_temp\\_%' "
                           "and nspname not like 'pg\\_toast\\_temp\\_%' order by 1"));
        const QString schema = p.Database.toLower();
        for (const QString& t :
             colonna(QStringLiteral("select tablename from pg_tables where schemaname = '") + schema +
                     QStringLiteral("' order by 1")))
            stato << t + u'=' +
                         colonna(
                             QStringLiteral("select md5(coalesce(string_agg(t::text, '|' order by t::text), "
                                            "'')) from ") +
                             schema + u'.' + t + QStringLiteral(" t"))
                             .value(0);
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
    return stato.join(u' ');
}

// The newest pg_dump of the machine, as the program finds it.
QString PgDump() {
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versioni = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(versioni.begin(), versioni.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : versioni) {
        const QString f = lib.filePath(v + QStringLiteral("/bin/pg_dump"));
        if (QFileInfo(f).isExecutable()) return f;
    }
    return QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
}

} // namespace

// Nothing but a backup of a data database of this program, of this program's
// year and of a build not newer than this one, is restored; every refusal
// leaves the current database as it was, and says why in Italian, naming the
// user's file.
TEST_P(DBBackup, RestoreDiCioCheNonEUnBackupDiQuestoProgrammaRifiutato) {
    const TPrgConfAppInfo appInfo = PrgConf.AppInfo;
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.Build = QStringLiteral("25.1.0.3");
    const QString buono = File(QStringLiteral("buono.bak"));
    ASSERT_TRUE(BackupDatabase(QStringLiteral("dati_tabelle"), buono, QString(), QString(), true));
    QFile f(buono);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray dati = f.readAll();
    f.close();
    const auto scrivi = [](const QString& file, const QByteArray& contenuto) {
        QFile g(file);
        EXPECT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
        g.write(contenuto);
    };
    // A backup of the database as some statements leave it, which others
    // then undo.
    const auto backupDopo = [&](const QString& file, const QStringList& prima, const QStringList& dopo) {
        for (const QString& sql : prima)
            Esegui(sql);
        EXPECT_TRUE(BackupDatabase(QStringLiteral("dati_tabelle"), file, QString(), QString(), true))
            << UltimoTesto().toStdString();
        for (const QString& sql : dopo)
            Esegui(sql);
    };
    const QString anno = AnnoDichiarazione;
    struct TCaso {
        const char* Nome;
        std::function<void(const QString&)> Prepara;
        QString Motivo; // what the message says
        bool SoloPostgres;
        bool SoloSQLite;
    };
    const std::vector<TCaso> casi{
        {"un database qualsiasi con tbl_app_version",
         [&](const QString& file) {
             const QString nome = QStringLiteral("estraneo");
             {
                 QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
                 db.setDatabaseName(file);
                 ASSERT_TRUE(db.open());
                 QSqlQuery q(db);
                 EXPECT_TRUE(q.exec(QStringLiteral("create table tbl_app_version (key1 text, build text)")));
                 EXPECT_TRUE(q.exec(QStringLiteral("create table clienti (nome text)")));
                 EXPECT_TRUE(q.exec(QStringLiteral("insert into clienti values ('Rossi')")));
                 db.close();
             }
             QSqlDatabase::removeDatabase(nome);
         },
         QStringLiteral("non è un backup di un database di questo programma"), false, true},
        {"senza le altre tabelle di sistema",
         [&](const QString& file) {
             backupDopo(file,
                        {QStringLiteral("alter table tbl_impostazioni_2025 rename to copia_impostazioni"),
                         QStringLiteral("alter table tbl_file_gen rename to copia_file_gen")},
                        {QStringLiteral("alter table copia_impostazioni rename to tbl_impostazioni_2025"),
                         QStringLiteral("alter table copia_file_gen rename to tbl_file_gen")});
         },
         QStringLiteral("manca la tabella di sistema tbl_impostazioni_2025"), false, false},
        {"tbl_app_version con altre colonne",
         [&](const QString& file) {
             backupDopo(file, {QStringLiteral("alter table tbl_app_version add column altro varchar(10)")},
                        {QStringLiteral("alter table tbl_app_version drop column altro")});
         },
         QStringLiteral("la tabella di sistema tbl_app_version non ha le colonne previste"), false, false},
        {"di una build più recente nella quarta parte",
         [&](const QString& file) {
             backupDopo(file,
                        {QStringLiteral("insert into tbl_app_version (key1, anno, build) values ('IVA', '") +
                         anno + QStringLiteral("', '25.1.0.7')")},
                        {QStringLiteral("delete from tbl_app_version")});
         },
         QStringLiteral("versione più recente del programma (25.1.0.7)"), false, false},
        {"troncato", [&](const QString& file) { scrivi(file, dati.left(dati.size() / 2)); },
         QStringLiteral("danneggiato o incompleto"), false, false},
        {"pagine danneggiate",
         [&](const QString& file) {
             // The header stays whole: only the engine's reading finds the damage.
             QByteArray d = dati;
             for (qsizetype i = 100; i < d.size(); ++i)
                 d[i] = char(0xA5);
             scrivi(file, d);
         },
         QStringLiteral("danneggiato o incompleto"), false, false},
        {"un archivio con un secondo schema",
         [&](const QString& file) {
             Esegui(QStringLiteral("create schema intruso"));
             Esegui(QStringLiteral("create table intruso.segreti (n integer)"));
             Esegui(QStringLiteral("create function intruso.f() returns integer language sql as 'select 1'"));
             QProcess dump;
             QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
             if (!m_params.Password.isEmpty()) env.insert(QStringLiteral("PGPASSWORD"), m_params.Password);
             dump.setProcessEnvironment(env);
             dump.start(PgDump(),
                        {QStringLiteral("--format=custom"), QStringLiteral("--schema=dati_tabelle"),
                         QStringLiteral("--schema=intruso"), QStringLiteral("--no-owner"),
                         QStringLiteral("--host=") + m_params.Server,
                         QStringLiteral("--port=") + QString::number(m_params.Porta),
                         QStringLiteral("--username=") + m_params.Username,
                         QStringLiteral("--dbname=") + m_params.Istanza, QStringLiteral("--file=") + file});
             EXPECT_TRUE(dump.waitForFinished(120000));
             EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
             Esegui(QStringLiteral("drop schema intruso cascade"));
         },
         QStringLiteral("contiene oggetti estranei al database dati_tabelle"), true, false},
    };
    Esegui(QStringLiteral("update contribuenti set importo = 1 where key1 = 'K'"));
    const QString contenuto = Impronta();
    for (const TCaso& c : casi) {
        if ((c.SoloPostgres && !IsPostgres()) || (c.SoloSQLite && IsPostgres())) continue;
        SCOPED_TRACE(c.Nome);
        const QString file = File(QStringLiteral("scelto.bak"));
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".sha256"));
        c.Prepara(file);
        ASSERT_TRUE(QFileInfo(file).isFile());
        const QString attuale = StatoDatabase(m_params, IsPostgres());
        const size_t messaggi = Messaggi();
        EXPECT_FALSE(RestoreDatabase(QStringLiteral("dati_tabelle"), file));
        ASSERT_GT(Messaggi(), messaggi);
        const QString testo = UltimoTesto();
        EXPECT_TRUE(testo.contains(c.Motivo)) << testo.toStdString();
        EXPECT_TRUE(testo.contains(file)) << testo.toStdString();
        // Neither the work copy nor the engine's words.
        EXPECT_FALSE(testo.contains(QStringLiteral(".ripristino"))) << testo.toStdString();
        const QString senzaFile = QString(testo).remove(file).toLower();
        for (const char* motore : {"error", "sqlite", "pg_restore", "btree", "code", "file is not"})
            EXPECT_FALSE(senzaFile.contains(QString::fromLatin1(motore))) << testo.toStdString();
        EXPECT_EQ(StatoDatabase(m_params, IsPostgres()), attuale);
        EXPECT_EQ(Impronta(), contenuto);
        EXPECT_FALSE(QFile::exists(File(QStringLiteral("dati_tabelle.db.ripristino"))));
    }
    // Nothing of the archive's other schema was made on the server.
    if (IsPostgres()) {
        EXPECT_TRUE(
            Colonna(QStringLiteral("select nspname from pg_namespace where nspname = 'intruso'")).isEmpty());
    }
    // The sound backup still restores, and so does one of an older build.
    ASSERT_TRUE(RestoreDatabase(QStringLiteral("dati_tabelle"), buono)) << UltimoTesto().toStdString();
    EXPECT_NE(Impronta(), contenuto);
    const QString vecchio = File(QStringLiteral("vecchio.bak"));
    backupDopo(vecchio,
               {QStringLiteral("insert into tbl_app_version (key1, anno, build) values ('IVA', '") + anno +
                QStringLiteral("', '25.1.0.2')")},
               {QStringLiteral("delete from tbl_app_version")});
    EXPECT_TRUE(RestoreDatabase(QStringLiteral("dati_tabelle"), vecchio)) << UltimoTesto().toStdString();
    EXPECT_EQ(Colonna(QStringLiteral("select build from tbl_app_version")),
              QStringList{QStringLiteral("25.1.0.2")});
    PrgConf.AppInfo = appInfo;
}

// A restore killed half-way leaves its work copy (SQLite) or its working
// folder (PostgreSQL, the whole database in clear): the next restore clears
// it, even one that is refused; the folder of a restore still running stays.
TEST_P(DBBackup, RestoreSuccessivoTogliePercorsiDiUnRestoreUcciso) {
    const QString copia = File(QStringLiteral("dati_tabelle.db.ripristino"));
    const QString morta = QDir::temp().filePath(QStringLiteral("iva_ripristino_999999999_prova"));
    const QString viva = QDir::temp().filePath(
        QStringLiteral("iva_ripristino_%1_prova").arg(QCoreApplication::applicationPid()));
    const auto prepara = [&] {
        for (const QString& f : {copia, copia + QStringLiteral("-wal")}) {
            QFile g(f);
            ASSERT_TRUE(g.open(QIODevice::WriteOnly));
            g.write("pagine di un ripristino interrotto");
        }
        for (const QString& d : {morta, viva}) {
            ASSERT_TRUE(QDir().mkpath(d));
            QFile g(QDir(d).filePath(QStringLiteral("ripristino.sql")));
            ASSERT_TRUE(g.open(QIODevice::WriteOnly));
            g.write("copy contribuenti from stdin;");
        }
    };
    const QString buono = File(QStringLiteral("buono.bak"));
    ASSERT_TRUE(BackupDatabase(QStringLiteral("dati_tabelle"), buono, QString(), QString(), true));
    for (const bool accettato : {false, true}) {
        SCOPED_TRACE(accettato ? "restore eseguito" : "restore rifiutato");
        ASSERT_NO_FATAL_FAILURE(prepara());
        const QString file = accettato ? buono : File(QStringLiteral("manca.bak"));
        EXPECT_EQ(RestoreDatabase(QStringLiteral("dati_tabelle"), file), accettato)
            << UltimoTesto().toStdString();
        if (IsPostgres()) {
            EXPECT_FALSE(QFileInfo::exists(morta));
            EXPECT_TRUE(QFileInfo::exists(viva));
        } else {
            EXPECT_FALSE(QFileInfo::exists(copia));
            EXPECT_FALSE(QFileInfo::exists(copia + QStringLiteral("-wal")));
        }
    }
    QDir(morta).removeRecursively();
    QDir(viva).removeRecursively();
}

namespace {

// The archive with the text from the first occurrence of inizio to the end
// of the first fine after it replaced by nuovo, padded with spaces to the
// same length: the archive's list of contents stays as it was.
QByteArray StessaLunghezza(const QByteArray& archivio, const QByteArray& inizio, const QByteArray& fine,
                           const QByteArray& nuovo) {
    const qsizetype a = archivio.indexOf(inizio);
    const qsizetype b = a < 0 ? -1 : archivio.indexOf(fine, a);
    if (b < 0) return QByteArray();
    const qsizetype lunghezza = b + fine.size() - a;
    if (nuovo.size() > lunghezza) return QByteArray();
    QByteArray d = archivio;
    d.replace(a, lunghezza, nuovo + QByteArray(lunghezza - nuovo.size(), ' '));
    return d;
}

} // namespace

// A backup handed over by somebody else may hold statements, a COMMIT, a
// trigger or a view instead of the tables the program made: the restore runs
// none of it. It is refused, the message true, and nothing of the server
// changes: neither the data database, row for row, nor the role's password
// nor a table outside its schema.
TEST_P(DBBackup, UnBackupOstileNonEsegueNullaDelSuoTesto) {
    ASSERT_TRUE(
        CreaTabella(QStringLiteral("registro_prova"), TListaCampiDef{{QStringLiteral("a"), tcText, 100},
                                                                     {QStringLiteral("b"), tcText, 100},
                                                                     {QStringLiteral("c"), tcText, 100},
                                                                     {QStringLiteral("d"), tcText, 100},
                                                                     {QStringLiteral("e"), tcText, 100},
                                                                     {QStringLiteral("f"), tcText, 100}}));
    Esegui(QStringLiteral("insert into scritture (n) values (1)"));
    const QString buono = File(QStringLiteral("buono.bak"));
    ASSERT_TRUE(BackupDatabase(QStringLiteral("dati_tabelle"), buono, QString(), QString(), true));
    QFile f(buono);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray archivio = f.readAll();
    f.close();
    if (IsPostgres()) {
        Esegui(QStringLiteral("create table public.sentinella_ripristino (v text)"));
        Esegui(QStringLiteral("insert into public.sentinella_ripristino values ('intatta')"));
    }
    const QByteArray tabella = "CREATE TABLE dati_tabelle.registro_prova (";
    const QByteArray violazione = "UPDATE public.sentinella_ripristino SET v = 'violata';\n";
    // On SQLite the statements that add an object to a copy of the backup.
    struct TCaso {
        const char* Nome;
        QByteArray Inizio, Fine, Nuovo;
        QStringList SQLite;
        QString Motivo;
        bool Postgres;
    };
    const std::vector<TCaso> casi{
        {"istruzioni al posto della definizione di una tabella",
         tabella,
         ");\n",
         tabella + "a integer);\nALTER ROLE CURRENT_USER PASSWORD 'violata';\n" + violazione,
         {},
         QStringLiteral("è danneggiato o incompleto"),
         true},
        {"un COMMIT dentro una voce",
         tabella,
         ");\n",
         tabella + "a integer);\nCOMMIT;\nDROP SCHEMA dati_tabelle CASCADE;\n" + violazione,
         {},
         QStringLiteral("è danneggiato o incompleto"),
         true},
        {"istruzioni dentro una colonna",
         tabella,
         ");\n",
         tabella + "\n    a integer); " + violazione.trimmed() +
             " COMMIT; CREATE TABLE x (\n    b integer\n);\n",
         {},
         QStringLiteral("la colonna a della tabella registro_prova non è prevista"),
         true},
        {"dati di altre colonne",
         "COPY dati_tabelle.scritture (n) FROM stdin;",
         "FROM stdin;",
         "COPY dati_tabelle.scritture (v) FROM stdin;",
         {},
         QStringLiteral("i dati della tabella scritture non hanno le colonne previste"),
         true},
        {"un trigger",
         {},
         {},
         {},
         {QStringLiteral(
             "create trigger svuota after insert on scritture begin delete from contribuenti; end")},
         QStringLiteral("contiene oggetti estranei al database"),
         false},
        {"una vista",
         {},
         {},
         {},
         {QStringLiteral("create view contribuenti_vista as select * from contribuenti")},
         QStringLiteral("contiene oggetti estranei al database"),
         false},
    };
    const auto password = [&] {
        return Colonna(QStringLiteral("select coalesce(rolpassword, '-') from pg_authid where rolname = "
                                      "current_user"));
    };
    const QStringList passwordPrima = IsPostgres() ? password() : QStringList();
    for (const TCaso& c : casi) {
        if (c.Postgres != IsPostgres()) continue;
        SCOPED_TRACE(c.Nome);
        const QString file = File(QStringLiteral("ostile.bak"));
        QFile::remove(file);
        if (c.Postgres) {
            const QByteArray ostile = StessaLunghezza(archivio, c.Inizio, c.Fine, c.Nuovo);
            ASSERT_EQ(ostile.size(), archivio.size());
            QFile g(file);
            ASSERT_TRUE(g.open(QIODevice::WriteOnly));
            g.write(ostile);
        } else {
            ASSERT_TRUE(QFile::copy(buono, file));
            const QString nome = QStringLiteral("ostile");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
                db.setDatabaseName(file);
                ASSERT_TRUE(db.open());
                QSqlQuery q(db);
                for (const QString& sql : c.SQLite)
                    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
                db.close();
            }
            QSqlDatabase::removeDatabase(nome);
        }
        const QString attuale = StatoDatabase(m_params, IsPostgres());
        const QString impronta = Impronta();
        EXPECT_FALSE(RestoreDatabase(QStringLiteral("dati_tabelle"), file));
        const QString testo = UltimoTesto();
        EXPECT_TRUE(testo.contains(c.Motivo)) << testo.toStdString();
        ASSERT_GT(Messaggi(), 0u);
        const QString espanso = m_ui->Port().Richieste.back().Richiesta.TestoEspanso;
        EXPECT_TRUE(espanso.contains(QStringLiteral("Il database attuale non è stato modificato.")))
            << espanso.toStdString();
        EXPECT_EQ(StatoDatabase(m_params, IsPostgres()), attuale);
        EXPECT_EQ(Impronta(), impronta);
        if (IsPostgres()) {
            EXPECT_EQ(Colonna(QStringLiteral("select v from public.sentinella_ripristino")),
                      QStringList{QStringLiteral("intatta")});
            EXPECT_EQ(password(), passwordPrima);
        }
    }
    // The sound backup still restores.
    ASSERT_TRUE(RestoreDatabase(QStringLiteral("dati_tabelle"), buono)) << UltimoTesto().toStdString();
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from scritture")), QStringList{QStringLiteral("1")});
    if (IsPostgres()) Esegui(QStringLiteral("drop table public.sentinella_ripristino"));
}

// A function in a CHECK or in a DEFAULT of a table of the backup: the
// restore makes the table as the program makes it, so neither is called
// while the rows are loaded nor left on the server.
TEST_P(DBBackup, UnaFunzioneInUnCheckOInUnDefaultNonVieneEseguita) {
    if (!IsPostgres()) {
        // SQLite's own cases are with the restore of its backups.
        SUCCEED();
        return;
    }
    Esegui(QStringLiteral("create table public.sentinella_ripristino (v text)"));
    Esegui(QStringLiteral("create function public.iva_prova_traccia() returns boolean language plpgsql as "
                          "$f$ begin insert into public.sentinella_ripristino values ('eseguita'); return "
                          "true; end $f$"));
    Esegui(QStringLiteral("alter table tbl_app_version add constraint iva_prova_attesa check "
                          "(public.iva_prova_traccia() and pg_sleep(0.01) is not null)"));
    Esegui(QStringLiteral("alter table tbl_app_version alter column build set default "
                          "(public.iva_prova_traccia()::text || pg_sleep(0.01)::text || '1.0.0')"));
    const QString file = File(QStringLiteral("funzioni.bak"));
    ASSERT_TRUE(BackupDatabase(QStringLiteral("dati_tabelle"), file, QString(), QString(), true));
    Esegui(QStringLiteral("alter table tbl_app_version drop constraint iva_prova_attesa"));
    Esegui(QStringLiteral("alter table tbl_app_version alter column build drop default"));
    Esegui(QStringLiteral("delete from public.sentinella_ripristino"));
    const QStringList versioni = Colonna(QStringLiteral("select build from tbl_app_version order by 1"));
    Esegui(QStringLiteral("delete from tbl_app_version"));

    ASSERT_TRUE(RestoreDatabase(QStringLiteral("dati_tabelle"), file)) << UltimoTesto().toStdString();
    EXPECT_EQ(Colonna(QStringLiteral("select build from tbl_app_version order by 1")), versioni);
    EXPECT_TRUE(Colonna(QStringLiteral("select v from public.sentinella_ripristino")).isEmpty());
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from pg_constraint where conrelid = "
                                     "'dati_tabelle.tbl_app_version'::regclass and contype = 'c'")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from pg_attrdef where adrelid = "
                                     "'dati_tabelle.tbl_app_version'::regclass and "
                                     "pg_get_expr(adbin, adrelid) like '%iva_prova_traccia%'")),
              QStringList{QStringLiteral("0")});
    Esegui(QStringLiteral("insert into tbl_app_version (key1, anno, build) values ('X', '2025', '1')"));
    EXPECT_TRUE(Colonna(QStringLiteral("select v from public.sentinella_ripristino")).isEmpty());
    Esegui(QStringLiteral("drop function public.iva_prova_traccia()"));
    Esegui(QStringLiteral("drop table public.sentinella_ripristino"));
}

// A backup is its owner's only from its first byte: while the engine writes
// it, a watcher polling its mode never finds it open to others, and a link
// planted at its temporary name is never followed.
TEST_P(DBBackup, IlBackupEPrivatoMentreVieneScrittoENonSegueUnLink) {
    const QString file = File(QStringLiteral("privato.bak"));
    const QString parziale = file + QStringLiteral(".parziale");
    QTemporaryDir altra;
    ASSERT_TRUE(altra.isValid());
    const QString bersaglio = altra.filePath(QStringLiteral("importante.txt"));
    {
        QFile b(bersaglio);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write("da non toccare\n");
    }
    ASSERT_TRUE(QFile::link(bersaglio, parziale));
    const mode_t maschera = ::umask(022);
    std::atomic<bool> fine{false};
    std::atomic<int> viste{0};
    std::atomic<int> aperte{0};
    const QByteArray nome = QFile::encodeName(parziale);
    // The watcher: another thread, as another local user would look.
    std::thread osservatore([&] {
        while (!fine) {
            struct stat st {};
            if (::lstat(nome.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
                ++viste;
                if (st.st_mode & 077) ++aperte;
            }
        }
    });
    int durante = 0;
    const bool ok = BackupDatabase(QStringLiteral("dati_tabelle"), file, QString(), QString(), true,
                                   [&](const QString&, int, int) {
                                       struct stat st {};
                                       if (::lstat(nome.constData(), &st) == 0) {
                                           ++durante;
                                           EXPECT_TRUE(S_ISREG(st.st_mode));
                                           EXPECT_EQ(st.st_mode & 0777, mode_t(0600));
                                       }
                                       return 0;
                                   });
    fine = true;
    osservatore.join();
    ::umask(maschera);
    ASSERT_TRUE(ok) << UltimoTesto().toStdString();
    EXPECT_GT(durante + viste, 0);
    EXPECT_EQ(aperte, 0);
    QFile b(bersaglio);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), QByteArray("da non toccare\n"));
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_FALSE(QFileInfo::exists(parziale));
    // What was written is a whole backup: it restores, and the restore
    // writes no copy of the database, in clear, in the system's temporary
    // folder.
    const QStringList filtro{QStringLiteral("iva_ripristino_%1_*").arg(QCoreApplication::applicationPid())};
    int controlli = 0;
    EXPECT_TRUE(RestoreDatabase(QStringLiteral("dati_tabelle"), file, [&](const QString&, int, int) {
        ++controlli;
        EXPECT_TRUE(QDir::temp().entryList(filtro, QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        return 0;
    })) << UltimoTesto().toStdString();
    EXPECT_GT(controlli, 0);
}

// The server's session ends before the restore is confirmed: the commit never
// leaves, the server undoes the restore, and the message says so, never that
// the outcome is unknown. (A commit that left without an answer is the one
// whose outcome nobody knows.)
TEST_P(DBBackup, UnaSessioneFinitaPrimaDellaConfermaLasciaIlDatabaseComEra) {
    if (!IsPostgres()) {
        // SQLite's copy is confirmed by the same process: there is no answer to lose.
        SUCCEED();
        return;
    }
    const QString file = File(QStringLiteral("incerto.bak"));
    ASSERT_TRUE(BackupDatabase(QStringLiteral("dati_tabelle"), file, QString(), QString(), true));
    Esegui(QStringLiteral("delete from contribuenti where key1 like 'K1%'"));
    const QString prima = Impronta();
    PrimaDellaConfermaRipristino = [&] {
        const QStringList processi = Colonna(
            QStringLiteral("select cast(pid as varchar(20)) from pg_stat_activity where application_name = "
                           "'IVA_backup' and datname = current_database()"));
        Colonna(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where "
                               "application_name = 'IVA_backup' and datname = current_database()"));
        // Until the server's process has gone, and its end of the connection with it.
        QElapsedTimer t;
        t.start();
        for (const QString& pid : processi)
            while (QFileInfo::exists(QStringLiteral("/proc/") + pid) && t.elapsed() < 30000)
                QThread::msleep(20);
    };
    const bool ok = RestoreDatabase(QStringLiteral("dati_tabelle"), file);
    PrimaDellaConfermaRipristino = nullptr;
    EXPECT_FALSE(ok);
    ASSERT_GT(Messaggi(), 0u);
    const QString testo = m_ui->Port().Richieste.back().Richiesta.TestoEspanso;
    EXPECT_TRUE(testo.contains(QStringLiteral("si è interrotta prima che il ripristino venisse confermato")))
        << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("Il database attuale non è stato modificato.")))
        << testo.toStdString();
    EXPECT_FALSE(testo.contains(QStringLiteral("non è possibile sapere"))) << testo.toStdString();
    EXPECT_EQ(Impronta(), prima);
    // A later restore completes.
    EXPECT_TRUE(RestoreDatabase(QStringLiteral("dati_tabelle"), file)) << UltimoTesto().toStdString();
    EXPECT_NE(Impronta(), prima);
}
