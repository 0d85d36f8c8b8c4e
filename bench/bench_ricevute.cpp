// The receipts import of 10,000 returns: ten receipts of 1,000 accepted
// details each, read, checked, and written into the register, the front page
// (10,000 rows) and the cache, on SQLite (a file in a temporary folder) and on
// a PostgreSQL server started for the run. Beside it, its floor: the same
// files read and the same rows updated the plainest way (a prepared QSqlQuery
// per detail in one transaction, no checks, no locks, no cache). Each figure
// is the best of three runs; target under 5 s on SQLite.
//
//   bench_ricevute [sqlite|postgresql]   (both engines when none is named)

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "filing/LibRicevute.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Builds a synthetic data set, then times two ways of bringing the same receipt files into the
// same tables. Fixture fills the database and writes the files once per engine; after that Motore
// hands Importazione and Pavimento in turn to Migliore. Both must leave key99 filled on all the
// rows of table 3, which is how a run is judged complete, so Azzera empties that column before
// each one. Files and rows agree because CodiceFiscale and NomeTel generate the keys on both
// sides.
constexpr int kFile = 10;
constexpr int kDettagli = 1000;

// Positions are 1-based, as in a record layout, hence the pos - 1. Each text replaces as many
// blanks as it is long, so the record keeps its fixed length as long as no field runs past the
// end.
QByteArray Record(const std::vector<std::pair<int, QByteArray>>& campi) {
    QByteArray r(LUNGHEZZA_RICEVUTA, ' ');
    for (const auto& [pos, testo] : campi)
        r.replace(pos - 1, testo.size(), testo);
    return r;
}

// Six letters and ten zero-padded digits give 16 characters, the width Pavimento cuts from a
// detail: 42 becomes RSSMRA0000000042.
QString CodiceFiscale(int i) {
    return QStringLiteral("RSSMRA%1").arg(i, 10, 10, QLatin1Char('0'));
}

// The same name goes into the register row and into the receipt's header, and Pavimento finds the
// row by it. For 3 it is 1203_0003_IVA25.tel.
QString NomeTel(int f) {
    return QStringLiteral("1203_%1_IVA25.tel").arg(f, 4, 10, QLatin1Char('0'));
}

bool Fixture(const QString& cartella) {
    for (const int id : {3, 496, 202})
        if (!CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true})) return false;
    TTransazione t;
    QSqlQuery ins(UniDB->Connessione());
    ins.prepare(QStringLiteral("insert into ") + GetNomeTabellaRes(3, 0) +
                QStringLiteral(" (key1, cognome) values (?, ?)"));
    for (int i = 0; i < kFile * kDettagli; ++i) {
        ins.bindValue(0, CodiceFiscale(i));
        ins.bindValue(1, QStringLiteral("COGNOME"));
        if (!ins.exec()) {
            std::fprintf(stderr, "insert: %s\n", qPrintable(ins.lastError().text()));
            return false;
        }
    }
    QSqlQuery reg(UniDB->Connessione());
    reg.prepare(QStringLiteral("insert into ") + GetNomeTabellaRes(496, 0) +
                QStringLiteral(" (key1, key2, nomefile, intermed) values ('IVA', ?, ?, '01234567890')"));
    for (int f = 0; f < kFile; ++f) {
        reg.bindValue(0, f + 1);
        reg.bindValue(1, NomeTel(f));
        if (!reg.exec()) return false;
    }
    t.Consolida();
    for (int f = 0; f < kFile; ++f) {
        // Six digits plus eleven make the 17 characters that Pavimento reads back with left(17);
        // receipt 3 gets 25031210000000003.
        const QByteArray protocollo = QByteArray("250312") + QByteArray::number(10000000000LL + f);
        QByteArray dati = Record({{1, protocollo},
                                  {18, "P"},
                                  {28, "IVA25"},
                                  {39, "20250312"},
                                  {47, "1030"},
                                  {53, "20250314"},
                                  {524, NomeTel(f).toLatin1()}});
        // Receipt f covers codes f * 1000 to f * 1000 + 999, so each front page row is named by
        // exactly one detail: receipt 2, detail 5 is code 2005.
        for (int d = 0; d < kDettagli; ++d)
            dati += Record({{1, protocollo},
                            {18, "R"},
                            {39, CodiceFiscale(f * kDettagli + d).toLatin1()},
                            {553, QByteArray::number(100000 + d).right(6)}});
        // The receipts all share one file name, so each needs a folder of its own, f0 to f9.
        QDir().mkpath(cartella + QStringLiteral("/f%1").arg(f));
        QFile file(cartella + QStringLiteral("/f%1/ricevuta.rel").arg(f));
        if (!file.open(QIODevice::WriteOnly) || file.write(dati) != dati.size()) return false;
    }
    return true;
}

// Without this, values left in key99 by an earlier run would make Scritte report a full count even
// for a run that wrote nothing.
void Azzera() {
    UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(3, 0) +
                         QStringLiteral(" set key99 = null"));
    UniDB->EseguiDiretto(QStringLiteral("delete from ") + GetNomeTabellaRes(202, 0));
}

// Gives -1 when the count can't be read, which never equals the expected total and so fails the
// run.
int Scritte() {
    QSqlQuery q(UniDB->Connessione());
    q.exec(QStringLiteral("select count(*) from ") + GetNomeTabellaRes(3, 0) +
           QStringLiteral(" where key99 is not null"));
    return q.next() ? q.value(0).toInt() : -1;
}

