// The mail hand-over: a stub "xdg-email" put first on PATH records what the
// desktop's mail program would receive (recipient, subject, body,
// attachment); the print list's "Crea E-Mail" takes the address from the
// taxpayer registry.

#include "filing/stampa/LibEmail.h"
#include "filing/stampa/LibPrnPDF.h"
#include "filing/stampa/LibStampanti.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "support/DatabaseProva.h"
#include "support/ScriptedUiPort.h"
#include "support/StampaQt.h"
#include "taxpayers/LibRegistroTelematici.h"

#include "pdf/SupportoPdf.h"

#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each argument on a line of its own, then the end marker; body lines keep
// their own line breaks, so the arguments are written NUL-separated.
const char* const Stub = "#!/bin/sh\n"
                         "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$(dirname \"$0\")/argomenti\"\n"
                         "exit ${STUB_EXIT:-0}\n";

} // namespace

// Puts a stub named xdg-email ahead of the real one on PATH, lets the mail code start it, and
// reads back the arguments it wrote to a file beside itself. SetUp installs the stub and the
// sender's name; Argomenti and Dopo turn the file into values to compare. PATH, STUB_EXIT, PrgConf
// and the sender's name are process-wide, so TearDown puts them back or clears them for the next
// test. Messages meant for the user are collected in m_ui.
class Email : public ::testing::Test {
protected:
    void SetUp() override {
        AzzeraPrgConf();
        ASSERT_TRUE(m_dir.isValid());
        PrgConf.Dirs.Temp = m_dir.path() + QStringLiteral("/");
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        m_bin = m_dir.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(m_bin));
        QFile s(m_bin + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(Stub);
        // Closed before it is run, so the script is complete on disk and no longer open for
        // writing.
        s.close();
        // Without the execute permission the search along PATH would pass over the stub.
        s.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_path = qgetenv("PATH");
        // The old PATH stays behind the stub's folder because the script itself calls dirname. The
        // old value is saved first for TearDown.
        qputenv("PATH", QFile::encodeName(m_bin) + ':' + m_path);
        IntermediarioAttivoCognome = QStringLiteral("STUDIO VERDI");
        IntermediarioAttivoNome.clear();
    }
    void TearDown() override {
        qputenv("PATH", m_path);
        // Otherwise a test that asks for a failing exit code would make the stub fail in later
        // tests too.
        qunsetenv("STUB_EXIT");
        IntermediarioAttivoCognome.clear();
        AzzeraPrgConf();
    }
    // The arguments the mail program received; empty when it was not started.
    QStringList Argomenti() const {
        QFile f(m_bin + QStringLiteral("/argomenti"));
        // The stub creates this file when it runs, so a missing file means that it was not
        // started.
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList a = QString::fromUtf8(f.readAll()).split(QChar(0));
        // Each argument ends with a NUL, so the split leaves one empty piece at the end: "a", NUL,
        // "b", NUL gives "a", "b" and "". Removing just one piece keeps a last argument that is
        // really empty.
        if (!a.isEmpty() && a.last().isEmpty()) a.removeLast();
        return a;
    }
    // Returns the argument that follows the first occurrence of the option, or an empty string
    // when the option is absent or has nothing after it.
    static QString Dopo(const QStringList& a, const QString& opzione) {
        const qsizetype i = a.indexOf(opzione);
        return i >= 0 && i + 1 < a.size() ? a[i + 1] : QString();
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QByteArray m_path;
    TUiScriptata m_ui{true};
};

TEST_F(Email, IndirizzoOggettoEAllegatoArrivanoAlProgrammaDiPosta) {
    const QString allegato = m_dir.filePath(QStringLiteral("IVA-RSSMRA80A01H501U.PDF"));
    ASSERT_TRUE(CreaPdfProva(allegato, 1, QStringLiteral("Dichiarazione")));
    ASSERT_TRUE(MakeEmail(QStringLiteral("Mario.Rossi@Esempio.IT"), QString(), allegato, {}));
    const QStringList a = Argomenti();
    ASSERT_FALSE(a.isEmpty());
    // The address is the last argument and arrives in lower case, although it was given in mixed
    // case.
    EXPECT_EQ(a.last(), QStringLiteral("mario.rossi@esempio.it"));
    // With no subject given, one is made from the attachment's file name without its folder, while
    // --attach keeps the full path.
    EXPECT_EQ(Dopo(a, "--subject"), QStringLiteral("Invio: IVA-RSSMRA80A01H501U.PDF"));
    EXPECT_EQ(Dopo(a, "--attach"), allegato);
    const QStringList corpo = Dopo(a, "--body").split(u'\n');
    // Guards the fixed indexes used below.
    ASSERT_GE(corpo.size(), 8);
    // No body lines given: a single empty line first.
    EXPECT_EQ(corpo[0], QString());
    EXPECT_EQ(
        corpo[1],
        QStringLiteral("Invio del documento: IVA-RSSMRA80A01H501U.PDF relativo a: Dichiarazione IVA - 2025"));
    EXPECT_EQ(corpo[3], QStringLiteral("Distinti Saluti"));
    EXPECT_EQ(corpo[5], QStringLiteral("STUDIO VERDI"));
    EXPECT_TRUE(
        corpo.last().startsWith(QStringLiteral("Le informazioni contenute nella presente comunicazione")));
}

TEST_F(Email, CorpoConRigheETestoDellUtente) {
    PrgConf.Impostazioni.Utente.TestoEMail = QStringLiteral("In allegato la dichiarazione.");
    // Composes the message without starting any program, so the fields can be checked directly.
    // The given subject is kept, and the user's text appears between the body lines and the
    // closing.
    const TMessaggioEmail m =
        ComponiEmail(QString(), QStringLiteral("Oggetto mio"), QString(), {QStringLiteral("Riga uno")});
    EXPECT_EQ(m.Oggetto, QStringLiteral("Oggetto mio"));
    EXPECT_EQ(m.Indirizzo, QString());
    const QStringList corpo = m.Corpo.split(u'\n');
    EXPECT_EQ(corpo.mid(0, 6),
              (QStringList{"", "Riga uno", "", "In allegato la dichiarazione.", "", "Distinti Saluti"}));
    // With neither a subject nor an attachment there is nothing to build a subject from, so it
    // stays empty and gets no "Invio: " prefix.
    EXPECT_EQ(ComponiEmail(QString(), QString(), QString(), {}).Oggetto, QString());
}

TEST_F(Email, SenzaProgrammaDiPostaLoDice) {
    // Replaces PATH instead of extending it, with a folder that is not created, so no xdg-email
    // can be found, not even one installed on the machine.
    qputenv("PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("vuota"))));
    EXPECT_FALSE(MakeEmail(QStringLiteral("a@b.it"), QString(), QString(), {}));
    ASSERT_EQ(m_ui->Conta(TTipoRichiesta::Messaggio), 1u);
    EXPECT_EQ(m_ui->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Impossibile creare email\r\nNessun client di posta predefinito trovato"));
    // A missing program is an ordinary message; the exception kind is kept for a program that was
    // found but failed.
    EXPECT_EQ(m_ui->Conta(TTipoRichiesta::Eccezione), 0u);
}

TEST_F(Email, UnRifiutoDelProgrammaVieneSegnalato) {
    // The stub inherits this variable and exits with 3. MakeEmail returns false for it, so it has
    // to wait for the program and look at its exit code.
    qputenv("STUB_EXIT", "3");
    EXPECT_FALSE(MakeEmail(QStringLiteral("a@b.it"), QString(), QString(), {}));
    ASSERT_EQ(m_ui->Conta(TTipoRichiesta::Eccezione), 1u);
    EXPECT_TRUE(m_ui->Ultima(TTipoRichiesta::Eccezione)
                    .Richiesta.TestoEspanso.contains(QStringLiteral("Address: a@b.it")));
}

// The print list's "Crea E-Mail": the address of the row's taxpayer from the registry.
TEST_F(Email, CreaEmailDallaListaDiStampa) {
    TDBParams params;
    // The definitions source comes first because the resource list is loaded through it; the list
    // and the open database are then in place before the registry table is created.
    SetSorgenteFileDefinizioni(std::make_shared<TSorgenteFileCartella>(QStringLiteral(IVA_DEFINIZIONI_DIR)));
    TMessaggiRes messaggi;
    ASSERT_TRUE(CaricaResInfoList(QStringLiteral("IVA-2025.INF"), messaggi));
    // A fatal assertion inside a helper leaves just the helper, so the wrapper is what stops the
    // test.
    ASSERT_NO_FATAL_FAILURE(ApriDatabaseDiProva(false, m_dir, QStringLiteral("dati_mail"), params));
    ASSERT_TRUE(CreaTabella(0, TOpzioniCreaTabella{QString(), QString(), false, true}));
    ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(0, 0), {"key1", "cogn_rag_s", "nome", "email"},
                                  {"RSSMRA80A01H501U", "ROSSI", "MARIO", "Mario.Rossi@Esempio.it"}));
    const QString doc = m_dir.filePath(QStringLiteral("doc.pdf"));
    ASSERT_TRUE(CreaPdfProva(doc, 1, QStringLiteral("Doc")));
    const QString lista = m_dir.filePath(QStringLiteral("lista.txt"));
    QFile f(lista);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One row of the print list: code, surname, name and document path, separated by bars. It
    // holds no address, so the one that reaches the stub must come from the registry row with the
    // same code.
    f.write(("RSSMRA80A01H501U|ROSSI|MARIO|" + doc + "\r\n").toLatin1());
    // Closed before the form is built on it, so that the whole line can be read.
    f.close();

    TPrnPDFForm form(lista);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    auto* b = form.findChild<QToolButton*>(QStringLiteral("BtnEmail"));
    ASSERT_TRUE(b && b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
    const QStringList a = Argomenti();
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a.last(), QStringLiteral("mario.rossi@esempio.it"));
    EXPECT_EQ(Dopo(a, "--subject"), QStringLiteral("Invio: doc.pdf"));
    EXPECT_EQ(Dopo(a, "--attach"), doc);
    form.close();
    // Undone in reverse: the form is closed first, then the connection, the resource list and the
    // definitions source.
    ChiudiConnessioneSQLServer(UniDB);
    LiberaResInfoList();
    SetSorgenteFileDefinizioni(nullptr);
}
