// The restore of a SQLite backup makes the database with the program's own
// statements and carries the backup's rows only: what a backup handed over
// by somebody else declares of its own (an index on an expression, a
// DEFAULT, a CHECK, a generated column) is refused or left behind, and the
// saves after the restore cost what they cost before.

#include "FixtureTabelle.h"

#include "database/LibDBBackup.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <functional>

namespace {

// Runs statements on a file of the engine, as another program would, without
// the program's collations and functions.
void ModificaFile(const QString& file, const std::function<void(QSqlQuery&)>& modifica) {
    const QString nome = QStringLiteral("modifica_backup");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        modifica(q);
        db.close();
    }
    QSqlDatabase::removeDatabase(nome);
}

// The statement the file keeps for a table, replaced: what a hand that edits
// the catalogue leaves. The rows stay as they are.
void RiscriviTabella(QSqlQuery& q, const QString& tabella, const std::function<QString(QString)>& nuovo) {
    ASSERT_TRUE(q.exec(QStringLiteral("select sql from sqlite_master where name = '") + tabella + u'\''));
    ASSERT_TRUE(q.next());
    const QString sql = q.value(0).toString();
    const QString riscritto = nuovo(sql);
    ASSERT_NE(riscritto, sql);
    ASSERT_TRUE(q.exec(QStringLiteral("pragma writable_schema = on")));
    ASSERT_TRUE(q.prepare(QStringLiteral("update sqlite_master set sql = ? where name = ?")));
    q.addBindValue(riscritto);
    q.addBindValue(tabella);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    ASSERT_TRUE(q.exec(QStringLiteral("pragma writable_schema = off")));
}

} // namespace

class DBRipristinoSQLite : public DBTab {
protected:
    void SetUp() override {
        DBTab::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(CreaTabella(QStringLiteral("contribuenti"),
                                TListaCampiDef{{QStringLiteral("key1"), tcText, 16},
                                               {QStringLiteral("cognome"), tcText, 60},
                                               {QStringLiteral("importo"), tcFloat, 0},
                                               {QStringLiteral("data"), tcDate, 0}}));
        for (int i = 0; i < 50; ++i)
            Esegui(QStringLiteral("insert into contribuenti (key1, cognome, importo, data) values ('K%1', "
                                  "'Rossi', %1, '2025-03-01')")
                       .arg(i));
        ASSERT_NO_FATAL_FAILURE(CreaTabelleSistemaDiProva());
        m_buono = m_cartella.filePath(QStringLiteral("buono.bak"));
        ASSERT_TRUE(BackupDatabase(QStringLiteral("dati_tabelle"), m_buono, QString(), QString(), true));
    }
    QString FileDati() const { return m_cartella.filePath(QStringLiteral("dati_tabelle.db")); }
    // The data file with its log of changes, in bytes.
    qint64 Dimensione() const {
        return QFileInfo(FileDati()).size() + QFileInfo(FileDati() + QStringLiteral("-wal")).size();
    }
    // Three saves of twenty taxpayers, each in its own transaction, naming
    // the columns a mask names (not the amount): false when one fails.
    bool TreSalvataggi(int primo) {
        for (int s = 0; s < 3; ++s) {
            QList<QPair<QString, QVariantList>> righe;
            for (int i = 0; i < 20; ++i)
                righe.append(
                    {QStringLiteral("insert into contribuenti (key1, cognome, data) values (?, ?, ?)"),
                     {QStringLiteral("w%1").arg(primo + s * 20 + i), QStringLiteral("Verdi"),
                      QDate(2025, 3, 1)}});
            try {
                EseguiInUnaTransazione(righe);
            } catch (const EErroreDB& e) {
                ADD_FAILURE() << e.Messaggio().toStdString();
                return false;
            }
        }
        return true;
    }
    // What the catalogue of the data file holds: every object with its
    // table, every column with its type, default and kind, every column of
    // an index.
    QStringList Catalogo() {
        return Colonna(QStringLiteral(
                   "select type || ' ' || name || ' ' || tbl_name from sqlite_master order by type, name")) +
               Colonna(QStringLiteral(
                   "select m.name || '.' || p.name || ' ' || p.type || ' ' || coalesce(p.dflt_value, '-') || "
                   "' ' || p.hidden from sqlite_master m join pragma_table_xinfo(m.name) p where m.type = "
                   "'table' order by m.name, p.cid")) +
               Colonna(QStringLiteral("select m.name || ' ' || x.seqno || ' ' || coalesce(x.name, '?') from "
                                      "sqlite_master m join pragma_index_info(m.name) x where m.type = "
                                      "'index' order by m.name, x.seqno"));
    }
    QString m_buono;
};
INSTANTIATE_TEST_SUITE_P(Motori, DBRipristinoSQLite, ::testing::Values("SQLITE"), NomeMotoreProva);

TEST_P(DBRipristinoSQLite, UnBackupIntegroTornaComeEra) {
    const QStringList catalogo = Catalogo();
    const QStringList righe = Colonna(QStringLiteral(
        "select key1 || '|' || cognome || '|' || importo || '|' || data from contribuenti order by key1"));
    Esegui(QStringLiteral("pragma user_version = 7"));
    ASSERT_TRUE(BackupDatabase(QStringLiteral("dati_tabelle"), m_buono, QString(), QString(), true));
    Esegui(QStringLiteral("delete from contribuenti"));
    Esegui(QStringLiteral("pragma user_version = 0"));
    ASSERT_TRUE(RestoreDatabase(QStringLiteral("dati_tabelle"), m_buono)) << UltimoTesto().toStdString();
    EXPECT_EQ(Catalogo(), catalogo);
    EXPECT_EQ(Colonna(QStringLiteral("select key1 || '|' || cognome || '|' || importo || '|' || data from "
                                     "contribuenti order by key1")),
              righe);
    // The number the program keeps inside the database travels with it.
    EXPECT_EQ(Colonna(QStringLiteral("pragma user_version")), QStringList{QStringLiteral("7")});
    for (const QString& f : {QStringLiteral(".ripristino"), QStringLiteral(".ripristino-nuovo")})
        EXPECT_FALSE(QFileInfo::exists(FileDati() + f)) << f.toStdString();
}

