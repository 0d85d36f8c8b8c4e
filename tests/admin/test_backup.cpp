// The daily, on-demand and exit backups on both engines: once a day, names,
// retention, database filters, extra folders, the stop, and two workstations
// that start together.

#include "FixtureAdmin.h"

#include "admin/LibBackupDatabase.h"
#include "database/LibDB.h"
#include "database/LibDBBackup.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "support/FinestreProva.h"
#include "support/HelperLock.h"
#include "support/ServerPostgresTest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

QString Oggi() {
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

// A backup file left by an earlier day, dated giorni days ago.
QString FileVecchio(const QString& cartella, const QString& nome, int giorni) {
    const QString file = QDir(cartella).filePath(nome);
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("vecchio");
    f.flush();
    f.setFileTime(QDateTime::currentDateTime().addDays(-giorni), QFileDevice::FileModificationTime);
    f.close();
    return file;
}

QStringList FileBak(const QString& cartella) {
    return QDir(cartella).entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Name);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Motori, AdminDB, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(AdminDB, GiornalieroDueVolteNelloStessoGiornoSalvaUnaVoltaEPulisceSempre) {
    ASSERT_NO_FATAL_FAILURE(CreaAltroDatabase(QStringLiteral("altro_db")));
    const QString cartella = CartellaBackup();
    ASSERT_TRUE(QDir().mkpath(cartella));
    const QString scaduto = FileVecchio(cartella, QStringLiteral("backup_x_altro_db_20000101.bak"), 20);
    const QString recente = FileVecchio(cartella, QStringLiteral("backup_x_altro_db_20000102.bak"), 3);

    QStringList salvati;
    EXPECT_TRUE(EseguiBackupGiornaliero(0, &salvati));
    EXPECT_EQ(salvati, (QStringList{QStringLiteral("altro_db"), QStringLiteral("dati_backup")}));
    const QString file = FileBackup(QStringLiteral("dati_backup"), Oggi());
    EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    EXPECT_TRUE(QFileInfo(file + QStringLiteral(".sha256")).isFile());
    EXPECT_TRUE(QFileInfo(FileBackup(QStringLiteral("altro_db"), Oggi())).isFile());
    // Retention: older than the days kept goes, the rest stays.
    EXPECT_FALSE(QFileInfo::exists(scaduto));
    EXPECT_TRUE(QFileInfo::exists(recente));
    const QDateTime scritto = QFileInfo(file).lastModified();

    // The second run of the day finds today's files and backs up nothing,
    // but still answers true and still cleans the folder.
    const QString scaduto2 = FileVecchio(cartella, QStringLiteral("backup_x_dati_backup_20000103.bak"), 16);
    EXPECT_TRUE(EseguiBackupGiornaliero(0, &salvati));
    EXPECT_TRUE(salvati.isEmpty()) << salvati.join(u' ').toStdString();
    EXPECT_EQ(QFileInfo(file).lastModified(), scritto);
    EXPECT_FALSE(QFileInfo::exists(scaduto2));
    EXPECT_EQ(FileBak(cartella).size(), 3) << FileBak(cartella).join(u' ').toStdString();
    // The lock is released: nothing of the backup is left in the lock table.
    EXPECT_TRUE(AcquisisciLock(LOCK_BACKUP, QStringLiteral("prova"), false));
    EXPECT_TRUE(RilasciaLock(LOCK_BACKUP));
}

TEST_P(AdminDB, InterruttoriDelleModalita) {
    struct TCaso {
        const char* Nome;
        uint8_t Modo;
        bool EseguiBackup;
        bool BackupUscita;
        bool Atteso;
    };
    const TCaso casi[] = {
        {"giornaliero spento", 0, false, true, false},
        {"uscita senza BackupUscita", 2, true, false, false},
        {"uscita senza EseguiBackup", 2, false, true, false},
        {"su richiesta sempre", 1, false, false, true},
        {"uscita accesa", 2, true, true, true},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        QDir(CartellaBackup()).removeRecursively();
        PrgConf.Impostazioni.SuDisco.EseguiBackup = c.EseguiBackup;
        PrgConf.Impostazioni.Globale.BackupUscita = c.BackupUscita;
        QStringList salvati;
        EXPECT_EQ(EseguiBackupGiornaliero(c.Modo, &salvati), c.Atteso);
        EXPECT_EQ(salvati.contains(QStringLiteral("dati_backup")), c.Atteso);
        EXPECT_EQ(FileBak(CartellaBackup()).isEmpty(), !c.Atteso);
    }
}

TEST_P(AdminDB, SuRichiestaNomeAlSecondoEPercorsiSupplementari) {
    TPrgConfImpostazioniGlobale& g = PrgConf.Impostazioni.Globale;
    const QString extra1 = m_cartella.filePath(QStringLiteral("Copie"));
    ASSERT_TRUE(QDir().mkpath(extra1));
    g.PathBackupSupp[1] = QStringLiteral("  ") + extra1 + QStringLiteral("  ");
    g.PathBackupSupp[2] = QStringLiteral("    "); // only blanks: no copy, no cleaning
    g.AbilitaGiorniBackupSupp[1] = true;
    g.GiorniBackupSupp[1] = 1;
    const QString vecchioExtra = FileVecchio(extra1, QStringLiteral("backup_x_dati_backup_20000101.bak"), 30);
    const QString cartella = CartellaBackup();
    ASSERT_TRUE(QDir().mkpath(cartella));
    const QString vecchio = FileVecchio(cartella, QStringLiteral("backup_x_dati_backup_20000101.bak"), 30);

    QStringList salvati;
    ASSERT_TRUE(EseguiBackupGiornaliero(1, &salvati));
    EXPECT_EQ(salvati, QStringList{QStringLiteral("dati_backup")});
    // One name per second: date and time of the server.
    const QStringList fatti =
        FileBak(cartella).filter(QRegularExpression(QStringLiteral("dati_backup_\\d{14}\\.bak$")));
    ASSERT_EQ(fatti.size(), 1) << FileBak(cartella).join(u' ').toStdString();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^backup_%1_dati_backup_\\d{14}\\.bak$")
                               .arg(QRegularExpression::escape(IstanzaNelNomeBackup(m_params.Istanza))))
            .match(fatti.first())
            .hasMatch())
        << fatti.first().toStdString();
    // The extra folder holds a copy of the same name, verified like the first.
    EXPECT_TRUE(QFileInfo(QDir(extra1).filePath(fatti.first())).isFile());
    EXPECT_TRUE(QFileInfo(QDir(extra1).filePath(fatti.first() + QStringLiteral(".sha256"))).isFile());
    // The on-demand backup cleans nothing.
    EXPECT_TRUE(QFileInfo::exists(vecchio));
    EXPECT_TRUE(QFileInfo::exists(vecchioExtra));

    // The daily one cleans the extra folder by its own days.
    ASSERT_TRUE(EseguiBackupGiornaliero(0, &salvati));
    EXPECT_FALSE(QFileInfo::exists(vecchio));
    EXPECT_FALSE(QFileInfo::exists(vecchioExtra));
    EXPECT_TRUE(QFileInfo(QDir(extra1).filePath(fatti.first())).isFile());
}

