// The front page in its real window, opened from the program as the user
// opens it (quadro 202), driven with the keyboard on the offscreen
// platform: the carried-in values on show, the commitment section that
// follows the intermediary, the two integrativa boxes that exclude each
// other, the save; a picture of the first page stays in the build tree.

#include "FixtureFrontespizio.h"

#include "database/LibDB.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskForm.h"
#include "vat/IvaComandi.h"
#include "vat/frontespizio/Frontespizio.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

class FinestraFrontespizio : public FrontespizioProva {
protected:
    // Gives the control the focus as a click would, and waits for it.
    static bool Fuoco(QWidget* w) {
        if (!w) return false;
        w->setFocus(Qt::MouseFocusReason);
        return Attendi([w] { return w->hasFocus(); }, 3000);
    }
    template <typename T> static T* Controllo(QWidget* form, const char* nome) {
        T* w = form->findChild<T*>(QString::fromLatin1(nome));
        EXPECT_NE(w, nullptr) << nome;
        return w;
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, FinestraFrontespizio, ::testing::Values("SQLITE"), NomeMotoreProva);

} // namespace

TEST_P(FinestraFrontespizio, LUtenteCompilaIntermediarioECaselleELaPrimaPaginaSiFotografa) {
    const QString cf = CodiceRossi();
    ASSERT_NO_FATAL_FAILURE(CreaArchiviFrontespizio({{cf, QStringLiteral("ROSSI"), QStringLiteral("MARIO")}},
                                                    {{cf, CodiceIntermediario()}}));
    ASSERT_NO_FATAL_FAILURE(InserisciModulo(cf, 1, QStringLiteral("VA VE VF")));
    ASSERT_NO_FATAL_FAILURE(InserisciModulo(cf, 2, QStringLiteral("VP")));
    ASSERT_NO_FATAL_FAILURE(InserisciModulo(cf, 3, QStringLiteral("VA")));
    // The registry's name wins over the one the row kept.
    UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(3, 0) +
                             QStringLiteral(" set cognome = ? where key1 = ?"),
                         {QStringLiteral("ROSSI VECCHIO"), cf});
    ASSERT_NO_FATAL_FAILURE(AvviaProgrammaIva());
    ImpostaDichiarante(cf);

    bool vista = false;
    const QString foto =
        QDir(QStringLiteral(IVA_SCREENSHOT_DIR)).filePath(QStringLiteral("frontespizio_pagina1.png"));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR)));
    QFile::remove(foto);
    const auto guardia = SuProssimaFinestraModale([&](QWidget* w) {
        auto* form = qobject_cast<TMaskForm*>(w);
        ASSERT_NE(form, nullptr);
        vista = true;
        struct TChiudi {
            QWidget* w;
            ~TChiudi() { w->close(); }
        } chiudi{w};
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        form->activateWindow();
        QCoreApplication::processEvents();

        // What the carry-in put on show.
        auto* moduli = Controllo<QLineEdit>(form, "nummoduli");
        auto* ripreso = Controllo<QCheckBox>(form, "ripreso");
        auto* rappresentante = Controllo<QLineEdit>(form, "cfrapprleg");
        auto* cognome = Controllo<QLineEdit>(form, "cognome");
        ASSERT_TRUE(moduli && ripreso && rappresentante && cognome);
        EXPECT_EQ(moduli->text().trimmed(), "2");
        // Nothing was carried in from a file.
        EXPECT_FALSE(ripreso->isChecked());
        EXPECT_EQ(rappresentante->text(), CodiceIntermediario());
        EXPECT_EQ(cognome->text(), "ROSSI");
        auto* elenco = Controllo<QToolButton>(form, "key4_EditButton0");
        ASSERT_NE(elenco, nullptr);
        EXPECT_EQ(elenco->toolTip(), "Elenco");

        // The first page as the user sees it on opening.
        EXPECT_TRUE(form->grab().save(foto));

        // Without an intermediary the commitment cannot be entered.
        auto* intermediario = Controllo<QLineEdit>(form, "key4");
        auto* impegno = Controllo<QLineEdit>(form, "key6");
        auto* flag = Controllo<QCheckBox>(form, "intermed");
        ASSERT_TRUE(intermediario && impegno && flag);
        ASSERT_TRUE(Fuoco(impegno));
        EXPECT_TRUE(impegno->isReadOnly());
        QTest::keyClicks(impegno, QStringLiteral("2"));
        EXPECT_EQ(impegno->text(), "");

        // The intermediary given, leaving the field proposes "1" and the flag.
        ASSERT_TRUE(Fuoco(intermediario));
        QTest::keyClicks(intermediario, CodiceIntermediario());
        ASSERT_TRUE(Fuoco(impegno));
        EXPECT_EQ(impegno->text(), "1");
        EXPECT_FALSE(impegno->isReadOnly());
        EXPECT_TRUE(flag->isChecked());
        // Its date is now mandatory, and within 2025.
        auto* data = Controllo<QLineEdit>(form, "key5");
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(Fuoco(data));
        EXPECT_FALSE(data->isReadOnly());
        QTest::keyClicks(data, QStringLiteral("10/03/2025"));

        // Ticking 211 and then 210: at the next field event 210 keeps its tick.
        auto* aFavore = Controllo<QCheckBox>(form, "integr_fav");
        auto* integrativa = Controllo<QCheckBox>(form, "integr_sfa");
        auto* situazioni = Controllo<QLineEdit>(form, "sitpartico");
        ASSERT_TRUE(aFavore && integrativa && situazioni);
        ASSERT_TRUE(Fuoco(integrativa));
        QTest::keyClick(integrativa, Qt::Key_Space);
        EXPECT_TRUE(integrativa->isChecked());
        ASSERT_TRUE(Fuoco(aFavore));
        QTest::keyClick(aFavore, Qt::Key_Space);
        EXPECT_TRUE(aFavore->isChecked());
        ASSERT_TRUE(Fuoco(situazioni));
        EXPECT_TRUE(aFavore->isChecked());
        EXPECT_FALSE(integrativa->isChecked());

        // The legal representative equal to the taxpayer is told, and kept.
        ASSERT_TRUE(Fuoco(rappresentante));
        rappresentante->selectAll();
        QTest::keyClick(rappresentante, Qt::Key_Delete);
        QTest::keyClicks(rappresentante, cf);
        ASSERT_TRUE(Fuoco(situazioni));
        EXPECT_TRUE(TestiMessaggi().contains(MSG_RAPPRESENTANTE_UGUALE_CONTRIBUENTE))
            << TestiMessaggi().join(u'|').toStdString();
        EXPECT_EQ(rappresentante->text(), cf);

        auto* salva = Controllo<QToolButton>(form, "ButtonSalva");
        ASSERT_NE(salva, nullptr);
        QTest::mouseClick(salva, Qt::LeftButton);
    });
    EXPECT_EQ(Messaggio(MSG_OPEN_MASKFORM, QUADRO_FRONTESPIZIO, 3), 0);
    ASSERT_TRUE(vista);
    EXPECT_GT(QFile(foto).size(), 1000);
    const QImage immagine(foto);
    EXPECT_GE(immagine.width(), 400);

    // The row holds what the user saw.
    EXPECT_EQ(ColonnaFrontespizio(cf, "key4").toString(), CodiceIntermediario());
    EXPECT_EQ(ColonnaFrontespizio(cf, "key6").toString(), "1");
    EXPECT_EQ(ColonnaFrontespizio(cf, "key5").toDate(), QDate(2025, 3, 10));
    EXPECT_EQ(ColonnaFrontespizio(cf, "intermed").toString(), "X");
    EXPECT_EQ(ColonnaFrontespizio(cf, "integr_fav").toString(), "X");
    EXPECT_EQ(ColonnaFrontespizio(cf, "integr_sfa").toString(), "");
    EXPECT_EQ(ColonnaFrontespizio(cf, "nummoduli").toInt(), 2);
    EXPECT_EQ(ColonnaFrontespizio(cf, "cfrapprleg").toString(), cf);
    EXPECT_EQ(ColonnaFrontespizio(cf, "cognome").toString(), "ROSSI");
}
