// The program update against the loopback server: version compare, the
// check and its messages, the download of the setup and its arming, the
// refusals (origin, scheme, file name, digest) and the download window.

#include "SupportoDownload.h"

#include "filing/LibUpgrade.h"
#include "framework/LibIniFile.h"
#include "framework/LibPrgConf.h"
#include "support/FinestreProva.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// 300002 bytes, opening with the letters that mark a Windows executable.
const QByteArray SETUP = QByteArray("MZ") + QByteArray(300000, 's');

class AggiornamentoProva : public DownloadProva {
protected:
    void SetUp() override {
        DownloadProva::SetUp();
        PrgConf.UpgradeInfo.Disabled = false;
        PrgConf.UpgradeInfo.Build = QStringLiteral("25.1.0.3");
        PrgConf.UpgradeInfo.UrlFileIni = m_server->Url(QStringLiteral("/uptxt/set-iva-25-zr.txt"));
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        m_server->ImpostaCorpo(QStringLiteral("/dwl/setup-iva-2025.exe"), SETUP);
    }
    // The update settings announcing a version; extra lines are appended to "Globale".
    void Impostazioni(const QString& versione, const QString& fileName = QStringLiteral("setup-iva-2025.exe"),
                      const QString& url1 = QString(), const QString& extra = QString()) {
        // Without an address of its own the setup is announced on the server that also serves the
        // settings, the one origin the check accepts here.
        const QString u = url1.isEmpty() ? m_server->Url(QStringLiteral("/dwl/setup-iva-2025.exe")) : url1;
        // extra comes last and no other section follows, so its lines still belong to "Globale".
        // Each must end in CR LF.
        m_server->ImpostaCorpo(QStringLiteral("/uptxt/set-iva-25-zr.txt"),
                               (QStringLiteral("[Globale]\r\nVersione=") + versione +
                                QStringLiteral("\r\nMessaggio=Nuova versione del programma\r\nFileName=") +
                                fileName + QStringLiteral("\r\nUrl1=") + u + QStringLiteral("\r\n") + extra)
                                   .toUtf8());
    }
    // The folder's path already ends in a separator, so names are simply appended.
    QString Setup() const { return PrgConf.Dirs.Aggiornamenti + QStringLiteral("setup-iva-2025.exe"); }
};

} // namespace

TEST(ConfrontoVersioni, ParteAPartePerNumero) {
    const struct {
        const char* A;
        const char* B;
        int Atteso;
    } casi[] = {
        {"25.1.0.3", "25.1.0.12", -1}, {"25.1.0.12", "25.1.0.3", 1}, {"25.1.0.3", "25.1.0.3", 0},
        {"25.2.0.0", "25.1.9.99", 1},  {"9.0.0.0", "10.0.0.0", -1},  {"25.1", "25.1.0.0", 0},
        {"25.1.x.1", "25.1.0.1", 0},   {"", "0.0.0.0", 0},           {"25.1.0.3.7", "25.1.0.3", -1},
        {"26", "25.9.9.9", 1},         {" 25.1.0.4", "25.1.0.3", 1},
    };
    for (const auto& c : casi)
        EXPECT_EQ(Upgrade::ConfrontaVersioni(QString::fromLatin1(c.A), QString::fromLatin1(c.B)), c.Atteso)
            << c.A << " vs " << c.B;
}

