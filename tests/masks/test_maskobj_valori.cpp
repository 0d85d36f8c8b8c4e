// The value model of the mask fields, with no widget at all: every input
// type written through the three accessors and read back through them.

#include "masks/LibMaskObj.h"
#include "masks/LibMaskObjList.h"

#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"

#include "CampiProva.h"
#include "support/StampaQt.h"

#include <QDate>

#include <gtest/gtest.h>

#include <variant>

namespace {

std::unique_ptr<TMaskObj> Campo(int tipo, int lenCampo = 20, int shortView = 0) {
    return CampoProva(tipo, lenCampo, shortView);
}

using TValore = std::variant<QString, int32_t, double>;

// One write and what must be read back from it. The type of Scritto picks the accessor used for
// writing, so the same number can be tried as text, as int32_t or as double; the other columns are
// read whichever way it was written.
struct TCaso {
    int Tipo;
    int LenCampo;
    int ShortView;
    TValore Scritto;
    QString Mostrato; // the control's text
    // Differs from Mostrato in the grouping dots: an amount shown as 1.234,50 is returned as
    // 1234,50. The decimals shown are kept in both.
    QString Stringa;  // AsString
    // Conversion depends on the type. An amount of 1234,5 rounds to 1235, an integer field given
    // 7.9 drops the fraction and holds 7, and a date answers 0. A value too large stops at the
    // ends of int32_t, so -9999999999 reads as INT32_MIN.
    int32_t Intero;   // AsInteger
    // For a date this is a day number: 18/05/2025 is 45795. A fraction of a day is dropped, so
    // 45795.75 reads back as 45795.
    double Reale;     // AsFloat
    bool Rosso = false;
};

// The final branch uses std::get without a test because double is the one alternative left after
// the two checks above it.
void Scrivi(TMaskObj& c, const TValore& v) {
    if (auto s = std::get_if<QString>(&v))
        c.SetAsString(*s);
    else if (auto i = std::get_if<int32_t>(&v))
        c.SetAsInteger(*i);
    else
        c.SetAsFloat(std::get<double>(v));
}

// Builds the label that identifies a row in a failure report, including which accessor wrote the
// value.
QString Descrivi(const TCaso& k) {
    QString v;
    if (auto s = std::get_if<QString>(&k.Scritto))
        v = QStringLiteral("AsString \"%1\"").arg(*s);
    else if (auto i = std::get_if<int32_t>(&k.Scritto))
        v = QStringLiteral("AsInteger %1").arg(*i);
    else
        v = QStringLiteral("AsFloat %1").arg(std::get<double>(k.Scritto), 0, 'g', 17);
    // The text of the value goes in last, so a percent sign and digit inside it could not be taken
    // for one of the other placeholders.
    return QStringLiteral("tipo %1, len %2, short %3, %4")
        .arg(k.Tipo)
        .arg(k.LenCampo)
        .arg(k.ShortView)
        .arg(v);
}

QString S(const char* s) {
    return QString::fromUtf8(s);
}

} // namespace

