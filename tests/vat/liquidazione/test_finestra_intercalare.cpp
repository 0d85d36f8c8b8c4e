// A few field rules of the intercalare through the real mask window, on the
// offscreen platform over a real database: the user unticks a quadro and
// answers the question, enters computed fields, presses a carry button; what
// is saved is read back from the table.

#include "FixtureIva.h"

#include "database/LibDB.h"
#include "database/LibDBDataSet.h"
#include "database/LibDBTabelle.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResQuadri.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskInterfaccia.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "taxpayers/LibTabelleGenerali.h"
#include "vat/IvaServizi.h"
#include "vat/intercalare/Intercalare.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace {

const QString PI_ALFA = QStringLiteral("01234567897");

template <class T> T* TrovaNellaMaschera(QWidget* form, const QString& nome) {
    T* w = form->findChild<T*>(nome);
    EXPECT_NE(w, nullptr) << nome.toStdString();
    return w;
}

QString Colonna(int idMask, const QString& quadro) {
    for (const TCampoQuadro& c : CampiDelQuadro(90, quadro))
        if (c.IdMask == idMask) return c.Colonna;
    return QString();
}

class FinestraIntercalare : public IvaProva {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(IvaProva::SetUp());
        ASSERT_NO_FATAL_FAILURE(CreaArchiviIva({{PI_ALFA, QStringLiteral("ALFA SRL"), QString()}}));
        ASSERT_NO_FATAL_FAILURE(CreaTabelle({90, 91}));
        EXPECT_EQ(Messaggio(MSG_INIT_APP), 0);
        ImpostaDichiarante(PI_ALFA);
        ContestoIntercalare = TContestoIntercalare();
        // The field messages of the window reach the rules; the carry
        // buttons of VK are added as the mask's start-up adds them.
        ServiziIva.CallbackIntercalare = [](uint32_t msg, int32_t w, int32_t l,
                                            THandleEventParams&) -> int32_t {
            if (msg == MSG_INIT_MASK_FORM) {
                AddEditButtonMaskObj(1360, 116, -1, QStringLiteral("Riporto crediti da VH1 a VH17 + VX2"), 1);
                AddEditButtonMaskObj(1361, 116, -1, QStringLiteral("Riporto debiti da VH1 a VH17 + VX1"), 1);
                AddEditButtonMaskObj(202, 115, -1, QStringLiteral("\"Vecchi\" codici ATECO"), 1);
                AddEditButtonMaskObj(202, 116, -1, QStringLiteral("\"Nuovi\" codici ATECO"), 1);
            }
            if (msg >= MSG_ON_ENTER && msg <= MSG_ON_CLICK)
                return EventiCampiIntercalare(w, l, int(msg - MSG_ON_ENTER));
            return 0;
        };
    }
    void TearDown() override {
        ContestoIntercalare = TContestoIntercalare();
        IvaProva::TearDown();
    }

    void InserisciModulo(const QStringList& colonne, const QVariantList& valori) {
        QStringList segnaposto;
        for (int i = 0; i < colonne.size() + 2; ++i)
            segnaposto << QStringLiteral("?");
        QVariantList tutti = {PI_ALFA, 1};
        tutti.append(valori);
        UniDB->EseguiDiretto(QStringLiteral("insert into ") + GetNomeTabellaRes(90, 0) +
                                 QStringLiteral(" (key1, key2, ") + colonne.join(QStringLiteral(", ")) +
                                 QStringLiteral(") values (") + segnaposto.join(QStringLiteral(", ")) +
                                 QStringLiteral(")"),
                             tutti);
    }

    // The module's stored values of those columns, as text ("" for NULL).
    QStringList Leggi(const QStringList& colonne) {
        QStringList r;
        UniDB->EseguiPreparata(
            QStringLiteral("select ") + colonne.join(QStringLiteral(", ")) + QStringLiteral(" from ") +
                GetNomeTabellaRes(90, 0) + QStringLiteral(" where key1 = ? and key2 = 1"),
            {PI_ALFA}, [&](QSqlQuery& q) {
                if (!q.next()) return;
                for (int i = 0; i < colonne.size(); ++i)
                    r << (q.value(i).isNull() ? QString() : q.value(i).toString().trimmed());
            });
        return r;
    }

    // Opens the modules' mask from the quadro tree's code and runs guida on it.
    void Apri(const std::function<void(TMaskForm&)>& guida) {
        bool guidata = false;
        const auto guardia = SuProssimaFinestraModale([&](QWidget* w) {
            auto* form = qobject_cast<TMaskForm*>(w);
            ASSERT_NE(form, nullptr);
            guidata = true;
            // The save moves the focus, which an inactive window cannot take.
            form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form));
            guida(*form);
            form->close();
        });
        EXPECT_EQ(Messaggio(MSG_OPEN_MASKFORM, 203, 90), 0);
        EXPECT_TRUE(guidata);
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, FinestraIntercalare, ::testing::Values("SQLITE", "POSTGRESQL"),
                         NomeMotoreProva);

