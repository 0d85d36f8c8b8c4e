/*
 * Answers questions about the database server behind the session UniDB. Most routines check
 * Connesso first, then take one of two ways by IsPostgres: a select on the server's catalogue, or,
 * on SQLite, a look at the files of the folder and at this process. An exception from a query ends
 * in a neutral answer (0, empty, invalid or nullptr), usually after a report.
 * GetListaDatabaseServer stands apart: it opens a connection of its own from the given parameters
 * and shares only ElencoDatabase with the session's routines, so both lists follow the same rules.
 */
#include "database/LibDBServizi.h"

#include "database/LibDB.h"
#include "database/LibDBAccessoDiretto.h"
#include "database/LibDBMotori.h"
#include "database/LibDBStruttura.h"
#include "database/LibDBTabelle.h"
#include "database/LibLockUtils.h"
#include "framework/LibEccezioni.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSysInfo>
#include <QUuid>

namespace {

bool Connesso() {
    return UniDB && UniDB->Connesso();
}

// Reads UniDB without a check, so callers must have passed Connesso first. Any driver other than
// QPSQL is handled as SQLite by the callers.
bool IsPostgres() {
    return UniDB->Dialetto().DriverQt() == QStringLiteral("QPSQL");
}

// The data databases of a server (the schemas of its database) or of a
// SQLite folder, case-insensitive order.
QStringList ElencoDatabase(TEsecutoreSQL& ex, bool postgres, const QString& cartella) {
    QStringList l;
    if (postgres) {
        l = ListaDatabaseServerDaRighe(ex.Seleziona(SqlListaDatabaseServer()));
    } else {
        QDirIterator it(cartella, {QStringLiteral("*.db")}, QDir::Files);
        while (it.hasNext()) {
            const QString nome = QFileInfo(it.next()).completeBaseName();
            // completeBaseName drops only the last extension: "ditta.2024.db" gives "ditta.2024".
            // A file whose name the dialect would not accept as a database name is left out
            // instead of being listed and then failing to open.
            if (TDialettoDB::IsNomeValido(nome)) l << nome;
        }
    }
    // The directory iterator promises no order, so the folder branch depends on this sort; the
    // server rows already arrive sorted.
    l.sort(Qt::CaseInsensitive);
    return l;
}

} // namespace

QString SqlListaDatabaseServer() {
    // In a like pattern "_" matches any one character, so the escape makes it literal: "pg!_%"
    // leaves out "pg_toast" but keeps a schema called "pgdati". The last condition leaves out
    // names ending in "_iva_precedente".
    return QStringLiteral("select nspname::text from pg_namespace where nspname not like 'pg!_%' "
                          "escape '!' and nspname not in "
                          "('public', 'information_schema') and nspname not like "
                          "'%!_iva!_precedente' escape '!'");
}

QStringList ListaDatabaseServerDaRighe(const QList<QVariantList>& righe) {
    QStringList l;
    for (const QVariantList& r : righe)
        l << r.value(0).toString();
    l.sort(Qt::CaseInsensitive);
    return l;
}

