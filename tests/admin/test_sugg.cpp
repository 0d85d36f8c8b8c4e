// The suggestions window and the disclaimer, driven as a user drives them:
// the first "Salva" creates the file; the PDF copy read back with poppler
// has its pages, "Pagina n di N" and the print date on each; a file changed
// on disk since it was read is not overwritten unless the user says so; the
// file is written only while this process holds the installation's
// semaphore; closing with changes asks first. The disclaimer shows its
// choice only when asked and answers true only for "&Accetto".

#include "FixtureAdmin.h"

#include "admin/LibResponsabilitaForm.h"
#include "admin/LibSuggForm.h"
#include "framework/LibPrgConf.h"
#include "support/FinestreProva.h"
#include "support/ScriptedUiPort.h"

#include <poppler-qt6.h>

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened yields a marker text, so a missing file compares differently from
// an empty one. Line ends come back as stored because the file is opened without text translation,
// while fromUtf8 drops a leading byte order mark: callers compare without it.
QString LeggiFile(const QString& nome) {
    QFile f(nome);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<assente>");
    return QString::fromUtf8(f.readAll());
}

// The ASSERT leaves just this helper, so a test that must stop on a failed write wraps the call in
// ASSERT_NO_FATAL_FAILURE. The bytes go out as given, mark and line ends included, and f closes on
// return, before the window reads them.
void ScriviFile(const QString& nome, const QByteArray& dati) {
    QFile f(nome);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(dati);
}

// One string per page, in page order; the null rectangle makes poppler return the text of the
// whole page. A document that does not load gives an empty list, which callers must rule out
// before indexing.
QStringList TestiPagine(const QString& pdf) {
    QStringList pagine;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
    if (!doc) return pagine;
    for (int i = 0; i < doc->numPages(); ++i)
        pagine << doc->page(i)->text(QRectF());
    return pagine;
}

} // namespace

// Points the global configuration at a temporary folder and replaces both the user's answers and
// the opening of documents, so the window runs without a person. gtest builds a new fixture for
// each test, so the folder and recorded names are never shared between tests.
class Suggerimenti : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_cartella.isValid());
        // The reset comes before the assignments, since PrgConf is global and a reset after them
        // would undo the paths.
        AzzeraPrgConf();
        PrgConf.Suggerimenti.FileName = m_cartella.filePath(QStringLiteral("Sugg-2025.txt"));
        PrgConf.FileSemaforo.NomeFile = m_cartella.filePath(QStringLiteral("semaforo.txt"));
        PrgConf.Support.URLTicket = QStringLiteral("https://assistenza.example/ticket");
        m_ui = std::make_unique<TUiScriptata>();
        // Records the name and reports success instead of opening anything. The previous handler
        // is kept for TearDown.
        m_precedente = InstallaApriDocumentoSugg([this](const QString& nome) {
            m_aperti << nome;
            return true;
        });
    }
    void TearDown() override {
        // The installed lambda captures this fixture, so it must be replaced before the fixture is
        // destroyed.
        InstallaApriDocumentoSugg(m_precedente);
        m_ui.reset();
        AzzeraPrgConf();
    }
    static void Premi(QWidget* w, const char* nome) {
        QTest::mouseClick(Controllo<QPushButton>(w, QString::fromLatin1(nome)), Qt::LeftButton);
    }
    static QString Stato(QWidget* w) { return Controllo<QLabel>(w, QStringLiteral("LabelStato"))->text(); }

    QTemporaryDir m_cartella;
    std::unique_ptr<TUiScriptata> m_ui;
    TApriDocumento m_precedente;
    QStringList m_aperti;
};