TEST_P(FinestraIntercalare, TogliereVEDallaFinestraSvuotaIlQuadroSalvato) {
    // VE lines inside and outside the ids 300 to 339, and a VF line.
    const QStringList ve = {Colonna(300, "VE"), Colonna(3054, "VE"), Colonna(9327, "VE"), Colonna(5324, "VE"),
                            Colonna(8336, "VE")};
    const QString vf = Colonna(400, "VF");
    for (const QString& c : ve)
        ASSERT_FALSE(c.isEmpty());
    InserisciModulo(QStringList{QStringLiteral("q_va"), QStringLiteral("q_ve"), QStringLiteral("q_vf"),
                                QStringLiteral("va002001"), vf} +
                        ve,
                    {QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("451101"),
                     700, 100, 200, 300, 400, 500});
    const QStringList tutte = QStringList{QStringLiteral("q_ve"), QStringLiteral("va002001"), vf} + ve;
    ASSERT_EQ(Leggi(ve), (QStringList{"100", "200", "300", "400", "500"}));

    // First No, then Yes.
    Ui().PremiBottone(1);
    Ui().PremiBottone(0);
    Apri([&](TMaskForm& form) {
        auto* casella = TrovaNellaMaschera<QCheckBox>(&form, QStringLiteral("q_ve"));
        ASSERT_NE(casella, nullptr);
        ASSERT_TRUE(casella->isChecked());
        QTest::mouseClick(casella, Qt::LeftButton, {}, QPoint(4, casella->height() / 2));
        EXPECT_TRUE(casella->isChecked());
        EXPECT_EQ(GetMaskObjAsFloat(3054, 1), 200);
        QTest::mouseClick(casella, Qt::LeftButton, {}, QPoint(4, casella->height() / 2));
        EXPECT_FALSE(casella->isChecked());
        EXPECT_EQ(GetMaskObjAsString(3054, 1), QString());
        EXPECT_EQ(GetMaskObjAsFloat(400, 1), 700);
        auto* salva = TrovaNellaMaschera<QToolButton>(&form, QStringLiteral("ButtonSalva"));
        ASSERT_TRUE(salva->isEnabled());
        QTest::mouseClick(salva, Qt::LeftButton);
        EXPECT_TRUE(Attendi([&form] { return form.UltimoSalvataggioRiuscito; }));
    });
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), 2u);
    const QStringList dopo = Leggi(tutte);
    ASSERT_EQ(dopo.size(), tutte.size());
    EXPECT_EQ(dopo[0], QString());
    EXPECT_EQ(dopo[1], QStringLiteral("451101"));
    EXPECT_EQ(dopo[2].toDouble(), 700);
    for (int i = 3; i < dopo.size(); ++i)
        // An emptied amount is stored as 0, which the filing writer leaves
        // out as it leaves out an empty one.
        EXPECT_TRUE(dopo[i].isEmpty() || dopo[i] == QStringLiteral("0"))
            << tutte[i].toStdString() << " " << dopo[i].toStdString();
}

