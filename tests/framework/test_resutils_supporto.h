#pragma once
// Shared helpers of the definition-registry tests: the shipped definitions
// and the fixtures in memory, and a readable form of what a load reported.

#include "framework/LibResUtils.h"
#include "support/DefinizioniProva.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>

#include <memory>

#include <gtest/gtest.h>

namespace test_res {

inline const QString kCartellaDefinizioni = QStringLiteral(IVA_DEFINIZIONI_DIR);
inline const QString kCartellaFixture = QStringLiteral(IVA_TEST_DATA_DIR "/fixtures/res");
inline const QString kInfProva = QStringLiteral("PROVA.INF");
inline const QString kInfProgramma = QStringLiteral("IVA-2025.INF");

// The shipped definitions (".INF", ".res" and their ".msk" layouts) and, when asked, the fixtures.
inline std::shared_ptr<TSorgenteMemoria> SorgenteSpedita(bool conFixture) {
    auto s = std::make_shared<TSorgenteMemoria>();
    const QDir dir(kCartellaDefinizioni);
    for (const QFileInfo& fi : dir.entryInfoList(
             {QStringLiteral("*.res"), QStringLiteral("*.INF"), QStringLiteral("*.msk")}, QDir::Files)) {
        QFile f(fi.absoluteFilePath());
        if (f.open(QIODevice::ReadOnly)) s->Scrivi(fi.fileName(), f.readAll());
    }
    if (conFixture) s->CaricaCartella(kCartellaFixture);
    return s;
}

// One finding as a line: "informazione: a / b", "errore F: a / b",
// "eccezione F [r1]: message lines / ...".
inline QString Descrivi(const TMessaggioRes& m) {
    const QString sep = QStringLiteral(" / ");
    switch (m.Tipo) {
    case tmrInformazione:
        return QStringLiteral("informazione: ") + m.Righe.join(sep);
    case tmrErrore:
        return QStringLiteral("errore ") + m.Funzione + QStringLiteral(": ") + m.Righe.join(sep);
    case tmrEccezione:
        return QStringLiteral("eccezione ") + m.Funzione + QStringLiteral(" [") + m.Righe.join(sep) +
               QStringLiteral("]: ") + m.TestoEccezione.split(QStringLiteral("\r\n")).join(sep);
    }
    return {};
}

inline QStringList Descrivi(const TMessaggiRes& messaggi) {
    QStringList out;
    for (const TMessaggioRes& m : messaggi)
        out << Descrivi(m);
    return out;
}

// The columns of a loaded definition by their field id (IdMask above 0).
inline QHash<int, QString> ColonnePerIdMask(int idRes) {
    QHash<int, QString> perId;
    const TResInfo* res = GetResInfo(idRes, 0);
    if (!res) return perId;
    for (int i = 1; i < res->SectionCount(); ++i) {
        const int id = ReadIntegerRes(idRes, res->GetSection(i), "IdMask", 0);
        if (id > 0) perId.insert(id, res->GetSection(i));
    }
    return perId;
}

// Each test starts with a program's definition file loaded from the shipped
// folder (the VAT program's unless Inf() says otherwise), and nothing reported.
class TFixtureInfSpedito : public ::testing::Test {
protected:
    virtual QString Inf() const { return kInfProgramma; }
    void SetUp() override {
        SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(kCartellaDefinizioni));
        TMessaggiRes messaggi;
        ASSERT_TRUE(CaricaResInfoList(Inf(), messaggi)) << Descrivi(messaggi).join(u'\n').toStdString();
        ASSERT_TRUE(messaggi.empty()) << Descrivi(messaggi).join(u'\n').toStdString();
    }
    void TearDown() override {
        LiberaResInfoList();
        SetSorgenteFileDefinizioni(nullptr);
    }
};

} // namespace test_res
