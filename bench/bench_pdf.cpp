// The PDF engine against its targets: 500 small documents joined into one
// (under 5 s), and 1,000 form pages of 200 values each filled, saved and
// joined into one document (at least 100 pages a second). Each figure is the
// best of three runs.
//
//   bench_pdf

#include "filing/pdf/LibFastPDF.h"
#include "filing/pdf/LibPDF.h"
#include "framework/LibPrgConf.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

bool Disegno(const QString& nomeFile, const QString& titolo) {
    QPdfWriter pdf(nomeFile);
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p;
    if (!p.begin(&pdf)) return false;
    for (int r = 0; r < 20; ++r)
        p.drawRect(QRectF(40, 40 + r * 38, 515, 30));
    p.drawText(QPointF(50, 30), titolo);
    return p.end();
}

double Migliore(const std::function<void()>& lavoro) {
    double migliore = 1e9;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        lavoro();
        migliore = std::min(migliore, t.nsecsElapsed() / 1e9);
    }
    return migliore;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    PrgConf.Dirs.Temp = dir.path() + QStringLiteral("/tmp/");
    QDir().mkpath(PrgConf.Dirs.Temp);
    PrgConf.AppInfo.RootBase = QStringLiteral("Castelmora\\");
    PrgConf.GestioneVerificata = true;

    // 500 small documents, then joined.
    const QString piccolo = dir.filePath(QStringLiteral("piccolo.pdf"));
    if (!Disegno(piccolo, QStringLiteral("Documento"))) return 1;
    QStringList documenti;
    for (int i = 0; i < 500; ++i) {
        documenti << dir.filePath(QStringLiteral("doc%1.pdf").arg(i));
        QFile::copy(piccolo, documenti.last());
    }
    bool riuscito = true;
    const double unione = Migliore([&] {
        riuscito = UnisciPDF(documenti, dir.filePath(QStringLiteral("unione.pdf")), false) && riuscito;
    });
    std::printf("UnisciPDF, 500 documenti di una pagina: %.3f s (obiettivo < 5 s)%s\n", unione,
                riuscito ? "" : " ERRORE");

    // A model page with 200 boxes.
    if (!Disegno(PrgConf.Dirs.Temp + QStringLiteral("MOD-BENCH.pdf"), QStringLiteral("Modello"))) return 1;
    QByteArray ini = "[Pagina1]\r\n";
    for (int i = 0; i < 200; ++i)
        ini += QStringLiteral("Campo%1=%2;%3;90;12;\r\n")
                   .arg(i)
                   .arg(40 + (i % 5) * 100)
                   .arg(45 + (i / 5) * 19)
                   .toLatin1();
    QFile f(PrgConf.Dirs.Temp + QStringLiteral("MOD-BENCH.ini"));
    if (!f.open(QIODevice::WriteOnly) || f.write(ini) != ini.size()) return 1;
    f.close();

    constexpr int Pagine = 1000;
    QString documento;
    double riempimento = 1e9;
    const double totale = Migliore([&] {
        QElapsedTimer t;
        t.start();
        InitPdfTotale();
        FastInizializzaPdf(QStringLiteral("IVA"), QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("Bench"),
                           false, false, documento);
        for (int p = 1; p <= Pagine; ++p) {
            fastInitpagepdf(QStringLiteral("MOD-BENCH.pdf"), QStringLiteral("Piede"), p, false);
            for (int i = 0; i < 200; ++i)
                FastScrivodatopdf(QStringLiteral("Campo%1").arg(i), QStringLiteral("%1,00").arg(p * 1000 + i),
                                  false, i % 3, 10, true, 0);
            FastDonePagePdf(documento, p, false);
        }
        riempimento = std::min(riempimento, t.nsecsElapsed() / 1e9);
        FastGeneraMostraPdf(documento, QStringLiteral("RSSMRA80A01H501U|||"));
        DonePdfTotale(false);
    });
    std::printf("Pagine di modello, %d pagine da 200 valori: riempite e salvate in %.3f s = %.0f pagine/s; "
                "con l'unione finale %.3f s = %.0f pagine/s (obiettivo >= 100 pagine/s)\n",
                Pagine, riempimento, Pagine / riempimento, totale, Pagine / totale);
    std::printf("Documento: %lld byte\n", static_cast<long long>(QFileInfo(documento).size()));
    return 0;
}
