// The ribbon and menu builder on the main window's ribbon: the failure
// value that chains through, tabs found without regard to case, buttons and
// sub-menus with their ids, styles and separators, enabling and hiding by id,
// and the whole ribbon of a fixture program against its golden listing.

#include "RibbonProva.h"

#include "framework/LibApplicazione.h"
#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibMainForm.h"
#include "mainwindow/LibMenus.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        AzzeraPrgConf();
        PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
        CreaMainForm();
        ASSERT_NE(MainForm, nullptr);
        ribbon = MainForm->Ribbon();
    }
    void TearDown() override {
        FreeMainForm();
        AzzeraPrgConf();
    }
    TRibbon* ribbon = nullptr;
};

TEST_F(Menus, TabTrovataSenzaRiguardoAlleMaiuscolePrendeLaNuovaScrittura) {
    TRibbonTab* home = AddRibbonTab(QStringLiteral("Home"), true);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(GetRibbonTab(QStringLiteral("HOME")), home);
    TRibbonTab* ancora = AddRibbonTab(QStringLiteral("hOMe"), true);
    EXPECT_EQ(ancora, home);
    EXPECT_EQ(home->Caption(), QStringLiteral("hOMe"));
    EXPECT_EQ(GetRibbonTab(QStringLiteral("Assente")), nullptr);
    // Hidden and shown again as asked.
    AddRibbonTab(QStringLiteral("Home"), false);
    EXPECT_FALSE(ribbon->IsTabVisibile(home));
    AddRibbonTab(QStringLiteral("Home"), true);
    EXPECT_TRUE(ribbon->IsTabVisibile(home));
}

TEST_F(Menus, IlFallimentoPassaLungoLaCatenaSenzaEccezioni) {
    TRibbonGroup* gruppo = AddRibbonGroup(nullptr, QStringLiteral("Gruppo"), true);
    EXPECT_EQ(gruppo, nullptr);
    EXPECT_EQ(AddBarButton(gruppo, QStringLiteral("Bottone"), 1), nullptr);
    EXPECT_EQ(AddBarSubItem(gruppo, QStringLiteral("Menu"), 2), nullptr);
    EXPECT_EQ(AddBarButton(static_cast<TBarItem*>(nullptr), QStringLiteral("Voce"), 3), nullptr);
    EXPECT_EQ(GetBarItemById(nullptr, 1), nullptr);
    EXPECT_EQ(GetIdBarItem(nullptr), 0);
    EXPECT_EQ(GetRibbon(nullptr), nullptr);
    // An ordinary button is no sub-menu: nothing can hang from it.
    TRibbonGroup* g = AddRibbonGroup(AddRibbonTab(QStringLiteral("Home"), true), QStringLiteral("G"), true);
    TBarItem* bottone = AddBarButton(g, QStringLiteral("Bottone"), 4);
    EXPECT_EQ(AddBarButton(bottone, QStringLiteral("Voce"), 5), nullptr);
    EXPECT_EQ(GetRibbon(MainForm), ribbon);
}

TEST_F(Menus, SenzaFinestraPrincipaleNessunaTab) {
    FreeMainForm();
    ASSERT_EQ(GetMainForm(), nullptr);
    EXPECT_EQ(GetRibbonTab(QStringLiteral("Home")), nullptr);
    EXPECT_EQ(AddRibbonTab(QStringLiteral("Home"), true), nullptr);
    EXPECT_EQ(AddBarButtonAvanzate(nullptr, QStringLiteral("Ricalcolo"), 1), nullptr);
    CreaMainForm();
}

