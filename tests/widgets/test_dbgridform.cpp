// The list window over the front page: captions from the definitions, status
// filter, quick search, locate, count, the chosen key, "Nuova", find and the
// exports read back.
#include "FixtureWidgets.h"

#include "database/LibDBXML.h"
#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "framework/LibUtils.h"
#include "support/AssociazioniProva.h"
#include "widgets/LibDBGridForm.h"
#include "widgets/LibDBGridModel.h"
#include "widgets/LibFindDBForm.h"
#include "widgets/LibGridExportForm.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamReader>

namespace {

// The class adds nothing of its own; it gives these tests a suite name over the shared fixture,
// and the line below runs each of its cases twice, once on SQLITE and once on POSTGRESQL. The
// selects and the row orders expected here must therefore hold on both engines.
class Griglia : public Finestre {};
INSTANTIATE_TEST_SUITE_P(Motori, Griglia, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// The aliases R__ and G__ mark the status columns: they bring out the filter group with its "R"
// and "G" check boxes, under the captions "Da rivedere" and "Generata". The order by key1 fixes
// which row a test finds at a given position.
const QString SelectStato = QStringLiteral(
    "select key1, cognome, nome, statosq as R__, key97 as G__ from iva_2025_frontespizio order by key1");

// The current row is a position among the filtered and sorted rows, so the key is read through
// Filtro; the same number in Modello may be another taxpayer once a search is on. Column 0 has to
// be the key in the caller's select.
QString Corrente(TDBGridForm* f) {
    const QModelIndex i = Controllo<QTableView>(f, "Griglia")->currentIndex();
    return f->Filtro->index(i.row(), 0).data().toString();
}

// Read from Modello rather than from the view, so the list follows the columns the form was built
// with, whatever rows the filter leaves.
QStringList Captions(TDBGridForm* f) {
    QStringList l;
    for (int c = 0; c < f->Modello->columnCount(); ++c)
        l << f->Modello->Caption(c);
    return l;
}

// The cells of the first sheet of an .xlsx workbook, row by row, as a
// spreadsheet reader of its own process sees them.
QList<QStringList> LeggiXlsx(const QString& nomeFile) {
    QList<QStringList> righe;
    QProcess p;
    p.start(QStringLiteral(IVA_HELPER_XLSX), {nomeFile});
    // waitForFinished is false both when the helper does not start and when it runs past 15
    // seconds, and the exit code is looked at after that. The failure is recorded here and the
    // list comes back empty, so a caller that checks its size stops as well.
    if (!p.waitForFinished(15000) || p.exitCode() != 0) {
        ADD_FAILURE() << "lettura del foglio non riuscita: " << p.exitCode();
        return righe;
    }
    const QString testo = QString::fromUtf8(p.readAllStandardOutput());
    // Empty lines are skipped because the text after the last newline would otherwise count as a
    // row. Empty cells are kept by the split on the tab: "A", nothing, "C" gives three cells, so
    // the columns after an empty one do not shift.
    for (const QString& riga : testo.split(u'\n', Qt::SkipEmptyParts))
        righe << riga.split(u'\t');
    return righe;
}

// The rows of an XML export (one "row" element per row, the values as its attributes): field -> value per
// row.
QList<QMap<QString, QString>> LeggiXml(const QString& nomeFile) {
    QList<QMap<QString, QString>> righe;
    QFile f(nomeFile);
    // A file that cannot be opened gives an empty list and no failure of its own; the caller has
    // to check the number of rows.
    if (!f.open(QIODevice::ReadOnly)) return righe;
    QXmlStreamReader x(&f);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"row") {
            // The empty map goes in before the attributes are read: the loop below writes into the
            // last one, and a "row" element without attributes still counts as a row.
            righe << QMap<QString, QString>();
            for (const QXmlStreamAttribute& a : x.attributes())
                righe.last()[a.name().toString()] = a.value().toString();
        }
    }
    // The reader is also at its end after a parse error, so a broken file leaves the loop with the
    // rows read up to there. This check is what tells such a file from a complete one.
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    return righe;
}

} // namespace

