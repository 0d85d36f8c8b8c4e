/*
 * Pins down the program's global tables, the code-to-name lookups and the reset of the shared
 * configuration record. Lookups are checked on sample codes, tables by comparing neighbouring rows
 * or gathering keys in a set, so a change of order or of the number of distinct keys fails here.
 * Only the last test writes shared state, and it ends by resetting it.
 */
#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"

#include <set>

#include "support/StampaQt.h"

#include <gtest/gtest.h>

TEST(Globals, NomiDeiMessaggi) {
    struct Caso {
        int32_t codice;
        const char* nome;
    };
    // A code with no name comes back as its decimal text, sign included: 6 gives "6" and -1 gives
    // "-1".
    const Caso casi[] = {
        {1, "MSG_INIT_APP"},
        {6, "6"},
        {94, "MSG_OPEN_MASKFORM"},
        {181, "MSG_FINE_IMPORTA_DA_TELEMATICO"},
        {200, "200"},
        {0, "0"},
        {-1, "-1"},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(GetNomeMsg(c.codice), QString::fromLatin1(c.nome)) << c.codice;
}

TEST(Globals, NomiDeiTipiInput) {
    EXPECT_EQ(GetNomeTipoInput(0), QStringLiteral("TIPO_INPUT_NONE"));
    EXPECT_EQ(GetNomeTipoInput(50), QStringLiteral("TIPO_INPUT_DATA_AAAA_MM_GG"));
    EXPECT_EQ(GetNomeTipoInput(122), QStringLiteral("TIPO_INPUT_CODICEATTIVITA2025"));
    EXPECT_EQ(GetNomeTipoInput(66), QStringLiteral("66"));
    EXPECT_EQ(GetNomeTipoInput(17), QStringLiteral("17"));
}

TEST(Globals, TabelleOrdinateESenzaDoppioni) {
    // Strictly less, so equal neighbours fail too; starting at 1 keeps i - 1 in range.
    for (size_t i = 1; i < TabellaMessaggi.size(); ++i)
        EXPECT_LT(TabellaMessaggi[i - 1].Codice, TabellaMessaggi[i].Codice);
    for (size_t i = 1; i < TabellaTipiInput.size(); ++i)
        EXPECT_LT(TabellaTipiInput[i - 1].Codice, TabellaTipiInput[i].Codice);
}

TEST(Globals, DefinizioniDiSistema) {
    std::set<int> ids;
    for (const TResDiSistema& r : ResDiSistema)
        ids.insert(r.IdRes);
    // The set drops repeats, so this counts distinct ids, not rows.
    EXPECT_EQ(ids.size(), 12u);
    // One file serves two table ids.
    int au = 0;
    for (const TResDiSistema& r : ResDiSistema)
        if (QLatin1String(r.NomeFile) == QLatin1String("au-2025.res")) ++au;
    EXPECT_EQ(au, 2);
}

TEST(Globals, RecordTelematicoDi1900Caratteri) {
    EXPECT_EQ(sizeof(TTelemBuffer), 1900u);
}

TEST(Globals, TabellaSuite) {
    EXPECT_EQ(TabellaSuite[0].Riga, 1);
    EXPECT_STREQ(TabellaSuite[0].Sigla, "SYN");
    EXPECT_EQ(TabellaSuite[0].IdSuite, 255);
    // Row numbers start at 1 and indexes at 0, hence the minus one.
    const TRigaSuite& iva = TabellaSuite[RIGA_SUITE_IVA - 1];
    EXPECT_STREQ(iva.Sigla, "IVA");
    EXPECT_STREQ(iva.Descrizione, "Dichiarazione IVA");
    EXPECT_STREQ(iva.NomeFile, "IVA_2025");
    EXPECT_EQ(iva.IdSuite, 3304);
    std::set<std::string> sigle;
    for (const TRigaSuite& r : TabellaSuite) {
        EXPECT_EQ(std::strlen(r.Sigla), 3u);
        sigle.insert(r.Sigla);
    }
    EXPECT_EQ(sigle.size(), 25u);
}

TEST(Globals, AzzeraPrgConfRiportaIlRecordAlloStatoIniziale) {
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.Dirs.Configs.UserConfig = QStringLiteral("/tmp/x/");
    PrgConf.SelDich.View.Filtro = 63;
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti.push_back(QStringLiteral("a.pdf"));
    PrgConf.FileSemaforo.HandleFile = 5;
    AzzeraPrgConf();
    EXPECT_TRUE(PrgConf.AppInfo.Sigla.isEmpty());
    EXPECT_TRUE(PrgConf.Dirs.Configs.UserConfig.isEmpty());
    EXPECT_EQ(PrgConf.SelDich.View.Filtro, 0);
    EXPECT_TRUE(PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti.empty());
    EXPECT_EQ(PrgConf.FileSemaforo.HandleFile, 0u);
    // Never set above: the reset must leave untouched fields empty as well.
    EXPECT_TRUE(PrgConf.Dirs.Temp.isEmpty());
}