TEST_P(AdminDB, FiltriDeiDatabase) {
    for (const QString& nome :
         {QStringLiteral("altro_db"), QStringLiteral("bilancioxbrl"), QStringLiteral("ITANAGRAARC"),
          QStringLiteral("itdati"), QStringLiteral("Italia")})
        ASSERT_NO_FATAL_FAILURE(CreaAltroDatabase(nome));
    struct TCaso {
        const char* Nome;
        bool TuttiIDatabase;
        QStringList Attesi;
    };
    const TCaso casi[] = {
        // The archive of the other family is there: no database beginning with "IT".
        {"tutti",
         true,
         {QStringLiteral("altro_db"), QStringLiteral("bilancioxbrl"), QStringLiteral("dati_backup")}},
        {"solo in uso e bilancioxbrl",
         false,
         {QStringLiteral("bilancioxbrl"), QStringLiteral("dati_backup")}},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        PrgConf.Impostazioni.Globale.BackupDiTuttiIDatabase = c.TuttiIDatabase;
        QStringList salvati;
        EXPECT_TRUE(EseguiBackupGiornaliero(1, &salvati));
        QStringList minuscoli;
        for (const QString& s : salvati)
            minuscoli << s.toLower();
        EXPECT_EQ(minuscoli, c.Attesi);
    }
}

