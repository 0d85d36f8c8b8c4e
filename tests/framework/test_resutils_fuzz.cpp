// Random damage to the shipped definitions and the fixtures: the load never
// crashes, never lets an exception out, and either reports why it failed or
// leaves a registry whose definitions keep the promises of the load checks.

#include "framework/Cp1252.h"
#include "framework/LibResUtils.h"

#include "test_resutils_supporto.h"

#include "support/StampaQt.h"

#include <gtest/gtest.h>

#include <random>

using namespace test_res;

namespace {

// Feeds damaged definition files to the registry loader for 3000 rounds and checks both possible
// outcomes. Each round copies the in-memory source, lets the mutator rewrite one or two of its
// files, installs the copy and loads from it. A load that succeeds has its registry walked
// definition by definition; one that fails must leave no registry and a message saying why. A
// single generator with a fixed seed runs through the whole test, so a round's damage depends on
// the draws of the rounds before it.
class Mutatore {
public:
    explicit Mutatore(uint32_t seme) : m_gen(seme) {}

    // The distribution includes its upper bound, hence n - 1: Caso(3) gives 0, 1 or 2. The caller
    // must pass at least 1, because 0 would make an invalid range.
    int Caso(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_gen); }

    // Splitting at the line feed leaves the carriage return on each line of a CRLF file, so the
    // lines built here end in one too and the join restores the format.
    QByteArray Muta(const QByteArray& originale) {
        QList<QByteArray> righe = originale.split('\n');
        const int volte = 1 + Caso(3);
        // The list can run empty midway, for instance when the cut below picks index 0, and there
        // is then no index left to draw.
        for (int v = 0; v < volte && !righe.isEmpty(); ++v) {
            const int i = Caso(int(righe.size()));
            switch (Caso(9)) {
            case 0: // drop a line
                righe.removeAt(i);
                break;
            case 1: // repeat a line
                righe.insert(i, righe.at(i));
                break;
            case 2: // swap two lines
                righe.swapItemsAt(i, Caso(int(righe.size())));
                break;
            case 3: { // change one byte, any value
                QByteArray& r = righe[i];
                // The new byte may itself be a line feed, which turns into an extra line once the
                // text is joined.
                if (!r.isEmpty()) r[Caso(int(r.size()))] = char(Caso(256));
                break;
            }
            case 4: { // replace a value with a troublesome one
                QByteArray& r = righe[i];
                const qsizetype uguale = r.indexOf('=');
                // Everything after the equals sign goes, carriage return included, so it is put
                // back: "LenCampo=8\r" with the value "-1" becomes "LenCampo=-1\r".
                if (uguale >= 0) r = r.left(uguale + 1) + Valore() + '\r';
                break;
            }
            case 5: // a new section header
                righe.insert(i, "[" + Valore() + "]\r");
                break;
            case 6: // cut the file here
                righe = righe.mid(0, i);
                break;
            case 7: { // rename a section
                QByteArray& r = righe[i];
                if (r.startsWith('[')) r = "[" + Valore() + "]\r";
                break;
            }
            case 8: // a key of the format with a troublesome value
                righe.insert(i, Chiave() + "=" + Valore() + "\r");
                break;
            }
        }
        return righe.join('\n');
    }

private:
    QByteArray Valore() {
        static const char* valori[] = {"",          "X",           "x",       "n",    "-1",
                                       "0",         "1",           "3",       "03",   "99999999999",
                                       "abc",       "$",           "$10",     "1001", "1000",
                                       "-4",        "500",         "key1",    "key2", "globale",
                                       "check",     "Va001",       "a.dbf",   "2tab", "t-b",
                                       "M",         "A",           "N",       "E",    "$(DatiComuni)",
                                       "manca.res", "au-2025.res", "statosq", " ",    "17"};
        return valori[Caso(int(std::size(valori)))];
    }
    QByteArray Chiave() {
        static const char* chiavi[] = {"Posizione", "TipoCampo",   "LenCampo", "TipoInput",
                                       "IdMask",    "Indicizzato", "FileDBF",  "FileMSK",
                                       "FileRes",   "Index",       "Titolo"};
        return chiavi[Caso(int(std::size(chiavi)))];
    }
    std::mt19937 m_gen;
};

