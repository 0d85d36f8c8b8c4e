// The shipped municipalities written into the database on both engines, and
// the look-ups of the registry services over them.

#include "FixtureAnagrafica.h"
#include "SorgenteComuni.h"

#include "database/LibDBCampi.h"
#include "taxpayers/LibComuni.h"
#include "taxpayers/LibTabelleGenerali.h"

#include <QSet>

using AUComuni = AU;

TEST_P(AUComuni, OgniComuneAttivoNellaTabellaConICapGiaPresenti) {
    // A postcode the user imported into the old table survives the refill.
    Inserisci("tbgen_cfdati15", {"key1", "prov", "cap", "comune"}, {"H501", "RM", "00118", "ROMA"});
    ASSERT_TRUE(InstallaTabellaComuni());

    const QSet<QString> attivi = CodiciComuniAttiviSorgente();
    ASSERT_EQ(attivi.size(), 7901);
    const QStringList inTabella =
        Colonna(R"(select key1 from tbgen_cfdati15 where stato = "A" and prov <> "EE")");
    EXPECT_EQ(inTabella.size(), 7901);
    EXPECT_EQ(QSet<QString>(inTabella.begin(), inTabella.end()), attivi);
    // ceased municipalities stay for old birth places, with their dates
    EXPECT_EQ(Colonna(R"(select comune from tbgen_cfdati15 where key1 = "D005")"),
              QStringList{"CORIGLIANO CALABRO"});
    EXPECT_EQ(Colonna(R"(select datafineval from tbgen_cfdati15 where key1 = "D005")").value(0),
              QStringLiteral("30/03/2018"));
    EXPECT_EQ(Colonna(R"(select cap from tbgen_cfdati15 where key1 = "H501" and stato = "A")"),
              QStringList{"00118"});
    EXPECT_EQ(Colonna(R"(select comune from tbgen_cfdati15 where key1 = "Z110")"), QStringList{"FRANCIA"});
    // no postcode in the source: the other rows wait for an import (every
    // period of Rome keeps the one imported)
    EXPECT_EQ(Colonna(R"(select distinct key1 from tbgen_cfdati15 where cap <> "")"), QStringList{"H501"});

    // a second refill is the same table
    ASSERT_TRUE(InstallaTabellaComuni());
    EXPECT_EQ(Colonna(R"(select key1 from tbgen_cfdati15 where stato = "A" and prov <> "EE")").size(), 7901);
    EXPECT_EQ(Colonna(R"(select cap from tbgen_cfdati15 where key1 = "H501" and stato = "A")"),
              QStringList{"00118"});
}

TEST_P(AUComuni, AllAvvioSoloQuandoServe) {
    // the fixture's table has the old layout
    Inserisci("tbgen_cfdati15", {"key1", "prov", "cap", "comune"}, {"H501", "RM", "00118", "ROMA"});
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    const QString conta = QStringLiteral("select count(*) from tbgen_cfdati15");
    const QString righe = Colonna(conta).value(0);
    EXPECT_EQ(righe.toULongLong(), TTabellaComuni::Spedita().Righe().size());
    // in place: nothing rewritten (the marker stays)
    Inserisci("tbgen_cfdati15", {"key1", "prov", "cap", "comune"}, {"Q999", "XX", "", "PROVA"});
    UniDB->EseguiPreparata(QStringLiteral("delete from tbgen_cfdati15 where key1 = ?"),
                           {QStringLiteral("Z110")});
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    EXPECT_EQ(Colonna(R"(select comune from tbgen_cfdati15 where key1 = "Q999")"), QStringList{"PROVA"});
    // a row lost: written again
    UniDB->EseguiPreparata(QStringLiteral("delete from tbgen_cfdati15 where key1 = ?"),
                           {QStringLiteral("Q999")});
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    EXPECT_EQ(Colonna(R"(select comune from tbgen_cfdati15 where key1 = "Z110")"), QStringList{"FRANCIA"});
    EXPECT_EQ(Colonna(conta).value(0), righe);
}