// The handler is registered first and runs while ViewDBGridFormBySQL, called at the end, holds the
// test at its window. Inside it the steps lean on one another: each filter or search is undone,
// and the total seen back at 60, before the next one starts.
TEST_P(Griglia, FiltraCercaLocalizzaERestituisceLaChiaveScelta) {
    CreaFrontespizio(60);
    QVariant risultato;
    bool visto = false;
    QuandoAperta<TDBGridForm>(QStringLiteral("DBGridForm"), [&](TDBGridForm* f) {
        visto = true;
        EXPECT_EQ(f->windowTitle(), "IVA 2025 prova - Contribuenti");
        // Captions from the definition, status columns in words.
        EXPECT_EQ(Captions(f), (QStringList{"Codice fiscale", "Cognome o denominazione", "Nome",
                                            "Da rivedere", "Generata"}));
        // One entry for each column of the select, the two status columns included.
        EXPECT_EQ(Controllo<QComboBox>(f, "ComboColonna")->count(), 5);
        // isHidden tells whether the group itself was hidden, whatever page of the ribbon is in
        // front; isVisibleTo on the next line takes the parents up to the form into account too.
        EXPECT_FALSE(Controllo<QWidget>(f, "RibbonGroup_Filtro")->isHidden());
        EXPECT_FALSE(Controllo<QWidget>(f, "RibbonGroup_Anagrafica unica")->isVisibleTo(f));
        EXPECT_FALSE(Controllo<QCheckBox>(f, "CheckStatoR")->isHidden()); // R
        EXPECT_FALSE(Controllo<QCheckBox>(f, "CheckStatoG")->isHidden()); // G
        for (const char* nome : {"CheckStatoC", "CheckStatoV", "CheckStatoS", "CheckStatoE"})
            EXPECT_TRUE(Controllo<QCheckBox>(f, nome)->isHidden()) << nome;
        // Located on the key asked for, and the count of every row.
        EXPECT_EQ(Corrente(f), Chiave(10));
        EXPECT_EQ(Controllo<QLabel>(f, "LabelTotale")->text(), " Totale elementi: 60");

        // Status filter: rows with "X" in either ticked column.
        Controllo<QCheckBox>(f, "CheckStatoR")->setChecked(true);
        EXPECT_EQ(Controllo<QLabel>(f, "LabelTotale")->text(), " Totale elementi: 20");
        Controllo<QCheckBox>(f, "CheckStatoG")->setChecked(true);
        EXPECT_EQ(Controllo<QLabel>(f, "LabelTotale")->text(), " Totale elementi: 28"); // 20 + 12 - 4 in both
        Controllo<QCheckBox>(f, "CheckStatoR")->setChecked(false);
        Controllo<QCheckBox>(f, "CheckStatoG")->setChecked(false);
        EXPECT_EQ(Controllo<QLabel>(f, "LabelTotale")->text(), " Totale elementi: 60");

        // Quick search on the surname, any case; emptying it shows all again.
        Controllo<QComboBox>(f, "ComboColonna")->setCurrentIndex(1);
        // The surnames end in six digits, so the five typed here leave the last one open:
        // COGNOME000040 to COGNOME000049, ten rows. The text is typed in lower case to show that
        // case does not count.
        QTest::keyClicks(Controllo<QLineEdit>(f, "EditTesto"), "cognome00004");
        EXPECT_EQ(Controllo<QLabel>(f, "LabelTotale")->text(), " Totale elementi: 10");
        EXPECT_EQ(f->Filtro->index(0, 1).data().toString(), "COGNOME000040");
        Controllo<QLineEdit>(f, "EditTesto")->clear();
        EXPECT_EQ(Controllo<QLabel>(f, "LabelTotale")->text(), " Totale elementi: 60");
        QTest::keyClicks(Controllo<QLineEdit>(f, "EditTesto"), "COGNOME000042");
        // The click below takes its point from the rectangle of row 0, which is empty when the
        // search leaves no row.
        ASSERT_EQ(f->Filtro->rowCount(), 1);

        // The user picks the row and presses Enter.
        Controllo<QTableView>(f, "Griglia")->setFocus();
        // visualRect gives viewport coordinates, so the click goes to the viewport, while the
        // Enter key goes to the table itself.
        QTest::mouseClick(Controllo<QTableView>(f, "Griglia")->viewport(), Qt::LeftButton, {},
                          Controllo<QTableView>(f, "Griglia")->visualRect(f->Filtro->index(0, 1)).center());
        QTest::keyClick(Controllo<QTableView>(f, "Griglia"), Qt::Key_Return);
    });
    // The key to locate is passed in lower case and the handler still finds Chiave(10) current, so
    // the search for the starting row ignores case. The result is Chiave(42), the row picked, and
    // not the one the list opened on.
    EXPECT_TRUE(ViewDBGridFormBySQL(SelectStato, {}, {}, "Contribuenti", "key1", Chiave(10).toLower(), 3,
                                    "key1", risultato, "", "", true));
    // If the window did not open, the checks in the handler would not run and would not fail; this
    // flag makes that case visible.
    EXPECT_TRUE(visto);
    EXPECT_EQ(risultato.toString(), Chiave(42));
}