TEST_P(FinestraIntercalare, CampiCalcolatiInfoERiportoDaVXNellaFinestra) {
    UniDB->EseguiDiretto(QStringLiteral("insert into ") + GetNomeTabellaRes(91, 0) +
                             QStringLiteral(" (key1, x1_1, x2) values (?, ?, ?)"),
                         {PI_ALFA, 1000, 2000});
    InserisciModulo({QStringLiteral("q_va"), QStringLiteral("q_vh"), QStringLiteral("q_vk"),
                     QStringLiteral("q_vl"), QStringLiteral("va002001"), Colonna(13000, "VH"),
                     // the debit on another line: VH zeroes a line's debit beside its credit
                     Colonna(13008, "VH")},
                    {QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("X"),
                     QStringLiteral("451101"), 15, 40});
    Apri([&](TMaskForm& form) {
        // A computed field is read-only once entered.
        auto* vl1 = TrovaNellaMaschera<QLineEdit>(&form, Colonna(5100, "VL"));
        ASSERT_NE(vl1, nullptr);
        vl1->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_TRUE(GetMaskObj(5100, 1)->ReadOnly());
        EXPECT_TRUE(vl1->isReadOnly());
        // The VK carry buttons add the VX row to the VH lines.
        auto* vk20 = TrovaNellaMaschera<QLineEdit>(&form, Colonna(1360, "VK"));
        ASSERT_NE(vk20, nullptr);
        vk20->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_FALSE(GetMaskObj(1360, 1)->ReadOnly());
        QTest::mouseClick(TrovaNellaMaschera<QToolButton>(&form, Colonna(1360, "VK") + "_EditButton0"),
                          Qt::LeftButton);
        EXPECT_EQ(GetMaskObjAsFloat(1360, 1), 2015);
        auto* vk21 = TrovaNellaMaschera<QLineEdit>(&form, Colonna(1361, "VK"));
        ASSERT_NE(vk21, nullptr);
        vk21->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        QTest::mouseClick(TrovaNellaMaschera<QToolButton>(&form, Colonna(1361, "VK") + "_EditButton0"),
                          Qt::LeftButton);
        EXPECT_EQ(GetMaskObjAsFloat(1361, 1), 1040);
        // Leaving a VH debit under the minimum tells so.
        ContestoIntercalare.LiqMensileOAnnuale = true;
        auto* gennaio = TrovaNellaMaschera<QLineEdit>(&form, Colonna(13002, "VH"));
        ASSERT_NE(gennaio, nullptr);
        gennaio->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_FALSE(gennaio->isReadOnly());
        gennaio->selectAll();
        QTest::keyClicks(gennaio, QStringLiteral("10"));
        vk20->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    });
    bool minimo = false;
    for (const TMessaggioMostrato& m : Messaggi())
        minimo = minimo || (m.Testo == QStringLiteral("Importo inferiore al minimo 100,00") &&
                            m.Tipo == tmInformazione);
    EXPECT_TRUE(minimo);
}

TEST_P(FinestraIntercalare, IlCodiceAttivitaSiSceglieDalleDueTabelleAteco) {
    TListaCampiDef ateco;
    AggiungiCampoListaCampi(ateco, QStringLiteral("key1"), tcText, 8);
    AggiungiCampoListaCampi(ateco, QStringLiteral("descrizione"), tcText, 80);
    for (const char* tabella : {"tbgen_2007_atecofin", "tbgen_ateco2025"})
        ASSERT_TRUE(CreaTabella(QString::fromLatin1(tabella), ateco));
    UniDB->EseguiDiretto(QStringLiteral("insert into tbgen_2007_atecofin (key1, descrizione) values (?, ?)"),
                         {QStringLiteral("62.01.0"), QStringLiteral("Produzione di software")});
    UniDB->EseguiDiretto(QStringLiteral("insert into tbgen_ateco2025 (key1, descrizione) values (?, ?)"),
                         {QStringLiteral("62.10.00"), QStringLiteral("Programmazione")});
    InserisciModulo({QStringLiteral("q_va")}, {QStringLiteral("X")});
    QLabel descrizione;
    ContestoIntercalare.LabelDescrizioneAteco = &descrizione;
    // The browse grid answers with its first row, or with no choice.
    const auto griglia = ServiziAnagrafica.ViewDBGridForm;
    QStringList titoli;
    bool scegli = true;
    ServiziAnagrafica.ViewDBGridForm = [&](TDataSet* ds, const TArrayOfString&, const TArrayOfString&,
                                           const QString& titolo) {
        titoli << titolo;
        if (!scegli || ds->RecordCount() < 1) return false;
        ds->SetRecNo(1);
        return true;
    };
    Apri([&](TMaskForm& form) {
        const QString campo = Colonna(202, "VA");
        QTest::mouseClick(TrovaNellaMaschera<QToolButton>(&form, campo + "_EditButton1"), Qt::LeftButton);
        EXPECT_EQ(GetMaskObjAsString(202, 1), QStringLiteral("62.10.00"));
        EXPECT_EQ(descrizione.text(), QStringLiteral("Programmazione"));
        QTest::mouseClick(TrovaNellaMaschera<QToolButton>(&form, campo + "_EditButton0"), Qt::LeftButton);
        EXPECT_EQ(GetMaskObjAsString(202, 1), QStringLiteral("62.01.0"));
        EXPECT_EQ(descrizione.text(), QStringLiteral("Produzione di software"));
        // Closing the grid without a choice leaves the code as it was.
        scegli = false;
        QTest::mouseClick(TrovaNellaMaschera<QToolButton>(&form, campo + "_EditButton1"), Qt::LeftButton);
        EXPECT_EQ(GetMaskObjAsString(202, 1), QStringLiteral("62.01.0"));
        EXPECT_EQ(descrizione.text(), QStringLiteral("Produzione di software"));
    });
    ServiziAnagrafica.ViewDBGridForm = griglia;
    ContestoIntercalare.LabelDescrizioneAteco = nullptr;
    EXPECT_EQ(titoli, (QStringList{QStringLiteral("\"Nuovi\" codici ATECO"),
                                   QStringLiteral("\"Vecchi\" codici ATECO"),
                                   QStringLiteral("\"Nuovi\" codici ATECO")}));
}

