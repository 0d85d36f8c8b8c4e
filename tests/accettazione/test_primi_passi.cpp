// A tax professional on a fresh installation, from nothing to a filed
// return. The real program runs in this process (its own start-up, main
// window and windows) on an empty data folder with nothing but what the
// installation ships, on its embedded SQLite store and on the PostgreSQL
// server of the test run named in the settings file. The test types and
// clicks as the user does: the signatory's registry card, the company typed
// in the taxpayer box with its card and front page, quadri VA, VE, VF, VL in
// the modules and quadro VX with VAT due; then the program is closed and
// started again, the return is verified, printed, the intermediary set up
// and the filing file generated. The PDF and the filing file are read back,
// VX and the F24 debt agree, and no error window may appear on the way.
// Screenshots of the road stay in the build tree; two of them, small, are
// the README's pictures in docs/.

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
#include "filing/LibRegTelForm.h"
#include "filing/pdf/LibFastPDF.h"
#include "filing/stampa/LibPrnPDF.h"
#include "framework/Cp1252.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibMainForm.h"
#include "masks/LibMaskForm.h"
#include "taxpayers/LibRegistroTelematici.h"
#include "vat/f24/ElencoF24.h"
#include "widgets/LibBatchForm.h"
#include "widgets/LibDBGridForm.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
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

// The people and the company of the road.
const QString CF_FIRMATARIO = QStringLiteral("RSSMRA80A01H501U");
QString PartitaIvaSocieta() {
    return PartitaIva(QStringLiteral("1234567058"));
}
// A name with a letter the filing file cannot hold as it stands.
const QString DENOMINAZIONE = QStringLiteral("ALFA PIÙ SOFTWARE SRL");

// The whole road may take this long; past it every window left open is closed.
constexpr int TEMPO_MASSIMO_MS = 120000;

const QString DEFINIZIONI = QStringLiteral(IVA_DEFINIZIONI_DIR "/");

QString Testo(QWidget* form, const QString& colonna) {
    auto* e = Controllo<QLineEdit>(form, colonna);
    return e ? e->text() : QString();
}

// Opens a quadro from the tree with a double click; guida drives its mask.
void ApriQuadro(const QString& sigla, const std::function<void(TMaskForm*)>& guida) {
    QTreeWidgetItem* nodo = NodoQuadro(sigla);
    ASSERT_NE(nodo, nullptr) << sigla.toStdString();
    QTreeWidget* albero = nodo->treeWidget();
    bool guidata = false;
    QuandoAperta<TMaskForm>(QStringLiteral("MaskForm"), [&](TMaskForm* f) {
        guidata = true;
        Attiva(f);
        guida(f);
        if (f->isVisible()) {
            ADD_FAILURE() << "maschera " << sigla.toStdString() << " rimasta aperta";
            f->close();
        }
    });
    albero->scrollToItem(nodo);
    const QRect riga = albero->visualItemRect(nodo);
    QTest::mouseClick(albero->viewport(), Qt::LeftButton, Qt::NoModifier, riga.center());
    QTest::mouseDClick(albero->viewport(), Qt::LeftButton, Qt::NoModifier, riga.center());
    QApplication::processEvents();
    EXPECT_TRUE(guidata) << sigla.toStdString();
}

// A button of a window's bars by the caption the user reads on it.
void PremiCaption(QWidget* finestra, const QString& caption) {
    QToolButton* trovato = nullptr;
    for (QToolButton* b : finestra->findChildren<QToolButton*>())
        if (b->text() == caption && b->isVisibleTo(finestra)) trovato = b;
    ASSERT_NE(trovato, nullptr) << "nessun bottone \"" << caption.toStdString() << "\"";
    ASSERT_TRUE(trovato->isVisible()) << caption.toStdString();
    QTest::mouseClick(trovato, Qt::LeftButton);
    QApplication::processEvents();
}

// A picture of the window in the build tree.
void Foto(QWidget* w, const QString& nome) {
    QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
    EXPECT_TRUE(w->grab().save(QStringLiteral(IVA_SCREENSHOT_DIR "/") + nome, "PNG")) << nome.toStdString();
}

// One of the README's pictures: at most 800 pixels wide, written only when it
// changed, so that a run leaves the source tree as it was.
void FotoDocumentazione(const QImage& immagine, const QString& nome) {
    ASSERT_FALSE(immagine.isNull()) << nome.toStdString();
    const QImage piccola =
        immagine.width() > 800 ? immagine.scaledToWidth(800, Qt::SmoothTransformation) : immagine;
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(piccola.save(&buffer, "PNG"));
    const QString percorso = QStringLiteral(IVA_DOCS_DIR "/") + nome;
    QFile vecchio(percorso);
    if (vecchio.open(QIODevice::ReadOnly) && vecchio.readAll() == png) return;
    vecchio.close();
    QDir().mkpath(QStringLiteral(IVA_DOCS_DIR));
    QFile f(percorso);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << percorso.toStdString();
    f.write(png);
}

// The words of a PDF page inside a box of the page's position file (its
// first section), as the print run places the value of that field.
QString NelBox(const QString& pdf, int pagina, const QString& modello, const QString& campo) {
    const TPosizioniPdf pos =
        LeggiPosizioniPdf(Cp1252::AnsiToString(LeggiBytes(DEFINIZIONI + modello + QStringLiteral(".ini"))));
    if (pos.empty() || !pos.front().contains(campo.toLower())) return QStringLiteral("<box mancante>");
    const TBoxPdf b = pos.front().value(campo.toLower());
    return TestoNelRiquadro(BoxTesto(pdf, pagina), QRectF(b.X, b.Y, b.Larghezza, b.Altezza));
}

} // namespace

class PrimiPassi : public TPercorsoProgramma {
protected:
    void Programma(const std::function<void()>& percorso) { EseguiPercorso(percorso, TEMPO_MASSIMO_MS); }

