/*
 * Exercises how the framework turns exceptions into dialogs and log entries, and how it raises its
 * own. A typical test throws, calls the reporting function inside the catch block, then reads the
 * requests recorded by the scripted UI and the bytes of a log kept in a temporary folder.
 * Configuration, last event and the terminated flag are process-wide globals, so the fixture sets
 * them before each test. The rest covers the text of generated exceptions, error reporting by
 * mode, application shutdown and two processes sharing one log.
 */
#include "framework/Cp1252.h"
#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "support/ScriptedUiPort.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "support/FileProva.h"
#include "support/StampaQt.h"

#include <gtest/gtest.h>

namespace {

// The lines that change from run to run become placeholders.
QString Maschera(QString s) {
    // The pattern stops at the carriage return, so the CRLF that ends the line survives the
    // masking and still takes part in the comparison with the sample file.
    s.replace(QRegularExpression(QStringLiteral("Data: [^\r]*")), QStringLiteral("Data: <DATA>"));
    s.replace(QRegularExpression(QStringLiteral("Nome prodotto: [^\r]*")),
              QStringLiteral("Nome prodotto: <OS>"));
    s.replace(QRegularExpression(QStringLiteral("Percorso applicazione: [^\r]*")),
              QStringLiteral("Percorso applicazione: <EXE>"));
    return s;
}

// GoogleTest builds a new fixture object for each test, so the folder and the scripted UI are
// never shared, while the globals written in SetUp are.
class Eccezioni : public ::testing::Test {
protected:
    void SetUp() override {
        AzzeraPrgConf();
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        PrgConf.AppInfo.UserName = QStringLiteral("mrossi");
        PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UFFICIO");
        PrgConf.AppInfo.Build = QStringLiteral("1.0.0.7");
        PrgConf.AppInfo.Windows64 = true;
        PrgConf.Dirs.Temp = QStringLiteral("/tmp/IVA2025/");
        // The name points into the temporary folder but no file is created here, so a test can
        // take the file's existence as proof that something was logged.
        PrgConf.NomeFileLogEccezioni = dir.filePath(QStringLiteral("ErrorLog_IVA_2025.txt"));
        UltimoEvento = TUltimoEvento{};
        ApplicazioneTerminata = false;
    }
    // The globals outlive the fixture: without this, an event or a terminated flag left by one
    // test would reach whatever runs next in the same process.
    void TearDown() override {
        UltimoEvento = TUltimoEvento{};
        ApplicazioneTerminata = false;
    }
    QTemporaryDir dir;
    TUiScriptata ui;
};

} // namespace

TEST_F(Eccezioni, VoceDelLogComeIlFileCampione) {
    // The event must be set before the report, because the entry is built from the globals as they
    // stand at that moment.
    UltimoEvento = TUltimoEvento{MSG_OPEN_MASKFORM, 3, 0, true};
    try {
        // The blank at the end of the message is deliberate: the dialog text expected below stops
        // at ".txt".
        throw EFCreateError(QStringLiteral("Impossibile creare il file: /dati/è.txt "));
    } catch (...) {
        // The exception is not passed as an argument, so the call has to be made while the handler
        // is still active.
        SegnalaEccezioneRighe(QStringLiteral("SalvaFile"),
                              {QStringLiteral("Nome file: /dati/è.txt"), QStringLiteral("Tentativo: 1")});
    }
    const QByteArray atteso = LeggiBytes(QStringLiteral(IVA_TEST_DATA_DIR "/fixtures/errorlog-voce.txt"));
    ASSERT_FALSE(atteso.isEmpty());
    // The bytes are decoded, masked as text and encoded again, so the comparison is made on the
    // file's own encoding: "è" must be the single Windows-1252 byte, not the two of UTF-8.
    EXPECT_EQ(Cp1252::StringToAnsi(Maschera(Cp1252::AnsiToString(LeggiBytes(PrgConf.NomeFileLogEccezioni)))),
              atteso);

    // The dialog: error heading, trimmed message, the expandable block, OK and "Dettaglio".
    const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Eccezione).Richiesta;
    EXPECT_EQ(r.Caption, u"Dichiarazione IVA - 2025");
    EXPECT_EQ(r.Heading, u"Errore");
    EXPECT_EQ(r.Icona, tmErrore);
    EXPECT_EQ(r.Testo, u"Impossibile creare il file: /dati/è.txt");
    EXPECT_EQ(r.CaptionEspandi, u"Più informazioni");
    EXPECT_EQ(r.CaptionComprimi, u"Meno informazioni");
    EXPECT_TRUE(r.BottoneOk);
    // Fatal on failure, since the next line reads element 0 of the list.
    ASSERT_EQ(r.Bottoni.size(), 1u);
    EXPECT_EQ(r.Bottoni[0].Caption, u"Dettaglio");
    // In the dialog each label stands on a line of its own with the value beneath it, whereas the
    // log keeps label and value on one line. The extra rows passed by the caller come under
    // "Parametro".
    EXPECT_EQ(
        r.TestoEspanso,
        u"Tipo eccezione: \r\nEFCreateError\r\n\r\nEccezione catturata dalla funzione: \r\nSalvaFile\r\n\r\n"
        u"Messaggio: \r\nImpossibile creare il file: /dati/è.txt\r\n\r\nErrorCode: \r\n0\r\n\r\n"
        u"Parametro: \r\nNome file: /dati/è.txt\r\nTentativo: 1\r\n\r\nSuggerimento: \r\n"
        u"Questo errore si verifica per i seguenti motivi\r\nNome file non valido\r\n"
        u"Attributo del file impostato a sola lettura\r\n"
        u"Verificare i diritti di lettura/scrittura del Server di rete\r\n"
        u"Antivirus che interferisce con gli attributi del file (Provare a disabilitare l'antivirus)");
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Dettaglio), 0u);
}

