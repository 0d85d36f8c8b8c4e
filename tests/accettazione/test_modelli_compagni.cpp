// The companion models reached as a user reaches them, on a fresh
// installation and on both engines: the company's return with its front
// page (controlling entity of a VAT group), the intermediary set up, then the
// model IVA 74 bis opened from the tree of quadri, filled in, printed and
// filed with the buttons of its own bar, its "Stampa" button printing the
// official form too; the model IVA 26 front page opened from the "IVA/26" menu,
// its CA and CB lists from the tree, printed and filed from their bar; then
// a group of three controlled companies, their registry cards made first,
// entered row by row in the lists with the lists' own buttons; and the
// annual return's own filing file taken back by another installation at its
// start. The PDFs are
// read back with poppler, the filing files with the independent reader, and
// no error window may appear on the way.

#include "FixtureMainForm.h"
#include "LettoreTelematico.h"
#include "widgets/FixtureWidgets.h"

#include "ProgrammaIva.h"
#include "pdf/SupportoPdf.h"
#include "support/FileProva.h"
#include "support/FinestreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibMainForm.h"
#include "masks/LibMaskForm.h"
#include "taxpayers/LibRegistroTelematici.h"
#include "widgets/LibBatchForm.h"
#include "widgets/LibDBGridForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <iostream>
#include <map>

#include "PercorsoUtente.h"

using namespace PercorsoUtente;

namespace {

const QString CF_FIRMATARIO = QStringLiteral("RSSMRA80A01H501U");
QString PartitaIvaSocieta() {
    return PartitaIva(QStringLiteral("2345678901"));
}
QString PartitaIvaControllata() {
    return PartitaIva(QStringLiteral("3456789012"));
}
// The group of the controlling company: three controlled companies, the
// first the one above.
QStringList PartiteIvaControllate() {
    return {PartitaIvaControllata(), PartitaIva(QStringLiteral("4567890123")),
            PartitaIva(QStringLiteral("5678901234"))};
}
QStringList DenominazioniControllate() {
    return {QStringLiteral("PRIMA CONTROLLATA SRL"), QStringLiteral("SECONDA CONTROLLATA SRL"),
            QStringLiteral("TERZA CONTROLLATA SPA")};
}
const QString DENOMINAZIONE = QStringLiteral("CAPOGRUPPO SPA");

constexpr int CMD_ANAGRAFICA_UNICA = 9300;
constexpr int CMD_INTERMEDIARI = 9700;
constexpr int CMD_INTERMEDIARIO_ATTIVO = 9701;
// The entries of the "IVA/26" menu of the compile tab.
constexpr int CMD_IVA26_FRONTESPIZIO = 1311;

constexpr int TEMPO_MASSIMO_MS = 150000;

// A button of a mask's bars by the caption the user reads on it (a
// caption's trailing blank is not read).
void PremiCaption(QWidget* finestra, const QString& caption) {
    QToolButton* trovato = nullptr;
    for (QToolButton* b : finestra->findChildren<QToolButton*>())
        if (b->text().trimmed() == caption && b->isVisibleTo(finestra)) trovato = b;
    ASSERT_NE(trovato, nullptr) << "nessun bottone \"" << caption.toStdString() << "\"";
    ASSERT_TRUE(trovato->isVisible()) << caption.toStdString();
    ASSERT_TRUE(trovato->isEnabled()) << caption.toStdString();
    QTest::mouseClick(trovato, Qt::LeftButton);
    QApplication::processEvents();
}

// An entry of a sub-menu of the main window's ribbon, chosen by its caption.
void VoceMenu(int id, const QString& caption) {
    QAction* voce = nullptr;
    for (QAction* a : MainForm->findChildren<QAction*>(QStringLiteral("BarItem%1").arg(id)))
        voce = a;
    ASSERT_NE(voce, nullptr) << "voce " << id;
    EXPECT_EQ(voce->text(), caption);
    ASSERT_TRUE(voce->isEnabled()) << voce->toolTip().toStdString();
    auto* menu = qobject_cast<QMenu*>(voce->parent());
    ASSERT_NE(menu, nullptr);
    // The menu's button shows it; the entry is chosen in it.
    for (QToolButton* b : MainForm->findChildren<QToolButton*>())
        if (b->menu() == menu) {
            ASSERT_TRUE(b->isEnabled()) << b->toolTip().toStdString();
            break;
        }
    voce->trigger();
    QApplication::processEvents();
}

// An entry of a sub-menu of the main window's ribbon, reached by the
// captions the user reads: the tab, the group, the menu's button, then the
// entry in its menu.
void VoceMenuPerCaption(const QStringList& percorso, const QString& voce) {
    QToolButton* bottone = BottonePerCaption(percorso);
    ASSERT_NE(bottone, nullptr);
    ASSERT_TRUE(bottone->isVisible()) << percorso.join(QStringLiteral(" › ")).toStdString();
    ASSERT_TRUE(bottone->isEnabled()) << bottone->toolTip().toStdString();
    ASSERT_NE(bottone->menu(), nullptr) << percorso.join(QStringLiteral(" › ")).toStdString();
    QAction* trovata = nullptr;
    for (QAction* a : bottone->menu()->actions())
        if (a->text().remove(u'&') == voce && a->isVisible()) trovata = a;
    ASSERT_NE(trovata, nullptr) << "nessuna voce \"" << voce.toStdString() << "\"";
    ASSERT_TRUE(trovata->isEnabled()) << trovata->toolTip().toStdString();
    trovata->trigger();
    QApplication::processEvents();
}

// guida drives the mask that opens next; it must leave it closed.
void GuidaMaschera(const QString& nome, const std::function<void(TMaskForm*)>& guida, bool& guidata) {
    QuandoAperta<TMaskForm>(QStringLiteral("MaskForm"), [&guidata, guida, nome](TMaskForm* f) {
        guidata = true;
        Attiva(f);
        guida(f);
        if (f->isVisible()) {
            ADD_FAILURE() << "maschera " << nome.toStdString() << " rimasta aperta";
            f->close();
        }
    });
}

void ApriQuadro(const QString& sigla, const std::function<void(TMaskForm*)>& guida) {
    QTreeWidgetItem* nodo = NodoQuadro(sigla);
    ASSERT_NE(nodo, nullptr) << sigla.toStdString();
    QTreeWidget* albero = nodo->treeWidget();
    if (nodo->parent()) nodo->parent()->setExpanded(true);
    bool guidata = false;
    GuidaMaschera(sigla, guida, guidata);
    albero->scrollToItem(nodo);
    const QRect riga = albero->visualItemRect(nodo);
    QTest::mouseClick(albero->viewport(), Qt::LeftButton, Qt::NoModifier, riga.center());
    QTest::mouseDClick(albero->viewport(), Qt::LeftButton, Qt::NoModifier, riga.center());
    QApplication::processEvents();
    EXPECT_TRUE(guidata) << sigla.toStdString();
}

// The PDFs of a folder whose names contain the text.
QStringList PdfCon(const QString& cartella, const QString& testo) {
    QStringList trovati;
    for (const QFileInfo& fi : QDir(cartella).entryInfoList(QDir::Files))
        if (fi.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0 &&
            fi.fileName().contains(testo))
            trovati << fi.absoluteFilePath();
    return trovati;
}

} // namespace

