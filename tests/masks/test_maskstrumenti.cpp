// The services around the fields of a mask: the "di cui" check on a mask
// without window, the descriptions of looked-up codes on both engines (the
// code typed and the field left as a user would), and the help editor.

#include "CampiProva.h"
#include "MascheraProva.h"

#include "database/LibDB.h"
#include "database/LibDBSistema.h"
#include "database/LibDBUtils.h"
#include "framework/LibIniFile.h"
#include "framework/LibPrgConf.h"
#include "masks/LibInfoMaskForm.h"
#include "masks/LibMaskBuilder.h"
#include "masks/LibMaskControlli.h"
#include "masks/LibMaskInfoCampo.h"
#include "masks/LibMaskInterfaccia.h"
#include "masks/LibMaskStrumenti.h"
#include "support/DatabaseProva.h"
#include "support/MotoreProva.h"
#include "support/ScriptedUiPort.h"

#include "FinestraModale.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------------------
// "di cui"

class DiCui : public ::testing::Test {
protected:
    // The check reads and writes its fields by mask id, with no mask passed in, so the mask has to
    // be made current before a test runs. The model is built with no window. The scripted port
    // exists first, so that a question raised later finds an answer there.
    void SetUp() override {
        m_ui = std::make_unique<TUiScriptata>(true);
        m_maschera = std::make_unique<TMaschera>();
        // key1 has id 0 and no line in the page text. The three labels after "###" belong to the
        // amounts 201, 202 and 203, the ids the test uses.
        ASSERT_NO_THROW(m_maschera->CostruisciModello(
            {Colonna("key1", 0, 0, 16), Colonna("totale", 4, 201, 12), Colonna("parte1", 4, 202, 12),
             Colonna("parte2", 4, 203, 12)},
            QStringLiteral("[Pagina 1]\n###\nTotale:\ndi cui A:\ndi cui B:\n"), QStringLiteral("dicui.msk")));
        m_corrente = std::make_unique<TMascheraCorrente>(m_maschera.get());
    }
    // Reverse order of SetUp: m_corrente was given a bare pointer to the mask, so it must go
    // before the mask it points to.
    void TearDown() override {
        m_corrente.reset();
        m_maschera.reset();
        m_ui.reset();
    }
    TScriptedUiPort& Ui() { return m_ui->Port(); }

    std::unique_ptr<TUiScriptata> m_ui;
    std::unique_ptr<TMaschera> m_maschera;
    std::unique_ptr<TMascheraCorrente> m_corrente;
};

// The parts are 600 and 400 in each row, so the sum to compare is 1000. A total of 999 is below it
// and raises the question, while 1000 and 1500 do not.
TEST_F(DiCui, SommaSuperioreChiedeEConSiRiporta) {
    struct {
        double Totale;
        int Risposta; // -1: no question expected; 0 "Si"; 1 "No"
        double TotaleDopo;
        bool Cambiato;
    } casi[] = {
        {999, 0, 1000, true},    // asks; Yes carries the sum
        {999, 1, 999, false},    // asks; No leaves the total
        {1000, -1, 1000, false}, // equal: no question
        {1500, -1, 1500, false}, // above: no question
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.Totale);
        // The port lives for the whole test and keeps what it was asked. Without clearing, the
        // silent rows would find the questions of the rows before them.
        Ui().Richieste.clear();
        SetMaskObjAsFloat(201, c.Totale, 1);
        SetMaskObjAsFloat(202, 600, 1);
        SetMaskObjAsFloat(203, 400, 1);
        // The answer is given before the call because the question is put and answered inside
        // ControlloDiCui. Nothing is prepared for a silent row, whose list of requests must stay
        // empty.
        if (c.Risposta >= 0) Ui().PremiBottone(c.Risposta);
        // The result says whether the total was changed, not whether a question was asked: the
        // second row asks, gets "No" and returns false.
        EXPECT_EQ(ControlloDiCui({202, 203}, 201), c.Cambiato);
        EXPECT_EQ(GetMaskObjAsFloat(201, 1), c.TotaleDopo);
        if (c.Risposta < 0) {
            EXPECT_TRUE(Ui().Richieste.empty());
            continue;
        }
        ASSERT_EQ(Ui().Richieste.size(), 1u);
        const TRichiestaUi& r = Ui().Richieste.back().Richiesta;
        EXPECT_TRUE(r.Testo.contains(QStringLiteral("Il campo di cui è superiore")));
        EXPECT_TRUE(r.Testo.contains(QStringLiteral("Lo vuoi riportare?")));
    }
}

// ---------------------------------------------------------------------------
// Descriptions of looked-up codes

class Descrizioni : public TProvaMotore {
protected:
    // Runs once for each test and engine. The configuration is global, so it is reset before the
    // database is opened. ASSERT_NO_FATAL_FAILURE is needed around ApriDatabase because a failed
    // ASSERT inside a helper leaves only the helper, and SetUp would otherwise go on without a
    // connection.
    void SetUp() override {
        AvviaUi();
        AzzeraPrgConf();
        ASSERT_TRUE(m_cartella.isValid());
        ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_descrizioni")));
        // Just two code tables are created here, for types 102 and 120. The tests on type 109
        // count on its table being absent, so adding it here would break them.
        UniDB->EseguiDiretto(
            QStringLiteral("create table tbgen_regioni (key1 varchar(10), regione varchar(40))"));
        UniDB->EseguiDiretto(
            QStringLiteral("create table tbgen_cfdati15 (key1 varchar(4), cap varchar(5), datafineval date, "
                           "comune varchar(40), prov varchar(2))"));
        // The values are bound, so the code O'1 goes in with its quote and needs no escaping, on
        // either engine.
        for (const auto& r : std::vector<QVariantList>{{"12", "LAZIO"}, {"O'1", "VALLE D'AOSTA"}})
            UniDB->EseguiDiretto(QStringLiteral("insert into tbgen_regioni (key1, regione) values (?, ?)"),
                                 r);
        // datafineval is not in the column list and stays null in both rows. The empty prov of the
        // second row is what later gives a description ending in a separator.
        UniDB->EseguiDiretto(
            QStringLiteral("insert into tbgen_cfdati15 (key1, cap, comune, prov) values (?, ?, ?, ?)"),
            {"H501", "00100", "ROMA", "RM"});
        UniDB->EseguiDiretto(
            QStringLiteral("insert into tbgen_cfdati15 (key1, cap, comune, prov) values (?, ?, ?, ?)"),
            {"Z999", "00000", "NESSUNA", ""});
    }
    // The session is closed while the scripted port still exists, so a message raised on closing
    // has somewhere to go. The configuration is reset last, so that paths set by one test do not
    // reach the next.
    void TearDown() override {
        ChiudiSessione();
        m_ui.reset();
        AzzeraPrgConf();
    }
};

// Each TEST_P of this fixture runs twice, once per engine, with the same expected results.
// NomeMotoreProva makes the readable part of the test name.
INSTANTIATE_TEST_SUITE_P(Motori, Descrizioni, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// The descriptions are stored in capitals and come back with a capital only at the start of each
// word after a space: "VALLE D'AOSTA" gives "Valle d'aosta", with the letter after the apostrophe
// left small. With several columns the rule applies to each one, so "RM" becomes "Rm", and the
// pieces are joined with " - ".
TEST_P(Descrizioni, GetDescrInputDalleTabelleDeiCodici) {
    struct {
        int Tipo;
        const char* Codice;
        const char* Atteso;
    } casi[] = {
        {102, "12", "Lazio"},
        {102, "O'1", "Valle d'aosta"},       // a quote in the code is a bound value, not SQL
        {102, "99", "def"},                  // no row
        {102, "", "def"},                    // empty code
        {102, "1' or '1'='1", "def"},        // no injection
        {120, "H501", "00100 - Roma - Rm"},  // three columns in query order
        {120, "Z999", "00000 - Nessuna - "}, // an empty last column leaves the separator
        {5, "12", "def"},                    // not a lookup type
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.Codice);
        // The default is "def" rather than an empty text, so a fallback cannot be mistaken for a
        // row whose description is empty.
        EXPECT_EQ(GetDescrInput(c.Tipo, QString::fromUtf8(c.Codice), QStringLiteral("def")),
                  QString::fromUtf8(c.Atteso));
    }
    // A code without a row, an empty code and a type without a table of codes are ordinary
    // results: the default comes back and the user is told nothing.
    EXPECT_TRUE(Ui().Richieste.empty()) << "no failure was reported";
}

TEST_P(Descrizioni, UnaTabellaMancanteSiDiceUnaVoltaERestituisceIlPredefinito) {
    // Here the table itself is missing, not the row. The caller still gets its default, but this
    // time the user is told why the code cannot be checked.
    EXPECT_EQ(GetDescrInput(109, QStringLiteral("1"), QStringLiteral("???")), QStringLiteral("???"));
    ASSERT_EQ(Ui().Richieste.size(), 1u);
    EXPECT_EQ(Ui().Richieste.back().Richiesta.Testo,
              QStringLiteral("Tabella \"Natura giuridica\" non disponibile in questa installazione.\r\n"
                             "Il valore digitato viene accettato senza controllo."));
    // Said once: not at every look-up.
    EXPECT_EQ(GetDescrInput(109, QStringLiteral("2"), QStringLiteral("???")), QStringLiteral("???"));
    // The second look-up used another code, "2" after "1", so the silence depends on the table and
    // not on the code typed. The next test expects a message of its own for the same table, so
    // whatever remembers that it was said must not survive from one test to another.
    EXPECT_EQ(Ui().Richieste.size(), 1u);
}

TEST_P(Descrizioni, SenzaLaSuaTabellaIlCampoTieneIlValoreSenzaAvvisiRipetuti) {
    // This time the field is built with its widgets, so the look-up runs through the same path as
    // typing and leaving the field.
    TMaskPagine pagine;
    BuildMaskPagine(pagine, {Colonna("key1", 0, 0), Colonna("cod_nat_gi", 109, 137, 2)},
                    QStringLiteral("[Pagina 1]\n###\nNatura giuridica:\n"), QStringLiteral("natura.msk"),
                    QString(), 600);
    pagine.resize(620, 120);
    pagine.show();
    TMaskObj& campo = *pagine.Modello.Campi.PerNomeCampo("cod_nat_gi");
    auto* edit = pagine.Pannelli[0]->findChild<QLineEdit*>(QStringLiteral("cod_nat_gi"));
    // The label is found by the name of the field plus "_Descrizione". A change to that naming
    // makes the search return null and stops the test at the checks below.
    auto* label = pagine.Pannelli[0]->findChild<TMaskLabelInput*>(QStringLiteral("cod_nat_gi_Descrizione"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(label, nullptr);
    for (const char* valore : {"1", "2"}) {
        SCOPED_TRACE(valore);
        // Entering and leaving are called directly instead of moving the focus. This makes the
        // moment of the check certain and lets the test see the outcome returned by HandleOnExit.
        campo.HandleOnEnter();
        // The second pass finds the "1" of the first still in the field. Without the selection the
        // "2" would be added to it instead of replacing it.
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(valore));
        EXPECT_EQ(campo.HandleOnExit(), TEsitoUscita::Completata);
        EXPECT_EQ(campo.AsString(), QString::fromLatin1(valore));
        EXPECT_TRUE(label->text().isEmpty());
        EXPECT_EQ(label->property("ImageIndex").toInt(), -1);
    }
    // One message for both passes: leaving the field the second time, with another value, must not
    // repeat it.
    ASSERT_EQ(Ui().Richieste.size(), 1u);
    EXPECT_TRUE(Ui().Richieste.back().Richiesta.Testo.contains(QStringLiteral("non disponibile")));
    for (const auto& r : Ui().Richieste)
        EXPECT_FALSE(r.Richiesta.Testo.contains(QStringLiteral("Valore non presente")))
            << r.Richiesta.Testo.toStdString();
}

TEST_P(Descrizioni, CodiceNonInTabellaAvvisaUscendoEMantieneIlTesto) {
    TMaskPagine pagine;
    BuildMaskPagine(pagine, {Colonna("key1", 0, 0), Colonna("regione", 102, 301, 2)},
                    QStringLiteral("[Pagina 1]\n###\nRegione:\n"), QStringLiteral("regioni.msk"), QString(),
                    600);
    pagine.resize(620, 120);
    pagine.show();
    // Type 102 with a table that exists: the same field goes through a known code, an unknown one,
    // a value set by the program and an empty value. The steps build on each other, and the count
    // of messages runs through the whole test.
    TMaskObj& campo = *pagine.Modello.Campi.PerNomeCampo("regione");
    auto* edit = pagine.Pannelli[0]->findChild<QLineEdit*>(QStringLiteral("regione"));
    auto* label = pagine.Pannelli[0]->findChild<TMaskLabelInput*>(QStringLiteral("regione_Descrizione"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(label, nullptr);

    // A known code: the description, no message.
    campo.HandleOnEnter();
    QTest::keyClicks(edit, QStringLiteral("12"));
    EXPECT_EQ(campo.HandleOnExit(), TEsitoUscita::Completata);
    // The label shows the text as GetDescrInput formats it, so the stored "LAZIO" appears as
    // "Lazio".
    EXPECT_EQ(label->text(), QStringLiteral("Lazio"));
    EXPECT_TRUE(Ui().Richieste.empty());

    // An unknown code: "???", the warning, the warning image, the text kept.
    campo.HandleOnEnter();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("77"));
    // The unknown code gives a warning but does not hold the user in the field: the exit is
    // completed and "77" remains as the value.
    EXPECT_EQ(campo.HandleOnExit(), TEsitoUscita::Completata);
    EXPECT_EQ(campo.AsString(), QStringLiteral("77"));
    EXPECT_EQ(edit->text(), QStringLiteral("77"));
    EXPECT_EQ(label->text(), QStringLiteral("???"));
    EXPECT_EQ(label->property("ImageIndex").toInt(), 121);
    ASSERT_EQ(Ui().Richieste.size(), 1u);
    EXPECT_EQ(Ui().Richieste.back().Richiesta.Testo, QStringLiteral("Valore non presente in tabella"));

    // Written by program code (not leaving the field): "???" without a message.
    campo.SetAsString(QStringLiteral("88"));
    EXPECT_EQ(label->text(), QStringLiteral("???"));
    // Still the one message from leaving the field with "77". SetAsString refreshes the label but
    // does not warn, so a program that fills many fields does not raise a window for each bad
    // code.
    EXPECT_EQ(Ui().Richieste.size(), 1u);
    // Emptied: no text, no image.
    campo.SetAsString(QString());
    EXPECT_TRUE(label->text().isEmpty());
    // -1 stands for no image. It must return to that value, or the warning of the earlier code
    // would remain beside an empty field.
    EXPECT_EQ(label->property("ImageIndex").toInt(), -1);
}

TEST_P(Descrizioni, LeLettereDigitateInUnImportoNonEntranoENullaSiPerde) {
    TMaskPagine pagine;
    BuildMaskPagine(pagine, {Colonna("key1", 0, 0), Colonna("importo", 2, 401, 12)},
                    QStringLiteral("[Pagina 1]\n###\nImporto:\n"), QStringLiteral("importo.msk"), QString(),
                    600);
    pagine.resize(620, 120);
    pagine.show();
    TMaskObj& campo = *pagine.Modello.Campi.PerNomeCampo("importo");
    auto* edit = pagine.Pannelli[0]->findChild<QLineEdit*>(QStringLiteral("importo"));
    ASSERT_NE(edit, nullptr);
    campo.HandleOnEnter();
    QTest::keyClicks(edit, QStringLiteral("12abc"));
    // Checked before leaving the field: the letters are refused while typing, not removed on exit.
    // Of "12abc" only "12" gets in.
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    EXPECT_EQ(campo.HandleOnExit(), TEsitoUscita::Completata);
    EXPECT_EQ(campo.AsFloat(), 12.0);
    // Leaving the field rewrites the text with a decimal comma and two decimals, "12" to "12,00",
    // while the value read from the field stays 12.
    EXPECT_EQ(edit->text(), QStringLiteral("12,00"));
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_P(Descrizioni, LHelpScrittoNellEditorSiRileggeDalDatabase) {
    // The folders of the workstation.
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.UserName = QStringLiteral("utente1");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("postazione1");
    // All the folders lie under the folder of the test, so nothing is written to those of the real
    // workstation. Each path ends with a slash.
    const QString radice = m_cartella.path() + QStringLiteral("/");
    PrgConf.Dirs.App = radice + QStringLiteral("app/");
    PrgConf.Dirs.Temp = radice + QStringLiteral("temp/");
    PrgConf.Dirs.Configs.Configs = radice + QStringLiteral("app/Configs/");
    PrgConf.Dirs.Help = radice + QStringLiteral("help/");
    PrgConf.Dirs.ImportaDati = radice + QStringLiteral("importa/");
    for (const QString& d : {PrgConf.Dirs.App, PrgConf.Dirs.Temp, PrgConf.Dirs.Configs.Configs,
                             PrgConf.Dirs.Help, PrgConf.Dirs.ImportaDati})
        ASSERT_TRUE(QDir().mkpath(d));
    // The help is kept in this table, as the reading further down shows, so the table must exist
    // before the first save.
    ASSERT_TRUE(CreaFileTabella(QStringLiteral("tbl_file_gen")));
    // Two fields share one help file, each with a section named after it. va002 is saved first,
    // and va001 is then edited through the window.
    auto campo = CampoProva(1, 20, 0, QStringLiteral("va001"), 101);
    auto altro = CampoProva(1, 20, 0, QStringLiteral("va002"), 102);
    // Another field's help already in the file stays.
    const bool salvato = SalvaHelpCampo(*altro, QStringLiteral("mf-singolo.res"), QStringLiteral("Importo"),
                                        QStringLiteral("Importo totale"));
    // The messages are reported before the ASSERT below stops the test, so a failed save shows its
    // reason in the output and not just a false.
    for (const auto& r : Ui().Richieste)
        ADD_FAILURE() << r.Richiesta.Testo.toStdString() << " | " << r.Richiesta.TestoEspanso.toStdString();
    ASSERT_TRUE(salvato);

    // The actions are registered before the call because CreaFileDiHelp does not return until its
    // window is closed. The callback works on the open window and must end by closing it, here
    // with the save button.
    QuandoAperta([](QWidget* w) {
        auto* caption = w->findChild<QLineEdit*>(QStringLiteral("EditHelpCaption"));
        auto* testo = w->findChild<QPlainTextEdit*>(QStringLiteral("EditHelpText"));
        QTest::keyClicks(caption, QStringLiteral("Denominazione"));
        QTest::keyClicks(testo, QStringLiteral("Ragione sociale"));
        QTest::keyClick(testo, Qt::Key_Return);
        QTest::keyClicks(testo, QStringLiteral("come da visura"));
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("ButtonSalva")), Qt::LeftButton);
    });
    ASSERT_TRUE(CreaFileDiHelp(*campo, QStringLiteral("mf-singolo.res")));
    EXPECT_EQ(campo->HelpCaption, QStringLiteral("Denominazione"));
    // The field in memory is updated at once and keeps a real line break, unlike the text written
    // to the file.
    EXPECT_EQ(campo->HelpText, QStringLiteral("Ragione sociale\ncome da visura"));

    // Read back from the table, as another workstation would.
    QByteArray bytes;
    // The file name comes from the resource name with another extension: mf-singolo.res gives
    // mf-singolo.hfc.
    ASSERT_TRUE(TSorgenteFileTabelle().LeggiFile(QStringLiteral("mf-singolo.hfc"), bytes));
    TMemIniFile ini;
    ini.SetBytes(bytes);
    EXPECT_EQ(ini.ReadString("va001", "Titolo", ""), QStringLiteral("Denominazione"));
    // A value in an ini file takes one line, so the line break is stored as "$". Whatever reads
    // the help back has to turn it into a line break again.
    EXPECT_EQ(ini.ReadString("va001", "Testo", ""), QStringLiteral("Ragione sociale$come da visura"));
    // The second save kept the section of the other field: the file is read and completed, not
    // written anew with one section.
    EXPECT_EQ(ini.ReadString("va002", "Titolo", ""), QStringLiteral("Importo"));

    // Closed with "Esci": nothing changes.
    QuandoAperta([](QWidget* w) {
        QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("EditHelpCaption")), QStringLiteral("XX"));
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("ButtonEsci")), Qt::LeftButton);
    });
    // "XX" was typed in the window but the call returns false, and the caption of the field is
    // still the one saved before.
    EXPECT_FALSE(CreaFileDiHelp(*campo, QStringLiteral("mf-singolo.res")));
    EXPECT_EQ(campo->HelpCaption, QStringLiteral("Denominazione"));
    // The list was never cleared, so this covers the whole test: neither saving nor leaving the
    // editor may raise a message.
    for (const auto& r : Ui().Richieste)
        ADD_FAILURE() << r.Richiesta.Testo.toStdString();
}

// ---------------------------------------------------------------------------
// Help editor

TEST(CreaHelpForm, SalvaRestituisceITestiEsciLiLascia) {
    // Both passes type the same texts and differ only in the button pressed, so any difference in
    // the result comes from the button.
    for (const bool salva : {true, false}) {
        QuandoAperta([salva](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Crea help campo"));
            auto* caption = w->findChild<QLineEdit*>(QStringLiteral("EditHelpCaption"));
            auto* testo = w->findChild<QPlainTextEdit*>(QStringLiteral("EditHelpText"));
            ASSERT_NE(caption, nullptr);
            ASSERT_NE(testo, nullptr);
            // The window opens with the texts of the caller already in it, hence the selectAll
            // before typing: the new text has to replace the old one.
            EXPECT_EQ(caption->text(), QStringLiteral("Vecchio titolo"));
            caption->selectAll();
            QTest::keyClicks(caption, QStringLiteral("Operazioni imponibili"));
            testo->selectAll();
            QTest::keyClicks(testo, QStringLiteral("Riga uno"));
            QTest::keyClick(testo, Qt::Key_Return);
            QTest::keyClicks(testo, QStringLiteral("Riga due"));
            // One picture is enough, and the passes look the same at this point.
            // IVA_SCREENSHOT_DIR must be a string literal, since it is joined to the file name by
            // the compiler.
            if (salva) {
                EXPECT_TRUE(w->grab().save(QStringLiteral(IVA_SCREENSHOT_DIR "/crea_help_campo.png")));
            }
            QTest::mouseClick(w->findChild<QPushButton*>(salva ? QStringLiteral("ButtonSalva")
                                                               : QStringLiteral("ButtonEsci")),
                              Qt::LeftButton);
        });
        QString titolo = QStringLiteral("Vecchio titolo");
        QString testo = QStringLiteral("Vecchio testo");
        // The two strings are both input and output. They are overwritten only when the result is
        // true; with "Esci" the caller finds them as they were.
        EXPECT_EQ(ApriCreaHelpForm(titolo, testo), salva);
        EXPECT_EQ(titolo, salva ? QStringLiteral("Operazioni imponibili") : QStringLiteral("Vecchio titolo"));
        EXPECT_EQ(testo, salva ? QStringLiteral("Riga uno\nRiga due") : QStringLiteral("Vecchio testo"));
    }
}

// ---------------------------------------------------------------------------
// Mask information window

TResInfoData ColonnaInfo(const char* nome, int tipo, int idMask, QChar lettera, int posizione) {
    // The length is 8 for every column, which is the "8" expected in the fourth cell of the rows
    // below.
    TResInfoData d = Colonna(nome, tipo, idMask, 8);
    d.TipoCampo = lettera;
    d.Posizione = posizione;
    // The description is built from the name, so the test can tell from the text box which field
    // is being shown.
    d.Descrizione = QStringLiteral("Descrizione di ") + QString::fromLatin1(nome);
    return d;
}

class InfoMask : public ::testing::Test {
protected:
    // The columns include two odd cases on purpose for the tests below: type 16, which has no
    // label, and the letter Q, which matches no SQL type. The resource id and table name are set
    // after the model is built and appear at the top of the window.
    void SetUp() override {
        m_ui = std::make_unique<TUiScriptata>(true);
        m_maschera = std::make_unique<TMaschera>();
        ASSERT_NO_THROW(m_maschera->CostruisciModello(
            {ColonnaInfo("key1", 0, 0, u'A', 1), ColonnaInfo("numero", 8, 301, u'A', 2),
             ColonnaInfo("decimali", 16, 302, u'N', 3), ColonnaInfo("importo", 4, 303, u'N', 4),
             ColonnaInfo("strano", 1, 304, u'Q', 5)},
            QStringLiteral("[Pagina 1]\n###\nNumero:\nDecimali:\nImporto:\nStrano:\n"),
            QStringLiteral("info.msk")));
        m_maschera->CurrIdRes = 77;
        m_maschera->CurrNomeTabella = QStringLiteral("tabella_info");
        m_corrente = std::make_unique<TMascheraCorrente>(m_maschera.get());
    }
    void TearDown() override {
        // The guard goes before the mask it points to, as in the fixture above. A test may already
        // have released it, and resetting an empty pointer does nothing.
        m_corrente.reset();
        m_maschera.reset();
        m_ui.reset();
    }
    TMaskObj& Campo(int idMask) {
        // Finds the field by id and throws if there is none, so a wrong id in a test fails at
        // once. The reference is valid only as long as the mask exists.
        for (const auto& c : m_maschera->MaskObjList())
            if (c->IdMask() == idMask) return *c;
        throw std::runtime_error("campo");
    }
    std::unique_ptr<TUiScriptata> m_ui;
    std::unique_ptr<TMaschera> m_maschera;
    std::unique_ptr<TMascheraCorrente> m_corrente;
};

TEST_F(InfoMask, EtichetteETipiSQL) {
    EXPECT_EQ(EtichettaTipoInput(1), QStringLiteral("STRINGA"));
    EXPECT_EQ(EtichettaTipoInput(8), QStringLiteral("STRINGA NUMERICA"));
    // The two functions treat an unknown input differently: a type without a label gives an empty
    // text, a letter without an SQL type gives the word "Unknown".
    EXPECT_EQ(EtichettaTipoInput(16), QString());
    EXPECT_EQ(EtichettaTipoInput(66), QString());
    EXPECT_EQ(EtichettaTipoInput(122), QStringLiteral("CODICEATTIVITA2025"));
    EXPECT_EQ(TipoCampoSQL(u'A'), QStringLiteral("varchar"));
    EXPECT_EQ(TipoCampoSQL(u'$'), QStringLiteral("decimal(6,3)"));
    EXPECT_EQ(TipoCampoSQL(u'E'), QStringLiteral("decimal(20,6)"));
    EXPECT_EQ(TipoCampoSQL(u'Q'), QStringLiteral("Unknown"));
}

TEST_F(InfoMask, UnaRigaPerCampoEIlDoppioClicPortaAlCampo) {
    TMaskObj& importo = Campo(303);
    // All four states are set on one field, so its row must list them all, joined by "-" in a
    // fixed order that does not follow the order of these calls.
    importo.SetVisible(false);
    importo.SetReadOnly(true);
    importo.SetEnabled(false);
    importo.SetObbligatorio(true);
    // Field 302 is the third column, so the window must open on the row with index 2.
    m_maschera->CurrMaskObj = &Campo(302);
    QuandoAperta([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Informazioni MaskForm"));
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("LabelIdRes"))->text(), QStringLiteral("IdRes: 77"));
        EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("LabelNomeTabella"))->text(),
                  QStringLiteral("Nome tabella: tabella_info"));
        auto* lista = w->findChild<QTreeWidget*>(QStringLiteral("TreeListInfo"));
        ASSERT_NE(lista, nullptr);
        // Rows follow the order of the columns and key1 has one too, at index 0. The row at index
        // 1 is therefore "numero", with position 2.
        ASSERT_GE(lista->topLevelItemCount(), 5);
        const auto riga = [lista](int i) {
            QStringList r;
            for (int c = 0; c < 8; ++c)
                r << lista->topLevelItem(i)->text(c);
            return r;
        };
        EXPECT_EQ(riga(1),
                  (QStringList{"2", "301", "A", "8", "numero", "STRINGA NUMERICA", "varchar", "Visibile"}));
        // Type 16 has no label, whatever the row above shows.
        EXPECT_EQ(riga(2), (QStringList{"3", "302", "N", "8", "decimali", "", "decimal(15,5)", "Visibile"}));
        EXPECT_EQ(riga(3)[7], QStringLiteral("Nascosto-Sola lettura-Disabilitato-Obbligatorio"));
        EXPECT_EQ(riga(4)[6], QStringLiteral("Unknown"));
        // The focused field's row is current, its details in the text box.
        EXPECT_EQ(lista->currentItem(), lista->topLevelItem(2));
        EXPECT_TRUE(w->findChild<QPlainTextEdit*>(QStringLiteral("MemoInfo"))
                        ->toPlainText()
                        .contains(QStringLiteral("Descrizione: Descrizione di decimali")));
        EXPECT_TRUE(w->grab().save(QStringLiteral(IVA_SCREENSHOT_DIR "/informazioni_maskform.png")));
        // visualItemRect gives coordinates of the viewport, so the clicks are sent to the viewport
        // and not to the tree itself.
        const QRect r = lista->visualItemRect(lista->topLevelItem(1));
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        QTest::mouseDClick(lista->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        // If the double click did not close the window, OpenInfoMaskForm would wait forever. The
        // failure is recorded and the window closed by hand, so the run goes on.
        if (w->isVisible()) {
            ADD_FAILURE() << "the double click did not close the window";
            w->close();
        }
    });
    // The result is the mask id of the row clicked, 301, and not 302, the field that was current
    // when the window opened.
    EXPECT_EQ(OpenInfoMaskForm(), 301);
}

TEST_F(InfoMask, ChiusaSenzaSceltaRestituisceMenoUno) {
    QuandoAperta([](QWidget* w) { w->close(); });
    // -1 can mean "no choice" because the mask ids used here are zero or more.
    EXPECT_EQ(OpenInfoMaskForm(), -1);
    m_corrente.reset();
    // No action is registered for this second call, so without a current mask it must return by
    // itself, with no window to wait for.
    EXPECT_EQ(OpenInfoMaskForm(), -1) << "no current mask";
}

} // namespace
