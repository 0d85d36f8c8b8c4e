// The calculator window and the one-value input dialog, driven as a user
// would: buttons clicked, keys typed, the modal window found while it runs.

#include "masks/LibCalcForm.h"

#include "FinestraModale.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Drives the calculator window and the one-value input dialog through simulated clicks and key
// presses, then checks what the fields show and what the caller gets back. The first tests create
// a TCalcForm directly and use it without a modal loop. The others go through ApriCalcForm or
// NewInputQuery, which return only once their window is closed, so the callback that plays the
// user is handed to QuandoAperta before the call. That callback must end by closing the window,
// and values returned to the caller are checked after it.
QPushButton* Bottone(QWidget* w, const char* nome) {
    auto* b = w->findChild<QPushButton*>(QString::fromLatin1(nome));
    EXPECT_NE(b, nullptr) << nome;
    return b;
}

TEST(CalcForm, TastiEUgualeMostranoIlValoreConLaVirgola) {
    TCalcForm form;
    form.show();
    // The expression is written with a decimal point while the result comes out with a comma:
    // (2+3)*4.5 is entered by buttons and 22,5 is shown.
    for (const char* nome : {"btnLeftBracket", "btn2", "btnPlus", "btn3", "btnRightBracket", "btnMultiply",
                             "btn4", "btnDecimal", "btn5"})
        QTest::mouseClick(Bottone(&form, nome), Qt::LeftButton);
    EXPECT_EQ(form.EdtExpression()->text(), QStringLiteral("(2+3)*4.5"));
    QTest::mouseClick(Bottone(&form, "btnEquals"), Qt::LeftButton);
    EXPECT_EQ(form.EditResult()->text(), QStringLiteral("22,5"));
    EXPECT_TRUE(form.EditResult()->toolTip().isEmpty());

    // Clearing must empty both fields, so no old result stays beside a new expression.
    QTest::mouseClick(Bottone(&form, "btnClear"), Qt::LeftButton);
    EXPECT_TRUE(form.EdtExpression()->text().isEmpty());
    EXPECT_TRUE(form.EditResult()->text().isEmpty());
}

TEST(CalcForm, InvioValutaEUnErroreMostraIlValoreLettoFinoAllErrore) {
    // On an error the result field shows the value reached before it: "2+" leaves 2, and "1e40"
    // leaves the mantissa 1 because the exponent is refused. An overflowing product or a division
    // by zero leaves 0. The last row must stay free of errors, since the tooltip check after the
    // loop depends on it.
    struct {
        const char* Testo;
        const char* Risultato;
    } casi[] = {{"2+", "2"}, {"1e40", "1"}, {"1e30*1e30", "0"}, {"1/0", "0"}, {"sqrt(16)+0.25", "4,25"}};
    TCalcForm form;
    form.show();
    for (const auto& c : casi) {
        form.EdtExpression()->clear();
        QTest::keyClicks(form.EdtExpression(), QString::fromLatin1(c.Testo));
        QTest::keyClick(form.EdtExpression(), Qt::Key_Return);
        EXPECT_EQ(form.EditResult()->text(), QString::fromLatin1(c.Risultato)) << c.Testo;
        // Return evaluates the expression and must not close the window, as a default button in a
        // dialog would.
        EXPECT_TRUE(form.isVisible());
    }
    // The row before the last one, 1/0, fails, so an empty tooltip here shows that a good
    // evaluation removes the earlier error text.
    EXPECT_EQ(form.EditResult()->toolTip(), QString()) << "the last case has no error";
    form.EdtExpression()->setText(QStringLiteral("1/0"));
    // Calcola is called directly, without a key or a click. The position counts from 1, so an
    // error met at the end of the three characters of "1/0" is at 4.
    form.Calcola();
    EXPECT_EQ(form.EditResult()->toolTip(), QStringLiteral("Divisione per zero alla posizione 4"));
}

