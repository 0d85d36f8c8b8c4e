// Look-ups in the shipped municipalities table (about 20,000 periods of
// validity): by cadastral code at a date and by name, against their floor,
// the same answer found by walking the rows.

#include "taxpayers/LibComuni.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

const QStringList kCodici{QStringLiteral("H501"), QStringLiteral("D704"), QStringLiteral("A001"),
                          QStringLiteral("D005"), QStringLiteral("Z110"), QStringLiteral("L219")};
const QStringList kNomi{QStringLiteral("Roma"),        QStringLiteral("Forlì"),
                        QStringLiteral("Abano Terme"), QStringLiteral("Corigliano Calabro"),
                        QStringLiteral("Francia"),     QStringLiteral("Torino")};
const QDate kData(1975, 6, 15);

void BM_PerCodice(benchmark::State& state) {
    const TTabellaComuni& t = TTabellaComuni::Spedita();
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(t.PerCodice(kCodici[i++ % kCodici.size()], kData));
}
BENCHMARK(BM_PerCodice);

void BM_PerCodice_Pavimento(benchmark::State& state) {
    const TTabellaComuni& t = TTabellaComuni::Spedita();
    qsizetype i = 0;
    for (auto _ : state) {
        const QString& codice = kCodici[i++ % kCodici.size()];
        const TComune* trovato = nullptr;
        for (const TComune& c : t.Righe())
            if (c.CodiceCatastale == codice && c.ValidoAl(kData)) {
                trovato = &c;
                break;
            }
        benchmark::DoNotOptimize(trovato);
    }
}
BENCHMARK(BM_PerCodice_Pavimento);

void BM_PerNome(benchmark::State& state) {
    const TTabellaComuni& t = TTabellaComuni::Spedita();
    qsizetype i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(t.PerNome(kNomi[i++ % kNomi.size()], kData));
}
BENCHMARK(BM_PerNome);

void BM_PerNome_Pavimento(benchmark::State& state) {
    const TTabellaComuni& t = TTabellaComuni::Spedita();
    qsizetype i = 0;
    for (auto _ : state) {
        const QString chiave = ChiaveNomeComune(kNomi[i++ % kNomi.size()]);
        std::vector<const TComune*> trovati;
        for (const TComune& c : t.Righe())
            if (c.ValidoAl(kData) && ChiaveNomeComune(c.Denominazione) == chiave) trovati.push_back(&c);
        benchmark::DoNotOptimize(trovati);
    }
}
BENCHMARK(BM_PerNome_Pavimento);

} // namespace

BENCHMARK_MAIN();
