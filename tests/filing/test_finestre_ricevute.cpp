// The windows of the receipts and of the register, driven as a user drives
// them on the offscreen platform; each keeps a screenshot.

#include "FixtureRicevute.h"

#include "database/LibDB.h"
#include "filing/LibCorrivoSuite.h"
#include "filing/LibDesktopTelematico.h"
#include "filing/LibRegTelForm.h"
#include "filing/LibRicevute.h"
#include "filing/LibStatoInvii.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "framework/LibUtils.h"
#include "support/PiattaformaFinta.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Key under HKEY_LOCAL_MACHINE. The tests write its programpath value before they call
// GetPathCorrivoSuite() or start an import, so that the suite counts as installed in a folder of
// the test.
const QString CHIAVE_CORRIVO = QStringLiteral("\\SOFTWARE\\AutoSetupInfo\\TESSARO");
// The tests store a folder in the path value of this key, and TFormInvii then lists the receipts
// found in documenti/ricevute below that folder.
const QString CHIAVE_AGENZIA =
    QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\STelematico");

// Draws the widget into an image with grab(), so no real display is needed, and saves it under the
// given name. A failed save is an EXPECT: it marks the test as failed but lets its remaining
// checks run.
void Screenshot(QWidget& w, const char* nome) {
    QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
    const QString file = QStringLiteral(IVA_SCREENSHOT_DIR "/") + QLatin1String(nome);
    EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
}

// Polls the condition while letting the event loop work for up to 20 ms a turn, because a shown
// window fills its list through events. The condition is tested before the clock, so one that
// already holds returns true without processing anything; false means that ms milliseconds went
// by.
template <class F> bool Attendi(F condizione, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!condizione()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Types a text into a cell of the grid as a user does: F2, the text, Enter.
void ScriviCella(QTableView* grid, int riga, int colonna, const QString& testo) {
    // The cell must be current before F2 is sent, since the key goes to the grid and opens the
    // editor of its current index.
    const QModelIndex i = grid->model()->index(riga, colonna);
    grid->setCurrentIndex(i);
    QTest::keyClick(grid, Qt::Key_F2);
    // The open editor of that cell (closed ones linger until deleted).
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(i));
    // A fatal assertion leaves only this helper, not the test that called it. Callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with a cell that was not
    // edited.
    ASSERT_NE(editor, nullptr);
    // The old text is removed by a key of its own, because typing an empty string sends no keys:
    // without the Delete, the case that empties a cell would leave the previous text there.
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, testo);
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's standard delegate queues the commit of a line edit closed with Enter, so the events
    // have to run before the caller reads the new text from the model.
    QCoreApplication::processEvents();
}

// The cell must hold an item: item() returns null for a position that was never set, and the
// result is used without a check.
QString Testo(const QStandardItemModel* m, int riga, int colonna) {
    return m->item(riga, colonna)->text();
}

} // namespace

// Gives these tests a suite name of their own over the shared fixture, so that the instantiation
// at the end of the file can run them once per database engine.
class Finestre : public Ricevute {};

