// The command line, the framework dispatcher and its ribbon, and the system routines.

#include "support/PiattaformaFinta.h"
#include "support/StampaQt.h"

#include "framework/LibAppHandleEvent.h"
#include "framework/LibApplicazione.h"
#include "framework/LibCommandLine.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "framework/LibSistema.h"
#include "framework/LibSplashForm.h"
#include "support/FinestreProva.h"
#include "support/ServerHttpProva.h"
#include "test_app_supporto.h"

#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------------------
// Command line

struct TCasoCommandLine {
    // Becomes the last part of the test's name through the lambda at the end of the suite, so it
    // must be unique among the cases and made of letters, digits or underscores, as GoogleTest
    // requires.
    const char* Nome;
    QStringList Parametri;
    // Upper limit on the length of the /CF value. With 16, the 19 characters of
    // RSSMRA80A01H501UXYZ are cut to the first 16; with 0 nothing is cut.
    int MaxLunghezza;
    QString Dichiarante;
    // Expected both for StartConBarraCF and for AppInfo.DisabilitaPrivacy. /CF sets the two
    // together, while /PI fills in the same declarant field and leaves both false.
    bool StartConBarraCF;
    // Depends on the order of the switches: /QUADRO=5 counts after /CF=X and gives 5, but before
    // it the result stays 0. A value that is not a number, such as VA, also gives 0.
    int ApriQuadro;
    bool ShowBoxPDF;
    uint64_t RunHandle;
    bool ExpoQuilvo;
    bool ShowSplash; // ShowSplashForm afterwards (true before)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failure would print the case as raw bytes.
void PrintTo(const TCasoCommandLine& c, std::ostream* os) {
    *os << c.Nome;
}

class CommandLine : public ::testing::TestWithParam<TCasoCommandLine> {};

// Each case runs the parser on the shared PrgConf and then compares every field a switch can
// touch, so a switch that changes something it should not also fails the case.
TEST_P(CommandLine, SiLeggeComeSpecificato) {
    const TCasoCommandLine& c = GetParam();
    // PrgConf is global and outlives a case; without the reset, a value read by an earlier case
    // could make this one pass or fail wrongly.
    AzzeraPrgConf();
    // Has to start true, because the cases look for the switches that turn it off: /CF and /PI do,
    // while /SHOWBOXPDF or /RUNHANDLE alone leave it on.
    PrgConf.ShowSplashForm = true;
    LeggiParametriCommandLineDa(c.Parametri, c.MaxLunghezza);
    EXPECT_EQ(PrgConf.SelDich.EditTextValue, c.Dichiarante);
    EXPECT_EQ(PrgConf.CommandLine.StartConBarraCF, c.StartConBarraCF);
    EXPECT_EQ(PrgConf.AppInfo.DisabilitaPrivacy, c.StartConBarraCF);
    EXPECT_EQ(PrgConf.CommandLine.ApriQuadro, c.ApriQuadro);
    EXPECT_EQ(PrgConf.CommandLine.ShowBoxPDF, c.ShowBoxPDF);
    EXPECT_EQ(PrgConf.CommandLine.RunHandle, c.RunHandle);
    EXPECT_EQ(PrgConf.CommandLine.ExpoQuilvo, c.ExpoQuilvo);
    EXPECT_EQ(PrgConf.ShowSplashForm, c.ShowSplash);
}

// The values follow the order of the struct's fields. Switch names match in either case, and one
// parameter may hold two switches: /SHOWBOXPDF/CF=ABC sets both the PDF box and the declarant.
// /EXPOQUILVO accepts true in either case, but 1 leaves it false.
INSTANTIATE_TEST_SUITE_P(
    Casi, CommandLine,
    ::testing::Values(
        TCasoCommandLine{"Niente", {}, 16, "", false, 0, false, 0, false, true},
        TCasoCommandLine{
            "CfMinuscolo", {"/cf=rssmra80a01h501u"}, 16, "RSSMRA80A01H501U", true, 0, false, 0, false, false},
        TCasoCommandLine{"CfTroppoLungo",
                         {"/CF=RSSMRA80A01H501UXYZ"},
                         16,
                         "RSSMRA80A01H501U",
                         true,
                         0,
                         false,
                         0,
                         false,
                         false},
        TCasoCommandLine{"SenzaLimite",
                         {"/CF=RSSMRA80A01H501UXYZ"},
                         0,
                         "RSSMRA80A01H501UXYZ",
                         true,
                         0,
                         false,
                         0,
                         false,
                         false},
        TCasoCommandLine{
            "QuadroPrimaDelCf", {"/QUADRO=5", "/CF=X"}, 16, "X", true, 0, false, 0, false, false},
        TCasoCommandLine{"QuadroDopoIlCf", {"/CF=X", "/QUADRO=5"}, 16, "X", true, 5, false, 0, false, false},
        TCasoCommandLine{
            "QuadroNonNumerico", {"/CF=X", "/QUADRO=VA"}, 16, "X", true, 0, false, 0, false, false},
        TCasoCommandLine{
            "PartitaIva", {"/pi=01234567890"}, 16, "01234567890", false, 0, false, 0, false, false},
        TCasoCommandLine{"ShowBoxPdf", {"/showboxpdf"}, 16, "", false, 0, true, 0, false, true},
        TCasoCommandLine{"RunHandle", {"/RUNHANDLE=4242"}, 16, "", false, 0, false, 4242, false, true},
        TCasoCommandLine{"RunHandleNonNumerico", {"/RUNHANDLE=abc"}, 16, "", false, 0, false, 0, false, true},
        TCasoCommandLine{
            "UtenteEPassword", {"/USERNAME=mario", "/PASSWORD=x"}, 16, "", false, 0, false, 0, false, true},
        TCasoCommandLine{"EsportazioneTRUE", {"/EXPOQUILVO=TRUE"}, 16, "", false, 0, false, 0, true, true},
        TCasoCommandLine{"EsportazioneTrue", {"/expoquilvo=true"}, 16, "", false, 0, false, 0, true, true},
        TCasoCommandLine{"EsportazioneUno", {"/EXPOQuilvo=1"}, 16, "", false, 0, false, 0, false, true},
        TCasoCommandLine{
            "DueSwitchInUnParametro", {"/SHOWBOXPDF/CF=ABC"}, 16, "ABC", true, 0, true, 0, false, false}),
    [](const ::testing::TestParamInfo<TCasoCommandLine>& i) { return std::string(i.param.Nome); });

// ---------------------------------------------------------------------------
// The dispatcher

class Dispatcher : public ::testing::Test {
protected:
    // The framework's hooks and the program's handler all write to the one list Comandi, so
    // comparing that list checks the order of the calls as well as their arguments.
    void SetUp() override {
        AzzeraPrgConf();
        // Starts from empty hooks, so that a command without a recorder below cannot reach a
        // function set by another test.
        AgganciApplicazione = TAgganciApplicazione{};
        AgganciApplicazione.OpenConfigForm = [this](int tag) {
            Comandi << QString("OpenConfigForm %1").arg(tag);
        };
        AgganciApplicazione.SetSkinGlb = [this](int n) { Comandi << QString("SetSkinGlb %1").arg(n); };
        AgganciApplicazione.CheckUpgrade = [this](int m) { Comandi << QString("CheckUpgrade %1").arg(m); };
        // Stands for the program behind the framework. It records the event before anything else,
        // and its 7 lets a test see that the handler's own result comes back through
        // InviaEventoApp.
        ImpostaHandlerProgramma([this](uint32_t m, int32_t w, int32_t l, THandleEventParams&) -> int32_t {
            Comandi << QString("programma %1 %2 %3").arg(m).arg(w).arg(l);
            // Message 99 is the one that makes the handler fail, for the test of how the
            // dispatcher reports exceptions.
            if (m == 99) throw Exception("guasto nel programma");
            return 7;
        });
    }
    // The lambdas hold this, and GoogleTest destroys the fixture after each test: hooks left in
    // the globals would then point to a dead object.
    void TearDown() override {
        AgganciApplicazione = TAgganciApplicazione{};
        HandleEventGlobale = nullptr;
    }
    TAmbienteProva Ambiente;
    QStringList Comandi;
};

// The recorded text shows the numbers behind the names: message 80 with command 50004. The tag 3
// reaches both the hook and the program, and the result is the program's 7.
TEST_F(Dispatcher, IlComandoDelFrameworkCorrePrimaEIlProgrammaRiceveLoStessoEvento) {
    EXPECT_EQ(InviaEventoApp(MSG_ON_MENU, CMD_IMPOSTAZIONI, 3), 7);
    EXPECT_EQ(Comandi, QStringList({"OpenConfigForm 3", "programma 80 50004 3"}));
}

// The number 50004 is a command only inside MSG_ON_MENU. Under message 94 it is a plain parameter,
// so no hook runs and the program alone receives it.
TEST_F(Dispatcher, UnAltroEventoConLoStessoParametroNonEUnComando) {
    InviaEventoApp(MSG_OPEN_MASKFORM, CMD_IMPOSTAZIONI, 0);
    EXPECT_EQ(Comandi, QStringList({"programma 94 50004 0"}));
}

// The theme number is the command minus 50301, so 50326 gives 25. Commands outside the two ranges,
// including the gap from 50319 to 50325, give -1.
TEST_F(Dispatcher, IComandiDiTemaDannoIlNumeroDelTema) {
    const std::vector<std::pair<int, int>> casi = {{50301, 0},  {50318, 17}, {50319, -1}, {50325, -1},
                                                   {50326, 25}, {50333, 32}, {50300, -1}, {50334, -1}};
    for (const auto& [id, skin] : casi)
        EXPECT_EQ(GetSkinDaComando(id), skin) << id;
    InviaEventoApp(MSG_ON_MENU, 50326, 0);
    // 50320 falls in the gap, so SetSkinGlb is not called, yet the program still receives the
    // event.
    InviaEventoApp(MSG_ON_MENU, 50320, 0);
    EXPECT_EQ(Comandi, QStringList({"SetSkinGlb 25", "programma 80 50326 0", "programma 80 50320 0"}));
}

// The exception stops inside InviaEventoApp: the caller gets 0 in place of 7, and the message
// shown carries the three numbers of the event that failed.
TEST_F(Dispatcher, UnEccezioneDelProgrammaSiSegnalaConLeRigheDellEventoEDaZero) {
    EXPECT_EQ(InviaEventoApp(99, 5, 6), 0);
    EXPECT_TRUE(Ambiente.Port->Contiene("AppHandleEvent"));
    EXPECT_TRUE(Ambiente.Port->Contiene("Msg: 99"));
    EXPECT_TRUE(Ambiente.Port->Contiene("WParam: 5"));
    EXPECT_TRUE(Ambiente.Port->Contiene("LParam: 6"));
}

TEST_F(Dispatcher, IlMenuStrumentiSenzaAggiornamentiNonHaIlGruppo) {
    PrgConf.UpgradeInfo.Disabled = true;
    TRibbon ribbon;
    CreaMenuStrumentiSu(&ribbon);
    // Asked for in lower case here and with a capital in the next test; both must find the same
    // tab.
    TRibbonTab* tab = ribbon.GetRibbonTab("strumenti");
    // An ASSERT and not an EXPECT, because the pointer is used on the next lines and a null one
    // would crash the whole run.
    ASSERT_NE(tab, nullptr);
    EXPECT_NE(tab->GetGroup("Impostazioni"), nullptr);
    EXPECT_NE(tab->GetGroup("Aspetto"), nullptr);
    EXPECT_EQ(tab->GetGroup("Aggiornamenti"), nullptr);
    ASSERT_NE(ribbon.GetBarItemById(CMD_TEMA), nullptr);
    // The 26 entries agree with the two command ranges: 18 from 50301 to 50318 and 8 from 50326 to
    // 50333.
    EXPECT_EQ(ribbon.GetBarItemById(CMD_TEMA)->Menu->actions().size(), 26);
    EXPECT_EQ(ribbon.GetBarItemById(50331)->Caption, "Piatto grigio scuro");
}

TEST_F(Dispatcher, IlMenuStrumentiConAggiornamentiEIlClicArrivaAlProgramma) {
    PrgConf.UpgradeInfo.UrlFileIni = "http://127.0.0.1/uptxt/set-iva-25-zr.txt";
    // Theme 2 belongs to command 50301 + 2 = 50303, the entry expected to be ticked below.
    PrgConf.Impostazioni.Utente.CurrentSkin = 2;
    TRibbon ribbon;
    // Joins the ribbon to the dispatcher: without this callback a click would not become an
    // MSG_ON_MENU event and Comandi would stay empty.
    ribbon.SetComando([](int id, int tag) { InviaEventoApp(MSG_ON_MENU, id, tag); });
    CreaMenuStrumentiSu(&ribbon);
    ASSERT_NE(ribbon.GetRibbonTab("Strumenti")->GetGroup("Aggiornamenti"), nullptr);
    EXPECT_TRUE(ribbon.GetBarItemById(50303)->Selezionato());
    EXPECT_FALSE(ribbon.GetBarItemById(50301)->Selezionato());
    ribbon.show();
    // Two ways in are tried, a mouse click on a button and a direct trigger of a menu action. Each
    // must give the framework's call first and the program's event second.
    QTest::mouseClick(ribbon.GetBarItemById(CMD_RICERCA_AGGIORNAMENTI)->Bottone, Qt::LeftButton);
    ribbon.GetBarItemById(50302)->Azione->trigger();
    EXPECT_EQ(Comandi, QStringList({"CheckUpgrade 1", "programma 80 50007 0", "SetSkinGlb 1",
                                    "programma 80 50302 0"}));
}

// ---------------------------------------------------------------------------
// The "Tema" sub-menu while no layer applies skins: one choice, kept.

class MenuTema : public ::testing::Test {
protected:
    // SetSkinGlb is left empty on purpose of the case under test: the choice must then end up in
    // CurrentSkin without it.
    void SetUp() override {
        AzzeraPrgConf();
        PrgConf.UpgradeInfo.Disabled = true;
        AgganciApplicazione = TAgganciApplicazione{};
        AgganciApplicazione.SalvaImpostazioni = [this] {
            // Notes the theme number at the moment of saving, so the list also proves that
            // CurrentSkin is updated before the settings are saved.
            Salvati << PrgConf.Impostazioni.Utente.CurrentSkin;
            return true;
        };
    }
    void TearDown() override { AgganciApplicazione = TAgganciApplicazione{}; }

