#pragma once
// The archive of the list benchmarks: a new SQLite data file with a front
// page "frontespizio" of n taxpayers "TP000001".. with surnames
// "COGNOME000001".., every third to review ("statosq" = "X") and every fifth
// generated ("key97" = "X").

#include "database/LibDB.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <cstdio>

inline QString CognomeBench(int i) {
    return QStringLiteral("COGNOME%1").arg(i, 6, 10, QLatin1Char('0'));
}

inline bool PreparaContribuenti(const QTemporaryDir& cartella, int n) {
    TDBParams params;
    QString errore;
    if (!CreaDatabaseNuovo(false, cartella, QStringLiteral("bench"), params, errore)) {
        std::fprintf(stderr, "%s\n", qPrintable(errore));
        return false;
    }
    if (!UniDB->EseguiSQL(QStringLiteral("create table frontespizio (key1 text, cognome text, nome text, "
                                         "statosq text, key97 text)"),
                          QStringLiteral("bench"), true))
        return false;
    TTransazione t;
    for (int i = 1; i <= n; ++i)
        UniDB->EseguiDiretto(QStringLiteral("insert into frontespizio values (?, ?, ?, ?, ?)"),
                             {QStringLiteral("TP%1").arg(i, 6, 10, QLatin1Char('0')), CognomeBench(i),
                              QStringLiteral("NOME%1").arg(i), i % 3 ? QString() : QStringLiteral("X"),
                              i % 5 ? QString() : QStringLiteral("X")});
    return t.Consolida();
}

// The main of a list benchmark: the offscreen platform, no dialogs, the
// archive of n taxpayers, then the registered benchmarks. 1 when the archive
// cannot be made.
inline int EseguiBenchmarkContribuenti(int argc, char** argv, int n) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    PrgConf.AppInfo.Titolo = QStringLiteral("IVA 2025");
    QTemporaryDir cartella;
    if (!cartella.isValid() || !PreparaContribuenti(cartella, n)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ChiudiConnessioneSQLServer(UniDB);
    return 0;
}
