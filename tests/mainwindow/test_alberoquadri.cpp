// The tree of quadri of the main window, on SQLite and on a real PostgreSQL
// server: the tree file stored in the file tables, the compile states and
// row counts of the current return, opening a fixture quadro's mask from the
// tree as a user does and the refresh after it closes, the quadro asked on
// the command line, the verified flag and the notes of the taxpayer.

#include "FixtureMainForm.h"

// The fixture quadri live beside the mask tests.
#undef IVA_TEST_DATA_DIR
// Has to stay above the next include, so that code in MascheraProva.h using the macro sees the
// masks' folder. The #undef comes first because a macro cannot be redefined with a different
// value.
#define IVA_TEST_DATA_DIR IVA_MASCHERE_PROVA_DIR
#include "../masks/MascheraProva.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBSistema.h"
#include "database/LibDBTabelle.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "masks/LibMaskForm.h"
#include "widgets/LibDBGridForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Sixteen characters, the last one computed. With "_2" appended it names a second return of the
// same taxpayer.
const QString CF_ROSSI = CodiceFiscale(QStringLiteral("RSSMRA80A01H501"));
const QString CF_VERDI = CodiceFiscale(QStringLiteral("VRDLCU75B02F205"));
const QString NOME_FILE_SQ = QStringLiteral("IVA-2025-SQ.MSK");

// Name2 missing, Name51 never read, a quadro whose table has no definition
// (7), a node without window (code 0) and one without table.
const QString FileAlbero =
    QStringLiteral("[Quadri principali]\r\n"
                   "Name1=VA\r\nDescr1=Informazioni sull'attività\r\nValue1=202\r\nIdRes1=5\r\n"
                   "Name3=VE\r\nDescr3=Operazioni attive\r\nValue3=203\r\nIdRes3=6\r\n"
                   "Name51=VZ\r\nDescr51=Mai letto\r\nValue51=299\r\nIdRes51=9\r\n"
                   "[Altri quadri]\r\n"
                   "Name1=VX\r\nDescr1=Determinazione dell'IVA\r\nValue1=204\r\nIdRes1=7\r\n"
                   "Name2=Note\r\nDescr2=Solo descrizione\r\nValue2=0\r\nIdRes2=0\r\n");

