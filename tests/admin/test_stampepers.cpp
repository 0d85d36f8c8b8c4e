// The custom export wizard driven as a user drives it, on a real data
// database (SQLite file and the test PostgreSQL server) with definitions of
// its own: both layouts, "Annulla" during a build, the "Excel" export read
// back by an independent library, and the value formatting table.

#include "admin/LibExcel.h"
#include "admin/LibStampePersEsporta.h"
#include "admin/LibStampePersForm.h"
#include "admin/LibStampePersGriglia.h"
#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "support/DatabaseProva.h"
#include "support/FinestreProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <iostream>

// Each wizard test prepares its own tables and definitions, opens the real form, clicks its
// buttons and compares the form's grid model, the recorded messages or the written file with
// literal expectations. The definitions must be in ResInfoList and indexed before the window
// opens, since the window takes its lists from them. Two hooks stand in for opening a document and
// choosing a file, so an export ends in m_aperti or in a path the test picks. The last two tests
// need no window or database: they feed the sheet writer and the value formatter directly.
static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

namespace {

// Stores a definition under idRes, with CRLF line ends and in Latin-1, so characters outside
// Latin-1 would be lost. Text passed here must use bare \n: a \r\n would become \r\r\n.
// ResInfoList must already exist, and IndicizzaTabelle has to be called after the last definition
// is set or replaced.
void Definizione(int idRes, const QString& testo) {
    QString t = testo;
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    auto ri = std::make_unique<TResInfo>(QStringLiteral("def%1.res").arg(idRes), t.toLatin1());
    ri->SetIdRes(idRes);
    ResInfoList->Set(idRes, std::move(ri));
}

// Polls the condition while turning the event loop, because the window under test lives in this
// same thread and could not progress otherwise. A condition already true returns at once, with no
// event handled. The limit is looked at only between turns, so a slow condition can overrun it.
bool Attendi(const std::function<bool()>& condizione, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!condizione()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace

// The data is shaped for the edge cases: AAA has one VA row and two VE rows, BBB only a VA row,
// CCC neither, and definition 12 names a table that is not created. The expected grids below are
// worked out from these rows, so a change here moves the line numbers and sheet cells the tests
// read.
class StampePers : public TProvaMotore {
protected:
    void SetUp() override {
        AvviaUi();
        AzzeraPrgConf();
        PrgConf.Dirs.Documenti = m_cartella.path() + u'/';
        // Points the taxpayers' list at definition 3, the front page, so its three rows become the
        // rows of GridDichiaranti. This id must stay equal to the one given to that definition
        // below.
        PrgConf.SelDich.IdRes = 3;
        // key1 is named last here, yet the grid shows it first after the tick column.
        // PaginaUnoDalleDefinizioni checks that order, and ScegliTutto depends on it when it reads
        // the tax code from column 1.
        PrgConf.SelDich.View.ListaNomeCampi = QStringLiteral("cognome,nome,key1");
        ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_stampe")));
        ResInfoList = std::make_unique<TResInfoList>(MAX_ID_RES + 1);
        Definizione(3, QStringLiteral("[globale]\nFileDBF=frontespizio\nTitolo=Frontespizio\n"
                                      "[key1]\nDescrizione=Codice fiscale\n[cognome]\nDescrizione=Cognome\n"
                                      "[nome]\nDescrizione=Nome\n"));
        // key1 has no description, so its own name becomes the caption. The field "mancante" has
        // no column in the table created below: it must appear with its caption and no value, and
        // must not stop the quadro. Of the two typed fields, importo is expected as an amount such
        // as 1.234,57 and casella as Si or No.
        Definizione(10, QStringLiteral("[globale]\nFileDBF=quadro_va\nTitolo=Quadro VA\n"
                                       "[key1]\n[importo]\nDescrizione=Importo\nTipoInput=2\n"
                                       "[casella]\nDescrizione=Casella\nTipoInput=12\n"
                                       "[note]\nDescrizione=Note\n"
                                       "[mancante]\nDescrizione=Campo senza colonna\n"));
        // key2 numbers the rows of one taxpayer, so this quadro can repeat: AAA's two rows come
        // out as "Elemento 1" and "Elemento 2".
        Definizione(11, QStringLiteral("[globale]\nFileDBF=quadro_ve\nTitolo=Quadro VE\n"
                                       "[key1]\n[key2]\n[numero]\nDescrizione=Numero\nTipoInput=9\n"));
        // No table of this name is created, on purpose: reading it fails, which is how the tests
        // reach the "Quadro non trovato" line. Tests that want a grid free of that mark untick the
        // quadro, item 3 of the tree.
        Definizione(12, QStringLiteral("[globale]\nFileDBF=quadro_assente\nTitolo=Quadro assente\n"
                                       "[key1]\n[valore]\nDescrizione=Valore\n"));
        ResInfoList->IndicizzaTabelle();
        // Some values are irregular on purpose. The VA key 'bbb' differs in case from the front
        // page's 'BBB' and must still be found for that taxpayer; '1234,567' has a third decimal
        // to round; '+8x' must come out as 8.
        for (const char* sql : {
                 "create table frontespizio (key1 varchar(20), cognome varchar(60), nome varchar(40))",
                 "insert into frontespizio values ('AAA', 'ROSSI', 'MARIO')",
                 "insert into frontespizio values ('BBB', 'BIANCHI', 'ANNA')",
                 "insert into frontespizio values ('CCC', 'VERDI', 'LUCA')",
                 "create table quadro_va (key1 varchar(20), importo varchar(20), casella varchar(1), note "
                 "varchar(40))",
                 "insert into quadro_va values ('AAA', '1234,567', 'X', '42')",
                 "insert into quadro_va values ('bbb', '-5', '', '-1')",
                 "create table quadro_ve (key1 varchar(20), key2 integer, numero varchar(10))",
                 "insert into quadro_ve values ('AAA', 1, '7')",
                 "insert into quadro_ve values ('AAA', 2, '+8x')",
             })
            ASSERT_TRUE(UniDB->EseguiSQL(QString::fromLatin1(sql), QStringLiteral("test"), true)) << sql;
        // Records the path and reports success, so no spreadsheet program is started. It captures
        // the fixture, which is why TearDown clears the hook.
        ApriDocumentoStampePersHook = [this](const QString& f) {
            m_aperti << f;
            return true;
        };
    }
    // The messages are shown first, while m_ui still holds them. The form goes before the session
    // and the definitions it was built on, and the hooks are cleared so that nothing keeps
    // pointing at this fixture or at a test's local variables.
    void TearDown() override {
        MostraMessaggiSeFallito();
        ApriDocumentoStampePersHook = nullptr;
        ScegliFileStampePersHook = nullptr;
        m_form.reset();
        ChiudiSessione();
        ResInfoList.reset();
        m_ui.reset();
        AzzeraPrgConf();
    }

    // Opens the window and waits for page 1 to be filled.
    void Apri() {
        // On a second call in the same test the new form is built before the assignment destroys
        // the old one. Any pointer to a control of the earlier window is then dangling and must be
        // fetched again.
        m_form = std::make_unique<TStampePersForm>();
        m_form->show();
        // The count is that of the front page rows inserted in SetUp. A test with a different
        // number of taxpayers would wait the full 20 seconds here and fail.
        ASSERT_TRUE(Attendi([this] {
            return Controllo<QTableWidget>(m_form, QStringLiteral("GridDichiaranti"))->rowCount() == 3;
        }));
    }
    // The click is delivered synchronously: when this returns, the button's handler has run,
    // including a whole grid build, so callers read the grid straight afterwards. A failed ASSERT
    // leaves only this function; the calling test goes on unless it wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    void Clicca(const QString& nome) {
        auto* b = Controllo<QPushButton>(m_form, nome);
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->isVisible()) << nome.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // A click on the radio's indicator, where a user clicks.
    void ScegliRadio(const QString& nome) {
        auto* r = Controllo<QRadioButton>(m_form, nome);
        ASSERT_TRUE(r && r->isVisible());
        // By default mouseClick aims at the widget's centre, which on a radio button wider than
        // its caption falls outside the part that reacts. Six pixels from the left edge lands on
        // the indicator.
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(6, r->height() / 2));
        ASSERT_TRUE(r->isChecked());
    }
    // Ticks every taxpayer but CCC, every quadro and field, then unticks "Note" of VA.
    void ScegliTutto() {
        Clicca(QStringLiteral("SelezionaDichiaranti"));
        auto* grid = Controllo<QTableWidget>(m_form, QStringLiteral("GridDichiaranti"));
        // Rows are matched by tax code and not by position, so the order in which the database
        // returns the taxpayers does not matter. AAA and BBB stay ticked.
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->item(r, 1)->text() == u"CCC") grid->item(r, 0)->setCheckState(Qt::Unchecked);
        Clicca(QStringLiteral("SelezionaQuadri"));
        auto* quadri = Controllo<QTreeWidget>(m_form, QStringLiteral("ListaQuadri"));
        auto* campi = Controllo<QTreeWidget>(m_form, QStringLiteral("ListaCampi"));
        // ListaCampi shows the fields of the current quadro only, so VA must be made current
        // before its fields are touched. The caption check just below guards index 3, which holds
        // "Note" only while the definition keeps the order key1, importo, casella, note.
        quadri->setCurrentItem(quadri->topLevelItem(1)); // Quadro VA
        ASSERT_EQ(campi->topLevelItem(3)->text(1), QStringLiteral("Note"));
        campi->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(quadri->topLevelItem(1)->checkState(0), Qt::Checked); // others still ticked
    }
    // Gives the built grid as text, one list per line, with the empty cells at the end dropped and
    // those in between kept. A line of four cells holding only the code thus compares equal to
    // {"AAA"}, and expectations needn't be padded to the column count. The column captions are not
    // among these lines.
    std::vector<QStringList> Linee() const {
        std::vector<QStringList> v;
        const TGrigliaEsportaModel* g = m_form->Griglia();
        for (int r = 0; r < g->rowCount(); ++r) {
            QStringList l;
            for (int c = 0; c < g->columnCount(); ++c)
                l << g->Testo(r, c);
            while (!l.isEmpty() && l.last().isEmpty())
                l.removeLast();
            v.push_back(l);
        }
        return v;
    }

    std::unique_ptr<TStampePersForm> m_form;
    // Paths passed to the open-document hook, in order. Comparing the whole list with a single
    // path also proves that the export opened one document and not two.
    QStringList m_aperti;
};

