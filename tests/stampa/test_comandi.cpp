// The join dialog: its fields start on the filing folder and "&Ok" is enabled
// exactly when all three names are filled, as the user types them.

#include "filing/stampa/LibComandiTelematico.h"

#include "framework/LibPrgConf.h"
#include "support/ScriptedUiPort.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// Drives the join dialog with key and mouse events and watches whether Button1 is enabled. The
// folder and the title go into the global PrgConf before the form is built, because the form takes
// its starting texts from there. PrgConf is reset at both ends, since it is shared with whatever
// runs in the same process.
TEST(DialogoUnione, OkSoloConTuttiETreIFile) {
    AzzeraPrgConf();
    PrgConf.Dirs.Telematici = QStringLiteral("/dati/telematici/");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    TaduniscifilesForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Dichiarazione IVA - 2025"));
    QLineEdit* campi[] = {form.findChild<QLineEdit*>(QStringLiteral("LMDFileOpenEdit1")),
                          form.findChild<QLineEdit*>(QStringLiteral("LMDFileOpenEdit2")),
                          form.findChild<QLineEdit*>(QStringLiteral("LMDFileOpenEdit3"))};
    auto* ok = form.findChild<QPushButton*>(QStringLiteral("Button1"));
    ASSERT_TRUE(campi[0] && campi[1] && campi[2] && ok);
    for (QLineEdit* c : campi)
        EXPECT_EQ(c->text(), QStringLiteral("/dati/telematici/"));
    // A bare folder path already counts as filled: the button depends on each field having text,
    // not on the text naming a file.
    EXPECT_TRUE(ok->isEnabled());
    for (QLineEdit* c : campi) {
        c->setFocus();
        c->selectAll();
        QTest::keyClick(c, Qt::Key_Delete);
    }
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(campi[0], QStringLiteral("/dati/primo.tel"));
    QTest::keyClicks(campi[1], QStringLiteral("/dati/secondo.tel"));
    // Two names out of three are not enough.
    EXPECT_FALSE(ok->isEnabled());
    QTest::keyClicks(campi[2], QStringLiteral("/dati/unito.tel"));
    EXPECT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    AzzeraPrgConf();
}
