// An office's whole season of VAT returns, on SQLite and on PostgreSQL:
//
//   1. avvio:        the program's first start on an empty data folder (on
//                    the server: no data database yet), to its main loop;
//   2. importazione: N taxpayers with their returns (registry card, front
//                    page, two or three modules, quadro VX) from a folder of
//                    XML table files, as the "Importazione" window imports
//                    every taxpayer it lists;
//   3. importazione ASCII: the same taxpayers' front pages and modules, and
//                    the registry cards of theirs, of the returns' signatory
//                    and of the office that files them, handed over by
//                    another program as an interchange file with its ".aun"
//                    companion, through the "Importazione da file esterno"
//                    command's window, its file named and "Importa" clicked;
//   4. ricalcolo:    command 311 over every return, its batch window
//                    driven as the user drives it ("Seleziona tutti",
//                    "Elabora");
//   5. verifica:     every return marked verified, with the checks the main
//                    window's "Dichiarazione verificata" box runs first;
//   6. stampa:       command 305, the print of the official form of every
//                    return through its batch window;
//   7. fornitura:    command 307, the filing file of every return through
//                    its batch window (the agency's check program is not
//                    installed: the file is registered unchecked).
//
// Each season runs in a process of its own, on an installation root of its
// own, which runs the real program in-process (its own start-up routine,
// main window and main loop, as the acceptance tests run it) and drives
// phases 2 to 7 from inside the main loop through the routines the main
// window's commands call. The verification has no batch command in the
// program: it is the box's checks and flag for many returns, by blocks
// (VerificaDichiarazioni). Phase 1 is
// timed from the launch of that process to its main loop, as bench_avvio
// times the program; its floor is bench_avvio's, a bare Qt window started
// and timed the same way. The import is set beside its floor, the one of
// bench_dich_xml: the same XML files read once into memory and their rows
// stored per taxpayer, each in a transaction of its own, through statements
// prepared once, on a data database of its own of the same engine. The other phases have no floor in the
// other benches that fits a season's data (theirs are built on their own fixtures) and are printed alone.
//
// The seasons alternate (SQLite, PostgreSQL, SQLite, ...); each phase's
// figure is the best of the rounds, the season's the best sum of a round.
// On PostgreSQL (a private cluster with pg_stat_statements loaded; the
// program's data database is a schema of a database of the cluster made for
// the season) every phase's statements are counted by the server, of the
// last round, and printed per return and per module; the statements sent
// most are listed, so that a statement sent once per row shows. A savepoint
// and its release travel in the same message as the statement they guard:
// they are statements, not round trips.
//
// With IVA_BENCH_LOG set, the server logs every statement and the log is
// kept as /tmp/stagione_server.log: each line is one exchange. Each phase's
// bounds on the monotonic clock go to stderr ("tempi|..."), to cut a profile
// taken with "perf record -k mono" by phase.
//
// With IVA_BENCH_LATENZE set to a list of milliseconds (e.g. "0,1,10") only
// PostgreSQL seasons run, one per latency and round, through a relay on
// 127.0.0.1 that holds each message from the program for that time before it
// reaches the server (ProxyLatenza.h): a server a network away. The relay
// counts the round trips of each phase; the table gives each phase's time,
// round trips and statements, in all and per return, at each latency. With
// IVA_BENCH_TRACCIA naming a file, the relay writes there one line per round
// trip (ProxyLatenza.h) of the last season run.
//
//   bench_stagione [dichiarazioni (1000) [giri (3)]]

#include "ProgrammaIva.h"

#include "PavimentiBench.h"
#include "ProxyLatenza.h"

#include "admin/LibExportDich.h"
#include "admin/LibImportDich.h"
#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "mainwindow/LibMainForm.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"
#include "taxpayers/LibCreaCodFisc.h"
#include "taxpayers/LibRegistroTelematici.h"
#include "vat/LibComandiComuni.h"
#include "vat/intercalare/Intercalare.h"
#include "vat/stampa/StampaModelloIva.h"
#include "vat/telematico/TelematicoIva.h"
#include "widgets/LibBatchForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <vector>

namespace {

constexpr int kFasi = 7;
const char* const kNomiFasi[kFasi] = {"avvio",    "importazione", "importazione ASCII", "ricalcolo (311)",
                                      "verifica", "stampa (305)", "fornitura (307)"};
// On the server the program's data database is a schema of this database
// of the cluster, made anew for each season.
const QString kDatabaseServer = QStringLiteral("stagione");
// The PostgreSQL season within this factor of the SQLite one.
constexpr double kObiettivoServer = 1.3;

// A partita IVA: seven digits, the office code, the check digit.
QString PartitaIvaDi(int matricola) {
    const QString dieci =
        QStringLiteral("%1").arg(matricola, 7, 10, QLatin1Char('0')) + QStringLiteral("001");
    int somma = 0;
    for (int i = 0; i < 10; ++i) {
        int c = dieci[i].digitValue();
        if (i % 2) c = c * 2 > 9 ? c * 2 - 9 : c * 2;
        somma += c;
    }
    return dieci + QString::number((10 - somma % 10) % 10);
}

QString Codice(int i) {
    return PartitaIvaDi(1000000 + i);
}

// The office that files every return, and the signatory of every return.
const QString kIntermediario = PartitaIvaDi(123456);
const QString kFirmatario = QStringLiteral("RSSMRA80A01H501U");

int ModuliDi(int i) {
    // Two and three in turn: about two and a half a return.
    return i % 2 ? 2 : 3;
}

double CaricoMacchina() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

QString Schermo(const QString& cartella) {
    const QString file = cartella + QStringLiteral("/schermo.json");
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96}]})");
    return file;
}

