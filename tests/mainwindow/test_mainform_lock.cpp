// Another workstation (a second process with its own lock manager on the
// same data database) sees the shared key lock that the main window holds
// on the current taxpayer, and sees it go when the user changes taxpayer or
// leaves compile mode.

#include "FixtureMainForm.h"

#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "support/HelperLock.h"

#include <QLineEdit>
#include <QTest>

namespace {

const QString CF_ROSSI = CodiceFiscale(QStringLiteral("RSSMRA80A01H501"));
const QString CF_VERDI = CodiceFiscale(QStringLiteral("VRDNNA85M41F205"));

class LockDichiarante : public MainFormProva {
protected:
    void SetUp() override {
        MainFormProva::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(CreaArchivi({
            {CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
            {CF_VERDI, QStringLiteral("VERDI"), QStringLiteral("ANNA")},
        }));
        ASSERT_NO_FATAL_FAILURE(CreaFinestra());
        ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
        m_altra = std::make_unique<THelperLock>(QStringLiteral(IVA_LOCK_HELPER));
        ASSERT_TRUE(m_altra->Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"),
                                   QStringLiteral("IVA")));
    }
    void TearDown() override {
        m_altra.reset();
        MainFormProva::TearDown();
    }
    // The other workstation tries the taxpayer's key: LOCK_PRESO or LOCK_IN_USO.
    int ProvaAltra(const QString& codice) {
        const int r = m_altra->Start(QStringLiteral("key"), codice, QStringLiteral("Maschera"));
        if (r == LOCK_PRESO) {
            EXPECT_TRUE(m_altra->End(QStringLiteral("key"), codice));
        }
        return r;
    }
    std::unique_ptr<THelperLock> m_altra;
};

TEST_P(LockDichiarante, AltraPostazioneVedeIlLockFinCheIlDichiaranteCambia) {
    EXPECT_EQ(ProvaAltra(CF_ROSSI), LOCK_PRESO);
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscReale, CF_ROSSI);
    EXPECT_EQ(ProvaAltra(CF_ROSSI), LOCK_IN_USO);
    EXPECT_EQ(ProvaAltra(CF_VERDI), LOCK_PRESO);

    Digita(CF_VERDI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscReale, CF_VERDI);
    EXPECT_EQ(ProvaAltra(CF_ROSSI), LOCK_PRESO);
    EXPECT_EQ(ProvaAltra(CF_VERDI), LOCK_IN_USO);

    // Leaving compile mode releases the taxpayer.
    m_form->ChiudiStatoQuadri();
    EXPECT_EQ(ProvaAltra(CF_VERDI), LOCK_PRESO);
}

TEST_P(LockDichiarante, RifiutoDelProgrammaNonLasciaIlLock) {
    m_programma.Risultati[MSG_AFTER_CONVALIDA_DICHIARANTE] = -1;
    Digita(CF_ROSSI);
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscReale.isEmpty());
    EXPECT_EQ(ProvaAltra(CF_ROSSI), LOCK_PRESO);
}

INSTANTIATE_TEST_SUITE_P(Motori, LockDichiarante, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace
