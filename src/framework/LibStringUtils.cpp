/*
 * Turns typed text into checked and uniform values, and values back into text. The layers build on
 * each other: the character tests and TSetCaratteri at the top carry the array, date and number
 * routines below them. Typed dates go through FormattaDataDigitata, which fixes the form, and then
 * StrToData, which decides whether the day exists; numbers are read by StrToNumero and laid out by
 * FormattaNumero. Results depend on the arguments alone, except where the current date, the global
 * AnnoDichiarazione or the application palette is read. Text that becomes bytes for hexadecimal or
 * scrambling passes through Cp1252 in both directions.
 */
#include "framework/LibStringUtils.h"

#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstdlib>

// ---------------------------------------------------------------------------
// Character sets and tests

TSetCaratteri TSetCaratteri::Di(QStringView caratteri) {
    TSetCaratteri s;
    for (QChar c : caratteri)
        s.Aggiungi(c.unicode());
    return s;
}

TSetCaratteri TSetCaratteri::Intervallo(char16_t primo, char16_t ultimo) {
    TSetCaratteri s;
    // The test against 256 also ends the loop when ultimo is 0xFFFF, where c would wrap to 0 and c
    // <= ultimo would hold for ever. A primo above ultimo gives an empty set.
    for (char16_t c = primo; c <= ultimo && c < 256; ++c)
        s.Aggiungi(c);
    return s;
}

TSetCaratteri TSetCaratteri::operator|(const TSetCaratteri& altro) const {
    TSetCaratteri s;
    s.m_bit = m_bit | altro.m_bit;
    return s;
}

// ASCII digits only, unlike QChar::isDigit, which also accepts the digits of other scripts.
// StrToData and StrToNumero count on this before they convert.
bool IsCifra(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Accented letters are not letters here, so "città" fails IsSoloAlfanumerico.
bool IsLettera(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool IsAlfanumerico(QChar c) {
    return IsCifra(c) || IsLettera(c);
}

bool IsSoloCifre(const QString& s) {
    // Callers rely on false for empty text: it is what makes StrToData refuse "5//2025".
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!IsCifra(c)) return false;
    return true;
}

bool IsSoloAlfanumerico(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (!IsAlfanumerico(c)) return false;
    return true;
}

// Looks at which characters occur, not at where they stand: "1-2" and "+-" pass, so a true result
// does not mean the text is a number.
bool IsSoloCaratteriAmmessi(const QString& s) {
    for (QChar c : s)
        if (!IsCifra(c) && c != u'+' && c != u'-') return false;
    return true;
}

int ContaCaratteri(const QString& s, const TSetCaratteri& set) {
    int n = 0;
    for (QChar c : s)
        if (set.Contiene(c)) ++n;
    return n;
}

int PosPrimoCarattere(const TSetCaratteri& set, const QString& s) {
    for (qsizetype i = 0; i < s.size(); ++i)
        if (set.Contiene(s.at(i))) return int(i) + 1;
    return 0;
}

QString EliminaCaratteri(const QString& s, const TSetCaratteri& set) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!set.Contiene(c)) out.append(c);
    return out;
}

QString FiltraCaratteri(const QString& s, const TSetCaratteri& set) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (set.Contiene(c)) out.append(c);
    return out;
}

QString SostituisciCarattere(const QString& s, QChar vecchio, QChar nuovo) {
    QString out = s;
    out.replace(vecchio, nuovo);
    return out;
}

QString EliminaCaratteriIniziali(const QString& s, QChar c) {
    qsizetype i = 0;
    // Stops at the first different character: with "0", "0070" gives "70", and a text made only of
    // zeros gives an empty one.
    while (i < s.size() && s.at(i) == c)
        ++i;
    return s.mid(i);
}

QString SostituisciTesto(const QString& vecchio, const QString& nuovo, const QString& s) {
    // An empty search text would match at every position, so there is nothing definite to replace.
    if (vecchio.isEmpty()) return s;
    QString out = s;
    if (nuovo.contains(vecchio)) return out.replace(vecchio, nuovo);
    // Each search starts again from the beginning: a replacement may join with
    // what precedes it into a new occurrence, which is replaced too.
    qsizetype pos;
    // Three spaces in a row, with two spaces replaced by one, shrink to two and then to one; a
    // single pass would leave two.
    while ((pos = out.indexOf(vecchio)) >= 0)
        out.replace(pos, vecchio.size(), nuovo);
    return out;
}