TEST_P(AdminDB, InterrompiFermaIlBackupSenzaLasciareFile) {
    // "Fine" to "Riprendere l'esecuzione?".
    m_ui->Port().PremiBottone(1);
    bool vista = false;
    const auto osserva = AllaComparsa(QStringLiteral("BackupForm"), [&](QWidget* w) {
        vista = true;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Backup database in corso..."));
        EXPECT_EQ(Controllo<QLabel>(w, QStringLiteral("LabelRiga1"))->text(),
                  QStringLiteral("Backup database dati_backup in corso..."));
        EXPECT_TRUE(Controllo<QLabel>(w, QStringLiteral("LabelRiga4"))
                        ->text()
                        .startsWith(QStringLiteral("Percorso: ")));
        Fotografa(w, QStringLiteral("backup_database.png"));
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("ButtonInterrompi")), Qt::LeftButton);
    });
    QStringList salvati;
    EXPECT_FALSE(EseguiBackupGiornaliero(0, &salvati));
    EXPECT_TRUE(vista);
    EXPECT_TRUE(salvati.isEmpty());
    const TRichiestaRegistrata& d = m_ui->Port().Ultima(TTipoRichiesta::Domanda);
    EXPECT_EQ(d.Richiesta.Testo, QStringLiteral("Riprendere l'esecuzione?"));
    ASSERT_EQ(d.Richiesta.Bottoni.size(), 2u);
    EXPECT_EQ(d.Richiesta.Bottoni[0].Caption, QStringLiteral("Riprendi"));
    EXPECT_EQ(d.Richiesta.Bottoni[1].Caption, QStringLiteral("Fine"));
    // Nothing half-written, and the next start backs up as if nothing happened.
    EXPECT_TRUE(QDir(CartellaBackup()).entryList(QDir::Files).isEmpty())
        << QDir(CartellaBackup()).entryList(QDir::Files).join(u' ').toStdString();
    EXPECT_EQ(FinestraVisibile(QStringLiteral("BackupForm")), nullptr);
    EXPECT_TRUE(EseguiBackupGiornaliero(0, &salvati));
    EXPECT_EQ(salvati, QStringList{QStringLiteral("dati_backup")});
}

TEST_P(AdminDB, DuePostazioniInsiemeSalvanoOgniDatabaseUnaVolta) {
    for (const QString& nome : {QStringLiteral("altro_db"), QStringLiteral("terzo_db")})
        ASSERT_NO_FATAL_FAILURE(CreaAltroDatabase(nome));
    const QString via = m_cartella.filePath(QStringLiteral("via"));
    QProcess postazioni[2];
    for (int i = 0; i < 2; ++i) {
        QStringList a = ArgomentiConnessione(m_params);
        a << QStringLiteral("computer=POSTAZIONE%1").arg(i + 2) << QStringLiteral("via=") + via;
        postazioni[i].start(QStringLiteral(IVA_BACKUP_GIORNALIERO_HELPER), a);
        ASSERT_TRUE(postazioni[i].waitForStarted());
    }
    QFile(via).open(QIODevice::WriteOnly);
    QStringList tutti;
    for (QProcess& p : postazioni) {
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString uscita = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << uscita.toStdString() << p.readAllStandardError().toStdString();
        for (const QString& riga : uscita.split(u'\n'))
            if (riga.startsWith(QStringLiteral("SALVATO "))) tutti << riga.mid(8).trimmed();
    }
    tutti.sort();
    EXPECT_EQ(tutti, (QStringList{QStringLiteral("altro_db"), QStringLiteral("dati_backup"),
                                  QStringLiteral("terzo_db")}));
    EXPECT_EQ(FileBak(CartellaBackup()).size(), 3);
}

