#include "framework/Cp1252.h"

namespace Cp1252 {

namespace {

// 0x80..0x9F; the undefined bytes map to the C1 control of the same value.
constexpr char16_t kAlti[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

inline char16_t ByteToCarattere(unsigned char b) {
    return (b >= 0x80 && b <= 0x9F) ? kAlti[b - 0x80] : char16_t(b);
}

} // namespace

QString AnsiToString(const char* data, qsizetype len) {
    QString out(len, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < len; ++i)
        dst[i] = QChar(ByteToCarattere(static_cast<unsigned char>(data[i])));
    return out;
}

QString AnsiToString(const QByteArray& bytes) {
    return AnsiToString(bytes.constData(), bytes.size());
}

int CarattereToByte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
    for (int i = 0; i < 32; ++i)
        if (kAlti[i] == c) return 0x80 + i;
    return -1;
}

QByteArray StringToAnsi(const QString& text, int* persi) {
    QByteArray out;
    out.reserve(text.size());
    int nPersi = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        const int b = CarattereToByte(c);
        if (b >= 0) {
            out.append(char(b));
            continue;
        }
        ++nPersi;
        out.append('?');
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) ++i;
    }
    if (persi) *persi = nPersi;
    return out;
}

bool IsAnsiRappresentabile(const QString& text) {
    for (QChar c : text)
        if (CarattereToByte(c.unicode()) < 0) return false;
    return true;
}

} // namespace Cp1252
