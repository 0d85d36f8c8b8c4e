// The porting of last year's return from spreadsheets: 20 workbooks of
// 5,000 rows (key1, key2 and eight columns of text, amounts and dates) into
// last year's tables, with the whole run around them (backups of last
// year's and this year's tables, re-numbering, messages to the program,
// restores) in one transaction under the full lock; this year's tables are
// those of the shipped definitions. The figure stands beside its floor, the
// same rows read from the same workbooks and inserted the plainest way: one
// prepared QSqlQuery on the session's own connection in one transaction,
// with no checks, no locks and no backups. The run must stay under 2 min.
//
//   bench_porting_xls [sqlite|postgresql]   (both engines when none is named)

#include "admin/LibExcel.h"
#include "database/LibDB.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"
#include "vat/ripresa/LibImpDaTelematico.h"

#include "CodiciBench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFogli = 20;
constexpr int kRighe = 5000;
const QStringList kColonne{QStringLiteral("key1"),     QStringLiteral("key2"),     QStringLiteral("descr"),
                           QStringLiteral("note"),     QStringLiteral("codice"),   QStringLiteral("importo1"),
                           QStringLiteral("importo2"), QStringLiteral("importo3"), QStringLiteral("data1"),
                           QStringLiteral("data2")};

QString Tabella(int i) {
    return QStringLiteral("bench_2024_q%1").arg(i, 2, 10, QLatin1Char('0'));
}

QString CodiceFiscale(int i) {
    return CodiceFiscaleBench(i);
}

bool Archivia(const QString& nome, const QByteArray& testo) {
    const QString tabella = GetNomeFileTabella(nome);
    return CreaFileTabella(tabella) &&
           AggiornaFileTabella(tabella, nome, testo, QStringLiteral("20250101000000"));
}

bool Prepara(const QString& cartella) {
    QByteArray inf;
    const QByteArray colonne =
        "[key1]\r\nTipoCampo=A\r\nLenCampo=20\r\n[key2]\r\nTipoCampo=S\r\n"
        "[descr]\r\nTipoCampo=A\r\nLenCampo=60\r\n[note]\r\nTipoCampo=A\r\nLenCampo=60\r\n"
        "[codice]\r\nTipoCampo=A\r\nLenCampo=10\r\n[importo1]\r\nTipoCampo=N\r\n"
        "[importo2]\r\nTipoCampo=N\r\n[importo3]\r\nTipoCampo=E\r\n"
        "[data1]\r\nTipoCampo=D\r\n[data2]\r\nTipoCampo=D\r\n";
    for (int t = 1; t <= kFogli; ++t) {
        const QString res = QStringLiteral("bench-2024-q%1.res").arg(t);
        inf += QStringLiteral("[%1]\r\nFileRes=%2\r\n").arg(100 + t).arg(res).toLatin1();
        if (!Archivia(res, "[globale]\r\nFileDBF=" + Tabella(t).toLatin1() + "\r\n" + colonne)) return false;
        // Half of last year's tables exist already, with rows of their own.
        if (t % 2 == 0) {
            if (!CreaTabella(Tabella(t), GetListaCampiTabella(*FileTabellaToMemIni(res)))) return false;
            UniDB->EseguiDiretto(
                QStringLiteral("insert into ") + Tabella(t) +
                QStringLiteral(" (key1, key2, descr) values ('VECCHIO', 1, 'riga vecchia')"));
        }
        TFileXLS xls(QDir(cartella).filePath(Tabella(t) + QStringLiteral(".xlsx")));
        for (int c = 0; c < kColonne.size(); ++c)
            xls.WriteText(1, c + 1, kColonne[c]);
        for (int r = 0; r < kRighe; ++r) {
            const int riga = r + 2;
            xls.WriteText(riga, 1, CodiceFiscale(r / 2));
            xls.WriteText(riga, 2, QString::number(r % 2 + 1));
            xls.WriteText(riga, 3, QStringLiteral("Descrizione della riga %1").arg(r));
            xls.WriteText(riga, 4, QStringLiteral("Nota %1").arg(r * 7));
            xls.WriteText(riga, 5, QStringLiteral("C%1").arg(r % 97));
            xls.WriteText(riga, 6, QString::number(r * 1.5, 'f', 2));
            xls.WriteText(riga, 7, QString::number(r % 1000));
            xls.WriteText(riga, 8, QString::number(r * 0.001, 'f', 3));
            xls.WriteText(riga, 9, QStringLiteral("01/03/2024"));
            xls.WriteText(riga, 10,
                          r % 3 ? QStringLiteral("15/%1/2023").arg(r % 12 + 1, 2, 10, QLatin1Char('0'))
                                : QString());
        }
        if (!xls.Save(QDir(cartella).filePath(Tabella(t) + QStringLiteral(".xlsx")))) return false;
    }
    return Archivia(QStringLiteral("IVA-2024.INF"), inf);
}

