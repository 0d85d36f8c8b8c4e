/*
 * Builds a windowless mask for table 90 around each test and gives the tests short ways to write
 * and read its fields. SetUp loads the definitions, builds the mask and makes it current, and
 * TearDown undoes this. Writes and reads take no mask argument, so they work only while m_corrente
 * is alive.
 */
#include "ModuloSenzaFinestra.h"

#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResQuadri.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskObj.h"
#include "masks/LibMaskObjList.h"
#include "vat/intercalare/Intercalare.h"

std::unique_ptr<TMaschera> CreaMascheraModuli() {
    auto m = std::make_unique<TMaschera>();
    m->SetTipoQuadro(tqElementi);
    m->CurrIdRes = 90;
    m->CurrNomeTabella = GetNomeTabellaRes(90, 0);
    m->SetRicalcolo(true);
    try {
        m->CostruisciModello(90);
    } catch (...) {
        // ADD_FAILURE, because the ASSERT macros cannot be used in a function that returns a
        // value; the nullptr then stops SetUp.
        ADD_FAILURE() << "maschera della tabella 90 non costruita";
        return nullptr;
    }
    return m;
}

void ModuloSenzaFinestra::SetUp() {
    m_ui = std::make_unique<TUiScriptata>(true);
    AzzeraPrgConf();
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    TMessaggiRes messaggi;
    ASSERT_TRUE(CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi));
    m_maschera = CreaMascheraModuli();
    ASSERT_NE(m_maschera, nullptr);
    m_corrente = std::make_unique<TMascheraCorrente>(m_maschera.get());
    // This context is global, so values left by an earlier test would otherwise carry into this
    // one.
    ContestoIntercalare = TContestoIntercalare();
    Modulo(1);
}

void ModuloSenzaFinestra::TearDown() {
    // Goes before the mask, whose raw pointer it was given. After a failed SetUp these pointers
    // may be null, and reset accepts that.
    m_corrente.reset();
    m_maschera.reset();
    ContestoIntercalare = TContestoIntercalare();
    LiberaResInfoList();
    SetSorgenteFileDefinizioni(nullptr);
    m_ui.reset();
}

void ModuloSenzaFinestra::Modulo(int numero) {
    m_maschera->CurrKey2 = numero;
    m_maschera->SetTestoSelezione(QString::number(numero));
}

void ModuloSenzaFinestra::Scrivi(int idMask, double valore) {
    // A missing field ends only this call, with nothing written; the calling test goes on unless
    // it checks for fatal failures.
    ASSERT_NE(m_maschera->MaskObjList().PerIdMask(idMask), nullptr) << idMask;
    SetMaskObjAsFloat(idMask, valore, 1);
}

void ModuloSenzaFinestra::Scrivi(int idMask, const QString& valore) {
    ASSERT_NE(m_maschera->MaskObjList().PerIdMask(idMask), nullptr) << idMask;
    SetMaskObjAsString(idMask, valore, 1);
}

double ModuloSenzaFinestra::F(int idMask) const {
    EXPECT_NE(m_maschera->MaskObjList().PerIdMask(idMask), nullptr) << idMask;
    return GetMaskObjAsFloat(idMask, 0);
}

QString ModuloSenzaFinestra::S(int idMask) const {
    EXPECT_NE(m_maschera->MaskObjList().PerIdMask(idMask), nullptr) << idMask;
    return GetMaskObjAsString(idMask, 0);
}

std::vector<int> ModuloSenzaFinestra::CampiQuadro(const QString& quadro) const {
    std::vector<int> ids;
    for (const TCampoQuadro& c : CampiDelQuadro(90, quadro))
        if (c.IdMask > 0) ids.push_back(c.IdMask);
    return ids;
}

int ModuloSenzaFinestra::Sezione(int idMask) const {
    const TMaskObj* campo = m_maschera->MaskObjList().PerIdMask(idMask);
    // Unlike F and S, an unknown id gives -1 without failing the test.
    return campo ? campo->Sezione : -1;
}
