// The start-up import of the exchange folder against its floor, on SQLite (a
// file in a temporary folder) and on a PostgreSQL server started for the run,
// with the shipped definitions and field map:
// - an empty folder: the whole start-up step against one listing of the
//   folder;
// - 200 filing files of one new taxpayer each (record B and two modules of 40
//   items): the import (claim, read, map, front page, registry, modules,
//   compile states, delete) against the plainest import of the same files:
//   the records split by hand, per module one prepared select and one
//   prepared insert of the columns found, per taxpayer the front page and the
//   registry rows (tables 0 and 98), the file deleted; no claim, no compile state (the import
//   is timed a second time without the compile state too).
// The ratio is the import's time over the floor's; each figure is the best of
// three runs on empty tables.
//
//   bench_ripresa_telematico [sqlite|postgresql]   (both engines when none is named)

#include "imports/KRipresaTelematico.h"

#include "imports/KRipresaAscii.h"
#include "imports/KRipresaScrittura.h"

#include "database/LibDB.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include "CodiciBench.h"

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

constexpr int kFile = 200;
constexpr int kVoci = 40;

QString Codice(int i) {
    return CodiceFiscaleBench(i);
}

void Campo(QByteArray& r, int inizio, const QByteArray& testo) {
    r.replace(inizio - 1, testo.size(), testo);
}

QByteArray Record(char tipo, const QString& cf, int modulo) {
    QByteArray r(1900, ' ');
    r[0] = tipo;
    Campo(r, 2, cf.toLatin1());
    Campo(r, 18, QByteArray::number(modulo).rightJustified(8, '0'));
    Campo(r, 1898, "A\r\n");
    return r;
}

// The amount codes (whole euros) of the shipped map, VE and VF lines first.
QList<QByteArray> CodiciImporto() {
    QFile f(QStringLiteral(IVA_DEFINIZIONI_DIR "/iva-2025-record-d.DEF"));
    f.open(QIODevice::ReadOnly);
    QList<QByteArray> codici;
    for (const QByteArray& riga : f.readAll().split('\n'))
        if (riga.trimmed().endsWith("|NP") && (riga.startsWith("VE") || riga.startsWith("VF")))
            codici << riga.left(8);
    return codici.mid(0, kVoci);
}

void ScriviFile(const QString& cartella, const QList<QByteArray>& codici) {
    for (int i = 0; i < kFile; ++i) {
        const QString cf = Codice(i);
        QByteArray b = Record('B', cf, 1);
        Campo(b, 94, QStringLiteral("COGNOME %1").arg(i).toLatin1().leftJustified(24, ' '));
        Campo(b, 118, QByteArray("NOME"));
        Campo(b, 198, QByteArray("12345678903"));
        QByteArray testo = b;
        for (int m = 1; m <= 2; ++m) {
            QByteArray d = Record('D', cf, m);
            for (int s = 0; s < codici.size(); ++s) {
                Campo(d, 90 + 24 * s, codici[s]);
                Campo(d, 98 + 24 * s, QByteArray::number(100 * m + s).rightJustified(16, ' '));
            }
            testo += d;
        }
        QFile f(QDir(cartella).filePath(QStringLiteral("AZ_") + cf + QStringLiteral(".IVA")));
        f.open(QIODevice::WriteOnly);
        f.write(testo);
    }
}

void Svuota() {
    // The front page, the intercalare, the registry, and the tables of VD,
    // VX and the group prospectus, which the import of a return fills too.
    for (const int id :
         {3, 90, 0, 500, ScritturaRipresa::ID_VD, ScritturaRipresa::ID_VX, ScritturaRipresa::ID_PROSPETTO}) {
        QSqlQuery q(UniDB->Connessione());
        q.exec(QStringLiteral("delete from ") + GetNomeTabellaRes(id, 0));
    }
}

