/*
 * Counts, checks, drops and sets the column defaults of a data table. Each public function starts
 * from LeggiColonne, which joins the dialect's column list with the defaults read from the
 * engine's catalogue, and then works on that snapshot. PostgreSQL gets one alter table holding a
 * clause per column; SQLite gets a new table with the wanted defaults, filled from the old one and
 * renamed over it. Errors thrown on the way are reported by the public functions and turned into
 * false.
 */
#include "database/LibDBVincoli.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSQLite.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibStringUtils.h"

#include <QDateTime>
#include <QRegularExpression>

#include <optional>
#include <vector>

namespace {

bool Connesso() {
    return UniDB && UniDB->Connesso();
}

// The only engine that cannot change a column's default in place.
bool RicostruisceTabella() {
    // UniDB is dereferenced without a test, so Connesso must have answered true before anything
    // here is called.
    return dynamic_cast<const TDialettoSQLite*>(&UniDB->Dialetto()) != nullptr;
}

struct TColonnaVincolo {
    TCampoDef Campo;
    QString TipoDichiarato;         // as the catalogue declares it (SQLite only)
    std::optional<QString> Default; // the default as the catalogue gives it back
};

const QString SQL_DEFAULT_SQLITE = QStringLiteral("select name, type, dflt_value from pragma_table_info(?)");
const QString SQL_DEFAULT_POSTGRESQL = QStringLiteral(
    "select a.attname::text, format_type(a.atttypid, a.atttypmod), pg_get_expr(d.adbin, d.adrelid) "
    "from pg_attribute a join pg_class c on c.oid = a.attrelid "
    "left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum "
    "where c.oid = to_regclass(?) and c.relnamespace = current_schema()::regnamespace "
    "and a.attnum > 0 and not a.attisdropped order by a.attnum");

QString SqlDefault() {
    return RicostruisceTabella() ? SQL_DEFAULT_SQLITE : SQL_DEFAULT_POSTGRESQL;
}

// The columns of a data table with their kinds and defaults; empty when the
// table does not exist. Throws EErroreDB.
std::vector<TColonnaVincolo> LeggiColonne(const QString& nomeTabella) {
    // The name is checked before any use because the callers later join it into their statements
    // as plain text, where it cannot be a bound parameter.
    if (!TDialettoDB::IsNomeValido(nomeTabella))
        throw EErroreDB(QStringLiteral("Nome tabella non valido: ") + nomeTabella);
    TEsecutoreUniDB ex;
    const TListaCampiDef campi = UniDB->Dialetto().ColonneTabella(ex, nomeTabella);
    // PostgreSQL stores unquoted names in lower case, hence the folded name there. The rows come
    // in column order, because they are paired with campi by position below.
    const auto righe =
        SelezionaRighe(SqlDefault(), {RicostruisceTabella() ? nomeTabella : nomeTabella.toLower()});
    // A different count would give a column the default of another one, so the reading is refused.
    // A missing table yields two empty lists, passes this test and comes back as an empty vector.
    if (size_t(righe.size()) != campi.size())
        throw EErroreDB(QStringLiteral("Catalogo incoerente per la tabella: ") + nomeTabella);
    std::vector<TColonnaVincolo> colonne;
    for (size_t i = 0; i < campi.size(); ++i) {
        const QVariantList& r = righe[qsizetype(i)];
        TColonnaVincolo c;
        c.Campo = campi[i];
        c.TipoDichiarato = r.value(1).toString();
        // A null in the catalogue means that the column has no default, which is kept apart from a
        // default of empty text, given back as the two quotes ''.
        if (!r.value(2).isNull()) c.Default = r.value(2).toString();
        colonne.push_back(std::move(c));
    }
    return colonne;
}

// The default as written by this program, whatever casts and brackets the
// engine wrapped it in: "''::iva_t16" and "(0)::numeric" become "''" and "0".
QString NormalizzaDefault(QString s) {
    static const QRegularExpression cast(QStringLiteral(R"(::[\w." ]+(\s*\([\d,\s]*\))?\s*$)"));
    // Casts and brackets can be nested, so each turn takes off one layer until nothing changes.
    // "('0'::numeric)::numeric(10,2)" becomes "'0'::numeric" after the first turn, "'0'" after the
    // second, and the third finds it unchanged and returns it.
    for (;;) {
        const QString prima = s;
        s = s.trimmed();
        s.remove(cast);
        s = s.trimmed();
        if (s.size() >= 2 && s.front() == u'(' && s.back() == u')') s = s.mid(1, s.size() - 2);
        if (s == prima) return s;
    }
}

// The default a column of that kind must have; nullopt for dates and for
// columns of no known kind.
std::optional<QString> DefaultDelTipo(TTipoCampo tipo) {
    switch (tipo) {
    case tcText:
    case tcMemo:
        return QStringLiteral("''");
    case tcFloat:
    case tcInteger:
    case tcPercent:
    case tcExtended:
        return QStringLiteral("0");
    case tcDate:
    case tcUnknown:
        break;
    }
    return std::nullopt;
}

bool DefaultConforme(const TColonnaVincolo& c) {
    const std::optional<QString> atteso = DefaultDelTipo(c.Campo.Tipo);
    // Kinds without a required default, dates and unknown ones, conform whatever the catalogue
    // says.
    if (!atteso) return true;
    if (!c.Default) return false;
    const QString d = NormalizzaDefault(*c.Default);
    if (*atteso == QStringLiteral("0")) {
        bool ok = false;
        QString n = d;
        if (n.size() >= 2 && n.front() == u'\'' && n.back() == u'\'') n = n.mid(1, n.size() - 2);
        return n.toDouble(&ok) == 0.0 && ok;
    }
    return d == *atteso;
}

// SQLite: the column's definition with the given default ("" for none): the
// kind's own type, collation and checks for a known kind, the declared type
// for any other.
QString DefinizioneSQLite(const TColonnaVincolo& c, const std::optional<QString>& def) {
    const QString clausola = def ? QStringLiteral(" default ") + *def : QString();
    if (c.Campo.Tipo == tcUnknown) return c.Campo.Nome + QStringLiteral(" ") + c.TipoDichiarato + clausola;
    const TDialettoDB& d = UniDB->Dialetto();
    const QString testa = c.Campo.Nome + QStringLiteral(" ") + d.TipoColonna(c.Campo.Tipo, c.Campo.Size);
    QString resto = d.DefinizioniColonne({c.Campo}).value(0);
    // The dialect's definition is split after name and type, the place where the default clause
    // goes. If it does not begin with them the split point is unknown, and the error stops the
    // work before the table is touched.
    if (!resto.startsWith(testa))
        throw EErroreDB(QStringLiteral("Definizione inattesa della colonna: ") + c.Campo.Nome);
    resto = resto.mid(testa.size());
    const std::optional<QString> proprio = DefaultDelTipo(c.Campo.Tipo);
    // The dialect's own default is cut out of the rest, otherwise the clause would appear twice,
    // or would survive when no default is wanted. With " default 0" at the start of the rest and
    // def empty, only what follows it is kept.
    if (proprio && c.Campo.Tipo != tcDate) {
        const QString vecchia = QStringLiteral(" default ") + *proprio;
        if (resto.startsWith(vecchia)) resto = resto.mid(vecchia.size());
    }
    return testa + clausola + resto;
}

// SQLite: rebuilds the table with the defaults chosen per column, rows and
// index kept, in one transaction.
bool RicostruisciConDefault(const QString& nome, const std::vector<TColonnaVincolo>& colonne,
                            const std::function<std::optional<QString>(const TColonnaVincolo&)>& scelta) {
    QStringList definizioni;
    QStringList nomi;
    // All definitions are built before the transaction opens, so one that throws leaves nothing
    // begun.
    for (const TColonnaVincolo& c : colonne) {
        definizioni << DefinizioneSQLite(c, scelta(c));
        nomi << c.Campo.Nome;
    }
    const QString nuova = nome + QStringLiteral("_vnc_") + GetTimeStamp(QDateTime::currentDateTime(), true);
    // This has to be asked while the old table exists: SQLite drops a table's indexes together
    // with it.
    const bool indice = EsisteIndice(nome);
    TTransazione transazione;
    if (!transazione.Aperta()) return false;
    EseguiIstruzione(QStringLiteral("create table ") + nuova + QStringLiteral(" (") +
                     definizioni.join(QStringLiteral(", ")) + QStringLiteral(")"));
    const QString lista = nomi.join(QStringLiteral(", "));
    // The column list is written on both sides, so each value goes to the column of the same name.
    // The copy must come before the drop, as the old table is the only source of the rows.
    EseguiIstruzione(QStringLiteral("insert into ") + nuova + QStringLiteral(" (") + lista +
                     QStringLiteral(") select ") + lista + QStringLiteral(" from ") + nome);
    EseguiIstruzione(QStringLiteral("drop table ") + nome);
    EseguiIstruzione(QStringLiteral("alter table ") + nuova + QStringLiteral(" rename to ") + nome);
    // The index is made after the rename, when the name belongs to the new table. A failure here
    // returns before Consolida, so the rebuild is not committed.
    if (indice && !CreaIndice(nome)) return false;
    return transazione.Consolida();
}

} // namespace