    // Opens the sub-menu with the mouse as a user does and clicks the entry
    // with that caption; the menu runs its own loop meanwhile.
    static void Scegli(TRibbon& ribbon, const QString& caption) {
        // The ribbon's button is found by its object name, which is BarItem followed by the
        // command's number.
        auto* bottone = ribbon.findChild<QToolButton*>(QString("BarItem%1").arg(CMD_TEMA));
        // A failed ASSERT returns from this function only, and the calling test goes on. It also
        // requires the function to return void.
        ASSERT_NE(bottone, nullptr);
        bool cliccato = false;
        // The menu opens inside the click and runs its own loop: the entry is
        // clicked from a timer once the menu is there.
        QTimer scelta;
        // Captures by reference are valid here because the click that opens the menu does not
        // return until the menu closes, so the locals outlive every tick.
        QObject::connect(&scelta, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // The timer repeats every 10 ms, so a tick that comes before the menu is visible
            // simply leaves the work to the next one.
            if (!menu || !menu->isVisible()) return;
            // Stopped before the click, which can process events: another tick must not choose a
            // second time.
            scelta.stop();
            for (QAction* a : menu->actions())
                if (a->text() == caption) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    cliccato = true;
                    break;
                }
            // If no entry has that caption the menu is still open, and the click that opened it
            // would never return. Closing it lets the check on cliccato fail instead of hanging.
            if (menu->isVisible()) menu->close();
        });
        scelta.start(10);
        // Blocks until the menu closes, so the timer must already be running.
        QTest::mouseClick(bottone, Qt::LeftButton);
        EXPECT_TRUE(cliccato) << caption.toStdString();
    }
    // Returns all the ticked captions in menu order, so two ticks at once show up as a list of two
    // and not as a match.
    static QStringList Spuntati(TRibbon& ribbon) {
        QStringList l;
        for (QAction* a : ribbon.GetBarItemById(CMD_TEMA)->Menu->actions())
            if (a->isChecked()) l << a->text();
        return l;
    }

    TAmbienteProva Ambiente;
    QList<int> Salvati;
};

