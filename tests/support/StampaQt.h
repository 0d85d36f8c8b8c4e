/*
 * GoogleTest picks up these overloads when it prints values, writing text as UTF-8 and raw bytes
 * with escapes.
 */
#pragma once
// Readable GoogleTest output for Qt values.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toUtf8().constData() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << '"';
    for (char c : b) {
        // Without the cast, bytes from 0x80 up could be negative and index outside hex; 0x0A
        // prints as \x0A.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 32 && u < 127)
            *os << c;
        else {
            static const char* hex = "0123456789ABCDEF";
            *os << "\\x" << hex[u >> 4] << hex[u & 15];
        }
    }
    *os << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")).toUtf8().constData() << ']';
}