// A day whose backup is already there, in this workstation's folder (both
// engines) or on the server's record of another workstation's (server),
// needs no lock to know it: a start of that day neither waits for the lock
// another workstation holds (a backup of its own under way) nor backs up
// anything, and still cleans the folder. A day not yet backed up still waits.
TEST_P(AdminDB, UnGiornoGiaSalvatoNonAttendeIlLockDiUnAltraPostazione) {
    struct TCaso {
        const char* Nome;
        bool SoloServer;
        std::function<void()> Prepara;
    };
    const TCaso casi[] = {
        {"file di oggi nella cartella", false,
         [] {
             QStringList salvati;
             ASSERT_TRUE(EseguiBackupGiornaliero(0, &salvati));
             ASSERT_EQ(salvati, QStringList{QStringLiteral("dati_backup")});
         }},
        {"registro del server scritto da un'altra postazione", true,
         [] {
             RegistraBackupGiornaliero(QStringLiteral("dati_backup"), QDate::currentDate(),
                                       QStringLiteral("POSTAZIONE2"), QStringLiteral("altrove.bak"));
         }},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        if (c.SoloServer && !IsPostgres()) continue;
        QDir(CartellaBackup()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(CartellaBackup()));
        ASSERT_NO_FATAL_FAILURE(c.Prepara());
        const int presenti = FileBak(CartellaBackup()).size();
        const QString scaduto =
            FileVecchio(CartellaBackup(), QStringLiteral("backup_x_dati_backup_20000103.bak"), 16);
        THelperLock altra(QStringLiteral(IVA_LOCK_HELPER));
        ASSERT_TRUE(
            altra.Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"), QStringLiteral("IVA")));
        ASSERT_EQ(altra.Start(QStringLiteral("tab"), LOCK_BACKUP.toUpper(),
                              QStringLiteral("Backup in corso da luigi")),
                  0);
        bool attesa = false;
        {
            const auto osserva = AllaComparsa(QStringLiteral("LockForm"), [&](QWidget* w) {
                attesa = true;
                QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("ButtonAbort")), Qt::LeftButton);
            });
            QStringList salvati;
            EXPECT_TRUE(EseguiBackupGiornaliero(0, &salvati));
            EXPECT_TRUE(salvati.isEmpty()) << salvati.join(u' ').toStdString();
        }
        EXPECT_FALSE(attesa);
        EXPECT_FALSE(QFileInfo::exists(scaduto));
        EXPECT_EQ(FileBak(CartellaBackup()).size(), presenti);
        ASSERT_TRUE(altra.End(QStringLiteral("tab"), LOCK_BACKUP.toUpper()));
        if (IsPostgres()) Esegui(QStringLiteral("delete from public.iva_backup_giornalieri"));
    }
}