// ---------------------------------------------------------------------------
// The interchange folder: the returns written into a scratch SQLite archive
// and exported by the program's own export of returns.

bool Inserisci(int idRes, const QStringList& campi, const QVariantList& valori) {
    return InsertValoreCampo(GetNomeTabellaRes(idRes, 0), campi, valori);
}

// The interchange file of the ASCII import, beside the folder of the XML
// files: the same taxpayers' front pages (their signatory named) and modules
// with new amounts (quadro VX, which the recalculation derives, is left as
// the XML gave it); its ".aun" companion with the taxpayers' cards and those
// of the signatory and of the office, which the archive lacks.
QString FileAscii(const QString& importazione) {
    return QDir::cleanPath(importazione + QStringLiteral("/../ascii/stagione.IVA"));
}

bool ScriviFileAscii(int n, const QString& importazione) {
    const QString nome = FileAscii(importazione);
    if (!QDir().mkpath(QFileInfo(nome).path())) return false;
    QString quadri;
    QString schede;
    const auto riga = [](QString& t, const QString& campo, const QVariant& valore) {
        t += campo + u'=' + valore.toString() + QStringLiteral("\r\n");
    };
    for (int i = 0; i < n; ++i) {
        const QString cf = Codice(i);
        quadri += QStringLiteral("[3]\r\n");
        riga(quadri, QStringLiteral("key1"), cf);
        riga(quadri, QStringLiteral("cognome"), QStringLiteral("SOCIETA %1").arg(i));
        riga(quadri, QStringLiteral("cfrapprleg"), kFirmatario);
        riga(quadri, QStringLiteral("codcarica"), 1);
        riga(quadri, QStringLiteral("datacarica"), QStringLiteral("01/02/2020"));
        for (int m = 1; m <= ModuliDi(i); ++m) {
            quadri += QStringLiteral("[90]\r\n");
            riga(quadri, QStringLiteral("key1"), cf);
            riga(quadri, QStringLiteral("key2"), m);
            for (const char* c : {"ve001001", "ve002001", "vf001001", "vl001001"})
                riga(quadri, QLatin1String(c), 200 * m + i);
        }
        schede += QStringLiteral("[0]\r\n");
        riga(schede, QStringLiteral("key1"), cf);
        riga(schede, QStringLiteral("cogn_rag_s"), QStringLiteral("SOCIETA %1 S.R.L.").arg(i));
        riga(schede, QStringLiteral("email"), QStringLiteral("ufficio@example.it"));
    }
    schede += QStringLiteral("[0]\r\n");
    riga(schede, QStringLiteral("key1"), kFirmatario);
    riga(schede, QStringLiteral("cogn_rag_s"), QStringLiteral("ROSSI"));
    riga(schede, QStringLiteral("nome"), QStringLiteral("MARIO"));
    riga(schede, QStringLiteral("sesso"), QStringLiteral("M"));
    riga(schede, QStringLiteral("datanascit"), QStringLiteral("01/01/1980"));
    riga(schede, QStringLiteral("luogonasci"), QStringLiteral("ROMA"));
    schede += QStringLiteral("[0]\r\n");
    riga(schede, QStringLiteral("key1"), kIntermediario);
    riga(schede, QStringLiteral("cogn_rag_s"), QStringLiteral("STUDIO ASSOCIATO"));
    riga(schede, QStringLiteral("part_iva"), kIntermediario);
    QFile q(nome);
    QFile a(QFileInfo(nome).path() + QStringLiteral("/stagione.aun"));
    return q.open(QIODevice::WriteOnly) && q.write(quadri.toLatin1()) == quadri.size() && q.flush() &&
           a.open(QIODevice::WriteOnly) && a.write(schede.toLatin1()) == schede.size() && a.flush();
}

bool PreparaCartellaImportazione(int n, const QString& cartella) {
    QTemporaryDir scratch;
    TDBParams params;
    QString errore;
    if (!CreaDatabaseNuovo(false, scratch, QStringLiteral("origine"), params, errore) ||
        !InitLocks(params.Database)) {
        std::fprintf(stderr, "archivio di origine: %s\n", qPrintable(errore));
        return false;
    }
    bool ok = true;
    for (const int id : {0, 500, 3, 90, 91})
        ok = ok && CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, true});
    QStringList codici;
    if (ok) {
        TTransazione t;
        for (int i = 0; ok && i < n; ++i) {
            const QString cf = Codice(i);
            if (!ControllaPartitaIva(cf, true)) {
                std::fprintf(stderr, "partita IVA non valida: %s\n", qPrintable(cf));
                return false;
            }
            codici << cf;
            ok = Inserisci(0, {"key1", "cogn_rag_s", "part_iva", "email"},
                           {cf, QStringLiteral("SOCIETA %1 S.R.L.").arg(i), cf, "posta@example.it"}) &&
                 Inserisci(500, {"key1", "liquidaz", "cod_att_"}, {cf, "T", "471100"}) &&
                 Inserisci(3, {"key1", "key3", "cognome", "key4", "key5", "key16", "cfrapprleg", "codcarica"},
                           {cf, i, QStringLiteral("SOCIETA %1").arg(i), kIntermediario, "15/03/2025", "X",
                            kFirmatario, "1"}) &&
                 Inserisci(91, {"key1", "x1_1"}, {cf, 1000.0 + i});
            for (int m = 1; ok && m <= ModuliDi(i); ++m) {
                QStringList campi{"key1", "key2", "quadricomp", "va002001"};
                QVariantList valori{cf, m, "VA VE VF VL VX", "471100"};
                for (const char* c : {"ve001001", "ve002001", "ve003001", "ve004001", "ve005001", "vf001001",
                                      "vf002001", "vf003001", "vl001001", "vl002001"}) {
                    campi << QLatin1String(c);
                    valori << 100.0 * m + i + 0.25;
                }
                ok = Inserisci(90, campi, valori);
            }
        }
        ok = ok && t.Consolida();
    }
    ok = ok && QDir().mkpath(cartella) && EsportaDichiaranti(codici, cartella) == eoCompletata &&
         ScriviFileAscii(n, cartella);
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    return ok;
}

