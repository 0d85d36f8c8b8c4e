// The calculator's arithmetic: a table of expressions with their values and
// error positions, and a run of random texts that must never crash or hang.

#include "masks/LibEspressioni.h"

#include <QRandomGenerator>

#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

namespace {

using E = TErroreEspressione;

// Checks the expression evaluator on values, error kinds and error positions, first through a
// table and then through cases a table cannot hold well. Each table row is evaluated once, and the
// result is compared with the row and with the text that describes the error. The later tests
// cover the overload that returns the position in one byte, the nesting limit, and random texts
// for which just general rules can be checked. Throughout, position 0 means success and real
// positions count from 1.
struct TCaso {
    const char* Testo;
    // On an error this is the value read up to that point, not a meaningless filler: "5+1/0" keeps
    // the 5.
    double Valore;
    // An error met at the end of the text is placed one past its last character, so "2+" gives 3.
    int Posizione;
    E Errore;
};

// Some rows fix choices that are easy to break. 10-4-3 is 3 and 100/10/5 is 2, as both group from
// the left. A sign is taken at the start of an expression or after a bracket, not after an
// operator, so 2*-3 stops at position 3. Results above 1e37 are an overflow, while very small ones
// count as 0 without an error. A bad function argument is reported after the closing bracket:
// LN(0) gives 6.
const TCaso kCasi[] = {
    // precedence, association, signs
    {"2+3*4", 14, 0, E::Nessuno},
    {"(2+3)*4", 20, 0, E::Nessuno},
    {"-2+3", 1, 0, E::Nessuno},
    {"10-4-3", 3, 0, E::Nessuno},
    {"100/10/5", 2, 0, E::Nessuno},
    {"  7 * ( 1 + 2 )  ", 21, 0, E::Nessuno},
    {"-(2+3)", -5, 0, E::Nessuno},
    {"+4", 4, 0, E::Nessuno},
    {"2*-3", 2, 3, E::CarattereNonValido},
    {"2^3", 2, 2, E::CaratteriInEccesso},
    {"3 4", 3, 3, E::CaratteriInEccesso},
    {"2+", 2, 3, E::FineInattesa},
    {"", 0, 1, E::FineInattesa},
    {"   ", 0, 4, E::FineInattesa},
    {"(2+3", 5, 5, E::FineInattesa},
    {"(2+3]", 5, 5, E::ParentesiNonChiusa},
    {".5", 0, 1, E::CarattereNonValido},
    // functions
    {"sqrt(16)", 4, 0, E::Nessuno},
    {"SQRT ( 16 ) + 1", 5, 0, E::Nessuno},
    {"abs(-2.5)", 2.5, 0, E::Nessuno},
    {"sqr(3)", 9, 0, E::Nessuno},
    {"ln(1)", 0, 0, E::Nessuno},
    {"exp(0)", 1, 0, E::Nessuno},
    {"cos(0)+sin(0)+arctan(0)", 1, 0, E::Nessuno},
    {"PI()", M_PI, 0, E::Nessuno},
    {"SQRT(-1)", 0, 9, E::ArgomentoFuoriDominio},
    {"LN(0)", 0, 6, E::ArgomentoFuoriDominio},
    {"PI(1)", 0, 6, E::ArgomentiInEccesso},
    {"SIN()", 0, 6, E::ArgomentoMancante},
    {"SIN", 0, 4, E::ArgomentoMancante},
    {"SIN(1,2)", 0, 9, E::ArgomentiInEccesso},
    {"SIN(1;2)", 0, 6, E::ArgomentiMalFormati},
    {"SIN(1", 0, 6, E::FineInattesa},
    {"FOO(1)", 0, 7, E::FunzioneSconosciuta},
    {"2+foo", 2, 6, E::FunzioneSconosciuta},
    {"exp(100)", 0, 9, E::Overflow},
    {"exp(-100)", 0, 0, E::Nessuno},
    {"sqr(1e30)", 0, 10, E::Overflow},
    {"sqr(1e-30)", 0, 0, E::Nessuno},
    // division and the 10^37 guard
    {"1/0", 0, 4, E::DivisionePerZero},
    {"5+1/0", 5, 6, E::DivisionePerZero},
    {"0/5", 0, 0, E::Nessuno},
    {"1e30*1e30", 0, 10, E::Overflow},
    {"1e-30*1e-30", 0, 0, E::Nessuno},
    {"1e37+1e37", 0, 10, E::Overflow},
    {"-1e37-1e37", 0, 11, E::Overflow},
    {"1e30/1e-30", 0, 11, E::Overflow},
    // numbers
    {"1.5e+2", 150, 0, E::Nessuno},
    {"2.5E-1", 0.25, 0, E::Nessuno},
    {"1e37", 1e37, 0, E::Nessuno},
    {"1e38", 1, 5, E::EsponenteTroppoGrande},
    {"1e-38", 1, 6, E::EsponenteTroppoGrande},
    {"1e40", 1, 5, E::EsponenteTroppoGrande},
    {"0.5e-37", 0, 0, E::Nessuno},
    {"2e37", 2, 5, E::NumeroTroppoGrande},
    {"1.", 1, 3, E::FineInattesa},
    {"1.e2", 1, 3, E::PuntoSenzaCifre},
    {"1e", 1, 3, E::FineInattesa},
    {"1e+", 1, 4, E::FineInattesa},
    {"1ex", 1, 3, E::EsponenteNonNumerico},
    {"1e99999999999999999999", 1, 23, E::EsponenteTroppoGrande},
    {"12345678901234567890123456789012345678901", 0, 38, E::NumeroTroppoGrande},
};

TEST(ValutaEspressione, TabellaDiCasi) {
    for (const TCaso& c : kCasi) {
        SCOPED_TRACE(c.Testo);
        const TRisultatoEspressione r = ValutaEspressione(QString::fromUtf8(c.Testo));
        EXPECT_EQ(r.Errore, c.Errore);
        EXPECT_EQ(r.Posizione, c.Posizione);
        // Picks out the 41-digit row alone, since "2e37" has the same error at position 5. Reading
        // stops at the 38th digit, so the value holds the first 37, about 1.2e36, and the row's 0
        // is not compared.
        if (c.Errore == E::NumeroTroppoGrande && c.Posizione == 38)
            EXPECT_GT(r.Valore, 1e36); // the mantissa read so far
        else
            EXPECT_NEAR(r.Valore, c.Valore, std::fabs(c.Valore) * 1e-12 + 1e-12);
        // A description must be present exactly when there is an error.
        EXPECT_EQ(DescrizioneErroreEspressione(r).isEmpty(), r.Ok());
    }
}

TEST(ValutaEspressione, PiSenzaParentesiEMaiuscoleMinuscole) {
    // The constant is accepted without brackets, unlike SIN, which without them reports a missing
    // argument.
    const TRisultatoEspressione r = ValutaEspressione(QStringLiteral("pi"));
    ASSERT_TRUE(r.Ok());
    EXPECT_DOUBLE_EQ(r.Valore, 3.141592653589793);
    EXPECT_DOUBLE_EQ(ValutaEspressione(QStringLiteral("Sqrt(81)")).Valore, 9);
}

TEST(ValutaEspressione, DescrizioneInItalianoConPosizione) {
    // The calculator window shows this same text as the tooltip of its result field.
    EXPECT_EQ(DescrizioneErroreEspressione(ValutaEspressione(QStringLiteral("1/0"))),
              QStringLiteral("Divisione per zero alla posizione 4"));
    EXPECT_EQ(DescrizioneErroreEspressione(ValutaEspressione(QStringLiteral("2^3"))),
              QStringLiteral("Caratteri in eccesso dopo l'espressione alla posizione 2"));
}

TEST(ValutaEspressione, PosizioneInUnByteNonRicominciaDaZero) {
    // An error at position 256 must not read as 0, "no error".
    const QString lungo = QString(254, u' ') + QStringLiteral("1+");
    // Starting from -1 shows that the value is written even when the evaluation fails.
    double valore = -1;
    uint8_t posizione = 0;
    ValutaEspressione(lungo, valore, posizione);
    EXPECT_EQ(ValutaEspressione(lungo).Posizione, 257);
    EXPECT_EQ(posizione, 255);
    EXPECT_EQ(valore, 1);
    // Reusing the variables checks that a success resets the position from 255 to 0.
    ValutaEspressione(QStringLiteral("2*3"), valore, posizione);
    EXPECT_EQ(posizione, 0);
    EXPECT_EQ(valore, 6);
}

TEST(ValutaEspressione, ParentesiProfondeRifiutateSenzaEsaurireLoStack) {
    // Deep enough to exhaust the stack if each bracket recursed without a limit. The error must
    // come just past the limit, long before the 1 in the middle is reached.
    const int n = 100000;
    const QString testo = QString(n, u'(') + QStringLiteral("1") + QString(n, u')');
    const TRisultatoEspressione r = ValutaEspressione(testo);
    EXPECT_EQ(r.Errore, E::TroppoAnnidata);
    EXPECT_EQ(r.Posizione, PROFONDITA_MASSIMA_ESPRESSIONE + 1);

    // One level below the limit must still work, so the guard does not refuse texts that are
    // allowed.
    const int m = PROFONDITA_MASSIMA_ESPRESSIONE - 1;
    const TRisultatoEspressione ok =
        ValutaEspressione(QString(m, u'(') + QStringLiteral("2*3") + QString(m, u')'));
    EXPECT_TRUE(ok.Ok());
    EXPECT_EQ(ok.Valore, 6);
    // Nested function arguments count the same way.
    QString funzioni;
    // These brackets are never closed, but the depth error must come before the end of the text is
    // noticed.
    for (int i = 0; i < 5000; ++i)
        funzioni += QStringLiteral("abs(");
    EXPECT_EQ(ValutaEspressione(funzioni + QStringLiteral("1")).Errore, E::TroppoAnnidata);
}

TEST(ValutaEspressione, TestiCasualiNonBloccanoNeProduconoInfinitiONaN) {
    const QString alfabeto = QStringLiteral("0123456789.eE+-*/() ,pisqrtlnabcoxPIE^;è\t");
    // The fixed seed gives the same texts at each run, so a failure can be repeated.
    QRandomGenerator gen(20251212);
    const auto inizio = std::chrono::steady_clock::now();
    for (int i = 0; i < 5000; ++i) {
        QString testo;
        // Lengths run from 0 to 59, so empty texts can occur too.
        const int lunghezza = int(gen.bounded(60));
        for (int k = 0; k < lunghezza; ++k)
            testo += alfabeto.at(int(gen.bounded(int(alfabeto.size()))));
        const TRisultatoEspressione r = ValutaEspressione(testo);
        ASSERT_TRUE(std::isfinite(r.Valore)) << testo.toStdString();
        // The 1e37 bound holds for partial values as well, since most random texts end in an
        // error.
        ASSERT_LE(std::fabs(r.Valore), 1e37) << testo.toStdString();
        ASSERT_GE(r.Posizione, 0);
        // The highest valid position is one past the end, as for an unfinished expression.
        ASSERT_LE(r.Posizione, testo.size() + 1) << testo.toStdString();
        ASSERT_EQ(r.Ok(), r.Posizione == 0) << testo.toStdString();
    }
    // A generous limit on the total time of all 5000 texts, meant to expose evaluation that grows
    // far too slow rather than to measure speed.
    EXPECT_LT(std::chrono::steady_clock::now() - inizio, std::chrono::seconds(20));
}

} // namespace