// A backup whose catalogue declares what the program never makes: an index
// on an expression that writes 30 MB for each taxpayer whose code starts with
// "w", the same in the amount's DEFAULT, a CHECK no save passes, a generated
// column of 30 MB. None of them reaches the restored database: the index is
// refused with the database as it was, the others are left behind. Either
// way three saves of twenty taxpayers cost what they cost before.
TEST_P(DBRipristinoSQLite, CioCheIlBackupDichiaraDiSuoNonArrivaAlDatabase) {
    const QString trenta = QStringLiteral("30000000");
    struct TCaso {
        const char* Nome;
        std::function<void(QSqlQuery&)> Prepara;
        QString Rifiuto; // empty when restored without it
    };
    const std::vector<TCaso> casi{
        {"un indice su un'espressione",
         [&](QSqlQuery& q) {
             ASSERT_TRUE(q.exec(QStringLiteral("create index contribuenti_pesante on contribuenti "
                                               "(zeroblob((unicode(key1) = 119) * ") +
                                trenta + QStringLiteral("))")))
                 << q.lastError().text().toStdString();
         },
         QStringLiteral("l'indice contribuenti_pesante non è previsto")},
        {"un indice su una parte della tabella",
         [&](QSqlQuery& q) {
             ASSERT_TRUE(q.exec(QStringLiteral("create index contribuenti_parte on contribuenti (data) "
                                               "where length(zeroblob(10)) > 0")))
                 << q.lastError().text().toStdString();
         },
         QStringLiteral("l'indice contribuenti_parte non è previsto")},
        {"un DEFAULT che chiama una funzione",
         [&](QSqlQuery& q) {
             RiscriviTabella(q, QStringLiteral("contribuenti"), [&](QString sql) {
                 return sql.replace(QStringLiteral("importo decimal(15,5) default 0"),
                                    QStringLiteral("importo decimal(15,5) default (zeroblob(") + trenta +
                                        QStringLiteral("))"));
             });
         },
         QString()},
        {"un CHECK che fa fallire ogni salvataggio",
         [&](QSqlQuery& q) {
             RiscriviTabella(q, QStringLiteral("contribuenti"), [](QString sql) {
                 return sql.left(sql.lastIndexOf(u')')) +
                        QStringLiteral(", check (length(zeroblob(1)) = 0 or key1 not like 'w%'))");
             });
         },
         QString()},
        {"una colonna generata",
         [&](QSqlQuery& q) {
             ASSERT_TRUE(q.exec(QStringLiteral("alter table contribuenti add column pesante blob as "
                                               "(zeroblob(") +
                                trenta + QStringLiteral(")) virtual")))
                 << q.lastError().text().toStdString();
         },
         QString()},
    };
    const QStringList catalogo = Catalogo();
    int primo = 0;
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        m_ui->Port().Richieste.clear();
        const QString file = m_cartella.filePath(QStringLiteral("ostile.bak"));
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(m_buono, file));
        ASSERT_NO_FATAL_FAILURE(ModificaFile(file, c.Prepara));
        Esegui(QStringLiteral("delete from contribuenti where key1 like 'w%'"));
        const QString prima = Colonna(QStringLiteral("select count(*) from contribuenti")).value(0);
        const bool ripristinato = RestoreDatabase(QStringLiteral("dati_tabelle"), file);
        if (c.Rifiuto.isEmpty()) {
            ASSERT_TRUE(ripristinato) << UltimoTesto().toStdString();
            EXPECT_EQ(Colonna(QStringLiteral("select count(*) from contribuenti")),
                      QStringList{QStringLiteral("50")});
        } else {
            EXPECT_FALSE(ripristinato);
            const QString testo = UltimoTesto();
            EXPECT_TRUE(testo.contains(c.Rifiuto)) << testo.toStdString();
            EXPECT_TRUE(testo.contains(file)) << testo.toStdString();
            EXPECT_FALSE(testo.toLower().contains(QStringLiteral("sqlite"))) << testo.toStdString();
            EXPECT_EQ(Colonna(QStringLiteral("select count(*) from contribuenti")).value(0), prima);
        }
        // The database is the program's, whatever the backup declared.
        EXPECT_EQ(Catalogo(), catalogo);
        EXPECT_EQ(Colonna(QStringLiteral("select count(*) from pragma_table_xinfo('contribuenti')")),
                  QStringList{QStringLiteral("4")});
        // The next saves take their usual room and time, and succeed.
        Esegui(QStringLiteral("pragma wal_checkpoint(truncate)"));
        const qint64 dimensione = Dimensione();
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(TreSalvataggi(primo));
        primo += 60;
        EXPECT_LT(t.elapsed(), 10000);
        EXPECT_LT(Dimensione() - dimensione, qint64(5) * 1024 * 1024);
        EXPECT_EQ(Colonna(QStringLiteral("select count(*) from contribuenti where key1 like 'w%'")),
                  QStringList{QStringLiteral("60")});
        EXPECT_EQ(Colonna(QStringLiteral("select count(*) from contribuenti where key1 like 'w%' and "
                                         "importo = 0")),
                  QStringList{QStringLiteral("60")});
    }
}
