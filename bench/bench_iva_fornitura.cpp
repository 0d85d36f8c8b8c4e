// The annual VAT return's two outputs on SQLite (a file in a temporary
// folder), each beside its floor:
//
// - the supply of 1,000 returns of three modules (registry card, front page,
//   three module rows with 20 values each, VX) through the real writer and
//   its per-return step, target under 5 s; floor: the same rows read with
//   one query per table and the same 1900-byte records written straight to
//   a file, without maps, work files or sort table;
// - the print run of 50 of those returns through the batch's callback,
//   target at least 10 returns a second; floor: the same pages filled on the
//   fast PDF engine with the values already in hand.
//
// Every figure is the best of three runs. The supply is measured on SQLite
// and on PostgreSQL (the test server the support starts).
//
//   bench_iva_fornitura [sqlite|postgresql]

#include "vat/stampa/StampaModelloIva.h"
#include "vat/telematico/MakeIVA.h"
#include "vat/telematico/TelematicoIva.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBSistema.h"
#include "database/LibDBSql.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "filing/pdf/LibFastPDF.h"
#include "filing/pdf/LibPdfDaTelematico.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kDichiarazioni = 1000;
constexpr int kModuli = 3;
constexpr int kStampate = 50;
const QString kDefinizioni = QStringLiteral(IVA_DEFINIZIONI_DIR "/");

// Twenty amount columns of each module and their filing codes.
struct TColonna {
    const char* Nome;
    const char* Codice;
};
const TColonna kColonne[] = {
    {"ve001001", "VE001001"}, {"ve001002", "VE001002"}, {"ve002001", "VE002001"}, {"ve002002", "VE002002"},
    {"ve003001", "VE003001"}, {"ve003002", "VE003002"}, {"ve004001", "VE004001"}, {"ve004002", "VE004002"},
    {"ve005001", "VE005001"}, {"ve005002", "VE005002"}, {"vf001001", "VF001001"}, {"vf001002", "VF001002"},
    {"vf002001", "VF002001"}, {"vf002002", "VF002002"}, {"vf003001", "VF003001"}, {"vf003002", "VF003002"},
    {"vl001001", "VL001001"}, {"vl002001", "VL002001"}, {"l8debito", "VL003001"}, {"l8credito", "VL004001"}};

QString Codice(int i) {
    return QStringLiteral("%1").arg(10000000000LL + i * 7LL, 11, 10, QLatin1Char('0'));
}

bool Inserisci(int idRes, const QStringList& campi, const QVariantList& valori) {
    return InsertValoreCampo(GetNomeTabellaRes(idRes, 0), campi, valori);
}

bool Fixture() {
    for (const int id : {0, 500, 3, 7, 10, 90, 91, 201})
        if (!CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true})) return false;
    if (!Inserisci(201, {"key1", "tipo_utent", "cognome"}, {"01234567890", "10", "STUDIO"})) return false;
    TTransazione t;
    for (int i = 0; i < kDichiarazioni; ++i) {
        const QString cf = Codice(i);
        if (!Inserisci(0, {"key1", "cogn_rag_s", "part_iva", "email"},
                       {cf, QStringLiteral("SOCIETA %1 S.R.L.").arg(i), cf, "posta@example.it"}) ||
            !Inserisci(3, {"key1", "key3", "cognome", "key4", "key5", "key16", "key20"},
                       {cf, i, QStringLiteral("SOCIETA %1").arg(i), "01234567890", "15/03/2025", "X", "X"}) ||
            !Inserisci(91, {"key1", "x1_1"}, {cf, 1000.0 + i}))
            return false;
        for (int m = 1; m <= kModuli; ++m) {
            QStringList campi{"key1", "key2", "quadricomp", "va002001"};
            QVariantList valori{cf, m, "VA VE VF VL VX", "471100"};
            for (const TColonna& c : kColonne) {
                campi << QLatin1String(c.Nome);
                valori << 100.0 * m + i + 0.25;
            }
            if (!Inserisci(90, campi, valori)) return false;
        }
    }
    if (!t.Consolida()) return false;
    for (const char* mappa : {"iva-2025-record-d.DEF", "iva-2025-record-d-no-vh.DEF",
                              "iva-2025-record-d-VD.DEF", "iva-2025-record-d-VS.DEF", "iva-2025-VX.DEF"})
        if (!QFile::copy(kDefinizioni + QLatin1String(mappa), PrgConf.Dirs.Temp + QLatin1String(mappa)))
            return false;
    for (const QString& nome : QDir(kDefinizioni).entryList({QStringLiteral("IVA-2025-*")}, QDir::Files)) {
        QFile f(kDefinizioni + nome);
        if (!f.open(QIODevice::ReadOnly) || !CreaFileTabella(GetNomeFileTabella(nome)) ||
            !AggiornaFileTabella(GetNomeFileTabella(nome), nome, f.readAll(), "20250101000000"))
            return false;
    }
    return true;
}