// Three rows are stored and two are expected: RED is left out, while lower-case "iva" counts as
// IVA. The form is built with false, the case without the transmission program, and the date
// checks then type into its second row.
TEST_P(Finestre, RegistroMostraSoloIlProgrammaERifiutaDatePrecedenti) {
    RigaRegistro(QStringLiteral("IVA"), 1, QStringLiteral("A.tel"));
    RigaRegistro(QStringLiteral("RED"), 1, QStringLiteral("R.tel"));
    RigaRegistro(QStringLiteral("iva"), 2, QStringLiteral("B.tel"));
    TRegTelForm form(false);
    form.show();
    ASSERT_TRUE(Attendi([&] { return form.Modello->rowCount() == 2; }));
    EXPECT_EQ(Testo(form.Modello, 0, TRegTelForm::colNomeFile), QStringLiteral("A.tel"));
    EXPECT_EQ(Testo(form.Modello, 1, TRegTelForm::colNomeFile), QStringLiteral("B.tel"));
    EXPECT_EQ(form.PanelTesto->text(), QStringLiteral("Totale: 2"));
    // The bar must be gone once the rows are in, so this also checks that loading has ended and
    // not merely begun.
    EXPECT_FALSE(form.ProgressBar->isVisible());
    // Without the transmission program: no tick column, no selection bar, no button.
    EXPECT_TRUE(form.TreeListReg->isColumnHidden(TRegTelForm::colSelezione));
    EXPECT_TRUE(form.TreeListReg->isColumnHidden(TRegTelForm::colKey1));
    EXPECT_FALSE(form.BarSelezione->isVisible());
    EXPECT_FALSE(form.ButtonCorrivoSuite->Bottone->isVisible());
    // The exported state belongs to the transmission program, so it is not among the control
    // states offered when the form is built without it.
    EXPECT_FALSE(form.StatiControllo.contains(STATO_ESPORTATO));
    // "Esito dell'invio" stands before "Protocollo invio".
    EXPECT_LT(form.TreeListReg->horizontalHeader()->visualIndex(TRegTelForm::colEsito),
              form.TreeListReg->horizontalHeader()->visualIndex(TRegTelForm::colProtocollo));

    // What is typed into the receipt date cell, and the text the model must hold after Enter.
    struct TCaso {
        const char* Digitato;
        const char* Atteso;
    };
    // The cases run one after the other on the same cell. The padded 31/12/2024 leaves it empty,
    // the unpadded 1/1/2024 comes out as 01/01/2025, and 2/3/2025 only gains its zeros. Text that
    // is no date, such as "da chiedere", is kept as typed, and the last case clears it again.
    const std::vector<TCaso> casi{
        {"31/12/2024", ""},         {"01/01/2025", "01/01/2025"},   {"1/1/2024", "01/01/2025"},
        {"2/3/2025", "02/03/2025"}, {"da chiedere", "da chiedere"}, {"", ""}};
    for (const TCaso& c : casi) {
        ASSERT_NO_FATAL_FAILURE(
            ScriviCella(form.TreeListReg, 1, TRegTelForm::colDataRicevuta, QLatin1String(c.Digitato)));
        EXPECT_EQ(Testo(form.Modello, 1, TRegTelForm::colDataRicevuta), QLatin1String(c.Atteso))
            << c.Digitato;
    }
    // The sending date refuses 31/12/2024 in the same way as the receipt date.
    ASSERT_NO_FATAL_FAILURE(
        ScriviCella(form.TreeListReg, 1, TRegTelForm::colDataInvio, QStringLiteral("31/12/2024")));
    EXPECT_EQ(Testo(form.Modello, 1, TRegTelForm::colDataInvio), QString());
    Screenshot(form, "registro_telematico.png");

    // "Esporta  tutto" writes the grid as a workbook where the user says.
    const QString xlsx = m_cartella.filePath(QStringLiteral("registro.xlsx"));
    // Stands in for the save dialog, which would otherwise wait for a user. The lambda refers to
    // the local xlsx, so the hook is cleared right after the click, before that variable goes out
    // of scope.
    ScegliFileSalvataggioHook = [&](const QString&) { return xlsx; };
    m_ui->Port().PremiBottone(1); // do not open it
    QTest::mouseClick(form.ButtonEsporta->Bottone, Qt::LeftButton);
    ScegliFileSalvataggioHook = nullptr;
    QFile esportato(xlsx);
    ASSERT_TRUE(esportato.open(QIODevice::ReadOnly));
    // A workbook in xlsx format is a ZIP package, and these four bytes are the signature of a ZIP
    // entry. They show that real content was written, not just an empty file.
    EXPECT_EQ(esportato.read(4), QByteArray("PK\x03\x04"));
}

