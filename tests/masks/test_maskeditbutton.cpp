// The edit buttons and description labels beside the code-lookup fields of
// a built mask page, clicked and keyed as a user would.

#include "CampiProva.h"
#include "masks/LibMaskBuilder.h"
#include "masks/LibMaskEditButton.h"

#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"

#include "support/ScriptedUiPort.h"
#include "support/StampaQt.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Text before "###" gives page settings, which ThePagePdfIsUnderTheBaseFolder reads back as
// NomeFilePDF and PaginaPDF; the lines after it are the printed rows beside which the fields are
// built.
const char* kMsk = "[Pagina 1]\n"
                   "FilePDF=istruzioni/iva2025.pdf\n"
                   "PaginaPDF=4\n"
                   "###\n"
                   "Stato estero:\n"
                   "Codice fiscale:\n"
                   "Importo:\n";

// The tests lean on three outcomes: paese ends up with one button, cf with two, and importo with
// none and therefore no description label.
std::vector<TResInfoData> Colonne() {
    return {Colonna("key1", 0, 0), Colonna("paese", 105, 301, 3), Colonna("cf", 100, 302, 16),
            Colonna("importo", 2, 303, 11)};
}

// The browse of the first button, recorded and answered by the test.
struct TBrowseRegistrato {
    // These hold the latest call alone, since the hook overwrites them each time it runs.
    QString Sql, Chiave, Valore;
    bool Anagrafica = false;
    // Lets a test tell "never browsed" from a browse made with empty arguments.
    int Chiamate = 0;
};

// Every test gets a freshly built and shown page, with the global BrowseEditButton hook swapped
// for a recorder, so a click opens no real browse window and its answer is chosen through
// risposta.
class CompleteSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the assignment below. That lambda captures this fixture, so if TearDown
        // could not put the old hook back, a later browse would call into a destroyed object.
        m_browsePrecedente = BrowseEditButton;
        BrowseEditButton = [this](const QString& sql, const QString& chiave, const QString& valore,
                                  bool anagrafica, QString& scelto) {
            ++browse.Chiamate;
            browse.Sql = sql;
            browse.Chiave = chiave;
            browse.Valore = valore;
            browse.Anagrafica = anagrafica;
            // An empty risposta plays the user who cancels: the hook then returns false. With "FR"
            // it hands back "FR" and returns true.
            scelto = risposta;
            return !risposta.isEmpty();
        };
        // The 600 is the panel width from which the expected MaxWidth of cf is worked out in the
        // first test.
        BuildMaskPagine(pagine, Colonne(), kMsk, "prova.msk", QString(), 600);
        pagine.resize(620, 200);
        // Qt gives keyboard focus to visible widgets only, and the focus and shortcut tests depend
        // on it.
        pagine.show();
    }
    void TearDown() override { BrowseEditButton = m_browsePrecedente; }

    QWidget* Controllo(const char* nome) { return pagine.Pannelli[0]->findChild<QWidget*>(nome); }
    // Builds the object name from field and index, so "cf" and 1 look for "cf_EditButton1".
    // Returns null when there is no such button, which tests use to prove absence.
    QToolButton* Bottone(const char* nome, int i) {
        return pagine.Pannelli[0]->findChild<QToolButton*>(QString::fromLatin1(nome) + "_EditButton" +
                                                           QString::number(i));
    }
    // The name must be a column of the built page, because the lookup result is dereferenced at
    // once.
    TMaskObj& Campo(const char* nome) { return *pagine.Modello.Campi.PerNomeCampo(nome); }

    TMaskPagine pagine;
    TBrowseRegistrato browse;
    // Empty at the start of a test, so a browse counts as cancelled until the test sets an answer.
    QString risposta;

private:
    TBrowseEditButton m_browsePrecedente;
};

