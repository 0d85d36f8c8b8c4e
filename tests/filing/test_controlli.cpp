// The control modules on a real data database (SQLite file and PostgreSQL
// server) against the loopback server: the update decision over table 493,
// the download and swap of the jars with the row written, the update window
// driven as a user drives it, the start-up check, and the named lock
// contended by another workstation.

#include "SupportoDownload.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "database/LibLockForm.h"
#include "database/LibLockUtils.h"
#include "filing/LibAggCtrlTelemForm.h"
#include "filing/LibAvvioControlliTelematici.h"
#include "filing/LibControlliTelematici.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "support/DatabaseProva.h"
#include "support/FinestreProva.h"
#include "support/HelperLock.h"
#include "support/MotoreProva.h"
#include "support/ServerPostgresTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <set>

// The registration is the initialiser of a static variable, so it runs before main starts the
// tests. Nothing below reads the pointer.
static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

namespace {

// Each jar is built from a different label because the tests compare file contents: the bytes
// found in a file tell which jar was installed there, or that the previous one was left alone.
const QByteArray JAR_IVA25 = CreaJar(QStringLiteral("iva25 controlli"));
const QByteArray JAR_IVA25D = CreaJar(QStringLiteral("iva25 diagnostico"));
const QByteArray JAR_IVG10 = CreaJar(QStringLiteral("ivg10"));
const QByteArray JAR_ESCL = CreaJar(QStringLiteral("escluso"));

// SetUp publishes a complete, consistent set of lists and jars. A test then spoils one response,
// one row or one file and calls the code under test, so the reason for the outcome is that single
// change.
class Controlli : public TProvaMotore {
protected:
    // The helpers use fatal assertions, which leave only the helper itself, so each call is
    // wrapped to stop SetUp too. The order matters: folders and server first, then definitions,
    // database, table, and last the published files.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PreparaDownload(m_cartella, m_server, m_ui));
        QDir().mkpath(PrgConf.Dirs.ControlliTelematici);
        PrgConf.AppInfo.SiglaTel = QStringLiteral("IVA25");
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        // m_server is null until PreparaDownload has filled it, so no address can be built before
        // that call.
        PrgConf.UpgradeInfo.UrlFileIni = m_server->Url(QStringLiteral("/uptxt/set-iva-25-zr.txt"));

        ASSERT_NO_FATAL_FAILURE(CaricaDefinizioniInstallate());
        ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_ctrl")));
        ASSERT_TRUE(
            CreaTabella(ID_RES_CONTROLLI_TELEMATICI, TOpzioniCreaTabella{QString(), QString(), false, true}));
        // The name is looked up from the resource identifier and then pinned to its literal value,
        // because the raw SQL and the field helpers below address the table by this name.
        m_nomeTabella = GetNomeTabellaRes(ID_RES_CONTROLLI_TELEMATICI, 0);
        ASSERT_EQ(m_nomeTabella, QStringLiteral("tel_controlli"));
        Pubblica();
    }
    // GoogleTest calls this even when SetUp stopped halfway, hence the null checks. The timer
    // stops first so that no callback runs during the release, and the table is given back while
    // the session is still open.
    void TearDown() override {
        // Read before the cleanup starts, so LiberaDownload is told about the outcome of the test
        // itself and not of the steps below.
        const bool fallito = HasFailure();
        m_pilota.stop();
        if (m_tabella) UnlockTabella(m_tabella);
        m_altra.reset();
        if (Locks) FreeLocks();
        ChiudiSessione();
        ChiudiDefinizioni();
        LiberaDownload(m_server, m_ui, fallito);
    }

    // This is plain concatenation, so the folder setting has to end with a separator.
    QString Jar(const QString& nome) const { return PrgConf.Dirs.ControlliTelematici + nome; }
    QString Url(const QString& path) const { return m_server->Url(path); }

    // The management file, the agency's two lists and the jars: IVA25 with two
    // jars and an index record, IVG10 with one jar and no index record, ESCL excluded.
    void Pubblica(const QString& versioneIva25 = QStringLiteral("1.0.3"),
                  const QString& dataIva25 = QStringLiteral("15/01/2025")) {
        // Both list links point at this same server, which makes its address the origin the jars
        // are later checked against. ESCL is excluded by a key of its own name with value 1.
        m_server->ImpostaCorpo(
            QStringLiteral("/uptxt/GestioneControlliTelematici.txt"),
            ("[Globale]\r\nLinkControlli=" + Url(QStringLiteral("/agenzia/ElencoControlli.json")) +
             "\r\nLinkIndice=" + Url(QStringLiteral("/agenzia/IndiceControlli.json")) +
             "\r\n[ControlliDaEscludere]\r\nESCL=1\r\n")
                .toUtf8());
        // One JSON object per line, each ended by CRLF. Link is an array for two jars and a plain
        // string for one, so both forms get read. The IVA25 digests are left to the index, while
        // IVG10, which has no index record, carries its own here. Placeholders go by number, not
        // position: %5 is the digest although it comes before %4.
        const QString controlli =
            QStringLiteral(
                "{\"CodiceFornitura\":\"IVA25\",\"Descrizione\":\"Dichiarazione IVA "
                "2025\",\"Link\":[\"%1\",\"%2\"],"
                "\"MainControllo\":\"it.controlli.Iva25\",\"MainDiagnostico\":\"it.diagnostico.Iva25\"}\r\n"
                "{\"CodiceFornitura\":\"IVG10\",\"Descrizione\":\"IVA di gruppo\",\"Link\":\"%3\","
                "\"Sha256\":\"%5\","
                "\"MainControllo\":\"it.controlli.Ivg10\",\"MainDiagnostico\":\"it.diagnostico.Ivg10\"}\r\n"
                "{\"CodiceFornitura\":\"ESCL\",\"Descrizione\":\"Escluso\",\"Link\":\"%4\"}\r\n")
                .arg(Url(QStringLiteral("/agenzia/jar/ControlliIva25.jar")),
                     Url(QStringLiteral("/agenzia/jar/DiagnosticoIva25.jar")),
                     Url(QStringLiteral("/agenzia/jar/ControlliIvg10.jar")),
                     Url(QStringLiteral("/agenzia/jar/Escluso.jar")), Sha256(JAR_IVG10));
        m_server->ImpostaCorpo(QStringLiteral("/agenzia/ElencoControlli.json"), controlli.toUtf8());
        // Date and time are separate fields here but one value in the table: 15/01/2025 with
        // 14:30:00 becomes 20250115143000, and the version date 10/01/2025 becomes 20250110.
        // Sha256 belongs to the first link and Sha256_2 to the second, so links and digests must
        // keep the same order.
        const QString indice =
            QStringLiteral("{\"CodiceFornitura\":\"IVA25\",\"DataPubblicazione\":\"%1\",\"OraPubblicazione\":"
                           "\"14:30:00\","
                           "\"Versione\":\"%2\",\"DataVersione\":\"10/01/"
                           "2025\",\"Link\":[\"%3\",\"%4\"],\"Sha256\":\"%5\",\"Sha256_2\":\"%6\"}\r\n")
                .arg(dataIva25, versioneIva25, Url(QStringLiteral("/agenzia/jar/ControlliIva25.jar")),
                     Url(QStringLiteral("/agenzia/jar/DiagnosticoIva25.jar")), Sha256(JAR_IVA25),
                     Sha256(JAR_IVA25D));
        m_server->ImpostaCorpo(QStringLiteral("/agenzia/IndiceControlli.json"), indice.toUtf8());
        m_server->ImpostaCorpo(QStringLiteral("/agenzia/jar/ControlliIva25.jar"), JAR_IVA25);
        m_server->ImpostaCorpo(QStringLiteral("/agenzia/jar/DiagnosticoIva25.jar"), JAR_IVA25D);
        m_server->ImpostaCorpo(QStringLiteral("/agenzia/jar/ControlliIvg10.jar"), JAR_IVG10);
        // The excluded jar is served as well, so a wrong request for it would succeed and be
        // counted; the window test expects a count of zero.
        m_server->ImpostaCorpo(QStringLiteral("/agenzia/jar/Escluso.jar"), JAR_ESCL);
    }