TEST_F(AggiornamentoProva, VersionePiuNuovaChiedeScaricaEArmaIlSetup) {
    // The digest is announced in capitals, so the comparison may not depend on the case of its
    // letters.
    Impostazioni(QStringLiteral("25.1.0.12"), QStringLiteral("setup-iva-2025.exe"), QString(),
                 QStringLiteral("Sha256=") + Sha256(SETUP).toUpper() + QStringLiteral("\r\n"));
    // The answer is queued in advance, because the question is put and answered inside
    // CheckUpgrade().
    m_ui->Port().PremiBottone(0); // Si
    CheckUpgrade();
    ASSERT_EQ(m_ui->Port().Conta(TTipoRichiesta::Domanda), 1u);
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
              QStringLiteral(
                  "Nuova versione del programma\r\nVersione: 25.1.0.12\r\nProcedere con l'aggiornamento?"));
    EXPECT_EQ(LeggiFile(Setup()), SETUP);
    // Arming means leaving the setup's path here, as the command to start when the program exits.
    EXPECT_EQ(PrgConf.LastCommandBeforeExit, Setup());
    const TRichiestaUi& fine = m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta;
    EXPECT_EQ(fine.Caption, QStringLiteral("Aggiornamento programma"));
    EXPECT_EQ(fine.Testo,
              QStringLiteral("Download del file: setup-iva-2025.exe completato.\r\n\r\nAl termine "
                             "dell'applicazione verrà avviato il programma di installazione:\r\n") +
                  Setup());
    // One request only: the file is fetched once, with no separate try beforehand.
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/dwl/setup-iva-2025.exe")), 1);
}

TEST_F(AggiornamentoProva, StessaVersioneNessunAggiornamento) {
    // The announced version equals the one running, and only a higher one counts as an update.
    Impostazioni(QStringLiteral("25.1.0.3"));
    CheckUpgrade();
    EXPECT_EQ(Messaggi(),
              (QStringList{QStringLiteral("Nessun aggiornamento del programma disponibile"),
                           QStringLiteral("In questo momento non sono disponibili aggiornamenti.")}));
    // No question was asked and the setup was never requested, so the settings file alone decided.
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Domanda), 0u);
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/dwl/setup-iva-2025.exe")), 0);
    EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
}

TEST_F(AggiornamentoProva, ServerIrraggiungibileSpiegaLeCause) {
    CheckUpgrade(); // the settings file is not there: 404
    EXPECT_EQ(Messaggi(),
              QStringList{QStringLiteral("Impossibile raggiungere il sito per effettuare l'aggiornamento.\r\n"
                                         "Errore: file non trovato sul server (HTTP 404)\r\n"
                                         "Possibili cause: \r\n- Problemi tecnici legati alla connessione\r\n"
                                         "- L'aggiornamento è stato rimosso dal server")});
    // Disabled updates do nothing at all.
    PrgConf.UpgradeInfo.Disabled = true;
    CheckUpgrade();
    // Still the one message of the first call, and one request in all, the one that got the 404:
    // when disabled, the check returns before it contacts the server.
    EXPECT_EQ(Messaggi().size(), 1);
    EXPECT_EQ(m_server->RichiesteTotali(), 1);
}

TEST_F(AggiornamentoProva, RispostaNoNonScarica) {
    Impostazioni(QStringLiteral("25.1.0.12"));
    // The second button declines. The settings have been read by then, but the setup is neither
    // fetched nor armed.
    m_ui->Port().PremiBottone(1); // No
    CheckUpgrade();
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/dwl/setup-iva-2025.exe")), 0);
    EXPECT_FALSE(QFile::exists(Setup()));
    EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
}

