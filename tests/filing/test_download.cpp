// HTTP downloads against the test's own loopback server: completion without
// Content-Length, cancel, HTTP errors, time-out, redirects, no cache, the
// address rules.

#include "SupportoDownload.h"

#include "filing/LibDownload.h"
#include "framework/LibFileIntero.h"
#include "framework/LibPrgConf.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {

QStringList RigheMessaggio(const QString& testo) {
    return testo.split(QStringLiteral("\r\n"));
}

} // namespace

TEST_F(DownloadProva, SenzaContentLengthScaricaTuttoEIlMassimoEZero) {
    TRispostaHttp r;
    r.Corpo = QByteArray(200000, 'x');
    r.SenzaLunghezza = true;
    m_server->Imposta(QStringLiteral("/file.bin"), r);
    const QString target = Cartella(QStringLiteral("file.bin"));
    QList<int> massimi;
    int ultimo = 0;
    ASSERT_TRUE(GetInetFileURL(m_server->Url(QStringLiteral("/file.bin")), target,
                               [&](const QString& nome, int32_t pos, int32_t max) {
                                   EXPECT_EQ(nome, target);
                                   massimi << max;
                                   ultimo = pos;
                                   return 0;
                               },
                               {}));
    EXPECT_EQ(LeggiFile(target), r.Corpo);
    EXPECT_EQ(ultimo, 200000);
    ASSERT_FALSE(massimi.isEmpty());
    for (const int m : massimi)
        EXPECT_EQ(m, 0);
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    EXPECT_TRUE(Messaggi().isEmpty());
}

TEST_F(DownloadProva, CallbackCheInterrompeNonLasciaFileParzialiEConservaIlVecchio) {
    TRispostaHttp r;
    r.Corpo = QByteArray(400000, 'n');
    r.PezzoByte = 20000;
    r.PausaPezziMs = 20;
    m_server->Imposta(QStringLiteral("/grande.bin"), r);
    for (const bool vecchio : {false, true}) {
        SCOPED_TRACE(vecchio ? "con un file precedente" : "senza file precedente");
        const QString target = Cartella(QStringLiteral("grande.bin"));
        QFile::remove(target);
        if (vecchio) ScriviFile(target, "versione precedente");
        int chiamate = 0;
        EXPECT_FALSE(GetInetFileURL(m_server->Url(QStringLiteral("/grande.bin")), target,
                                    [&](const QString&, int32_t pos, int32_t max) {
                                        ++chiamate;
                                        EXPECT_EQ(max, 400000);
                                        return pos >= 40000 ? -1 : 0;
                                    },
                                    {}));
        EXPECT_GT(chiamate, 0);
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
        EXPECT_EQ(QFile::exists(target), vecchio);
        if (vecchio) {
            EXPECT_EQ(LeggiFile(target), QByteArray("versione precedente"));
        }
    }
    // A stop asked by the user is no failure to report.
    EXPECT_TRUE(Messaggi().isEmpty());
}

struct CasoErroreHttp {
    const char* Path;
    int Stato;
    const char* Errore;
};

class ErroreHttp : public DownloadProva, public ::testing::WithParamInterface<CasoErroreHttp> {};

TEST_P(ErroreHttp, DaIlSuoMessaggioENonScriveLaPaginaDiErrore) {
    const CasoErroreHttp c = GetParam();
    m_server->ImpostaCorpo(QString::fromLatin1(c.Path), "<html>pagina di errore</html>", c.Stato);
    const QString target = Cartella(QStringLiteral("modulo.jar"));
    EXPECT_FALSE(GetInetFileURL(m_server->Url(QString::fromLatin1(c.Path)), target, nullptr,
                                {QStringLiteral("Sito: Controlli telematici - Agenzia delle Entrate")}));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    ASSERT_EQ(m_ui->Port().Conta(TTipoRichiesta::Messaggio), 1u);
    const TRichiestaUi& m = m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta;
    EXPECT_EQ(m.Icona, tmErrore);
    EXPECT_EQ(RigheMessaggio(m.Testo),
              (QStringList{QStringLiteral("Impossibile raggiungere il sito web"),
                           QStringLiteral("Errore: ") + QString::fromUtf8(c.Errore),
                           QStringLiteral("Sito: Controlli telematici - Agenzia delle Entrate")}));
}

