#pragma once
// Reaching a data database beside the session's own statements, as the backup
// and the server services do: a file of the SQLite library opened directly, a
// connection of their own, the session's dialect and the schema of a data
// database. Every routine throws (EErroreDB); the callers report.

#include "database/LibDB.h"
#include "database/LibDBSQLite.h"
#include "framework/LibEccezioni.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

// The session's dialect, when the session runs on SQLite.
TDialettoSQLite& DialettoSQLite();
// The schema that holds a data database on PostgreSQL: its name checked and
// in lower case.
QString SchemaDatabase(const QString& nome);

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

// Runs statements on a connection of its own (not the session's); the
// selects give every column of each row.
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
        const int colonne = q.record().count();
        while (q.next()) {
            QVariantList riga;
            for (int i = 0; i < colonne; ++i)
                riga << q.value(i);
            r.append(riga);
        }
        return r;
    }
};
