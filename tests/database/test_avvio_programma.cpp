// The real program started on an empty installation folder: on SQLite (the
// default) and on the PostgreSQL server of the test run chosen by the
// all-users settings file. The first start creates the data database, stores
// the shipped definitions and creates the tables; the second only verifies.

#include "support/DatabaseProva.h"
#include "support/StampaQt.h"

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "support/ServerPostgresTest.h"

// The relay of the start benchmark, which counts the round trips.
#include "../bench/ProxyLatenza.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

class Programma : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_radice.isValid());
        m_app = m_radice.path() + QStringLiteral("/Castelmora/Dudadiz/");
        // A screen large enough that start-up has no resolution warning.
        m_schermo = m_radice.path() + QStringLiteral("/schermo.json");
        QFile f(m_schermo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96}]})");
        f.close();
        if (IsPostgres()) {
            auto& server = TServerPostgresTest::Istanza();
            ASSERT_TRUE(server.Avvia()) << server.Errore().toStdString();
            m_params = server.Parametri();
            m_params.Database = QStringLiteral("Dudadiz");
            // Another run of this test may have left the data database behind.
            TUniDB* s = CreaConnessioneSQLServer(m_params);
            ASSERT_NE(s, nullptr);
            if (s->EsisteDatabase(m_params.Database)) {
                EXPECT_TRUE(s->EliminaDatabase(m_params.Database));
            }
            ChiudiConnessioneSQLServer(s);
            ASSERT_TRUE(QDir().mkpath(m_app + QStringLiteral("Configs")));
            QFile imp(m_app + QStringLiteral("Configs/Impostazioni_2025.txt"));
            ASSERT_TRUE(imp.open(QIODevice::WriteOnly));
            imp.write(
                QStringLiteral("[Database]\r\nMotore=POSTGRESQL\r\nServer=%1\r\nPorta=%2\r\nIstanza=%3\r\n"
                               "LoginModificato=1\r\nAuthentication=auServer\r\nUsername=%4\r\n")
                    .arg(m_params.Server)
                    .arg(m_params.Porta)
                    .arg(m_params.Istanza, m_params.Username)
                    .toLatin1());
        } else {
            m_params.Motore = QStringLiteral("SQLITE");
            m_params.Cartella = m_app + QStringLiteral("Dati");
            m_params.Database = QStringLiteral("Dudadiz");
        }
    }
    bool IsPostgres() const { return QString::fromLatin1(GetParam()) == QStringLiteral("POSTGRESQL"); }

    // The program's environment: this installation, and an end as soon as
    // its main loop runs.
    void Ambiente(QProcess& p) const { Ambiente(p, m_radice.path()); }
    // The same program installed in another folder: another workstation.
    void Ambiente(QProcess& p, const QString& radice) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("IVA_ROOT"), radice);
        env.insert(QStringLiteral("TMPDIR"), radice);
        env.insert(QStringLiteral("IVA_ESCI_DOPO_AVVIO"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + m_schermo);
        p.setProcessEnvironment(env);
    }

    // Runs the program until it ends by itself once its main loop runs (it
    // closes its main window); false when it did not get there within the
    // time limit. chiusuraMs, when given, receives how long the process took
    // to end after the window was closed.
    bool Avvia(QByteArray& uscita, qint64* chiusuraMs = nullptr) {
        uscita.clear();
        QProcess p;
        Ambiente(p);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(IVA_ESEGUIBILE), {});
        if (!p.waitForStarted(10000)) return false;
        QElapsedTimer limite;
        limite.start();
        QElapsedTimer chiusura;
        while (p.state() != QProcess::NotRunning && limite.elapsed() < 60000) {
            p.waitForReadyRead(5);
            uscita += p.readAll();
            if (!chiusura.isValid() && uscita.contains("IVA: ciclo principale avviato")) chiusura.start();
        }
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
            uscita += p.readAll();
            return false;
        }
        uscita += p.readAll();
        if (chiusuraMs && chiusura.isValid()) *chiusuraMs = chiusura.elapsed();
        return p.exitStatus() == QProcess::NormalExit && uscita.contains("IVA: ciclo principale avviato");
    }

    // Reads the data database the program left.
    QStringList Valori(const QString& select) {
        TUniDB s;
        QStringList l;
        EXPECT_TRUE(s.ConnettiServer(m_params));
        EXPECT_TRUE(s.ConnettiDatabase(m_params.Database));
        TUniQuery* q = s.EseguiQuery(select, false, QString(), true);
        EXPECT_NE(q, nullptr) << select.toStdString();
        if (!q) return l;
        for (q->First(); !q->Eof(); q->Next()) {
            QStringList r;
            for (int i = 0; i < q->FieldCount(); ++i)
                r << q->Fields(i)->AsString();
            l << r.join(u'|');
        }
        s.ChiudiDataSet(q);
        return l;
    }

    QTemporaryDir m_radice;
    QString m_app;
    QString m_schermo;
    TDBParams m_params;
};

INSTANTIATE_TEST_SUITE_P(Motori, Programma, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(Programma, PrimoAvvioCreaTuttoESecondoAvvioVerifica) {
    QByteArray uscita;
    ASSERT_TRUE(Avvia(uscita)) << uscita.toStdString();
    if (!IsPostgres()) {
        EXPECT_TRUE(QFile::exists(m_app + QStringLiteral("Dati/dudadiz.db")));
    }
    // The status bar names the data database, its engine and where it lives.
    const QByteArray stato =
        IsPostgres() ? QStringLiteral("IVA: stato \"Database in uso: Dudadiz (PostgreSQL su 127.0.0.1:%1, "
                                      "database %2)\"")
                           .arg(m_params.Porta)
                           .arg(m_params.Istanza)
                           .toUtf8()
                     : ("IVA: stato \"Database in uso: Dudadiz (SQLite, file " + m_app.toUtf8() +
                        "Dati/dudadiz.db)\"");
    EXPECT_TRUE(uscita.contains(stato)) << uscita.toStdString();
    EXPECT_TRUE(uscita.contains("IVA: titolo \"Dichiarazione IVA - 2025\"")) << uscita.toStdString();
    const QStringList tabelle = Valori(QStringLiteral("select key1 from tbl_file_res order by key1"));
    EXPECT_TRUE(tabelle.contains(QStringLiteral("iva-2025-frontespizio.res")));
    EXPECT_TRUE(tabelle.contains(QStringLiteral("trace.res")));
    // The program's definition file and the F24 program's, which the hand-over reads.
    EXPECT_EQ(Valori(QStringLiteral("select key1 from tbl_file_inf order by key1")),
              (QStringList{QStringLiteral("f24-v12.inf"), QStringLiteral("iva-2025.inf")}));
    // The definitions' tables exist; the drop folder is empty again.
    EXPECT_EQ(Valori(QStringLiteral("select count(*) from iva_2025_frontespizio")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(Valori(QStringLiteral("select count(*) from tbl_trace")), QStringList{QStringLiteral("0")});
    EXPECT_TRUE(QDir(m_app + QStringLiteral("ImportaDati")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(Valori(QStringLiteral("select key1 from tbl_app_version")), QStringList{QStringLiteral("IVA")});
    // The F24 archive the hand-over of quadro VX writes into, made from the
    // stored F24 definitions, with the Agency's VAT tribute codes.
    for (const char* tabella :
         {"f24_v12_frontespizio", "f24_v12_crediti", "f24_v12_utilizzi", "f24_v12_deleghe", "f24_v12_debiti",
          "f24_v12_tributi", "tbgen_f24_2025_rtiva"})
        EXPECT_EQ(Valori(QStringLiteral("select count(*) from ") + QLatin1String(tabella) +
                         QStringLiteral(" where key1 = 'x'")),
                  QStringList{QStringLiteral("0")})
            << tabella;
    EXPECT_EQ(Valori(QStringLiteral("select key1, sezione, format_rat from f24_v12_tributi where key1 in "
                                    "('6001', '6012', '6031', '6035', '6099') order by key1")),
              (QStringList{QStringLiteral("6001|ER|"), QStringLiteral("6012|ER|"), QStringLiteral("6031|ER|"),
                           QStringLiteral("6035|ER|"), QStringLiteral("6099|ER|NNRR")}));
    EXPECT_EQ(Valori(QStringLiteral("select count(*) from tbgen_f24_2025_rtiva")),
              QStringList{QStringLiteral("12")});
    const QStringList f24DopoPrimo =
        Valori(QStringLiteral("select key1, descrizion, sezione, format_rat, minimo from f24_v12_tributi "
                              "order by key1"));
    const QStringList fileDopoPrimo =
        Valori(QStringLiteral("select key1, ultmod from tbl_file_res order by key1"));
    const QStringList impostazioni = Valori(QStringLiteral("select count(*) from tbl_impostazioni_2025"));
    EXPECT_NE(impostazioni, QStringList{QStringLiteral("0")});

    // The second start finds everything in place: nothing is stored again,
    // no message other than the backup reminder is shown.
    ASSERT_TRUE(Avvia(uscita)) << uscita.toStdString();
    EXPECT_EQ(Valori(QStringLiteral("select key1, ultmod from tbl_file_res order by key1")), fileDopoPrimo);
    EXPECT_EQ(Valori(QStringLiteral("select count(*) from tbl_impostazioni_2025")), impostazioni);
    EXPECT_EQ(Valori(QStringLiteral("select count(*) from tbl_info_pc")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(
        Valori(QStringLiteral("select key1, descrizion, sezione, format_rat, minimo from f24_v12_tributi "
                              "order by key1")),
        f24DopoPrimo);
    EXPECT_FALSE(uscita.contains("Errore")) << uscita.toStdString();
}

// A start that finds its data database on the server asks it little: every
// exchange waits a network's round trip in an office. The relay between the
// program and the server counts them, over the data connection and the lock
// store's, from the opening to the end of the process (25 today; the margin
// is for the notices, looked at every 3 seconds while the program runs, on
// a connection of their own that a slow start opens too).
class ProgrammaSulServer : public Programma {};
INSTANTIATE_TEST_SUITE_P(Motori, ProgrammaSulServer, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

TEST_P(ProgrammaSulServer, SecondoAvvioConPocheAndateERitorni) {
    QByteArray uscita;
    ASSERT_TRUE(Avvia(uscita)) << uscita.toStdString();
    TProxyLatenza relay(m_params.Porta, std::chrono::microseconds(0));
    const int porta = relay.Avvia();
    ASSERT_GT(porta, 0);
    QFile imp(m_app + QStringLiteral("Configs/Impostazioni_2025.txt"));
    ASSERT_TRUE(imp.open(QIODevice::WriteOnly | QIODevice::Truncate));
    imp.write(QStringLiteral("[Database]\r\nMotore=POSTGRESQL\r\nServer=%1\r\nPorta=%2\r\nIstanza=%3\r\n"
                             "LoginModificato=1\r\nAuthentication=auServer\r\nUsername=%4\r\n")
                  .arg(m_params.Server)
                  .arg(porta)
                  .arg(m_params.Istanza, m_params.Username)
                  .toLatin1());
    imp.close();
    ASSERT_TRUE(Avvia(uscita)) << uscita.toStdString();
    relay.Ferma();
    EXPECT_FALSE(uscita.contains("Errore")) << uscita.toStdString();
    // Through the relay: the data's connection and the lock store's.
    EXPECT_GE(relay.Connessioni(), 2);
    EXPECT_LE(relay.Andate(), 31);
    std::printf("andate e ritorni del secondo avvio: %lld\n", static_cast<long long>(relay.Andate()));
}

// The first start builds the whole data database on the server: tables,
// indexes, the shipped definitions stored in their tables. It goes in a few
// large messages, not a statement at a time: an office's server a network
// away would make each exchange cost what a table costs here. The relay
// counts them from the opening to the end of the process (with
// IVA_BENCH_TRACCIA naming a file, it writes there one line per round trip).
TEST_P(ProgrammaSulServer, PrimoAvvioConPocheAndateERitorni) {
    TProxyLatenza relay(m_params.Porta, std::chrono::microseconds(0),
                        qEnvironmentVariable("IVA_BENCH_TRACCIA").toStdString());
    const int porta = relay.Avvia();
    ASSERT_GT(porta, 0);
    QFile imp(m_app + QStringLiteral("Configs/Impostazioni_2025.txt"));
    ASSERT_TRUE(imp.open(QIODevice::WriteOnly | QIODevice::Truncate));
    imp.write(QStringLiteral("[Database]\r\nMotore=POSTGRESQL\r\nServer=%1\r\nPorta=%2\r\nIstanza=%3\r\n"
                             "LoginModificato=1\r\nAuthentication=auServer\r\nUsername=%4\r\n")
                  .arg(m_params.Server)
                  .arg(porta)
                  .arg(m_params.Istanza, m_params.Username)
                  .toLatin1());
    imp.close();
    QByteArray uscita;
    ASSERT_TRUE(Avvia(uscita)) << uscita.toStdString();
    relay.Ferma();
    EXPECT_FALSE(uscita.contains("Errore")) << uscita.toStdString();
    EXPECT_EQ(Valori(QStringLiteral("select count(*) from iva_2025_frontespizio")),
              QStringList{QStringLiteral("0")});
    // Some 180 today: 164 on the data and lock connections, with each
    // change of the lock table one exchange (two before), and some 16 on
    // the second connection that makes the municipalities' table meanwhile;
    // 25 more while every table and domain the start made had the catalogue
    // read again, 550 before the settings, the drop folder and the shipped
    // tables went in a few messages each, 1,371 before that; the margin is
    // for the notices, looked at every 3 seconds while the program runs.
    EXPECT_LE(relay.Andate(), 190);
    std::printf("andate e ritorni del primo avvio: %lld\n", static_cast<long long>(relay.Andate()));
}

// Workstations that make the first start on one new database at the same
// moment, as an office's does the morning the program is installed on all of
// them (on the server, or in one folder of SQLite files): each opens its main
// window, and the database they leave is the one a start alone leaves, each
// table with the same rows.
TEST_P(Programma, TrePostazioniAlPrimoAvvioInsiemeApronoTutte) {
    if (!IsPostgres()) {
        // The SQLite files of every workstation in one folder.
        m_params.Cartella = m_radice.path() + QStringLiteral("/condivisa");
        ASSERT_TRUE(QDir().mkpath(m_params.Cartella));
        ASSERT_TRUE(QDir().mkpath(m_app + QStringLiteral("Configs")));
        QFile imp(m_app + QStringLiteral("Configs/Impostazioni_2025.txt"));
        ASSERT_TRUE(imp.open(QIODevice::WriteOnly));
        imp.write(
            QStringLiteral("[Database]\r\nMotore=SQLITE\r\nCartella=%1\r\n").arg(m_params.Cartella).toUtf8());
    }
    // Every table of the data database with its rows counted.
    const auto righe = [this] {
        if (IsPostgres())
            return Valori(QStringLiteral(
                "select table_name, (xpath('/row/c/text()', query_to_xml(format('select count(*) as c from "
                "%I', table_name), false, true, '')))[1]::text from information_schema.tables where "
                "table_schema = current_schema() and table_type = 'BASE TABLE' order by 1"));
        QStringList r;
        for (const QString& t : Valori(QStringLiteral("select name from sqlite_master where type = 'table' "
                                                      "and name not like 'sqlite%' order by 1")))
            r << t + u'|' + Valori(QStringLiteral("select count(*) from ") + t).value(0);
        return r;
    };
    QByteArray uscita;
    ASSERT_TRUE(Avvia(uscita)) << uscita.toStdString();
    const QStringList soloUna = righe();
    ASSERT_GT(soloUna.size(), 20);
    std::vector<std::unique_ptr<QTemporaryDir>> altre;
    QStringList radici{m_radice.path()};
    for (int i = 0; i < 2; ++i) {
        altre.push_back(std::make_unique<QTemporaryDir>());
        const QString app = altre.back()->path() + QStringLiteral("/Castelmora/Dudadiz/Configs");
        ASSERT_TRUE(QDir().mkpath(app));
        ASSERT_TRUE(QFile::copy(m_app + QStringLiteral("Configs/Impostazioni_2025.txt"),
                                app + QStringLiteral("/Impostazioni_2025.txt")));
        radici << altre.back()->path();
    }
    for (int giro = 0; giro < 4; ++giro) {
        SCOPED_TRACE(giro);
        if (IsPostgres()) {
            TUniDB* s = CreaConnessioneSQLServer(m_params);
            ASSERT_NE(s, nullptr);
            EXPECT_TRUE(s->EliminaDatabase(m_params.Database));
            ChiudiConnessioneSQLServer(s);
        } else {
            ASSERT_TRUE(QDir(m_params.Cartella).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(m_params.Cartella));
        }
        std::vector<std::unique_ptr<QProcess>> postazioni;
        for (const QString& radice : radici) {
            postazioni.push_back(std::make_unique<QProcess>());
            Ambiente(*postazioni.back(), radice);
            postazioni.back()->setProcessChannelMode(QProcess::MergedChannels);
        }
        for (auto& p : postazioni)
            p->start(QStringLiteral(IVA_ESEGUIBILE), {});
        for (auto& p : postazioni) {
            ASSERT_TRUE(p->waitForStarted(10000));
            if (!p->waitForFinished(60000)) p->kill();
            p->waitForFinished(5000);
            const QByteArray u = p->readAll();
            EXPECT_TRUE(u.contains("IVA: ciclo principale avviato")) << u.toStdString();
            EXPECT_FALSE(u.contains("Errore")) << u.toStdString();
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        }
        EXPECT_EQ(righe(), soloUna);
    }
}

// A first start on a server ended at any moment, with the municipalities'
// table perhaps half made on the second connection that makes it, or made
// and not yet signed: the next start completes the database, and the table
// is the one a start alone leaves, its rows whole and its signature there.
TEST_P(ProgrammaSulServer, UnPrimoAvvioInterrottoVieneCompletatoDalSuccessivo) {
    QByteArray uscita;
    ASSERT_TRUE(Avvia(uscita)) << uscita.toStdString();
    const QString comuni = QStringLiteral("select count(*), min(key1), max(key1) from tbgen_cfdati15");
    const QString firma = QStringLiteral("select firma from tbgen_versioni where key1 = 'tbgen_cfdati15'");
    const QStringList righe = Valori(comuni);
    const QStringList firmata = Valori(firma);
    ASSERT_EQ(firmata.size(), 1);
    ASSERT_FALSE(firmata.first().isEmpty());
    for (const int ms : {300, 600, 900, 1200, 1500}) {
        SCOPED_TRACE(ms);
        TUniDB* s = CreaConnessioneSQLServer(m_params);
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->EliminaDatabase(m_params.Database));
        ChiudiConnessioneSQLServer(s);
        QProcess p;
        Ambiente(p);
        p.start(QStringLiteral(IVA_ESEGUIBILE), {});
        ASSERT_TRUE(p.waitForStarted(10000));
        p.waitForFinished(ms);
        p.kill();
        p.waitForFinished(10000);
        ASSERT_TRUE(Avvia(uscita)) << uscita.toStdString();
        EXPECT_FALSE(uscita.contains("Errore")) << uscita.toStdString();
        EXPECT_EQ(Valori(comuni), righe);
        EXPECT_EQ(Valori(firma), firmata);
        EXPECT_EQ(Valori(QStringLiteral("select count(*) from iva_2025_frontespizio")),
                  QStringList{QStringLiteral("0")});
    }
}

TEST_P(Programma, ChiusaLaFinestraPrincipaleIlProcessoFinisceSubitoELasciaLiberoOgniBlocco) {
    QByteArray uscita;
    ASSERT_TRUE(Avvia(uscita)) << uscita.toStdString();
    // The first start has its reminders; the second is the everyday one.
    qint64 chiusura = -1;
    ASSERT_TRUE(Avvia(uscita, &chiusura)) << uscita.toStdString();
    EXPECT_GE(chiusura, 0);
    EXPECT_LT(chiusura, 1000) << "ms tra la chiusura della finestra e la fine del processo";
    // Nothing is left held: the semaphore file, the run's temporary folder and
    // the single-instance name are gone, and the next start goes straight through.
    EXPECT_FALSE(QFileInfo::exists(m_app + QStringLiteral("semaforo.txt")));
    EXPECT_TRUE(QDir(m_radice.path()).entryList({QStringLiteral("IVA2025*")}, QDir::Dirs).isEmpty());
    // The single-instance socket lives in the run's temporary folder (TMPDIR).
    EXPECT_TRUE(QDir(m_radice.path())
                    .entryList({QStringLiteral("IVA_2025-*")}, QDir::System | QDir::Files | QDir::Hidden)
                    .isEmpty());
    ASSERT_TRUE(Avvia(uscita)) << uscita.toStdString();
    EXPECT_FALSE(uscita.contains("[Attesa]") || uscita.contains("[FileInUso]")) << uscita.toStdString();
}

// The settings (with the database password), the data database and the logs
// are their owner's only from their first byte, in folders only the owner
// enters: a thread polling while the first start writes them never sees
// otherwise. On the shared server the settings file was written beforehand
// by the test as an earlier release would leave it, open to others: the
// start closes it and its folders.
TEST_P(Programma, ImpostazioniDatiELogNonSonoMaiLeggibiliDaAltri) {
    const QString radice = m_radice.path() + QStringLiteral("/Castelmora");
    const QStringList cartelle = {radice, m_app, m_app + QStringLiteral("Configs"),
                                  m_app + QStringLiteral("Dati")};
    const QString impostazioni = m_app + QStringLiteral("Configs/Impostazioni_2025.txt");
    if (IsPostgres()) {
        for (const QString& c : cartelle) {
            ASSERT_TRUE(QDir().mkpath(c));
            ASSERT_EQ(::chmod(QFile::encodeName(c).constData(), 0755), 0) << c.toStdString();
        }
        ASSERT_EQ(::chmod(QFile::encodeName(impostazioni).constData(), 0644), 0);
    }
    std::atomic<bool> fine{false};
    std::atomic<int> giri{0};
    QStringList aperti; // written by the thread only until it is joined
    QSet<QString> visti;
    std::thread sonda([&] {
        const auto guarda = [&](const QString& nome, bool cartella) {
            struct stat st {};
            if (::lstat(QFile::encodeName(nome).constData(), &st) != 0) return;
            visti.insert(nome);
            if ((st.st_mode & 077) != 0 || bool(S_ISDIR(st.st_mode)) != cartella)
                aperti << nome + QStringLiteral(" ") + QString::number(st.st_mode & 0777, 8);
        };
        while (!fine.load()) {
            for (const QString& c : cartelle)
                guarda(c, true);
            for (const QString& c : {QStringLiteral("Configs"), QStringLiteral("Dati")}) {
                const QString cartella = m_app + c + u'/';
                const QStringList voci = QDir(cartella).entryList(QDir::Files | QDir::Hidden | QDir::System |
                                                                  QDir::NoDotAndDotDot);
                for (const QString& v : voci)
                    guarda(cartella + v, false);
            }
            giri.fetch_add(1);
        }
    });
    QByteArray uscita;
    const bool avviato = Avvia(uscita);
    fine.store(true);
    sonda.join();
    ASSERT_TRUE(avviato) << uscita.toStdString();
    EXPECT_GT(giri.load(), 10);
    // On the shared server the file left open by an earlier release is seen
    // so until the start closes it: what counts there is what the start leaves.
    if (!IsPostgres()) {
        EXPECT_TRUE(aperti.isEmpty()) << aperti.join(u'\n').toStdString();
        EXPECT_TRUE(visti.contains(m_app + QStringLiteral("Dati/dudadiz.db")));
        EXPECT_TRUE(visti.contains(impostazioni));
    }
    // What the start left: settings, data and logs its owner's only.
    for (const QString& c : cartelle) {
        // A base folder there before may hold other programs' folders: it is
        // left as it was, the installation's folder in it is closed.
        if (IsPostgres() && c == radice) continue;
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(c).constData(), &st), 0) << c.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.toStdString();
    }
    QStringList file = {impostazioni};
    for (const QString& c : {QStringLiteral("Configs"), QStringLiteral("Dati")})
        for (const QString& v : QDir(m_app + c).entryList(QDir::Files | QDir::Hidden | QDir::System))
            file << m_app + c + u'/' + v;
    for (const QString& f : file) {
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(f).constData(), &st), 0) << f.toStdString();
        EXPECT_EQ(st.st_mode & 077, 0u) << f.toStdString() << " " << (st.st_mode & 0777);
    }
}

// A start that prints nothing leaves the PDF library, and the TLS and crypto
// libraries it would bring, unloaded: they come with the PDF module at the
// first PDF task; a start that goes on line for nothing leaves the network
// library unloaded too. The loader's own account of the files it opens tells.
TEST_P(Programma, UnAvvioCheNonStampaNonCaricaLaLibreriaPdf) {
    QByteArray uscita;
    ASSERT_TRUE(Avvia(uscita)) << uscita.toStdString();
    qputenv("LD_DEBUG", "files");
    const bool avviato = Avvia(uscita);
    qunsetenv("LD_DEBUG");
    ASSERT_TRUE(avviato) << uscita.toStdString();
    // The account is there: the widgets library is opened by every start.
    ASSERT_TRUE(uscita.contains("file=libQt6Widgets.so")) << uscita.toStdString();
    for (const char* libreria : {"libqpdf.so", "libiva_pdf_motore.so"})
        EXPECT_FALSE(uscita.contains(libreria)) << libreria;
    // Nor the network library and the proxy library it brings:
    // they come with the network module at the first download or service call.
    for (const char* libreria : {"libQt6Network.so", "libiva_rete.so", "libproxy.so"})
        EXPECT_FALSE(uscita.contains(libreria)) << libreria;
    // The PostgreSQL client brings TLS of its own (its directory client links it).
    if (!IsPostgres()) {
        EXPECT_FALSE(uscita.contains("libgnutls.so"));
    }
}

// A server that is not running: the program says why and ends by itself
// (Enter answers "Annulla"), without reaching its main loop.
TEST(ProgrammaServerFermo, MostraLaCausaEFinisce) {
    QTemporaryDir radice;
    ASSERT_TRUE(radice.isValid());
    const QString configs = radice.path() + QStringLiteral("/Castelmora/Dudadiz/Configs");
    ASSERT_TRUE(QDir().mkpath(configs));
    QTcpServer chiusa;
    ASSERT_TRUE(chiusa.listen(QHostAddress::LocalHost));
    const int porta = chiusa.serverPort();
    chiusa.close();
    QFile imp(configs + QStringLiteral("/Impostazioni_2025.txt"));
    ASSERT_TRUE(imp.open(QIODevice::WriteOnly));
    imp.write(
        QStringLiteral("[Database]\r\nMotore=POSTGRESQL\r\nServer=127.0.0.1\r\nPorta=%1\r\n"
                       "Istanza=iva\r\nLoginModificato=1\r\nAuthentication=auServer\r\nUsername=iva\r\n")
            .arg(porta)
            .toLatin1());
    imp.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("IVA_ROOT"), radice.path());
    env.insert(QStringLiteral("TMPDIR"), radice.path());
    env.insert(QStringLiteral("IVA_ESCI_DOPO_AVVIO"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(IVA_ESEGUIBILE), {});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString uscita = QString::fromUtf8(p.readAll());
    EXPECT_TRUE(uscita.contains(QStringLiteral("Impossibile connettersi al server: 127.0.0.1")))
        << uscita.toStdString();
    EXPECT_TRUE(uscita.contains(QStringLiteral("Il server PostgreSQL 127.0.0.1:%1 non risponde").arg(porta)))
        << uscita.toStdString();
    EXPECT_TRUE(uscita.contains(QStringLiteral("-> Annulla"))) << uscita.toStdString();
    EXPECT_FALSE(uscita.contains(QStringLiteral("ciclo principale avviato"))) << uscita.toStdString();
}

} // namespace