    // Opens the table on first use and then hands out the same object. Tests that change rows with
    // direct SQL call UnlockTabella(m_tabella) first; the reopening here depends on that call
    // setting the member back to null.
    TUniTable* Tabella() {
        if (!m_tabella) m_tabella = ApriTabella(m_nomeTabella, QString(), true, false, false, true);
        return m_tabella;
    }
    // Inserts a row with fixed placeholder description and classes, so that only the key, the jar
    // list and the three version fields differ between cases. Jar names are joined by semicolons,
    // datapubblica is year to second (20250115143000) and dataversione year to day (20250110). The
    // assertion is fatal only inside this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Riga(const QString& codice, const QString& nomejar, const QString& pubblica, const QString& versione,
              const QString& dataVersione) {
        ASSERT_TRUE(InsertValoreCampo(m_nomeTabella,
                                      {QStringLiteral("key1"), QStringLiteral("descrizione"),
                                       QStringLiteral("nomejar"), QStringLiteral("classecontrollo"),
                                       QStringLiteral("classevisualizza"), QStringLiteral("datapubblica"),
                                       QStringLiteral("versione"), QStringLiteral("dataversione")},
                                      {codice, QStringLiteral("vecchia"), nomejar, QStringLiteral("c"),
                                       QStringLiteral("v"), pubblica, versione, dataVersione}));
    }
    // The columns of the row of a supply, "" for a missing row.
    QStringList LeggiRiga(const QString& codice) {
        // Callers pick columns by position, so this order must stay: value(2) is nomejar and
        // value(5) is datapubblica.
        const QStringList campi{QStringLiteral("key1"),
                                QStringLiteral("descrizione"),
                                QStringLiteral("nomejar"),
                                QStringLiteral("classecontrollo"),
                                QStringLiteral("classevisualizza"),
                                QStringLiteral("datapubblica"),
                                QStringLiteral("versione"),
                                QStringLiteral("dataversione")};
        QVariantList v(campi.size());
        // A missing row gives an empty list rather than eight empty strings, so isEmpty() tells
        // "no row" from "row with empty fields", and value(n) still yields an empty string instead
        // of going out of range.
        if (!GetValoreCampi(m_nomeTabella, QStringLiteral("key1"), codice, campi, v, false)) return {};
        QStringList r;
        // Trimming keeps the comparison independent of any padding an engine adds to text columns;
        // a null column comes out as an empty string.
        for (const QVariant& x : v)
            r << x.toString().trimmed();
        return r;
    }
    int Righe() {
        TQueryGuardia q(
            EseguiQuery(QStringLiteral("select key1 from ") + m_nomeTabella, false, QString(), true));
        // A failed query gives -1, so it cannot pass for an empty table where a test expects 0
        // rows.
        return q ? q->RecordCount() : -1;
    }
    QStringList FileCartella() const {
        return QDir(PrgConf.Dirs.ControlliTelematici).entryList(QDir::Files, QDir::Name);
    }
    // Obtains the records of one supply by the route of a real update: management file, list of
    // controls, index, then a search by code. It needs the server to answer, and it leaves the two
    // downloaded lists in the folder as text files. On false, c may hold some other supply, so
    // callers assert the result.
    bool Record(const QString& codice, TRecordControllo& c, TRecordIndice& i) {
        TListeControlli l;
        if (!LeggiFileGestioneControlli(l, 0)) return false;
        if (!ScaricaListaControlli(l.LinkControlli, l.NomeFileControlli, l.Origine(), l.Controlli))
            return false;
        if (!ScaricaListaControlli(l.LinkIndice, l.NomeFileIndice, l.Origine(), l.Indice)) return false;
        for (const QString& r : l.Controlli)
            if (LeggiRecordControllo(r, c) && c.CodiceFornitura == codice) {
                // The result is deliberately not checked: IVG10 has no index record, and that is a
                // valid case for the tests.
                CercaRecordIndice(codice, l.Indice, i);
                // Kept for the later AggiornaControllo calls, which take the origin as an
                // argument. A test therefore has to call Record before it updates anything.
                m_origine = l.Origine();
                return true;
            }
        return false;
    }
    // Runs azione on every lock wait window once it has retried at least once.
    void QuandoAttende(std::function<void(TLockForm&)> azione) {
        // The code under test blocks while it waits for the lock, so the window can be handled
        // only from a timer that fires inside that wait. The action is captured by value because
        // the parameter is gone when this method returns.
        QObject::connect(&m_pilota, &QTimer::timeout, [this, azione] {
            for (QWidget* w : FinestreVisibili(QStringLiteral("LockForm"))) {
                auto* f = qobject_cast<TLockForm*>(w);
                // Skips a window that has not retried yet, which proves that the wait really
                // repeats, and one that was already handled, since the timer keeps firing while
                // the window is open.
                if (!f || f->Count < 1 || m_finestre.count(f)) continue;
                // Recorded before the action runs: a click can process events, and a timer tick
                // arriving in the meantime would otherwise handle the same window twice.
                m_finestre.insert(f);
                azione(*f);
            }
        });
        m_pilota.start(20);
    }

    QString m_nomeTabella;
    TUniTable* m_tabella = nullptr;
    TOrigineAmmessa m_origine;
    std::unique_ptr<TServerHttpProva> m_server;
    std::unique_ptr<THelperLock> m_altra;
    QTimer m_pilota;
    // The pointers serve only as identities and for the count of windows seen; they are neither
    // owned nor dereferenced through this set.
    std::set<TLockForm*> m_finestre;
};