// The result tells whether the count can be used: a table without defaults gives true and 0, while
// a missing table, a lost connection or an error gives false and 0.
bool GetNumeroVincoliTabella(const QString& nomeTabella, int& numeroVincoli) {
    numeroVincoli = 0;
    if (!Connesso()) return false;
    try {
        const std::vector<TColonnaVincolo> colonne = LeggiColonne(nomeTabella);
        if (colonne.empty()) return false;
        for (const TColonnaVincolo& c : colonne)
            if (c.Default) ++numeroVincoli;
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("GetNumeroVincoliTabella"),
            {QStringLiteral("Nome tabella: ") + nomeTabella, QStringLiteral("SQL: ") + SqlDefault()});
        numeroVincoli = 0;
        return false;
    }
}

// False covers a missing table, a lost connection and a failed reading as well as a wrong default,
// so it does not by itself prove that a default is wrong.
bool VincoliTabellaConformi(const QString& nomeTabella) {
    if (!Connesso()) return false;
    try {
        const std::vector<TColonnaVincolo> colonne = LeggiColonne(nomeTabella);
        if (colonne.empty()) return false;
        for (const TColonnaVincolo& c : colonne)
            if (!DefaultConforme(c)) return false;
        return true;
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("VincoliTabellaConformi"),
            {QStringLiteral("Nome tabella: ") + nomeTabella, QStringLiteral("SQL: ") + SqlDefault()});
        return false;
    }
}