TEST_F(MenuTema, UnaSolaVoceSpuntataLaSceltaSiSalvaESiRitrova) {
    PrgConf.Impostazioni.Utente.CurrentSkin = 0;
    TRibbon ribbon;
    ribbon.SetComando([](int id, int tag) { InviaEventoApp(MSG_ON_MENU, id, tag); });
    CreaMenuStrumentiSu(&ribbon);
    ribbon.show();
    // The menu is opened with real mouse events, so the window must be on screen before the first
    // choice.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ribbon));
    EXPECT_EQ(Spuntati(ribbon), QStringList{"Blu"});
    // An exclusive group is what makes Qt clear the old tick when another entry is chosen; an
    // entry outside it could stay ticked beside the new one.
    for (QAction* a : ribbon.GetBarItemById(CMD_TEMA)->Menu->actions()) {
        ASSERT_NE(a->actionGroup(), nullptr) << a->text().toStdString();
        EXPECT_TRUE(a->actionGroup()->isExclusive());
    }

    Scegli(ribbon, "Nero");
    Scegli(ribbon, "Moderno blu");
    EXPECT_EQ(Spuntati(ribbon), QStringList{"Moderno blu"});
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 26);
    // Blu is 0, Nero 1 and Moderno blu 26, so two choices leave two saves in that order. The third
    // choice comes later, and its saves are not counted.
    EXPECT_EQ(Salvati, QList<int>({1, 26}));
    // Choosing the ticked entry again keeps it ticked.
    Scegli(ribbon, "Moderno blu");
    EXPECT_EQ(Spuntati(ribbon), QStringList{"Moderno blu"});

    // The next start reads the number back with the settings and ticks it.
    TRibbon dopo;
    // No file is read here: the second ribbon takes its tick from the CurrentSkin still in memory.
    CreaMenuStrumentiSu(&dopo);
    EXPECT_EQ(Spuntati(dopo), QStringList{"Moderno blu"});
}

