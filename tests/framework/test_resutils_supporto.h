#pragma once
// Shared helpers of the definition-registry tests: definition files held in
// memory, the shipped definitions and the fixtures, and a readable form of
// what a load reported.

#include "framework/Cp1252.h"
#include "framework/LibResUtils.h"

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

// Stored files kept in memory, keyed like the file tables (lower-case name).
class TSorgenteMemoria : public TSorgenteFileDefinizioni {
public:
    bool EsisteFile(const QString& nomeFile) const override { return m_file.contains(nomeFile.toLower()); }
    bool LeggiFile(const QString& nomeFile, QByteArray& contenuto) const override {
        auto it = m_file.constFind(nomeFile.toLower());
        if (it == m_file.constEnd()) return false;
        contenuto = *it;
        return true;
    }
    void Scrivi(const QString& nomeFile, const QByteArray& contenuto) {
        m_file.insert(nomeFile.toLower(), contenuto);
    }
    // Text written with CR LF line ends, as Windows-1252.
    void ScriviTesto(const QString& nomeFile, const QString& testo) {
        QString t = testo;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
        Scrivi(nomeFile, Cp1252::StringToAnsi(t));
    }
    QByteArray Leggi(const QString& nomeFile) const { return m_file.value(nomeFile.toLower()); }
    void Elimina(const QString& nomeFile) { m_file.remove(nomeFile.toLower()); }
    QStringList Nomi() const { return m_file.keys(); }

    // Every file of a folder.
    void CaricaCartella(const QString& cartella) {
        const QDir dir(cartella);
        for (const QFileInfo& fi : dir.entryInfoList(QDir::Files)) {
            QFile f(fi.absoluteFilePath());
            if (f.open(QIODevice::ReadOnly)) Scrivi(fi.fileName(), f.readAll());
        }
    }

private:
    QMap<QString, QByteArray> m_file;
};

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
