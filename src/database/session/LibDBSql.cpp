/*
 * Composes SQL conditions and clauses as text, and inspects finished statements for column stars.
 * The condition builders share one path: Operatore gives the comparison sign and SQLTesto quotes a
 * text value, while LIKE first escapes the value and adds its wildcards, then passes the pattern
 * to SQLTesto. The double quotes they write are still provisional, so the assembled text must go
 * through ConvertiApiciSQL once before an engine reads it.
 */
#include "database/LibDBSql.h"

#include "framework/LibEccezioni.h"
#include "framework/LibStringUtils.h"

#include <QDate>
#include <QStringList>

namespace {
QString Operatore(TOperatoreSQL op) {
    // The enum's number is the index into OperatoriConfronto, so the two must keep the same order;
    // a value cast from outside the range throws instead of reading past the table.
    const auto i = static_cast<size_t>(op);
    if (i >= OperatoriConfronto.size())
        throw EConvertError(QStringLiteral("Operatore SQL non valido: %1").arg(i));
    return QString::fromLatin1(OperatoriConfronto[i]);
}

QString Unisci(const TArrayOfString& a) {
    QStringList l;
    for (const QString& s : a)
        l << s;
    return l.join(u',');
}
} // namespace

QString ConvertiApiciSQL(const QString& s) {
    QString r = s;
    // Apostrophes must be doubled before the double quotes are turned: "dell'anno" in double
    // quotes becomes 'dell''anno'. In the opposite order the new delimiters would be doubled too.
    r.replace(QStringLiteral("'"), QStringLiteral("''"));
    r.replace(u'"', u'\'');
    return r;
}

QString SQLTesto(const QString& valore) {
    if (!valore.contains(u'"')) return QStringLiteral("\"") + valore + QStringLiteral("\"");
    // Splitting removes every double quote and each join puts one back as chr(34): 3"x gives ("3"
    // || chr(34) || "x"). A quote at either end leaves an empty constant there. The parentheses
    // keep the whole a single operand for whatever operator or ESCAPE clause surrounds it.
    QStringList parti;
    for (const QString& p : valore.split(u'"'))
        parti << QStringLiteral("\"") + p + QStringLiteral("\"");
    return QStringLiteral("(") + parti.join(QStringLiteral(" || chr(34) || ")) + QStringLiteral(")");
}

QString SQLSelect(const TArrayOfString& campi) {
    if (campi.empty()) return QStringLiteral("select * ");
    return QStringLiteral("select ") + Unisci(campi) + QStringLiteral(" ");
}

QString SQLFrom(const QString& nomeTabella) {
    return QStringLiteral("from ") + nomeTabella + QStringLiteral(" ");
}

QString SQLWhere(const QString& condizione) {
    return QStringLiteral("where ") + condizione + QStringLiteral(" ");
}

QString SQLAnd(const QString& condizione) {
    // An empty condition yields the bare connective, ready for a builder's own parenthesized
    // condition to follow. Otherwise the parentheses keep an "or" inside the condition from
    // binding more loosely than this "and".
    if (condizione.isEmpty()) return QStringLiteral("and ");
    return QStringLiteral("and ( ") + condizione + QStringLiteral(") ");
}

QString SQLOr(const QString& condizione) {
    if (condizione.isEmpty()) return QStringLiteral("or ");
    return QStringLiteral("or ( ") + condizione + QStringLiteral(") ");
}

QString SQLCondizioneNumero(const QString& nomeCampo, TOperatoreSQL operatore, int valore) {
    return QStringLiteral("( ") + nomeCampo + QStringLiteral(" ") + Operatore(operatore) +
           QStringLiteral(" ") + QString::number(valore) + QStringLiteral(" ) ");
}

QString SQLCondizioneTesto(const QString& nomeCampo, TOperatoreSQL operatore, const QString& valore) {
    return QStringLiteral("( ") + nomeCampo + QStringLiteral(" ") + Operatore(operatore) +
           QStringLiteral(" ") + SQLTesto(valore) + QStringLiteral(" ) ");
}

QString SQLCondizioneData(const QString& nomeCampo, TOperatoreSQL operatore, const QString& data) {
    QDate d;
    // Parsing and rewriting the date means the caller's text never enters the SQL: 05/03/2024 is
    // written as 2024-03-05, a form that also sorts by date when compared as text.
    if (!StrToData(data, &d)) throw EConvertError(QStringLiteral("'%1' non è una data valida").arg(data));
    return QStringLiteral("( ") + nomeCampo + QStringLiteral(" ") + Operatore(operatore) +
           QStringLiteral(" \"") + d.toString(Qt::ISODate) + QStringLiteral("\" ) ");
}

QString SQLCondizioneLike(const QString& nomeCampo, TTipoLike tipoLike, const QString& valore) {
    // The value is searched as written: its wildcards and the escape character
    // itself are escaped. The escape character is named in the condition, since
    // the engines' defaults differ (none on SQLite, backslash on PostgreSQL,
    // where a backslash in the value would otherwise escape what follows).
    QString letterale;
    letterale.reserve(valore.size() + 8);
    for (const QChar c : valore) {
        // Escaping comes before the wildcards are added below, so those stay active: 5%! becomes
        // 5!%!!, and with lkContiene the pattern is %5!%!!%.
        if (c == CARATTERE_ESCAPE_LIKE || c == u'%' || c == u'_') letterale += CARATTERE_ESCAPE_LIKE;
        letterale += c;
    }
    QString pattern;
    switch (tipoLike) {
    case lkIniziaCon:
        pattern = letterale + QStringLiteral("%");
        break;
    case lkContiene:
        pattern = QStringLiteral("%") + letterale + QStringLiteral("%");
        break;
    case lkUguale:
        pattern = letterale;
        break;
    case lkFinisceCon:
        pattern = QStringLiteral("%") + letterale;
        break;
    default:
        return QStringLiteral("( ") + nomeCampo + QStringLiteral(" LIKE   ) ");
    }
    return QStringLiteral("( ") + nomeCampo + QStringLiteral(" LIKE  ") + SQLTesto(pattern) +
           QStringLiteral(" ESCAPE \"") + CARATTERE_ESCAPE_LIKE + QStringLiteral("\" ) ");
}

QString SQLOrderBy(const TArrayOfString& campi, bool ascendente) {
    // No fields means no clause at all, so the result can be appended to a statement
    // unconditionally.
    if (campi.empty()) return QString();
    return QStringLiteral("order by ") + Unisci(campi) +
           (ascendente ? QStringLiteral(" asc ") : QStringLiteral(" desc "));
}

// A "*" that takes a table's columns ("select *", "t.*"), whose result
// changes shape when the table does. The argument of a count ("count(*)")
// is no such star; any other "*" is taken for one, to be safe.
bool HaRisultatoAStella(const QString& sql) {
    const qsizetype n = sql.size();
    // Each star is judged on its own, since one statement can hold both kinds: "select count(*),
    // t.* from t" passes over the first and answers true at the second.
    for (qsizetype i = sql.indexOf(u'*'); i >= 0; i = sql.indexOf(u'*', i + 1)) {
        qsizetype prima = i - 1;
        while (prima >= 0 && sql.at(prima).isSpace())
            --prima;
        qsizetype dopo = i + 1;
        while (dopo < n && sql.at(dopo).isSpace())
            ++dopo;
        // Blanks on both sides were skipped, so "count( * )" is recognized too. Only the
        // parentheses are checked, not the function's name; a product such as "a * b" answers
        // true.
        if (prima >= 0 && sql.at(prima) == u'(' && dopo < n && sql.at(dopo) == u')') continue;
        return true;
    }
    return false;
}