TEST_F(Eccezioni, DettaglioMostraLaVoceEIlLogSiAccoda) {
    // The answer is scripted before the throw because the dialog is asked for, and answered,
    // inside the reporting call. Index 0 is the "Dettaglio" button.
    ui->PremiBottone(0);
    try {
        throw EDatabaseError(QStringLiteral("violazione"), 2627);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("SalvaRiga"), QStringLiteral("key1: X"));
    }
    try {
        throw std::runtime_error("fuori");
    } catch (...) {
        SegnalaEccezione(QStringLiteral("Altro"));
    }
    const TRichiestaUi& d = ui->Ultima(TTipoRichiesta::Dettaglio).Richiesta;
    EXPECT_EQ(d.Heading, u"Errore");
    EXPECT_TRUE(d.Righe.contains(u"ErrorCode: 2627"));
    EXPECT_TRUE(d.Righe.contains(u"key1: X"));
    // The fixture leaves the last event blank, so the section on the event's parameters must be
    // absent.
    EXPECT_FALSE(d.Righe.contains(u"Parametri HandleEvent"));

    const QString log = Cp1252::AnsiToString(LeggiBytes(PrgConf.NomeFileLogEccezioni));
    // Each entry opens with 50 '#' characters, an empty line and the date. Two reports must give
    // two such openings; a log rewritten each time would give one.
    EXPECT_EQ(log.count(QString(50, u'#') + QStringLiteral("\r\n\r\nData: ")), 2);
    EXPECT_TRUE(log.contains(u"Tipo eccezione: EDatabaseError\r\n"));
    // An exception from outside the framework's own hierarchy is still logged with its type name
    // and its what() text.
    EXPECT_TRUE(
        log.contains(u"Tipo eccezione: std::runtime_error\r\nEccezione catturata dalla funzione: Altro\r\n"
                     u"Messaggio: fuori\r\n"));
}

