// A filing file for 10,000 returns of three modules each, from the database
// to the closed file, on SQLite (a file in a temporary folder) and on a
// PostgreSQL server started for the run. Each return is record B plus three
// modules of 20 items read through a field map; the figure is the best of
// three runs of the whole supply (targets: 10 s on SQLite, 20 s on PostgreSQL).
// Beside it, the floor: records of the same layout from the same rows, read
// by one query over the table in key order, each value formatted once from
// its stored type and written through one buffered file. Program and floor
// alternate; the ratio is the program's time over the floor's.
//
//   bench_telematico [sqlite|postgresql]   (both engines when none is named)

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "filing/CreaTelematico.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kDichiarazioni = 10000;
constexpr int kModuli = 3;
constexpr int kColonne = 20;

QString CodiceFiscale(int i) {
    return QStringLiteral("CF%1").arg(i, 14, 10, QLatin1Char('0'));
}

class TScrittoreBench : public TCreaTelematico {
public:
    using TCreaTelematico::TCreaTelematico;
    void RecordB(const QString& cf) {
        ScrivoRecordB();
        ScrivoBufferA(2, 16, cf);
        ScrivoBufferN(18, 8, QStringLiteral("1"));
        ScrivoBufferA(94, 24, QStringLiteral("COGNOME"));
        ScrivoRecordHd();
    }
    void ScrivoRecordZ() override {
        TCreaTelematico::ScrivoRecordZ();
        ScrivoBufferN(16, 9, QString::number(TotRecordRis[0]));
        ScrivoBufferN(25, 9, QString::number(TotRecordRis[2]));
    }
    void ScrivoGenerico_Posizionale(const QString& N_Quadro) override {
        ScrivoBufferA(1, 1, Tipo_Record);
        ScrivoBufferA(2, 16, PrgConf.CurrDich.CodFiscReale);
        ScrivoBufferN(18, 8, N_Quadro);
        ScrivoBufferA(26, 3, QStringLiteral("???"));
    }
};

