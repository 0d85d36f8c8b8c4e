// The program's ribbon as the handler builds it on messages 10 and 50: the
// whole listing against a reference written from the program's layout
// (order, ids, captions with their trailing blanks, kinds, hints), and the
// groups that depend on the software house and on the transmission program.

#include "FixtureIva.h"
#include "RibbonProva.h"

#include "database/LibDB.h"
#include "framework/LibAmbiente.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibMenus.h"
#include "vat/IvaComandi.h"
#include "vat/IvaServizi.h"
#include "vat/LibComandiComuni.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace {

class Ribbon : public IvaProva {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(IvaProva::SetUp());
        ImpostaCopyrightPredefinito();
    }
    TRibbonGroup* Gruppo(const QString& tab, const QString& gruppo) {
        TRibbonTab* t = GetRibbonTab(tab, m_form->Ribbon());
        if (!t) return nullptr;
        for (TRibbonGroup* g : t->Groups())
            if (g->Caption() == gruppo) return g;
        return nullptr;
    }
    std::vector<QString> Gruppi(const QString& tab) {
        std::vector<QString> r;
        if (TRibbonTab* t = GetRibbonTab(tab, m_form->Ribbon()))
            for (TRibbonGroup* g : t->Groups())
                r.push_back(g->Caption());
        return r;
    }
};

INSTANTIATE_TEST_SUITE_P(Motori, Ribbon, ::testing::Values("SQLITE"), NomeMotoreProva);