TEST_P(Griglia, AnnullaNonRestituisceNulla) {
    CreaFrontespizio(5);
    // The variable starts with a value so that the null found at the end can only come from the
    // call, which clears it when the user cancels.
    QVariant risultato = QStringLiteral("prima");
    QuandoAperta<TDBGridForm>(QStringLiteral("DBGridForm"), [](TDBGridForm* f) {
        QTest::mouseClick(Controllo<QPushButton>(f, "BtnAnnulla"), Qt::LeftButton);
    });
    EXPECT_FALSE(ViewDBGridFormBySQL(SelectStato, {}, {}, "", "", "", 3, "key1", risultato, "", "", true));
    EXPECT_TRUE(risultato.isNull());
}

TEST_P(Griglia, DoppioClicSceglieEIlDataSetRestaSullaRigaScelta) {
    CreaFrontespizio(30);
    TUniQuery* q =
        EseguiQuery("select key1, cognome from iva_2025_frontespizio order by key1", false, "", true);
    ASSERT_NE(q, nullptr);
    QuandoAperta<TDBGridForm>(QStringLiteral("DBGridForm"), [](TDBGridForm* f) {
        // Two clicks on the code column's title: descending, the last key first.
        QHeaderView* h = Controllo<QTableView>(f, "Griglia")->horizontalHeader();
        // A point five pixels inside the first column's title, in the coordinates of the header's
        // viewport.
        const QPoint titolo(h->sectionViewportPosition(0) + 5, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, titolo);
        EXPECT_EQ(f->Filtro->index(0, 0).data().toString(), Chiave(1));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, titolo);
        EXPECT_EQ(f->Filtro->index(0, 0).data().toString(), Chiave(30));
        // Row 1 of the descending list is the second from the top: 30 keys, so Chiave(29).
        const QRect r = Controllo<QTableView>(f, "Griglia")->visualRect(f->Filtro->index(1, 1));
        QTest::mouseClick(Controllo<QTableView>(f, "Griglia")->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(Controllo<QTableView>(f, "Griglia")->viewport(), Qt::LeftButton, {}, r.center());
    });
    EXPECT_TRUE(ViewDBGridForm(q, {}, {}, "", "", "", -1, "", "", false));
    // The dataset is moved to the row chosen through the sort: view row 1 is its record 29. Using
    // the view's position directly would leave it on Chiave(2).
    EXPECT_EQ(q->FieldByName("key1")->AsString(), Chiave(29));
    ChiudiQuery(q);
}

TEST_P(Griglia, SenzaRigheIlMessaggioESenzaDataSetNiente) {
    CreaFrontespizio(0);
    struct Caso {
        const char* Messaggio;
        const char* Atteso;
    };
    for (const Caso& c : {Caso{"", "Tabella vuota"}, Caso{"Nessun contribuente", "Nessun contribuente"}}) {
        QVariant r;
        // The requests pile up from one pass to the next, so each pass compares with the count
        // before it; without a new message, Ultima could return the one of the pass before.
        const size_t prima = Ui().Conta(TTipoRichiesta::Messaggio);
        EXPECT_FALSE(
            ViewDBGridFormBySQL(SelectStato, {}, {}, "", "", "", 3, "key1", r, c.Messaggio, "", true));
        ASSERT_EQ(Ui().Conta(TTipoRichiesta::Messaggio), prima + 1);
        EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo, c.Atteso);
    }
    // The whole list of requests is compared, not the messages alone: with no dataset the call
    // returns false and asks or reports nothing.
    const size_t prima = Ui().Richieste.size();
    EXPECT_FALSE(ViewDBGridForm(nullptr, {}, {}, "", "", "", -1, "", "", true));
    EXPECT_EQ(Ui().Richieste.size(), prima);
    // A failing statement: the database layer's report, false.
    QVariant r;
    EXPECT_FALSE(ViewDBGridFormBySQL("select nessuna from nessuna_tabella", {}, {}, "", "", "", -1, "", r, "",
                                     "", true));
    EXPECT_GE(Ui().Conta(TTipoRichiesta::Eccezione), 1u);
}

