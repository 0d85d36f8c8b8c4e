#include "database/LibDBBackup.h"

#include "database/LibDB.h"
#include "database/LibDBMotori.h"
#include "database/LibDBSQLite.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "database/LibVersioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QUuid>

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

int TempoMassimoProcessoBackupMs = 2 * 60 * 60 * 1000;

namespace {

bool Connesso() {
    return UniDB && UniDB->Connesso();
}

bool IsPostgres() {
    return UniDB->Dialetto().DriverQt() == QStringLiteral("QPSQL");
}

void Avanza(const TProgressCallBack& cb, const QString& testo, int posizione, int massimo) {
    if (cb && cb(testo, posizione, massimo) == -1) throw EAbort(QStringLiteral("Operazione interrotta"));
}

QString FileSha(const QString& file) {
    return file + QStringLiteral(".sha256");
}

// The file's SHA-256 in hexadecimal, through the system's crypto library,
// which uses the processor's hash instructions (several times faster than a
// portable implementation on backups of hundreds of megabytes).
QByteArray Sha256(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Impossibile leggere il file: ") + file + CRLF + f.errorString());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        throw EInOutError(QStringLiteral("SHA-256 non disponibile"));
    QByteArray blocco(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(blocco.data(), blocco.size());
        if (n < 0)
            throw EInOutError(QStringLiteral("Impossibile leggere il file: ") + file + CRLF +
                              f.errorString());
        if (n == 0) break;
        EVP_DigestUpdate(ctx.get(), blocco.constData(), size_t(n));
    }
    unsigned char risultato[EVP_MAX_MD_SIZE];
    unsigned int lunghezza = 0;
    EVP_DigestFinal_ex(ctx.get(), risultato, &lunghezza);
    return QByteArray(reinterpret_cast<const char*>(risultato), int(lunghezza)).toHex();
}

// The backup, checked against its SHA-256 when the file beside it holds one.
void ControllaImpronta(const QString& file) {
    if (!QFileInfo::exists(file)) throw EInOutError(QStringLiteral("File di backup non trovato: ") + file);
    QFile f(FileSha(file));
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Impossibile leggere il file: ") + f.fileName());
    const QByteArray attesa = f.readLine().trimmed().split(' ').value(0).toLower();
    if (attesa != Sha256(file))
        throw EInOutError(QStringLiteral("Il file di backup è danneggiato o incompleto: ") + file);
}

// A backup is restored only when it is a database of this program: its
// version table is there (every database the program opens gets one), and no
// build newer than this one has written it, whose tables this build may not
// know. righe: (key1, build) of that table.
void ControllaDatabaseProgramma(bool tabellaVersioni, const QList<QPair<QString, QString>>& righe,
                                const QString& file) {
    if (!tabellaVersioni)
        throw EErroreDB(QStringLiteral("Il file non è un backup di un database di questo programma: ") +
                        file);
    for (const auto& [sigla, build] : righe)
        if (sigla.compare(PrgConf.AppInfo.Sigla, Qt::CaseInsensitive) == 0 &&
            !PrgConf.AppInfo.Build.isEmpty() && ConfrontaVersioni(PrgConf.AppInfo.Build, build) == 0)
            throw EErroreDB(
                QStringLiteral("Il backup è stato creato da una versione più recente del programma "
                               "(") +
                build + QStringLiteral("): aggiornare il programma prima del ripristino."));
}

// Gives the finished file its name, with its SHA-256 beside it. rename
// replaces an older backup of that name in one step.
void Pubblica(const QString& parziale, const QString& file) {
    // A backup holds every return of the office: its owner's only.
    const QFileDevice::Permissions soloProprietario = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile::setPermissions(parziale, soloProprietario);
    const QByteArray impronta = Sha256(parziale);
    const QString sha = FileSha(file) + QStringLiteral(".parziale");
    {
        QFile f(sha);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(impronta + "  " + QFileInfo(file).fileName().toUtf8() + "\n") < 0)
            throw EFCreateError(QStringLiteral("Impossibile creare il file: ") + sha);
        f.setPermissions(soloProprietario);
    }
    if (std::rename(QFile::encodeName(parziale).constData(), QFile::encodeName(file).constData()) != 0 ||
        std::rename(QFile::encodeName(sha).constData(), QFile::encodeName(FileSha(file)).constData()) != 0)
        throw EInOutError(QStringLiteral("Impossibile rinominare il file: ") + parziale);
}

// Waits until the file's content is on the disk.
void SalvaSuDisco(const QString& file) {
    QFile f(file);
#ifdef Q_OS_UNIX
    if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0)
#else
    if (!f.open(QIODevice::ReadWrite) || !f.flush())
#endif
        throw EInOutError(QStringLiteral("Impossibile scrivere il file: ") + file);
}