// The window holds values read before another process changes the same row. Saving must write the
// edited cells alone: writing whole rows would put the old protocol, outcome and receipt date back
// over those just imported.
TEST_P(Finestre, RegistroSalvaSoloLeCelleCambiate) {
    RigaRegistro(QStringLiteral("IVA"), 1, QStringLiteral("A.tel"));
    RigaRegistro(QStringLiteral("IVA"), 2, QStringLiteral("B.tel"));
    RigaRegistro(QStringLiteral("RED"), 1, QStringLiteral("R.tel"));
    TRegTelForm form(false);
    form.show();
    ASSERT_TRUE(Attendi([&] { return form.Modello->rowCount() == 2; }));

    // Meanwhile another workstation imports the receipt of A.
    const QString cartella = Cartella(QStringLiteral("ricevute"));
    TTestataProva t;
    // The header names A.tel, the register row that the checks below expect to find changed; the
    // receipt's own file name, a.rel, is a different one.
    t.NomeFile = "A.tel";
    Scrivi(cartella + QStringLiteral("a.rel"), t.Record());
    QProcess altra;
    // Errors of the helper go straight to the test's own error output, which keeps its standard
    // output down to the result line compared below.
    altra.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The helper receives the connection arguments of this test, so it works on the same database,
    // but under another computer name, as a second workstation would.
    altra.start(QStringLiteral(IVA_HELPER_RICEVUTE),
                ArgomentiConnessione(m_params)
                    << QStringLiteral("definizioni=" IVA_DEFINIZIONI_DIR) << QStringLiteral("computer=PC2")
                    << QStringLiteral("sigla=IVA") << QStringLiteral("ricevute=") + cartella);
    // The import must be over before the user's edits are saved, otherwise the order of the two
    // writes would be left to chance. A helper that fails to start fails here too.
    ASSERT_TRUE(altra.waitForFinished(60000));
    EXPECT_EQ(altra.readAllStandardOutput().trimmed(), QByteArray("FATTO 1"));

    // The user corrects A's sending date and types an outcome of his own for B.
    ASSERT_NO_FATAL_FAILURE(
        ScriviCella(form.TreeListReg, 0, TRegTelForm::colDataInvio, QStringLiteral("11/03/2025")));
    const QModelIndex esito = form.Modello->index(1, TRegTelForm::colEsito);
    form.TreeListReg->setCurrentIndex(esito);
    QTest::keyClick(form.TreeListReg, Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(form.TreeListReg->indexWidget(esito));
    ASSERT_NE(combo, nullptr);
    // Two outcomes are offered in the list, but the combo is editable, so the user may also type a
    // text that is not among them.
    EXPECT_EQ(combo->count(), 2);
    // Typed keys are added to the text already present, so the field is emptied first. No Enter
    // follows, which leaves the edit open when Save is clicked.
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("INVIATO A MANO"));
    // Save posts the pending edit first.
    QTest::mouseClick(form.ButtonSalva->Bottone, Qt::LeftButton);
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Operazione completata"));

    // In row A the sending date comes from the window, while protocol, outcome and receipt date
    // come from the other process: both sets of changes survive.
    EXPECT_EQ(Registro(QStringLiteral("A.tel"), QStringLiteral("dtinvio")), QStringLiteral("11/03/2025"));
    EXPECT_EQ(Registro(QStringLiteral("A.tel"), QStringLiteral("protocollo")),
              QStringLiteral("25031212345678901"));
    EXPECT_EQ(Registro(QStringLiteral("A.tel"), QStringLiteral("stato")), STATO_FILE_ACCOLTO);
    EXPECT_EQ(Registro(QStringLiteral("A.tel"), QStringLiteral("dtricevuta")), QStringLiteral("14/03/2025"));
    EXPECT_EQ(Registro(QStringLiteral("B.tel"), QStringLiteral("stato")), QStringLiteral("INVIATO A MANO"));
    // The RED row was not shown in the grid and must come through the save untouched.
    EXPECT_EQ(Registro(QStringLiteral("R.tel"), QStringLiteral("stato")), QString());

    // A row deleted since loading is reported; the others are saved.
    UniDB->EseguiPreparata(QStringLiteral("delete from ") + GetNomeTabellaRes(496, 0) +
                               QStringLiteral(" where nomefile = ?"),
                           {QStringLiteral("A.tel")});
    ASSERT_NO_FATAL_FAILURE(
        ScriviCella(form.TreeListReg, 0, TRegTelForm::colProtocollo, QStringLiteral("X")));
    ASSERT_NO_FATAL_FAILURE(
        ScriviCella(form.TreeListReg, 1, TRegTelForm::colProtocollo, QStringLiteral("P-B")));
    form.Salva();
    // The whole list of requests is searched, because other messages may follow the one about the
    // missing row.
    bool nonTrovato = false;
    for (const auto& r : m_ui->Port().Richieste)
        nonTrovato |= r.Richiesta.Testo.startsWith(QStringLiteral("Record non trovato:"));
    EXPECT_TRUE(nonTrovato);
    EXPECT_EQ(Registro(QStringLiteral("B.tel"), QStringLiteral("protocollo")), QStringLiteral("P-B"));

    // An empty grid has nothing to save or export.
    RigaRegistro(QStringLiteral("RED"), 2, QStringLiteral("R2.tel"));
    UniDB->EseguiPreparata(QStringLiteral("delete from ") + GetNomeTabellaRes(496, 0) +
                               QStringLiteral(" where key1 = ?"),
                           {QStringLiteral("IVA")});
    // Called directly instead of through show(), so the row count can be read at once without
    // waiting.
    form.LoadRegistroTelematico();
    EXPECT_EQ(form.Modello->rowCount(), 0);
    form.Salva();
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Nessun dato da salvare"));
    form.EsportaLista();
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Nessun dato da esportare"));
}