INSTANTIATE_TEST_SUITE_P(
    Stati, ErroreHttp,
    ::testing::Values(CasoErroreHttp{"/manca.jar", 404, "file non trovato sul server (HTTP 404)"},
                      CasoErroreHttp{"/rotto.jar", 500, "errore interno del server (HTTP 500)"},
                      CasoErroreHttp{"/occupato.jar", 503,
                                     "servizio temporaneamente non disponibile (HTTP 503)"}));

TEST_F(DownloadProva, ServerLentoScadeIlTempoDiAttesa) {
    RegoleDownload.TimeoutMs = 300;
    TRispostaHttp r;
    r.Corpo = "tardi";
    r.PausaPrimaMs = 3000;
    m_server->Imposta(QStringLiteral("/lento.txt"), r);
    const QString target = Cartella(QStringLiteral("lento.txt"));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(GetInetFileURL(m_server->Url(QStringLiteral("/lento.txt")), target, nullptr,
                                {QStringLiteral("Funzione: ScaricaAggiornamento")}));
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_EQ(Messaggi().size(), 1);
    EXPECT_EQ(RigheMessaggio(Messaggi().first()),
              (QStringList{QStringLiteral("Impossibile leggere dal sito web"),
                           QStringLiteral("Errore: nessuna risposta dal server entro 300 millisecondi"),
                           QStringLiteral("Funzione: ScaricaAggiornamento")}));
    // The text reader gives up quietly within its own time-out.
    t.restart();
    EXPECT_TRUE(HTTPReadString(m_server->Url(QStringLiteral("/lento.txt")), 300).isEmpty());
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_EQ(Messaggi().size(), 1);
}

TEST_F(DownloadProva, IlTempoDiAttesaValePerIlSilenzioNonPerLaDurata) {
    RegoleDownload.TimeoutMs = 800;
    TRispostaHttp r;
    r.Corpo = QByteArray(15 * 1000, 'l');
    r.PezzoByte = 1000;
    r.PausaPezziMs = 100; // 1.5 seconds in all, never silent for 800 ms
    m_server->Imposta(QStringLiteral("/goccia.bin"), r);
    const QString target = Cartella(QStringLiteral("goccia.bin"));
    EXPECT_TRUE(GetInetFileURL(m_server->Url(QStringLiteral("/goccia.bin")), target, nullptr, {}));
    EXPECT_EQ(LeggiFile(target), r.Corpo);
}

TEST_F(DownloadProva, CorpoPiuCortoDelDichiaratoERifiutato) {
    TRispostaHttp r;
    r.Corpo = QByteArray(500, 't');
    r.LunghezzaAnnunciata = 1000;
    m_server->Imposta(QStringLiteral("/tronco.jar"), r);
    const QString target = Cartella(QStringLiteral("tronco.jar"));
    EXPECT_FALSE(GetInetFileURL(m_server->Url(QStringLiteral("/tronco.jar")), target, nullptr, {}));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    ASSERT_EQ(Messaggi().size(), 1);
    EXPECT_EQ(RigheMessaggio(Messaggi().first()).value(0),
              QStringLiteral("Impossibile leggere dal sito web"));
}

TEST_F(DownloadProva, UnCicloDiReindirizzamentiFallisceEConservaIlFileVecchio) {
    m_server->Redirect(QStringLiteral("/ciclo"), QStringLiteral("/ciclo"));
    for (int i = 0; i < 8; ++i)
        m_server->Redirect(QStringLiteral("/catena%1").arg(i), QStringLiteral("/catena%1").arg(i + 1));
    m_server->ImpostaCorpo(QStringLiteral("/catena8"), "troppo lontano");
    for (const QString& path : {QStringLiteral("/ciclo"), QStringLiteral("/catena0")}) {
        SCOPED_TRACE(path.toStdString());
        const QString target = Cartella(QStringLiteral("vecchio.txt"));
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("file vecchio");
        f.close();
        m_ui->Port().Richieste.clear();
        EXPECT_FALSE(GetInetFileURL(m_server->Url(path), target, nullptr, {}));
        EXPECT_EQ(LeggiFile(target), QByteArray("file vecchio"));
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
        ASSERT_EQ(Messaggi().size(), 1);
        // The network layer sometimes ends a long run of hops itself with an
        // interim status instead of handing over the next hop: either way the
        // transfer fails with its reason.
        const QString motivo = RigheMessaggio(Messaggi().first()).value(1);
        EXPECT_TRUE(motivo.startsWith(QStringLiteral("Errore: troppi reindirizzamenti")) ||
                    motivo == QStringLiteral("Errore: risposta del server non valida (HTTP 100)"))
            << Messaggi().first().toStdString();
        QString testo = QStringLiteral("x");
        EXPECT_FALSE(HTTPReadString(m_server->Url(path), 0, testo));
        EXPECT_TRUE(testo.isEmpty());
    }
}