TEST_F(AggiornamentoProva, TabellePiuNuoveScaricanoIlLoroSetup) {
    // The program itself is up to date, so any question and any download below can only come from
    // the tables.
    Impostazioni(QStringLiteral("25.1.0.3"));
    // The tables are checked only through an address of their own, which the other tests of this
    // fixture don't set.
    PrgConf.UpgradeInfo.UrlFileTab = m_server->Url(QStringLiteral("/uptxt/set-tab-v25.txt"));
    m_server->ImpostaCorpo(QStringLiteral("/dwl/setup-tab.exe"), "tabelle");
    m_server->ImpostaCorpo(
        QStringLiteral("/uptxt/set-tab-v25.txt"),
        ("[Globale]\r\nVersione=2025.02\r\nMessaggio=Nuove tabelle\r\nFileName=setup-tab.exe\r\n"
         "Url1=" +
         m_server->Url(QStringLiteral("/dwl/setup-tab.exe")) +
         "\r\nFileNameCheckVersion=tabelle-2025.inf\r\nSha256=" + Sha256("tabelle") + "\r\n")
            .toUtf8());
    m_ui->Port().PremiBottone(0);
    CheckUpgrade();
    // The program's check reports first; its negative result doesn't stop the one on the tables.
    EXPECT_EQ(Messaggi().value(0), QStringLiteral("Nessun aggiornamento del programma disponibile"));
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
              QStringLiteral("Nuove tabelle\r\nVersione: 2025.02\r\nProcedere con l'aggiornamento?"));
    EXPECT_EQ(LeggiFile(PrgConf.Dirs.Aggiornamenti + QStringLiteral("setup-tab.exe")), QByteArray("tabelle"));
    EXPECT_EQ(PrgConf.LastCommandBeforeExit, PrgConf.Dirs.Aggiornamenti + QStringLiteral("setup-tab.exe"));
}

TEST_F(AggiornamentoProva, GiaScaricatoSoloPromemoriaEArmato) {
    Impostazioni(QStringLiteral("25.1.0.12"), QStringLiteral("setup-iva-2025.exe"), QString(),
                 QStringLiteral("Sha256=") + Sha256(SETUP) + QStringLiteral("\r\n"));
    QDir().mkpath(PrgConf.Dirs.Aggiornamenti);
    // The file on disk is already the announced setup and its digest matches, so there is nothing
    // to fetch.
    ScriviFile(Setup(), SETUP);
    m_ui->Port().PremiBottone(0);
    CheckUpgrade();
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/dwl/setup-iva-2025.exe")), 0);
    EXPECT_EQ(Messaggi().last(),
              QStringLiteral("Per effettuare l'aggiornamento del programma, è indispensabile "
                             "chiudere tutti i quadri ed uscire dall'applicazione."));
    // The earlier download is armed again in this session, as the command is held in memory and
    // not derived from the file's presence.
    EXPECT_EQ(PrgConf.LastCommandBeforeExit, Setup());
}

// Plain pointers to literals, so the cases can be built before main() while GoogleTest registers
// them. The server's port isn't known then and is filled in when the test runs.
struct CasoRifiuto {
    const char* Nome;
    const char* FileName;
    const char* Url1; // "%1": the server's port
    bool Loopback;
    const char* Extra;
};

// The base fixture takes no parameter; WithParamInterface adds GetParam() without changing it for
// the tests that need none.
class RifiutoSetup : public AggiornamentoProva, public ::testing::WithParamInterface<CasoRifiuto> {};

TEST_P(RifiutoSetup, NonArmaNulla) {
    const CasoRifiuto c = GetParam();
    // False is the rule outside tests, where plain http is refused even towards this machine. It
    // must be set before the check starts.
    RegoleDownload.HttpSuLoopback = c.Loopback;
    Impostazioni(QStringLiteral("25.1.0.12"), QString::fromLatin1(c.FileName),
                 QString::fromLatin1(c.Url1).arg(m_server->Porta()), QString::fromLatin1(c.Extra));
    m_ui->Port().PremiBottone(0);
    CheckUpgrade();
    EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
    EXPECT_FALSE(QFile::exists(Setup()));
    // A name with "../" leads out of the update folder, so looking for Setup() alone could miss a
    // file written there. The test folder itself is searched for any executable.
    EXPECT_TRUE(QDir(Cartella()).entryList({QStringLiteral("*.exe")}, QDir::Files).isEmpty());
    ASSERT_GE(m_ui->Port().Conta(TTipoRichiesta::Messaggio), 1u);
    // The last word to the user has to be an error and not the notice that a download completed.
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Icona, tmErrore);
}

