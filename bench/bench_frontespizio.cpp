// The front page's count of the compiled modules, as its carry-in runs it for
// every return it loads: 1,000 returns (half of them further returns
// "CF_2") with three modules each in the shipped table 90. Beside it, the
// floor: the same count done the plainest way, one prepared select with the
// same condition for each return on plain QSqlQuery, the statement prepared
// once. The ratio is the program's time over the floor's; each is the best
// of five runs, the program and its floor taken in turns.
//
//   bench_frontespizio [sqlite|postgresql]   (both engines when none is named)

#include "database/LibDB.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"
#include "vat/frontespizio/Frontespizio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kDichiarazioni = 1000;
const QStringList kQuadri = {QStringLiteral("VA VE VF VL"), QStringLiteral("VP"), QString()};

QString Chiave(int i) {
    const QString codice = QStringLiteral("RSSMRA80A01H%1").arg(i / 2, 4, 10, QChar(u'0'));
    return i % 2 == 0 ? codice : codice + QStringLiteral("_2");
}

bool Prepara(bool postgres, const QTemporaryDir& cartella) {
    TDBParams params;
    QString errore;
    if (!CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench"), params, errore)) {
        std::fprintf(stderr, "%s\n", qPrintable(errore));
        return false;
    }
    TOpzioniCreaTabella opzioni;
    opzioni.GeneraMessaggio = false;
    if (!CreaTabella(90, opzioni)) return false;
    TTransazione t;
    QSqlQuery ins(UniDB->Connessione());
    ins.prepare(QStringLiteral("insert into ") + GetNomeTabellaRes(90, 0) +
                QStringLiteral(" (key1, key2, quadricomp) values (?, ?, ?)"));
    for (int i = 0; i < kDichiarazioni; ++i)
        for (int m = 0; m < int(kQuadri.size()); ++m) {
            ins.bindValue(0, Chiave(i));
            ins.bindValue(1, m + 1);
            ins.bindValue(2, kQuadri[m]);
            if (!ins.exec()) {
                std::fprintf(stderr, "insert: %s\n", qPrintable(ins.lastError().text()));
                return false;
            }
        }
    return t.Consolida();
}

double Programma(int& totale) {
    QElapsedTimer t;
    t.start();
    totale = 0;
    for (int i = 0; i < kDichiarazioni; ++i)
        totale += ContaModuliCompilati(Chiave(i));
    return double(t.nsecsElapsed()) / 1e9;
}

double Pavimento(int& totale) {
    QSqlQuery q(UniDB->Connessione());
    q.prepare(QStringLiteral("select count(*) from ") + GetNomeTabellaRes(90, 0) +
              QStringLiteral(" where key1 = ? and quadricomp is not null"
                             " and trim(quadricomp) not in ('', 'VI', 'VP')"));
    QElapsedTimer t;
    t.start();
    totale = 0;
    for (int i = 0; i < kDichiarazioni; ++i) {
        q.bindValue(0, Chiave(i));
        if (q.exec() && q.next()) totale += q.value(0).toInt();
        q.finish();
    }
    return double(t.nsecsElapsed()) / 1e9;
}

void Motore(const char* nome, bool postgres) {
    QTemporaryDir cartella;
    if (!Prepara(postgres, cartella)) {
        std::fprintf(stderr, "%s: preparazione fallita\n", nome);
        return;
    }
    int contati = 0, righe = 0; // the floor must find the same modules
    Programma(contati);
    Pavimento(righe);
    double tP = 1e30, tF = 1e30;
    for (int giro = 0; giro < 5; ++giro) {
        // The one that goes first changes every round: a warm cache favours neither.
        if (giro % 2 == 0) {
            tP = std::min(tP, Programma(contati));
            tF = std::min(tF, Pavimento(righe));
        } else {
            tF = std::min(tF, Pavimento(righe));
            tP = std::min(tP, Programma(contati));
        }
    }
    std::printf("%-10s conteggio dei moduli compilati di %d dichiarazioni: %.2f ms = %.1f us a dichiarazione "
                "(moduli compilati %d)\n",
                nome, kDichiarazioni, tP * 1e3, tP * 1e6 / kDichiarazioni, contati);
    std::printf(
        "%-10s pavimento (count preparato, QSqlQuery): %.2f ms (moduli compilati %d); rapporto %.2f\n", nome,
        tF * 1e3, righe, tP / tF);
    std::fflush(stdout);
    ChiudiConnessioneSQLServer(UniDB);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    TMessaggiRes messaggi;
    if (!CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi)) {
        std::fprintf(stderr, "definizioni non caricate\n");
        return 1;
    }
    const QString scelta = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLower() : QString();
    if (scelta.isEmpty() || scelta == QStringLiteral("sqlite")) Motore("SQLite", false);
    if (scelta.isEmpty() || scelta == QStringLiteral("postgresql")) Motore("PostgreSQL", true);
    TServerPostgresTest::Istanza().Ferma();
    return 0;
}