// Checks the decision against a fixed index record: publication 20250115143000, version 1.0.3,
// version date 20250110. An older value in any one of the three fields asks for an update, a row
// newer than the index does not, and a missing jar does so whatever the dates say. The records are
// read once, since the published files do not change between cases.
TEST_P(Controlli, ControlloDaAggiornareTabellaDiCasi) {
    TRecordControllo c;
    TRecordIndice ind;
    ASSERT_TRUE(Record(QStringLiteral("IVA25"), c, ind));
    // Rows that leave out the last field get false from aggregate initialisation, so they are
    // judged with the real index record.
    const struct {
        const char* Caso;
        bool ConRiga;
        const char* Pubblica;
        const char* Versione;
        const char* DataVer;
        const char* NomeJar;
        bool Jar1;
        bool Jar2;
        bool Atteso;
        bool SenzaIndice; // an index record of no supply: only the jar rules count
    } casi[] = {
        {"senza riga", false, "", "", "", "", true, true, true},
        {"aggiornato", true, "20250115143000", "1.0.3", "20250110", "ControlliIva25.jar;DiagnosticoIva25.jar",
         true, true, false},
        {"pubblicazione piu nuova", true, "20250115090000", "1.0.3", "20250110",
         "ControlliIva25.jar;DiagnosticoIva25.jar", true, true, true},
        {"data versione piu nuova", true, "20250115143000", "1.0.3", "20250101",
         "ControlliIva25.jar;DiagnosticoIva25.jar", true, true, true},
        {"versione piu nuova", true, "20250115143000", "1.0.2", "20250110",
         "ControlliIva25.jar;DiagnosticoIva25.jar", true, true, true},
        {"riga piu nuova dell'indice", true, "20250201000000", "1.0.4", "20250201",
         "ControlliIva25.jar;DiagnosticoIva25.jar", true, true, false},
        {"manca il secondo jar", true, "20250115143000", "1.0.3", "20250110",
         "ControlliIva25.jar;DiagnosticoIva25.jar", true, false, true},
        {"la riga nomina un jar assente", true, "20250115143000", "1.0.3", "20250110",
         "ControlliIva25.jar;Vecchio.jar", true, true, true},
        {"riga vecchia ma nessun indice", true, "20200101000000", "0.1", "20200101",
         "ControlliIva25.jar;DiagnosticoIva25.jar", true, true, false, true},
        {"nessun indice e un jar assente", true, "20200101000000", "0.1", "20200101",
         "ControlliIva25.jar;DiagnosticoIva25.jar", false, true, true, true},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.Caso);
        // The table is closed before its rows are replaced behind its back; Tabella() then reopens
        // it on the new content when the decision is asked for.
        if (m_tabella) UnlockTabella(m_tabella);
        ASSERT_TRUE(EseguiSQL(QStringLiteral("delete from ") + m_nomeTabella, {}, QString(), true));
        // Only the jars go. The lists that Record downloaded stay in the folder.
        for (const QString& f : FileCartella())
            if (f.endsWith(QStringLiteral(".jar"))) QFile::remove(Jar(f));
        if (k.ConRiga) {
            // The key is written in lower case while the supply code is IVA25. The "aggiornato"
            // case expects no update, so it also proves that the row is found regardless of case.
            ASSERT_NO_FATAL_FAILURE(Riga(QStringLiteral("iva25"), QString::fromLatin1(k.NomeJar),
                                         QString::fromLatin1(k.Pubblica), QString::fromLatin1(k.Versione),
                                         QString::fromLatin1(k.DataVer)));
        }
        if (k.Jar1) ScriviFile(Jar(QStringLiteral("ControlliIva25.jar")), JAR_IVA25);
        if (k.Jar2) ScriviFile(Jar(QStringLiteral("DiagnosticoIva25.jar")), JAR_IVA25D);
        // In "pubblicazione piu nuova" the row has 20250115090000 and the index 20250115143000:
        // same day, later hour, so the time must count too. The final false leaves out the size
        // comparison with the server, which the next test covers.
        EXPECT_EQ(ControlloDaAggiornare(c, k.SenzaIndice ? TRecordIndice() : ind, Tabella(), false),
                  k.Atteso);
    }
}

