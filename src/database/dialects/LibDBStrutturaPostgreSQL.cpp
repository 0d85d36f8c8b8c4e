// The structure on the server: the domains of text and amount columns, the
// definitions followed in the catalogue, the columns, comments and indexes
// of tables read back, and the kind of a result's columns.

#include "database/LibDBPostgreSQL.h"

#include "database/LibDBLibpq.h"
#include "database/LibDBRifiutiServer.h"
#include "database/LibDBTipi.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlResult>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

// Text columns are case-insensitive (citext) and carry their length in a
// domain of their own, "iva_a<length>", which refuses longer texts and lets
// the catalogue give the length back. A table whose row could not fit in a
// page with numeric(21,5) columns (15 bytes each at their largest) keeps
// those columns as "iva_n", an 8-byte float that holds every value of 15
// significant digits exactly; the writers of the layer round to 5 decimals.
// Past 2^53 a float no longer holds every unit, so the domain refuses such
// an amount instead of storing a neighbour of it.
namespace {
const QString DOMINIO_TESTO = QStringLiteral("iva_a");
const QString DOMINIO_FLOAT_COMPATTO = QStringLiteral("iva_n");
const QString VINCOLO_FLOAT_ESATTO = QStringLiteral("iva_n_esatto");
const QString CONDIZIONE_FLOAT_ESATTO =
    QStringLiteral("check (value between -9007199254740991 and 9007199254740991)");

int AllineaA(int n, int a) {
    return (n + a - 1) / a * a;
}

// Worst-case bytes of a numeric(p,s) value: a short varlena header, the
// numeric header and one 2-byte group per 4 digits on each side of the point.
int LarghezzaNumeric(int p, int s) {
    return 1 + 2 + 2 * ((p - s + 3) / 4 + (s + 3) / 4);
}

QString CreaDominio(const QString& nome, const QString& definizione) {
    // Another workstation may create the same domain meanwhile.
    return QStringLiteral("do $$ begin create domain public.%1 as %2; "
                          "exception when duplicate_object or unique_violation then null; end $$")
        .arg(nome, definizione);
}
} // namespace

int TDialettoPostgreSQL::LarghezzaMassimaRiga(const TListaCampiDef& lista, bool compatta) {
    // Tuple header (23 bytes) with the null bitmap, aligned to 8.
    int n = AllineaA(23 + (int(lista.size()) + 7) / 8, 8);
    for (const TCampoDef& c : lista) {
        switch (c.Tipo) {
        case tcText:
        case tcMemo:
            // A longer value is moved out of the row; 24 bytes is the most
            // that stays in it.
            n += c.Tipo == tcText ? std::min(24, 1 + 4 * std::max(c.Size, 0)) : 24;
            break;
        case tcDate:
            n = AllineaA(n, 4) + 4;
            break;
        case tcFloat:
            n = compatta ? AllineaA(n, 8) + 8 : n + LarghezzaNumeric(PRECISIONE_IMPORTI, SCALA_IMPORTI);
            break;
        case tcInteger:
            n += LarghezzaNumeric(6, 0);
            break;
        case tcPercent:
            n += LarghezzaNumeric(6, 3);
            break;
        case tcExtended:
            n += LarghezzaNumeric(20, 6);
            break;
        case tcUnknown:
            break;
        }
    }
    return n;
}

void TDialettoPostgreSQL::PreparaColonne(TEsecutoreSQL& ex, const TListaCampiDef& lista) const {
    for (const QString& istruzione : IstruzioniPreparaColonne(ex, lista))
        ex.Esegui(istruzione);
}