class ModelliCompagni : public TPercorsoProgramma {
protected:
    void Programma(const std::function<void()>& percorso) { EseguiPercorso(percorso, TEMPO_MASSIMO_MS); }

    // Every text the program showed from the request n on.
    QString TestiDa(size_t n) {
        QString t;
        for (size_t i = n; i < m_ui->Richieste.size(); ++i) {
            const TRichiestaUi& q = m_ui->Richieste[i].Richiesta;
            t += q.Testo + u'\n' + q.Righe.join(u'\n') + u'\n';
        }
        return t;
    }

    // The filing file of the register whose name holds the kind, with its
    // full path; empty when there is none.
    QString Telematico(const QString& tipo) {
        for (const QVariantList& r :
             Righe(QStringLiteral("select nomefile from ") + GetNomeTabellaRes(496, 0))) {
            const QString nome = r.value(0).toString().trimmed();
            if (nome.contains(tipo)) return PrgConf.Dirs.TelematiciTemp + nome;
        }
        return QString();
    }

    void Preparazione(bool controllante = true);
    void VerificaDichiarazione();
    void Iva74bis();
    void Iva26();
    void FrontespizioEControllante26();
    void Iva26Gruppo();
    void StampaETelematico26(TMaskForm* f);

    // What the road leaves behind.
    QString m_pdf74bis;
    QString m_telematico74bis;
    QString m_pdf26;
    QString m_telematico26;
    size_t m_richiesteTelematici = 0;
};

INSTANTIATE_TEST_SUITE_P(Motori, ModelliCompagni, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// The signatory, the company with its front page (controlling entity of a
// VAT group, unless told otherwise) and the intermediary that sends the files.
void ModelliCompagni::Preparazione(bool controllante) {
    m_ui->ScriviEPremi(CF_FIRMATARIO, 0);
    const size_t richiestePrima = m_ui->Richieste.size();
    bool schedaFirmatario = false;
    QuandoAperta<TMaskForm>(
        QStringLiteral("MaskForm"),
        [&](TMaskForm* f) {
            schedaFirmatario = true;
            Attiva(f);
            Scrivi(f, QStringLiteral("cogn_rag_s"), QStringLiteral("ROSSI"));
            Scrivi(f, QStringLiteral("nome"), QStringLiteral("MARIO"));
            Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
        },
        15000, [&](TMaskForm*) { return m_ui->Richieste.size() > richiestePrima; });
    ASSERT_NO_FATAL_FAILURE(Comando(CMD_ANAGRAFICA_UNICA));
    ASSERT_TRUE(schedaFirmatario);

    bool schedaSocieta = false;
    bool frontespizio = false;
    QuandoAperta<TMaskForm>(QStringLiteral("MaskForm"), [&](TMaskForm* f) {
        schedaSocieta = true;
        Attiva(f);
        Scrivi(f, QStringLiteral("cogn_rag_s"), DENOMINAZIONE);
        Scrivi(f, QStringLiteral("codcom"), QStringLiteral("H501"));
        Scrivi(f, QStringLiteral("cap_r"), QStringLiteral("00184"));
        Scrivi(f, QStringLiteral("indirizz_r"), QStringLiteral("NAZIONALE"));
        Scrivi(f, QStringLiteral("n_civico_r"), QStringLiteral("10"));
        QuandoAperta<TMaskForm>(QStringLiteral("MaskForm"), [&](TMaskForm* fr) {
            frontespizio = true;
            Attiva(fr);
            Scrivi(fr, QStringLiteral("cfrapprleg"), CF_FIRMATARIO);
            Scrivi(fr, QStringLiteral("codcarica"), QStringLiteral("1"));
            Scrivi(fr, QStringLiteral("key4"), CfIntermediario());
            Scrivi(fr, QStringLiteral("key5"), QStringLiteral("10/03/2025"));
            Spunta(fr, QStringLiteral("key16"));
            Spunta(fr, QStringLiteral("key17"));
            if (controllante) Spunta(fr, QStringLiteral("grupiva_c"));
            Premi(fr, QStringLiteral("ButtonSalvaEdEsci"));
        });
        Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
    });
    ASSERT_NO_FATAL_FAILURE(ScegliDichiarante(PartitaIvaSocieta()));
    ASSERT_TRUE(schedaSocieta);
    ASSERT_TRUE(frontespizio);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, PartitaIvaSocieta());
    {
        const auto r = Righe(QStringLiteral("select grupiva_c from ") + GetNomeTabellaRes(3, 0) +
                                 QStringLiteral(" where key1 = ?"),
                             {PartitaIvaSocieta()});
        ASSERT_EQ(r.size(), 1) << "il frontespizio non è stato salvato";
        ASSERT_EQ(r.front().value(0).toString().trimmed(), controllante ? QStringLiteral("X") : QString());
    }

    bool archivio = false;
    QuandoAperta<TMaskForm>(QStringLiteral("MaskForm"), [&](TMaskForm* f) {
        archivio = true;
        Attiva(f);
        if (auto* selezione = Controllo<QLineEdit>(f, QStringLiteral("EditSelezione"))) {
            QTest::mouseClick(selezione, Qt::LeftButton);
            QTest::keyClicks(selezione, CfIntermediario());
            QTest::keyClick(selezione, Qt::Key_Tab);
        }
        Scrivi(f, QStringLiteral("cognome"), QStringLiteral("BIANCHI"));
        Scrivi(f, QStringLiteral("nome"), QStringLiteral("LUCA"));
        Scrivi(f, QStringLiteral("tipo_utent"), QStringLiteral("10"));
        Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
        if (f->isVisible()) {
            ADD_FAILURE() << "l'intermediario non è stato salvato";
            f->close();
        }
    });
    ASSERT_NO_FATAL_FAILURE(Comando(CMD_INTERMEDIARI));
    ASSERT_TRUE(archivio);
    bool elenco = false;
    QuandoAperta<TDBGridForm>(QStringLiteral("DBGridForm"), [&](TDBGridForm* g) {
        elenco = true;
        EXPECT_TRUE(g->LocateValue(QStringLiteral("key1"), CfIntermediario()));
        QTest::mouseClick(g->BtnOk, Qt::LeftButton);
    });
    ASSERT_NO_FATAL_FAILURE(Comando(CMD_INTERMEDIARIO_ATTIVO));
    ASSERT_TRUE(elenco);
    // Back to the compile mode, the company's return current.
    ASSERT_NO_FATAL_FAILURE(ScegliDichiarante(PartitaIvaSocieta()));
}