// With the last argument true, the decision also compares the installed files with the sizes the
// server reports. Row, index and jars agree at first, so only a size can change the answer.
TEST_P(Controlli, ControlloDaAggiornareConLeDimensioniDelServer) {
    TRecordControllo c;
    TRecordIndice ind;
    ASSERT_TRUE(Record(QStringLiteral("IVA25"), c, ind));
    ASSERT_NO_FATAL_FAILURE(
        Riga(QStringLiteral("IVA25"), QStringLiteral("ControlliIva25.jar;DiagnosticoIva25.jar"),
             QStringLiteral("20250115143000"), QStringLiteral("1.0.3"), QStringLiteral("20250110")));
    ScriviFile(Jar(QStringLiteral("ControlliIva25.jar")), JAR_IVA25);
    ScriviFile(Jar(QStringLiteral("DiagnosticoIva25.jar")), JAR_IVA25D);
    EXPECT_FALSE(ControlloDaAggiornare(c, ind, Tabella(), true));
    EXPECT_GE(m_server->Richieste(QStringLiteral("/agenzia/jar/ControlliIva25.jar")), 1);
    // The sizes are asked for with HEAD, so checking does not download the jar body.
    EXPECT_EQ(m_server->UltimoMetodo(QStringLiteral("/agenzia/jar/ControlliIva25.jar")), QByteArray("HEAD"));
    // The site now offers a jar of another size under the same name.
    m_server->ImpostaCorpo(QStringLiteral("/agenzia/jar/DiagnosticoIva25.jar"),
                           JAR_IVA25D + QByteArray(10, 'x'));
    // The served jar is now ten bytes longer than the installed one while row and index are
    // unchanged, so the size alone makes this true.
    EXPECT_TRUE(ControlloDaAggiornare(c, ind, Tabella(), true));
    // The same state without the size check still counts as current, which shows that the
    // difference is noticed only on request.
    EXPECT_FALSE(ControlloDaAggiornare(c, ind, Tabella(), false));
}

TEST_P(Controlli, AggiornaControlloScriveJarERigaDellaTabella) {
    // One supply with an index record and one without. The records are declared inside the loop so
    // that IVG10 does not inherit the index data of IVA25.
    for (const char* codice : {"IVA25", "IVG10"}) {
        TRecordControllo c;
        TRecordIndice ind;
        ASSERT_TRUE(Record(QString::fromLatin1(codice), c, ind));
        QStringList jar;
        EXPECT_EQ(AggiornaControllo(c, ind, Tabella(), m_origine, nullptr, jar), acCompletato) << codice;
    }
    EXPECT_EQ(LeggiFile(Jar(QStringLiteral("ControlliIva25.jar"))), JAR_IVA25);
    EXPECT_EQ(LeggiFile(Jar(QStringLiteral("DiagnosticoIva25.jar"))), JAR_IVA25D);
    EXPECT_EQ(LeggiFile(Jar(QStringLiteral("ControlliIvg10.jar"))), JAR_IVG10);
    // Description and classes come from the list, the last three fields from the index with dates
    // rewritten as year, month, day: 15/01/2025 14:30:00 gives 20250115143000. Both jar names
    // share one field, in link order.
    EXPECT_EQ(
        LeggiRiga(QStringLiteral("IVA25")),
        (QStringList{QStringLiteral("IVA25"), QStringLiteral("Dichiarazione IVA 2025"),
                     QStringLiteral("ControlliIva25.jar;DiagnosticoIva25.jar"),
                     QStringLiteral("it.controlli.Iva25"), QStringLiteral("it.diagnostico.Iva25"),
                     QStringLiteral("20250115143000"), QStringLiteral("1.0.3"), QStringLiteral("20250110")}));
    // Without an index record the three version fields stay empty, and the row is written all the
    // same.
    EXPECT_EQ(LeggiRiga(QStringLiteral("IVG10")),
              (QStringList{QStringLiteral("IVG10"), QStringLiteral("IVA di gruppo"),
                           QStringLiteral("ControlliIvg10.jar"), QStringLiteral("it.controlli.Ivg10"),
                           QStringLiteral("it.diagnostico.Ivg10"), QString(), QString(), QString()}));
    // Rewritten, not doubled; a jar the new row no longer names goes.
    ScriviFile(Jar(QStringLiteral("Vecchio.jar")), JAR_ESCL);
    // Makes the old row claim an extra jar, so the next update has a file to drop: it is named by
    // the old row and no longer by the new one.
    ASSERT_TRUE(UpdateValoreCampo(m_nomeTabella, QStringLiteral("key1"), QStringLiteral("IVG10"),
                                  {QStringLiteral("nomejar")},
                                  {QStringLiteral("ControlliIvg10.jar;Vecchio.jar")}));
    // Closes the table so that the update below reads the nomejar value just changed.
    UnlockTabella(m_tabella);
    TRecordControllo c;
    TRecordIndice ind;
    ASSERT_TRUE(Record(QStringLiteral("IVG10"), c, ind));
    QStringList jar;
    EXPECT_EQ(AggiornaControllo(c, ind, Tabella(), m_origine, nullptr, jar), acCompletato);
    // Two supplies, two rows: the second update of IVG10 replaced its row instead of adding a
    // third.
    EXPECT_EQ(Righe(), 2);
    EXPECT_FALSE(QFile::exists(Jar(QStringLiteral("Vecchio.jar"))));
    // The exact listing also proves that no temporary file is left behind; the two text files are
    // the downloaded lists.
    EXPECT_EQ(FileCartella(),
              (QStringList{QStringLiteral("ControlliIva25.jar"), QStringLiteral("ControlliIvg10.jar"),
                           QStringLiteral("DiagnosticoIva25.jar"), QStringLiteral("ElencoControlli.txt"),
                           QStringLiteral("IndiceControlli.txt")}));
}