    // Opens the F24 list with apri and checks its one row, the debt of the
    // annual balance handed over by VX; a picture of it stays in the build tree.
    void ElencoF24(const std::function<void()>& apri, const QString& da) {
        bool aperto = false;
        QuandoAperta<TElencoF24Form>(QStringLiteral("ElencoF24Form"), [&](TElencoF24Form* e) {
            aperto = true;
            QApplication::processEvents();
            ASSERT_EQ(e->Griglia->rowCount(), 1);
            QStringList riga;
            for (int c = 0; c < e->Griglia->columnCount(); ++c)
                riga << e->Griglia->item(0, c)->text();
            EXPECT_EQ(riga,
                      (QStringList{QStringLiteral("Debito"), QStringLiteral("6099"), QStringLiteral("2024"),
                                   QStringLiteral("5.200,00"), QStringLiteral("Dichiarazione IVA 2025")}));
            // Every header and cell whole in its column.
            for (int c = 0; c < e->Griglia->columnCount(); ++c) {
                const QFontMetrics fm(e->Griglia->font());
                EXPECT_LE(fm.horizontalAdvance(e->Griglia->item(0, c)->text()), e->Griglia->columnWidth(c))
                    << c;
                EXPECT_LE(fm.horizontalAdvance(e->Griglia->horizontalHeaderItem(c)->text()),
                          e->Griglia->columnWidth(c))
                    << c;
            }
            Foto(e, QStringLiteral("elenco_f24_") + da + u'_' + Motore() + QStringLiteral(".png"));
            Premi(e, QStringLiteral("ButtonChiudi"));
        });
        apri();
        EXPECT_TRUE(aperto) << da.toStdString();
    }

    void PrimaSessione();
    void SecondaSessione();
    void TerzaSessione();
    void CorrezioneEGenerazioneDiNuovo();
    void SchedeDalBoxDichiarante();

    // What the road leaves behind, for the checks after it.
    QString m_pdf;
    QString m_fileTelematico;
    QString m_fileCorretto;
    double m_debitoVX = -1;
    double m_debitoF24 = -1;
};