TEST_F(DownloadProva, RisposteMalformateOTroppoGrandiSonoFallimenti) {
    TRispostaHttp negativa;
    negativa.Corpo = "abc";
    negativa.SenzaLunghezza = true;
    negativa.Intestazioni.append(qMakePair(QByteArray("Content-Length"), QByteArray("-5")));
    m_server->Imposta(QStringLiteral("/negativa.txt"), negativa);
    QString testo;
    EXPECT_FALSE(HTTPReadString(m_server->Url(QStringLiteral("/negativa.txt")), 0, testo));
    const QString target = Cartella(QStringLiteral("negativa.txt"));
    EXPECT_FALSE(GetInetFileURL(m_server->Url(QStringLiteral("/negativa.txt")), target, nullptr, {}));
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_EQ(Messaggi().size(), 1);
    EXPECT_TRUE(RigheMessaggio(Messaggi().first()).value(1).contains(QStringLiteral("lunghezza \"-5\"")))
        << Messaggi().first().toStdString();

    // A text kept in memory stops at its limit; the same body to a file is fine.
    const int64_t prima = RegoleDownload.MassimoInMemoria;
    RegoleDownload.MassimoInMemoria = 64 * 1024;
    m_server->ImpostaCorpo(QStringLiteral("/grande.txt"), QByteArray(200 * 1024, 'g'));
    EXPECT_FALSE(HTTPReadString(m_server->Url(QStringLiteral("/grande.txt")), 0, testo));
    const QString file = Cartella(QStringLiteral("grande.txt"));
    EXPECT_TRUE(GetInetFileURL(m_server->Url(QStringLiteral("/grande.txt")), file, nullptr, {}));
    EXPECT_EQ(QFileInfo(file).size(), 200 * 1024);
    RegoleDownload.MassimoInMemoria = prima;
}

TEST_F(DownloadProva, UnServerCheGocciolaNonTrattieneOltreLaDurataMassima) {
    RegoleDownload.TimeoutMs = 800;
    const int prima = RegoleDownload.DurataMassimaMs;
    RegoleDownload.DurataMassimaMs = 1000;
    TRispostaHttp r;
    r.Corpo = QByteArray(100, 'g');
    r.PezzoByte = 1;
    r.PausaPezziMs = 100; // 10 seconds in all, never silent for 800 ms
    m_server->Imposta(QStringLiteral("/goccia.txt"), r);
    const QString target = Cartella(QStringLiteral("goccia.txt"));
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(GetInetFileURL(m_server->Url(QStringLiteral("/goccia.txt")), target, nullptr, {}));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_EQ(Messaggi().size(), 1);
    EXPECT_EQ(RigheMessaggio(Messaggi().first()).value(1),
              QStringLiteral("Errore: il trasferimento non si è concluso entro 1 secondi"));
    RegoleDownload.DurataMassimaMs = prima;
}

TEST_F(DownloadProva, RedirectSeguito) {
    m_server->Redirect(QStringLiteral("/vecchio/modulo.jar"),
                       m_server->Url(QStringLiteral("/nuovo/modulo.jar")));
    m_server->Redirect(QStringLiteral("/relativo.txt"), QStringLiteral("/nuovo/testo.txt"), 301);
    m_server->ImpostaCorpo(QStringLiteral("/nuovo/modulo.jar"), "contenuto");
    m_server->ImpostaCorpo(QStringLiteral("/nuovo/testo.txt"), "testo spostato");
    const QString target = Cartella(QStringLiteral("modulo.jar"));
    EXPECT_TRUE(GetInetFileURL(m_server->Url(QStringLiteral("/vecchio/modulo.jar")), target, nullptr, {}));
    EXPECT_EQ(LeggiFile(target), QByteArray("contenuto"));
    EXPECT_EQ(HTTPReadString(m_server->Url(QStringLiteral("/relativo.txt"))),
              QStringLiteral("testo spostato\r\n"));
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/vecchio/modulo.jar")), 1);
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/nuovo/modulo.jar")), 1);
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/nuovo/testo.txt")), 1);
}

