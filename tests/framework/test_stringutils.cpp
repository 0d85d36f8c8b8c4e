/*
 * Checks the text helpers on Italian-style data: typed dates and numbers, character filters,
 * string arrays, QVariant conversions, hexadecimal and MD5 text, a reversible encoding and
 * colours. Many tests keep inputs and expected outputs in a local table and loop over it, printing
 * the input on failure, so a new case is one more row. S() turns the literals into QString on both
 * sides of a comparison. The tests share no state and need no order among themselves; the expected
 * year of a date typed without one is read from the clock.
 */
#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibStringUtils.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSize>

#include "support/StampaQt.h"

#include <gtest/gtest.h>

namespace {
// The literals are UTF-8, so accented letters and the euro sign must be decoded as such before
// they are compared.
QString S(const char* s) {
    return QString::fromUtf8(s);
}
} // namespace

// Input is laid out as DD/MM/YYYY but not validated. A two-digit year above 25 goes to the 1900s,
// the others to the 2000s: 010126 gives 1926, 010125 gives 2025. Five digits leave one for the
// year, so 01015 becomes 01/01/2005. Seven or nine digits fit no layout and come back unchanged.
TEST(StringUtils, DataDigitata) {
    const std::pair<const char*, const char*> casi[] = {
        {"", ""},
        {"   ", ""},
        // Day and month of one digit beside separators; two-digit years
        // pivot on the tax year's two digits (25).
        {"1/1/26", "01/01/1926"},
        {"5/3/85", "05/03/1985"},
        {"5/3/25", "05/03/2025"},
        {"5-3-1985", "05/03/1985"},
        {"5.3.1985", "05/03/1985"},
        {"1/1/2025", "01/01/2025"},
        {"5/3", "53"}, // no year: not a date
        {"01/01/26", "01/01/1926"},
        {"010126", "01/01/1926"},
        {"010125", "01/01/2025"},
        {"01015", "01/01/2005"},
        {"010100", "01/01/2000"},
        {"31122024", "31/12/2024"},
        {" 31.12.2024 ", "31/12/2024"},
        {"31/02/2024", "31/02/2024"}, // not checked here
        {"1234567", "1234567"},
        {"123456789", "123456789"},
    };
    for (const auto& [in, out] : casi)
        EXPECT_EQ(FormattaDataDigitata(S(in)), S(out)) << in;
}

// A valid date needs slashes and a real calendar day. 1900 is divisible by 100 but not by 400, so
// it has no 29 February, while 2000 has one. One-digit days and two-digit years are accepted.
TEST(StringUtils, DataValida) {
    const std::pair<const char*, bool> casi[] = {
        {"", false},           {"01/01/2025", true},  {"29/02/2024", true},  {"29/02/2025", false},
        {"29/02/1900", false}, {"29/02/2000", true},  {"31/04/2025", false}, {"1/1/2025", true},
        {"01-01-2025", false}, {"aa/bb/cccc", false}, {"1126", false},       {"00/01/2025", false},
        {"01/13/2025", false}, {"01/01/25", true},
    };
    for (const auto& [in, ok] : casi)
        EXPECT_EQ(IsDataValida(S(in)), ok) << in;
    QDate d;
    // The result arrives through the pointer, so ASSERT_TRUE ends the test before d is compared
    // when the conversion has failed.
    ASSERT_TRUE(StrToData(S("5/3/2025"), &d));
    EXPECT_EQ(d, QDate(2025, 3, 5));
    EXPECT_EQ(DataToStr(d), S("05/03/2025"));
    // An invalid date gives empty text. A null QString also equals an empty one, so this check
    // does not tell the two apart.
    EXPECT_EQ(DataToStr(QDate()), QString());
    // A year left out or given in two digits is completed from today's.
    ASSERT_TRUE(StrToData(S("5/3"), &d));
    EXPECT_EQ(d, QDate(QDate::currentDate().year(), 3, 5));
    ASSERT_TRUE(StrToData(S("5/3/25"), &d));
    EXPECT_EQ(d, QDate(2025, 3, 5));
}

