// The PDF engine against its targets: 500 small documents joined into one
// (under 5 s), and 1,000 form pages of 200 values each filled, saved and
// joined into one document (at least 100 pages a second). Beside each, the
// floor: the same work straight on the PDF library - the pages appended to
// one document and written once; the model page copied for every page with
// one content stream of the 200 values added, written once; each written as
// a new file, the old one removed first, as the program writes its own. Program and
// floor alternate, each figure is the best of three runs; the ratio is the
// program's time over the floor's.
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

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

double Durata(const std::function<void()>& lavoro) {
    QElapsedTimer t;
    t.start();
    lavoro();
    return double(t.nsecsElapsed()) / 1e9;
}

// The program and its floor in turn, the best of three of each, in seconds.
std::pair<double, double> Alternati(const std::function<void()>& programma,
                                    const std::function<void()>& pavimento) {
    double p = 1e9, f = 1e9;
    for (int i = 0; i < 3; ++i) {
        p = std::min(p, Durata(programma));
        f = std::min(f, Durata(pavimento));
    }
    return {p, f};
}

std::string Nome(const QString& file) {
    return QFile::encodeName(file).toStdString();
}

// The floor of the join: every page appended to one document, written once.
// Each document is read whole and parsed from memory, the library's quick
// way: parsed from the file, every move of the parser is a call to the system.
bool UnionePavimento(const QStringList& documenti, const QString& uscita) {
    try {
        std::vector<QByteArray> dati;
        dati.reserve(static_cast<size_t>(documenti.size()));
        std::vector<std::unique_ptr<QPDF>> ingressi;
        QPDF unione;
        unione.emptyPDF();
        QPDFPageDocumentHelper pagine(unione);
        for (const QString& d : documenti) {
            QFile f(d);
            if (!f.open(QIODevice::ReadOnly)) return false;
            dati.push_back(f.readAll());
            auto ingresso = std::make_unique<QPDF>();
            ingresso->processMemoryFile(Nome(d).c_str(), dati.back().constData(),
                                        static_cast<size_t>(dati.back().size()));
            for (QPDFPageObjectHelper& p : QPDFPageDocumentHelper(*ingresso).getAllPages())
                pagine.addPage(p, false);
            ingressi.push_back(std::move(ingresso));
        }
        // A new file, as the program writes it: rewriting an existing one
        // in place makes the file system flush it on close.
        QFile::remove(uscita);
        QPDFWriter w(unione, Nome(uscita).c_str());
        w.write();
        return true;
    } catch (const std::exception& e) {
        std::printf("pavimento: %s\n", e.what());
        return false;
    }
}

// The floor of the filled pages: the model page copied once into the
// document, then for every page a shallow copy of it with one content stream
// of its values in a standard font, the document written once.
bool PaginePavimento(const QString& modello, int pagine, const QString& uscita) {
    try {
        QPDF m;
        m.processFile(Nome(modello).c_str());
        QPDF doc;
        doc.emptyPDF();
        QPDFPageDocumentHelper helper(doc);
        QPDFObjectHandle base =
            doc.copyForeignObject(QPDFPageDocumentHelper(m).getAllPages().at(0).getObjectHandle());
        QPDFObjectHandle carattere = doc.makeIndirectObject(QPDFObjectHandle::parse(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
        QPDFObjectHandle risorse = base.getKey("/Resources");
        risorse = risorse.isDictionary() ? risorse.shallowCopy() : QPDFObjectHandle::newDictionary();
        QPDFObjectHandle caratteri = risorse.getKey("/Font");
        caratteri = caratteri.isDictionary() ? caratteri.shallowCopy() : QPDFObjectHandle::newDictionary();
        caratteri.replaceKey("/FBench", carattere);
        risorse.replaceKey("/Font", caratteri);
        risorse = doc.makeIndirectObject(risorse);
        for (int p = 1; p <= pagine; ++p) {
            QPDFObjectHandle pagina = doc.makeIndirectObject(base.shallowCopy());
            pagina.replaceKey("/Resources", risorse);
            std::string testo = "q BT /FBench 10 Tf\n";
            for (int i = 0; i < 200; ++i)
                testo += "1 0 0 1 " + std::to_string(42 + (i % 5) * 100) + ' ' +
                         std::to_string(842 - 55 - (i / 5) * 19) + " Tm (" +
                         QStringLiteral("%1,00").arg(p * 1000 + i).toStdString() + ") Tj\n";
            testo += "ET Q\n";
            QPDFPageObjectHelper h(pagina);
            h.addPageContents(QPDFObjectHandle::newStream(&doc, testo), false);
            helper.addPage(h, false);
        }
        QFile::remove(uscita);
        QPDFWriter w(doc, Nome(uscita).c_str());
        w.write();
        return true;
    } catch (const std::exception& e) {
        std::printf("pavimento: %s\n", e.what());
        return false;
    }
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
    const auto [unione, pavimentoUnione] = Alternati(
        [&] {
            riuscito = UnisciPDF(documenti, dir.filePath(QStringLiteral("unione.pdf")), false) && riuscito;
        },
        [&] {
            riuscito = UnionePavimento(documenti, dir.filePath(QStringLiteral("pavimento.pdf"))) && riuscito;
        });
    std::printf("UnisciPDF, 500 documenti di una pagina: %.3f s (obiettivo < 5 s)%s\n", unione,
                riuscito ? "" : " ERRORE");
    std::printf(
        "pavimento (pagine accodate e scritte una volta con la libreria PDF): %.3f s; rapporto %.2f\n",
        pavimentoUnione, unione / pavimentoUnione);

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
    const auto programma = [&] {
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
    };
    bool pavimentoRiuscito = true;
    const auto [totale, pavimento] = Alternati(programma, [&] {
        pavimentoRiuscito = PaginePavimento(PrgConf.Dirs.Temp + QStringLiteral("MOD-BENCH.pdf"), Pagine,
                                            dir.filePath(QStringLiteral("pagine-pavimento.pdf"))) &&
                            pavimentoRiuscito;
    });
    std::printf("Pagine di modello, %d pagine da 200 valori: riempite e salvate in %.3f s = %.0f pagine/s; "
                "con l'unione finale %.3f s = %.0f pagine/s (obiettivo >= 100 pagine/s)\n",
                Pagine, riempimento, Pagine / riempimento, totale, Pagine / totale);
    std::printf("pavimento (pagina modello copiata, un flusso di 200 valori per pagina, scritto una volta): "
                "%.3f s = %.0f pagine/s; rapporto %.2f (riempimento) e %.2f (con l'unione)%s\n",
                pavimento, Pagine / pavimento, riempimento / pavimento, totale / pavimento,
                pavimentoRiuscito ? "" : " ERRORE");
    std::printf("Documento: %lld byte\n", static_cast<long long>(QFileInfo(documento).size()));
    return 0;
}
