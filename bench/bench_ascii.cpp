// The ASCII interchange import against its floor, on SQLite (a file in a
// temporary folder) and on a PostgreSQL server started for the run: a file of
// 1,000 taxpayers with 20 sections each (the front page and 19 modules), half
// of them already stored, into a front page and a module table of 50,000
// rows each. The floor does the same work the plainest way: the lines split
// by hand, then per section one prepared select by key and one prepared
// update or insert of fixed columns, in one transaction. The ratio is the
// import's time over the floor's; each figure is the best of three runs on a
// freshly loaded pair of tables.
//
//   bench_ascii [sqlite|postgresql]   (both engines when none is named)

#include "imports/KRipresaAscii.h"

#include "database/LibDB.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "framework/Cp1252.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"
#include "support/DefinizioniProva.h"
#include "support/ServerPostgresTest.h"

#include "CodiciBench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kContribuenti = 1000;
constexpr int kElementi = 19; // module sections per taxpayer, besides the front page
constexpr int kRigheTabella = 50000;

QString Codice(int i) {
    return CodiceFiscaleBench(i);
}

// Both tables anew, with kRigheTabella rows each: the codes from 0 up, so
// that the file's first half finds its rows and the second half appends.
void Carica() {
    for (int id : {3, 90}) {
        const QString nome = GetNomeTabellaRes(id, 0);
        if (UniDB->EsisteTabella(nome, false)) UniDB->EliminaTabella(nome);
        TOpzioniCreaTabella o;
        o.GeneraMessaggio = false;
        CreaTabella(id, o);
    }
    TTransazione t;
    QSqlQuery f(UniDB->Connessione());
    f.prepare(QStringLiteral(
        "insert into frontespizio (key1, key3, cognome, citta, volume) values (?, ?, ?, ?, ?)"));
    QSqlQuery m(UniDB->Connessione());
    m.prepare(QStringLiteral("insert into intercalare (key1, key2, descr, importo) values (?, ?, ?, ?)"));
    const int codiciIntercalare = kRigheTabella / kElementi + 1;
    for (int i = 0; i < kRigheTabella; ++i) {
        // The file's taxpayers 0..499 are stored; the others start after them.
        const int c = i < kContribuenti / 2 ? i : i + kContribuenti;
        f.addBindValue(Codice(c));
        f.addBindValue(i + 1);
        f.addBindValue(QStringLiteral("COGNOME %1").arg(i));
        f.addBindValue(QStringLiteral("ROMA"));
        f.addBindValue(1.5);
        if (!f.exec()) std::fprintf(stderr, "carica: %s\n", qPrintable(f.lastError().text()));
        const int cm = i / kElementi;
        m.addBindValue(Codice(cm < kContribuenti / 2 ? cm : cm + kContribuenti + codiciIntercalare));
        m.addBindValue(i % kElementi + 1);
        m.addBindValue(QStringLiteral("DESCR"));
        m.addBindValue(2.5);
        if (!m.exec()) std::fprintf(stderr, "carica: %s\n", qPrintable(m.lastError().text()));
    }
    t.Consolida();
}

QString ScriviFile(const QTemporaryDir& cartella) {
    QString t;
    for (int c = 0; c < kContribuenti; ++c) {
        t += QStringLiteral("[3]\r\nkey1=%1\r\ncognome=Cognome %2\r\ncitta=Città\r\nvolume=%3\r\n")
                 .arg(Codice(c))
                 .arg(c)
                 .arg(c * 10);
        for (int e = 1; e <= kElementi; ++e)
            t += QStringLiteral("[90]\r\nkey1=%1\r\nkey2=%2\r\ndescr=Modulo %2\r\nimporto=%3,25\r\n")
                     .arg(Codice(c))
                     .arg(e)
                     .arg(c + e);
    }
    const QString percorso = cartella.filePath(QStringLiteral("bench.iva"));
    QFile f(percorso);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(Cp1252::StringToAnsi(t));
    return percorso;
}

