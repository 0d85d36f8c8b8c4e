// The "Porting gestionale" tab of the porting window driven as a user drives
// it (offscreen): the data folder typed, "Carica archivi", a company ticked,
// "Avvia esportazione", on a real SQLite file and Firebird archives made here.

#include "ArchivioFirebirdProva.h"

#include "imports/trasco/ContestoProva.h"
#include "imports/trasco/LibTrascoForm.h"
#include "imports/trasco/LibTrascoGestionaleForm.h"

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "support/DatabaseProva.h"
#include "support/FinestreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/StampaQt.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the tab of the porting window through its own widgets and checks what the user would see:
// list rows, labels, messages and the report opened at the end. SetUp redirects the program-wide
// settings, porting folder and file opener, opens a scratch database and shows the form; TearDown
// closes the form and undoes the redirections. Each export test builds its Firebird archives,
// types the folder, loads the list, ticks rows and starts the export. Dialogs are answered and
// recorded by the scripted UI, so no test waits for a person.
class TrascoGestionaleForm : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The scripted UI must be in place before the form exists, so that a request raised from
        // construction onwards is already recorded instead of opening a real dialog.
        m_ui = std::make_unique<TUiScriptata>(true);
        PrgConf.Impostazioni.NomeFileSuDisco = m_dir.filePath(QStringLiteral("Impostazioni.txt"));
        // The porting folder is global to the process: the old value is kept here so TearDown can
        // give it back to the tests that follow.
        m_portingPrima = PrgConf.Dirs.Porting;
        PrgConf.Dirs.Porting = m_porting.Percorso();
        ASSERT_NO_FATAL_FAILURE(ApriDatabaseDiProva(false, m_dir, QStringLiteral("dati_form"), m_params));
        // The trailing slash lets the helpers join folder and file name by plain concatenation,
        // and it is also the form the edit box is expected to show after loading.
        m_dati = m_dir.filePath(QStringLiteral("dati")) + u'/';
        QDir().mkpath(m_dati);
        m_apriPrima = ImpostazioniPorting().ApriFile;
        ImpostazioniPorting().ApriFile = [this](const QString& f) {
            m_aperti << f;
            return true;
        };
        m_form = std::make_unique<TTrascoForm>();
        m_form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    }
    void TearDown() override {
        // The form goes first, while the database connection and the redirected settings it was
        // built on are still there.
        m_form.reset();
        ImpostazioniPorting().ApriFile = m_apriPrima;
        PrgConf.Dirs.Porting = m_portingPrima;
        ChiudiConnessioneSQLServer(UniDB);
    }
    // An ASSERT failing in here only leaves this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well. The archive is created empty and then
    // filled by running the statements in order, tables before rows.
    void CreaArchivio(const QString& nome, const QStringList& istruzioni) {
        QString errore;
        ASSERT_TRUE(CreaArchivioFirebird(m_dati + nome, QStringLiteral("WIN1252"), errore))
            << errore.toStdString();
        ASSERT_TRUE(EseguiSuArchivio(m_dati + nome, istruzioni, errore)) << errore.toStdString();
    }
    // The command of the "Porting gestionale" tab the user clicks by its caption.
    void CliccaComando(const QString& caption) {
        QToolButton* trovato = nullptr;
        // Captions are compared without the mnemonic marker and with runs of white space, line
        // breaks included, reduced to one space. text() returns a copy, so the button itself is
        // unchanged. With two buttons of equal caption the last one found would be clicked.
        for (QToolButton* b : m_form->RibbonTabGestionale->findChildren<QToolButton*>())
            if (b->text().remove(u'&').simplified() == caption) trovato = b;
        ASSERT_NE(trovato, nullptr) << caption.toStdString();
        QTest::mouseClick(trovato, Qt::LeftButton);
    }
    void Clicca(const QString& nome) {
        auto* b = Controllo<QToolButton>(m_form, nome);
        ASSERT_NE(b, nullptr) << nome.toStdString();
        // The click is delivered synchronously: the slot connected directly to it has finished
        // when this returns, so tests can check the outcome on the next line.
        QTest::mouseClick(b, Qt::LeftButton);
    }

    QTemporaryDir m_dir;
    TCartellaPorting m_porting;
    QString m_portingPrima;
    QString m_dati;
    TDBParams m_params;
    std::unique_ptr<TUiScriptata> m_ui;
    std::unique_ptr<TTrascoForm> m_form;
    std::function<bool(const QString&)> m_apriPrima;
    QStringList m_aperti;
};