INSTANTIATE_TEST_SUITE_P(Motori, PrimiPassi, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

void PrimiPassi::PrimaSessione() {
    // The signatory first: "Archivi", "Inserimento Modifica" opens an empty
    // registry card, which asks for the new code straight away.
    m_ui->ScriviEPremi(CF_FIRMATARIO, 0);
    const size_t richiestePrima = m_ui->Richieste.size();
    bool schedaFirmatario = false;
    QuandoAperta<TMaskForm>(
        QStringLiteral("MaskForm"),
        [&](TMaskForm* f) {
            schedaFirmatario = true;
            Attiva(f);
            Foto(f, QStringLiteral("primi_passi_anagrafica_") + Motore() + QStringLiteral(".png"));
            Scrivi(f, QStringLiteral("cogn_rag_s"), QStringLiteral("ROSSI"));
            Scrivi(f, QStringLiteral("nome"), QStringLiteral("MARIO"));
            // The birth data come from the code.
            EXPECT_EQ(Testo(f, QStringLiteral("datanascit")), QStringLiteral("01/01/1980"));
            EXPECT_EQ(Testo(f, QStringLiteral("luogonasci")), QStringLiteral("ROMA"));
            Scrivi(f, QStringLiteral("telefono"), QStringLiteral("061234567"));
            // The residence: the municipality and its province come from the
            // code (Napoli today, whatever it was once), the postcode typed stays.
            Scrivi(f, QStringLiteral("codcom"), QStringLiteral("F839"));
            EXPECT_EQ(Testo(f, QStringLiteral("comune_r")), QStringLiteral("NAPOLI"));
            EXPECT_EQ(Testo(f, QStringLiteral("prov_r")), QStringLiteral("NA"));
            Scrivi(f, QStringLiteral("cap_r"), QStringLiteral("80134"));
            EXPECT_EQ(Testo(f, QStringLiteral("cap_r")), QStringLiteral("80134"));
            Scrivi(f, QStringLiteral("ind_r"), QStringLiteral("VIA TOLEDO 1"));
            EXPECT_EQ(TestiTagliati(f), QStringList()) << "scheda anagrafica";
            Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
        },
        15000, [&](TMaskForm*) { return m_ui->Richieste.size() > richiestePrima; });
    ASSERT_NO_FATAL_FAILURE(ComandoPerCaption(PercorsoReadme(QStringLiteral("Inserimento Modifica"))));
    ASSERT_TRUE(schedaFirmatario);
    {
        const auto r =
            Righe(QStringLiteral("select cogn_rag_s, nome, codcom, cap_r, comune_r, prov_r, ind_r from ") +
                      GetNomeTabellaRes(0, 0) + QStringLiteral(" where key1 = ?"),
                  {CF_FIRMATARIO});
        ASSERT_EQ(r.size(), 1) << "la scheda del sottoscrittore non è stata salvata";
        QStringList scheda;
        for (const QVariant& v : r.front())
            scheda << v.toString().trimmed();
        EXPECT_EQ(scheda,
                  (QStringList{QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("F839"),
                               QStringLiteral("80134"), QStringLiteral("NAPOLI"), QStringLiteral("NA"),
                               QStringLiteral("VIA TOLEDO 1")}));
    }

    // The company: its partita IVA in the taxpayer box. The program offers
    // its registry card, then creates the return and opens its front page.
    bool schedaSocieta = false;
    bool frontespizio = false;
    QuandoAperta<TMaskForm>(QStringLiteral("MaskForm"), [&](TMaskForm* f) {
        schedaSocieta = true;
        Attiva(f);
        Scrivi(f, QStringLiteral("cogn_rag_s"), DENOMINAZIONE);
        // A company's seat: the code fills municipality and province, the
        // postcode typed in "Sede legale, C.A.P." stays.
        Scrivi(f, QStringLiteral("codcom"), QStringLiteral("H501"));
        EXPECT_EQ(Testo(f, QStringLiteral("comune_sl")), QStringLiteral("ROMA"));
        EXPECT_EQ(Testo(f, QStringLiteral("prov_sl")), QStringLiteral("RM"));
        Scrivi(f, QStringLiteral("cap_sl"), QStringLiteral("00184"));
        Scrivi(f, QStringLiteral("indirizz_r"), QStringLiteral("NAZIONALE"));
        Scrivi(f, QStringLiteral("n_civico_r"), QStringLiteral("10"));
        QuandoAperta<TMaskForm>(QStringLiteral("MaskForm"), [&](TMaskForm* fr) {
            frontespizio = true;
            Attiva(fr);
            Scrivi(fr, QStringLiteral("cfrapprleg"), CF_FIRMATARIO);
            Scrivi(fr, QStringLiteral("codcarica"), QStringLiteral("1"));
            Scrivi(fr, QStringLiteral("key4"), CfIntermediario());
            Scrivi(fr, QStringLiteral("key5"), QStringLiteral("10/03/2025"));
            // The intermediary's commitment is the taxpayer's own return ("1").
            EXPECT_EQ(Testo(fr, QStringLiteral("key6")), QStringLiteral("1"));
            Spunta(fr, QStringLiteral("key16"));
            Spunta(fr, QStringLiteral("key17"));
            EXPECT_EQ(TestiTagliati(fr), QStringList()) << "frontespizio";
            Premi(fr, QStringLiteral("ButtonSalvaEdEsci"));
        });
        Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
    });
    ASSERT_NO_FATAL_FAILURE(ScegliDichiarante(PartitaIvaSocieta()));
    ASSERT_TRUE(schedaSocieta);
    ASSERT_TRUE(frontespizio);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, PartitaIvaSocieta());
    {
        const auto r = Righe(QStringLiteral("select cfrapprleg, codcarica from ") + GetNomeTabellaRes(3, 0) +
                                 QStringLiteral(" where key1 = ?"),
                             {PartitaIvaSocieta()});
        ASSERT_EQ(r.size(), 1) << "il frontespizio non è stato salvato";
        EXPECT_EQ(r.front().value(0).toString().trimmed(), CF_FIRMATARIO);
        EXPECT_EQ(r.front().value(1).toInt(), 1);
    }
    {
        // The company's stored card: its seat as typed and as the code says.
        const auto r =
            Righe(QStringLiteral("select codcom, cap_sl, comune_sl, prov_sl, indirizz_r, n_civico_r from ") +
                      GetNomeTabellaRes(0, 0) + QStringLiteral(" where key1 = ?"),
                  {PartitaIvaSocieta()});
        ASSERT_EQ(r.size(), 1) << "la scheda della società non è stata salvata";
        QStringList scheda;
        for (const QVariant& v : r.front())
            scheda << v.toString().trimmed();
        EXPECT_EQ(scheda,
                  (QStringList{QStringLiteral("H501"), QStringLiteral("00184"), QStringLiteral("ROMA"),
                               QStringLiteral("RM"), QStringLiteral("NAZIONALE"), QStringLiteral("10")}));
    }

    // The modules: activity code, sales at 22%, purchases at 22%, periodic
    // VAT paid; the program computes the tax and the balance.
    ASSERT_NO_FATAL_FAILURE(ApriQuadro(QStringLiteral("VA-VT"), [&](TMaskForm* f) {
        Foto(f, QStringLiteral("primi_passi_va_vt_") + Motore() + QStringLiteral(".png"));
        for (const char* q : {"q_va", "q_ve", "q_vf", "q_vl"})
            EXPECT_TRUE(Controllo<QCheckBox>(f, QString::fromLatin1(q))->isChecked()) << q;
        Scrivi(f, QStringLiteral("va002001"), QStringLiteral("620100"));
        // The activity's description from the shipped ATECO table, in its box.
        EXPECT_EQ(Testo(f, QStringLiteral("va_descrizione")),
                  QStringLiteral("Produzione di software non connesso all'edizione"));
        Foto(f, QStringLiteral("primi_passi_va_descrizione_") + Motore() + QStringLiteral(".png"));
        Scrivi(f, QStringLiteral("ve023001_25"), QStringLiteral("100000"));
        Scrivi(f, QStringLiteral("vf013001"), QStringLiteral("40000"));
        Scrivi(f, QStringLiteral("vl030002"), QStringLiteral("8000"));
        Scrivi(f, QStringLiteral("vl030003"), QStringLiteral("8000"));
        Spunta(f, QStringLiteral("vx"));
        EXPECT_EQ(Testo(f, QStringLiteral("ve023002")), QStringLiteral("22.000,00"));
        EXPECT_EQ(Testo(f, QStringLiteral("ve040001")), QStringLiteral("100.000,00"));
        EXPECT_EQ(Testo(f, QStringLiteral("vf013002")), QStringLiteral("8.800,00"));
        EXPECT_EQ(Testo(f, QStringLiteral("vl001001")), QStringLiteral("22.000,00"));
        EXPECT_EQ(Testo(f, QStringLiteral("vl002001")), QStringLiteral("8.800,00"));
        EXPECT_EQ(Testo(f, QStringLiteral("l8debito")), QStringLiteral("13.200,00"));
        EXPECT_EQ(Testo(f, QStringLiteral("vl032001")), QStringLiteral("5.200,00"));
        EXPECT_EQ(Testo(f, QStringLiteral("totdebito")), QStringLiteral("5.200,00"));
        // The picture of a quadro: VE from its lines by rate, with the sales
        // typed and the tax computed.
        if (auto* scorri = f->findChild<QScrollArea*>(QStringLiteral("ScrollBoxSezioni")))
            if (QWidget* ve20 = Controllo<QWidget>(f, QStringLiteral("ve020001")))
                scorri->verticalScrollBar()->setValue(ve20->mapTo(scorri->widget(), QPoint(0, 0)).y() - 60);
        QApplication::processEvents();
        Foto(f, QStringLiteral("primi_passi_ve_") + Motore() + QStringLiteral(".png"));
        if (!IsPostgres()) FotoDocumentazione(f->grab().toImage(), QStringLiteral("primi-passi-quadro.png"));
        EXPECT_EQ(TestiTagliati(f), QStringList()) << "VA-VT";
        Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
    }));

    // Quadro VX: the balance carried in from the modules; saving it hands
    // the debt over to the F24 archive.
    // The save says what it handed over; "Elenco F24" in the quadro's bar
    // lists the taxpayer's F24 rows.
    ASSERT_NO_FATAL_FAILURE(ApriQuadro(QStringLiteral("VX"), [&](TMaskForm* f) {
        EXPECT_EQ(Testo(f, QStringLiteral("x1_1")), QStringLiteral("5.200,00"));
        EXPECT_EQ(TestiTagliati(f), QStringList()) << "VX";
        const size_t prima = m_ui->Richieste.size();
        Premi(f, QStringLiteral("ButtonSalva"));
        QStringList passaggio;
        for (size_t i = prima; i < m_ui->Richieste.size(); ++i)
            if (m_ui->Richieste[i].Richiesta.Testo.startsWith(QStringLiteral("Quadro VX salvato")))
                passaggio << m_ui->Richieste[i].Richiesta.Testo;
        ASSERT_EQ(passaggio.size(), 1);
        EXPECT_TRUE(passaggio.front().contains(
            QStringLiteral("Codice tributo 6099, periodo 2024: debito di 5.200,00 euro")))
            << passaggio.front().toStdString();
        ASSERT_NO_FATAL_FAILURE(
            ElencoF24([&] { PremiCaption(f, QStringLiteral("Elenco F24")); }, QStringLiteral("quadro")));
        // Nothing changed since "Salva": leaving with "Salva ed esci" does not
        // tell the same hand-over again.
        const size_t primaUscita = m_ui->Richieste.size();
        Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
        for (size_t i = primaUscita; i < m_ui->Richieste.size(); ++i)
            EXPECT_FALSE(m_ui->Richieste[i].Richiesta.Testo.startsWith(QStringLiteral("Quadro VX salvato")))
                << m_ui->Richieste[i].Richiesta.Testo.toStdString();
    }));
    // The same list from the ribbon, by the README's captions.
    ASSERT_NO_FATAL_FAILURE(ElencoF24([] { ComandoPerCaption(PercorsoReadme(QStringLiteral("Elenco F24"))); },
                                      QStringLiteral("barra")));
    {
        const auto vx = Righe(QStringLiteral("select x1_1 from ") + GetNomeTabellaRes(91, 0) +
                                  QStringLiteral(" where key1 = ?"),
                              {PartitaIvaSocieta()});
        ASSERT_EQ(vx.size(), 1) << "il quadro VX non è stato salvato";
        m_debitoVX = vx.front().value(0).toDouble();
        // The annual balance is a debt of kind 1, paid with tribute 6099.
        const auto f24 =
            Righe(QStringLiteral("select impostadeb, annoprove from f24_v12_debiti where key1 = ? "
                                 "and tipoimpost = 1"),
                  {PartitaIvaSocieta()});
        ASSERT_EQ(f24.size(), 1) << "nessun debito del saldo IVA nell'archivio F24";
        m_debitoF24 = f24.front().value(0).toDouble();
        EXPECT_EQ(f24.front().value(1).toString().trimmed(), QStringLiteral("2025"));
        const auto tributo = Righe(QStringLiteral("select descrizion from f24_v12_tributi where key1 = ?"),
                                   {QStringLiteral("6099")});
        ASSERT_EQ(tributo.size(), 1);
        EXPECT_TRUE(tributo.front().value(0).toString().contains(QStringLiteral("DICHIARAZIONE ANNUALE")));
    }
}

