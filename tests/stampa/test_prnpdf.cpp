// The print list: loading, ticking, copies joined in grid order, the blank
// page of duplex copies, one print job per copy or one for the joined file,
// driven as a user drives the window, and a screenshot kept for a look.

#include "filing/stampa/LibPrnPDF.h"
#include "filing/stampa/LibStampanti.h"

#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "support/AssociazioniProva.h"
#include "support/ScriptedUiPort.h"
#include "support/StampaQt.h"

#include "pdf/SupportoPdf.h"
#include "support/FinestreProva.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A printer that keeps the jobs it receives (a copy of each file, since the
// joined file may be replaced by the next run).
class TStampanteFinta : public TServizioStampa {
public:
    // The window shows this name in LabelStampante; emptied before the window opens, it yields
    // "Nessuna stampante trovata" instead.
    QString Nome = QStringLiteral("Ufficio-A4");
    bool Duplex = false;
    // A negative value turns the limit off, because Stampa checks it only from 0 up. With 1, the
    // first job passes (0 >= 1 is false) and the second is refused (1 >= 1).
    int FallisciDopo = -1; // jobs accepted before refusing
    QStringList Lavori;
    QStringList Testi; // the pages' text of each job
    QString NomeStampante() override { return Nome; }
    bool FronteRetro() override { return Duplex; }
    // A refused job returns before anything is stored, so Lavori and Testi hold accepted jobs only
    // and share the same index.
    bool Stampa(const QString& nomeFile, QString* errore) override {
        if (FallisciDopo >= 0 && Lavori.size() >= FallisciDopo) {
            *errore = QStringLiteral("coda di stampa ferma");
            return false;
        }
        Lavori << nomeFile;
        // The text is read while the file is surely there. Pages are joined with '/' and runs of
        // whitespace collapsed, so a test can count a phrase such as "Documento1 1".
        Testi << TestoPagine(nomeFile).join(u'/').simplified();
        return true;
    }
};

} // namespace

