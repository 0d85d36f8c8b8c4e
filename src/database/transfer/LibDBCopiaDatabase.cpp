/*
 * Copies or merges tables between two data databases with SQL that runs in the current session.
 * TDueDatabase turns each side into a prefix, index 0 for the source and 1 for the destination,
 * and the statements are put together from those prefixes and quoted names.
 * CopiaTabelleTraDatabase fills staging tables first and swaps them in under one transaction;
 * UnisciTabellaTraDatabase deletes and inserts by key1, and hands over to the copy when the
 * destination lacks the table. Both refuse to start inside an open transaction. The helpers throw,
 * and the public functions turn the exception into a report and false.
 */
#include "database/LibDBCopiaDatabase.h"

#include "database/LibDB.h"
#include "database/LibDBSQLite.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "framework/LibEccezioni.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include <vector>

namespace {

// Any driver but QPSQL is handled as SQLite; Apri then casts the dialect to TDialettoSQLite by
// reference, which throws for a dialect of another type.
bool IsPostgres() {
    return UniDB->Dialetto().DriverQt() == QStringLiteral("QPSQL");
}

// A database or table name as a quoted identifier; anything but letters,
// digits and "_" is refused before it reaches SQL.
QString Identificatore(const QString& nome) {
    if (!TDialettoDB::IsNomeValido(nome)) throw EErroreDB(QStringLiteral("Nome non valido: ") + nome);
    // PostgreSQL tells upper from lower case in quoted names, so the name is lowered first:
    // Clienti gives "clienti", as an unquoted create would have stored it.
    return u'"' + nome.toLower() + u'"';
}

// The name is fixed for each table, so a staging table left by an interrupted run is met again and
// dropped by CopiaInStaging. Clienti gives iva_stg_clienti.
QString NomeStaging(const QString& tabella) {
    return QStringLiteral("iva_stg_") + tabella.toLower();
}

QList<QVariantList> Seleziona(const QString& sql, const QVariantList& parametri = {}) {
    return TEsecutoreUniDB().Seleziona(sql, parametri);
}

// Returns nothing, so a failed statement can reach the callers only as an exception; their
// clean-up and reports depend on that.
void Esegui(const QString& sql, const QVariantList& parametri = {}) {
    UniDB->EseguiDiretto(sql, parametri);
}

// Two data databases reachable from the session by a prefix: PostgreSQL
// schemas are; a SQLite file other than the current one is attached for the
// life of the object.
class TDueDatabase {
public:
    // The order of the Apri calls gives the indexes: each call appends one entry to m_prefissi and
    // one to m_schemi.
    TDueDatabase(const QString& source, const QString& dest) {
        // A copy drops the destination's table, so the same database on both sides is refused;
        // "Ditta" and " ditta " count as the same.
        if (source.trimmed().compare(dest.trimmed(), Qt::CaseInsensitive) == 0)
            throw EErroreDB(QStringLiteral("Database di origine e di destinazione coincidono: ") + source);
        // Without a source only the destination is reached.
        if (source.trimmed().isEmpty()) {
            // Empty entries hold place 0, so the destination keeps index 1. Index 0 must not be
            // used on such an object.
            m_prefissi << QString();
            m_schemi << QString();
        } else {
            Apri(source.trimmed(), QStringLiteral("iva_db_source"));
        }
        Apri(dest.trimmed(), QStringLiteral("iva_db_dest"));
    }
    // SQLite will not detach a file that a transaction still uses, so a TTransazione must be
    // declared after this object and thus end before it. Errors are swallowed because an exception
    // leaving a destructor ends the program.
    ~TDueDatabase() {
        for (const QString& alias : m_attaccati) {
            try {
                Esegui(QStringLiteral("detach database ") + alias);
            } catch (...) {
            }
        }
    }
    // A copy would detach the same aliases a second time.
    TDueDatabase(const TDueDatabase&) = delete;
    TDueDatabase& operator=(const TDueDatabase&) = delete;

    // 0 the source, 1 the destination.
    QString Tabella(int i, const QString& tabella) const {
        // For Clienti at index 1 this gives "ditta"."clienti" on PostgreSQL, and
        // iva_db_dest."clienti" or main."clienti" on SQLite.
        return m_prefissi[i] + u'.' + Identificatore(tabella);
    }
    QStringList Tabelle(int i) const {
        QStringList l;
        // PostgreSQL takes the schema as a bound value; in SQLite it is part of the table's name
        // and cannot be bound, so the prefix, one of Apri's fixed words, is joined to the text.
        const auto righe = IsPostgres() ? Seleziona(QStringLiteral("select tablename::text from pg_tables "
                                                                   "where schemaname = ?"),
                                                    {m_schemi[i]})
                                        : Seleziona(QStringLiteral("select name from ") + m_prefissi[i] +
                                                    QStringLiteral(".sqlite_master where type = 'table'"));
        for (const QVariantList& r : righe)
            l << r.value(0).toString();
        return l;
    }
    // Reads the table list again at each call, so it also sees tables made or dropped since the
    // object was built.
    bool Esiste(int i, const QString& tabella) const {
        for (const QString& t : Tabelle(i))
            if (t.compare(tabella, Qt::CaseInsensitive) == 0) return true;
        return false;
    }
    // The names come in the order of the table's columns; a table that does not exist gives an
    // empty list, not an error.
    QStringList Colonne(int i, const QString& tabella) const {
        QStringList l;
        if (IsPostgres()) {
            for (const QVariantList& r :
                 Seleziona(QStringLiteral("select column_name::text from information_schema.columns where "
                                          "table_schema = ? and table_name = ? order by ordinal_position"),
                           {m_schemi[i], tabella.toLower()}))
                l << r.value(0).toString();
        } else {
            // A row of table_info starts with the column's number; the name is its second value.
            for (const QVariantList& r :
                 Seleziona(QStringLiteral("pragma ") + m_prefissi[i] + QStringLiteral(".table_info(") +
                           Identificatore(tabella) + u')'))
                l << r.value(1).toString();
        }
        return l;
    }
    // Copies the table of the source into a new table of the destination;
    // SQLite's indexes are kept aside in indici, to be made once the table
    // has its final name.
    void CopiaInStaging(const QString& tabella, QStringList& indici) const {
        const QString staging = NomeStaging(tabella);
        Esegui(QStringLiteral("drop table if exists ") + Tabella(1, staging));
        if (IsPostgres()) {
            // "including all" brings defaults, primary key and indexes, and PostgreSQL picks index
            // names that are free, so indici stays empty on this branch.
            Esegui(QStringLiteral("create table ") + Tabella(1, staging) + QStringLiteral(" (like ") +
                   Tabella(0, tabella) + QStringLiteral(" including all)"));
        } else {
            // SQLite has no "like", so the stored statement is reused from its first parenthesis
            // on: create table Clienti (key1 integer) becomes create table
            // iva_db_dest."iva_stg_clienti" (key1 integer).
            const auto ddl = Seleziona(QStringLiteral("select sql from ") + m_prefissi[0] +
                                           QStringLiteral(".sqlite_master where type = 'table' and "
                                                          "lower(name) = ?"),
                                       {tabella.toLower()});
            const QString testo = ddl.isEmpty() ? QString() : ddl.first().value(0).toString();
            const qsizetype aperta = testo.indexOf(u'(');
            // Also reached when the source has no such table, since the empty text has no
            // parenthesis either.
            if (aperta < 0) throw EErroreDB(QStringLiteral("Struttura non leggibile: ") + tabella);
            Esegui(QStringLiteral("create table ") + Tabella(1, staging) + u' ' + testo.mid(aperta));
            // Captures "unique " if present, the index name, and everything from the column list
            // to the end, so that a where clause or a line break in the statement is kept.
            static const QRegularExpression indice(
                QStringLiteral("^\\s*create\\s+(unique\\s+)?index\\s+(?:if\\s+not\\s+exists\\s+)?"
                               "(\"?[A-Za-z0-9_]+\"?)\\s+on\\s+\"?[A-Za-z0-9_]+\"?\\s*(\\(.*)$"),
                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
            // Indexes without a statement are those SQLite makes by itself for primary keys and
            // unique columns; the create table above has already made them again.
            for (const QVariantList& r : Seleziona(QStringLiteral("select sql from ") + m_prefissi[0] +
                                                       QStringLiteral(".sqlite_master where type = 'index' "
                                                                      "and lower(tbl_name) = ? and sql is "
                                                                      "not null"),
                                                   {tabella.toLower()})) {
                const auto m = indice.match(r.value(0).toString());
                if (!m.hasMatch()) continue;
                // The quotes go because Tabella adds its own. SQLite wants the prefix on the index
                // name and none on the table after "on", as in create index iva_db_dest."ix_nome"
                // on "clienti" (nome).
                QString nome = m.captured(2);
                nome.remove(u'"');
                indici << QStringLiteral("create ") + m.captured(1) + QStringLiteral("index ") +
                              Tabella(1, nome) + QStringLiteral(" on ") + Identificatore(tabella) + u' ' +
                              m.captured(3);
            }
        }
        // "select *" pairs columns by position, which holds because the staging table was made
        // from the source's own definition.
        Esegui(QStringLiteral("insert into ") + Tabella(1, staging) + QStringLiteral(" select * from ") +
               Tabella(0, tabella));
    }

private:
    void Apri(const QString& nome, const QString& alias) {
        if (!UniDB->EsisteDatabase(nome)) throw EErroreDB(QStringLiteral("Database non trovato: ") + nome);
        if (IsPostgres()) {
            // Called for its check alone; it throws on a bad name before the prefix is built.
            Identificatore(nome);
            m_prefissi << u'"' + nome.toLower() + u'"';
            m_schemi << nome.toLower();
            return;
        }
        m_schemi << alias;
        // The session's own file is already open under SQLite's name main, so it is not attached
        // again.
        if (nome.compare(UniDB->GetNomeDatabase(), Qt::CaseInsensitive) == 0) {
            m_prefissi << QStringLiteral("main");
            return;
        }
        Identificatore(nome);
        const QString file = dynamic_cast<TDialettoSQLite&>(UniDB->Dialetto()).NomeFile(nome);
        // Attaching a missing file would make SQLite create an empty database there instead of
        // failing.
        if (!QFileInfo::exists(file)) throw EErroreDB(QStringLiteral("Database non trovato: ") + nome);
        Esegui(QStringLiteral("attach database ? as ") + alias, {file});
        // Noted only after the attach succeeded, so the destructor does not detach an alias that
        // was never attached.
        m_attaccati << alias;
        m_prefissi << alias;
    }

    QStringList m_prefissi;
    QStringList m_schemi;
    QStringList m_attaccati;
};

// Turns the callback's -1 into an exception, so a stop takes the same clean-up path as an error.
// An empty callback is skipped.
void Avanza(const TProgressCallBack& cb, const QString& testo, int posizione, int massimo) {
    if (cb && cb(testo, posizione, massimo) == -1) throw EAbort(QStringLiteral("Operazione interrotta"));
}

bool Connesso() {
    return UniDB && UniDB->Connesso();
}

} // namespace

bool EsisteTabellaDatabase(const QString& nomeDatabase, const QString& nomeTabella) {
    if (!Connesso()) return false;
    try {
        if (nomeDatabase.compare(UniDB->GetNomeDatabase(), Qt::CaseInsensitive) == 0)
            return UniDB->EsisteTabella(nomeTabella, false);
        // An unknown database is a plain false, without a report.
        if (!UniDB->EsisteDatabase(nomeDatabase)) return false;
        if (IsPostgres())
            return !Seleziona(
                        QStringLiteral("select 1 from pg_tables where schemaname = ? and tablename = ?"),
                        {nomeDatabase.toLower(), nomeTabella.toLower()})
                        .isEmpty();
        // The empty source leaves only the destination to open; a SQLite file stays attached just
        // until the return.
        const TDueDatabase due(QString(), nomeDatabase);
        return due.Esiste(1, nomeTabella);
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("EsisteTabellaDatabase"),
                              {QStringLiteral("Nome database: ") + nomeDatabase,
                               QStringLiteral("Nome tabella: ") + nomeTabella});
        return false;
    }
}