// Runs every TEST_P of this fixture once per engine, against the same data and expectations. SQL
// added to these tests must therefore be valid on both.
INSTANTIATE_TEST_SUITE_P(Motori, StampePers, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(StampePers, PaginaUnoDalleDefinizioni) {
    ASSERT_NO_FATAL_FAILURE(Apri());
    auto* grid = Controllo<QTableWidget>(m_form, QStringLiteral("GridDichiaranti"));
    QStringList titoli;
    for (int c = 0; c < grid->columnCount(); ++c)
        titoli << grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(titoli, (QStringList{QStringLiteral("Selezione"), QStringLiteral("Codice fiscale"),
                                   QStringLiteral("Cognome"), QStringLiteral("Nome")}));
    auto* quadri = Controllo<QTreeWidget>(m_form, QStringLiteral("ListaQuadri"));
    // The tree follows the ids of the definitions: 0 is the front page (3), 1 is VA (10), 2 is VE
    // (11) and 3 is the quadro without a table (12). The other tests tick and untick by these
    // positions.
    ASSERT_EQ(quadri->topLevelItemCount(), 4);
    EXPECT_EQ(quadri->topLevelItem(0)->text(1), QStringLiteral("Frontespizio"));
    EXPECT_EQ(quadri->topLevelItem(1)->text(1), QStringLiteral("Quadro VA"));
    auto* campi = Controllo<QTreeWidget>(m_form, QStringLiteral("ListaCampi"));
    EXPECT_EQ(campi->topLevelItemCount(), 3); // the first quadro's fields
    quadri->setCurrentItem(quadri->topLevelItem(1));
    ASSERT_EQ(campi->topLevelItemCount(), 5);
    EXPECT_EQ(campi->topLevelItem(0)->text(1), QStringLiteral("key1")); // no description: the name
    EXPECT_EQ(campi->topLevelItem(1)->text(1), QStringLiteral("Importo"));
    // Ticking the quadro ticks its fields; unticking every field unticks the quadro.
    quadri->topLevelItem(1)->setCheckState(0, Qt::Checked);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(campi->topLevelItem(i)->checkState(0), Qt::Checked);
    for (int i = 0; i < 5; ++i)
        campi->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(quadri->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(Controllo<QPushButton>(m_form, QStringLiteral("BottoneIndietro"))->isVisible());
    EXPECT_FALSE(Controllo<QPushButton>(m_form, QStringLiteral("BottoneAnnulla"))->isVisible());
}

// The taxpayers' grid of the first page shows every caption whole; the
// page and the built grid are kept as PNG in the build tree for a look.
TEST_P(StampePers, LeIntestazioniSiLegganoIntere) {
    ASSERT_NO_FATAL_FAILURE(Apri());
    auto* griglia = Controllo<QTableWidget>(m_form, QStringLiteral("GridDichiaranti"));
    const QFontMetrics fm(griglia->horizontalHeader()->font());
    for (int c = 0; c < griglia->columnCount(); ++c) {
        const QString testo = griglia->horizontalHeaderItem(c)->text();
        EXPECT_GE(griglia->columnWidth(c), fm.horizontalAdvance(testo) + 8) << testo.toStdString();
    }
    // The folder is made first because saving an image does not create it. Both engines write the
    // same two file names, so the pictures left are those of the last run.
    QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
    EXPECT_TRUE(m_form->grab().save(QStringLiteral(IVA_SCREENSHOT_DIR "/stampe_personalizzate.png")));
    ASSERT_NO_FATAL_FAILURE(ScegliTutto());
    Clicca(QStringLiteral("BottoneAvanti"));
    Clicca(QStringLiteral("BottoneAvanti"));
    EXPECT_TRUE(m_form->grab().save(QStringLiteral(IVA_SCREENSHOT_DIR "/stampe_personalizzate_griglia.png")));
}

TEST_P(StampePers, LayoutVerticale) {
    ASSERT_NO_FATAL_FAILURE(Apri());
    ASSERT_NO_FATAL_FAILURE(ScegliTutto());
    auto* quadri = Controllo<QTreeWidget>(m_form, QStringLiteral("ListaQuadri"));
    quadri->topLevelItem(0)->setCheckState(0, Qt::Unchecked); // no front page
    Clicca(QStringLiteral("BottoneAvanti"));
    EXPECT_FALSE(Controllo<QPushButton>(m_form, QStringLiteral("BottoneExcel"))->isVisible());
    Clicca(QStringLiteral("BottoneAvanti"));
    EXPECT_TRUE(Controllo<QPushButton>(m_form, QStringLiteral("BottoneExcel"))->isVisible());
    EXPECT_TRUE(Controllo<QPushButton>(m_form, QStringLiteral("BottonePersonalizzata"))->isVisible());
    const TGrigliaEsportaModel* g = m_form->Griglia();
    EXPECT_EQ(g->Intestazioni(), (QStringList{QStringLiteral("Dichiarante"), QStringLiteral("Quadro"),
                                              QStringLiteral("Campo"), QStringLiteral("Valore")}));
    // Traced from the data: AAA's 1234,567 is rounded to 1.234,57 and its X becomes Si, then each
    // VE row gives a titled block of its own. BBB has no VE rows, so that title is missing
    // altogether, and its mark for the unreadable table falls on the last VA line, "Campo senza
    // colonna".
    const std::vector<QStringList> atteso = {
        {"AAA"},
        {"", "Quadro VA"},
        {"", "", "key1", "AAA"},
        {"", "", "Importo", "1.234,57"},
        {"", "", "Casella", "Si"},
        {"", "", "Campo senza colonna"},
        {"", "Quadro VE", "", "Elemento 1"},
        {"", "", "key1", "AAA"},
        {"", "", "key2", "1"},
        {"", "", "Numero", "7"},
        {"", "Quadro VE", "", "Elemento 2"},
        {"", "", "key1", "AAA"},
        {"", "", "key2", "2"},
        // The unreadable table (the last quadro) marks the line being written.
        {"", "Quadro non trovato", "Numero", "8"},
        {"BBB"},
        {"", "Quadro VA"},
        {"", "", "key1", "bbb"},
        {"", "", "Importo", "-5,00"},
        {"", "", "Casella", "No"},
        {"", "Quadro non trovato", "Campo senza colonna"},
    };
    const std::vector<QStringList> linee = Linee();
    // Must stop the test on a mismatch: the loop below indexes linee by the expected size and
    // would otherwise read past its end.
    ASSERT_EQ(linee.size(), atteso.size());
    for (size_t i = 0; i < atteso.size(); ++i)
        EXPECT_EQ(linee[i].join(u'|').toStdString(), atteso[i].join(u'|').toStdString()) << "linea " << i;
    // Alignments and bold: the code and titles bold, amounts right, the check box centred.
    const auto& l = g->Linee();
    EXPECT_TRUE(l[0][0].Grassetto);
    EXPECT_TRUE(l[1][1].Grassetto);
    EXPECT_EQ(l[3][3].Allineamento, Qt::AlignRight);
    EXPECT_EQ(l[4][3].Allineamento, Qt::AlignHCenter);
    EXPECT_EQ(l[2][3].Allineamento, Qt::AlignLeft);
    // The status bar is cleared at the end.
    EXPECT_TRUE(Controllo<QLabel>(m_form, QStringLiteral("StatoStampePers"))->text().isEmpty());
    // The missing table's error was reported, not swallowed.
    EXPECT_GE(m_ui->Port().Richieste.size(), 1u);
}

TEST_P(StampePers, LayoutOrizzontaleEDiNuovoVerticale) {
    ASSERT_NO_FATAL_FAILURE(Apri());
    ASSERT_NO_FATAL_FAILURE(ScegliTutto());
    auto* quadri = Controllo<QTreeWidget>(m_form, QStringLiteral("ListaQuadri"));
    quadri->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    quadri->topLevelItem(3)->setCheckState(0, Qt::Unchecked); // the quadro without a table
    Clicca(QStringLiteral("BottoneAvanti"));
    ScegliRadio(QStringLiteral("RadioOrizzontale"));
    Clicca(QStringLiteral("BottoneAvanti"));
    // Here a quadro takes one line of captions and one line per row beneath it. The second cell of
    // a value line is empty for VA, which has a single row per taxpayer, and carries "Elemento n"
    // for VE, whose rows are told apart by key2.
    const std::vector<QStringList> atteso = {
        {"AAA"},
        {"", "Quadro VA", "key1", "Importo", "Casella", "Campo senza colonna"},
        {"", "", "AAA", "1.234,57", "Si"},
        {"", "Quadro VE", "key1", "key2", "Numero"},
        {"", "Elemento 1", "AAA", "1", "7"},
        {"", "Elemento 2", "AAA", "2", "8"},
        {"BBB"},
        {"", "Quadro VA", "key1", "Importo", "Casella", "Campo senza colonna"},
        {"", "", "bbb", "-5,00", "No"},
    };
    std::vector<QStringList> linee = Linee();
    ASSERT_EQ(linee.size(), atteso.size());
    for (size_t i = 0; i < atteso.size(); ++i)
        EXPECT_EQ(linee[i].join(u'|').toStdString(), atteso[i].join(u'|').toStdString()) << "linea " << i;
    // The widest line sets the count: the empty code cell, the title and VA's four ticked fields
    // make 6. Going back to the vertical layout below must shrink it to 4, not leave old columns
    // behind.
    EXPECT_EQ(m_form->Griglia()->columnCount(), 6);
    // Back to page 2 and forward again: rebuilt with the current layout.
    Clicca(QStringLiteral("BottoneIndietro"));
    EXPECT_FALSE(Controllo<QPushButton>(m_form, QStringLiteral("BottoneExcel"))->isVisible());
    ScegliRadio(QStringLiteral("RadioVerticale"));
    Clicca(QStringLiteral("BottoneAvanti"));
    linee = Linee();
    ASSERT_GE(linee.size(), 2u);
    EXPECT_EQ(linee[1], (QStringList{"", "Quadro VA"}));
    EXPECT_EQ(m_form->Griglia()->columnCount(), 4);
}

TEST_P(StampePers, AnnullaFermaLaCostruzione) {
    ASSERT_NO_FATAL_FAILURE(Apri());
    Clicca(QStringLiteral("SelezionaDichiaranti"));
    Clicca(QStringLiteral("SelezionaQuadri"));
    Clicca(QStringLiteral("BottoneAvanti"));
    // "Annulla" pressed as soon as the build lets window messages run.
    QTimer::singleShot(0, m_form.get(), [this] { Clicca(QStringLiteral("BottoneAnnulla")); });
    Clicca(QStringLiteral("BottoneAvanti"));
    const std::vector<QStringList> linee = Linee();
    // A cancelled build must leave no lines at all, not the part completed so far.
    EXPECT_TRUE(linee.empty()) << linee.size();
    EXPECT_FALSE(m_form->AbortElaborazione); // cleared at the end of the build
    // Without "Annulla" the same choice gives every taxpayer's code line.
    Clicca(QStringLiteral("BottoneIndietro"));
    Clicca(QStringLiteral("BottoneAvanti"));
    int codici = 0;
    // Only a taxpayer's code line has text in its first cell, so counting those lines counts
    // taxpayers. CCC is included this time, since ScegliTutto was not used. The result also shows
    // that the earlier "Annulla" does not carry over to the next build.
    for (const QStringList& l : Linee())
        codici += l.value(0).isEmpty() ? 0 : 1;
    EXPECT_EQ(codici, 3);
}

TEST_P(StampePers, EsportazioneExcelConRiempimentiEAllineamenti) {
    ASSERT_NO_FATAL_FAILURE(Apri());
    ASSERT_NO_FATAL_FAILURE(ScegliTutto());
    auto* quadri = Controllo<QTreeWidget>(m_form, QStringLiteral("ListaQuadri"));
    quadri->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    quadri->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
    Clicca(QStringLiteral("BottoneAvanti"));
    Clicca(QStringLiteral("BottoneAvanti"));
    Clicca(QStringLiteral("BottoneExcel"));
    const QString file = m_cartella.path() + QStringLiteral("/Export.xlsx");
    ASSERT_EQ(m_aperti, QStringList{file});
    TFileXLS xls(file);
    EXPECT_EQ(xls.GetActiveSheetName(), QStringLiteral("Sheet 1"));
    EXPECT_EQ(xls.ReadText(1, 1), QStringLiteral("Dichiarante"));
    EXPECT_EQ(xls.ReadText(2, 1), QStringLiteral("AAA"));
    // The amount is a number the sheet can sum.
    EXPECT_DOUBLE_EQ(xls.ReadFloat(5, 4, -1), 1234.57);
    EXPECT_EQ(xls.GetRowCount(), m_form->Griglia()->rowCount() + 1);
    // Fills and alignment as an independent library reads them.
    QProcess p;
    // A failed assert in the script ends Python with a non-zero code and its message on standard
    // error, which the last check prints. The fill helper compares only the last six hex digits,
    // ignoring the alpha part of the colour.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
def fill(c): return ws[c].fill.fgColor.rgb[-6:].upper()
assert fill('A1') == 'D2B48C', fill('A1')
assert fill('A2') == 'FFFFE0', fill('A2')
assert fill('B3') == 'FFFFFF', fill('B3')
assert ws['D5'].alignment.horizontal == 'right', ws['D5'].alignment.horizontal
assert ws['D5'].value == 1234.57 and ws['D5'].number_format == '#,##0.00', (ws['D5'].value, ws['D5'].number_format)
assert ws['D6'].alignment.horizontal == 'center', ws['D6'].alignment.horizontal
assert ws['D4'].alignment.horizontal == 'left', ws['D4'].alignment.horizontal
assert ws.oddFooter.center.text == 'Page &P of &N', ws.oddFooter.center.text
)"),
                                                 file});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// The signatory's role of a front page: the mask stores the empty field as 0