// Runs one write per field and then reads it through the text, the three accessors, the colour and
// the filled-in state, so a disagreement between two of them shows up on the row that causes it.
TEST(MaskObjValori, OgniTipoPerLeTreVie) {
    // Longer than the columns used in the table, so a memo that cut its text at some default
    // length would fail. A memo given a length of 10 does cut: "riga uno riga due" becomes "riga
    // uno r".
    const QString lungo = QString(300, u'A');
    // Halves round away from zero: 12,345 gives 12,35 and -12,5 gives -13. The row with 2.675
    // guards against rounding the raw double, which lies just below that number and would give
    // 2,67 where 2,68 is expected. Stray characters are treated by type: a month reads "1a2" as
    // 12, while an integer reads "12a" as 12 but "1-2" as 0.
    const TCaso casi[] = {
        // Amounts to the cent: grouping, two decimals, blank zero, red negatives.
        {2, 13, 0, S("1.234,5"), S("1.234,50"), S("1234,50"), 1235, 1234.5},
        {2, 13, 0, S("0"), S(""), S(""), 0, 0},
        {2, 13, 0, S("-3"), S("-3,00"), S("-3,00"), -3, -3, true},
        {2, 13, 0, S("12,345"), S("12,35"), S("12,35"), 12, 12.35},
        {2, 13, 0, S("abc"), S(""), S(""), 0, 0},
        {2, 13, 0, int32_t(1234567), S("1.234.567,00"), S("1234567,00"), 1234567, 1234567},
        {2, 13, 0, 2.675, S("2,68"), S("2,68"), 3, 2.68},
        {2, 13, 0, 0.004, S(""), S(""), 0, 0},
        {3, 13, 0, S("-1.234,567"), S("-1.234,57"), S("-1234,57"), -1235, -1234.57, true},
        // An amount is never cut to the column's length.
        {2, 0, 0, S("1.234.567,89"), S("1.234.567,89"), S("1234567,89"), 1234568, 1234567.89},
        {3, 5, 0, -9999999999.0, S("-9.999.999.999,00"), S("-9999999999,00"), INT32_MIN, -9999999999.0, true},
        // Amounts to the unit, and their short view.
        {4, 13, 0, S("1234,5"), S("1.235,00"), S("1235,00"), 1235, 1235},
        {4, 13, 1, S("1234,5"), S("1235"), S("1235"), 1235, 1235},
        {5, 13, 0, -0.5, S("-1,00"), S("-1,00"), -1, -1, true},
        {4, 13, 0, 0.4, S(""), S(""), 0, 0},
        {5, 13, 1, int32_t(-2500), S("-2500"), S("-2500"), -2500, -2500, true},
        // Percentages: no rounding, no grouping.
        {6, 6, 0, S("50"), S("50,00"), S("50,00"), 50, 50},
        {6, 6, 0, S("0"), S(""), S(""), 0, 0},
        {6, 9, 0, S("33,3333"), S("33,3333"), S("33,3333"), 33, 33.3333},
        // Dates, typed short and written as day numbers.
        {7, 10, 0, S("180525"), S("18/05/2025"), S("18/05/2025"), 0, 45795},
        {7, 10, 0, S("180599"), S("18/05/1999"), S("18/05/1999"), 0, 36298},
        {7, 10, 0, S("18052025"), S("18/05/2025"), S("18/05/2025"), 0, 45795},
        {7, 10, 0, S("3225"), S(""), S(""), 0, 0},
        {7, 10, 0, S("31/02/2025"), S(""), S(""), 0, 0},
        {7, 10, 0, int32_t(42), S(""), S(""), 0, 0},
        {7, 10, 0, 45795.75, S("18/05/2025"), S("18/05/2025"), 0, 45795},
        {7, 10, 0, 0.0, S(""), S(""), 0, 0},
        // A date column shorter than its text still shows the whole date.
        {7, 8, 0, S("010124"), S("01/01/2024"), S("01/01/2024"), 0, 45292},
        {50, 8, 0, S("01/01/2024"), S("01/01/2024"), S("01/01/2024"), 0, 45292},
        // Numbers beyond 15 digits or below a ten-thousandth keep their value.
        {2, 13, 0, S("99999999999999999999"), S("100000000000000000000,00"), S("100000000000000000000,00"),
         INT32_MAX, 1e20},
        {26, 13, 0, 0.00001, S("0,00001"), S("0,00001"), 0, 0.00001},
        // Integers.
        {9, 5, 0, S("1.234"), S("1234"), S("1234"), 1234, 1234},
        {9, 5, 0, S("12a"), S("12"), S("12"), 12, 12},
        {9, 5, 0, S("0"), S(""), S(""), 0, 0},
        {9, 5, 0, 7.9, S("7"), S("7"), 7, 7},
        {10, 5, 0, int32_t(-42), S("-42"), S("-42"), -42, -42, true},
        {10, 5, 0, S("1-2"), S(""), S(""), 0, 0},
        // Too large for the field: held at the limit, for the range check to see.
        {9, 5, 0, S("99999999999"), S("2147483647"), S("2147483647"), INT32_MAX, 2147483647},
        // Check boxes.
        {12, 1, 0, S("x"), S(""), S(""), 0, 0},
        {12, 1, 0, S(" X "), S("X"), S("X"), 1, 1},
        {12, 1, 0, int32_t(5), S("X"), S("X"), 1, 1},
        {12, 1, 0, 0.0, S(""), S(""), 0, 0},
        // Option lists and months.
        {13, 1, 0, S("m"), S("m"), S("m"), 0, 0},
        {14, 1, 0, S("SI"), S("S"), S("S"), 0, 0},
        {15, 2, 0, S("7"), S("07"), S("07"), 7, 7},
        {15, 2, 0, S("0"), S(""), S(""), 0, 0},
        {15, 2, 0, S("1a2"), S("12"), S("12"), 12, 12},
        {15, 2, 0, int32_t(3), S("03"), S("03"), 3, 3},
        {15, 2, 0, 11.9, S("11"), S("11"), 11, 11},
        {23, 3, 0, S("ABCD"), S("ABC"), S("ABC"), 0, 0},
        // Free numbers.
        {16, 10, 0, S("1.234,25"), S("1.234,25"), S("1234,25"), 1234, 1234.25},
        {16, 10, 0, 1.5, S("1,5"), S("1,5"), 2, 1.5},
        // Amounts without decimals are rounded half-up, never cut.
        {24, 13, 0, S("12,99"), S("13"), S("13"), 13, 13},
        {24, 13, 0, S("12,49"), S("12"), S("12"), 12, 12},
        {24, 13, 0, S("1234567,4"), S("1.234.567"), S("1234567"), 1234567, 1234567},
        {24, 13, 1, S("1234567,5"), S("1234568"), S("1234568"), 1234568, 1234568},
        {25, 13, 0, S("-12,5"), S("-13"), S("-13"), -13, -13, true},
        {26, 13, 0, S("1234,5678"), S("1.234,5678"), S("1234,5678"), 1235, 1234.5678},
        // Texts: trimmed and cut to the column's length.
        {1, 5, 0, S("  abcdefg "), S("abcde"), S("abcde"), 0, 0},
        {1, 5, 0, int32_t(42), S("42"), S("42"), 42, 42},
        {1, 5, 0, 1.5, S("1,5"), S("1,5"), 0, 1.5},
        {1, 0, 0, S("abc"), S(""), S(""), 0, 0},
        {8, 5, 0, S("0123"), S("0123"), S("0123"), 123, 123},
        {19, 4, 0, S("3105"), S("3105"), S("3105"), 3105, 3105},
        {20, 6, 0, S("102010"), S("102010"), S("102010"), 102010, 102010},
        {65, 10, 0, S("Voce"), S("Voce"), S("Voce"), 0, 0},
        // Memos: a memo without a length keeps the whole text.
        {60, 0, 0, lungo, lungo, lungo, 0, 0},
        {60, 10, 0, S("riga uno riga due"), S("riga uno r"), S("riga uno r"), 0, 0},
        // Codes.
        {100, 16, 0, S("RSSMRA80A01H501U"), S("RSSMRA80A01H501U"), S("RSSMRA80A01H501U"), 0, 0},
        {101, 11, 0, S("IT 0123-456"), S("0123456"), S("0123456"), 123456, 123456},
        {105, 3, 0, S("Z404"), S("Z40"), S("Z40"), 0, 0},
        // No control, and buttons, hold no value.
        {0, 10, 0, S("abc"), S(""), S(""), 0, 0},
        {66, 10, 0, S("abc"), S(""), S(""), 0, 0},
    };
    for (const TCaso& k : casi) {
        SCOPED_TRACE(Descrivi(k).toStdString());
        auto c = Campo(k.Tipo, k.LenCampo, k.ShortView);
        Scrivi(*c, k.Scritto);
        // Asked first, while a number written has no text made yet.
        EXPECT_EQ(c->Compilato(), !k.Stringa.isEmpty());
        EXPECT_EQ(c->TestoControllo(), k.Mostrato);
        EXPECT_EQ(c->AsString(), k.Stringa);
        EXPECT_EQ(c->AsInteger(), k.Intero);
        // Compares within a few units in the last place, because the values come out of decimal
        // text and rounding and need not match the literal bit for bit.
        EXPECT_DOUBLE_EQ(c->AsFloat(), k.Reale);
        // Written as an equality of two booleans so that rows which are not red are checked as
        // well: a positive or blank value left red would fail.
        EXPECT_EQ(c->ColoreTesto() == QColor(255, 0, 0), k.Rosso);
        // Asked again now that the text has been made by the calls above: the answer must be the
        // same as before it existed.
        EXPECT_EQ(c->Compilato(), !k.Stringa.isEmpty());
    }
}

