// The openers of the quadri (message 94): each quadro code opens its table's
// mask with its fixed arguments, from the tree as the user opens it too;
// the quadri for companies refuse a person's return; the codes of quadri not
// built yet say so; the IVA 26 commands have the same gate.

#include "FixtureIva.h"

#include "database/LibDB.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskForm.h"
#include "vat/IvaComandi.h"
#include "vat/IvaServizi.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The tests switch between two kinds of return by the shape of the code: this 16-character code
// stands for a person, the 11-digit one below for a company.
const QString CF_PERSONA = QStringLiteral("RSSMRA80A01H501U");
const QString PI_SOCIETA = QStringLiteral("01234567897");

// What the mask window showed while it was up.
struct TMascheraVista {
    // AllaProssimaMaschera fills these fields by position, so their order must match its brace
    // list.
    int IdRes = 0;
    QString Versione;
    // Bare file name, stripped of its folder, so the comparison does not depend on where the
    // program is installed.
    QString Istruzioni;
    bool Compatta = false;
};

class Quadri : public IvaProva {
protected:
    // Closes the next mask window once it is up, keeping what it showed.
    [[nodiscard]] std::unique_ptr<TGuardiaModale> AllaProssimaMaschera(std::vector<TMascheraVista>& viste) {
        // The callback writes to the caller's list by reference. Callers declare the list before
        // the guard, so the guard, destroyed first, never outlives it.
        return SuProssimaFinestraModale([&viste](QWidget* w) {
            auto* form = qobject_cast<TMaskForm*>(w);
            // A window of another class is closed too but adds nothing, so the caller's check on
            // the size of the list fails for it.
            if (form)
                viste.push_back({form->CurrIdRes, form->VersioneQuadro,
                                 QFileInfo(form->NomeFileIstruzioni).fileName(), form->CompattaElementi()});
            // The mask is modal: without this close the call that opened it would not return to
            // the test.
            w->close();
        });
    }
};