// The log quotes statements and values of the returns: its owner's only,
// in a folder of its owner's only, also when an older release left it open.
TEST_F(Eccezioni, IlLogEDelSoloProprietario) {
    // The file is created beforehand so that the report meets an existing log with wide
    // permissions: setting them only at creation would not pass.
    QFile vecchio(PrgConf.NomeFileLogEccezioni);
    ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
    vecchio.close();
    ASSERT_TRUE(
        vecchio.setPermissions(vecchio.permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    try {
        throw EDatabaseError(QStringLiteral("violazione"), 2627);
    } catch (...) {
        SegnalaEccezione(QStringLiteral("SalvaRiga"));
    }
    // On Unix, Qt reports the owner's rights and also those of the current user, so both sets of
    // flags appear in the expected value when the owner runs the test.
    const auto proprietario =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    EXPECT_EQ(QFileInfo(PrgConf.NomeFileLogEccezioni).permissions(), proprietario);
    // The folder needs the execute right besides read and write, or its owner could not reach the
    // files in it.
    EXPECT_EQ(QFileInfo(dir.path()).permissions(),
              proprietario | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// A failure the user was already told of in plain words (and gave up on) is
// written to the log only: no second window with the raw text.
TEST_F(Eccezioni, UnErroreGiaComunicatoVaSoloNelLog) {
    try {
        EDatabaseError e(QStringLiteral("FATAL: terminating connection due to administrator command"));
        // The flag belongs to the exception object, so it must be set before the throw, which
        // copies the object.
        e.Comunicata = true;
        throw e;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("EsisteTabella"));
    }
    EXPECT_TRUE(ui->Richieste.empty());
    EXPECT_TRUE(Cp1252::AnsiToString(LeggiBytes(PrgConf.NomeFileLogEccezioni))
                    .contains(u"Eccezione catturata dalla funzione: EsisteTabella"));
}

TEST_F(Eccezioni, AbortENessunaEccezioneNonSegnalanoNulla) {
    try {
        throw EAbort(QStringLiteral("zitto"));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("F"));
    }
    // With no exception being handled there is nothing to describe, and the call must return
    // without a window or a log entry.
    SegnalaEccezione(QStringLiteral("FuoriDaUnCatch"));
    EXPECT_TRUE(ui->Richieste.empty());
    EXPECT_FALSE(QFile::exists(PrgConf.NomeFileLogEccezioni));
}

TEST_F(Eccezioni, PrimaDellAvvioSeiRigheSenzaLog) {
    // With this flag off the report goes to a plain message box instead of the exception dialog,
    // and no log is written even though a log name is configured.
    FrameworkAvviato = false;
    try {
        throw EFCreateError(QStringLiteral("no"));
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("Avvio"), {QStringLiteral("a"), QStringLiteral("b")});
    }
    const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::MessageBox).Richiesta;
    EXPECT_EQ(r.FlagMessageBox, 64u + 262144u);
    // Six labelled fields spread over eleven lines: only the first of the caller's rows carries
    // "Messaggio supp.", the second follows bare, and the advice takes five lines.
    EXPECT_EQ(r.Testo.split(QStringLiteral("\r\n")),
              (QStringList{QStringLiteral("Tipo eccezione: EFCreateError"),
                           QStringLiteral("Eccezione catturata dalla funzione: Avvio"),
                           QStringLiteral("Messaggio: no"), QStringLiteral("Messaggio supp.: a"),
                           QStringLiteral("b"),
                           QStringLiteral("Suggerimento: Questo errore si verifica per i seguenti motivi"),
                           QStringLiteral("Nome file non valido"),
                           QStringLiteral("Attributo del file impostato a sola lettura"),
                           QStringLiteral("Verificare i diritti di lettura/scrittura del Server di rete"),
                           QStringLiteral("Antivirus che interferisce con gli attributi del file (Provare a "
                                          "disabilitare l'antivirus)"),
                           QStringLiteral("ErrorCode: 0")}));
    EXPECT_FALSE(QFile::exists(PrgConf.NomeFileLogEccezioni));
}

TEST_F(Eccezioni, ErroriDelMotoreCodiceESuggerimenti) {
    struct Caso {
        std::vector<uint16_t> codici;
        int atteso;
        bool suggerimenti;
    };
    // A code that has advice is preferred wherever it stands: 11013 is second in its list, 9218
    // first in its own. With {1, 2} neither has any, and the last code, 2, is reported.
    for (const Caso& c :
         {Caso{{1, 11013}, 11013, true}, Caso{{9218, 5}, 9218, true}, Caso{{1, 2}, 2, false}}) {
        std::vector<TDBEngineErrore> errori;
        for (uint16_t k : c.codici)
            errori.push_back(TDBEngineErrore{3, k, 1, -7, QStringLiteral("err")});
        try {
            throw EDBEngineError(QStringLiteral("motore"), errori);
        } catch (...) {
            SegnalaEccezione(QStringLiteral("Legacy"));
        }
        const QString esteso = ui->Ultima(TTipoRichiesta::Eccezione).Richiesta.TestoEspanso;
        // The carriage return after the number closes the match: without it an expected 2 would
        // also be found in a longer code such as 2627.
        EXPECT_TRUE(esteso.contains(QStringLiteral("ErrorCode: \r\n") + QString::number(c.atteso) + u'\r'));
        EXPECT_EQ(esteso.contains(u"Suggerimento: "), c.suggerimenti);
        // The advice depends on the exception's type too: the lines meant for file creation must
        // not show up for engine errors.
        EXPECT_FALSE(esteso.contains(u"Nome file non valido"));
    }
    const QString log = Cp1252::AnsiToString(LeggiBytes(PrgConf.NomeFileLogEccezioni));
    // The log lists the engine errors one by one, not just the chosen code. This block, with error
    // code 1 first of two, comes from the lists {1, 11013} and {1, 2}.
    EXPECT_TRUE(
        log.contains(u"Numero di errori: 2\r\n\r\n****************************************\r\n"
                     u"Messaggio: err\r\nErrore : \r\nCategoria: 3\r\nError code: 1\r\nSub code: 1\r\n"
                     u"Native error: -7\r\n\r\n"));
}

