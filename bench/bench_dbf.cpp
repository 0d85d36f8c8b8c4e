// Reading a legacy dBASE table of 100,000 records: the reader alone, and the
// table opened as the carry-over opens it (rows into an in-memory table on
// SQLite). The floor is reading the file's bytes whole with QFile.
//
//   bench_dbf

#include "database/LibDBF.h"
#include "database/LibDBUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kRecord = 100000;

// A dBASE III table with a character key, two numbers, a date and a logical.
void ScriviTabella(const QString& file) {
    struct Campo {
        const char* Nome;
        char Tipo;
        int Lunghezza;
        int Decimali;
    };
    const Campo campi[] = {{"KEY1", 'C', 16, 0},    {"DESCR", 'C', 40, 0}, {"IMPORTO", 'N', 12, 2},
                           {"ALIQUOTA", 'N', 5, 2}, {"DATA", 'D', 8, 0},   {"FLAG", 'L', 1, 0}};
    const int nCampi = int(std::size(campi));
    int lunghezza = 1;
    for (const Campo& c : campi)
        lunghezza += c.Lunghezza;
    const int testa = 32 + 32 * nCampi + 1;
    QByteArray b(testa, '\0');
    b[0] = 0x03;
    b[1] = 125;
    b[2] = 1;
    b[3] = 1;
    std::memcpy(b.data() + 4, &kRecord, 4);
    b[8] = char(testa & 0xff);
    b[9] = char(testa >> 8);
    b[10] = char(lunghezza & 0xff);
    b[11] = char(lunghezza >> 8);
    b[29] = 0x03;
    for (int i = 0; i < nCampi; ++i) {
        char* d = b.data() + 32 + 32 * i;
        std::strncpy(d, campi[i].Nome, 10);
        d[11] = campi[i].Tipo;
        d[16] = char(campi[i].Lunghezza);
        d[17] = char(campi[i].Decimali);
    }
    b[testa - 1] = 0x0D;
    b.reserve(testa + qsizetype(kRecord) * lunghezza + 1);
    for (int r = 0; r < kRecord; ++r) {
        b += QStringLiteral(" %1%2%3%4%5%6")
                 .arg(QStringLiteral("CF%1").arg(r, 8, 10, QLatin1Char('0')), -16)
                 .arg(QStringLiteral("Descrizione %1 citt\u00e0").arg(r), -40)
                 .arg(QString::number(r * 1.25, 'f', 2), 12)
                 .arg(QStringLiteral("22.00"), 5)
                 .arg(QStringLiteral("20240131"))
                 .arg(r % 2 ? QStringLiteral("T") : QStringLiteral("F"))
                 .toLatin1();
    }
    b += '\x1a';
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(b);
}

double Migliore(const std::function<void()>& op) {
    double m = 1e30;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        op();
        m = std::min(m, double(t.nsecsElapsed()) / 1e9);
    }
    return m;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    QTemporaryDir cartella;
    const QString file = cartella.path() + QStringLiteral("/grande.dbf");
    ScriviTabella(file);
    const double pavimento = Migliore([&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        (void)f.readAll().size();
    });
    const double lettura = Migliore([&] {
        TLettoreDBF l(file);
        QVariantList v;
        bool cancellato = false;
        while (l.Prossimo(v, cancellato)) {
        }
    });
    TDBParams p;
    p.Motore = QStringLiteral("SQLITE");
    p.Cartella = cartella.path();
    p.Database = QStringLiteral("bench");
    UniDB = CreaConnessioneSQLServer(p);
    if (!UniDB || !CreaDatabase(p.Database) || !ConnettiDatabase(p.Database)) return 1;
    const double apertura = Migliore([&] {
        TUniTable* t = ApriTabellaDBF(file);
        if (!t || t->RecordCount() != kRecord) std::fprintf(stderr, "tabella non letta\n");
        UnlockTabella(t);
    });
    ChiudiConnessioneSQLServer(UniDB);
    std::printf("100.000 record: lettura %.3f s, apertura in tabella (SQLite) %.3f s; "
                "pavimento (byte del file) %.3f s, rapporto lettura %.1fx\n",
                lettura, apertura, pavimento, lettura / pavimento);
    return 0;
}