TEST_F(Suggerimenti, SenzaFileSiApreVuotaEIlPrimoSalvaLoCrea) {
    // The steps are registered first and run while OpenSuggForm has the window up; the checks on
    // the file follow its return. The same order holds in the other tests.
    SuFinestra(QStringLiteral("SuggForm"), [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Suggerimenti"));
        auto* testo = Controllo<QPlainTextEdit>(w, QStringLiteral("MemoSuggerimenti"));
        EXPECT_TRUE(testo->toPlainText().isEmpty());
        EXPECT_TRUE(Stato(w).isEmpty());
        // The second line is typed without a final Return, yet the file must end it with "\r\n";
        // on reading, that last break must not turn into an extra empty line.
        QTest::keyClicks(testo, QStringLiteral("Piu colonne nel riepilogo"));
        QTest::keyClick(testo, Qt::Key_Return);
        QTest::keyClicks(testo, QStringLiteral("Stampa veloce"));
        EXPECT_EQ(Stato(w), QStringLiteral("Modificato"));
        Fotografa(w, QStringLiteral("suggerimenti.png"));
        Premi(w, "BtnSalva");
        // An empty status means nothing is left to save, so the close below raises no question.
        EXPECT_TRUE(Stato(w).isEmpty());
        Premi(w, "BtnAssistenza");
        w->close();
    });
    OpenSuggForm();
    EXPECT_EQ(LeggiFile(PrgConf.Suggerimenti.FileName),
              QStringLiteral("Piu colonne nel riepilogo\r\nStampa veloce\r\n"));
    // UTF-8 with its mark, so that every reader of the shared file agrees.
    QFile scritto(PrgConf.Suggerimenti.FileName);
    // Read as raw bytes because LeggiFile would hide the mark. In the literal the hex escape ends
    // at "P", which is not a hex digit.
    ASSERT_TRUE(scritto.open(QIODevice::ReadOnly));
    EXPECT_TRUE(scritto.readAll().startsWith("\xEF\xBB\xBFPiu"));
    EXPECT_EQ(m_aperti, QStringList{QStringLiteral("https://assistenza.example/ticket")});
    // Read again as it was written.
    SuFinestra(QStringLiteral("SuggForm"), [&](QWidget* w) {
        EXPECT_EQ(Controllo<QPlainTextEdit>(w, QStringLiteral("MemoSuggerimenti"))->toPlainText(),
                  QStringLiteral("Piu colonne nel riepilogo\nStampa veloce"));
        w->close();
    });
    OpenSuggForm();
    // Counts over both openings: neither a saved text nor an untouched one may ask on closing.
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Domanda), 0U);
}

TEST_F(Suggerimenti, PdfConPagineNumerateEDataDiStampa) {
    struct TCaso {
        int Righe;
        int Pagine;
    };
    // An existing but empty file must still print one page, "Pagina 1 di 1"; 100 lines must run
    // over onto a second.
    const TCaso casi[] = {{0, 1}, {100, 2}};
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Righe);
        QStringList righe;
        for (int i = 1; i <= c.Righe; ++i)
            righe << QStringLiteral("Suggerimento numero %1").arg(i);
        QByteArray dati;
        for (const QString& r : righe)
            dati += r.toUtf8() + "\r\n";
        ASSERT_NO_FATAL_FAILURE(ScriviFile(PrgConf.Suggerimenti.FileName, dati));
        // Names recorded by the previous case would break the comparison with a single entry.
        m_aperti.clear();
        SuFinestra(QStringLiteral("SuggForm"), [&](QWidget* w) {
            Premi(w, "BtnPDF");
            w->close();
        });
        OpenSuggForm();
        // The copy sits beside the text file, with the extension replaced. Both cases write the
        // same name, so the page count also shows that the second print replaced the first.
        const QString pdf = m_cartella.filePath(QStringLiteral("Sugg-2025.pdf"));
        EXPECT_EQ(m_aperti, QStringList{pdf});
        const QStringList pagine = TestiPagine(pdf);
        // Fatal, because the loop indexes pagine up to c.Pagine and first() and last() need a
        // page.
        ASSERT_EQ(pagine.size(), c.Pagine);
        for (int p = 0; p < c.Pagine; ++p) {
            EXPECT_TRUE(pagine[p].contains(QStringLiteral("Pagina %1 di %2").arg(p + 1).arg(c.Pagine)))
                << pagine[p].toStdString();
            EXPECT_TRUE(pagine[p].contains(QStringLiteral("Stampato il: "))) << pagine[p].toStdString();
        }
        if (c.Righe > 0) {
            // The line break keeps "numero 1" from matching "numero 10" or "numero 100".
            EXPECT_TRUE(pagine.first().contains(QStringLiteral("Suggerimento numero 1\n")));
            EXPECT_TRUE(pagine.last().contains(QStringLiteral("Suggerimento numero %1").arg(c.Righe)));
        }
    }
}