// The first four cases vary the digest: wrong, absent, empty, too short. Then come names that
// carry a path, with either kind of slash, and the origin: "localhost" reaches the same machine
// but is not the host that served the settings. Nome becomes part of the test's name, so it must
// be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Casi, RifiutoSetup,
    ::testing::Values(
        CasoRifiuto{"HashDiverso", "setup-iva-2025.exe", "http://127.0.0.1:%1/dwl/setup-iva-2025.exe", true,
                    "Sha256=0000000000000000000000000000000000000000000000000000000000000000\r\n"},
        CasoRifiuto{"SenzaSha256", "setup-iva-2025.exe", "http://127.0.0.1:%1/dwl/setup-iva-2025.exe", true,
                    ""},
        CasoRifiuto{"Sha256Vuoto", "setup-iva-2025.exe", "http://127.0.0.1:%1/dwl/setup-iva-2025.exe", true,
                    "Sha256=\r\n"},
        CasoRifiuto{"Sha256Corto", "setup-iva-2025.exe", "http://127.0.0.1:%1/dwl/setup-iva-2025.exe", true,
                    "Sha256=0123abcd\r\n"},
        CasoRifiuto{"NomeConPercorso", "../setup-iva-2025.exe", "http://127.0.0.1:%1/dwl/setup-iva-2025.exe",
                    true, ""},
        CasoRifiuto{"NomeConBarraRovescia", "..\\setup-iva-2025.exe",
                    "http://127.0.0.1:%1/dwl/setup-iva-2025.exe", true, ""},
        CasoRifiuto{"AltroServer", "setup-iva-2025.exe", "http://localhost:%1/dwl/setup-iva-2025.exe", true,
                    ""},
        CasoRifiuto{"HttpInProduzione", "setup-iva-2025.exe", "http://127.0.0.1:%1/dwl/setup-iva-2025.exe",
                    false, ""}),
    [](const ::testing::TestParamInfo<CasoRifiuto>& i) { return std::string(i.param.Nome); });

TEST_F(AggiornamentoProva, SenzaImprontaNienteDownloadENienteInstallazione) {
    // Neither a missing digest nor an old file of the same name lets a setup in.
    QDir().mkpath(PrgConf.Dirs.Aggiornamenti);
    // These are even the right bytes, but with no digest announced nothing can confirm it, so the
    // file is not armed.
    ScriviFile(Setup(), SETUP);
    Impostazioni(QStringLiteral("25.1.0.12"));
    m_ui->Port().PremiBottone(0);
    CheckUpgrade();
    // The refusal comes before the download: an update without a usable digest costs no transfer.
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/dwl/setup-iva-2025.exe")), 0);
    EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Aggiornamento rifiutato.\r\nErrore: l'aggiornamento pubblicato non indica "
                             "un'impronta SHA-256 (\"Sha256\") valida del file di installazione"));
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Icona, tmErrore);
}

TEST_F(AggiornamentoProva, FinestraSenzaImprontaNonArmaIlFileScaricato) {
    QDir().mkpath(PrgConf.Dirs.Aggiornamenti);
    // First no digest at all, then one of the right length that doesn't match the file served.
    for (const QString& sha : {QString(), QString(64, u'0')}) {
        SCOPED_TRACE(sha.isEmpty() ? "senza impronta" : "impronta diversa");
        m_ui->Port().Richieste.clear();
        // The window deletes itself when the transfer is over, and the guarded pointer then turns
        // null; the wait below relies on that and runs the event loop meanwhile.
        QPointer<TAggiornForm> form =
            new TAggiornForm(m_server->Url(QStringLiteral("/dwl/setup-iva-2025.exe")), Setup(), sha);
        m_server->ImpostaCorpo(QStringLiteral("/dwl/setup-iva-2025.exe"), SETUP);
        form->show();
        form->Avvia();
        QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 10000);
        // The bytes may have arrived in full, yet neither the final name nor the partial one may
        // keep them once the digest fails.
        EXPECT_FALSE(QFile::exists(Setup()));
        EXPECT_FALSE(QFile::exists(Setup() + QStringLiteral(".part")));
        EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
        ASSERT_EQ(Messaggi().size(), 1);
        // The two rounds fail for different reasons with different wordings, so either spelling is
        // accepted.
        EXPECT_TRUE(Messaggi().first().contains(QStringLiteral("SHA-256")) ||
                    Messaggi().first().contains(QStringLiteral("Sha256")))
            << Messaggi().first().toStdString();
    }
}