bool EliminaVincoliTabella(const QString& nomeTabella) {
    if (!Connesso()) return false;
    QString sql;
    try {
        const std::vector<TColonnaVincolo> colonne = LeggiColonne(nomeTabella);
        QStringList clausole;
        for (const TColonnaVincolo& c : colonne)
            if (c.Default)
                clausole << QStringLiteral(" alter column ") + c.Campo.Nome + QStringLiteral(" drop default");
        // False here means there was nothing to drop, and a missing table ends the same way
        // because it has no columns.
        if (clausole.isEmpty()) return false;
        // On SQLite the clauses have only served to tell whether a default exists. The rebuild
        // then leaves every column without one, dates included.
        if (RicostruisceTabella())
            return RicostruisciConDefault(nomeTabella, colonne,
                                          [](const TColonnaVincolo&) { return std::optional<QString>(); });
        sql = QStringLiteral("alter table ") + nomeTabella + clausole.join(QStringLiteral(" ,\r\n"));
        return UniDB->EseguiSQL(sql, QStringLiteral("EliminaVincoliTabella"), true);
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("EliminaVincoliTabella"),
            {QStringLiteral("Nome tabella: ") + nomeTabella, QStringLiteral("SQL: ") + sql});
        return false;
    }
}

bool CreaVincoliTabella(const QString& nomeTabella) {
    if (!Connesso()) return false;
    QString sql;
    try {
        const std::vector<TColonnaVincolo> colonne = LeggiColonne(nomeTabella);
        if (colonne.empty()) return false;
        QStringList clausole;
        for (const TColonnaVincolo& c : colonne) {
            // One column of unknown kind stops the whole table, and it does so before any
            // statement runs, so no default is changed.
            if (c.Campo.Tipo == tcUnknown) {
                ViewMessaggio({QStringLiteral("Nome funzione: CreaVincoliTabella"),
                               QStringLiteral("Nome tabella: ") + nomeTabella,
                               QStringLiteral("Nome campo : ") + c.Campo.Nome,
                               QStringLiteral("Tipo campo non trovato")},
                              QString(), tmInformazione);
                return false;
            }
            if (const auto def = DefaultDelTipo(c.Campo.Tipo))
                clausole << QStringLiteral(" alter column ") + c.Campo.Nome +
                                QStringLiteral(" set default ") + *def;
        }
        if (clausole.isEmpty()) return true; // dates only: nothing to give
        if (RicostruisceTabella())
            return RicostruisciConDefault(nomeTabella, colonne, [](const TColonnaVincolo& c) {
                // Dates keep whatever default they had.
                return c.Campo.Tipo == tcDate ? c.Default : DefaultDelTipo(c.Campo.Tipo);
            });
        // All clauses go into one statement, for example "alter table T alter column A set default
        // '' , alter column B set default 0", so the engine applies them together or not at all.
        // Stored rows keep their values: a default only acts on later inserts.
        sql = QStringLiteral("alter table ") + nomeTabella + clausole.join(QStringLiteral(" ,\r\n"));
        return UniDB->EseguiSQL(sql, QStringLiteral("CreaVincoliTabella"), true);
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("CreaVincoliTabella"),
            {QStringLiteral("Nome tabella: ") + nomeTabella, QStringLiteral("SQL: ") + sql});
        return false;
    }
}
