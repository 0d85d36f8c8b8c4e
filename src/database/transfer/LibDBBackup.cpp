/*
 * Gates backups and restores on the session's state, hands them to the routine of the engine in
 * use and turns exceptions into a report and a false result. On PostgreSQL it also keeps a table
 * with one row per data database, holding the last day recorded as backed up.
 * LeggiStatoBackupGiornaliero takes one snapshot of that table, BackupGiornalieroFatto answers
 * from it or asks the server, and RegistraBackupGiornaliero overwrites the row. The name left by
 * DatabaseCreatoAllAvvio is shared by the whole process and is consumed by the first question
 * about that database, so it has to be set before that question.
 */
#include "database/LibDBBackup.h"

#include "database/LibDB.h"
#include "database/LibDBBackupComune.h"
#include "database/LibDBBackupPostgreSQL.h"
#include "database/LibDBBackupSQLite.h"
#include "database/LibDBTabelle.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <optional>

using namespace BackupComune;

namespace {

// Tests the pointer first, so it can be called before any session exists.
bool Connesso() {
    return UniDB && UniDB->Connesso();
}

// Dereferences UniDB without a test: callers check Connesso() first.
bool IsPostgres() {
    return UniDB->Dialetto().DriverQt() == QStringLiteral("QPSQL");
}

} // namespace

