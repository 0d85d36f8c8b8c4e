#pragma once
// A module of the intercalare on the mask without a window: the shipped
// definitions loaded, the mask of table 90 built from them and made
// current, the module context emptied, and a scripted port that records
// every message and answers the questions as the test plans.

#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaschera.h"
#include "masks/LibMaskInterfaccia.h"
#include "support/ScriptedUiPort.h"
#include "vat/intercalare/Intercalare.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using TValori = std::vector<std::pair<int, double>>;
using TTesti = std::vector<std::pair<int, QString>>;

class ModuloProva : public ::testing::Test {
protected:
    void SetUp() override {
        m_ui = std::make_unique<TUiScriptata>(true);
        AzzeraPrgConf();
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        PrgConf.CurrDich.CodFiscReale = QStringLiteral("01234567897");
        PrgConf.CurrDich.CodFiscEsteso = QStringLiteral("01234567897");
        SetSorgenteFileDefinizioni(
            std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
        TMessaggiRes messaggi;
        ASSERT_TRUE(CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi));
        ASSERT_NO_FATAL_FAILURE(NuovoModulo(1));
    }
    void TearDown() override {
        m_corrente.reset();
        m_maschera.reset();
        ContestoIntercalare = TContestoIntercalare();
        LiberaResInfoList();
        SetSorgenteFileDefinizioni(nullptr);
        m_ui.reset();
        AzzeraPrgConf();
    }

    // An empty module with that number, the context emptied.
    void NuovoModulo(int numero) {
        m_corrente.reset();
        m_maschera = std::make_unique<TMaschera>();
        ASSERT_NO_THROW(m_maschera->CostruisciModello(90));
        m_maschera->CurrIdRes = 90;
        m_maschera->CurrNomeTabella = GetNomeTabellaRes(90, 0);
        m_maschera->CurrKey1 = PrgConf.CurrDich.CodFiscEsteso;
        m_maschera->CurrKey2 = numero;
        m_maschera->SetTestoSelezione(QString::number(numero));
        m_corrente = std::make_unique<TMascheraCorrente>(m_maschera.get());
        ContestoIntercalare = TContestoIntercalare();
    }

    void Scrivi(const TValori& valori) {
        for (const auto& [id, v] : valori)
            SetMaskObjAsFloat(id, v, 1);
    }
    void Scrivi(const TTesti& testi) {
        for (const auto& [id, t] : testi)
            SetMaskObjAsString(id, t, 1);
    }
    static double F(int id) { return GetMaskObjAsFloat(id, 1); }
    static QString T(int id) { return GetMaskObjAsString(id, 1); }

    // The values expected, each named in a failure.
    static void Attesi(const TValori& attesi) {
        for (const auto& [id, v] : attesi)
            EXPECT_NEAR(F(id), v, 0.005) << "campo " << id;
    }

    TScriptedUiPort& Ui() { return m_ui->Port(); }
    // The messages shown (not the questions), as kind and text.
    std::vector<std::pair<TTipoMessaggio, QString>> Messaggi() const {
        std::vector<std::pair<TTipoMessaggio, QString>> r;
        for (const TRichiestaRegistrata& q : m_ui->Port().Richieste)
            if (q.Richiesta.Tipo == TTipoRichiesta::Messaggio)
                r.emplace_back(q.Richiesta.Icona, q.Richiesta.Testo);
        return r;
    }

    std::unique_ptr<TUiScriptata> m_ui;
    std::unique_ptr<TMaschera> m_maschera;
    std::unique_ptr<TMascheraCorrente> m_corrente;
};