bool CopiaTabelleTraDatabase(const QString& databaseSource, const QString& databaseDest,
                             const QStringList& nomeTabelle, bool eliminaMancanti,
                             const TProgressCallBack& progressCallBack) {
    if (!Connesso()) return false;
    std::vector<QString> staging;
    // The table being staged, for the report; it is empty during the swap, where a failure belongs
    // to no single table.
    QString corrente;
    try {
        if (UniDB->InTransazione()) throw EErroreDB(QStringLiteral("Transazione in corso"));
        const TDueDatabase due(databaseSource, databaseDest);
        const QStringList presenti = due.Tabelle(0);
        auto presente = [&](const QString& t) {
            for (const QString& p : presenti)
                if (p.compare(t, Qt::CaseInsensitive) == 0) return true;
            return false;
        };
        QStringList copiate, mancanti, indici;
        const int n = int(nomeTabelle.size());
        try {
            for (int i = 0; i < n; ++i) {
                corrente = nomeTabelle[i];
                // The name is checked before the lookup, so a bad name stops the run even when the
                // source lacks the table.
                Identificatore(corrente);
                if (!presente(corrente)) {
                    mancanti << corrente;
                    continue;
                }
                Avanza(progressCallBack, QStringLiteral("Copia tabella: ") + corrente, i + 1, n);
                // Noted before the copy starts, so that a staging table filled only in part is
                // dropped as well.
                staging.push_back(NomeStaging(corrente));
                due.CopiaInStaging(corrente, indici);
                copiate << corrente;
            }
            corrente.clear();
            Avanza(progressCallBack, QStringLiteral("Sostituzione delle tabelle in corso..."), n, n);
            TTransazione t;
            if (!t.Aperta()) throw EErroreDB(QStringLiteral("Transazione non disponibile"));
            for (const QString& tabella : copiate) {
                // The old table must go first to free its name. Its indexes go with it, which
                // frees their names for the statements in indici.
                Esegui(QStringLiteral("drop table if exists ") + due.Tabella(1, tabella));
                Esegui(QStringLiteral("alter table ") + due.Tabella(1, NomeStaging(tabella)) +
                       QStringLiteral(" rename to ") + Identificatore(tabella));
            }
            // These statements name the final table, so they can run only after the renames.
            for (const QString& indice : indici)
                Esegui(indice);
            if (eliminaMancanti)
                for (const QString& tabella : mancanti)
                    Esegui(QStringLiteral("drop table if exists ") + due.Tabella(1, tabella));
            if (!t.Consolida()) throw EErroreDB(QStringLiteral("Conferma della transazione non riuscita"));
            // After the commit the staging names no longer exist, so nothing is left for the
            // handler to drop.
            staging.clear();
        } catch (...) {
            // The staging tables go; the destination's own tables were not touched.
            for (const QString& s : staging) {
                // By now the transaction object is gone while due is still alive, so the prefixes
                // still work. A failed drop does not stop the others or hide the first error.
                try {
                    Esegui(QStringLiteral("drop table if exists ") + due.Tabella(1, s));
                } catch (...) {
                }
            }
            throw;
        }
        TUniDB::SchemaCambiato();
        if (progressCallBack) progressCallBack(QString(), 0, 0);
        return true;
    } catch (...) {
        // Also called on failure, as a failed run may have created and dropped tables too.
        TUniDB::SchemaCambiato();
        if (progressCallBack) progressCallBack(QString(), 0, 0);
        QStringList righe{QStringLiteral("Database origine: ") + databaseSource,
                          QStringLiteral("Database destinazione: ") + databaseDest};
        if (!corrente.isEmpty()) righe << QStringLiteral("Nome tabella: ") + corrente;
        SegnalaEccezioneRighe(QStringLiteral("CopiaTabelleTraDatabase"), righe);
        return false;
    }
}