// The tests address nodes by position: Nodo(0, 0) is VA with table 5, Nodo(0, 1) is VE with table
// 6, Nodo(1, 0) is VX with table 7 and Nodo(1, 1) is Note, which has neither table nor window. The
// gap at Name2 leaves no empty node, so VE, written as Name3, is the second child.
class AlberoQuadri : public MainFormProva {
protected:
    void SetUp() override {
        MainFormProva::SetUp();
        // A fatal failure in the base SetUp only returns from it, and the steps below need the
        // database it opens.
        if (HasFatalFailure()) return;
        // The fixture quadri 5 (one row) and 6 (numbered elements) join the definitions.
        LiberaResInfoList();
        // Comes before the tables are created, because their names are looked up by id in the
        // loaded definitions.
        ASSERT_TRUE(CaricaDefinizioniProva());
        // The "_2" key gets only a front-page row, so both returns of ROSSI share one registry
        // row.
        ASSERT_NO_FATAL_FAILURE(
            CreaArchivi({{CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                         {CF_ROSSI + QStringLiteral("_2"), QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
                         {CF_VERDI, QStringLiteral("VERDI"), QStringLiteral("LUCA")}}));
        const TDialettoDB& d = UniDB->Dialetto();
        // CreaArchivi leaves these columns out. The verified flag is read back from key20.
        for (const char* c : {"key20", "key21", "key22"})
            ASSERT_TRUE(UniDB->EseguiSQL(
                QStringLiteral("alter table %1 add %2 %3")
                    .arg(GetNomeTabellaRes(3, 0), QString::fromLatin1(c), d.TipoColonna(tcText, 30)),
                QStringLiteral("test"), true));
        // Table 498 holds the notes. Table 7 is left out on purpose: VX must show no count.
        for (int id : {ID_SINGOLO, ID_ELEMENTI, 498})
            ASSERT_TRUE(CreaTabella(id, TOpzioniCreaTabella{QString(), QString(), false, false})) << id;
        ASSERT_TRUE(CreaFileTabella(GetNomeFileTabella(NOME_FILE_SQ)));
        // The accented letters of the descriptions have the same single byte in Latin-1 and
        // Windows-1252, so toLatin1 is enough here.
        ASSERT_TRUE(AggiornaFileTabella(GetNomeFileTabella(NOME_FILE_SQ), NOME_FILE_SQ,
                                        FileAlbero.toLatin1() /* stored as Windows-1252 */,
                                        QStringLiteral("20250101000000")));
        // Set before a test calls CreaFinestra, since the window loads the tree while it is
        // created.
        PrgConf.NomeFileSQ = NOME_FILE_SQ;
        RegistraChiusura();
    }
    // The mask hooks are global and are cleared before the window goes; the fixture definitions
    // are freed last, after the base has closed window and database.
    void TearDown() override {
        ServiziMaskForm = TServiziMaskForm();
        MainFormProva::TearDown();
        LiberaDefinizioniProva();
    }

    static void RegistraChiusura() { ServiziMaskForm.MaskFormChiusa = &MaskFormChiusaMainForm; }

    // Writes both strings in one update, so an empty relazsq also wipes the marks of an earlier
    // call. It touches the table only: an open window shows the change after a refresh or when the
    // taxpayer is typed.
    void Stati(const QString& codice, const QString& statosq, const QString& relazsq) {
        ASSERT_TRUE(UpdateValoreCampo(GetNomeTabellaRes(3, 0), QStringLiteral("key1"), codice,
                                      {QStringLiteral("statosq"), QStringLiteral("relazsq")},
                                      {statosq, relazsq}));
    }
    // A state string with the letters at those table ids.
    static QString Stringa(std::initializer_list<std::pair<int, char>> lettere) {
        // Every place starts as 'V', the empty state. Table ids count from 1 and must not exceed
        // the length: {5, 'C'} sets index 4.
        QString s(LUNGHEZZA_STATO_QUADRI, u'V');
        for (const auto& [id, c] : lettere)
            s[id - 1] = QChar::fromLatin1(c);
        return s;
    }
    // Gives ROSSI one row in VA and three in VE, which the tree shows as the counts 1 and 3.
    void RigheQuadri() {
        ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(ID_SINGOLO, 0), {"key1", "va001"},
                                      {CF_ROSSI, QStringLiteral("ROSSI SRL")}));
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(ID_ELEMENTI, 0), {"key1", "key2", "ve001"},
                                          {CF_ROSSI, n, QStringLiteral("riga")}));
        // Another taxpayer's row is not counted.
        ASSERT_TRUE(InsertValoreCampo(GetNomeTabellaRes(ID_ELEMENTI, 0), {"key1", "key2", "ve001"},
                                      {CF_VERDI, 1, QStringLiteral("altra")}));
    }

    QTreeWidget* Albero() { return Trova<QTreeWidget>(QStringLiteral("TreeListaModelli")); }
    // The group must exist, because topLevelItem returns null for an index out of range; a missing
    // quadro gives null.
    QTreeWidgetItem* Nodo(int gruppo, int quadro) { return Albero()->topLevelItem(gruppo)->child(quadro); }
    // The number of the state image: 86 empty, 88 compiled, 89 to recalculate, 90 to review, 222
    // carried over from the previous year.
    static int Immagine(const QTreeWidgetItem* n) { return n->data(0, Qt::UserRole + 1).toInt(); }
    QLabel* Legenda(const char* nome) { return Trova<QLabel>(QString::fromLatin1(nome)); }
    QStringList Testi() const {
        QStringList t;
        for (const auto& r : m_ui->Port().Richieste)
            t << r.Richiesta.Testo;
        return t;
    }
};

} // namespace

