// The browse grid's filter row over 10,000 taxpayers: one keystroke in the
// surname's filter box, as the user types "COGNOME00012" and then deletes it
// again, each key applied to the grid and the window repainted. The floor is
// the same narrowing done the plainest way: a loop over the 10,000 surnames
// asking each whether it begins with the text typed so far, any case.

#include "ContribuentiBench.h"

#include "widgets/LibDBGridForm.h"
#include "widgets/LibDBGridModel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int CONTRIBUENTI = 10000;
const QString Digitato = QStringLiteral("cognome00012");

// The keys of one round: the text typed letter by letter, then deleted.
struct TTasti {
    int Passo = 0;
    // Types or deletes one letter; answers the length of the text afterwards.
    int Avanti(QLineEdit* box) {
        const int n = Digitato.size();
        if (Passo < n)
            QTest::keyClick(box, Digitato[Passo].toLatin1());
        else
            QTest::keyClick(box, Qt::Key_Backspace);
        Passo = (Passo + 1) % (2 * n);
        return box->text().size();
    }
};

void BM_FiltroRigaUnTasto(benchmark::State& state) {
    TUniQuery* q = EseguiQuery(QStringLiteral("select key1, cognome, nome, statosq as R__, key97 as G__ "
                                              "from frontespizio order by key1"),
                               false, QString(), true);
    TDBGridForm* f = CreateDBGridForm(q, {}, {}, {}, QStringLiteral("Contribuenti"), QString(), QString(), -1,
                                      QString(), QString(), true);
    if (!f) {
        state.SkipWithError("finestra non costruita");
        ChiudiQuery(q);
        return;
    }
    f->show();
    QCoreApplication::processEvents();
    auto* box = f->findChild<QLineEdit*>(QStringLiteral("FiltroColonna1"));
    if (!box) {
        state.SkipWithError("riga dei filtri assente");
        delete f;
        ChiudiQuery(q);
        return;
    }
    box->setFocus();
    TTasti tasti;
    int righe = 0;
    for (auto _ : state) {
        tasti.Avanti(box);
        // The grid shown again as the user sees it.
        f->repaint();
        righe = f->NumeroRighe();
        benchmark::DoNotOptimize(righe);
    }
    state.counters["righe"] = CONTRIBUENTI;
    delete f;
    ChiudiQuery(q);
}
BENCHMARK(BM_FiltroRigaUnTasto)->Unit(benchmark::kMillisecond);

// The floor: the same narrowing on a plain list of the surnames.
void BM_PavimentoConfrontoDiecimilaCognomi(benchmark::State& state) {
    QStringList cognomi;
    cognomi.reserve(CONTRIBUENTI);
    for (int i = 1; i <= CONTRIBUENTI; ++i)
        cognomi << CognomeBench(i);
    int passo = 0;
    const int n = Digitato.size();
    for (auto _ : state) {
        const int lunghezza = passo < n ? passo + 1 : 2 * n - passo - 1;
        passo = (passo + 1) % (2 * n);
        const QString prefisso = Digitato.left(lunghezza);
        int trovati = 0;
        for (const QString& c : cognomi)
            if (c.startsWith(prefisso, Qt::CaseInsensitive)) ++trovati;
        benchmark::DoNotOptimize(trovati);
    }
}
BENCHMARK(BM_PavimentoConfrontoDiecimilaCognomi)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return EseguiBenchmarkContribuenti(argc, argv, CONTRIBUENTI);
}