// ---------------------------------------------------------------------------
// One season, in the process of its own.

struct TArgomentiStagione {
    bool Server = false;
    int Dichiarazioni = 0;
    QString Importazione;
    QString Radice;
    int Porta = 0;
    // Microseconds each message waits in the relay; negative: no relay.
    long long Latenza = -1;
};

// The settings that point an installation at the server.
bool ScriviImpostazioniServer(const QString& radice, int porta) {
    const QString configs = radice + QStringLiteral("/Castelmora/Dudadiz/Configs");
    QFile imp(configs + QStringLiteral("/Impostazioni_2025.txt"));
    if (!QDir().mkpath(configs) || !imp.open(QIODevice::WriteOnly)) return false;
    imp.write(QStringLiteral("[Database]\r\nMotore=POSTGRESQL\r\nServer=%1\r\nPorta=%2\r\nIstanza=%3\r\n"
                             "LoginModificato=1\r\nAuthentication=auServer\r\nUsername=%4\r\n")
                  .arg(TServerPostgresTest::Host())
                  .arg(porta)
                  .arg(kDatabaseServer, TServerPostgresTest::Utente())
                  .toLatin1());
    return imp.flush();
}

// The server's statements, counted by pg_stat_statements on a connection of
// the bench's own to the cluster's maintenance database (whose statements
// are not the data database's).
class TContatoreIstruzioni {
public:
    explicit TContatoreIstruzioni(int porta) {
        if (porta <= 0) return;
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("contatore"));
        m_db.setHostName(TServerPostgresTest::Host());
        m_db.setPort(porta);
        m_db.setUserName(TServerPostgresTest::Utente());
        m_db.setDatabaseName(QStringLiteral("postgres"));
        if (!m_db.open()) std::fprintf(stderr, "contatore: %s\n", qPrintable(m_db.lastError().text()));
    }
    bool Attivo() const { return m_db.isOpen(); }
    void Azzera() {
        if (!Attivo()) return;
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("select pg_stat_statements_reset()")))
            std::fprintf(stderr, "contatore: %s\n", qPrintable(q.lastError().text()));
    }
    // The statements sent to the data database since Azzera, and the most
    // sent of them.
    qint64 Conta(int fase) {
        if (!Attivo()) return -1;
        QSqlQuery q(m_db);
        const QString da = QStringLiteral(" from pg_stat_statements s join pg_database d on d.oid = s.dbid "
                                          "where lower(d.datname) = lower('%1')")
                               .arg(kDatabaseServer);
        if (!q.exec(QStringLiteral("select coalesce(sum(calls), 0)") + da) || !q.next()) return -1;
        const qint64 totale = q.value(0).toLongLong();
        if (q.exec(QStringLiteral("select calls, regexp_replace(query, '\\s+', ' ', 'g')") + da +
                   QStringLiteral(" order by calls desc limit 8")))
            while (q.next())
                std::printf("istruzione|%d|%lld|%s\n", fase, q.value(0).toLongLong(),
                            qPrintable(q.value(1).toString().left(150)));
        return totale;
    }

private:
    QSqlDatabase m_db;
};

// Drives every batch window that opens: all its rows ticked, "Elabora", by
// the captions the user clicks. The print list that a print run opens at its
// end is closed as the user closes it; any other window is named on stderr.
class TGuidaBatch : public QObject {
public:
    TGuidaBatch() { qApp->installEventFilter(this); }
    ~TGuidaBatch() override { qApp->removeEventFilter(this); }
    int Aperte = 0;
    // The file the import window is given, and the times it was.
    QString FileAscii;
    int ImportazioniAscii = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show || !o->isWidgetType() || !static_cast<QWidget*>(o)->isWindow())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (w->objectName() == u"FormAscii") {
            // The file named in its box, "Importa" clicked; the window closed
            // once the import, which holds the click, is over.
            QTimer::singleShot(0, w, [this, w = QPointer<QWidget>(w)] {
                if (!w) return;
                if (auto* nome = w->findChild<QLineEdit*>(QStringLiteral("EditNomeFile")))
                    nome->setText(FileAscii);
                ++ImportazioniAscii;
                Premi(w, QStringLiteral("Importa"));
                if (w) w->close();
            });
            return false;
        }
        if (w->objectName() == u"PrnPDFForm") {
            QTimer::singleShot(0, w, [w = QPointer<QWidget>(w)] {
                if (w) w->close();
            });
            return false;
        }
        auto* f = dynamic_cast<TBatchForm*>(o);
        if (!f) {
            if (w != MainForm)
                std::fprintf(stderr, "finestra aperta: %s (%s)\n", qPrintable(w->objectName()),
                             w->metaObject()->className());
            return false;
        }
        ++Aperte;
        QTimer::singleShot(0, f, [f = QPointer<TBatchForm>(f)] {
            if (f) Guida(f);
        });
        return false;
    }

