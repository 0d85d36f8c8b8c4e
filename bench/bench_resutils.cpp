// Loading the definition registry and looking names up in it.
//   bench_resutils [--benchmark_filter=...]

#include "framework/Cp1252.h"
#include "framework/LibResUtils.h"
#include "support/DefinizioniProva.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

const QString kCartella = QStringLiteral(IVA_DEFINIZIONI_DIR);

void Carica(benchmark::State& state, const QString& inf) {
    TMessaggiRes messaggi;
    if (!CaricaResInfoList(inf, messaggi) || !messaggi.empty()) {
        const std::string testo =
            "il caricamento riporta dei messaggi" +
            (messaggi.empty() ? std::string()
                              : ": " + (messaggi.front().Funzione + u' ' + messaggi.front().Righe.join(u' ') +
                                        u' ' + messaggi.front().TestoEccezione)
                                           .toStdString());
        state.SkipWithError(testo.c_str());
        return;
    }
}

// The shipped definitions, read from their folder every time.
void BM_CaricaDefinizioniSpedite(benchmark::State& state) {
    for (auto _ : state) {
        SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(kCartella));
        Carica(state, QStringLiteral("IVA-2025.INF"));
        LiberaResInfoList();
    }
}
BENCHMARK(BM_CaricaDefinizioniSpedite)->Unit(benchmark::kMillisecond);

// A program of the size of a full return: the shipped system definitions and
// front page plus 90 quadri of 300 columns each.
void BM_CaricaProgrammaCompleto(benchmark::State& state) {
    auto sorgente = std::make_shared<TSorgenteMemoria>();
    TSorgenteFileCartella spedite(kCartella);
    for (const char* nome : {"au-2025.res", "au-2025-altro.res", "tel-fornitori-v12.res", "f24-banca-v12.res",
                             "immagini.res", "trace.res", "2025-distinte.res", "appunti.res",
                             "tel-2025-registro.res", "tel-controlli.res", "iva-2025-frontespizio.res"}) {
        QByteArray b;
        spedite.LeggiFile(QString::fromLatin1(nome), b);
        sorgente->Scrivi(QString::fromLatin1(nome), b);
        // The layout a definition names comes with it, as in the folder.
        QString layout = QString::fromLatin1(nome);
        layout.replace(QStringLiteral(".res"), QStringLiteral(".msk"));
        QByteArray l;
        if (spedite.LeggiFile(layout, l)) sorgente->Scrivi(layout, l);
    }
    QString inf = QStringLiteral("[3]\r\nFileRes=iva-2025-frontespizio.res\r\n");
    for (int q = 4; q < 94; ++q) {
        const QString nome = QStringLiteral("quadro-%1.res").arg(q);
        inf += QStringLiteral("[%1]\r\nFileRes=%2\r\n").arg(q).arg(nome);
        QString res = QStringLiteral("[globale]\r\nFileDBF=quadro_%1\r\nTitolo=Quadro %1\r\n").arg(q);
        const QStringList fisse = {"key1", "key2"};
        int pos = 0;
        auto colonna = [&](const QString& c, const QString& tipo, int len, int idMask) {
            res += QStringLiteral("\r\n[%1]\r\nPosizione=%2\r\nTipoCampo=%3\r\nLenCampo=%4\r\nTipoInput=4\r\n"
                                  "IdMask=%5\r\nDescrizione=Rigo %1\r\n")
                       .arg(c)
                       .arg(++pos)
                       .arg(tipo)
                       .arg(len)
                       .arg(idMask);
        };
        colonna(QStringLiteral("key1"), QStringLiteral("A"), 16, 0);
        colonna(QStringLiteral("key2"), QStringLiteral("S"), 6, 0);
        for (int c = 1; c <= 296; ++c)
            colonna(QStringLiteral("v%1%2").arg(q).arg(c, 3, 10, QChar(u'0')), "N", 15, 100 + c);
        colonna(QStringLiteral("newstatus"), QStringLiteral("A"), 5, 0);
        colonna(QStringLiteral("ultmoddate"), QStringLiteral("A"), 12, 0);
        colonna(QStringLiteral("username"), QStringLiteral("A"), 30, 0);
        sorgente->Scrivi(nome, Cp1252::StringToAnsi(res));
    }
    sorgente->Scrivi(QStringLiteral("IVA-2025.INF"), Cp1252::StringToAnsi(inf));
    SetSorgenteFileDefinizioni(sorgente);
    for (auto _ : state) {
        Carica(state, QStringLiteral("IVA-2025.INF"));
        LiberaResInfoList();
    }
    state.counters["colonne"] = 90 * 301;
}
BENCHMARK(BM_CaricaProgrammaCompleto)->Unit(benchmark::kMillisecond);

void BM_Ricerche(benchmark::State& state) {
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(kCartella));
    Carica(state, QStringLiteral("IVA-2025.INF"));
    const QString tabella = QStringLiteral("tel_2025_registro");
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetNomeTabellaRes(3, 0));
        benchmark::DoNotOptimize(GetIdResDaNomeTabella(tabella));
        benchmark::DoNotOptimize(IsResAdElementi(496));
    }
    LiberaResInfoList();
}
BENCHMARK(BM_Ricerche);

} // namespace

BENCHMARK_MAIN();