// The floor: the same files imported the plainest way.
void Pavimento(const QString& cartella, const QStringList& colonne, const QList<QByteArray>& codici) {
    const QString fronte = GetNomeTabellaRes(3, 0);
    const QString moduli = GetNomeTabellaRes(90, 0);
    const QString anagrafica = GetNomeTabellaRes(0, 0);
    QSqlQuery cercaF(UniDB->Connessione()), insF(UniDB->Connessione()), insA(UniDB->Connessione());
    QSqlQuery insA2(UniDB->Connessione());
    insA2.prepare(QStringLiteral("insert into ") + GetNomeTabellaRes(98, 0) +
                  QStringLiteral(" (key1) values (?)"));
    QSqlQuery cercaM(UniDB->Connessione()), insM(UniDB->Connessione());
    cercaF.prepare(QStringLiteral("select key1 from ") + fronte + QStringLiteral(" where key1 = ?"));
    insF.prepare(QStringLiteral("insert into ") + fronte +
                 QStringLiteral(" (key1, key3, cognome, nome) values (?, ?, ?, ?)"));
    insA.prepare(QStringLiteral("insert into ") + anagrafica +
                 QStringLiteral(" (key1, cogn_rag_s, nome, part_iva) values (?, ?, ?, ?)"));
    cercaM.prepare(QStringLiteral("select key1 from ") + moduli +
                   QStringLiteral(" where key1 = ? and key2 = ?"));
    insM.prepare(QStringLiteral("insert into ") + moduli + QStringLiteral(" (key1, key2, ") +
                 colonne.join(u',') + QStringLiteral(") values (?, ?") +
                 QString(QStringLiteral(", ?")).repeated(colonne.size()) + u')');
    for (QSqlQuery* q : {&cercaF, &insF, &insA, &insA2, &cercaM, &insM})
        if (q->lastError().isValid())
            std::fprintf(stderr, "pavimento, prepare: %s\n", qPrintable(q->lastError().text()));
    int key3 = 0;
    for (const QString& nome : QDir(cartella).entryList({QStringLiteral("*.IVA")}, QDir::Files)) {
        const QString percorso = QDir(cartella).filePath(nome);
        QFile f(percorso);
        f.open(QIODevice::ReadOnly);
        const QByteArray dati = f.readAll();
        f.close();
        TTransazione t;
        for (qsizetype p = 0; p + 1900 <= dati.size(); p += 1900) {
            const QByteArray r = dati.mid(p, 1900);
            const QString cf = QString::fromLatin1(r.mid(1, 16)).trimmed();
            if (r.at(0) == 'B') {
                cercaF.addBindValue(cf);
                cercaF.exec();
                const bool c = cercaF.next();
                cercaF.finish();
                if (c) continue;
                const QString cognome = QString::fromLatin1(r.mid(93, 24)).trimmed();
                const QString n = QString::fromLatin1(r.mid(117, 20)).trimmed();
                insF.addBindValue(cf);
                insF.addBindValue(++key3);
                insF.addBindValue(cognome);
                insF.addBindValue(n);
                if (!insF.exec())
                    std::fprintf(stderr, "pavimento: %s\n", qPrintable(insF.lastError().text()));
                insA.addBindValue(cf);
                insA.addBindValue(cognome);
                insA.addBindValue(n);
                insA.addBindValue(QString::fromLatin1(r.mid(197, 11)));
                if (!insA.exec())
                    std::fprintf(stderr, "pavimento: %s\n", qPrintable(insA.lastError().text()));
                insA2.addBindValue(cf);
                if (!insA2.exec())
                    std::fprintf(stderr, "pavimento: %s\n", qPrintable(insA2.lastError().text()));
            } else if (r.at(0) == 'D') {
                const int modulo = r.mid(17, 8).toInt();
                cercaM.addBindValue(cf);
                cercaM.addBindValue(modulo);
                cercaM.exec();
                const bool c = cercaM.next();
                cercaM.finish();
                if (c) continue;
                insM.addBindValue(cf);
                insM.addBindValue(modulo);
                for (int s = 0; s < codici.size(); ++s)
                    insM.addBindValue(r.mid(97 + 24 * s, 16).trimmed().replace(',', '.').toDouble());
                if (!insM.exec())
                    std::fprintf(stderr, "pavimento: %s\n", qPrintable(insM.lastError().text()));
            }
        }
        t.Consolida();
        QFile::remove(percorso);
    }
}

double Migliore(const std::function<void()>& prepara, const std::function<void()>& op, int giri = 3) {
    double migliore = 1e30;
    for (int giro = 0; giro < giri; ++giro) {
        prepara();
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
    if (!CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench_ripresa_tel"), params, errore)) {
        std::fprintf(stderr, "%s: %s\n", nome, qPrintable(errore));
        return;
    }
    // The front page, the intercalare, the registry, and the tables of VD,
    // VX and the group prospectus, which the import of a return fills too.
    for (const int id :
         {3, 90, 0, 500, ScritturaRipresa::ID_VD, ScritturaRipresa::ID_VX, ScritturaRipresa::ID_PROSPETTO}) {
        TOpzioniCreaTabella o;
        o.GeneraMessaggio = false;
        CreaTabella(id, o);
    }
    PrgConf.Dirs.Temp = cartella.path() + u'/';
    for (const char* mappa :
         {"iva-2025-record-d.DEF", "iva-2025-record-d-VD.DEF", "iva-2025-VX.DEF", "iva-2025-record-d-VS.DEF"})
        QFile::copy(QStringLiteral(IVA_DEFINIZIONI_DIR "/") + QLatin1String(mappa),
                    PrgConf.Dirs.Temp + QLatin1String(mappa));
    const QString scambio = cartella.filePath(QStringLiteral("Velmarino"));
    QDir().mkpath(scambio);
    PrgConf.Dirs.Velmarino = scambio + u'/';

    // The column of each code, as the map names it.
    const QList<QByteArray> codici = CodiciImporto();
    if (codici.size() != kVoci) {
        std::fprintf(stderr, "%s: %d codici di importo nella mappa invece di %d\n", nome, int(codici.size()),
                     kVoci);
        ChiudiConnessioneSQLServer(UniDB);
        return;
    }
    QStringList colonne;
    {
        QFile f(PrgConf.Dirs.Temp + QStringLiteral("iva-2025-record-d.DEF"));
        f.open(QIODevice::ReadOnly);
        const TMappaDef mappa = LeggiMappaDef(f.readAll(), MAPPA_RECORD_D_IVA);
        const auto info = UniDB->InfoTabella(GetNomeTabellaRes(90, 0));
        for (const QByteArray& c : codici)
            for (const TRigaDef& r : mappa.Righe)
                if (r.Codice.toLatin1() == c) {
                    colonne << info->Colonne.at(static_cast<size_t>(r.Colonna - 1)).Nome;
                    break;
                }
        if (colonne.size() != codici.size()) {
            std::fprintf(stderr, "%s: colonne dei codici non trovate\n", nome);
            ChiudiConnessioneSQLServer(UniDB);
            return;
        }
    }

    const double vuota = Migliore([] {}, [] { ImportazioneFromContabilitaGenerica(); }, 20);
    const double vuotaPavimento = Migliore(
        [] {}, [&scambio] { (void)QDir(scambio).entryList({QStringLiteral("*.IVA")}, QDir::Files); }, 20);
    std::printf("%-10s cartella vuota:   %8.3f ms  pavimento %8.3f ms  rapporto %.1f\n", nome, vuota * 1e3,
                vuotaPavimento * 1e3, vuota / vuotaPavimento);

    const auto prepara = [&] {
        Svuota();
        ScriviFile(scambio, codici);
    };
    // Every run must leave both modules of every file with their amounts.
    const auto controlla = [&](const char* cosa) {
        QSqlQuery q(UniDB->Connessione());
        q.exec(QStringLiteral("select count(*) from %1 where %2 > 0")
                   .arg(GetNomeTabellaRes(90, 0), colonne.last()));
        const int moduli = q.next() ? q.value(0).toInt() : -1;
        if (moduli != 2 * kFile)
            std::fprintf(stderr, "%s %s: %d moduli importati su %d\n", nome, cosa, moduli, 2 * kFile);
    };
    const double importa = Migliore(prepara, [] { ImportazioneFromContabilitaGenerica(); });
    controlla("importazione");
    const double pavimento = Migliore(prepara, [&] { Pavimento(scambio, colonne, codici); });
    controlla("pavimento");
    std::printf("%-10s %d file:        %8.3f s   pavimento %8.3f s   rapporto %.2f\n", nome, kFile, importa,
                pavimento, importa / pavimento);
    // The compile state is the status module's work, which the floor does
    // not do: the import again without it.
    const auto stato = OpzioniRipresaAscii().AggiornaStati;
    OpzioniRipresaAscii().AggiornaStati = [](const std::vector<std::pair<int, QString>>&) { return true; };
    const double senzaStato = Migliore(prepara, [] { ImportazioneFromContabilitaGenerica(); });
    controlla("importazione senza stato");
    OpzioniRipresaAscii().AggiornaStati = stato;
    std::printf("%-10s %d file senza stato di compilazione: %8.3f s   rapporto %.2f\n", nome, kFile,
                senzaStato, senzaStato / pavimento);
    ChiudiConnessioneSQLServer(UniDB);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.SelDich.IdRes = 3;
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    TMessaggiRes messaggi;
    if (!CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi)) {
        std::fprintf(stderr, "definizioni non caricate\n");
        return 1;
    }
    const QString scelto = argc > 1 ? QString::fromLatin1(argv[1]).toLower() : QString();
    if (scelto.isEmpty() || scelto == QStringLiteral("sqlite")) Motore("SQLite", false);
    if (scelto.isEmpty() || scelto == QStringLiteral("postgresql")) Motore("PostgreSQL", true);
    return 0;
}