void Rimuovi(const QString& file) {
    for (const QString& f : {file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm"),
                             file + QStringLiteral("-journal")})
        QFile::remove(f);
}

// ---------------------------------------------------------------------------
// SQLite

TDialettoSQLite& SQLite() {
    return dynamic_cast<TDialettoSQLite&>(UniDB->Dialetto());
}

// A connection of the engine's own library on one file.
class TFileSQLite {
public:
    TFileSQLite(const QString& file, int flag) {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &m_h, flag, nullptr) != SQLITE_OK) {
            const QString e = m_h ? QString::fromUtf8(sqlite3_errmsg(m_h)) : QString();
            sqlite3_close(m_h);
            m_h = nullptr;
            throw EErroreDB(QStringLiteral("Impossibile aprire il file: ") + file + CRLF + e);
        }
        sqlite3_busy_timeout(m_h, ATTESA_LOCK_MOTORE_MS);
    }
    ~TFileSQLite() { sqlite3_close(m_h); }
    TFileSQLite(const TFileSQLite&) = delete;
    TFileSQLite& operator=(const TFileSQLite&) = delete;
    sqlite3* H() const { return m_h; }
    void Esegui(const char* sql) {
        char* errore = nullptr;
        if (sqlite3_exec(m_h, sql, nullptr, nullptr, &errore) != SQLITE_OK) {
            const QString e = QString::fromUtf8(errore ? errore : sqlite3_errmsg(m_h));
            sqlite3_free(errore);
            throw EErroreDB(e);
        }
    }

private:
    sqlite3* m_h = nullptr;
};

// Copies src into dst page by page; the destination's write transaction stays
// open from the first step to the last, so that it changes all at once or
// not at all. Progress after every group of pages.
void CopiaPagine(sqlite3* dst, sqlite3* src, const TProgressCallBack& cb, const QString& testo) {
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b) throw EErroreDB(QString::fromUtf8(sqlite3_errmsg(dst)));
    int rc = SQLITE_OK;
    QElapsedTimer attesa;
    try {
        while (true) {
            rc = sqlite3_backup_step(b, 128);
            if (rc == SQLITE_DONE) break;
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                // Another connection is writing: wait for it, within limits.
                if (!attesa.isValid()) attesa.start();
                if (attesa.elapsed() > 60000) break;
                QThread::msleep(50);
                continue;
            }
            if (rc != SQLITE_OK) break;
            attesa.invalidate();
            const int totale = sqlite3_backup_pagecount(b);
            Avanza(cb, testo, totale - sqlite3_backup_remaining(b), totale);
        }
    } catch (...) {
        sqlite3_backup_finish(b);
        throw;
    }
    const int fine = sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE || fine != SQLITE_OK)
        throw EErroreDB(QStringLiteral("Copia del database non riuscita: ") +
                        QString::fromUtf8(sqlite3_errstr(rc == SQLITE_DONE ? fine : rc)));
}

// Runs statements on a connection of its own (not the session's); the
// selects give the first column of each row.
struct TEsecutoreConnessione : TEsecutoreSQL {
    QSqlDatabase& Db;
    explicit TEsecutoreConnessione(QSqlDatabase& db) : Db(db) {}
    void Esegui(const QString& sql, const QVariantList&) override {
        QSqlQuery q(Db);
        if (!q.exec(sql)) throw EErroreDB(q.lastError().text());
    }
    QList<QVariantList> Seleziona(const QString& sql, const QVariantList&) override {
        QSqlQuery q(Db);
        if (!q.exec(sql)) throw EErroreDB(q.lastError().text());
        QList<QVariantList> r;
        while (q.next())
            r.append({q.value(0)});
        return r;
    }
};

// The data databases of a server (the schemas of its database) or of a
// SQLite folder, case-insensitive order.
QStringList ElencoDatabase(TEsecutoreSQL& ex, bool postgres, const QString& cartella) {
    QStringList l;
    if (postgres) {
        for (const QVariantList& r : ex.Seleziona(
                 QStringLiteral("select nspname::text from pg_namespace where nspname not like 'pg!_%' "
                                "escape '!' and nspname not in "
                                "('public', 'information_schema') and nspname not like "
                                "'%!_iva!_precedente' escape '!'")))
            l << r.value(0).toString();
    } else {
        QDirIterator it(cartella, {QStringLiteral("*.db")}, QDir::Files);
        while (it.hasNext()) {
            const QString nome = QFileInfo(it.next()).completeBaseName();
            if (TDialettoDB::IsNomeValido(nome)) l << nome;
        }
    }
    l.sort(Qt::CaseInsensitive);
    return l;
}