// and shows it empty; the sheet shows it empty too, and a role typed as a
// number the sheet can read. The workbook is read back by an independent
// library.
TEST_P(StampePers, IlCodiceCaricaVuotoRestaVuotoNelFoglio) {
    // Replaces definition 3 with one that has the extra field, then indexes again. Both this and
    // the new column must be in place before Apri, as the window reads the definitions when it
    // opens.
    Definizione(
        3, QStringLiteral("[globale]\nFileDBF=frontespizio\nTitolo=Frontespizio\n"
                          "[key1]\nDescrizione=Codice fiscale\n[cognome]\nDescrizione=Cognome\n"
                          "[nome]\nDescrizione=Nome\n[codcarica]\nDescrizione=Codice carica\nTipoInput=9\n"));
    ResInfoList->IndicizzaTabelle();
    for (const char* sql : {"alter table frontespizio add codcarica smallint",
                            "update frontespizio set codcarica = 0 where key1 = 'AAA'",
                            "update frontespizio set codcarica = 5 where key1 = 'BBB'"})
        ASSERT_TRUE(UniDB->EseguiSQL(QString::fromLatin1(sql), QStringLiteral("test"), true)) << sql;
    ASSERT_NO_FATAL_FAILURE(Apri());
    ASSERT_NO_FATAL_FAILURE(ScegliTutto());
    auto* quadri = Controllo<QTreeWidget>(m_form, QStringLiteral("ListaQuadri"));
    for (int i = 1; i < quadri->topLevelItemCount(); ++i)
        quadri->topLevelItem(i)->setCheckState(0, Qt::Unchecked); // the front page only
    Clicca(QStringLiteral("BottoneAvanti"));
    Clicca(QStringLiteral("BottoneAvanti"));
    Clicca(QStringLiteral("BottoneExcel"));
    const QString file = m_cartella.path() + QStringLiteral("/Export.xlsx");
    ASSERT_EQ(m_aperti, QStringList{file});
    QProcess p;
    // In the vertical layout the tax code stands only on the taxpayer's first line, so the script
    // carries it down to the lines below. Printing with repr tells a number from text: 5 prints as
    // 5, while a text cell would print in quotes and fail the comparison.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
chi = None
for r in ws.iter_rows(min_row=2, values_only=True):
    if r[0]: chi = r[0]
    if len(r) > 3 and r[2] == 'Codice carica': print(chi, repr(r[3]))
)"),
                                                 file});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\n'),
              (QStringList{QStringLiteral("AAA None"), QStringLiteral("BBB 5")}));
}