TEST(CalcForm, RiportaValutaERestituisceIlRisultato) {
    QuandoAperta([](QWidget* w) {
        // Lets the event loop run briefly so that the window is shown and has taken the focus
        // before hasFocus is checked.
        QTest::qWait(20);
        auto* f = qobject_cast<TCalcForm*>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Calcolatrice"));
        EXPECT_TRUE(f->BitBtn1()->isVisible());
        EXPECT_EQ(f->EdtExpression()->text(), QStringLiteral("1250.5"));
        EXPECT_TRUE(f->EdtExpression()->hasFocus());
        // The keys must land after the starting value: were 1250.5 selected, typing would replace
        // it and leave just "*2".
        QTest::keyClicks(f->EdtExpression(), QStringLiteral("*2"));
        EXPECT_TRUE(f->grab().save(QStringLiteral(IVA_SCREENSHOT_DIR "/calcolatrice.png")));
        EXPECT_EQ(f->EdtExpression()->text(), QStringLiteral("1250.5*2"));
        QTest::mouseClick(f->BitBtn1(), Qt::LeftButton); // the result field is empty: evaluate first
        EXPECT_EQ(f->EditResult()->text(), QStringLiteral("2501"));
    });
    // The starting text is in Italian form, with a point for thousands and a comma for decimals.
    // It reaches the expression as 1250.5, and doubled it returns as 2501.
    EXPECT_EQ(ApriCalcForm(QStringLiteral("1.250,5"), true), QStringLiteral("2501"));
}

// "Riporta" carries the expression as it stands; one with an error keeps the
// window open and says why, never a partial value carried in silence.
TEST(CalcForm, RiportaRifiutaUnValoreParzialeEDicePerche) {
    // The three faulty rows expect 7 because the callback replaces the refused expression with 7
    // and tries again. The good row goes straight through: 3*(4+1) gives 15.
    struct Caso {
        const char* Espressione;
        const char* Errore;    // the start of the reason shown; empty: carried back
        const char* Riportato; // what reaches the field
    } casi[] = {{"2+", "Espressione incompleta", "7"},
                {"1/0", "Divisione per zero", "7"},
                {"3*(4", "Espressione incompleta", "7"},
                {"3*(4+1)", "", "15"}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Espressione);
        // Both are filled by the callback while ApriCalcForm is running and read after it returns,
        // so capturing them by reference is sound.
        bool rimasta = false;
        QString motivo;
        QuandoAperta([&](QWidget* w) {
            auto* f = qobject_cast<TCalcForm*>(w);
            ASSERT_NE(f, nullptr);
            f->EdtExpression()->clear();
            QTest::keyClicks(f->EdtExpression(), QString::fromLatin1(c.Espressione));
            QTest::mouseClick(f->BitBtn1(), Qt::LeftButton);
            // Visibility and reason are read right after the first click, before the second
            // attempt below can change them.
            rimasta = f->isVisible();
            motivo = f->LabelErrore()->text();
            if (rimasta) {
                EXPECT_TRUE(f->LabelErrore()->isVisible());
                EXPECT_TRUE(f->grab().save(QStringLiteral(IVA_SCREENSHOT_DIR "/calcolatrice_errore.png")));
                // Mended, it goes.
                f->EdtExpression()->setText(QStringLiteral("7"));
                // This second click has to close the window, otherwise the modal call would not
                // return to the test.
                QTest::mouseClick(f->BitBtn1(), Qt::LeftButton);
                EXPECT_FALSE(f->isVisible());
            }
        });
        const QString riportato = ApriCalcForm(QStringLiteral("0"), true);
        // An empty Errore string marks a row that must be accepted at the first click.
        if (*c.Errore) {
            EXPECT_TRUE(rimasta);
            EXPECT_TRUE(motivo.contains(QString::fromLatin1(c.Errore))) << motivo.toStdString();
            // Besides the cause, the message must say that the value is partial, which is why it
            // was not carried back.
            EXPECT_TRUE(motivo.contains(QStringLiteral("parziale"))) << motivo.toStdString();
        } else {
            EXPECT_FALSE(rimasta) << motivo.toStdString();
        }
        EXPECT_EQ(riportato, QString::fromLatin1(c.Riportato));
    }
    // A result shown before the expression was changed is not what is carried.
    QuandoAperta([](QWidget* w) {
        auto* f = qobject_cast<TCalcForm*>(w);
        ASSERT_NE(f, nullptr);
        // The starting "0" leaves the expression empty, so the text ends up as 5+5*2. Return has
        // already shown 10, yet 15 must be carried: the whole text is evaluated again with
        // multiplication first, giving neither 10 nor 20.
        QTest::keyClicks(f->EdtExpression(), QStringLiteral("5+5"));
        QTest::keyClick(f->EdtExpression(), Qt::Key_Return);
        QTest::keyClicks(f->EdtExpression(), QStringLiteral("*2"));
        QTest::mouseClick(f->BitBtn1(), Qt::LeftButton);
    });
    EXPECT_EQ(ApriCalcForm(QStringLiteral("0"), true), QStringLiteral("15"));
}

