/*
 * Checks a print buffer of fixed-width lines together with small routines for dates and spaced
 * text. The buffer tests keep one order: set the line width, write at a row and column, append a
 * number of lines to a file, release. Rows never written come out as blanks of the full width.
 */
#include "framework/Cp1252.h"
#include "framework/LibCollection.h"

#include <QFile>
#include <QTemporaryDir>

#include "support/FileProva.h"
#include "support/StampaQt.h"

#include <gtest/gtest.h>

TEST(Collection, ScritturaInRigaEColonna) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stampa.txt"));
    InizializzaCollection(10);
    // Row 3, column 2, length 2: the text is cut to "AB" and one blank stays before it.
    ScriviInCollection(3, 2, 2, QStringLiteral("ABC"));
    ASSERT_TRUE(ScaricaCollection(3, file));
    LiberaCollection();
    EXPECT_EQ(LeggiBytes(file), QByteArray("          \r\n          \r\n AB       \r\n"));
}

TEST(Collection, ValorePiuCortoLasciaLaCoda) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stampa.txt"));
    InizializzaCollection(8);
    ScriviInCollection(1, 1, 8, QStringLiteral("12345"));
    // Only the characters of the new value are overwritten, so "AB" over "12345" leaves "AB345".
    ScriviInCollection(1, 1, 8, QStringLiteral("AB"));
    ScriviInCollection(2, 3, 8, QStringLiteral("più"));
    ASSERT_TRUE(ScaricaCollection(5, file));
    LiberaCollection();
    // Two lines written, three of blanks; appended after what the file held.
    EXPECT_EQ(LeggiBytes(file),
              QByteArray("AB345   \r\n  pi\xF9   \r\n        \r\n        \r\n        \r\n"));
    InizializzaCollection(4);
    ScriviInCollection(1, 1, 4, QStringLiteral("X"));
    ASSERT_TRUE(ScaricaCollection(1, file));
    LiberaCollection();
    EXPECT_TRUE(LeggiBytes(file).endsWith("        \r\nX   \r\n"));
}

TEST(Collection, ErroreDiScritturaRestituisceFalso) {
    InizializzaCollection(4);
    // The folder does not exist, so the file cannot be opened; the buffer still has to be
    // released.
    EXPECT_FALSE(ScaricaCollection(1, QStringLiteral("/cartella/inesistente/stampa.txt")));
    LiberaCollection();
}

TEST(Collection, PassoIndietroDellaData) {
    struct Caso {
        const char* data;
        uint16_t giorni;
        const char* attesa;
    };
    const Caso casi[] = {
        {"01/03/2024", 1, "29/02/2024"}, {"01/03/2025", 1, "28/02/2025"}, {"01/01/2025", 1, "31/12/2024"},
        {"15/06/2025", 0, "15/06/2025"}, {"01/03/1900", 1, "28/02/1900"}, // 1900 is not a leap year
        {"01/03/2100", 1, "28/02/2100"}, {"01/03/2000", 1, "29/02/2000"}, {"10/01/2025", 40, "01/12/2024"},
        {"1-3-2024", 1, "29/02/2024"},
    };
    for (const Caso& c : casi) {
        QString d = QString::fromLatin1(c.data);
        // The date is changed in place and the days taken off are returned. From 10/01/2025, ten
        // days lead to 31/12/2024 and thirty more to 01/12/2024.
        EXPECT_EQ(SottraiGiorniData(d, c.giorni), c.giorni);
        EXPECT_EQ(d, QString::fromLatin1(c.attesa)) << c.data << " - " << c.giorni;
    }
}

TEST(Collection, SpaziaTesto) {
    // The blanks follow every character, the last one included; zero or a negative count leaves
    // the text as it is.
    EXPECT_EQ(SpaziaTesto(1, QStringLiteral("12")), QStringLiteral("1 2 "));
    EXPECT_EQ(SpaziaTesto(0, QStringLiteral("12")), QStringLiteral("12"));
    EXPECT_EQ(SpaziaTesto(-2, QStringLiteral("12")), QStringLiteral("12"));
    EXPECT_EQ(SpaziaTesto(2, QStringLiteral("A")), QStringLiteral("A  "));
}