// The same rows read from the same workbooks into the plainest insert.
double Pavimento(const QString& cartella) {
    QElapsedTimer t;
    t.start();
    QSqlDatabase db = UniDB->Connessione();
    db.transaction();
    for (int i = 1; i <= kFogli; ++i) {
        const QString destinazione = QStringLiteral("floor_q%1").arg(i);
        QSqlQuery(db).exec(
            QStringLiteral("create table ") + destinazione +
            QStringLiteral(" (key1 varchar(20), key2 numeric(6,0), descr varchar(60), note varchar(60),"
                           " codice varchar(10), importo1 numeric(15,5), importo2 numeric(15,5),"
                           " importo3 numeric(20,6), data1 date, data2 date)"));
        TFileXLS xls(QDir(cartella).filePath(Tabella(i) + QStringLiteral(".xlsx")));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into ") + destinazione +
                  QStringLiteral(" values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int r = 2; r <= xls.GetRowCount(); ++r) {
            for (int c = 1; c <= kColonne.size(); ++c) {
                const QString v = xls.ReadText(r, c);
                if (c >= 9)
                    q.bindValue(c - 1, v.isEmpty()
                                           ? QVariant(QMetaType(QMetaType::QDate))
                                           : QVariant(QDate::fromString(v, QStringLiteral("dd/MM/yyyy"))));
                else if (c >= 6 || c == 2)
                    q.bindValue(c - 1, v.toDouble());
                else
                    q.bindValue(c - 1, v);
            }
            if (!q.exec()) std::fprintf(stderr, "insert: %s\n", qPrintable(q.lastError().text()));
        }
    }
    db.rollback();
    return double(t.nsecsElapsed()) / 1e9;
}

void Motore(const char* nome, bool postgres) {
    QTemporaryDir cartella;
    QTemporaryDir fogli;
    TDBParams params;
    QString errore;
    if (!CreaDatabaseNuovo(postgres, cartella, QStringLiteral("bench"), params, errore)) {
        std::fprintf(stderr, "%s: %s\n", nome, qPrintable(errore));
        return;
    }
    PrgConf.AppInfo.UserName = QStringLiteral("bench");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("BENCH");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.NomeFileRes = QStringLiteral("IVA-2025.INF");
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    TMessaggiRes messaggi;
    if (!CaricaResInfoList(PrgConf.NomeFileRes, messaggi) || !InitLocks(params.Database) ||
        !Prepara(fogli.path())) {
        std::fprintf(stderr, "%s: preparazione fallita\n", nome);
        return;
    }
    // Best of three of each, the program and its floor in turns; every run
    // of the program imports the same workbooks again over its last one.
    double programma = 1e30;
    double pavimento = 1e30;
    bool riuscito = true;
    qsizetype importati = kFogli;
    for (int giro = 0; giro < 3; ++giro) {
        QElapsedTimer t;
        t.start();
        TRisultatoPortingXls esito;
        riuscito = ImportazioneDaTelematico(fogli.path(), &esito) && riuscito;
        programma = std::min(programma, double(t.nsecsElapsed()) / 1e9);
        importati = std::min(importati, esito.FileImportati.size());
        pavimento = std::min(pavimento, Pavimento(fogli.path()));
    }
    std::printf("%-10s porting %d fogli x %d righe, migliore di 3: programma %8.3f s / pavimento %8.3f s / "
                "rapporto %6.2fx   %s, file importati %lld\n",
                nome, kFogli, kRighe, programma, pavimento, programma / pavimento,
                riuscito ? "consolidato" : "NON consolidato", static_cast<long long>(importati));
    std::fflush(stdout);
    FreeLocks();
    LiberaResInfoList();
    ChiudiConnessioneSQLServer(UniDB);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    const QString scelta = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLower() : QString();
    if (scelta.isEmpty() || scelta == QStringLiteral("sqlite")) Motore("SQLite", false);
    if (scelta.isEmpty() || scelta == QStringLiteral("postgresql")) Motore("PostgreSQL", true);
    TServerPostgresTest::Istanza().Ferma();
    return 0;
}