// The colour must follow the latest value: a field that once held a negative amount does not stay
// red.
TEST(MaskObjValori, ColoreTornaNormaleConUnValorePositivo) {
    auto c = Campo(TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR);
    c->SetAsFloat(-1);
    EXPECT_EQ(c->ColoreTesto(), QColor(255, 0, 0));
    c->SetAsFloat(1);
    EXPECT_FALSE(c->ColoreTesto().isValid()); // the system window-text colour
}

TEST(MaskObjValori, Predefiniti) {
    EXPECT_EQ(Campo(TIPO_INPUT_DATA_DAY)->AsString(),
              QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));

    // Options are numbered from 1 to the count. Position 0 is outside the list and gives back the
    // fallback passed by the caller, here "?".
    auto mf = Campo(TIPO_INPUT_M_F);
    ASSERT_EQ(mf->GetCountComboBox(), 2);
    EXPECT_EQ(mf->GetValoreComboBox(1, S("?")), S("M"));
    EXPECT_EQ(mf->GetDescrizioneComboBox(2, S("?")), S("Femminile"));
    EXPECT_EQ(mf->GetValoreComboBox(0, S("?")), S("?"));
    auto sn = Campo(TIPO_INPUT_S_N);
    EXPECT_EQ(sn->GetDescrizioneComboBox(1, S("?")), S("Si"));
    EXPECT_EQ(sn->IndexValoreComboBox(S("n")), 2);
    // Month values have two digits, "01" to "12", which is why a month typed as 7 has to be held
    // as 07 to be found in the list.
    auto mesi = Campo(TIPO_INPUT_MESI);
    ASSERT_EQ(mesi->GetCountComboBox(), 12);
    EXPECT_EQ(mesi->GetValoreComboBox(1, S("")), S("01"));
    EXPECT_EQ(mesi->GetValoreComboBox(12, S("")), S("12"));
    EXPECT_EQ(mesi->GetDescrizioneComboBox(12, S("?")), S(""));
    int32_t a = 0, b = 0;
    mesi->GetIntRange(a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 12);
    // Option operations are ignored by types without a list.
    auto testo = Campo(TIPO_INPUT_STRINGA);
    testo->AddItemComboBox(S("A"), S("B"));
    EXPECT_EQ(testo->GetCountComboBox(), 0);

    // As strings the limits come out plain, "9999999999", without the grouping and decimals that
    // the exit message adds for the user.
    QString min, max;
    Campo(TIPO_INPUT_INT_0_MAX)->GetStringRange(min, max);
    EXPECT_EQ(min, S("0"));
    EXPECT_EQ(max, S("99999"));
    Campo(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR)->GetStringRange(min, max);
    EXPECT_EQ(min, S("0"));
    EXPECT_EQ(max, S("9999999999"));
    Campo(TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR)->GetStringRange(min, max);
    EXPECT_EQ(min, S("-9999999999"));
    Campo(TIPO_INPUT_DECIMAL_0_100)->GetStringRange(min, max);
    EXPECT_EQ(max, S("100"));
    Campo(TIPO_INPUT_DATA)->GetStringRange(min, max);
    EXPECT_EQ(min, S(""));
    // A date's limits are day numbers on the same scale as AsFloat, with 2 for the first day of
    // 1900, so a typed date can be compared with them as a number.
    double fa = 0, fb = 0;
    Campo(TIPO_INPUT_DATA)->GetFloatRange(fa, fb);
    EXPECT_EQ(fa, 2);     // 01/01/1900
    EXPECT_EQ(fb, 73050); // 31/12/2099
}