QString RiempiASinistra(const QString& s, int lunghezza, QChar c) {
    return s.size() >= lunghezza ? s : QString(lunghezza - s.size(), c) + s;
}

QString RiempiADestra(const QString& s, int lunghezza, QChar c) {
    return s.size() >= lunghezza ? s : s + QString(lunghezza - s.size(), c);
}

QString BoolToSiNo(bool b) {
    return b ? QStringLiteral("Si") : QStringLiteral("No");
}

// ---------------------------------------------------------------------------
// Arrays

QString UnisciStringhe(const TArrayOfString& a, const QString& separatore) {
    QString out;
    for (size_t i = 0; i < a.size(); ++i) {
        // Written before each element but the first, so an empty element keeps its place: "a", "",
        // "c" joined by ";" give "a;;c", and DividiStringa finds the same three positions again.
        if (i) out += separatore;
        out += a[i];
    }
    return out;
}

QString UnisciStringhe(const QStringList& a, const QString& separatore) {
    return a.join(separatore);
}

QString UnisciInteri(const std::vector<int>& a, const QString& separatore) {
    QString out;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i) out += separatore;
        out += QString::number(a[i]);
    }
    return out;
}

QString UnisciVarianti(const std::vector<QVariant>& a, const QString& separatore) {
    QString out;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i) out += separatore;
        // Null values and values that cannot become text both give an empty element, so the
        // positions of the others do not shift.
        out += VariantToStrDef(a[i], QString());
    }
    return out;
}

void DividiStringa(const QString& s, TArrayOfString& a, QChar separatore) {
    AzzeraArrayStringhe(a);
    QString resto = s;
    // The caller sets the number of parts through the size of the array, which is not changed
    // here. With two elements, "a; b ;c" gives "a" and "b", and the "c" is left in resto.
    for (QString& elemento : a) {
        const qsizetype pos = resto.indexOf(separatore);
        // No separator left: the whole rest is the last part. Any elements after it stay empty
        // because the array was cleared first, so no values of an earlier call survive.
        if (pos < 0) {
            elemento = resto.trimmed();
            return;
        }
        elemento = resto.left(pos).trimmed();
        resto = resto.mid(pos + 1);
    }
}

int PosTestoInArray(const QString& s, const TArrayOfString& a) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].compare(s, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// The same search under a second name: a change to the comparison in PosTestoInArray reaches the
// callers of both.
int IndiceTestoInArray(const QString& s, const TArrayOfString& a) {
    return PosTestoInArray(s, a);
}

// An array without elements counts as empty too.
bool IsArrayStringheVuoto(const TArrayOfString& a) {
    for (const QString& s : a)
        if (!s.isEmpty()) return false;
    return true;
}

// Empties the texts but keeps the number of elements, which DividiStringa needs in order to know
// how many parts to fill.
void AzzeraArrayStringhe(TArrayOfString& a) {
    for (QString& s : a)
        s.clear();
}

// ---------------------------------------------------------------------------
// Variants

namespace {

// Decimal text with "," as the decimal separator and no exponent.
QString NumeroToStr(double v) {
    // Fifteen significant digits hide the binary remainder of a double: 0.1 + 0.2 gives "0.3".
    QString s = QString::number(v, 'g', 15);
    // The "g" format turns to an exponent for very large and very small values. 1e15 is written
    // again as "1000000000000000.000000" and trimmed below; what is smaller than half a millionth
    // becomes "0".
    if (s.contains(u'e') || s.contains(u'E')) s = QString::number(v, 'f', 6);
    // Zeros are cut only after a decimal point; without this test 100 would become "1".
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    return s.replace(u'.', u',');
}

} // namespace

QString VariantToStrDef(const QVariant& v, const QString& def) {
    // A null value gives empty text, not def: def is kept for a value whose type cannot become
    // text. VariantToIntDef differs, and returns def for null as well.
    if (!v.isValid() || v.isNull()) return QString();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return NumeroToStr(v.toDouble());
    case QMetaType::QDate:
        return DataToStr(v.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A time of exactly midnight is taken as "no time", so a date stored as a date and time
        // shows as a plain date.
        if (dt.time() == QTime(0, 0)) return DataToStr(dt.date());
        return DataToStr(dt.date()) + u' ' + dt.time().toString(QStringLiteral("hh:mm:ss"));
    }
    case QMetaType::QByteArray:
        // Has its own case because QVariant would read the bytes as UTF-8, while they are
        // Windows-1252 here.
        return Cp1252::AnsiToString(v.toByteArray());
    default:
        break;
    }
    if (!v.canConvert<QString>()) return def;
    return v.toString();
}

int VariantToIntDef(const QVariant& v, int def) {
    if (!v.isValid() || v.isNull()) return def;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Checked before the cast, since converting a double outside the range of int is undefined
        // behaviour. The limits apply before rounding, so 2147483647.4 gives def.
        if (!std::isfinite(d) || d > 2147483647.0 || d < -2147483648.0) return def;
        // 2.5 gives 2 and 3.5 gives 4.
        return int(std::nearbyint(d)); // halves to the even neighbour
    }
    case QMetaType::QString: {
        bool ok = false;
        // The whole text must be a plain integer: " 12 " gives 12, while "12,5" and "1.000" give
        // def.
        const int r = v.toString().trimmed().toInt(&ok);
        return ok ? r : def;
    }
    default: {
        bool ok = false;
        // Read in 64 bits first, so that 3000000000 is seen to be out of range and gives def
        // instead of wrapping to a negative number.
        const qlonglong r = v.toLongLong(&ok);
        if (!ok || r > 2147483647LL || r < -2147483648LL) return def;
        return int(r);
    }
    }
}

// ---------------------------------------------------------------------------
// Dates

bool StrToData(const QString& s, QDate* data) {
    const QStringList parti = s.trimmed().split(u'/');
    if (parti.size() < 2 || parti.size() > 3) return false;
    // Kept in the order they are typed: day, month, year.
    int numeri[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parti.size(); ++i) {
        const QString p = parti.at(i).trimmed();
        // The limit of four digits keeps toInt from overflowing, and the digit test refuses signs
        // and empty parts.
        if (!IsSoloCifre(p) || p.size() > 4) return false;
        numeri[i] = p.toInt();
    }
    // The clock is asked only when the text leaves the year to it: reading
    // the local date looks the time zone up again each time, and the masks
    // parse dates with the year in full for every field of every row.
    const bool annoDaCompletare = parti.size() < 3 || parti.at(2).trimmed().size() <= 2;
    const int annoCorrente = annoDaCompletare ? QDate::currentDate().year() : 0;
    int anno = annoCorrente;
    if (parti.size() == 3) {
        // A year of three or four digits is taken as written; only one or two digits go through
        // the century window.
        anno = numeri[2];
        if (parti.at(2).trimmed().size() <= 2) {
            // Two-digit years: current century, moved on one when more than
            // 50 years in the past.
            anno += annoCorrente / 100 * 100;
            // In 2025 the limit is 1975, so "85" stays 2085; in 2060 the limit is 2010, so "05"
            // becomes 2105. This differs from the pivot in FormattaDataDigitata, but a date that
            // function has laid out with slashes already has four digits of year and does not come
            // through here.
            if (anno < annoCorrente - 50) anno += 100;
        }
    }
    // QDate does the calendar check: 29/02/2024 is valid, 29/02/2025 is not.
    const QDate d(anno, numeri[1], numeri[0]);
    if (!d.isValid() || anno < 1) return false;
    // Written only on success, so the caller's date stays as it was after a failure; IsDataValida
    // passes a null pointer because it needs just the answer.
    if (data) *data = d;
    return true;
}