TEST_P(AUComuni, UnSecondoAvvioNonLeggeLeTabelleSpediteUnaVersioneNuovaSiReinstalla) {
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
    EXPECT_EQ(FirmaTabellaInstallata(NomeTabellaComuni), VersioneComuniSpedita().Firma);
    // Marks that a rewrite would wipe out.
    const auto segna = [](const QString& tabella, const QString& colonna, const QString& chiave) {
        UniDB->EseguiPreparata(QStringLiteral("update ") + tabella + QStringLiteral(" set ") + colonna +
                                   QStringLiteral(" = ? where key1 = ?"),
                               {QStringLiteral("SEGNO"), chiave});
    };
    segna(NomeTabellaComuni, QStringLiteral("comune"), QStringLiteral("Z110"));
    segna(QStringLiteral("tbgen_regioni"), QStringLiteral("regione"), QStringLiteral("03"));
    const QString comune = QStringLiteral("select comune from tbgen_cfdati15 where key1 = \"Z110\"");
    const QString regione = QStringLiteral("select regione from tbgen_regioni where key1 = \"03\"");

    // The second start: neither the municipalities nor the other tables are
    // taken apart, nothing is rewritten.
    const int comuni = RichiesteTabellaComuniSpedita();
    const int generali = RichiesteTabelleGeneraliSpedite();
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
    EXPECT_EQ(RichiesteTabellaComuniSpedita(), comuni);
    EXPECT_EQ(RichiesteTabelleGeneraliSpedite(), generali);
    EXPECT_EQ(Colonna(comune), QStringList{"SEGNO"});
    EXPECT_EQ(Colonna(regione), QStringList{"SEGNO"});

    // A copy made from another shipped file: written again, and only the
    // table whose file changed.
    UniDB->EseguiPreparata(QStringLiteral("update tbgen_versioni set firma = ? where key1 = ?"),
                           {QStringLiteral("vecchia"), NomeTabellaComuni});
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
    EXPECT_EQ(Colonna(comune), QStringList{"FRANCIA"});
    EXPECT_EQ(Colonna(QStringLiteral("select count(*) from tbgen_cfdati15")).value(0).toLongLong(),
              VersioneComuniSpedita().Righe);
    EXPECT_EQ(FirmaTabellaInstallata(NomeTabellaComuni), VersioneComuniSpedita().Firma);
    EXPECT_EQ(Colonna(regione), QStringList{"SEGNO"});
    UniDB->EseguiPreparata(QStringLiteral("update tbgen_versioni set firma = ? where key1 = ?"),
                           {QStringLiteral("vecchia"), QStringLiteral("tbgen_regioni")});
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
    EXPECT_EQ(Colonna(regione), QStringList{"Lombardia"});

    // A table that is not the shipped one leaves no signature: the next
    // start puts the shipped one back.
    ASSERT_TRUE(
        InstallaTabellaComuni(TTabellaComuni::DaTesto("H501\tROMA\t\tRM\t058091\t1871-01-01\t\tA\n")));
    EXPECT_TRUE(FirmaTabellaInstallata(NomeTabellaComuni).isEmpty());
    ASSERT_TRUE(AggiornaTabellaComuniSeServe());
    EXPECT_EQ(Colonna(comune), QStringList{"FRANCIA"});
}

TEST_P(AUComuni, NascitaDalCodiceFiscaleTrovaIlComune) {
    ASSERT_TRUE(InstallaTabellaComuni());
    Maschera[1] = QStringLiteral("BNCNNA75H55D005V");
    Maschera[2] = QStringLiteral("BIANCHI");
    Maschera[3] = QStringLiteral("ANNA");
    CompilaDatiNascitaDaCodFisc(1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(Maschera.value(4), QStringLiteral("15/06/1975"));
    EXPECT_EQ(Maschera.value(5), QStringLiteral("F"));
    EXPECT_EQ(Maschera.value(6), QStringLiteral("CORIGLIANO CALABRO"));
    EXPECT_EQ(Maschera.value(7), QStringLiteral("CS"));

    // the province at the birth date, not today's
    Maschera[1] = QStringLiteral("VRDGPP50E10D704H");
    Maschera[2] = QStringLiteral("VERDI");
    Maschera[3] = QStringLiteral("GIUSEPPE");
    Maschera[4].clear();
    CompilaDatiNascitaDaCodFisc(1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(Maschera.value(4), QStringLiteral("10/05/1950"));
    EXPECT_EQ(Maschera.value(6), QStringLiteral("FORLÌ"));
    EXPECT_EQ(Maschera.value(7), QStringLiteral("FO"));
}

INSTANTIATE_TEST_SUITE_P(Motori, AUComuni, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);