// Each test of the suite runs once per engine, so what it expects must hold on both.
INSTANTIATE_TEST_SUITE_P(Motori, Quadri, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(Quadri, OgniQuadroApreLaMascheraDellaSuaTabellaConISuoiArgomenti) {
    ASSERT_NO_FATAL_FAILURE(CreaArchiviIva({{PI_SOCIETA, QStringLiteral("ALFA SRL"), QString()}}));
    ASSERT_NO_FATAL_FAILURE(CreaTabelle({7, 10, 14, 91}));
    EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    // A company, because 208 and 213 are refused to a person and would open no mask.
    ImpostaDichiarante(PI_SOCIETA);
    // The openers' arguments only: the carry-in notices of VX, VD and the prospectus stay out.
    ServiziIva.CallbackVX = ServiziIva.CallbackVD = ServiziIva.CallbackProspetto = nullptr;
    struct TCaso {
        int Codice;
        int IdRes;
        QString Versione;
        QString Istruzioni;
    };
    // Versions are compared as text, so "16.1.12" and "16.01.12" are different values and must be
    // kept as written. Only 210 has an instructions file of its own.
    const std::vector<TCaso> casi = {
        {202, 3, QStringLiteral("16.1.12"), QStringLiteral("IVA-2025-istruzioni.pdf")},
        {204, 91, QStringLiteral("16.01.12"), QStringLiteral("IVA-2025-istruzioni.pdf")},
        {208, 10, QStringLiteral("17.1.11"), QStringLiteral("IVA-2025-istruzioni.pdf")},
        {210, 14, QStringLiteral("18.3.27"), QStringLiteral("IVA-2025-74b-istruzioni.pdf")},
        {213, 7, QStringLiteral("8.1.29"), QStringLiteral("IVA-2025-istruzioni.pdf")},
    };
    for (const TCaso& c : casi) {
        // List and guard are new on each pass, so a mask is counted only for the code that opened
        // it.
        std::vector<TMascheraVista> viste;
        const auto guardia = AllaProssimaMaschera(viste);
        EXPECT_EQ(Messaggio(MSG_OPEN_MASKFORM, c.Codice, c.IdRes), 0);
        // Fatal, because the lines below read viste[0], which does not exist if no mask came up.
        ASSERT_EQ(viste.size(), 1u) << c.Codice;
        EXPECT_EQ(viste[0].IdRes, c.IdRes);
        EXPECT_EQ(viste[0].Versione, c.Versione);
        EXPECT_EQ(viste[0].Istruzioni, c.Istruzioni);
        EXPECT_TRUE(viste[0].Compatta);
    }
    // A new return opens the front page (message 70).
    std::vector<TMascheraVista> viste;
    const auto guardia = AllaProssimaMaschera(viste);
    EXPECT_EQ(Messaggio(MSG_ON_NEW_DICH), 0);
    ASSERT_EQ(viste.size(), 1u);
    // The same table that code 202 opens in the list above.
    EXPECT_EQ(viste[0].IdRes, 3);
    EXPECT_TRUE(Messaggi().empty());
}

TEST_P(Quadri, IlQuadroVXSiApreDallAlberoConUnDoppioClic) {
    ASSERT_NO_FATAL_FAILURE(CreaArchiviIva({{CF_PERSONA, QStringLiteral("ROSSI"), QStringLiteral("MARIO")}}));
    ASSERT_NO_FATAL_FAILURE(CreaTabelle({91}));
    ASSERT_NO_FATAL_FAILURE(AvviaProgrammaIva());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    Digita(CF_PERSONA);
    // The typed code must have become the current return before the tree is used; otherwise a
    // failure further down would be blamed on the double click.
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_PERSONA);
    auto* albero = Trova<QTreeWidget>(QStringLiteral("TreeListaModelli"));
    ASSERT_NE(albero, nullptr);
    QTreeWidgetItem* vx = nullptr;
    // The search goes down through all levels of the tree, and if several captions start with VX
    // the last one found is used.
    for (QTreeWidgetItem* n :
         albero->findItems(QStringLiteral("VX"), Qt::MatchRecursive | Qt::MatchStartsWith))
        vx = n;
    ASSERT_NE(vx, nullptr);
    // An item under a collapsed parent has no visible rectangle, so there would be no point to
    // click on.
    if (vx->parent()) vx->parent()->setExpanded(true);
    albero->scrollToItem(vx);
    std::vector<TMascheraVista> viste;
    // The guard has to be in place before the clicks, since the mask they open is modal.
    const auto guardia = AllaProssimaMaschera(viste);
    // The rectangle is in viewport coordinates, which is why the clicks below go to the viewport
    // and not to the tree itself.
    const QRect riga = albero->visualItemRect(vx);
    QTest::mouseClick(albero->viewport(), Qt::LeftButton, Qt::NoModifier, riga.center());
    QTest::mouseDClick(albero->viewport(), Qt::LeftButton, Qt::NoModifier, riga.center());
    // Waits for the mask instead of reading the list at once, and stops the test if none arrives,
    // before viste[0] is read.
    ASSERT_TRUE(Attendi([&] { return !viste.empty(); }));
    EXPECT_EQ(viste[0].IdRes, 91);
    EXPECT_EQ(viste[0].Versione, QStringLiteral("16.01.12"));
}

TEST_P(Quadri, IQuadriPerSocietaEQuelliNonAncoraAbilitatiAvvisano) {
    EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    struct TCaso {
        int Codice;
        QString Codice_fiscale;
        QString Testo; // empty: nothing shown
        TTipoMessaggio Tipo;
    };
    // Three groups: company quadri asked for by a person, quadri announced for a later update, and
    // codes that do nothing at all. For the last group Tipo is only a filler and is not compared.
    const std::vector<TCaso> casi = {
        {208, CF_PERSONA, MSG_QUADRO_INCOMPATIBILE, tmAttenzione},
        {213, CF_PERSONA, MSG_QUADRO_INCOMPATIBILE, tmAttenzione},
        {214, CF_PERSONA, MSG_QUADRO_INCOMPATIBILE, tmAttenzione},
        {217, CF_PERSONA, MSG_QUADRO_INCOMPATIBILE, tmAttenzione},
        {215, PI_SOCIETA, MSG_QUADRO_PROSSIMO_AGGIORNAMENTO, tmInformazione},
        {216, PI_SOCIETA, MSG_QUADRO_PROSSIMO_AGGIORNAMENTO, tmInformazione},
        {205, CF_PERSONA, QString(), tmAttenzione},
        {206, PI_SOCIETA, QString(), tmAttenzione},
        {207, CF_PERSONA, QString(), tmAttenzione},
        {209, PI_SOCIETA, QString(), tmAttenzione},
        {211, CF_PERSONA, QString(), tmAttenzione},
        {212, PI_SOCIETA, QString(), tmAttenzione},
    };
    bool maschera = false;
    // One guard spans the whole loop. No case may open a mask; if one does, it is closed so the
    // test goes on, and the flag makes the last check fail.
    const auto guardia = SuProssimaFinestraModale(
        [&maschera](QWidget* w) {
            maschera = qobject_cast<TMaskForm*>(w) != nullptr;
            w->close();
        },
        100000);
    for (const TCaso& c : casi) {
        ImpostaDichiarante(c.Codice_fiscale);
        // Messages pile up from one case to the next, so each case is judged by how many it adds:
        // none for an empty Testo, exactly one otherwise.
        const size_t prima = Messaggi().size();
        EXPECT_EQ(Messaggio(MSG_OPEN_MASKFORM, c.Codice), 0);
        const auto messaggi = Messaggi();
        if (c.Testo.isEmpty()) {
            EXPECT_EQ(messaggi.size(), prima) << c.Codice;
            continue;
        }
        ASSERT_EQ(messaggi.size(), prima + 1) << c.Codice;
        EXPECT_EQ(messaggi.back().Testo, c.Testo) << c.Codice;
        EXPECT_EQ(messaggi.back().Tipo, c.Tipo) << c.Codice;
        EXPECT_EQ(messaggi.back().Caption, QStringLiteral("Dichiarazione IVA - 2025"));
    }
    EXPECT_FALSE(maschera);
}