// "Dichiarazione verificata" ticked under the tree for the company's
// annual return; its own front page then opens for reading only.
void ModelliCompagni::VerificaDichiarazione() {
    ASSERT_NO_FATAL_FAILURE(ScegliDichiarante(PartitaIvaSocieta()));
    auto* verificata = Controllo<QCheckBox>(MainForm, QStringLiteral("CheckBoxVerificata"));
    ASSERT_NE(verificata, nullptr);
    QTest::mouseClick(verificata, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(verificata->isChecked()) << TestiDa(0).toStdString();

    const size_t prima = m_ui->Richieste.size();
    ASSERT_NO_FATAL_FAILURE(ApriQuadro(QStringLiteral("FR"), [&](TMaskForm* f) {
        EXPECT_TRUE(f->windowTitle().endsWith(QStringLiteral("(Quadro di sola consultazione)")))
            << f->windowTitle().toStdString();
        EXPECT_TRUE(f->QuadroSolaConsultazione());
        EXPECT_FALSE(Controllo<QAbstractButton>(f, QStringLiteral("ButtonSalvaEdEsci"))->isVisible());
        Premi(f, QStringLiteral("ButtonEsci"));
    }));
    EXPECT_TRUE(TestiDa(prima).contains(QStringLiteral("Quadro di sola consultazione")))
        << TestiDa(prima).toStdString();
}

// Model IVA 74 bis from the tree: its settlement typed, then the buttons
// of its bar, each run on what the mask shows (not yet saved).
void ModelliCompagni::Iva74bis() {
    ASSERT_NO_FATAL_FAILURE(ApriQuadro(QStringLiteral("74 bis"), [&](TMaskForm* f) {
        Scrivi(f, QStringLiteral("a10_1"), QStringLiteral("21000"));
        Scrivi(f, QStringLiteral("a13_1"), QStringLiteral("1000"));
        Spunta(f, QStringLiteral("key16"));
        const size_t prima = m_ui->Richieste.size();
        ASSERT_NO_FATAL_FAILURE(PremiCaption(f, QStringLiteral("Modello IVA/74 bis")));
        const QStringList pdf = PdfCon(PrgConf.Dirs.Documenti, QStringLiteral("74 bis"));
        ASSERT_EQ(pdf.size(), 1) << TestiDa(prima).toStdString();
        m_pdf74bis = pdf.first();
        // No program opens PDFs here: the user is told where the file is.
        EXPECT_TRUE(TestiDa(prima).contains(QFileInfo(m_pdf74bis).absoluteFilePath()))
            << TestiDa(prima).toStdString();

        m_richiesteTelematici = m_ui->Richieste.size();
        ASSERT_NO_FATAL_FAILURE(PremiCaption(f, QStringLiteral("Telematico IVA/74 bis")));
        m_telematico74bis = Telematico(QStringLiteral("IVA74"));
        ASSERT_FALSE(m_telematico74bis.isEmpty()) << TestiDa(m_richiesteTelematici).toStdString();

        // The mask's own print ("Stampa", F4) is the official form too, kept
        // with the other prints under the same name.
        const QStringList primaStampa = QDir(PrgConf.Dirs.Documenti).entryList(QDir::Files);
        const size_t primaRichieste = m_ui->Richieste.size();
        QFile::remove(m_pdf74bis);
        Premi(f, QStringLiteral("ButtonStampa"));
        EXPECT_EQ(QDir(PrgConf.Dirs.Documenti).entryList(QDir::Files), primaStampa)
            << TestiDa(primaRichieste).toStdString();
        EXPECT_TRUE(QFileInfo::exists(m_pdf74bis)) << TestiDa(primaRichieste).toStdString();
        EXPECT_TRUE(TestiDa(primaRichieste).contains(QFileInfo(m_pdf74bis).absoluteFilePath()))
            << TestiDa(primaRichieste).toStdString();
        Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
    }));
    const auto r = Righe(QStringLiteral("select a14_1 from ") + GetNomeTabellaRes(14, 0) +
                             QStringLiteral(" where key1 = ?"),
                         {PartitaIvaSocieta()});
    ASSERT_EQ(r.size(), 1) << "il modello IVA 74 bis non è stato salvato";
    EXPECT_EQ(r.front().value(0).toDouble(), 20000);
}

// Model IVA 26: the front page from the "IVA/26" menu, the controlling
// company in the CA list opened from the tree.
void ModelliCompagni::FrontespizioEControllante26() {
    bool frontespizio = false;
    GuidaMaschera(
        QStringLiteral("IVA 26 FR"),
        [&](TMaskForm* f) {
            Scrivi(f, QStringLiteral("tipo"), QStringLiteral("A"));
            Scrivi(f, QStringLiteral("codcarica"), QStringLiteral("1"));
            Spunta(f, QStringLiteral("firma"));
            Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
        },
        frontespizio);
    ASSERT_NO_FATAL_FAILURE(VoceMenu(CMD_IVA26_FRONTESPIZIO, QStringLiteral("Frontespizio")));
    ASSERT_TRUE(frontespizio) << "il frontespizio IVA 26 non si è aperto dal menu";
    ASSERT_EQ(Righe(QStringLiteral("select key1 from ") + GetNomeTabellaRes(18, 0) +
                        QStringLiteral(" where key1 = ?"),
                    {PartitaIvaSocieta()})
                  .size(),
              1)
        << "il frontespizio IVA 26 non è stato salvato";

    ASSERT_NO_FATAL_FAILURE(ApriQuadro(QStringLiteral("IVA 26 CA"), [&](TMaskForm* f) {
        Scrivi(f, QStringLiteral("data"), QStringLiteral("01/01/2025"));
        Scrivi(f, QStringLiteral("partiva"), PartitaIvaSocieta());
        Scrivi(f, QStringLiteral("codice1"), QStringLiteral("1"));
        Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
    }));
}

// Model IVA 26 with one controlled company; the print and the filing file
// from the bar of the CB list.
void ModelliCompagni::Iva26() {
    ASSERT_NO_FATAL_FAILURE(FrontespizioEControllante26());
    ASSERT_NO_FATAL_FAILURE(ApriQuadro(QStringLiteral("IVA 26 CB"), [&](TMaskForm* f) {
        Scrivi(f, QStringLiteral("data"), QStringLiteral("01/02/2025"));
        Scrivi(f, QStringLiteral("partiva"), PartitaIvaControllata());
        Scrivi(f, QStringLiteral("partivactr"), PartitaIvaSocieta());
        Scrivi(f, QStringLiteral("codice"), QStringLiteral("1"));
        ASSERT_NO_FATAL_FAILURE(StampaETelematico26(f));
        Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
    }));
    EXPECT_EQ(Righe(QStringLiteral("select key2 from ") + GetNomeTabellaRes(17, 0) +
                        QStringLiteral(" where key1 = ?"),
                    {PartitaIvaSocieta()})
                  .size(),
              1)
        << "la riga della sezione CB non è stata salvata";
}

// The print and the filing file of the model, from the bar of the list
// shown in f.
void ModelliCompagni::StampaETelematico26(TMaskForm* f) {
    const size_t prima = m_ui->Richieste.size();
    ASSERT_NO_FATAL_FAILURE(PremiCaption(f, QStringLiteral("Modello IVA/26")));
    const QStringList pdf = PdfCon(PrgConf.Dirs.Documenti, QStringLiteral("IVA 26"));
    ASSERT_EQ(pdf.size(), 1) << TestiDa(prima).toStdString();
    m_pdf26 = pdf.first();
    const size_t primaTelematico = m_ui->Richieste.size();
    ASSERT_NO_FATAL_FAILURE(PremiCaption(f, QStringLiteral("Telematico IVA/26")));
    m_telematico26 = Telematico(QStringLiteral("IVA-26"));
    ASSERT_FALSE(m_telematico26.isEmpty()) << TestiDa(primaTelematico).toStdString();
}

namespace {

// The rows of a list typed one after the other: each row's fields (column,
// text) typed into the row the mask shows, "Salva" to store it, "Nuovo" for
// the next one. The last row is left typed and not yet saved.
void RigheElenco(TMaskForm* f, const QList<QList<QPair<QString, QString>>>& righe) {
    for (qsizetype n = 0; n < righe.size(); ++n) {
        if (n > 0) {
            ASSERT_NO_FATAL_FAILURE(PremiCaption(f, QStringLiteral("Salva")));
            ASSERT_EQ(f->EditMode(), emModifica) << "riga " << n << " non salvata";
            ASSERT_NO_FATAL_FAILURE(PremiCaption(f, QStringLiteral("Nuovo")));
        }
        ASSERT_EQ(f->CurrKey2, n + 1);
        ASSERT_EQ(f->EditMode(), emInserimento) << "riga " << n + 1;
        for (const auto& [colonna, testo] : righe[n])
            Scrivi(f, colonna, testo);
    }
}

} // namespace

// Model IVA 26 of a group with three controlled companies: each of them
// added as a new row of the CA list of the controlled companies and of the
// CB list, then the print and the filing file from the bar of the CB list,
// the last row still on screen.
void ModelliCompagni::Iva26Gruppo() {
    const QStringList controllate = PartiteIvaControllate();
    // The controlled companies' cards in the registry, each code asked by
    // the registry's command.
    for (qsizetype n = 0; n < controllate.size(); ++n) {
        m_ui->ScriviEPremi(controllate[n], 0);
        const size_t richiestePrima = m_ui->Richieste.size();
        bool scheda = false;
        QuandoAperta<TMaskForm>(
            QStringLiteral("MaskForm"),
            [&](TMaskForm* f) {
                scheda = true;
                Attiva(f);
                Scrivi(f, QStringLiteral("cogn_rag_s"), DenominazioniControllate()[n]);
                Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
                if (f->isVisible()) {
                    ADD_FAILURE() << "la scheda di " << controllate[n].toStdString()
                                  << " non è stata salvata";
                    f->close();
                }
            },
            15000, [&](TMaskForm*) { return m_ui->Richieste.size() > richiestePrima; });
        ASSERT_NO_FATAL_FAILURE(Comando(CMD_ANAGRAFICA_UNICA));
        ASSERT_TRUE(scheda) << controllate[n].toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(ScegliDichiarante(PartitaIvaSocieta()));
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, PartitaIvaSocieta());

    ASSERT_NO_FATAL_FAILURE(FrontespizioEControllante26());
    ASSERT_NO_FATAL_FAILURE(ApriQuadro(QStringLiteral("IVA 26 CA1"), [&](TMaskForm* f) {
        QList<QList<QPair<QString, QString>>> righe;
        for (const QString& piva : controllate)
            righe.append({{QStringLiteral("data"), QStringLiteral("01/01/2025")},
                          {QStringLiteral("partiva"), piva},
                          {QStringLiteral("partivactr"), PartitaIvaSocieta()},
                          {QStringLiteral("percent"), QStringLiteral("100")},
                          {QStringLiteral("codice"), QStringLiteral("1")}});
        ASSERT_NO_FATAL_FAILURE(RigheElenco(f, righe));
        Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
    }));
    ASSERT_NO_FATAL_FAILURE(ApriQuadro(QStringLiteral("IVA 26 CB"), [&](TMaskForm* f) {
        QList<QList<QPair<QString, QString>>> righe;
        for (const QString& piva : controllate)
            righe.append({{QStringLiteral("data"), QStringLiteral("01/02/2025")},
                          {QStringLiteral("partiva"), piva},
                          {QStringLiteral("partivactr"), PartitaIvaSocieta()},
                          {QStringLiteral("percent"), QStringLiteral("100")},
                          {QStringLiteral("codice"), QStringLiteral("1")}});
        ASSERT_NO_FATAL_FAILURE(RigheElenco(f, righe));
        ASSERT_NO_FATAL_FAILURE(StampaETelematico26(f));
        Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
    }));
    for (const int tabella : {16, 17}) {
        const auto righe =
            Righe(QStringLiteral("select key2, partiva, partivactr from ") + GetNomeTabellaRes(tabella, 0) +
                      QStringLiteral(" where key1 = ? order by key2"),
                  {PartitaIvaSocieta()});
        ASSERT_EQ(righe.size(), 3) << "tabella " << tabella;
        for (int n = 0; n < 3; ++n) {
            EXPECT_EQ(righe[n].value(0).toInt(), n + 1) << "tabella " << tabella;
            EXPECT_EQ(righe[n].value(1).toString().trimmed(), controllate[n]) << "tabella " << tabella;
            EXPECT_EQ(righe[n].value(2).toString().trimmed(), PartitaIvaSocieta()) << "tabella " << tabella;
        }
    }
}

TEST_P(ModelliCompagni, StampaETelematicoDalleMaschereDeiModelli) {
    ASSERT_NO_FATAL_FAILURE(Programma([this] {
        ASSERT_NO_FATAL_FAILURE(Preparazione());
        ASSERT_NO_FATAL_FAILURE(Iva74bis());
        ASSERT_NO_FATAL_FAILURE(Iva26());
    }));
    EXPECT_EQ(FinestreDiErrore(), QStringList());

    // The 74 bis print: the official form, the taxpayer and the settlement.
    ASSERT_FALSE(m_pdf74bis.isEmpty());
    EXPECT_TRUE(m_pdf74bis.startsWith(PrgConf.Dirs.Documenti)) << m_pdf74bis.toStdString();
    EXPECT_TRUE(
        QFileInfo(m_pdf74bis).absolutePath().endsWith(QStringLiteral("Documenti/Dichiarazione IVA - 2025")))
        << m_pdf74bis.toStdString();
    const QString testo74bis = TestoPagine(m_pdf74bis).join(u'\n');
    EXPECT_TRUE(testo74bis.contains(PartitaIvaSocieta())) << testo74bis.toStdString();
    EXPECT_TRUE(testo74bis.contains(DENOMINAZIONE)) << testo74bis.toStdString();
    // Whole euros with the thousands point, as the annual return prints them.
    EXPECT_TRUE(testo74bis.contains(QStringLiteral("20.000"))) << testo74bis.toStdString();
    EXPECT_FALSE(testo74bis.contains(QStringLiteral("20000,00"))) << testo74bis.toStdString();
    // The companion models' prints are named as the annual return's:
    // taxpayer, program, model.
    EXPECT_EQ(QFileInfo(m_pdf74bis).fileName(),
              PartitaIvaSocieta() + QStringLiteral("-IVA-Modello IVA 74 bis.PDF"));

    // The 74 bis filing file: supply IVB18, the company in record B.
    {
        TLettoreTelematico lettore;
        ASSERT_TRUE(lettore.Leggi(m_telematico74bis)) << lettore.Errori().join(u'\n').toStdString();
        ASSERT_EQ(lettore.Conta('B'), 1);
        for (const TRecordLetto& r : lettore.Record()) {
            if (r.Tipo() == 'B') {
                EXPECT_EQ(r.CodiceFiscale().trimmed(), PartitaIvaSocieta());
            }
        }
        QFile f(m_telematico74bis);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("IVB18"));
    }

    // The IVA 26 print: named as the annual print (the return's key), its
    // front page and the lists' page.
    ASSERT_FALSE(m_pdf26.isEmpty());
    EXPECT_EQ(QFileInfo(m_pdf26).fileName(), PartitaIvaSocieta() + QStringLiteral("-IVA-Modello IVA 26.PDF"));
    const QStringList pagine26 = TestoPagine(m_pdf26);
    ASSERT_GE(pagine26.size(), 2);
    EXPECT_TRUE(pagine26[0].trimmed().startsWith(QStringLiteral("Modello IVA 26 - Frontespizio")));
    EXPECT_TRUE(pagine26.join(u'\n').contains(PartitaIvaControllata()));

    // The IVA 26 filing file: supply IVG10, the CA and CB items.
    TLettoreTelematico lettore;
    ASSERT_TRUE(lettore.Leggi(m_telematico26)) << lettore.Errori().join(u'\n').toStdString();
    ASSERT_EQ(lettore.Conta('B'), 1);
    std::map<QString, QString> item;
    for (const TRecordLetto& r : lettore.Record())
        if (r.Tipo() == 'C')
            for (const TItemLetto& i : r.Item())
                item[i.Codice] = i.Valore.trimmed();
    EXPECT_EQ(item[QStringLiteral("CA001002")], PartitaIvaSocieta());
    EXPECT_EQ(item[QStringLiteral("CB001002")], PartitaIvaControllata());
    EXPECT_EQ(item[QStringLiteral("CB001005")], PartitaIvaSocieta());
    EXPECT_EQ(Importo(item[QStringLiteral("CB001010")]), 1);
    QFile f(m_telematico26);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("IVG10"));
}

