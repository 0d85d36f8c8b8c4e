/*
 * Turns stored field values into display text and holds the resulting grid as a read-only Qt table
 * model. FormattaStringa takes an input type and a raw value and gives back a text and a
 * horizontal alignment, which a grid cell can store as they are. The model is filled between
 * Inizia and Termina, line by line through NuovaLinea and cell by cell through Imposta. Lines may
 * have different lengths, so readers treat a missing cell as empty and AllargaIntestazioni can
 * widen the headings to the longest line.
 */
#include "admin/LibStampePersGriglia.h"

#include "framework/LibGlobals.h"
#include "framework/LibResInfo.h"
#include "framework/LibStringUtils.h"
#include "framework/LibUtils.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// ---------------------------------------------------------------------------
// Value formatting

QString NumeroATesto(double v) {
    // Whole numbers go through qint64 to avoid decimals and exponents; the 1e15 limit also keeps
    // the cast within range.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(static_cast<qint64>(v));
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 becomes "0,3". The comma matters to
    // TagliaDecimali, which looks for it.
    QString s = QString::number(v, 'g', 15);
    s.replace(u'.', u',');
    return s;
}

// Text that can't be read counts as 0, so callers can't tell a failed reading from a real zero.
double LeggiNumeroVirgola(const QString& s) {
    double v = 0;
    return StrToNumero(s, &v) ? v : 0.0;
}

// Gives 0 also for empty text and for numbers outside the int range.
int LeggiIntero(const QString& s) {
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

const TSetCaratteri& CifreSegniVirgola() {
    static const TSetCaratteri set = TSetCaratteri::Di(u"0123456789+-,");
    return set;
}
const TSetCaratteri& CifreSegni() {
    static const TSetCaratteri set = TSetCaratteri::Di(u"0123456789+-");
    return set;
}
const TSetCaratteri& Cifre() {
    static const TSetCaratteri set = TSetCaratteri::Di(u"0123456789");
    return set;
}

} // namespace

// Cuts without rounding: "12,99" becomes "12", and text with no comma is returned whole.
QString TagliaDecimali(const QString& s) {
    const qsizetype p = s.indexOf(u',');
    return p < 0 ? s : s.left(p);
}

// Removing the sign first keeps it from being doubled: both "50" and "50%" give "50%". Empty text
// stays empty instead of becoming a lone "%".
QString FormattaPercentuale(const QString& s) {
    QString t = s;
    t.remove(u'%');
    return t.isEmpty() ? t : t + u'%';
}

// Both outputs are set before the switch, so a case that changes neither leaves the raw value
// aligned left.
void FormattaStringa(int tipoInput, const QString& valore, QString& testo, Qt::Alignment& allineamento) {
    testo = valore;
    allineamento = Qt::AlignLeft;
    switch (tipoInput) {
    case TIPO_INPUT_DOUBLE_0_MAX_NO_ARR:
    case TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR:
    case TIPO_INPUT_DOUBLE_0_MAX_ARR:
    case TIPO_INPUT_DOUBLE_MIN_MAX_ARR: {
        const bool euro =
            tipoInput == TIPO_INPUT_DOUBLE_0_MAX_ARR || tipoInput == TIPO_INPUT_DOUBLE_MIN_MAX_ARR;
        const double n =
            Arrotonda(euro ? 0 : 1, LeggiNumeroVirgola(FiltraCaratteri(valore, CifreSegniVirgola())));
        testo = FormattaNumero(FormattaDueDecimali(NumeroATesto(n)));
        allineamento = Qt::AlignRight;
        break;
    }
    case TIPO_INPUT_DECIMAL_0_100:
        testo = FormattaPercentuale(FormattaDueDecimali(
            NumeroATesto(LeggiNumeroVirgola(FiltraCaratteri(valore, CifreSegniVirgola())))));
        allineamento = Qt::AlignRight;
        break;
    case TIPO_INPUT_DATA:
    case TIPO_INPUT_DATA_DAY:
    case TIPO_INPUT_DATA_AAAA_MM_GG: {
        const QString d = FormattaDataDigitata(valore);
        // A value that doesn't form a valid date is shown as stored, but still aligned right.
        if (IsDataValida(d)) testo = d;
        allineamento = Qt::AlignRight;
        break;
    }
    case TIPO_INPUT_INT_0_MAX:
    case TIPO_INPUT_INT_MIN_MAX: {
        // A code left empty (the signatory's role of a return without one)
        // stays empty: the mask stores it as 0 and shows it empty, and a 0
        // in the sheet would be a value nobody typed.
        const QString cifre = FiltraCaratteri(valore, CifreSegni());
        // LeggiIntero returns 0 on failure too, so a 0 digit must also be present: "00" counts as
        // zero, while text with no digits doesn't.
        const bool zero = cifre.contains(u'0') && LeggiIntero(cifre) == 0;
        if (valore.trimmed().isEmpty() || zero) {
            testo.clear();
            break;
        }
        testo = QString::number(LeggiIntero(cifre));
        allineamento = Qt::AlignRight;
        break;
    }
    case TIPO_INPUT_CHECKBOX:
        // Only an exact capital "X" means yes; an empty value gives "No".
        testo = valore == u"X" ? QStringLiteral("Si") : QStringLiteral("No");
        allineamento = Qt::AlignHCenter;
        break;
    case TIPO_INPUT_MESI:
        // Unlike the integer types above, an empty or zero value is written as "0" here.
        testo = QString::number(LeggiIntero(FiltraCaratteri(valore, Cifre())));
        allineamento = Qt::AlignRight;
        break;
    case TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC:
    case TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR_NO_DEC:
        // The decimals must be cut before FormattaNumero, while the text is still the plain output
        // of NumeroATesto: 7.9 becomes "7,9", then "7".
        testo = FormattaNumero(
            TagliaDecimali(NumeroATesto(LeggiNumeroVirgola(FiltraCaratteri(valore, CifreSegniVirgola())))));
        allineamento = Qt::AlignRight;
        break;
    case TIPO_INPUT_STRINGA_NUMERICA_DECIMAL:
        testo =
            FormattaNumero(NumeroATesto(LeggiNumeroVirgola(FiltraCaratteri(valore, CifreSegniVirgola()))));
        allineamento = Qt::AlignRight;
        break;
    default: {
        // A date the program stored as text ("Data verifica" with its time,
        // "Data stampa definitiva") is shown as a date, as a date field is.
        static const QRegularExpression data(
            QStringLiteral("^(\\d{2}/\\d{2}/\\d{4})( \\d{2}:\\d{2}(:\\d{2})?)?$"));
        const QString t = valore.trimmed();
        // Only the date part is validated; the time just has to match the digit pattern. The
        // trimmed text is kept with its time.
        if (const QRegularExpressionMatch m = data.match(t); m.hasMatch() && IsDataValida(m.captured(1))) {
            testo = t;
            allineamento = Qt::AlignRight;
        }
        break;
    }
    }
    // Text still aligned left moves right if all of it reads as an int, so "007" moves but keeps
    // its zeros. "-1" stays left, as do digits too large for an int.
    if (!testo.isEmpty() && allineamento == Qt::AlignLeft) {
        bool ok = false;
        const int n = testo.toInt(&ok);
        if (ok && n != -1) allineamento = Qt::AlignRight;
    }
}