TEST_P(Quadri, IlQuadroDeiModuliSenzaDefinizioniLoDiceChiaramente) {
    EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    ImpostaDichiarante(CF_PERSONA);
    // Loads definitions that lack the modules table, so that 203 finds nothing to build its mask
    // from.
    ASSERT_NO_FATAL_FAILURE(CaricaDefinizioniSenzaModuli());
    EXPECT_EQ(Messaggio(MSG_OPEN_MASKFORM, 203, 90), 0);
    const auto messaggi = Messaggi();
    // Counts from the start of the test, so the preparation above must not have shown any message
    // either.
    ASSERT_EQ(messaggi.size(), 1u);
    EXPECT_EQ(messaggi[0].Tipo, tmAttenzione);
    EXPECT_TRUE(messaggi[0].Testo.startsWith(
        QStringLiteral("Il quadro non è ancora disponibile in questa versione.")));
    EXPECT_TRUE(messaggi[0].Testo.contains(QStringLiteral("Moduli (quadri da VA a VT)")));
    EXPECT_TRUE(messaggi[0].Testo.endsWith(QStringLiteral("Tabella: 90")));
}

TEST_P(Quadri, IComandiIva26SoloPerLaControllanteDelGruppo) {
    EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    QStringList chiamate;
    ServiziIva.createlematicoiva_26 = [&chiamate] { chiamate << QStringLiteral("createlematicoiva_26"); };
    ServiziIva.StampaModelloIva26 = [&chiamate] { chiamate << QStringLiteral("StampaModelloIva26"); };
    // A person, and a company whose front page does not tick the group box:
    // each command says why and does nothing.
    for (const QString& codice : {CF_PERSONA, PI_SOCIETA}) {
        ImpostaDichiarante(codice);
        // Two messages are due for each code, one per command: starting from 0, the person's are 0
        // and 1 and the company's 2 and 3.
        const size_t prima = Messaggi().size();
        EXPECT_EQ(Messaggio(MSG_ON_MENU, 1309), 0);
        EXPECT_EQ(Messaggio(MSG_ON_MENU, 1310), 0);
        ASSERT_EQ(Messaggi().size(), prima + 2);
        EXPECT_EQ(Messaggi()[prima].Tipo, tmAttenzione);
        // The reason is asked for while this return is current, so the expected text follows the
        // person or the company in turn.
        EXPECT_TRUE(Messaggi()[prima].Testo.contains(MotivoIva26NonDisponibile()));
    }
    EXPECT_TRUE(chiamate.isEmpty());
    // The group's controlling company: its front page ticks the box.
    const QString frontespizio = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
    if (!EsisteTabella(frontespizio, false)) {
        ASSERT_NO_FATAL_FAILURE(CreaTabelle({ID_RES_FRONTESPIZIO}));
    }
    // Any row already there for this key goes first, so the one inserted next, with the box
    // ticked, is the only one the gate can read.
    UniDB->EseguiDiretto(QStringLiteral("delete from ") + frontespizio + QStringLiteral(" where key1 = ?"),
                         {PI_SOCIETA});
    UniDB->EseguiDiretto(QStringLiteral("insert into ") + frontespizio +
                             QStringLiteral(" (key1, grupiva_c) values (?, 'X')"),
                         {PI_SOCIETA});
    // The company is still the current return, left by the last pass of the loop above; only its
    // front page has changed.
    const size_t prima = Messaggi().size();
    EXPECT_EQ(Messaggio(MSG_ON_MENU, 1309), 0);
    EXPECT_EQ(Messaggio(MSG_ON_MENU, 1310), 0);
    EXPECT_EQ(chiamate,
              (QStringList{QStringLiteral("createlematicoiva_26"), QStringLiteral("StampaModelloIva26")}));
    EXPECT_EQ(Messaggi().size(), prima);
}

} // namespace

