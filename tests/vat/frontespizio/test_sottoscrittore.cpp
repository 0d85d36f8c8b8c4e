// Who signs the return: the rule on the front page's signatory (a company
// needs one, a person signs for himself; code and role go together), and
// the warning the user gets on ticking "Dichiarazione verificata" in the
// main window, on SQLite and on the PostgreSQL server of the test run.

#include "FixtureFrontespizio.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "vat/frontespizio/Frontespizio.h"

#include <QCheckBox>
#include <QTest>

namespace {

class Sottoscrittore : public FrontespizioProva {};

INSTANTIATE_TEST_SUITE_P(Motori, Sottoscrittore, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace

// Calls MancanzaSottoscrittore directly on strings, with neither fixture nor database, so it runs
// once and not for each engine. An empty result means that nothing is missing.
TEST(RegolaSottoscrittore, SocietaConSottoscrittorePersonaPerSeCodiceECaricaInsieme) {
    const QString persona = QStringLiteral("RSSMRA80A01H501U");
    // Nothing but the code itself tells the rule whether the taxpayer is a company: eleven digits
    // here, against sixteen characters for the person.
    const QString societa = QStringLiteral("01234567897");
    const QString firmatario = QStringLiteral("VRDLGU60C05F205G");
    struct TCaso {
        QString Contribuente, Sottoscrittore, Carica, Atteso;
    };
    // The rows show where the two kinds differ: with both values empty the company gets a message
    // and the person does not, while a code without a role, or a role without a code, is reported
    // for both. A signatory of blanks counts as empty.
    const std::vector<TCaso> casi = {
        {societa, firmatario, "1", ""},
        {societa, "", "", MSG_MANCA_SOTTOSCRITTORE},
        // A role of 0 is no role.
        {societa, "", "0", MSG_MANCA_SOTTOSCRITTORE},
        {societa, "   ", "", MSG_MANCA_SOTTOSCRITTORE},
        {societa, firmatario, "", MSG_MANCA_CODICE_CARICA},
        {societa, firmatario, "0", MSG_MANCA_CODICE_CARICA},
        {societa, "", "1", MSG_MANCA_CF_SOTTOSCRITTORE},
        {persona, "", "", ""},
        // An heir signing for the deceased.
        {persona, firmatario, "7", ""},
        {persona, firmatario, "", MSG_MANCA_CODICE_CARICA},
        {persona, "", "2", MSG_MANCA_CF_SOTTOSCRITTORE},
    };
    for (const TCaso& c : casi)
        EXPECT_EQ(MancanzaSottoscrittore(c.Contribuente, c.Sottoscrittore, c.Carica), c.Atteso)
            << c.Contribuente.toStdString() << " [" << c.Sottoscrittore.toStdString() << "] ["
            << c.Carica.toStdString() << "]";
}

TEST_P(Sottoscrittore, LaSpuntaVerificataDiceCosaMancaAlFrontespizio) {
    const QString persona = CodiceRossi();
    const QString societa = PartitaIva(QStringLiteral("0123456789"));
    const QString firmatario = CodiceFiscale(QStringLiteral("VRDLGU60C05F205"));
    // An ASSERT that fails in a helper ends only the helper. This wrapper ends the test as well,
    // which would otherwise go on to a window that is not there.
    ASSERT_NO_FATAL_FAILURE(
        CreaArchiviFrontespizio({{persona, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                                 {societa, QStringLiteral("ALFA S.R.L."), ""}}));
    ASSERT_NO_FATAL_FAILURE(AvviaProgrammaIva());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    auto* spunta = Trova<QCheckBox>(QStringLiteral("CheckBoxVerificata"));
    ASSERT_NE(spunta, nullptr);
    const QString tabella = GetNomeTabellaRes(3, 0);
    const auto flag = [&tabella](const QString& codice) {
        return SQLGetValoreCampo(tabella, QStringLiteral("key1"), codice, QStringLiteral("key20")).toString();
    };
    const QVariant nullo;

    struct TCaso {
        const char* Nome;
        QString Codice;
        QVariant Firmatario, Carica;
        QString Mancanza; // empty: nothing said
    };
    const std::vector<TCaso> casi = {
        {"società senza sottoscrittore", societa, nullo, nullo, MSG_MANCA_SOTTOSCRITTORE},
        {"società, codice senza carica", societa, firmatario, nullo, MSG_MANCA_CODICE_CARICA},
        {"società, carica senza codice", societa, nullo, 1, MSG_MANCA_CF_SOTTOSCRITTORE},
        {"società con sottoscrittore", societa, firmatario, 1, QString()},
        {"persona che firma per sé", persona, nullo, nullo, QString()},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        // The row is changed before the code is typed, so the form loads the new values. Both
        // columns are written every time: four of the cases share the company's row, and a value
        // left by one would spoil the next.
        ASSERT_TRUE(UpdateValoreCampo(tabella, QStringLiteral("key1"), c.Codice,
                                      {QStringLiteral("cfrapprleg"), QStringLiteral("codcarica")},
                                      {c.Firmatario, c.Carica}));
        Digita(c.Codice);
        ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, c.Codice);
        // The click toggles the box, so it must start clear. For the company's repeated cases that
        // rests on the second click at the end of the previous case.
        ASSERT_FALSE(spunta->isChecked());
        // Drops whatever was asked or shown while the return was opening, so that the count below
        // is of the click alone.
        Ui().Richieste.clear();
        QTest::mouseClick(spunta, Qt::LeftButton);
        // A warning, not a refusal: the return is verified all the same.
        EXPECT_TRUE(spunta->isChecked());
        EXPECT_EQ(flag(c.Codice), QStringLiteral("X"));
        const auto messaggi = Messaggi();
        if (c.Mancanza.isEmpty()) {
            // GoogleTest evaluates the streamed text only when the check fails, so front() is not
            // called on an empty list.
            EXPECT_TRUE(messaggi.empty()) << messaggi.front().Testo.toStdString();
        } else {
            ASSERT_EQ(messaggi.size(), 1u);
            EXPECT_EQ(messaggi[0].Tipo, tmAttenzione);
            EXPECT_EQ(messaggi[0].Caption, PrgConf.AppInfo.Titolo);
            EXPECT_TRUE(messaggi[0].Testo.endsWith(c.Mancanza)) << messaggi[0].Testo.toStdString();
        }
        // Clearing the tick says nothing.
        Ui().Richieste.clear();
        QTest::mouseClick(spunta, Qt::LeftButton);
        EXPECT_FALSE(spunta->isChecked());
        EXPECT_TRUE(Messaggi().empty());
    }

    // A verified return shown again is not warned about each time it opens.
    ASSERT_TRUE(UpdateValoreCampo(tabella, QStringLiteral("key1"), societa,
                                  {QStringLiteral("cfrapprleg"), QStringLiteral("codcarica")},
                                  {nullo, nullo}));
    Digita(societa);
    Ui().Richieste.clear();
    QTest::mouseClick(spunta, Qt::LeftButton);
    ASSERT_TRUE(spunta->isChecked());
    EXPECT_EQ(Messaggi().size(), 1u);
    // Going to the person and back makes the program load the company's return again. Its row
    // still has no signatory, so the silence below cannot come from the data having been completed
    // in the meantime.
    Digita(persona);
    Ui().Richieste.clear();
    Digita(societa);
    EXPECT_TRUE(spunta->isChecked());
    EXPECT_TRUE(Messaggi().empty());
}