// "Annulla" while nothing runs leaves the window, as on every wizard: on
// the second page and on the last one, where the grid is built; pressed while
// the grid is built it stops that build only (above).
TEST_P(StampePers, AnnullaAFermoChiudeLaFinestra) {
    // One step stops at the layout page, where no grid has been built; two steps reach the last
    // page after a finished build. In both cases "Annulla" must close the window as rejected and
    // open no document.
    for (const int avanti : {1, 2}) {
        SCOPED_TRACE(avanti);
        ASSERT_NO_FATAL_FAILURE(Apri());
        ASSERT_NO_FATAL_FAILURE(ScegliTutto());
        for (int i = 0; i < avanti; ++i)
            Clicca(QStringLiteral("BottoneAvanti"));
        if (avanti == 2) {
            ASSERT_GT(m_form->Griglia()->rowCount(), 1);
        }
        Clicca(QStringLiteral("BottoneAnnulla"));
        EXPECT_FALSE(m_form->isVisible());
        EXPECT_EQ(m_form->result(), int(QDialog::Rejected));
        EXPECT_TRUE(m_aperti.isEmpty());
    }
}

TEST_P(StampePers, ExportNonSostituibile) {
    ASSERT_NO_FATAL_FAILURE(Apri());
    // Nothing is ticked: the test needs only to reach the last page, where the export button is
    // shown.
    Clicca(QStringLiteral("BottoneAvanti"));
    Clicca(QStringLiteral("BottoneAvanti"));
    // A folder of that name cannot be deleted as a file.
    ASSERT_TRUE(QDir(m_cartella.path()).mkpath(QStringLiteral("Export.xlsx/dentro")));
    Clicca(QStringLiteral("BottoneExcel"));
    EXPECT_TRUE(m_aperti.isEmpty());
    const TRichiestaUi& r = m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta;
    EXPECT_EQ(r.Testo, QStringLiteral("Impossibile cancellare il file: ") + m_cartella.path() +
                           QStringLiteral("/Export.xlsx"));
}