// Two rows are ticked but only one has its file on disk. The missing file is reported and keeps
// its state, and the other one is still handed over and marked as exported.
TEST_P(Finestre, RegistroConCorrivoConsegnaISpuntati) {
    TAutomazioneTrasmissioneProva corrivo;
    const QString installazione = Cartella(QStringLiteral("Corrivo"));
    // The key has to exist before the form is built, since the path it yields decides the
    // constructor's flag.
    ASSERT_TRUE(
        WriteRegString(HKEY_LOCAL_MACHINE, CHIAVE_CORRIVO, QStringLiteral("programpath"), installazione));
    ASSERT_TRUE(StoreParametriDatabase(QStringLiteral("mario"), QStringLiteral("segreta")));
    RigaRegistro(QStringLiteral("IVA"), 1, QStringLiteral("A.tel"));
    RigaRegistro(QStringLiteral("IVA"), 2, QStringLiteral("MANCA.tel"));
    // Only A.tel gets a file in the folder of the telematic files; MANCA.tel exists as a register
    // row and nothing more.
    Scrivi(PrgConf.Dirs.Telematici + QStringLiteral("A.tel"), "file");

    TRegTelForm form(!GetPathCorrivoSuite().isEmpty());
    form.show();
    ASSERT_TRUE(Attendi([&] { return form.Modello->rowCount() == 2; }));
    EXPECT_FALSE(form.TreeListReg->isColumnHidden(TRegTelForm::colSelezione));
    EXPECT_TRUE(form.BarSelezione->isVisible());
    EXPECT_TRUE(form.StatiControllo.contains(STATO_ESPORTATO));
    // The button follows the ticks: disabled with none, enabled by select all, disabled again by
    // deselect all.
    EXPECT_FALSE(form.ButtonCorrivoSuite->Enabled());
    QTest::mouseClick(form.ButtonSelTutti->Bottone, Qt::LeftButton);
    EXPECT_TRUE(form.ButtonCorrivoSuite->Enabled());
    QTest::mouseClick(form.ButtonDeselTutti->Bottone, Qt::LeftButton);
    EXPECT_FALSE(form.ButtonCorrivoSuite->Enabled());
    // Here the ticks are set on the model items instead of through the buttons, and the hand-over
    // button must react to that as well.
    form.Modello->item(0, TRegTelForm::colSelezione)->setCheckState(Qt::Checked);
    form.Modello->item(1, TRegTelForm::colSelezione)->setCheckState(Qt::Checked);
    EXPECT_TRUE(form.ButtonCorrivoSuite->Enabled());
    Screenshot(form, "registro_telematico_corrivo.png");

    QTest::mouseClick(form.ButtonCorrivoSuite->Bottone, Qt::LeftButton);
    EXPECT_TRUE(corrivo.Finto().Chiamate.contains(QStringLiteral("ImportaForniture(") +
                                                  PrgConf.Dirs.Telematici + QStringLiteral("A.tel)")));
    // Collects the texts of all requests, so that the error can be looked for anywhere and the
    // completion message checked as the very last one.
    QStringList testi;
    for (const auto& r : m_ui->Port().Richieste)
        testi << r.Richiesta.Testo;
    EXPECT_TRUE(testi.contains(QStringLiteral("Errore file non trovato\r\nNome file: ") +
                               PrgConf.Dirs.Telematici + QStringLiteral("MANCA.tel")))
        << testi.join(u'|').toStdString();
    EXPECT_EQ(testi.last(), QStringLiteral("Operazione completata"));
    // The state changes for the file that was delivered; the one not found stays CONTROLLATO, so
    // it can still be sent later.
    EXPECT_EQ(Registro(QStringLiteral("A.tel"), QStringLiteral("stcontroll")), STATO_ESPORTATO);
    EXPECT_EQ(Registro(QStringLiteral("MANCA.tel"), QStringLiteral("stcontroll")),
              QStringLiteral("CONTROLLATO"));
    // The grid was loaded again, without ticks.
    EXPECT_EQ(Testo(form.Modello, 0, TRegTelForm::colStatoControllo), STATO_ESPORTATO);
    // A disabled button shows that the reload dropped the ticks, so a second click cannot hand
    // over the same files again.
    EXPECT_FALSE(form.ButtonCorrivoSuite->Enabled());
}