TEST_F(DownloadProva, RedirectFuoriDallOrigineAmmessaRifiutato) {
    // The same server under another name: not the configured host.
    m_server->Redirect(QStringLiteral("/modulo.jar"),
                       QStringLiteral("http://localhost:%1/altrove.jar").arg(m_server->Porta()));
    m_server->ImpostaCorpo(QStringLiteral("/altrove.jar"), "altro");
    const TOrigineAmmessa origine{{QStringLiteral("127.0.0.1")}};
    const QString target = Cartella(QStringLiteral("modulo.jar"));
    EXPECT_FALSE(GetInetFileURL(m_server->Url(QStringLiteral("/modulo.jar")), target, nullptr, {}, &origine));
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/altrove.jar")), 0);
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_EQ(Messaggi().size(), 1);
    EXPECT_TRUE(RigheMessaggio(Messaggi().first())
                    .value(1)
                    .startsWith(QStringLiteral("Errore: reindirizzamento rifiutato, ")));
}

TEST_F(DownloadProva, NessunaRispostaDaCache) {
    m_server->ImpostaCorpo(QStringLiteral("/set.txt"), "[Globale]\r\nVersione=1\r\n");
    const QString url = m_server->Url(QStringLiteral("/set.txt"));
    EXPECT_EQ(HTTPReadString(url), QStringLiteral("[Globale]\r\nVersione=1\r\n"));
    m_server->ImpostaCorpo(QStringLiteral("/set.txt"), "[Globale]\r\nVersione=2\r\n");
    EXPECT_EQ(HTTPReadString(url), QStringLiteral("[Globale]\r\nVersione=2\r\n"));
    QString testo;
    EXPECT_TRUE(DownloadURL(url, testo));
    EXPECT_TRUE(GetInetFileURL(url, Cartella(QStringLiteral("set.txt")), nullptr, {}));
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/set.txt")), 4);
    const auto h = m_server->UltimeIntestazioni(QStringLiteral("/set.txt"));
    EXPECT_EQ(h.value("cache-control"), QByteArray("no-cache"));
    EXPECT_EQ(h.value("pragma"), QByteArray("no-cache"));
}