// ---------------------------------------------------------------------------
// Result grid

int TGrigliaEsportaModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_linee.size());
}

int TGrigliaEsportaModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_intestazioni.size());
}

QVariant TGrigliaEsportaModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto& linea = m_linee[static_cast<size_t>(index.row())];
    // A line can be shorter than the headings, so a column past its end is an empty cell.
    if (static_cast<size_t>(index.column()) >= linea.size()) return {};
    const TCellaGriglia& c = linea[static_cast<size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return c.Testo;
    case Qt::FontRole:
        if (c.Grassetto) {
            QFont f;
            f.setBold(true);
            return f;
        }
        return {};
    case Qt::ForegroundRole:
        return c.Grassetto ? QVariant(QColor(Qt::black)) : QVariant();
    case Qt::TextAlignmentRole:
        // Cells hold only the horizontal alignment; vertical centring is added here for all of
        // them.
        return QVariant::fromValue(c.Allineamento | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TGrigliaEsportaModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal) return m_intestazioni.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// Opens a model reset that Termina must close. The filling methods send no row or column signals
// of their own, so attached views learn of the changes only through this pair, and
// AllargaIntestazioni belongs inside it too.
void TGrigliaEsportaModel::Inizia(const QStringList& intestazioni) {
    beginResetModel();
    m_intestazioni = intestazioni;
    m_linee.clear();
}

void TGrigliaEsportaModel::Termina() {
    endResetModel();
}

// Returns the index of the new, still empty line, to be passed to Imposta and ImpostaAllineamento.
int TGrigliaEsportaModel::NuovaLinea() {
    m_linee.emplace_back();
    return static_cast<int>(m_linee.size()) - 1;
}

// The line must already exist, but it grows to reach the column: writing column 4 of an empty line
// makes five cells, the first four blank. The whole cell is replaced, including any alignment set
// earlier.
void TGrigliaEsportaModel::Imposta(int linea, int colonna, const QString& testo, bool grassetto,
                                   Qt::Alignment allineamento) {
    auto& l = m_linee[static_cast<size_t>(linea)];
    if (l.size() <= static_cast<size_t>(colonna)) l.resize(static_cast<size_t>(colonna) + 1);
    l[static_cast<size_t>(colonna)] = TCellaGriglia{testo, grassetto, allineamento};
}

// Keeps the cell's text and bold flag, so to have effect it must come after Imposta on the same
// cell.
void TGrigliaEsportaModel::ImpostaAllineamento(int linea, int colonna, Qt::Alignment allineamento) {
    auto& l = m_linee[static_cast<size_t>(linea)];
    if (l.size() <= static_cast<size_t>(colonna)) l.resize(static_cast<size_t>(colonna) + 1);
    l[static_cast<size_t>(colonna)].Allineamento = allineamento;
}

// Needs the lines already filled, since it measures them. With 3 headings and a longest line of 5
// cells it adds "Colonna 4" and "Colonna 5"; it never removes headings.
void TGrigliaEsportaModel::AllargaIntestazioni() {
    size_t larghezza = 0;
    for (const auto& l : m_linee)
        larghezza = std::max(larghezza, l.size());
    while (static_cast<size_t>(m_intestazioni.size()) < larghezza)
        m_intestazioni << QStringLiteral("Colonna %1").arg(m_intestazioni.size() + 1);
}

// Positions outside the grid give an empty string. A negative column is covered too, because the
// cast turns it into a huge index.
QString TGrigliaEsportaModel::Testo(int linea, int colonna) const {
    if (linea < 0 || static_cast<size_t>(linea) >= m_linee.size()) return {};
    const auto& l = m_linee[static_cast<size_t>(linea)];
    return static_cast<size_t>(colonna) < l.size() ? l[static_cast<size_t>(colonna)].Testo : QString();
}