TEST_P(StampePers, PersonalizzataTestoDelimitato) {
    ASSERT_NO_FATAL_FAILURE(Apri());
    ASSERT_NO_FATAL_FAILURE(ScegliTutto());
    auto* quadri = Controllo<QTreeWidget>(m_form, QStringLiteral("ListaQuadri"));
    // Leaves VA as the only quadro, so the line numbers checked below are fixed: 0 captions, 1 the
    // code, 2 the title, 3 key1, 4 Importo.
    for (int i : {0, 2, 3})
        quadri->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    Clicca(QStringLiteral("BottoneAvanti"));
    Clicca(QStringLiteral("BottoneAvanti"));
    QString proposto;
    const QString scelto = m_cartella.path() + QStringLiteral("/scelto.txt");
    // The path returned here is the one written, whatever name was proposed. The lambda refers to
    // local variables, so it must not outlive the test: it is replaced further down, and TearDown
    // clears the hook if an assertion ends the test early.
    ScegliFileStampePersHook = [&](const QString& p) {
        proposto = p;
        return scelto;
    };
    Clicca(QStringLiteral("BottonePersonalizzata"));
    EXPECT_EQ(proposto, m_cartella.path() + QStringLiteral("/nome file.xlsx"));
    QFile f(scelto);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList righe = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(righe.size(), 4);
    EXPECT_EQ(righe[0], QStringLiteral("Dichiarante;Quadro;Campo;Valore"));
    // Each line keeps a separator for every column, even when the cells are empty: four columns
    // always give three semicolons.
    EXPECT_EQ(righe[1], QStringLiteral("AAA;;;"));
    EXPECT_EQ(righe[4], QStringLiteral(";;Importo;1.234,57"));
    // A folder that does not exist: reported, nothing written.
    ScegliFileStampePersHook = [](const QString&) { return QStringLiteral("/non/esiste/x.txt"); };
    const size_t prima = m_ui->Port().Conta(TTipoRichiesta::Eccezione);
    Clicca(QStringLiteral("BottonePersonalizzata"));
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Eccezione), prima + 1);
}

