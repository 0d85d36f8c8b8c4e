// The restore of the database in use from a backup file, on both engines:
// a round trip under the full lock; damaged, cut, foreign and misnamed
// backups refused with the database untouched; the guard against other
// connections.

#include "FixtureAdmin.h"

#include "admin/LibBackupDatabase.h"
#include "database/LibDB.h"
#include "database/LibDBAccessoDiretto.h"
#include "database/LibDBBackup.h"
#include "database/LibDBSistema.h"
#include "database/LibLockUtils.h"
#include "database/LibVersioni.h"
#include "database/system/LibImpostazioni.h"
#include "framework/LibPrgConf.h"
#include "support/DatabaseProva.h"
#include "support/FinestreProva.h"
#include "support/HelperLock.h"
#include "support/IstruzioniProva.h"
#include "support/ServerPostgresTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>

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
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Ripristino del database in corso..."));
            EXPECT_EQ(Controllo<QLabel>(w, QStringLiteral("LabelRiga1"))->text(),
                      QStringLiteral("Ripristino del database: dati_backup"));
            EXPECT_EQ(Controllo<QLabel>(w, QStringLiteral("LabelRiga2"))->text(),
                      QStringLiteral("Nome file di backup: ") + QDir::toNativeSeparators(file));
            full = FullLockPreso();
            Fotografa(w, QStringLiteral("restore_database.png"));
        },
        QStringLiteral("Ripristino del database in corso..."));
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
    // When, by the server's clock, and which backup is stored now.
    const QRegularExpression effettuato(
        QStringLiteral("^Ripristino del database \\(dati_backup\\) effettuato il \\d\\d/\\d\\d/\\d{4} alle "
                       "\\d\\d:\\d\\d dal backup ") +
        QRegularExpression::escape(QDir::toNativeSeparators(file)) +
        QStringLiteral(
            "\\.\r\nI dati registrati ora sono quelli di questo backup\\.\r\n"
            "Per rendere effettive le impostazioni, è necessario uscire e rientrare nel programma$"));
    EXPECT_TRUE(effettuato.match(richieste.back().Richiesta.Testo).hasMatch())
        << richieste.back().Richiesta.Testo.toStdString();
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

namespace {

// A message or question one workstation showed, and whether that
// workstation held any lock while it was on the screen.
struct TMessaggioPostazione {
    QString Bottoni; // captions, ";" between them
    QString Testo;   // lines joined by "\n"
    bool LockTenuti = false;
};

// Another workstation whose user restores the database: a ripristino_helper
// process, driven line by line.
class TPostazioneRipristino {
public:
    TPostazioneRipristino(QString computer, QString utente, QString account)
        : Computer(std::move(computer)), Utente(std::move(utente)), Account(std::move(account)) {}
    ~TPostazioneRipristino() {
        if (P.state() == QProcess::NotRunning) return;
        P.write("esci\n");
        if (!P.waitForFinished(10000)) {
            P.kill();
            P.waitForFinished(5000);
        }
    }
    void Lancia(const TDBParams& params, const QString& file, const QString& via) {
        P.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        P.start(QStringLiteral(IVA_RIPRISTINO_HELPER),
                ArgomentiConnessione(params)
                    << QStringLiteral("utente=") + Utente << QStringLiteral("computer=") + Computer
                    << QStringLiteral("account=") + Account << QStringLiteral("file=") + file
                    << QStringLiteral("via=") + via);
    }
    void Invia(const QByteArray& riga) {
        P.write(riga + '\n');
        P.waitForBytesWritten(1000);
    }
    void Rispondi(int id) {
        InAttesa = false;
        Invia(QByteArray::number(id));
    }
    // Takes in what the process wrote; a new message is checked against the
    // lock table while it is still on the screen.
    void Leggi() {
        m_buffer += P.readAllStandardOutput();
        qsizetype fine;
        while ((fine = m_buffer.indexOf('\n')) >= 0) {
            const QString riga = QString::fromUtf8(m_buffer.left(fine)).trimmed();
            m_buffer.remove(0, fine + 1);
            if (riga == QLatin1String("PRONTO")) Pronto = true;
            if (riga == QLatin1String("FINE")) Finito = true;
            if (!riga.startsWith(QStringLiteral("M "))) continue;
            const qsizetype barra = riga.indexOf(u'|');
            TMessaggioPostazione m{riga.mid(2, barra - 2),
                                   riga.mid(barra + 1).replace(QStringLiteral("\\n"), "\n"), false};
            for (const TSezioneLock& s : LeggiVociLock())
                if (s.Computer == Computer) m.LockTenuti = true;
            Messaggi.push_back(m);
            InAttesa = true;
        }
    }
    // The messages whose text holds the words.
    QStringList Con(const QString& parole) const {
        QStringList r;
        for (const TMessaggioPostazione& m : Messaggi)
            if (m.Testo.contains(parole)) r << m.Testo;
        return r;
    }
    QString Autore() const { return Computer + QStringLiteral(" (utente ") + Account + u')'; }
    // Every message shown, for a failure's report.
    std::string Storia() const {
        QStringList r{Computer + u':'};
        for (const TMessaggioPostazione& m : Messaggi)
            r << QStringLiteral("  [") + m.Bottoni + QStringLiteral("] ") + m.Testo;
        return r.join(u'\n').toStdString();
    }