// Shows how limits that cannot be read are treated. A number field judges the two ends apart and
// keeps the old limit where the text is no number; a date field changes both ends or neither.
TEST(MaskObjValori, IntervalliDaTesto) {
    auto importo = Campo(TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR);
    importo->SetStringRange(S("-10,5"), S("non un numero"));
    double a = 0, b = 0;
    importo->GetFloatRange(a, b);
    EXPECT_EQ(a, -10.5);
    EXPECT_EQ(b, 9999999999.0); // the old limit stays

    auto data = Campo(TIPO_INPUT_DATA);
    // Month 13 makes the second date invalid, so the first is not taken either, though it is
    // valid: the lower limit stays at 2 and does not become 45658.
    data->SetStringRange(S("01/01/2025"), S("31/13/2025")); // both must be dates
    data->GetFloatRange(a, b);
    EXPECT_EQ(a, 2);
    data->SetStringRange(S("01/01/2025"), S("31/12/2025"));
    data->GetFloatRange(a, b);
    EXPECT_EQ(a, 45658);
    EXPECT_EQ(b, 46022);

    auto intero = Campo(TIPO_INPUT_INT_MIN_MAX);
    // Again one end at a time: "x" leaves the default lower limit of -99999 in place while 500
    // replaces the upper one.
    intero->SetStringRange(S("x"), S("500"));
    int32_t i = 0, j = 0;
    intero->GetIntRange(i, j);
    EXPECT_EQ(i, -99999);
    EXPECT_EQ(j, 500);
}

