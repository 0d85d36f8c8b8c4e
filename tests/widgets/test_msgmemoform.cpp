// The long-message viewer: a 200-line text printed to a PDF of several pages
// read back with poppler, saving as text, the fallback before start-up, and
// the framework's "Dettaglio" reaching it once registered.
#include "support/StampaQt.h"

#include "framework/Cp1252.h"
#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "framework/LibUiPortQt.h"
#include "framework/LibUtils.h"
#include "support/ScriptedUiPort.h"
#include "widgets/LibMsgMemoForm.h"

#include "FixtureWidgets.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <poppler-qt6.h>

#include <gtest/gtest.h>

namespace {

// Numbers run from 1 to n, so the last line carries the count, and an n of zero gives an empty
// list.
QStringList Righe(int n) {
    QStringList l;
    for (int i = 1; i <= n; ++i)
        l << QStringLiteral("Riga di dettaglio numero %1").arg(i);
    return l;
}

// The test library builds a new fixture for each test, so each one gets its own temporary folder.
// PrgConf is shared by the whole program, so it is reset both before and after a test to keep
// settings from leaking into the next.
class MsgMemo : public ::testing::Test {
protected:
    void SetUp() override {
        AzzeraPrgConf();
        // A fatal failure here makes the test library skip the test body, while TearDown still
        // runs.
        ASSERT_TRUE(m_cartella.isValid());
        PrgConf.AppInfo.Titolo = QStringLiteral("IVA 2025 prova");
        // The final slash is needed because the tests build paths by plain joining, as in
        // PrgConf.Dirs.Temp + "Errore.txt".
        PrgConf.Dirs.Temp = m_cartella.path() + u'/';
        PrgConf.Dirs.App = m_cartella.path() + u'/';
    }
    void TearDown() override {
        // The save hook can hold a lambda that captures a test's locals by reference, so it must
        // not outlive that test.
        ScegliFileSalvataggioHook = nullptr;
        ViewMsgMemoHook = nullptr;
        AzzeraPrgConf();
    }
    QTemporaryDir m_cartella;
};

// The text of every page of a PDF.
QStringList TestoPagine(const QString& nomeFile) {
    QStringList pagine;
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(nomeFile);
    // A file that can't be opened or is locked gives an empty list, which the callers' page count
    // checks then report.
    if (!doc || doc->isLocked()) return pagine;
    for (int i = 0; i < doc->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> p = doc->page(i);
        // A page that fails to load still adds an empty string, so list index i stays page i + 1.
        pagine << (p ? p->text(QRectF()) : QString());
    }
    return pagine;
}

} // namespace

TEST_F(MsgMemo, DuecentoRigheInUnPdfDiPiuPagine) {
    const QString nome = m_cartella.filePath("memo.pdf");
    QString errore;
    ASSERT_TRUE(StampaRighePdf(Righe(200), nome, &errore)) << errore.toStdString();
    const QStringList pagine = TestoPagine(nome);
    // This must stop the test on failure, because first() and last() below need a list that isn't
    // empty.
    ASSERT_GE(pagine.size(), 3);
    const QString totale = QString::number(pagine.size());
    QString tutto;
    for (int i = 0; i < pagine.size(); ++i) {
        EXPECT_TRUE(pagine[i].contains(QStringLiteral("Pagina %1 di ").arg(i + 1) + totale)) << i;
        EXPECT_TRUE(pagine[i].contains("Stampato il: ")) << i;
        tutto += pagine[i];
    }
    // The character after the 1 matters: without it, "numero 10" or "numero 100" would match too.
    EXPECT_TRUE(pagine.first().contains("Riga di dettaglio numero 1\n") ||
                pagine.first().contains("Riga di dettaglio numero 1 "));
    for (int i : {1, 57, 58, 199, 200})
        EXPECT_TRUE(tutto.contains(QStringLiteral("Riga di dettaglio numero %1").arg(i))) << i;
    EXPECT_TRUE(pagine.last().contains("Riga di dettaglio numero 200"));

    // The label sits at the top right, the print date at the bottom left.
    std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(nome);
    std::unique_ptr<Poppler::Page> p = doc->page(0);
    const QSizeF pagina = p->pageSizeF();
    bool etichetta = false, data = false;
    // Poppler returns single words with boxes measured in points from the top left corner, so the
    // label is found by its first word alone. If a word occurs twice, the last box decides.
    for (const auto& box : p->textList()) {
        if (box->text() == "Pagina") {
            etichetta = box->boundingBox().top() < 30 && box->boundingBox().left() > pagina.width() / 2;
        }
        if (box->text() == "Stampato") {
            data = box->boundingBox().bottom() > pagina.height() - 20 && box->boundingBox().left() < 30;
        }
    }
    EXPECT_TRUE(etichetta);
    EXPECT_TRUE(data);
}