private:
    static void Premi(QWidget* finestra, const QString& caption) {
        for (QAbstractButton* b : finestra->findChildren<QAbstractButton*>())
            if (b->text().remove(u'&') == caption && b->isEnabled()) {
                b->click();
                return;
            }
        std::fprintf(stderr, "nessun bottone \"%s\"\n", qPrintable(caption));
    }
    static void Guida(QPointer<TBatchForm> f) {
        // The list is filled once the window is up.
        while (f && !f->Modello)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (!f) return;
        Premi(f, QStringLiteral("Seleziona tutti"));
        Premi(f, QStringLiteral("Elabora"));
    }
};

// What remained open after a phase (a print list, a report) is closed, as
// the user closes it before the next command.
void ChiudiFinestre() {
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != MainForm && w->isVisible()) w->close();
    QCoreApplication::processEvents();
}

QStringList Contribuenti(const QString& cartella) {
    std::vector<TDichiaranteImportabile> elenco;
    QStringList codici;
    if (LeggiDichiarantiCartella(cartella, elenco))
        for (const TDichiaranteImportabile& d : elenco)
            codici << d.Key1;
    return codici;
}

bool Importa(const QString& cartella, const QStringList& codici) {
    TImportazioneDich imp(cartella);
    bool ok = imp.CaricaTabelleXml();
    // As the window does: the keys of the taxpayers ahead taken together.
    for (qsizetype i = 0; ok && i < codici.size(); ++i) {
        if (!imp.TieneChiave(codici[i])) imp.TieniChiavi(codici.mid(i));
        ok = imp.ImportaDichiarante(codici[i], codici[i], true);
    }
    imp.RilasciaChiavi();
    return ok && imp.ImportaAnagraficheNuove();
}

bool Verifica(const QStringList& codici) {
    bool ok = true;
    // As the window's box: the checks and the flag together, every quadro
    // to review accepted; the returns by blocks.
    const std::vector<TEsitoVerifica> esiti = VerificaDichiarazioni(codici);
    for (qsizetype i = 0; i < codici.size(); ++i) {
        const TEsitoVerifica e = size_t(i) < esiti.size() ? esiti[size_t(i)] : evNonRiuscita;
        if (e != evVerificata && ok)
            std::fprintf(stderr, "verifica di %s: esito %d, stato %s\n", qPrintable(codici[i]), int(e),
                         qPrintable(ReadStatusSQ(codici[i])));
        ok = e == evVerificata && ok;
    }
    return ok;
}

int Conta(const QString& sql) {
    return SelezionaRighe(sql).value(0).value(0).toInt();
}

// The records B of the supply files the run left under the root.
int RecordBFornitura(const QString& radice) {
    int b = 0;
    QDirIterator it(radice, {QStringLiteral("*_IVA.tel")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly)) continue;
        while (!f.atEnd())
            if (f.readLine().startsWith('B')) ++b;
    }
    return b;
}