// An office on one server, each workstation with its own data folder: the
// first start of the day dumps each database once, into its folders, and
// records it on the server; a second workstation that day finds the record
// and dumps nothing, so the office gets one backup a day, not one each.
class AdminDBServer : public AdminDB {};
INSTANTIATE_TEST_SUITE_P(Server, AdminDBServer, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

TEST_P(AdminDBServer, LaPrimaPostazioneDelGiornoFaIlBackupPerTutte) {
    QStringList salvati;
    EXPECT_TRUE(EseguiBackupGiornaliero(0, &salvati));
    EXPECT_EQ(salvati, QStringList{QStringLiteral("dati_backup")});
    const QString file = FileBackup(QStringLiteral("dati_backup"), Oggi());
    ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
    QString computer, registrato;
    EXPECT_TRUE(
        BackupGiornalieroFatto(QStringLiteral("dati_backup"), QDate::currentDate(), &computer, &registrato));
    EXPECT_EQ(registrato, QDir::toNativeSeparators(file));
    EXPECT_EQ(computer, PrgConf.AppInfo.NomeComputer);
    EXPECT_FALSE(BackupGiornalieroFatto(QStringLiteral("dati_backup"), QDate::currentDate().addDays(-1)));

    TDBParams altra = m_params;
    altra.Cartella = m_cartella.filePath(QStringLiteral("postazione2"));
    ASSERT_TRUE(QDir().mkpath(altra.Cartella));
    QProcess postazione;
    postazione.start(QStringLiteral(IVA_BACKUP_GIORNALIERO_HELPER),
                     ArgomentiConnessione(altra) << QStringLiteral("computer=POSTAZIONE2"));
    ASSERT_TRUE(postazione.waitForStarted());
    ASSERT_TRUE(postazione.waitForFinished(120000));
    const QString uscita = QString::fromUtf8(postazione.readAllStandardOutput());
    EXPECT_EQ(postazione.exitCode(), 0)
        << uscita.toStdString() << postazione.readAllStandardError().toStdString();
    EXPECT_FALSE(uscita.contains(QStringLiteral("SALVATO"))) << uscita.toStdString();
    EXPECT_TRUE(FileBak(QDir(altra.Cartella).filePath(QStringLiteral("Backup"))).isEmpty());
    EXPECT_EQ(FileBak(CartellaBackup()).size(), 1);
}

// The database the start has just created holds only what the program
// ships: its day counts as backed up, on the server's record, with no dump;
// the next day's start backs it up as usual.
TEST_P(AdminDBServer, IlDatabaseAppenaCreatoNonSiSalvaIlGiornoDellaCreazione) {
    DatabaseCreatoAllAvvio(QStringLiteral("DATI_BACKUP"));
    QStringList salvati;
    EXPECT_TRUE(EseguiBackupGiornaliero(0, &salvati));
    EXPECT_TRUE(salvati.isEmpty()) << salvati.join(u' ').toStdString();
    EXPECT_TRUE(FileBak(CartellaBackup()).isEmpty());
    QString file = QStringLiteral("?");
    EXPECT_TRUE(BackupGiornalieroFatto(QStringLiteral("dati_backup"), QDate::currentDate(), nullptr, &file));
    EXPECT_EQ(file, QString());
    // Only that day, and only that database.
    EXPECT_FALSE(BackupGiornalieroFatto(QStringLiteral("dati_backup"), QDate::currentDate().addDays(1)));
    EXPECT_FALSE(BackupGiornalieroFatto(QStringLiteral("altro_db"), QDate::currentDate()));
}

TEST_P(AdminDB, MenoDiSetteGiorniValgonoSette) {
    const QString cartella = CartellaBackup();
    ASSERT_TRUE(QDir().mkpath(cartella));
    const QString cinque = FileVecchio(cartella, QStringLiteral("backup_x_dati_backup_20000101.bak"), 5);
    const QString otto = FileVecchio(cartella, QStringLiteral("backup_x_dati_backup_20000102.bak"), 8);
    PrgConf.Impostazioni.Globale.GiorniBackup = 3;
    EXPECT_TRUE(EseguiBackupGiornaliero(0));
    EXPECT_TRUE(QFileInfo::exists(cinque));
    EXPECT_FALSE(QFileInfo::exists(otto));
}

TEST_P(AdminDB, UnBackupFallitoNonFermaGliAltriENonPulisce) {
    ASSERT_NO_FATAL_FAILURE(CreaAltroDatabase(QStringLiteral("altro_db")));
    // A database the engine cannot back up: a damaged file, a schema whose
    // name the program does not take.
    auto& server = TServerPostgresTest::Istanza();
    if (IsPostgres()) {
        ASSERT_TRUE(server.EseguiComeAmministratore(QStringLiteral("create schema \"Rotto-1\""),
                                                    TServerPostgresTest::NomeDatabase()))
            << server.Errore().toStdString();
    } else {
        QFile rotto(QDir(m_params.Cartella).filePath(QStringLiteral("rotto.db")));
        ASSERT_TRUE(rotto.open(QIODevice::WriteOnly));
        rotto.write(QByteArray(8192, 'x'));
    }
    const QString cartella = CartellaBackup();
    ASSERT_TRUE(QDir().mkpath(cartella));
    const QString scaduto = FileVecchio(cartella, QStringLiteral("backup_x_dati_backup_20000101.bak"), 30);
    QStringList salvati;
    EXPECT_FALSE(EseguiBackupGiornaliero(0, &salvati));
    EXPECT_EQ(salvati, (QStringList{QStringLiteral("altro_db"), QStringLiteral("dati_backup")}));
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Eccezione), 1u);
    // A failed day cleans nothing: the old backups may be the only good ones.
    EXPECT_TRUE(QFileInfo::exists(scaduto));
    if (IsPostgres())
        server.EseguiComeAmministratore(QStringLiteral("drop schema \"Rotto-1\""),
                                        TServerPostgresTest::NomeDatabase());
}