    QString Computer, Utente, Account;
    QProcess P;
    std::vector<TMessaggioPostazione> Messaggi;
    bool Pronto = false;
    bool InAttesa = false; // the last message waits for its answer
    bool Finito = false;

private:
    QByteArray m_buffer;
};

// The answers every restore asks before it starts: go on, no backup first,
// go on past the other connections. Others are left to the caller.
bool RispostaDiRoutine(TPostazioneRipristino& p) {
    const QString& t = p.Messaggi.back().Testo;
    if (t.startsWith(QStringLiteral("Attenzione tutti i dati")) ||
        t.startsWith(QStringLiteral("Attenzione: sono presenti altre connessioni"))) {
        p.Rispondi(ID_PRIMO_BOTTONE);
        return true;
    }
    if (t.startsWith(QStringLiteral("Effettuare un backup"))) {
        p.Rispondi(ID_PRIMO_BOTTONE + 1);
        return true;
    }
    return false;
}

// Turns until the condition holds (true) or ms pass (false), reading both
// workstations and giving each new message to rispondi, which may answer it
// or leave it on the screen.
bool Guida(std::initializer_list<TPostazioneRipristino*> postazioni, const std::function<bool()>& condizione,
           const std::function<void(TPostazioneRipristino&)>& rispondi, int ms = 120000) {
    QElapsedTimer t;
    t.start();
    std::map<TPostazioneRipristino*, size_t> viste;
    for (;;) {
        for (TPostazioneRipristino* p : postazioni) {
            p->P.waitForReadyRead(20);
            p->Leggi();
            if (p->InAttesa && viste[p] < p->Messaggi.size()) {
                viste[p] = p->Messaggi.size();
                if (!RispostaDiRoutine(*p)) rispondi(*p);
            }
        }
        QCoreApplication::processEvents();
        if (condizione()) return true;
        if (t.elapsed() > ms) return false;
    }
}

// "15/12/2026 alle 17:40": the server's time of a workstation's newest restore notice.
QString MomentoRipristino(const QString& computer) {
    QSqlQuery q(Locks->Archivio().Connessione());
    const QString avvisi =
        QString(Locks->Archivio().NomeTabella()).replace(QStringLiteral("locks_"), QStringLiteral("avvisi_"));
    q.prepare(QStringLiteral("select momento from ") + avvisi +
              QStringLiteral(" where tipo = 'ripristino' and computer = ? order by id desc limit 1"));
    q.addBindValue(computer);
    if (!q.exec() || !q.next()) return QString();
    return q.value(0).toDateTime().toLocalTime().toString(QStringLiteral("dd/MM/yyyy 'alle' HH:mm"));
}

} // namespace