// The file is a whole database of the engine: its header, and as many
// pages as the header counts. An empty file would open as an empty database.
void ControllaIntestazioneSQLite(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Impossibile leggere il file: ") + file + CRLF + f.errorString());
    const QByteArray h = f.read(100);
    auto intero = [&](int posizione, int byte) {
        quint32 v = 0;
        for (int i = 0; i < byte; ++i)
            v = (v << 8) | quint8(h[posizione + i]);
        return v;
    };
    if (h.size() < 100 || !h.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        throw EInOutError(QStringLiteral("Il file non è un backup di un database: ") + file);
    const quint32 pagina = intero(16, 2) == 1 ? 65536 : intero(16, 2);
    const quint32 pagine = intero(28, 4);
    // The count is valid when the header's change counter says so.
    if (pagine > 0 && intero(24, 4) == intero(92, 4) && qint64(pagina) * pagine != f.size())
        throw EInOutError(QStringLiteral("Il file di backup è danneggiato o incompleto: ") + file);
}

// "pragma integrity_check" on a file, on a connection that knows the
// program's collations; throws with the engine's findings.
void VerificaFileSQLite(const QString& file) {
    ControllaIntestazioneSQLite(file);
    const QString nome = QStringLiteral("iva_verifica_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QStringList esito;
    QString errore;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            errore = db.lastError().text();
        } else {
            TEsecutoreConnessione ex(db);
            try {
                // The collations only; the journal mode of a read-only file stays as it is.
                SQLite().PreparaSessione(db, ex);
            } catch (const EErroreDB&) {
                // journal_mode cannot change on a read-only connection: the collations are in place.
            }
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("pragma integrity_check"))) errore = q.lastError().text();
            while (q.next())
                esito << q.value(0).toString();
            QSqlQuery t(db);
            if (errore.isEmpty() && !t.exec(QStringLiteral("select count(*) from sqlite_master")))
                errore = t.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
    if (!errore.isEmpty()) throw EErroreDB(QStringLiteral("File non leggibile: ") + file + CRLF + errore);
    if (esito != QStringList{QStringLiteral("ok")})
        throw EErroreDB(QStringLiteral("Verifica del database non riuscita: ") + file + CRLF +
                        esito.mid(0, 10).join(CRLF));
}

void BackupSQLite(const QString& nomeDatabase, const QString& file, bool verifica,
                  const TProgressCallBack& cb) {
    const QString dati = SQLite().NomeFile(nomeDatabase);
    if (!QFileInfo::exists(dati)) throw EErroreDB(QStringLiteral("Database non trovato: ") + nomeDatabase);
    const QString parziale = file + QStringLiteral(".parziale");
    Rimuovi(parziale);
    try {
        {
            TFileSQLite src(dati, SQLITE_OPEN_READWRITE);
            TFileSQLite dst(parziale, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            // The new file takes its name only once whole and verified: it
            // needs no journal of its own, and one flush at the end.
            dst.Esegui("pragma journal_mode = off");
            dst.Esegui("pragma synchronous = off");
            // One read transaction for the whole copy: the other connections
            // keep writing and the copy is the database as it was now.
            src.Esegui("begin");
            src.Esegui("select count(*) from sqlite_master");
            CopiaPagine(dst.H(), src.H(), cb,
                        QStringLiteral("Backup database: ") + nomeDatabase + QStringLiteral(" in corso..."));
            src.Esegui("commit");
        }
        SalvaSuDisco(parziale);
        if (verifica) {
            Avanza(cb, QStringLiteral("Verifica backup in corso..."), 0, 0);
            VerificaFileSQLite(parziale);
        }
        QFile::remove(parziale + QStringLiteral("-wal"));
        QFile::remove(parziale + QStringLiteral("-shm"));
        Pubblica(parziale, file);
    } catch (...) {
        Rimuovi(parziale);
        throw;
    }
}

void RestoreSQLite(const QString& nomeDatabase, const QString& file, const TProgressCallBack& cb) {
    const QString dati = SQLite().NomeFile(nomeDatabase);
    Avanza(cb, QStringLiteral("Verifica file di backup in corso..."), 0, 0);
    ControllaImpronta(file);
    // The new file: a copy of the backup, verified before anything else happens.
    const QString nuovo = dati + QStringLiteral(".ripristino");
    Rimuovi(nuovo);
    try {
        if (!QFile::copy(file, nuovo))
            throw EInOutError(QStringLiteral("Impossibile copiare il file: ") + file);
        QFile(nuovo).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::WriteGroup);
        VerificaFileSQLite(nuovo);
        {
            TFileSQLite copia(nuovo, SQLITE_OPEN_READONLY);
            bool tabella = false;
            QList<QPair<QString, QString>> righe;
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(copia.H(),
                                   "select 1 from sqlite_master where type = 'table' and "
                                   "lower(name) = 'tbl_app_version'",
                                   -1, &st, nullptr) == SQLITE_OK)
                tabella = sqlite3_step(st) == SQLITE_ROW;
            sqlite3_finalize(st);
            st = nullptr;
            if (tabella && sqlite3_prepare_v2(copia.H(), "select key1, build from tbl_app_version", -1, &st,
                                              nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW)
                    righe.append(
                        {QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                         QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)))});
            sqlite3_finalize(st);
            ControllaDatabaseProgramma(tabella, righe, file);
        }
        // The verified copy replaces the current database in one transaction
        // of the engine: a failure or a killed process leaves it as it was.
        {
            TFileSQLite src(nuovo, SQLITE_OPEN_READONLY);
            const bool nuovoDatabase = !QFileInfo::exists(dati);
            TFileSQLite dst(dati, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            if (nuovoDatabase) dst.Esegui("pragma journal_mode = wal");
            CopiaPagine(dst.H(), src.H(), cb,
                        QStringLiteral("Sostituzione database: ") + nomeDatabase +
                            QStringLiteral(" in corso..."));
        }
        Rimuovi(nuovo);
    } catch (...) {
        Rimuovi(nuovo);
        throw;
    }
}

