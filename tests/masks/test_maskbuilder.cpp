// The widgets of a mask's pages built over a fixture layout, on the
// offscreen platform; a screenshot of each page is kept in the build tree.

#include "CampiProva.h"
#include "masks/LibMaskBuilder.h"

#include "framework/LibEccezioni.h"
#include "framework/LibGlobals.h"

#include "support/StampaQt.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<TResInfoData> Colonne() {
    return {Colonna("key1", 0, 0),
            Colonna("va1", TIPO_INPUT_STRINGA, 101, 2),
            Colonna("va2", TIPO_INPUT_MEMO, 102),
            Colonna("va3", TIPO_INPUT_CHECKBOX, 103, 1),
            Colonna("va4", TIPO_INPUT_STRINGA, 104, 16),
            Colonna("va5", TIPO_INPUT_MEMO, 105)};
}

// Each marker is followed by blanks enough for its control (a control is
// sized by its type, not by the blanks): text after them stays clear of it.
const char* kMsk = "[Pagina 1]\n"
                   "Titolo=Quadro VA - Informazioni\n"
                   "FilePDFModello=modello.pdf\n"
                   "###\n"
                   "~VA1~ Codice paese:             (sigla di due lettere)\n"
                   "____\n"
                   "Nota ~(facoltativa)~:\n"
                   "<>\n"
                   "<>\n"
                   "[Pagina 2]\n"
                   "###\n"
                   "$VA3$ Barrare:  \n"
                   "Descrizione:                                                         (16 caratteri)\n"
                   "Altre note:\n"
                   "[I102]\n"
                   "NumRighe=3\n"
                   "NumCol=20\n"
                   "[L1-2]\n"
                   "Color=$0000FF\n"
                   "FontColor=$FF0000\n"
                   "FontStyle=fsItalic fsBold\n"
                   "FontSize=10\n";

const char* kHfc = "[va1]\nTitolo=Codice\nTesto=Prima riga$Seconda riga\n";