TEST_P(Ribbon, ComeDalloSchemaDelProgramma) {
    ASSERT_NO_FATAL_FAILURE(AvviaProgrammaIva());
    const QStringList elenco = ElencoRibbon(m_form->Ribbon());
    QFile f(QStringLiteral(IVA_TEST_DATA_DIR) + QStringLiteral("/golden/ribbon_iva.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList atteso = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(elenco.size(), atteso.size());
    for (qsizetype i = 0; i < std::min(elenco.size(), atteso.size()); ++i)
        EXPECT_EQ(elenco[i].toStdString(), atteso[i].toStdString()) << "riga " << i + 1;
    EXPECT_EQ(
        Gruppi(QStringLiteral("Archivi")),
        (std::vector<QString>{QStringLiteral("Anagrafica unica"), QStringLiteral("Dichiarante"),
                              QStringLiteral("Operazioni su archivi"), QStringLiteral("Manutenzione"),
                              QStringLiteral("Stampe personalizzate"), QStringLiteral("Verifica archivi")}));
    // The sub-menu "IVA/26" cannot be chosen from the bar.
    const TBarItem* iva26 = GetBarItemById(m_form->Ribbon(), 1310)->Padre;
    ASSERT_NE(iva26, nullptr);
    EXPECT_FALSE(iva26->Enabled());
}

TEST_P(Ribbon, IGruppiCheDipendonoDallaSoftwareHouseEDalProgrammaDiTrasmissione) {
    struct TCaso {
        QString CompanyName;
        QString Azienda;
        QString CartellaCorrivo;
        QString VersioneCorrivo;
        bool Ricevute;    // "Ricevute e file telematici"
        bool FileEsterno; // 9600
        int Corrivo;      // 0 no group, 1 hidden, 2 shown
    };
    const std::vector<TCaso> casi = {
        {QStringLiteral("Software house"), QStringLiteral("Software house"), QString(), QString(), true, true,
         0},
        {QStringLiteral("Vazavozeru Vodozurudoza"), QStringLiteral("Gamma"), QStringLiteral("/opt/corrivo/"),
         EDIZIONE_CORRIVO_STUDIO, true, false, 2},
        {QStringLiteral("Altra ditta"), QStringLiteral("Altra ditta"), QStringLiteral("/opt/corrivo/"),
         EDIZIONE_CORRIVO_PROFESSIONAL, false, true, 2},
        {QStringLiteral("software house"), QStringLiteral("gamma"), QStringLiteral("/opt/corrivo/"),
         QStringLiteral("BASE|CS-BASE"), false, true, 1},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.CompanyName.toStdString());
        PrgConf.Copyright.CompanyName = c.CompanyName;
        PrgConf.Copyright.Azienda = c.Azienda;
        ServiziIva.GetPathCorrivoSuite = [&c] { return c.CartellaCorrivo; };
        ServiziIva.GetVersioneCorrivoSuite = [&c] { return c.VersioneCorrivo; };
        ASSERT_NO_FATAL_FAILURE(AvviaProgrammaIva());
        EXPECT_EQ(Gruppo(QStringLiteral("Telematico"), QStringLiteral("Ricevute e file telematici")) !=
                      nullptr,
                  c.Ricevute);
        EXPECT_EQ(GetBarItemById(m_form->Ribbon(), 9600) != nullptr, c.FileEsterno);
        TRibbonGroup* corrivo = Gruppo(QStringLiteral("Telematico"), QStringLiteral("Corrivo Suite"));
        EXPECT_EQ(corrivo == nullptr ? 0 : corrivo->isHidden() ? 1 : 2, c.Corrivo);
        // "Telematici" follows in any case, and the program's group ends the tab.
        const std::vector<QString> gruppi = Gruppi(QStringLiteral("Telematico"));
        ASSERT_GE(gruppi.size(), 2u);
        EXPECT_EQ(gruppi[gruppi.size() - 2], QStringLiteral("Telematici"));
        EXPECT_EQ(gruppi.back(), QStringLiteral("Telematico"));
        if (corrivo) {
            EXPECT_EQ(gruppi[gruppi.size() - 3], QStringLiteral("Corrivo Suite"));
            EXPECT_EQ(corrivo->Items().size(), 2u);
        }
        delete m_form;
        m_form = nullptr;
        MainForm = nullptr;
    }
}

// "IVA/26" is the controlling entity's: enabled for a return whose front
// page ticks the group box; for any other return, or none, disabled with
// its tooltip saying why, and the command itself says the same.
TEST_P(Ribbon, IlModelloIva26SoloPerLaControllanteDelGruppo) {
    ASSERT_NO_FATAL_FAILURE(AvviaProgrammaIva());
    const QString controllante = QStringLiteral("01234567897");
    const QString altra = QStringLiteral("12345678903");
    const QString persona = QStringLiteral("RSSMRA80A01H501U");
    ASSERT_NO_FATAL_FAILURE(CreaArchiviIva({{controllante, QStringLiteral("CAPOGRUPPO SPA"), QString()},
                                            {altra, QStringLiteral("ALTRA SRL"), QString()},
                                            {persona, QStringLiteral("ROSSI"), QStringLiteral("MARIO")}}));
    UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0) +
                             QStringLiteral(" set grupiva_c = 'X' where key1 = ?"),
                         {controllante});
    const TBarItem* voce = GetBarItemById(m_form->Ribbon(), 1310);
    ASSERT_NE(voce, nullptr);
    const TBarItem* iva26 = voce->Padre;
    ASSERT_NE(iva26, nullptr);
    ASSERT_NE(iva26->Bottone, nullptr);

    struct TCaso {
        QString Codice;
        bool Abilitato;
        const char* Motivo;
    };
    for (const TCaso& c :
         {TCaso{QString(), false, "Selezionare come dichiarante"}, TCaso{controllante, true, ""},
          TCaso{altra, false, "non è barrata la casella"}, TCaso{persona, false, "persona fisica"}}) {
        SCOPED_TRACE(c.Codice.toStdString());
        ImpostaDichiarante(c.Codice);
        Messaggio(MSG_AFTER_CONVALIDA_DICHIARANTE);
        EXPECT_EQ(iva26->Enabled(), c.Abilitato);
        EXPECT_EQ(iva26->Bottone->isEnabled(), c.Abilitato);
        EXPECT_EQ(MotivoIva26NonDisponibile().isEmpty(), c.Abilitato);
        if (c.Abilitato) continue;
        EXPECT_TRUE(iva26->Bottone->toolTip().contains(QString::fromUtf8(c.Motivo)))
            << iva26->Bottone->toolTip().toStdString();
        // The command, reached another way, tells the same and does nothing.
        bool eseguito = false;
        ServiziIva.StampaModelloIva26 = [&eseguito] { eseguito = true; };
        const size_t prima = Messaggi().size();
        Messaggio(MSG_ON_MENU, 1310);
        EXPECT_FALSE(eseguito);
        ASSERT_EQ(Messaggi().size(), prima + 1);
        EXPECT_TRUE(Messaggi().back().Testo.contains(QString::fromUtf8(c.Motivo)));
    }
    // The box ticked later (the front page saved and closed) enables it.
    ImpostaDichiarante(altra);
    UniDB->EseguiDiretto(QStringLiteral("update ") + GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0) +
                             QStringLiteral(" set grupiva_c = 'X' where key1 = ?"),
                         {altra});
    Messaggio(MSG_AFTER_FREE_MASKFORM, ID_RES_FRONTESPIZIO);
    EXPECT_TRUE(iva26->Enabled());
}

} // namespace