// ---------------------------------------------------------------------------
// PostgreSQL

QString Schema(const QString& nome) {
    if (!TDialettoDB::IsNomeValido(nome))
        throw EErroreDB(QStringLiteral("Nome database non valido: ") + nome);
    return nome.toLower();
}

// A client program of the server: the newest installed, as pg_dump must not
// be older than the server.
QString ProgrammaPostgres(const QString& nome) {
    QStringList cartelle;
    QDir lib(QStringLiteral("/usr/lib/postgresql"));
    QStringList versioni = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numerico;
    numerico.setNumericMode(true);
    std::sort(versioni.begin(), versioni.end(),
              [&](const QString& a, const QString& b) { return numerico.compare(a, b) > 0; });
    for (const QString& v : versioni)
        cartelle << lib.filePath(v + QStringLiteral("/bin"));
    QString trovato = QStandardPaths::findExecutable(nome, cartelle);
    if (trovato.isEmpty()) trovato = QStandardPaths::findExecutable(nome);
    if (trovato.isEmpty()) throw EErroreDB(QStringLiteral("Programma non trovato: ") + nome);
    return trovato;
}

QStringList ArgomentiConnessione() {
    const TDBParams& p = UniDB->Parametri();
    QStringList a;
    if (!p.Server.isEmpty()) a << QStringLiteral("--host=") + p.Server;
    if (p.Porta > 0) a << QStringLiteral("--port=") + QString::number(p.Porta);
    if (!p.Username.isEmpty()) a << QStringLiteral("--username=") + p.Username;
    a << QStringLiteral("--no-password");
    return a;
}

// Runs a client program with an argument list (no shell), the password in
// its environment, the progress called while it runs, and a time-out. The
// program dies with this process. Its standard output, when asked.
QByteArray EseguiProgramma(const QString& nome, const QStringList& argomenti, const TProgressCallBack& cb,
                           const QString& testo) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!UniDB->Parametri().Password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), UniDB->Parametri().Password);
    env.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("IVA_backup"));
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("60"));
    p.setProcessEnvironment(env);
#ifdef Q_OS_LINUX
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    // Every stage is announced before it starts: a stop asked there costs nothing,
    // and a stage quicker than one tick is not beyond the user's reach.
    Avanza(cb, testo, 0, -1);
    p.start(ProgrammaPostgres(nome), argomenti);
    if (!p.waitForStarted(30000))
        throw EErroreDB(QStringLiteral("Impossibile avviare ") + nome + CRLF + p.errorString());
    QElapsedTimer t;
    t.start();
    QByteArray uscita;
    QByteArray errori;
    try {
        int passo = 0;
        // The progress window runs the event loop, where the program's end may
        // be taken in; a finished program makes waitForFinished answer false
        // at once, so the loop asks the state as well. Both channels are
        // drained, so that a talkative program never blocks on a full pipe.
        while (p.state() != QProcess::NotRunning && !p.waitForFinished(100)) {
            uscita += p.readAllStandardOutput();
            errori += p.readAllStandardError();
            if (t.elapsed() > TempoMassimoProcessoBackupMs)
                throw EErroreDB(nome + QStringLiteral(": tempo massimo superato"));
            Avanza(cb, testo, ++passo, -1);
        }
    } catch (...) {
        p.kill();
        p.waitForFinished(10000);
        throw;
    }
    uscita += p.readAllStandardOutput();
    errori += p.readAllStandardError();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw EErroreDB(nome + QStringLiteral(" non riuscito (codice %1)").arg(p.exitCode()) + CRLF +
                        QString::fromUtf8(errori).trimmed());
    return uscita;
}

