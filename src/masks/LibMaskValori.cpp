/*
 * Converts between the texts of mask fields and the numbers, whole euros and day counts behind
 * them. Reading goes through character filters and tolerant parsers that mostly answer 0 for
 * unusable text; ImportoInteroDaTesto instead reports failure. Writing an amount rounds it first,
 * turns it into a plain decimal text and then applies the layout of its input type. Whole euros
 * held as integers join that same last step directly, without passing through a double. The
 * functions keep no state apart from the constant base date.
 */
#include "masks/LibMaskValori.h"

#include "framework/LibGlobals.h"
#include "framework/LibStringUtils.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QDate>

#include <cmath>
#include <cstdio>
#include <limits>

namespace MaskValori {

namespace {
// Digits always pass, with ammessi adding to them; an empty ammessi leaves digits alone. Order is
// kept and nothing is validated: "1a,2-" filtered for an amount gives "1,2-", which the parsers
// must still judge.
QString Filtra(const QString& s, QStringView ammessi) {
    QString r;
    r.reserve(s.size());
    for (QChar c : s)
        if (IsCifra(c) || ammessi.contains(c)) r.append(c);
    return r;
}

// Day 0 of the day numbers, so 1 January 1900 is day 2.
const QDate& DataZero() {
    static const QDate zero(1899, 12, 30);
    return zero;
}
} // namespace

QString TieniCaratteriImporto(const QString& s, bool punti) {
    return Filtra(s, punti ? u"+,-." : u"+,-");
}
QString TieniCaratteriData(const QString& s) {
    return Filtra(s, u"/");
}
QString TieniCaratteriIntero(const QString& s) {
    return Filtra(s, u"+-");
}
QString TieniCifre(const QString& s) {
    return Filtra(s, u"");
}

double NumeroDaTesto(const QString& s) {
    double v = 0;
    if (!StrToNumero(s, &v) || !std::isfinite(v)) return 0;
    return v;
}

int32_t InteroDaTesto(const QString& s) {
    const QString t = s.trimmed();
    bool ok = false;
    const int32_t v = t.toInt(&ok);
    // toInt fails alike for bad text and for overflow; the digit scan below tells them apart.
    // "3000000000" gives 2147483647, while "12a" and a lone "-" give 0.
    if (ok) return v;
    // A whole number too large for the field is held at the limit, so that
    // the range check sees it instead of an empty field.
    const QStringView cifre =
        t.startsWith(u'-') || t.startsWith(u'+') ? QStringView(t).mid(1) : QStringView(t);
    if (cifre.isEmpty()) return 0;
    for (QChar c : cifre)
        if (!IsCifra(c)) return 0;
    return t.startsWith(u'-') ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
}

int32_t InteroDaReale(double valore) {
    if (!std::isfinite(valore)) return 0;
    // The limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined in C++. Within range the cast truncates toward zero: -12.9 gives -12.
    if (valore >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (valore <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(valore);
}

QString TestoDecimale(double valore) {
    if (!std::isfinite(valore) || valore == 0) return QStringLiteral("0");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", valore);
    QString t = QString::fromLatin1(buf);
    if (t.contains(u'E')) {
        // Never an exponent: the text must read back as the same number.
        const double assoluto = std::fabs(valore);
        // Keeps 15 significant digits for small values: 0.00001234 has a decimal exponent of -5,
        // so 14 + 5 = 19 decimals are printed and the trailing zeros then cut. From 1 upward, an
        // exponent appears only for numbers of 15 digits or more, which need no decimals.
        const int decimali = assoluto >= 1 ? 0 : std::min(14 - int(std::floor(std::log10(assoluto))), 340);
        t = QString::number(valore, 'f', decimali);
        // Without this test a whole number such as 1000000000000000 would lose its own zeros.
        if (t.contains(u'.')) {
            while (t.endsWith(u'0'))
                t.chop(1);
            if (t.endsWith(u'.')) t.chop(1);
        }
    }
    t.replace(u'.', u',');
    return t;
}

QString SeZeroVuoto(const QString& s) {
    return AzzeraSeZero(s);
}

double ArrotondaSeiDecimali(double valore) {
    if (!std::isfinite(valore)) return 0;
    const double scalato = valore * 1e6;
    // At this size a double has no fraction left to round, so the value goes back untouched. Below
    // it, 1.2345678 scales to 1234567.8, rounds to 1234568 and returns as 1.234568.
    if (std::fabs(scalato) >= 9e15) return valore;
    // nearbyint follows the default rounding mode: exact halves go to even.
    return std::nearbyint(scalato) / 1e6;
}

double ArrotondaUnita(double valore) {
    return Arrotonda(0, valore);
}

namespace {
// The shown text of an amount from the decimal text of its value, already
// rounded as the input type asks (intero: a whole number's digits).
QString FormattaTestoImporto(int tipoInput, const QString& testo, bool shortView) {
    // The decimals are cut at the comma before the dots are removed: "1.234,56" becomes "1234".
    // Only the branches that call this helper react to shortView.
    auto vistaCorta = [shortView](QString t) {
        if (!shortView) return t;
        const qsizetype virgola = t.indexOf(u',');
        if (virgola >= 0) t.truncate(virgola);
        return t.remove(u'.');
    };
    switch (tipoInput) {
    case TIPO_INPUT_DOUBLE_0_MAX_NO_ARR:
    case TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR:
        return FormattaNumero(SeZeroVuoto(FormattaDueDecimali(testo)));
    case TIPO_INPUT_DOUBLE_0_MAX_ARR:
    case TIPO_INPUT_DOUBLE_MIN_MAX_ARR:
        return vistaCorta(FormattaNumero(SeZeroVuoto(FormattaDueDecimali(testo))));
    case TIPO_INPUT_DECIMAL_0_100:
        return SeZeroVuoto(FormattaDueDecimali(testo));
    case TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC:
    case TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC:
        return vistaCorta(FormattaNumero(SeZeroVuoto(testo)));
    case TIPO_INPUT_STRINGA_NUMERICA_DECIMAL:
        return FormattaNumero(SeZeroVuoto(testo));
    default:
        // Types not listed keep their text as it is, so a zero stays "0" here instead of becoming
        // empty.
        return testo;
    }
}
} // namespace

QString FormattaImporto(int tipoInput, double numero, bool shortView) {
    switch (tipoInput) {
    case TIPO_INPUT_DOUBLE_0_MAX_NO_ARR:
    case TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR:
        return FormattaTestoImporto(tipoInput, TestoDecimale(Arrotonda(1, numero)), shortView);
    case TIPO_INPUT_DOUBLE_0_MAX_ARR:
    case TIPO_INPUT_DOUBLE_MIN_MAX_ARR:
    // An amount without decimals is rounded half-up to units: cutting
    // the decimals would show 12 for 12,99.
    case TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC:
    case TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC:
        return FormattaTestoImporto(tipoInput, TestoDecimale(Arrotonda(0, numero)), shortView);
    default:
        return FormattaTestoImporto(tipoInput, TestoDecimale(numero), shortView);
    }
}

// Works on the digits themselves to stay exact where a double would not. A thousands dot, a second
// comma or a missing whole part (",5") is refused, while "12," is accepted as 12. euro is written
// only on success.
bool ImportoInteroDaTesto(const QString& testo, qint64& euro) {
    const QString t = testo.trimmed();
    qsizetype i = 0;
    const bool negativo = t.startsWith(u'-');
    if (negativo || t.startsWith(u'+')) i = 1;
    const qsizetype virgola = t.indexOf(u',');
    const qsizetype fine = virgola < 0 ? t.size() : virgola;
    // Eighteen digits, leading zeros included, always fit a qint64, even after the rounding step
    // adds one.
    if (fine == i || fine - i > 18) return false;
    qint64 n = 0;
    for (; i < fine; ++i) {
        if (!IsCifra(t[i])) return false;
        n = n * 10 + (t[i].unicode() - u'0');
    }
    for (qsizetype j = fine + 1; j < t.size(); ++j)
        if (!IsCifra(t[j])) return false;
    // Half away from zero, as the amounts are rounded: the first decimal decides.
    if (virgola >= 0 && virgola + 1 < t.size() && t[virgola + 1] >= u'5') ++n;
    euro = negativo ? -n : n;
    return true;
}

QString FormattaImportoIntero(int tipoInput, qint64 euro, bool shortView) {
    return FormattaTestoImporto(tipoInput, euro == 0 ? QStringLiteral("0") : QString::number(euro),
                                shortView);
}

QString TestoMese(int32_t mese) {
    if (mese == 0) return QString();
    // March gives "03" and November "11".
    return RiempiASinistra(QString::number(mese), 2, u'0');
}

QString TestoDataDaNumero(double giorno) {
    // The size limit keeps the conversion to qint64 and the date arithmetic within range. The
    // floor then drops the time of day: 2.75 gives 01/01/1900, and negative values move to the
    // earlier day.
    if (giorno == 0 || !std::isfinite(giorno) || std::fabs(giorno) > 3e6) return QString();
    const QString t = DataToStr(DataZero().addDays(qint64(std::floor(giorno))));
    return IsDataValida(t) ? t : QString();
}

// Inverse of TestoDataDaNumero: 01/01/1900 gives 2. Zero stands for "no date", so the base date
// itself cannot be told from an unreadable text.
double NumeroDaData(const QString& data) {
    QDate d;
    if (!StrToData(data, &d)) return 0;
    return double(DataZero().daysTo(d));
}

} // namespace MaskValori