namespace {

// The width a button's caption needs: its widest line, as a button two lines
// high may put a caption of several words on two lines.
int LarghezzaDidascalia(const QToolButton* b) {
    const QFontMetrics fm = b->fontMetrics();
    int larghezza = fm.horizontalAdvance(b->text());
    if (b->menu() || b->height() < 2 * fm.height()) return larghezza;
    const QStringList parole = b->text().split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < parole.size(); ++i)
        larghezza = std::min(larghezza, std::max(fm.horizontalAdvance(parole.mid(0, i).join(u' ')),
                                                 fm.horizontalAdvance(parole.mid(i).join(u' '))));
    return larghezza;
}

} // namespace

// Every tab of the program's ribbon in a window as wide as an office screen:
// no button is narrower than its caption and no group's name is cut; a page
// whose groups do not fit scrolls sideways. Each tab leaves its picture in
// the build folder.
TEST_P(Ribbon, OgniDidascaliaSiLeggeIntera) {
    ASSERT_NO_FATAL_FAILURE(AvviaProgrammaIva());
    m_form->resize(1280, 800);
    QCoreApplication::processEvents();
    TRibbon* ribbon = m_form->Ribbon();
    QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
    int mostrate = 0;
    for (TRibbonTab* t : ribbon->Tabs()) {
        if (!ribbon->IsTabVisibile(t)) continue;
        ++mostrate;
        SCOPED_TRACE(t->Caption().toStdString());
        ribbon->SetActiveTab(t);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        for (const QToolButton* b : t->findChildren<QToolButton*>()) {
            if (!b->isVisibleTo(t)) continue;
            EXPECT_GE(b->width(), LarghezzaDidascalia(b) + 4) << b->text().toStdString();
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        }
        for (const QLabel* l : t->findChildren<QLabel*>()) {
            if (!l->isVisibleTo(t)) continue;
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
        }
        // What does not fit can be reached.
        const int larghezza = t->widget()->minimumSizeHint().width();
        if (larghezza > t->viewport()->width()) {
            EXPECT_TRUE(t->Scorre());
            EXPECT_TRUE(t->horizontalScrollBar()->isVisible());
            EXPECT_GE(t->horizontalScrollBar()->maximum(), larghezza - t->viewport()->width());
        }
        EXPECT_TRUE(ribbon->grab().save(QStringLiteral(IVA_SCREENSHOT_DIR) + QStringLiteral("/ribbon_") +
                                            t->Caption().toLower().replace(u' ', u'_') +
                                            QStringLiteral(".png"),
                                        "PNG"));
    }
    EXPECT_GE(mostrate, 4);
}