TEST_P(AlberoQuadri, IlFileDaIGruppiEIQuadriConILoroDati) {
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    QTreeWidget* albero = Albero();
    ASSERT_EQ(albero->topLevelItemCount(), 2);
    EXPECT_EQ(albero->topLevelItem(0)->text(0), QStringLiteral("Quadri principali"));
    EXPECT_EQ(albero->topLevelItem(1)->text(0), QStringLiteral("Altri quadri"));
    EXPECT_TRUE(albero->topLevelItem(0)->font(0).bold());
    EXPECT_TRUE(albero->topLevelItem(0)->isExpanded());
    EXPECT_FALSE(albero->topLevelItem(1)->isExpanded());
    ASSERT_EQ(albero->topLevelItem(0)->childCount(), 2); // Name1 and Name3; Name51 never read
    ASSERT_EQ(albero->topLevelItem(1)->childCount(), 2);
    // Dati packs the table id in the high 16 bits and the file's Value in the low ones: for VA, 5
    // * 65536 + 202 = 327882. Note has zero for both.
    const struct {
        int Gruppo, Quadro;
        const char* Testo;
        int Dati;
    } casi[] = {
        {0, 0, "VA - Informazioni sull'attività", (5 << 16) | 202},
        {0, 1, "VE - Operazioni attive", (6 << 16) | 203},
        {1, 0, "VX - Determinazione dell'IVA", (7 << 16) | 204},
        {1, 1, "Note - Solo descrizione", 0},
    };
    for (const auto& c : casi) {
        QTreeWidgetItem* n = Nodo(c.Gruppo, c.Quadro);
        // Comparing the accented text also checks that the stored bytes were decoded correctly on
        // the way back.
        EXPECT_EQ(n->text(0), QString::fromUtf8(c.Testo));
        EXPECT_EQ(n->data(0, Qt::UserRole).toInt(), c.Dati) << c.Testo;
        // No taxpayer has been chosen yet, so each quadro shows the empty image.
        EXPECT_EQ(Immagine(n), 86);
    }
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_P(AlberoQuadri, UnFileMancanteLoDiceELasciaLAlberoVuoto) {
    PrgConf.NomeFileSQ = QStringLiteral("MANCA-SQ.MSK");
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    EXPECT_EQ(Albero()->topLevelItemCount(), 0);
    // The message comes while the window is being created, once, and the window still opens.
    ASSERT_EQ(Ui().Richieste.size(), 1u);
    EXPECT_EQ(Ui().Richieste.front().Richiesta.Testo, QStringLiteral("File non trovato: MANCA-SQ.MSK"));
}

TEST_P(AlberoQuadri, GliStatiIConteggiELaLegendaSeguonoLaDichiarazione) {
    ASSERT_NO_FATAL_FAILURE(RigheQuadri());
    // VA compiled, VE to review and to recalculate, VX carried over.
    ASSERT_NO_FATAL_FAILURE(Stati(CF_ROSSI, Stringa({{5, 'C'}, {6, 'R'}, {7, 'O'}}), Stringa({{6, 'R'}})));
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);

    EXPECT_EQ(Immagine(Nodo(0, 0)), 88);
    // VE has 'R' in both strings: the need to recalculate wins over the need to review.
    EXPECT_EQ(Immagine(Nodo(0, 1)), 89);
    EXPECT_EQ(Immagine(Nodo(1, 0)), 222);
    // A group takes the most pressing state of its quadri, here that of VE rather than the
    // compiled VA.
    EXPECT_EQ(Immagine(Albero()->topLevelItem(0)), 89);
    EXPECT_EQ(Immagine(Albero()->topLevelItem(1)), 86); // only carried over
    EXPECT_EQ(Nodo(0, 0)->text(1), QStringLiteral("1"));
    EXPECT_EQ(Nodo(0, 1)->text(1), QStringLiteral("3"));
    EXPECT_EQ(Nodo(1, 0)->text(1), QString()); // no table for id 7
    // No quadro is empty now. Note has no state either, but with table id 0 it does not count as
    // an empty one.
    EXPECT_FALSE(Legenda("LayoutLabelVuoti")->isVisible());
    EXPECT_EQ(Legenda("LayoutLabelCompilati")->text(), QStringLiteral("Compilati(1)"));
    // VE is counted here and again under "Da ricalcolare", so the four legends add up to 4 with
    // only three quadri.
    EXPECT_EQ(Legenda("LayoutLabelDaRivedere")->text(), QStringLiteral("Da rivedere(1)"));
    EXPECT_EQ(Legenda("LayoutLabelDaRicalcolare")->text(), QStringLiteral("Da ricalcolare(1)"));
    EXPECT_EQ(Legenda("LayoutLabelAnnoPrecedente")->text(), QStringLiteral("Anno precedente(1)"));
    for (const char* l : {"LayoutLabelCompilati", "LayoutLabelDaRivedere", "LayoutLabelDaRicalcolare",
                          "LayoutLabelAnnoPrecedente"})
        EXPECT_TRUE(Legenda(l)->isVisible()) << l;

    // A group with a compiled quadro after one to review stays "to review".
    ASSERT_NO_FATAL_FAILURE(Stati(CF_ROSSI, Stringa({{5, 'R'}, {6, 'C'}}), QString()));
    // The refresh the program asks through message 158 with 50058.
    m_form->InviaEvento(MSG_STATO_QUADRI, CMD_REFRESH_STATI, 0);
    // VA is to review and VE compiled: the group keeps 90 although the compiled quadro comes
    // later.
    EXPECT_EQ(Immagine(Albero()->topLevelItem(0)), 90);
    EXPECT_EQ(Immagine(Nodo(0, 1)), 88);
    EXPECT_FALSE(Legenda("LayoutLabelDaRicalcolare")->isVisible());
    EXPECT_TRUE(Legenda("LayoutLabelVuoti")->isVisible()); // VX now empty

    // Another taxpayer with nothing written: every quadro empty, no counts.
    Digita(CF_VERDI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_VERDI);
    for (int g = 0; g < 2; ++g)
        EXPECT_EQ(Immagine(Albero()->topLevelItem(g)), 86);
    EXPECT_EQ(Immagine(Nodo(0, 0)), 86);
    EXPECT_EQ(Nodo(0, 0)->text(1), QString());
    // This is VERDI's own row from RigheQuadri. The count comes from the quadro's table, so it
    // appears even though the state is empty.
    EXPECT_EQ(Nodo(0, 1)->text(1), QStringLiteral("1"));
    EXPECT_TRUE(Legenda("LayoutLabelVuoti")->isVisible());
    // The empty legend carries no number, unlike the others.
    EXPECT_EQ(Legenda("LayoutLabelVuoti")->text(), QStringLiteral("Non compilati"));
    EXPECT_FALSE(Legenda("LayoutLabelCompilati")->isVisible());
}