// Each test gets three small PDFs and a list naming them, opens the window on that list with Apri,
// and works its widgets. The outcome is then read from the window, from the jobs kept by
// m_stampante, or from the requests recorded by m_ui.
class PrnPDF : public ::testing::Test {
protected:
    void SetUp() override {
        // PrgConf is global, so it is reset before the test's own values go in and again in
        // TearDown; otherwise one test's settings would reach the next.
        AzzeraPrgConf();
        ASSERT_TRUE(m_dir.isValid());
        // The closing slash matters: file names are appended straight to this path, as the duplex
        // test does with "~doc1.pdf".
        PrgConf.Dirs.Temp = m_dir.path() + QStringLiteral("/tmp/");
        PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
        ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.Temp));
        // The service is a pointer to a member of this fixture, so TearDown has to unset it before
        // the fixture is destroyed.
        ImpostaServizioStampa(&m_stampante);
        // Two odd counts and one even, so the duplex test meets both documents that need a blank
        // page and one that does not.
        const int pagine[] = {3, 2, 1};
        QStringList righe;
        const char* nomi[][3] = {{"RSSMRA80A01H501U", "ROSSI", "MARIO"},
                                 {"01234567890", "ALFA SRL", ""},
                                 {"BNCLCU75B41F205X", "BIANCHI", "LUCIA"}};
        for (int i = 0; i < 3; ++i) {
            const QString doc = m_dir.filePath(QStringLiteral("doc%1.pdf").arg(i + 1));
            ASSERT_TRUE(CreaPdfProva(doc, pagine[i], QStringLiteral("Documento%1").arg(i + 1)));
            m_documenti << doc;
            // All four values go in with a single arg call, so a percent sign inside a value is
            // not taken for a placeholder. A company leaves the third field empty but keeps its
            // separator: "01234567890|ALFA SRL||" and then the path.
            righe << QStringLiteral("%1|%2|%3|%4").arg(nomi[i][0], nomi[i][1], nomi[i][2], doc);
        }
        Lista(righe);
    }
    void TearDown() override {
        ImpostaServizioStampa(nullptr);
        AzzeraPrgConf();
    }
    // Replaces the whole list, so a test that wants other rows calls this before Apri. A failed
    // ASSERT here leaves only this helper; the test itself goes on.
    void Lista(const QStringList& righe) {
        QFile f(ListaFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(righe.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
    }
    QString ListaFile() const { return m_dir.filePath(QStringLiteral("lista.txt")); }
    // The window as OpenPrnPDF shows it, loaded through its posted message.
    std::unique_ptr<TPrnPDFForm> Apri() {
        auto f = std::make_unique<TPrnPDFForm>(ListaFile());
        f->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
        // Loading waits in the event queue after show(), so without this call the tests would look
        // at a grid not yet filled.
        QCoreApplication::processEvents();
        return f;
    }
    static void Clicca(QWidget* f, const char* nome) {
        auto* b = Controllo<QToolButton>(f, nome);
        ASSERT_NE(b, nullptr) << nome;
        // Qt ignores a click on a disabled button, so without this check the test would fail
        // later, far from the cause.
        ASSERT_TRUE(b->isEnabled()) << nome;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Unticks a row with the space bar, as a user does.
    static void Spunta(TPrnPDFForm* f, int riga) {
        // The space bar acts on the current cell, so the tick column must be current and the grid
        // must have the focus before the key is sent.
        Controllo<QTableWidget>(f, "Griglia")->setCurrentCell(riga, TPrnPDFForm::colStampa);
        Controllo<QTableWidget>(f, "Griglia")->setFocus();
        QTest::keyClick(Controllo<QTableWidget>(f, "Griglia"), Qt::Key_Space);
    }
    static void Copie(TPrnPDFForm* f, int n) {
        QSpinBox* s = Controllo<QSpinBox>(f, "SpinCopie");
        s->setFocus();
        // The typed digits must replace the old value: a 2 typed beside an existing 1 would read
        // as 12 or 21.
        s->selectAll();
        QTest::keyClicks(s, QString::number(n));
    }

    QTemporaryDir m_dir;
    QStringList m_documenti;
    TStampanteFinta m_stampante;
    TUiScriptata m_ui{true};
};

TEST_F(PrnPDF, CaricaLaListaTuttaSpuntata) {
    auto f = Apri();
    ASSERT_EQ(f->Righe(), 3);
    EXPECT_EQ(f->Selezionati(), 3);
    EXPECT_EQ(Controllo<QTableWidget>(f, "Griglia")->item(1, TPrnPDFForm::colCognome)->text(),
              QStringLiteral("ALFA SRL"));
    EXPECT_EQ(f->Documento(2), m_documenti[2]);
    EXPECT_EQ(Controllo<QLabel>(f.get(), "LabelTotale")->text(), QStringLiteral("Totale: 3"));
    EXPECT_EQ(Controllo<QLabel>(f.get(), "LabelSelezionati")->text(), QStringLiteral("Selezionati: 3"));
    EXPECT_EQ(Controllo<QLabel>(f.get(), "LabelTitolo")->text(), QStringLiteral("Lista File PDF"));
    EXPECT_EQ(Controllo<QLabel>(f.get(), "LabelStampante")->text(),
              QStringLiteral("Stampante predefinita: Ufficio-A4"));
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Dichiarazione IVA - 2025"));

    Clicca(f.get(), "BtnDeselezionaTutti");
    EXPECT_EQ(f->Selezionati(), 0);
    // With no row ticked there is nothing to print or send, so both buttons must go off with the
    // last tick.
    EXPECT_FALSE(Controllo<QToolButton>(f.get(), "BtnStampa")->isEnabled());
    EXPECT_FALSE(Controllo<QToolButton>(f.get(), "BtnEmail")->isEnabled());
    Clicca(f.get(), "BtnSelezionaTutti");
    // The label is read here rather than Selezionati(), so the refresh of the shown count is
    // covered too.
    EXPECT_EQ(Controllo<QLabel>(f.get(), "LabelSelezionati")->text(), QStringLiteral("Selezionati: 3"));

    // The resize is processed before the grab so that the picture shows the new layout. Only the
    // saving is checked; the image is not compared with another.
    f->resize(1000, 420);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->grab().save(QStringLiteral(IVA_PNG_DIR "/lista_stampa.png")));
}

TEST_F(PrnPDF, DueCopieUniteNellOrdineDellaGriglia) {
    auto f = Apri();
    Copie(f.get(), 2);
    ASSERT_EQ(Controllo<QSpinBox>(f, "SpinCopie")->value(), 2);
    const QString unico = f->CreaPDFUnico();
    ASSERT_FALSE(unico.isEmpty());
    EXPECT_TRUE(QFileInfo(unico).fileName().startsWith(QStringLiteral("FilePDFUnico_")));
    // An empty string is the passing answer of this check.
    EXPECT_EQ(ControlloQpdf(unico), QString());
    // 3 + 3 pages, 2 + 2, 1 + 1.
    const QStringList pagine = TestoPagine(unico);
    // Two copies of 3 + 2 + 1 pages make 12. This is an ASSERT because a fixed index is read
    // below.
    ASSERT_EQ(pagine.size(), 12);
    QStringList primi;
    for (const QString& p : pagine)
        primi << p.simplified().section(u' ', 0, 0);
    EXPECT_EQ(primi, (QStringList{"Documento1", "Documento1", "Documento1", "Documento1", "Documento1",
                                  "Documento1", "Documento2", "Documento2", "Documento2", "Documento2",
                                  "Documento3", "Documento3"}));
    // Index 3 is the fourth page. Copies must run 1 2 3 1 2 3, so it is page 1 again; with pages
    // doubled one by one it would be page 2. The list of first words cannot tell the two orders
    // apart.
    EXPECT_EQ(pagine[3].simplified(), QStringLiteral("Documento1 1"));
    // Nothing listed is deleted when the printer is one-sided.
    for (const QString& d : m_documenti)
        EXPECT_TRUE(QFile::exists(d));
}

TEST_F(PrnPDF, FronteRetroAggiungeLaPaginaSoloAlleCopie) {
    m_stampante.Duplex = true;
    auto f = Apri();
    EXPECT_EQ(Controllo<QLabel>(f.get(), "LabelStampante")->text(),
              QStringLiteral("Stampante predefinita(modalità fronte/retro): Ufficio-A4"));
    Copie(f.get(), 2);
    const QString unico = f->CreaPDFUnico();
    ASSERT_FALSE(unico.isEmpty());
    // 3 -> 4 and 1 -> 2 pages, twice each; 2 stays 2.
    const QStringList pagine = TestoPagine(unico);
    // 8 + 4 + 4 = 16 pages.
    ASSERT_EQ(pagine.size(), 2 * 4 + 2 * 2 + 2 * 2);
    EXPECT_EQ(pagine[2].simplified(), QStringLiteral("Documento1 3"));
    // The blank at index 3 fills the back of the second sheet, so the second copy starts on a new
    // front at index 4.
    EXPECT_EQ(pagine[3].simplified(), QString());
    EXPECT_EQ(pagine[4].simplified(), QStringLiteral("Documento1 1"));
    EXPECT_EQ(pagine.last().simplified(), QString());
    // The listed documents themselves are never changed; the duplex copies are gone.
    EXPECT_EQ(NumeroPagine(m_documenti[0]), 3);
    EXPECT_EQ(NumeroPagine(m_documenti[2]), 1);
    // The padded copy of a document sits in the Temp folder under its own name with "~" in front,
    // and must be removed once the joined file is made.
    EXPECT_FALSE(QFile::exists(PrgConf.Dirs.Temp + QStringLiteral("~doc1.pdf")));
    EXPECT_EQ(ControlloQpdf(unico), QString());
}

TEST_F(PrnPDF, PaginaVuotaSoloAiDocumentiDispari) {
    const QString pari = m_dir.filePath(QStringLiteral("pari.pdf"));
    ASSERT_TRUE(CreaPdfProva(pari, 2, QStringLiteral("Pari")));
    // The lambda's QFile closes on return, so the document is not held open while the function
    // under test works on it.
    const QByteArray prima = [&] {
        QFile f(pari);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // True means success, also when the page count is already even and nothing has to be added.
    EXPECT_TRUE(AggiungiPaginaVuotaFronteRetro(pari));
    QFile f(pari);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing bytes is stricter than counting pages: a file rewritten with the same two pages
    // would fail here.
    EXPECT_EQ(f.readAll(), prima);
    const QString dispari = m_dir.filePath(QStringLiteral("dispari.pdf"));
    ASSERT_TRUE(CreaPdfProva(dispari, 1, QStringLiteral("Dispari")));
    EXPECT_TRUE(AggiungiPaginaVuotaFronteRetro(dispari));
    EXPECT_EQ(NumeroPagine(dispari), 2);
    EXPECT_EQ(ControlloQpdf(dispari), QString());
    // A damaged file is reported and left as it is.
    const QString rotto = m_dir.filePath(QStringLiteral("rotto.pdf"));
    QFile r(rotto);
    ASSERT_TRUE(r.open(QIODevice::WriteOnly));
    r.write("non è un pdf");
    // Closing writes the buffered bytes to disk; the function has to find the damaged content, not
    // an empty file.
    r.close();
    EXPECT_FALSE(AggiungiPaginaVuotaFronteRetro(rotto));
    EXPECT_EQ(m_ui->Conta(TTipoRichiesta::Eccezione), 1u);
}

TEST_F(PrnPDF, StampaSingolaUnLavoroPerCopiaSenzaLeRigheTolte) {
    auto f = Apri();
    Spunta(f.get(), 1);
    EXPECT_EQ(f->Selezionati(), 2);
    // The click is aimed near the left edge, where the box is drawn, because the centre of a wide
    // check box can lie outside the area that reacts.
    QTest::mouseClick(Controllo<QCheckBox>(f.get(), "CheckUnico"), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_FALSE(Controllo<QCheckBox>(f, "CheckUnico")->isChecked());
    EXPECT_FALSE(Controllo<QToolButton>(f.get(), "BtnVisualizzaUnico")->isEnabled());
    Copie(f.get(), 2);
    Clicca(f.get(), "BtnStampa");
    // Row 1 is unticked, so two copies give doc1 twice and then doc3 twice. On a one-sided printer
    // the jobs are the listed files themselves, not copies in Temp.
    EXPECT_EQ(m_stampante.Lavori,
              (QStringList{m_documenti[0], m_documenti[0], m_documenti[2], m_documenti[2]}));
    EXPECT_FALSE(Controllo<QLabel>(f.get(), "LabelProgresso")->isVisible());
    EXPECT_EQ(Controllo<QLabel>(f.get(), "LabelTitolo")->text(),
              QStringLiteral("Lista File PDF (Stampante predefinita: Ufficio-A4 )"));
}

TEST_F(PrnPDF, StampaUnitaUnSoloLavoro) {
    auto f = Apri();
    Copie(f.get(), 2);
    Clicca(f.get(), "BtnStampa");
    // CheckUnico is left as the window opens it, which means joined printing: two copies of three
    // documents still make one job.
    ASSERT_EQ(m_stampante.Lavori.size(), 1);
    EXPECT_TRUE(QFileInfo(m_stampante.Lavori[0]).fileName().startsWith(QStringLiteral("FilePDFUnico_")));
    // Page 1 of a document occurs once per copy, so a count of 2 shows that both copies are inside
    // the single job.
    EXPECT_EQ(m_stampante.Testi[0].count(QStringLiteral("Documento1 1")), 2);
    EXPECT_EQ(m_stampante.Testi[0].count(QStringLiteral("Documento3 1")), 2);
}

TEST_F(PrnPDF, UnaStampaRifiutataFermaTutto) {
    m_stampante.FallisciDopo = 1;
    auto f = Apri();
    Controllo<QCheckBox>(f, "CheckUnico")->setChecked(false);
    Clicca(f.get(), "BtnStampa");
    // The printer keeps refusing after the first job, so this count alone would be 1 even if the
    // later rows were tried. The single message checked next shows that the run stopped at the
    // first refusal.
    EXPECT_EQ(m_stampante.Lavori.size(), 1);
    ASSERT_EQ(m_ui->Conta(TTipoRichiesta::Messaggio), 1u);
    EXPECT_TRUE(m_ui->Ultima(TTipoRichiesta::Messaggio)
                    .Richiesta.Testo.contains(QStringLiteral("coda di stampa ferma")));
}

TEST_F(PrnPDF, RigaMalformataFermaIlCaricamento) {
    // The second row has three fields instead of four. The third is well formed, yet it must not
    // load: one row in the grid shows that reading stops at the bad line instead of skipping it.
    Lista({QStringLiteral("AAA|A|B|") + m_dir.filePath(QStringLiteral("doc1.pdf")),
           QStringLiteral("BBB|solo|due"),
           QStringLiteral("CCC|C|D|") + m_dir.filePath(QStringLiteral("doc3.pdf"))});
    auto f = Apri();
    EXPECT_EQ(f->Righe(), 1);
    ASSERT_EQ(m_ui->Conta(TTipoRichiesta::Messaggio), 1u);
    EXPECT_TRUE(m_ui->Ultima(TTipoRichiesta::Messaggio)
                    .Richiesta.Testo.startsWith(QStringLiteral("Formato del file non valido")));
}

TEST_F(PrnPDF, SenzaStampanteLoDice) {
    // The name is cleared before the window opens, since the window takes its printer label from
    // the service.
    m_stampante.Nome.clear();
    auto f = Apri();
    EXPECT_EQ(Controllo<QLabel>(f.get(), "LabelStampante")->text(),
              QStringLiteral("Stampante predefinita: Nessuna stampante trovata"));
    // A list file that does not exist makes the call return false and leave a message.
    EXPECT_FALSE(OpenPrnPDF(m_dir.filePath(QStringLiteral("nessuna.txt"))));
    EXPECT_TRUE(m_ui->Ultima(TTipoRichiesta::Messaggio)
                    .Richiesta.Testo.startsWith(QStringLiteral("File non trovato: ")));
}

// "Visualizza PDF" and "Apri cartella file PDF" on a computer with no
// program for PDF files nor for folders: no error, but where the document is.
TEST_F(PrnPDF, SenzaProgrammaPerIPdfDiceDoveStaIlDocumento) {
    // Declared before the window, so it is destroyed after it and stays in force for as long as
    // the window lives.
    const TAssociazioniProva nessunProgramma(m_dir.filePath(QStringLiteral("desktop")), {});
    auto f = Apri();
    // Both buttons act on the current row, which is why the expected texts below are built from
    // m_documenti[1].
    Controllo<QTableWidget>(f, "Griglia")->setCurrentCell(1, TPrnPDFForm::colCognome);
    // Finds a button by its visible caption. The ASSERT leaves only the lambda, so the caller
    // wraps it in ASSERT_NO_FATAL_FAILURE to end the test as well.
    const auto premi = [&](const QString& caption) {
        QToolButton* trovato = nullptr;
        for (QToolButton* b : f->findChildren<QToolButton*>())
            if (b->text() == caption && b->isVisible()) trovato = b;
        ASSERT_NE(trovato, nullptr) << caption.toStdString();
        QTest::mouseClick(trovato, Qt::LeftButton);
    };
    const QString cartella = QDir::toNativeSeparators(QFileInfo(m_documenti[1]).absolutePath());
    struct TCaso {
        const char* Caption;
        QStringList Righe;
    };
    const TCaso casi[] = {
        {"Visualizza PDF",
         {QStringLiteral("Il file è in:"), QDir::toNativeSeparators(m_documenti[1]), QString(),
          QStringLiteral("Su questo computer nessun programma predefinito apre i file PDF: aprirlo dalla "
                         "cartella ") +
              cartella + QStringLiteral(" con un visualizzatore PDF.")}},
        {"Apri cartella file PDF",
         {QStringLiteral("La cartella è:"), cartella, QString(),
          QStringLiteral("Su questo computer nessun programma apre le cartelle: aprirla con il gestore dei "
                         "file.")}},
    };
    for (const TCaso& c : casi) {
        const size_t prima = m_ui->Richieste.size();
        ASSERT_NO_FATAL_FAILURE(premi(QString::fromUtf8(c.Caption)));
        // Each click must add exactly one request; this also makes sure that back() is the one
        // from this click.
        ASSERT_EQ(m_ui->Richieste.size(), prima + 1) << c.Caption;
        const TRichiestaUi& r = m_ui->Richieste.back().Richiesta;
        EXPECT_EQ(r.Icona, tmInformazione) << c.Caption;
        // The message is compared line by line; the empty QString in each case stands for the
        // blank line before the advice.
        EXPECT_EQ(r.Testo.split(QStringLiteral("\r\n")), c.Righe) << c.Caption;
    }
}

// The desktop helper programs behind the printer and mail services.
TEST(ProgrammaDesktop, EsitoEMotivo) {
    struct TCaso {
        QStringList Argomenti;
        QString Atteso; // the start of the reason; empty: success
    };
    // The second command writes to standard error and exits with 2. The reason combines the
    // service's name, the exit code and that error text, without its line break.
    const TCaso casi[] = {
        {{"-c", "exit 0"}, QString()},
        {{"-c", "echo 'stampante ferma' >&2; exit 2"},
         "il servizio ha risposto con il codice 2: stampante ferma"},
    };
    for (const TCaso& c : casi)
        EXPECT_EQ(
            EseguiProgrammaDesktop(QStringLiteral("/bin/sh"), c.Argomenti, QStringLiteral("il servizio")),
            c.Atteso);
    // A program that cannot be started gives a different reason from one that ran and failed. Only
    // the beginning is compared, so whatever follows the path is left open.
    EXPECT_TRUE(EseguiProgrammaDesktop(QStringLiteral("/nessun/programma"), {}, QStringLiteral("il servizio"))
                    .startsWith(QStringLiteral("impossibile avviare /nessun/programma")));
}
