/*
 * Sets up and tears down the sessions that database tests and their helper processes run on, and
 * turns a table into comparable text. Everything works on the shared global UniDB:
 * CreaDatabaseNuovo opens it on a fresh database, and the system tables and table descriptions
 * then go through it. A test passes its TDBParams to a helper as "key=value" strings; the helper
 * parses them into a map, from which AvviaPostazioneDiProva opens its own UniDB and locks.
 * ChiudiPostazioneDiProva ends what that start opened.
 */
#include "support/DatabaseProva.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSistema.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "support/ServerPostgresTest.h"

#include <gtest/gtest.h>

// On PostgreSQL params is replaced whole by the server's own; on SQLite only engine and folder are
// set, so the other fields keep the caller's values. A failure after the connection is made leaves
// UniDB as it is, for the caller to deal with.
bool CreaDatabaseNuovo(bool postgres, const QTemporaryDir& cartella, const QString& database,
                       TDBParams& params, QString& errore) {
    if (postgres) {
        auto& server = TServerPostgresTest::Istanza();
        if (!server.Avvia()) {
            errore = QStringLiteral("PostgreSQL: ") + server.Errore();
            return false;
        }
        params = server.Parametri();
    } else {
        if (!cartella.isValid()) {
            errore = QStringLiteral("cartella temporanea non disponibile");
            return false;
        }
        params.Motore = QStringLiteral("SQLITE");
        params.Cartella = cartella.path();
    }
    params.Database = database;
    UniDB = CreaConnessioneSQLServer(params);
    // The order of the chain matters: UniDB is checked before any database call, and a leftover
    // database is dropped before the new one is created and connected. The first step that fails
    // sets errore and skips the rest.
    if (!UniDB)
        errore = QStringLiteral("connessione non riuscita");
    else if (EsisteDatabase(params.Database) && !EliminaDatabase(params.Database))
        errore = QStringLiteral("il database ") + database + QStringLiteral(" non si elimina");
    else if (!CreaDatabase(params.Database) || !ConnettiDatabase(params.Database))
        errore = QStringLiteral("il database ") + database + QStringLiteral(" non si crea");
    else
        return true;
    return false;
}

// An ASSERT that fails returns from this function only, so a caller that must stop there has to
// check for fatal failures itself.
void CreaTabelleSistemaDiProva() {
    ASSERT_TRUE(CreaTabellaVersioneApplicazione());
    ASSERT_TRUE(CreaTabellaImpostazioni());
    for (const QString& t : {TBL_FILE_INF, TBL_FILE_RES, TBL_FILE_MSK, TBL_FILE_GEN})
        ASSERT_TRUE(CreaFileTabella(t)) << t.toStdString();
}

void ApriDatabaseDiProva(bool postgres, const QTemporaryDir& cartella, const QString& database,
                         TDBParams& params) {
    QString errore;
    ASSERT_TRUE(CreaDatabaseNuovo(postgres, cartella, database, params, errore)) << errore.toStdString();
}

// The keys must stay the same as those ConnessioneDaArgomenti looks up, since a key it does not
// find gives an empty value and no error.
QStringList ArgomentiConnessione(const TDBParams& params) {
    return {QStringLiteral("motore=") + params.Motore,     QStringLiteral("cartella=") + params.Cartella,
            QStringLiteral("server=") + params.Server,     QStringLiteral("porta=%1").arg(params.Porta),
            QStringLiteral("istanza=") + params.Istanza,   QStringLiteral("utentedb=") + params.Username,
            QStringLiteral("password=") + params.Password, QStringLiteral("database=") + params.Database};
}

QMap<QString, QString> LeggiArgomenti(const QStringList& argomenti) {
    QMap<QString, QString> a;
    for (const QString& arg : argomenti) {
        // Only the first "=" splits, so "password=a=b" gives the value "a=b". An argument without
        // "=" or with nothing before it is skipped, and a repeated key keeps its last value.
        const qsizetype i = arg.indexOf(u'=');
        if (i > 0) a.insert(arg.left(i), arg.mid(i + 1));
    }
    return a;
}

TDBParams ConnessioneDaArgomenti(const QMap<QString, QString>& a) {
    TDBParams p;
    p.Motore = a.value(QStringLiteral("motore"));
    p.Cartella = a.value(QStringLiteral("cartella"));
    p.Server = a.value(QStringLiteral("server"));
    // A missing or non-numeric port becomes 0.
    p.Porta = a.value(QStringLiteral("porta")).toInt();
    p.Istanza = a.value(QStringLiteral("istanza"));
    p.Username = a.value(QStringLiteral("utentedb"));
    p.Password = a.value(QStringLiteral("password"));
    p.Database = a.value(QStringLiteral("database"));
    return p;
}

