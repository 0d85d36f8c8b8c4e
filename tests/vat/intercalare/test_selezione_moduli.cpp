// The window of the intercalare modules as the program opens it (message
// 94), over a real SQLite file and the test run's PostgreSQL server, from a
// fresh installation's tables: modules written one after the other with
// "Nuovo", a module chosen by typing its number in the selection box, a
// number out of range refused, and the menu "Sezioni" offering the sections
// shown and scrolling to the one chosen.

#include "../FixtureIva.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskBuilder.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "taxpayers/LibTabelleGenerali.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

const QString PIVA = QStringLiteral("01234567897");

void Clic(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, w->height() / 2));
    QApplication::processEvents();
}

void DigitaIn(QLineEdit* e, const QString& testo) {
    Clic(e);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, testo);
}

void PremiIn(QWidget* w, Qt::Key tasto) {
    QTest::keyClick(w, tasto);
    QApplication::processEvents();
}

// Opens the menu of "Sezioni", reads its entries and chooses the one of that text.
QStringList ScegliSezione(TMaskForm& form, const QString& scelta) {
    QStringList voci;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&voci, scelta, timer] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        timer->stop();
        timer->deleteLater();
        QAction* scelto = nullptr;
        for (QAction* a : menu->actions()) {
            voci << a->text();
            if (a->text() == scelta) scelto = a;
        }
        if (!scelto) {
            menu->close();
            return;
        }
        menu->setActiveAction(scelto);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    timer->start();
    QTest::mouseClick(form.findChild<QToolButton*>(QStringLiteral("ButtonSezioni")), Qt::LeftButton);
    QApplication::processEvents();
    return voci;
}

class SelezioneModuli : public IvaProva {};
INSTANTIATE_TEST_SUITE_P(Motori, SelezioneModuli, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

} // namespace

TEST_P(SelezioneModuli, IlModuloSiSceglieDallaCasellaELeSezioniDalMenu) {
    ASSERT_NO_FATAL_FAILURE(CreaArchiviIva({}));
    ASSERT_NO_FATAL_FAILURE(CreaTabelle({90, 500}));
    // What the program installs at its first start.
    ASSERT_TRUE(AggiornaTabelleGeneraliSeServe());
    EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
    ImpostaDichiarante(PIVA);
    bool guidata = false;
    const auto guardia = SuProssimaFinestraModale([&guidata](QWidget* w) {
        auto* form = qobject_cast<TMaskForm*>(w);
        auto* box = w->findChild<QLineEdit*>(QStringLiteral("EditSelezione"));
        auto* base = w->findChild<QLineEdit*>(QStringLiteral("ve023001_25"));
        if (!form || !box || !base) {
            ADD_FAILURE() << "finestra dei moduli";
            w->close();
            return;
        }
        guidata = true;
        // Three modules, each with its own taxable amount: "Nuovo" after each save.
        for (int n = 1; n <= 3; ++n) {
            if (n > 1) PremiIn(base, Qt::Key_F2);
            EXPECT_EQ(form->CurrKey2, n);
            EXPECT_EQ(form->EditMode(), emInserimento) << n;
            DigitaIn(base, QString::number(n * 100));
            PremiIn(base, Qt::Key_F10);
            EXPECT_EQ(form->EditMode(), emModifica) << n;
        }
        // The number typed in the box, leading zero and all, is loaded on Enter.
        DigitaIn(box, QStringLiteral("02"));
        PremiIn(box, Qt::Key_Return);
        EXPECT_EQ(form->CurrKey2, 2);
        EXPECT_EQ(box->text(), QStringLiteral("2"));
        EXPECT_DOUBLE_EQ(GetMaskObjAsFloat(GetIdMaskByNomeCampo(QStringLiteral("ve023001_25")), 1), 200.0);
        // Beyond the new module: refused, module 2 stays.
        DigitaIn(box, QStringLiteral("7"));
        PremiIn(box, Qt::Key_Return);
        EXPECT_EQ(form->CurrKey2, 2);
        EXPECT_EQ(box->text(), QStringLiteral("2"));

        // "Sezioni" offers the sections shown, in order, and no hidden one.
        QStringList mostrate;
        QString nascosta;
        int scelta = 0;
        for (int i = 1; QWidget* g = GetGroupSezione(form->Pagine(), i); ++i) {
            const QString titolo = g->findChild<QToolButton*>(QStringLiteral("Espandi"))->text();
            if (g->isHidden()) {
                if (nascosta.isEmpty()) nascosta = titolo;
                continue;
            }
            mostrate << titolo;
            if (mostrate.size() == 3) scelta = i;
        }
        ASSERT_GE(mostrate.size(), 3);
        EXPECT_FALSE(nascosta.isEmpty());
        QWidget* gruppo = GetGroupSezione(form->Pagine(), scelta);
        EXPECT_EQ(ScegliSezione(*form, mostrate.at(2)), mostrate);
        QScrollBar* barra =
            form->findChild<QScrollArea*>(QStringLiteral("ScrollBoxSezioni"))->verticalScrollBar();
        EXPECT_GT(gruppo->y(), 0);
        EXPECT_EQ(barra->value(), std::min(gruppo->y(), barra->maximum()));
        EXPECT_GT(barra->value(), 0);
        w->close();
    });
    EXPECT_EQ(Messaggio(MSG_OPEN_MASKFORM, 203, 90), 0);
    EXPECT_TRUE(guidata);
    EXPECT_EQ(SelezionaRighe(QStringLiteral("select key2 from ") + GetNomeTabellaRes(90, 0) +
                                 QStringLiteral(" where key1 = ? order by key2"),
                             {PIVA})
                  .size(),
              3);
    bool fuoriLimiti = false;
    for (const TMessaggioMostrato& m : Messaggi())
        fuoriLimiti =
            fuoriLimiti || m.Testo == QStringLiteral("Valore fuori dai limiti.\r\nMin: 1\r\nMax: 4");
    EXPECT_TRUE(fuoriLimiti);
}