// A supply with two jars is replaced as a whole or not at all. The first jar downloads correctly
// and only the second fails, which is the case where a file-by-file swap would leave a mixed pair.
TEST_P(Controlli, UnAggiornamentoFallitoLasciaIlControlloFunzionante) {
    const QByteArray vecchio1 = CreaJar(QStringLiteral("vecchio 1"));
    const QByteArray vecchio2 = CreaJar(QStringLiteral("vecchio 2"));
    const QByteArray buono = JAR_IVA25D;
    // The expected result separates a transfer that failed from one that completed with unusable
    // content. The truncated jar sends half the bytes but gives the full size, so it is a failed
    // download; the error page and the single byte arrive complete with status 200 and are refused
    // as jars.
    const struct {
        const char* Caso;
        TRispostaHttp Risposta;
        TEsitoAggiornaControllo Esito;
    } casi[] = {
        {"pagina di errore salvata come jar", TRispostaHttp{200, "<html>manutenzione</html>", {}},
         acJarNonValido},
        {"jar troncato", TRispostaHttp{200, buono.left(buono.size() / 2), {}, false, buono.size()},
         acDownloadFallito},
        {"non trovato", TRispostaHttp{404, "no", {}}, acDownloadFallito},
        {"un byte", TRispostaHttp{200, "P", {}}, acJarNonValido},
    };
    for (const auto& k : casi) {
        SCOPED_TRACE(k.Caso);
        if (m_tabella) UnlockTabella(m_tabella);
        ASSERT_TRUE(EseguiSQL(QStringLiteral("delete from ") + m_nomeTabella, {}, QString(), true));
        ASSERT_NO_FATAL_FAILURE(
            Riga(QStringLiteral("IVA25"), QStringLiteral("ControlliIva25.jar;DiagnosticoIva25.jar"),
                 QStringLiteral("20240101000000"), QStringLiteral("1.0.0"), QStringLiteral("20240101")));
        // The installed jars differ from each other and from the published ones, so a swap, even
        // of one file only, would show in the bytes read back.
        ScriviFile(Jar(QStringLiteral("ControlliIva25.jar")), vecchio1);
        ScriviFile(Jar(QStringLiteral("DiagnosticoIva25.jar")), vecchio2);
        // The first jar arrives well, the second as the case says.
        m_server->Imposta(QStringLiteral("/agenzia/jar/DiagnosticoIva25.jar"), k.Risposta);
        TRecordControllo c;
        TRecordIndice ind;
        ASSERT_TRUE(Record(QStringLiteral("IVA25"), c, ind));
        QStringList jar;
        EXPECT_EQ(AggiornaControllo(c, ind, Tabella(), m_origine, nullptr, jar), k.Esito);
        // The new first jar was good, yet the old one must still be here: nothing is moved into
        // place until the second has passed too.
        EXPECT_EQ(LeggiFile(Jar(QStringLiteral("ControlliIva25.jar"))), vecchio1);
        EXPECT_EQ(LeggiFile(Jar(QStringLiteral("DiagnosticoIva25.jar"))), vecchio2);
        // Position 5 is datapubblica. With the old date kept, the supply still counts as out of
        // date and will be tried again.
        EXPECT_EQ(LeggiRiga(QStringLiteral("IVA25")).value(5), QStringLiteral("20240101000000"));
        EXPECT_EQ(Righe(), 1);
        // Files still being downloaded or waiting for the swap carry these suffixes, and a failure
        // has to remove them.
        for (const QString& f : FileCartella())
            EXPECT_FALSE(f.endsWith(QStringLiteral(".nuovo")) || f.endsWith(QStringLiteral(".part")))
                << f.toStdString();
    }
}

TEST_P(Controlli, JarConHashDiversoOFuoriOrigineRifiutato) {
    // An installed file with recognisable content, to show that a refused download does not
    // overwrite it.
    ScriviFile(Jar(QStringLiteral("ControlliIva25.jar")), JAR_IVG10);
    // The index gives the digest of JAR_IVA25; the site serves another jar.
    m_server->ImpostaCorpo(QStringLiteral("/agenzia/jar/ControlliIva25.jar"), JAR_ESCL);
    TRecordControllo c;
    TRecordIndice ind;
    ASSERT_TRUE(Record(QStringLiteral("IVA25"), c, ind));
    QStringList jar;
    // The served file is a well-formed jar, so only the digest from the index can be the reason
    // for the refusal.
    EXPECT_EQ(AggiornaControllo(c, ind, Tabella(), m_origine, nullptr, jar), acJarNonValido);
    EXPECT_EQ(LeggiFile(Jar(QStringLiteral("ControlliIva25.jar"))), JAR_IVG10);
    EXPECT_EQ(Righe(), 0);
    // A jar on another host than the agency's lists is never fetched.
    ind.Link1 = QStringLiteral("http://localhost:%1/agenzia/jar/ControlliIva25.jar").arg(m_server->Porta());
    // The refused digest above has already caused a request for this path, so the check is that
    // the count does not grow, not that it is zero.
    const int prima = m_server->Richieste(QStringLiteral("/agenzia/jar/ControlliIva25.jar"));
    EXPECT_EQ(AggiornaControllo(c, ind, Tabella(), m_origine, nullptr, jar), acDownloadFallito);
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/agenzia/jar/ControlliIva25.jar")), prima);
    // Nor over plain http under the program's own rule.
    ASSERT_TRUE(Record(QStringLiteral("IVG10"), c, ind));
    // Cleared only after Record, which itself reads the lists over plain http from the loopback
    // server and would fail under this rule.
    RegoleDownload.HttpSuLoopback = false;
    // IVG10 has no index record, and an empty one keeps the link changed above for IVA25 out of
    // this call, so the plain http address is what gets refused.
    EXPECT_EQ(AggiornaControllo(c, TRecordIndice(), Tabella(), m_origine, nullptr, jar), acDownloadFallito);
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/agenzia/jar/ControlliIvg10.jar")), 0);
    EXPECT_EQ(Righe(), 0);
}

// ---------------------------------------------------------------------------
// The window