TEST(CalcForm, ZeroLasciaVuotaLEspressioneEChiudereNonRiportaNulla) {
    QuandoAperta([](QWidget* w) {
        auto* f = qobject_cast<TCalcForm*>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->EdtExpression()->text().isEmpty());
        // With false as the second argument the carry-back button is hidden, so closing is the way
        // out and the computed 10 must not be returned.
        EXPECT_FALSE(f->BitBtn1()->isVisible());
        QTest::keyClicks(f->EdtExpression(), QStringLiteral("5+5"));
        QTest::keyClick(f->EdtExpression(), Qt::Key_Return);
        f->close();
    });
    // Qt compares a null and an empty QString as equal, so this accepts either as "nothing carried
    // back".
    EXPECT_EQ(ApriCalcForm(QStringLiteral("0"), false), QString());

    // A result field that is not a number carries back 0.
    QuandoAperta([](QWidget* w) {
        auto* f = qobject_cast<TCalcForm*>(w);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->EdtExpression()->text().isEmpty()) << "not a number counts as 0";
        // The expression is left empty here, so the click has just the text of the result field to
        // work from.
        f->EditResult()->setText(QStringLiteral("abc"));
        QTest::mouseClick(f->BitBtn1(), Qt::LeftButton);
    });
    EXPECT_EQ(ApriCalcForm(QStringLiteral("xyz"), true), QStringLiteral("0"));
}

TEST(NewInputQuery, OkRestituisceIlTestoDigitato) {
    QuandoAperta([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Rinomina codice fiscale"));
        auto* edit = w->findChild<QLineEdit*>(QStringLiteral("Edit"));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->maxLength(), 255);
        // The starting value must be wholly selected when the dialog opens, so that the first key
        // replaces it.
        EXPECT_EQ(edit->selectedText(), QStringLiteral("RSSMRA80A01H501U"));
        // Typing replaces the selected starting value.
        QTest::keyClicks(edit, QStringLiteral("VRDLGU70B02F205X"));
        EXPECT_TRUE(w->grab().save(QStringLiteral(IVA_SCREENSHOT_DIR "/input_query.png")));
        QTest::mouseClick(Bottone(w, "ButtonOk"), Qt::LeftButton);
    });
    // The same variable gives the starting text and receives the answer; the return value tells
    // whether OK was pressed.
    QString valore = QStringLiteral("RSSMRA80A01H501U");
    EXPECT_TRUE(NewInputQuery(QStringLiteral("Rinomina codice fiscale"),
                              QStringLiteral("Nuovo codice fiscale"), valore));
    EXPECT_EQ(valore, QStringLiteral("VRDLGU70B02F205X"));
}

TEST(NewInputQuery, AnnullaOChiusuraLascianoIlValore) {
    // Runs the dialog twice, leaving it once by the cancel button and once by closing the window.
    for (bool conBottone : {true, false}) {
        QuandoAperta([conBottone](QWidget* w) {
            // Typing first makes the field differ from the caller's value, so the final check
            // proves that the edit was dropped.
            QTest::keyClicks(w->findChild<QLineEdit*>(QStringLiteral("Edit")), QStringLiteral("ALTRO"));
            if (conBottone)
                QTest::mouseClick(Bottone(w, "ButtonAnnulla"), Qt::LeftButton);
            else
                w->close();
        });
        QString valore = QStringLiteral("INIZIALE");
        EXPECT_FALSE(NewInputQuery(QStringLiteral("Titolo"), QStringLiteral("Domanda"), valore));
        EXPECT_EQ(valore, QStringLiteral("INIZIALE"));
    }
}

} // namespace