// Model IVA 26 is a communication of its own: once the controlling
// company's annual return is ticked "verificata", its front page, reached
// by the captions of the compile tab that the model's print names when the
// page is still empty, is filled in, printed and filed as before, while the
// annual return's own quadri stay for reading only.
TEST_P(ModelliCompagni, Iva26DopoLaDichiarazioneVerificata) {
    size_t primaIva26 = 0;
    ASSERT_NO_FATAL_FAILURE(Programma([&] {
        ASSERT_NO_FATAL_FAILURE(Preparazione());
        ASSERT_NO_FATAL_FAILURE(VerificaDichiarazione());
        primaIva26 = m_ui->Richieste.size();
        // The model's print asked before its front page is filled in says
        // where to fill it in; the user goes there by those captions.
        ASSERT_NO_FATAL_FAILURE(VoceMenuPerCaption(
            {QStringLiteral("Compilazione"), QStringLiteral("Avanzate"), QStringLiteral("IVA/26")},
            QStringLiteral("Stampa Modello")));
        const QString detto = TestiDa(primaIva26);
        ASSERT_TRUE(detto.contains(QStringLiteral("Frontespizio IVA26 non compilato")))
            << detto.toStdString();
        static const QRegularExpression dove(QStringLiteral("Compilarlo da ([^\n]+)\\."));
        const QRegularExpressionMatch m = dove.match(detto);
        ASSERT_TRUE(m.hasMatch()) << detto.toStdString();
        QStringList percorso = m.captured(1).split(QStringLiteral(" › "));
        ASSERT_EQ(percorso.size(), 4) << detto.toStdString();
        const QString voce = percorso.takeLast();
        bool frontespizio = false;
        GuidaMaschera(
            QStringLiteral("IVA 26 FR"),
            [&](TMaskForm* f) {
                EXPECT_FALSE(f->QuadroSolaConsultazione());
                EXPECT_FALSE(f->windowTitle().contains(QStringLiteral("sola consultazione")))
                    << f->windowTitle().toStdString();
                Scrivi(f, QStringLiteral("tipo"), QStringLiteral("A"));
                Scrivi(f, QStringLiteral("codcarica"), QStringLiteral("1"));
                Spunta(f, QStringLiteral("firma"));
                const size_t primaStampa = m_ui->Richieste.size();
                ASSERT_NO_FATAL_FAILURE(PremiCaption(f, QStringLiteral("Modello IVA/26")));
                const QStringList pdf = PdfCon(PrgConf.Dirs.Documenti, QStringLiteral("IVA 26"));
                ASSERT_EQ(pdf.size(), 1) << TestiDa(primaStampa).toStdString();
                m_pdf26 = pdf.first();
                const size_t primaTelematico = m_ui->Richieste.size();
                ASSERT_NO_FATAL_FAILURE(PremiCaption(f, QStringLiteral("Telematico IVA/26")));
                m_telematico26 = Telematico(QStringLiteral("IVA-26"));
                ASSERT_FALSE(m_telematico26.isEmpty()) << TestiDa(primaTelematico).toStdString();
                Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
            },
            frontespizio);
        ASSERT_NO_FATAL_FAILURE(VoceMenuPerCaption(percorso, voce));
        ASSERT_TRUE(frontespizio) << "il frontespizio IVA 26 non si è aperto dal menu";
        // The front page as typed, stored.
        const auto fr = Righe(QStringLiteral("select tipo, codcarica, firma from ") +
                                  GetNomeTabellaRes(18, 0) + QStringLiteral(" where key1 = ?"),
                              {PartitaIvaSocieta()});
        ASSERT_EQ(fr.size(), 1) << "il frontespizio IVA 26 non è stato salvato";
        EXPECT_EQ(fr.front().value(0).toString().trimmed(), QStringLiteral("A"));
        EXPECT_EQ(fr.front().value(2).toString().trimmed(), QStringLiteral("X"));
    }));
    EXPECT_EQ(FinestreDiErrore(), QStringList());
    EXPECT_FALSE(TestiDa(primaIva26).contains(QStringLiteral("sola consultazione")))
        << TestiDa(primaIva26).toStdString();

    // The print read back as text by pdftotext.
    ASSERT_FALSE(m_pdf26.isEmpty());
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), m_pdf26, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(60000)) << pdftotext.errorString().toStdString();
    ASSERT_EQ(pdftotext.exitCode(), 0) << pdftotext.readAllStandardError().toStdString();
    const QString testo = QString::fromUtf8(pdftotext.readAllStandardOutput());
    EXPECT_TRUE(testo.contains(QStringLiteral("Modello IVA 26 - Frontespizio"))) << testo.toStdString();
    EXPECT_TRUE(testo.contains(PartitaIvaSocieta())) << testo.toStdString();
    EXPECT_TRUE(testo.contains(DENOMINAZIONE)) << testo.toStdString();

    // The filing file read back: supply IVG10, the company in record B, a
    // return for the year, signed, the signatory's office.
    TLettoreTelematico lettore;
    ASSERT_TRUE(lettore.Leggi(m_telematico26)) << lettore.Errori().join(u'\n').toStdString();
    ASSERT_EQ(lettore.Conta('B'), 1);
    for (const TRecordLetto& r : lettore.Record()) {
        if (r.Tipo() != 'B') continue;
        EXPECT_EQ(r.CodiceFiscale().trimmed(), PartitaIvaSocieta());
        EXPECT_EQ(r.Campo(91, 1), QStringLiteral("1")) << "comunicazione per l'esercizio";
        EXPECT_EQ(r.Campo(97, 11), PartitaIvaSocieta());
        EXPECT_EQ(r.Campo(108, 60).trimmed(), DENOMINAZIONE);
        EXPECT_EQ(r.Numero(249, 2), 1) << "codice carica";
        EXPECT_EQ(r.Campo(466, 1), QStringLiteral("1")) << "firma";
    }
    QFile f(m_telematico26);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("IVG10"));
}