QString DataToStr(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// Accepts the same forms as StrToData, so "5/3" without a year is valid if that day exists in the
// current year.
bool IsDataValida(const QString& s) {
    if (s.isEmpty()) return false;
    return StrToData(s, nullptr);
}

// Corrects the form only and does not check the calendar: "31/02/25" comes back as "31/02/2025",
// and it takes IsDataValida or StrToData to refuse it.
QString FormattaDataDigitata(const QString& s) {
    const QString t = s.trimmed();
    if (t.isEmpty()) return t;
    // Two-digit years pivot on the tax year's own two digits (25 for the
    // 2025 return): 00-25 are this century's, 26-99 the last one's. Every
    // date the program asks for (a birth, a role taken, a payment, a
    // commitment) falls before the end of the tax year, and nobody who files
    // was born a hundred years before it.
    const auto secolo = [](const QString& anno) {
        // AnnoDichiarazione must be set before typed dates are laid out: while it is empty the
        // pivot is 0, and every two-digit year except 00 falls in the 1900s.
        return (anno.toInt() > AnnoDichiarazione.right(2).toInt() ? QStringLiteral("19")
                                                                  : QStringLiteral("20")) +
               anno;
    };
    // Day and month written with separators may have one digit ("5/3/85").
    static const QRegularExpression separata(
        QStringLiteral("^(\\d{1,2})[/.\\-](\\d{1,2})[/.\\-](\\d{2}|\\d{4})$"));
    // The pattern is anchored at both ends, so longer text does not match in part. The two
    // separators may differ, as in "5/3-85".
    const QRegularExpressionMatch m = separata.match(t);
    if (m.hasMatch()) {
        const QString anno = m.captured(3);
        // With a pivot of 25, "5/3/85" becomes "05/03/1985" and "5.3.25" becomes "05/03/2025".
        return m.captured(1).rightJustified(2, u'0') + u'/' + m.captured(2).rightJustified(2, u'0') + u'/' +
               (anno.size() == 2 ? secolo(anno) : anno);
    }
    // Anything else is judged by the number of its digits, with day and month taken as two digits
    // each: "050385" has six and gives "05/03/1985", "05 03 1985" has eight and keeps its year.
    QString cifre = FiltraCaratteri(t, TSetCaratteri::Intervallo(u'0', u'9'));
    const qsizetype n = cifre.size();
    if (n == 6) {
        cifre = cifre.left(4) + secolo(cifre.mid(4));
    } else if (n == 5) {
        // A single digit of year: 2000 to 2009.
        cifre = cifre.left(4) + QStringLiteral("200") + cifre.mid(4);
    } else if (n != 8) {
        // Any other count cannot be divided into day, month and year. The digits go back without
        // slashes, and StrToData refuses them for that reason.
        return cifre;
    }
    return cifre.left(2) + u'/' + cifre.mid(2, 2) + u'/' + cifre.mid(4);
}

QString ConvDataToAAAAMMGG(const QString& s) {
    const QString t = s.trimmed();
    if (t.isEmpty()) return t;
    // The parts are cut by position, so day and month must have two digits and the year four, as
    // FormattaDataDigitata writes them: "05/03/1985" becomes "05031985" and then "19850305".
    const QString c = FiltraCaratteri(t, TSetCaratteri::Intervallo(u'0', u'9'));
    return c.mid(4, 4) + c.mid(2, 2) + c.mid(0, 2);
}

QString ConvAAAAMMGGToData(const QString& s) {
    const QString t = s.trimmed();
    if (t.isEmpty()) return t;
    // The reverse of ConvDataToAAAAMMGG, also by position and without a check: "19850305" gives
    // "05/03/1985". The text must have its eight digits.
    return t.mid(6, 2) + u'/' + t.mid(4, 2) + u'/' + t.mid(0, 4);
}

QString GetTimeStamp(const QDateTime& dt, bool conMillisecondi) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Each part is padded with zeros to a fixed width, so stamps of the same kind sort as text in
    // order of time: 5 March 2025 at 14:07:09 is "20250305140709".
    QString out = QStringLiteral("%1%2%3%4%5%6")
                      .arg(d.year(), 4, 10, QLatin1Char('0'))
                      .arg(d.month(), 2, 10, QLatin1Char('0'))
                      .arg(d.day(), 2, 10, QLatin1Char('0'))
                      .arg(t.hour(), 2, 10, QLatin1Char('0'))
                      .arg(t.minute(), 2, 10, QLatin1Char('0'))
                      .arg(t.second(), 2, 10, QLatin1Char('0'));
    if (conMillisecondi) out += QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
    return out;
}

// ---------------------------------------------------------------------------
// Numbers and sizes

