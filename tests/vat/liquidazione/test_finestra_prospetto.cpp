// Quadro VS of the group prospectus through the real mask window, on the
// offscreen platform over a real database: the causale of a refund typed in
// its field counts as given, a controlled company's partita IVA with a
// wrong check digit is told when the field is left, and "Salva ed esci"
// asks before storing a prospectus that still holds one.

#include "FixtureIva.h"

#include "database/LibDBIstruzioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "vat/IvaComandi.h"
#include "vat/IvaServizi.h"
#include "vat/vx/Prospetto.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

const QString PI_CAPOGRUPPO = QStringLiteral("01234567897");
const QString CAUSALE_MANCANTE = QStringLiteral("Causale non compilata!!");

class FinestraProspetto : public IvaProva {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(IvaProva::SetUp());
        ASSERT_NO_FATAL_FAILURE(
            CreaArchiviIva({{PI_CAPOGRUPPO, QStringLiteral("CAPOGRUPPO SPA"), QString()}}));
        ASSERT_NO_FATAL_FAILURE(CreaTabelle({ID_RES_PROSPETTO}));
        EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
        ImpostaDichiarante(PI_CAPOGRUPPO);
        ServiziIva.CallbackProspetto = &HandleEventProspetto;
    }

    void Apri(const std::function<void(TMaskForm&)>& guida) {
        bool guidata = false;
        const auto guardia = SuProssimaFinestraModale([&](QWidget* w) {
            auto* form = qobject_cast<TMaskForm*>(w);
            ASSERT_NE(form, nullptr);
            guidata = true;
            form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form));
            guida(*form);
            form->close();
        });
        EXPECT_EQ(Messaggio(MSG_OPEN_MASKFORM, QUADRO_PROSPETTO, ID_RES_PROSPETTO), 0);
        EXPECT_TRUE(guidata);
    }

    int Conta(const QString& testo) const {
        int n = 0;
        for (const TMessaggioMostrato& m : Messaggi())
            if (m.Testo.contains(testo)) ++n;
        return n;
    }
};

QLineEdit* Campo(TMaskForm& form, const char* nome) {
    auto* w = form.findChild<QLineEdit*>(QString::fromLatin1(nome));
    EXPECT_NE(w, nullptr) << nome;
    return w;
}

void Vai(QLineEdit* w) {
    w->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
}

void Scrivi(QLineEdit* w, const QString& testo) {
    Vai(w);
    w->selectAll();
    QTest::keyClick(w, Qt::Key_Backspace);
    if (!testo.isEmpty()) QTest::keyClicks(w, testo);
}

// A button of the mask's bars by the caption the user reads on it.
QToolButton* Bottone(TMaskForm& form, const QString& caption) {
    for (QToolButton* b : form.findChildren<QToolButton*>())
        if (b->text() == caption && b->isVisibleTo(&form)) return b;
    ADD_FAILURE() << "nessun bottone \"" << caption.toStdString() << "\"";
    return nullptr;
}

INSTANTIATE_TEST_SUITE_P(Motori, FinestraProspetto, ::testing::Values("SQLITE", "POSTGRESQL"),
                         NomeMotoreProva);

TEST_P(FinestraProspetto, LaCausaleDigitataBasta) {
    Apri([&](TMaskForm& form) {
        QLineEdit* rimborso = Campo(form, "vs01_rimb");
        QLineEdit* causale = Campo(form, "vs01_caus");
        QLineEdit* tipologia = Campo(form, "vs01_sogg");
        ASSERT_TRUE(rimborso && causale && tipologia);
        Scrivi(rimborso, QStringLiteral("1000"));
        Scrivi(causale, QStringLiteral("3"));
        Vai(tipologia);
        EXPECT_EQ(GetMaskObjAsString(108, 1), QStringLiteral("3"));
        EXPECT_EQ(Conta(CAUSALE_MANCANTE), 0);
        // Through the field again, and away: still given.
        Vai(causale);
        Vai(rimborso);
        EXPECT_EQ(Conta(CAUSALE_MANCANTE), 0);
        // Emptied, it is missing again, once.
        Scrivi(causale, QString());
        Vai(tipologia);
        EXPECT_EQ(Conta(CAUSALE_MANCANTE), 1);
    });
}

