// The filing-file viewer opening a supply of 10,000 records (100 returns of a
// record B and 98 detail records, between record A and record Z): the window
// built, the file loaded into its three grids and the first page painted.
// The floor is the plainest reading of the same file: its bytes read whole
// with QFile and each record's type looked at once. The viewer must open the
// file in under 2 s; the program exits with 1 when it does not.
//
//   bench_visore

#include "filing/stampa/LibDisplayTelematico.h"

#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRecord = 10000;
constexpr int kGiri = 5;

bool ScriviFornitura(const QString& nome) {
    QFile f(nome);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray r(LUNGHEZZA_RECORD_TELEMATICO, ' ');
    r.replace(LUNGHEZZA_RECORD_TELEMATICO - 3, 3, "A\r\n");
    for (int i = 0; i < kRecord; ++i) {
        char tipo = i == 0 ? 'A' : i == kRecord - 1 ? 'Z' : ((i - 1) % 100 == 0 ? 'B' : 'D');
        r[0] = tipo;
        r.replace(1, 16, QByteArray::number((i - 1) / 100).rightJustified(16, '0'));
        r.replace(89, 24, QByteArray("VE001001") + QByteArray::number(i).rightJustified(16, ' '));
        if (f.write(r) != r.size()) return false;
    }
    return true;
}

double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    PrgConf.AppInfo.Titolo = QStringLiteral("IVA 2025");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("IVA25.TEL"));
    if (!dir.isValid() || !ScriviFornitura(file)) return 1;

    std::vector<double> visore, pavimento;
    qint64 righe = 0;
    for (int giro = 0; giro < kGiri; ++giro) {
        QElapsedTimer t;
        t.start();
        {
            TDisplayTelematicoForm form;
            form.NomeComodo = file;
            form.show();
            if (!form.ElaboroFileTelematico()) return 1;
            QCoreApplication::processEvents();
            form.repaint();
            righe = form.ModelloB->rowCount() + form.ModelloC->rowCount() + form.ModelloAltro->rowCount();
        }
        visore.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);

        t.start();
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return 1;
        const QByteArray dati = f.readAll();
        int conta[3] = {0, 0, 0};
        for (qsizetype p = 0; p + LUNGHEZZA_RECORD_TELEMATICO <= dati.size();
             p += LUNGHEZZA_RECORD_TELEMATICO) {
            const char c = dati.at(p);
            ++conta[c == 'B' ? 0 : (c == 'D' ? 1 : 2)];
        }
        pavimento.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        if (conta[0] + conta[1] + conta[2] != kRecord) return 1;
    }
    const double v = Mediana(visore);
    const double p = Mediana(pavimento);
    std::printf("visore, %d record (%lld righe nelle griglie): %.1f ms (mediana di %d)\n", kRecord,
                static_cast<long long>(righe), v, kGiri);
    std::printf("pavimento, lettura del file con QFile: %.2f ms\n", p);
    std::printf("rapporto visore / pavimento: %.1f\n", p > 0 ? v / p : 0.0);
    std::printf("limite: 2000 ms -> %s\n", v < 2000 ? "rispettato" : "SUPERATO");
    return v < 2000 ? 0 : 1;
}