// Four .rel files cover an accepted receipt, a rejected one, an unknown outcome and a file too
// short to read. The text file beside them must not be listed, hence the count of four.
TEST_P(Finestre, StatoInviiEDettaglio) {
    const QString agenzia = Cartella(QStringLiteral("Agenzia"));
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, CHIAVE_AGENZIA, QStringLiteral("path"), agenzia));
    const QString ricevute = Cartella(QStringLiteral("Agenzia/documenti/ricevute"));
    TTestataProva accolta;
    // The letter in each detail is its outcome: R is shown as accepted and Q as rejected, while S
    // has no description and appears as the bare letter.
    Scrivi(ricevute + QStringLiteral("a.rel"),
           accolta.Record() +
               DettaglioProva("RSSMRA70C05F205Z", 'R', "000001", accolta.Protocollo, "ROSSI MARIO") +
               DettaglioProva("VRDLGU80A01H501U", 'Q', "000002", accolta.Protocollo, "VERDI LUIGI") +
               DettaglioProva("BNCGNN75B02L219X", 'S', "000003", accolta.Protocollo, "BIANCHI GIANNI"));
    TTestataProva respinta;
    respinta.Esito = 'Z';
    respinta.Sigla = "RPF25";
    Scrivi(ricevute + QStringLiteral("b.rel"), respinta.Record());
    TTestataProva strana;
    // K is not a known outcome of a header, so the list shows the letter itself instead of hiding
    // the receipt.
    strana.Esito = 'K';
    Scrivi(ricevute + QStringLiteral("c.rel"), strana.Record());
    // Five characters cannot hold a header. The file still gets a row, marked FILE INCOMPLETO, so
    // the user learns that it exists.
    Scrivi(ricevute + QStringLiteral("d.rel"), "corto");
    Scrivi(ricevute + QStringLiteral("nota.txt"), "non una ricevuta");

    TFormInvii invii;
    invii.show();
    ASSERT_TRUE(Attendi([&] { return invii.AdvListView1->topLevelItemCount() == 4; }));
    // Joins the four columns of a row, so that a whole line can be compared at once. The expected
    // rows follow the order of the file names, shown in capitals.
    auto riga = [&](int i) {
        QStringList l;
        for (int c = 0; c < 4; ++c)
            l << invii.AdvListView1->topLevelItem(i)->text(c);
        return l;
    };
    EXPECT_EQ(riga(0), (QStringList{"A.REL", "ACCOLTO", "IVA25", "12/03/2025-10:30"}));
    EXPECT_EQ(riga(1), (QStringList{"B.REL", "RESPINTO", "RPF25", "12/03/2025-10:30"}));
    EXPECT_EQ(riga(2)[1], QStringLiteral("K"));
    EXPECT_EQ(riga(3)[1], QStringLiteral("FILE INCOMPLETO"));
    EXPECT_EQ(invii.windowTitle(), PrgConf.AppInfo.Titolo);
    Screenshot(invii, "stato_invii.png");

    TFormDettaglioRicevute dettaglio(ricevute + QStringLiteral("a.rel"));
    dettaglio.show();
    ASSERT_TRUE(Attendi([&] { return dettaglio.AdvListView1->topLevelItemCount() == 3; }));
    const QTreeWidgetItem* r0 = dettaglio.AdvListView1->topLevelItem(0);
    EXPECT_EQ(r0->text(0), QStringLiteral("RSSMRA70C05F205Z"));
    // Compared by its beginning, as the cell may hold more text after the name.
    EXPECT_TRUE(r0->text(1).startsWith(QStringLiteral("ROSSI MARIO")));
    EXPECT_EQ(r0->text(2), QStringLiteral("DICHIARAZIONE ACCOLTA"));
    EXPECT_EQ(dettaglio.AdvListView1->topLevelItem(1)->text(2), QStringLiteral("DICHIARAZIONE RESPINTA"));
    EXPECT_EQ(dettaglio.AdvListView1->topLevelItem(2)->text(2), QStringLiteral("S"));
    Screenshot(dettaglio, "dettaglio_ricevute.png");

    // An agency folder without receipts gives an empty list.
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, CHIAVE_AGENZIA, QStringLiteral("path"),
                               Cartella(QStringLiteral("vuota"))));
    TFormInvii vuota;
    vuota.Carica();
    EXPECT_EQ(vuota.AdvListView1->topLevelItemCount(), 0);
}

