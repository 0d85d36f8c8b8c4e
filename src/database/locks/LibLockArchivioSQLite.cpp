// The lock store of a SQLite data file: a file beside it, with a lock on
// the file for the writes of every process.

#include "database/LibLockArchivio.h"

#include "database/LibDBDriverLibpq.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBLibpq.h"
#include "database/LibDBLimiteRisposta.h"
#include "database/LibDBMotori.h"
#include "database/LibDBPostgreSQL.h"
#include "database/LibDBSQLite.h"
#include "database/LibLockAvvisi.h"
#include "database/LibLockLease.h"
#include "framework/LibAttesa.h"
#include "framework/LibPermessi.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sqlite3.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

class TArchivioLocksSQLite final : public TArchivioLocks {
public:
    TArchivioLocksSQLite(QString file, const QString& tabella)
        : TArchivioLocks(tabella, tabella), m_file(std::move(file)),
          m_cartellaProcessi(m_file + QStringLiteral(".d")) {}
    ~TArchivioLocksSQLite() override { Chiudi(); }

    void Apri() override {
        Chiudi();
        // The lock file and the processes' tokens live beside the data database
        // and, like it, are their owner's only from their creation.
        if (!CreaCartellaPrivata(m_cartellaProcessi))
            throw EErroreDB(QStringLiteral("Impossibile creare la cartella: ") + m_cartellaProcessi);
        SpazzaFileProcessi(QString());
        // The token file is locked under a provisional name and only then
        // renamed (the lock follows the file), so nobody ever finds a live
        // manager's token file unlocked and sweeps it away as a dead one's.
        const QString token =
            QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QChar(u'0'));
        const QString provvisorio = QDir(m_cartellaProcessi).filePath(PREFISSO_PROVVISORIO + token);
        m_fileProcesso = QDir(m_cartellaProcessi).filePath(token);
        if (!m_blocco.Blocca(provvisorio, false, true) || !QFile::rename(provvisorio, m_fileProcesso)) {
            m_blocco.Rilascia();
            QFile::remove(provvisorio);
            m_fileProcesso.clear();
            throw EErroreDB(QStringLiteral("Impossibile bloccare il file: ") + provvisorio);
        }
        m_titolare = token;
        m_pid = static_cast<qint64>(QCoreApplication::applicationPid());
        m_hostProcesso = QSysInfo::machineHostName();

        // Creating the file and switching it to WAL are done by one workstation
        // at a time: a peer that opens the new file while it is being switched
        // would otherwise make the switch fail. The first one makes and
        // switches it; the others find it in WAL already.
        TBloccoFile apertura;
        if (!BloccaApertura(apertura)) {
            Chiudi();
            throw EErroreDB(QStringLiteral("Impossibile aprire il file dei lock: ") + m_file +
                            QStringLiteral(" - un'altra postazione lo sta aprendo da troppo tempo"));
        }
        if (!CreaFilePrivato(m_file)) {
            Chiudi();
            throw EErroreDB(QStringLiteral("Impossibile creare il file dei lock: ") + m_file);
        }
        m_nomeConnessione = NuovoNomeConnessione();
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_nomeConnessione);
        m_db.setDatabaseName(m_file);
        // No wait inside the engine: the semaphore loop decides how long to wait.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (!m_db.open()) {
            const QString errore = m_db.lastError().text();
            Chiudi();
            throw EErroreDB(QStringLiteral("Impossibile aprire il file dei lock: ") + m_file +
                            QStringLiteral(" - ") + errore);
        }
        // Locks die with their processes: losing the last commits to a power
        // failure loses nothing that would still be valid.
        // The switch to WAL needs the file to itself for a moment: it waits for
        // a workstation opening the file at the same time. Left in the old
        // journal mode, a commit would fail whenever another one is reading.
        bool wal = false;
        QString errore;
        {
            QSqlQuery q(m_db);
            q.exec(QStringLiteral("pragma busy_timeout = 10000"));
            // Some busy answers (another connection recovering or switching the
            // journal at that very moment) come back without the engine's busy
            // handler ever being called: those are retried here, in the same window.
            QElapsedTimer attesa;
            attesa.start();
            for (;;) {
                wal = q.exec(QStringLiteral("pragma journal_mode = wal")) && q.next() &&
                      q.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0;
                errore = q.lastError().text();
                q.finish();
                if (wal || attesa.elapsed() > 10000) break;
                QThread::msleep(20);
            }
            q.exec(QStringLiteral("pragma busy_timeout = 0"));
            q.exec(QStringLiteral("pragma synchronous = normal"));
            // Every session adds its row at the start and takes it away at the
            // end: copying the log back into the file at every close, and
            // starting a new log at the next start, are the only writes the
            // disk has to confirm, twice per session for a few pages. The log
            // stays when the connection closes and is copied back once it
            // has grown to a hundred pages (the next opener reads it whole,
            // so it is kept short).
            q.exec(QStringLiteral("pragma wal_autocheckpoint = 100"));
        }
        if (wal) {
            const QVariant h = m_db.driver()->handle();
            if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
                if (sqlite3* db = *static_cast<sqlite3* const*>(h.data()))
                    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        if (!wal) {
            Chiudi();
            throw EErroreDB(QStringLiteral("Impossibile aprire il file dei lock: ") + m_file +
                            QStringLiteral(" - ") + errore);
        }
    }

    void Chiudi() noexcept override {
        ChiudiConnessione();
        if (!m_fileProcesso.isEmpty()) {
            QFile::remove(m_fileProcesso);
            m_blocco.Rilascia();
            m_fileProcesso.clear();
        }
        m_titolare.clear();
    }

    bool TentaSemaforo() override {
        if (m_inSemaforo) return true;
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("begin immediate"))) {
            const QSqlError e = q.lastError();
            bool ok = false;
            const int codice = e.nativeErrorCode().toInt(&ok) & 0xFF;
            if (ok && (codice == 5 || codice == 6)) return false; // SQLITE_BUSY, SQLITE_LOCKED
            throw EErroreDB(e.text() + QStringLiteral("\r\nSQL: begin immediate"), edGenerico,
                            e.nativeErrorCode());
        }
        m_inSemaforo = true;
        return true;
    }

    bool SpazzaMorti(const QStringList& titolari) override {
        bool spazzati = false;
        const QString sql = Sql(QStringLiteral("delete from $T where titolare = ?"), m_tabella);
        for (const QString& t : titolari)
            if (t != m_titolare && !ProcessoVivo(t)) {
                Esegui(sql, {t});
                spazzati = true;
            }
        return spazzati;
    }

    bool EliminaTabellaSeUltimo() override {
        if (ContaRighe() != 0) return false;
        if (SpazzaFileProcessi(m_titolare) > 0) return false;
        Esegui(Sql(QStringLiteral("drop table if exists $T"), m_tabella));
        Esegui(QStringLiteral("drop table if exists ") + m_avvisi);
        return true;
    }

    QStringList TitolariVivi(const QStringList& titolari) override {
        QStringList vivi;
        for (const QString& t : titolari)
            if (ProcessoVivo(t)) vivi << t;
        return vivi;
    }