// An unknown type is accepted by CreaMaskObj and refused by CreateControl, which is why creation
// stands outside the try block and a throw from there would fail the test.
TEST(MaskObjValori, TipoSconosciutoFermaLaCreazione) {
    for (int tipo : {17, 18, 21, 27, 49, 61, 99, 123, -1}) {
        TResInfoData d;
        d.TipoInput = tipo;
        auto c = TMaskObj::CreaMaskObj(d);
        try {
            c->CreateControl();
            // Reached when no exception came. It records the failure without leaving the loop, so
            // the remaining types are still tried.
            ADD_FAILURE() << "tipo " << tipo;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Messaggio(), S("Tipo input non trovato:") + QString::number(tipo));
        }
    }
}

TEST(MaskObjValori, Stati) {
    TResInfoData d;
    d.TipoInput = TIPO_INPUT_STRINGA;
    d.LenCampo = 10;
    d.SolaLettura = true;
    d.Disabilitato = true;
    d.Hint = S("Suggerimento");
    auto c = TMaskObj::CreaMaskObj(d);
    // Before its control exists a field answers false.
    EXPECT_FALSE(c->Visible());
    c->CreateControl();
    EXPECT_TRUE(c->ReadOnly());
    EXPECT_FALSE(c->Enabled());
    EXPECT_TRUE(c->Visible());
    EXPECT_EQ(c->Hint(), S("Suggerimento"));
    EXPECT_EQ(c->ColoreSfondo(false), QColor(214, 222, 223));
    EXPECT_EQ(c->ColoreSfondo(true), QColor(192, 192, 192));
    // The field was also created disabled and stays so, yet both backgrounds change here: they
    // follow the read-only state.
    c->SetReadOnly(false);
    EXPECT_EQ(c->ColoreSfondo(false), QColor(255, 255, 255));
    EXPECT_EQ(c->ColoreSfondo(true), QColor(225, 255, 196));
    EXPECT_FALSE(c->ColoreBordo().isValid());
    // The border has no colour of its own, an invalid QColor, until the field is made mandatory.
    c->SetObbligatorio(true);
    EXPECT_TRUE(c->Obbligatorio());
    EXPECT_EQ(c->ColoreBordo(), QColor(255, 128, 128));
    // Caption and images belong to buttons only.
    c->SetCaption(S("Testo"));
    EXPECT_EQ(c->Caption(), S(""));
    EXPECT_EQ(c->ImageIndex(), -1);
    EXPECT_EQ(c->ImageSize(), 0);

    TResInfoData b;
    b.TipoInput = TIPO_INPUT_BUTTON;
    b.Caption = S("Calcola");
    b.ImageIndex = 4;
    b.ImageSize = 16;
    // For a button the one flag shows in both answers below, disabled and read-only, although
    // Disabilitato is not set in its record.
    b.SolaLettura = true;
    auto bottone = TMaskObj::CreaMaskObj(b);
    bottone->CreateControl();
    EXPECT_EQ(bottone->Caption(), S("Calcola"));
    EXPECT_EQ(bottone->ImageIndex(), 4);
    EXPECT_EQ(bottone->ImageSize(), 16);
    // A read-only button is a disabled one.
    EXPECT_FALSE(bottone->Enabled());
    EXPECT_TRUE(bottone->ReadOnly());

    // The type without a control ignores the request: it is not read-only afterwards, and it is
    // not enabled either.
    auto nessuno = Campo(TIPO_INPUT_NONE);
    nessuno->SetReadOnly(true);
    EXPECT_FALSE(nessuno->ReadOnly());
    EXPECT_FALSE(nessuno->Enabled());
}

