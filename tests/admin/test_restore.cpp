// The restore of the database in use from a backup file, on both engines:
// a round trip under the full lock; damaged, cut, foreign and misnamed
// backups refused with the database untouched; the guard against other
// connections.

#include "FixtureAdmin.h"

#include "admin/LibBackupDatabase.h"
#include "database/LibDB.h"
#include "database/LibDBBackup.h"
#include "database/LibDBSistema.h"
#include "database/LibLockUtils.h"
#include "database/LibVersioni.h"
#include "database/system/LibImpostazioni.h"
#include "framework/LibPrgConf.h"
#include "support/DatabaseProva.h"
#include "support/FinestreProva.h"
#include "support/HelperLock.h"
#include "support/ServerPostgresTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace {

QString Oggi() {
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

bool FullLockPreso() {
    for (const TSezioneLock& s : LeggiVociLock())
        if (s.Sezione == QStringLiteral("FULL_LOCK")) return true;
    return false;
}

} // namespace

class AdminRestore : public AdminDB {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AdminDB::SetUp());
        // As at the program's start: the version table names this build.
        PrgConf.AppInfo.Build = QStringLiteral("25.1.0");
        ASSERT_NO_FATAL_FAILURE(CreaTabelleSistemaDiProva());
        ASSERT_TRUE(VerificaVersioneApplicazione());
    }
    // Answers the restore's questions: go on, no backup first, and go on
    // past the other connections when that question comes.
    void RispondiSi(bool backupPrima = false) {
        m_ui->Port().PremiBottone(0);
        m_ui->Port().PremiBottone(backupPrima ? 0 : 1);
        if (GetListaUtentiConnessi().size() > 1) m_ui->Port().PremiBottone(0);
    }
    // Today's daily backup of a database, made now.
    QString Backup(const QString& database) {
        const QString file = FileBackup(database, Oggi());
        QStringList salvati;
        EXPECT_TRUE(EseguiBackupGiornaliero(0, &salvati));
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        return file;
    }
    size_t Eccezioni() const { return m_ui->Port().Conta(TTipoRichiesta::Eccezione); }
};
INSTANTIATE_TEST_SUITE_P(Motori, AdminRestore, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(AdminRestore, AndataERitornoSottoLockCompleto) {
    const QString file = Backup(QStringLiteral("dati_backup"));
    const QString originale = Impronta();
    Esegui(QStringLiteral("delete from contribuenti where importo = 100"));
    Esegui(QStringLiteral("insert into contribuenti values ('BNCLRA90C03L219Y', 'Bianchi', 7)"));
    ASSERT_NE(Impronta(), originale);

    RispondiSi(true);
    ScegliFile(file);
    bool vista = false;
    bool full = false;
    const auto osserva = AllaComparsa(
        QStringLiteral("BackupForm"),
        [&](QWidget* w) {
            vista = true;
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Restore database in corso..."));
            EXPECT_EQ(Controllo<QLabel>(w, QStringLiteral("LabelRiga1"))->text(),
                      QStringLiteral("Restore del database: dati_backup"));
            EXPECT_EQ(Controllo<QLabel>(w, QStringLiteral("LabelRiga2"))->text(),
                      QStringLiteral("Nome file di backup: ") + QDir::toNativeSeparators(file));
            full = FullLockPreso();
            Fotografa(w, QStringLiteral("restore_database.png"));
        },
        QStringLiteral("Restore database in corso..."));
    RestoreDatabaseDaBackup();
    EXPECT_TRUE(vista);
    EXPECT_TRUE(full);
    EXPECT_FALSE(FullLockPreso());
    EXPECT_EQ(Eccezioni(), 0u);
    EXPECT_EQ(Impronta(), originale);
    const auto& richieste = m_ui->Port().Richieste;
    ASSERT_GE(richieste.size(), 3u);
    EXPECT_EQ(richieste[0].Richiesta.Testo,
              QStringLiteral("Attenzione tutti i dati contenuti nel database(dati_backup)\r\n"
                             "verranno sostituiti con i dati presenti nel file di backup (") +
                  QDir::toNativeSeparators(file) +
                  QStringLiteral(")\r\nProcedere con il ripristino del database?"));
    EXPECT_EQ(richieste[1].Richiesta.Testo,
              QStringLiteral("Effettuare un backup del database(dati_backup) prima di procedere?"));
    EXPECT_EQ(richieste.back().Richiesta.Testo,
              QStringLiteral("Restore del database(dati_backup) effettuato.\r\n"
                             "Per rendere effettive le impostazioni, è necessario uscire e rientrare nel "
                             "programma"));
    // The backup asked for first holds the data as they were before the restore.
    const QStringList suRichiesta =
        QDir(CartellaBackup())
            .entryList({QStringLiteral("*dati_backup_") + Oggi() + QStringLiteral("??????.bak")});
    EXPECT_EQ(suRichiesta.size(), 1);
    // The session goes on working on the restored database.
    Esegui(QStringLiteral("insert into contribuenti values ('BNCLRA90C03L219Y', 'Bianchi', 7)"));
}

// The daily backup names the preinstalled instance by the program's own
// word; a backup written before, under the instance's stored name, is still
// taken back.
TEST_P(AdminRestore, IlVecchioNomeDelBackupSiRipristinaAncora) {
    const QString nuovo = Backup(QStringLiteral("dati_backup"));
    EXPECT_EQ(IstanzaNelNomeBackup(ISTANZA_PREDEFINITA), QStringLiteral("dichiarazioneiva"));
    EXPECT_FALSE(QFileInfo(nuovo).fileName().contains(ISTANZA_PREDEFINITA.toLower())) << nuovo.toStdString();
    const QString originale = Impronta();
    const QString vecchio = CartellaBackup() + QStringLiteral("backup_") + m_params.Istanza.toLower() +
                            QStringLiteral("_dati_backup_") +
                            QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyyMMdd")) +
                            QStringLiteral(".bak");
    ASSERT_TRUE(QFile::copy(nuovo, vecchio));
    ASSERT_TRUE(QFile::copy(nuovo + QStringLiteral(".sha256"), vecchio + QStringLiteral(".sha256")));
    Esegui(QStringLiteral("insert into contribuenti values ('BNCLRA90C03L219Y', 'Bianchi', 7)"));
    ASSERT_NE(Impronta(), originale);
    RispondiSi(true);
    ScegliFile(vecchio);
    RestoreDatabaseDaBackup();
    EXPECT_EQ(Eccezioni(), 0u);
    EXPECT_EQ(Impronta(), originale);
    for (const auto& r : m_ui->Port().Richieste)
        EXPECT_FALSE(r.Richiesta.Testo.contains(QStringLiteral("non valido")))
            << r.Richiesta.Testo.toStdString();
}

TEST_P(AdminRestore, BackupNonValidiRifiutatiDatabaseIntatto) {
    ASSERT_NO_FATAL_FAILURE(CreaAltroDatabase(QStringLiteral("altro_db")));
    const QString buono = Backup(QStringLiteral("dati_backup"));
    const QString altro = FileBackup(QStringLiteral("altro_db"), Oggi());
    ASSERT_TRUE(QFileInfo(altro).isFile());
    QFile f(buono);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray contenuto = f.readAll();
    f.close();
    const auto scrivi = [](const QString& file, const QByteArray& dati) {
        QFile d(file);
        EXPECT_TRUE(d.open(QIODevice::WriteOnly | QIODevice::Truncate));
        d.write(dati);
    };
    const QString ieri = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyyMMdd"));
    struct TCaso {
        const char* Nome;
        std::function<QString()> Prepara; // the file the user picks
        bool NomeRifiutato;               // refused by its name, before any question
        bool SoloPostgres;
    };
    const TCaso casi[] = {
        {"danneggiato",
         [&] {
             const QString file = FileBackup(QStringLiteral("dati_backup"), ieri);
             QByteArray d = contenuto;
             for (qsizetype i = d.size() / 2; i < d.size() / 2 + 64 && i < d.size(); ++i)
                 d[i] = char(~d[i]);
             scrivi(file, d);
             QFile::copy(buono + QStringLiteral(".sha256"), file + QStringLiteral(".sha256"));
             return file;
         },
         false, false},
        {"troncato",
         [&] {
             const QString file = FileBackup(QStringLiteral("dati_backup"), ieri);
             QFile::remove(file + QStringLiteral(".sha256"));
             scrivi(file, contenuto.left(contenuto.size() / 2));
             return file;
         },
         false, false},
        {"vuoto",
         [&] {
             const QString file = FileBackup(QStringLiteral("dati_backup"), ieri);
             QFile::remove(file + QStringLiteral(".sha256"));
             scrivi(file, QByteArray());
             return file;
         },
         false, false},
        {"di un altro database", [&] { return altro; }, true, false},
        {"di un database dal nome che lo contiene",
         [&] {
             const QString file = CartellaBackup() + QStringLiteral("backup_") +
                                  IstanzaNelNomeBackup(m_params.Istanza) + QStringLiteral("_dati_backup2_") +
                                  Oggi() + QStringLiteral(".bak");
             QFile::copy(buono, file);
             return file;
         },
         true, false},
        {"senza il nome dell'istanza",
         [&] {
             const QString file =
                 CartellaBackup() + QStringLiteral("backup_dati_backup_") + ieri + QStringLiteral(".bak");
             QFile::copy(buono, file);
             QFile::copy(buono + QStringLiteral(".sha256"), file + QStringLiteral(".sha256"));
             return file;
         },
         true, false},
        // One of another database under this database's name is refused by
        // what it holds: the archive names its database inside, and the
        // other database is not one of the program's (no version table).
        {"di un altro database rinominato",
         [&] {
             const QString file = FileBackup(QStringLiteral("dati_backup"), ieri);
             QFile::remove(file);
             QFile::remove(file + QStringLiteral(".sha256"));
             QFile::copy(altro, file);
             QFile::copy(altro + QStringLiteral(".sha256"), file + QStringLiteral(".sha256"));
             return file;
         },
         false, false},
    };
    const QString originale = Impronta();
    for (const TCaso& c : casi) {
        if (c.SoloPostgres && !IsPostgres()) continue;
        SCOPED_TRACE(c.Nome);
        m_ui->Port().Richieste.clear();
        const QString file = c.Prepara();
        if (!c.NomeRifiutato) {
            // Without its checksum file the restore asks first: "Si".
            if (!QFileInfo::exists(file + QStringLiteral(".sha256"))) m_ui->Port().PremiBottone(0);
            RispondiSi();
        }
        ScegliFile(file);
        RestoreDatabaseDaBackup();
        const auto& richieste = m_ui->Port().Richieste;
        ASSERT_FALSE(richieste.empty());
        if (c.NomeRifiutato) {
            ASSERT_EQ(richieste.size(), 1u);
            EXPECT_EQ(richieste[0].Richiesta.Testo,
                      QStringLiteral("Nome file di backup non valido.\r\nNome database: dati_backup\r\n"
                                     "Nome file di backup: ") +
                          QDir::toNativeSeparators(file));
        } else {
            EXPECT_EQ(Eccezioni(), 1u);
            EXPECT_TRUE(m_ui->Port()
                            .Ultima(TTipoRichiesta::Eccezione)
                            .Richiesta.TestoEspanso.contains(
                                QStringLiteral("Il database attuale non è stato modificato.")))
                << m_ui->Port().Ultima(TTipoRichiesta::Eccezione).Richiesta.TestoEspanso.toStdString();
            EXPECT_FALSE(richieste.back().Richiesta.Testo.contains(QStringLiteral("effettuato")));
        }
        EXPECT_EQ(Impronta(), originale);
        EXPECT_FALSE(FullLockPreso());
    }
    // Still the live database: it takes new rows.
    Esegui(QStringLiteral("insert into contribuenti values ('BNCLRA90C03L219Y', 'Bianchi', 7)"));
}

// A backup whose checksum file is missing cannot be told from a damaged
// one: the restore says so and goes on only when the user confirms.
TEST_P(AdminRestore, SenzaFileDiControlloIlRipristinoChiedeConferma) {
    const QString file = Backup(QStringLiteral("dati_backup"));
    const QString originale = Impronta();
    ASSERT_TRUE(QFile::remove(file + QStringLiteral(".sha256")));
    Esegui(QStringLiteral("delete from contribuenti"));
    m_ui->Port().PremiBottone(1); // "No"
    ScegliFile(file);
    RestoreDatabaseDaBackup();
    ASSERT_EQ(m_ui->Port().Richieste.size(), 1u);
    EXPECT_EQ(m_ui->Port().Richieste[0].Richiesta.Testo,
              QStringLiteral("Il file di controllo del backup (") + QFileInfo(file).fileName() +
                  QStringLiteral(".sha256) non è presente:\r\nnon è possibile verificare che il backup sia "
                                 "integro.\r\nProcedere comunque con il ripristino del database?"));
    EXPECT_EQ(Impronta(), QStringLiteral("0|0|"));
    m_ui->Port().Richieste.clear();
    m_ui->Port().PremiBottone(0); // "Si"
    RispondiSi();
    ScegliFile(file);
    RestoreDatabaseDaBackup();
    EXPECT_EQ(Eccezioni(), 0u);
    EXPECT_EQ(Impronta(), originale);
}

// A backup of this program written by a newer build may hold what this build
// does not know: refused, the database as it was.
TEST_P(AdminRestore, BackupDiUnaVersionePiuRecenteRifiutato) {
    Esegui(QStringLiteral("update tbl_app_version set build = '25.3.0'"));
    const QString file = Backup(QStringLiteral("dati_backup"));
    Esegui(QStringLiteral("update tbl_app_version set build = '25.1.0'"));
    Esegui(QStringLiteral("delete from contribuenti where importo = 100"));
    const QString prima = Impronta();
    RispondiSi();
    ScegliFile(file);
    RestoreDatabaseDaBackup();
    ASSERT_EQ(Eccezioni(), 1u);
    const QString testo = m_ui->Port().Ultima(TTipoRichiesta::Eccezione).Richiesta.TestoEspanso;
    EXPECT_TRUE(testo.contains(QStringLiteral("versione più recente del programma (25.3.0)")))
        << testo.toStdString();
    EXPECT_TRUE(testo.contains(QStringLiteral("Il database attuale non è stato modificato.")));
    EXPECT_EQ(Impronta(), prima);
}

// What the user picked and why it is refused, in Italian: the message names
// the user's file, never the program's work copy nor the engine's words.
TEST_P(AdminRestore, IlRifiutoSpiegaIlMotivoENominaIlFileScelto) {
    const QString buono = Backup(QStringLiteral("dati_backup"));
    QFile f(buono);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray danneggiato = f.readAll();
    f.close();
    for (qsizetype i = 100; i < danneggiato.size(); ++i)
        danneggiato[i] = char(0x5A);
    const QString ieri = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyyMMdd"));
    struct TCaso {
        const char* Nome;
        std::function<void(const QString&)> Prepara;
        QString Motivo;
        bool SoloSQLite;
    };
    const TCaso casi[] = {
        {"un database qualsiasi con tbl_app_version",
         [](const QString& file) {
             const QString nome = QStringLiteral("estraneo");
             {
                 QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
                 db.setDatabaseName(file);
                 ASSERT_TRUE(db.open());
                 QSqlQuery q(db);
                 EXPECT_TRUE(q.exec(QStringLiteral("create table tbl_app_version (key1 text, build text)")));
                 for (int i = 0; i < 3; ++i)
                     EXPECT_TRUE(q.exec(QStringLiteral("create table t%1 (n integer)").arg(i)));
                 db.close();
             }
             QSqlDatabase::removeDatabase(nome);
         },
         QStringLiteral("non è un backup di un database di questo programma"), true},
        {"pagine danneggiate",
         [&](const QString& file) {
             QFile d(file);
             ASSERT_TRUE(d.open(QIODevice::WriteOnly | QIODevice::Truncate));
             d.write(danneggiato);
         },
         QStringLiteral("danneggiato o incompleto"), false},
    };
    const QString originale = Impronta();
    for (const TCaso& c : casi) {
        if (c.SoloSQLite && IsPostgres()) continue;
        SCOPED_TRACE(c.Nome);
        m_ui->Port().Richieste.clear();
        const QString file = FileBackup(QStringLiteral("dati_backup"), ieri);
        QFile::remove(file);
        QFile::remove(file + QStringLiteral(".sha256"));
        ASSERT_NO_FATAL_FAILURE(c.Prepara(file));
        // Without its checksum file the restore asks first: "Si".
        m_ui->Port().PremiBottone(0);
        RispondiSi();
        ScegliFile(file);
        RestoreDatabaseDaBackup();
        ASSERT_EQ(Eccezioni(), 1u);
        const QString testo = m_ui->Port().Ultima(TTipoRichiesta::Eccezione).Richiesta.Testo;
        EXPECT_TRUE(testo.contains(c.Motivo)) << testo.toStdString();
        EXPECT_TRUE(testo.contains(QDir::toNativeSeparators(file)) || testo.contains(file))
            << testo.toStdString();
        EXPECT_FALSE(testo.contains(QStringLiteral(".ripristino"))) << testo.toStdString();
        for (const char* motore : {"error", "btree", "pg_restore", "sqlite"})
            EXPECT_FALSE(QString(testo).remove(file).toLower().contains(QString::fromLatin1(motore)))
                << testo.toStdString();
        EXPECT_EQ(Impronta(), originale);
        EXPECT_FALSE(FullLockPreso());
    }
}

TEST_P(AdminRestore, UnNoFermaIlRipristinoSenzaToccareNulla) {
    const QString file = Backup(QStringLiteral("dati_backup"));
    Esegui(QStringLiteral("delete from contribuenti"));
    // "No" to "Procedere con il ripristino del database?"
    m_ui->Port().PremiBottone(1);
    ScegliFile(file);
    RestoreDatabaseDaBackup();
    EXPECT_EQ(m_ui->Port().Richieste.size(), 1u);
    EXPECT_EQ(Impronta(), QStringLiteral("0|0|"));
    // Nothing picked: nothing asked.
    m_ui->Port().Richieste.clear();
    ScegliFile(QString());
    RestoreDatabaseDaBackup();
    EXPECT_TRUE(m_ui->Port().Richieste.empty());
}

TEST_P(AdminRestore, AltreConnessioniChiedonoConferma) {
    if (!IsPostgres()) {
        // The data file has no server that lists its users: this session alone.
        EXPECT_FALSE(AltreConnessioniEsistenti());
        EXPECT_TRUE(m_ui->Port().Richieste.empty());
        return;
    }
    const QString nome = QStringLiteral("altra_postazione");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
        db.setHostName(m_params.Server);
        db.setPort(m_params.Porta);
        db.setDatabaseName(m_params.Istanza);
        db.setUserName(m_params.Username);
        db.setConnectOptions(QStringLiteral("application_name=ALTRO_PROGRAMMA"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        m_ui->Port().PremiBottone(1);
        EXPECT_TRUE(AltreConnessioniEsistenti());
        const TRichiestaUi& d = m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta;
        EXPECT_TRUE(d.Testo.startsWith(
            QStringLiteral("Attenzione: sono presenti altre connessioni attive al database: ") +
            m_params.Server))
            << d.Testo.toStdString();
        EXPECT_TRUE(d.Testo.contains(QStringLiteral("\r\nPostazione * Utente * Applicazione\r\n")));
        EXPECT_TRUE(d.Testo.contains(QStringLiteral(" * ALTRO_PROGRAMMA")));
        EXPECT_TRUE(d.Testo.endsWith(QStringLiteral("Procedere comunque con il ripristino del database?")));
        m_ui->Port().PremiBottone(0);
        EXPECT_FALSE(AltreConnessioniEsistenti());
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
}
