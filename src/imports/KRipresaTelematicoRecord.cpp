/*
 * Turns raw filing bytes into texts a return's columns can take, by two roads. Fields at fixed
 * columns are cut out by position, then given their form by the record B field description. Detail
 * items are gathered as code/value slots, joined per code, and shaped by the format code that a
 * map line pairs with a column number. Every function works only on its arguments, so no order of
 * calls is imposed beyond splitting the file first. Slot codes keep their blanks from reading to
 * lookup, so a code must be given in its full eight-character form.
 */
#include "imports/KRipresaTelematicoRecord.h"

#include "framework/Cp1252.h"
#include "framework/LibStringUtils.h"

namespace {

constexpr int LUNGHEZZA_CODICE = 8;
constexpr int LUNGHEZZA_VALORE = 16;
constexpr int SLOT_PER_RECORD = 75;
// Columns count from 1. The 75 slots of 24 characters fill columns 90 to 1889 (90 + 75 * 24 =
// 1890), inside the 1900 of the record.
constexpr int PRIMA_COLONNA_SLOT = 90;
constexpr int LUNGHEZZA_SLOT = LUNGHEZZA_CODICE + LUNGHEZZA_VALORE;

// The cut is made on bytes, before decoding, so that columns stay those of the file. A start
// beyond the record gives an empty text, and a field running past the end is cut short.
QString Testo(const QByteArray& record, int inizio, int lunghezza) {
    if (inizio < 1 || lunghezza <= 0 || inizio - 1 >= record.size()) return QString();
    return Cp1252::AnsiToString(record.mid(inizio - 1, lunghezza));
}

bool IsSpazioOControllo(QChar c) {
    return c.unicode() <= 32;
}

} // namespace

// ---------------------------------------------------------------------------
// The record reader

bool DividiRecordTelematici(const QByteArray& dati, std::vector<QByteArray>& record) {
    // Emptied before the size check, so a refused file leaves no records of an earlier call. An
    // empty file passes and gives none.
    record.clear();
    if (dati.size() % LUNGHEZZA_RECORD_TELEMATICO != 0) return false;
    record.reserve(static_cast<size_t>(dati.size() / LUNGHEZZA_RECORD_TELEMATICO));
    for (qsizetype p = 0; p < dati.size(); p += LUNGHEZZA_RECORD_TELEMATICO)
        record.push_back(dati.mid(p, LUNGHEZZA_RECORD_TELEMATICO));
    return true;
}

QString LeggiCampoPosizionale(const QByteArray& record, int inizio, int lunghezza) {
    const QString t = Testo(record, inizio, lunghezza);
    // The zeros are tested before trimming: "0000" becomes empty, while "  00" keeps its zeros and
    // is read as "00".
    bool soloZeri = !t.isEmpty();
    for (const QChar c : t)
        if (c != u'0') {
            soloZeri = false;
            break;
        }
    if (soloZeri) return QString();
    qsizetype a = 0;
    qsizetype b = t.size();
    while (a < b && IsSpazioOControllo(t.at(a)))
        ++a;
    while (b > a && IsSpazioOControllo(t.at(b - 1)))
        --b;
    return t.mid(a, b - a);
}

QString LeggiCampoRecordB(const QByteArray& record, const TCampoRecordB& campo) {
    const QString v = LeggiCampoPosizionale(record, campo.Inizio, campo.Lunghezza);
    switch (campo.Formato) {
    case TFormatoCampoB::Casella:
        return v == QStringLiteral("1") ? QStringLiteral("X") : QString();
    case TFormatoCampoB::Data:
        return FormattaData(v);
    default:
        return v;
    }
}

QString FormattaData(const QString& testo) {
    // Only the length and the all-zero case are checked, not that the characters are digits or a
    // real day. "05032025" gives "05/03/2025".
    if (testo.size() < 8 || testo == QStringLiteral("00000000")) return QString();
    return testo.mid(0, 2) + u'/' + testo.mid(2, 2) + u'/' + testo.mid(4, 4);
}

QString CodiceFiscaleRecord(const QByteArray& record) {
    return EliminaCaratteri(Testo(record, 2, 16), TSetCaratteri::Di(u" ")).trimmed().toUpper();
}