void PrimiPassi::SecondaSessione() {
    // The return is there again, with the state of its quadri.
    ASSERT_NO_FATAL_FAILURE(ScegliDichiarante(PartitaIvaSocieta()));
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, PartitaIvaSocieta());
    EXPECT_EQ(Controllo<QLabel>(MainForm, QStringLiteral("LayoutLabelCompilati"))->text(),
              QStringLiteral("Compilati(3)"));
    for (const char* sigla : {"FR", "VA-VT", "VX"}) {
        QTreeWidgetItem* n = NodoQuadro(QString::fromLatin1(sigla));
        ASSERT_NE(n, nullptr) << sigla;
        EXPECT_EQ(n->text(1), QStringLiteral("1")) << sigla;
    }
    EXPECT_EQ(Controllo<QLabel>(MainForm, QStringLiteral("LabelDichiarante"))->text(), DENOMINAZIONE);
    QSize dimensioneIniziale = MainForm->size();
    {
        auto* albero = Controllo<QTreeWidget>(MainForm, QStringLiteral("TreeListaModelli"));
        albero->expandAll();
        albero->setCurrentItem(NodoQuadro(QStringLiteral("VA-VT")));
        // A window of an office screen's size, for a picture that stays legible when made small.
        dimensioneIniziale = MainForm->size();
        MainForm->resize(1024, 680);
        QApplication::processEvents();
        Foto(MainForm, QStringLiteral("primi_passi_finestra_") + Motore() + QStringLiteral(".png"));
        // The README's picture leaves out the status bar, which names this
        // run's temporary folder.
        if (!IsPostgres()) {
            const QStatusBar* stato = MainForm->findChild<QStatusBar*>(QStringLiteral("StatusBarMain"));
            const int altezza = stato ? stato->mapTo(MainForm, QPoint(0, 0)).y() : MainForm->height();
            FotoDocumentazione(MainForm->grab(QRect(0, 0, MainForm->width(), altezza)).toImage(),
                               QStringLiteral("primi-passi-finestra.png"));
        }
    }

    // Every path the README names is on the ribbon, in view at the window's
    // default size, by the captions written there.
    MainForm->resize(dimensioneIniziale);
    QApplication::processEvents();
    EXPECT_EQ(TestiTagliati(MainForm), QStringList()) << "finestra principale";
    {
        // Choosing a tab turns its caption bold; no tab moves, so the next
        // click lands where the user aims.
        auto* schede = MainForm->findChild<QTabWidget*>(QStringLiteral("RibbonTabs"));
        ASSERT_NE(schede, nullptr);
        QTabBar* barra = schede->tabBar();
        // Out of compile mode (its tab goes away), "Home" chosen.
        ASSERT_NE(SchedaPerCaption(QStringLiteral("Home")), nullptr);
        QList<QRect> prima;
        for (int i = 0; i < barra->count(); ++i)
            prima << (barra->isTabVisible(i) ? barra->tabRect(i) : QRect());
        for (int i = 0; i < barra->count(); ++i) {
            if (!barra->isTabVisible(i)) continue;
            QTest::mouseClick(barra, Qt::LeftButton, {}, barra->tabRect(i).center());
            QApplication::processEvents();
            EXPECT_EQ(schede->currentIndex(), i) << schede->tabText(i).toStdString();
            for (int j = 0; j < barra->count(); ++j) {
                if (barra->isTabVisible(j)) {
                    EXPECT_EQ(barra->tabRect(j), prima[j]) << schede->tabText(i).toStdString() << " scelta, "
                                                           << schede->tabText(j).toStdString() << " spostata";
                }
            }
        }
        ASSERT_NE(SchedaPerCaption(QStringLiteral("Home")), nullptr);
    }
    {
        const QList<QStringList> percorsi = PercorsiReadme();
        EXPECT_GE(percorsi.size(), 8);
        for (const QStringList& p : percorsi) {
            if (p.size() != 3) continue;
            // The compile tab shows while a taxpayer is open.
            if (p.front() == QStringLiteral("Compilazione")) {
                ASSERT_NO_FATAL_FAILURE(ScegliDichiarante(PartitaIvaSocieta()));
            }
            EXPECT_NE(BottonePerCaption(p), nullptr) << p.join(QStringLiteral(" › ")).toStdString();
        }
        for (TRibbonTab* t : MainForm->findChildren<TRibbonTab*>()) {
            if (t->isVisibleTo(MainForm)) {
                EXPECT_FALSE(t->Scorre()) << t->Caption().toStdString();
            }
        }
    }

    // "Home › Documentazione › Istruzioni" on a fresh installation: the
    // agency's instructions are not shipped; the command says what it would
    // open and where to get it, not a bare path.
    {
        const size_t prima = m_ui->Richieste.size();
        ASSERT_NO_FATAL_FAILURE(ComandoPerCaption(
            {QStringLiteral("Home"), QStringLiteral("Documentazione"), QStringLiteral("Istruzioni")}));
        ASSERT_EQ(m_ui->Richieste.size(), prima + 1);
        const QString t = m_ui->Richieste.back().Richiesta.Testo;
        EXPECT_FALSE(t.contains(QStringLiteral("Il file non esiste"))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("Agenzia delle Entrate"))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("IVA-2025-istruzioni.pdf"))) << t.toStdString();
    }

    // "Dichiarazione verificata".
    ASSERT_NO_FATAL_FAILURE(ScegliDichiarante(PartitaIvaSocieta()));
    auto* verificata = Controllo<QCheckBox>(MainForm, QStringLiteral("CheckBoxVerificata"));
    ASSERT_NE(verificata, nullptr);
    QTest::mouseClick(verificata, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(verificata->isChecked());
    EXPECT_TRUE(Controllo<QLabel>(MainForm, QStringLiteral("LabelVerificata"))
                    ->text()
                    .startsWith(QStringLiteral("Verificata il: ")));

    // "Stampe", "Stampa": every return chosen, "Elabora"; the print list shows the PDF.
    QuandoAperta<TBatchForm>(
        QStringLiteral("BatchForm"),
        [&](TBatchForm* b) {
            QuandoAperta<TPrnPDFForm>(
                QStringLiteral("PrnPDFForm"),
                [&](TPrnPDFForm* p) {
                    QApplication::processEvents();
                    EXPECT_EQ(TestiTagliati(p), QStringList()) << "elenco di stampa";
                    m_pdf = p->Documento(0);
                    p->close();
                },
                60000);
            EXPECT_EQ(TestiTagliati(b), QStringList()) << "stampa";
            Premi(b, QStringLiteral("BtnSelezionaTutti"));
            Premi(b, QStringLiteral("BtnElabora"));
        },
        15000, [](TBatchForm* b) { return b->Modello != nullptr; });
    ASSERT_NO_FATAL_FAILURE(ComandoPerCaption(PercorsoReadme(QStringLiteral("Stampa"))));
    ASSERT_FALSE(m_pdf.isEmpty()) << "nessun PDF nell'elenco di stampa";
    EXPECT_TRUE(m_pdf.startsWith(PrgConf.Dirs.Documenti)) << m_pdf.toStdString();

    // "Telematico", "Informazioni": the intermediary's code typed in the
    // archive's selection box, its data, "Salva ed esci".
    bool archivio = false;
    QuandoAperta<TMaskForm>(QStringLiteral("MaskForm"), [&](TMaskForm* f) {
        archivio = true;
        Attiva(f);
        auto* selezione = Controllo<QLineEdit>(f, QStringLiteral("EditSelezione"));
        if (selezione) {
            QTest::mouseClick(selezione, Qt::LeftButton);
            QTest::keyClicks(selezione, CfIntermediario());
            QTest::keyClick(selezione, Qt::Key_Tab);
        }
        Scrivi(f, QStringLiteral("cognome"), QStringLiteral("BIANCHI"));
        Scrivi(f, QStringLiteral("nome"), QStringLiteral("LUCA"));
        // The birth data come from the code, as on the registry card.
        EXPECT_EQ(Testo(f, QStringLiteral("datadinasc")), QStringLiteral("15/03/1970"));
        EXPECT_EQ(Testo(f, QStringLiteral("comunenasc")), QStringLiteral("MILANO"));
        EXPECT_EQ(Testo(f, QStringLiteral("provincian")), QStringLiteral("MI"));
        Scrivi(f, QStringLiteral("tipo_utent"), QStringLiteral("10"));
        Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
        if (f->isVisible()) {
            ADD_FAILURE() << "l'intermediario non è stato salvato";
            f->close();
        }
    });
    ASSERT_NO_FATAL_FAILURE(ComandoPerCaption(PercorsoReadme(QStringLiteral("Informazioni"))));
    ASSERT_TRUE(archivio);
    ASSERT_EQ(Righe(QStringLiteral("select key1 from ") + GetNomeTabellaRes(201, 0) +
                        QStringLiteral(" where key1 = ?"),
                    {CfIntermediario()})
                  .size(),
              1)
        << "l'intermediario non è nell'archivio";

    // "Attiva": the intermediary chosen from the list sends the files.
    bool elenco = false;
    QuandoAperta<TDBGridForm>(QStringLiteral("DBGridForm"), [&](TDBGridForm* g) {
        elenco = true;
        // The list says what it lists; kept as a PNG for a look.
        EXPECT_FALSE(g->windowTitle().contains(QStringLiteral("Nome tabella")))
            << g->windowTitle().toStdString();
        // One title: the window system adds the application's display name
        // to every window's title, which already holds the program's.
        EXPECT_EQ(g->windowTitle(), PrgConf.AppInfo.Titolo + QStringLiteral(" - Elenco Intermediari"));
        EXPECT_NE(QGuiApplication::applicationDisplayName(), PrgConf.AppInfo.Titolo);
        EXPECT_TRUE(g->LocateValue(QStringLiteral("key1"), CfIntermediario()));
        g->resize(900, 300);
        Foto(g, QStringLiteral("primi_passi_elenco_intermediari_") + Motore() + QStringLiteral(".png"));
        QTest::mouseClick(g->BtnOk, Qt::LeftButton);
    });
    ASSERT_NO_FATAL_FAILURE(ComandoPerCaption(PercorsoReadme(QStringLiteral("Attiva"))));
    ASSERT_TRUE(elenco);
}

