#include "taxpayers/LibCreaCodFisc.h"

#include "support/StampaQt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Results are compared exactly: each expected literal is the double nearest to
// the decimal answer, which is what a rounding done on decimal text gives.

TEST(Arrotonda, Centesimi) {
    const std::pair<double, double> casi[] = {
        // Values that binary floating point holds just below the half cent.
        {0.285, 0.29},
        {1.005, 1.01},
        {2.675, 2.68},
        {-2.675, -2.68},
        {1.115, 1.12},
        {8.325, 8.33},
        {1234567.895, 1234567.9},
        {-1234567.895, -1234567.9},
        {0.1 + 0.2, 0.3},
        // Only the third decimal decides.
        {2.345, 2.35},
        {2.3449, 2.34},
        {2.3499999, 2.35},
        {-2.345, -2.35},
        {2.495, 2.5},
        {0.004, 0},
        {0.005, 0.01},
        {9.995, 10},
        {99999.999, 100000},
        {123.4, 123.4},
        {12, 12},
        {0, 0},
        {1e-7, 0},
        {1e20, 1e20},
    };
    for (const auto& [valore, atteso] : casi) {
        EXPECT_EQ(Arrotonda(1, valore), atteso) << valore;
        EXPECT_EQ(Arrotonda(2, valore), atteso) << valore; // any mode but 0 keeps the cents
    }
}

TEST(Arrotonda, Unita) {
    // Whole euros, up from 50 cents of the value itself: 2.495 to 2.499 are
    // below the half and go down, as the return's amounts do.
    const std::pair<double, double> casi[] = {
        {0.5, 1},
        {1.5, 2},
        {2.5, 3},
        {-0.5, -1},
        {-2.5, -3},
        {2.49, 2},
        {2.50, 3},
        {2.495, 2},
        {2.499, 2},
        {2.4999999, 2},
        {-2.495, -2},
        {0.495, 0},
        {0.494, 0},
        {0.285, 0},
        {2.675, 3},
        {-2.675, -3},
        {1234567.895, 1234568},
        {1234567.495, 1234567},
        {9069.61, 9070},
        {11070.06, 11070},
        {8884551090.55, 8884551091},
        {999.5, 1000},
        {0, 0},
        {7, 7},
        {0.1 + 0.2 + 2.2, 3}, // 2.5000000000000004: its text is 2.5
        {1e15, 1e15},
    };
    for (const auto& [valore, atteso] : casi)
        EXPECT_EQ(Arrotonda(0, valore), atteso) << valore;
}

TEST(Arrotonda, SegnoEValoriNonFiniti) {
    // A negative amount that rounds to nothing does not come back as "-0".
    EXPECT_FALSE(std::signbit(Arrotonda(1, -0.004)));
    EXPECT_FALSE(std::signbit(Arrotonda(0, -0.4)));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Arrotonda(1, inf), inf);
    EXPECT_EQ(Arrotonda(0, -inf), -inf);
    EXPECT_TRUE(std::isnan(Arrotonda(1, std::numeric_limits<double>::quiet_NaN())));
}

TEST(Arrotonda, TroncaCifreDecimali) {
    struct Caso {
        int decimali;
        double valore;
        double atteso;
    };
    const Caso casi[] = {
        {2, 2.675, 2.67},
        {2, 2.679, 2.67},
        {2, -2.679, -2.67},
        {3, 2.3449, 2.344},
        {2, 1.239, 1.23},
        {2, 0.285, 0.28},
        {0, 12.9, 12},
        {0, -12.9, -12},
        {2, 12, 12},
        {5, 0.1, 0.1},
        {-1, 12.34, 12},
        // Exponent form is left as it is.
        {2, 1e-7, 1e-7},
        {2, 1.5e20, 1.5e20},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(TroncaCifreDecimali(c.decimali, c.valore), c.atteso) << c.valore;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(TroncaCifreDecimali(2, inf), inf);
}

TEST(Arrotonda, FormattaDueDecimali) {
    const std::pair<const char*, const char*> casi[] = {
        {"12", "12,00"},    {"12,5", "12,50"},       {"12,345", "12,345"}, {"12,", "12,"},
        {"12,34", "12,34"}, {"1.234,5", "1.234,50"}, {"-3", "-3,00"},      {"-3,1", "-3,10"},
    };
    for (const auto& [testo, atteso] : casi) {
        EXPECT_EQ(FormattaDueDecimali(QString::fromUtf8(testo)), QString::fromUtf8(atteso)) << testo;
        QString risultato = QStringLiteral("x");
        FormattaDueDecimali(QString::fromUtf8(testo), risultato);
        EXPECT_EQ(risultato, QString::fromUtf8(atteso)) << testo;
    }
}