bool Connetti(bool postgres, const QTemporaryDir& cartella) {
    TDBParams params;
    QString errore;
    if (CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench_tel"), params, errore)) return true;
    std::fprintf(stderr, "%s\n", qPrintable(errore));
    return false;
}

// The intermediary, the table of the modules (key1, key2 and 20 columns of
// amounts and texts) and its field map. On PostgreSQL the filled table is
// analyzed, as the server's autovacuum does with a user's archive: a table
// without statistics is planned as if a key matched any row.
bool Fixture(bool postgres) {
    if (!CreaTabella(201, TOpzioniCreaTabella{QString(), QString(), false, true})) return false;
    if (!InsertValoreCampo(GetNomeTabellaRes(201, 0), {"key1", "tipo_utent", "cognome"},
                           {"01234567890", "10", "STUDIO"}))
        return false;
    TListaCampiDef campi{{QStringLiteral("key1"), tcText, 20}, {QStringLiteral("key2"), tcInteger, 0}};
    for (int c = 0; c < kColonne; ++c)
        campi.push_back({QStringLiteral("c%1").arg(c), c % 2 ? tcText : tcFloat, 30});
    if (!CreaTabella(QStringLiteral("moduli"), campi)) return false;
    QStringList nomi{QStringLiteral("key1"), QStringLiteral("key2")};
    QStringList segnaposto{QStringLiteral("?"), QStringLiteral("?")};
    for (int c = 0; c < kColonne; ++c) {
        nomi << QStringLiteral("c%1").arg(c);
        segnaposto << QStringLiteral("?");
    }
    TTransazione t;
    QSqlQuery ins(UniDB->Connessione());
    ins.prepare(
        QStringLiteral("insert into moduli (%1) values (%2)").arg(nomi.join(u','), segnaposto.join(u',')));
    for (int i = 0; i < kDichiarazioni; ++i)
        for (int m = 1; m <= kModuli; ++m) {
            ins.bindValue(0, CodiceFiscale(i));
            ins.bindValue(1, m);
            for (int c = 0; c < kColonne; ++c)
                ins.bindValue(c + 2, c % 2 ? QVariant(QStringLiteral("TESTO %1 %2").arg(i).arg(c))
                                           : QVariant(i * 1.25 + c));
            if (!ins.exec()) {
                std::fprintf(stderr, "insert: %s\n", qPrintable(ins.lastError().text()));
                return false;
            }
        }
    t.Consolida();
    if (!CreaIndice(QStringLiteral("moduli"))) return false;
    if (postgres && !UniDB->EseguiSQL(QStringLiteral("analyze moduli"), QStringLiteral("Fixture"), true))
        return false;
    QFile mappa(PrgConf.Dirs.Temp + QStringLiteral("moduli.DEF"));
    if (!mappa.open(QIODevice::WriteOnly)) return false;
    for (int c = 0; c < kColonne; ++c)
        mappa.write((QStringLiteral("VE") + TCreaTelematico::AddZeri(c + 1, 3) + QStringLiteral("001|") +
                     QString::number(c + 3) + (c % 2 ? QStringLiteral("|AN\r\n") : QStringLiteral("|NU\r\n")))
                        .toLatin1());
    return true;
}

// One whole supply; false when the file is not complete.
bool Fornitura(const QString& risultato) {
    TScrittoreBench s(risultato, QString(), true, TELEMATICO);
    if (!s.ScrivoRecordA(QStringLiteral("IVA25"), LIGHT)) return false;
    // The returns of the run, as a generation command gives them from its
    // selection.
    QStringList chiavi;
    for (int i = 0; i < kDichiarazioni; ++i)
        chiavi << CodiceFiscale(i);
    s.ChiaviFornitura(chiavi);
    for (int i = 0; i < kDichiarazioni; ++i) {
        PrgConf.CurrDich.CodFiscReale = CodiceFiscale(i);
        PrgConf.CurrDich.CodFiscEsteso = CodiceFiscale(i);
        s.RecordB(CodiceFiscale(i));
        s.PuliscoFileTemporaneo();
        for (int m = 1; m <= kModuli; ++m)
            s.Crea_Dettaglio(QStringLiteral("moduli"), QStringLiteral("moduli"),
                             TCreaTelematico::AddZeri(m, 3), m);
        s.Tipo_Record = QStringLiteral("D");
        s.ScrivoGenerico();
    }
    return s.Dealloca(true);
}

// A record of the file: its text padded to the record's length, then the
// closing character and the line end.
void Record(QByteArray& buffer, QByteArray testo) {
    testo.resize(1897, ' ');
    buffer += testo;
    buffer += "A\r\n";
}

bool Pavimento(const QString& risultato) {
    QFile f(risultato);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray buffer;
    buffer.reserve(1 << 21);
    const auto svuota = [&](bool sempre) {
        if (sempre || buffer.size() > (1 << 20)) {
            f.write(buffer);
            buffer.clear();
        }
    };
    Record(buffer, QByteArrayLiteral("AIVA25"));
    QSqlQuery q(UniDB->Connessione());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select * from moduli order by key1, key2"))) return false;
    QByteArray corrente, dettaglio;
    const auto chiudi = [&] {
        if (!dettaglio.isEmpty()) Record(buffer, dettaglio);
        dettaglio.clear();
        svuota(false);
    };
    int dichiarazioni = 0;
    while (q.next()) {
        const QByteArray cf = q.value(0).toString().toLatin1();
        if (cf != corrente) {
            chiudi();
            corrente = cf;
            ++dichiarazioni;
            QByteArray b = "B" + cf.leftJustified(16, ' ', true) + "00000001";
            b.resize(93, ' ');
            Record(buffer, b + "COGNOME");
        }
        const QByteArray testata = "D" + cf.leftJustified(16, ' ', true) +
                                   QByteArray::number(q.value(1).toInt()).rightJustified(8, '0') + "???";
        // One detail record per module, as the program writes them.
        chiudi();
        dettaglio = testata;
        for (int c = 0; c < kColonne; ++c) {
            if (dettaglio.size() + 24 > 1897) {
                chiudi();
                dettaglio = testata;
            }
            dettaglio += "VE" + QByteArray::number(c + 1).rightJustified(3, '0') + "001";
            const QVariant v = q.value(c + 2);
            dettaglio += c % 2 ? v.toString().toLatin1().leftJustified(16, ' ', true)
                               : QByteArray::number(qRound64(v.toDouble())).rightJustified(16, ' ');
        }
    }
    chiudi();
    Record(buffer, "Z" + QByteArray::number(dichiarazioni).rightJustified(9, '0'));
    svuota(true);
    return f.flush() && dichiarazioni == kDichiarazioni;
}

void Motore(const char* nome, bool postgres) {
    QTemporaryDir cartella;
    PrgConf.Dirs.Temp = cartella.path() + QStringLiteral("/");
    if (!Connetti(postgres, cartella) || !Fixture(postgres)) {
        std::fprintf(stderr, "%s: preparazione non riuscita\n", nome);
        return;
    }
    const QString risultato = cartella.filePath(QStringLiteral("IVA25.TEL"));
    const QString piano = cartella.filePath(QStringLiteral("PAVIMENTO.TEL"));
    double migliore = 1e30, pavimento = 1e30;
    for (int giro = 0; giro < 3; ++giro) {
        QElapsedTimer t;
        t.start();
        bool ok = false;
        try {
            ok = Fornitura(risultato);
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s: %s\n", nome, e.what());
        }
        const double secondi = double(t.nsecsElapsed()) / 1e9;
        if (!ok) {
            std::fprintf(stderr, "%s: fornitura non riuscita\n", nome);
            return;
        }
        migliore = std::min(migliore, secondi);
        t.restart();
        if (!Pavimento(piano)) {
            std::fprintf(stderr, "%s: pavimento non riuscito\n", nome);
            return;
        }
        pavimento = std::min(pavimento, double(t.nsecsElapsed()) / 1e9);
    }
    std::printf("%-10s %d dichiarazioni x %d moduli: %.2f s, file di %lld byte\n", nome, kDichiarazioni,
                kModuli, migliore, static_cast<long long>(QFile(risultato).size()));
    std::printf(
        "%-10s pavimento (una query per tabella, valori formattati una volta, scrittura bufferizzata): "
        "%.2f s, file di %lld byte; rapporto %.1f\n",
        nome, pavimento, static_cast<long long>(QFile(piano).size()), migliore / pavimento);
    std::fflush(stdout);
    ChiudiConnessioneSQLServer(UniDB);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(false));
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    TMessaggiRes messaggi;
    if (!CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi)) return 1;
    const QString scelta = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLower() : QString();
    if (scelta.isEmpty() || scelta == QStringLiteral("sqlite")) Motore("SQLite", false);
    if (scelta.isEmpty() || scelta == QStringLiteral("postgresql")) Motore("PostgreSQL", true);
    TServerPostgresTest::Istanza().Ferma();
    return 0;
}
