#include "database/LibDBBackupSQLite.h"

#include "database/LibDBAccessoDiretto.h"
#include "database/LibDBBackupComune.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPermessi.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace BackupComune;

namespace {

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
    if (rc != SQLITE_DONE || fine != SQLITE_OK) {
        const int codice = rc == SQLITE_DONE ? fine : rc;
        const int primario = codice & 0xff;
        throw EErroreDB(QStringLiteral("Copia del database non riuscita: ") +
                        (primario == SQLITE_BUSY || primario == SQLITE_LOCKED
                             ? QStringLiteral("il database è rimasto in uso da un'altra connessione.")
                         : primario == SQLITE_FULL ? QStringLiteral("il disco è pieno.")
                         : primario == SQLITE_CORRUPT || primario == SQLITE_NOTADB
                             ? QStringLiteral("il file di origine è danneggiato.")
                             : QStringLiteral("errore di lettura o scrittura (codice %1).").arg(codice)));
    }
}

QString Danneggiato(const QString& nome) {
    return QStringLiteral("Il file di backup ") + nome +
           QStringLiteral(" è danneggiato o incompleto: non contiene un database leggibile.");
}

// The file is a whole database of the engine: its header, and as many
// pages as the header counts. An empty file would open as an empty database.
// nome: the file as the messages name it.
void ControllaIntestazioneSQLite(const QString& file, const QString& nome) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Impossibile leggere il file: ") + nome);
    const QByteArray h = f.read(100);
    auto intero = [&](int posizione, int byte) {
        quint32 v = 0;
        for (int i = 0; i < byte; ++i)
            v = (v << 8) | quint8(h[posizione + i]);
        return v;
    };
    if (h.size() < 100 || !h.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        throw EInOutError(QStringLiteral("Il file ") + nome +
                          QStringLiteral(" non è un backup di un database."));
    const quint32 pagina = intero(16, 2) == 1 ? 65536 : intero(16, 2);
    const quint32 pagine = intero(28, 4);
    // The count is valid when the header's change counter says so.
    if (pagine > 0 && intero(24, 4) == intero(92, 4) && qint64(pagina) * pagine != f.size())
        throw EInOutError(QStringLiteral("Il file di backup ") + nome +
                          QStringLiteral(" è danneggiato o incompleto."));
}

// "pragma integrity_check" on a file, on a connection that knows the
// program's collations. What the engine finds is not for the user: a file
// that fails is damaged, named as nome. With contenuto, what the file holds
// of the program's database is read on the same connection.
struct TContenutoSQLite {
    QHash<QString, TListaCampiDef> Tabelle;
    QList<TVersioneBackup> Versioni;
};
void VerificaFileSQLite(const QString& file, const QString& nome, TContenutoSQLite* contenuto = nullptr) {
    ControllaIntestazioneSQLite(file, nome);
    const QString connessione =
        QStringLiteral("iva_verifica_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool integro = false;
    QStringList estranei;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connessione);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            TEsecutoreConnessione ex(db);
            try {
                // The collations only; the journal mode of a read-only file stays as it is.
                DialettoSQLite().PreparaSessione(db, ex);
            } catch (const EErroreDB&) {
                // journal_mode cannot change on a read-only connection: the collations are in place.
            }
            try {
                QStringList esito;
                for (const QVariantList& r : ex.Seleziona(QStringLiteral("pragma integrity_check"), {}))
                    esito << r.value(0).toString();
                ex.Seleziona(QStringLiteral("select count(*) from sqlite_master"), {});
                integro = esito == QStringList{QStringLiteral("ok")};
                // The program makes tables and their indexes, nothing else: a
                // trigger or a view would act inside the restored database
                // at the program's next saves and reads.
                if (integro)
                    for (const QVariantList& r :
                         ex.Seleziona(QStringLiteral(
                                          "select type, name from sqlite_master where type not in ('table', "
                                          "'index') or (type = 'table' and sql like 'create virtual %')"),
                                      {}))
                        estranei << r.value(0).toString() + u' ' + r.value(1).toString();
                if (integro && contenuto) {
                    contenuto->Tabelle = DialettoSQLite().ColonneTutteTabelle(ex);
                    const auto versioni = contenuto->Tabelle.constFind(TBL_APP_VERSION);
                    if (versioni != contenuto->Tabelle.constEnd() &&
                        EsisteCampo(*versioni, {QStringLiteral("key1"), QStringLiteral("anno"),
                                                QStringLiteral("build")}))
                        for (const QVariantList& r : ex.Seleziona(
                                 QStringLiteral("select key1, anno, build from tbl_app_version"), {}))
                            contenuto->Versioni.append(
                                {r.value(0).toString(), r.value(1).toString(), r.value(2).toString()});
                }
            } catch (const EErroreDB&) {
                integro = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connessione);
    if (!integro) throw EErroreDB(Danneggiato(nome));
    if (!estranei.isEmpty()) {
        QStringList elenco = estranei.mid(0, 5);
        if (estranei.size() > 5) elenco << QStringLiteral("...");
        throw EErroreDB(QStringLiteral("Il file ") + nome +
                        QStringLiteral(" contiene oggetti estranei al database: non è un backup di questo "
                                       "programma e non viene ripristinato.") +
                        CRLF + QStringLiteral("Oggetti estranei: ") + elenco.join(QStringLiteral("; ")));
    }
}

} // namespace

void BackupSQLite(const QString& nomeDatabase, const QString& file, bool verifica,
                  const TProgressCallBack& cb) {
    const QString dati = DialettoSQLite().NomeFile(nomeDatabase);
    if (!QFileInfo::exists(dati)) throw EErroreDB(QStringLiteral("Database non trovato: ") + nomeDatabase);
    const QString parziale = file + QStringLiteral(".parziale");
    Rimuovi(parziale);
    try {
        // The copy is its owner's only while it is filled, as afterwards.
        if (!CreaFilePrivato(parziale))
            throw EInOutError(QStringLiteral("Impossibile creare il file: ") + parziale);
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
            VerificaFileSQLite(parziale, file);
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
    const QString dati = DialettoSQLite().NomeFile(nomeDatabase);
    // The work copy, beside the data file. One left by a restore that was
    // killed is of no use to anybody: it goes before anything else.
    const QString nuovo = dati + QStringLiteral(".ripristino");
    Rimuovi(nuovo);
    Avanza(cb, QStringLiteral("Verifica file di backup in corso..."), 0, 0);
    ControllaImpronta(file);
    ControllaIntestazioneSQLite(file, file);
    try {
        if (!QFile::copy(file, nuovo))
            throw EInOutError(QStringLiteral("Impossibile copiare il file: ") + file);
        QFile(nuovo).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        // The copy is what is checked and restored, so that a file changed
        // meanwhile cannot slip past the checks; the messages name the
        // user's file.
        TContenutoSQLite contenuto;
        VerificaFileSQLite(nuovo, file, &contenuto);
        ControllaDatabaseProgramma(contenuto.Tabelle, contenuto.Versioni, file);
        // The verified copy replaces the current database in one transaction
        // of the engine: a failure or a killed process leaves it as it was.
        {
            TFileSQLite src(nuovo, SQLITE_OPEN_READONLY);
            const bool nuovoDatabase = !QFileInfo::exists(dati);
            if (nuovoDatabase && !CreaFilePrivato(dati))
                throw EInOutError(QStringLiteral("Impossibile creare il file: ") + dati);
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