// Theme 20 would be command 50321, inside the gap with no entries. The menu must then tick
// nothing, not fall back on the first theme.
TEST_F(MenuTema, UnNumeroSenzaVoceNonSpuntaNulla) {
    PrgConf.Impostazioni.Utente.CurrentSkin = 20;
    TRibbon ribbon;
    CreaMenuStrumentiSu(&ribbon);
    EXPECT_TRUE(Spuntati(ribbon).isEmpty());
}

// ---------------------------------------------------------------------------
// The main caption names a database other than the default one

TEST(CaptionDatabase, SiTagliaAlPrimoParentesiESiAggiungeIlDatabase) {
    struct TCaso {
        QString Caption, Database, Atteso;
    };
    // The default database is Dudadiz, in any case of letters, and adds no suffix. Otherwise the
    // caption is cut at the first bracket and trimmed before the new suffix: "  Titolo  [a] [b]"
    // with X becomes "Titolo [ Database selezionato: X ]". With the default database and no
    // bracket, even the outer spaces stay.
    const std::vector<TCaso> casi = {
        {"Dichiarazione IVA - 2025", "Dudadiz", "Dichiarazione IVA - 2025"},
        {"Dichiarazione IVA - 2025", "dudadiz", "Dichiarazione IVA - 2025"},
        {"Dichiarazione IVA - 2025 [ Database selezionato: Prova ]", "Dudadiz", "Dichiarazione IVA - 2025"},
        {"Dichiarazione IVA - 2025", "Prova", "Dichiarazione IVA - 2025 [ Database selezionato: Prova ]"},
        {"Dichiarazione IVA - 2025 [ Database selezionato: Prova ]", "Altro",
         "Dichiarazione IVA - 2025 [ Database selezionato: Altro ]"},
        {"  Titolo  [a] [b]", "X", "Titolo [ Database selezionato: X ]"},
        {"  Titolo senza parentesi  ", "Dudadiz", "  Titolo senza parentesi  "},
    };
    for (const TCaso& c : casi)
        EXPECT_EQ(CaptionConDatabase(c.Caption, c.Database), c.Atteso) << c.Caption.toStdString();
}

