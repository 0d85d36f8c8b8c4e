/*
 * Checks the conversion between Windows-1252 bytes and Unicode text in both directions, including
 * the count of characters lost on the way to bytes.
 */
#include "framework/Cp1252.h"

#include "support/StampaQt.h"

#include <gtest/gtest.h>

TEST(Cp1252, OgniByteTornaUguale) {
    QByteArray tutti;
    for (int i = 0; i < 256; ++i)
        tutti.append(char(i));
    const QString testo = Cp1252::AnsiToString(tutti);
    ASSERT_EQ(testo.size(), 256);
    // Starts at -1 so that the 0 expected below proves the count is written even when nothing is
    // lost.
    int persi = -1;
    EXPECT_EQ(Cp1252::StringToAnsi(testo, &persi), tutti);
    EXPECT_EQ(persi, 0);
}

TEST(Cp1252, CaratteriNotevoli) {
    struct Caso {
        unsigned char byte;
        char16_t carattere;
    };
    // Bytes 81, 8D, 8F, 90 and 9D have no printable character and map to the control code of the
    // same number, which lets them survive a round trip.
    const Caso casi[] = {
        {0x80, u'\u20AC'}, {0x8A, u'\u0160'}, {0x92, u'\u2019'}, {0x96, u'\u2013'},
        {0x9F, u'\u0178'}, {0xE0, u'\u00E0'}, {0xE8, u'\u00E8'}, {0x81, u'\u0081'},
        {0x8D, u'\u008D'}, {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x9D, u'\u009D'},
    };
    for (const Caso& c : casi) {
        const QString s = Cp1252::AnsiToString(QByteArray(1, char(c.byte)));
        EXPECT_EQ(s.at(0).unicode(), c.carattere) << int(c.byte);
        EXPECT_EQ(Cp1252::CarattereToByte(c.carattere), int(c.byte));
    }
}

TEST(Cp1252, CaratteriNonRappresentabiliDiventanoPuntoInterrogativo) {
    int persi = 0;
    // Greek alpha, U+0080 (a C1 control Windows-1252 has no byte for) and an emoji (surrogate pair).
    const QString s =
        QStringLiteral("a") + QChar(0x03B1) + QChar(0x0080) + QString::fromUtf8("\xF0\x9F\x98\x80") + u'z';
    // The surrogate pair is replaced as one character, giving three question marks and not four.
    EXPECT_EQ(Cp1252::StringToAnsi(s, &persi), QByteArray("a???z"));
    EXPECT_EQ(persi, 3);
    EXPECT_FALSE(Cp1252::IsAnsiRappresentabile(s));
    EXPECT_TRUE(Cp1252::IsAnsiRappresentabile(QStringLiteral("Perché più € così")));
}