int PdfStampati(const QString& radice) {
    int n = 0;
    QDirIterator it(radice,
                    {QStringLiteral("*Modello IVA 2025*.PDF"), QStringLiteral("*Modello IVA 2025*.pdf")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// The relay of this season, when it runs through one.
std::unique_ptr<TProxyLatenza> g_proxy;
std::int64_t g_andatePrima = 0;

void Fase(int fase, double secondi, qint64 istruzioni) {
    if (g_proxy) {
        const std::int64_t andate = g_proxy->Andate();
        std::printf("andate|%d|%lld\n", fase, static_cast<long long>(andate - g_andatePrima));
        g_andatePrima = andate;
    }
    std::printf("fase|%d|%.6f|%lld\n", fase, secondi, static_cast<long long>(istruzioni));
    std::fflush(stdout);
}

int Stagione(const TArgomentiStagione& a) {
    TContatoreIstruzioni contatore(a.Server ? a.Porta : 0);
    if (a.Server && !contatore.Attivo()) return 1;
    if (a.Server && a.Latenza >= 0) {
        // The program reaches the server through the relay; the counter of
        // statements does not.
        g_proxy = std::make_unique<TProxyLatenza>(a.Porta, std::chrono::microseconds(a.Latenza),
                                                  qEnvironmentVariable("IVA_BENCH_TRACCIA").toStdString());
        const int porta = g_proxy->Avvia();
        if (porta <= 0 || !ScriviImpostazioniServer(a.Radice, porta)) {
            std::fprintf(stderr, "relay non avviato\n");
            return 1;
        }
    }
    bool riuscita = false;
    QElapsedTimer t;
    QTimer avvio;
    QObject::connect(&avvio, &QTimer::timeout, [&] {
        if (QThread::currentThread()->loopLevel() == 0 || !MainForm || !MainForm->isVisible()) return;
        avvio.stop();
        Fase(0, double(t.nsecsElapsed()) / 1e9, contatore.Conta(0));
        ChiudiFinestre();
        TGuidaBatch guida;
        bool ok = true;
        const auto misura = [&](int fase, const std::function<bool()>& lavoro) {
            if (!ok) return;
            contatore.Azzera();
            // The phase's bounds on the monotonic clock, for a profile taken
            // with "perf record -k mono" to be cut by phase.
            const auto adesso = [] {
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
            };
            const double inizio = adesso();
            t.restart();
            try {
                ok = lavoro();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: %s\n", kNomiFasi[fase], e.what());
                ok = false;
            }
            const double secondi = double(t.nsecsElapsed()) / 1e9;
            ChiudiFinestre();
            if (!ok) std::fprintf(stderr, "%s: non riuscita\n", kNomiFasi[fase]);
            std::fprintf(stderr, "tempi|%s|%.6f|%.6f\n", kNomiFasi[fase], inizio, adesso());
            Fase(fase, ok ? secondi : -1, contatore.Conta(fase));
        };
        const QStringList codici = Contribuenti(a.Importazione);
        const QString frontespizio = GetNomeTabellaRes(3, 0);
        const QString moduli = GetNomeTabellaRes(90, 0);
        misura(1, [&] {
            return codici.size() == a.Dichiarazioni && Importa(a.Importazione, codici) &&
                   Conta(QStringLiteral("select count(*) from ") + frontespizio) == a.Dichiarazioni;
        });
        std::printf("moduli|%d\n", ok ? Conta(QStringLiteral("select count(*) from ") + moduli) : 0);
        misura(2, [&] {
            guida.FileAscii = QDir::toNativeSeparators(FileAscii(a.Importazione));
            const int prima = guida.ImportazioniAscii;
            EseguiComandoMenuComune(CMD_IMPORTA_FILE_ESTERNO);
            // Every module, and the signatory's card, as the file gives them.
            return guida.ImportazioniAscii == prima + 1 &&
                   Conta(QStringLiteral("select count(*) from ") + moduli +
                         QStringLiteral(" where username = 'zph-imp-ascii-IVA'")) ==
                       Conta(QStringLiteral("select count(*) from ") + moduli) &&
                   Conta(QStringLiteral("select count(*) from ") + GetNomeTabellaRes(0, 0) +
                         QStringLiteral(" where key1 = '") + kFirmatario + QStringLiteral("'")) == 1;
        });
        // The office's intermediary, who files every return.
        ok = ok && Inserisci(201, {"key1", "tipo_utent", "cognome"}, {kIntermediario, "10", "STUDIO"});
        IntermediarioAttivoCF = kIntermediario;
        IntermediarioAttivoTipo = QStringLiteral("10");
        misura(3, [&] {
            const int prima = guida.Aperte;
            RicalcoloIntercalare();
            return guida.Aperte == prima + 1;
        });
        misura(4, [&] { return Verifica(codici); });
        misura(5, [&] {
            const int prima = guida.Aperte;
            StampaModelloIva();
            return guida.Aperte == prima + 1 && PdfStampati(a.Radice) >= a.Dichiarazioni;
        });
        misura(6, [&] {
            const int prima = guida.Aperte;
            createlematicoiva();
            const int b = RecordBFornitura(a.Radice);
            if (b != a.Dichiarazioni)
                std::fprintf(stderr, "fornitura: %d dichiarazioni su %d\n", b, a.Dichiarazioni);
            return guida.Aperte == prima + 1 && b == a.Dichiarazioni;
        });
        riuscita = ok;
        ChiudiFinestre();
        if (MainForm) MainForm->close();
    });
    avvio.start(5);
    contatore.Azzera();
    t.start();
    EseguiProgrammaIva();
    if (g_proxy) g_proxy->Ferma();
    if (!riuscita) return 1;
    // Seasons through the relay are for its table: no floor.
    if (g_proxy) return 0;

    // The import's floor, on a data database of its own of the same engine.
    TDBParams params;
    if (a.Server) {
        params.Motore = QStringLiteral("POSTGRESQL");
        params.Server = TServerPostgresTest::Host();
        params.Porta = a.Porta;
        params.Istanza = kDatabaseServer;
        params.Username = TServerPostgresTest::Utente();
    } else {
        params.Motore = QStringLiteral("SQLITE");
        params.Cartella = a.Radice;
    }
    params.Database = QStringLiteral("pavimento");
    UniDB = CreaConnessioneSQLServer(params);
    if (!UniDB || (EsisteDatabase(params.Database) && !EliminaDatabase(params.Database)) ||
        !CreaDatabase(params.Database) || !ConnettiDatabase(params.Database))
        return 1;
    QElapsedTimer p;
    p.start();
    const bool pavimento = CaricaCartellaXmlPiana(a.Importazione);
    std::printf("pavimento|1|%.6f\n", pavimento ? double(p.nsecsElapsed()) / 1e9 : -1.0);
    ChiudiConnessioneSQLServer(UniDB);
    return pavimento ? 0 : 1;
}

int ProcessoStagione(int argc, char** argv) {
    TArgomentiStagione a;
    a.Server = QString::fromLocal8Bit(argv[2]) == QStringLiteral("postgresql");
    a.Dichiarazioni = std::atoi(argv[3]);
    a.Importazione = QString::fromLocal8Bit(argv[4]);
    a.Radice = QString::fromLocal8Bit(argv[5]);
    a.Porta = argc > 6 ? std::atoi(argv[6]) : 0;
    a.Latenza = argc > 7 ? std::atoll(argv[7]) : -1;
    qputenv("IVA_ROOT", QFile::encodeName(a.Radice));
    qputenv("TMPDIR", QFile::encodeName(a.Radice));
    qputenv("IVA_SENZA_DIALOGHI", "1");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(Schermo(a.Radice)));
    QApplication app(argc, argv);
    return Stagione(a);
}

// ---------------------------------------------------------------------------
// The bench: the seasons in turns, the best of each phase.

template <typename T> std::array<T, kFasi> Meno1() {
    std::array<T, kFasi> a;
    a.fill(T(-1));
    return a;
}

struct TRisultato {
    std::array<double, kFasi> Secondi{};
    std::array<qint64, kFasi> Istruzioni{};
    // Round trips counted by the relay; negative without one.
    std::array<qint64, kFasi> Andate = Meno1<qint64>();
    // The floor of each phase; negative where there is none.
    std::array<double, kFasi> Pavimento = Meno1<double>();
    int Moduli = 0;
    std::map<int, QStringList> PiuInviate;
};

bool EseguiStagione(bool server, int n, const QString& importazione, int porta, TRisultato& r,
                    long long latenza = -1) {
    QTemporaryDir radice;
    if (!radice.isValid()) return false;
    if (server) {
        if (!ScriviImpostazioniServer(radice.path(), porta)) return false;
        auto& s = TServerPostgresTest::Istanza();
        if (!s.EseguiComeAmministratore(
                QStringLiteral("drop database if exists %1 with (force)").arg(kDatabaseServer)) ||
            !s.EseguiComeAmministratore(QStringLiteral("create database %1").arg(kDatabaseServer))) {
            std::fprintf(stderr, "%s\n", qPrintable(s.Errore()));
            return false;
        }
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList argomenti{QStringLiteral("--stagione"),
                          server ? QStringLiteral("postgresql") : QStringLiteral("sqlite"),
                          QString::number(n), importazione, radice.path()};
    if (server) argomenti << QString::number(porta);
    if (server && latenza >= 0) argomenti << QString::number(latenza);
    // The first start is timed as a whole process, from its launch to the
    // line its main loop writes, as its floor is.
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), argomenti);
    if (!p.waitForStarted(10000)) return false;
    QByteArray uscita;
    double avvio = -1;
    while (p.waitForReadyRead(-1)) {
        uscita += p.readAllStandardOutput();
        if (avvio < 0 && uscita.contains("fase|0|")) avvio = double(t.nsecsElapsed()) / 1e9;
    }
    p.waitForFinished(-1);
    uscita += p.readAllStandardOutput();
    for (const QByteArray& riga : uscita.split('\n')) {
        const QList<QByteArray> c = riga.split('|');
        if (c.value(0) == "fase" && c.size() >= 4) {
            const int f = c[1].toInt();
            r.Secondi[size_t(f)] = f == 0 && c[2].toDouble() > 0 ? avvio : c[2].toDouble();
            r.Istruzioni[size_t(f)] = c[3].toLongLong();
        } else if (c.value(0) == "andate" && c.size() >= 3) {
            r.Andate[size_t(c[1].toInt())] = c[2].toLongLong();
        } else if (c.value(0) == "pavimento" && c.size() >= 3) {
            r.Pavimento[size_t(c[1].toInt())] = c[2].toDouble();
        } else if (c.value(0) == "moduli" && c.size() >= 2) {
            r.Moduli = c[1].toInt();
        } else if (c.value(0) == "istruzione" && c.size() >= 4) {
            // Calls, calls per return, text.
            r.PiuInviate[c[1].toInt()]
                << QStringLiteral("%1 %2  %3")
                       .arg(c[2].toLongLong(), 7)
                       .arg(c[2].toDouble() / n, 6, 'f', 1)
                       .arg(QString::fromUtf8(riga.mid(c[0].size() + c[1].size() + c[2].size() + 3)));
        }
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    return std::all_of(r.Secondi.begin(), r.Secondi.end(), [](double s) { return s > 0; });
}

// The floor of the first start: a bare Qt window started as the program is,
// from its launch to the line its main loop writes.
double AvvioFinestra() {
    QTemporaryDir radice;
    if (!radice.isValid()) return -1;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"),
               QStringLiteral("offscreen:configfile=") + Schermo(radice.path()));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(IVA_FINESTRA), {});
    if (!p.waitForStarted(10000)) return -1;
    QByteArray uscita;
    double secondi = -1;
    while (p.waitForReadyRead(-1)) {
        uscita += p.readAll();
        if (secondi < 0 && uscita.contains("ciclo principale avviato"))
            secondi = double(t.nsecsElapsed()) / 1e9;
    }
    p.waitForFinished(-1);
    return secondi;
}