TEST_P(AdminDB, LockOccupatoDaUnAltraPostazione) {
    THelperLock altra(QStringLiteral(IVA_LOCK_HELPER));
    ASSERT_TRUE(
        altra.Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"), QStringLiteral("IVA")));
    ASSERT_EQ(
        altra.Start(QStringLiteral("tab"), LOCK_BACKUP.toUpper(), QStringLiteral("Backup in corso da luigi")),
        0);
    // The lock wait window shows who holds it; the user gives up ("Si" to
    // "Interrompere l'operazione?").
    m_ui->Port().PremiBottone(0);
    SuFinestra(QStringLiteral("LockForm"), [](QWidget* w) {
        Fotografa(w, QStringLiteral("backup_lock_occupato.png"));
        QTest::mouseClick(Controllo<QPushButton>(w, QStringLiteral("ButtonAbort")), Qt::LeftButton);
    });
    QStringList salvati;
    EXPECT_FALSE(EseguiBackupGiornaliero(0, &salvati));
    EXPECT_TRUE(salvati.isEmpty());
    EXPECT_TRUE(FileBak(CartellaBackup()).isEmpty());
    // Once the other workstation is done, the backup runs.
    ASSERT_TRUE(altra.End(QStringLiteral("tab"), LOCK_BACKUP.toUpper()));
    EXPECT_TRUE(EseguiBackupGiornaliero(0, &salvati));
    EXPECT_EQ(salvati, QStringList{QStringLiteral("dati_backup")});
}

// The instance is the server's database, named by whoever made it: whatever
// its name, the backup lands in the backup folder, under a name the restore
// recognises; a name that gives no file name makes no backup, and the user
// is told. The instance's name plays no part in the data files' engine.
class AdminDBIstanza : public AdminDB {};
INSTANTIATE_TEST_SUITE_P(File, AdminDBIstanza, ::testing::Values("SQLITE"), NomeMotoreProva);

TEST_P(AdminDBIstanza, IlNomeDellIstanzaNonPortaIlBackupFuoriDallaSuaCartella) {
    struct TCaso {
        const char* Istanza;
        const char* Parte; // the instance as the file names it; null: no backup
    };
    const TCaso casi[] = {
        {"x/y", "x_y"},
        {"old/../../../../fuori", "old_____________fuori"},
        {"..\\..\\win", "______win"},
        {"riga\nnuova\r", "riga_nuova"},
        {"..", nullptr},
        {" / ", "_"},
    };
    const QDir radice(m_cartella.path());
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Istanza);
        FreeLocks();
        ChiudiConnessioneSQLServer(UniDB);
        m_params.Istanza = QString::fromUtf8(c.Istanza);
        UniDB = CreaConnessioneSQLServer(m_params);
        ASSERT_NE(UniDB, nullptr);
        ASSERT_TRUE(ConnettiDatabase(m_params.Database));
        PrgConf.DBParams = m_params;
        ASSERT_TRUE(InitLocks(m_params.Database));
        QDir(CartellaBackup()).removeRecursively();
        const size_t messaggi = m_ui->Port().Conta(TTipoRichiesta::Messaggio);

        QStringList salvati;
        QStringList file;
        const bool ok = EseguiBackupGiornaliero(0, &salvati, &file);
        // Nothing anywhere but in the backup folder.
        QStringList fuori;
        QDirIterator it(radice.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.endsWith(QStringLiteral(".bak")) || f.endsWith(QStringLiteral(".sha256")))
                if (QFileInfo(f).absolutePath() + u'/' != CartellaBackup()) fuori << f;
        }
        EXPECT_TRUE(fuori.isEmpty()) << fuori.join(u' ').toStdString();
        if (c.Parte) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(salvati, QStringList{QStringLiteral("dati_backup")});
            const QString atteso = QStringLiteral("backup_") + QString::fromUtf8(c.Parte) +
                                   QStringLiteral("_dati_backup_") + Oggi() + QStringLiteral(".bak");
            EXPECT_EQ(FileBak(CartellaBackup()), QStringList{atteso});
            ASSERT_EQ(file.size(), 1);
            EXPECT_EQ(QFileInfo(file.first()).absolutePath() + u'/', CartellaBackup());
            EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Messaggio), messaggi);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(salvati.isEmpty());
            EXPECT_TRUE(FileBak(CartellaBackup()).isEmpty());
            ASSERT_EQ(m_ui->Port().Conta(TTipoRichiesta::Messaggio), messaggi + 1);
            const TRichiestaUi& r = m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta;
            EXPECT_TRUE(r.Testo.contains(QStringLiteral("Il backup non è stato eseguito per:")))
                << r.Testo.toStdString();
            EXPECT_TRUE(r.Testo.contains(QStringLiteral("dati_backup"))) << r.Testo.toStdString();
        }
    }
}
