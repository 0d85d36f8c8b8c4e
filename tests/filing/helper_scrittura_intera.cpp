// A program writing one file the user keeps over and over, to be killed at
// any moment by the test: it answers "PRONTO", waits for "via", then writes
// the file again and again under the same name, answering "GIRO n" after
// each whole write, until it is killed (or "giri" writes are done: "FATTO").
// Arguments: name=value pairs: lavoro (telematico, pdf, export, insieme), file
// (for insieme the set's folder), n (the size of the work), giri; for telematico also those of a workstation
// (support/PostazioneProva.h), the filing file being written through its own
// session as a supply is.
// Two works hold a set instead, in the folder "file", until the line
// "avanti": "tieni" opens a new set, writes "2025PRV@a.xml" ("tieni" and its
// n), answers "APERTO" (or "ERRORE" and the reason), then writes
// "2025PRV@b.xml" and consolidates ("FATTO" or "ERRORE"); "leggi" holds the
// set as a reader ("LETTO" or "ERRORE" and the reason), then lets it go.

#include "filing/CreaTelematico.h"
#include "filing/pdf/LibPDF.h"
#include "framework/LibFileIntero.h"
#include "framework/LibInsiemeIntero.h"
#include "framework/LibUtils.h"
#include "support/DatabaseProva.h"
#include "support/PostazioneProva.h"

#include <QApplication>
#include <QFileInfo>
#include <QStandardItemModel>

#include <iostream>
#include <string>

namespace {

void Scrivi(const QString& riga) {
    std::cout << riga.toStdString() << std::endl;
}

// A supply of n returns: for each a record B and three records D.
class TFornituraProva : public TCreaTelematico {
public:
    using TCreaTelematico::TCreaTelematico;
    void Testa() {
        PulisciBuffer();
        ScrivoBufferA(1, 1, QStringLiteral("A"));
        ScrivoBufferA(16, 5, QStringLiteral("IVA25"));
        ScrivoRecordHd();
    }
    void Contribuente(int i) {
        const QString cf = QStringLiteral("PRVXXX70C05F%1Z").arg(i, 3, 10, QChar(u'0'));
        ScrivoRecordB();
        ScrivoBufferA(2, 16, cf);
        ScrivoBufferN(18, 8, QStringLiteral("1"));
        ScrivoRecordHd();
        for (int modulo = 1; modulo <= 3; ++modulo) {
            PulisciBuffer();
            ScrivoBufferA(1, 1, QStringLiteral("D"));
            ScrivoBufferA(2, 16, cf);
            ScrivoBufferN(18, 8, QString::number(modulo));
            ScrivoBufferA(90, 24, QStringLiteral("VALORE %1").arg(i));
            ScrivoRecordHd();
        }
    }
    void ScrivoRecordZ() override {
        TCreaTelematico::ScrivoRecordZ();
        ScrivoBufferN(16, 9, QString::number(TotRecordRis[0]));
        ScrivoBufferN(25, 9, QString::number(TotRecordRis[2]));
    }
};

// A set of four files replaced whole, as an export of returns is: the set of
// round g holds "2025PRV@a", "@b", "@c" and "@d" (even g) or "@e" (odd g),
// each of n lines "g i" and a last line "fine g".
bool ScriviInsieme(const QString& cartella, int n, int giro) {
    TInsiemeIntero insieme(cartella, QStringLiteral("2025PRV@"), QStringLiteral(".xml"));
    if (!insieme.Apri()) return false;
    for (const QString& t : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                             giro % 2 == 0 ? QStringLiteral("d") : QStringLiteral("e")}) {
        QByteArray dati;
        for (int i = 0; i < n; ++i)
            dati += QByteArray::number(giro) + ' ' + QByteArray::number(i) + '\n';
        dati += "fine " + QByteArray::number(giro) + '\n';
        if (!SalvaFileIntero(
                insieme.CartellaLavoro() + QStringLiteral("2025PRV@") + t + QStringLiteral(".xml"), dati))
            return false;
    }
    return insieme.Consolida();
}

