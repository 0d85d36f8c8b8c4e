// The window's thread waiting for a server's answer: its windows repaint,
// and nothing of the program runs under the wait; what was held back runs
// once the wait ends, in the order it was asked.

#include "framework/LibFinestreInAttesa.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace {

// Notes, in order, what reaches it: its own events, its paints, its focus.
class TRegistro : public QWidget {
public:
    static QEvent::Type Tipo() {
        static const auto tipo = static_cast<QEvent::Type>(QEvent::registerEventType());
        return tipo;
    }
    QStringList Visti;
    int Dipinti = 0;

protected:
    void customEvent(QEvent* e) override {
        if (e->type() == Tipo()) Visti << QStringLiteral("evento");
    }
    void paintEvent(QPaintEvent*) override { ++Dipinti; }
    void closeEvent(QCloseEvent* e) override {
        Visti << QStringLiteral("chiusura");
        e->accept();
    }
};

// Runs passo inside the event loop, as the program's statements run.
void NelCiclo(const std::function<void()>& passo) {
    QEventLoop ciclo;
    QTimer::singleShot(0, &ciclo, [&] {
        passo();
        ciclo.quit();
    });
    ciclo.exec();
}

} // namespace

TEST(FinestreInAttesa, SoloNelCicloDelleFinestreESenzaAnnidarsi) {
    EXPECT_FALSE(FinestreInAttesa::Consentita()) << "fuori dal ciclo degli eventi";
    bool nelCiclo = false;
    bool annidata = true;
    NelCiclo([&] {
        nelCiclo = FinestreInAttesa::Consentita();
        FinestreInAttesa::TDurante attesa;
        annidata = FinestreInAttesa::Consentita();
        EXPECT_TRUE(FinestreInAttesa::InCorso());
    });
    EXPECT_TRUE(nelCiclo);
    EXPECT_FALSE(annidata);
    EXPECT_FALSE(FinestreInAttesa::InCorso());
}

// During the wait the window paints what it is asked to; the program's own
// event, its queued call and a close asked of the window wait, and then run
// in the order they were asked.
TEST(FinestreInAttesa, DuranteLAttesaSiDipingeEIlRestoAspettaInOrdine) {
    TRegistro finestra;
    finestra.resize(200, 100);
    finestra.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&finestra));
    QPointer<TRegistro> p(&finestra);
    int dipintiInAttesa = 0;
    bool apertaInAttesa = false;
    QStringList vistiInAttesa;
    NelCiclo([&] {
        FinestreInAttesa::TDurante attesa;
        const int prima = finestra.Dipinti;
        QCoreApplication::postEvent(&finestra, new QEvent(TRegistro::Tipo()));
        FinestreInAttesa::Rinvia(&finestra, [&] { finestra.Visti << QStringLiteral("rinvio"); });
        finestra.close();
        for (int giro = 0; giro < 5; ++giro) {
            finestra.update();
            attesa.Ridisegna();
        }
        dipintiInAttesa = finestra.Dipinti - prima;
        apertaInAttesa = finestra.isVisible();
        vistiInAttesa = finestra.Visti;
    });
    EXPECT_GE(dipintiInAttesa, 1);
    EXPECT_TRUE(apertaInAttesa);
    EXPECT_TRUE(vistiInAttesa.isEmpty()) << vistiInAttesa.join(u',').toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(!finestra.isVisible(), 5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(finestra.Visti,
              QStringList({QStringLiteral("evento"), QStringLiteral("rinvio"), QStringLiteral("chiusura")}));
}

// A field that loses the focus during the wait is told after it: its exit
// handling (a check, a computation) never runs under the statement.
TEST(FinestreInAttesa, IlFuocoCheCambiaDuranteLAttesaVieneDettoDopo) {
    QWidget finestra;
    auto* primo = new QLineEdit(&finestra);
    auto* secondo = new QLineEdit(&finestra);
    secondo->move(0, 40);
    finestra.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&finestra));
    primo->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(primo->hasFocus(), 5000);
    int uscite = 0;
    int usciteInAttesa = -1;
    struct TUscite : QObject {
        int* n;
        explicit TUscite(int* c) : n(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::FocusOut) ++*n;
            return false;
        }
    } filtro(&uscite);
    primo->installEventFilter(&filtro);
    NelCiclo([&] {
        FinestreInAttesa::TDurante attesa;
        secondo->setFocus();
        attesa.Ridisegna();
        usciteInAttesa = uscite;
    });
    EXPECT_EQ(usciteInAttesa, 0);
    QTRY_COMPARE_WITH_TIMEOUT(uscite, 1, 5000);
    primo->removeEventFilter(&filtro);
}
