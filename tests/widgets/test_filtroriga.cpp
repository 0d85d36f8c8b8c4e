// The browse grid's filter row and grouped view, the selection window and
// the wait window, driven as a user drives them; each keeps a screenshot.
#include "FixtureWidgets.h"

#include "database/LibDBTemporanee.h"
#include "framework/LibPrgConf.h"
#include "widgets/LibAttendereForm.h"
#include "widgets/LibDBGridFiltro.h"
#include "widgets/LibDBGridForm.h"
#include "widgets/LibDBGridModel.h"
#include "widgets/LibSelectForm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

// Drives the browse grid, the selection window and the wait window through their real widgets,
// checking counts, captions, ticks and the record finally chosen. The database tests create
// numbered rows, open a query and hand QuandoAperta a script; only then do they call
// ViewDBGridForm or ViewSelectForm, whose window the script finds, operates and closes. Control
// then returns to the test body, which checks the result and the query's current record or the
// returned table. That order matters, because the script must be in place before the call that
// opens the window. The wait window needs no query or script: it is shown and closed by direct
// calls.
class FiltroRiga : public Finestre {};
// Each TEST_P of the suite runs once per engine, so the expected counts and row order must hold on
// both.
INSTANTIATE_TEST_SUITE_P(Motori, FiltroRiga, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// The screenshot of a window, kept by the run (once: the SQLite run's).
void Fotografa(QWidget* w, const QString& nome, bool postgres) {
    // The PostgreSQL run stops here, so it neither overwrites nor repeats the pictures of the
    // SQLite run.
    if (postgres) return;
    // Pending layout and paint events are delivered first, so the picture shows the state the
    // script has just produced.
    QCoreApplication::processEvents();
    // QPixmap::save does not create missing folders, hence the mkpath before it.
    QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
    EXPECT_TRUE(w->grab().save(QStringLiteral(IVA_SCREENSHOT_DIR) + u'/' + nome, "PNG"))
        << nome.toStdString();
}

QString Totale(const QWidget* f) {
    return Controllo<QLabel>(f, "LabelTotale")->text();
}

TEST_P(FiltroRiga, LaRigaDeiFiltriRestringeMentreSiScriveSenzaBadareAlleMaiuscole) {
    CreaFrontespizio(60);
    // The order by makes row n of the grid the n-th record, which the checks by position and by
    // Chiave(n) rely on.
    TUniQuery* q = EseguiQuery(QStringLiteral("select key1, cognome, nome from ") + NomeFrontespizio() +
                                   QStringLiteral(" order by key1"),
                               false, QString(), true);
    ASSERT_NE(q, nullptr);
    const bool pg = IsPostgres();
    QuandoAperta<TDBGridForm>(QStringLiteral("DBGridForm"), [pg](TDBGridForm* f) {
        auto* cognome = Controllo<QLineEdit>(f, "FiltroColonna1");
        auto* nome = Controllo<QLineEdit>(f, "FiltroColonna2");
        // A fatal assertion inside the lambda leaves only the lambda; the test body goes on from
        // the View call.
        ASSERT_TRUE(cognome && nome);
        EXPECT_TRUE(cognome->isVisible());
        EXPECT_EQ(Totale(f), " Totale elementi: 60");
        // Each keystroke narrows at once, any case.
        QTest::keyClicks(cognome, "cognome00004");
        // Of the 60 surnames, COGNOME000040 to COGNOME000049 contain the typed text; COGNOME000004
        // does not, as it has one more zero before the 4.
        EXPECT_EQ(Totale(f), " Totale elementi: 10");
        QTest::keyClick(cognome, Qt::Key_2);
        EXPECT_EQ(Totale(f), " Totale elementi: 1");
        EXPECT_EQ(f->Filtro->index(0, 1).data().toString(), "COGNOME000042");
        QTest::keyClick(cognome, Qt::Key_Backspace);
        // Backspace must widen the result again: the filter is worked out anew from the whole
        // text, not applied on top of the rows already narrowed.
        EXPECT_EQ(Totale(f), " Totale elementi: 10");
        // Two columns together: both must match.
        QTest::keyClicks(nome, "nome4");
        EXPECT_EQ(Totale(f), " Totale elementi: 10"); // NOME40..NOME49
        QTest::keyClicks(nome, "5");
        // Surname 00004x and name NOME45 meet in record 45 alone.
        EXPECT_EQ(Totale(f), " Totale elementi: 1");
        Fotografa(f, QStringLiteral("griglia_riga_filtri.png"), pg);
        // Emptying the boxes brings every row back; the row chosen is a real one.
        cognome->clear();
        nome->clear();
        EXPECT_EQ(Totale(f), " Totale elementi: 60");
        // With 60 records only NOME7 matches; from 70 records on, NOME70 would match as well and
        // the single-row assertion below would fail.
        QTest::keyClicks(nome, "NOME7");
        ASSERT_EQ(f->Filtro->rowCount(), 1);
        f->Griglia->setFocus();
        // The index belongs to the filtered model, where record 7 now sits at row 0. Choosing it
        // shows that the filtered position is translated back to the right record.
        f->Griglia->setCurrentIndex(f->Filtro->index(0, 1));
        QTest::keyClick(f->Griglia, Qt::Key_Return);
    });
    EXPECT_TRUE(ViewDBGridForm(q, {}, {}, "", "", "", -1, "", "", false));
    // The choice comes back through the query itself, which is left standing on the chosen record:
    // key 7, not the first one.
    EXPECT_EQ(q->FieldByName("key1")->AsString(), Chiave(7));
    ChiudiQuery(q);
}

TEST_P(FiltroRiga, LaVistaRaggruppataMostraIGruppiApertiESceglieUnaRiga) {
    CreaFrontespizio(30);
    TUniQuery* q = EseguiQuery(QStringLiteral("select key1, cognome, statosq from ") + NomeFrontespizio() +
                                   QStringLiteral(" order by key1"),
                               false, QString(), true);
    ASSERT_NE(q, nullptr);
    const bool pg = IsPostgres();
    QuandoAperta<TDBGridForm>(QStringLiteral("DBGridForm"), [pg](TDBGridForm* f) {
        auto* albero = Controllo<QTreeView>(f, "GrigliaGruppi");
        ASSERT_NE(albero, nullptr);
        EXPECT_TRUE(albero->isVisible());
        EXPECT_FALSE(f->Griglia->isVisible());
        // Two groups, the empty value first, every one expanded.
        ASSERT_EQ(f->Gruppi->NumeroGruppi(), 2);
        EXPECT_EQ(f->Gruppi->ValoreGruppo(0), "");
        // The 30 records split into 20 and 10, so a group's count covers its own rows and not the
        // whole list.
        EXPECT_EQ(f->Gruppi->RigheGruppo(0), 20);
        EXPECT_EQ(f->Gruppi->ValoreGruppo(1), "X");
        EXPECT_EQ(f->Gruppi->RigheGruppo(1), 10);
        for (int g = 0; g < 2; ++g)
            EXPECT_TRUE(albero->isExpanded(f->Gruppi->index(g, 0)));
        // The group's line joins the field's caption, the value and the row count; the caption is
        // the readable one, not the field name statosq.
        EXPECT_TRUE(f->Gruppi->index(1, 0).data().toString().startsWith("Stato dei quadri: X (10)"))
            << f->Gruppi->index(1, 0).data().toString().toStdString();
        // The filter row works in the grouped view too.
        QTest::keyClicks(Controllo<QLineEdit>(albero, "FiltroColonna1"), "cognome00001");
        EXPECT_EQ(Totale(f), " Totale elementi: 10");
        // The text keeps records 10 to 19, spread over both groups, so the two group counts must
        // add up to the total shown.
        EXPECT_EQ(f->Gruppi->RigheGruppo(0) + f->Gruppi->RigheGruppo(1), 10);
        Fotografa(f, QStringLiteral("griglia_raggruppata.png"), pg);
        // Enter on a group's line chooses nothing; on a row it does.
        albero->setFocus();
        albero->setCurrentIndex(f->Gruppi->index(1, 0));
        QTest::keyClick(albero, Qt::Key_Return);
        // Still being visible proves that Enter on the group's line did not close the window as a
        // choice.
        EXPECT_TRUE(f->isVisible());
        // Rows are children of their group's index: this is the first row left in group X after
        // filtering, not row 0 of the whole list.
        const QModelIndex riga = f->Gruppi->index(0, 1, f->Gruppi->index(1, 0)); // COGNOME000012
        albero->setCurrentIndex(riga);
        QTest::keyClick(albero, Qt::Key_Return);
    });
    // Passing statosq as the grouping field is what brings up the tree instead of the flat grid.
    EXPECT_TRUE(ViewDBGridForm(q, {}, {}, "", "", "", -1, "", "statosq", false));
    EXPECT_EQ(q->FieldByName("key1")->AsString(), Chiave(12));
    ChiudiQuery(q);
}

TEST_P(FiltroRiga, LaSelezioneTieneLeSpunteAncheQuandoLaRicercaNasconde) {
    CreaFrontespizio(10);
    TUniQuery* q = EseguiQuery(QStringLiteral("select key1, cognome, nome from ") + NomeFrontespizio() +
                                   QStringLiteral(" order by key1"),
                               false, QString(), true);
    ASSERT_NE(q, nullptr);
    const bool pg = IsPostgres();
    // The script waits until Caricato() reports the rows loaded, since the totals it reads first
    // depend on them.
    QuandoAperta<TSelectForm>(
        QStringLiteral("SelectForm"),
        [pg](TSelectForm* f) {
            EXPECT_EQ(f->windowTitle(), "Scelta contribuenti");
            EXPECT_EQ(Controllo<QLabel>(f, "LabelHeader")->text(), "Contribuenti da copiare");
            // Preselection of three entries: rows 1 and 3 ticked.
            EXPECT_EQ(Controllo<QLabel>(f, "PanelTotale")->text(), "Totale: 10");
            // The preselection list is shorter than the ten rows: its three entries set rows 1 to
            // 3, and the remaining rows start unticked.
            EXPECT_EQ(Controllo<QLabel>(f, "PanelSelezionati")->text(), "Selezionati: 2");
            // Column 0 holds the ticks and has its own caption, so the caption list starts at
            // column 1; the underscore of "Codice_fiscale" is shown as a space.
            EXPECT_EQ(f->Modello->Caption(1), "Codice fiscale");
            EXPECT_EQ(f->Modello->Caption(0), "Copia");
            // The column given no caption takes the definition's.
            EXPECT_EQ(f->Modello->Caption(3), "Nome");
            // The user ticks row 8 with the mouse.
            QTableView* g = f->Griglia;
            const QModelIndex i = f->Filtro->index(7, 0);
            // visualRect gives viewport coordinates, so the click has to go to the viewport and
            // not to the table.
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
            EXPECT_EQ(Controllo<QLabel>(f, "PanelSelezionati")->text(), "Selezionati: 3");
            // A search on the surname narrows the rows; no tick is lost.
            Controllo<QComboBox>(f, "ComboColonna")->setCurrentIndex(1);
            QTest::keyClicks(Controllo<QLineEdit>(f, "EditTesto"), "cognome00000");
            // Surnames 000001 to 000009 match and 000010 does not; the ticked rows 1, 3 and 8 are
            // all among the nine.
            EXPECT_EQ(Controllo<QLabel>(f, "PanelTotale")->text(), "Totale: 9");
            EXPECT_EQ(Controllo<QLabel>(f, "PanelSelezionati")->text(), "Selezionati: 3");
            QTest::keyClick(Controllo<QLineEdit>(f, "EditTesto"), Qt::Key_2);
            EXPECT_EQ(Controllo<QLabel>(f, "PanelTotale")->text(), "Totale: 1");
            // The counters cover the rows shown: only row 2 is left and it is unticked, while the
            // ticks on 1, 3 and 8 survive out of sight.
            EXPECT_EQ(Controllo<QLabel>(f, "PanelSelezionati")->text(), "Selezionati: 0");
            EXPECT_EQ(Controllo<QLabel>(f, "PanelNonSelezionati")->text(), "Non selezionati: 1");
            // "Seleziona tutti" ticks the rows shown: row 2.
            QTest::mouseClick(Controllo<QToolButton>(f, "BtnSelezionaTutti"), Qt::LeftButton);
            EXPECT_EQ(Controllo<QLabel>(f, "PanelSelezionati")->text(), "Selezionati: 1");
            Fotografa(f, QStringLiteral("selezione.png"), pg);
            QTest::mouseClick(Controllo<QToolButton>(f, "BtnConferma"), Qt::LeftButton);
        },
        15000, [](TSelectForm* f) { return f->Caricato(); });
    TUniTable* t = ViewSelectForm("Scelta contribuenti", "Contribuenti da copiare", "Copia",
                                  {"Codice_fiscale", "Cognome"}, q, {true, false, true}, false);
    ASSERT_NE(t, nullptr);
    // Every row comes back, with the ticks of rows hidden by the search too.
    QStringList spuntate;
    int righe = 0;
    for (t->First(); !t->Eof(); t->Next()) {
        ++righe;
        // The returned table carries the tick as an integer field, camposelezione, where any value
        // other than zero means ticked.
        if (t->FieldByName("camposelezione")->AsInteger() != 0)
            spuntate << t->FieldByName("key1")->AsString();
    }
    EXPECT_EQ(righe, 10);
    // Keys 1 and 3 come from the preselection, 8 from the mouse and 2 from "Seleziona tutti",
    // listed in the query's key order.
    EXPECT_EQ(spuntate, QStringList({Chiave(1), Chiave(2), Chiave(3), Chiave(8)}));
    // The returned table is separate from the query, and the caller closes both.
    ChiudiTabellaVirtuale(t);
    ChiudiQuery(q);
}

TEST_P(FiltroRiga, SelezioneAnnullataNonRestituisceNulla) {
    CreaFrontespizio(4);
    TUniQuery* q =
        EseguiQuery(QStringLiteral("select key1 from ") + NomeFrontespizio(), false, QString(), true);
    ASSERT_NE(q, nullptr);
    QuandoAperta<TSelectForm>(
        QStringLiteral("SelectForm"),
        [](TSelectForm* f) {
            // An empty title falls back to the program's, an empty header hides its panel, and an
            // empty tick caption becomes "Selezione".
            EXPECT_EQ(f->windowTitle(), PrgConf.AppInfo.Titolo);
            EXPECT_TRUE(Controllo<QWidget>(f, "PanelHeader")->isHidden());
            EXPECT_EQ(f->Modello->Caption(0), "Selezione");
            f->close();
        },
        15000, [](TSelectForm* f) { return f->Caricato(); });
    // Closing without confirming gives nullptr, so there is no table to close afterwards, only the
    // query.
    EXPECT_EQ(ViewSelectForm("", "", "", {}, q, {}, false), nullptr);
    ChiudiQuery(q);
}

// The label over a list's rows that tells the user there is nothing to show.
bool NessunDato(QAbstractItemView* vista) {
    auto* l = vista->viewport()->findChild<QLabel*>(QStringLiteral("LabelNessunDato"));
    // A label not found counts as not shown, so the check also works on a list that has never been
    // empty.
    if (!l) return false;
    EXPECT_EQ(l->text(), "Nessun dato da visualizzare");
    return l->isVisible();
}

// A search, a filter row or a grouped view left without rows says so, and
// stops saying it as soon as rows come back.
TEST_P(FiltroRiga, UnaListaCheRestaSenzaRigheLoDice) {
    CreaFrontespizio(12);
    const bool pg = IsPostgres();
    struct Caso {
        const char* Gruppo; // the field the list is grouped by, or ""
        bool RigaFiltri;    // typed in the filter row rather than in "Testo"
    };
    // The cases cover the flat list searched through "Testo", the flat list with its filter row,
    // and the grouped list with its filter row.
    for (const Caso& c : {Caso{"", false}, Caso{"", true}, Caso{"statosq", true}}) {
        SCOPED_TRACE(std::string(c.Gruppo) + (c.RigaFiltri ? " riga dei filtri" : " ricerca"));
        TUniQuery* q = EseguiQuery(QStringLiteral("select key1, cognome, statosq from ") +
                                       NomeFrontespizio() + QStringLiteral(" order by key1"),
                                   false, QString(), true);
        ASSERT_NE(q, nullptr);
        // Capturing by reference is fine because the script runs during the ViewDBGridForm call
        // below, while c and pg still exist.
        QuandoAperta<TDBGridForm>(QStringLiteral("DBGridForm"), [&](TDBGridForm* f) {
            QAbstractItemView* vista = *c.Gruppo ? static_cast<QAbstractItemView*>(f->GrigliaGruppi)
                                                 : static_cast<QAbstractItemView*>(f->Griglia);
            ASSERT_NE(vista, nullptr);
            EXPECT_FALSE(NessunDato(vista));
            // The filter box is looked up under the view being tested, the search box under the
            // form.
            QLineEdit* testo = c.RigaFiltri ? Controllo<QLineEdit>(vista, "FiltroColonna1")
                                            : Controllo<QLineEdit>(f, "EditTesto");
            // The general search needs its column chosen, here the surname; a filter box is
            // already tied to its column.
            if (!c.RigaFiltri) Controllo<QComboBox>(f, "ComboColonna")->setCurrentIndex(1);
            QTest::keyClicks(testo, "nessuno");
            EXPECT_EQ(Totale(f), " Totale elementi: 0");
            EXPECT_TRUE(NessunDato(vista));
            if (!*c.Gruppo && !c.RigaFiltri) Fotografa(f, QStringLiteral("griglia_nessun_dato.png"), pg);
            testo->clear();
            EXPECT_EQ(Totale(f), " Totale elementi: 12");
            EXPECT_FALSE(NessunDato(vista));
            f->reject();
        });
        // The script rejects the window, so the call must report that nothing was chosen.
        EXPECT_FALSE(ViewDBGridForm(q, {}, {}, "", "", "", 3, "", QString::fromLatin1(c.Gruppo), false));
        ChiudiQuery(q);
    }

    TUniQuery* q = EseguiQuery(QStringLiteral("select key1, cognome from ") + NomeFrontespizio(), false,
                               QString(), true);
    ASSERT_NE(q, nullptr);
    QuandoAperta<TSelectForm>(
        QStringLiteral("SelectForm"),
        [](TSelectForm* f) {
            EXPECT_FALSE(NessunDato(f->Griglia));
            Controllo<QComboBox>(f, "ComboColonna")->setCurrentIndex(1);
            QTest::keyClicks(Controllo<QLineEdit>(f, "EditTesto"), "nessuno");
            EXPECT_EQ(Controllo<QLabel>(f, "PanelTotale")->text(), "Totale: 0");
            EXPECT_TRUE(NessunDato(f->Griglia));
            Controllo<QLineEdit>(f, "EditTesto")->clear();
            EXPECT_FALSE(NessunDato(f->Griglia));
            f->close();
        },
        15000, [](TSelectForm* f) { return f->Caricato(); });
    EXPECT_EQ(ViewSelectForm("", "", "", {}, q, {}, false), nullptr);
    ChiudiQuery(q);
}

TEST(Attendere, LaFinestraDiAttesaSiMostraESiChiude) {
    PrgConf.AppInfo.Titolo = QStringLiteral("IVA 2025");
    MostraAttendere(QStringLiteral("... Elaborazione ...  Attendere prego ..."));
    TadattendereForm* a = FormAttendere();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(a->windowTitle(), PrgConf.AppInfo.Titolo);
    EXPECT_EQ(Controllo<QLabel>(a, "LabelAttendere")->text(), "... Elaborazione ...  Attendere prego ...");
    // With its maximum at 0, and the minimum at its default 0, a QProgressBar shows a busy
    // indicator instead of a percentage.
    EXPECT_EQ(Controllo<QProgressBar>(a, "BarraAttendere")->maximum(), 0);
    Fotografa(a, QStringLiteral("attendere.png"), false);
    // A second one replaces the first: one at a time.
    MostraAttendere();
    EXPECT_NE(FormAttendere(), nullptr);
    // The window is fetched again instead of reusing a, since the second call may have destroyed
    // the first form; with no argument the default text appears.
    EXPECT_EQ(Controllo<QLabel>(FormAttendere(), "LabelAttendere")->text(), "Attendere prego...");
    ChiudiAttendere();
    EXPECT_EQ(FormAttendere(), nullptr);
    // Closing once more with no window open must do no harm.
    ChiudiAttendere();
}

} // namespace
