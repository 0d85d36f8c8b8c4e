// The transfer tables: the #OMN_ANA layout, the file names in the porting
// folder, and the table created on a real SQLite file and PostgreSQL server.

#include "imports/trasco/LibTrascoTabelle.h"

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/tables/LibDBTabelle.h"
#include "database/tables/LibDBTemporanee.h"
#include "framework/LibPrgConf.h"
#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace {

::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

// Da counts from 1, not 0, and the rows of the table below leave no gaps: each Da is the previous
// Da plus the previous Larghezza, so CodiceFiscale at 4 with width 16 puts Subcodice at 20.
// Changing one width therefore means shifting every later position and both 1393 totals in the
// first test.
struct TColonnaAttesa {
    const char* Nome;
    int Larghezza;
    int Da;
};

// Name, width and first position of every column, as the porting program reads them.
const TColonnaAttesa kColonne[] = {
    {"Filler1", 3, 1},
    {"CodiceFiscale", 16, 4},
    {"Subcodice", 1, 20},
    {"CodiceDitta", 12, 21},
    {"PartitaIva", 11, 33},
    {"TipoSoggetto", 1, 44},
    {"Statistico1", 3, 45},
    {"Statistico2", 3, 48},
    {"Statistico3", 3, 51},
    {"PosizioneArchivio", 10, 54},
    {"RagioneSociale", 60, 64},
    {"DenominaSociale", 60, 124},
    {"StatoEstero", 25, 184},
    {"CodiceStato", 3, 209},
    {"IdentificativoEstero", 20, 212},
    {"Email", 50, 232},
    {"Cognome", 20, 282},
    {"Nome", 20, 302},
    {"Sesso", 1, 322},
    {"DataNascita", 8, 323},
    {"CodComNascita", 4, 331},
    {"ComuneNascita", 28, 335},
    {"ProvNascita", 2, 363},
    {"DataVarResidenza", 8, 365},
    {"Cittadinanza", 3, 373},
    {"CodComResidenza", 4, 376},
    {"ComuneResidenza", 28, 380},
    {"CapResidenza", 5, 408},
    {"ProvResidenza", 2, 413},
    {"IndirizzoResidenza", 30, 415},
    {"PrefTelefono1", 4, 445},
    {"Telefono1", 11, 449},
    {"PrefTelefono2", 4, 460},
    {"Telefono2", 11, 464},
    {"PrefFax", 4, 475},
    {"Fax", 11, 479},
    {"Telex", 22, 490},
    {"CategoriaIVS", 1, 512},
    {"PosizioneSSN", 20, 513},
    {"CodiceAziendaINPS", 13, 533},
    {"Qualifica", 2, 546},
    {"StatoCivile", 1, 548},
    {"CodiceFiscaleConiuge", 16, 549},
    {"CognomeNomeConiuge", 30, 565},
    {"DataLimCap", 8, 595},
    {"StatoMinore", 1, 603},
    {"CodiceSedeINPS", 4, 604},
    {"DescriSedeINPS", 40, 608},
    {"SL_CodCom", 4, 648},
    {"SL_Comune", 28, 652},
    {"SL_Provincia", 2, 680},
    {"SL_Indirizzo", 30, 682},
    {"SL_Cap", 5, 712},
    {"SL_PrefTelefono1", 4, 717},
    {"SL_Telefono1", 11, 721},
    {"SL_PrefTelefono2", 4, 732},
    {"SL_Telefono2", 11, 736},
    {"SL_PrefFax", 4, 747},
    {"SL_Fax", 11, 751},
    {"SL_Telex", 22, 762},
    {"DF_CodCom", 4, 784},
    {"DF_Comune", 28, 788},
    {"DF_Provincia", 2, 816},
    {"DF_Indirizzo", 30, 818},
    {"DF_Cap", 5, 848},
    {"DF_PrefTelefono1", 4, 853},
    {"DF_Telefono1", 11, 857},
    {"DF_PrefTelefono2", 4, 868},
    {"DF_Telefono2", 11, 872},
    {"DF_PrefFax", 4, 883},
    {"DF_Fax", 11, 887},
    {"DF_Telex", 22, 898},
    {"IC_CodCom", 4, 920},
    {"IC_Comune", 28, 924},
    {"IC_Provincia", 2, 952},
    {"IC_Indirizzo", 30, 954},
    {"IC_Cap", 5, 984},
    {"IC_PrefTelefono1", 4, 989},
    {"IC_Telefono1", 11, 993},
    {"IC_PrefTelefono2", 4, 1004},
    {"IC_Telefono2", 11, 1008},
    {"IC_PrefFax", 4, 1019},
    {"IC_Fax", 11, 1023},
    {"IC_Chiedere", 30, 1034},
    {"Note1", 76, 1064},
    {"Note2", 76, 1140},
    {"Note3", 76, 1216},
    {"Note4", 76, 1292},
    {"TipoDitta", 1, 1368},
    {"CodiceRegione", 2, 1369},
    {"DataVarDatiAnagra", 8, 1371},
    {"CessataAttivita", 1, 1379},
    {"CodiceISO", 2, 1380},
    {"PI_Estero", 12, 1382},
};

