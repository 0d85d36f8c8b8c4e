// Export and import of returns through XML table files.
//
// Export: 5,000 taxpayers x 100 tables of this year (one row each, a code
// column naming a representative), plus the two registry tables; the run
// must stay under 60 s. Its floor is the same rows written the plainest way:
// every table written whole to its XML file by the table writer, with no
// selection, no code collection and no registry pass.
//
// Import: 1,000 of those taxpayers into a new database; the run must stay
// under 2 minutes. Its floor (CaricaCartellaXmlPiana) keeps what a user
// relies on, each taxpayer stored whole or not at all in a transaction of its
// own, and nothing else: the files read once into memory, then per taxpayer
// its old rows deleted and its rows inserted through statements prepared
// once, one commit; no key lock, catalogue query or temporary table. What the
// floor stores is compared with what the program stores, row by row. The
// import and its floor run in turns, three times each on new databases; the
// best of each is printed with the load average.
//
// The ratio is the program's time over the floor's.
//
//   bench_dich_xml [sqlite|postgresql]   (both engines when none is named)

#include "admin/LibExportDich.h"
#include "admin/LibImportDich.h"
#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "database/LibDBXML.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"
#include "support/DefinizioniProva.h"
#include "support/ServerPostgresTest.h"

#include "CodiciBench.h"
#include "PavimentiBench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kTabelle = 100;
constexpr int kDichiaranti = 5000;
constexpr int kImportati = 1000;
// The import and its floor run in turns, each on a new database; the best of each counts.
constexpr int kGiri = 3;

QString Tabella(int i) {
    return QStringLiteral("q%1_2025").arg(i, 3, 10, QLatin1Char('0'));
}

// Taxpayers are numbered from 1; 0 is their representative.
QString Codice(int i) {
    return CodiceFiscaleBench(i);
}

const TListaCampiDef& Colonne() {
    static const TListaCampiDef c = {
        {QStringLiteral("key1"), tcText, 20},     {QStringLiteral("key2"), tcInteger, 0},
        {QStringLiteral("cf_rappr"), tcText, 16}, {QStringLiteral("descr"), tcText, 40},
        {QStringLiteral("importo"), tcFloat, 0},  {QStringLiteral("valore"), tcExtended, 0},
        {QStringLiteral("data"), tcDate, 0},      {QStringLiteral("note"), tcMemo, 0}};
    return c;
}

void Definizioni() {
    ResInfoList = std::make_unique<TResInfoList>(MAX_ID_RES + 1);
    DefinizioneProva(0, QStringLiteral("au"),
                     {QStringLiteral("key1=A[20]"), QStringLiteral("cogn_rag_s=A[60]")});
    DefinizioneProva(500, QStringLiteral("au_altro"),
                     {QStringLiteral("key1=A[20]"), QStringLiteral("note=M")});
    DefinizioneProva(3, QStringLiteral("q001_2025"),
                     {QStringLiteral("key1=A[20]"), QStringLiteral("descr=A[40]")});
    PrgConf.SelDich.IdRes = 3;
    PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("descr");
}

bool Carica() {
    TTransazione t;
    if (!CreaTabella(QStringLiteral("au"),
                     {{QStringLiteral("key1"), tcText, 20}, {QStringLiteral("cogn_rag_s"), tcText, 60}}) ||
        !CreaTabella(QStringLiteral("au_altro"),
                     {{QStringLiteral("key1"), tcText, 20}, {QStringLiteral("note"), tcMemo, 0}}))
        return false;
    // Every taxpayer's number beside its code, for the statements that fill the tables.
    QStringList valori;
    for (int i = 1; i <= kDichiaranti; ++i)
        valori << QStringLiteral("(%1, '%2')").arg(i).arg(Codice(i));
    const QString numeri =
        QStringLiteral("with n(i, cf) as (values ") + valori.join(u',') + QStringLiteral(") ");
    const QString cf = QStringLiteral("cf");
    const QString rappresentante = Codice(0);
    EseguiIstruzione(QStringLiteral("insert into au (key1, cogn_rag_s) ") + numeri +
                     QStringLiteral("select ") + cf + QStringLiteral(", 'Cognome ' || i from n"));
    EseguiIstruzione(QStringLiteral("insert into au (key1, cogn_rag_s) values ('") + rappresentante +
                     QStringLiteral("', 'Rappresentante')"));
    EseguiIstruzione(QStringLiteral("insert into au_altro (key1, note) ") + numeri +
                     QStringLiteral("select ") + cf + QStringLiteral(", 'nota ' || i from n"));
    for (int k = 1; k <= kTabelle; ++k) {
        if (!CreaTabella(Tabella(k), Colonne())) return false;
        EseguiIstruzione(
            QStringLiteral("insert into ") + Tabella(k) +
            QStringLiteral(" (key1, key2, cf_rappr, descr, importo, valore, data, note) ") + numeri +
            QStringLiteral("select ") + cf + QStringLiteral(", 1, case when i % 100 = 0 then '") +
            rappresentante +
            QStringLiteral(
                "' else null end, 'riga ' || i, i * 1.5, i / 7.0, '2025-03-14', case when i % 2 = 0 "
                "then '' else null end from n"));
    }
    return t.Consolida();
}

