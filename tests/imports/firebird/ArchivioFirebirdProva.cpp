/*
 * Builds Firebird archive files for tests and fills them, by two different routes.
 * CreaArchivioFirebird calls the C client library, loaded at run time, to create an empty file and
 * then lets go of it. EseguiSuArchivio later opens that same file through a short-lived QtSql
 * connection and runs statements, so the file must have been created first.
 * PreparaFirebirdIncorporato has to come before both, because it sets process environment
 * variables. Failures come back as false with the text in errore.
 */
#include "ArchivioFirebirdProva.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace {

// The Firebird client's C entry points, reached by name: CREATE DATABASE
// cannot go through QtSql, which only attaches to an existing file.
using TStato = intptr_t;
using TFnEseguiImmediato = TStato (*)(TStato*, uintptr_t*, uintptr_t*, unsigned short, const char*,
                                      unsigned short, void*);
using TFnStacca = TStato (*)(TStato*, uintptr_t*);
using TFnInterpreta = TStato (*)(char*, unsigned int, const TStato**);

void* ClientFirebird() {
    // The static runs dlopen once per process, so a failed load is remembered too. RTLD_GLOBAL
    // offers the client's symbols to libraries loaded afterwards.
    static void* handle = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_GLOBAL);
    return handle;
}

QString TestoStato(const std::array<TStato, 20>& stato) {
    auto interpreta = reinterpret_cast<TFnInterpreta>(dlsym(ClientFirebird(), "fb_interpret"));
    // Without fb_interpret the bare engine code in stato[1] still identifies the error.
    if (!interpreta) return QStringLiteral("errore %1").arg(stato[1]);
    QStringList righe;
    const TStato* p = stato.data();
    char buffer[512];
    // Each call writes one message and moves p along the status vector; zero means no message is
    // left.
    while (interpreta(buffer, sizeof buffer, &p) > 0)
        righe << QString::fromLocal8Bit(buffer);
    return righe.join(QStringLiteral(" - "));
}

} // namespace

// Segnaposto(3) gives "?,?,?"; zero or less gives an empty string.
QString Segnaposto(int n) {
    QStringList p;
    for (int i = 0; i < n; ++i)
        p << QStringLiteral("?");
    return p.join(u',');
}

void PreparaFirebirdIncorporato(const QString& cartella) {
    QDir().mkpath(cartella);
    qputenv("FIREBIRD_LOCK", QDir(cartella).absolutePath().toLocal8Bit());
    qputenv("FIREBIRD_TMP", QDir(cartella).absolutePath().toLocal8Bit());
}

bool CreaArchivioFirebird(const QString& file, const QString& charset, QString& errore) {
    void* client = ClientFirebird();
    if (!client) {
        errore = QStringLiteral("libfbclient.so.2 non trovata");
        return false;
    }
    auto esegui = reinterpret_cast<TFnEseguiImmediato>(dlsym(client, "isc_dsql_execute_immediate"));
    auto stacca = reinterpret_cast<TFnStacca>(dlsym(client, "isc_detach_database"));
    if (!esegui || !stacca) {
        errore = QStringLiteral("funzioni del client Firebird non trovate");
        return false;
    }
    QString percorso = file;
    // Doubled quotes keep an apostrophe in the path from ending the SQL literal: d'a becomes d''a.
    percorso.replace(u'\'', QStringLiteral("''"));
    const QByteArray sql = QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' DEFAULT CHARACTER SET %2")
                               .arg(percorso, charset)
                               .toUtf8();
    std::array<TStato, 20> stato{};
    uintptr_t db = 0, transazione = 0;
    esegui(stato.data(), &db, &transazione, static_cast<unsigned short>(sql.size()), sql.constData(), 3,
           nullptr);
    // A status vector starting with 1 and a non-zero code carries an error; other contents count
    // as success.
    if (stato[0] == 1 && stato[1] != 0) {
        errore = TestoStato(stato);
        return false;
    }
    // Creation leaves this client attached, so it detaches before QtSql opens the file.
    stacca(stato.data(), &db);
    return true;
}

bool EseguiSuArchivio(const QString& file, const QStringList& istruzioni, QString& errore,
                      const std::vector<QVariantList>& righe) {
    // A fresh number gives each call its own connection name; addDatabase would replace a
    // connection with the same name.
    static std::atomic<int> contatore{0};
    const QString nome = QStringLiteral("prova_firebird_%1").arg(++contatore);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), nome);
        db.setDatabaseName(file);
        db.setUserName(QStringLiteral("SYSDBA"));
        if (!db.open()) {
            errore = db.lastError().text();
            ok = false;
        } else {
            db.transaction();
            QSqlQuery q(db);
            for (int i = 0; ok && i < istruzioni.size(); ++i) {
                // Rows go with the last statement; with no rows that statement runs plainly like
                // the others.
                const bool conRighe = !righe.empty() && i == istruzioni.size() - 1;
                if (!conRighe) {
                    ok = q.exec(istruzioni[i]);
                    // Tables made here are used by the next statements.
                    if (ok) {
                        db.commit();
                        db.transaction();
                    }
                    continue;
                }
                ok = q.prepare(istruzioni[i]);
                for (size_t r = 0; ok && r < righe.size(); ++r) {
                    for (int c = 0; c < righe[r].size(); ++c)
                        q.bindValue(c, righe[r][c]);
                    ok = q.exec();
                }
            }
            // The rollback undoes the current transaction; statements committed earlier in the
            // loop stay.
            if (!ok) {
                errore = q.lastError().text();
                db.rollback();
            } else {
                db.commit();
            }
            // The query and db must be gone before removeDatabase, which expects the connection to
            // be unused; hence also the inner block.
            q = QSqlQuery();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(nome);
    return ok;
}