int ModuloRecord(const QByteArray& record) {
    bool ok = false;
    // Leading zeros are accepted: "00000002" gives 2.
    const int n = Testo(record, 18, 8).trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Appends without clearing voci, so a caller can gather several records in one list.
void AggiungiVociRecord(const QByteArray& record, std::vector<TVoceTelematico>& voci) {
    for (int i = 0; i < SLOT_PER_RECORD; ++i) {
        // Slot 0 has its code at column 90 and its value at 98; the last, slot 74, has its code at
        // 1866.
        const int inizio = PRIMA_COLONNA_SLOT + LUNGHEZZA_SLOT * i;
        const QString codice = Testo(record, inizio, LUNGHEZZA_CODICE);
        if (codice.trimmed().isEmpty()) continue;
        voci.push_back({codice, Testo(record, inizio + LUNGHEZZA_CODICE, LUNGHEZZA_VALORE)});
    }
}

QHash<QString, QString> ValoriVoci(const std::vector<TVoceTelematico>& voci) {
    QHash<QString, QString> valori;
    for (const TVoceTelematico& v : voci)
        valori[v.Codice] += v.Valore.startsWith(u'+') ? v.Valore.mid(1) : v.Valore;
    // Trimmed only after joining: blanks where one slot ends and the next begins may belong to the
    // text.
    for (QString& v : valori)
        v = v.trimmed();
    return valori;
}

QString CercaCodiceNelRecord(const QByteArray& record, const QString& codice) {
    std::vector<TVoceTelematico> voci;
    AggiungiVociRecord(record, voci);
    return ValoriVoci(voci).value(codice);
}

QStringList ElencoCampiRecordC(const std::vector<QByteArray>& record) {
    QStringList elenco;
    for (const QByteArray& r : record) {
        if (r.isEmpty() || r.at(0) != 'C') continue;
        std::vector<TVoceTelematico> voci;
        AggiungiVociRecord(r, voci);
        // Continuations are not joined here: each stays a line of its own, with its "+".
        for (const TVoceTelematico& v : voci)
            elenco << v.Codice + u'|' + v.Valore.trimmed();
    }
    return elenco;
}

QString CercaCodiceInElenco(const QStringList& elenco, const QString& codice) {
    // Walks backwards so that the last matching line wins.
    for (qsizetype i = elenco.size() - 1; i >= 0; --i) {
        const QString& riga = elenco.at(i);
        if (!riga.contains(codice)) continue;
        const qsizetype p = riga.indexOf(u'|');
        return p < 0 ? QString() : riga.mid(p + 1);
    }
    return QString();
}

// ---------------------------------------------------------------------------
// The field maps

TMappaDef LeggiMappaDef(const QByteArray& testo, const QString& nomeMappa) {
    TMappaDef mappa;
    const QStringList righe = Cp1252::AnsiToString(testo).split(u'\n');
    int numero = 0;
    for (QString riga : righe) {
        // Counted before any line is skipped, so the number in an error message is the line's
        // place in the map file.
        ++numero;
        if (riga.endsWith(u'\r')) riga.chop(1);
        if (riga.size() < LUNGHEZZA_CODICE) continue;
        const QStringList parti = riga.split(u'|');
        TRigaDef r;
        r.Riga = numero;
        r.Codice = parti.value(0);
        // A missing third part gives an empty format, which ValoreDaFormato treats as plain text.
        r.Formato = parti.value(2).trimmed();
        bool ok = false;
        r.Colonna = parti.value(1).trimmed().toInt(&ok);
        // A line whose column cannot be read is left out: taking the digits
        // it begins with would write the value into some other column.
        if (!ok || r.Colonna < 1 || parti.size() < 2) {
            mappa.Errori << QStringLiteral("Errore nella riga con id: ") + r.Codice +
                                QStringLiteral(" nfile: ") + nomeMappa + QStringLiteral(" riga: ") +
                                QString::number(numero);
            continue;
        }
        mappa.Righe.push_back(r);
    }
    return mappa;
}

QString ValoreDaFormato(const QString& valore, const QString& formato) {
    const QString v = valore.trimmed();
    if (v.isEmpty()) return v;
    const QString f = formato.trimmed();
    // Any non-blank value ticks the box, whereas a record B box needs "1".
    if (f == QStringLiteral("CB")) return QStringLiteral("X");
    if (f == QStringLiteral("D") || f == QStringLiteral("DT")) return FormattaData(v);
    static const QSet<QString> importi{QStringLiteral("NU"), QStringLiteral("NP"), QStringLiteral("VP"),
                                       QStringLiteral("VN"), QStringLiteral("NV"), QStringLiteral("QU"),
                                       QStringLiteral("Q"),  QStringLiteral("$"),  QStringLiteral("PC"),
                                       QStringLiteral("O"),  QStringLiteral("FZ")};
    // Blanks go and the comma becomes a point: "1234,50" gives "1234.50". The sign and the
    // decimals are left as written.
    if (importi.contains(f)) {
        QString n = v;
        n.remove(u' ');
        n.replace(u',', u'.');
        return n;
    }
    return v;
}
