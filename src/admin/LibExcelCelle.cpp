/*
 * Converts between cell text and numbers, dates and cell positions, and stops work that leaves a
 * sheet's limits. Text uses the decimal comma, so TestoNumero and LeggiNumero must change
 * together: the reader refuses the dot that the writer replaces. Failures come back in two ways:
 * the parsers return false or the given default, while the counter, VerificaCella and TestoAData
 * raise a program error through GeneraEccezione.
 */
#include "admin/LibExcelCelle.h"

#include "framework/LibEccezioni.h"
#include "framework/LibStringUtils.h"

#include <QDate>
#include <QLocale>

#include <cmath>

// XML 1.0 refuses most control characters; they would make the file unreadable.
QString TestoPerXml(const QString& s) {
    QString r;
    r.reserve(s.size());
    for (QChar c : s)
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') r.append(c);
    return r;
}

namespace CelleXls {

// Whole values below 1e15 fit a qint64 and print without an exponent: 3.0 gives "3". The rest keep
// 15 significant digits, so 2.5 gives "2,5" and 1e15 gives "1e+15".
QString TestoNumero(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(static_cast<qint64>(v));
    QString s = QString::number(v, 'g', 15);
    s.replace(u'.', u',');
    return s;
}

bool LeggiNumero(const QString& testo, double* valore) {
    QString s = testo.trimmed();
    // A dot is refused because "1.234" could hold a thousands separator. On refusal *valore keeps
    // its old content.
    if (s.isEmpty() || s.contains(u'.')) return false;
    s.replace(u',', u'.');
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    *valore = v;
    return true;
}

void TContaCelle::Aggiungi(qsizetype byte) {
    ++m_celle;
    m_byte += byte;
    if (m_celle > kMaxCelleLette)
        GeneraEccezione(
            QStringLiteral("La cartella di lavoro contiene più di %1 celle: il file non viene letto. "
                           "Dividere i dati in più cartelle di lavoro.")
                .arg(QLocale(QLocale::Italian).toString(qlonglong(kMaxCelleLette))),
            QString());
    if (m_byte > kMaxTestoLetto)
        GeneraEccezione(
            QStringLiteral("Il testo delle celle della cartella di lavoro supera %1 MB: il file non "
                           "viene letto. Dividere i dati in più cartelle di lavoro.")
                .arg(kMaxTestoLetto / (1024 * 1024)),
            QString());
}

void VerificaCella(int row, int col) {
    if (row < 1 || row > kMaxRighe || col < 1 || col > kMaxColonne)
        GeneraEccezione(QStringLiteral("Cella fuori dai limiti del foglio"), QString());
}

bool RiferimentoCella(QStringView ref, int* row, int* col) {
    int c = 0;
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        // Base 26 with A as 1: "BC" goes to 2, then 2*26+3 = 55. Testing the limit at each letter
        // stops a long run of letters before c can overflow.
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (c > kMaxColonne) return false;
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (i == 0 || !ok || r < 1 || r > kMaxRighe) return false;
    *row = r;
    *col = c;
    return true;
}

int TestoAIntero(const QString& s, int def) {
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : def;
}

double TestoADouble(const QString& s, double def) {
    double v = 0;
    return LeggiNumero(s, &v) ? v : def;
}

QString TestoAData(QString s) {
    const qsizetype spazio = s.indexOf(u' ');
    if (spazio >= 0) s = s.left(spazio);
    QDate d;
    if (s.contains(u'/') || s.contains(u'-')) {
        s.replace(u'-', u'/');
        // A separator at index 4 means the year comes first: "2024-03-15" becomes "15/03/2024"
        // before it is parsed.
        if (s.indexOf(u'/') == 4) s = s.mid(8, 2) + u'/' + s.mid(5, 2) + u'/' + s.left(4);
        if (!StrToData(s, &d)) GeneraEccezione(s + QStringLiteral(" non è una data valida"), QString());
        return s;
    }
    double seriale = 0;
    if (!LeggiNumero(s, &seriale) || seriale < -693593 || seriale > 2958465)
        GeneraEccezione(s + QStringLiteral(" non è una data valida"), QString());
    // Serial days count from 30/12/1899; floor drops the time of day, so "45000,75" gives 15 March
    // 2023.
    d = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(seriale)));
    return DataToStr(d);
}

} // namespace CelleXls