// The buttons the module's start-up adds beside VA2, VL9, VL36 and VK say
// their words whole, and stand on nothing else of their line: what followed
// on the line moved right to make room, a caption that shared its run of
// text with the caption before it ("VA2 Codice attività ... Descrizione")
// too. The window is kept as a PNG.
TEST_P(FinestraIntercalare, IBottoniAccantoAiCampiSiLegganoInteri) {
    InserisciModulo({QStringLiteral("q_va"), QStringLiteral("q_vl")},
                    {QStringLiteral("X"), QStringLiteral("X")});
    ServiziIva.CallbackIntercalare = HandleEventIntercalare;
    int bottoni = 0;
    Apri([&](TMaskForm& form) {
        form.resize(1100, 780);
        for (QToolButton* b : form.findChildren<QToolButton*>()) {
            if (!b->objectName().contains(QStringLiteral("_EditButton"))) continue;
            ++bottoni;
            SCOPED_TRACE(b->text().toStdString());
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()) + 8);
            for (QWidget* altro : b->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (altro == b || altro->isHidden()) continue;
                const auto* etichetta = qobject_cast<QLabel*>(altro);
                if (etichetta && etichetta->text().trimmed().isEmpty()) continue;
                if (!etichetta && !qobject_cast<QLineEdit*>(altro) && !qobject_cast<QToolButton*>(altro) &&
                    !qobject_cast<QCheckBox*>(altro))
                    continue;
                QRect g = altro->geometry();
                // A label's text, not its box, is what a button would hide.
                if (etichetta) g.setWidth(etichetta->fontMetrics().horizontalAdvance(etichetta->text()));
                EXPECT_FALSE(g.intersects(b->geometry()))
                    << altro->objectName().toStdString() << " '"
                    << (etichetta ? etichetta->text() : QString()).toStdString() << "'";
            }
        }
        for (const QString& campo : {Colonna(202, "VA"), Colonna(5111, "VL"), Colonna(5127, "VL")}) {
            auto* b = TrovaNellaMaschera<QToolButton>(&form, campo + "_EditButton0");
            if (!b) continue;
            // The scroll area that holds the button's panel brings it in view.
            QScrollArea* area = nullptr;
            for (QWidget* w = b->parentWidget(); w && !area; w = w->parentWidget())
                area = qobject_cast<QScrollArea*>(w);
            if (area) area->ensureWidgetVisible(b, 50, 120);
            EXPECT_TRUE(form.grab().save(QStringLiteral(IVA_SCREENSHOT_DIR "/bottoni_") + campo + u'_' +
                                         QString::fromLatin1(GetParam()) + QStringLiteral(".png")));
        }
    });
    // Two beside VA2, one beside VL9, one beside VL36 and two beside VK.
    EXPECT_GE(bottoni, 6);
}