TEST_P(Griglia, CaptionDaCampiCaptionEDefinizione) {
    CreaFrontespizio(3);
    TUniQuery* q =
        EseguiQuery("select key1, key3, cognome, nome from iva_2025_frontespizio", false, "", true);
    ASSERT_NE(q, nullptr);
    struct Caso {
        TArrayOfString Campi;
        TArrayOfString Captions;
        int IdRes;
        QStringList Attese;
    };
    // The order of the fields asked for decides the order of the columns: the first case starts
    // with cognome though the select starts with key1. In the second, "manca" is not in the query,
    // and its caption "X" goes with it instead of passing to cognome. In the third, "uno" covers
    // the first column and comes out as "Uno"; the other three take their captions from the
    // definition.
    const std::vector<Caso> casi = {
        // Three fields and two captions: the captions are ignored.
        {{"cognome", "key1", "nome"}, {"A", "B"}, 3, {"Cognome o denominazione", "Codice fiscale", "Nome"}},
        // Same length: each caption goes to its field; a missing field is skipped.
        {{"nome", "manca", "cognome"}, {"Primo", "X", "Secondo"}, 3, {"Primo", "Secondo"}},
        // No table id: the definition of the table the select reads; captions by position.
        {{}, {"uno"}, -1, {"Uno", "Numero progressivo", "Cognome o denominazione", "Nome"}},
        {{"key1", "cognome"}, {}, -1, {"Codice fiscale", "Cognome o denominazione"}},
    };
    for (const Caso& c : casi) {
        // The test owns the form that CreateDBGridForm returns. It is not shown here, and it goes
        // at the end of each pass, before the query it reads is closed.
        std::unique_ptr<TDBGridForm> f(
            CreateDBGridForm(q, c.Campi, c.Captions, {}, "", "", "", c.IdRes, "", "", true));
        ASSERT_TRUE(f);
        EXPECT_EQ(Captions(f.get()), c.Attese);
        EXPECT_TRUE(Controllo<QWidget>(f.get(), "RibbonGroup_Filtro")->isHidden());
    }
    ChiudiQuery(q);
    // Columns no definition describes keep their names.
    q = EseguiQuery("select key1, cognome as sigla from iva_2025_frontespizio", false, "", true);
    ASSERT_NE(q, nullptr);
    // The alias changes the caption of key1 as well: "Codice" is expected here, where the cases
    // above, also with -1, expect "Codice fiscale".
    std::unique_ptr<TDBGridForm> f(CreateDBGridForm(q, {}, {}, {}, "", "", "", -1, "", "", true));
    ASSERT_TRUE(f);
    EXPECT_EQ(Captions(f.get()), (QStringList{"Codice", "Sigla"}));
    // The form reads q, so it is destroyed before the query is closed.
    f.reset();
    ChiudiQuery(q);
}