// The tables an archive holds; throws when the archive cannot be read or is
// not the archive of the schema.
QStringList TabelleArchivio(const QString& file, const QString& schema, const TProgressCallBack& cb) {
    const QByteArray lista = EseguiProgramma(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file},
                                             cb, QStringLiteral("Verifica backup in corso..."));
    bool schemaTrovato = false;
    QStringList tabelle;
    for (const QByteArray& riga : lista.split('\n')) {
        if (riga.startsWith(';')) continue;
        const QList<QByteArray> parti = riga.simplified().split(' ');
        // "<id>; <oid> <oid> <KIND> <schema> <name> <owner>"
        const qsizetype k = parti.indexOf("SCHEMA");
        if (k >= 0 && parti.value(k + 1) == "-" && parti.value(k + 2) == schema.toUtf8())
            schemaTrovato = true;
        if (parti.size() >= 6 && parti.value(3) == "TABLE" && parti.value(4) == schema.toUtf8())
            tabelle << QString::fromUtf8(parti.value(5));
    }
    if (!schemaTrovato)
        throw EErroreDB(QStringLiteral("Il file non è un backup del database ") + schema +
                        QStringLiteral(": ") + file);
    return tabelle;
}

// The (key1, build) rows of the version table a backup holds, read from the
// archive's copy data without restoring anything.
QList<QPair<QString, QString>> VersioniArchivio(const QString& file, const QString& schema,
                                                const TProgressCallBack& cb) {
    const QByteArray dati =
        EseguiProgramma(QStringLiteral("pg_restore"),
                        {QStringLiteral("--data-only"), QStringLiteral("--schema=") + schema,
                         QStringLiteral("--table=tbl_app_version"), QStringLiteral("--file=-"), file},
                        cb, QStringLiteral("Verifica backup in corso..."));
    QList<QPair<QString, QString>> righe;
    qsizetype colKey = -1, colBuild = -1;
    bool inCopia = false;
    for (const QByteArray& riga : dati.split('\n')) {
        if (!inCopia) {
            // "COPY <schema>.tbl_app_version (key1, anno, build, ...) FROM stdin;"
            if (!riga.startsWith("COPY ")) continue;
            const qsizetype a = riga.indexOf('('), b = riga.indexOf(')');
            if (a < 0 || b < a) continue;
            QList<QByteArray> colonne = riga.mid(a + 1, b - a - 1).split(',');
            for (QByteArray& c : colonne)
                c = c.trimmed().replace('"', "");
            colKey = colonne.indexOf("key1");
            colBuild = colonne.indexOf("build");
            inCopia = true;
            continue;
        }
        if (riga == "\\.") break;
        const QList<QByteArray> campi = riga.split('\t');
        if (colKey >= 0 && colBuild >= 0 && campi.size() > qMax(colKey, colBuild))
            righe.append({QString::fromUtf8(campi[colKey]), QString::fromUtf8(campi[colBuild])});
    }
    return righe;
}

void BackupPostgres(const QString& nomeDatabase, const QString& file, bool verifica,
                    const TProgressCallBack& cb) {
    const QString schema = Schema(nomeDatabase);
    if (!UniDB->EsisteDatabase(nomeDatabase))
        throw EErroreDB(QStringLiteral("Database non trovato: ") + nomeDatabase);
    const QString parziale = file + QStringLiteral(".parziale");
    QFile::remove(parziale);
    try {
        QStringList a{QStringLiteral("--format=custom"), QStringLiteral("--schema=") + schema,
                      QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                      QStringLiteral("--file=") + parziale};
        a << ArgomentiConnessione() << QStringLiteral("--dbname=") + UniDB->Parametri().Istanza;
        EseguiProgramma(QStringLiteral("pg_dump"), a, cb,
                        QStringLiteral("Backup database: ") + nomeDatabase + QStringLiteral(" in corso..."));
        if (verifica) TabelleArchivio(parziale, schema, cb);
        Pubblica(parziale, file);
    } catch (...) {
        QFile::remove(parziale);
        throw;
    }
}

void Scrivi(const QString& file, const QString& testo) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(testo.toUtf8()) < 0)
        throw EFCreateError(QStringLiteral("Impossibile creare il file: ") + file);
}