// The sheet of the export holds numbers the spreadsheet can sum and dates it
// can sort, shown as the grid shows them; codes and words stay text. Read
// back by an independent library.
TEST(EsportaExcel, ImportiEDateComeNumeriICodiciComeTesto) {
    // Alignment takes part in the decision: "1.200,00" becomes the number 1200 when aligned right
    // and stays text when aligned left. Right alignment alone is not enough either: an impossible
    // date (31/02/2024) and a code with a leading zero (01234567897) stay text, since converting
    // the latter would lose the zero. The format follows the text shown, so 123.456 gets thousands
    // separators and 42 does not.
    struct Caso {
        const char* Testo;
        Qt::Alignment Allineamento;
        const char* Valore; // the value read back as Python prints it (quoted: text)
        const char* Formato;
    } casi[] = {
        {"1.200,00", Qt::AlignRight, "1200", "#,##0.00"},
        {"-1.234,50", Qt::AlignRight, "-1234.5", "#,##0.00"},
        {"123.456", Qt::AlignRight, "123456", "#,##0"},
        {"42", Qt::AlignRight, "42", "0"},
        {"0,00", Qt::AlignRight, "0", "#,##0.00"},
        {"22,00%", Qt::AlignRight, "0.22", "0.00%"},
        {"05/09/1968", Qt::AlignRight, "1968-09-05 00:00:00", "dd/mm/yyyy"},
        // "Data verifica": the date and time the return was verified.
        {"15/12/2026 17:05:30", Qt::AlignRight, "2026-12-15 17:05:30", "dd/mm/yyyy hh:mm:ss"},
        {"", Qt::AlignLeft, "None", "General"},
        {"31/02/2024", Qt::AlignRight, "'31/02/2024'", "General"},
        {"non data", Qt::AlignRight, "'non data'", "General"},
        {"01234567897", Qt::AlignRight, "'01234567897'", "General"},
        {"RSSMRA80A01H501U", Qt::AlignLeft, "'RSSMRA80A01H501U'", "General"},
        {"1.200,00", Qt::AlignLeft, "'1.200,00'", "General"},
        {"Si", Qt::AlignHCenter, "'Si'", "General"},
    };
    TGrigliaEsportaModel griglia;
    griglia.Inizia({QStringLiteral("Dichiarante"), QStringLiteral("Quadro"), QStringLiteral("Campo"),
                    QStringLiteral("Valore")});
    QString attesi;
    for (const Caso& c : casi) {
        const int linea = griglia.NuovaLinea();
        griglia.Imposta(linea, 2, QStringLiteral("campo"));
        griglia.Imposta(linea, 3, QString::fromUtf8(c.Testo), false, c.Allineamento);
        // Builds Python tuples such as ("1200", '#,##0.00'), which the script evaluates as one
        // list. The value goes in double quotes because the text cases already contain single
        // ones; a case with a double quote in it would break the script. Passing both arguments in
        // one call keeps a percent sign in a value from being taken for a place marker.
        attesi +=
            QStringLiteral("(\"%1\", '%2'),").arg(QString::fromUtf8(c.Valore), QString::fromUtf8(c.Formato));
    }
    griglia.Termina();
    QTemporaryDir cartella;
    ASSERT_TRUE(cartella.isValid());
    const QString file = cartella.filePath(QStringLiteral("Somme.xlsx"));
    ASSERT_TRUE(ScriviGrigliaExcel(griglia, file, [](int, int) { return true; }));
    QProcess p;
    // Expectations are matched by position, starting from row 2 under the captions, so lines must
    // enter the grid in the order of the cases. Text is compared in its quoted form and everything
    // else as str prints it, which gives dates as 2026-12-15 17:05:30.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
attesi = eval('[' + sys.argv[2] + ']')
for riga, (valore, formato) in enumerate(attesi, start=2):
    c = ws.cell(row=riga, column=4)
    letto = repr(c.value) if isinstance(c.value, str) else str(c.value)
    assert letto == valore, (riga, letto, valore)
    assert c.number_format == formato, (riga, c.number_format, formato)
)"),
                                                 file, attesi});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// ---------------------------------------------------------------------------