// What a successful load promises about every definition it keeps.
void ControllaRegistro() {
    // A failed ASSERT returns from this function only, so the caller has to look for a fatal
    // failure afterwards.
    ASSERT_NE(ResInfoList, nullptr);
    ASSERT_NE(GetResInfo(3, 0), nullptr);
    EXPECT_FALSE(ReadStringRes(3, "statosq", "TipoCampo", "").isEmpty());
    EXPECT_FALSE(ReadStringRes(3, "relazsq", "TipoCampo", "").isEmpty());
    for (int id = 0; id < ResInfoList->Count(); ++id) {
        const TResInfo* res = ResInfoList->Get(id);
        if (!res) continue;
        ASSERT_GE(res->SectionCount(), 2);
        ASSERT_EQ(res->GetSection(0).toLower(), QStringLiteral("globale"));
        const QString tabella = res->GetNomeTabella();
        EXPECT_FALSE(tabella.contains(u'-'));
        EXPECT_FALSE(!tabella.isEmpty() && tabella.front().isDigit());
        // A lower id passes, so definitions may share a table name as long as the lookup does not
        // answer with a later one.
        EXPECT_EQ(GetIdResDaNomeTabella(tabella) <= id, true);
        for (int s = 1; s < res->SectionCount(); ++s) {
            const QString nome = res->GetSection(s);
            // This holds only if names are unique: with one name at 2 and 5, the lookup gives a
            // single index and the other position fails.
            EXPECT_EQ(res->IndexOfSection(nome), s);
            const QString tipo = ReadStringRes(id, nome, "TipoCampo", "");
            // The length comes first because contains would also accept an empty text or a run
            // such as "NS".
            ASSERT_EQ(tipo.size(), 1) << nome.toStdString();
            EXPECT_TRUE(QStringLiteral("ANS$DME").contains(tipo));
            const int len = ReadIntegerRes(id, nome, "LenCampo", -1);
            EXPECT_GE(len, tipo == QLatin1String("A") ? 1 : 0);
            // The default of -1 makes a missing key fail, since s starts at 1.
            EXPECT_EQ(ReadIntegerRes(id, nome, "Posizione", -1), s);
        }
        GetListaCampiRes(id, 0);
        IsResAdElementi(id);
    }
}

TEST(RegistroFuzz, DefinizioniDanneggiateNonFannoCadereIlCaricamento) {
    const auto base = SorgenteSpedita(true);
    const QStringList nomi = base->Nomi();
    Mutatore m(20250101u);
    int riusciti = 0;
    int falliti = 0;
    constexpr int kGiri = 3000;
    for (int giro = 0; giro < kGiri; ++giro) {
        auto sorgente = std::make_shared<TSorgenteMemoria>(*base);
        // One or two damaged files, often the ".INF" or the front page.
        const int danni = 1 + m.Caso(2);
        for (int d = 0; d < danni; ++d) {
            // The four extra values weight the draw: with 10 names, 11 and 13 pick the ".INF", 10
            // and 12 the front page.
            const int scelta = m.Caso(int(nomi.size()) + 4);
            const QString nome = scelta < int(nomi.size()) ? nomi.at(scelta)
                                 : scelta % 2              ? QStringLiteral("prova.inf")
                                                           : QStringLiteral("prova-frontespizio.res");
            // Reading from the round's own copy lets a second hit on the same file add to the
            // first, while base stays intact.
            sorgente->Scrivi(nome, m.Muta(sorgente->Leggi(nome)));
        }
        SetSorgenteFileDefinizioni(sorgente);
        TMessaggiRes messaggi;
        bool esito = false;
        ASSERT_NO_THROW(esito = CaricaResInfoList(kInfProva, messaggi)) << "giro " << giro;
        if (esito) {
            ++riusciti;
            SCOPED_TRACE(giro);
            ControllaRegistro();
            for (const TMessaggioRes& msg : messaggi)
                EXPECT_EQ(msg.Tipo, tmrInformazione);
        } else {
            ++falliti;
            EXPECT_EQ(ResInfoList, nullptr) << "giro " << giro;
            ASSERT_FALSE(messaggi.empty()) << "giro " << giro << ": fallito senza dire perché";
            EXPECT_FALSE(Descrivi(messaggi.back()).isEmpty());
        }
        // Catches a fatal failure inside ControllaRegistro, which by itself would not end this
        // test.
        if (HasFatalFailure()) return;
        LiberaResInfoList();
    }
    SetSorgenteFileDefinizioni(nullptr);
    // The damage must reach both outcomes, or the run proves little.
    EXPECT_GT(riusciti, kGiri / 10);
    // The integer division gives 300, so each outcome must occur at least 301 times.
    EXPECT_GT(falliti, kGiri / 10);
}

} // namespace