// Two workstations of an office, each a process of its own, restore the
// database from two different backups. Only one replaces it at a time and
// the last one wins whole; no workstation shows anything while it holds
// the exclusive lock; each user is told what is true: the one whose restore
// was replaced is never told its data are stored, and learns who replaced
// them and when.
class AdminRestoreServer : public AdminRestore {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(AdminRestore::SetUp());
        Esegui(QStringLiteral("delete from contribuenti"));
        Esegui(QStringLiteral("insert into contribuenti values ('RSSMRA80A01H501U', 'Anna del backup', 1), "
                              "('VRDLGU75B02F205X', 'Verdi', 2)"));
        m_righeA = Righe();
        ASSERT_FALSE(GetDirectoryBackup().isEmpty());
        m_fileA = FileBackup(QStringLiteral("dati_backup"), QStringLiteral("20260101"));
        ASSERT_TRUE(BackupDatabase(UniDB->GetNomeDatabase(), m_fileA, QStringLiteral("A"), QString(), true));
        Esegui(QStringLiteral("delete from contribuenti"));
        Esegui(QStringLiteral("insert into contribuenti values ('BNCLRA90C03L219Y', 'Bruno del backup', 3), "
                              "('RSSMRA80A01H501U', 'Rossi', 4), ('VRDLGU75B02F205X', 'Verdi', 5)"));
        m_righeB = Righe();
        m_fileB = FileBackup(QStringLiteral("dati_backup"), QStringLiteral("20260102"));
        ASSERT_TRUE(BackupDatabase(UniDB->GetNomeDatabase(), m_fileB, QStringLiteral("B"), QString(), true));
        Esegui(QStringLiteral("delete from contribuenti"));
        m_via = QDir(m_cartella.path()).filePath(QStringLiteral("via"));
    }
    // The rows of the data database, one a line.
    QStringList Righe() {
        TUniDB::SchemaCambiato();
        return ColonnaProva(
            QStringLiteral("select key1 || '|' || cognome || '|' || importo from contribuenti "
                           "order by key1"));
    }
    void Avvia(TPostazioneRipristino& a, TPostazioneRipristino& b) {
        a.Lancia(m_params, m_fileA, m_via);
        b.Lancia(m_params, m_fileB, m_via);
        QFile(m_via).open(QIODevice::WriteOnly);
        ASSERT_TRUE(Guida(
            {&a, &b}, [&] { return a.Pronto && b.Pronto; }, {}, 60000));
    }
    QString Nativo(const QString& file) const { return QDir::toNativeSeparators(file); }
    // Two workstations; the second finds the first restoring and waits or gives up.
    void SecondoRipristino(bool attende);

    QStringList m_righeA, m_righeB;
    QString m_fileA, m_fileB, m_via;
};
INSTANTIATE_TEST_SUITE_P(Server, AdminRestoreServer, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

TEST_P(AdminRestoreServer, DueRipristiniInsiemeFinisconoConUnDatabaseInteroEMessaggiVeri) {
    TPostazioneRipristino a(QStringLiteral("PC-ANNA"), QStringLiteral("anna"), QStringLiteral("a.rossi"));
    TPostazioneRipristino b(QStringLiteral("PC-BRUNO"), QStringLiteral("bruno"), QStringLiteral("b.verdi"));
    ASSERT_NO_FATAL_FAILURE(Avvia(a, b));
    a.Invia("ripristina");
    b.Invia("ripristina");
    // Whoever is second is asked and waits; every notice is read at once.
    std::map<TPostazioneRipristino*, QString> finale;
    const auto effettuato = QStringLiteral("Ripristino del database (dati_backup) effettuato il ");
    ASSERT_TRUE(Guida(
        {&a, &b}, [&] { return a.Finito && b.Finito && !a.InAttesa && !b.InAttesa; },
        [&](TPostazioneRipristino& p) {
            const TMessaggioPostazione& m = p.Messaggi.back();
            if (m.Testo.startsWith(effettuato)) finale[&p] = m.Testo;
            p.Rispondi(m.Bottoni == QStringLiteral("Attendi;Rinuncia") ? ID_PRIMO_BOTTONE : ID_OK);
        }))
        << a.Messaggi.size() << " " << b.Messaggi.size();
    ASSERT_EQ(finale.size(), 2u);

    // One whole database: one of the two backups, row for row; the last
    // restore's workstation is the one whose backup it is.
    const QStringList righe = Righe();
    ASSERT_TRUE(righe == m_righeA || righe == m_righeB) << righe.join(u' ').toStdString();
    TPostazioneRipristino& ultima = righe == m_righeA ? a : b;
    TPostazioneRipristino& prima = righe == m_righeA ? b : a;
    const QString fileUltima = Nativo(&ultima == &a ? m_fileA : m_fileB);
    const QString filePrima = Nativo(&prima == &a ? m_fileA : m_fileB);

    // The first one's replaced data are never called what is stored now
    // unless it was alone; the other one's restore is named.
    const QString& testoPrima = finale[&prima];
    EXPECT_TRUE(testoPrima.contains(QStringLiteral(" dal backup ") + filePrima + u'.'))
        << testoPrima.toStdString();
    if (testoPrima.contains(ultima.Autore())) {
        EXPECT_FALSE(
            testoPrima.contains(QStringLiteral("I dati registrati ora sono quelli di questo backup")));
    }
    const QString& testoUltima = finale[&ultima];
    EXPECT_TRUE(
        testoUltima.contains(QStringLiteral(" dal backup ") + fileUltima +
                             QStringLiteral(".\nI dati registrati ora sono quelli di questo backup.")))
        << testoUltima.toStdString();
    // The last one is never told the other's data are stored.
    EXPECT_TRUE(ultima.Con(QStringLiteral("ripristinato da un backup dalla postazione")).isEmpty())
        << ultima.Con(QStringLiteral("ripristinato da un backup dalla postazione")).join(u'\n').toStdString();
    // The first one learns who replaced its data, and when.
    const QString notizia =
        QStringLiteral("Il database è stato ripristinato da un backup dalla postazione ") + ultima.Autore() +
        QStringLiteral(" il ");
    ASSERT_TRUE(Guida(
        {&a, &b}, [&] { return !prima.Con(notizia).isEmpty() && !prima.InAttesa; },
        [](TPostazioneRipristino& p) { p.Rispondi(ID_OK); }, 60000));
    EXPECT_EQ(
        prima.Con(notizia),
        QStringList{notizia + MomentoRipristino(ultima.Computer) +
                    QStringLiteral(".\n\nI dati registrati ora sono quelli del backup ripristinato da quella "
                                   "postazione: i quadri aperti sono stati chiusi senza salvare.")});
    // Nothing was on a screen while its workstation held a lock.
    for (TPostazioneRipristino* p : {&a, &b})
        for (const TMessaggioPostazione& m : p->Messaggi)
            EXPECT_FALSE(m.LockTenuti) << p->Computer.toStdString() << ": " << m.Testo.toStdString();
    EXPECT_TRUE(LeggiVociLock().empty());
}

// A restore that finds another one under way says who and where, and lets
// its user wait or give up. The first one is held in its replacement (this
// test reads a table of the database meanwhile, on a connection of its own)
// so that the second surely finds it running.
void AdminRestoreServer::SecondoRipristino(bool attende) {
    TPostazioneRipristino a(QStringLiteral("PC-ANNA"), QStringLiteral("anna"), QStringLiteral("a.rossi"));
    TPostazioneRipristino b(QStringLiteral("PC-BRUNO"), QStringLiteral("bruno"), QStringLiteral("b.verdi"));
    ASSERT_NO_FATAL_FAILURE(Avvia(a, b));
    const QString nome = QStringLiteral("lettore_ripristino");
    {
        QSqlDatabase lettore = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
        lettore.setHostName(m_params.Server);
        lettore.setPort(m_params.Porta);
        lettore.setDatabaseName(m_params.Istanza);
        lettore.setUserName(m_params.Username);
        lettore.setPassword(m_params.Password);
        ASSERT_TRUE(lettore.open()) << lettore.lastError().text().toStdString();
        QSqlQuery q(lettore);
        ASSERT_TRUE(q.exec(QStringLiteral("begin")));
        ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from ") +
                           SchemaDatabase(UniDB->GetNomeDatabase()) + QStringLiteral(".contribuenti")));
        const auto fullDi = [&](const QString& computer) {
            for (const TSezioneLock& s : LeggiVociLock())
                if (s.Sezione == QStringLiteral("FULL_LOCK") && s.Computer == computer) return true;
            return false;
        };
        // Every notice is read at once; the question is left to the case.
        const auto rispondi = [](TPostazioneRipristino& p) {
            if (p.Messaggi.back().Bottoni != QStringLiteral("Attendi;Rinuncia")) p.Rispondi(ID_OK);
        };
        a.Invia("ripristina");
        ASSERT_TRUE(Guida(
            {&a}, [&] { return fullDi(a.Computer); }, rispondi));

        b.Invia("ripristina");
        ASSERT_TRUE(Guida(
            {&b}, [&] { return b.InAttesa && b.Messaggi.back().Bottoni.contains("Attendi"); }, rispondi))
            << a.Storia() << "\n"
            << b.Storia();
        EXPECT_EQ(b.Messaggi.back().Bottoni, QStringLiteral("Attendi;Rinuncia"));
        EXPECT_EQ(
            b.Messaggi.back().Testo,
            QStringLiteral("La postazione PC-ANNA (utente a.rossi) sta ripristinando il database da un "
                           "backup.\n\nIl ripristino di questa postazione inizia quando quello è finito, e "
                           "sostituisce i dati che avrà registrato con quelli del backup scelto (") +
                Nativo(m_fileB) +
                QStringLiteral(").\nAttendere che finisca, oppure rinunciare al ripristino?"));
        b.Rispondi(ID_PRIMO_BOTTONE + (attende ? 0 : 1));
        if (!attende) {
            ASSERT_TRUE(Guida(
                {&b}, [&] { return b.InAttesa; }, [](TPostazioneRipristino&) {}));
            EXPECT_EQ(
                b.Messaggi.back().Testo,
                QStringLiteral("Ripristino del database (dati_backup) non eseguito: si è rinunciato al "
                               "ripristino.\nIl database non è stato modificato da questa postazione."));
            b.Rispondi(ID_OK);
            ASSERT_TRUE(Guida(
                {&b}, [&] { return b.Finito; }, rispondi));
        }
        // The first one goes on once this test lets go of its table.
        ASSERT_TRUE(q.exec(QStringLiteral("commit")));
    }
    QSqlDatabase::removeDatabase(nome);

    const QString effettuato = QStringLiteral("Ripristino del database (dati_backup) effettuato il ");
    // The first one's message stays on its screen: the other restore runs
    // meanwhile, which it could not with the lock held behind it.
    ASSERT_TRUE(Guida(
        {&a, &b},
        [&] {
            return a.InAttesa && a.Messaggi.back().Testo.startsWith(effettuato) &&
                   (!attende || (b.Finito && !b.InAttesa));
        },
        [&](TPostazioneRipristino& p) {
            if (&p == &a && p.Messaggi.back().Testo.startsWith(effettuato)) return;
            p.Rispondi(ID_OK);
        }));
    const QString finaleA = a.Messaggi.back().Testo;
    EXPECT_TRUE(finaleA.startsWith(effettuato + MomentoRipristino(a.Computer) +
                                   QStringLiteral(" dal backup ") + Nativo(m_fileA) + QStringLiteral(".\n")))
        << finaleA.toStdString();
    if (attende) {
        EXPECT_TRUE(finaleA.contains(QStringLiteral("La postazione PC-BRUNO (utente b.verdi) ")) &&
                    finaleA.contains(QStringLiteral("il database da un backup che sostitui")))
            << finaleA.toStdString();
        EXPECT_FALSE(finaleA.contains(QStringLiteral("I dati registrati ora sono quelli di questo backup")));
        const QStringList finaliB = b.Con(effettuato);
        ASSERT_EQ(finaliB.size(), 1);
        EXPECT_EQ(
            finaliB.first(),
            effettuato + MomentoRipristino(b.Computer) + QStringLiteral(" dal backup ") + Nativo(m_fileB) +
                QStringLiteral(".\nI dati registrati ora sono quelli di questo backup.\nPer rendere "
                               "effettive le impostazioni, è necessario uscire e rientrare nel programma"));
        EXPECT_EQ(Righe(), m_righeB);
    } else {
        EXPECT_TRUE(
            finaleA.contains(QStringLiteral(".\nI dati registrati ora sono quelli di questo backup.\n")))
            << finaleA.toStdString();
        EXPECT_EQ(Righe(), m_righeA);
    }
    a.Rispondi(ID_OK);
    // The one that is not the last learns who restored and when; the last
    // one is never told the other's data are stored.
    TPostazioneRipristino& avvisata = attende ? a : b;
    TPostazioneRipristino& ultima = attende ? b : a;
    const QString notizia =
        QStringLiteral("Il database è stato ripristinato da un backup dalla postazione ") + ultima.Autore() +
        QStringLiteral(" il ");
    ASSERT_TRUE(Guida(
        {&a, &b}, [&] { return !avvisata.Con(notizia).isEmpty() && a.Finito; },
        [](TPostazioneRipristino& p) { p.Rispondi(ID_OK); }, 60000));
    EXPECT_EQ(avvisata.Con(notizia).first(),
              notizia + MomentoRipristino(ultima.Computer) +
                  QStringLiteral(".\n\nI dati registrati ora sono quelli del backup ripristinato da quella "
                                 "postazione: i quadri aperti sono stati chiusi senza salvare."));
    EXPECT_TRUE(ultima.Con(QStringLiteral("ripristinato da un backup dalla postazione")).isEmpty());
    for (TPostazioneRipristino* p : {&a, &b})
        for (const TMessaggioPostazione& m : p->Messaggi)
            EXPECT_FALSE(m.LockTenuti) << p->Computer.toStdString() << ": " << m.Testo.toStdString();
    EXPECT_TRUE(LeggiVociLock().empty());
}

