#pragma once
// A select kept prepared for the floors that read rows by key, run the way
// the program reads them on each engine: on SQLite straight on the engine's
// own statement (the Qt driver describes every column of the result anew at
// each run, which on a row of a thousand columns costs more than the read
// itself, and the program does not pay it), elsewhere on a plain QSqlQuery
// as the program's. Each row comes as the values of its columns.

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <sqlite3.h>

#include <cstdio>

class TLetturaRighe {
public:
    TLetturaRighe(QSqlDatabase db, const QString& sql) : m_query(db) {
        const QVariant h = db.driver()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) {
            m_h = *static_cast<sqlite3* const*>(h.data());
            if (sqlite3_prepare16_v2(m_h, sql.utf16(), int(sql.size() * 2), &m_stmt, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(m_h));
                sqlite3_finalize(m_stmt);
                m_stmt = nullptr;
            }
            return;
        }
        if (!m_query.prepare(sql))
            std::fprintf(stderr, "prepare: %s\n", qPrintable(m_query.lastError().text()));
    }
    ~TLetturaRighe() { sqlite3_finalize(m_stmt); }
    TLetturaRighe(const TLetturaRighe&) = delete;
    TLetturaRighe& operator=(const TLetturaRighe&) = delete;

    // Hands every row of the keys to riga until it answers false; false when
    // the read failed (told on stderr).
    template <typename F> bool Leggi(const QVariantList& chiavi, F&& riga) {
        return m_h ? LeggiSQLite(chiavi, riga) : LeggiQuery(chiavi, riga);
    }

private:
    template <typename F> bool LeggiSQLite(const QVariantList& chiavi, F& riga) {
        if (!m_stmt) return false;
        for (qsizetype i = 0; i < chiavi.size(); ++i)
            Lega(int(i) + 1, chiavi[i]);
        const int colonne = sqlite3_column_count(m_stmt);
        QVariantList r;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            r.clear();
            r.reserve(colonne);
            for (int c = 0; c < colonne; ++c)
                r << Valore(c);
            if (!riga(r)) {
                rc = SQLITE_DONE;
                break;
            }
        }
        if (rc != SQLITE_DONE) std::fprintf(stderr, "select: %s\n", sqlite3_errmsg(m_h));
        // Reset at once, so that the statement does not keep the read lock.
        sqlite3_reset(m_stmt);
        return rc == SQLITE_DONE;
    }

    template <typename F> bool LeggiQuery(const QVariantList& chiavi, F& riga) {
        for (qsizetype i = 0; i < chiavi.size(); ++i)
            m_query.bindValue(int(i), chiavi[i]);
        if (!m_query.exec()) {
            std::fprintf(stderr, "select: %s\n", qPrintable(m_query.lastError().text()));
            return false;
        }
        QVariantList r;
        while (m_query.next()) {
            // The driver builds the description of every column when asked:
            // the shape of the result is asked once.
            if (m_colonne < 0) m_colonne = m_query.record().count();
            r.clear();
            r.reserve(m_colonne);
            for (int c = 0; c < m_colonne; ++c)
                r << m_query.value(c);
            if (!riga(r)) break;
        }
        m_query.finish();
        return true;
    }

    void Lega(int i, const QVariant& v) {
        if (v.isNull()) {
            sqlite3_bind_null(m_stmt, i);
            return;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            sqlite3_bind_int64(m_stmt, i, v.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(m_stmt, i, v.toDouble());
            break;
        default: {
            const QString t = v.toString();
            sqlite3_bind_text16(m_stmt, i, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        }
    }

    QVariant Valore(int c) const {
        switch (sqlite3_column_type(m_stmt, c)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(m_stmt, c)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, c));
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, c)),
                                       sqlite3_column_bytes(m_stmt, c)));
        default:
            return QVariant(QString(static_cast<const QChar*>(sqlite3_column_text16(m_stmt, c)),
                                    sqlite3_column_bytes16(m_stmt, c) / 2));
        }
    }

    QSqlQuery m_query;
    int m_colonne = -1;
    sqlite3* m_h = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};