TEST_P(Griglia, QuattordiciColonneNienteLarghezzeAutomatiche) {
    CreaFrontespizio(2);
    QString sql = "select key1";
    for (int i = 1; i < 14; ++i)
        sql += QStringLiteral(", cognome as c%1").arg(i);
    TUniQuery* q = EseguiQuery(sql + " from iva_2025_frontespizio", false, "", true);
    ASSERT_NE(q, nullptr);
    // Thirteen and fourteen are the two sides of the limit: both forms are built on the same
    // query, from its first 13 or all 14 fields.
    for (int colonne : {13, 14}) {
        TArrayOfString campi;
        for (int c = 0; c < colonne; ++c)
            campi.push_back(q->Fields(c)->FieldName());
        std::unique_ptr<TDBGridForm> f(CreateDBGridForm(q, campi, {}, {30}, "", "", "", -1, "", "", false));
        ASSERT_TRUE(f);
        // Thirteen columns share the window when their text fits in it; else,
        // and always past thirteen, each column is as wide as its text.
        auto* griglia = Controllo<QTableView>(f.get(), "Griglia");
        // For thirteen columns either layout is accepted, since whether the text fits depends on
        // the fonts of the machine; the widths are then checked only if the columns are not
        // stretched. For fourteen the check is unconditional.
        if (colonne == 14 || griglia->horizontalHeader()->sectionResizeMode(0) != QHeaderView::Stretch) {
            EXPECT_EQ(griglia->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
            for (int c = 0; c < colonne; ++c)
                EXPECT_GE(griglia->columnWidth(c), griglia->horizontalHeader()->sectionSizeHint(c)) << c;
        }
        EXPECT_TRUE(Controllo<QWidget>(f.get(), "RibbonGroup_Esporta")->isHidden());
    }
    ChiudiQuery(q);
}

TEST_P(Griglia, IlModelloLeggeABlocchiEResisteAlTester) {
    CreaFrontespizio(1234);
    TUniQuery* q =
        EseguiQuery("select key1, cognome, key3 from iva_2025_frontespizio order by key1", false, "", true);
    ASSERT_NE(q, nullptr);
    // A row that is neither the first nor the last, so that the check at the end would notice the
    // model leaving the dataset somewhere else.
    q->SetRecNo(7);
    TModelloDataSet m(q);
    // rowCount is the number of rows loaded so far, one block after construction, while
    // RigheTotali already gives all 1234.
    EXPECT_EQ(m.rowCount(), TModelloDataSet::RIGHE_PER_BLOCCO);
    EXPECT_EQ(m.RigheTotali(), 1234);
    // The tester follows the signals of the model, so it is built before the fetches in order to
    // check each insertion; in Fatal mode a broken rule ends the program.
    QAbstractItemModelTester tm(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    TFiltroGriglia filtro(&m);
    QAbstractItemModelTester tf(&filtro, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The remaining blocks are loaded before sorting and searching, so that both work on the full
    // 1234 rows.
    while (m.canFetchMore(QModelIndex()))
        m.fetchMore(QModelIndex());
    EXPECT_EQ(m.rowCount(), 1234);
    // key3 must be compared as a number: as text, "999" would come ahead of "1234" in descending
    // order.
    filtro.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(filtro.index(0, 0).data().toString(), Chiave(1234));
    // Ten rows again: the five digits typed leave the last one open, from 001200 to 001209.
    filtro.SetRicerca(1, "cognome00120");
    EXPECT_EQ(filtro.rowCount(), 10);
    // Reading never moves the caller's row.
    EXPECT_EQ(q->RecNo(), 7);
    ChiudiQuery(q);
}

TEST_P(Griglia, NuovaRestituisceIlCodiceCreatoSoloDallaListaEsterna) {
    CreaFrontespizio(4);
    int aperture = 0;
    QString daSalvare;
    // The hook stands in for the mask that "Nuova" opens. With daSalvare empty it acts as a user
    // who leaves without saving; with a code in it, it records the code where the list looks for
    // it. The list has to clear the current code before calling the hook and put "CORRENTE" back
    // afterwards.
    ApriAnagraficaUnicaHook = [&] {
        ++aperture;
        EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
        if (!daSalvare.isEmpty()) PrgConf.LastCodFiscMaskForm = daSalvare;
    };
    PrgConf.CurrDich.CodFiscEsteso = "CORRENTE";
    // A code left by an earlier mask is not taken for a new one: the list stays open.
    PrgConf.LastCodFiscMaskForm = "VECCHIO";
    QVariant r;
    QuandoAperta<TDBGridForm>(QStringLiteral("DBGridForm"), [&](TDBGridForm* f) {
        EXPECT_FALSE(Controllo<QWidget>(f, "RibbonGroup_Anagrafica unica")->isHidden());
        QTest::mouseClick(Controllo<QToolButton>(f, "BtnNuova"), Qt::LeftButton);
        EXPECT_TRUE(f->isVisible());
        // From here on the hook saves a code, so the second click closes the list by itself with
        // that code as the result; no other button is pressed.
        daSalvare = "NVOCDC80A01H501U";
        QTest::mouseClick(Controllo<QToolButton>(f, "BtnNuova"), Qt::LeftButton);
    });
    EXPECT_TRUE(ViewDBGridFormBySQL(SelectStato, {}, {}, "", "", "", 0, "key1", r, "", "", true));
    EXPECT_EQ(aperture, 2);
    EXPECT_EQ(r.toString(), "NVOCDC80A01H501U");
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, "CORRENTE");

    // Opened from inside another list, "Nuova" is not offered.
    TUniQuery* q = EseguiQuery(SelectStato, false, "", true);
    // The outer list is created and kept alive but not opened: its existence is enough for the
    // inner one to hide the group, although the table id 0 offered it above.
    std::unique_ptr<TDBGridForm> esterna(CreateDBGridForm(q, {}, {}, {}, "", "", "", 3, "", "", true));
    ASSERT_TRUE(esterna);
    QuandoAperta<TDBGridForm>(QStringLiteral("DBGridForm"), [&](TDBGridForm* f) {
        EXPECT_TRUE(Controllo<QWidget>(f, "RibbonGroup_Anagrafica unica")->isHidden());
        // Nothing is selected by hand: the list opened on Chiave(3), and that is what "Ok"
        // returns.
        QTest::mouseClick(Controllo<QPushButton>(f, "BtnOk"), Qt::LeftButton);
    });
    EXPECT_TRUE(ViewDBGridFormBySQL(SelectStato, {}, {}, "", "key1", Chiave(3), 0, "key1", r, "", "", true));
    EXPECT_EQ(r.toString(), Chiave(3));
    esterna.reset();
    ChiudiQuery(q);
    // The hook refers to variables of this test, so it must not outlive it.
    ApriAnagraficaUnicaHook = nullptr;
}

TEST_P(Griglia, CercaTrovaAncheLaPrimaRigaEPoiTermina) {
    CreaFrontespizio(12);
    TUniQuery* q =
        EseguiQuery("select key1, cognome from iva_2025_frontespizio order by key1", false, "", true);
    ASSERT_NE(q, nullptr);
    bool trovata = false;
    QuandoAperta<TDBGridForm>(QStringLiteral("DBGridForm"), [&](TDBGridForm* f) {
        // The list starts on row 5, so finding row 0 current later shows that opening the search
        // window moved it.
        Controllo<QTableView>(f, "Griglia")->setCurrentIndex(f->Filtro->index(5, 1));
        // Registered before the click on "BtnCerca" further down, which opens the window this
        // handler waits for.
        QuandoAperta<TFindDBForm>(QStringLiteral("FindDBForm"), [&](TFindDBForm* find) {
            EXPECT_EQ(Controllo<QGroupBox>(find, "GroupRicerca")->title(),
                      "Ricerca testo sul campo: Cognome o denominazione");
            Controllo<QRadioButton>(find, "RadioUguale")->setChecked(true);
            QTest::keyClicks(Controllo<QLineEdit>(find, "EditFind"), "cognome000001");
            const size_t prima = Ui().Conta(TTipoRichiesta::Messaggio);
            QTest::keyClick(Controllo<QLineEdit>(find, "EditFind"), Qt::Key_Return);
            // The first row is the match: the opening moved there, and it counts.
            EXPECT_EQ(Ui().Conta(TTipoRichiesta::Messaggio), prima);
            trovata = Controllo<QTableView>(f, "Griglia")->currentIndex().row() == 0;
            // No further match downwards: the message, and back where it was.
            QTest::mouseClick(Controllo<QPushButton>(find, "BtnTrova"), Qt::LeftButton);
            EXPECT_EQ(Ui().Conta(TTipoRichiesta::Messaggio), prima + 1);
            EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo, "Ricerca terminata");
            EXPECT_EQ(Controllo<QTableView>(f, "Griglia")->currentIndex().row(), 0);
            // "Contiene" steps through the matches.
            Controllo<QLineEdit>(find, "EditFind")->setText("00001");
            Controllo<QRadioButton>(find, "RadioContiene")->setChecked(true);
            QTest::mouseClick(Controllo<QPushButton>(find, "BtnTrova"), Qt::LeftButton);
            // "00001" is contained in COGNOME000001, 000010, 000011 and 000012. The search starts
            // after the current row 0, which matches too but is passed over, so the first stop is
            // row 9 and the next is row 10.
            EXPECT_EQ(Controllo<QTableView>(f, "Griglia")->currentIndex().row(), 9);
            QTest::mouseClick(Controllo<QPushButton>(find, "BtnTrova"), Qt::LeftButton);
            EXPECT_EQ(Controllo<QTableView>(f, "Griglia")->currentIndex().row(), 10);
            QTest::mouseClick(Controllo<QPushButton>(find, "BtnAnnulla"), Qt::LeftButton);
            // The search window is closed first, then the list is accepted on row 10, which leaves
            // the dataset on Chiave(11).
            QTest::mouseClick(Controllo<QPushButton>(f, "BtnOk"), Qt::LeftButton);
        });
        QTest::mouseClick(Controllo<QToolButton>(f, "BtnCerca"), Qt::LeftButton);
    });
    EXPECT_TRUE(ViewDBGridForm(q, {}, {}, "", "", "", -1, "", "", true));
    EXPECT_TRUE(trovata);
    EXPECT_EQ(q->FieldByName("key1")->AsString(), Chiave(11));
    ChiudiQuery(q);
}

TEST_P(Griglia, CercaSulDataSetVersoLAlto) {
    CreaFrontespizio(6);
    TUniQuery* q =
        EseguiQuery("select key1, cognome from iva_2025_frontespizio order by key1", false, "", true);
    ASSERT_NE(q, nullptr);
    QuandoAperta<TFindDBForm>(QStringLiteral("FindDBForm"), [&](TFindDBForm* find) {
        // Opening moved to the first row; downwards to row 4, then back up to row 2.
        Controllo<QRadioButton>(find, "RadioIniziaPer")->setChecked(true);
        QTest::keyClicks(Controllo<QLineEdit>(find, "EditFind"), "tp00000");
        Controllo<QLineEdit>(find, "EditFind")->setText("TP000004");
        QTest::keyClick(Controllo<QLineEdit>(find, "EditFind"), Qt::Key_Return);
        // RecNo counts from 1, unlike the rows of the view.
        EXPECT_EQ(q->RecNo(), 4);
        Controllo<QRadioButton>(find, "RadioSu")->setChecked(true);
        Controllo<QLineEdit>(find, "EditFind")->setText("TP000002");
        QTest::keyClick(Controllo<QLineEdit>(find, "EditFind"), Qt::Key_Return);
        EXPECT_EQ(q->RecNo(), 2);
        // Leaving the search window with reject does not undo the move: the dataset is expected on
        // the last match, Chiave(2).
        find->reject();
    });
    // No list is involved here: the window searches the dataset directly and moves its current
    // record.
    ViewFindDBForm(q, "key1", "Codice");
    EXPECT_EQ(q->FieldByName("key1")->AsString(), Chiave(2));
    ChiudiQuery(q);
}

TEST(CriterioRicerca, RegoleDiCorrispondenza) {
    struct Caso {
        const char* Valore;
        const char* Testo;
        TCriterioRicerca Criterio;
        bool Atteso;
    };
    // Both texts are compared without regard to case. Among the refusals, "ANERI" is longer than
    // the value it should end, and has to give false rather than a match on the part they share;
    // two empty texts count as equal.
    const Caso casi[] = {
        {"ROSSI", "rossi", crUguale, true},
        {"ROSSINI", "rossi", crUguale, false},
        {"BIANCHI", "anch", crContiene, true},
        {"BIANCHI", "x", crContiene, false},
        {"VERDI", "ver", crIniziaPer, true},
        {"VERDI", "erd", crIniziaPer, false},
        {"NERI", "ERI", crFiniscePer, true},
        {"NERI", "ANERI", crFiniscePer, false},
        {"", "", crUguale, true},
    };
    for (const Caso& c : casi)
        EXPECT_EQ(CorrispondeRicerca(c.Valore, c.Testo, c.Criterio), c.Atteso)
            << c.Valore << " / " << c.Testo;
}

TEST_P(Griglia, EsportaExcelEXmlRileggonoLeRigheDellaGriglia) {
    CreaFrontespizio(25);
    const TAssociazioniProva nessunProgramma(m_cartella.filePath("associazioni"), {});
    const QString xlsx = m_cartella.filePath("lista.xlsx");
    const QString xml = m_cartella.filePath("lista.xml");
    QStringList proposti;
    // This takes the place of the save dialog: it notes the name proposed and answers with a file
    // in the test's folder, chosen by the extension.
    ScegliFileSalvataggioHook = [&](const QString& proposto) {
        proposti << QFileInfo(proposto).fileName();
        return proposto.endsWith(".xml") ? xml : xlsx;
    };
    TUniQuery* q =
        EseguiQuery("select key1, cognome, key3 from iva_2025_frontespizio order by key1", false, "", true);
    ASSERT_NE(q, nullptr);
    QuandoAperta<TDBGridForm>(QStringLiteral("DBGridForm"), [&](TDBGridForm* f) {
        // The workbook holds what the grid shows: here the rows of the search.
        Controllo<QComboBox>(f, "ComboColonna")->setCurrentIndex(0);
        // The search leaves TP000010 to TP000019, ten of the 25 rows, so that the two exports can
        // be told apart by their size.
        QTest::keyClicks(Controllo<QLineEdit>(f, "EditTesto"), "TP00001");
        QTest::mouseClick(Controllo<QToolButton>(f, "BtnExcel"), Qt::LeftButton);
        QTest::mouseClick(Controllo<QToolButton>(f, "BtnXML"), Qt::LeftButton);
        // The list is cancelled once both files are written, so the call returns false although
        // the exports succeeded.
        QTest::mouseClick(Controllo<QPushButton>(f, "BtnAnnulla"), Qt::LeftButton);
    });
    EXPECT_FALSE(ViewDBGridForm(q, {}, {}, "", "", "", 3, "", "", true));
    EXPECT_EQ(proposti, (QStringList{"esporta.xlsx", "Esporta.xml"}));

    const QList<QStringList> celle = LeggiXlsx(xlsx);
    // One row of captions and the ten rows found; row i of the sheet then holds taxpayer 9 + i,
    // from 10 to 19.
    ASSERT_EQ(celle.size(), 11);
    EXPECT_EQ(celle[0], (QStringList{"Codice fiscale", "Cognome o denominazione", "Numero progressivo"}));
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(celle[i],
                  (QStringList{Chiave(9 + i), QStringLiteral("COGNOME%1").arg(9 + i, 6, 10, QLatin1Char('0')),
                               QString::number(9 + i)}));

    // The XML holds the dataset: every row and every field.
    const auto righe = LeggiXml(xml);
    // The search is still on when the XML is written and does not limit it.
    ASSERT_EQ(righe.size(), 25);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(righe[i].value("key1"), Chiave(i + 1));
        EXPECT_EQ(righe[i].value("key3").toInt(), i + 1);
    }
    // Nothing opens either file here: each is named, none is an error.
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), 0u);
    QStringList creati;
    // The messages are collected in the order they came, the workbook first and then the XML, as
    // the buttons were pressed.
    for (const auto& r : Ui().Richieste) {
        EXPECT_NE(r.Richiesta.Icona, tmErrore) << r.Richiesta.Testo.toStdString();
        if (r.Richiesta.Testo.startsWith("File creato: ")) creati << r.Richiesta.Testo;
    }
    EXPECT_EQ(creati, (QStringList{"File creato: " + xlsx, "File creato: " + xml}));
    // Without replacing, an existing file is left alone.
    EXPECT_FALSE(TabellaToXML(q, xml, false));
    EXPECT_EQ(LeggiXml(xml).size(), 25);
    ChiudiQuery(q);
}