TEST_P(Controlli, FinestraCaricaAggiornaERiscriveLaTabella) {
    // IVG10 is served as an error page: its row fails and keeps "Si".
    m_server->ImpostaCorpo(QStringLiteral("/agenzia/jar/ControlliIvg10.jar"), "<html>manutenzione</html>");
    TAggCtrlTelemForm form(Tabella());
    form.show();
    // Loading starts from the event loop after show(), so the test polls for the rows. Two are
    // expected out of three published supplies, because ESCL is excluded.
    QTRY_COMPARE_WITH_TIMEOUT(Controllo<QTableWidget>(&form, "GridControlli")->rowCount(), 2, 10000);
    EXPECT_EQ(Controllo<QLabel>(&form, "LabelStato")->text(), QStringLiteral("Totale controlli: 2"));
    EXPECT_EQ(Controllo<QTableWidget>(&form, "GridControlli")->item(0, 0)->text(), QStringLiteral("IVA25"));
    EXPECT_EQ(Controllo<QTableWidget>(&form, "GridControlli")->item(1, 0)->text(), QStringLiteral("IVG10"));
    EXPECT_EQ(
        Controllo<QTableWidget>(&form, "GridControlli")->item(0, TAggCtrlTelemForm::colDaAggiornare)->text(),
        QStringLiteral("Si"));
    EXPECT_EQ(
        Controllo<QTableWidget>(&form, "GridControlli")->item(1, TAggCtrlTelemForm::colDaAggiornare)->text(),
        QStringLiteral("Si"));
    auto* disponibile = form.findChild<QLabel*>(QStringLiteral("DisponibileDataPubb"));
    ASSERT_NE(disponibile, nullptr);
    // The test has selected no row yet; the panel already describes IVA25, with the index date and
    // time joined into one text.
    EXPECT_EQ(disponibile->text(), QStringLiteral("15/01/2025 14:30:00"));

    // The click returns only when the whole update has ended, so the results can be read straight
    // away without polling.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("ButtonAggiorna")), Qt::LeftButton);
    EXPECT_FALSE(form.IsOccupato());
    EXPECT_EQ(Controllo<QTableWidget>(&form, "GridControlli")->item(0, TAggCtrlTelemForm::colStato)->text(),
              QStringLiteral("Download completato ControlliIva25.jar DiagnosticoIva25.jar"));
    EXPECT_EQ(
        Controllo<QTableWidget>(&form, "GridControlli")->item(0, TAggCtrlTelemForm::colDaAggiornare)->text(),
        QString());
    // The page arrives with status 200, but it is no jar: the row shows the failure and keeps
    // "Si", while IVA25 in the same run succeeds.
    EXPECT_EQ(Controllo<QTableWidget>(&form, "GridControlli")->item(1, TAggCtrlTelemForm::colStato)->text(),
              QStringLiteral("Download non disponibile: riprovare più tardi ControlliIvg10.jar"));
    EXPECT_EQ(
        Controllo<QTableWidget>(&form, "GridControlli")->item(1, TAggCtrlTelemForm::colDaAggiornare)->text(),
        QStringLiteral("Si"));
    // The closing message is the same although one supply failed; the failure is visible only in
    // the row.
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Aggiornamento controlli telematici completato"));
    EXPECT_EQ(LeggiRiga(QStringLiteral("IVA25")).value(2),
              QStringLiteral("ControlliIva25.jar;DiagnosticoIva25.jar"));
    EXPECT_TRUE(LeggiRiga(QStringLiteral("IVG10")).isEmpty());
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/agenzia/jar/Escluso.jar")), 0);
    EXPECT_FALSE(QFile::exists(Jar(QStringLiteral("ControlliIvg10.jar"))));
    // The local version still reads empty right after the update. It is checked again below, after
    // a reload and the selection of row 0.
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("LocaleVersione"))->text(), QString());

    // Loaded again: only the failed one is still to update.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("ButtonVerifica")), Qt::LeftButton);
    ASSERT_EQ(Controllo<QTableWidget>(&form, "GridControlli")->rowCount(), 2);
    EXPECT_EQ(
        Controllo<QTableWidget>(&form, "GridControlli")->item(0, TAggCtrlTelemForm::colDaAggiornare)->text(),
        QString());
    EXPECT_EQ(
        Controllo<QTableWidget>(&form, "GridControlli")->item(1, TAggCtrlTelemForm::colDaAggiornare)->text(),
        QStringLiteral("Si"));
    Controllo<QTableWidget>(&form, "GridControlli")->setCurrentCell(0, 0);
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("LocaleVersione"))->text(), QStringLiteral("1.0.3"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("LocaleDataPubb"))->text(),
              QStringLiteral("15/01/2025 14:30:00"));

    // "Elimina controllo" deletes the jars only: the supply shows "Si" again.
    m_ui->Port().PremiBottone(0);
    // The answer is queued before the click because the click does not return until the question
    // has been answered.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("ButtonEliminaControllo")), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(Jar(QStringLiteral("ControlliIva25.jar"))));
    // The row for IVA25 survives with its current dates, so the "Si" below comes from the missing
    // jars and not from the version comparison.
    EXPECT_EQ(Righe(), 1);
    ASSERT_EQ(Controllo<QTableWidget>(&form, "GridControlli")->rowCount(), 2);
    EXPECT_EQ(
        Controllo<QTableWidget>(&form, "GridControlli")->item(0, TAggCtrlTelemForm::colDaAggiornare)->text(),
        QStringLiteral("Si"));
}

// Downloading everything again only marks the rows; the installed jars and the table rows stay
// until the next update replaces them. The request count of one jar tells marking from
// downloading.
TEST_P(Controlli, RiscaricaRifaTuttoSenzaTogliereIlControlloInUso) {
    TAggCtrlTelemForm form(Tabella());
    form.show();
    QTRY_COMPARE_WITH_TIMEOUT(Controllo<QTableWidget>(&form, "GridControlli")->rowCount(), 2, 10000);
    auto* aggiorna = form.findChild<QPushButton*>(QStringLiteral("ButtonAggiorna"));
    QTest::mouseClick(aggiorna, Qt::LeftButton);
    ASSERT_EQ(Righe(), 2);
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/agenzia/jar/ControlliIvg10.jar")), 1);
    // "No" changes nothing.
    m_ui->Port().PremiBottone(1);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("ButtonRiscarica")), Qt::LeftButton);
    EXPECT_EQ(
        Controllo<QTableWidget>(&form, "GridControlli")->item(1, TAggCtrlTelemForm::colDaAggiornare)->text(),
        QString());
    m_ui->Port().PremiBottone(0);
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("ButtonRiscarica")), Qt::LeftButton);
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
              QStringLiteral("Attenzione: verranno riscaricati tutti i controlli telematici.\r\n\r\n"
                             "Procedere con l'operazione?"));
    // Both supplies are current at this point, so "Si" can come only from the confirmed request.
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(Controllo<QTableWidget>(&form, "GridControlli")
                      ->item(r, TAggCtrlTelemForm::colDaAggiornare)
                      ->text(),
                  QStringLiteral("Si"));
    // The modules in use stay until their replacements arrive.
    EXPECT_EQ(Righe(), 2);
    EXPECT_EQ(LeggiFile(Jar(QStringLiteral("ControlliIvg10.jar"))), JAR_IVG10);
    QTest::mouseClick(aggiorna, Qt::LeftButton);
    // One request for each of the two updates: neither the refused nor the confirmed question
    // downloaded anything by itself.
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/agenzia/jar/ControlliIvg10.jar")), 2);
    EXPECT_EQ(
        Controllo<QTableWidget>(&form, "GridControlli")->item(1, TAggCtrlTelemForm::colDaAggiornare)->text(),
        QString());
    EXPECT_EQ(Righe(), 2);
}