TEST_P(AdminRestoreServer, UnSecondoRipristinoDiceChiRipristinaEAttende) {
    SecondoRipristino(true);
}

TEST_P(AdminRestoreServer, UnSecondoRipristinoDiceChiRipristinaESiRinuncia) {
    SecondoRipristino(false);
}

// The restore on a server alone.
class AdminRestorePostgres : public AdminRestore {};
INSTANTIATE_TEST_SUITE_P(Server, AdminRestorePostgres, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

namespace {

// The process's error output (fd 2) goes to a file for the life of the
// object; Letto gives what was written meanwhile.
class TCatturaErrori {
public:
    TCatturaErrori() {
        EXPECT_TRUE(m_cartella.isValid());
        std::fflush(stderr);
        m_vecchio = ::dup(2);
        const int fd = ::open(QFile::encodeName(File()).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~TCatturaErrori() { Ripristina(); }
    QByteArray Letto() {
        Ripristina();
        QFile f(File());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(non letto)");
    }

private:
    QString File() const { return m_cartella.filePath(QStringLiteral("stderr.txt")); }
    void Ripristina() {
        if (m_vecchio < 0) return;
        std::fflush(stderr);
        ::dup2(m_vecchio, 2);
        ::close(m_vecchio);
        m_vecchio = -1;
    }
    QTemporaryDir m_cartella;
    int m_vecchio = -1;
};

} // namespace

// What the server notes around a restore (here a note raised on the
// session right after it) goes to the program's log, never to the
// program's error output.
TEST_P(AdminRestorePostgres, LeNoteDelServerVannoNelLogDelProgramma) {
    const QString file = Backup(QStringLiteral("dati_backup"));
    QTemporaryDir cartella;
    ASSERT_TRUE(cartella.isValid());
    PrgConf.NomeFileLog = cartella.filePath(QStringLiteral("Log_IVA_2025.txt"));
    QByteArray errori;
    {
        TCatturaErrori cattura;
        RispondiSi(true);
        ScegliFile(file);
        RestoreDatabaseDaBackup();
        Esegui(QStringLiteral("do $$ begin raise notice 'nota del server per la prova'; end $$"));
        errori = cattura.Letto();
    }
    PrgConf.NomeFileLog.clear();
    EXPECT_EQ(Eccezioni(), 0u);
    const auto& richieste = m_ui->Port().Richieste;
    ASSERT_FALSE(richieste.empty());
    EXPECT_TRUE(richieste.back().Richiesta.Testo.contains(QStringLiteral(" effettuato il ")))
        << richieste.back().Richiesta.Testo.toStdString();
    EXPECT_FALSE(errori.contains("NOTICE")) << errori.toStdString();
    EXPECT_FALSE(errori.contains("nota del server")) << errori.toStdString();
    QFile log(cartella.filePath(QStringLiteral("Log_IVA_2025.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray scritto = log.readAll();
    EXPECT_TRUE(scritto.contains("Server PostgreSQL: NOTICE: nota del server per la prova"))
        << scritto.toStdString();
}
