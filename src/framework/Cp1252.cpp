/*
 * Converts between Windows-1252 bytes and QString with the table of the header, one byte to one
 * UTF-16 unit. Encoding and the representability test both rest on CarattereToByte, so they agree
 * on what can be written.
 */
#include "framework/Cp1252.h"

namespace Cp1252 {

QString AnsiToString(const char* data, qsizetype len) {
    QString out(len, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < len; ++i)
        dst[i] = QChar(CarattereDiByte(static_cast<unsigned char>(data[i])));
    return out;
}

QString AnsiToString(const QByteArray& bytes) {
    return AnsiToString(bytes.constData(), bytes.size());
}

int CarattereToByte(char16_t c) {
    // Outside 0x80..0x9F, byte and character have the same value. The rest is searched in the
    // table: U+20AC is at index 0 and gives 0x80, while U+0080 is not there and gives -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
    for (int i = 0; i < 32; ++i)
        if (kCaratteriAlti[i] == c) return 0x80 + i;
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
        // Skips the low half of a pair, so it yields one "?" and one count; a lone surrogate is
        // replaced by itself.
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