TEST_F(AggiornamentoProva, RifiutiSenzaRichiesteAlSetup) {
    // A refused name or origin never reaches the server at all.
    for (const char* nome : {"../setup-iva-2025.exe", "sub/setup-iva-2025.exe"}) {
        // Both names lead to another folder, one above and one below; only a bare file name is
        // acceptable.
        Impostazioni(QStringLiteral("25.1.0.12"), QString::fromLatin1(nome));
        m_ui->Port().PremiBottone(0);
        CheckUpgrade();
    }
    RegoleDownload.HttpSuLoopback = false;
    Impostazioni(QStringLiteral("25.1.0.12"));
    m_ui->Port().PremiBottone(0);
    CheckUpgrade();
    // Counts over the three attempts together: two bad names and one plain http address, and none
    // of them reached the server.
    EXPECT_EQ(m_server->Richieste(QStringLiteral("/dwl/setup-iva-2025.exe")), 0);
    // No digest is announced here either, yet the reason is the address: the scheme is checked
    // before the digest.
    EXPECT_EQ(
        m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
        QStringLiteral("Aggiornamento rifiutato.\r\nErrore: indirizzo non sicuro (è ammesso solo https): ") +
            m_server->Url(QStringLiteral("/dwl/setup-iva-2025.exe")));
}

// ---------------------------------------------------------------------------
// The download window

TEST_F(AggiornamentoProva, FinestraCompletaArmaEChiude) {
    QDir().mkpath(PrgConf.Dirs.Aggiornamenti);
    QPointer<TAggiornForm> form =
        new TAggiornForm(m_server->Url(QStringLiteral("/dwl/setup-iva-2025.exe")), Setup(), Sha256(SETUP));
    // The window is registered by its constructor, before it is shown or started, which is what
    // lets a second check find it.
    EXPECT_EQ(GetAggiornForm(), form.data());
    form->show();
    form->Avvia();
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 10000);
    // Its destruction clears the registration too, so a later check is free to start.
    EXPECT_EQ(GetAggiornForm(), nullptr);
    EXPECT_EQ(LeggiFile(Setup()), SETUP);
    EXPECT_EQ(PrgConf.LastCommandBeforeExit, Setup());
    EXPECT_EQ(Messaggi(),
              QStringList{QStringLiteral("Download del file terminato.\r\nPer effettuare l'aggiornamento "
                                         "del programma, è indispensabile\r\nchiudere tutti i quadri ed "
                                         "uscire dall'applicazione.")});
}

// A link planted at the name an update's download once used points to a
// file of the user: it is never written, and the setup armed is the one
// downloaded, a file of its own.
TEST_F(AggiornamentoProva, UnLinkAccantoAlSetupNonVieneSeguito) {
    // The folder must exist before the link and the file are made in it.
    QDir().mkpath(PrgConf.Dirs.Aggiornamenti);
    const QString vittima = PrgConf.Dirs.Aggiornamenti + QStringLiteral("vittima.dat");
    ScriviFile(vittima, "dati dell'utente");
    ASSERT_TRUE(QFile::link(vittima, Setup() + QStringLiteral(".part")));
    QPointer<TAggiornForm> form =
        new TAggiornForm(m_server->Url(QStringLiteral("/dwl/setup-iva-2025.exe")), Setup(), Sha256(SETUP));
    form->show();
    form->Avvia();
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 10000);
    EXPECT_EQ(LeggiFile(vittima), QByteArray("dati dell'utente"));
    // Writing through the link would damage the user's file, and renaming the link into place
    // would leave the setup as a link to it. This check rules out the second, the one before it
    // the first.
    EXPECT_FALSE(QFileInfo(Setup()).isSymLink());
    EXPECT_EQ(LeggiFile(Setup()), SETUP);
    EXPECT_EQ(PrgConf.LastCommandBeforeExit, Setup());
}