bool UnisciTabellaTraDatabase(const QString& databaseSource, const QString& databaseDest,
                              const QString& nomeTabella) {
    if (!Connesso()) return false;
    try {
        if (UniDB->InTransazione()) throw EErroreDB(QStringLiteral("Transazione in corso"));
        // Kept outside the block below, so that due is destroyed, and its files detached, before
        // the copy opens the same databases under the same aliases.
        bool inDest = false;
        {
            const TDueDatabase due(databaseSource, databaseDest);
            if (!due.Esiste(0, nomeTabella)) throw EErroreDB(QStringLiteral("Tabella non trovata"));
            inDest = due.Esiste(1, nomeTabella);
            if (inDest) {
                const QStringList dest = due.Colonne(1, nomeTabella);
                QStringList comuni;
                // Columns found on one side only are left out; those only the destination has take
                // their default in the inserted rows.
                for (const QString& c : due.Colonne(0, nomeTabella))
                    if (dest.contains(c, Qt::CaseInsensitive)) comuni << Identificatore(c);
                // The list holds quoted, lowered names, so the quotes are part of the comparison.
                // key1 must exist on both sides.
                if (!comuni.contains(QStringLiteral("\"key1\"")))
                    throw EErroreDB(QStringLiteral("La tabella non ha la colonna key1"));
                TTransazione t;
                if (!t.Aperta()) throw EErroreDB(QStringLiteral("Transazione non disponibile"));
                // With keys 1, 2, 3 here and 2, 4 in the source, row 2 is deleted, then 2 and 4
                // are inserted, which leaves 1, 2, 3, 4.
                Esegui(QStringLiteral("delete from ") + due.Tabella(1, nomeTabella) +
                       QStringLiteral(" where key1 in (select key1 from ") + due.Tabella(0, nomeTabella) +
                       u')');
                // The same list serves insert and select, so a different column order on the two
                // sides does no harm.
                const QString colonne = comuni.join(u',');
                Esegui(QStringLiteral("insert into ") + due.Tabella(1, nomeTabella) + QStringLiteral(" (") +
                       colonne + QStringLiteral(") select ") + colonne + QStringLiteral(" from ") +
                       due.Tabella(0, nomeTabella));
                if (!t.Consolida())
                    throw EErroreDB(QStringLiteral("Conferma della transazione non riuscita"));
            }
        }
        // The copy opens its own transaction and makes its own report on failure.
        if (!inDest) return CopiaTabelleTraDatabase(databaseSource, databaseDest, {nomeTabella}, false);
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("UnisciTabellaTraDatabase"),
                              {QStringLiteral("Database origine: ") + databaseSource,
                               QStringLiteral("Database destinazione: ") + databaseDest,
                               QStringLiteral("Nome tabella: ") + nomeTabella});
        return false;
    }
}