std::string Rapporto(double programma, double pavimento) {
    char b[32] = "-";
    if (programma > 0 && pavimento > 0) std::snprintf(b, sizeof b, "%.2fx", programma / pavimento);
    return b;
}

std::string Tempo(double s) {
    char b[32];
    if (s < 0)
        std::snprintf(b, sizeof b, "-");
    else
        std::snprintf(b, sizeof b, "%.3f s", s);
    return b;
}

// PostgreSQL seasons through the relay, at each latency of IVA_BENCH_LATENZE
// (milliseconds), the latencies in turns in each round; each phase's best
// time, and the round trips and statements of its last round.
int TabellaLatenze(int n, int giri, const QString& importazione, int porta) {
    std::vector<double> latenze;
    for (const QString& v :
         qEnvironmentVariable("IVA_BENCH_LATENZE").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double ms = v.trimmed().toDouble(&ok);
        if (!ok || ms < 0) {
            std::fprintf(stderr, "latenza non valida: %s\n", qPrintable(v));
            return 1;
        }
        latenze.push_back(ms);
    }
    const double infinito = std::numeric_limits<double>::max();
    std::vector<TRisultato> migliori(latenze.size());
    for (TRisultato& m : migliori)
        m.Secondi.fill(infinito);
    for (int g = 0; g < giri; ++g)
        for (size_t l = 0; l < latenze.size(); ++l) {
            TRisultato r;
            if (!EseguiStagione(true, n, importazione, porta, r, static_cast<long long>(latenze[l] * 1000))) {
                std::fprintf(stderr, "stagione a %.1f ms non riuscita\n", latenze[l]);
                return 1;
            }
            double totale = 0;
            for (int f = 0; f < kFasi; ++f) {
                totale += r.Secondi[size_t(f)];
                migliori[l].Secondi[size_t(f)] =
                    std::min(migliori[l].Secondi[size_t(f)], r.Secondi[size_t(f)]);
            }
            migliori[l].Istruzioni = r.Istruzioni;
            migliori[l].Andate = r.Andate;
            std::printf("giro %d, latenza %5.1f ms: stagione %8.3f s  (carico %.2f)\n", g + 1, latenze[l],
                        totale, CaricoMacchina());
            std::fflush(stdout);
        }
    std::printf("\nstagione di %d dichiarazioni su PostgreSQL attraverso il relay, migliore di %d giri\n", n,
                giri);
    std::printf("%-16s %8s %10s %8s %10s %10s %10s %10s\n", "fase", "latenza", "tempo", "vs 0", "andate",
                "and./dich.", "istruzioni", "istr./dich.");
    for (int f = 0; f < kFasi; ++f)
        for (size_t l = 0; l < latenze.size(); ++l) {
            const TRisultato& m = migliori[l];
            const double s = m.Secondi[size_t(f)];
            const double zero = migliori[0].Secondi[size_t(f)];
            std::printf("%-16s %5.1f ms %10s %7.2fx %10lld %10.1f %10lld %10.1f\n", l ? "" : kNomiFasi[f],
                        latenze[l], Tempo(s).c_str(), s / zero, static_cast<long long>(m.Andate[size_t(f)]),
                        double(m.Andate[size_t(f)]) / n, static_cast<long long>(m.Istruzioni[size_t(f)]),
                        double(m.Istruzioni[size_t(f)]) / n);
        }
    for (size_t l = 0; l < latenze.size(); ++l) {
        double totale = 0;
        qint64 andate = 0;
        for (int f = 0; f < kFasi; ++f) {
            totale += migliori[l].Secondi[size_t(f)];
            andate += migliori[l].Andate[size_t(f)];
        }
        std::printf("totale a %5.1f ms: %s, %lld andate (%.1f per dichiarazione)\n", latenze[l],
                    Tempo(totale).c_str(), static_cast<long long>(andate), double(andate) / n);
    }
    std::printf("(\"vs 0\" rispetto alla prima latenza della lista)\ncarico della macchina alla fine: %.2f\n",
                CaricoMacchina());
    return 0;
}