TEST(BuildMaskPagine, PlacesControlsAndKeepsScreenshots) {
    TMaskPagine pagine;
    BuildMaskPagine(pagine, Colonne(), kMsk, "prova.msk", kHfc, 600);
    pagine.resize(620, 500);
    pagine.show();
    ASSERT_EQ(pagine.Pannelli.size(), 2u);
    EXPECT_EQ(GetPanelSezione(&pagine, 2), pagine.Pannelli[1]);
    EXPECT_EQ(GetGroupSezione(&pagine, 1)->objectName(), "ScrPanel1");
    EXPECT_EQ(GetPanelSezione(&pagine, 3), nullptr);
    EXPECT_EQ(GetPanelSezione(&pagine, 0), nullptr);
    QWidget altro;
    EXPECT_EQ(GetPanelSezione(&altro, 1), nullptr);
    EXPECT_NE(pagine.Gruppi[0]->findChild<QToolButton*>("IstruzioniModello"), nullptr);
    EXPECT_EQ(pagine.Gruppi[1]->findChild<QToolButton*>("IstruzioniModello"), nullptr);

    // Every control sits on its page's panel, sized by its type.
    struct TAtteso {
        const char* Nome;
        int Pagina;
        QSize Dimensione; // invalid: the control keeps its own
    };
    const std::vector<TAtteso> attesi = {
        {"va1", 1, QSize()}, // a short code: measured on its letters, below
        {"va2", 1, QSize(20 * 7 + 6, 60)},
        {"va3", 2, QSize()},
        {"va4", 2, QSize()},
        {"va5", 2, QSize(5 * 7 + 6, 20)}, // no display section: 1 line of
                                          // 5 columns
    };
    ASSERT_EQ(pagine.Controlli.size(), attesi.size());
    for (const auto& a : attesi) {
        auto* c = pagine.Pannelli[size_t(a.Pagina - 1)]->findChild<QWidget*>(a.Nome);
        ASSERT_NE(c, nullptr) << a.Nome;
        EXPECT_EQ(pagine.Modello.Campi.PerNomeCampo(a.Nome)->Sezione, a.Pagina);
        if (a.Dimensione.width() > 0) {
            EXPECT_EQ(c->width(), a.Dimensione.width()) << a.Nome;
        }
        if (a.Dimensione.height() > 0) {
            EXPECT_EQ(c->height(), a.Dimensione.height()) << a.Nome;
        }
    }

    // A code of two characters reads whole in the box whatever the font: its
    // two widest letters, the editor's frame and margins.
    auto* corto = pagine.Pannelli[0]->findChild<QLineEdit*>("va1");
    ASSERT_NE(corto, nullptr);
    EXPECT_GE(corto->width(), corto->fontMetrics().horizontalAdvance(QStringLiteral("MM")) + 8);

    // Sixteen characters may be a codice fiscale: the box is measured on a
    // code of wide letters, never narrower than the layout's 7 pixels each.
    EXPECT_GE(pagine.Pannelli[1]->findChild<QWidget*>(QStringLiteral("va4"))->width(), 16 * 7 + 6);

    // The control stands right of the label text before its marker, on the label's line.
    const auto etichette = pagine.Pannelli[0]->findChildren<TMaskLabel*>(Qt::FindDirectChildrenOnly);
    const TMaskLabel* codice = nullptr;
    for (auto* l : etichette)
        if (l->text().startsWith(" Codice")) codice = l;
    ASSERT_NE(codice, nullptr);
    EXPECT_EQ(codice->text(), " Codice paese              (sigla di due lettere)");
    auto* va1 = pagine.Pannelli[0]->findChild<QWidget*>("va1");
    const int offset = (QFontMetrics(codice->font()).horizontalAdvance(" Codice paese ") + 6) / 5 * 5;
    EXPECT_EQ(va1->pos(), QPoint(codice->x() + offset - 4, codice->y() - 5));
    EXPECT_EQ(codice->y(), 6);

    // No control covers the text that follows its blanks on the line.
    for (const TPaginaMaschera& p : pagine.Modello.Pagine) {
        const QGroupBox* pannello = pagine.Pannelli[size_t(p.Numero - 1)];
        for (const TPosizioneCampo& c : p.Campi) {
            if (!c.TestoDopo) continue;
            const QWidget* controllo = pannello->findChild<QWidget*>(c.Campo->NomeCampo());
            ASSERT_NE(controllo, nullptr);
            const TMaskLabel* etichetta = nullptr;
            for (auto* l : pannello->findChildren<TMaskLabel*>(Qt::FindDirectChildrenOnly))
                if ((l->y() == controllo->y() + 5 || l->y() == controllo->y() + 3) &&
                    l->x() <= controllo->x() && (!etichetta || l->x() > etichetta->x()))
                    etichetta = l;
            ASSERT_NE(etichetta, nullptr) << c.Campo->NomeCampo().toStdString();
            const int testoDopo =
                etichetta->x() + QFontMetrics(etichetta->font())
                                     .horizontalAdvance(etichetta->text().left(c.Colonna + c.Spazio.size()));
            EXPECT_LE(controllo->geometry().right(), testoDopo) << c.Campo->NomeCampo().toStdString();
        }
    }

    // The rule: 2 pixels of silver, and the next line 24 pixels lower.
    const auto regole = pagine.Pannelli[0]->findChildren<QFrame*>(Qt::FindDirectChildrenOnly);
    const QFrame* regola = nullptr;
    for (auto* f : regole)
        if (!qobject_cast<QLabel*>(f) && f->height() == 2) regola = f;
    ASSERT_NE(regola, nullptr);
    EXPECT_EQ(regola->width(), 600 - 8);
    EXPECT_EQ(regola->palette().color(QPalette::Window), QColor(192, 192, 192));
    const TMaskLabel* nota = nullptr;
    for (auto* l : etichette)
        if (l->text().startsWith("Nota")) nota = l;
    ASSERT_NE(nota, nullptr);
    EXPECT_EQ(nota->y(), regola->y() + 24);

    // The line style: "$" colours are blue first.
    const auto etichette2 = pagine.Pannelli[1]->findChildren<TMaskLabel*>(Qt::FindDirectChildrenOnly);
    const TMaskLabel* barrare = nullptr;
    for (auto* l : etichette2)
        if (l->text().contains("Barrare")) barrare = l;
    ASSERT_NE(barrare, nullptr);
    EXPECT_EQ(barrare->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(barrare->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_TRUE(barrare->font().bold());
    EXPECT_TRUE(barrare->font().italic());
    EXPECT_EQ(barrare->font().pointSize(), 10);
    // ... and drawn so (a label over the panel paints its own background).
    const QImage dipinta = pagine.Pannelli[1]->grab().toImage();
    const QPoint angolo = barrare->geometry().bottomRight() - QPoint(1, 1);
    EXPECT_EQ(dipinta.pixelColor(angolo).name(), QColor(255, 0, 0).name());

    // Help from the ".hfc": "$" is a line break.
    EXPECT_EQ(pagine.Modello.Campi.PerNomeCampo("va1")->HelpCaption, "Codice");
    EXPECT_EQ(pagine.Modello.Campi.PerNomeCampo("va1")->HelpText, "Prima riga\r\nSeconda riga");
    EXPECT_TRUE(pagine.Modello.Campi.PerNomeCampo("va2")->HelpText.isEmpty());

    const QDir cartella(QCoreApplication::applicationDirPath());
    for (size_t i = 0; i < pagine.Gruppi.size(); ++i) {
        const QString nome = cartella.filePath(QStringLiteral("maschera_prova_pagina%1.png").arg(i + 1));
        EXPECT_TRUE(pagine.Gruppi[i]->grab().save(nome)) << nome.toStdString();
    }
}

// Help texts: none in recalculation mode (the mask is never shown); a
// section naming a column the table does not have is passed over.
TEST(BuildMaskPagine, HelpTextsFollowTheMode) {
    const QString hfc = QString::fromLatin1(kHfc) + "[inesistente]\nTitolo=Altro\nTesto=Mai\n";
    TMaskPagine ricalcolo;
    ricalcolo.Ricalcolo = true;
    BuildMaskPagine(ricalcolo, Colonne(), kMsk, "prova.msk", hfc, 600);
    TMaskPagine finestra;
    BuildMaskPagine(finestra, Colonne(), kMsk, "prova.msk", hfc, 600);
    for (int i = 0; i < ricalcolo.Modello.Campi.Count(); ++i) {
        EXPECT_TRUE(ricalcolo.Modello.Campi[i].HelpText.isEmpty());
        EXPECT_NE(finestra.Modello.Campi[i].HelpText, "Mai");
    }
    EXPECT_EQ(finestra.Modello.Campi.PerNomeCampo("va1")->HelpCaption, "Codice");
}

TEST(BuildMaskPagine, ThePageButtonCollapsesItsPanel) {
    TMaskPagine pagine;
    BuildMaskPagine(pagine, Colonne(), kMsk, "prova.msk", QString(), 600);
    pagine.show();
    auto* espandi = GetGroupSezione(&pagine, 2)->findChild<QToolButton*>("Espandi");
    ASSERT_NE(espandi, nullptr);
    EXPECT_EQ(espandi->text(), "Pagina 2");
    EXPECT_EQ(GetGroupSezione(&pagine, 1)->findChild<QToolButton*>("Espandi")->text(),
              "Quadro VA - Informazioni");
    espandi->click();
    EXPECT_FALSE(GetPanelSezione(&pagine, 2)->isVisible());
    espandi->click();
    EXPECT_TRUE(GetPanelSezione(&pagine, 2)->isVisible());
}

// Malformed layouts through the widgets too: only the build's exceptions.
TEST(BuildMaskPagine, MutatedLayoutsNeverCrash) {
    const QString base = QString::fromLatin1(kMsk);
    const QString alfabeto = QStringLiteral("~$#:_<>[]=;\r\n 0123456789I\u00e8\ufffd");
    std::mt19937 rng(151);
    for (int i = 0; i < 400; ++i) {
        QString t = base;
        for (int k = 0; k < 1 + int(rng() % 6); ++k) {
            const qsizetype pos = qsizetype(rng() % uint32_t(t.size() + 1));
            if (rng() % 3 == 0)
                t.insert(pos, QString(qsizetype(rng() % 3000), rng() % 2 ? u' ' : u'_'));
            else
                t.insert(pos, alfabeto[qsizetype(rng() % uint32_t(alfabeto.size()))]);
        }
        TMaskPagine pagine;
        try {
            BuildMaskPagine(pagine, Colonne(), t, "prova.msk", kHfc, 600);
            for (auto* p : pagine.Pannelli)
                EXPECT_GE(p->height(), 0);
        } catch (const Exception&) {
        }
    }
}

} // namespace