TEST(OpzioniEsportazione, ContinuaEAnnulla) {
    // This case has no fixture and no database, so it sets up its own scripted user interface.
    TUiScriptata ui;
    struct Caso {
        bool Selezionato;
        bool EspandiNo;
        bool Continua;
        bool Esito, Tutto, Espandi;
    };
    // The first row accepts the window as it opens: everything, expanded. The second changes both
    // options and continues, so both come back false. The third makes the same changes but
    // cancels: the result is false and the options return to true, not to what was ticked.
    const Caso casi[] = {{false, false, true, true, true, true},
                         {true, true, true, true, false, false},
                         {true, true, false, false, true, true}};
    for (const Caso& c : casi) {
        QuandoAperta<TGridExportForm>(QStringLiteral("GridExportForm"), [&](TGridExportForm* f) {
            if (c.Selezionato) Controllo<QRadioButton>(f, "RadioSelezionato")->setChecked(true);
            if (c.EspandiNo) Controllo<QRadioButton>(f, "RadioEspandiNo")->setChecked(true);
            QTest::mouseClick(f->findChild<QPushButton*>(c.Continua ? "BtnContinua" : "BtnAnnulla"),
                              Qt::LeftButton);
        });
        // Both start as false, so a true found after the call was written by it, also when the
        // user cancels.
        bool espandi = false, tutto = false;
        EXPECT_EQ(ViewGridExportForm(espandi, tutto), c.Esito);
        EXPECT_EQ(tutto, c.Tutto);
        EXPECT_EQ(espandi, c.Espandi);
    }
}