void PrimiPassi::TerzaSessione() {
    // Started again: the intermediary chosen last time is still the active
    // one, and the generation does not ask for it.
    const auto elencoIntermediari =
        QuandoMostrata(QStringLiteral("DBGridForm"), [](QWidget* w) { w->close(); });

    // "Telematico", "Generazione": every return chosen, "Elabora". The file lands
    // among those not yet checked.
    ASSERT_NO_FATAL_FAILURE(ElaboraTutteDaCaption(QStringLiteral("Generazione"), 30000));
    const auto registro = Righe(QStringLiteral("select nomefile from ") + GetNomeTabellaRes(496, 0));
    ASSERT_EQ(registro.size(), 1) << "nessun file nel registro dei telematici";
    m_fileTelematico = PrgConf.Dirs.TelematiciTemp + registro.front().value(0).toString().trimmed();
    // The program says what it wrote and why the file is not checked yet.
    bool detto = false;
    for (const TRichiestaRegistrata& r : m_ui->Richieste) {
        const QString& t = r.Richiesta.Testo;
        if (!t.contains(QStringLiteral("File telematico: ") + QFileInfo(m_fileTelematico).fileName()))
            continue;
        detto = true;
        EXPECT_TRUE(t.contains(QStringLiteral("Cartella: ") +
                               QDir::toNativeSeparators(QFileInfo(m_fileTelematico).absolutePath())))
            << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("Contiene 1 dichiarazione."))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("Telematico › Telematici › Aggiorna Controlli")))
            << t.toStdString();
        EXPECT_FALSE(t.contains(QStringLiteral("Versione 2025"))) << t.toStdString();
    }
    EXPECT_TRUE(detto) << "la generazione non ha detto che cosa ha scritto";
    EXPECT_EQ(elencoIntermediari->Mostrate, 0) << "l'intermediario attivo non è stato ricordato";
    EXPECT_EQ(IntermediarioAttivoCF, CfIntermediario());
    // The accented letter of the company's name: the program says whose,
    // which field and what took its place.
    bool sostituzione = false;
    for (const TRichiestaRegistrata& r : m_ui->Richieste) {
        const QString t = r.Richiesta.Testo + u'\n' + r.Richiesta.Righe.join(u'\n');
        if (!t.contains(QStringLiteral("Alcuni caratteri non ammessi"))) continue;
        sostituzione = true;
        EXPECT_TRUE(t.contains(QStringLiteral("Contribuente ") + PartitaIvaSocieta() +
                               QStringLiteral(", Frontespizio, denominazione: Ù → U'")))
            << t.toStdString();
    }
    EXPECT_TRUE(sostituzione) << "nessun avviso dei caratteri sostituiti";

    ASSERT_NO_FATAL_FAILURE(CorrezioneEGenerazioneDiNuovo());
    ASSERT_NO_FATAL_FAILURE(SchedeDalBoxDichiarante());
}