void RestorePostgres(const QString& nomeDatabase, const QString& file, const TProgressCallBack& cb) {
    const QString schema = Schema(nomeDatabase);
    Avanza(cb, QStringLiteral("Verifica file di backup in corso..."), 0, 0);
    ControllaImpronta(file);
    const QStringList tabelle = TabelleArchivio(file, schema, cb);
    const bool tabellaVersioni = tabelle.contains(QStringLiteral("tbl_app_version"), Qt::CaseInsensitive);
    ControllaDatabaseProgramma(
        tabellaVersioni,
        tabellaVersioni ? VersioniArchivio(file, schema, cb) : QList<QPair<QString, QString>>(), file);
    const QString cartella = QDir::temp().filePath(QStringLiteral("iva_ripristino_") +
                                                   QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkpath(cartella))
        throw EFCreateError(QStringLiteral("Impossibile creare la cartella: ") + cartella);
    try {
        const QString script = QDir(cartella).filePath(QStringLiteral("ripristino.sql"));
        EseguiProgramma(QStringLiteral("pg_restore"),
                        {QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                         QStringLiteral("--file=") + script, file},
                        cb,
                        QStringLiteral("Restore database: ") + nomeDatabase + QStringLiteral(" in corso..."));
        // Before: the current schema steps aside under another name (nothing
        // is dropped). After: the new schema is verified, then the old one
        // dropped. psql runs the three in one transaction: any failure, or
        // the end of this process, leaves the current database as it was.
        const QString vecchio = schema + QStringLiteral("_iva_precedente");
        Scrivi(QDir(cartella).filePath(QStringLiteral("prima.sql")),
               QStringLiteral("set lock_timeout = 0;\n"
                              "drop schema if exists %2 cascade;\n"
                              "do $iva$ begin\n"
                              "  if exists (select 1 from pg_namespace where nspname = '%1') then\n"
                              "    execute 'alter schema %1 rename to %2';\n"
                              "  end if;\n"
                              "end $iva$;\n")
                   .arg(schema, vecchio));
        QStringList elenco;
        for (const QString& t : tabelle)
            elenco << TDialettoDB::Letterale(t);
        Scrivi(QDir(cartella).filePath(QStringLiteral("dopo.sql")),
               QStringLiteral("do $iva$ begin\n"
                              "  if not exists (select 1 from pg_namespace where nspname = '%1') then\n"
                              "    raise exception 'schema %1 non ripristinato';\n"
                              "  end if;\n"
                              "  if (select count(*) from pg_tables where schemaname = '%1' and tablename in "
                              "(%3)) <> %4 then\n"
                              "    raise exception 'tabelle del database %1 non ripristinate';\n"
                              "  end if;\n"
                              "end $iva$;\n"
                              "drop schema if exists %2 cascade;\n")
                   .arg(schema, vecchio, elenco.isEmpty() ? QStringLiteral("''") : elenco.join(u','))
                   .arg(tabelle.size()));
        QStringList a{QStringLiteral("--no-psqlrc"), QStringLiteral("--quiet"),
                      QStringLiteral("--set=ON_ERROR_STOP=1"), QStringLiteral("--single-transaction")};
        a << ArgomentiConnessione() << QStringLiteral("--dbname=") + UniDB->Parametri().Istanza
          << QStringLiteral("--file=") + QDir(cartella).filePath(QStringLiteral("prima.sql"))
          << QStringLiteral("--file=") + script
          << QStringLiteral("--file=") + QDir(cartella).filePath(QStringLiteral("dopo.sql"));
        EseguiProgramma(QStringLiteral("psql"), a, cb,
                        QStringLiteral("Sostituzione database: ") + nomeDatabase +
                            QStringLiteral(" in corso..."));
        QDir(cartella).removeRecursively();
    } catch (...) {
        QDir(cartella).removeRecursively();
        throw;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Services

int GetNumeroUtentiConnessi(const QString& exeName) {
    if (!Connesso()) return 0;
    const QString programma = QFileInfo(exeName).completeBaseName();
    try {
        if (!IsPostgres())
            return programma.isEmpty() ||
                           programma.compare(
                               QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(),
                               Qt::CaseInsensitive) == 0
                       ? 1
                       : 0;
        QString sql =
            QStringLiteral("select count(*) from pg_stat_activity where datname = current_database()");
        QVariantList p;
        if (!programma.isEmpty()) {
            sql += QStringLiteral(" and application_name = ?");
            p << programma;
        }
        const auto r = TEsecutoreUniDB().Seleziona(sql, p);
        return r.isEmpty() ? 0 : r.first().value(0).toInt();
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("GetNumeroUtentiConnessi"),
                              {QStringLiteral("Exe name: ") + exeName});
        return 0;
    }
}

TListaUtentiConnessi GetListaUtentiConnessi() {
    TListaUtentiConnessi l;
    if (!Connesso()) return l;
    try {
        if (!IsPostgres()) {
            l.push_back({QSysInfo::machineHostName(),
                         QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(),
                         QString::number(QCoreApplication::applicationPid()), UniDB->Utente()});
            return l;
        }
        for (const QVariantList& r : TEsecutoreUniDB().Seleziona(
                 QStringLiteral("select coalesce(client_hostname, host(client_addr), ''), application_name, "
                                "pid::text, usename::text "
                                "from pg_stat_activity where datname = current_database() order by pid")))
            l.push_back(
                {r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString()});
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetListaUtentiConnessi"));
        l.clear();
    }
    return l;
}

std::unique_ptr<QStringList> GetListaDatabase() {
    if (!Connesso()) return nullptr;
    try {
        TEsecutoreUniDB ex;
        return std::make_unique<QStringList>(ElencoDatabase(ex, IsPostgres(), UniDB->Parametri().Cartella));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetListaDatabase"));
        return nullptr;
    }
}

std::unique_ptr<QStringList> GetListaTabelleDatabase(const QString& nomeDatabase, bool sorted) {
    if (!Connesso()) return nullptr;
    if (nomeDatabase.isEmpty() || nomeDatabase.compare(UniDB->GetNomeDatabase(), Qt::CaseInsensitive) == 0)
        return GetListaTabelle(QString(), sorted);
    try {
        auto l = std::make_unique<QStringList>();
        if (IsPostgres()) {
            for (const QVariantList& r : TEsecutoreUniDB().Seleziona(
                     QStringLiteral("select tablename::text from pg_tables where schemaname = ?"),
                     {Schema(nomeDatabase)}))
                *l << r.value(0).toString();
        } else {
            TFileSQLite f(SQLite().NomeFile(nomeDatabase), SQLITE_OPEN_READONLY);
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(f.H(),
                                   "select name from sqlite_master where type = 'table' and name not like "
                                   "'sqlite!_%' escape '!'",
                                   -1, &s, nullptr) != SQLITE_OK)
                throw EErroreDB(QString::fromUtf8(sqlite3_errmsg(f.H())));
            while (sqlite3_step(s) == SQLITE_ROW)
                *l << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            sqlite3_finalize(s);
        }
        if (sorted) l->sort(Qt::CaseInsensitive);
        return l;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("GetListaTabelle"),
                              {QStringLiteral("Nome database: ") + nomeDatabase});
        return nullptr;
    }
}

