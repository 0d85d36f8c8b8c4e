// A mask the size of the largest attachment (1,000 fields on 21 pages) built
// from its layout and shown, on the offscreen platform. Target: under 200 ms.
//
// The mask window shows its pages in a scroll box of a screen-sized window,
// so that is what is shown here; the floor is the same widgets (one label per
// text run, one editor per field) created at fixed places without a layout
// to read, in the same scroll box. A variant shows the whole 30,000-pixel
// column of pages at once, painting every field, as no screen would.

#include "masks/LibMaskBuilder.h"

#include "framework/LibGlobals.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>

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

constexpr int kLarghezzaFinestra = 1000;
constexpr int kAltezzaFinestra = 700;

void BM_MascheraMilleCampi(benchmark::State& stato) {
    const auto colonne = Colonne();
    const QString msk = Layout();
    for (auto _ : stato) {
        QScrollArea finestra;
        finestra.resize(kLarghezzaFinestra, kAltezzaFinestra);
        auto* pagine = new TMaskPagine;
        BuildMaskPagine(*pagine, colonne, msk, QStringLiteral("bench.msk"), QString(), 760);
        finestra.setWidget(pagine);
        finestra.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(pagine->Controlli.size());
        if (int(pagine->Controlli.size()) != kCampi) stato.SkipWithError("fields not all placed");
        stato.PauseTiming();
        finestra.hide();
        delete finestra.takeWidget();
        stato.ResumeTiming();
    }
}

// The floor: the same widgets at fixed places, nothing read or measured.
void BM_PavimentoMilleCampi(benchmark::State& stato) {
    const int perPagina = (kCampi + kPagine - 1) / kPagine;
    for (auto _ : stato) {
        QScrollArea finestra;
        finestra.resize(kLarghezzaFinestra, kAltezzaFinestra);
        auto* pagine = new QWidget;
        int top = 6;
        int posti = 0;
        for (int p = 1; p <= kPagine; ++p) {
            (new QLabel(QStringLiteral("Sezione %1").arg(p), pagine))->setGeometry(3, top, 200, 19);
            top += 60;
            for (int i = 0; i < perPagina && posti < kCampi; i += 2, posti += 2, top += 30) {
                int left = 3;
                for (const QString& t : {QStringLiteral("VA%1").arg(posti), QStringLiteral(" Importo: "),
                                         QStringLiteral("Rigo"), QStringLiteral(" Imposta:")}) {
                    (new QLabel(t, pagine))->setGeometry(left, top, 150, 19);
                    left += 160;
                }
                (new QLineEdit(pagine))->setGeometry(200, top - 5, 118, 19);
                (new QLineEdit(pagine))->setGeometry(520, top - 5, 118, 19);
            }
        }
        pagine->resize(760, top);
        finestra.setWidget(pagine);
        finestra.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(pagine->children().size());
        stato.PauseTiming();
        finestra.hide();
        delete finestra.takeWidget();
        stato.ResumeTiming();
    }
}

// Every page painted at once: a window as tall as all pages together.
void BM_MascheraMilleCampiTuttaDipinta(benchmark::State& stato) {
    const auto colonne = Colonne();
    const QString msk = Layout();
    for (auto _ : stato) {
        auto* pagine = new TMaskPagine;
        BuildMaskPagine(*pagine, colonne, msk, QStringLiteral("bench.msk"), QString(), 760);
        pagine->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(pagine->Controlli.size());
        stato.PauseTiming();
        delete pagine;
        stato.ResumeTiming();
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

// The model with a display section ("I" + IdMask) for every field, as a
// real attachment has: each field looks its section up by name.
void BM_ModelloMilleCampiConSezioniI(benchmark::State& stato) {
    const auto colonne = Colonne();
    QString testo = Layout();
    for (int i = 1; i <= kCampi; ++i)
        testo += QStringLiteral("[I%1]\nMaxViewChar=12\nShortView=1\n").arg(1000 + i);
    TMaskLayout layout;
    layout.Carica(testo);
    for (auto _ : stato) {
        TModelloMaschera m;
        CostruisciModelloMaschera(m, colonne, layout, QStringLiteral("bench.msk"));
        ApplicaSezioniVisualizzazione(m, layout);
        benchmark::DoNotOptimize(m.Campi.Count());
    }
}

BENCHMARK(BM_MascheraMilleCampi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PavimentoMilleCampi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MascheraMilleCampiTuttaDipinta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelloMilleCampi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelloMilleCampiConSezioniI)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
