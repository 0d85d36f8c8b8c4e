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