// ---------------------------------------------------------------------------
// Addresses and pages, served by a small web server of the test's own.

TEST(Sistema, LoSchemaSiAggiungeSoloAUnIndirizzoCheNonNeHa) {
    const std::vector<std::pair<QString, QString>> casi = {
        {"www.sito.it", "http://www.sito.it"},
        {"https://www.sito.it/x", "https://www.sito.it/x"},
        {"HTTP://www.sito.it", "HTTP://www.sito.it"},
        {"ftp://host/file", "ftp://host/file"},
        {"localhost:8080/x", "http://localhost:8080/x"},
        {"www.sito.it/pagina?u=http://altro", "http://www.sito.it/pagina?u=http://altro"},
    };
    for (const auto& [url, atteso] : casi)
        EXPECT_EQ(CompletaUrlInternet(url), atteso);
    // An empty address gives back some address, not an empty string; which one is not checked.
    EXPECT_FALSE(CompletaUrlInternet(QString()).isEmpty());
}

TEST(Sistema, InternetRaggiungibileSuUnServerLocaleENonSuUnaPortaChiusa) {
    TServerHttp server("ciao");
    EXPECT_TRUE(IsInternetRaggiungibile(server.Indirizzo("/")));
    // Listening without a port number makes the system pick a free one. Once closed, that port has
    // no listener and a connection to it is refused at once, with no need for an outside network.
    QTcpServer chiuso;
    ASSERT_TRUE(chiuso.listen(QHostAddress::LocalHost));
    // Read before close(), after which serverPort() returns 0.
    const quint16 porta = chiuso.serverPort();
    chiuso.close();
    EXPECT_FALSE(IsInternetRaggiungibile(QString("127.0.0.1:%1/").arg(porta)));
}