// The group of three controlled companies walked through the IVA 26 lists:
// the print shows each of them, on as many list pages as the CB list needs
// (two rows a page), and the filing file carries each one in its own row
// of the sections CA and CB, module by module.
TEST_P(ModelliCompagni, GruppoConTreControllateDalleListeIva26) {
    ASSERT_NO_FATAL_FAILURE(Programma([this] {
        ASSERT_NO_FATAL_FAILURE(Preparazione());
        ASSERT_NO_FATAL_FAILURE(Iva26Gruppo());
    }));
    EXPECT_EQ(FinestreDiErrore(), QStringList());
    const QStringList controllate = PartiteIvaControllate();

    // The print: the front page, then one list page for the CA rows and the
    // first two CB rows, one more for the third CB row.
    ASSERT_FALSE(m_pdf26.isEmpty());
    const QStringList pagine = TestoPagine(m_pdf26);
    ASSERT_EQ(pagine.size(), 3) << pagine.join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_TRUE(pagine[0].trimmed().startsWith(QStringLiteral("Modello IVA 26 - Frontespizio")));
    EXPECT_TRUE(pagine[0].contains(PartitaIvaSocieta())) << pagine[0].toStdString();
    const QStringList denominazioni = DenominazioniControllate();
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(pagine[1].contains(controllate[n])) << controllate[n].toStdString() << "\n"
                                                        << pagine[1].toStdString();
        EXPECT_TRUE(pagine[1].contains(denominazioni[n])) << denominazioni[n].toStdString() << "\n"
                                                          << pagine[1].toStdString();
    }
    EXPECT_TRUE(pagine[2].contains(controllate[2])) << pagine[2].toStdString();
    EXPECT_TRUE(pagine[2].contains(denominazioni[2])) << pagine[2].toStdString();
    EXPECT_FALSE(pagine[2].contains(controllate[0])) << pagine[2].toStdString();
    EXPECT_FALSE(pagine[2].contains(controllate[1])) << pagine[2].toStdString();

    // The filing file: the controlling company in record B, with one CA
    // module and two CB modules; the items of records C by module.
    TLettoreTelematico lettore;
    ASSERT_TRUE(lettore.Leggi(m_telematico26)) << lettore.Errori().join(u'\n').toStdString();
    ASSERT_EQ(lettore.Conta('B'), 1);
    std::map<std::pair<int, QString>, QString> item;
    for (const TRecordLetto& r : lettore.Record()) {
        if (r.Tipo() == 'B') {
            EXPECT_EQ(r.CodiceFiscale().trimmed(), PartitaIvaSocieta());
            EXPECT_EQ(r.Campo(97, 11), PartitaIvaSocieta());
            EXPECT_EQ(r.Campo(108, 60).trimmed(), DENOMINAZIONE);
            EXPECT_EQ(r.Numero(462, 2), 1) << "moduli CA";
            EXPECT_EQ(r.Numero(464, 2), 2) << "moduli CB";
        } else if (r.Tipo() == 'C') {
            EXPECT_EQ(r.CodiceFiscale().trimmed(), PartitaIvaSocieta());
            // A text longer than one item goes on in items of the same code
            // that begin with "+".
            for (const TItemLetto& i : r.Item()) {
                QString& v = item[{r.Modulo(), i.Codice}];
                if (!v.isEmpty() && i.Valore.startsWith(u'+'))
                    v += i.Valore.mid(1);
                else
                    v = i.Valore;
            }
        }
    }
    const auto valore = [&item](int modulo, const QByteArray& codice) {
        const auto it = item.find({modulo, QString::fromLatin1(codice)});
        return it == item.end() ? QStringLiteral("<assente>") : it->second.trimmed();
    };
    // Each company named as its card names it.
    EXPECT_EQ(valore(1, "CA001002"), PartitaIvaSocieta());
    EXPECT_EQ(valore(1, "CA001003"), DENOMINAZIONE);
    // The controlled companies: in rows 002 to 004 of the section CA, all in
    // module 1; in the section CB two rows a module, the third company in row
    // 001 of module 2.
    const struct {
        int Modulo;
        const char* Riga;
        int Controllata;
    } righe[] = {{1, "CA002", 0}, {1, "CA003", 1}, {1, "CA004", 2},
                 {1, "CB001", 0}, {1, "CB002", 1}, {2, "CB001", 2}};
    for (const auto& r : righe) {
        const auto codice = [&r](const char* numero) { return QByteArray(r.Riga) + numero; };
        const std::string dove = std::to_string(r.Modulo) + " " + r.Riga;
        EXPECT_EQ(valore(r.Modulo, codice("002")), controllate[r.Controllata]) << dove;
        EXPECT_EQ(valore(r.Modulo, codice("003")), denominazioni[r.Controllata]) << dove;
        EXPECT_EQ(valore(r.Modulo, codice("005")), PartitaIvaSocieta()) << dove;
        EXPECT_EQ(valore(r.Modulo, codice("006")), DENOMINAZIONE) << dove;
        EXPECT_EQ(Importo(valore(r.Modulo, codice("007"))), 100) << dove;
        // The row's code as typed: item 008 of the section CA, 010 of CB.
        EXPECT_EQ(Importo(valore(r.Modulo, codice(r.Riga[1] == 'A' ? "008" : "010"))), 1) << dove;
    }
    EXPECT_EQ(valore(1, "CA005002"), QStringLiteral("<assente>"));
    EXPECT_EQ(valore(2, "CB002002"), QStringLiteral("<assente>"));
    EXPECT_EQ(valore(2, "CA001002"), QStringLiteral("<assente>"));
    QFile f(m_telematico26);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("IVG10"));
}

