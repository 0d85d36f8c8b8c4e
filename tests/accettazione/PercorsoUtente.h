#pragma once
// What the acceptance tests do as a user does: fields typed and ticked in a
// mask, buttons and ribbon commands pressed, quadri opened from the tree,
// the taxpayer chosen in the main window. Shared by every user's road.

#include "FixtureMainForm.h"
#include "ProgrammaIva.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibMainForm.h"
#include "masks/LibMaskForm.h"
#include "support/FinestreProva.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace PercorsoUtente {

inline QString CfIntermediario() {
    return CodiceFiscale(QStringLiteral("BNCLCU70C15F205"));
}

inline void Attiva(QWidget* w) {
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w)) << w->objectName().toStdString();
}

// The field of that column brought into view in its mask's scrolling pages.
inline QWidget* CampoVisibile(QWidget* form, const QString& colonna) {
    auto* w = Controllo<QWidget>(form, colonna);
    if (!w) return nullptr;
    if (auto* scorri = form->findChild<QScrollArea*>(QStringLiteral("ScrollBoxSezioni")))
        scorri->ensureWidgetVisible(w);
    return w;
}

// Types into a mask field as a user does: a click on it, its text replaced,
// Tab to leave it (the mask's rules run on leaving).
inline void Scrivi(QWidget* form, const QString& colonna, const QString& testo) {
    QWidget* w = CampoVisibile(form, colonna);
    if (!w) return;
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, w->height() / 2));
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->selectAll();
    QTest::keyClick(w, Qt::Key_Delete);
    QTest::keyClicks(w, testo);
    QTest::keyClick(w, Qt::Key_Tab);
    QApplication::processEvents();
}

// Ticks a check box of a mask.
inline void Spunta(QWidget* form, const QString& colonna) {
    QWidget* w = CampoVisibile(form, colonna);
    if (!w) return;
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2));
    QApplication::processEvents();
}

inline void Premi(QWidget* finestra, const QString& nome) {
    auto* b = Controllo<QAbstractButton>(finestra, nome);
    if (!b) return;
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
}

// A ribbon command: its tab chosen, then its button.
inline void Comando(int id) {
    auto* b = MainForm->findChild<QToolButton*>(QStringLiteral("BarItem%1").arg(id));
    ASSERT_NE(b, nullptr) << "comando " << id;
    auto* schede = MainForm->findChild<QTabWidget*>(QStringLiteral("RibbonTabs"));
    ASSERT_NE(schede, nullptr);
    for (QWidget* p = b; p; p = p->parentWidget())
        if (auto* t = qobject_cast<TRibbonTab*>(p)) {
            const QRect scheda = schede->tabBar()->tabRect(schede->indexOf(t));
            QTest::mouseClick(schede->tabBar(), Qt::LeftButton, {}, scheda.center());
            break;
        }
    ASSERT_TRUE(b->isVisible()) << "comando " << id;
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
}

// The quadro of the tree whose caption begins with the sigla and a dash.
inline QTreeWidgetItem* NodoQuadro(const QString& sigla) {
    auto* albero = MainForm->findChild<QTreeWidget*>(QStringLiteral("TreeListaModelli"));
    if (!albero) return nullptr;
    for (int g = 0; g < albero->topLevelItemCount(); ++g)
        for (int q = 0; q < albero->topLevelItem(g)->childCount(); ++q) {
            QTreeWidgetItem* n = albero->topLevelItem(g)->child(q);
            if (n->text(0).startsWith(sigla + QStringLiteral(" - "))) return n;
        }
    return nullptr;
}

// The taxpayer typed in the compile mode's box, Enter to open it.
inline void ScegliDichiarante(const QString& codice) {
    if (!MainForm->IsStatoQuadriVisibile()) Premi(MainForm, QStringLiteral("ButtonApplicazione"));
    ASSERT_TRUE(MainForm->IsStatoQuadriVisibile());
    Attiva(MainForm);
    auto* box = Controllo<QLineEdit>(MainForm, QStringLiteral("EditDichiarante"));
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton);
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, codice);
    QTest::keyClick(box, Qt::Key_Return);
    QApplication::processEvents();
}

// The amount of a detail item, as a number of euros.
inline double Importo(const QString& valore) {
    QString v = valore.trimmed();
    v.replace(u',', u'.');
    return v.toDouble();
}
// Starts the program in this process; once its main loop runs, percorso
// drives it and the main window is closed as the user closes it. A road
// that hangs is cut after tempoMassimoMs: its windows are closed and the
// test fails.
inline void EseguiPercorso(const std::function<void()>& percorso, int tempoMassimoMs) {
    bool avviato = false;
    QTimer avvio;
    QObject::connect(&avvio, &QTimer::timeout, [&] {
        if (QThread::currentThread()->loopLevel() == 0 || !MainForm || !MainForm->isVisible()) return;
        avvio.stop();
        avviato = true;
        try {
            percorso();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "eccezione nel percorso: " << e.what();
        } catch (...) {
            ADD_FAILURE() << "eccezione nel percorso";
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != MainForm && w->isVisible() && w->isModal()) {
                ADD_FAILURE() << "finestra rimasta aperta: " << w->objectName().toStdString();
                w->close();
            }
        if (MainForm) MainForm->close();
    });
    QElapsedTimer tempo;
    tempo.start();
    QTimer guardia;
    QObject::connect(&guardia, &QTimer::timeout, [&] {
        if (tempo.elapsed() < tempoMassimoMs) return;
        ADD_FAILURE() << "il percorso non si è concluso in " << tempoMassimoMs / 1000 << " s";
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
        else if (MainForm && !QApplication::activeModalWidget())
            MainForm->close();
    });
    avvio.start(20);
    guardia.start(1000);
    EseguiProgrammaIva();
    ASSERT_TRUE(avviato) << "il programma non ha raggiunto il ciclo principale";
}
} // namespace PercorsoUtente