int GetNumeroUtentiConnessi(const QString& exeName) {
    if (!Connesso()) return 0;
    // A full path is accepted: "/opt/iva/IVA.exe" is reduced to "IVA". An empty exeName stays
    // empty and means no filter.
    const QString programma = QFileInfo(exeName).completeBaseName();
    try {
        // Without a server the answer can only be 1 or 0: 1 when no program is asked for or the
        // name is this program's own, whatever its case, and 0 for another name.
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
        // The name is bound and not joined to the text. The server compares it exactly, with upper
        // and lower case distinct.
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
        std::vector<TAvvisoLocks> postazioni;
        // The lock manager's list is used only when it could be read and has at least one entry;
        // otherwise the connections themselves are listed further down.
        if (Locks && Locks->Postazioni(postazioni) && !postazioni.empty()) {
            // A workstation carries no process number, hence the empty third field. The system
            // account stands in when no program user is set, and the entry whose holder equals the
            // lock archive's own is marked as this program.
            for (const TAvvisoLocks& p : postazioni)
                l.push_back({p.Computer, p.Applicazione, QString(),
                             p.Utente.isEmpty() ? p.NomeUtente : p.Utente,
                             p.Titolare == Locks->Archivio().Titolare()});
            // From here on there is a server to ask. Its query leaves out the application names
            // "IVA" and "IVA_backup", so that workstations already listed do not appear twice, and
            // keeps only client backends, without the server's internal processes.
            if (!IsPostgres()) return l;
            // The program's own connections are its workstations above;
            // anything else reaching the server database is named as it can.
            for (const QVariantList& r : TEsecutoreUniDB().Seleziona(QStringLiteral(
                     "select coalesce(client_hostname, host(client_addr), ''), application_name, "
                     "pid::text, usename::text from pg_stat_activity where datname = "
                     "current_database() and backend_type = 'client backend' and "
                     "application_name not in ('IVA', 'IVA_backup') order by pid")))
                l.push_back({r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                             r.value(3).toString()});
            return l;
        }
        if (!IsPostgres()) {
            l.push_back({QSysInfo::machineHostName(),
                         QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(),
                         QString::number(QCoreApplication::applicationPid()), UniDB->Utente()});
            return l;
        }
        // With no workstations to rely on, the connections are listed without a filter on the
        // application, this session's included. client_hostname is often null, so the address
        // follows, and a local socket connection, which has neither, gives an empty text.
        for (const QVariantList& r : TEsecutoreUniDB().Seleziona(
                 QStringLiteral("select coalesce(client_hostname, host(client_addr), ''), application_name, "
                                "pid::text, usename::text "
                                "from pg_stat_activity where datname = current_database() order by pid")))
            l.push_back(
                {r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString()});
    } catch (...) {
        SegnalaEccezione(QStringLiteral("GetListaUtentiConnessi"));
        // Workstations may already have been added when the server query fails; clearing makes a
        // failure an empty list and not half of one.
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
    // The current database is read through the session itself. The comparison ignores case, so
    // "Ditta" and "ditta" take the same way.
    if (nomeDatabase.isEmpty() || nomeDatabase.compare(UniDB->GetNomeDatabase(), Qt::CaseInsensitive) == 0)
        return GetListaTabelle(QString(), sorted);
    try {
        auto l = std::make_unique<QStringList>();
        if (IsPostgres()) {
            for (const QVariantList& r : TEsecutoreUniDB().Seleziona(
                     QStringLiteral("select tablename::text from pg_tables where schemaname = ?"),
                     {SchemaDatabase(nomeDatabase)}))
                *l << r.value(0).toString();
        } else {
            // Another SQLite database is another file, read through a handle of its own. The
            // read-only flag also keeps SQLite from creating an empty file when the name does not
            // exist.
            TFileSQLite f(DialettoSQLite().NomeFile(nomeDatabase), SQLITE_OPEN_READONLY);
            sqlite3_stmt* s = nullptr;
            // The pattern leaves out SQLite's internal tables, such as sqlite_sequence.
            if (sqlite3_prepare_v2(f.H(),
                                   "select name from sqlite_master where type = 'table' and name not like "
                                   "'sqlite!_%' escape '!'",
                                   -1, &s, nullptr) != SQLITE_OK)
                throw EErroreDB(QString::fromUtf8(sqlite3_errmsg(f.H())));
            while (sqlite3_step(s) == SQLITE_ROW)
                *l << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            // The statement is released while the handle is still open, as SQLite cannot fully
            // close a connection that has live statements.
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
    // addDatabase with a name already in use replaces that connection, so each call takes a fresh
    // one.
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
            // The inner block ends the life of db and of the executor before removeDatabase: Qt
            // wants no copy of a connection left when its name is removed.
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
                // A database error is expected here, such as a wrong folder or a refused select,
                // and goes to the caller as motivo without a report.
                l.reset();
                if (motivo) *motivo = QStringList{e.Messaggio()};
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(nome);
        return l;
    } catch (...) {
        // The unwinding has already destroyed db. If the failure came before addDatabase, Qt finds
        // no such name and does nothing.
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
        // Three decimals match the milliseconds a QDateTime holds, and localtimestamp has no time
        // zone to convert.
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
        // This failure is silent, unlike the others: the caller just gets an empty version.
        return QString();
    }
}

double GetSizeDatabaseFile(const QString& nomeDatabase, const QString& nomeFile) {
    if (!Connesso()) return 0;
    try {
        // File size in bytes over 1024 * 1024: 5242880 bytes give 5.0. QFileInfo answers 0 for a
        // missing file.
        if (!IsPostgres())
            return double(QFileInfo(DialettoSQLite().NomeFile(nomeDatabase)).size()) / (1024.0 * 1024.0);
        // pg_total_relation_size already includes a table's indexes and TOAST data, so only
        // relkind 'r' is summed; adding the indexes would count them twice. A schema without
        // tables sums to null, which coalesce turns into 0.
        const auto r = TEsecutoreUniDB().Seleziona(
            QStringLiteral(
                "select coalesce(sum(pg_total_relation_size(c.oid)), 0)::float8 from pg_class c join "
                "pg_namespace n on n.oid = c.relnamespace where n.nspname = ? and c.relkind = 'r'"),
            {SchemaDatabase(nomeDatabase)});
        return r.isEmpty() ? 0 : r.first().value(0).toDouble() / (1024.0 * 1024.0);
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("GetSizeDatabaseFile"),
            {QStringLiteral("Nome database: ") + nomeDatabase, QStringLiteral("Nome file: ") + nomeFile});
        return 0;
    }
}

bool ComprimiDatabase() {
    // Both engines refuse vacuum inside a transaction, so an open one answers false before
    // anything is sent.
    if (!Connesso() || UniDB->InTransazione()) return false;
    return UniDB->EseguiSQL(QStringLiteral("vacuum"), QStringLiteral("ComprimiDatabase"), true);
}