TEST_F(TrascoGestionaleForm, CaricaArchiviSpuntaEdEsporta) {
    // The companies are inserted as 2 and then 1 on purpose. The list is expected to show Prima
    // first, which insertion order would not give.
    ASSERT_NO_FATAL_FAILURE(CreaArchivio(
        QStringLiteral("DatiComuni.gdb"),
        {QStringLiteral("create table ditte (codice varchar(10), ditta varchar(60), nomemodulo varchar(20), "
                        "archiviodati varchar(60))"),
         QStringLiteral("insert into ditte values ('2', 'Seconda', 'C', 'Seconda.gdb')"),
         QStringLiteral("insert into ditte values ('1', 'Prima', 'C', 'Prima.gdb')")}));
    const QStringList registri = {
        QStringLiteral("create table anagraficasocieta (codicefiscale varchar(16), partitaiva varchar(11), "
                       "persona char(1), ragionesoc1 varchar(60), ragionesoc2 varchar(60))"),
        QStringLiteral("create table anagrafica (codice integer, codicefiscale varchar(16), partitaiva "
                       "varchar(11), ragionesociale varchar(60), ragionesociale2 varchar(60))")};
    QStringList prima = registri;
    // One row in anagraficasocieta and two in anagrafica make the total of 3 expected after the
    // export. The row with the code CORTO counts like the others.
    prima << QStringLiteral("insert into anagraficasocieta values ('01234567890', '', 'F', 'Alfa', 'S.r.l.')")
          << QStringLiteral("insert into anagrafica values (1, 'RSSMRA80A01H501U', '', 'Rossi', 'Mario')")
          << QStringLiteral("insert into anagrafica values (2, 'CORTO', '', 'Verdi', 'Ugo')");
    ASSERT_NO_FATAL_FAILURE(CreaArchivio(QStringLiteral("Prima.gdb"), prima));
    // Seconda has the tables but no rows, so reading it must give a count of 0 and not an error.
    ASSERT_NO_FATAL_FAILURE(CreaArchivio(QStringLiteral("Seconda.gdb"), registri));

    // The embedded engine is reached with no server name.
    m_form->EditServerGestionale->clear();
    // keyClicks inserts into whatever text is present, so the box is emptied first.
    m_form->EditArchiviGestionale->clear();
    // The folder is typed without its final slash; loading is expected to add it, as the
    // comparison with m_dati shows.
    QTest::keyClicks(m_form->EditArchiviGestionale, m_dir.filePath(QStringLiteral("dati")));
    Clicca(QStringLiteral("ButtonCaricaArchiviGestionale"));
    QTreeWidget* lista = m_form->TreeListTrascoGestionale;
    // This one is an ASSERT because the following lines dereference the rows by index.
    ASSERT_EQ(lista->topLevelItemCount(), 2);
    EXPECT_EQ(m_form->EditArchiviGestionale->text(), m_dati);
    EXPECT_EQ(lista->topLevelItem(0)->text(2), QStringLiteral("Prima"));
    EXPECT_EQ(lista->topLevelItem(0)->text(4), QStringLiteral("Prima.gdb"));
    // Loaded companies start unticked, so nothing is exported until the user picks it.
    EXPECT_EQ(lista->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(m_form->Pannelli[0]->text(), QStringLiteral("Totale aziende: 2"));

    // The user ticks the first company only.
    lista->topLevelItem(0)->setCheckState(0, Qt::Checked);
    Clicca(QStringLiteral("ButtonAvviaEsportazione"));
    EXPECT_EQ(lista->topLevelItem(0)->text(5), QStringLiteral("Anagrafiche: 3"));
    // Column 5 stays empty for a company that was not ticked. This differs from a company that was
    // read and had no records, which shows a count of 0.
    EXPECT_EQ(lista->topLevelItem(1)->text(5), QString());
    EXPECT_EQ((*m_ui)->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Operazione di esportazione completata"));
    // The export opens exactly one file through the replaced opener; the size must be certain
    // before m_aperti[0] is read.
    ASSERT_EQ(m_aperti.size(), 1);
    // Only the prefix is compared, because the rest of the report name is not fixed by this test.
    EXPECT_TRUE(QFileInfo(m_aperti[0]).fileName().startsWith(QStringLiteral("ReportGestionale_")));
    // When the export ends the window must be usable again: the caption is back, the folder box is
    // enabled and the running flag is down. A flag left up would make the form look busy.
    EXPECT_EQ(m_form->LabelInfoPortingGestionale->text(), QStringLiteral("Porting gestionale"));
    EXPECT_TRUE(m_form->EditArchiviGestionale->isEnabled());
    EXPECT_FALSE(m_form->OperazioneInCorso);
    EXPECT_EQ((*m_ui)->Conta(TTipoRichiesta::Eccezione), 0u);

    // "Seleziona tutto" then export again: both companies are read.
    Clicca(QStringLiteral("ButtonSelTutti"));
    Clicca(QStringLiteral("ButtonAvviaEsportazione"));
    // The count is 0 where it was blank after the first export, which proves that Seconda was read
    // this time.
    EXPECT_EQ(lista->topLevelItem(1)->text(5), QStringLiteral("Anagrafiche: 0"));
}

// "Interrompi" pressed with nothing running asks nothing and stops nothing:
// the loading of the archives and the export started next read every
// company and the export says it completed.
TEST_F(TrascoGestionaleForm, InterrompiSenzaNullaInCorsoNonFermaLEsportazioneSeguente) {
    // One company is enough here, because the point is the order of the commands and not the
    // selection.
    ASSERT_NO_FATAL_FAILURE(CreaArchivio(
        QStringLiteral("DatiComuni.gdb"),
        {QStringLiteral("create table ditte (codice varchar(10), ditta varchar(60), nomemodulo varchar(20), "
                        "archiviodati varchar(60))"),
         QStringLiteral("insert into ditte values ('1', 'Prima', 'C', 'Prima.gdb')")}));
    // The company table is left empty, so the expected total of 2 comes from the two anagrafica
    // rows alone.
    ASSERT_NO_FATAL_FAILURE(CreaArchivio(
        QStringLiteral("Prima.gdb"),
        {QStringLiteral("create table anagraficasocieta (codicefiscale varchar(16), partitaiva varchar(11), "
                        "persona char(1), ragionesoc1 varchar(60), ragionesoc2 varchar(60))"),
         QStringLiteral("create table anagrafica (codice integer, codicefiscale varchar(16), partitaiva "
                        "varchar(11), ragionesociale varchar(60), ragionesociale2 varchar(60))"),
         QStringLiteral("insert into anagrafica values (1, 'RSSMRA80A01H501U', '', 'Rossi', 'Mario')"),
         QStringLiteral("insert into anagrafica values (2, 'VRDGPP70A01H501S', '', 'Verdi', 'Giuseppe')")}));
    m_form->EditServerGestionale->clear();
    m_form->EditArchiviGestionale->clear();
    QTest::keyClicks(m_form->EditArchiviGestionale, m_dir.filePath(QStringLiteral("dati")));
    // Pressed before anything has run, and again between two works.
    ASSERT_NO_FATAL_FAILURE(CliccaComando(QStringLiteral("Interrompi")));
    ASSERT_NO_FATAL_FAILURE(CliccaComando(QStringLiteral("Carica archivi")));
    QTreeWidget* lista = m_form->TreeListTrascoGestionale;
    ASSERT_EQ(lista->topLevelItemCount(), 1);
    lista->topLevelItem(0)->setCheckState(0, Qt::Checked);
    // The questions asked so far are counted first, so the check concerns this press alone,
    // whatever was asked earlier.
    const size_t domandePrima = (*m_ui)->Conta(TTipoRichiesta::Domanda);
    ASSERT_NO_FATAL_FAILURE(CliccaComando(QStringLiteral("Interrompi")));
    EXPECT_EQ((*m_ui)->Conta(TTipoRichiesta::Domanda), domandePrima) << "nothing to stop, nothing to ask";

    ASSERT_NO_FATAL_FAILURE(CliccaComando(QStringLiteral("Avvia esportazione")));
    // A full count shows that the earlier presses did not cut the reading short.
    EXPECT_EQ(lista->topLevelItem(0)->text(5), QStringLiteral("Anagrafiche: 2"));
    EXPECT_EQ((*m_ui)->Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
              QStringLiteral("Operazione di esportazione completata"));
    EXPECT_FALSE(m_form->OperazioneInCorso);
    // The stop request must not survive the run, or it could affect the next one.
    EXPECT_FALSE(m_form->Interrompi);
    EXPECT_EQ((*m_ui)->Conta(TTipoRichiesta::Eccezione), 0u);
}

TEST_F(TrascoGestionaleForm, IlNomeServerDallaRichiesta) {
    (*m_ui)->ScriviEPremi(QStringLiteral("  srv-contabile  "), 0);
    // This command is looked up as a QAction, not as a tool button, so it is triggered directly
    // instead of through the click helpers. The answer is queued beforehand because the request is
    // answered during trigger().
    auto* modifica = m_form->findChild<QAction*>(QStringLiteral("ButtonModificaServerGestionale"));
    ASSERT_NE(modifica, nullptr);
    modifica->trigger();
    EXPECT_EQ((*m_ui)->Ultima(TTipoRichiesta::Input).Richiesta.Testo,
              QStringLiteral("Inserire nome server o indirizzo TCP/IP"));
    // The blanks typed around the name are removed before it reaches the box.
    EXPECT_EQ(m_form->EditServerGestionale->text(), QStringLiteral("srv-contabile"));
    // An empty answer keeps the name.
    (*m_ui)->ScriviEPremi(QString(), 0);
    modifica->trigger();
    EXPECT_EQ(m_form->EditServerGestionale->text(), QStringLiteral("srv-contabile"));
}

} // namespace
