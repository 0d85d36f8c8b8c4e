// scripts/postgres-setup against the PostgreSQL server of the test run: it
// prepares the role, the database and the extension, writes the settings
// file, and the program then starts on that server with it. The new role
// logs in with its password only, as on an office's server.

#include "support/ServerPostgresTest.h"
#include "support/StampaQt.h"

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/LibImpostazioni.h"
#include "framework/LibAmbiente.h"
#include "framework/LibDirectory.h"
#include "framework/LibPrgConf.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the postgres-setup script as a child process against a private test server, then checks its
// output, the settings file, the database and the program's start with them. SetUp() brings the
// server back to a state without the role and the database, Ambiente() and ArgomentiServer()
// prepare the run, Script() performs it, and ParametriLetti() reads the file back through the
// program's own code. Files go to a temporary tree passed as IVA_ROOT, new for each test, while
// the server is shared and must be cleaned. The variable below exists for its initialiser, which
// registers the database environment ahead of the tests.
static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

const QString SCRIPT = QStringLiteral(IVA_SORGENTI "/scripts/postgres-setup");
// This name and the next are put into SQL without quotes, so they must stay plain lower-case
// identifiers: PostgreSQL would fold capitals in the drop statements, while the later query
// compares datname as exact text.
const QString RUOLO = QStringLiteral("iva_ufficio");
const QString DATABASE = QStringLiteral("iva_ufficio_2025");
// Quotes, a backslash and a space: the password reaches the server and the
// file as typed.
const QString PASSWORD = QStringLiteral("pa'ss w\\ord\"1");

// Codice stays at -1 when the script had to be killed, so such a run cannot pass for the 0 or the
// 2 that tests ask for. Uscita holds standard output and standard error together.
struct TEsito {
    int Codice = -1;
    QString Uscita;
};

class PostgresSetup : public ::testing::Test {
protected:
    // The server must be running before the statements can be sent. A failed ASSERT here keeps the
    // test body from running on a server in an unknown state.
    void SetUp() override {
        ASSERT_TRUE(m_radice.isValid());
        auto& server = TServerPostgresTest::Istanza();
        ASSERT_TRUE(server.AvviaPrivato()) << server.Errore().toStdString();
        // The database goes first, because PostgreSQL refuses to drop a role that still owns one.
        // With "if exists" the first test, which finds neither, passes as well.
        ASSERT_TRUE(Amministratore(QStringLiteral("drop database if exists ") + DATABASE));
        ASSERT_TRUE(Amministratore(QStringLiteral("drop role if exists ") + RUOLO));
        // Asked for while the role does not exist yet, so it already holds when the script creates
        // the role and logs in with it.
        ASSERT_TRUE(server.RichiediPassword(RUOLO)) << server.Errore().toStdString();
    }

    // Records a failure with the server's message and also returns it, so a caller can stop with
    // ASSERT_TRUE. The default database is postgres because a database cannot be dropped by a
    // session connected to it. Leave righe null when no rows are wanted.
    static bool Amministratore(const QString& sql, const QString& database = QStringLiteral("postgres"),
                               QStringList* righe = nullptr) {
        auto& server = TServerPostgresTest::Istanza();
        const bool ok = server.EseguiComeAmministratore(sql, database, righe);
        EXPECT_TRUE(ok) << server.Errore().toStdString();
        return ok;
    }