QString GetDirectoryBackup() {
    if (!Connesso()) return QString();
    const QString dati = UniDB->Parametri().Cartella;
    // An empty path would make QDir resolve against the working directory, and the backups would
    // land wherever the program was started.
    if (dati.trimmed().isEmpty()) return QString();
    // With data in "/srv/dati/" this gives "/srv/dati/Backup"; cleanPath leaves no trailing slash,
    // so the one added on return is the only one. mkpath also succeeds when the folder is already
    // there.
    const QString cartella = QDir::cleanPath(QDir(dati).absoluteFilePath(QStringLiteral("Backup")));
    if (!QDir().mkpath(cartella)) return QString();
    // The program's own folder of backups is its owner's only (the extra
    // folders of the settings keep the rights the office gave them).
    QFile::setPermissions(cartella, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return cartella + u'/';
}

namespace {
// In the public schema, beside the lock tables: one row per data database,
// whichever of them is in use.
const QString TABELLA_BACKUP_GIORNALIERI = QStringLiteral("public.iva_backup_giornalieri");
// Empty when start-up created nothing, or once the first question about the database has used it
// up.
QString CreatoAllAvvio;
// to_regclass yields null for a missing table instead of raising an error, so the question can be
// asked before the table was ever created.
const QString SQL_REGISTRO_PRESENTE = QStringLiteral("select to_regclass(?) is not null");

// Can be repeated at no cost, thanks to "if not exists". The primary key on nome_database is what
// the "on conflict" of RegistraBackupGiornaliero relies on: without it that statement would be
// refused.
void CreaTabellaBackupGiornalieri(TEsecutoreSQL& ex) {
    ex.Esegui(QStringLiteral("create table if not exists ") + TABELLA_BACKUP_GIORNALIERI +
              QStringLiteral(" (nome_database text primary key, giorno date not null, computer text not null "
                             "default '', file text not null default '')"));
}
} // namespace

// One name is held at a time: a second call replaces the first.
void DatabaseCreatoAllAvvio(const QString& nome) {
    CreatoAllAvvio = nome;
}

namespace {

// registro: whether the record is kept, when already known.
bool BackupGiornalieroRegistrato(const QString& nomeDatabase, const QDate& giorno, QString* computer,
                                 QString* file, std::optional<bool> registro) {
    if (!Connesso() || !IsPostgres() || !giorno.isValid()) return false;
    // The name is cleared before the recording is tried, so this branch runs once for each name
    // set; later questions in the same run go to the table, whether or not the row was written.
    // computer and file are left as the caller passed them.
    if (!CreatoAllAvvio.isEmpty() && nomeDatabase.compare(CreatoAllAvvio, Qt::CaseInsensitive) == 0) {
        // Dumping what the program has just shipped into it protects
        // nothing, and costs the first start seconds on a server.
        CreatoAllAvvio.clear();
        try {
            RegistraBackupGiornaliero(nomeDatabase, giorno, QString(), QString());
        } catch (const EErroreDB&) {
            // Unrecorded, the next start of the day makes the backup.
        }
        return true;
    }
    TEsecutoreUniDB ex;
    // Without a value the server is asked whether the table exists; with one, that query is saved.
    // Either way a missing table ends in false before the select below, which would raise an error
    // on it.
    if (!registro) {
        const auto esiste = ex.Seleziona(SQL_REGISTRO_PRESENTE, {TABELLA_BACKUP_GIORNALIERI});
        registro = !esiste.isEmpty() && esiste.first().value(0).toBool();
    }
    if (!*registro) return false;
    // The row holds the latest day alone, so a database recorded on 3 May and asked about for 4
    // May finds no row and counts as not backed up. The name is lowered because it is stored that
    // way.
    const auto r = ex.Seleziona(QStringLiteral("select computer, file from ") + TABELLA_BACKUP_GIORNALIERI +
                                    QStringLiteral(" where nome_database = ? and giorno = ?"),
                                {nomeDatabase.toLower(), giorno});
    if (r.isEmpty()) return false;
    if (computer) *computer = r.first().value(0).toString();
    if (file) *file = r.first().value(1).toString();
    return true;
}

} // namespace

bool BackupGiornalieroFatto(const QString& nomeDatabase, const QDate& giorno, QString* computer,
                            QString* file) {
    // nullopt makes the routine look for the table itself, as no snapshot is at hand here.
    return BackupGiornalieroRegistrato(nomeDatabase, giorno, computer, file, std::nullopt);
}

bool BackupGiornalieroFatto(const TStatoBackupGiornaliero& stato, const QString& nomeDatabase) {
    // A database this start created is recorded by the full question.
    if (stato.FattiOggi.contains(nomeDatabase.toLower()) &&
        nomeDatabase.compare(CreatoAllAvvio, Qt::CaseInsensitive) != 0)
        return true;
    // A database absent from the snapshot is asked about again when the table exists, since
    // another workstation may have recorded it after the snapshot was read. With Registro false
    // the answer is false without a query, except for a database just created.
    return BackupGiornalieroRegistrato(nomeDatabase, stato.Adesso.date(), nullptr, nullptr, stato.Registro);
}

bool LeggiStatoBackupGiornaliero(TStatoBackupGiornaliero& stato) {
    // Cleared first, so that nothing of an earlier reading survives a failure or a session without
    // a server.
    stato = TStatoBackupGiornaliero();
    if (!Connesso()) return false;
    // Registro stays false and FattiOggi empty here.
    if (!IsPostgres()) {
        stato.Adesso = QDateTime::currentDateTime();
        const auto lista = GetListaDatabase();
        if (!lista) return false;
        stato.Database = *lista;
        return true;
    }
    try {
        // The clock, the databases, the record's presence and its rows of the
        // day, which the day's backup would read one after the other at every
        // start: one exchange. The statements of one message share the
        // clock of their transaction, so the day is the clock's. Where the
        // record is not kept yet the message fails, and the rest is read
        // again without the record's rows.
        QList<QPair<QString, QVariantList>> letture{
            {QStringLiteral("select localtimestamp(3)"), {}},
            {SqlListaDatabaseServer(), {}},
            {SQL_REGISTRO_PRESENTE, {TABELLA_BACKUP_GIORNALIERI}},
            {QStringLiteral("select nome_database from ") + TABELLA_BACKUP_GIORNALIERI +
                 QStringLiteral(" where giorno = localtimestamp::date"),
             {}}};
        std::vector<QList<QVariantList>> r;
        try {
            r = UniDB->SelezionaInsieme(letture);
        } catch (const EErroreDB& e) {
            // A lost connection goes to the outer handler: asking again with fewer statements is
            // of use only when the record's select was what failed.
            if (e.Tipo() == edConnessionePersa) throw;
            // The record's select has to stay last in the list: removing it leaves the other three
            // at positions 0, 1 and 2, where the code below reads them after either attempt.
            letture.removeLast();
            r = UniDB->SelezionaInsieme(letture);
        }
        // Three results come back after the second attempt and four after the first. An empty r[1]
        // is accepted: it means no data databases, while the clock and the presence test must each
        // give a row.
        if (r.size() < 3 || r[0].isEmpty() || r[2].isEmpty())
            throw EErroreDB(QStringLiteral("Il server non ha risposto alla lettura dello stato dei backup"));
        stato.Adesso = r[0].first().value(0).toDateTime();
        stato.Database = ListaDatabaseServerDaRighe(r[1]);
        stato.Registro = r[2].first().value(0).toBool();
        if (stato.Registro && r.size() > 3)
            for (const QVariantList& riga : r[3])
                stato.FattiOggi.insert(riga.value(0).toString().toLower());
        return stato.Adesso.isValid();
    } catch (...) {
        SegnalaEccezione(QStringLiteral("LeggiStatoBackupGiornaliero"));
        // A reading that broke halfway is thrown away, so the caller never gets a clock without
        // the lists that belong to it.
        stato = TStatoBackupGiornaliero();
        return false;
    }
}

void RegistraBackupGiornaliero(const QString& nomeDatabase, const QDate& giorno, const QString& computer,
                               const QString& file) {
    // An invalid day is ignored silently, like a missing session.
    if (!Connesso() || !IsPostgres() || !giorno.isValid()) return;
    TEsecutoreUniDB ex;
    CreaTabellaBackupGiornalieri(ex);
    // Recording again overwrites the row: "Ditta1" on 3 May and "DITTA1" on 4 May leave one row,
    // "ditta1", with 4 May. Null strings become empty ones because the columns refuse null, and a
    // column's default applies only when the column is left out.
    ex.Esegui(QStringLiteral("insert into ") + TABELLA_BACKUP_GIORNALIERI +
                  QStringLiteral(" (nome_database, giorno, computer, file) values (?, ?, ?, ?) on conflict "
                                 "(nome_database) do update set giorno = excluded.giorno, computer = "
                                 "excluded.computer, file = excluded.file"),
              {nomeDatabase.toLower(), giorno, computer.isNull() ? QStringLiteral("") : computer,
               file.isNull() ? QStringLiteral("") : file});
}

bool EsisteImprontaBackup(const QString& nomeFile) {
    // Tests presence only; the digest inside is not compared here.
    return QFileInfo::exists(FileSha(nomeFile));
}

bool EsisteFileBackup(const QString& nomeFile) {
    // A folder of that name does not count.
    return Connesso() && QFileInfo(nomeFile).isFile();
}

bool DeleteFileBackup(const QString& pathBackup, const QDate& dataStart) {
    if (!Connesso() || !dataStart.isValid()) return false;
    bool ok = true;
    // Subfolders are not entered, as the iterator gets no flag for them.
    QDirIterator it(pathBackup, {QStringLiteral("*.bak")}, QDir::Files);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        // The day itself is kept: with dataStart 10 May, a file changed on 9 May goes and one
        // changed on 10 May stays.
        if (f.lastModified().date() >= dataStart) continue;
        // remove stands to the left of "&&" so that it runs even after an earlier failure; the
        // other way round, the first file that could not be deleted would stop the rest from being
        // tried.
        ok = QFile::remove(f.filePath()) && ok;
        // The result is ignored, since a backup may have no ".sha256" beside it.
        QFile::remove(FileSha(f.filePath()));
    }
    return ok;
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
    // The closing call (empty, 0, 0) is made on success and on failure alike, and before the
    // report is shown.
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
    // Checked before any work, so a refusal leaves the open transaction as it is and the callback
    // unheard.
    if (UniDB->InTransazione()) {
        ViewMessaggio({QStringLiteral("Ripristino del database: transazione in corso"),
                       QStringLiteral("Nome database : ") + nomeDatabase},
                      QString(), tmErrore);
        return false;
    }
    auto fine = [&] {
        if (progress) progress(QString(), 0, 0);
    };
    // ERipristinoIncerto needs its own handler ahead of the general one, whose report states that
    // the current database was not modified: that cannot be said when the outcome is unknown.
    try {
        if (IsPostgres())
            RestorePostgres(nomeDatabase, backupFile, progress);
        else
            RestoreSQLite(nomeDatabase, backupFile, progress);
        // Called on all three ways out of the restore, the failed and the uncertain one included.
        TUniDB::SchemaCambiato();
        fine();
        return true;
    } catch (const ERipristinoIncerto&) {
        // Whether the server stored the restore is unknown: the message says
        // so, and nothing else.
        fine();
        TUniDB::SchemaCambiato();
        SegnalaEccezioneRighe(
            QStringLiteral("RestoreDatabase"),
            {QStringLiteral("Nome database: ") + nomeDatabase, QStringLiteral("Backup file: ") + backupFile});
        return false;
    } catch (...) {
        // Every failure before the confirmation leaves the database as it
        // was: the restore replaces it in one transaction of the engine.
        fine();
        TUniDB::SchemaCambiato();
        SegnalaEccezioneRighe(QStringLiteral("RestoreDatabase"),
                              {QStringLiteral("Nome database: ") + nomeDatabase,
                               QStringLiteral("Backup file: ") + backupFile,
                               QStringLiteral("Il database attuale non è stato modificato.")});
        return false;
    }
}