QStringList TDialettoPostgreSQL::IstruzioniPreparaColonne(TEsecutoreSQL& ex,
                                                          const TListaCampiDef& lista) const {
    QStringList istruzioni;
    // The domains by name, and the limit of iva_n by its constraint's name
    // when the domain has it.
    const auto leggi = [&ex] {
        QSet<QString> nomi;
        for (const auto& r : ex.Seleziona(
                 QStringLiteral(
                     "select t.typname::text, exists (select 1 from pg_constraint k where k.contypid = "
                     "t.oid and k.conname = '") +
                 VINCOLO_FLOAT_ESATTO +
                 QStringLiteral("') from pg_type t where t.typnamespace = 'public'::regnamespace and "
                                "t.typname like 'iva\\_%' and t.typtype = 'd'"))) {
            nomi.insert(r.value(0).toString());
            if (r.value(0).toString() == DOMINIO_FLOAT_COMPATTO && r.value(1).toBool())
                nomi.insert(VINCOLO_FLOAT_ESATTO);
        }
        return nomi;
    };
    const QSet<QString>* tenuti = ex.CatalogoDomini(leggi);
    QSet<QString> esistenti = tenuti ? *tenuti : leggi();
    const bool floatEsatto = esistenti.contains(VINCOLO_FLOAT_ESATTO);
    for (const TCampoDef& c : lista) {
        if (c.Tipo != tcText || c.Size <= 0) continue;
        const QString nome = DOMINIO_TESTO + QString::number(c.Size);
        if (esistenti.contains(nome)) continue;
        istruzioni << CreaDominio(
            nome, QStringLiteral("public.citext collate \"und-x-icu\" check (char_length(value) <= %1)")
                      .arg(c.Size));
        esistenti.insert(nome);
    }
    if (!esistenti.contains(DOMINIO_FLOAT_COMPATTO)) {
        istruzioni << CreaDominio(DOMINIO_FLOAT_COMPATTO, QStringLiteral("double precision constraint ") +
                                                              VINCOLO_FLOAT_ESATTO + u' ' +
                                                              CONDIZIONE_FLOAT_ESATTO);
    } else if (!floatEsatto) {
        // A domain made by an earlier version gets the limit for what is
        // written from now on; its rows are not scanned, so no start waits
        // on a whole table.
        istruzioni << (QStringLiteral("do $$ begin alter domain public.") + DOMINIO_FLOAT_COMPATTO +
                       QStringLiteral(" add constraint ") + VINCOLO_FLOAT_ESATTO + u' ' +
                       CONDIZIONE_FLOAT_ESATTO +
                       QStringLiteral(" not valid; exception when duplicate_object then null; end $$"));
    }
    return istruzioni;
}

namespace {
// The statements of a text, split at the semicolons outside quotes,
// quoted names and dollar-quoted bodies; empty ones left out. Empty when
// a quote is left open.
QStringList IstruzioniDelTesto(const QString& testo) {
    QStringList istruzioni;
    qsizetype inizio = 0;
    const qsizetype n = testo.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = testo[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype fine = testo.indexOf(c, i + 1);
            if (fine < 0) return {};
            i = fine;
        } else if (c == u'$') {
            static const QRegularExpression etichetta(QStringLiteral(R"(\G\$[A-Za-z_]*\$)"));
            const QRegularExpressionMatch m = etichetta.match(testo, i);
            if (!m.hasMatch()) continue;
            const qsizetype fine = testo.indexOf(m.captured(0), i + m.capturedLength());
            if (fine < 0) return {};
            i = fine + m.capturedLength() - 1;
        } else if (c == u';') {
            const QString istruzione = testo.mid(inizio, i - inizio).trimmed();
            if (!istruzione.isEmpty()) istruzioni << istruzione;
            inizio = i + 1;
        }
    }
    const QString ultima = testo.mid(inizio).trimmed();
    if (!ultima.isEmpty()) istruzioni << ultima;
    return istruzioni;
}

// A table's name as the catalogue holds it: a plain name in lower case, a
// quoted one as it stands. A name with its schema counts only in the schema
// the session sees (the data database's, public without one); in another it
// is empty, being none of the session's. Nothing for a name not followed.
std::optional<QString> NomeNelCatalogo(const QString& nome, const QString& database) {
    if (nome.size() > 2 && nome.startsWith(u'"') && nome.endsWith(u'"') &&
        !nome.mid(1, nome.size() - 2).contains(u'"'))
        return nome.mid(1, nome.size() - 2);
    const QStringList parti = nome.split(u'.');
    if (parti.size() > 2 || !std::all_of(parti.begin(), parti.end(), TDialettoDB::IsNomeValido) ||
        !TDialettoDB::IsNomeValido(database.isEmpty() ? QStringLiteral("public") : database))
        return std::nullopt;
    if (parti.size() == 1) return nome.toLower();
    const QString schema = parti[0].toLower();
    if (schema.startsWith(QStringLiteral("pg_"))) return std::nullopt;
    return schema == (database.isEmpty() ? QStringLiteral("public") : database.toLower()) ? parti[1].toLower()
                                                                                          : QString();
}
} // namespace

