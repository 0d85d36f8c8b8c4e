// The F24 program's definitions: its tables have the columns its reads and
// the hand-over name, with the kinds the hand-over writes; the shipped code
// tables fit their tables; the instalment plans cover the flags the VX
// quadro passes; the VAT program finds the F24 tables by their names.

#include "framework/LibGlobals.h"
#include "framework/LibIniFile.h"
#include "framework/LibResUtils.h"

#include "test_resutils_supporto.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

using namespace test_res;

namespace {

// The F24 program's definition file, loaded as that program loads it.
class DefinizioniF24 : public TFixtureInfSpedito {
protected:
    QString Inf() const override { return QStringLiteral("F24-v12.INF"); }
};

TEST_F(DefinizioniF24, HannoLeColonneCheLeLettureEIPassaggiNominano) {
    const std::vector<std::pair<int, QStringList>> tabelle = {
        {3, {"key1", "cognome", "nome"}},
        {75, {"key1",       "key2",       "datariferi", "c_t_",       "anno",       "sezionef24",
              "maxdata",    "blocca",     "comune",     "regione",    "sede_inps",  "matricolai",
              "periododal", "periodoal",  "inailcc",    "inailrifer", "inailnumer", "ente",
              "entecodice", "rateazione", "provenienz", "id_unico",   "importo",    "maximporto"}},
        {82, {"key1", "key2", "id_unico", "importo", "data_rif", "storico", "altro_sw", "id_f24"}},
        {85, {"key1", "key2", "identif", "storico", "mese", "f24pagata", "key99"}},
        {86,
         {"key1",       "key2",       "provenienz", "annoprove",  "cod_trib_",  "tipoimpost", "flagrate",
          "codiceregi", "reg_rip_",   "impostadeb", "rate",       "periodo",    "matricolai", "ici_ravved",
          "ici_immob",  "ici_accont", "ici_saldo",  "ici_n_immo", "ici_detraz", "accise_pr",  "accise_mes",
          "accise_id",  "id_f24_1",   "id_f24_2",   "id_f24_3",   "id_f24_4",   "id_f24_5",   "id_f24_6",
          "id_f24_7",   "id_f24_8",   "id_f24_9",   "id_f24_10"}},
        {204, {"key1", "sezione", "format_rat", "minimo"}},
    };
    for (const auto& [id, colonne] : tabelle) {
        const TResInfo* res = GetResInfo(id, 0);
        ASSERT_NE(res, nullptr) << id;
        for (const QString& colonna : colonne)
            EXPECT_GE(res->IndexOfSection(colonna), 1)
                << "tabella " << id << ": manca " << colonna.toStdString();
    }
    // Amounts are numbers; the hand-over writes integers where it counts.
    EXPECT_EQ(ReadStringRes(86, "impostadeb", "TipoCampo", ""), QStringLiteral("N"));
    EXPECT_EQ(ReadStringRes(75, "importo", "TipoCampo", ""), QStringLiteral("N"));
    for (const char* intero : {"tipoimpost", "flagrate", "rate", "reg_rip_", "ici_n_immo"})
        EXPECT_EQ(ReadStringRes(86, intero, "TipoCampo", ""), QStringLiteral("S")) << intero;
    // The instalment plans the VX mask chooses from, by the name it uses.
    EXPECT_EQ(GetIdResDaNomeTabella(QStringLiteral("tbgen_f24_2025_rtiva")), 205);
}

// Rows of a shipped code table: the header names the columns.
struct TTabellaSpedita {
    QStringList Colonne;
    std::vector<QStringList> Righe;
};

TTabellaSpedita LeggiTabellaSpedita(const QString& nome) {
    TTabellaSpedita t;
    QFile f(kCartellaDefinizioni + QStringLiteral("/tabelle/") + nome);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "tabella mancante: " << nome.toStdString();
        return t;
    }
    for (const QString& riga : QString::fromUtf8(f.readAll()).split(u'\n')) {
        if (riga.isEmpty() || riga.startsWith(u'#')) continue;
        const QStringList celle = riga.split(u'\t');
        if (t.Colonne.isEmpty()) {
            t.Colonne = celle;
            continue;
        }
        EXPECT_EQ(celle.size(), t.Colonne.size()) << nome.toStdString() << ": " << riga.toStdString();
        t.Righe.push_back(celle);
    }
    return t;
}