// Value formatting

TEST(FormattaStringa, TabellaDeiTipi) {
    // Pairs of cases mark the boundaries. The _ARR types round to whole units (1234,5 gives
    // 1.235,00) while the _NO_ARR ones keep two decimals; _NO_DEC cuts without rounding, so
    // 123456,78 gives 123.456 and not 123.457. Only a capital X counts as ticked. For whole
    // numbers, letters are dropped (12a3 gives 123), and "x" gives 0 although a stored 0 is shown
    // empty.
    struct Caso {
        int tipo;
        const char* valore;
        const char* testo;
        Qt::Alignment allineamento;
    } casi[] = {
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR, "1234,567", "1.234,57", Qt::AlignRight},
        {TIPO_INPUT_DOUBLE_MIN_MAX_NO_ARR, "-1.234,5 €", "-1.234,50", Qt::AlignRight},
        {TIPO_INPUT_DOUBLE_0_MAX_ARR, "1234,5", "1.235,00", Qt::AlignRight},
        {TIPO_INPUT_DOUBLE_MIN_MAX_ARR, "abc", "0,00", Qt::AlignRight},
        {TIPO_INPUT_DECIMAL_0_100, "22", "22,00%", Qt::AlignRight},
        {TIPO_INPUT_DECIMAL_0_100, "4,5%", "4,50%", Qt::AlignRight},
        {TIPO_INPUT_DATA, "01032024", "01/03/2024", Qt::AlignRight},
        {TIPO_INPUT_DATA, "non data", "non data", Qt::AlignRight},
        {TIPO_INPUT_INT_0_MAX, "12a3", "123", Qt::AlignRight},
        {TIPO_INPUT_INT_MIN_MAX, "x", "0", Qt::AlignRight},
        {TIPO_INPUT_CHECKBOX, "X", "Si", Qt::AlignHCenter},
        {TIPO_INPUT_CHECKBOX, "", "No", Qt::AlignHCenter},
        {TIPO_INPUT_CHECKBOX, "x", "No", Qt::AlignHCenter},
        {TIPO_INPUT_MESI, "-7", "7", Qt::AlignRight},
        {TIPO_INPUT_DOUBLE_0_MAX_NO_ARR_NO_DEC, "123456,78", "123.456", Qt::AlignRight},
        {TIPO_INPUT_STRINGA_NUMERICA_DECIMAL, "1234,5", "1.234,5", Qt::AlignRight},
        {TIPO_INPUT_MEMO, "testo libero", "testo libero", Qt::AlignLeft},
        {TIPO_INPUT_STRINGA, "-1", "-1", Qt::AlignLeft},
        {TIPO_INPUT_STRINGA, "42", "42", Qt::AlignRight},
        {TIPO_INPUT_STRINGA, "", "", Qt::AlignLeft},
        // Dates the program stores as text ("Data verifica", "Data stampa
        // definitiva") are dates; a code left empty stays empty.
        {TIPO_INPUT_STRINGA, "15/12/2026 17:05:30", "15/12/2026 17:05:30", Qt::AlignRight},
        {0, "15/12/2026", "15/12/2026", Qt::AlignRight},
        {0, "31/02/2026", "31/02/2026", Qt::AlignLeft},
        {TIPO_INPUT_INT_0_MAX, "", "", Qt::AlignLeft},
        {TIPO_INPUT_INT_0_MAX, " ", "", Qt::AlignLeft},
        // Stored as 0, shown empty by the mask: empty as well.
        {TIPO_INPUT_INT_0_MAX, "0", "", Qt::AlignLeft},
        {TIPO_INPUT_INT_MIN_MAX, "0.0", "", Qt::AlignLeft},
        {TIPO_INPUT_INT_0_MAX, "10", "10", Qt::AlignRight},
    };
    for (const Caso& c : casi) {
        QString testo;
        Qt::Alignment all;
        FormattaStringa(c.tipo, QString::fromUtf8(c.valore), testo, all);
        EXPECT_EQ(testo, QString::fromUtf8(c.testo)) << c.tipo << " " << c.valore;
        EXPECT_EQ(all, c.allineamento) << c.tipo << " " << c.valore;
    }
    // The decimals are cut at the comma, not rounded: 12,50 gives 12, and text without a comma
    // comes back unchanged.
    EXPECT_EQ(TagliaDecimali(QStringLiteral("12,50")), QStringLiteral("12"));
    EXPECT_EQ(TagliaDecimali(QStringLiteral("12")), QStringLiteral("12"));
    // Percent signs are removed wherever they stand and a single one is put at the end. Empty
    // input stays empty, so a blank field does not turn into a lone percent sign.
    EXPECT_EQ(FormattaPercentuale(QStringLiteral("%4%,5")), QStringLiteral("4,5%"));
    EXPECT_EQ(FormattaPercentuale(QString()), QString());
}