// The floor: the plainest import of the same file.
void Pavimento(const QString& percorso) {
    QFile f(percorso);
    f.open(QIODevice::ReadOnly);
    const QStringList righe =
        Cp1252::AnsiToString(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    TTransazione t;
    QSqlQuery cercaF(UniDB->Connessione()), cercaM(UniDB->Connessione());
    cercaF.prepare(QStringLiteral("select key1 from frontespizio where key1 = ?"));
    cercaM.prepare(QStringLiteral("select key2 from intercalare where key1 = ? and key2 = ?"));
    QSqlQuery aggF(UniDB->Connessione()), insF(UniDB->Connessione()), maxF(UniDB->Connessione());
    aggF.prepare(QStringLiteral("update frontespizio set cognome = ?, citta = ?, volume = ?, username = ? "
                                "where key1 = ?"));
    insF.prepare(QStringLiteral("insert into frontespizio (key1, key3, cognome, citta, volume, username) "
                                "values (?, ?, ?, ?, ?, ?)"));
    QSqlQuery aggM(UniDB->Connessione()), insM(UniDB->Connessione());
    aggM.prepare(QStringLiteral("update intercalare set descr = ?, importo = ?, username = ? "
                                "where key1 = ? and key2 = ?"));
    insM.prepare(QStringLiteral("insert into intercalare (key1, key2, descr, importo, username) "
                                "values (?, ?, ?, ?, ?)"));
    maxF.exec(QStringLiteral("select max(key3) from frontespizio"));
    int key3 = maxF.next() ? maxF.value(0).toInt() : 0;
    const QString utente = QStringLiteral("zph-imp-ascii-IVA");
    for (int i = 0; i < righe.size();) {
        const bool fronte = righe[i] == QStringLiteral("[3]");
        QHash<QString, QString> v;
        for (++i; i < righe.size() && !righe[i].startsWith(u'['); ++i)
            v.insert(righe[i].section(u'=', 0, 0), righe[i].section(u'=', 1).trimmed().toUpper());
        if (fronte) {
            cercaF.addBindValue(v[QStringLiteral("key1")]);
            cercaF.exec();
            const bool c = cercaF.next();
            cercaF.finish();
            QSqlQuery& q = c ? aggF : insF;
            if (!c) {
                q.addBindValue(v[QStringLiteral("key1")]);
                q.addBindValue(++key3);
            }
            q.addBindValue(v[QStringLiteral("cognome")]);
            q.addBindValue(v[QStringLiteral("citta")]);
            q.addBindValue(v[QStringLiteral("volume")].toDouble());
            q.addBindValue(utente);
            if (c) q.addBindValue(v[QStringLiteral("key1")]);
            if (!q.exec()) std::fprintf(stderr, "pavimento: %s\n", qPrintable(q.lastError().text()));
        } else {
            cercaM.addBindValue(v[QStringLiteral("key1")]);
            cercaM.addBindValue(v[QStringLiteral("key2")].toInt());
            cercaM.exec();
            const bool c = cercaM.next();
            cercaM.finish();
            QSqlQuery& q = c ? aggM : insM;
            if (!c) {
                q.addBindValue(v[QStringLiteral("key1")]);
                q.addBindValue(v[QStringLiteral("key2")].toInt());
            }
            q.addBindValue(v[QStringLiteral("descr")]);
            q.addBindValue(v[QStringLiteral("importo")].replace(u',', u'.').toDouble());
            q.addBindValue(utente);
            if (c) {
                q.addBindValue(v[QStringLiteral("key1")]);
                q.addBindValue(v[QStringLiteral("key2")].toInt());
            }
            if (!q.exec()) std::fprintf(stderr, "pavimento: %s\n", qPrintable(q.lastError().text()));
        }
    }
    t.Consolida();
}

double Migliore(const std::function<void()>& op) {
    double migliore = 1e30;
    for (int giro = 0; giro < 3; ++giro) {
        Carica();
        QElapsedTimer t;
        t.start();
        op();
        migliore = std::min(migliore, double(t.nsecsElapsed()) / 1e9);
    }
    return migliore;
}

void Motore(const char* nome, bool postgres) {
    QTemporaryDir cartella;
    TDBParams params;
    QString errore;
    if (!CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench_ascii"), params, errore)) {
        std::fprintf(stderr, "%s: %s\n", nome, qPrintable(errore));
        return;
    }
    const QString file = ScriviFile(cartella);
    // The compile state is the status module's own work, timed elsewhere.
    OpzioniRipresaAscii().AggiornaStati = {};
    bool riuscita = true;
    const double programma = Migliore([&] { riuscita = RipresaDaAscii(file, 1) && riuscita; });
    const double pavimento = Migliore([&] { Pavimento(file); });
    std::printf("%-10s %-48s %9.2f s %9.2f s %6.2fx%s\n", nome,
                "RipresaDaAscii 1.000 x 20 sezioni, tabelle 50.000", programma, pavimento,
                programma / pavimento, riuscita ? "" : "  (importazione FALLITA)");
    std::fflush(stdout);
    ChiudiConnessioneSQLServer(UniDB);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    ResInfoList = std::make_unique<TResInfoList>(MAX_ID_RES + 1);
    DefinizioneProva(3, QStringLiteral("frontespizio"),
                     {"key1=A16", "key3=S6", "cognome=A40", "citta=A40", "volume=N", "username=A30"},
                     {QString(), true});
    DefinizioneProva(90, QStringLiteral("intercalare"),
                     {"key1=A16", "key2=S3", "descr=A40", "importo=N", "username=A30"}, {QString(), true});
    const QString scelta = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLower() : QString();
    std::printf("%-10s %-48s %11s %11s %7s\n", "motore", "operazione", "programma", "pavimento", "rapporto");
    if (scelta.isEmpty() || scelta == QStringLiteral("sqlite")) Motore("SQLite", false);
    if (scelta.isEmpty() || scelta == QStringLiteral("postgresql")) Motore("PostgreSQL", true);
    TServerPostgresTest::Istanza().Ferma();
    return 0;
}