TEST(MaskObjValori, CalcolatriceSoloPerINumeri) {
    EXPECT_TRUE(Campo(TIPO_INPUT_DOUBLE_0_MAX_NO_ARR)->Calcolatrice());
    EXPECT_TRUE(Campo(TIPO_INPUT_INT_MIN_MAX)->Calcolatrice());
    EXPECT_FALSE(Campo(TIPO_INPUT_STRINGA)->Calcolatrice());
    TResInfoData d;
    d.TipoInput = TIPO_INPUT_INT_0_MAX;
    // The name counts as well as the type: an integer field called KEY2 offers no calculator.
    d.NomeCampo = S("KEY2");
    auto chiave = TMaskObj::CreaMaskObj(d);
    chiave->CreateControl();
    EXPECT_FALSE(chiave->Calcolatrice());
}

// Checks lookup by id and by name, then uses the list to compute one field from another without a
// control on screen.
TEST(MaskObjList, CampiTrovatiPerIdEPerNome) {
    TMaskObjList lista;
    auto nuovo = [](int idMask, const char* nome, int tipo) {
        return CampoProva(tipo, 13, 0, S(nome), idMask);
    };
    lista.Aggiungi(nuovo(10, "imponibile", TIPO_INPUT_DOUBLE_MIN_MAX_ARR));
    lista.Aggiungi(nuovo(11, "Imposta", TIPO_INPUT_DOUBLE_MIN_MAX_ARR));
    // Repeats the id 10 on purpose. The list keeps both fields, so the count is 3, but a lookup by
    // id keeps returning the one added first; the second can still be told apart by its name.
    lista.Aggiungi(nuovo(10, "doppio", TIPO_INPUT_STRINGA));
    EXPECT_EQ(lista.Count(), 3);
    // Fatal, because the next line uses the pointer, and a lookup that finds nothing returns null.
    ASSERT_NE(lista.PerIdMask(10), nullptr);
    EXPECT_EQ(lista.PerIdMask(10)->NomeCampo(), S("imponibile")); // the first one added
    // Names are compared without regard to case: "IMPOSTA" finds the field added as "Imposta", and
    // it must be the very same object that the id gives.
    EXPECT_EQ(lista.PerNomeCampo(S("IMPOSTA")), lista.PerIdMask(11));
    EXPECT_EQ(lista.PerIdMask(99), nullptr);
    EXPECT_EQ(lista.PerNomeCampo(S("manca")), nullptr);

    // A whole mask computes on the model alone.
    lista.PerIdMask(10)->SetAsString(S("1.000"));
    // The dot in "1.000" is a thousands separator, so AsFloat gives 1000 and the product is 220,
    // which the second field returns as "220,00".
    lista.PerIdMask(11)->SetAsFloat(lista.PerIdMask(10)->AsFloat() * 0.22);
    EXPECT_EQ(lista.PerNomeCampo(S("imposta"))->AsString(), S("220,00"));
    lista.Clear();
    EXPECT_EQ(lista.Count(), 0);
    EXPECT_EQ(lista.PerIdMask(10), nullptr);
}