int Bench(int argc, char** argv) {
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    const int giri = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::printf("carico della macchina all'inizio: %.2f\n", CaricoMacchina());
    std::fflush(stdout);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    TMessaggiRes messaggi;
    if (!CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi)) return 1;
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.UserName = QStringLiteral("bench");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("BENCH");
    PrgConf.SelDich.IdRes = 3;
    PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("cognome");
    QTemporaryDir lavoro;
    const QString importazione = lavoro.path() + QStringLiteral("/importazione/");
    if (!lavoro.isValid() || !PreparaCartellaImportazione(n, importazione)) {
        std::fprintf(stderr, "cartella di importazione non preparata\n");
        return 1;
    }
    auto& server = TServerPostgresTest::Istanza();
    // The server counts the statements of every database: the library is
    // loaded at the cluster's start.
    if (!server.AvviaPrivato() ||
        !server.EseguiComeAmministratore(
            QStringLiteral("alter system set shared_preload_libraries = 'pg_stat_statements'")) ||
        !server.Riavvia() ||
        !server.EseguiComeAmministratore(
            QStringLiteral("create extension if not exists pg_stat_statements"))) {
        std::fprintf(stderr, "server PostgreSQL non avviato: %s\n", qPrintable(server.Errore()));
        server.Ferma();
        return 1;
    }
    // Every statement in the server's log, kept after the run in
    // /tmp/stagione_server.log: what each return sends, and in how many
    // exchanges.
    if (!qEnvironmentVariableIsEmpty("IVA_BENCH_LOG")) {
        server.EseguiComeAmministratore(QStringLiteral("alter system set log_min_duration_statement = 0"));
        server.EseguiComeAmministratore(QStringLiteral("alter system set log_line_prefix = '%m %p '"));
        server.EseguiComeAmministratore(QStringLiteral("select pg_reload_conf()"));
    }
    if (!qEnvironmentVariableIsEmpty("IVA_BENCH_LATENZE")) {
        const int esito = TabellaLatenze(n, giri, importazione, server.Porta());
        server.Ferma();
        return esito;
    }
    const double infinito = std::numeric_limits<double>::max();
    std::array<TRisultato, 2> migliori;
    for (TRisultato& m : migliori)
        m.Secondi.fill(infinito);
    std::array<double, 2> stagioni{infinito, infinito};
    bool ok = true;
    for (int g = 0; ok && g < giri; ++g)
        for (int motore = 0; ok && motore < 2; ++motore) {
            TRisultato r;
            r.Pavimento[0] = AvvioFinestra();
            if (!EseguiStagione(motore == 1, n, importazione, server.Porta(), r)) {
                std::fprintf(stderr, "stagione su %s non riuscita\n", motore ? "PostgreSQL" : "SQLite");
                ok = false;
                break;
            }
            double totale = 0;
            for (int f = 0; f < kFasi; ++f) {
                totale += r.Secondi[size_t(f)];
                migliori[size_t(motore)].Secondi[size_t(f)] =
                    std::min(migliori[size_t(motore)].Secondi[size_t(f)], r.Secondi[size_t(f)]);
            }
            for (int f = 0; f < kFasi; ++f) {
                double& m = migliori[size_t(motore)].Pavimento[size_t(f)];
                if (r.Pavimento[size_t(f)] > 0)
                    m = m > 0 ? std::min(m, r.Pavimento[size_t(f)]) : r.Pavimento[size_t(f)];
            }
            stagioni[size_t(motore)] = std::min(stagioni[size_t(motore)], totale);
            if (motore == 1) {
                migliori[1].Istruzioni = r.Istruzioni;
                migliori[1].PiuInviate = r.PiuInviate;
            }
            migliori[size_t(motore)].Moduli = r.Moduli;
            std::printf("giro %d, %-10s stagione %8.3f s  (carico %.2f)\n", g + 1,
                        motore ? "PostgreSQL" : "SQLite", totale, CaricoMacchina());
            std::fflush(stdout);
        }
    if (!qEnvironmentVariableIsEmpty("IVA_BENCH_LOG")) {
        QFile::remove(QStringLiteral("/tmp/stagione_server.log"));
        QFile::copy(server.FileLog(), QStringLiteral("/tmp/stagione_server.log"));
    }
    server.Ferma();
    if (!ok) return 1;

    const TRisultato& lite = migliori[0];
    const TRisultato& pg = migliori[1];
    std::printf("\nstagione di %d dichiarazioni (%d moduli), migliore di %d giri alternati\n", n, lite.Moduli,
                giri);
    std::printf("%-16s %11s %11s %8s %11s %11s %8s %10s\n", "fase", "SQLite", "pavimento", "rapporto",
                "PostgreSQL", "pavimento", "rapporto", "PG/SQLite");
    double totLite = 0, totPg = 0;
    for (int f = 0; f < kFasi; ++f) {
        const double l = lite.Secondi[size_t(f)];
        const double s = pg.Secondi[size_t(f)];
        totLite += l;
        totPg += s;
        const double fl = lite.Pavimento[size_t(f)];
        const double fs = pg.Pavimento[size_t(f)];
        std::printf("%-16s %11s %11s %8s %11s %11s %8s %9.2fx\n", kNomiFasi[f], Tempo(l).c_str(),
                    Tempo(fl).c_str(), Rapporto(l, fl).c_str(), Tempo(s).c_str(), Tempo(fs).c_str(),
                    Rapporto(s, fs).c_str(), s / l);
    }
    std::printf("%-16s %11s %11s %8s %11s %11s %8s %9.2fx\n", "totale (somma)", Tempo(totLite).c_str(), "",
                "", Tempo(totPg).c_str(), "", "", totPg / totLite);
    std::printf(
        "stagione intera migliore: SQLite %.3f s, PostgreSQL %.3f s, rapporto %.2fx; obiettivo %.1fx: %s\n",
        stagioni[0], stagioni[1], stagioni[1] / stagioni[0], kObiettivoServer,
        stagioni[1] <= kObiettivoServer * stagioni[0] ? "raggiunto" : "NON raggiunto");

    std::printf("\nistruzioni inviate al server (PostgreSQL, ultimo giro)\n");
    std::printf("%-18s %12s %26s %22s\n", "fase", "istruzioni", "istruzioni per dichiarazione",
                "istruzioni per modulo");
    for (int f = 0; f < kFasi; ++f) {
        const qint64 i = pg.Istruzioni[size_t(f)];
        std::printf("%-18s %12lld %26.1f %22.1f\n", kNomiFasi[f], static_cast<long long>(i), double(i) / n,
                    pg.Moduli > 0 ? double(i) / pg.Moduli : 0.0);
    }
    std::printf("\nle istruzioni più inviate di ogni fase (chiamate, per dichiarazione, testo)\n");
    for (int f = 0; f < kFasi; ++f) {
        std::printf("%s:\n", kNomiFasi[f]);
        const auto it = pg.PiuInviate.find(f);
        if (it != pg.PiuInviate.end())
            for (const QString& s : it->second)
                std::printf("  %s\n", qPrintable(s));
    }
    std::printf("carico della macchina alla fine: %.2f\n", CaricoMacchina());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 5 && qstrcmp(argv[1], "--stagione") == 0) return ProcessoStagione(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return Bench(argc, argv);
}