    // Starts from the environment of the test run, so that PATH and the like remain, and returns a
    // new copy each time, which a test may change freely. The password travels here because
    // ArgomentiServer() does not carry it. With TMPDIR in m_radice, temporary files disappear with
    // the test's tree.
    QProcessEnvironment Ambiente() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("IVA_ROOT"), m_radice.path());
        env.insert(QStringLiteral("TMPDIR"), m_radice.path());
        env.insert(QStringLiteral("IVA_IMPOSTA_SERVER"), QStringLiteral(IVA_IMPOSTA_SERVER));
        env.insert(QStringLiteral("IVA_POSTGRES_PASSWORD"), PASSWORD);
        // Run as a script runs it, with no desktop session.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        return env;
    }

    // Blocks until the script ends, for two minutes at most. The arguments go as a list, so no
    // shell splits or unquotes them on the way to the script.
    TEsito Script(const QStringList& argomenti, const QProcessEnvironment& env) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("sh"), QStringList{SCRIPT} + argomenti);
        TEsito e;
        if (!p.waitForFinished(120000)) {
            // The second wait lets QProcess take note of the end; the killed script then counts as
            // crashed and Codice becomes -1.
            p.kill();
            p.waitForFinished(5000);
        }
        e.Uscita = QString::fromUtf8(p.readAll());
        e.Codice = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return e;
    }

    // An empty administrator leaves the whole option out. Each value stands right after its
    // option, and the cases with another port rely on that to replace it.
    QStringList ArgomentiServer(const QString& amministratore = TServerPostgresTest::Utente()) const {
        QStringList a{QStringLiteral("--server"),   TServerPostgresTest::Host(),
                      QStringLiteral("--porta"),    QString::number(TServerPostgresTest::Istanza().Porta()),
                      QStringLiteral("--database"), DATABASE,
                      QStringLiteral("--utente"),   RUOLO};
        if (!amministratore.isEmpty()) a << QStringLiteral("--amministratore") << amministratore;
        return a;
    }

    // The connection as the program reads it from the file in the test's tree.
    TDBParams ParametriLetti() {
        // The program's functions read the environment of this process, not the one built for the
        // script, so the root is set here and removed once the paths are fixed. PrgConf is global,
        // hence the reset before anything is read.
        qputenv("IVA_ROOT", QFile::encodeName(m_radice.path()));
        AzzeraPrgConf();
        LeggiInfoAmbiente();
        PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
        CreaDirectoryApplicazione();
        ImpostaNomiFileConfigurazione();
        qunsetenv("IVA_ROOT");
        TDBParams p;
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
        // failure the caller's own comparisons go on with whatever p holds.
        EXPECT_TRUE(CaricaParametriDatabase(p));
        return p;
    }

    QTemporaryDir m_radice;
};