protected:
    QString SqlCreaTabella() const override {
        return QStringLiteral("create table if not exists $T (id integer primary key autoincrement, "
                              "sezione text not null default '', nomeutente text not null default '', "
                              "computer text not null default '', sigla text not null default '', "
                              "applicazione text not null default '', anno text not null default '', "
                              "info text not null default '', shared integer not null default 0, "
                              "titolare text not null default '', pid integer not null default 0, "
                              "host text not null default '', utente text not null default '', "
                              "contatto text not null default '')");
    }
    QString TipoColonna(const QString& colonna) const override {
        // The row identity is the rowid, which no table loses.
        if (colonna == QStringLiteral("id")) return QString();
        if (colonna == QStringLiteral("shared") || colonna == QStringLiteral("pid"))
            return QStringLiteral("integer not null default 0");
        return QStringLiteral("text not null default ''");
    }
    QString SqlCreaAvvisi() const override {
        return QStringLiteral(
            "create table if not exists $A (id integer primary key autoincrement, tipo text "
            "not null default '', titolare text not null default '', computer text not "
            "null default '', nomeutente text not null default '', utente text not null "
            "default '', applicazione text not null default '', momento text not null "
            "default '')");
    }
    QString SqlUltimoId() const override { return QStringLiteral("select last_insert_rowid()"); }
    QString SqlColonne() const override { return QStringLiteral("select name from pragma_table_info(?)"); }
    QString IdRiga() const override { return QStringLiteral("rowid"); }
    QString SqlAdesso() const override { return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"); }

private:
    // The exclusive lock under which a workstation opens the file, waited for
    // as long as a switch may take.
    bool BloccaApertura(TBloccoFile& blocco) const {
        const QString file = QDir(m_cartellaProcessi).filePath(NOME_APERTURA);
        QElapsedTimer attesa;
        attesa.start();
        while (!blocco.Blocca(file, false, true)) {
            if (attesa.elapsed() > ATTESA_APERTURA_MS) return false;
            QThread::msleep(5);
        }
        return true;
    }

    // Proof of life of a token: its file exists and somebody else holds its lock.
    bool ProcessoVivo(const QString& token) const {
        static const QRegularExpression valido(QStringLiteral("^[0-9a-f]{16}$"));
        if (!valido.match(token).hasMatch()) return false;
        if (token == m_titolare) return true;
        const QString file = QDir(m_cartellaProcessi).filePath(token);
        if (!QFileInfo::exists(file)) return false;
        TBloccoFile prova;
        if (!prova.Blocca(file, false, false)) return true;
        QFile::remove(file);
        return false;
    }

    // Removes the files of dead processes; answers how many other live ones remain.
    int SpazzaFileProcessi(const QString& proprio) const {
        int vivi = 0;
        const QDir cartella(m_cartellaProcessi);
        const QStringList files = cartella.entryList(QDir::Files);
        for (const QString& f : files) {
            if (f == proprio) continue;
            if (f.startsWith(PREFISSO_PROVVISORIO)) {
                // Left by a process that died between creating and renaming it;
                // a young one may still be on its way to its lock.
                const QString file = cartella.filePath(f);
                TBloccoFile prova;
                if (QFileInfo(file).lastModified().secsTo(QDateTime::currentDateTime()) > 60 &&
                    prova.Blocca(file, false, false))
                    QFile::remove(file);
                continue;
            }
            if (ProcessoVivo(f)) ++vivi;
        }
        return vivi;
    }

    static inline const QString PREFISSO_PROVVISORIO = QStringLiteral("nuovo-");
    // Not a token (tokens are 16 hexadecimal digits): never swept as a dead one's.
    static inline const QString NOME_APERTURA = QStringLiteral("apertura");
    static constexpr qint64 ATTESA_APERTURA_MS = 30000;

    QString m_file;
    QString m_cartellaProcessi;
    QString m_fileProcesso;
    TBloccoFile m_blocco;
};

} // namespace

std::unique_ptr<TArchivioLocks> CreaArchivioLocksSQLite(const QString& fileLocks, const QString& tabella) {
    return std::make_unique<TArchivioLocksSQLite>(fileLocks, tabella);
}