// What the import stored, table by table: every row's values in key order,
// as text. The program's and the floor's must be equal.
QStringList Impronta() {
    QStringList tabelle{QStringLiteral("au"), QStringLiteral("au_altro")};
    for (int k = 1; k <= kTabelle; ++k)
        tabelle << Tabella(k);
    QStringList impronta;
    for (const QString& tabella : tabelle) {
        if (!UniDB->EsisteTabella(tabella, false)) {
            impronta << tabella + QStringLiteral(" mancante");
            continue;
        }
        const bool key2 = tabella.startsWith(u'q');
        QString testo = tabella;
        for (const QVariantList& r :
             SelezionaRighe(QStringLiteral("select * from ") + tabella + QStringLiteral(" order by key1") +
                            (key2 ? QStringLiteral(", key2") : QString()))) {
            testo += u'\n';
            for (const QVariant& v : r)
                testo += (v.isNull() ? QStringLiteral("<null>") : v.toString()) + u'|';
        }
        impronta << testo;
    }
    return impronta;
}

// The load average of the machine, as uptime shows it.
QString Carico() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    return QString::fromLatin1(f.readLine()).section(u' ', 0, 2);
}

double Secondi(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e9;
}

void Motore(const char* nome, bool postgres) {
    QTemporaryDir cartella;
    TDBParams params;
    QString errore;
    if (!CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench_origine"), params, errore)) {
        std::fprintf(stderr, "%s: %s\n", nome, qPrintable(errore));
        return;
    }
    if (!InitLocks(params.Database) || !Carica()) {
        std::fprintf(stderr, "%s: preparazione fallita\n", nome);
        return;
    }
    QStringList tutti, primi;
    for (int i = 1; i <= kDichiaranti; ++i) {
        tutti << Codice(i);
        if (i <= kImportati) primi << Codice(i);
    }
    const QString esportazione = cartella.path() + QStringLiteral("/export/");
    const QString pavimento = cartella.path() + QStringLiteral("/pavimento/");
    const QString importazione = cartella.path() + QStringLiteral("/import/");
    for (const QString& c : {esportazione, pavimento, importazione})
        QDir().mkpath(c);

    QElapsedTimer t;
    t.start();
    const TEsitoOperazione esito = EsportaDichiaranti(tutti, esportazione);
    const double export_ = Secondi(t);
    t.restart();
    for (int k = 1; k <= kTabelle; ++k)
        TabellaToXML(Tabella(k), pavimento + Tabella(k) + QStringLiteral(".xml"), true);
    const double exportPavimento = Secondi(t);
    std::printf(
        "%-10s esporta %d dichiaranti x %d tabelle   %8.3f s   pavimento %8.3f s   %6.2fx   %s, file %lld\n",
        nome, kDichiaranti, kTabelle, export_, exportPavimento, export_ / exportPavimento,
        esito == eoCompletata ? "completata" : "NON completata",
        static_cast<long long>(QDir(esportazione).entryList(QDir::Files).size()));
    std::fflush(stdout);

    // The folder of the import: the first 1,000 taxpayers.
    EsportaDichiaranti(primi, importazione);
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);

    double migliorImport = 0, migliorPavimento = 0;
    bool ok = true, uguali = true;
    int righe = 0;
    const QString carico = Carico();
    for (int giro = 0; giro < kGiri; ++giro) {
        if (!CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench_import"), params, errore) ||
            !InitLocks(params.Database)) {
            std::fprintf(stderr, "%s: %s\n", nome, qPrintable(errore));
            return;
        }
        t.restart();
        {
            TImportazioneDich imp(importazione);
            ok = ok && imp.CaricaTabelleXml();
            for (const QString& c : primi)
                ok = ok && imp.ImportaDichiarante(c, c, true);
            ok = ok && imp.ImportaAnagraficheNuove();
        }
        const double import_ = Secondi(t);
        righe = SelezionaRighe(QStringLiteral("select count(*) from ") + Tabella(kTabelle))
                    .value(0)
                    .value(0)
                    .toInt();
        const QStringList programma = Impronta();
        FreeLocks();
        ChiudiConnessioneSQLServer(UniDB);

        if (!CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench_pavimento"), params, errore)) {
            std::fprintf(stderr, "%s: %s\n", nome, qPrintable(errore));
            return;
        }
        t.restart();
        ok = CaricaCartellaXmlPiana(importazione) && ok;
        const double importPavimento = Secondi(t);
        uguali = uguali && Impronta() == programma;
        ChiudiConnessioneSQLServer(UniDB);
        migliorImport = giro == 0 ? import_ : std::min(migliorImport, import_);
        migliorPavimento = giro == 0 ? importPavimento : std::min(migliorPavimento, importPavimento);
    }
    std::printf(
        "%-10s importa %d dichiaranti x %d tabelle   %8.3f s   pavimento %8.3f s   %6.2fx   %s, righe "
        "nell'ultima tabella %d, %s (migliore di %d, carico %s)\n",
        nome, kImportati, kTabelle, migliorImport, migliorPavimento, migliorImport / migliorPavimento,
        ok ? "completata" : "NON completata", righe,
        uguali ? "righe uguali al pavimento" : "righe DIVERSE dal pavimento", kGiri, qPrintable(carico));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    PrgConf.AppInfo.UserName = QStringLiteral("bench");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("BENCH");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    Definizioni();
    const QString scelta = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLower() : QString();
    if (scelta.isEmpty() || scelta == QStringLiteral("sqlite")) Motore("SQLite", false);
    if (scelta.isEmpty() || scelta == QStringLiteral("postgresql")) Motore("PostgreSQL", true);
    TServerPostgresTest::Istanza().Ferma();
    return 0;
}