TEST_P(Finestre, LoginRestituisceCioCheLUtenteScrive) {
    // The hook is global, so the previous one is kept and put back at the end. The lambdas set
    // below refer to local variables and must not outlive this test.
    const auto precedente = MostraLoginForm;
    QString captionUtente;
    // Takes the place of showing the dialog and waiting for the user: it fills in the fields,
    // clicks, and returns whether the dialog was accepted, which becomes the result of
    // ViewLoginForm.
    MostraLoginForm = [&](TLoginForm& form) {
        form.show();
        captionUtente = form.LabelUtente->text();
        EXPECT_EQ(form.EditPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Login"));
        QTest::keyClicks(form.EditUtente, QStringLiteral("mario"));
        QTest::keyClicks(form.EditPassword, QStringLiteral("segreta"));
        // The click lands 5 pixels from the left edge at half height, on the box itself. The
        // centre of a wide check box may lie beyond its label, where a click has no effect.
        QTest::mouseClick(form.CheckBoxImpostazioni, Qt::LeftButton, {},
                          QPoint(5, form.CheckBoxImpostazioni->height() / 2));
        Screenshot(form, "login.png");
        QTest::mouseClick(form.ButtonConferma, Qt::LeftButton);
        return form.result() == QDialog::Accepted;
    };
    QString utente, password;
    // Starts as true so that the single click on the box has a visible effect: the false expected
    // below can come only from the dialog.
    bool salva = true;
    EXPECT_TRUE(ViewLoginForm(QStringLiteral("Nome utente"), QStringLiteral("Password"), utente, password,
                              salva, true));
    EXPECT_EQ(captionUtente, QStringLiteral("Nome utente"));
    EXPECT_EQ(utente, QStringLiteral("mario"));
    EXPECT_EQ(password, QStringLiteral("segreta"));
    EXPECT_FALSE(salva);

    MostraLoginForm = [&](TLoginForm& form) {
        form.show();
        QTest::keyClicks(form.EditUtente, QStringLiteral("altro"));
        QTest::mouseClick(form.ButtonAnnulla, Qt::LeftButton);
        return form.result() == QDialog::Accepted;
    };
    EXPECT_FALSE(ViewLoginForm(QStringLiteral("Nome utente"), QStringLiteral("Password"), utente, password,
                               salva, true));
    // The cancelled dialog had "altro" typed into it, yet the caller's variable keeps the value of
    // the confirmed one.
    EXPECT_EQ(utente, QStringLiteral("mario"));
    MostraLoginForm = precedente;
}

// The question has three answers, given by index before the call that asks it: 0 is the desktop
// program, 1 the Corrivo suite and 2 cancel. Each one is taken in turn.
TEST_P(Finestre, FinestraRicevuteImportaDaCorrivoEMostraIlRiepilogo) {
    RigaRegistro(QStringLiteral("IVA"), 1, QStringLiteral("1203_0001_IVA25.tel"));
    Frontespizio(QStringLiteral("RSSMRA70C05F205Z"));
    const QString installazione = Cartella(QStringLiteral("Corrivo"));
    ASSERT_TRUE(
        WriteRegString(HKEY_LOCAL_MACHINE, CHIAVE_CORRIVO, QStringLiteral("programpath"), installazione));
    // The receipt lies several folders below the installation path stored in the registry, so the
    // import has to find its way down from there.
    const QString archivio = Cartella(QStringLiteral("Corrivo/archivi/tesarc-1/2025/intermediario"));
    Scrivi(archivio + QStringLiteral("ric.rel"),
           TTestataProva().Record() + DettaglioProva("RSSMRA70C05F205Z", 'R', "000001"));

    TFormGetProtocolloEntratel form(false);
    form.show();
    m_ui->Port().PremiBottone(1); // "Corrivo Suite"
    form.ImportaRicevute();
    EXPECT_EQ(m_ui->Port().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
              QStringLiteral("Vuoi importare le ricevute da DeskTop Telematico o da Corrivo Suite?"));
    EXPECT_EQ(form.Labelnomericevuta->text(), archivio + QStringLiteral("ric.rel"));
    EXPECT_EQ(form.Labelcf->text(), QStringLiteral("RSSMRA70C05F205Z"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Elabora ricevute entratel"));
    Screenshot(form, "elabora_ricevute.png");
    // The stored text joins the protocol of the header, the number 000001 of the detail and the
    // date and time of the header.
    EXPECT_EQ(Key99(QStringLiteral("RSSMRA70C05F205Z")),
              QStringLiteral("25031212345678901 - 000001  DEL: 12/03/2025-10:30"));

    // The command: the window runs by itself, closes, and the summary follows.
    m_ui->Port().PremiBottone(1);
    // The receipt was already imported through the window above, so this run finds nothing new and
    // its summary counts zero.
    ElaboraRicevuteEntratel();
    const auto& riepilogo = m_ui->Port().Ultima(TTipoRichiesta::Messaggio).Richiesta;
    EXPECT_EQ(riepilogo.Testo, QStringLiteral("Elaborazione terminata\r\n\r\nN. ricevute: 0\r\n\r\n"
                                              "N. anagrafiche trovate: 0\r\nN. anagrafiche perse: 0"));
    // The desktop program chosen, and its user dialog given up: nothing is
    // scanned, and the window closes on the summary.
    PrgConf.Impostazioni.SuDisco.PathDesktopTelematico.clear();
    SceltaCartellaDesktopTelematico = [](const QString&, const QString&) { return QString(); };
    // Emptied beforehand, so that the zero rows checked after the run show that it added none.
    UniDB->EseguiDiretto(QStringLiteral("delete from ") + GetNomeTabellaRes(202, 0));
    m_ui->Port().PremiBottone(0);
    ElaboraRicevuteEntratel();
    SceltaCartellaDesktopTelematico = nullptr;
    EXPECT_TRUE(m_ui->Port()
                    .Ultima(TTipoRichiesta::Messaggio)
                    .Richiesta.Testo.contains(QStringLiteral("N. ricevute: 0")));
    EXPECT_EQ(RigheCache(), 0);

    // Cancelled: no run, no summary.
    const size_t prima = m_ui->Port().Richieste.size();
    m_ui->Port().PremiBottone(2);
    ElaboraRicevuteEntratel();
    EXPECT_EQ(m_ui->Port().Richieste.size(), prima + 1);
}

// Runs every test above once per engine, with NomeMotoreProva turning the parameter into the
// test's name.
INSTANTIATE_TEST_SUITE_P(Motori, Finestre, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);