TEST(TrascoTabelle, NovantaquattroColonneDiTestoLargheMilletrecentonovantatre) {
    const auto& campi = CampiOmnAna();
    // This has to be fatal: the loop runs to campi.size() but also indexes kColonne, so a longer
    // field list would read past the end of the array.
    ASSERT_EQ(campi.size(), std::size(kColonne));
    int totale = 0;
    for (size_t i = 0; i < campi.size(); ++i) {
        // Adds the column name to any failure in this pass, since the expectations on size and
        // position would otherwise show only numbers.
        SCOPED_TRACE(kColonne[i].Nome);
        EXPECT_EQ(campi[i].Nome, QLatin1String(kColonne[i].Nome));
        EXPECT_EQ(campi[i].Tipo, tcText);
        EXPECT_EQ(campi[i].Size, kColonne[i].Larghezza);
        EXPECT_EQ(PosizioniOmnAna()[i], kColonne[i].Da);
        totale += campi[i].Size;
    }
    // The summed widths and the reported row width are checked separately. Both agree with the
    // last column, which starts at 1382 and is 12 wide, so it ends at 1393.
    EXPECT_EQ(totale, 1393);
    EXPECT_EQ(LarghezzaRigaOmnAna(), 1393);
}

TEST(TrascoTabelle, TrediciTabelleNelLoroOrdine) {
    // List equality depends on order, so moving a name fails here just as a missing one does.
    EXPECT_EQ(TabelleTrasco(),
              QStringList({"#OMN_ANA", "#OMN_DATI", "#OMN_SEDE", "#OMN_ATTI", "#OMN_SOCI", "#OMN_PART",
                           "#OMN_DASO", "#VER_ANA", "#VER_CRE", "#TER", "#POSTER", "#FAB", "#POSFAB"}));
    // Only the count is checked for this group, whereas the F24 group below is compared name by
    // name.
    EXPECT_EQ(TabelleTrascoAnagrafica().size(), 7);
    EXPECT_EQ(TabelleTrascoF24(), QStringList({"#VER_ANA", "#VER_CRE"}));
}

TEST(TrascoTabelle, NomiDeiFileInMinuscoloNellaCartellaDiPorting) {
    // PrgConf is shared by the whole test process, so the folder is saved here and put back at the
    // end. The checks in between are EXPECT, which do not leave the function, so a mismatch cannot
    // skip the restore.
    const QString prima = PrgConf.Dirs.Porting;
    PrgConf.Dirs.Porting = QStringLiteral("/Dati/Porting/");
    const struct {
        const char* Tabella;
        const char* File;
    } casi[] = {
        {"#OMN_ANA", "/Dati/Porting/omn-ana"},
        {"#VER_CRE", "/Dati/Porting/ver-cre"},
        {"#POSTER", "/Dati/Porting/poster"},
        {"#OMN_DASO", "/Dati/Porting/omn-daso"},
    };
    for (const auto& caso : casi) {
        // The expected name drops the leading #, goes to lower case and turns the underscore into
        // a hyphen: #VER_CRE becomes ver-cre, appended straight to the folder, which already ends
        // in a slash.
        EXPECT_EQ(FileTrasco(QLatin1String(caso.Tabella)), QLatin1String(caso.File));
        EXPECT_EQ(FileTrascoXls(QLatin1String(caso.Tabella)),
                  QLatin1String(caso.File) + QStringLiteral(".xls"));
    }
    PrgConf.Dirs.Porting = prima;
}

// Runs each of its tests once per engine name supplied by the instantiation at the end.
class TrascoTabelleDB : public TProvaMotore {
protected:
    void SetUp() override {
        AvviaUi();
        // A fatal assertion inside a helper only returns from that helper. The wrapper makes SetUp
        // stop too, and GoogleTest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_trasco")));
    }
    // GoogleTest calls this even when SetUp failed fatally, so it can run after a database opening
    // that did not complete.
    void TearDown() override { ChiudiSessione(); }
};

TEST_P(TrascoTabelleDB, LaTabellaTemporaneaHaLeColonneDellElenco) {
    // Creation comes first because the existence check and the column list below both look up the
    // table it makes.
    ASSERT_TRUE(CreaOmnAnaTemp());
    ASSERT_TRUE(UniDB->EsisteTabella(QStringLiteral("#OMN_ANA"), false));
    const TListaCampiDef lista = GetListaCampiTabella(QStringLiteral("#OMN_ANA"));
    // Fatal, because front() and back() on an empty list would be undefined behaviour.
    ASSERT_EQ(lista.size(), 94U);
    // Lowering the name first lets the check pass whether the engine reports Filler1 or filler1.
    EXPECT_EQ(lista.front().Nome.toLower(), QStringLiteral("filler1"));
    EXPECT_EQ(lista.back().Nome.toLower(), QStringLiteral("pi_estero"));
    // A second creation replaces the table rather than failing.
    EXPECT_TRUE(CreaOmnAnaTemp());

    TUniTable* tabella = CreaOmnAnaVirtuale();
    ASSERT_NE(tabella, nullptr);
    ChiudiTabellaVirtuale(tabella);
    // The local variable itself must be null after closing, so the close call has to reset the
    // caller's pointer and not just a copy of it.
    EXPECT_EQ(tabella, nullptr);
}

// Both engines go through the same test body, and NomeMotoreProva supplies the suffix that tells
// the two runs apart in the test names.
INSTANTIATE_TEST_SUITE_P(Motori, TrascoTabelleDB, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace
