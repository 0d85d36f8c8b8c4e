// What the user sees of the registry: the findings of a load, and the lookups
// in report mode 1, through the scripted user-interface port.

#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"

#include "support/ScriptedUiPort.h"
#include "test_resutils_supporto.h"

#include "support/StampaQt.h"

#include <gtest/gtest.h>

using namespace test_res;

namespace {

// Runs loads and lookups against an in-memory copy of the definitions and compares the requests
// that reach the scripted user interface, down to their exact text. A test first edits the copy if
// it needs a fault, then calls CreaResInfoList or a lookup, and finally reads the recorded
// requests in the order they arrived. The edits must come before the load, which is what reads the
// files. Source and recorder belong to the fixture, so each test starts with fresh ones.
class RegistroUi : public ::testing::Test {
protected:
    void SetUp() override {
        m_sorgente = SorgenteSpedita(true);
        SetSorgenteFileDefinizioni(m_sorgente);
    }
    // GoogleTest runs this even after a failed ASSERT in the test body, so neither a registry nor
    // the edited source is carried into the next test.
    void TearDown() override {
        LiberaResInfoList();
        SetSorgenteFileDefinizioni(nullptr);
    }
    // Shares ownership with the source installed in SetUp, so a change made through this pointer
    // is what the next load sees.
    std::shared_ptr<TSorgenteMemoria> m_sorgente;
    TUiScriptata m_ui;
};

TEST_F(RegistroUi, UnCaricamentoRiuscitoNonMostraNulla) {
    EXPECT_TRUE(CreaResInfoList(kInfProva));
    EXPECT_TRUE(m_ui->Richieste.empty());
}

// A missing ".INF" makes the call return false, yet the user gets a plain message with the
// information icon and not an exception report.
TEST_F(RegistroUi, InfNonArchiviatoEUnMessaggioInformativo) {
    EXPECT_FALSE(CreaResInfoList(QStringLiteral("MANCA.INF")));
    // Fatal on purpose: the lines below index the first request, which must exist.
    ASSERT_EQ(m_ui->Richieste.size(), 1u);
    const TRichiestaUi& r = m_ui->Richieste[0].Richiesta;
    EXPECT_EQ(r.Tipo, TTipoRichiesta::Messaggio);
    EXPECT_EQ(r.Icona, tmInformazione);
    EXPECT_EQ(r.Testo, QStringLiteral("Funzione: CreaResInfoList\r\nNome file Inf MANCA.INF non trovato\r\n"
                                      "Nome tabella:: tbl_file_inf"));
}

TEST_F(RegistroUi, UnaDefinizioneErrataEUnRapportoDiEccezione) {
    QByteArray testo = m_sorgente->Leggi(QStringLiteral("prova-elementi.res"));
    // The line ending in the pattern keeps it from matching longer values such as 40. If nothing
    // matched, the file would stay valid and the expected failure below would not occur.
    testo.replace("TipoInput=4\r\n", "TipoInput=17\r\n");
    m_sorgente->Scrivi(QStringLiteral("prova-elementi.res"), testo);
    EXPECT_FALSE(CreaResInfoList(kInfProva));
    ASSERT_EQ(m_ui->Richieste.size(), 1u);
    const TRichiestaUi& r = m_ui->Richieste[0].Richiesta;
    EXPECT_EQ(r.Tipo, TTipoRichiesta::Eccezione);
    // The main text names the function that raised the exception, CreaResInfo; the expanded text
    // checked next names the one that caught it, CreaResInfoList.
    EXPECT_EQ(r.Testo, QStringLiteral("Eccezione generata dalla funzione: CreaResInfo\r\n"
                                      "Nome file Res: prova-elementi.res\r\nNome file Inf: PROVA.INF\r\n"
                                      "Sezione: va002\r\nIdentificativo: TipoInput\r\nValore non valido"));
    EXPECT_TRUE(
        r.TestoEspanso.contains(QStringLiteral("Eccezione catturata dalla funzione: \r\nCreaResInfoList")));
    EXPECT_TRUE(r.TestoEspanso.endsWith(QStringLiteral("Parametro: \r\nNome file Inf: PROVA.INF")));
    EXPECT_EQ(ResInfoList, nullptr);
}

TEST_F(RegistroUi, IMessaggiSiMostranoNellOrdineInCuiSonoNati) {
    // Id 10 repeats an IdMask (the load goes on), then the file of id 200 is missing.
    QByteArray testo = m_sorgente->Leggi(QStringLiteral("prova-elementi.res"));
    testo.replace("IdMask=102\r\n", "IdMask=101\r\n");
    m_sorgente->Scrivi(QStringLiteral("prova-elementi.res"), testo);
    // Removing a file the ".INF" refers to gives the load a second finding, this time one that
    // ends it.
    m_sorgente->Elimina(QStringLiteral("prova-tabella.res"));
    EXPECT_FALSE(CreaResInfoList(kInfProva));
    ASSERT_EQ(m_ui->Richieste.size(), 2u);
    EXPECT_EQ(m_ui->Richieste[0].Richiesta.Tipo, TTipoRichiesta::Messaggio);
    EXPECT_EQ(m_ui->Richieste[0].Richiesta.Icona, tmInformazione);
    EXPECT_TRUE(
        m_ui->Richieste[0].Richiesta.Testo.endsWith(QStringLiteral("IdMask: 101\r\nIdMask duplicata")));
    EXPECT_EQ(m_ui->Richieste[1].Richiesta.Tipo, TTipoRichiesta::Eccezione);
    // The expected name has capitals that the one passed to Elimina lacks, so this also fixes the
    // spelling shown to the user.
    EXPECT_TRUE(
        m_ui->Richieste[1].Richiesta.Testo.endsWith(QStringLiteral("non trovato: Prova-Tabella.res")));
}

TEST_F(RegistroUi, SenzaFrontespizioUnErroreEPoiIlCampoMancante) {
    QByteArray inf = m_sorgente->Leggi(kInfProva);
    // Moving the section from 3 to 30 leaves id 3 without a definition. The lookup of that id
    // reports first, then the check for the required field statosq adds its own message.
    inf.replace("[3]\r\n", "[30]\r\n");
    m_sorgente->Scrivi(kInfProva, inf);
    EXPECT_FALSE(CreaResInfoList(kInfProva));
    ASSERT_EQ(m_ui->Richieste.size(), 2u);
    EXPECT_EQ(m_ui->Richieste[0].Richiesta.Icona, tmErrore);
    EXPECT_EQ(m_ui->Richieste[0].Richiesta.Testo,
              QStringLiteral("Nome funzione : GetResInfo\r\nIdRes non trovata\r\nIdRes: 3"));
    EXPECT_EQ(m_ui->Richieste[1].Richiesta.Testo,
              QStringLiteral("Manca il campo: statosq nel quadro frontespizio"));
}

// The three ids fail in different ways: 2000 is past the count, -3 is negative and 4 is in range
// but has no definition. All the texts name GetResInfo, even when the call was to
// GetNomeTabellaRes or GetNomeFileRes.
TEST_F(RegistroUi, LaModalita1MostraUnErroreConIlNomeDellaFunzione) {
    ASSERT_TRUE(CreaResInfoList(kInfProva));
    EXPECT_EQ(GetResInfo(2000, 1), nullptr);
    EXPECT_EQ(GetNomeTabellaRes(-3, 1), QString());
    EXPECT_EQ(GetNomeFileRes(4, 1), QString());
    EXPECT_EQ(GetNomeTabellaRes(4, 0), QString()); // mode 0: nothing shown
    // Four lookups failed but three requests are expected, which is how the silence of mode 0 is
    // verified.
    ASSERT_EQ(m_ui->Richieste.size(), 3u);
    const QStringList attesi = {"Nome funzione : GetResInfo\r\nIdRes > ResInfoList.Count\r\nIdRes: 2000",
                                "Nome funzione : GetResInfo\r\nIdRes < 0\r\nIdRes: -3",
                                "Nome funzione : GetResInfo\r\nIdRes non trovata\r\nIdRes: 4"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_ui->Richieste[size_t(i)].Richiesta.Icona, tmErrore);
        EXPECT_EQ(m_ui->Richieste[size_t(i)].Richiesta.Testo, attesi.at(i));
    }
}

// No registry is loaded here: the function goes straight to the file. The exception does not reach
// the caller, who gets an empty name while the user gets the report.
TEST_F(RegistroUi, UnFileResIlleggibileDaIlNomeVuotoEUnRapporto) {
    EXPECT_EQ(GetNomeTabellaDaFileRes(QStringLiteral("assente.res")), QString());
    ASSERT_EQ(m_ui->Richieste.size(), 1u);
    const TRichiestaUi& r = m_ui->Richieste[0].Richiesta;
    EXPECT_EQ(r.Tipo, TTipoRichiesta::Eccezione);
    EXPECT_EQ(r.Testo,
              QStringLiteral(
                  "Eccezione generata dalla funzione: TResInfo\r\nFile \"res\" non trovato: assente.res"));
    EXPECT_TRUE(r.TestoEspanso.endsWith(QStringLiteral("Parametro: \r\nNome file res: assente.res")));
}

} // namespace