bool TDialettoPostgreSQL::SeguiDefinizione(const QString& testo, const QString& database,
                                           QSet<QString>& tabelle, QSet<QString>& domini) const {
    static const QString NOME = QStringLiteral(R"re(("[^"]+"|[A-Za-z_][A-Za-z0-9_$.]*))re");
    static const QRegularExpression::PatternOptions OPZIONI =
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;
    static const QRegularExpression creaTabella(
        QStringLiteral(
            R"re(^create\s+(?:(?:temporary|temp|unlogged)\s+)?table\s+(?:if\s+not\s+exists\s+)?)re") +
            NOME + QStringLiteral(R"re([\s(])re"),
        OPZIONI);
    static const QRegularExpression creaVista(
        QStringLiteral(R"re(^create\s+(?:or\s+replace\s+)?(?:(?:temporary|temp)\s+)?view\s+)re") + NOME +
            QStringLiteral(R"re([\s(])re"),
        OPZIONI);
    static const QRegularExpression elimina(
        QStringLiteral(
            R"re(^drop\s+(?:table|view)\s+(?:if\s+exists\s+)?(.+?)(?:\s+(?:cascade|restrict))?$)re"),
        OPZIONI);
    static const QRegularExpression rinomina(
        QStringLiteral(R"re(^alter\s+table\s+(?:if\s+exists\s+)?(?:only\s+)?)re") + NOME +
            QStringLiteral(R"re(\s+rename\s+to\s+)re") + NOME + QStringLiteral("$"),
        OPZIONI);
    // A table renamed past what the text above follows, moved to another
    // schema, or gone with its transaction.
    static const QRegularExpression altroNome(
        QStringLiteral(R"re(\s(?:rename\s+to|set\s+schema|on\s+commit\s+drop)\s|\son\s+commit\s+drop$)re"),
        OPZIONI);
    // Statements that make or change no table's name nor any domain.
    static const QRegularExpression senzaNomi(
        QStringLiteral(
            R"re(^(?:create\s+(?:unique\s+)?index\s|drop\s+index\s|alter\s+index\s|comment\s+on\s|)re"
            R"re(alter\s+table\s|do\s+\$\$\s*begin\s+execute\s+format\('comment\s+on\s))re"),
        OPZIONI);
    // The domains as the dialect makes them (CreaDominio) and the limit it
    // adds to the one of an earlier version.
    static const QRegularExpression creaDominio(
        QStringLiteral(
            R"re(^do\s+\$\$\s*begin\s+create\s+domain\s+public\.([a-z_][a-z0-9_]*)\s+as\s[^;]*;\s*)re"
            R"re(exception\s+when\s[^;]*;\s*end\s+\$\$$)re"),
        OPZIONI);
    static const QRegularExpression limiteDominio(
        QStringLiteral(R"re(^do\s+\$\$\s*begin\s+alter\s+domain\s+public\.)re") + DOMINIO_FLOAT_COMPATTO +
            QStringLiteral(R"re(\s+add\s+constraint\s+)re") + VINCOLO_FLOAT_ESATTO +
            QStringLiteral(R"re(\s[^;]*;\s*exception\s+when\s[^;]*;\s*end\s+\$\$$)re"),
        OPZIONI);
    const QStringList istruzioni = IstruzioniDelTesto(testo);
    if (istruzioni.isEmpty() && !testo.trimmed().isEmpty()) return false;
    for (const QString& istruzione : istruzioni) {
        QRegularExpressionMatch m;
        if (altroNome.match(istruzione).hasMatch() && !rinomina.match(istruzione).hasMatch()) return false;
        if ((m = creaTabella.match(istruzione)).hasMatch() || (m = creaVista.match(istruzione)).hasMatch()) {
            const std::optional<QString> nome = NomeNelCatalogo(m.captured(1), database);
            if (!nome) return false;
            if (!nome->isEmpty()) tabelle.insert(*nome);
        } else if ((m = elimina.match(istruzione)).hasMatch()) {
            for (const QString& parte : m.captured(1).split(u',')) {
                const std::optional<QString> nome = NomeNelCatalogo(parte.trimmed(), database);
                if (!nome) return false;
                tabelle.remove(*nome);
            }
        } else if ((m = rinomina.match(istruzione)).hasMatch()) {
            // The new name stays in the schema of the old one.
            const std::optional<QString> prima = NomeNelCatalogo(m.captured(1), database);
            const std::optional<QString> dopo = NomeNelCatalogo(m.captured(2), QString());
            if (!prima || !dopo || m.captured(2).contains(u'.')) return false;
            if (!prima->isEmpty() && tabelle.remove(*prima)) tabelle.insert(*dopo);
        } else if ((m = creaDominio.match(istruzione)).hasMatch()) {
            const QString nome = m.captured(1).toLower();
            domini.insert(nome);
            if (nome == DOMINIO_FLOAT_COMPATTO &&
                istruzione.contains(QStringLiteral("constraint ") + VINCOLO_FLOAT_ESATTO + u' '))
                domini.insert(VINCOLO_FLOAT_ESATTO);
        } else if (limiteDominio.match(istruzione).hasMatch()) {
            domini.insert(VINCOLO_FLOAT_ESATTO);
        } else if (!senzaNomi.match(istruzione).hasMatch()) {
            return false;
        }
    }
    return true;
}

QString TDialettoPostgreSQL::TestoErrore(const QSqlError& errore) const {
    if (errore.nativeErrorCode() == QStringLiteral("23514") &&
        errore.databaseText().contains(VINCOLO_FLOAT_ESATTO))
        return QStringLiteral("Importo troppo grande per questa tabella: oltre 9.007.199.254.740.991 "
                              "un importo non si conserva esatto fino all'unità.");
    // A full disk, no connection free: the user's words first, the server's under "Dettaglio".
    return TestoErroreServer(TDialettoDB::TestoErrore(errore), errore.nativeErrorCode());
}

QStringList TDialettoPostgreSQL::DefinizioniColonne(const TListaCampiDef& lista) const {
    QStringList l = TDialettoDB::DefinizioniColonne(lista);
    bool compatta = false;
    if (LarghezzaMassimaRiga(lista, false) > LARGHEZZA_MASSIMA_RIGA) {
        const int larghezza = LarghezzaMassimaRiga(lista, true);
        if (larghezza > LARGHEZZA_MASSIMA_RIGA)
            throw EErroreDB(QStringLiteral("Record troppo grande per la tabella: %1 byte (massimo %2)")
                                .arg(larghezza)
                                .arg(LARGHEZZA_MASSIMA_RIGA));
        compatta = true;
    }
    for (size_t i = 0; i < lista.size(); ++i) {
        const TCampoDef& c = lista[i];
        if (c.Tipo == tcText)
            l[qsizetype(i)] = c.Nome + QStringLiteral(" ") + DOMINIO_TESTO + QString::number(c.Size) +
                              QStringLiteral(" default ''");
        else if (c.Tipo == tcFloat && compatta)
            l[qsizetype(i)] =
                c.Nome + QStringLiteral(" ") + DOMINIO_FLOAT_COMPATTO + QStringLiteral(" default 0");
    }
    return l;
}

namespace {
// The same identifier rule as EsisteTabella: plain names in lower case,
// temporary names quoted.
QString IdentificatoreTabella(const QString& nome) {
    return TDialettoDB::IsNomeValido(nome) ? nome.toLower() : TDialettoDB::IdentificatoreTemporaneo(nome);
}
const QString CONDIZIONE_TABELLA = QStringLiteral(
    "c.oid = to_regclass(?) and c.relkind in ('r', 'p', 'v') and "
    "(c.relnamespace = current_schema()::regnamespace or c.relnamespace = pg_my_temp_schema())");
} // namespace

TCampoDef TDialettoPostgreSQL::CampoDaCatalogo(const QString& nome, const QString& formato) {
    static const QRegularExpression numericRe(QStringLiteral(R"(^numeric\((\d+),(\d+)\)$)"));
    static const QRegularExpression varcharRe(QStringLiteral(R"(^character varying\((\d+)\)$)"));
    TCampoDef c;
    c.Nome = nome;
    QString tipo = formato;
    if (tipo.startsWith(QStringLiteral("public."))) tipo = tipo.mid(7);
    if (tipo.startsWith(DOMINIO_TESTO) && tipo.mid(DOMINIO_TESTO.size()).toInt() > 0) {
        c.Tipo = tcText;
        c.Size = tipo.mid(DOMINIO_TESTO.size()).toInt();
    } else if (tipo == DOMINIO_FLOAT_COMPATTO) {
        c.Tipo = tcFloat;
    } else if (tipo == QStringLiteral("citext") || tipo == QStringLiteral("text")) {
        c.Tipo = tcMemo;
    } else if (tipo == QStringLiteral("date")) {
        c.Tipo = tcDate;
    } else if (const auto m = numericRe.match(tipo); m.hasMatch()) {
        c.Tipo = TipoCampoDecimale(m.captured(1).toInt(), m.captured(2).toInt());
    } else if (const auto v = varcharRe.match(tipo); v.hasMatch()) {
        c.Tipo = tcText;
        c.Size = v.captured(1).toInt();
    }
    return c;
}

TListaCampiDef TDialettoPostgreSQL::ColonneTabella(TEsecutoreSQL& ex, const QString& nome) const {
    TListaCampiDef lista;
    const auto righe = ex.Seleziona(
        QStringLiteral("select a.attname::text, format_type(a.atttypid, a.atttypmod) from pg_attribute a "
                       "join pg_class c on c.oid = a.attrelid where ") +
            CONDIZIONE_TABELLA + QStringLiteral(" and a.attnum > 0 and not a.attisdropped order by a.attnum"),
        {IdentificatoreTabella(nome)});
    for (const auto& r : righe)
        lista.push_back(CampoDaCatalogo(r.value(0).toString(), r.value(1).toString()));
    return lista;
}

TListaCampiDef TDialettoPostgreSQL::ColonneDaDefinizioni(const TListaCampiDef& lista) const {
    // Only the kinds whose name the catalogue gives back as written: a plain
    // name (folded to lower case by the engine) and one of the program's
    // domains, a date or a decimal.
    static const QRegularExpression definizione(QStringLiteral(
        R"(^([A-Za-z_][A-Za-z0-9_]*) (iva_a[1-9][0-9]*|iva_n|date|numeric\([0-9]+,[0-9]+\))(?: default .*)?$)"));
    TListaCampiDef colonne;
    for (const QString& d : DefinizioniColonne(lista)) {
        const QRegularExpressionMatch m = definizione.match(d);
        if (!m.hasMatch()) return {};
        colonne.push_back(CampoDaCatalogo(m.captured(1).toLower(), m.captured(2)));
    }
    return colonne;
}

QHash<QString, TListaCampiDef> TDialettoPostgreSQL::ColonneTabelle(TEsecutoreSQL& ex,
                                                                   const QStringList& nomi) const {
    QHash<QString, TListaCampiDef> tabelle;
    QStringList uniche;
    for (const QString& n : nomi)
        if (!uniche.contains(n)) uniche << n;
    if (uniche.isEmpty()) return tabelle;
    // Each name found as ColonneTabella finds it, all in one statement: the
    // names are values bound, numbered so that each answer goes back to its
    // name as given.
    QStringList righe;
    QVariantList valori;
    for (qsizetype i = 0; i < uniche.size(); ++i) {
        righe << QStringLiteral("(?, %1)").arg(i);
        valori << IdentificatoreTabella(uniche[i]);
    }
    const auto risposta = ex.Seleziona(
        QStringLiteral(
            "select n.posto, a.attname::text, format_type(a.atttypid, a.atttypmod) from (values ") +
            righe.join(QStringLiteral(", ")) +
            QStringLiteral(
                ") as n(nome, posto) join pg_class c on c.oid = to_regclass(n.nome) and c.relkind in "
                "('r', 'p', 'v') and (c.relnamespace = current_schema()::regnamespace or "
                "c.relnamespace = pg_my_temp_schema()) join pg_attribute a on a.attrelid = c.oid "
                "where a.attnum > 0 and not a.attisdropped order by n.posto, a.attnum"),
        valori);
    for (const auto& r : risposta) {
        const int posto = r.value(0).toInt();
        if (posto < 0 || posto >= uniche.size()) continue;
        tabelle[uniche[posto]].push_back(CampoDaCatalogo(r.value(1).toString(), r.value(2).toString()));
    }
    return tabelle;
}

QHash<QString, TListaCampiDef> TDialettoPostgreSQL::ColonneTutteTabelle(TEsecutoreSQL& ex) const {
    QHash<QString, TListaCampiDef> tabelle;
    const auto righe = ex.Seleziona(QStringLiteral(
        "select c.relname::text, a.attname::text, format_type(a.atttypid, a.atttypmod) from pg_attribute a "
        "join pg_class c on c.oid = a.attrelid where c.relnamespace = current_schema()::regnamespace and "
        "c.relkind in ('r', 'p') and a.attnum > 0 and not a.attisdropped order by c.relname, a.attnum"));
    for (const auto& r : righe)
        tabelle[r.value(0).toString().toLower()].push_back(
            CampoDaCatalogo(r.value(1).toString(), r.value(2).toString()));
    return tabelle;
}

namespace {
const QString SQL_TESTI_TABELLE = QStringLiteral(
    "select c.relname::text, md5(string_agg(a.attname::text || ' ' || a.atttypid::text || ' ' || "
    "a.atttypmod::text || ' ' || a.attnotnull::text || ' ' || a.atthasdef::text, ',' order by a.attnum)) "
    "from pg_class c join pg_attribute a on a.attrelid = c.oid "
    "where c.relnamespace = current_schema()::regnamespace and c.relkind in ('r', 'p') and "
    "a.attnum > 0 and not a.attisdropped group by c.relname");
} // namespace

QHash<QString, QString> TDialettoPostgreSQL::TestiTabelle(TEsecutoreSQL& ex) const {
    QHash<QString, QString> testi;
    // Numbers only, no formatting function: the server would call one for
    // each of tens of thousands of columns at every start. A type made again
    // (another oid) changes the text as a changed column does.
    const auto righe = ex.Seleziona(SQL_TESTI_TABELLE);
    for (const auto& r : righe)
        testi.insert(r.value(0).toString().toLower(), r.value(1).toString());
    return testi;
}

namespace {
const QString PREFISSO_CONTRASSEGNO = QStringLiteral("iva struttura ");
const QString SQL_CONTRASSEGNO =
    QStringLiteral("select obj_description(current_schema()::regnamespace, 'pg_namespace')");

qint32 ContrassegnoDaCommento(const QString& testo) {
    if (!testo.startsWith(PREFISSO_CONTRASSEGNO)) return 0;
    bool ok = false;
    const qint32 valore = testo.mid(PREFISSO_CONTRASSEGNO.size()).toInt(&ok);
    return ok ? valore : 0;
}
} // namespace

qint32 TDialettoPostgreSQL::ContrassegnoDatabase(TEsecutoreSQL& ex) const {
    const auto righe = ex.Seleziona(SQL_CONTRASSEGNO);
    return ContrassegnoDaCommento(righe.isEmpty() ? QString() : righe.first().value(0).toString());
}

QHash<QString, QString> TDialettoPostgreSQL::TestiTabelleEContrassegno(TEsecutoreSQL& ex,
                                                                       qint32& contrassegno) const {
    QHash<QString, QString> testi;
    QString commento;
    // Read with the opening of the database, when nothing changed since.
    if (ex.PrendiTestiStruttura(testi, commento)) {
        contrassegno = testi.isEmpty() ? 0 : ContrassegnoDaCommento(commento);
        return testi;
    }
    // The comment comes as a row without a table name, which no table has.
    for (const auto& r : ex.Seleziona(SQL_TESTI_TABELLE + QStringLiteral(" union all select null, ") +
                                      SQL_CONTRASSEGNO.mid(QStringLiteral("select ").size()))) {
        if (r.value(0).isNull())
            commento = r.value(1).toString();
        else
            testi.insert(r.value(0).toString().toLower(), r.value(1).toString());
    }
    contrassegno = testi.isEmpty() ? 0 : ContrassegnoDaCommento(commento);
    return testi;
}

void TDialettoPostgreSQL::ScriviContrassegnoDatabase(TEsecutoreSQL& ex, qint32 valore) const {
    // The schema's name is the session's current one, quoted by the server.
    ex.Esegui(QStringLiteral("do $$ begin execute format('comment on schema %I is %L', current_schema(), "
                             "'") +
              PREFISSO_CONTRASSEGNO + QString::number(valore) + QStringLiteral("'); end $$"));
}

// Rows of such tables are found by key, never read in key order. An ordered
// index over case-insensitive text compares through the ICU collation and
// costs about six times a hash index to build and to keep; the hash of the
// first key finds the few rows of a taxpayer just as well.
QString TDialettoPostgreSQL::CreaIndiceChiavi(const QString& nomeIndice, const QString& nomeTabella,
                                              const QStringList& chiavi) const {
    return QStringLiteral("create index ") + nomeIndice + QStringLiteral(" on ") + nomeTabella +
           QStringLiteral(" using hash (") + chiavi.value(0) + QStringLiteral(")");
}

QList<QPair<QString, QString>> TDialettoPostgreSQL::IndiciTabella(TEsecutoreSQL& ex,
                                                                  const QString& nomeTabella) const {
    // Indexes behind a constraint belong to it and stay.
    QList<QPair<QString, QString>> indici;
    for (const QVariantList& r : ex.Seleziona(
             QStringLiteral("select i.indexrelid::regclass::text, pg_get_indexdef(i.indexrelid) "
                            "from pg_index i join pg_class c on c.oid = i.indrelid where ") +
                 CONDIZIONE_TABELLA +
                 QStringLiteral(
                     " and not exists (select 1 from pg_constraint k where k.conindid = i.indexrelid)"),
             {IdentificatoreTabella(nomeTabella)}))
        indici.append({r.value(0).toString(), r.value(1).toString()});
    return indici;
}

bool TDialettoPostgreSQL::EsisteIndice(TEsecutoreSQL& ex, const QString& nomeTabella) const {
    return !ex.Seleziona(
                  QStringLiteral("select 1 from pg_index i join pg_class c on c.oid = i.indrelid where ") +
                      CONDIZIONE_TABELLA,
                  {IdentificatoreTabella(nomeTabella)})
                .isEmpty();
}

QSqlRecord TDialettoPostgreSQL::RecordRisultato(const QSqlQuery& q) const {
    const Libpq::TFunzioni* pq = Libpq::SeCaricata();
    const QSqlResult* risultato = q.result();
    if (!pq || !risultato || !q.isActive() || !q.isSelect()) return q.record();
    const QVariant h = risultato->handle();
    // The driver names the handle's type after libpq's struct, as it does
    // the connection's.
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGresult*") != 0 && qstrcmp(h.typeName(), "pg_result*") != 0))
        return q.record();
    const PGresult* r = *static_cast<PGresult* const*>(h.data());
    if (!r) return q.record();
    QSqlRecord record;
    const int colonne = pq->PQnfields(r);
    for (int c = 0; c < colonne; ++c)
        record.append(QSqlField(QString::fromUtf8(pq->PQfname(r, c)), Libpq::TipoQt(pq->PQftype(r, c))));
    return record;
}