// A filed return corrected: "Dichiarazione verificata" taken back says which
// file holds it; the return corrected, verified and generated again, the
// program says which file the new one replaces, and "Registro" names the
// returns of each file and marks the one replaced.
void PrimiPassi::CorrezioneEGenerazioneDiNuovo() {
    const QString primo = QFileInfo(m_fileTelematico).fileName();
    ASSERT_NO_FATAL_FAILURE(ScegliDichiarante(PartitaIvaSocieta()));
    auto* verificata = Controllo<QCheckBox>(MainForm, QStringLiteral("CheckBoxVerificata"));
    ASSERT_NE(verificata, nullptr);
    ASSERT_TRUE(verificata->isChecked());
    size_t prima = m_ui->Richieste.size();
    QTest::mouseClick(verificata, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_FALSE(verificata->isChecked());
    bool detto = false;
    for (size_t i = prima; i < m_ui->Richieste.size(); ++i) {
        const QString& t = m_ui->Richieste[i].Richiesta.Testo;
        if (t.contains(QStringLiteral("è contenuta nei file telematici")))
            detto = t.contains(primo + QStringLiteral(" (non ancora inviato)"));
    }
    EXPECT_TRUE(detto) << "togliere la spunta non dice in quale file è la dichiarazione";

    // The correction: the date of the intermediary's commitment.
    ASSERT_NO_FATAL_FAILURE(ApriQuadro(QStringLiteral("FR"), [&](TMaskForm* f) {
        Scrivi(f, QStringLiteral("key5"), QStringLiteral("11/03/2025"));
        Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
    }));
    QTest::mouseClick(verificata, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(verificata->isChecked());

    prima = m_ui->Richieste.size();
    ASSERT_NO_FATAL_FAILURE(ElaboraTutteDaCaption(QStringLiteral("Generazione"), 30000));
    const auto registro = Righe(QStringLiteral("select nomefile from ") + GetNomeTabellaRes(496, 0) +
                                QStringLiteral(" order by key2"));
    ASSERT_EQ(registro.size(), 2) << "la seconda generazione non ha registrato il file";
    const QString secondo = registro.back().value(0).toString().trimmed();
    m_fileCorretto = PrgConf.Dirs.TelematiciTemp + secondo;
    bool sostituisce = false;
    for (size_t i = prima; i < m_ui->Richieste.size(); ++i)
        if (m_ui->Richieste[i].Richiesta.Testo.contains(PartitaIvaSocieta() +
                                                        QStringLiteral(": sostituisce ") + primo +
                                                        QStringLiteral(" (non ancora inviato)")))
            sostituisce = true;
    EXPECT_TRUE(sostituisce) << "la nuova generazione non dice quale file sostituisce";

    // "Registro": which file holds which return, which one is replaced.
    bool letto = false;
    // The window is found by its name; it has no meta-object of its own.
    QuandoAperta<QWidget>(
        QStringLiteral("RegTelForm"),
        [&](QWidget* w) {
            auto* r = dynamic_cast<TRegTelForm*>(w);
            ASSERT_NE(r, nullptr);
            letto = true;
            ASSERT_EQ(r->Modello->rowCount(), 2);
            const auto cella = [&](int riga, int c) { return r->Modello->item(riga, c)->text(); };
            EXPECT_EQ(cella(0, TRegTelForm::colNomeFile), primo);
            EXPECT_EQ(cella(1, TRegTelForm::colNomeFile), secondo);
            EXPECT_EQ(cella(0, TRegTelForm::colDichiarazioni), PartitaIvaSocieta());
            EXPECT_EQ(cella(1, TRegTelForm::colDichiarazioni), PartitaIvaSocieta());
            EXPECT_EQ(cella(0, TRegTelForm::colSostituito),
                      secondo + QStringLiteral(" (") + PartitaIvaSocieta() + u')');
            EXPECT_EQ(cella(1, TRegTelForm::colSostituito), QString());
            EXPECT_EQ(TestiTagliati(r), QStringList()) << "registro";
            Foto(r, QStringLiteral("primi_passi_registro_") + Motore() + QStringLiteral(".png"));
            r->close();
        },
        30000,
        [](QWidget* w) {
            auto* r = dynamic_cast<TRegTelForm*>(w);
            return r && r->Modello->rowCount() > 0;
        });
    ASSERT_NO_FATAL_FAILURE(ComandoPerCaption(PercorsoReadme(QStringLiteral("Registro"))));
    EXPECT_TRUE(letto) << "il registro non si è aperto";
}

// A person's and a company's card made from the "Dichiarante" box: the
// person's birth data come from the code, the company's partita IVA is its
// code, and both are stored so.
void PrimiPassi::SchedeDalBoxDichiarante() {
    const QString persona = QStringLiteral("VRDNNA79P47L424S");
    const QString societa = PartitaIva(QStringLiteral("0987654321"));
    for (const QString& codice : {persona, societa}) {
        SCOPED_TRACE(codice.toStdString());
        const bool diPersona = codice == persona;
        bool scheda = false;
        QuandoAperta<TMaskForm>(QStringLiteral("MaskForm"), [&](TMaskForm* f) {
            scheda = true;
            Attiva(f);
            Scrivi(f, QStringLiteral("cogn_rag_s"),
                   diPersona ? QStringLiteral("VERDI") : QStringLiteral("BETA SNC"));
            if (diPersona) {
                Scrivi(f, QStringLiteral("nome"), QStringLiteral("ANNA"));
                Scrivi(f, QStringLiteral("telefono"), QStringLiteral("040123456"));
                EXPECT_EQ(Testo(f, QStringLiteral("datanascit")), QStringLiteral("07/09/1979"));
                EXPECT_EQ(Testo(f, QStringLiteral("luogonasci")), QStringLiteral("TRIESTE"));
            } else {
                Scrivi(f, QStringLiteral("telefono"), QStringLiteral("055123456"));
                EXPECT_EQ(Testo(f, QStringLiteral("part_iva")), societa);
            }
            // The front page of the new return, left for later.
            QuandoAperta<TMaskForm>(QStringLiteral("MaskForm"), [&](TMaskForm* fr) {
                Attiva(fr);
                Premi(fr, QStringLiteral("ButtonSalvaEdEsci"));
                if (fr->isVisible()) fr->close();
            });
            Premi(f, QStringLiteral("ButtonSalvaEdEsci"));
        });
        ASSERT_NO_FATAL_FAILURE(ScegliDichiarante(codice));
        EXPECT_TRUE(scheda);
    }
    const auto p = Righe(QStringLiteral("select datanascit, sesso, luogonasci, prov_nasci from ") +
                             GetNomeTabellaRes(0, 0) + QStringLiteral(" where key1 = ?"),
                         {persona});
    ASSERT_EQ(p.size(), 1) << "la scheda della persona non è stata salvata";
    EXPECT_EQ(p.front().value(0).toDate(), QDate(1979, 9, 7)) << p.front().value(0).toString().toStdString();
    EXPECT_EQ(p.front().value(1).toString().trimmed(), QStringLiteral("F"));
    EXPECT_EQ(p.front().value(2).toString().trimmed(), QStringLiteral("TRIESTE"));
    EXPECT_EQ(p.front().value(3).toString().trimmed(), QStringLiteral("TS"));
    const auto s = Righe(QStringLiteral("select part_iva, cogn_rag_s from ") + GetNomeTabellaRes(0, 0) +
                             QStringLiteral(" where key1 = ?"),
                         {societa});
    ASSERT_EQ(s.size(), 1) << "la scheda della società non è stata salvata";
    EXPECT_EQ(s.front().value(0).toString().trimmed(), societa);
}

TEST_P(PrimiPassi, DallInstallazioneVuotaAllaDichiarazioneInviabile) {
    QElapsedTimer tempo;
    tempo.start();
    ASSERT_NO_FATAL_FAILURE(Programma([this] { PrimaSessione(); }));
    ASSERT_FALSE(HasFatalFailure());
    // Closed and started again: everything comes back from the data database.
    ASSERT_NO_FATAL_FAILURE(Programma([this] { SecondaSessione(); }));
    ASSERT_FALSE(HasFatalFailure());
    // Closed and started once more before the filing file: a new process
    // knows no active intermediary but what the program kept.
    IntermediarioAttivoCF.clear();
    IntermediarioAttivoCognome.clear();
    IntermediarioAttivoNome.clear();
    IntermediarioAttivoTipo.clear();
    ASSERT_NO_FATAL_FAILURE(Programma([this] { TerzaSessione(); }));
    std::cerr << "percorso " << Motore().toStdString() << ": " << tempo.elapsed() << " ms\n";

    EXPECT_EQ(FinestreDiErrore(), QStringList());
    EXPECT_GT(m_debitoVX, 0);
    EXPECT_EQ(m_debitoVX, m_debitoF24) << "VX1 e il debito F24 non coincidono";

    // The PDF: the cover page and the pages of the quadri, the values typed
    // and computed in their boxes, no watermark on a verified return.
    ASSERT_TRUE(QFileInfo::exists(m_pdf)) << m_pdf.toStdString();
    const QStringList pagine = TestoPagine(m_pdf);
    // The title of each page as the template draws it, without the page
    // count of a quadro that takes two pages.
    QStringList titoli;
    for (const QString& t : pagine)
        titoli << t.section(u'\n', 0, 0).section(QStringLiteral("Pagina"), 0, 0).trimmed();
    const QString q = QStringLiteral("Modello IVA 2025 - Quadro ");
    const QStringList attesi{QStringLiteral("Modello IVA 2025 - Frontespizio"),
                             q + "VA",
                             q + "VE",
                             q + "VF",
                             q + "VF",
                             q + "VL",
                             q + "VX"};
    EXPECT_EQ(titoli, attesi);
    for (const QString& t : pagine)
        EXPECT_FALSE(t.contains(QStringLiteral("Dichiarazione non verificata")));
    // The labels of quadro VX are whole, a long one on two lines.
    {
        const QString vx = pagine.value(6).simplified();
        for (const char* etichetta : {"VX4 Importo di cui si richiede il rimborso",
                                      "VX4 di cui da liquidare mediante procedura semplificata",
                                      "VX5 Importo da riportare in detrazione o in compensazione"})
            EXPECT_TRUE(vx.contains(QString::fromLatin1(etichetta))) << etichetta << "\n" << vx.toStdString();
    }
    // The front page, VE and VX as printed, kept to be looked at.
    QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
    for (const auto& [pagina, nome] : {std::pair{0, "copertina"}, std::pair{2, "ve"}, std::pair{6, "vx"}})
        EXPECT_TRUE(SalvaPaginaPng(m_pdf, pagina,
                                   QStringLiteral(IVA_SCREENSHOT_DIR "/primi_passi_stampa_") +
                                       QString::fromLatin1(nome) + u'_' + Motore() + QStringLiteral(".png")))
            << nome;
    if (titoli == attesi) {
        const QString copertina = QStringLiteral("IVA-2025-copertina");
        EXPECT_EQ(NelBox(m_pdf, 0, copertina, QStringLiteral("CF")), PartitaIvaSocieta());
        const QString denominazione = NelBox(m_pdf, 0, copertina, QStringLiteral("DENOMINAZIONE"));
        // The cover page prints what the filing file holds.
        EXPECT_TRUE(denominazione.startsWith(QStringLiteral("ALFA PIU' SOFTWARE SRL")))
            << denominazione.toStdString();
        EXPECT_EQ(NelBox(m_pdf, 0, copertina, QStringLiteral("CFSOTTOSCR")), CF_FIRMATARIO);
        EXPECT_EQ(NelBox(m_pdf, 0, copertina, QStringLiteral("CODCARICA")).toInt(), 1);
        EXPECT_EQ(NelBox(m_pdf, 1, QStringLiteral("IVA-2025-va"), QStringLiteral("VA002001")),
                  QStringLiteral("620100"));
        EXPECT_EQ(NelBox(m_pdf, 2, QStringLiteral("IVA-2025-ve"), QStringLiteral("VE023001")),
                  QStringLiteral("100.000"));
        EXPECT_EQ(NelBox(m_pdf, 5, QStringLiteral("IVA-2025-vl"), QStringLiteral("VL032001")),
                  QStringLiteral("5.200"));
        EXPECT_EQ(NelBox(m_pdf, 6, QStringLiteral("IVA-2025-vx"), QStringLiteral("VX001001")),
                  QStringLiteral("5.200"));
    }

    // The filing file: one return, record B with the signatory, the items of
    // the modules and of VX.
    TLettoreTelematico lettore;
    ASSERT_TRUE(lettore.Leggi(m_fileTelematico)) << lettore.Errori().join(u'\n').toStdString();
    ASSERT_EQ(lettore.Conta('B'), 1);
    const TRecordLetto* b = nullptr;
    std::map<QString, QString> item;
    for (const TRecordLetto& r : lettore.Record()) {
        if (r.Tipo() == 'B') b = &r;
        if (r.Tipo() == 'D')
            for (const TItemLetto& i : r.Item())
                item[i.Codice] = i.Valore;
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->CodiceFiscale().trimmed(), PartitaIvaSocieta());
    EXPECT_EQ(b->Campo(1431, 16), CF_FIRMATARIO);
    EXPECT_EQ(b->Campo(1447, 2), QStringLiteral("01"));
    EXPECT_EQ(b->Campo(1724, 16), CfIntermediario());
    EXPECT_EQ(b->Campo(138, 60).trimmed(), QStringLiteral("ALFA PIU' SOFTWARE SRL"));
    // The sender's space of the head is blank, never the system account.
    EXPECT_EQ(b->Campo(54, 20), QString(20, u' '));
    EXPECT_EQ(item[QStringLiteral("VA002001")].trimmed(), QStringLiteral("620100"));
    EXPECT_EQ(Importo(item[QStringLiteral("VE023001")]), 100000);
    EXPECT_EQ(Importo(item[QStringLiteral("VE023002")]), 22000);
    EXPECT_EQ(Importo(item[QStringLiteral("VF013001")]), 40000);
    EXPECT_EQ(Importo(item[QStringLiteral("VL003001")]), 13200);
    EXPECT_EQ(Importo(item[QStringLiteral("VL032001")]), 5200);
    EXPECT_EQ(Importo(item[QStringLiteral("VX001001")]), m_debitoVX);
}
