#pragma once
// The quadri of the mask-window tests: the shipped system definitions plus
// fixture quadri (fixtures/maschere), one of each kind: 5 a single row per
// taxpayer, 6 numbered elements, 150 a table of codes outside the return;
// 8 is a single row whose first field holds a representative's registry
// code. Table 3 is the shipped front page, which carries the verified mark.

#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"

#include <memory>

constexpr int ID_SINGOLO = 5;
constexpr int ID_COLLEGATO = 8; // one row whose first field holds a registry code
constexpr int ID_ELEMENTI = 6;
constexpr int ID_CODICI = 150;
constexpr int ID_NUMERI = 151; // a table of codes keyed by a number

// Files from the fixture folder first, then from the shipped definitions.
class TSorgenteMaschereProva : public TSorgenteFileDefinizioni {
public:
    TSorgenteMaschereProva()
        : m_fixture(QStringLiteral(IVA_TEST_DATA_DIR "/fixtures/maschere")),
          m_definizioni(QStringLiteral(IVA_DEFINIZIONI_DIR)) {}
    bool EsisteFile(const QString& nome) const override {
        return m_fixture.EsisteFile(nome) || m_definizioni.EsisteFile(nome);
    }
    bool LeggiFile(const QString& nome, QByteArray& contenuto) const override {
        return m_fixture.LeggiFile(nome, contenuto) || m_definizioni.LeggiFile(nome, contenuto);
    }

private:
    TSorgenteFileCartella m_fixture;
    TSorgenteFileCartella m_definizioni;
};

// Loads the fixture quadri into the registry of definitions.
inline bool CaricaDefinizioniProva() {
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteMaschereProva>());
    TMessaggiRes messaggi;
    return CaricaResInfoList(QStringLiteral("MASCHERE.INF"), messaggi);
}

inline void LiberaDefinizioniProva() {
    LiberaResInfoList();
    SetSorgenteFileDefinizioni(nullptr);
}