// The program's own filing file taken back by a fresh installation at its
// start, as the user does it: the company's return made in the program (its
// front page with the intermediary's commitment, a module), verified and
// filed with "Generazione"; the file left in the exchange folder of another
// installation, together with a return whose code is wrong, and that
// installation started. The front page comes back with the two boxes its
// mask had set, and the start tells what it imported and what it refused.
TEST_P(ModelliCompagni, LaRipresaAllAvvioDiceCheCosaHaImportato) {
    const QString frontespizio = QStringLiteral("select key1, intermed, ripreso, key4 from ");
    QString telematico;
    ASSERT_NO_FATAL_FAILURE(Programma([&] {
        ASSERT_NO_FATAL_FAILURE(Preparazione(false));
        ASSERT_NO_FATAL_FAILURE(ApriQuadro(QStringLiteral("VA-VT"), [&](TMaskForm* f) {
            Scrivi(f, QStringLiteral("va002001"), QStringLiteral("620100"));
            Scrivi(f, QStringLiteral("ve023001_25"), QStringLiteral("100000"));
            Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
        }));
        // The boxes as the front page's mask set them: typed here, nothing
        // carried in ("Dati ripresi" clear).
        const auto fr = Righe(frontespizio + GetNomeTabellaRes(3, 0));
        ASSERT_EQ(fr.size(), 1);
        EXPECT_EQ(fr.front().value(1).toString().trimmed(), QStringLiteral("X")) << "intermed";
        EXPECT_EQ(fr.front().value(2).toString().trimmed(), QString()) << "ripreso";
        ASSERT_NO_FATAL_FAILURE(VerificaDichiarazione());
        const size_t prima = m_ui->Richieste.size();
        ASSERT_NO_FATAL_FAILURE(ElaboraTutteDaCaption(QStringLiteral("Generazione"), 30000));
        telematico = Telematico(QStringLiteral("IVA"));
        ASSERT_FALSE(telematico.isEmpty()) << TestiDa(prima).toStdString();
    }));
    ASSERT_EQ(FinestreDiErrore(), QStringList());
    QFile scritto(telematico);
    ASSERT_TRUE(scritto.open(QIODevice::ReadOnly)) << telematico.toStdString();
    QByteArray file = scritto.readAll();
    scritto.close();
    ASSERT_GT(file.size(), 3 * 1900);
    ASSERT_EQ(file.size() % 1900, 0);
    // Before record Z, a return made here whose codice fiscale has a wrong
    // check character.
    const QString CF_ERRATO = QStringLiteral("RSSMRA80A01H501X");
    for (const char tipo : {'B', 'D'}) {
        QByteArray r(1900, ' ');
        r[0] = tipo;
        r.replace(1, 16, CF_ERRATO.toLatin1());
        r.replace(17, 8, "00000001");
        if (tipo == 'D') r.replace(89, 24, QByteArray("VA002001") + QByteArray("471100").leftJustified(16));
        r.replace(1897, 3, "A\r\n");
        file.insert(file.size() - 1900, r);
    }

    // Another installation, the file in its exchange folder before its start.
    const QString primaRadice = m_radice.path();
    const QString cartella = QString(PrgConf.Dirs.Velmarino);
    QTemporaryDir nuova;
    ASSERT_TRUE(nuova.isValid());
    qputenv("IVA_ROOT", QFile::encodeName(nuova.path()));
    qputenv("TMPDIR", QFile::encodeName(nuova.path()));
    if (IsPostgres()) {
        ASSERT_NO_FATAL_FAILURE(ImpostaServer(nuova.path()));
    }
    ASSERT_TRUE(cartella.startsWith(primaRadice)) << cartella.toStdString();
    const QString scambio = nuova.path() + cartella.mid(primaRadice.size());
    ASSERT_TRUE(QDir().mkpath(scambio));
    const QString nome = PartitaIvaSocieta() + QStringLiteral(".IVA");
    {
        QFile f(QDir(scambio).filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(file), file.size());
    }
    // A new process knows no active intermediary.
    IntermediarioAttivoCF.clear();
    IntermediarioAttivoCognome.clear();
    IntermediarioAttivoNome.clear();
    IntermediarioAttivoTipo.clear();
    const size_t primaDelRiavvio = m_ui->Richieste.size();
    QList<QVariantList> ripresi;
    ASSERT_NO_FATAL_FAILURE(Programma([&] {
        EXPECT_TRUE(PrgConf.Dirs.Velmarino.startsWith(nuova.path())) << PrgConf.Dirs.Velmarino.toStdString();
        ripresi = Righe(frontespizio + GetNomeTabellaRes(3, 0));
    }));
    qputenv("IVA_ROOT", QFile::encodeName(primaRadice));
    qputenv("TMPDIR", QFile::encodeName(primaRadice));

    // The file was taken in and deleted; the front page has its boxes, and
    // "Dati ripresi" marks it carried in.
    EXPECT_FALSE(QFileInfo::exists(QDir(scambio).filePath(nome)));
    ASSERT_EQ(ripresi.size(), 1);
    EXPECT_EQ(ripresi.front().value(0).toString().trimmed(), PartitaIvaSocieta());
    EXPECT_EQ(ripresi.front().value(1).toString().trimmed(), QStringLiteral("X")) << "intermed";
    EXPECT_EQ(ripresi.front().value(2).toString().trimmed(), QStringLiteral("X")) << "ripreso";
    EXPECT_EQ(ripresi.front().value(3).toString().trimmed(), CfIntermediario());
    // One warning at the start tells the file's story: the return imported,
    // with its modules and quadri, and the one refused with its reason.
    QStringList resoconti;
    for (size_t i = primaDelRiavvio; i < m_ui->Richieste.size(); ++i) {
        const TRichiestaUi& q = m_ui->Richieste[i].Richiesta;
        if (q.Testo.contains(QStringLiteral("File: ") + nome)) {
            resoconti << q.Testo;
            EXPECT_EQ(q.Icona, tmAttenzione);
        }
    }
    ASSERT_EQ(resoconti.size(), 1) << TestiDa(primaDelRiavvio).toStdString();
    const QString& detto = resoconti.front();
    for (const QString& parte :
         {QStringLiteral("Importata 1 dichiarazione:"),
          PartitaIvaSocieta() + u' ' + DENOMINAZIONE +
              QStringLiteral(": frontespizio creato; modulo 1; quadri VA, "),
          QStringLiteral("Dichiarazioni non importate, perché i loro codici non sono validi:"),
          QStringLiteral("codice fiscale \"") + CF_ERRATO + QStringLiteral("\": ")})
        EXPECT_TRUE(detto.contains(parte)) << parte.toStdString() << "\n" << detto.toStdString();
    EXPECT_EQ(FinestreDiErrore(), QStringList());
}