// Follows one setup from the script's output to the file, the server's catalogue, the program's
// database functions and at last the real executable. The exit code is an ASSERT because every
// later stage builds on that run.
TEST_F(PostgresSetup, PreparaIlServerScriveLeImpostazioniEIlProgrammaVaSulServer) {
    const TEsito e = Script(ArgomentiServer(), Ambiente());
    ASSERT_EQ(e.Codice, 0) << e.Uscita.toStdString();
    const QString file =
        m_radice.path() + QStringLiteral("/Castelmora/Dudadiz/Configs/Impostazioni_2025.txt");
    EXPECT_TRUE(e.Uscita.contains(file)) << e.Uscita.toStdString();
    // Nothing about a desktop session it does not need.
    EXPECT_FALSE(e.Uscita.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << e.Uscita.toStdString();
    EXPECT_FALSE(e.Uscita.contains(QStringLiteral("QStandardPaths"))) << e.Uscita.toStdString();
    // The password is kept scrambled, never as typed, in a file and a folder
    // that only their owner reads.
    const QFileDevice::Permissions altri = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                           QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_TRUE(QFile::permissions(file) & QFileDevice::ReadOwner);
    // The mask has the six bits of group and others, and a single one is enough to fail: mode 0600
    // passes, 0640 is caught by ReadGroup.
    EXPECT_FALSE(QFile::permissions(file) & altri);
    EXPECT_FALSE(QFile::permissions(QFileInfo(file).absolutePath()) & altri);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Looks for the beginning only: a search for the whole password would miss a file that had it
    // in clear with the backslash or the double quote escaped.
    EXPECT_FALSE(f.readAll().contains("pa'ss")) << file.toStdString();

    // The server has what the program needs.
    QStringList righe;
    // Owner and encoding come back joined in one column, so one comparison covers both:
    // "iva_ufficio UTF8".
    ASSERT_TRUE(
        Amministratore(QStringLiteral("select pg_get_userbyid(datdba) || ' ' || "
                                      "pg_encoding_to_char(encoding) from pg_database where datname = '") +
                           DATABASE + u'\'',
                       QStringLiteral("postgres"), &righe));
    EXPECT_EQ(righe, QStringList{RUOLO + QStringLiteral(" UTF8")});
    righe.clear();
    // PostgreSQL installs an extension in a single database, so this query must run in DATABASE
    // and not in postgres.
    ASSERT_TRUE(Amministratore(QStringLiteral("select extname from pg_extension where extname = 'citext'"),
                               DATABASE, &righe));
    EXPECT_EQ(righe, QStringList{QStringLiteral("citext")});

    // The program's reading of the file, and its session on the server with it.
    const TDBParams p = ParametriLetti();
    EXPECT_EQ(p.Motore, QStringLiteral("POSTGRESQL"));
    EXPECT_EQ(p.Server, TServerPostgresTest::Host());
    EXPECT_EQ(p.Porta, TServerPostgresTest::Istanza().Porta());
    EXPECT_EQ(p.Istanza, DATABASE);
    EXPECT_EQ(p.Username, RUOLO);
    EXPECT_EQ(p.Password, PASSWORD);
    // The right text in the file does not prove that the server was given the same password; this
    // login does.
    EXPECT_TRUE(VerificaConnessioneSQLServer(p));
    TDBParams dati = p;
    // The PostgreSQL database is already in Istanza; this other name is the one handed to
    // CreaDatabase() and ConnettiDatabase(). The copy leaves p as it was read.
    dati.Database = QStringLiteral("Dudadiz");
    TUniDB* sessione = CreaConnessioneSQLServer(dati);
    ASSERT_NE(sessione, nullptr);
    EXPECT_TRUE(sessione->CreaDatabase(dati.Database));
    EXPECT_TRUE(sessione->ConnettiDatabase(dati.Database));
    ChiudiConnessioneSQLServer(sessione);

    // The real program starts on the server with the file alone.
    QProcessEnvironment env = Ambiente();
    // Lets the program end by itself; otherwise it would stay in its main loop until the wait
    // below ran out. The offscreen platform spares it a display.
    env.insert(QStringLiteral("IVA_ESCI_DOPO_AVVIO"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess programma;
    programma.setProcessEnvironment(env);
    programma.setProcessChannelMode(QProcess::MergedChannels);
    programma.start(QStringLiteral(IVA_ESEGUIBILE), {});
    ASSERT_TRUE(programma.waitForFinished(60000));
    const QString uscita = QString::fromUtf8(programma.readAll());
    // No argument names the server, so this line can come only from the settings in the test's
    // tree.
    EXPECT_TRUE(uscita.contains(QStringLiteral("PostgreSQL su %1:%2, database %3")
                                    .arg(TServerPostgresTest::Host())
                                    .arg(TServerPostgresTest::Istanza().Porta())
                                    .arg(DATABASE)))
        << uscita.toStdString();
    EXPECT_TRUE(uscita.contains(QStringLiteral("IVA: ciclo principale avviato"))) << uscita.toStdString();
}

// The parts depend on their order: env is changed step by step, and the workstation logs in with
// the password "nuova" that the second run gave to the role.
TEST_F(PostgresSetup, UnaSecondaEsecuzioneAggiornaLaPasswordEUnaPostazioneScriveSoloLeImpostazioni) {
    ASSERT_EQ(Script(ArgomentiServer(), Ambiente()).Codice, 0);
    QProcessEnvironment env = Ambiente();
    env.insert(QStringLiteral("IVA_POSTGRES_PASSWORD"), QStringLiteral("nuova"));
    const TEsito e = Script(ArgomentiServer(), env);
    ASSERT_EQ(e.Codice, 0) << e.Uscita.toStdString();
    // Shows that the file was rewritten. That the server changed too is seen further on, when the
    // workstation logs in with the same password.
    EXPECT_EQ(ParametriLetti().Password, QStringLiteral("nuova"));

    // Another workstation: no administrator, only the file; its check logs in
    // with the password it was given.
    QTemporaryDir altra;
    ASSERT_TRUE(altra.isValid());
    env.insert(QStringLiteral("IVA_ROOT"), altra.path());
    // The refused cases start from this list as well, so they too run without an administrator and
    // for the settings only.
    QStringList argomenti = ArgomentiServer(QString());
    argomenti << QStringLiteral("--solo-impostazioni");
    const TEsito postazione = Script(argomenti, env);
    ASSERT_EQ(postazione.Codice, 0) << postazione.Uscita.toStdString();
    EXPECT_TRUE(
        QFile::exists(altra.path() + QStringLiteral("/Castelmora/Dudadiz/Configs/Impostazioni_2025.txt")));

    // A refused password and a server that does not answer are told apart:
    // they are mended in different places. Neither writes anything.
    struct TCaso {
        const char* Nome;
        QString Password;
        int Porta;
        // All the texts in Detto must appear and none of those in NonDetto: the hint on
        // listen_addresses belongs to the silent server, the talk of a password to the refused
        // login.
        QStringList Detto;
        QStringList NonDetto;
    };
    const int chiusa = TServerPostgresTest::PortaChiusa();
    ASSERT_GT(chiusa, 0);
    const TCaso casi[] = {
        {"password rifiutata",
         QStringLiteral("sbagliata"),
         TServerPostgresTest::Istanza().Porta(),
         {QStringLiteral("Il server ha rifiutato la password dell'utente ") + RUOLO,
          QStringLiteral("password authentication failed")},
         {QStringLiteral("listen_addresses"), QStringLiteral("pg_hba.conf")}},
        {"server che non risponde",
         QStringLiteral("nuova"),
         chiusa,
         {QStringLiteral("Il server non risponde"), QStringLiteral("listen_addresses")},
         {QStringLiteral("password"), QStringLiteral("pg_hba.conf")}},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        env.insert(QStringLiteral("IVA_POSTGRES_PASSWORD"), c.Password);
        // A folder of its own, because altra already has a Castelmora from the workstation's run
        // and the last check would find that one.
        env.insert(QStringLiteral("IVA_ROOT"), altra.path() + QStringLiteral("/terza"));
        QStringList a = argomenti;
        // Works on a copy, so the next case starts again from the original port.
        a[a.indexOf(QStringLiteral("--porta")) + 1] = QString::number(c.Porta);
        const TEsito rifiutata = Script(a, env);
        EXPECT_NE(rifiutata.Codice, 0);
        EXPECT_TRUE(rifiutata.Uscita.contains(QStringLiteral("non riesce a collegarsi")))
            << rifiutata.Uscita.toStdString();
        for (const QString& d : c.Detto)
            EXPECT_TRUE(rifiutata.Uscita.contains(d)) << rifiutata.Uscita.toStdString();
        for (const QString& d : c.NonDetto)
            EXPECT_FALSE(rifiutata.Uscita.contains(d)) << rifiutata.Uscita.toStdString();
        EXPECT_FALSE(QFile::exists(altra.path() + QStringLiteral("/terza/Castelmora")));
    }
}

// Without IVA_IMPOSTA_SERVER the script finds the helper already built in
// its tree and builds nothing.
TEST_F(PostgresSetup, SenzaVariabileTrovaDaSeIlProgrammaGiaCompilato) {
    const QString helper = QFileInfo(QStringLiteral(IVA_IMPOSTA_SERVER)).absoluteFilePath();
    const QString radice = QFileInfo(QStringLiteral(IVA_SORGENTI)).absoluteFilePath();
    // The script can find the helper by itself only in a folder it knows. A build made elsewhere
    // stops here and shows its path, before the script is run. The comparison is on text, with
    // symbolic links left unresolved.
    ASSERT_TRUE(helper == radice + QStringLiteral("/build/ci/app/iva-imposta-server") ||
                helper == radice + QStringLiteral("/build/default/app/iva-imposta-server"))
        << helper.toStdString();
    QProcessEnvironment env = Ambiente();
    env.remove(QStringLiteral("IVA_IMPOSTA_SERVER"));
    const TEsito e = Script(ArgomentiServer(), env);
    ASSERT_EQ(e.Codice, 0) << e.Uscita.toStdString();
    // The script would announce a build with this word, so its absence shows that the ready helper
    // was used.
    EXPECT_FALSE(e.Uscita.contains(QStringLiteral("compilazione"))) << e.Uscita.toStdString();
    EXPECT_EQ(ParametriLetti().Password, PASSWORD);
}

// "cinque" is no port number. The exact code 2, with the usage text, tells a rejected command line
// from a run that failed later, and the missing folder shows that it was rejected before any
// settings were written.
TEST_F(PostgresSetup, UnaRigaDiComandoSbagliataNonToccaNulla) {
    const TEsito e = Script({QStringLiteral("--porta"), QStringLiteral("cinque")}, Ambiente());
    EXPECT_EQ(e.Codice, 2);
    EXPECT_TRUE(e.Uscita.contains(QStringLiteral("scripts/postgres-setup [--server HOST]")))
        << e.Uscita.toStdString();
    EXPECT_FALSE(QFile::exists(m_radice.path() + QStringLiteral("/Castelmora")));
}

} // namespace