TEST_F(Eccezioni, SenzaNomeLogOCartellaMancante) {
    // An empty name turns logging off without being a failure: the dialog still appears, no
    // message box follows and the folder stays empty.
    PrgConf.NomeFileLogEccezioni.clear();
    try {
        GeneraEccezione(QStringLiteral("x"), QStringLiteral("F"));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("F"));
    }
    EXPECT_EQ(ui->Conta(TTipoRichiesta::Eccezione), 1u);
    EXPECT_EQ(ui->Conta(TTipoRichiesta::MessageBox), 0u);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // The folder "manca" does not exist, so the log cannot be created. That second failure is told
    // in a message box naming the function given to the report, "Salva", not the "F" that raised
    // the exception.
    PrgConf.NomeFileLogEccezioni = dir.filePath(QStringLiteral("manca/ErrorLog.txt"));
    try {
        GeneraEccezione(QStringLiteral("x"), QStringLiteral("F"));
    } catch (...) {
        SegnalaEccezione(QStringLiteral("Salva"));
    }
    const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::MessageBox).Richiesta;
    EXPECT_EQ(r.Testo, u"Doppia eccezione in *DettaglioEccezione*: (Salva)");
    EXPECT_EQ(r.Caption, u"Errore");
    EXPECT_EQ(r.FlagMessageBox, 16u);
}

TEST_F(Eccezioni, GeneraEccezioneTesti) {
    struct Caso {
        QString testo, funzione, atteso;
    };
    // Without a function name the text is passed on unchanged; with one, a line naming the
    // function goes before it.
    for (const Caso& c : {Caso{QStringLiteral("abc"), QString(), QStringLiteral("abc")},
                          Caso{QStringLiteral("abc"), QStringLiteral("F"),
                               QStringLiteral("Eccezione generata dalla funzione: F\r\nabc")}}) {
        try {
            GeneraEccezione(c.testo, c.funzione);
        } catch (const Exception& e) {
            EXPECT_EQ(e.Messaggio(), c.atteso);
            EXPECT_EQ(e.ClassName(), u"Exception");
        }
    }
    try {
        GeneraEccezioneRighe({QStringLiteral("a"), QStringLiteral("b")}, QString());
    } catch (const Exception& e) {
        EXPECT_EQ(e.Messaggio(), u"a\r\nb");
    }
}

TEST_F(Eccezioni, GeneraEccezioneOSTesti) {
    // A code of 0 means that errno is consulted, so it is cleared first. With both at zero the
    // message is the generic one, and neither the detail nor the function name appears in it.
    errno = 0;
    try {
        GeneraEccezioneOS(0, QStringLiteral("dettaglio"), QStringLiteral("F"));
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Messaggio(), u"A call to an OS function failed");
        EXPECT_EQ(e.ErrorCode(), 0);
    }
    try {
        GeneraEccezioneOSRighe(ENOENT, {QStringLiteral("SafeDeleteFile"), QStringLiteral("File: /x")},
                               QStringLiteral("F"));
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        // The system's description is taken from strerror instead of being written out, as its
        // wording depends on platform and locale. The function name follows it, then the caller's
        // rows, each ended by CRLF.
        EXPECT_EQ(
            e.Messaggio(),
            QStringLiteral("System Error.  Code: %1.\r\n").arg(ENOENT) +
                QString::fromLocal8Bit(strerror(ENOENT)) +
                QStringLiteral(" Eccezione generata dalla funzione: F\r\n SafeDeleteFile\r\nFile: /x\r\n"));
    }
    // Here the argument is 0 again but errno is not, so the exception must carry the value of
    // errno.
    errno = EACCES;
    try {
        GeneraEccezioneOS(0, QString(), QString());
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), EACCES);
    }
}