TEST_F(MsgMemo, LaFinestraMostraStampaInPdfESalvaConEstensione) {
    TUiScriptata ui;
    const QString salvato = m_cartella.filePath("copia");
    ScegliFileSalvataggioHook = [&](const QString& proposto) {
        EXPECT_EQ(proposto, PrgConf.Dirs.Temp + "Errore.txt");
        return salvato;
    };
    // Shows that the callback ran; otherwise a window that never opened would skip its checks
    // silently.
    bool vista = false;
    // Registered before ViewMsgMemoForm is called, since the callback has to act while the window
    // is open and then close it with reject().
    QuandoAperta<TMsgMemoForm>(QStringLiteral("MsgMemoForm"), [&](TMsgMemoForm* f) {
        vista = true;
        EXPECT_EQ(f->windowTitle(), "IVA 2025 prova");
        EXPECT_EQ(Controllo<QLabel>(f, "LabelHeader")->text(), "Dettaglio errore");
        EXPECT_EQ(Controllo<QPlainTextEdit>(f, "cxMemo1")->toPlainText().split('\n').size(), 200);
        EXPECT_TRUE(Controllo<QPlainTextEdit>(f, "cxMemo1")->isReadOnly());
        EXPECT_TRUE(Controllo<QToolButton>(f, "BtnEMail")->isHidden());
        EXPECT_EQ(Controllo<QToolButton>(f, "BtnAssistenza")->toolTip(),
                  "Clicca qui per inviare  un ticket al servizio assistenza");
        EXPECT_TRUE(Controllo<QToolButton>(f, "BtnStampa")->toolTip().startsWith("Stampa su "));
        // What "PDF" writes before handing the file to the system's viewer,
        // which a test must not start.
        EXPECT_FALSE(f->ScriviFilePdf().isEmpty());
        QTest::mouseClick(Controllo<QToolButton>(f, "BtnSalva"), Qt::LeftButton);
        f->reject();
    });
    ViewMsgMemoForm(Righe(200), "Dettaglio errore", true);
    EXPECT_TRUE(vista);
    EXPECT_GE(TestoPagine(PrgConf.Dirs.Temp + "Messaggio.pdf").size(), 3);
    // A name typed without extension gets ".txt"; the lines are CR LF text.
    QFile f(salvato + ".txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is opened without text mode, so the CR LF pairs reach the checks unchanged.
    const QString testo = Cp1252::AnsiToString(f.readAll());
    EXPECT_TRUE(testo.startsWith("Riga di dettaglio numero 1\r\nRiga di dettaglio numero 2\r\n"));
    EXPECT_TRUE(testo.endsWith("Riga di dettaglio numero 200\r\n"));
}

TEST_F(MsgMemo, PrimaDellAvvioUnaMessageBox) {
    TUiScriptata ui(false);
    ViewMsgMemoForm({"uno", "due"}, "Intestazione");
    const auto& r = ui->Ultima(TTipoRichiesta::MessageBox).Richiesta;
    // The line break only separates the lines here, whereas the saved file also ends with one.
    EXPECT_EQ(r.Testo, "uno\r\ndue");
    EXPECT_EQ(r.Caption, "Intestazione");
    EXPECT_EQ(r.FlagMessageBox, 48u | 262144u);
    // A missing list shows nothing.
    const size_t prima = ui->Richieste.size();
    // The cast selects the overload that takes a pointer.
    ViewMsgMemoForm(static_cast<const QStringList*>(nullptr), "x");
    EXPECT_EQ(ui->Richieste.size(), prima);
}

TEST_F(MsgMemo, DettaglioDelFrameworkApreIlVisualizzatore) {
    TUiScriptata ui; // marks the framework as running
    // Swaps the scripted port for the Qt one so that a real window opens, and keeps the old port
    // to put back afterwards.
    auto precedente = InstallaUiPort(std::make_unique<TQtUiPort>());
    RegistraViewMsgMemoForm();
    QString header, testo;
    // The texts are copied out while the form is open, so the checks below don't depend on its
    // lifetime.
    QuandoAperta<TMsgMemoForm>(QStringLiteral("MsgMemoForm"), [&](TMsgMemoForm* f) {
        header = Controllo<QLabel>(f, "LabelHeader")->text();
        testo = Controllo<QPlainTextEdit>(f, "cxMemo1")->toPlainText();
        f->reject();
    });
    MostraDettaglio({"prima riga", "seconda riga"}, "Errore");
    InstallaUiPort(std::move(precedente));
    EXPECT_EQ(header, "Errore");
    EXPECT_EQ(testo, "prima riga\nseconda riga");
}