// Interrupts the first download halfway and expects the old jar in place, no table row, no
// leftover file and no start on the next supply.
TEST_P(Controlli, InterrompiDuranteIlDownloadLasciaTuttoComEra) {
    TRispostaHttp lento;
    lento.Corpo = CreaJar(QStringLiteral("grande"), 200000);
    // Pieces of 2000 bytes every 20 ms stretch the transfer: a jar of about 200000 bytes takes
    // some 100 pieces, or two seconds, which leaves the timer below enough time to step in.
    lento.PezzoByte = 2000;
    lento.PausaPezziMs = 20;
    m_server->Imposta(QStringLiteral("/agenzia/jar/ControlliIva25.jar"), lento);
    ScriviFile(Jar(QStringLiteral("ControlliIva25.jar")), JAR_IVG10);
    TAggCtrlTelemForm form(Tabella());
    form.show();
    QTRY_COMPARE_WITH_TIMEOUT(Controllo<QTableWidget>(&form, "GridControlli")->rowCount(), 2, 10000);
    auto* aggiorna = form.findChild<QPushButton*>(QStringLiteral("ButtonAggiorna"));
    // While the first jar is coming, the user presses the button again and confirms.
    QTimer pilota;
    bool premuto = false;
    // The update runs inside the click further down, so the second press must come from a timer
    // that fires while that click is still in progress.
    QObject::connect(&pilota, &QTimer::timeout, [&] {
        const QTableWidgetItem* stato =
            Controllo<QTableWidget>(&form, "GridControlli")->item(0, TAggCtrlTelemForm::colStato);
        // Waits until the status names the first jar, which means its transfer has begun. The cell
        // may not exist yet, hence the null check.
        if (premuto || !stato ||
            !stato->text().startsWith(QStringLiteral("Download file: \"ControlliIva25.jar\"")))
            return;
        // Set before the click: the question can let the timer fire again, and a second press
        // would then follow.
        premuto = true;
        EXPECT_EQ(aggiorna->text(), QStringLiteral("Interrompi"));
        m_ui->Port().PremiBottone(0);
        QTest::mouseClick(aggiorna, Qt::LeftButton);
    });
    pilota.start(10);
    QTest::mouseClick(aggiorna, Qt::LeftButton);
    pilota.stop();
    // Without this check, a timer that never found its moment would go unnoticed as the cause of
    // the failures below.
    EXPECT_TRUE(premuto);
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
              QStringLiteral("Interrompere l'operazione corrente?"));
    // This text is what proves the interruption. An unchanged file alone would not, since this jar
    // does not match the digest in the index and would be refused even if it arrived complete.
    EXPECT_EQ(Controllo<QTableWidget>(&form, "GridControlli")->item(0, TAggCtrlTelemForm::colStato)->text(),
              QStringLiteral("Download file: \"ControlliIva25.jar\" Interrotto"));
    EXPECT_EQ(
        Controllo<QTableWidget>(&form, "GridControlli")->item(0, TAggCtrlTelemForm::colDaAggiornare)->text(),
        QStringLiteral("Si"));
    EXPECT_EQ(aggiorna->text(), QStringLiteral("Aggiorna"));
    EXPECT_FALSE(form.IsOccupato());
    EXPECT_EQ(LeggiFile(Jar(QStringLiteral("ControlliIva25.jar"))), JAR_IVG10);
    EXPECT_EQ(Righe(), 0);
    // IVG10 comes second and was never requested: interrupting ends the whole run, not just the
    // current supply.
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/agenzia/jar/ControlliIvg10.jar")), 0);
    for (const QString& f : FileCartella())
        EXPECT_FALSE(f.endsWith(QStringLiteral(".nuovo")) || f.endsWith(QStringLiteral(".part")))
            << f.toStdString();
}

// An error page in place of the list and a management file without links both end with a message
// and no supplies, but the two messages differ, so each cause is checked separately.
TEST_P(Controlli, ListaNonValidaServerNonRaggiungibile) {
    m_server->ImpostaCorpo(QStringLiteral("/agenzia/ElencoControlli.json"), "<html>errore</html>\r\n");
    TAggCtrlTelemForm form(Tabella());
    form.show();
    QTRY_COMPARE_WITH_TIMEOUT(Controllo<QLabel>(&form, "LabelStato")->text(),
                              QStringLiteral("Totale controlli: 0"), 10000);
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Server \"Agenzia Entrate\" non raggiungibile."));
    // Without the links nothing is downloaded at all.
    m_server->ImpostaCorpo(QStringLiteral("/uptxt/GestioneControlliTelematici.txt"), "[Globale]\r\n");
    // The same window reads the management file again, so the changed content takes effect without
    // reopening it.
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("ButtonVerifica")), Qt::LeftButton);
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Url controlli telematici non trovato\r\nImpossibile scaricare il file: "
                             "GestioneControlliTelematici.txt"));
}

// ---------------------------------------------------------------------------
// Start-up check and named lock