TEST_F(DownloadProva, LetturaDiTestoSenzaFileTemporanei) {
    m_server->ImpostaCorpo(QStringLiteral("/uptxt/set.txt"), "Versione=25.1.0.12");
    // Without a scheme the address is fetched over http.
    const QString senzaSchema = QStringLiteral("127.0.0.1:%1/uptxt/set.txt").arg(m_server->Porta());
    EXPECT_EQ(HTTPReadString(senzaSchema), QStringLiteral("Versione=25.1.0.12\r\n"));
    // Windows-1252 unless marked, lines ended by CR LF.
    m_server->ImpostaCorpo(QStringLiteral("/uptxt/msg.txt"), "Messaggio=Novit\xE0\nRiga=2");
    EXPECT_EQ(HTTPReadString(m_server->Url(QStringLiteral("/uptxt/msg.txt"))),
              QStringLiteral("Messaggio=Novità\r\nRiga=2\r\n"));
    m_server->ImpostaCorpo(QStringLiteral("/uptxt/utf8.txt"), "\xEF\xBB\xBFMessaggio=Novit\xC3\xA0\r\n");
    EXPECT_EQ(HTTPReadString(m_server->Url(QStringLiteral("/uptxt/utf8.txt"))),
              QStringLiteral("Messaggio=Novità\r\n"));
    EXPECT_TRUE(HTTPReadString(QString()).isEmpty());
    EXPECT_TRUE(HTTPReadString(m_server->Url(QStringLiteral("/manca.txt"))).isEmpty());
    EXPECT_TRUE(QDir(PrgConf.Dirs.Temp).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(Cartella()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(Messaggi().isEmpty());
}

TEST_F(DownloadProva, PaginaFinoAlPrimoZeroEDimensioneRemota) {
    m_server->ImpostaCorpo(QStringLiteral("/pagina"), QByteArray("prima\0dopo", 10));
    QString testo;
    EXPECT_TRUE(DownloadURL(m_server->Url(QStringLiteral("/pagina")), testo));
    EXPECT_EQ(testo, QStringLiteral("prima"));
    EXPECT_FALSE(DownloadURL(m_server->Url(QStringLiteral("/nessuna")), testo));
    EXPECT_TRUE(testo.isEmpty());

    m_server->ImpostaCorpo(QStringLiteral("/modulo.jar"), QByteArray(12345, 'j'));
    EXPECT_EQ(GetDimensioneFileRemoto(m_server->Url(QStringLiteral("/modulo.jar"))), 12345);
    EXPECT_EQ(m_server->UltimoMetodo(QStringLiteral("/modulo.jar")), QByteArray("HEAD"));
    EXPECT_EQ(GetDimensioneFileRemoto(m_server->Url(QStringLiteral("/nessuna"))), 0);
    TRispostaHttp r;
    r.Corpo = "abc";
    r.SenzaLunghezza = true;
    m_server->Imposta(QStringLiteral("/ignota"), r);
    EXPECT_EQ(GetDimensioneFileRemoto(m_server->Url(QStringLiteral("/ignota"))), 0);
    EXPECT_TRUE(Messaggi().isEmpty());
}

TEST_F(DownloadProva, ServerSpentoConnessioneRifiutata) {
    const QString url = m_server->Url(QStringLiteral("/modulo.jar"));
    m_server.reset();
    EXPECT_FALSE(GetInetFileURL(url, Cartella(QStringLiteral("modulo.jar")), nullptr, {}));
    ASSERT_EQ(Messaggi().size(), 1);
    EXPECT_EQ(RigheMessaggio(Messaggi().first()),
              (QStringList{QStringLiteral("Impossibile raggiungere il sito web"),
                           QStringLiteral("Errore: connessione rifiutata dal server")}));
}

// ---------------------------------------------------------------------------
// Address rules (no server needed)

TEST(IndirizziDownload, LoSchemaMancanteDiventaHttpEHttpsNonVieneMaiRiscritto) {
    const struct {
        const char* Dato;
        const char* Atteso;
    } casi[] = {
        {"server.example/uptxt/set.txt", "http://server.example/uptxt/set.txt"},
        {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
        {"https://server.example/a.jar", "https://server.example/a.jar"},
        {"HTTPS://server.example/a.jar", "HTTPS://server.example/a.jar"},
        {"http://server.example/a", "http://server.example/a"},
        {"HtTp://server.example/a", "HtTp://server.example/a"},
        {"  https://server.example/a  ", "https://server.example/a"},
        {"", ""},
    };
    for (const auto& c : casi)
        EXPECT_EQ(CompletaIndirizzo(QString::fromLatin1(c.Dato)), QString::fromLatin1(c.Atteso)) << c.Dato;
    EXPECT_EQ(CompletaIndirizzo(QStringLiteral("server.example/s.exe"), QStringLiteral("https")),
              QStringLiteral("https://server.example/s.exe"));
}

TEST(IndirizziDownload, RegolaDiProduzioneSoloHttpsDalServerConfigurato) {
    const TOrigineAmmessa origine{{QStringLiteral("aggiornamenti.example"), QStringLiteral("127.0.0.1")}};
    const struct {
        const char* Url;
        bool Loopback;
        bool Ammesso;
    } casi[] = {
        {"https://aggiornamenti.example/dwl/setup.exe", false, true},
        {"https://AGGIORNAMENTI.example/dwl/setup.exe", false, true},
        {"http://aggiornamenti.example/dwl/setup.exe", false, false},
        {"http://aggiornamenti.example/dwl/setup.exe", true, false},
        {"https://altro.example/dwl/setup.exe", false, false},
        {"ftp://aggiornamenti.example/setup.exe", false, false},
        {"http://127.0.0.1:8080/setup.exe", false, false},
        {"http://127.0.0.1:8080/setup.exe", true, true},
        {"https://127.0.0.1/setup.exe", false, true},
        {"http://localhost:8080/setup.exe", true, false},
        {"setup.exe", true, false},
    };
    for (const auto& c : casi) {
        RegoleDownload.HttpSuLoopback = c.Loopback;
        QString motivo;
        EXPECT_EQ(IsIndirizzoAmmesso(QUrl(QString::fromLatin1(c.Url)), origine, &motivo), c.Ammesso)
            << c.Url << " loopback " << c.Loopback;
        EXPECT_EQ(motivo.isEmpty(), c.Ammesso) << c.Url;
    }
    RegoleDownload = TRegoleDownload();
    EXPECT_FALSE(TRegoleDownload().HttpSuLoopback);
}

TEST(IndirizziDownload, NomeFileSoloSeSemplice) {
    const struct {
        const char* Url;
        const char* Nome;
    } casi[] = {
        {"https://a.example/controlli/IVA25_modulo.jar", "IVA25_modulo.jar"},
        {"https://a.example/controlli/modulo.jar?v=2", "modulo.jar"},
        {"https://a.example/c/Modulo%20Iva.jar#x", "Modulo Iva.jar"},
        {"https://a.example/controlli/", ""},
        {"https://a.example/%2E%2E", ""},
        {"https://a.example/x%5Cy.jar", ""},
        {"https://a.example/x%2Fy.jar", ""},
        {"https://a.example/c%3Amodulo.jar", ""},
        {"https://a.example/mod%0Aulo.jar", ""},
        {"", ""},
    };
    for (const auto& c : casi)
        EXPECT_EQ(NomeFileDaIndirizzo(QString::fromLatin1(c.Url)), QString::fromLatin1(c.Nome)) << c.Url;
    EXPECT_TRUE(IsNomeFileSemplice(QStringLiteral("setup-iva-2025.exe")));
    for (const char* n : {"../setup.exe", "cartella/setup.exe", "c:setup.exe", "..\\setup.exe", "", "..",
                          ".setup.exe", "-setup.exe", "setup.exe.", " setup.exe", "a..b.exe", "CON"})
        EXPECT_FALSE(IsNomeFileSemplice(QString::fromLatin1(n))) << n;
    // No name longer than the one name routine gives.
    EXPECT_FALSE(IsNomeFileSemplice(QString(300, u'x') + QStringLiteral(".exe")));
    EXPECT_FALSE(NomeFileDaIndirizzo(QStringLiteral("https://a.example/%2Dsetup.exe")).size());
    EXPECT_FALSE(NomeFileDaIndirizzo(QStringLiteral("https://a.example/.setup.exe")).size());
}

// A link planted beside the target - at the name a download's temporary had,
// at the one it has, or at the target itself - points to a file of the user:
// the download never writes through it, and the target becomes a file of its
// own.
TEST_F(DownloadProva, UnLinkAccantoAlFileNonVieneMaiSeguito) {
    const QByteArray corpo = "righe della tabella scaricata\n";
    m_server->ImpostaCorpo(QStringLiteral("/tabella.txt"), corpo);
    const QString vittima = Cartella(QStringLiteral("vittima.txt"));
    const QByteArray suoi = "dati dell'utente";
    ScriviFile(vittima, suoi);
    struct TCaso {
        const char* Target;
        const char* Dove; // "part", "temporaneo", "finale"
    };
    for (const TCaso& c : {TCaso{"tabella.txt", "part"}, TCaso{"modulo.jar.nuovo", "part"},
                           TCaso{"tabella.txt", "temporaneo"}, TCaso{"tabella.txt", "finale"}}) {
        SCOPED_TRACE(std::string(c.Target) + " " + c.Dove);
        const QString target = Cartella(QString::fromLatin1(c.Target));
        QFile::remove(target);
        const QString dove = QByteArray(c.Dove) == "part"         ? target + QStringLiteral(".part")
                             : QByteArray(c.Dove) == "temporaneo" ? TFileIntero::Temporaneo(target)
                                                                  : target;
        QFile::remove(dove);
        ASSERT_TRUE(QFile::link(vittima, dove));
        ASSERT_TRUE(GetInetFileURL(m_server->Url(QStringLiteral("/tabella.txt")), target, nullptr, {}));
        EXPECT_EQ(LeggiFile(vittima), suoi);
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(LeggiFile(target), corpo);
        EXPECT_FALSE(QFileInfo::exists(TFileIntero::Temporaneo(target)));
        QFile::remove(dove);
    }
    EXPECT_TRUE(Messaggi().isEmpty());
}

// What a killed download left beside its target is cleared by the next one
// in that folder; a file of the user of a like name stays.
TEST_F(DownloadProva, IlTemporaneoDiUnDownloadUccisoVienePulito) {
    m_server->ImpostaCorpo(QStringLiteral("/file.bin"), "contenuto");
    const QString avanzo = TFileIntero::Temporaneo(Cartella(QStringLiteral("setup.exe")));
    ScriviFile(avanzo, "mezzo setup");
    ScriviFile(Cartella(QStringLiteral("setup.exe.parziale")), "dell'utente");
    ASSERT_TRUE(GetInetFileURL(m_server->Url(QStringLiteral("/file.bin")),
                               Cartella(QStringLiteral("file.bin")), nullptr, {}));
    EXPECT_FALSE(QFileInfo::exists(avanzo));
    EXPECT_EQ(LeggiFile(Cartella(QStringLiteral("setup.exe.parziale"))), QByteArray("dell'utente"));
    EXPECT_EQ(LeggiFile(Cartella(QStringLiteral("file.bin"))), QByteArray("contenuto"));
}