// gtest accepts only letters, digits and underscores in a case name, so the parameter must be a
// plain engine name.
std::string NomeMotoreProva(const ::testing::TestParamInfo<const char*>& info) {
    return info.param;
}

bool AvviaPostazioneDiProva(const QMap<QString, QString>& a) {
    InstallaUiPort(std::make_unique<THeadlessUiPort>(false, 10000));
    TDBParams p = ConnessioneDaArgomenti(a);
    PrgConf.AppInfo.UserName = QStringLiteral("operatore");
    PrgConf.AppInfo.NomeComputer = a.value(QStringLiteral("computer"));
    PrgConf.AppInfo.Sigla = a.value(QStringLiteral("sigla"));
    PrgConf.AppInfo.Titolo = QStringLiteral("Programma ") + PrgConf.AppInfo.Sigla;
    FrameworkAvviato = true;

    SetSorgenteFileDefinizioni(
        std::make_shared<TSorgenteFileCartella>(a.value(QStringLiteral("definizioni"))));
    TMessaggiRes messaggi;
    UniDB = CreaConnessioneSQLServer(p);
    // Evaluated left to right: the database is connected only if the definitions loaded and UniDB
    // exists, and the locks start only on a connected database. A false result undoes nothing
    // already started.
    return CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi) && UniDB &&
           ConnettiDatabase(p.Database) && InitLocks(p.Database);
}

void ChiudiPostazioneDiProva() {
    // Reverse of the start: the locks, started last, go first, while the session is still open.
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    LiberaResInfoList();
}

QStringList DescrizioneTabella(const QString& tabella) {
    QStringList voci;
    const bool postgres = UniDB && UniDB->Parametri().Motore.trimmed().compare(QStringLiteral("POSTGRESQL"),
                                                                               Qt::CaseInsensitive) == 0;
    // A null is written out so that it differs from an empty string: 7, null and "" give
    // "7|<null>|".
    const auto testo = [](const QVariantList& r) {
        QStringList valori;
        for (const QVariant& v : r)
            valori << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        return valori.join(u'|');
    };
    QStringList righe;
    if (postgres) {
        // to_regclass gives null for an unknown table, hence no column lines. System columns have
        // numbers below 1 and are left out, as are dropped ones; a dropped column still leaves a
        // gap in the numbers, so it shows in the comparison.
        for (const QVariantList& r : SelezionaRighe(
                 QStringLiteral(
                     "select a.attnum, a.attname::text, format_type(a.atttypid, a.atttypmod), "
                     "coalesce(pg_get_expr(d.adbin, d.adrelid), '-') from pg_attribute a join "
                     "pg_class c on c.oid = a.attrelid left join pg_attrdef d on d.adrelid = "
                     "a.attrelid and d.adnum = a.attnum where c.oid = to_regclass(?) and a.attnum > 0 "
                     "and not a.attisdropped order by a.attnum"),
                 {tabella}))
            voci << QStringLiteral("colonna ") + testo(r);
        // to_regclass folds an unquoted name to lower case by itself, but here the name is
        // compared as plain text and must be lowered first.
        for (const QVariantList& r : SelezionaRighe(
                 QStringLiteral("select indexname::text, indexdef from pg_indexes where schemaname = "
                                "current_schema() and tablename = ? order by 1"),
                 {tabella.toLower()}))
            voci << QStringLiteral("indice ") + testo(r);
    } else {
        // tbl_name also brings in the table's indexes and triggers. Indexes SQLite makes by itself
        // have a null sql, shown as "-".
        for (const QVariantList& r :
             SelezionaRighe(QStringLiteral("select type, name, coalesce(sql, '-') from sqlite_master where "
                                           "lower(tbl_name) = lower(?) order by type, name"),
                            {tabella}))
            voci << QStringLiteral("schema ") + testo(r);
    }
    for (const QVariantList& r : SelezionaRighe(QStringLiteral("select * from ") + tabella))
        righe << testo(r);
    // The select has no order, so the sort makes the result repeatable. It goes by text: "10|a"
    // comes before "9|a".
    righe.sort();
    voci << QStringLiteral("righe ") + QString::number(righe.size());
    return voci + righe;
}
