#pragma once
// Windows-1252 ("ANSI") codec. Text files, INI files and definition files of
// the program are Windows-1252; Qt guarantees only UTF and Latin-1 codecs.
//
// Every one of the 256 bytes decodes to a character and encodes back to the
// same byte: the five bytes that Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) decode to the C1 control of the same value, as Windows does.

#include <QByteArray>
#include <QString>

namespace Cp1252 {

// The characters of the bytes 0x80..0x9F; the undefined bytes map to the C1
// control of the same value.
inline constexpr char16_t kCaratteriAlti[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The character of one byte.
constexpr char16_t CarattereDiByte(unsigned char b) {
    return (b >= 0x80 && b <= 0x9F) ? kCaratteriAlti[b - 0x80] : char16_t(b);
}

// Decodes Windows-1252 bytes to text. Never fails.
QString AnsiToString(const QByteArray& bytes);
QString AnsiToString(const char* data, qsizetype len);

// Encodes text to Windows-1252. A character with no Windows-1252 byte becomes
// "?" (a surrogate pair counts as one character); *persi, when given, receives
// how many characters were replaced.
QByteArray StringToAnsi(const QString& text, int* persi = nullptr);

// The byte of one character, or -1 when Windows-1252 cannot represent it.
int CarattereToByte(char16_t c);

// True when every character of the text has a Windows-1252 byte.
bool IsAnsiRappresentabile(const QString& text);

} // namespace Cp1252