bool StrToNumero(const QString& s, double* valore) {
    // Takes the text apart into sign, whole part and decimals, checks each, and puts them together
    // again with "." for strtod. Removing the sign first leaves only digits to be accepted, so
    // "+-5" and "- 5" are refused.
    QString t = s.trimmed();
    if (t.isEmpty()) return false;
    QString segno;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        segno = t.left(1);
        t = t.mid(1);
    }
    // Only the first comma divides the number; a second one stays in the decimals and fails the
    // digit test there.
    const qsizetype virgola = t.indexOf(u',');
    QString intera = virgola < 0 ? t : t.left(virgola);
    const QString decimali = virgola < 0 ? QString() : t.mid(virgola + 1);
    if (intera.contains(u'.')) {
        // Thousands separators must stand every three digits.
        const QStringList gruppi = intera.split(u'.');
        // "1.234.567" passes, while "1.5" is refused because its second group has one digit. A
        // point is thus not taken for a decimal mark, nor is "1.5" read as 15.
        for (qsizetype i = 0; i < gruppi.size(); ++i) {
            const QString& g = gruppi.at(i);
            if (!IsSoloCifre(g) || (i > 0 && g.size() != 3) || (i == 0 && g.size() > 3)) return false;
        }
        intera.remove(u'.');
    }
    // Refuses a sign or a comma standing alone. One side may be missing: ",5" reads as 0.5 and
    // "5," as 5.
    if (intera.isEmpty() && decimali.isEmpty()) return false;
    if ((!intera.isEmpty() && !IsSoloCifre(intera)) || (!decimali.isEmpty() && !IsSoloCifre(decimali)))
        return false;
    if (virgola >= 0 && decimali.isEmpty() && intera.isEmpty()) return false;
    const QByteArray testo = (segno + (intera.isEmpty() ? QStringLiteral("0") : intera) +
                              (decimali.isEmpty() ? QString() : u'.' + decimali))
                                 .toLatin1();
    char* fine = nullptr;
    const double v = std::strtod(testo.constData(), &fine);
    // The number counts only if strtod has used the text to its end.
    if (!fine || *fine != '\0') return false;
    if (valore) *valore = v;
    return true;
}

QString AzzeraSeZero(const QString& s) {
    double v = 0;
    // Text that is not a number is emptied just like "0" or "0,00"; any other number comes back
    // exactly as typed, not reformatted.
    if (!StrToNumero(s, &v) || v == 0.0) return QString();
    return s;
}

QString FormattaNumero(const QString& s) {
    if (s.isEmpty()) return s;
    QString t;
    // Points are dropped here and set again below, so text that is already grouped can be passed
    // again: "1.234" stays "1.234".
    for (QChar c : s)
        if (IsCifra(c) || c == u'+' || c == u'-' || c == u',') t.append(c);
    QString segno;
    // The sign is looked for anywhere in the text and moved to the front: "1234,5-" gives
    // "-1.234,5".
    qsizetype p = t.indexOf(u'-');
    if (p >= 0) {
        segno = QStringLiteral("-");
        t.remove(p, 1);
    }
    p = t.indexOf(u'+');
    if (p >= 0) {
        segno = QStringLiteral("+");
        t.remove(p, 1);
    }
    QString decimali;
    p = t.indexOf(u',');
    if (p >= 0) {
        // Keeps the comma with the decimals, so "1234," comes back as "1.234," and the grouping
        // below sees only the whole part.
        decimali = t.mid(p);
        t.truncate(p);
    }
    const qsizetype n = t.size();
    // Fewer than four digits need no separator; more than twelve are left ungrouped.
    if (n >= 4 && n <= 12) {
        QString raggruppato;
        for (qsizetype i = 0; i < n; ++i) {
            // Counts the digits still to come: with seven digits the points fall before the second
            // and the fifth, giving "1.234.567".
            if (i > 0 && (n - i) % 3 == 0) raggruppato.append(u'.');
            raggruppato.append(t.at(i));
        }
        t = raggruppato;
    }
    return segno + t + decimali;
}