TEST(Sistema, UnaListaDiSessantaVideoDaSessantaVociMaSoloLePrimeCinquantaApronoIlLink) {
    QByteArray lista;
    // Builds sixty sections numbered from 0 to 59, so the last one checks that the list is not cut
    // at fifty.
    for (int i = 0; i < 60; ++i)
        lista += "[video" + QByteArray::number(i) + "]\r\ncaption=Video " + QByteArray::number(i) +
                 "\r\ndescrizione=Spiegazione\r\nlink=http://127.0.0.1/v" + QByteArray::number(i) + "\r\n";
    TServerHttp server(lista);
    TRibbon ribbon;
    // The videos go into a group of the Home tab, which must exist before the call; the next test
    // shows that nothing is added without it.
    ribbon.AddRibbonTab("Home");
    AddMenuVideoDa(&ribbon, server.Indirizzo("/dwl/video/IVA_video_2025.txt"));
    TRibbonGroup* formazione = ribbon.GetRibbonTab("Home")->GetGroup("Formazione");
    ASSERT_NE(formazione, nullptr);
    ASSERT_NE(ribbon.GetBarItemById(CMD_PRIMO_VIDEO), nullptr);
    EXPECT_EQ(ribbon.GetBarItemById(CMD_PRIMO_VIDEO)->Caption, "Video 0");
    // The item keeps the link in Descrizione, while the file's descrizione goes to Hint.
    EXPECT_EQ(ribbon.GetBarItemById(CMD_PRIMO_VIDEO + 59)->Descrizione, "http://127.0.0.1/v59");
    EXPECT_EQ(ribbon.GetBarItemById(CMD_PRIMO_VIDEO + 59)->Hint, "Spiegazione");
    // Ids above 50450 are outside the range the dispatcher opens.
    EXPECT_GT(CMD_PRIMO_VIDEO + 59, CMD_ULTIMO_LINK);
}