// The masks of model IVA 26 (front page, CA and CB lists) open for the
// group's controlling company only, with the print and the filing file of
// the model on their bar; any other return is told why and nothing opens.
TEST_P(Quadri, LeMaschereIva26SoloPerLaControllanteConStampaETelematico) {
    ASSERT_NO_FATAL_FAILURE(CreaArchiviIva({{PI_SOCIETA, QStringLiteral("ALFA SRL"), QString()}}));
    ASSERT_NO_FATAL_FAILURE(CreaTabelle({15, 16, 17, 18}));
    EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    // Quadro code and table do not run in parallel: 218 goes with table 18, while 219 to 221 go
    // with 15 to 17.
    const std::vector<std::pair<int, int>> maschere = {{218, 18}, {219, 15}, {220, 16}, {221, 17}};
    for (const QString& codice : {CF_PERSONA, PI_SOCIETA}) {
        ImpostaDichiarante(codice);
        for (const auto& [quadro, idRes] : maschere) {
            std::vector<TMascheraVista> viste;
            const auto guardia = AllaProssimaMaschera(viste);
            const size_t prima = Messaggi().size();
            EXPECT_EQ(Messaggio(MSG_OPEN_MASKFORM, quadro, idRes), 0);
            // Both halves matter: no mask came up, and exactly one message, checked next, gave the
            // reason.
            EXPECT_TRUE(viste.empty()) << quadro;
            ASSERT_EQ(Messaggi().size(), prima + 1) << quadro;
            EXPECT_EQ(Messaggi().back().Tipo, tmAttenzione);
            EXPECT_TRUE(Messaggi().back().Testo.contains(MotivoIva26NonDisponibile())) << quadro;
        }
    }
    const QString frontespizio = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
    if (!EsisteTabella(frontespizio, false)) {
        ASSERT_NO_FATAL_FAILURE(CreaTabelle({ID_RES_FRONTESPIZIO}));
    }
    UniDB->EseguiDiretto(QStringLiteral("delete from ") + frontespizio + QStringLiteral(" where key1 = ?"),
                         {PI_SOCIETA});
    UniDB->EseguiDiretto(QStringLiteral("insert into ") + frontespizio +
                             QStringLiteral(" (key1, grupiva_c) values (?, 'X')"),
                         {PI_SOCIETA});
    ImpostaDichiarante(PI_SOCIETA);
    // Checks the gate by itself first, so a failure below concerns the masks or their bar and not
    // the front page row.
    ASSERT_EQ(MotivoIva26NonDisponibile(), QString());
    for (const auto& [quadro, idRes] : maschere) {
        QStringList bottoni;
        // The id is copied under a new name because a structured binding cannot be captured
        // directly in C++17.
        const auto guardia = SuProssimaFinestraModale([&bottoni, id = idRes](QWidget* w) {
            auto* form = qobject_cast<TMaskForm*>(w);
            // If another mask opens, the list stays empty and the comparison below fails.
            if (form && form->CurrIdRes == id)
                for (QToolButton* b : form->findChildren<QToolButton*>())
                    if (b->isVisible() && b->text().contains(QStringLiteral("IVA/26"))) bottoni << b->text();
            w->close();
        });
        const size_t prima = Messaggi().size();
        EXPECT_EQ(Messaggio(MSG_OPEN_MASKFORM, quadro, idRes), 0);
        EXPECT_EQ(Messaggi().size(), prima) << quadro;
        // The order counts as well: print first, then the filing file.
        EXPECT_EQ(bottoni,
                  (QStringList{QStringLiteral("Modello IVA/26"), QStringLiteral("Telematico IVA/26")}))
            << quadro;
    }
}