// One whole write of the file; false when the write failed.
bool ScriviUnaVolta(const TArgomentiPostazione& a, int giro) {
    const QString file = a.value(QStringLiteral("file"));
    const int n = a.value(QStringLiteral("n")).toInt();
    const QString lavoro = a.value(QStringLiteral("lavoro"));
    if (lavoro == u"telematico") {
        TFornituraProva f(file, file + QStringLiteral(".fil"), true, TELEMATICO);
        f.Testa();
        for (int i = 0; i < n; ++i)
            f.Contribuente(i);
        return f.Dealloca(true);
    }
    if (lavoro == u"pdf") {
        QStringList righe;
        for (int i = 0; i < n; ++i)
            righe << QStringLiteral("Riga %1 del prospetto di prova").arg(i);
        CreaFileDiReport(righe, file);
        return QFileInfo::exists(file);
    }
    if (lavoro == u"insieme") return ScriviInsieme(file, n, giro);
    if (lavoro == u"export") {
        QStandardItemModel m(n, 5);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < 5; ++c)
                m.setItem(r, c, new QStandardItem(QStringLiteral("cella %1,%2").arg(r).arg(c)));
        QString errore;
        return EsportaModelloXlsx(m, file, &errore);
    }
    return false;
}

QString ScriviARipetizione(const TArgomentiPostazione& a) {
    const int giri = a.value(QStringLiteral("giri"), QStringLiteral("1000000")).toInt();
    const int primo = a.value(QStringLiteral("primo"), QStringLiteral("1")).toInt();
    for (int giro = primo; giro < primo + giri; ++giro) {
        if (!ScriviUnaVolta(a, giro)) return QStringLiteral("ERRORE");
        Scrivi(QStringLiteral("GIRO %1").arg(giro));
    }
    return QStringLiteral("FATTO");
}

QString Tieni(const TArgomentiPostazione& a) {
    const QString cartella = a.value(QStringLiteral("file"));
    const QByteArray dati = "tieni " + a.value(QStringLiteral("n")).toUtf8() + '\n';
    const auto attendi = [] {
        std::string linea;
        while (std::getline(std::cin, linea))
            if (QString::fromStdString(linea).trimmed() == QLatin1String("avanti")) return;
    };
    if (a.value(QStringLiteral("lavoro")) == u"leggi") {
        TLetturaInsiemeIntero lettura(cartella, QStringLiteral("2025PRV@"), QStringLiteral(".xml"));
        if (!lettura.Apri()) return QStringLiteral("ERRORE ") + lettura.Errore();
        Scrivi(QStringLiteral("LETTO"));
        attendi();
        return QStringLiteral("FATTO");
    }
    TInsiemeIntero insieme(cartella, QStringLiteral("2025PRV@"), QStringLiteral(".xml"));
    if (!insieme.Apri()) return QStringLiteral("ERRORE ") + insieme.Errore();
    if (!SalvaFileIntero(insieme.CartellaLavoro() + QStringLiteral("2025PRV@a.xml"), dati))
        return QStringLiteral("ERRORE scrittura");
    Scrivi(QStringLiteral("APERTO"));
    attendi();
    if (!SalvaFileIntero(insieme.CartellaLavoro() + QStringLiteral("2025PRV@b.xml"), dati))
        return QStringLiteral("ERRORE scrittura");
    return insieme.Consolida() ? QStringLiteral("FATTO") : QStringLiteral("ERRORE ") + insieme.Errore();
}

} // namespace

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "lavoro=telematico")
            return EseguiPostazioneDiProva(argc, argv, ScriviARipetizione);
    // The print and the export need no database.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TArgomentiPostazione a = LeggiArgomenti(app.arguments().mid(1));
    Scrivi(QStringLiteral("PRONTO"));
    std::string linea;
    if (std::getline(std::cin, linea) && QString::fromStdString(linea).trimmed() == QLatin1String("via")) {
        const QString lavoro = a.value(QStringLiteral("lavoro"));
        Scrivi(lavoro == u"tieni" || lavoro == u"leggi" ? Tieni(a) : ScriviARipetizione(a));
    }
    return 0;
}