TEST(Sistema, SenzaSchedaHomeNienteVideo) {
    TServerHttp server("[v]\r\ncaption=x\r\nlink=y\r\n");
    TRibbon ribbon;
    AddMenuVideoDa(&ribbon, server.Indirizzo("/lista.txt"));
    EXPECT_EQ(ribbon.GetBarItemById(CMD_PRIMO_VIDEO), nullptr);
}

// No drive service is installed here, so the routines answer with false or an empty string.
// MapNetworkDrive also shows a message, in which the letter Z has become Z:.
TEST(Sistema, CioCheSuLinuxNonHaSensoRispondeFalso) {
    TAmbienteProva ambiente;
    EXPECT_EQ(GetLettereDrive(), QString());
    EXPECT_FALSE(MapNetworkDrive("//server/condivisa", "Z"));
    EXPECT_TRUE(ambiente.Port->Contiene("MapNetworkDrive"));
    EXPECT_TRUE(ambiente.Port->Contiene("Z:"));
    EXPECT_FALSE(AbilitaLinkedConnections());
    EXPECT_EQ(GetInfoBuild(QCoreApplication::applicationFilePath()), QString());
    EXPECT_TRUE(IsDriveLocale(ambiente.Radice()));
    EXPECT_FALSE(IsDriveDiRete(ambiente.Radice()));
    // A path that does not exist is not reported as local, even though its parent is.
    EXPECT_FALSE(IsDriveLocale(ambiente.Radice() + "/manca/ancora"));
}

