// The file download (GetInetFileURL, with and without a progress callback)
// against its floor: the same file fetched from the same loopback server with
// a bare QNetworkAccessManager GET written to a new QFile as it arrives. Also
// the reading of the agency's lists (parse and look-up of every supply)
// against a plain split of the same lines. Each figure is the best of five
// runs (ten for the downloads, run in turn with their floor: a download
// takes a few milliseconds, where a neighbour's load shows most); the ratio
// is the program's time over the floor's. The lists have a second
// floor: the same lines read by Qt's JSON parser into hashes by code.
//
//   bench_download [MiB]   (64 when not given)

#include "filing/LibControlliTelematici.h"
#include "filing/LibDownload.h"
#include "filing/ServerHttpProva.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double Migliore(int volte, const std::function<bool()>& lavoro) {
    double migliore = 1e300;
    for (int i = 0; i < volte; ++i) {
        QElapsedTimer t;
        t.start();
        if (!lavoro()) {
            std::fprintf(stderr, "lavoro non riuscito\n");
            return -1;
        }
        migliore = std::min(migliore, t.nsecsElapsed() / 1e6);
    }
    return migliore;
}

// The works in turn, each run volte times, the best time of each in ms (-1
// for a work that failed).
std::vector<double> Alternati(int volte, const std::vector<std::function<bool()>>& lavori) {
    std::vector<double> migliori(lavori.size(), 1e300);
    for (int i = 0; i < volte; ++i)
        for (size_t l = 0; l < lavori.size(); ++l) {
            if (migliori[l] < 0) continue;
            QElapsedTimer t;
            t.start();
            if (!lavori[l]()) {
                std::fprintf(stderr, "lavoro non riuscito\n");
                migliori[l] = -1;
                continue;
            }
            migliori[l] = std::min(migliori[l], t.nsecsElapsed() / 1e6);
        }
    return migliori;
}

// The file is written anew, as the program's is: the old one is removed
// first, since truncating a file in place and writing it again makes the
// file system flush it on close.
bool Pavimento(const QString& url, const QString& nomeFile) {
    QNetworkAccessManager rete;
    QFile::remove(nomeFile);
    QFile f(nomeFile);
    if (!f.open(QIODevice::WriteOnly)) return false;
    bool scritto = true;
    QNetworkReply* r = rete.get(QNetworkRequest(QUrl(url)));
    const auto scrivi = [&] {
        const QByteArray parte = r->readAll();
        scritto = f.write(parte) == parte.size() && scritto;
    };
    QObject::connect(r, &QNetworkReply::readyRead, scrivi);
    QEventLoop ciclo;
    QObject::connect(r, &QNetworkReply::finished, &ciclo, &QEventLoop::quit);
    ciclo.exec();
    scrivi();
    f.close();
    const bool ok = r->error() == QNetworkReply::NoError && scritto;
    delete r;
    return ok;
}

void Riga(const char* nome, double ms, double pavimento) {
    std::printf("%-44s %10.1f ms   pavimento %10.1f ms   rapporto %.2f\n", nome, ms, pavimento,
                ms / pavimento);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int mib = argc > 1 ? std::max(1, atoi(argv[1])) : 64;
    RegoleDownload.HttpSuLoopback = true;
    TServerHttpProva server;
    if (!server.Avvia()) return 1;
    QByteArray corpo(mib * 1024 * 1024, 0);
    for (char& c : corpo)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    server.ImpostaCorpo(QStringLiteral("/grande.bin"), corpo);
    QTemporaryDir cartella;
    const QString url = server.Url(QStringLiteral("/grande.bin"));
    const QString target = cartella.filePath(QStringLiteral("grande.bin"));

    std::printf("download di %d MiB da 127.0.0.1\n", mib);
    const std::vector<double> tempi = Alternati(
        10, {[&] { return Pavimento(url, target); }, [&] { return GetInetFileURL(url, target, nullptr, {}); },
             [&] {
                 return GetInetFileURL(url, target, [](const QString&, int32_t, int32_t) { return 0; }, {});
             }});
    const double pavimento = tempi[0], semplice = tempi[1], conCallback = tempi[2];
    Riga("GetInetFileURL", semplice, pavimento);
    Riga("GetInetFileURL con callback di progresso", conCallback, pavimento);

    // 2,000 supplies in each list; every supply looked up in the index.
    QStringList controlli, indice;
    for (int i = 0; i < 2000; ++i) {
        const QString codice = QStringLiteral("F%1").arg(i, 5, 10, QLatin1Char('0'));
        controlli << QStringLiteral("{\"CodiceFornitura\":\"%1\",\"Descrizione\":\"Fornitura %1\",\"Link\":["
                                    "\"https://a.example/c/%1.jar\",\"https://a.example/c/%1D.jar\"],"
                                    "\"MainControllo\":\"it.c.%1\",\"MainDiagnostico\":\"it.d.%1\"}")
                         .arg(codice);
        indice << QStringLiteral("{\"CodiceFornitura\":\"%1\",\"DataPubblicazione\":\"15/01/2025\","
                                 "\"OraPubblicazione\":\"14:30:00\",\"Versione\":\"1.0.3\",\"DataVersione\":"
                                 "\"10/01/2025\",\"Link\":\"https://a.example/c/%1.jar\"}")
                      .arg(codice);
    }
    std::reverse(indice.begin(), indice.end());
    int trovati = 0;
    const double liste = Migliore(5, [&] {
        TListeControlli l;
        l.Controlli = controlli;
        l.Indice = indice;
        l.Indicizza();
        trovati = 0;
        for (const TRecordControllo& c : l.ControlliValidi)
            trovati += !l.CercaIndice(c.CodiceFornitura).CodiceFornitura.isEmpty();
        return trovati == 2000;
    });
    // The floor: every line of both lists split at "," and at ":", nothing more.
    const double split = Migliore(5, [&] {
        qsizetype n = 0;
        for (const QStringList* lista : {&controlli, &indice})
            for (const QString& riga : *lista)
                for (const QString& pezzo : riga.split(u','))
                    n += pezzo.indexOf(u':');
        return n > 0;
    });
    // A second floor doing the same work the plainest way: each line read by
    // Qt's JSON parser into a hash by code, then every supply looked up.
    const double json = Migliore(5, [&] {
        QHash<QString, QJsonObject> perCodiceControlli, perCodiceIndice;
        for (const QString& riga : controlli) {
            const QJsonObject o = QJsonDocument::fromJson(riga.toUtf8()).object();
            perCodiceControlli.insert(o.value(QStringLiteral("CodiceFornitura")).toString().toLower(), o);
        }
        for (const QString& riga : indice) {
            const QJsonObject o = QJsonDocument::fromJson(riga.toUtf8()).object();
            perCodiceIndice.insert(o.value(QStringLiteral("CodiceFornitura")).toString().toLower(), o);
        }
        int n = 0;
        for (auto i = perCodiceControlli.cbegin(); i != perCodiceControlli.cend(); ++i)
            n += perCodiceIndice.contains(i.key());
        return n == 2000;
    });
    Riga("liste di 2.000 forniture lette e indicizzate", liste, split);
    Riga("  (rispetto a QJsonDocument e QHash)", liste, json);
    return 0;
}