// "Calcolo interessi per trimestrali", pressed by its caption, writes the
// interest of VL36 and the balance of VL38 follows at once, before any save;
// when VL32 changes afterwards the interest follows it. VL20 2.300 typed:
// VL32 2.300, the button gives VL36 1% = 23 and VL38 2.323. VL20 then typed
// as 100: VL32 100, VL36 1, VL38 101.
TEST_P(FinestraIntercalare, IlCalcoloDegliInteressiAggiornaSubitoIlSaldo) {
    InserisciModulo({QStringLiteral("q_va"), QStringLiteral("q_vl"), QStringLiteral("va002001")},
                    {QStringLiteral("X"), QStringLiteral("X"), QStringLiteral("620100")});
    ServiziIva.CallbackIntercalare = HandleEventIntercalare;
    Apri([&](TMaskForm& form) {
        ASSERT_FALSE(ContestoIntercalare.LiqMensileOAnnuale);
        const auto digita = [&](const QString& colonna, const QString& testo) {
            auto* campo = TrovaNellaMaschera<QLineEdit>(&form, colonna);
            ASSERT_NE(campo, nullptr);
            for (QWidget* w = campo->parentWidget(); w; w = w->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(campo, 50, 120);
            campo->setFocus(Qt::MouseFocusReason);
            campo->selectAll();
            QTest::keyClicks(campo, testo);
            QTest::keyClick(campo, Qt::Key_Tab);
            QApplication::processEvents();
        };
        ASSERT_NO_FATAL_FAILURE(digita(Colonna(5109, "VL"), QStringLiteral("2300")));
        ASSERT_NEAR(GetMaskObjAsFloat(5124, 1), 2300, 0.001);
        QToolButton* link = nullptr;
        for (QToolButton* b : form.findChildren<QToolButton*>())
            if (b->text() == QStringLiteral("Calcolo interessi per trimestrali")) link = b;
        ASSERT_NE(link, nullptr);
        for (QWidget* w = link->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(link, 50, 120);
        QTest::mouseClick(link, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_NEAR(GetMaskObjAsFloat(5127, 1), 23, 0.001);
        EXPECT_NEAR(GetMaskObjAsFloat(5129, 1), 2323, 0.001);

        ASSERT_NO_FATAL_FAILURE(digita(Colonna(5109, "VL"), QStringLiteral("100")));
        EXPECT_NEAR(GetMaskObjAsFloat(5124, 1), 100, 0.001);
        EXPECT_NEAR(GetMaskObjAsFloat(5127, 1), 1, 0.001);
        EXPECT_NEAR(GetMaskObjAsFloat(5129, 1), 101, 0.001);
    });
}

// Four VH lines typed into the module and the window closed with its close
// button, the confirmation setting left as shipped: the question comes, and
// "Si" stores the four amounts.
TEST_P(FinestraIntercalare, QuattroRigheVHDigitateSopravvivonoAlPulsanteDiChiusura) {
    InserisciModulo({QStringLiteral("q_va")}, {QStringLiteral("X")});
    ASSERT_FALSE(PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm);
    // A taxpayer who settles monthly: the first lines take amounts.
    ContestoIntercalare.LiqMensileOAnnuale = true;
    const QStringList righe = {QStringLiteral("vh001001"), QStringLiteral("vh002001"),
                               QStringLiteral("vh003001"), QStringLiteral("vh004001")};
    Apri([&](TMaskForm& form) {
        auto* casella = TrovaNellaMaschera<QCheckBox>(&form, QStringLiteral("q_vh"));
        ASSERT_NE(casella, nullptr);
        if (!casella->isChecked())
            QTest::mouseClick(casella, Qt::LeftButton, {}, QPoint(4, casella->height() / 2));
        ASSERT_TRUE(casella->isChecked());
        for (int i = 0; i < righe.size(); ++i) {
            auto* importo = TrovaNellaMaschera<QLineEdit>(&form, righe[i]);
            ASSERT_NE(importo, nullptr);
            importo->setFocus(Qt::MouseFocusReason);
            QApplication::processEvents();
            ASSERT_TRUE(importo->hasFocus()) << righe[i].toStdString();
            QTest::keyClicks(importo, QString::number((i + 1) * 1000));
            EXPECT_FALSE(importo->text().isEmpty()) << righe[i].toStdString();
        }
        ASSERT_TRUE(form.QuadroModificato());
        Ui().PremiBottone(0); // "Si"
        form.windowHandle()->close();
        QApplication::processEvents();
        EXPECT_FALSE(form.isVisible());
    });
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Domanda).Richiesta.Testo,
              QStringLiteral("Salvare il quadro prima di uscire?"));
    const QStringList salvate = Leggi(righe);
    ASSERT_EQ(salvate.size(), righe.size());
    for (int i = 0; i < righe.size(); ++i)
        EXPECT_EQ(salvate[i].toDouble(), (i + 1) * 1000) << righe[i].toStdString();
}

// A new taxpayer clicks the VH month boxes and types: with the periodicity
// left empty, or quarterly, the monthly lines stay closed, and the program
// says so and names the setting that opens them, once for the module and in
// the info panel on every box; nothing reaches the box.
TEST_P(FinestraIntercalare, IRighiMensiliVHChiusiDiconoQualeImpostazioneLiApre) {
    struct TCaso {
        const char* Liquidazione;
        const char* Motivo;
    };
    const TCaso casi[] = {{"", "la periodicità della liquidazione IVA del contribuente non è indicata"},
                          {"T", "nella scheda del contribuente è indicata \"T\""}};
    InserisciModulo({QStringLiteral("q_va"), QStringLiteral("q_vh")},
                    {QStringLiteral("X"), QStringLiteral("X")});
    for (const TCaso& caso : casi) {
        SCOPED_TRACE(caso.Liquidazione);
        const size_t primaMessaggi = Messaggi().size();
        Apri([&](TMaskForm& form) {
            // What the carry-in leaves for the taxpayer's card.
            ContestoIntercalare = TContestoIntercalare();
            ContestoIntercalare.Liquidazione = QString::fromLatin1(caso.Liquidazione);
            for (int id : {13002, 13008}) {
                auto* mese = TrovaNellaMaschera<QLineEdit>(&form, Colonna(id, "VH"));
                ASSERT_NE(mese, nullptr);
                QTest::mouseClick(mese, Qt::LeftButton, {}, QPoint(5, mese->height() / 2));
                QApplication::processEvents();
                QTest::keyClicks(mese, QStringLiteral("1000"));
                EXPECT_TRUE(mese->text().isEmpty()) << id;
                EXPECT_TRUE(form.RigheInfo().join(u'\n').contains(QStringLiteral("Liquidazione IVA"))) << id;
            }
        });
        const std::vector<TMessaggioMostrato> messaggi = Messaggi();
        ASSERT_EQ(messaggi.size(), primaMessaggi + 1);
        const TMessaggioMostrato& m = messaggi.back();
        EXPECT_EQ(m.Tipo, tmInformazione);
        EXPECT_TRUE(m.Testo.contains(QString::fromUtf8(caso.Motivo))) << m.Testo.toStdString();
        EXPECT_TRUE(m.Testo.contains(QStringLiteral("Compilazione › Anagrafica unica › Altri dati, pagina "
                                                    "\"Dati generali\", campo \"Liquidazione IVA\"")))
            << m.Testo.toStdString();
    }
    // Monthly: the same box takes the amount, with no message.
    const size_t primaMessaggi = Messaggi().size();
    Apri([&](TMaskForm& form) {
        ContestoIntercalare = TContestoIntercalare();
        ContestoIntercalare.Liquidazione = QStringLiteral("M");
        ContestoIntercalare.LiqMensileOAnnuale = true;
        auto* mese = TrovaNellaMaschera<QLineEdit>(&form, Colonna(13002, "VH"));
        ASSERT_NE(mese, nullptr);
        QTest::mouseClick(mese, Qt::LeftButton, {}, QPoint(5, mese->height() / 2));
        QApplication::processEvents();
        QTest::keyClicks(mese, QStringLiteral("1000"));
        EXPECT_FALSE(mese->text().isEmpty());
    });
    EXPECT_EQ(Messaggi().size(), primaMessaggi);
}

// VA2 typed as a new user types it, against the ATECO tables the program
// ships: an unknown code or one of eight digits is refused with a message
// and the code before it stays; a known one (dots allowed) shows its
// description in the box "Descrizione" on the line of VA2, which is saved
// with it; nothing is drawn over the other lines of the quadro.
TEST_P(FinestraIntercalare, IlCodiceAttivitaSiControllaSulleTabelleAtecoSpedite) {
    for (const TTabellaGeneraleSpedita& t : TabelleGeneraliSpedite()) {
        if (t.Nome == QStringLiteral("tbgen_2007_atecofin") || t.Nome == QStringLiteral("tbgen_ateco2025")) {
            ASSERT_TRUE(InstallaTabellaGenerale(t)) << t.Nome.toStdString();
        }
    }
    InserisciModulo({QStringLiteral("q_va")}, {QStringLiteral("X")});
    // The mask's own start-up: the ATECO buttons and its labels.
    ServiziIva.CallbackIntercalare = [](uint32_t msg, int32_t w, int32_t l,
                                        THandleEventParams& p) -> int32_t {
        if (msg == MSG_INIT_MASK_FORM) return HandleEventIntercalare(msg, w, l, p);
        if (msg >= MSG_ON_ENTER && msg <= MSG_ON_CLICK)
            return EventiCampiIntercalare(w, l, int(msg - MSG_ON_ENTER));
        return 0;
    };
    struct TCaso {
        const char* Digitato;
        const char* Atteso; // VA2 after leaving it
        bool Rifiutato;     // an error message names the code
        const char* Descrizione;
    };
    const TCaso casi[] = {
        {"999999", "", true, ""},
        {"47614700", "", true, ""},
        {"620100", "620100", false, "Produzione di software non connesso all'edizione"},
        {"999999", "620100", true, "Produzione di software non connesso all'edizione"},
        {"47.61.00", "476100", false, "Commercio al dettaglio di libri nuovi in esercizi specializzati"},
        {"62.01.00", "620100", false, "Produzione di software non connesso all'edizione"},
    };
    Apri([&](TMaskForm& form) {
        auto* codice = TrovaNellaMaschera<QLineEdit>(&form, QStringLiteral("va002001"));
        auto* descrizione = TrovaNellaMaschera<QLineEdit>(&form, QStringLiteral("va_descrizione"));
        ASSERT_NE(codice, nullptr);
        ASSERT_NE(descrizione, nullptr);
        for (const TCaso& c : casi) {
            SCOPED_TRACE(c.Digitato);
            const size_t prima = Messaggi().size();
            if (auto* scorri = form.findChild<QScrollArea*>(QStringLiteral("ScrollBoxSezioni")))
                scorri->ensureWidgetVisible(codice);
            QTest::mouseClick(codice, Qt::LeftButton, {}, QPoint(5, codice->height() / 2));
            codice->selectAll();
            QTest::keyClick(codice, Qt::Key_Delete);
            QTest::keyClicks(codice, QString::fromLatin1(c.Digitato));
            QTest::keyClick(codice, Qt::Key_Tab);
            QApplication::processEvents();
            EXPECT_EQ(GetMaskObjAsString(202, 0).trimmed(), QString::fromLatin1(c.Atteso));
            const std::vector<TMessaggioMostrato> m = Messaggi();
            if (c.Rifiutato) {
                ASSERT_EQ(m.size(), prima + 1);
                EXPECT_EQ(m.back().Tipo, tmErrore);
                EXPECT_TRUE(m.back().Testo.contains(QStringLiteral("Il codice attività \"") +
                                                    QString::fromLatin1(c.Digitato) +
                                                    QStringLiteral("\" non esiste nelle tabelle ATECO")))
                    << m.back().Testo.toStdString();
            } else {
                EXPECT_EQ(m.size(), prima);
            }
            const QString attesa = QString::fromUtf8(c.Descrizione);
            EXPECT_EQ(descrizione->text(), attesa.left(60));
        }
        // The box is the program's: it is not typed into.
        descrizione->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_TRUE(descrizione->isReadOnly());
        // Nothing but the box shows the description: no label drawn over
        // the other lines of the quadro.
        for (QLabel* l : form.findChildren<QLabel*>())
            EXPECT_FALSE(l->text().contains(QStringLiteral("software"))) << l->objectName().toStdString();
        if (auto* scorri = form.findChild<QScrollArea*>(QStringLiteral("ScrollBoxSezioni")))
            scorri->ensureWidgetVisible(codice, 50, 200);
        QApplication::processEvents();
        // The picture of VA with the activity's description.
        QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
        EXPECT_TRUE(form.grab().save(QStringLiteral(IVA_SCREENSHOT_DIR "/va_descrizione_ateco_") +
                                         QString::fromLatin1(GetParam()).toLower() + QStringLiteral(".png"),
                                     "PNG"));
        auto* salva = TrovaNellaMaschera<QToolButton>(&form, QStringLiteral("ButtonSalva"));
        ASSERT_NE(salva, nullptr);
        QTest::mouseClick(salva, Qt::LeftButton);
        EXPECT_TRUE(Attendi([&form] { return form.UltimoSalvataggioRiuscito; }));
    });
    // The code and its description are stored together.
    EXPECT_EQ(Leggi({QStringLiteral("va002001"), QStringLiteral("va_descrizione")}),
              (QStringList{QStringLiteral("620100"),
                           QStringLiteral("Produzione di software non connesso all'edizione")}));
}

} // namespace