std::unique_ptr<QStringList> GetListaDatabaseServer(const TDBParams& params, QStringList* motivo) {
    const QString nome =
        QStringLiteral("iva_elenco_database_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<QStringList> l;
    try {
        auto dialetto = CreaDialettoDB(params.Motore);
        if (!dialetto) {
            if (motivo)
                *motivo = QStringList{QStringLiteral("Motore database non supportato: ") + params.Motore};
            return nullptr;
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(dialetto->DriverQt(), nome);
            try {
                dialetto->ConfiguraConnessione(db, params);
                if (!db.open()) {
                    if (motivo) *motivo = dialetto->MotivoConnessioneFallita(params, db.lastError());
                } else {
                    TEsecutoreConnessione ex(db);
                    l = std::make_unique<QStringList>(
                        ElencoDatabase(ex, dialetto->DriverQt() == QStringLiteral("QPSQL"), params.Cartella));
                }
            } catch (const EErroreDB& e) {
                l.reset();
                if (motivo) *motivo = QStringList{e.Messaggio()};
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(nome);
        return l;
    } catch (...) {
        QSqlDatabase::removeDatabase(nome);
        SegnalaEccezione(QStringLiteral("GetListaDatabaseServer"));
        return nullptr;
    }
}

QString GetNomeIstanza() {
    if (!Connesso()) return QString();
    return UniDB->Parametri().Istanza;
}

QDateTime GetDataOraServer() {
    if (!Connesso()) return QDateTime();
    try {
        if (!IsPostgres()) return QDateTime::currentDateTime();
        const auto r = TEsecutoreUniDB().Seleziona(QStringLiteral("select localtimestamp(3)"));
        return r.isEmpty() ? QDateTime() : r.first().value(0).toDateTime();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetDataOraServer"));
        return QDateTime();
    }
}

QString GetSQLVersion() {
    if (!Connesso()) return QString();
    try {
        const auto r = TEsecutoreUniDB().Seleziona(
            IsPostgres() ? QStringLiteral("select version()")
                         : QStringLiteral("select 'SQLite ' || sqlite_version()"));
        return r.isEmpty() ? QString() : r.first().value(0).toString();
    } catch (...) {
        return QString();
    }
}

QString GetDirectoryBackup() {
    if (!Connesso()) return QString();
    const QString dati = UniDB->Parametri().Cartella;
    if (dati.trimmed().isEmpty()) return QString();
    const QString cartella = QDir::cleanPath(QDir(dati).absoluteFilePath(QStringLiteral("Backup")));
    if (!QDir().mkpath(cartella)) return QString();
    // The program's own folder of backups is its owner's only (the extra
    // folders of the settings keep the rights the office gave them).
    QFile::setPermissions(cartella, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return cartella + u'/';
}

bool EsisteImprontaBackup(const QString& nomeFile) {
    return QFileInfo::exists(FileSha(nomeFile));
}

bool EsisteFileBackup(const QString& nomeFile) {
    return Connesso() && QFileInfo(nomeFile).isFile();
}

bool DeleteFileBackup(const QString& pathBackup, const QDate& dataStart) {
    if (!Connesso() || !dataStart.isValid()) return false;
    bool ok = true;
    QDirIterator it(pathBackup, {QStringLiteral("*.bak")}, QDir::Files);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        if (f.lastModified().date() >= dataStart) continue;
        ok = QFile::remove(f.filePath()) && ok;
        QFile::remove(FileSha(f.filePath()));
    }
    return ok;
}

double GetSizeDatabaseFile(const QString& nomeDatabase, const QString& nomeFile) {
    if (!Connesso()) return 0;
    try {
        if (!IsPostgres())
            return double(QFileInfo(SQLite().NomeFile(nomeDatabase)).size()) / (1024.0 * 1024.0);
        const auto r = TEsecutoreUniDB().Seleziona(
            QStringLiteral(
                "select coalesce(sum(pg_total_relation_size(c.oid)), 0)::float8 from pg_class c join "
                "pg_namespace n on n.oid = c.relnamespace where n.nspname = ? and c.relkind = 'r'"),
            {Schema(nomeDatabase)});
        return r.isEmpty() ? 0 : r.first().value(0).toDouble() / (1024.0 * 1024.0);
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("GetSizeDatabaseFile"),
            {QStringLiteral("Nome database: ") + nomeDatabase, QStringLiteral("Nome file: ") + nomeFile});
        return 0;
    }
}

bool ComprimiDatabase() {
    if (!Connesso() || UniDB->InTransazione()) return false;
    return UniDB->EseguiSQL(QStringLiteral("vacuum"), QStringLiteral("ComprimiDatabase"), true);
}

bool BackupDatabase(const QString& nomeDatabase, const QString& backupFile, const QString& nome,
                    const QString& descrizione, bool verifica, const TProgressCallBack& progress) {
    if (!Connesso()) return false;
    if (nomeDatabase.trimmed().isEmpty()) {
        ViewMessaggio({QStringLiteral("Funzione BackupDatabase: Nome database non assegnato"),
                       QStringLiteral("Backup file : ") + backupFile, QStringLiteral("Nome: ") + nome,
                       QStringLiteral("Descrizione: ") + descrizione},
                      QString(), tmInformazione);
        return false;
    }
    if (backupFile.trimmed().isEmpty()) {
        ViewMessaggio({QStringLiteral("Funzione BackupDatabase: Backup file non assegnato"),
                       QStringLiteral("Nome database : ") + nomeDatabase, QStringLiteral("Nome: ") + nome,
                       QStringLiteral("Descrizione: ") + descrizione},
                      QString(), tmInformazione);
        return false;
    }
    auto fine = [&] {
        if (progress) progress(QString(), 0, 0);
    };
    try {
        if (IsPostgres())
            BackupPostgres(nomeDatabase, backupFile, verifica, progress);
        else
            BackupSQLite(nomeDatabase, backupFile, verifica, progress);
        fine();
        return true;
    } catch (...) {
        fine();
        SegnalaEccezioneRighe(
            QStringLiteral("BackupDatabase"),
            {QStringLiteral("Nome database: ") + nomeDatabase, QStringLiteral("Backup file: ") + backupFile});
        return false;
    }
}

bool RestoreDatabase(const QString& nomeDatabase, const QString& backupFile,
                     const TProgressCallBack& progress) {
    if (!Connesso()) return false;
    if (UniDB->InTransazione()) {
        ViewMessaggio({QStringLiteral("Funzione RestoreDatabase: transazione in corso"),
                       QStringLiteral("Nome database : ") + nomeDatabase},
                      QString(), tmErrore);
        return false;
    }
    auto fine = [&] {
        if (progress) progress(QString(), 0, 0);
    };
    try {
        if (IsPostgres())
            RestorePostgres(nomeDatabase, backupFile, progress);
        else
            RestoreSQLite(nomeDatabase, backupFile, progress);
        TUniDB::SchemaCambiato();
        fine();
        return true;
    } catch (...) {
        fine();
        TUniDB::SchemaCambiato();
        SegnalaEccezioneRighe(QStringLiteral("RestoreDatabase"),
                              {QStringLiteral("Nome database: ") + nomeDatabase,
                               QStringLiteral("Backup file: ") + backupFile,
                               QStringLiteral("Il database attuale non è stato modificato.")});
        return false;
    }
}
