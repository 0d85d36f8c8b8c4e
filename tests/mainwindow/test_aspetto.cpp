// How the main window reads to its user on the offscreen platform: the row
// chosen in the tree of quadri, built from the program's own tree file,
// keeps its text readable on the selection's colour. The screenshot stays
// in the build folder for whoever wants to look at it.

#include "FixtureMainForm.h"

#include "database/LibDBSistema.h"
#include "framework/LibPrgConf.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTreeWidget>

namespace {

const QString NOME_FILE_SQ = QStringLiteral("IVA-2025-SQ.MSK");

bool Vicino(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

class AspettoAlbero : public MainFormProva {
protected:
    void SetUp() override {
        MainFormProva::SetUp();
        if (HasFatalFailure()) return;
        // The tree file the program ships, stored as the program stores it.
        QFile f(QStringLiteral(IVA_DEFINIZIONI_DIR) + u'/' + NOME_FILE_SQ);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString tabella = GetNomeFileTabella(NOME_FILE_SQ);
        ASSERT_TRUE(CreaFileTabella(tabella));
        ASSERT_TRUE(
            AggiornaFileTabella(tabella, NOME_FILE_SQ, f.readAll(), QStringLiteral("20250101000000")));
        PrgConf.NomeFileSQ = NOME_FILE_SQ;
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, AspettoAlbero, ::testing::Values("SQLITE"), NomeMotoreProva);

} // namespace

TEST_P(AspettoAlbero, LaRigaSceltaNellAlberoSiLeggeSulColoreDellaSelezione) {
    ASSERT_NO_FATAL_FAILURE(CreaFinestra());
    ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
    auto* albero = Trova<QTreeWidget>(QStringLiteral("TreeListaModelli"));
    ASSERT_NE(albero, nullptr);
    ASSERT_GT(albero->topLevelItemCount(), 0);
    albero->expandAll();
    QTreeWidgetItem* gruppo = albero->topLevelItem(0);
    ASSERT_GT(gruppo->childCount(), 1);
    QTreeWidgetItem* nodo = gruppo->child(1);
    QCoreApplication::processEvents();

    // The user clicks the row's text.
    const QRect riga = albero->visualItemRect(nodo);
    ASSERT_TRUE(riga.isValid());
    QTest::mouseClick(albero->viewport(), Qt::LeftButton, {}, riga.center());
    QCoreApplication::processEvents();
    ASSERT_EQ(albero->currentItem(), nodo);
    ASSERT_TRUE(nodo->isSelected());

    const QImage img = albero->viewport()
                           ->grab(QRect(0, riga.top(), albero->viewport()->width(), riga.height()))
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
    const QPalette::ColorGroup gruppoColori = albero->hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QColor fondo = albero->palette().color(gruppoColori, QPalette::Highlight);
    const QColor testo = albero->palette().color(gruppoColori, QPalette::HighlightedText);
    ASSERT_FALSE(Vicino(fondo, testo));
    int pixelFondo = 0;
    int pixelTesto = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (Vicino(c, fondo))
                ++pixelFondo;
            else if (Vicino(c, testo))
                ++pixelTesto;
        }
    // The row is painted in the selection's colour, its text in the colour
    // meant for it: both are there, so the text stands out.
    EXPECT_GT(pixelFondo, img.width() * img.height() / 2);
    EXPECT_GT(pixelTesto, 30);

    QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
    EXPECT_TRUE(m_form->grab().save(
        QStringLiteral(IVA_SCREENSHOT_DIR) + QStringLiteral("/mainform_albero_scelta.png"), "PNG"));
}