TEST(StringUtils, ConversioniAAAAMMGG) {
    EXPECT_EQ(ConvDataToAAAAMMGG(S("05/03/2025")), S("20250305"));
    EXPECT_EQ(ConvDataToAAAAMMGG(S("  ")), QString());
    EXPECT_EQ(ConvAAAAMMGGToData(S("20250305")), S("05/03/2025"));
    EXPECT_EQ(ConvAAAAMMGGToData(S("")), QString());
}

// Milliseconds are padded to three digits, 45 becoming 045, so the long stamp has 17 characters
// and stamps of the same kind sort by time as text.
TEST(StringUtils, TimeStamp) {
    const QDateTime dt(QDate(2025, 3, 5), QTime(9, 7, 3, 45));
    EXPECT_EQ(GetTimeStamp(dt, false), S("20250305090703"));
    EXPECT_EQ(GetTimeStamp(dt, true), S("20250305090703045"));
}

// Dots group the integer part, and decimals stay as typed: 1234,567 becomes 1.234,567. Twelve
// integer digits are still grouped, thirteen come back untouched. Letters are dropped, a trailing
// minus moves to the front, and of the signs in +-1000 the first one stays. Text that is already
// grouped does not change.
TEST(StringUtils, FormattaNumero) {
    const std::pair<const char*, const char*> casi[] = {
        {"", ""},
        {"123", "123"},
        {"1234", "1.234"},
        {"1234,567", "1.234,567"},
        {"-1234567,5", "-1.234.567,5"},
        {"123456789012", "123.456.789.012"},
        {"1234567890123", "1234567890123"},
        {"12-", "-12"},
        {"+-1000", "+1.000"},
        {"1.234.567", "1.234.567"},
        {"EUR 1000,00", "1.000,00"},
        {"-0,5", "-0,5"},
    };
    for (const auto& [in, out] : casi)
        EXPECT_EQ(FormattaNumero(S(in)), S(out)) << in;
}

// Text that is no number, such as abc, counts as zero and is blanked. Other values keep their
// exact spelling, so 1.234,00 does not lose its dot or its decimals.
TEST(StringUtils, AzzeraSeZero) {
    const std::pair<const char*, const char*> casi[] = {
        {"0", ""},    {"0,00", ""}, {"-0", ""},       {"", ""},
        {"abc", ""},  {"12", "12"}, {"0,01", "0,01"}, {"1.234,00", "1.234,00"},
        {"-3", "-3"},
    };
    for (const auto& [in, out] : casi)
        EXPECT_EQ(AzzeraSeZero(S(in)), S(out)) << in;
}

// A KB is 1024 bytes, but each larger unit is 1000 times the one before: 2000000000 / 1024000000
// is 1.953, shown as 1,95 GB. The unit changes only past its limit, so 1024 is still in bytes and
// 1024000 is still 1000 KB, while one byte more moves up.
TEST(StringUtils, FormattaDimensione) {
    const std::pair<uint64_t, const char*> casi[] = {
        {0, "0 bytes"},
        {1024, "1024 bytes"},
        {1025, "1 KB"},
        {1536, "1,5 KB"},
        {2000000000ULL, "1,95 GB"},
        {4294967296ULL, "4,19 GB"}, // over 4 GiB: not wrapped to 0
        {5000000000000ULL, "4,88 TB"},
        {1024000ULL, "1000 KB"},
        {1024001ULL, "1 MB"},
    };
    for (const auto& [in, out] : casi)
        EXPECT_EQ(FormattaDimensione(in), S(out)) << in;
}

TEST(StringUtils, TroncaDecimali) {
    struct Caso {
        double valore;
        int16_t decimali;
        double atteso;
    };
    const Caso casi[] = {
        {1.239, 2, 1.23},          {-1.239, 2, -1.23},  {2.675, 2, 2.67}, {1.005, 2, 1.0},
        {0.1 + 0.2, 1, 0.3},       {1.9999999, 2, 2.0}, // rounded at the sixth decimal first
        {123456.789, 0, 123456.0}, {0.0, 2, 0.0},       {1e-9, 3, 0.0},   {99999999.995, 2, 99999999.99},
    };
    for (const Caso& c : casi)
        EXPECT_DOUBLE_EQ(TroncaDecimali(c.valore, c.decimali), c.atteso) << c.valore;
}

// Exact halves go to the even number: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. A
// total of zero gives 0 instead of dividing. In the last row, position times 100 would not fit in
// 32 bits.
TEST(StringUtils, CalcolaPercentuale) {
    struct Caso {
        int totale, posizione, atteso;
    };
    const Caso casi[] = {
        {0, 5, 0},
        {5, 0, 0},
        {200, 1, 0},
        {8, 1, 12},
        {200, 5, 2},
        {200, 3, 2},
        {3, 1, 33},
        {3, 2, 67},
        {10, 10, 100},
        {8, 3, 38},
        {2000000000, 2000000000, 100},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(CalcolaPercentuale(c.totale, c.posizione), c.atteso) << c.totale << "/" << c.posizione;
}

TEST(StringUtils, FiltriDiCaratteri) {
    const TSetCaratteri cifre = TSetCaratteri::Intervallo(u'0', u'9');
    const TSetCaratteri separatori = TSetCaratteri::Di(u"/-. ");
    EXPECT_EQ(FiltraCaratteri(S("01/02-2025"), cifre), S("01022025"));
    EXPECT_EQ(EliminaCaratteri(S("01/02-2025 x"), separatori), S("01022025x"));
    EXPECT_EQ(ContaCaratteri(S("a1b2c3"), cifre), 3);
    // Positions count from 1, which leaves 0 free to mean that no character of the set was found.
    EXPECT_EQ(PosPrimoCarattere(cifre, S("abc4d")), 4);
    EXPECT_EQ(PosPrimoCarattere(cifre, S("abc")), 0);
    // Characters above 255 never belong to a set.
    EXPECT_EQ(FiltraCaratteri(S("€1"), TSetCaratteri::Di(u"€1")), S("1"));
    EXPECT_EQ(EliminaCaratteriIniziali(S("000120"), u'0'), S("120"));
    EXPECT_EQ(EliminaCaratteriIniziali(S("000"), u'0'), QString());
    EXPECT_EQ(SostituisciCarattere(S("a.b.c"), u'.', u','), S("a,b,c"));

    // Empty text fails the first two checks but passes the third, which forbids characters rather
    // than requiring some. The underscore counts as alphanumeric but is not among the allowed
    // characters, while plus and minus are the reverse.
    const std::tuple<const char*, bool, bool, bool> tests[] = {
        // text, IsSoloCifre, IsSoloAlfanumerico, IsSoloCaratteriAmmessi
        {"", false, false, true},      {"123", true, true, true},     {"12_a", false, true, false},
        {"+12-3", false, false, true}, {"12 3", false, false, false}, {"è", false, false, false},
    };
    for (const auto& [t, cifreSole, alfa, ammessi] : tests) {
        EXPECT_EQ(IsSoloCifre(S(t)), cifreSole) << t;
        EXPECT_EQ(IsSoloAlfanumerico(S(t)), alfa) << t;
        EXPECT_EQ(IsSoloCaratteriAmmessi(S(t)), ammessi) << t;
    }
}

TEST(StringUtils, SostituisciTestoERiempimenti) {
    EXPECT_EQ(SostituisciTesto(S("2025"), S("2024"), S("au-2025.res e 2025")), S("au-2024.res e 2024"));
    // A replacement that contains the old text does not loop for ever.
    EXPECT_EQ(SostituisciTesto(S("a"), S("aa"), S("bab")), S("baab"));
    // An empty search text matches nothing, so the input returns unchanged.
    EXPECT_EQ(SostituisciTesto(S(""), S("x"), S("abc")), S("abc"));
    // Padding sets a minimum width and does not cut: five characters stay five when three are
    // asked for.
    EXPECT_EQ(RiempiASinistra(S("12345"), 3, u'0'), S("12345"));
    EXPECT_EQ(RiempiASinistra(S("7"), 3, u'0'), S("007"));
    EXPECT_EQ(RiempiADestra(S("ab"), 4, u' '), S("ab  "));
    EXPECT_EQ(BoolToSiNo(true), S("Si"));
    EXPECT_EQ(BoolToSiNo(false), S("No"));
}

// The array's size, set by the caller, decides how many pieces are kept. With three slots the
// fourth piece d is dropped, and with two slots the missing piece overwrites the old x with empty
// text. Pieces are trimmed.
TEST(StringUtils, ArrayDiStringhe) {
    TArrayOfString tre(3);
    DividiStringa(S("a; b ;c;d"), tre, u';');
    EXPECT_EQ(tre, (TArrayOfString{S("a"), S("b"), S("c")}));
    TArrayOfString due(2, S("x"));
    DividiStringa(S("a"), due, u';');
    EXPECT_EQ(due, (TArrayOfString{S("a"), S("")}));
    EXPECT_EQ(UnisciStringhe(tre, S(", ")), S("a, b, c"));
    EXPECT_EQ(UnisciStringhe(TArrayOfString{}, S(",")), QString());
    EXPECT_EQ(UnisciInteri({1, -2, 30}, S(";")), S("1;-2;30"));
    // A null variant keeps its place as an empty field, so the fields after it do not shift.
    EXPECT_EQ(UnisciVarianti({QVariant(1), QVariant(2.5), QVariant(), QVariant(S("x"))}, S("|")),
              S("1|2,5||x"));
    // The search ignores case and its index counts from 0, unlike PosPrimoCarattere.
    EXPECT_EQ(PosTestoInArray(S("B"), tre), 1);
    EXPECT_EQ(IndiceTestoInArray(S("z"), tre), -1);
    EXPECT_EQ(PosTestoInArray(S(""), TArrayOfString{S("a"), S("")}), 1);
    EXPECT_FALSE(IsArrayStringheVuoto(tre));
    // Clearing blanks the elements but keeps the size, and an array of blanks counts as empty just
    // like one with no elements.
    AzzeraArrayStringhe(tre);
    EXPECT_TRUE(IsArrayStringheVuoto(tre));
    EXPECT_EQ(tre.size(), 3u);
    EXPECT_TRUE(IsArrayStringheVuoto({}));
}

// The two conversions treat null differently: as text it is empty, as an integer it is the
// default. The text default serves types with no text form, such as QSize; the integer default
// also covers 1e12, which exceeds 32 bits.
TEST(StringUtils, Varianti) {
    EXPECT_EQ(VariantToStrDef(QVariant(), S("d")), QString());
    EXPECT_EQ(VariantToStrDef(QVariant(12), S("d")), S("12"));
    EXPECT_EQ(VariantToStrDef(QVariant(1234.5), S("d")), S("1234,5"));
    EXPECT_EQ(VariantToStrDef(QVariant(QDate(2025, 1, 2)), S("d")), S("02/01/2025"));
    EXPECT_EQ(VariantToStrDef(QVariant::fromValue(QSize(1, 2)), S("d")), S("d"));
    EXPECT_EQ(VariantToIntDef(QVariant(S("42")), -1), 42);
    EXPECT_EQ(VariantToIntDef(QVariant(S("4x")), -1), -1);
    EXPECT_EQ(VariantToIntDef(QVariant(), -1), -1);
    EXPECT_EQ(VariantToIntDef(QVariant(2.5), -1), 2);
    EXPECT_EQ(VariantToIntDef(QVariant(1e12), -1), -1);
    EXPECT_EQ(VariantToIntDef(QVariant(true), -1), 1);
}

TEST(StringUtils, EsadecimaleEMD5) {
    EXPECT_EQ(StringToHex(QByteArray("ABC")), S("414243"));
    EXPECT_EQ(HexToString(S("414243")), S("ABC"));
    EXPECT_EQ(HexToString(S("E0")), S("à"));
    // With an odd number of digits the last one stands alone as a byte, so the final 4 becomes
    // 0x04.
    EXPECT_EQ(HexToString(S("4142434")), S("ABC\x04"));
    EXPECT_THROW(HexToString(S("4G")), EConvertError);
    EXPECT_THROW(HexToString(S("-1")), EConvertError);
    const std::pair<const char*, const char*> md5[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6"},
    };
    for (const auto& [in, out] : md5)
        EXPECT_EQ(CalcolaMD5(S(in)), S(out)) << in;
}

TEST(StringUtils, CodificaEDecodificaSonoInverse) {
    const char* campioni[] = {"", "a", "password", "Pässwörd€ 123!", "\x01\x7f\xc3\xbf"};
    for (const char* c : campioni) {
        const QString s = S(c);
        const QString codificato = CodificaStringa(s);
        EXPECT_EQ(DecodificaStringa(codificato), s) << c;
        // Only texts longer than three characters must differ from their encoded form; very short
        // ones may coincide with it.
        if (s.size() > 3) {
            EXPECT_NE(codificato, s);
        }
        // Stored as hexadecimal text, the round trip still holds.
        EXPECT_EQ(DecodificaStringa(HexToString(StringToHex(codificato))), s);
    }
    // The fixed seed repeats the same 500 strings on each run, so a failure can be reproduced.
    // Lengths go from 0 to 39, which includes empty text.
    QRandomGenerator rng(20250305);
    for (int i = 0; i < 500; ++i) {
        QString s;
        const int n = int(rng.bounded(40));
        for (int k = 0; k < n; ++k)
            s.append(QChar(char16_t(rng.bounded(32, 256))));
        // Only Windows-1252 characters survive the 8-bit round trip.
        s = Cp1252::AnsiToString(Cp1252::StringToAnsi(s));
        ASSERT_EQ(DecodificaStringa(CodificaStringa(s)), s);
    }
}

TEST(StringUtils, Colori) {
    EXPECT_EQ(StringToColore(S("")), -1);
    EXPECT_EQ(StringToColore(S("$FF0000")), 0xFF0000);
    EXPECT_EQ(StringToColore(S("clRed")), 0x0000FF);
    EXPECT_EQ(StringToColore(S("clnonesiste")), -1);
    EXPECT_EQ(ColoreToQColor(0xFF0000), QColor(0, 0, 255)); // blue first
    // Blue is the high byte: C4 is 196, FF is 255 and E1 is 225, which QColor takes as red 225,
    // green 255, blue 196.
    EXPECT_EQ(ColoreToQColor(0xC4FFE1), QColor(225, 255, 196));
}

// Lines kept for a run come back one by one as they were given, whatever
// they hold.
TEST(StringUtils, ElencoRigheRestituisceOgniRigaComEra) {
    TElencoRighe elenco;
    EXPECT_TRUE(elenco.isEmpty());
    EXPECT_EQ(elenco.Righe(), QStringList());
    // Empty lines in the middle and at the end, and a line with its own newline, would be lost or
    // split if the list were kept as text joined by newlines.
    const QStringList righe{"10000000017: manca il sottoscrittore", "", "due\nrighe", "àèìòù €", ""};
    for (const QString& r : righe)
        elenco << r;
    EXPECT_FALSE(elenco.isEmpty());
    EXPECT_EQ(elenco.size(), righe.size());
    EXPECT_EQ(elenco.Righe(), righe);
    elenco.clear();
    EXPECT_TRUE(elenco.isEmpty());
    elenco << "una";
    EXPECT_EQ(elenco.Righe(), QStringList{"una"});
}