void Corrente(const QString& cf) {
    PrgConf.CurrDich.CodFiscReale = cf;
    PrgConf.CurrDich.CodFiscEsteso = cf;
}

bool Fornitura(const QString& risultato) {
    TMakeIVA w(risultato, QString(), true, TELEMATICO);
    MakeIVA = &w;
    bool ok = w.ScrivoRecordA(QStringLiteral("IVA25"), LIGHT);
    for (int i = 0; ok && i < kDichiarazioni; ++i) {
        Corrente(Codice(i));
        ok = GeneraTelematicoIVA(Codice(i), false, false) == 0;
    }
    MakeIVA = nullptr;
    return ok && w.Dealloca(true) && w.Scartate.isEmpty();
}

// The floor: one query per table, the records written straight.
bool FornituraPiana(const QString& risultato) {
    QFile f(risultato);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const auto vuoto = [] {
        QByteArray r(1900, ' ');
        r[1897] = 'A';
        r[1898] = '\r';
        r[1899] = '\n';
        return r;
    };
    const auto metti = [](QByteArray& r, int da, const QByteArray& v) { r.replace(da - 1, v.size(), v); };
    QByteArray a = vuoto();
    metti(a, 1, "A");
    metti(a, 16, "IVA2510");
    f.write(a);
    TQueryGuardia fr(EseguiQuery(QStringLiteral("select f.key1, a.cogn_rag_s, a.part_iva from ") +
                                     GetNomeTabellaRes(3, 0) + QStringLiteral(" f join ") +
                                     GetNomeTabellaRes(0, 0) +
                                     QStringLiteral(" a on a.key1 = f.key1 order by f.key1"),
                                 false, QString(), true));
    TArrayOfString campi{"key1", "key2", "va002001"};
    for (const TColonna& c : kColonne)
        campi.push_back(QLatin1String(c.Nome));
    TQueryGuardia mo(EseguiQuery(SQLSelect(campi) + SQLFrom(GetNomeTabellaRes(90, 0)) +
                                     SQLOrderBy({QStringLiteral("key1"), QStringLiteral("key2")}, true),
                                 false, QString(), true));
    TQueryGuardia vx(EseguiQuery(QStringLiteral("select key1, x1_1 from ") + GetNomeTabellaRes(91, 0) +
                                     QStringLiteral(" order by key1"),
                                 false, QString(), true));
    if (!fr || !mo || !vx) return false;
    int b = 0;
    int d = 0;
    mo->First();
    vx->First();
    for (fr->First(); !fr->Eof(); fr->Next()) {
        const QByteArray cf = fr->Fields(0)->AsString().toLatin1();
        QByteArray r = vuoto();
        metti(r, 1, "B" + cf.leftJustified(16, ' ') + "00000001001");
        metti(r, 138, fr->Fields(1)->AsString().toLatin1().left(60));
        metti(r, 198, fr->Fields(2)->AsString().toLatin1());
        f.write(r);
        ++b;
        for (; !mo->Eof() && mo->Fields(0)->AsString().toLatin1() == cf; mo->Next()) {
            QByteArray dr = vuoto();
            const int modulo = mo->Fields(1)->AsInteger();
            metti(dr, 1, "D" + cf.leftJustified(16, ' ') + QByteArray::number(modulo).rightJustified(8, '0'));
            int slot = 0;
            const auto item = [&](const QByteArray& codice, const QByteArray& valore) {
                metti(dr, 90 + 24 * slot++, codice + valore.rightJustified(16, ' '));
            };
            item("VA002001", mo->Fields(2)->AsString().toLatin1());
            for (int c = 0; c < 20; ++c)
                item(kColonne[c].Codice,
                     QByteArray::number(mo->Fields(3 + c)->AsFloat(), 'f', 2).replace('.', ','));
            if (modulo == 1 && !vx->Eof() && vx->Fields(0)->AsString().toLatin1() == cf) {
                item("VX001001", QByteArray::number(vx->Fields(1)->AsFloat(), 'f', 2).replace('.', ','));
                vx->Next();
            }
            f.write(dr);
            ++d;
        }
    }
    QByteArray z = vuoto();
    metti(z, 1, "Z");
    metti(z, 16, QByteArray::number(b).rightJustified(9, '0') + QByteArray::number(d).rightJustified(9, '0'));
    f.write(z);
    return f.flush();
}

bool Stampa() {
    TMakeIVA w(QStringLiteral("IVAPRM"), QString(), true, STAMPA);
    MakeIVA = &w;
    InitPdfTotale();
    for (int i = 0; i < kStampate; ++i) {
        Corrente(Codice(i));
        StampaModelloIvaCallback(Codice(i), false, false);
    }
    MakeIVA = nullptr;
    w.Dealloca(true);
    return !DonePdfTotale(false).isEmpty();
}