QString FormattaDimensione(uint64_t byte) {
    // 64-bit sizes: files over 4 GiB are common (backups, archives).
    struct Unita {
        uint64_t limite;
        double divisore;
        const char* nome;
    };
    // In increasing order, because the first limit that holds is used. Limits are inclusive and
    // each equals the divisor of the next row: 1024000 bytes are "1000 KB", one byte more is "1
    // MB". Above KB the units grow by 1000, not by 1024, so a new row must keep limit and divisor
    // in step.
    static const Unita unita[] = {
        {1024ULL, 1.0, " bytes"},
        {1024000ULL, 1024.0, " KB"},
        {1024000000ULL, 1024000.0, " MB"},
        {1024000000000ULL, 1024000000.0, " GB"},
    };
    if (byte <= unita[0].limite) return QString::number(byte) + QLatin1String(unita[0].nome);
    // TB stands unless a smaller unit fits in the loop, so it has no upper limit.
    double valore = double(byte) / 1024000000000.0;
    const char* nome = " TB";
    for (int i = 1; i < 4; ++i)
        if (byte <= unita[i].limite) {
            valore = double(byte) / unita[i].divisore;
            nome = unita[i].nome;
            break;
        }
    // Pattern "#.##": at most two decimals, no trailing zeros, no leading zero.
    QString s = QString::number(valore, 'f', 2);
    // Two decimals are always written, so the loop stops at the point at the latest and cannot eat
    // zeros of the whole part: 1536 bytes go from "1.50" to "1,5 KB".
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
    if (s.startsWith(QStringLiteral("0."))) s = s.mid(1);
    if (s == u'0') s.clear();
    return s.replace(u'.', u',') + QLatin1String(nome);
}

double TroncaDecimali(double valore, int16_t decimali) {
    // Infinity and NaN have no digits to cut and give 0.
    if (!std::isfinite(valore)) return 0;
    // 16 significant digits as decimal text, then rounded at the sixth decimal:
    // working on the text keeps 1.239 from being read as 1.2389999...
    char buf[64];
    // One digit before the point and fifteen after it, then the exponent: 1.239 is
    // "1.239000000000000e+00". With two decimals kept, the result is 1.23.
    std::snprintf(buf, sizeof buf, "%.15e", valore);
    QString mantissa = QString::fromLatin1(buf);
    const qsizetype e = mantissa.indexOf(u'e');
    const int esponente = mantissa.mid(e + 1).toInt();
    const bool negativo = mantissa.startsWith(u'-');
    QString cifre = mantissa.left(e);
    cifre.remove(u'-');
    cifre.remove(u'.');
    // cifre holds 16 digits with the decimal point after position esponente+1.
    int puntoDopo = esponente + 1;
    if (puntoDopo <= 0) {
        // Puts in the zeros that the exponent stood for: 0.05 has exponent -2, so two zeros go in
        // front and the digits read "0" and then "05...".
        cifre = QString(-puntoDopo + 1, u'0') + cifre;
        puntoDopo = 1;
    } else if (puntoDopo > cifre.size()) {
        // From 1e16 upwards the sixteen digits end before the point; zeros fill the gap and the
        // fraction is empty.
        cifre += QString(puntoDopo - cifre.size(), u'0');
    }
    QString intera = cifre.left(puntoDopo);
    QString frazione = cifre.mid(puntoDopo);
    // Round half away from zero at the sixth decimal.
    frazione = frazione.leftJustified(7, u'0');
    // The seventh decimal decides, and the padding above guarantees that it exists.
    const bool suPiu = frazione.at(6) >= u'5';
    frazione.truncate(6);
    // Whole part and fraction are joined so that a carry can pass from one to the other: 1.9999999
    // becomes "2000000", that is 2.
    QString tutto = intera + frazione;
    if (suPiu) {
        qsizetype i = tutto.size() - 1;
        while (i >= 0) {
            if (tutto.at(i) == u'9') {
                tutto[i] = u'0';
                --i;
            } else {
                tutto[i] = QChar(tutto.at(i).unicode() + 1);
                break;
            }
        }
        // Every digit was a 9, so the number grows by one place: 9.9999999 gives "10000000", that
        // is 10.
        if (i < 0) tutto.prepend(u'1');
    }
    // The fraction is counted from the right, since a carry may have lengthened the whole part.
    intera = tutto.left(tutto.size() - 6);
    frazione = tutto.right(6);
    // Held between 0 and 6, as there are just six decimals to keep. From here digits are cut, not
    // rounded, so negative values move towards zero: -1.239 with two decimals gives -1.23.
    const int tenere = decimali < 0 ? 0 : (decimali > 6 ? 6 : decimali);
    frazione.truncate(tenere);
    const QByteArray testo =
        ((negativo ? QStringLiteral("-") : QString()) + intera + (tenere ? u'.' + frazione : QString()))
            .toLatin1();
    return std::strtod(testo.constData(), nullptr);
}

int CalcolaPercentuale(int totale, int posizione) {
    // A total of 0 gives 0 instead of a division by zero. The result is not held to 100: 3 out of
    // 2 gives 150.
    if (totale == 0 || posizione == 0) return 0;
    // 100 * posizione / totale, halves to the even neighbour, in integers.
    long long num = 100LL * posizione;
    long long den = totale;
    // The sign is moved to the numerator and then set aside, because the rounding below compares
    // the remainder with the divisor and needs both positive.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const bool negativo = num < 0;
    if (negativo) num = -num;
    long long q = num / den;
    const long long r = num % den;
    // 1 of 8 is 12 with remainder 4, exactly half, and 12 is even, so it stays; 3 of 8 is 37 with
    // remainder 4, and the odd 37 goes up to 38.
    if (2 * r > den || (2 * r == den && (q % 2) != 0)) ++q;
    return int(negativo ? -q : q);
}

// ---------------------------------------------------------------------------
// Colours

namespace {

struct TNomeColore {
    const char* nome;
    uint32_t valore;
};

// Marks a value whose low byte is a Windows system colour index instead of a mix of red, green and
// blue; ColoreToQColor tests the whole high byte against it.
constexpr uint32_t clSystemColor = 0xFF000000;

// Searched by name from the top, so names must be unique; values may repeat, as for clSilver and
// clLtGray.
const TNomeColore kColori[] = {
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clLtGray", 0xC0C0C0},
    {"clDkGray", 0x808080},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", clSystemColor | 0},
    {"clBackground", clSystemColor | 1},
    {"clActiveCaption", clSystemColor | 2},
    {"clInactiveCaption", clSystemColor | 3},
    {"clMenu", clSystemColor | 4},
    {"clWindow", clSystemColor | 5},
    {"clWindowFrame", clSystemColor | 6},
    {"clMenuText", clSystemColor | 7},
    {"clWindowText", clSystemColor | 8},
    {"clCaptionText", clSystemColor | 9},
    {"clActiveBorder", clSystemColor | 10},
    {"clInactiveBorder", clSystemColor | 11},
    {"clAppWorkSpace", clSystemColor | 12},
    {"clHighlight", clSystemColor | 13},
    {"clHighlightText", clSystemColor | 14},
    {"clBtnFace", clSystemColor | 15},
    {"clBtnShadow", clSystemColor | 16},
    {"clGrayText", clSystemColor | 17},
    {"clBtnText", clSystemColor | 18},
    {"clInactiveCaptionText", clSystemColor | 19},
    {"clBtnHighlight", clSystemColor | 20},
    {"cl3DDkShadow", clSystemColor | 21},
    {"cl3DLight", clSystemColor | 22},
    {"clInfoText", clSystemColor | 23},
    {"clInfoBk", clSystemColor | 24},
    {"clHotLight", clSystemColor | 26},
    {"clGradientActiveCaption", clSystemColor | 27},
    {"clGradientInactiveCaption", clSystemColor | 28},
    {"clMenuHighlight", clSystemColor | 29},
    {"clMenuBar", clSystemColor | 30},
};

} // namespace

int32_t StringToColore(const QString& s) {
    const QString t = s.trimmed();
    if (t.isEmpty()) return -1;
    // Hexadecimal digits after "$" are in the same byte order as the table: "$0000FF" is red.
    if (t.startsWith(u'$')) {
        bool ok = false;
        const uint v = t.mid(1).toUInt(&ok, 16);
        return ok ? int32_t(v) : -1;
    }
    for (const TNomeColore& c : kColori)
        if (t.compare(QLatin1String(c.nome), Qt::CaseInsensitive) == 0) return int32_t(c.valore);
    return -1;
}