TEST_P(AlberoQuadri, DoppioClicAprelaMascheraEAllaChiusuraGliStatiSiAggiornano) {
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    QTreeWidget* albero = Albero();
    // The tree must hold the focus before the mask opens, because the test later checks that the
    // focus returns to it.
    albero->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(albero->hasFocus());

    // The program opens the quadro on message 94; while the mask is open the
    // quadro gets a row and its state, as saving it does.
    std::vector<std::pair<int32_t, int32_t>> aperture;
    bool pannelloNascostoDurante = false;
    m_programma.SuEvento = [&](const TEventoRicevuto& e) {
        if (e.Msg != MSG_OPEN_MASKFORM) return;
        aperture.emplace_back(e.WParam, e.LParam);
        // Read inside the handler, so it shows that the panel is already hidden when the program
        // receives the event.
        pannelloNascostoDurante = !m_form->IsStatoQuadriVisibile();
        const THandleEventCallBack maschera = [](uint32_t msg, int32_t, int32_t,
                                                 THandleEventParams&) -> int32_t {
            if (msg != MSG_AFTER_INIT_MASK_FORM) return 0;
            // The pointer turns null if the mask is destroyed before the timer fires.
            QPointer<TMaskForm> form = dynamic_cast<TMaskForm*>(CurrMaskForm);
            // The delay lets the mask finish opening: the message arrives during its
            // initialisation, and closing it there would pull it away from the code still running.
            QTimer::singleShot(50, [form] {
                InsertValoreCampo(GetNomeTabellaRes(ID_SINGOLO, 0), {"key1", "va001"},
                                  {CF_ROSSI, QStringLiteral("ROSSI SRL")});
                // Four 'V', one 'C' and 95 'V' make 100 characters with the 'C' at index 4, the
                // place of table 5.
                UpdateValoreCampo(GetNomeTabellaRes(3, 0), QStringLiteral("key1"), CF_ROSSI,
                                  {QStringLiteral("statosq")}, {QString(4, u'V') + u'C' + QString(95, u'V')});
                if (form) form->close();
            });
            return 0;
        };
        // The mask is opened by the table id, which travels in LParam; WParam carries the Value of
        // the tree file.
        EXPECT_TRUE(
            CreateMaskForm(e.LParam, {}, QString(), maschera, {}, 0, 0, false, false, QString(), false, 0));
    };
    // The rectangle is in viewport coordinates, so the mouse events go to the viewport and not to
    // the tree itself.
    const QRect riga = albero->visualItemRect(Nodo(0, 0));
    // A double click as the mouse makes it: a click, then the second press.
    QTest::mouseClick(albero->viewport(), Qt::LeftButton, Qt::NoModifier, riga.center());
    QTest::mouseDClick(albero->viewport(), Qt::LeftButton, Qt::NoModifier, riga.center());
    // Exactly one: the first click of the pair must not open the quadro too.
    ASSERT_EQ(aperture.size(), 1u);
    // The node's packed number is split again: 202 from the low half, 5 from the high half.
    EXPECT_EQ(aperture.front(), std::make_pair(202, 5));
    EXPECT_TRUE(pannelloNascostoDurante);
    // The row, the new state and the refresh depend on timers and events, which Attendi keeps
    // pumping until the image changes.
    ASSERT_TRUE(Attendi([&] { return Immagine(Nodo(0, 0)) == 88; }));
    EXPECT_EQ(Nodo(0, 0)->text(1), QStringLiteral("1"));
    EXPECT_TRUE(m_programma.Ricevuto(MSG_AFTER_FREE_MASKFORM));
    EXPECT_TRUE(m_form->IsStatoQuadriVisibile());
    // Step 7: the focus is back on the control that had it.
    EXPECT_EQ(m_form->focusWidget(), albero);

    // Enter on a group expands it; Enter on a quadro opens it; a node without window opens nothing.
    m_programma.SuEvento = [&](const TEventoRicevuto& e) {
        // This hook only records, so the following checks see the requests without a mask taking
        // the focus.
        if (e.Msg == MSG_OPEN_MASKFORM) aperture.emplace_back(e.WParam, e.LParam);
    };
    albero->setCurrentItem(albero->topLevelItem(1));
    QTest::keyClick(albero, Qt::Key_Return);
    EXPECT_TRUE(albero->topLevelItem(1)->isExpanded());
    albero->setCurrentItem(Nodo(1, 1));
    QTest::keyClick(albero, Qt::Key_Return);
    // Neither the group nor Note, whose code is 0, sent a request.
    EXPECT_EQ(aperture.size(), 1u);
    albero->setCurrentItem(Nodo(0, 1));
    QTest::keyClick(albero, Qt::Key_Return);
    ASSERT_EQ(aperture.size(), 2u);
    EXPECT_EQ(aperture.back(), std::make_pair(203, 6));
}

// The focused quadro's row carries the button of its list: the taxpayer's
// elements for a quadro of elements ("Lista elementi"), the row itself for
// a single-row quadro ("Elenco"); the choice opens the quadro, on the
// chosen element. Groups and nodes without window carry no button.
TEST_P(AlberoQuadri, IlBottoneDellaRigaApreLaListaEIlQuadroSullElementoScelto) {
    ASSERT_NO_FATAL_FAILURE(RigheQuadri());
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    QTreeWidget* albero = Albero();
    // The button exists only while its row is current, so the helper selects the node and pumps
    // events before asking for the widget in column 2. The result is null when the row carries
    // none.
    const auto bottone = [albero](QTreeWidgetItem* nodo) {
        albero->setCurrentItem(nodo);
        QApplication::processEvents();
        return qobject_cast<QToolButton*>(albero->itemWidget(nodo, 2));
    };
    // This group starts collapsed; expanding it makes Note a visible row before it is selected.
    albero->topLevelItem(1)->setExpanded(true);
    EXPECT_EQ(bottone(albero->topLevelItem(0)), nullptr);
    EXPECT_EQ(bottone(Nodo(1, 1)), nullptr);

    struct TApertura {
        int32_t Valore, IdRes, Elemento;
    };
    std::vector<TApertura> aperture;
    m_programma.SuEvento = [&](const TEventoRicevuto& e) {
        // The chosen element does not travel in the message but in PrgConf.CurrDich, so it has to
        // be copied at the moment the event arrives.
        if (e.Msg == MSG_OPEN_MASKFORM) aperture.push_back({e.WParam, e.LParam, PrgConf.CurrDich.Elemento});
    };
    // For VE the user picks element 2 of three and expects {203, 6, 2}. For VA the list holds the
    // single row, keyed by the taxpayer's code, and the element stays 0.
    const struct {
        int Quadro;
        const char* Chiave;
        const char* Titolo;
        QStringList Righe;
        QString Scelta;
        TApertura Attesa;
    } casi[] = {{1, "key2", "Lista elementi", {"1", "2", "3"}, "2", {203, 6, 2}},
                {0, "key1", "Elenco", {CF_ROSSI}, CF_ROSSI, {202, 5, 0}}};
    for (const auto& c : casi) {
        SCOPED_TRACE(c.Titolo);
        // Without this the 2 left by the VE case would still be there when the VA case expects 0.
        PrgConf.CurrDich.Elemento = 0;
        QToolButton* b = bottone(Nodo(0, c.Quadro));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->objectName(), "ButtonListaElementi");
        // Moving from VE to VA must remove the earlier button, or two would be found.
        EXPECT_EQ(m_form->findChildren<QToolButton*>(QStringLiteral("ButtonListaElementi")).size(), 1);
        QStringList righe;
        QString titolo;
        // Prepared before the click, because the click opens a modal list and does not return
        // until it is closed.
        QuandoAperta(QStringLiteral("DBGridForm"), [&](QWidget* w) {
            auto* lista = qobject_cast<TDBGridForm*>(w);
            ASSERT_NE(lista, nullptr);
            titolo = lista->windowTitle();
            // The walk moves the list's current row to the end, so the choice with LocateValue has
            // to come after it.
            for (lista->DataSet->First(); !lista->DataSet->Eof(); lista->DataSet->Next())
                righe << lista->DataSet->FieldByName(QString::fromLatin1(c.Chiave))->AsString().trimmed();
            EXPECT_TRUE(lista->LocateValue(QString::fromLatin1(c.Chiave), c.Scelta));
            QTest::mouseClick(lista->BtnOk, Qt::LeftButton);
        });
        const size_t prima = aperture.size();
        QTest::mouseClick(b, Qt::LeftButton);
        // The request may come after the click has returned; waiting for one more entry than
        // before tells it from the previous case.
        ASSERT_TRUE(Attendi([&] { return aperture.size() > prima; }));
        EXPECT_TRUE(titolo.contains(QString::fromLatin1(c.Titolo))) << titolo.toStdString();
        // Sorted because the test is about which rows the list holds, not their order.
        righe.sort();
        EXPECT_EQ(righe, c.Righe);
        EXPECT_EQ(aperture.back().Valore, c.Attesa.Valore);
        EXPECT_EQ(aperture.back().IdRes, c.Attesa.IdRes);
        EXPECT_EQ(aperture.back().Elemento, c.Attesa.Elemento);
    }
    PrgConf.CurrDich.Elemento = 0;
}

TEST_P(AlberoQuadri, IlQuadroChiestoDallaRigaDiComandoSiApre) {
    // This is the table id of VE, not its code: the event is expected with 203 in WParam and 6 in
    // LParam. It is set before the window exists, as a command line would be.
    PrgConf.CommandLine.ApriQuadro = 6;
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    // The taxpayer is put in the box before compile mode opens; the quadro then opens without the
    // user typing a code.
    m_form->SetTestoDichiarante(CF_ROSSI);
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    ASSERT_TRUE(Attendi([this] { return m_programma.Ricevuto(MSG_OPEN_MASKFORM); }));
    // Other events are recorded as well, so the first request to open is searched for. The wait
    // above has made sure there is one.
    const auto it = std::find_if(m_programma.Eventi.begin(), m_programma.Eventi.end(),
                                 [](const TEventoRicevuto& e) { return e.Msg == MSG_OPEN_MASKFORM; });
    EXPECT_EQ(it->WParam, 203);
    EXPECT_EQ(it->LParam, 6);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    // The request is used up, so entering compile mode again would not find it.
    EXPECT_EQ(PrgConf.CommandLine.ApriQuadro, 0);
}

TEST_P(AlberoQuadri, LaSpuntaVerificataRifiutataConQuadriDaRicalcolareEChiestaConQuadriDaRivedere) {
    PrgConf.GestioneVerificata = true;
    // VA is to recalculate and VE to review, so both obstacles are present at once; the single
    // refusal checked below shows that recalculation is looked at first.
    ASSERT_NO_FATAL_FAILURE(Stati(CF_ROSSI, Stringa({{5, 'C'}, {6, 'R'}}), Stringa({{5, 'R'}})));
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    auto* spunta = Trova<QCheckBox>(QStringLiteral("CheckBoxVerificata"));
    auto* stato = Trova<QLabel>(QStringLiteral("LabelVerificata"));
    auto* da = Trova<QLabel>(QStringLiteral("LabelVerificataDa"));
    ASSERT_TRUE(spunta->isVisible());
    EXPECT_FALSE(spunta->isChecked());
    EXPECT_EQ(stato->text(), QStringLiteral("Non verificata"));
    // Reads the stored column rather than the check box, so each step checks the screen and the
    // database separately.
    const auto flag = [] {
        return SQLGetValoreCampo(GetNomeTabellaRes(3, 0), QStringLiteral("key1"), CF_ROSSI,
                                 QStringLiteral("key20"))
            .toString();
    };

    // A quadro to recalculate: refused, nothing written.
    Ui().Richieste.clear();
    QTest::mouseClick(spunta, Qt::LeftButton);
    // The click toggles the box by itself; the window has to put it back when it refuses.
    EXPECT_FALSE(spunta->isChecked());
    EXPECT_EQ(flag(), QString());
    ASSERT_EQ(Ui().Richieste.size(), 1u);
    EXPECT_EQ(
        Ui().Richieste.front().Richiesta.Testo,
        QStringLiteral(
            "Impossibile eseguire l'operazione richiesta:\r\nIn quanto esistono quadri da ricalcolare"));

    // Quadri to review: the question lists them; "No" leaves the box clear.
    ASSERT_NO_FATAL_FAILURE(Stati(CF_ROSSI, Stringa({{5, 'C'}, {6, 'R'}}), QString()));
    // The new states were only written to the table and no refresh was asked, so the click itself
    // has to take them into account. Clearing the list makes the count below concern this click
    // alone.
    Ui().Richieste.clear();
    // The answer is queued before the click, since the question is asked while the click is being
    // handled. Button 1 is "No", button 0 is "Sì".
    Ui().PremiBottone(1);
    QTest::mouseClick(spunta, Qt::LeftButton);
    EXPECT_FALSE(spunta->isChecked());
    EXPECT_EQ(flag(), QString());
    ASSERT_EQ(Ui().Richieste.size(), 1u);
    // Only VE is named; VA is compiled and has no place in the question.
    EXPECT_EQ(
        Ui().Richieste.front().Richiesta.Testo,
        QStringLiteral("Attenzione: sono presenti quadri con stato di compilazione \"Da rivedere\"\r\n\r\n"
                       "VE - Operazioni attive\r\nContinuare con l'operazione"));

    // "Sì": verified, with date and user, and the program told.
    m_programma.Eventi.clear();
    Ui().PremiBottone(0);
    QTest::mouseClick(spunta, Qt::LeftButton);
    EXPECT_TRUE(spunta->isChecked());
    EXPECT_EQ(flag(), QStringLiteral("X"));
    EXPECT_TRUE(stato->text().startsWith(QStringLiteral("Verificata il: "))) << stato->text().toStdString();
    EXPECT_EQ(da->text(), QStringLiteral("da: mario"));
    ASSERT_TRUE(m_programma.Ricevuto(MSG_DICHIARAZIONE_VERIFICATA));
    EXPECT_EQ(m_programma.Eventi.back().Msg, MSG_DICHIARAZIONE_VERIFICATA);
    EXPECT_EQ(m_programma.Eventi.back().WParam, 1);
    // The program can tell the user's change from a mere showing.
    EXPECT_EQ(m_programma.Eventi.back().LParam, VERIFICATA_CAMBIATA);

    // Clearing it is written at once.
    QTest::mouseClick(spunta, Qt::LeftButton);
    EXPECT_FALSE(spunta->isChecked());
    EXPECT_EQ(flag(), QString());
    EXPECT_EQ(stato->text(), QStringLiteral("Non verificata"));
    EXPECT_EQ(m_programma.Eventi.back().WParam, 0);
}

TEST_P(AlberoQuadri, GliAppuntiSonoDelContribuenteENonSiPerdono) {
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    Digita(CF_ROSSI);
    // The real code is the one without a return number, and the notes are stored under it.
    ASSERT_EQ(PrgConf.CurrDich.CodFiscReale, CF_ROSSI);
    auto* memo = Trova<QPlainTextEdit>(QStringLiteral("MemoDich"));
    const QString tabella = GetNomeTabellaRes(498, 0);
    const auto nota = [&] {
        return SQLGetValoreCampo(tabella, QStringLiteral("key1"), CF_ROSSI, QStringLiteral("descriz"))
            .toString();
    };
    memo->setFocus();
    QApplication::processEvents();
    // The blanks at both ends are there to check the trimming.
    QTest::keyClicks(memo, QStringLiteral("  chiedere le fatture di dicembre  "));
    // Leaving the memo writes the note, trimmed, under the taxpayer's code.
    Albero()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(nota(), QStringLiteral("chiedere le fatture di dicembre"));

    // The second return of the same taxpayer shows the same note (the
    // shipped front page's key is too short for a numbered return).
    Trova<QLineEdit>(QStringLiteral("EditDichiarante"))->setMaxLength(20);
    Digita(CF_ROSSI + QStringLiteral("_2"));
    // Confirms that the whole key got through the box: at 18 characters it needs the raised limit.
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI + QStringLiteral("_2"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("chiedere le fatture di dicembre"));
    // Another taxpayer: an empty memo.
    Digita(CF_VERDI);
    EXPECT_EQ(memo->toPlainText(), QString());
    // Back to ROSSI, so that the larger window starts from the note already stored.
    Digita(CF_ROSSI);

    // The larger window's text is written at once and stays in the memo when it gets the focus again.
    memo->setFocus();
    QApplication::processEvents();
    bool scritto = false;
    // The click on the button blocks while the notes window is open, so a timer started beforehand
    // has to type and close it from within that window's event loop.
    auto* guida = new QTimer(m_form);
    guida->setInterval(20);
    QObject::connect(guida, &QTimer::timeout, guida, [&scritto, guida] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* finestra = qobject_cast<QDialog*>(w);
            if (!finestra || finestra->objectName() != QStringLiteral("NoteForm") || !finestra->isVisible())
                continue;
            // The large memo has the same object name as the small one, so the search starts from
            // the dialog.
            auto* grande = finestra->findChild<QPlainTextEdit*>(QStringLiteral("MemoDich"));
            // Typing starts at the cursor; moving it to the end makes the words follow the
            // existing note.
            grande->moveCursor(QTextCursor::End);
            QTest::keyClicks(grande, QStringLiteral(" e gennaio"));
            scritto = true;
            // Stopped before the window closes, so no further tick types the text again.
            guida->stop();
            finestra->accept();
            return;
        }
    });
    guida->start();
    // A test that went wrong never leaves the window open.
    QTimer::singleShot(10000, m_form, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("NoteForm") && w->isVisible()) w->close();
    });
    QTest::mouseClick(Trova<QPushButton>(QStringLiteral("ButtonAppunti")), Qt::LeftButton);
    // The click has returned, so the window is closed; a false here means the timer never found
    // it.
    EXPECT_TRUE(scritto);
    m_form->activateWindow();
    // Focus events reach only the active window, and the memo's behaviour on getting the focus is
    // checked next.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_form));
    EXPECT_EQ(nota(), QStringLiteral("chiedere le fatture di dicembre e gennaio"));
    memo->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("chiedere le fatture di dicembre e gennaio"));

    // Text typed but not yet written is never replaced by the stored one.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, QStringLiteral("!"));
    // Asks for a reload while the "!" is still unsaved: the stored note lacks it, so a plain
    // reload would lose it.
    m_form->CaricaAppunti();
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("chiedere le fatture di dicembre e gennaio!"));

    // Only blanks: an empty note, the row stays.
    memo->selectAll();
    // With everything selected, the first blank replaces the whole note.
    QTest::keyClicks(memo, QStringLiteral("   "));
    Albero()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(nota(), QString());
    // The one row is ROSSI's: the "_2" return shares it, and showing VERDI's empty memo created
    // none.
    EXPECT_EQ(SelezionaRighe(QStringLiteral("select count(*) from ") + tabella).front().value(0).toInt(), 1);
}

// One screenshot is enough: the SQLite run keeps it.
class FotografiaAlbero : public AlberoQuadri {};

TEST_P(FotografiaAlbero, FinestraConIlDichiaranteEIlSuoAlbero) {
    PrgConf.GestioneVerificata = true;
    ASSERT_NO_FATAL_FAILURE(RigheQuadri());
    ASSERT_NO_FATAL_FAILURE(Stati(CF_ROSSI, Stringa({{5, 'C'}, {6, 'R'}, {7, 'O'}}), QString()));
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    // The second group starts collapsed and would hide its quadri in the picture.
    Albero()->expandAll();
    Trova<QPlainTextEdit>(QStringLiteral("MemoDich"))
        ->setPlainText(QStringLiteral("Chiedere il registro corrispettivi"));
    m_form->SetDatabaseInUso(QStringLiteral("Database: Dudadiz (SQLite)"));
    QCoreApplication::processEvents();
    // grab renders the widget itself, so it also works without a real screen.
    const QImage foto = m_form->grab().toImage();
    ASSERT_FALSE(foto.isNull());
    // Creates missing parent folders and accepts an existing one; save does not create folders.
    QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
    const QString nome = QStringLiteral(IVA_SCREENSHOT_DIR) + QStringLiteral("/mainform_albero.png");
    ASSERT_TRUE(foto.save(nome, "PNG"));
    // A floor in bytes, to notice a file with next to nothing in it.
    EXPECT_GT(QFileInfo(nome).size(), 5000);
}

// Each test of the suite runs once per engine, with the name passed as its parameter.
INSTANTIATE_TEST_SUITE_P(Motori, AlberoQuadri, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);
// gtest does not hand a base fixture's TEST_P tests to a derived one, so only the screenshot runs
// here and the derived suite needs an instantiation of its own.
INSTANTIATE_TEST_SUITE_P(Motori, FotografiaAlbero, ::testing::Values("SQLITE"), NomeMotoreProva);