// The floor of the print: the same five pages per return filled with the
// values in hand.
bool StampaPiana() {
    InitPdfTotale();
    const QString piede = PiedeModelloIva();
    for (int i = 0; i < kStampate; ++i) {
        QString out;
        FastInizializzaPdf(QStringLiteral("IVA"), Codice(i), QStringLiteral("Piana"), false, false, out);
        int pagina = 0;
        for (const char* modello :
             {"IVA-2025-va.PDF", "IVA-2025-ve.PDF", "IVA-2025-vf.PDF", "IVA-2025-vl.PDF", "IVA-2025-vx.PDF"})
            for (int m = 0; m < (QByteArray(modello).contains("vx") ? 1 : kModuli); ++m) {
                fastInitpagepdf(QLatin1String(modello), piede, ++pagina, true);
                FastScrivodatopdf(QStringLiteral("VA002001"), QStringLiteral("471100"), false, 0, 10, false,
                                  0);
                for (const TColonna& c : kColonne)
                    FastScrivodatopdf(QLatin1String(c.Codice), QStringLiteral("%1,25").arg(100 * m + i),
                                      false, 2, 10, true, 0);
                FastDonePagePdf(out, pagina, false);
            }
        FastGeneraMostraPdf(out, Codice(i) + QStringLiteral("|||"));
    }
    return !DonePdfTotale(false).isEmpty();
}

double Migliore(const std::function<bool()>& lavoro, const char* nome) {
    double migliore = 1e30;
    for (int giro = 0; giro < 3; ++giro) {
        QElapsedTimer t;
        t.start();
        bool ok = false;
        try {
            ok = lavoro();
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s: %s\n", nome, e.what());
        }
        if (!ok) {
            std::fprintf(stderr, "%s: non riuscito\n", nome);
            return -1;
        }
        migliore = std::min(migliore, double(t.nsecsElapsed()) / 1e9);
    }
    return migliore;
}

// One engine: the supply beside its floor and, when asked, the print run.
bool Motore(bool postgres, const char* nome, bool conStampa) {
    QTemporaryDir cartella;
    PrgConf.Dirs.Temp = cartella.path() + QStringLiteral("/");
    PrgConf.Dirs.Documenti = PrgConf.Dirs.Temp;
    TDBParams params;
    QString errore;
    if (!CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench_iva"), params, errore) || !Fixture()) {
        std::fprintf(stderr, "%s: preparazione non riuscita %s\n", nome, qPrintable(errore));
        return false;
    }
    const QString risultato = cartella.filePath(QStringLiteral("IVA25.TEL"));
    const double fornitura = Migliore([&] { return Fornitura(risultato); }, "fornitura");
    const qint64 byte = QFile(risultato).size();
    const double piana = Migliore([&] { return FornituraPiana(cartella.filePath("piana.tel")); }, "piana");
    std::printf("%s fornitura %d dichiarazioni x %d moduli: %.2f s (%lld byte); pavimento %.3f s; "
                "rapporto %.1f\n",
                nome, kDichiarazioni, kModuli, fornitura, static_cast<long long>(byte), piana,
                fornitura / piana);
    std::fflush(stdout);
    if (conStampa) {
        const double stampa = Migliore(Stampa, "stampa");
        const double stampaPiana = Migliore(StampaPiana, "stampa piana");
        std::printf("%s stampa %d dichiarazioni: %.2f s = %.1f dichiarazioni/s; pavimento %.2f s = %.1f/s; "
                    "rapporto %.1f\n",
                    nome, kStampate, stampa, kStampate / stampa, stampaPiana, kStampate / stampaPiana,
                    stampa / stampaPiana);
    }
    ChiudiConnessioneSQLServer(UniDB);
    return true;
}

} // namespace

// bench_iva_fornitura [sqlite|postgresql]: both engines when none is named;
// the print run on SQLite only.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(false));
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    TMessaggiRes messaggi;
    if (!CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi)) return 1;
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.SiglaTel = QStringLiteral("IVA25");
    PrgConf.AppInfo.UserName = QStringLiteral("bench");
    PrgConf.SelDich.IdRes = 3;
    IntermediarioAttivoCF = QStringLiteral("01234567890");
    const QString scelta = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLower() : QString();
    bool ok = true;
    if (scelta.isEmpty() || scelta == QStringLiteral("sqlite")) ok = Motore(false, "SQLite", true) && ok;
    if (scelta.isEmpty() || scelta == QStringLiteral("postgresql"))
        ok = Motore(true, "PostgreSQL", false) && ok;
    TServerPostgresTest::Istanza().Ferma();
    return ok ? 0 : 1;
}