TEST_F(Suggerimenti, FileCambiatoSuDiscoNonSovrascrittoSenzaConferma) {
    ASSERT_NO_FATAL_FAILURE(
        ScriviFile(PrgConf.Suggerimenti.FileName, QStringLiteral("\uFEFFPerò prima riga\r\n").toUtf8()));
    const QString altro = QStringLiteral("Testo di un altro utente\r\n");
    SuFinestra(QStringLiteral("SuggForm"), [&](QWidget* w) {
        auto* testo = Controllo<QPlainTextEdit>(w, QStringLiteral("MemoSuggerimenti"));
        EXPECT_EQ(testo->toPlainText(), QStringLiteral("Però prima riga"));
        // Moves the cursor to the end of the text, so the typing follows "riga" instead of landing
        // before "Però".
        QTest::keyClick(testo, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(testo, QStringLiteral(" e la mia"));
        // Another user saves meanwhile.
        ScriviFile(PrgConf.Suggerimenti.FileName, altro.toUtf8());
        // The answer is queued before the click because the question comes up inside it. Refusing
        // must leave both sides alone: the other text on disk and the edit still pending in the
        // window.
        m_ui->Port().PremiBottone(1); // "&No"
        Premi(w, "BtnSalva");
        EXPECT_EQ(LeggiFile(PrgConf.Suggerimenti.FileName), altro);
        EXPECT_EQ(Stato(w), QStringLiteral("Modificato"));
        // The refusal does not count as having seen the new content, so a second save asks again.
        m_ui->Port().PremiBottone(0); // "&Si"
        Premi(w, "BtnSalva");
        EXPECT_TRUE(Stato(w).isEmpty());
        w->close();
    });
    OpenSuggForm();
    // One question for each save; the close after the successful one adds none.
    EXPECT_EQ(m_ui->Port().Conta(TTipoRichiesta::Domanda), 2U);
    EXPECT_TRUE(m_ui->Port()
                    .Ultima(TTipoRichiesta::Domanda)
                    .Richiesta.Testo.contains(QStringLiteral("altro utente")));
    // Accepting replaces the file whole: nothing of the other text is merged in.
    EXPECT_EQ(LeggiFile(PrgConf.Suggerimenti.FileName), QStringLiteral("Però prima riga e la mia\r\n"));
}

TEST_F(Suggerimenti, SalvataggioSottoIlSemaforoDellInstallazione) {
    QProcess altro;
    altro.start(QStringLiteral(IVA_SEMAFORO_HELPER),
                {PrgConf.FileSemaforo.NomeFile, QStringLiteral("tieni")});
    // Waits for the helper to print "PRESO", so that the semaphore is already taken when the
    // window tries to save.
    ASSERT_TRUE(altro.waitForReadyRead(10000));
    ASSERT_TRUE(altro.readAll().contains("PRESO"));
    // Starts false, so the test also fails if the waiting window never appears and its steps never
    // run.
    bool atteso = false;
    SuFinestra(QStringLiteral("SuggForm"), [&](QWidget* w) {
        QTest::keyClicks(Controllo<QPlainTextEdit>(w, QStringLiteral("MemoSuggerimenti")),
                         QStringLiteral("Attesa"));
        // Registered before the click on "BtnSalva", since this second window opens while that
        // save is waiting. Ending the helper frees the semaphore, and the same save then goes
        // through without another click.
        SuFinestra(
            QStringLiteral("FormSemInUse"),
            [&](QWidget*) {
                // While the other workstation holds the semaphore nothing is written.
                atteso = !QFile::exists(PrgConf.Suggerimenti.FileName);
                altro.kill();
                altro.waitForFinished(5000);
            },
            false);
        Premi(w, "BtnSalva");
        w->close();
    });
    OpenSuggForm();
    EXPECT_TRUE(atteso);
    EXPECT_EQ(LeggiFile(PrgConf.Suggerimenti.FileName), QStringLiteral("Attesa\r\n"));
}

TEST_F(Suggerimenti, ChiusuraConModificheChiede) {
    struct TCaso {
        const char* Nome;
        int Bottone; // 0 "&Si", 1 "&No", 2 "&Annulla"
        bool Chiusa;
        QString File;
    };
    // Cancelling and refusing both leave no file; what tells them apart is whether the window
    // stays open.
    const TCaso casi[] = {
        {"annulla", 2, false, QStringLiteral("<assente>")},
        {"no", 1, true, QStringLiteral("<assente>")},
        {"si", 0, true, QStringLiteral("Nuovo\r\n")},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        // Without this the file written by one case could pass for the result of another;
        // "<assente>" must mean that this case wrote nothing.
        QFile::remove(PrgConf.Suggerimenti.FileName);
        // Makes front() below the question of this case and not that of an earlier one.
        m_ui->Port().Richieste.clear();
        bool chiusa = false;
        SuFinestra(QStringLiteral("SuggForm"), [&](QWidget* w) {
            QTest::keyClicks(Controllo<QPlainTextEdit>(w, QStringLiteral("MemoSuggerimenti")),
                             QStringLiteral("Nuovo"));
            m_ui->Port().PremiBottone(c.Bottone);
            w->close();
            chiusa = !w->isVisible();
            // After "&Annulla" the window is still up and OpenSuggForm would not return. done()
            // ends the dialog directly, where another close() would ask again.
            if (!chiusa) static_cast<QDialog*>(w)->done(QDialog::Rejected);
        });
        OpenSuggForm();
        EXPECT_EQ(chiusa, c.Chiusa);
        const TRichiestaUi& domanda = m_ui->Port().Richieste.front().Richiesta;
        EXPECT_EQ(domanda.Testo, QStringLiteral("Salvare i cambiamenti correnti?"));
        EXPECT_EQ(domanda.Caption, QStringLiteral("Suggerimenti"));
        EXPECT_EQ(LeggiFile(PrgConf.Suggerimenti.FileName), c.File);
    }
}

TEST(Responsabilita, SceltaSoloSeRichiestaEAccettoSoloConIlSuoBottone) {
    // This test has no fixture, so it keeps its own scripted port alive for the whole loop.
    TUiScriptata ui;
    struct TCaso {
        const char* Nome;
        bool ConScelta;
        const char* Radio; // nullptr: closed without choosing
        bool Risultato;
    };
    // Only the last row expects true: closing the window, or picking the other button, counts as
    // not accepting.
    const TCaso casi[] = {
        {"sola lettura", false, nullptr, false},
        {"chiusa senza scelta", true, nullptr, false},
        {"non accetto", true, "RadioNonAccetto", false},
        {"accetto", true, "RadioAccetto", true},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        SuFinestra(QStringLiteral("ResponsabilitaForm"), [&](QWidget* w) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Responsabilità"));
            auto* accetto = Controllo<QRadioButton>(w, QStringLiteral("RadioAccetto"));
            auto* nonAccetto = Controllo<QRadioButton>(w, QStringLiteral("RadioNonAccetto"));
            EXPECT_EQ(accetto->isVisible(), c.ConScelta);
            EXPECT_EQ(nonAccetto->isVisible(), c.ConScelta);
            EXPECT_EQ(accetto->text(), QStringLiteral("&Accetto"));
            EXPECT_EQ(nonAccetto->text(), QStringLiteral("&Non accetto"));
            EXPECT_FALSE(Controllo<QLabel>(w, QStringLiteral("LabelTesto"))->text().isEmpty());
            // Cases with the same ConScelta share a picture name, so the last three rows write
            // responsabilita_1.png in turn.
            Fotografa(w, QStringLiteral("responsabilita_%1.png").arg(c.ConScelta ? 1 : 0));
            // No close follows the click: choosing a button must itself end the window. The point
            // near the corner falls on the button's indicator, while the default centre could miss
            // it if the control is wider than its text.
            if (c.Radio)
                QTest::mouseClick(Controllo<QRadioButton>(w, QString::fromLatin1(c.Radio)), Qt::LeftButton,
                                  {}, QPoint(6, 6));
            else
                w->close();
        });
        EXPECT_EQ(CreaResponsabilitaForm(c.ConScelta), c.Risultato);
    }
}