TEST_F(CompleteSetupTest, ButtonsAndLabelStandRightOfTheControl) {
    struct TAtteso {
        const char* Campo;
        std::vector<std::pair<QString, int>> Bottoni; // hint, shortcut
    };
    // The order inside Bottoni is the button index: for cf, F8 belongs to button 0 and F5 to
    // button 1.
    const std::vector<TAtteso> attesi = {
        {"paese", {{"Paesi", Qt::Key_F8}}},
        {"cf",
         {{"Tabella anagrafica", Qt::Key_F8}, {"Visualizza/Gestione informazioni anagrafica", Qt::Key_F5}}},
        {"importo", {}},
    };
    for (const auto& a : attesi) {
        SCOPED_TRACE(a.Campo);
        QWidget* c = Controllo(a.Campo);
        ASSERT_NE(c, nullptr);
        // Running right edge. With a control at x 100 and width 50 it starts at 150; the first
        // button stands at 151 and moves it to 170, the second at 171 and moves it to 190.
        int bordo = c->x() + c->width();
        // Room left inside the field's MaxWidth. A 19 pixel button takes 20 with its gap, so a
        // MaxWidth of 300 and a width of 50 leave 250, then 230, then 210.
        int spazio = Campo(a.Campo).MaxWidth - c->width();
        for (size_t i = 0; i < a.Bottoni.size(); ++i) {
            QToolButton* b = Bottone(a.Campo, int(i));
            ASSERT_NE(b, nullptr) << i;
            EXPECT_EQ(b->toolTip(), a.Bottoni[i].first);
            EXPECT_EQ(b->property("Tag").toInt(), a.Bottoni[i].second);
            EXPECT_EQ(b->size(), QSize(19, 19));
            EXPECT_EQ(b->pos(), QPoint(bordo + 1, c->y()));
            // Without focus of its own, a clicked button does not pull the focus out of the field
            // by itself.
            EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
            bordo = b->x() + b->width();
            spazio -= b->width() + 1;
        }
        // The index just past the last expected button must be free, which fixes the exact number
        // of buttons.
        EXPECT_EQ(Bottone(a.Campo, int(a.Bottoni.size())), nullptr);
        auto* etichetta =
            pagine.Pannelli[0]->findChild<TMaskLabelInput*>(QString::fromLatin1(a.Campo) + "_Descrizione");
        if (a.Bottoni.empty()) {
            EXPECT_EQ(etichetta, nullptr);
            continue;
        }
        ASSERT_NE(etichetta, nullptr);
        EXPECT_EQ(etichetta->Campo, &Campo(a.Campo));
        EXPECT_TRUE(etichetta->text().isEmpty());
        // Carrying on the example above, with bordo 190 and spazio 210 the label starts at x 193
        // and is 195 wide.
        EXPECT_EQ(etichetta->geometry(), QRect(bordo + 3, c->y() + 2, spazio - 15, c->height() - 2));
        EXPECT_EQ(etichetta->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }
    // With only blanks after its marker a field's room reaches the panel's
    // edge: the panel's width less the offset (the control's left, less the
    // line's 3, plus 4) less 5.
    EXPECT_EQ(Campo("cf").MaxWidth, 600 - (Controllo("cf")->x() - 3 + 4) - 5);

    // The values and descriptions from here on only fill the picture saved below; no layout check
    // depends on them.
    Campo("paese").SetAsString("FR");
    pagine.Pannelli[0]->findChild<TMaskLabelInput*>("paese_Descrizione")->setText("Francia");
    Campo("cf").SetAsString("RSSMRA80A01H501U");
    pagine.Pannelli[0]->findChild<TMaskLabelInput*>("cf_Descrizione")->setText("Rossi - Mario");
    // The picture lands beside the test program. Only the saving is checked, its content is not
    // compared.
    const QString nome = QDir(QCoreApplication::applicationDirPath()).filePath("maschera_prova_ricerche.png");
    EXPECT_TRUE(pagine.Gruppi[0]->grab().save(nome)) << nome.toStdString();
}

TEST_F(CompleteSetupTest, TheFirstButtonBrowsesAndWritesThePick) {
    Campo("paese").SetAsString("DE");
    // Starts at -1 because 0 is a real button index, the very one expected here.
    int cliccato = -1;
    Campo("paese").OnEditButtonClick = [&](TMaskObj&, int indice) { cliccato = indice; };
    risposta = "FR";
    Bottone("paese", 0)->click();
    EXPECT_EQ(browse.Chiamate, 1);
    EXPECT_EQ(browse.Sql, "select * from tbgen_paesi");
    EXPECT_EQ(browse.Chiave, "key1");
    EXPECT_EQ(browse.Valore, "DE");
    EXPECT_FALSE(browse.Anagrafica);
    EXPECT_EQ(Campo("paese").AsString(), "FR");
    EXPECT_EQ(cliccato, 0);
    // hasFocus is false in a window that is not active, so the check gives way where the desktop
    // did not activate the test window.
    EXPECT_TRUE(Controllo("paese")->hasFocus() || !pagine.isActiveWindow());

    // A cancelled browse leaves the value alone.
    risposta.clear();
    // The count going to 2 shows that the browse really ran again and that the value survived a
    // cancel, not a click that did nothing.
    Bottone("paese", 0)->click();
    EXPECT_EQ(browse.Chiamate, 2);
    EXPECT_EQ(Campo("paese").AsString(), "FR");
}

TEST_F(CompleteSetupTest, TheRegistryCardButtonOnlyPassesItsClickOn) {
    std::vector<int> cliccati;
    Campo("cf").OnEditButtonClick = [&](TMaskObj&, int indice) { cliccati.push_back(indice); };
    // Button 1 goes first, while the browse count is still 0; clicking button 0 first would hide
    // whether button 1 browses too.
    Bottone("cf", 1)->click();
    EXPECT_EQ(browse.Chiamate, 0);
    EXPECT_EQ(cliccati, std::vector<int>{1});
    Bottone("cf", 0)->click();
    EXPECT_EQ(browse.Chiamate, 1);
    // The registry flag is set for cf, while the same button of paese passes false.
    EXPECT_TRUE(browse.Anagrafica);
    EXPECT_EQ(browse.Chiave, "key1");
    EXPECT_EQ(cliccati, (std::vector<int>{1, 0}));
}

TEST_F(CompleteSetupTest, ShortcutKeysInTheFieldClickTheButtons) {
    std::vector<int> cliccati;
    Campo("cf").OnEditButtonClick = [&](TMaskObj&, int indice) { cliccati.push_back(indice); };
    QWidget* c = Controllo("cf");
    c->setFocus();
    // F5 is the shortcut of button 1 and F8 of button 0, hence the expected order 1, 0 and a
    // single browse.
    QTest::keyClick(c, Qt::Key_F5);
    QTest::keyClick(c, Qt::Key_F8);
    EXPECT_EQ(cliccati, (std::vector<int>{1, 0}));
    EXPECT_EQ(browse.Chiamate, 1);
}

TEST_F(CompleteSetupTest, ReadOnlyAndDisabledFieldsOnlySaySo) {
    // Collects the messages the clicks raise, so they can be counted and read instead of being
    // shown.
    TUiScriptata ui;
    int cliccato = 0;
    Campo("paese").OnEditButtonClick = [&](TMaskObj&, int) { ++cliccato; };
    Campo("paese").SetReadOnly(true);
    Bottone("paese", 0)->click();
    // Taken off before disabling the field, so that the second click meets the disabled state
    // alone.
    Campo("paese").SetReadOnly(false);
    Campo("paese").SetEnabled(false);
    Bottone("paese", 0)->click();
    ASSERT_EQ(ui->Richieste.size(), 2u);
    EXPECT_EQ(ui->Richieste[0].Richiesta.Testo, "Campo di sola lettura");
    EXPECT_EQ(ui->Richieste[1].Richiesta.Testo, "Campo disabilitato");
    EXPECT_EQ(browse.Chiamate, 0);
    EXPECT_EQ(cliccato, 0);
}

TEST_F(CompleteSetupTest, DeleteEditButtonsRemovesButtonsThenLabel) {
    DeleteEditButtons(Campo("cf"));
    EXPECT_EQ(Bottone("cf", 0), nullptr);
    EXPECT_EQ(Bottone("cf", 1), nullptr);
    EXPECT_EQ(pagine.Pannelli[0]->findChild<TMaskLabelInput*>("cf_Descrizione"), nullptr);
    // The removal is limited to the given field: the button of paese is still there.
    EXPECT_NE(Bottone("paese", 0), nullptr);
    // Nothing left: a second call changes nothing.
    DeleteEditButtons(Campo("cf"));
    EXPECT_EQ(SetImageEditButton(Campo("paese"), 0, 12), -1);
}

TEST_F(CompleteSetupTest, ThePagePdfIsUnderTheBaseFolder) {
    const QString base = PrgConf.Dirs.Base;
    PrgConf.Dirs.Base = "/opt/iva/";
    // A second page is needed because the fixture's own was built in SetUp, before the base folder
    // was changed.
    TMaskPagine altre;
    BuildMaskPagine(altre, Colonne(), kMsk, "prova.msk", QString(), 600);
    // Restored before the first ASSERT, which could leave the test early and let the changed
    // folder reach later tests.
    PrgConf.Dirs.Base = base;
    ASSERT_EQ(altre.Modello.Pagine.size(), 1u);
    EXPECT_EQ(altre.Modello.Pagine[0].Info.NomeFilePDF, "/opt/iva/istruzioni/iva2025.pdf");
    EXPECT_EQ(altre.Modello.Pagine[0].Info.PaginaPDF, 4);
    EXPECT_TRUE(altre.Modello.Pagine[0].Info.NomeFilePDFModello.isEmpty());
}

TEST(GetLookupInput, QueriesOfTheCodeTypes) {
    // Queries are compared by their beginnings; the endings that matter are checked one by one
    // after the loop.
    struct TCaso {
        int Tipo;
        const char* Hint;
        const char* Descrizione; // the start of the description query
        const char* Browse;      // the start of the browse query
        const char* Chiave;
    };
    const std::vector<TCaso> casi = {
        {101, "Tabella anagrafica", "select cogn_rag_s, nome from ",
         "select part_iva, cogn_rag_s, nome from ", "part_iva"},
        {103, "Codici attività",
         "select descr from tbgen_2007_atecofin where key1 = ", "select * from tbgen_2007_atecofin", "key1"},
        {111, "I.N.P.D.A.I", "select campo2 from tbgen_inpdai where campo1 = ", "select * from tbgen_inpdai",
         "campo1"},
        {114, "T.A.B. Catastali", "select key2, descrizion, sigla_prov from tbgen_tabcatas where key1 = ",
         "select * from tbgen_tabcatas", "key1"},
        {117, "C.A.P.", "select comune, prov from tbgen_cfdati15 where cap = ",
         "select key1, prov, cap, comune, zonepostal from tbgen_cfdati15 where (datafineval is null) or ",
         "cap"},
        {120, "Codici catastali", "select cap, comune, prov from tbgen_cfdati15 where key1 = ",
         "select key1, prov, cap, comune, zonepostal from tbgen_cfdati15", "key1"},
        {122, "Codici attività 2025",
         "select descr from tbgen_ateco2025 where key1 = ", "select * from tbgen_ateco2025", "key1"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.Tipo);
        const auto l = GetLookupInput(c.Tipo);
        ASSERT_TRUE(l.has_value());
        // The hints are UTF-8 in the source, and "Codici attività" has an accented letter that a
        // Latin-1 conversion would split in two.
        EXPECT_EQ(l->Hint, QString::fromUtf8(c.Hint));
        EXPECT_TRUE(l->SQLDescrizione.startsWith(c.Descrizione)) << l->SQLDescrizione.toStdString();
        EXPECT_TRUE(l->SQLBrowse.startsWith(c.Browse)) << l->SQLBrowse.toStdString();
        EXPECT_EQ(l->CampoChiave, c.Chiave);
    }
    EXPECT_TRUE(GetLookupInput(101)->SQLBrowse.endsWith(" where part_iva <> \"\""));
    EXPECT_TRUE(GetLookupInput(121)->SQLBrowse.endsWith(" where len(key1) >= 16"));
    // The municipalities still valid: no end of validity, or one not yet reached.
    EXPECT_TRUE(GetLookupInput(117)->SQLBrowse.contains("datafineval >= "))
        << GetLookupInput(117)->SQLBrowse.toStdString();
    // 123 lies just past the highest type in the table above, and 2 is a plain type; such types
    // have no lookup and give an empty optional.
    for (int tipo : {0, 1, 2, 99, 123})
        EXPECT_FALSE(GetLookupInput(tipo).has_value()) << tipo;
}

} // namespace