TEST_P(FinestraProspetto, PartitaIvaDellaControllataVerificata) {
    Apri([&](TMaskForm& form) {
        QLineEdit* pi = Campo(form, "vs01_pi");
        QLineEdit* mese = Campo(form, "vs01_mese");
        ASSERT_TRUE(pi && mese);
        Scrivi(pi, QStringLiteral("12345678901"));
        Vai(mese);
        EXPECT_EQ(Conta(QStringLiteral("Partita IVA della società controllata non valida: 12345678901")), 1);
        Scrivi(pi, QStringLiteral("12345678903"));
        Vai(mese);
        EXPECT_EQ(Conta(QStringLiteral("non valida")), 1);
        EXPECT_EQ(GetMaskObjAsString(104, 1), QStringLiteral("12345678903"));
    });
}

// Refused at the field and by the filing file, a wrong code is not stored
// in silence: "Salva ed esci" names the row and the code and asks. The
// answer No (the default) keeps the mask open and stores nothing; Yes
// stores the prospectus as typed.
TEST_P(FinestraProspetto, SalvaEdEsciChiedePrimaConUnaPartitaIvaErrata) {
    const auto domande = [this] {
        QStringList d;
        for (const TRichiestaRegistrata& q : m_ui->Port().Richieste)
            if (q.Richiesta.Tipo == TTipoRichiesta::Domanda) d << q.Richiesta.Testo;
        return d;
    };
    const auto righe = [] {
        return SelezionaRighe(QStringLiteral("select vs01_pi, vs03_pi from ") +
                                  GetNomeTabellaRes(ID_RES_PROSPETTO, 0) + QStringLiteral(" where key1 = ?"),
                              {PI_CAPOGRUPPO});
    };
    bool chiusa = false;
    Apri([&](TMaskForm& form) {
        QLineEdit* prima = Campo(form, "vs01_pi");
        QLineEdit* terza = Campo(form, "vs03_pi");
        QLineEdit* mese = Campo(form, "vs03_mese");
        ASSERT_TRUE(prima && terza && mese);
        Scrivi(prima, QStringLiteral("12345678903"));
        Scrivi(terza, QStringLiteral("12345678901"));
        Vai(mese);
        QToolButton* salvaEdEsci = Bottone(form, QStringLiteral("Salva ed esci"));
        ASSERT_NE(salvaEdEsci, nullptr);

        QTest::mouseClick(salvaEdEsci, Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(domande().size(), 1);
        EXPECT_TRUE(domande()[0].contains(QStringLiteral("rigo VS3: 12345678901")))
            << domande()[0].toStdString();
        EXPECT_FALSE(domande()[0].contains(QStringLiteral("12345678903"))) << domande()[0].toStdString();
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(righe().isEmpty());

        m_ui->Port().PremiBottone(0);
        QTest::mouseClick(salvaEdEsci, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(domande().size(), 2);
        chiusa = !form.isVisible();
    });
    EXPECT_TRUE(chiusa);
    const auto salvate = righe();
    ASSERT_EQ(salvate.size(), 1);
    EXPECT_EQ(salvate[0].value(0).toString().trimmed(), QStringLiteral("12345678903"));
    EXPECT_EQ(salvate[0].value(1).toString().trimmed(), QStringLiteral("12345678901"));
}

// Correct codes are stored without a question.
TEST_P(FinestraProspetto, SalvaEdEsciSenzaDomandaConPartiteIvaValide) {
    Apri([&](TMaskForm& form) {
        QLineEdit* prima = Campo(form, "vs01_pi");
        QLineEdit* mese = Campo(form, "vs01_mese");
        ASSERT_TRUE(prima && mese);
        Scrivi(prima, QStringLiteral("12345678903"));
        Vai(mese);
        QToolButton* salvaEdEsci = Bottone(form, QStringLiteral("Salva ed esci"));
        ASSERT_NE(salvaEdEsci, nullptr);
        QTest::mouseClick(salvaEdEsci, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_FALSE(form.isVisible());
    });
    for (const TRichiestaRegistrata& q : m_ui->Port().Richieste)
        EXPECT_NE(q.Richiesta.Tipo, TTipoRichiesta::Domanda) << q.Richiesta.Testo.toStdString();
    EXPECT_EQ(SelezionaRighe(QStringLiteral("select key1 from ") + GetNomeTabellaRes(ID_RES_PROSPETTO, 0) +
                                 QStringLiteral(" where key1 = ?"),
                             {PI_CAPOGRUPPO})
                  .size(),
              1);
}

} // namespace