// The tribute codes of table 204 are built from the Agency's table in
// data/fiscale (see the tests of the F24 archive).
TEST_F(DefinizioniF24, LeTabelleDiCodiciSpediteHannoLeColonneDellaLoroTabella) {
    for (const auto& [file, id] :
         std::vector<std::pair<QString, int>>{{QStringLiteral("tbgen_f24_2025_rtiva.tsv"), 205}}) {
        const TTabellaSpedita t = LeggiTabellaSpedita(file);
        const TResInfo* res = GetResInfo(id, 0);
        ASSERT_NE(res, nullptr) << id;
        ASSERT_FALSE(t.Righe.empty()) << file.toStdString();
        QSet<QString> chiavi;
        for (const QString& c : t.Colonne)
            EXPECT_GE(res->IndexOfSection(c), 1) << file.toStdString() << ": " << c.toStdString();
        for (const QStringList& r : t.Righe) {
            EXPECT_FALSE(chiavi.contains(r.at(0)))
                << file.toStdString() << ": chiave ripetuta " << r.at(0).toStdString();
            chiavi.insert(r.at(0));
            const int lung = ReadIntegerRes(id, "key1", "LenCampo", 0);
            EXPECT_LE(r.at(0).size(), lung) << r.at(0).toStdString();
        }
    }
}

TEST(TabelleSpedite, IPianiDiRateazioneCopronoIFlagCheIlQuadroVxPassa) {
    const TTabellaSpedita t = LeggiTabellaSpedita(QStringLiteral("tbgen_f24_2025_rtiva.tsv"));
    ASSERT_EQ(t.Colonne, QStringList({"key1", "descrizion", "numerorate", "usointerno"}));
    QHash<int, QStringList> perCodice;
    for (const QStringList& r : t.Righe)
        perCodice.insert(r.at(0).toInt(), r);
    // The calculation sets flag 1 on a debt; the advances travel with 20 and 21.
    ASSERT_TRUE(perCodice.contains(1));
    EXPECT_EQ(perCodice.value(1).at(2), QStringLiteral("1"));
    EXPECT_TRUE(perCodice.value(1).at(3).isEmpty());
    for (int interno : {20, 21}) {
        ASSERT_TRUE(perCodice.contains(interno)) << interno;
        EXPECT_EQ(perCodice.value(interno).at(3), QStringLiteral("X")) << interno;
    }
    // The balance is paid in at most ten instalments.
    for (const QStringList& r : t.Righe) {
        const int rate = r.at(2).toInt();
        EXPECT_TRUE(rate >= 1 && rate <= 10) << r.join(u'|').toStdString();
    }
}

TEST(DefinizioniF24Esterne, IlProgrammaIvaTrovaLeTabelleF24PerNome) {
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(kCartellaDefinizioni));
    TMessaggiRes messaggi;
    ASSERT_TRUE(CaricaResInfoList(kInfProgramma, messaggi));
    const QString inf = QStringLiteral("F24-v12.INF");
    const std::vector<std::pair<int, const char*>> attese = {
        {86, "f24_v12_debiti"},  {75, "f24_v12_crediti"},     {82, "f24_v12_utilizzi"},
        {85, "f24_v12_deleghe"}, {3, "f24_v12_frontespizio"}, {204, "f24_v12_tributi"}};
    for (const auto& [id, nome] : attese)
        EXPECT_EQ(
            ReadStringResEsterna(inf, 0, id, QStringLiteral("globale"), QStringLiteral("FileDBF"), QString()),
            QString::fromLatin1(nome))
            << id;
    // The program's own table 3 is still its front page.
    EXPECT_EQ(GetNomeTabellaRes(3, 0), QStringLiteral("iva_2025_frontespizio"));
    LiberaResInfoList();
    SetSorgenteFileDefinizioni(nullptr);
}

} // namespace