QColor ColoreToQColor(int32_t colore) {
    const uint32_t c = uint32_t(colore);
    if ((c & 0xFF000000) == clSystemColor) {
        // Without an application object there is no palette to ask for, so a default one is used.
        const QPalette pal = QGuiApplication::instance() ? QGuiApplication::palette() : QPalette();
        // The indexes are those given to the names in kColori: 5 is clWindow, 8 is clWindowText.
        switch (c & 0xFF) {
        case 5:
            return pal.color(QPalette::Base);
        case 8:
            return pal.color(QPalette::Text);
        case 13:
            return pal.color(QPalette::Highlight);
        case 14:
            return pal.color(QPalette::HighlightedText);
        case 17:
            return pal.color(QPalette::Disabled, QPalette::Text);
        case 18:
            return pal.color(QPalette::ButtonText);
        case 23:
            return pal.color(QPalette::ToolTipText);
        case 24:
            return pal.color(QPalette::ToolTipBase);
        // The remaining system colours take the button colour. So does -1, the "not found" of
        // StringToColore, because its high byte is 0xFF too.
        default:
            return pal.color(QPalette::Button);
        }
    }
    if (c == 0x1FFFFFFF || c == 0x20000000) return QColor(); // none / default
    // Red is in the low byte: clSkyBlue, 0xF0CAA6, has red 0xA6, green 0xCA and blue 0xF0.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// ---------------------------------------------------------------------------
// Encodings and digests

QString StringToHex(const QByteArray& s) {
    return QString::fromLatin1(s.toHex().toUpper());
}

QString StringToHex(const QString& s) {
    return StringToHex(Cp1252::StringToAnsi(s));
}

QString HexToString(const QString& hex) {
    QByteArray out;
    out.reserve(hex.size() / 2 + 1);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const QString coppia = hex.mid(i, 2);
        bool ok = false;
        const uint v = coppia.toUInt(&ok, 16);
        // toUInt alone would accept a sign or a leading space and read "+5" as 5, so these are
        // refused by hand. The exception discards the bytes converted so far.
        if (!ok || coppia.contains(u'+') || coppia.contains(u'-') || coppia.contains(u' '))
            throw EConvertError(QStringLiteral("\"%1\" non è una coppia di cifre esadecimali").arg(coppia));
        out.append(char(v));
    }
    return Cp1252::AnsiToString(out);
}

QString CalcolaMD5(const QString& s) {
    // 7-bit ASCII: characters outside it hash as "?".
    QByteArray ascii;
    ascii.reserve(s.size());
    // Goes by UTF-16 unit, so a character stored as a surrogate pair counts as two "?".
    for (QChar c : s)
        ascii.append(c.unicode() < 128 ? char(c.unicode()) : '?');
    return QString::fromLatin1(QCryptographicHash::hash(ascii, QCryptographicHash::Md5).toHex().toUpper());
}

namespace {

// Coding and decoding start from the same three constants; changing one makes text scrambled
// earlier unreadable.
constexpr uint16_t kChiaveIniziale = 0xA53C;
constexpr uint16_t kMoltiplicatore = 0x3E1D;
constexpr uint16_t kAddendo = 0x6B27;

// XORs each byte with the high byte of a 16-bit key that changes after every byte. The output is
// as long as the input.
QByteArray Scrambla(const QByteArray& in, bool codifica) {
    QByteArray out(in.size(), Qt::Uninitialized);
    uint16_t chiave = kChiaveIniziale;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const uint8_t b = uint8_t(in.at(i));
        const uint8_t o = uint8_t(b ^ uint8_t(chiave >> 8));
        out[i] = char(o);
        // The key always advances by the scrambled byte, which is the output when coding and the
        // input when decoding. Both directions therefore go through the same keys, and the second
        // undoes the first: 0x41 becomes 0xE4 with the first key, and 0xE4 becomes 0x41 again.
        const uint8_t c = codifica ? o : b;
        // The cut to 16 bits is part of the sequence and must stay. The product is computed as int
        // and fits, at most 65535 * 15901; a multiplier above 32768 could overflow it.
        chiave = uint16_t((uint16_t(c + chiave)) * kMoltiplicatore + kAddendo);
    }
    return out;
}

} // namespace

QString CodificaStringa(const QString& s) {
    // The result may hold control characters or spaces at its ends. It must be kept whole and
    // untrimmed, since each byte also sets the key for those after it.
    return Cp1252::AnsiToString(Scrambla(Cp1252::StringToAnsi(s), true));
}

QString DecodificaStringa(const QString& s) {
    return Cp1252::AnsiToString(Scrambla(Cp1252::StringToAnsi(s), false));
}

QStringList TElencoRighe::Righe() const {
    QStringList righe;
    righe.reserve(size());
    qsizetype inizio = 0;
    // Each entry is where a line ends in the buffer, and so where the next begins. Lines "ab", ""
    // and "c" are stored as "abc" with ends 2, 2 and 3, which is how empty lines survive without a
    // separator.
    for (const qsizetype fine : m_fini) {
        righe << m_testo.mid(inizio, fine - inizio);
        inizio = fine;
    }
    return righe;
}
