/*
 * Turns free text into one file name through steps whose order matters: unfit characters are
 * replaced, dots neutralised, the first character and device names guarded, and the byte limit
 * applied last. PercorsoDaTesto takes an empty result as the sign of failure and raises before it
 * joins anything to the folder.
 */
#include "framework/LibNomeFile.h"

#include "framework/LibEccezioni.h"

#include <QDir>

namespace {

bool Vietato(char32_t c) {
    if (c < 32 || c == 127) return true;
    switch (c) {
    case U'/':
    case U'\\':
    case U':':
    case U'*':
    case U'?':
    case U'"':
    case U'<':
    case U'>':
    case U'|':
        return true;
    default:
        break;
    }
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

bool Vuoto(QChar c) {
    return c.isSpace();
}

// The names Windows keeps for its devices, whatever the ending after them.
bool NomeDispositivo(const QString& nome) {
    // Only the part before the first dot counts, without blanks and in upper case: "com1.tar.gz"
    // gives "COM1" and matches, "COM10" has five characters and does not.
    const QString base = nome.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList riservati{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                       QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                       QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (riservati.contains(base)) return true;
    return base.size() == 4 &&
           (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))) &&
           base.at(3) >= u'0' && base.at(3) <= u'9';
}

void TogliFinale(QString& s) {
    while (!s.isEmpty() && (s.back() == u'.' || Vuoto(s.back())))
        s.chop(1);
}

// The UTF-8 length of one character (a surrogate pair counts once, as 4).
qsizetype ByteUtf8(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

} // namespace

QString NomeFileDaTesto(const QString& testo, qsizetype maxByte) {
    const QString t = testo.trimmed();
    bool soloPunti = true;
    for (const QChar c : t)
        if (c != u'.' && !Vuoto(c)) soloPunti = false;
    if (soloPunti || maxByte <= 0) return QString();

    // Character by character, whole code points: a pair of surrogates is one
    // character, a lone one is replaced.
    QString s;
    s.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c.isHighSurrogate() && i + 1 < t.size() && t.at(i + 1).isLowSurrogate()) {
            const char32_t u = QChar::surrogateToUcs4(c, t.at(i + 1));
            if (Vietato(u)) {
                s += u'_';
            } else {
                s += c;
                s += t.at(i + 1);
            }
            // Skips the low half, which was handled together with the high one.
            ++i;
            continue;
        }
        s += Vietato(c.unicode()) ? QChar(u'_') : c;
    }
    s = s.trimmed();
    // Neighbours are read from this unchanged copy. Read from s, "a..b" would become "a_.b",
    // because the first dot would already be gone when the second is tested.
    const QString letto = s;
    for (qsizetype i = 0; i < letto.size(); ++i)
        if (letto.at(i) == u'.' &&
            ((i > 0 && letto.at(i - 1) == u'.') || (i + 1 < letto.size() && letto.at(i + 1) == u'.')))
            s[i] = u'_';
    TogliFinale(s);
    if (s.isEmpty()) return QString();
    if (s.front() == u'.' || s.front() == u'-') s[0] = u'_';
    // Done before the cut, so that the added "_" counts towards maxByte.
    if (NomeDispositivo(s)) s.prepend(u'_');

    // Cut at the last whole character that fits.
    qsizetype byte = 0;
    qsizetype fine = 0;
    while (fine < s.size()) {
        const bool coppia =
            s.at(fine).isHighSurrogate() && fine + 1 < s.size() && s.at(fine + 1).isLowSurrogate();
        const char32_t u = coppia ? QChar::surrogateToUcs4(s.at(fine), s.at(fine + 1)) : s.at(fine).unicode();
        // Tested before adding, so byte never passes maxByte: with a limit of 4, "aèèb" stops at 1
        // + 2 = 3 and gives "aè".
        if (byte + ByteUtf8(u) > maxByte) break;
        byte += ByteUtf8(u);
        fine += coppia ? 2 : 1;
    }
    s.truncate(fine);
    // The cut can expose a new ending: "ab.cd" at 3 bytes is "ab.", then "ab".
    TogliFinale(s);
    return s;
}

QString PercorsoDaTesto(const QString& cartella, const QString& testo, qsizetype maxByte) {
    const QString nome = NomeFileDaTesto(testo, maxByte);
    if (nome.isEmpty()) {
        QString visibile;
        for (const QChar c : testo.left(80))
            visibile += c.isPrint() ? c : QChar(u'?');
        throw Exception(QStringLiteral("Nome di file non valido: \"") + visibile + u'"');
    }
    // filePath returns an absolute name as it is, ignoring the folder; nome cannot be absolute,
    // since separators and ":" are already "_".
    return QDir(cartella).filePath(nome);
}