TEST_F(Menus, BottoniEStiliSecondoIdImmagineEDimensione) {
    TRibbonGroup* g =
        AddRibbonGroup(AddRibbonTab(QStringLiteral("Home"), true), QStringLiteral("Documentazione"), true);
    struct TCaso {
        QString Caption;
        int Id;
        int Immagine;
        bool Piccolo;
        bool NoBeginGroup;
        bool Grande;
        bool ConImmagine;
        bool Separatore;
    };
    const TCaso casi[] = {
        {QStringLiteral("Novità"), 302, 4, false, true, true, true, false},
        {QString(), 303, 4, false, true, true, false, false}, // no caption: plain style
        {QStringLiteral("Senza immagine"), 304, -1, true, true, false, false, false},
        {QStringLiteral("Dopo separatore"), 305, 2, true, false, false, true, true},
    };
    for (const TCaso& c : casi) {
        TBarItem* item = AddBarButton(g, c.Caption, c.Id, c.Immagine, true, c.Piccolo, c.NoBeginGroup);
        ASSERT_NE(item, nullptr) << c.Id;
        EXPECT_EQ(GetIdBarItem(item), c.Id);
        EXPECT_EQ(item->Grande, c.Grande) << c.Id;
        EXPECT_EQ(item->ConImmagine(), c.ConImmagine) << c.Id;
        EXPECT_EQ(item->InizioGruppo, c.Separatore) << c.Id;
        EXPECT_EQ(item->Tag, 0);
        EXPECT_EQ(GetBarItemById(ribbon, c.Id), item);
    }
    // In a sub-menu every button is small, with its image.
    TBarItem* menu =
        AddBarSubItem(g, QStringLiteral("Altro"), 310, 3, true, false, QStringLiteral("Altre voci"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->InizioGruppo);
    EXPECT_EQ(menu->Hint, QStringLiteral("Altre voci"));
    TBarItem* voce = AddBarButton(menu, QStringLiteral("Voce"), 311, 6, true, false);
    ASSERT_NE(voce, nullptr);
    EXPECT_FALSE(voce->Grande);
    EXPECT_EQ(voce->Padre, menu);
    ASSERT_EQ(menu->Figli.size(), 1u);
    EXPECT_EQ(menu->Menu->actions().size(), 1);
    // A sub-menu inside a sub-menu.
    TBarItem* dentro = AddBarSubItem(menu, QStringLiteral("Dentro"), 312);
    ASSERT_NE(dentro, nullptr);
    EXPECT_NE(AddBarButton(dentro, QStringLiteral("Foglia"), 313), nullptr);
    ClearPopupMenu(menu);
    EXPECT_TRUE(menu->Figli.empty());
    EXPECT_EQ(GetBarItemById(ribbon, 311), nullptr);
    EXPECT_EQ(GetBarItemById(ribbon, 313), nullptr);
    EXPECT_TRUE(menu->Menu->actions().isEmpty());
}

TEST_F(Menus, AbilitazioneEVisibilitaPerIdSoloSulPrimo) {
    TRibbonGroup* g = AddRibbonGroup(AddRibbonTab(QStringLiteral("Home"), true), QStringLiteral("G"), true);
    TBarItem* primo = AddBarButton(g, QStringLiteral("Primo"), 700);
    TBarItem* secondo = AddBarButton(g, QStringLiteral("Secondo"), 700);
    EXPECT_FALSE(SetEnabledBarItem(ribbon, 999, false)); // no such id: nothing changes
    EXPECT_TRUE(SetEnabledBarItem(ribbon, 700, false));
    EXPECT_FALSE(primo->Enabled());
    EXPECT_FALSE(primo->Bottone->isEnabled());
    EXPECT_TRUE(secondo->Enabled());
    EXPECT_FALSE(SetEnabledBarItem(ribbon, 700, true)); // the previous state
    EXPECT_TRUE(primo->Enabled());
    EXPECT_TRUE(SetVisibleBarItem(ribbon, 700, false));
    EXPECT_FALSE(primo->Visibile());
    EXPECT_TRUE(primo->Bottone->isHidden());
    EXPECT_FALSE(SetVisibleBarItem(ribbon, 700, true));
    EXPECT_FALSE(SetVisibleBarItem(ribbon, 999, true));
    EXPECT_TRUE(secondo->Visibile());
}

TEST_F(Menus, SottoMenuAvanzateSenzaSeparatore) {
    TBarItem* a = AddBarButtonAvanzate(nullptr, QStringLiteral("Primo"), 801);
    ASSERT_NE(a, nullptr);
    for (bool sesto : {false, true}) {
        TBarItem* m =
            AddBarSubItemAvanzate(nullptr, QStringLiteral("Menu"), sesto ? 803 : 802, QString(), -1, sesto);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(m->InizioGruppo);
    }
    const auto& items = MainForm->BarAvanzate()->Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->Id, 801);
    // The quadro windows' bar is not there without a quadro window.
    EXPECT_EQ(AddBarButtonMaskForm(nullptr, QStringLiteral("Calcola"), 901), nullptr);
}

TEST_F(Menus, RibbonDelProgrammaComeDaElencoDiRiferimento) {
    CreaMenuPrgProva();
    const QStringList elenco = ElencoRibbon(ribbon);
    const QString nomeFile =
        QStringLiteral(IVA_TEST_DATA_DIR) + QStringLiteral("/golden/ribbon_programma.txt");
    if (qEnvironmentVariableIsSet("IVA_AGGIORNA_GOLDEN")) {
        QFile f(nomeFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        f.write(elenco.join(u'\n').toUtf8() + '\n');
    }
    QFile f(nomeFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << nomeFile.toStdString();
    const QStringList atteso = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(elenco.size(), atteso.size());
    for (qsizetype i = 0; i < std::min(elenco.size(), atteso.size()); ++i)
        EXPECT_EQ(elenco[i].toStdString(), atteso[i].toStdString()) << "riga " << i + 1;
    // The tabs in the order the program built them, the compile tab first and hidden.
    std::vector<QString> tabs;
    for (TRibbonTab* t : ribbon->Tabs())
        tabs.push_back(t->Caption());
    EXPECT_EQ(tabs, (std::vector<QString>{QStringLiteral("Compilazione"), QStringLiteral("Home"),
                                          QStringLiteral("Stampe"), QStringLiteral("Archivi"),
                                          QStringLiteral("Strumenti")}));
}

// A group shows with its page. Made before the window is on screen it is not
// hidden and not polished ahead of the window; made while its page is on
// screen it shows at once; asked hidden, it stays hidden either way.
TEST_F(Menus, UnGruppoSiMostraConLaSuaPagina) {
    TRibbonTab* home = AddRibbonTab(QStringLiteral("Home"), true);
    TRibbonTab* stampe = AddRibbonTab(QStringLiteral("Stampe"), true);
    TRibbonGroup* visibile = AddRibbonGroup(home, QStringLiteral("Visibile"), true);
    TRibbonGroup* nascosto = AddRibbonGroup(home, QStringLiteral("Nascosto"), false);
    AddBarButton(visibile, QStringLiteral("Bottone"), 1201);
    EXPECT_FALSE(visibile->isHidden());
    EXPECT_FALSE(visibile->testAttribute(Qt::WA_WState_Polished));
    EXPECT_TRUE(nascosto->isHidden());
    ribbon->SetActiveTab(home);
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    EXPECT_TRUE(visibile->isVisible());
    EXPECT_FALSE(nascosto->isVisible());

    struct TCaso {
        TRibbonTab* Tab;
        bool Visibile;
        bool Mostrato; // on screen at once
        bool Nascosto;
    };
    const TCaso casi[] = {
        {home, true, true, false},
        {home, false, false, true},
        {stampe, true, false, false}, // its page is not the one shown
        {stampe, false, false, true},
    };
    std::vector<TRibbonGroup*> fatti;
    for (const TCaso& c : casi) {
        TRibbonGroup* g = AddRibbonGroup(c.Tab, QStringLiteral("Dopo"), c.Visibile);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->isVisible(), c.Mostrato) << c.Tab->Caption().toStdString() << ' ' << c.Visibile;
        EXPECT_EQ(g->isHidden(), c.Nascosto) << c.Tab->Caption().toStdString() << ' ' << c.Visibile;
        fatti.push_back(g);
    }
    // The other page, once shown, shows its groups but the hidden one.
    ribbon->SetActiveTab(stampe);
    EXPECT_TRUE(fatti[2]->isVisible());
    EXPECT_FALSE(fatti[3]->isVisible());
}

// A tab shown or hidden again keeps the current tab; hiding the current tab
// moves to another one, and a tab shown while the current one is hidden
// becomes the current one.
TEST_F(Menus, MostrareONascondereUnaTabDecideQualeEAttiva) {
    TRibbonTab* uno = AddRibbonTab(QStringLiteral("Uno"), true);
    TRibbonTab* due = AddRibbonTab(QStringLiteral("Due"), true);
    ribbon->SetActiveTab(due);
    struct TPasso {
        TRibbonTab* Tab;
        bool Visibile;
        TRibbonTab* Attiva;
    };
    const TPasso passi[] = {
        {uno, true, due}, {due, true, due},  {uno, false, due}, {uno, false, due},
        {uno, true, due}, {due, false, uno}, {uno, false, uno}, // no tab left on show
        {due, true, due}, {uno, true, due},
    };
    int n = 0;
    for (const TPasso& p : passi) {
        AddRibbonTab(p.Tab->Caption(), p.Visibile);
        EXPECT_EQ(ribbon->IsTabVisibile(p.Tab), p.Visibile) << "passo " << n;
        EXPECT_EQ(ribbon->ActiveTab(), p.Attiva) << "passo " << n;
        ++n;
    }
}

TEST_F(Menus, UnClicSuUnBottoneRaggiungeIlComandoConIdETag) {
    TRibbonGroup* g = AddRibbonGroup(AddRibbonTab(QStringLiteral("Home"), true), QStringLiteral("G"), true);
    TBarItem* item = AddBarButton(g, QStringLiteral("Genera"), 1101);
    item->Tag = 7;
    std::vector<std::pair<int, int>> ricevuti;
    MainForm->SetHandleEvent([&](uint32_t msg, int32_t w, int32_t l, THandleEventParams&) {
        if (msg == MSG_ON_MENU) ricevuti.emplace_back(w, l);
        return 0;
    });
    MainForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainForm));
    ribbon->SetActiveTab(GetRibbonTab(QStringLiteral("Home")));
    QTest::mouseClick(item->Bottone, Qt::LeftButton);
    ASSERT_EQ(ricevuti.size(), 1u);
    EXPECT_EQ(ricevuti[0], std::make_pair(1101, 7));
    // The tab groups come back once the command has run.
    EXPECT_TRUE(ribbon->ShowTabGroups());
}

} // namespace