TEST(Sistema, LeUnitaDiReteAttraversoIlServizioDellaPiattaforma) {
    TAmbienteProva ambiente;
    // While this object lives, the same routines that answered false in the previous test go
    // through its fake service, so it must stay in scope to the end.
    TUnitaReteProva rete;
    EXPECT_EQ(GetLettereDrive(), QStringLiteral("CZ"));
    // A letter alone and a root name the drive with its colon; a mapping that
    // succeeds says nothing.
    EXPECT_TRUE(MapNetworkDrive("//server/condivisa", "Z"));
    EXPECT_TRUE(MapNetworkDrive("//server/altra", "Y:\\"));
    EXPECT_TRUE(AbilitaLinkedConnections());
    EXPECT_EQ(rete.Finto().Chiamate,
              (QStringList{"LettereDrive()", "MappaUnita(//server/condivisa, Z:)",
                           "MappaUnita(//server/altra, Y:)", "AbilitaLinkedConnections()"}));
    EXPECT_TRUE(ambiente.Port->Richieste.empty());

    // A refusal is shown with the routine, the service's reason and its code.
    rete.Finto().Esito = TEsitoServizio{false, QStringLiteral("Accesso negato"), 5};
    EXPECT_FALSE(MapNetworkDrive("//server/condivisa", "Z"));
    // Checks the size before the element is read, since indexing an empty list would be undefined
    // behaviour.
    ASSERT_EQ(ambiente.Port->Richieste.size(), 1u);
    EXPECT_EQ(ambiente.Port->Richieste[0].Icona, tmErrore);
    EXPECT_EQ(ambiente.Port->Richieste[0].Testo,
              QStringLiteral("MapNetworkDrive\r\nErrore: Accesso negato\r\nCodice errore: 5"));
    EXPECT_FALSE(AbilitaLinkedConnections());
    ASSERT_EQ(ambiente.Port->Richieste.size(), 2u);
    // The same refusal is shown differently here: as information, on one line and without the code
    // 5, where the mapping shows an error.
    EXPECT_EQ(ambiente.Port->Richieste[1].Icona, tmInformazione);
    EXPECT_EQ(ambiente.Port->Richieste[1].Testo, QStringLiteral("AbilitaLinkedConnections: Accesso negato"));
}

TEST(Sistema, LaStampantePredefinitaSenzaStampantiEIlPredefinitoDato) {
    // The answers below hold only on a machine without printers, so elsewhere the test is skipped
    // and not failed.
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) GTEST_SKIP() << "this machine has printers";
    EXPECT_EQ(GetStampantePredefinita("nessuna"), "nessuna");
    EXPECT_FALSE(IsStampanteFronteRetroSupportata());
    EXPECT_FALSE(IsStampanteFronteRetro());
    EXPECT_EQ(GetDeviceStampantePredefinita(), QString());
}

// ---------------------------------------------------------------------------
// The splash's setters

TEST(Splash, UnaSolaFinestraEISettersMutiSenzaDiLei) {
    AzzeraPrgConf();
    PrgConf.AppInfo.Titolo = "Dichiarazione IVA - 2025";
    PrgConf.AppInfo.Build = "1.0.0";
    PrgConf.AppInfo.UltimaModifica = "01/02/2025";
    SetProgressSplashForm("prima", 10, 100); // nothing to update
    EXPECT_FALSE(IsSplashFormAttiva());
    // The flag stops MostraSplash but not CreaSplashForm, which creates the window right after
    // with the flag still false.
    PrgConf.ShowSplashForm = false;
    MostraSplash();
    EXPECT_FALSE(IsSplashFormAttiva());
    CreaSplashForm();
    TSplashForm* prima = GetSplashForm();
    // A second call must keep the existing window, hence the comparison with the pointer taken
    // before.
    CreaSplashForm();
    EXPECT_EQ(GetSplashForm(), prima);
    EXPECT_TRUE(prima->isVisible());
    EXPECT_EQ(Controllo<QLabel>(prima, "LabelPrg")->text(), " Dichiarazione IVA - 2025");
    EXPECT_EQ(Controllo<QLabel>(prima, "LabelBuild")->text(), "    Versione: 1.0.0 del 01/02/2025");
    SetProgressSplashForm("Creazione tabella locks", 50, 100);
    SetDescrSplashForm("descrizione");
    SetFooterSplashForm("Database: IVA");
    // Checked after SetDescrSplashForm, so it also shows that the description does not overwrite
    // the caption set with the progress.
    EXPECT_EQ(Controllo<QLabel>(prima, "LabelCaption")->text(), "Creazione tabella locks");
    EXPECT_EQ(Controllo<QProgressBar>(prima, "ProgressBar")->value(), 50);
    EXPECT_EQ(Controllo<QLabel>(prima, "LabelFooter")->text(), "Database: IVA");
    // From here on prima must not be used: the window it points to has been given up.
    FreeSplashForm();
    EXPECT_FALSE(IsSplashFormAttiva());
}

} // namespace
