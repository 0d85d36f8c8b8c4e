/*
 * Holds what the dialects share: rewriting SQL text, checking and quoting names and values, and
 * default answers about columns. For text, PreparaTesto turns "#name" into quoted identifiers,
 * SegnapostiNumerati numbers the placeholders, and ConValoriLetterali replaces those numbers with
 * literals made by ValoreLetterale. The column defaults are built on the virtual TipoColonna,
 * ListaTabelle and ColonneTabella, so an engine gets them by supplying those alone. No state is
 * kept between calls.
 */
#include "database/LibDBDialetto.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QTime>

namespace {
bool IsCarattereNome(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}
} // namespace

// Scans once, left to right, copying everything but temporary names. For example, select '#a' from
// #Tmp becomes select '#a' from "#tmp". Text without any "#" is returned at once.
QString TDialettoDB::PreparaTesto(const QString& sql) {
    if (!sql.contains(u'#')) return sql;
    QString out;
    out.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // A literal or a quoted name is copied as it stands, doubled
            // delimiters included.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    // A doubled delimiter stands for one character of the content, so the scan
                    // goes on past both.
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // If the literal is never closed, j equals n: mid stops at the end of the text and the
            // loop ends.
            out += sql.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        // A line comment is copied through its line end, so an apostrophe in it does not open a
        // literal.
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            if (j < 0) j = n - 1;
            out += sql.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        // A "#" right after a name character belongs to that name, as in a#b, and is left alone.
        if (c == u'#' && (i == 0 || !IsCarattereNome(sql[i - 1]))) {
            qsizetype j = i;
            while (j < n && sql[j] == u'#')
                ++j;
            qsizetype k = j;
            while (k < n && IsCarattereNome(sql[k]))
                ++k;
            // One or more "#" with no name after them are copied unchanged.
            if (k > j) {
                out += IdentificatoreTemporaneo(sql.mid(i, k - i));
                i = k;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// The text with its "?" outside literals and quoted names numbered "$1",
// "$2"... as the engine's own prepare takes them; empty when the text holds a
// separator or the start of a comment outside them (what follows it in the
// message would change meaning), or a literal left open.
QString TDialettoDB::SegnapostiNumerati(const QString& sql, int& segnaposti) {
    QString out;
    out.reserve(sql.size() + 16);
    segnaposti = 0;
    // The delimiter that closes the current literal or quoted name; null means outside both.
    QChar chiusura;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!chiusura.isNull()) {
            // A doubled delimiter needs no special case: the first closes and the second reopens
            // at once, so in 'it''s ?' the "?" stays text.
            if (c == chiusura) chiusura = QChar();
            out += c;
            continue;
        }
        const QChar dopo = i + 1 < sql.size() ? sql[i + 1] : QChar();
        // On this return segnaposti holds only the count so far, so the caller must look at the
        // empty text first.
        if (c == u';' || (c == u'-' && dopo == u'-') || (c == u'/' && dopo == u'*')) return QString();
        if (c == u'\'' || c == u'"') chiusura = c;
        if (c == u'?')
            out += u'$' + QString::number(++segnaposti);
        else
            out += c;
    }
    return chiusura.isNull() ? out : QString();
}

QString TDialettoDB::IdentificatoreTemporaneo(const QString& nome) {
    // Names are case-insensitive in the program's SQL; a quoted name is not,
    // so it is always written in lower case.
    QString n = nome.toLower();
    n.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QStringLiteral("\"") + n + QStringLiteral("\"");
}

bool TDialettoDB::IsNomeValido(const QString& nome) {
    if (nome.isEmpty()) return false;
    // The limit of 128 keeps accented letters out, which isLetterOrNumber alone would accept;
    // IsNomeColonnaValido lets them in.
    for (QChar c : nome)
        if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_'))) return false;
    return true;
}

bool TDialettoDB::IsNomeColonnaValido(const QString& nome) {
    if (nome.isEmpty()) return false;
    for (QChar c : nome)
        if (!(c.isLetterOrNumber() || c == u'_')) return false;
    return true;
}

QString TDialettoDB::Letterale(const QString& valore) {
    QString v = valore;
    v.replace(QStringLiteral("'"), QStringLiteral("''"));
    return QStringLiteral("'") + v + QStringLiteral("'");
}

QString TDialettoDB::ValoreLetterale(const QSqlDriver& driver, const QVariant& v) {
    // In Qt 6 QVariant::isNull() does not ask the contained object, so a null QString or an
    // invalid date would pass as a value. The switch looks inside each such type.
    bool nullo = !v.isValid() || v.isNull();
    switch (v.typeId()) {
    case QMetaType::QString:
        nullo = nullo || static_cast<const QString*>(v.constData())->isNull();
        break;
    case QMetaType::QByteArray:
        nullo = nullo || static_cast<const QByteArray*>(v.constData())->isNull();
        break;
    case QMetaType::QDateTime:
        nullo = nullo || !static_cast<const QDateTime*>(v.constData())->isValid();
        break;
    case QMetaType::QDate:
        nullo = nullo || !static_cast<const QDate*>(v.constData())->isValid();
        break;
    case QMetaType::QTime:
        nullo = nullo || !static_cast<const QTime*>(v.constData())->isValid();
        break;
    default:
        break;
    }
    // The field carries the value's type even when cleared, and the driver picks its quoting by
    // that type.
    QSqlField campo(QString(), v.metaType());
    if (nullo)
        campo.clear();
    else
        campo.setValue(v);
    return driver.formatValue(campo);
}

// Copies the stretch before each "$n", then the literal. With values 5 and "x$1", a = $1 and b =
// $2 gives a = 5 and b = 'x$1': inserted text is not scanned again.
QString TDialettoDB::ConValoriLetterali(const QString& numerato, const QVariantList& valori,
                                        const QSqlDriver& driver) {
    static const QRegularExpression segnaposto(QStringLiteral("\\$(\\d+)"));
    QString testo;
    qsizetype da = 0;
    for (const QRegularExpressionMatch& m : segnaposto.globalMatch(numerato)) {
        testo += QStringView(numerato).mid(da, m.capturedStart() - da);
        // Numbers start at 1 and the list at 0. A number beyond the list yields an invalid
        // QVariant, written as NULL.
        testo += ValoreLetterale(driver, valori.value(m.captured(1).toInt() - 1));
        da = m.capturedEnd();
    }
    testo += QStringView(numerato).mid(da);
    return testo;
}

QString TDialettoDB::TestoErrore(const QSqlError& errore) const {
    const QString testo = errore.databaseText().trimmed();
    return testo.isEmpty() ? errore.text().trimmed() : testo;
}

void TDialettoDB::PreparaColonne(TEsecutoreSQL&, const TListaCampiDef&) const {
}

QStringList TDialettoDB::MotivoConnessioneFallita(const TDBParams&, const QSqlError& errore) const {
    return {errore.text().trimmed()};
}

QStringList TDialettoDB::DefinizioniColonne(const TListaCampiDef& lista) const {
    QStringList l;
    for (const TCampoDef& c : lista) {
        const QString tipo = TipoColonna(c.Tipo, c.Size);
        // The first column refused ends the whole list, so a caller never receives part of a
        // table.
        if (tipo.isEmpty() || (c.Tipo == tcText && c.Size <= 0))
            throw EErroreDB(QStringLiteral("Tipo campo non valido: ") + c.Nome);
        QString def = c.Nome + QStringLiteral(" ") + tipo;
        // Text starts empty and numbers at 0; a date gets no default, so a row that omits it holds
        // null.
        if (c.Tipo == tcText || c.Tipo == tcMemo)
            def += QStringLiteral(" default ''");
        else if (c.Tipo != tcDate)
            def += QStringLiteral(" default 0");
        l << def;
    }
    return l;
}

// Asks for the columns one table at a time. Keys are lower case here, while ColonneTabelle keeps
// the names as given.
QHash<QString, TListaCampiDef> TDialettoDB::ColonneTutteTabelle(TEsecutoreSQL& ex) const {
    QHash<QString, TListaCampiDef> tabelle;
    for (const QString& t : ListaTabelle(ex))
        tabelle.insert(t.toLower(), ColonneTabella(ex, t));
    return tabelle;
}

QHash<QString, TListaCampiDef> TDialettoDB::ColonneTabelle(TEsecutoreSQL& ex, const QStringList& nomi) const {
    QHash<QString, TListaCampiDef> tabelle;
    for (const QString& t : nomi) {
        // A repeated name is read once if it was found; one without columns is not stored, so it
        // is asked again.
        if (tabelle.contains(t)) continue;
        TListaCampiDef lista = ColonneTabella(ex, t);
        if (!lista.empty()) tabelle.insert(t, std::move(lista));
    }
    return tabelle;
}

// Both numbers must match: (6, 0) is tcInteger and (6, 3) tcPercent, while (10, 2) gives
// tcUnknown.
TTipoCampo TDialettoDB::TipoCampoDecimale(int precisione, int scala) {
    // Amounts: 21 digits now, 15 in the tables of earlier versions.
    if ((precisione == 21 || precisione == 15) && scala == 5) return tcFloat;
    if (precisione == 6 && scala == 0) return tcInteger;
    if (precisione == 6 && scala == 3) return tcPercent;
    if (precisione == 20 && scala == 6) return tcExtended;
    return tcUnknown;
}