// The floor: every file read whole, one prepared update per detail and one
// for the register, in one transaction.
bool Pavimento(const QString& cartella) {
    TTransazione t;
    QSqlQuery fr(UniDB->Connessione());
    fr.prepare(QStringLiteral("update ") + GetNomeTabellaRes(3, 0) +
               QStringLiteral(" set key99 = ? where key1 = ?"));
    QSqlQuery rg(UniDB->Connessione());
    rg.prepare(
        QStringLiteral("update ") + GetNomeTabellaRes(496, 0) +
        QStringLiteral(" set dtinvio = ?, dtricevuta = ?, protocollo = ?, stato = ? where nomefile = ?"));
    for (int f = 0; f < kFile; ++f) {
        QFile file(cartella + QStringLiteral("/f%1/ricevuta.rel").arg(f));
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QByteArray dati = file.readAll();
        const QByteArray h = dati.left(LUNGHEZZA_RICEVUTA);
        rg.addBindValue(QStringLiteral("12/03/2025"));
        rg.addBindValue(QStringLiteral("14/03/2025"));
        rg.addBindValue(QString::fromLatin1(h.left(17)));
        rg.addBindValue(QStringLiteral("FILE ACCOLTO"));
        // Offset 523 is position 524 of the layout. The blanks that pad the field must go, or the
        // name would not equal nomefile.
        rg.addBindValue(QString::fromLatin1(h.mid(523, 50)).trimmed());
        if (!rg.exec()) return false;
        // Starts at 1 because record 0 is the header. A file of 1,001 records gives 1,000 updates.
        for (qsizetype i = 1; i < dati.size() / LUNGHEZZA_RICEVUTA; ++i) {
            const QByteArray r = dati.mid(i * LUNGHEZZA_RICEVUTA, LUNGHEZZA_RICEVUTA);
            fr.bindValue(0, QString::fromLatin1(r.left(17)) + QStringLiteral(" - ") +
                                QString::fromLatin1(r.mid(552, 6)) +
                                QStringLiteral("  DEL: 12/03/2025-10:30"));
            // A code that matches no row still lets the update succeed with nothing changed; the
            // count taken in Migliore is what reveals it.
            fr.bindValue(1, QString::fromLatin1(r.mid(38, 16)).remove(u' '));
            if (!fr.exec()) return false;
        }
    }
    return t.Consolida();
}

bool Importazione(const QString& cartella) {
    // The counters are compared below with the exact totals of one run, so they have to start from
    // zero.
    AzzeraContatoriRicevute();
    ImportaCartellaRicevute(cartella);
    return ContatoriRicevute.Ricevute == kFile && ContatoriRicevute.Trovate == kFile * kDettagli;
}

// Resetting the tables and counting the rows both stay outside the timed span. A single failed
// run, by false, by Exception or by a wrong count, ends the measure with -1 instead of a time.
double Migliore(const char* nome, const std::function<bool()>& lavoro) {
    double migliore = 1e30;
    for (int giro = 0; giro < 3; ++giro) {
        Azzera();
        QElapsedTimer t;
        t.start();
        bool ok = false;
        try {
            ok = lavoro();
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s: %s\n", nome, e.what());
        }
        // Read before Scritte runs, so the count query does not weigh on the figure.
        const double secondi = double(t.nsecsElapsed()) / 1e9;
        if (!ok || Scritte() != kFile * kDettagli) {
            std::fprintf(stderr, "%s: lavoro non riuscito (%d righe scritte)\n", nome, Scritte());
            return -1;
        }
        migliore = std::min(migliore, secondi);
    }
    return migliore;
}

void Motore(const char* nome, bool postgres) {
    QTemporaryDir cartella;
    PrgConf.Dirs.Temp = cartella.path() + QStringLiteral("/");
    TDBParams params;
    QString errore;
    const QString ricevute = cartella.filePath(QStringLiteral("ricevute"));
    // The order matters: Fixture works on the connection in UniDB, and is skipped when the
    // database could not be created.
    if (!CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench_ric"), params, errore) ||
        !Fixture(ricevute)) {
        std::fprintf(stderr, "%s: preparazione non riuscita %s\n", nome, qPrintable(errore));
        return;
    }
    const double importazione = Migliore(nome, [&] { return Importazione(ricevute); });
    const double pavimento = Migliore(nome, [&] { return Pavimento(ricevute); });
    // A negative time marks a failure, and a ratio made from it would mean nothing.
    if (importazione < 0 || pavimento < 0) return;
    std::printf("%-10s %d ricevute x %d dettagli: importazione %.2f s, pavimento %.2f s, rapporto %.2f\n",
                nome, kFile, kDettagli, importazione, pavimento, importazione / pavimento);
    // Shows this engine's line at once, even when output is buffered and the other engine has
    // still to run.
    std::fflush(stdout);
    ChiudiConnessioneSQLServer(UniDB);
}

} // namespace

int main(int argc, char** argv) {
    // Must precede QApplication, which picks its platform plugin when constructed; offscreen lets
    // the run do without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(false));
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    TMessaggiRes messaggi;
    if (!CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi)) return 1;
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.SiglaTel = QStringLiteral("IVA25");
    // The same table that Fixture creates and Azzera empties.
    PrgConf.AppInfo.ResRicevute = 202;
    // Case is ignored, so SQLite and sqlite are the same choice. An empty choice runs both
    // engines, and a word that is neither name runs none.
    const QString scelta = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLower() : QString();
    if (scelta.isEmpty() || scelta == QStringLiteral("sqlite")) Motore("SQLite", false);
    if (scelta.isEmpty() || scelta == QStringLiteral("postgresql")) Motore("PostgreSQL", true);
    TServerPostgresTest::Istanza().Ferma();
    return 0;
}