TEST_P(Controlli, ControlloAllAvvioChiedeSoloQuandoServe) {
    // Nothing installed: the question comes; "No" opens nothing.
    m_ui->Port().PremiBottone(1);
    // Table and folder are empty here, so both listed supplies need an update.
    CheckAggiornamentoControlliTelematici();
    // The counts cover the whole test, so the later checks expect 1 when no new question came and
    // 2 after the next one.
    ASSERT_EQ(m_ui->Port().Conta(TTipoRichiesta::Domanda), 1u);
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
              QStringLiteral(
                  "Attenzione: controlli telematici da aggiornare.\r\n\r\nProcedere con l'aggiornamento?"));
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/agenzia/jar/ControlliIva25.jar")), 0);

    // Everything current (the excluded supply is never looked at): no question.
    ASSERT_NO_FATAL_FAILURE(
        Riga(QStringLiteral("IVA25"), QStringLiteral("ControlliIva25.jar;DiagnosticoIva25.jar"),
             QStringLiteral("20250115143000"), QStringLiteral("1.0.3"), QStringLiteral("20250110")));
    ASSERT_NO_FATAL_FAILURE(
        Riga(QStringLiteral("IVG10"), QStringLiteral("ControlliIvg10.jar"), QString(), QString(), QString()));
    // All three files get the bytes of the same jar, two of them under the wrong name. The check
    // still finds everything current, so at start-up the contents are not compared with the
    // digests.
    for (const char* n : {"ControlliIva25.jar", "DiagnosticoIva25.jar", "ControlliIvg10.jar"})
        ScriviFile(Jar(QString::fromLatin1(n)), JAR_IVA25);
    CheckAggiornamentoControlliTelematici();
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Domanda), 1u);

    // A newer index publication: asked again.
    Pubblica(QStringLiteral("1.0.3"), QStringLiteral("16/01/2025"));
    m_ui->Port().PremiBottone(1);
    // The index now reads 20250116143000 against 20250115143000 in the row. The version is
    // unchanged, so the publication date alone brings the question back.
    CheckAggiornamentoControlliTelematici();
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Domanda), 2u);

    // Unreachable update server: quiet.
    m_server->ImpostaCorpo(QStringLiteral("/uptxt/GestioneControlliTelematici.txt"), "", 500);
    // The management file now answers with status 500. The user must not be bothered at start-up,
    // so neither a question nor a message may follow.
    CheckAggiornamentoControlliTelematici();
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Domanda), 2u);
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Messaggio), 0u);
}

// Two users on two computers share one database, and the named lock lets only one of them update.
// First the other side holds the lock and this one gives up, then the roles are reversed.
TEST_P(Controlli, LockContesoDaUnAltraPostazioneSoloUnaAggiorna) {
    PrgConf.AppInfo.UserName = QStringLiteral("mario");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UNO");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    ASSERT_TRUE(InitLocks(m_params.Database));
    m_altra = std::make_unique<THelperLock>(QStringLiteral(IVA_LOCK_HELPER));
    ASSERT_TRUE(
        m_altra->Avvia(m_params, QStringLiteral("luigi"), QStringLiteral("PC-DUE"), QStringLiteral("IVA")));

    // The other workstation is updating: here the wait window comes, the user gives up.
    ASSERT_EQ(m_altra->Start(QStringLiteral("tab"), LOCK_AGG_CTRL_TELEM.toUpper()), LOCK_PRESO);
    // Installed before the window is opened, because that call blocks in the lock wait. The name
    // is taken in upper case, and the refusals in both directions show that both sides contend for
    // the same lock.
    QuandoAttende([this](TLockForm& f) {
        m_ui->Port().PremiBottone(0);
        QTest::mouseClick(Controllo<QPushButton>(&f, "ButtonAbort"), Qt::LeftButton);
    });
    EXPECT_FALSE(OpenAggiornamentoControlliTelematiciForm());
    EXPECT_EQ(m_finestre.size(), 1u);
    // Not even the management file was requested: the lock comes before any download.
    EXPECT_EQ(m_server->RichiesteTotali(), 0);
    EXPECT_EQ(Righe(), 0);
    ASSERT_TRUE(m_altra->End(QStringLiteral("tab"), LOCK_AGG_CTRL_TELEM.toUpper()));

    // Now this workstation updates; meanwhile the other one is refused.
    int rispostaAltra = -99;
    // -99 means that the other workstation has not asked yet; the timer below uses it to act only
    // once.
    QTimer pilota;
    QObject::connect(&pilota, &QTimer::timeout, [&] {
        for (QWidget* form : FinestreVisibili(QStringLiteral("AggCtrlTelemForm"))) {
            // Two rows mean that the list is loaded, so the window is open and holds the lock.
            // Ticks that arrive after the answer is stored, such as those during the update, are
            // skipped.
            if (Controllo<QTableWidget>(form, "GridControlli")->rowCount() != 2 || rispostaAltra != -99)
                continue;
            // Asked before the update is started, while this workstation has the window open.
            // Storing the answer first also keeps the clicks below from being repeated by a nested
            // tick.
            rispostaAltra = m_altra->Start(QStringLiteral("tab"), LOCK_AGG_CTRL_TELEM.toUpper());
            QTest::mouseClick(Controllo<QPushButton>(form, "ButtonAggiorna"), Qt::LeftButton);
            form->close();
        }
    });
    pilota.start(20);
    // Returns only after the window has closed, so the timer must already be running and must
    // close the window itself.
    EXPECT_TRUE(OpenAggiornamentoControlliTelematiciForm());
    pilota.stop();
    EXPECT_EQ(rispostaAltra, LOCK_IN_USO);
    EXPECT_EQ(Righe(), 2);
    EXPECT_EQ(LeggiFile(Jar(QStringLiteral("ControlliIvg10.jar"))), JAR_IVG10);
    // Released on the way out: the other workstation may take it now.
    EXPECT_EQ(m_altra->StartAppenaLibero(QStringLiteral("tab"), LOCK_AGG_CTRL_TELEM.toUpper()), LOCK_PRESO);
    EXPECT_TRUE(m_altra->End(QStringLiteral("tab"), LOCK_AGG_CTRL_TELEM.toUpper()));
}

// Every test above runs once per engine, so a change in the table code has to hold for both SQL
// dialects.
INSTANTIATE_TEST_SUITE_P(Motori, Controlli, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace
