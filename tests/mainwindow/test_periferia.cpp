// The main window's periphery driven as a user drives it: skins from the
// "Tema" menu, the news panel, the gallery of installed programs, the notes
// window, and the company data sheet with its ".soc" file. Each window
// leaves a screenshot.
#include "FixtureMainForm.h"

#include "framework/LibAppHandleEvent.h"
#include "framework/LibApplicazione.h"
#include "framework/LibIniFile.h"
#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibDatiSocieta.h"
#include "mainwindow/LibFormInfoSocieta.h"
#include "mainwindow/LibSkin.h"
#include "support/ServerHttpProva.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// Adds two things to MainFormProva: it undoes the application-wide changes these tests make, and
// it takes screenshots. Each TEST_P below runs once per engine named in the instantiation, so a
// test must hold on both SQLITE and POSTGRESQL.
class Periferia : public MainFormProva {
protected:
    // The hooks and the palette belong to the whole process and outlive a test. One test installs
    // a SalvaImpostazioni lambda that captures a local counter by reference; left in place, a
    // later call would write to a variable that is gone. The hooks are cleared before the base
    // class tears down, so nothing it does can reach them.
    void TearDown() override {
        AgganciApplicazione.SetSkinGlb = nullptr;
        AgganciApplicazione.AggiornaMenuSkin = nullptr;
        AgganciApplicazione.SalvaImpostazioni = nullptr;
        // Goes back to the style's own colours, so that a skin chosen in one test does not tint
        // the windows of the next.
        QApplication::setPalette(QApplication::style()->standardPalette());
        MainFormProva::TearDown();
    }
    void Fotografa(QWidget* w, const QString& nome) {
        // Both engines would write the same file name, so only the run that is not on PostgreSQL
        // leaves a picture.
        if (IsPostgres()) return;
        // Handles pending layout and paint events first; otherwise the picture could show the
        // window in an earlier state.
        QCoreApplication::processEvents();
        // Saving an image does not create missing folders, while mkpath does and also succeeds
        // when the folder is already there.
        QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
        EXPECT_TRUE(w->grab().save(QStringLiteral(IVA_SCREENSHOT_DIR) + u'/' + nome, "PNG"));
    }
};
INSTANTIATE_TEST_SUITE_P(Motori, Periferia, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// A click on a radio button's circle, where a user clicks it.
void Clic(QRadioButton* r) {
    // A failed ASSERT leaves only this function, not the test that called it, so a missing button
    // is reported and the caller goes on without the click.
    ASSERT_NE(r, nullptr);
    // A radio button reacts only on its circle and label. When a layout stretches it, its centre
    // may lie outside both, so the click goes 8 pixels from the left edge at half height.
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
}

// Searches the whole tree below w by object name and type. A null w or an absent child marks the
// test as failed, with the name in the message, but still returns null, so a caller that must not
// go on has to check the result itself.
template <typename T> T* Dentro(QWidget* w, const char* nome) {
    T* c = w ? w->findChild<T*>(QString::fromLatin1(nome)) : nullptr;
    EXPECT_NE(c, nullptr) << nome;
    return c;
}

// Null when the ribbon has no item with this id.
QAction* VoceTema(TRibbon* ribbon, int id) {
    TBarItem* item = ribbon->GetBarItemById(id);
    return item ? item->Azione : nullptr;
}

// Collects the ids of all the marked entries under "Tema", in menu order. Comparing the whole list
// with a single id therefore checks two things at once: the new entry is marked and the previous
// one no longer is. The list is also empty when the ribbon has no "Tema" item.
std::vector<int> VociSegnate(TRibbon* ribbon) {
    std::vector<int> segnate;
    TBarItem* tema = ribbon->GetBarItemById(CMD_TEMA);
    if (!tema) return segnate;
    for (TBarItem* v : tema->Figli)
        if (v->Selezionato()) segnate.push_back(v->Id);
    return segnate;
}

TEST_P(Periferia, IlTemaSceltoDalMenuVestePrincipaleENuoveFinestre) {
    CreaArchivi({});
    RegistraSkin();
    int salvataggi = 0;
    // Stands in for the real saving of the settings: it counts the calls and reports success, so
    // the test can tell how often a choice saves.
    AgganciApplicazione.SalvaImpostazioni = [&salvataggi] {
        ++salvataggi;
        return true;
    };
    // A fatal failure inside CreaFinestra would only leave that function. The wrapper ends the
    // test too, before m_form is used.
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    CreaMenuStrumentiSu(m_form->RibbonMainForm);
    TRibbon* ribbon = m_form->RibbonMainForm;
    // The user goes to the "Strumenti" tab, where "Tema" is.
    ribbon->SetActiveTab(ribbon->GetRibbonTab(QStringLiteral("Strumenti")));

    // "Chiaro": skin 16, "McSkin", only item 50317 marked, the settings saved.
    ASSERT_NE(VoceTema(ribbon, 50317), nullptr);
    // Fires the action directly, as choosing the entry would, without opening the menu. The checks
    // that follow need no wait, so the choice must have taken effect by the time trigger()
    // returns.
    VoceTema(ribbon, 50317)->trigger();
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 16);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkinName, "McSkin");
    EXPECT_EQ(VociSegnate(ribbon), std::vector<int>{50317});
    EXPECT_EQ(salvataggi, 1);
    EXPECT_EQ(m_form->palette().color(QPalette::Window), PaletteSkin(16).color(QPalette::Window));

    // "Moderno nero" (skin 25): a dark look on the main window and on a window opened afterwards.
    VoceTema(ribbon, 50326)->trigger();
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 25);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkinName, "Office2010Black");
    EXPECT_EQ(VociSegnate(ribbon), std::vector<int>{50326});
    // Lightness runs from 0 for black to 255 for white, so a value below 110 is on the dark side
    // without tying the test to one exact shade.
    EXPECT_LT(m_form->palette().color(QPalette::Window).lightness(), 110);
    // The accent's sheet is the tab bar's alone, and it takes the new skin's
    // colours; the pages and their buttons are drawn by the application's
    // style, with no sheet in between.
    auto* linguette = ribbon->findChild<QTabBar*>();
    ASSERT_NE(linguette, nullptr);
    // name() writes the colour as "#rrggbb", so the sheet has to contain the accent in exactly
    // that notation.
    EXPECT_TRUE(linguette->styleSheet().contains(
        ColoreAccento(AccentoRibbon(PrgConf.AppInfo.IdApplicazione)).name()));
    EXPECT_EQ(linguette->palette().color(QPalette::WindowText),
              m_form->palette().color(QPalette::WindowText));
    EXPECT_EQ(linguette->palette().color(QPalette::Window), m_form->palette().color(QPalette::Window));
    // Qt gives a widget under a style sheet a wrapping style object of its own. Comparing the
    // pointers thus shows whether a sheet on some ancestor has reached the button, which a
    // comparison of colours could miss.
    for (TRibbonTab* t : ribbon->Tabs())
        for (QToolButton* b : t->findChildren<QToolButton*>())
            EXPECT_EQ(b->style(), QApplication::style()) << b->objectName().toStdString();
    QDialog nuova(m_form);
    nuova.setObjectName(QStringLiteral("FinestraNuova"));
    auto* fisso = new QGroupBox(QStringLiteral("Sempre uguale"), &nuova);
    // A dynamic property, set before the window is shown so that it is already there when the skin
    // is applied.
    fisso->setProperty("Valore", 65535);
    nuova.show();
    // The new window gets its skin through events rather than from a call made here, so the test
    // waits until SkinName carries the new name and only then reads the palettes.
    ASSERT_TRUE(Attendi([&] { return nuova.property("SkinName").toString() == "Office2010Black"; }));
    EXPECT_EQ(nuova.palette().color(QPalette::Window), PaletteSkin(25).color(QPalette::Window));
    // The group box of value 65535 keeps "LondonLiquidSky" whatever is chosen.
    EXPECT_EQ(fisso->property("SkinName").toString(), "LondonLiquidSky");
    EXPECT_EQ(fisso->palette().color(QPalette::Window), PaletteSkin(15).color(QPalette::Window));
    nuova.close();
    ApriCompilazione();
    Fotografa(m_form, QStringLiteral("tema_office2010_nero.png"));

    // A stored number outside the table keeps the name and marks no item.
    SetSkinGlb(20);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkin, 20);
    EXPECT_EQ(PrgConf.Impostazioni.Utente.CurrentSkinName, "Office2010Black");
    EXPECT_TRUE(VociSegnate(ribbon).empty());
    // A window closed before its skin message is handled is skipped.
    auto* chiusa = new QDialog(m_form);
    // The message carries the window's address as a plain integer, and the window is deleted
    // before the event loop delivers it. The handler must therefore recognise the address as gone
    // without reading through it. No value is compared afterwards: the check is that processEvents
    // comes back without a crash.
    m_form->PostaMessaggio(WM_SKIN_FORM, reinterpret_cast<qintptr>(chiusa));
    delete chiusa;
    QCoreApplication::processEvents();
}

TEST_P(Periferia, LaTabellaDeiTemiHaNumeriNomiEVociDelMenu) {
    struct Caso {
        int Numero;
        const char* Nome;
        int Menu;
    };
    // The menu id is the skin number plus 50301: skin 16 gives 50317 and skin 32 gives 50333. The
    // numbers are stored in the settings, so moving an entry would change the look a user had
    // chosen.
    const Caso casi[] = {{0, "Blue", 50301},
                         {16, "McSkin", 50317},
                         {17, "Stardust", 50318},
                         {25, "Office2010Black", 50326},
                         {32, "Office2013White", 50333}};
    for (const Caso& c : casi) {
        const TSkin* s = TrovaSkin(c.Numero);
        ASSERT_NE(s, nullptr) << c.Numero;
        EXPECT_STREQ(s->Nome, c.Nome);
        EXPECT_EQ(s->MenuId, c.Menu);
        // Compares addresses, not contents: the lookups by number and by menu id must arrive at
        // the same table entry.
        EXPECT_EQ(TrovaSkinDaMenu(c.Menu), s);
        EXPECT_EQ(GetSkinDaComando(c.Menu), c.Numero);
    }
    // 18, 20 and 24 are gaps between numbers that exist, 33 follows the highest number tried
    // above, and -1 is below the range. For each the answer must be null, not a neighbouring skin.
    for (int assente : {18, 20, 24, 33, -1})
        EXPECT_EQ(TrovaSkin(assente), nullptr) << assente;
    EXPECT_EQ(NumeroSkin(), 26);
    EXPECT_EQ(AccentoRibbon(4), 2);
}

TEST_P(Periferia, LeNewsRestanoSpenteFinoAChiLeRiaccende) {
    CreaArchivi({});
    // The two escaped bytes are the UTF-8 form of "à", matching the charset declared in the
    // content type. A hex escape takes in every hex digit that follows it, so the "<" right after
    // also serves to end it.
    TServerHttp server(QByteArrayLiteral("<html><body><h2>Novit\xc3\xa0</h2><p>Scadenza IVA al 30 aprile.</p>"
                                         "</body></html>"),
                       QByteArrayLiteral("text/html; charset=utf-8"));
    PrgConf.Web.UrlNews = server.Indirizzo(QStringLiteral("/news.html"));
    // Starts switched on, because otherwise finding it off after the window is shown would prove
    // nothing.
    PrgConf.Impostazioni.Utente.VisualizzaNews = true;
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    // Showing the window switches the news off and hides the column.
    EXPECT_FALSE(PrgConf.Impostazioni.Utente.VisualizzaNews);
    auto* altro = Trova<QGroupBox>(QStringLiteral("ColonnaAltro"));
    ApriCompilazione();
    // isHidden() looks at the column's own state, whereas isVisible() is also false when a parent
    // is not shown. Using isHidden() here makes sure that the column itself was hidden.
    EXPECT_TRUE(altro->isHidden());
    // Switched on again while the program runs: the refresh button loads the page.
    PrgConf.Impostazioni.Utente.VisualizzaNews = true;
    m_form->AggiornaNews(true);
    EXPECT_TRUE(altro->isVisible());
    auto* news = Trova<QTextBrowser>(QStringLiteral("WebBrowserNews"));
    EXPECT_TRUE(news->isVisible());
    // Read with no wait in between, so AggiornaNews has to return only after the page is loaded.
    // toPlainText() drops the markup, leaving the sentence to compare.
    EXPECT_TRUE(news->toPlainText().contains(QStringLiteral("Scadenza IVA al 30 aprile.")));
    EXPECT_EQ(Trova<QLabel>(QStringLiteral("LabelNews"))->text(), "News");
    EXPECT_EQ(Trova<QPushButton>(QStringLiteral("ButtonAggiornaNews"))->toolTip(),
              "Clicca qui per aggiornare le news online");
    Fotografa(m_form, QStringLiteral("mainform_news.png"));
    // Without an address the column goes away.
    PrgConf.Web.UrlNews.clear();
    QTest::mouseClick(Trova<QPushButton>(QStringLiteral("ButtonAggiornaNews")), Qt::LeftButton);
    EXPECT_TRUE(altro->isHidden());
}

TEST_P(Periferia, LaGalleriaMostraIProgrammiEAvviaUnAltroSulloStessoContribuente) {
    const QString cf = CodiceFiscale(QStringLiteral("RSSMRA80A01H501"));
    CreaArchivi({{cf, QStringLiteral("ROSSI"), QStringLiteral("MARIO")}});
    const QString cartella = m_cartella.path() + u'/';
    // The semaphore and the menu file both go into the test's own folder, away from those of an
    // installed program.
    PrgConf.FileSemaforo.NomeFile = cartella + QStringLiteral("semaforo.txt");
    PrgConf.Apps.FileNameMenu = cartella + QStringLiteral("MenuApps-2025.txt");
    {
        TMemIniFile ini(PrgConf.Apps.FileNameMenu);
        // A family's section lists program codes under the keys "1", "2" and so on, and reading
        // stops at the first missing number. Each code is in turn the name of a section holding
        // the description and the executable.
        ini.WriteString("Famiglia*Dichiarativi", "1", "IVA");
        ini.WriteString("Famiglia*Dichiarativi", "2", "770");
        ini.WriteString("Famiglia*Dichiarativi", "4", "UNI"); // after a missing "3": not listed
        ini.WriteString("IVA", "Descr", "Dichiarazione IVA - 2025");
        ini.WriteString("IVA", "ExeName", "IVA_2025");
        ini.WriteString("770", "Descr", "Modello 770 - 2025");
        ini.WriteString("770", "ExeName", "M770_2025");
        ASSERT_TRUE(ini.UpdateFile());
    }
    // The other program: a script that writes down the parameters it was given.
    const QString argomenti = cartella + QStringLiteral("argomenti.txt");
    {
        QFile exe(cartella + QStringLiteral("M770_2025"));
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
        // The script joins its parameters with spaces and writes them on one line. The single
        // quotes around the path keep it in one piece if it contains a space.
        exe.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(argomenti).toUtf8());
        exe.close();
        // A newly written file has no execute permission. Without it the system would refuse to
        // start the script.
        exe.setPermissions(exe.permissions() | QFileDevice::ExeOwner);
    }
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    auto* bottone = Trova<QToolButton>(QStringLiteral("RibbonGalleryItemProgrammInstallati"));
    EXPECT_EQ(bottone->toolTip(), "Elenco procedure installate");
    QMenu* menu = bottone->menu();
    ASSERT_NE(menu, nullptr);
    // The user opens the gallery.
    QTimer::singleShot(0, [&] {
        QCoreApplication::processEvents();
        Fotografa(menu, QStringLiteral("mainform_programmi_installati.png"));
        menu->close();
    });
    QTest::mouseClick(bottone, Qt::LeftButton);
    ASSERT_EQ(m_form->ProcedureInstallate().size(), 1u);
    // A reference into the form's own list, used until the end of the test, so nothing in between
    // may rebuild that list.
    const TGruppoProcedure& g = m_form->ProcedureInstallate().front();
    EXPECT_EQ(g.Caption, "Dichiarativi");
    ASSERT_EQ(g.Voci.size(), 2u);
    EXPECT_EQ(g.Voci[0].Codice, "IVA");
    EXPECT_TRUE(g.Voci[0].Selezionata);
    // The program running now, though the menu file's executable is not here.
    EXPECT_EQ(g.Voci[0].Stato, spInEsecuzione);
    EXPECT_EQ(g.Voci[1].Codice, "770");
    EXPECT_EQ(g.Voci[1].Stato, spAvviabile);
    // Each menu action is named "Procedura" followed by the program's code.
    auto* voce770 = menu->findChild<QAction*>(QStringLiteral("Procedura770"));
    ASSERT_NE(voce770, nullptr);
    EXPECT_TRUE(voce770->isEnabled());
    auto* voceIva = menu->findChild<QAction*>(QStringLiteral("ProceduraIVA"));
    ASSERT_NE(voceIva, nullptr);
    EXPECT_EQ(voceIva->text(), QStringLiteral("IVA - Dichiarazione IVA - 2025  (in esecuzione)"));
    EXPECT_TRUE(voceIva->isChecked());

    // Ribbon mode: only the window's handle.
    EXPECT_TRUE(m_form->ParametriAvvioProcedura().startsWith(" /RUNHANDLE="));
    // Compile mode on a taxpayer: the code first; the item starts the program with it.
    ApriCompilazione();
    Digita(cf);
    // The parameters depend on the current taxpayer, so the other program is started only once the
    // typed code has become the current one.
    ASSERT_TRUE(Attendi([&] { return PrgConf.CurrDich.CodFiscReale == cf; }));
    voce770->trigger();
    // The shell creates the output file empty before echo writes to it. Waiting for a size above
    // zero, rather than for the file to exist, avoids reading it too early.
    ASSERT_TRUE(Attendi([&] { return QFileInfo(argomenti).size() > 0; }));
    QFile letto(argomenti);
    ASSERT_TRUE(letto.open(QIODevice::ReadOnly));
    const QString riga = QString::fromUtf8(letto.readAll()).trimmed();
    // Only the beginning is compared, because the window handle changes from run to run.
    EXPECT_TRUE(riga.startsWith(QStringLiteral("/CF=") + cf + QStringLiteral(" /RUNHANDLE=")))
        << riga.toStdString();
    // The item of this program itself does nothing.
    m_form->RunProceduraInstallata(g.Voci[0]);
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_P(Periferia, LaFinestraDegliAppuntiRestituisceIlTestoScritto) {
    CreaArchivi({});
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    // Has to be registered before ViewNoteForm is called, since that call returns only when the
    // window has been closed. The lambda does the user's part in the meantime.
    QuandoAperta(QStringLiteral("NoteForm"), [this](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Appunti");
        EXPECT_EQ(w->size(), QSize(708, 545));
        auto* memo = Dentro<QPlainTextEdit>(w, "MemoDich");
        // Moves the cursor behind the text passed in, so the typed words are added at its end and
        // not in front.
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, " e il saldo");
        Fotografa(w, QStringLiteral("appunti.png"));
        w->close();
    });
    EXPECT_EQ(m_form->ViewNoteForm(QStringLiteral("Chiamare per l'acconto")),
              "Chiamare per l'acconto e il saldo");
}

// The ribbon's help button tells the program's build and its date, nothing a
// user could not quote when asking for help.
TEST_P(Periferia, IlBottoneDiAiutoMostraLeVersioni) {
    CreaArchivi({});
    PrgConf.AppInfo.Build = QStringLiteral("25.1.3");
    PrgConf.AppInfo.UltimaModifica = QStringLiteral("14/03/2025");
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    auto* aiuto = Trova<QToolButton>(QStringLiteral("ButtonHelp"));
    ASSERT_NE(aiuto, nullptr);
    EXPECT_TRUE(aiuto->isVisible());
    // Requests may already have been recorded while the window was being built, so the click is
    // measured against this count and must add exactly one.
    const size_t prima = Ui().Richieste.size();
    QTest::mouseClick(aiuto, Qt::LeftButton);
    ASSERT_EQ(Ui().Richieste.size(), prima + 1);
    const TRichiestaUi& r = Ui().Richieste.back().Richiesta;
    EXPECT_EQ(r.Testo, "Versione programma: 25.1.3 del 14/03/2025");
    EXPECT_EQ(r.Caption, PrgConf.AppInfo.Titolo);
    EXPECT_EQ(r.Icona, tmInformazione);
}

// ---------------------------------------------------------------------------
// The company data sheet.

TDatiSocieta SchedaCompleta() {
    TDatiSocieta d;
    d.CF = QStringLiteral("01234567897");
    d.SedeRea = QStringLiteral("MI");
    d.NumeroRea = QStringLiteral("MI-1234567");
    d.RegImprese = QStringLiteral("MI001");
    d.RegImpreseNumero = QStringLiteral("RI-7654321");
    d.TipoSocieta = 0;
    d.Unipersonale = true;
    d.Governance = QStringLiteral("15/03/2021");
    // Row 1 becomes {"10", "1.50", "T1"}. The third text is deliberately not a product of the
    // other two: reading must bring back what was stored, not calculate it again.
    for (int r = 1; r < 10; ++r)
        d.Azioni.push_back(
            {QString::number(r * 10), QStringLiteral("%1.50").arg(r), QStringLiteral("T%1").arg(r)});
    d.TipoAmministrazione = 2;
    d.ScadenzaAmministrazione = QStringLiteral("31/12/2026");
    int n = 0;
    // The list holds pointers to the members, so the loop fills d itself rather than copies. The
    // running n keeps each code unique across all seven grids, which would expose two sections
    // being swapped.
    for (TGrigliaPersone* g : {&d.Presidente, &d.Delegati, &d.Consiglieri, &d.PresidenteCS,
                               &d.SindaciEffettivi, &d.SindaciSupplenti, &d.ControlloContabile}) {
        g->Dimensiona(2 + n % 4);
        // The first code is "CF00000000000001": two letters and fourteen digits, the sixteen
        // characters of a codice fiscale.
        for (QString& c : g->Codici)
            c = QStringLiteral("CF%1").arg(++n, 14, 10, QLatin1Char('0'));
    }
    d.ScadenzaCS = QStringLiteral("30/06/2027");
    d.TipoControllo = 2;
    d.ScadenzaControllo = QStringLiteral("30/06/2028");
    return d;
}

void ConfrontaPersone(const TGrigliaPersone& a, const TGrigliaPersone& b) {
    EXPECT_EQ(a.RowCount, b.RowCount);
    EXPECT_EQ(a.Codici, b.Codici);
}

TEST(SchedaSocieta, IlFileSocScrittoERilettoTieneOgniCampo) {
    QTemporaryDir cartella;
    // The folder is set with a closing slash because file names are appended to it directly.
    PrgConf.Dirs.Extra = cartella.path() + u'/';
    TDatiSocieta d = SchedaCompleta();
    const QString file = NomeFileSocieta(QStringLiteral("ALFA S.P.A."), d.CF);
    EXPECT_EQ(QFileInfo(file).fileName(), "ALFA SPA.soc");
    ASSERT_TRUE(ScriviFileSocieta(d, file));
    bool trovato = false;
    const TDatiSocieta l = LeggiFileSocieta(file, &trovato);
    EXPECT_TRUE(trovato);
    // SchedaCompleta does not set DataUpdate. The two checks together require a stamp in the file
    // that is not empty and is the same one d holds in memory.
    EXPECT_EQ(l.DataUpdate, d.DataUpdate);
    EXPECT_FALSE(l.DataUpdate.isEmpty());
    EXPECT_EQ(l.CF, d.CF);
    EXPECT_EQ(l.SedeRea, d.SedeRea);
    EXPECT_EQ(l.NumeroRea, d.NumeroRea);
    EXPECT_EQ(l.RegImprese, d.RegImprese);
    EXPECT_EQ(l.RegImpreseNumero, d.RegImpreseNumero);
    EXPECT_EQ(l.TipoSocieta, d.TipoSocieta);
    EXPECT_EQ(l.Unipersonale, d.Unipersonale);
    EXPECT_EQ(l.Governance, d.Governance);
    EXPECT_EQ(l.Azioni, d.Azioni);
    EXPECT_EQ(l.TipoAmministrazione, d.TipoAmministrazione);
    EXPECT_EQ(l.ScadenzaAmministrazione, d.ScadenzaAmministrazione);
    ConfrontaPersone(l.Presidente, d.Presidente);
    ConfrontaPersone(l.Delegati, d.Delegati);
    ConfrontaPersone(l.Consiglieri, d.Consiglieri);
    ConfrontaPersone(l.PresidenteCS, d.PresidenteCS);
    ConfrontaPersone(l.SindaciEffettivi, d.SindaciEffettivi);
    ConfrontaPersone(l.SindaciSupplenti, d.SindaciSupplenti);
    ConfrontaPersone(l.ControlloContabile, d.ControlloContabile);
    EXPECT_EQ(l.ScadenzaCS, d.ScadenzaCS);
    EXPECT_EQ(l.TipoControllo, d.TipoControllo);
    EXPECT_EQ(l.ScadenzaControllo, d.ScadenzaControllo);

    // The keys as the family's programs read them.
    TMemIniFile ini(file);
    ASSERT_TRUE(ini.CaricaFile());
    // In the keys, C is the column and R the row, both counted from 1, whereas the lists in memory
    // count from 0. C3*R1 is thus the third text of the first row, "T1".
    EXPECT_EQ(ini.ReadString("AZIONI", "AZIONI*C3*R1*", ""), "T1");
    EXPECT_EQ(ini.ReadString("PRESIDENTE", "ROWCOUNT", ""), "2");
    EXPECT_EQ(ini.ReadString("PRESIDENTE", "CF*C1*R1*", ""), d.Presidente.Codici[0]);
    // Lists are compared in order, so a renamed, added or moved section fails here even when
    // writing and reading still agree with each other.
    EXPECT_EQ(ini.ReadSections(),
              QStringList({"GENERALE", "REA", "REGISTRO IMPRESE", "TIPO AZIENDA", "AZIONI",
                           "TIPO AMMINISTRAZIONE", "PRESIDENTE", "DELEGATO", "CONSIGLIERI", "PRESIDENTE CS",
                           "SINDACI EFFETTIVI", "SINDACI SUPPLENTI", "CONTROLLO CONTABILE"}));
}

TEST(SchedaSocieta, UnFileMancanteDaIValoriDiPartenza) {
    // Starts as true, so the false checked below must have been set by the call.
    bool trovato = true;
    const TDatiSocieta d = LeggiFileSocieta(QStringLiteral("/non/esiste/X.soc"), &trovato);
    EXPECT_FALSE(trovato);
    EXPECT_EQ(d.TipoSocieta, 0);
    EXPECT_EQ(d.TipoAmministrazione, 1);
    EXPECT_EQ(d.TipoControllo, -1);
    EXPECT_EQ(d.Governance, "01/01/1900");
    EXPECT_EQ(d.ScadenzaCS, "01/01/1900");
    EXPECT_EQ(d.ScadenzaControllo, "");
    EXPECT_EQ(d.Presidente.RowCount, 1);
    // Nine rows go with company type 0, the same number the window shows for an S.p.A.
    EXPECT_EQ(d.Azioni.size(), 9u);
}

TEST(SchedaSocieta, OgniDenominazioneDaUnNomeDiFileValido) {
    QTemporaryDir cartella;
    PrgConf.Dirs.Extra = cartella.path() + u'/';
    struct Caso {
        const char* Denominazione;
        const char* Radice;
    };
    // Dots disappear, characters that file systems reject become "_", and outer spaces are cut.
    // For "  ...  " only spaces remain once the dots are gone, and cutting them leaves an empty
    // root.
    const Caso casi[] = {
        {"ALFA S.R.L.", "ALFA SRL"},
        {"IMPORT/EXPORT S.P.A.", "IMPORT_EXPORT SPA"},
        {"STUDIO: ROSSI & C. S.A.S.", "STUDIO_ ROSSI & C SAS"},
        {"A\\B*C?D\"E<F>G|H", "A_B_C_D_E_F_G_H"},
        {"  ...  ", ""},
    };
    int n = 0;
    for (const Caso& c : casi) {
        const QString radice = RadiceFileSocieta(QString::fromUtf8(c.Denominazione));
        EXPECT_EQ(radice, QString::fromUtf8(c.Radice)) << c.Denominazione;
        const QString file = NomeFileSocieta(QString::fromUtf8(c.Denominazione), QString::number(++n));
        // An empty root must give an empty file name too, which tells the caller that there is
        // nothing to write to.
        if (radice.isEmpty()) {
            EXPECT_TRUE(file.isEmpty());
            continue;
        }
        // The file lands in the folder itself, not in some sub-folder, and can be written.
        EXPECT_EQ(QFileInfo(file).absolutePath(), QDir(cartella.path()).absolutePath()) << c.Denominazione;
        TDatiSocieta d;
        d.CF = QString::number(n);
        ASSERT_TRUE(ScriviFileSocieta(d, file)) << c.Denominazione;
        EXPECT_EQ(LeggiFileSocieta(file).CF, d.CF);
    }
}

TEST(SchedaSocieta, DueSocietaConLoStessoNomeNonDividonoLaScheda) {
    QTemporaryDir cartella;
    PrgConf.Dirs.Extra = cartella.path() + u'/';
    TDatiSocieta prima;
    prima.CF = QStringLiteral("11111111111");
    prima.NumeroRea = QStringLiteral("UNO");
    const QString filePrima = NomeFileSocieta(QStringLiteral("OMONIMA S.R.L."), prima.CF);
    // The file has to be on disk, with its code inside, before the names are asked for again: the
    // two calls below pass the same company name and differ only in the code.
    ASSERT_TRUE(ScriviFileSocieta(prima, filePrima));
    // The same company saves again into its own file.
    EXPECT_EQ(NomeFileSocieta(QStringLiteral("OMONIMA S.R.L."), prima.CF), filePrima);
    // Another company of the same name gets a file keyed by its code.
    const QString fileSeconda =
        NomeFileSocieta(QStringLiteral("OMONIMA S.R.L."), QStringLiteral("22222222222"));
    EXPECT_NE(fileSeconda, filePrima);
    EXPECT_EQ(QFileInfo(fileSeconda).fileName(), "OMONIMA SRL_22222222222.soc");
    TDatiSocieta seconda;
    seconda.CF = QStringLiteral("22222222222");
    ASSERT_TRUE(ScriviFileSocieta(seconda, fileSeconda));
    // The second company's save must have left the first one's sheet as it was.
    EXPECT_EQ(LeggiFileSocieta(filePrima).NumeroRea, "UNO");
}

TEST_P(Periferia, LaSchedaSocietaSiCompilaSiSalvaESiRilegge) {
    // Ten digits go in; a partita IVA has eleven, the last a check digit calculated from the
    // others.
    const QString piva = PartitaIva(QStringLiteral("0123456789"));
    const QString presidente = CodiceFiscale(QStringLiteral("RSSMRA80A01H501"));
    const QString denominazione = QStringLiteral("IMPORT/EXPORT: ALFA S.R.L.");
    // The president is in the archive as well, so that his code can be turned into a name in the
    // grids.
    CreaArchivi({{piva, denominazione, QString(), true, false},
                 {presidente, QStringLiteral("ROSSI"), QStringLiteral("MARIO"), true, false}});
    QTemporaryDir extra;
    PrgConf.Dirs.Extra = extra.path() + u'/';

    QuandoAperta(QStringLiteral("FormInfoSocieta"), [&](QWidget* w) {
        auto* f = static_cast<TFormInfoSocieta*>(w);
        f->activateWindow();
        // Focus changes and typed keys take effect only in an active window, and the steps below
        // depend on the code box losing focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(f));
        EXPECT_EQ(f->windowTitle(), "Dati Società");
        EXPECT_FALSE(f->BtnSalva->isEnabled());
        EXPECT_FALSE(f->EditDenominazione->isEnabled());
        // The fourth page belongs to another program of the family.
        EXPECT_FALSE(f->Pagine->isTabVisible(f->Pagine->indexOf(f->PaginaStampe)));
        // The user types the company's partita IVA and leaves the box.
        f->EditCF->setFocus();
        QTest::keyClicks(f->EditCF, piva);
        EXPECT_TRUE(f->BtnSalva->isEnabled());
        // Leaving the box is what looks the company up: its name appears and the code is locked,
        // so the sheet cannot move to another company halfway.
        QTest::keyClick(f->EditCF, Qt::Key_Tab);
        EXPECT_FALSE(f->EditCF->isEnabled());
        EXPECT_EQ(f->EditDenominazione->text(), denominazione);
        QTest::keyClicks(f->EditSedeRea, "mi");
        EXPECT_EQ(f->EditSedeRea->text(), "MI");
        QTest::keyClicks(f->EditNumeroRea, "1234567");
        QTest::keyClicks(f->EditRegImprese, "mi001");
        QTest::keyClicks(f->EditRegImpreseNumero, "ri-42");
        // An S.p.A. has nine rows of shares, the last the total.
        EXPECT_EQ(f->GroupAzioniQuote->title(), "Azioni");
        ASSERT_EQ(f->GridAzioniQuote->rowCount(), 9);
        // Column 1 is the quantity, column 2 the unit value, and column 3 is calculated: 100 ×
        // 10.5 = 1050.00. The second row adds 50 × 2 = 100, so the last row shows 150 pieces and
        // 1150.00.
        f->GridAzioniQuote->item(0, 1)->setText("100");
        f->GridAzioniQuote->item(0, 2)->setText("10.5");
        f->GridAzioniQuote->item(1, 1)->setText("50");
        f->GridAzioniQuote->item(1, 2)->setText("2");
        EXPECT_EQ(f->GridAzioniQuote->item(0, 3)->text(), "1050.00");
        EXPECT_EQ(f->GridAzioniQuote->item(8, 1)->text(), "150");
        EXPECT_EQ(f->GridAzioniQuote->item(8, 3)->text(), "1150.00");
        Fotografa(f, QStringLiteral("dati_societa_anagrafica.png"));
        // Then it is an S.r.l.: quotas, one row.
        Clic(Dentro<QRadioButton>(f, "RadioTipoSocieta1"));
        EXPECT_EQ(f->GroupAzioniQuote->title(), "Quote");
        EXPECT_EQ(f->GridAzioniQuote->rowCount(), 1);
        f->GridAzioniQuote->item(0, 1)->setText("1");
        f->GridAzioniQuote->item(0, 2)->setText("10000");
        // Administration: a board with its president; an S.r.l.'s board has one delegate row.
        f->Pagine->setCurrentIndex(1);
        EXPECT_EQ(f->GridAmm2->rowCount(), 1);
        EXPECT_EQ(f->GridAmm3->rowCount(), 10);
        f->GridAmm1->item(0, 1)->setText(presidente);
        EXPECT_EQ(f->GridAmm1->item(0, 0)->text(), "ROSSI MARIO");
        // A code missing from the archive has to be kept all the same; the saved file is checked
        // for it below.
        f->GridAmm3->item(3, 1)->setText("NONINANAGRAFE01");
        f->EditScadenzaAmm->setFocus();
        // Puts the cursor at the start of the date, so the eight digits fill it from the day
        // onwards and become 31/12/2026.
        QTest::keyClick(f->EditScadenzaAmm, Qt::Key_Home);
        QTest::keyClicks(f->EditScadenzaAmm, "31122026");
        Fotografa(f, QStringLiteral("dati_societa_amministrazione.png"));
        // Audit by an auditor: its group shows under that caption.
        f->Pagine->setCurrentIndex(2);
        Clic(Dentro<QRadioButton>(f, "RadioControllo2"));
        EXPECT_EQ(f->GroupControlloContabile->title(), "Revisore contabile");
        f->GridSindaciEffettivi->item(4, 1)->setText(presidente);
        QTest::mouseClick(f->BtnSalva, Qt::LeftButton);
        f->close();
    });
    // Returns only after the window is closed, so by the next line the lambda has run in full and
    // the file is written.
    ViewDatiSocieta();

    // The file: in the folder, named from the company without "/" or ":".
    const QString file = PrgConf.Dirs.Extra + QStringLiteral("IMPORT_EXPORT_ ALFA SRL.soc");
    ASSERT_TRUE(QFileInfo::exists(file));
    const TDatiSocieta d = LeggiFileSocieta(file);
    EXPECT_EQ(d.CF, piva);
    EXPECT_EQ(d.SedeRea, "MI");
    EXPECT_EQ(d.NumeroRea, "1234567");
    EXPECT_EQ(d.RegImprese, "MI001");
    EXPECT_EQ(d.RegImpreseNumero, "RI-42");
    EXPECT_EQ(d.TipoSocieta, 1);
    ASSERT_EQ(d.Azioni.size(), 1u);
    // The third text is the calculated 1 × 10000, stored with two decimals. The rows typed while
    // the company was an S.p.A. are gone.
    EXPECT_EQ(d.Azioni[0], QStringList({"1", "10000", "10000.00"}));
    // Never chosen in the window: 1 is the starting value.
    EXPECT_EQ(d.TipoAmministrazione, 1);
    EXPECT_EQ(d.ScadenzaAmministrazione, "31/12/2026");
    EXPECT_EQ(d.Presidente.Codici, QStringList{presidente});
    // The stored row count includes the heading row: one delegate row gives 2 and ten board rows
    // give 11. The codes do not include it, so index 3 is the fourth board member.
    EXPECT_EQ(d.Delegati.RowCount, 2);
    EXPECT_EQ(d.Consiglieri.RowCount, 11);
    EXPECT_EQ(d.Consiglieri.Codici[3], "NONINANAGRAFE01");
    EXPECT_EQ(d.SindaciEffettivi.Codici[4], presidente);
    EXPECT_EQ(d.TipoControllo, 2);

    // Opened again: the sheet comes back; "Amministratore unico" empties and hides the board.
    QuandoAperta(QStringLiteral("FormInfoSocieta"), [&](QWidget* w) {
        auto* f = static_cast<TFormInfoSocieta*>(w);
        f->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(f));
        f->EditCF->setFocus();
        QTest::keyClicks(f->EditCF, piva);
        QTest::keyClick(f->EditCF, Qt::Key_Tab);
        EXPECT_EQ(f->EditNumeroRea->text(), "1234567");
        EXPECT_TRUE(Dentro<QRadioButton>(f, "RadioTipoSocieta1")->isChecked());
        EXPECT_EQ(f->GroupAzioniQuote->title(), "Quote");
        EXPECT_EQ(f->GridAmm1->item(0, 0)->text(), "ROSSI MARIO");
        EXPECT_EQ(f->GridAmm3->item(3, 1)->text(), "NONINANAGRAFE01");
        f->Pagine->setCurrentIndex(1);
        Clic(Dentro<QRadioButton>(f, "RadioTipoAmm0"));
        EXPECT_EQ(f->GroupAmm1->title(), "Amministratore unico");
        EXPECT_TRUE(f->GroupAmm2->isHidden());
        EXPECT_TRUE(f->GroupAmm3->isHidden());
        EXPECT_EQ(f->GridAmm3->rowCount(), 0);
        // Going back to a board brings the ten rows again but not their contents: choosing a sole
        // administrator cleared them for good.
        Clic(Dentro<QRadioButton>(f, "RadioTipoAmm1"));
        EXPECT_EQ(f->GridAmm3->rowCount(), 10);
        EXPECT_EQ(f->GridAmm3->item(3, 1)->text(), "");
        f->close();
    });
    ViewDatiSocieta();
}

} // namespace