TEST_F(AggiornamentoProva, InterrompiNellaFinestraCancellaIlFileParziale) {
    TRispostaHttp r;
    // 300002 bytes in pieces of 5000 with 30 ms between them make 61 pieces, close to two seconds:
    // enough to press the button twice while the transfer is running.
    r.Corpo = SETUP;
    r.PezzoByte = 5000;
    r.PausaPezziMs = 30;
    m_server->Imposta(QStringLiteral("/dwl/lento.exe"), r);
    QDir().mkpath(PrgConf.Dirs.Aggiornamenti);
    QPointer<TAggiornForm> form =
        new TAggiornForm(m_server->Url(QStringLiteral("/dwl/lento.exe")), Setup(), QString());
    form->show();
    form->Avvia();
    // Waits for the first bytes, so that the interruption meets a transfer really under way with
    // something to discard.
    QTRY_VERIFY_WITH_TIMEOUT(form->Download()->Ricevuti() > 0, 5000);
    EXPECT_TRUE(Controllo<QLabel>(form.data(), "LabelDimensione")
                    ->text()
                    .startsWith(QStringLiteral("Dimensione file: ")));
    // First "No": the download goes on; then "Si".
    m_ui->Port().PremiBottone(1);
    // Declining leaves the window open and the transfer running, which the next two checks
    // confirm. The first is fatal since the second uses the window.
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("ButtonInterrompi")), Qt::LeftButton);
    ASSERT_FALSE(form.isNull());
    EXPECT_FALSE(form->Download()->IsFinito());
    m_ui->Port().PremiBottone(0);
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("ButtonInterrompi")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 5000);
    // The question names the file as it will be saved, not "lento.exe" as it is called on the
    // server.
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
              QStringLiteral("Vuoi interrompere il download del file:setup-iva-2025.exe?"));
    EXPECT_FALSE(QFile::exists(Setup()));
    EXPECT_FALSE(QFile::exists(Setup() + QStringLiteral(".part")));
    EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
}

TEST_F(AggiornamentoProva, ErroreNellaFinestraNonArma) {
    QDir().mkpath(PrgConf.Dirs.Aggiornamenti);
    // Nothing is served at this address, so the server answers with an error and the window has to
    // close by itself after telling the user.
    QPointer<TAggiornForm> form =
        new TAggiornForm(m_server->Url(QStringLiteral("/dwl/manca.exe")), Setup(), QString());
    form->show();
    form->Avvia();
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 5000);
    EXPECT_EQ(Messaggi(), QStringList{QStringLiteral("Impossibile trovare al sito.")});
    EXPECT_FALSE(QFile::exists(Setup()));
    EXPECT_TRUE(PrgConf.LastCommandBeforeExit.isEmpty());
}

TEST_F(AggiornamentoProva, UnaSolaFinestraDiDownload) {
    Impostazioni(QStringLiteral("25.1.0.12"));
    // Neither shown nor started: the mere existence of the window is enough to hold back another
    // check.
    auto* form =
        new TAggiornForm(m_server->Url(QStringLiteral("/dwl/setup-iva-2025.exe")), Setup(), QString());
    CheckUpgrade();
    // The check returns before reading even the settings, and silently, so the user isn't
    // disturbed while a download window is open.
    EXPECT_EQ(m_server->RichiesteTotali(), 0);
    EXPECT_TRUE(Messaggi().isEmpty());
    // It was never started, so no end of transfer will close it and the test has to delete it.
    delete form;
    EXPECT_EQ(GetAggiornForm(), nullptr);
}
