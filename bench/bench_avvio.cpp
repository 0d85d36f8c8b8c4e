// Start-up of the real program to its main loop on SQLite with all the
// shipped definitions, timed as a whole process (start, database, definitions,
// tables, main window, loop entered, shutdown):
//   PrimoAvvio:   a new, empty installation folder each time (database
//                 created, definitions stored, tables created);
//   SecondoAvvio: the same installation started again (everything verified).
// Target for the second start: under 1 s.
//   bench_avvio [--benchmark_filter=...]

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Runs the program once on the installation root; false when it did not
// reach its main loop.
bool Avvia(const QString& radice) {
    const QString schermo = radice + QStringLiteral("/schermo.json");
    if (!QFile::exists(schermo)) {
        QFile f(schermo);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96}]})");
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("IVA_ROOT"), radice);
    env.insert(QStringLiteral("TMPDIR"), radice);
    env.insert(QStringLiteral("IVA_ESCI_DOPO_AVVIO"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + schermo);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(IVA_ESEGUIBILE), {});
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    return p.readAll().contains("IVA: ciclo principale avviato");
}

void PrimoAvvio(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir radice;
        state.ResumeTiming();
        if (!Avvia(radice.path())) {
            state.SkipWithError("il programma non ha raggiunto il ciclo principale");
            return;
        }
    }
}
BENCHMARK(PrimoAvvio)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void SecondoAvvio(benchmark::State& state) {
    QTemporaryDir radice;
    if (!Avvia(radice.path())) {
        state.SkipWithError("il primo avvio non ha raggiunto il ciclo principale");
        return;
    }
    for (auto _ : state) {
        if (!Avvia(radice.path())) {
            state.SkipWithError("il programma non ha raggiunto il ciclo principale");
            return;
        }
    }
}
BENCHMARK(SecondoAvvio)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