// The first argument selects the outcome: 0 does nothing, 1 shows a message, 2 throws. None of
// them writes to the log.
TEST_F(Eccezioni, SegnalaErrorePerModo) {
    SegnalaErrore(0, {QStringLiteral("a")}, QStringLiteral("F"));
    EXPECT_TRUE(ui->Richieste.empty());
    SegnalaErrore(1, {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("F"));
    const TRichiestaUi& r = ui->Ultima(TTipoRichiesta::Messaggio).Richiesta;
    EXPECT_EQ(r.Testo, u"Nome funzione : F\r\na\r\nb");
    EXPECT_EQ(r.Heading, u"Errore");
    SegnalaErrore(1, {QStringLiteral("a")}, QString());
    EXPECT_EQ(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo, u"a");
    EXPECT_THROW(SegnalaErrore(2, {QStringLiteral("a")}, QStringLiteral("F")), Exception);
    EXPECT_FALSE(QFile::exists(PrgConf.NomeFileLogEccezioni));
}

TEST_F(Eccezioni, TerminaApplicazione) {
    // Refusing the question must leave the program running: no exception, and the terminated flag
    // still false.
    ui->PremiBottone(1); // "No"
    EXPECT_NO_THROW(TerminaApplicazione(true, QStringLiteral("Chiudere l'applicazione?")));
    EXPECT_FALSE(ApplicazioneTerminata);
    const TRichiestaUi& q = ui->Ultima(TTipoRichiesta::Domanda).Richiesta;
    EXPECT_EQ(q.Testo, u"Chiudere l'applicazione?");
    EXPECT_EQ(q.Heading, u"Conferma");
    EXPECT_EQ(q.BottoneDefault, 0);

    // With false no question is put: the user gets a message, the flag is set and EAbort unwinds
    // the stack, a type the reporting functions pass over in silence.
    EXPECT_THROW(TerminaApplicazione(false, QString()), EAbort);
    EXPECT_TRUE(ApplicazioneTerminata);
    EXPECT_EQ(ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo, u"Applicazione terminata");
    // Once the flag is set a further call must do nothing, so the number of requests is compared
    // before and after it.
    const size_t richieste = ui->Richieste.size();
    EXPECT_NO_THROW(TerminaApplicazione(true, QStringLiteral("?")));
    EXPECT_EQ(ui->Richieste.size(), richieste);
}

// Two processes append 500 entries each to the same log: every entry stays whole.
TEST_F(Eccezioni, DueProcessiNonMescolanoLeVoci) {
    const QString log = PrgConf.NomeFileLogEccezioni;
    QProcess a, b;
    a.start(QStringLiteral(IVA_HELPER_PROCESSI),
            {QStringLiteral("log"), log, QStringLiteral("500"), QStringLiteral("AAA")});
    // Both processes are started before either is waited for, so that their writes can overlap.
    b.start(QStringLiteral(IVA_HELPER_PROCESSI),
            {QStringLiteral("log"), log, QStringLiteral("500"), QStringLiteral("BBB")});
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    ASSERT_EQ(a.exitCode(), 0);
    ASSERT_EQ(b.exitCode(), 0);

    const QString testo = Cp1252::AnsiToString(LeggiBytes(log));
    const QString separatore = QString(50, u'#') + QStringLiteral("\r\n");
    ASSERT_TRUE(testo.startsWith(separatore));
    // The leading separator is cut off first, otherwise split would return an empty piece ahead of
    // the entries and the count would be 1001.
    const QStringList voci = testo.mid(separatore.size()).split(separatore);
    ASSERT_EQ(voci.size(), 1000);
    QSet<QString> viste;
    for (const QString& v : voci) {
        ASSERT_TRUE(v.startsWith(u"\r\nData: ")) << v.toStdString();
        ASSERT_TRUE(v.endsWith(u"\r\n\r\n\r\n")) << v.toStdString();
        const QString tag = v.contains(u"AAA") ? QStringLiteral("AAA") : QStringLiteral("BBB");
        // An entry holding both tags would mean that the two processes' writes were mixed.
        EXPECT_FALSE(v.contains(tag == u"AAA" ? u"BBB" : u"AAA"));
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\r\n") + tag + QStringLiteral(" voce (\\d+)\r\n")).match(v);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_TRUE(v.contains(QStringLiteral("\r\n") + tag + QStringLiteral(" riga 1\r\n") + tag +
                               QStringLiteral(" riga 2\r\n")));
        EXPECT_EQ(v.count(u"***Informazioni di sistema***"), 1);
        // The tag is part of the key because both processes number their own entries. With 1000
        // pieces, 1000 distinct keys mean that no entry was lost or written twice.
        viste.insert(tag + m.captured(1));
    }
    EXPECT_EQ(viste.size(), 1000);
}
