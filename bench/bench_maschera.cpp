// A mask the size of the largest attachment (1,000 fields on 21 pages) built
// from its layout and shown, on the offscreen platform. Target: under 200 ms.

#include "masks/LibMaskBuilder.h"

#include "framework/LibGlobals.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPagine = 21;
constexpr int kCampi = 1000;

std::vector<TResInfoData> Colonne() {
    std::vector<TResInfoData> c;
    TResInfoData chiave;
    chiave.Section = chiave.NomeCampo = QStringLiteral("key1");
    c.push_back(chiave);
    for (int i = 1; i <= kCampi; ++i) {
        TResInfoData d;
        d.Section = d.NomeCampo = QStringLiteral("c%1").arg(i);
        d.IdMask = 1000 + i;
        d.TipoInput = i % 3 == 0 ? 2 : TIPO_INPUT_STRINGA; // amounts and text
        d.LenCampo = 16;
        c.push_back(d);
    }
    return c;
}

// Two fields a line, as the printed form's rows of amounts.
QString Layout() {
    QString t;
    const int perPagina = (kCampi + kPagine - 1) / kPagine;
    int posti = 0;
    for (int p = 1; p <= kPagine; ++p) {
        t += QStringLiteral("[Pagina %1]\nTitolo=Rigo %1\n###\n~Sezione %1~\n____\n").arg(p);
        for (int i = 0; i < perPagina && posti < kCampi; i += 2) {
            t += QStringLiteral("~VA%1~ Importo:                 ~Rigo~ Imposta:\n").arg(posti);
            posti += 2;
        }
    }
    return t;
}

void BM_MascheraMilleCampi(benchmark::State& stato) {
    const auto colonne = Colonne();
    const QString msk = Layout();
    for (auto _ : stato) {
        TMaskPagine pagine;
        BuildMaskPagine(pagine, colonne, msk, QStringLiteral("bench.msk"), QString(), 760);
        pagine.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(pagine.Controlli.size());
        if (int(pagine.Controlli.size()) != kCampi) stato.SkipWithError("fields not all placed");
    }
}

// The model alone: what a recalculation without window pays.
void BM_ModelloMilleCampi(benchmark::State& stato) {
    const auto colonne = Colonne();
    TMaskLayout layout;
    layout.Carica(Layout());
    for (auto _ : stato) {
        TModelloMaschera m;
        CostruisciModelloMaschera(m, colonne, layout, QStringLiteral("bench.msk"));
        benchmark::DoNotOptimize(m.Campi.Count());
    }
}

} // namespace

BENCHMARK(BM_MascheraMilleCampi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelloMilleCampi)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
