// The spreadsheet wrapper on a sheet of 94 columns and as many rows as the
// reader's bound on the cells of a workbook allows (21,276): cells
// written and saved, the file opened and every cell read back. The floors do
// the same work the plainest way: libxlsxwriter called directly for the
// write, and one bare QXmlStreamReader pass over the sheet's XML (unzipped
// beforehand, outside the timing) fed in pieces of 256 kB for the read. Peak
// memory is the process's high-water mark.
//
//   bench_excel

#include "admin/LibExcel.h"
#include "admin/LibExcelCelle.h"
#include "framework/LibUiPort.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <xlsxwriter.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kColonne = 94;
// The largest sheet of that width the program reads back.
constexpr int kRighe = int(CelleXls::kMaxCelleLette / kColonne);

QString Valore(int r, int c) {
    return QStringLiteral("%1-%2").arg(r).arg(c);
}

long PiccoMemoriaKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& riga : f.readAll().split('\n'))
        if (riga.startsWith("VmHWM:")) return riga.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Processor time of the process: the machine may be shared, and wall time
// then says more about the neighbours than about the code.
double Cpu() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    QTemporaryDir cartella;
    const QString nostro = cartella.path() + QStringLiteral("/nostro.xlsx");
    const QString diretto = cartella.path() + QStringLiteral("/diretto.xlsx");

    // Floor of the write: the library alone.
    double t = Cpu();
    {
        lxw_workbook_options o{};
        o.constant_memory = LXW_TRUE;
        lxw_workbook* wb = workbook_new_opt(QFile::encodeName(diretto).constData(), &o);
        lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
        for (int r = 1; r <= kRighe; ++r)
            for (int c = 1; c <= kColonne; ++c)
                worksheet_write_string(ws, lxw_row_t(r - 1), lxw_col_t(c - 1),
                                       Valore(r, c).toUtf8().constData(), nullptr);
        workbook_close(wb);
    }
    const double pavimentoScrittura = Cpu() - t;
    const long memoriaPrima = PiccoMemoriaKb();

    t = Cpu();
    {
        TFileXLS xls(nostro);
        for (int r = 1; r <= kRighe; ++r)
            for (int c = 1; c <= kColonne; ++c)
                xls.WriteText(r, c, Valore(r, c));
        if (!xls.Save(nostro)) return 1;
    }
    const double scrittura = Cpu() - t;
    const long memoriaScrittura = PiccoMemoriaKb();

    t = Cpu();
    qint64 controllo = 0;
    {
        TFileXLS xls(nostro);
        if (xls.GetRowCount() != kRighe || xls.GetColCount() != kColonne) {
            std::fprintf(stderr, "dimensioni lette %d x %d: %s\n", xls.GetRowCount(), xls.GetColCount(),
                         qPrintable(xls.ErroreCaricamento()));
            return 1;
        }
        for (int r = 1; r <= kRighe; ++r)
            for (int c = 1; c <= kColonne; ++c)
                controllo += xls.ReadText(r, c).size();
    }
    const double lettura = Cpu() - t;
    const long memoriaLettura = PiccoMemoriaKb();

    // Floor of the read: one tokenising pass over the unzipped sheet.
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-p"), nostro, QStringLiteral("xl/worksheets/sheet1.xml")});
    unzip.waitForFinished(-1);
    const QByteArray xml = unzip.readAllStandardOutput();
    t = Cpu();
    {
        // Fed in pieces, as a stream is read: the reader given 200 MB at once
        // decodes them whole first and is slower than any program using it.
        QXmlStreamReader x;
        qint64 n = 0;
        constexpr qsizetype kPezzo = 256 * 1024;
        for (qsizetype da = 0; da < xml.size(); da += kPezzo) {
            x.addData(xml.mid(da, kPezzo));
            while (!x.atEnd())
                if (x.readNext() == QXmlStreamReader::Characters) n += x.text().size();
        }
        if (n == 0 && !xml.isEmpty()) std::fprintf(stderr, "niente testo\n");
    }
    const double pavimentoLettura = Cpu() - t;

    std::printf(
        "%d x %d celle, secondi di processore: scrittura+Save %.2f s (pavimento libxlsxwriter diretto %.2f "
        "s, rapporto %.1fx); "
        "apertura+lettura di ogni cella %.2f s (pavimento: una passata XML %s %.2f s, rapporto %.1fx)\n",
        kRighe, kColonne, scrittura, pavimentoScrittura, scrittura / pavimentoScrittura, lettura,
        xml.isEmpty() ? "(unzip assente)" : "", pavimentoLettura,
        pavimentoLettura > 0 ? lettura / pavimentoLettura : 0.0);
    std::printf("picco memoria: %ld kB dopo il pavimento, %ld kB dopo la scrittura, %ld kB dopo la lettura, "
                "prima del pavimento di lettura (%lld caratteri)\n",
                memoriaPrima, memoriaScrittura, memoriaLettura, static_cast<long long>(controllo));
    return 0;
}
