// The base of the windows with a ribbon of their own: the ribbon heads the
// window's column, a click on a button runs the command registered with it,
// and a command can be run by id as a click does.

#include "framework/LibRibbon.h"
#include "widgets/LibRibbonForm.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class TFinestraProva : public TRibbonForm {
public:
    TFinestraProva() {
        TRibbonGroup* gruppo =
            Ribbon->AddRibbonGroup(Ribbon->AddRibbonTab(QStringLiteral("Prova")), QStringLiteral("Azioni"));
        BtnUno = AggiungiComando(
            gruppo, QStringLiteral("Uno"), 1, QStringLiteral("BtnUno"), [this] { Eseguiti << 1; }, true,
            QStringLiteral("Il primo"));
        BtnDue = AggiungiComando(gruppo, QStringLiteral("Due"), 2, QStringLiteral("BtnDue"),
                                 [this] { Eseguiti << 2; });
        Colonna()->addWidget(new QLabel(QStringLiteral("contenuto"), this));
    }
    TBarItem* BtnUno;
    TBarItem* BtnDue;
    QList<int> Eseguiti;
};

} // namespace

TEST(RibbonForm, IlClicEsegueIlComandoDelBottone) {
    TFinestraProva f;
    f.show();
    auto* uno = f.findChild<QToolButton*>(QStringLiteral("BtnUno"));
    auto* due = f.findChild<QToolButton*>(QStringLiteral("BtnDue"));
    ASSERT_NE(uno, nullptr);
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(uno->toolTip(), QStringLiteral("Il primo"));
    QTest::mouseClick(due, Qt::LeftButton);
    QTest::mouseClick(uno, Qt::LeftButton);
    EXPECT_EQ(f.Eseguiti, (QList<int>{2, 1}));
    // The ribbon heads the column, the window's content follows it.
    auto* colonna = qobject_cast<QVBoxLayout*>(f.layout());
    ASSERT_NE(colonna, nullptr);
    ASSERT_EQ(colonna->count(), 2);
    EXPECT_EQ(colonna->itemAt(0)->widget(), f.Ribbon);
}

TEST(RibbonForm, UnComandoPerIdComeUnClic) {
    TFinestraProva f;
    EXPECT_TRUE(f.Comando(2));
    EXPECT_TRUE(f.Ribbon->EseguiItem(1));
    EXPECT_FALSE(f.Comando(99));
    EXPECT_EQ(f.Eseguiti, (QList<int>{2, 1}));
}
