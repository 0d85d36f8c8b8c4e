#pragma once
// What the acceptance tests do as a user does: fields typed and ticked in a
// mask, buttons and ribbon commands pressed, quadri opened from the tree,
// the taxpayer chosen in the main window. Shared by every user's road.

#include "FixtureMainForm.h"
#include "ProgrammaIva.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBUtils.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibMainForm.h"
#include "masks/LibMaskForm.h"
#include "support/FinestreProva.h"
#include "support/ScriptedUiPort.h"
#include "support/ServerPostgresTest.h"
#include "widgets/FixtureWidgets.h"
#include "widgets/LibBatchForm.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>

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

// The ribbon paths that the README's "Primi passi" writes in bold, as
// "Tab › Group › Button", each split into its captions, in the README's order.
inline QList<QStringList> PercorsiReadme() {
    QFile f(QStringLiteral(IVA_README));
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "README non leggibile: " << IVA_README;
        return {};
    }
    QString testo = QString::fromUtf8(f.readAll());
    const qsizetype inizio = testo.indexOf(QStringLiteral("## Primi passi"));
    const qsizetype fine = testo.indexOf(QStringLiteral("\n## "), inizio + 1);
    testo = testo.mid(inizio, fine < 0 ? -1 : fine - inizio);
    QList<QStringList> percorsi;
    static const QRegularExpression grassetto(QStringLiteral("\\*\\*([^*]+ › [^*]+)\\*\\*"));
    for (auto it = grassetto.globalMatch(testo); it.hasNext();)
        percorsi << it.next().captured(1).split(QStringLiteral(" › "));
    return percorsi;
}

// The README's path that ends on that button's caption.
inline QStringList PercorsoReadme(const QString& bottone) {
    for (const QStringList& p : PercorsiReadme())
        if (p.size() == 3 && p.last() == bottone) return p;
    ADD_FAILURE() << "il README non indica il percorso di \"" << bottone.toStdString() << "\"";
    return {};
}

// The tab of the main window's ribbon with that caption, chosen as the user
// chooses it; nullptr when there is none.
inline TRibbonTab* SchedaPerCaption(const QString& caption) {
    auto* schede = MainForm->findChild<QTabWidget*>(QStringLiteral("RibbonTabs"));
    if (!schede) return nullptr;
    for (int i = 0; i < schede->count(); ++i) {
        auto* tab = qobject_cast<TRibbonTab*>(schede->widget(i));
        if (!tab || !schede->isTabVisible(i) || schede->tabText(i).remove(u'&') != caption) continue;
        QTest::mouseClick(schede->tabBar(), Qt::LeftButton, {}, schede->tabBar()->tabRect(i).center());
        QApplication::processEvents();
        return tab;
    }
    return nullptr;
}

// The button of a ribbon path ("Tab", "Group", "Button"), its tab chosen; it
// must be in view, without scrolling the ribbon, at the window's size.
inline QToolButton* BottonePerCaption(const QStringList& percorso) {
    if (percorso.size() != 3) {
        ADD_FAILURE() << "percorso non valido: " << percorso.join(QStringLiteral(" › ")).toStdString();
        return nullptr;
    }
    const std::string nome = percorso.join(QStringLiteral(" › ")).toStdString();
    TRibbonTab* tab = SchedaPerCaption(percorso[0]);
    if (!tab) {
        ADD_FAILURE() << "nessuna scheda \"" << percorso[0].toStdString() << "\": " << nome;
        return nullptr;
    }
    TRibbonGroup* gruppo = nullptr;
    for (TRibbonGroup* g : tab->Groups())
        if (g->Caption() == percorso[1] && g->isVisibleTo(tab)) gruppo = g;
    if (!gruppo) {
        ADD_FAILURE() << "nessun gruppo \"" << percorso[1].toStdString() << "\": " << nome;
        return nullptr;
    }
    QToolButton* bottone = nullptr;
    for (QToolButton* b : gruppo->findChildren<QToolButton*>())
        if (b->text() == percorso[2] && b->isVisibleTo(gruppo)) bottone = b;
    if (!bottone) {
        ADD_FAILURE() << "nessun bottone \"" << percorso[2].toStdString() << "\": " << nome;
        return nullptr;
    }
    const QRect dove(bottone->mapTo(tab->viewport(), QPoint(0, 0)), bottone->size());
    EXPECT_TRUE(tab->viewport()->rect().contains(dove))
        << nome << " fuori vista a una finestra larga " << MainForm->width() << " punti";
    return bottone;
}

// A ribbon command reached by the captions the README names.
inline void ComandoPerCaption(const QStringList& percorso) {
    QToolButton* b = BottonePerCaption(percorso);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible()) << percorso.join(QStringLiteral(" › ")).toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
}

// A batch command reached by its caption, run on every return: its window's
// "Seleziona tutti", then "Elabora".
inline void ElaboraTutteDaCaption(const QString& bottone, int tempoMassimoMs) {
    QuandoAperta<TBatchForm>(
        QStringLiteral("BatchForm"),
        [](TBatchForm* b) {
            Premi(b, QStringLiteral("BtnSelezionaTutti"));
            Premi(b, QStringLiteral("BtnElabora"));
        },
        tempoMassimoMs, [](TBatchForm* b) { return b->Modello != nullptr; });
    ComandoPerCaption(PercorsoReadme(bottone));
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

// The texts of a window that do not fit where they stand at its present
// size: a label or a push button narrower than its words, or a text shortened
// with "…". Each as "name: text".
inline QStringList TestiTagliati(QWidget* finestra) {
    QStringList tagliati;
    const auto larghezza = [](const QFontMetrics& fm, const QString& testo) {
        int massimo = 0;
        for (const QString& riga : testo.split(u'\n'))
            massimo = std::max(massimo, fm.horizontalAdvance(riga));
        return massimo;
    };
    for (QLabel* l : finestra->findChildren<QLabel*>()) {
        const QString testo = l->text();
        if (!l->isVisible() || testo.trimmed().isEmpty() || Qt::mightBeRichText(testo)) continue;
        const bool corto = !l->wordWrap() && larghezza(l->fontMetrics(), testo) >
                                                 l->contentsRect().width() - 2 * l->margin() + 1;
        if (corto || testo.contains(u'…')) tagliati << l->objectName() + QStringLiteral(": ") + testo;
    }
    for (QAbstractButton* b : finestra->findChildren<QAbstractButton*>()) {
        const QString testo = b->text();
        if (!b->isVisible() || testo.trimmed().isEmpty()) continue;
        const bool corto = qobject_cast<QPushButton*>(b) &&
                           larghezza(b->fontMetrics(), QString(testo).remove(u'&')) > b->width() - 6;
        if (corto || testo.contains(u'…')) tagliati << b->objectName() + QStringLiteral(": ") + testo;
        // A ribbon's button that its bar shows only in part.
        bool nelRibbon = false;
        for (QWidget* p = b->parentWidget(); p && !nelRibbon; p = p->parentWidget())
            nelRibbon = qobject_cast<TRibbonTab*>(p) != nullptr;
        if (nelRibbon && b->visibleRegion().boundingRect().width() < b->width())
            tagliati << b->objectName() + QStringLiteral(" (fuori vista): ") + testo;
    }
    // The cells and headers of a table: each text whole in its column.
    for (QTableView* t : finestra->findChildren<QTableView*>()) {
        if (!t->isVisible() || !t->model()) continue;
        const QAbstractItemModel* m = t->model();
        for (int c = 0; c < m->columnCount(); ++c) {
            if (t->isColumnHidden(c)) continue;
            const int spazio = t->columnWidth(c) - 8;
            const QString titolo = m->headerData(c, Qt::Horizontal).toString();
            if (t->horizontalHeader()->isVisible() &&
                t->horizontalHeader()->fontMetrics().horizontalAdvance(titolo) > spazio)
                tagliati << t->objectName() + QStringLiteral(" colonna: ") + titolo;
            for (int r = 0; r < m->rowCount(); ++r) {
                const QString testo = m->data(m->index(r, c)).toString();
                if (larghezza(t->fontMetrics(), testo) > spazio)
                    tagliati << t->objectName() + QStringLiteral(" cella: ") + testo;
            }
        }
    }
    return tagliati;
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
// A user's road through the real program on a fresh installation, on each
// engine: an empty data folder of its own (and temporary folder) for the
// run and, on PostgreSQL, the all-users settings file naming the test
// server, as scripts/postgres-setup writes it; the data database is the
// program's own, made by its first start. The windows the program shows are
// recorded, and listed when the test fails.
class TPercorsoProgramma : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_radice.isValid());
        m_vecchiaRadice = qgetenv("IVA_ROOT");
        m_vecchioTmp = qgetenv("TMPDIR");
        qputenv("IVA_ROOT", QFile::encodeName(m_radice.path()));
        qputenv("TMPDIR", QFile::encodeName(m_radice.path()));
        if (IsPostgres()) ImpostaServer(m_radice.path());
    }
    void TearDown() override {
        qputenv("IVA_ROOT", m_vecchiaRadice);
        qputenv("TMPDIR", m_vecchioTmp);
        if (HasFailure())
            for (const TRichiestaRegistrata& r : m_ui->Richieste)
                std::cerr << "  finestra: [" << r.Richiesta.Caption.toStdString() << "] "
                          << r.Richiesta.Testo.toStdString() << " | "
                          << r.Richiesta.Righe.join(u' ').toStdString() << "\n";
    }

    bool IsPostgres() const { return QString::fromLatin1(GetParam()) == QStringLiteral("POSTGRESQL"); }
    QString Motore() const { return QString::fromLatin1(GetParam()).toLower(); }

    // Reads rows of the data database open in the program; a failed read
    // fails the test instead of reaching the program's event loop.
    QList<QVariantList> Righe(const QString& sql, const QVariantList& valori = {}) {
        try {
            return SelezionaRighe(sql, valori);
        } catch (...) {
            ADD_FAILURE() << "lettura non riuscita: " << sql.toStdString();
            return {};
        }
    }

    // Every window that told of an error: an exception report, an error
    // message, a stop box, or any text naming an exception or a failed start
    // of another program.
    QStringList FinestreDiErrore() {
        QStringList errori;
        for (const TRichiestaRegistrata& r : m_ui->Richieste) {
            const TRichiestaUi& q = r.Richiesta;
            const QString tutto = q.Testo + q.TestoEspanso + q.Righe.join(u'\n');
            const bool errore =
                q.Tipo == TTipoRichiesta::Eccezione || q.Icona == tmErrore ||
                (q.Tipo == TTipoRichiesta::MessageBox && (q.FlagMessageBox & 0x30) == MB_ICONSTOP) ||
                tutto.contains(QStringLiteral("Eccezione generata dalla funzione")) ||
                tutto.contains(QStringLiteral("RunShellExecute"));
            if (errore) errori << q.Caption + QStringLiteral(": ") + q.Testo + u' ' + q.Righe.join(u' ');
        }
        return errori;
    }

    QTemporaryDir m_radice;
    QByteArray m_vecchiaRadice;
    QByteArray m_vecchioTmp;
    TUiScriptata m_ui{false};

    // The installation under radice names the test server in its settings
    // file, its data database not made yet (one made before is dropped).
    void ImpostaServer(const QString& radice) {
        auto& server = TServerPostgresTest::Istanza();
        ASSERT_TRUE(server.Avvia()) << server.Errore().toStdString();
        const TDBParams p = server.Parametri();
        TUniDB* s = CreaConnessioneSQLServer(p);
        ASSERT_NE(s, nullptr);
        if (s->EsisteDatabase(QStringLiteral("Dudadiz"))) {
            // A run of the program closed just before may still have its
            // server sessions ending: the database is dropped once they are gone.
            QElapsedTimer attesa;
            attesa.start();
            for (int sessioni = 1; sessioni > 0 && attesa.elapsed() < 60000;) {
                sessioni = 0;
                s->LeggiRighePreparate(QStringLiteral("select count(*) from pg_stat_activity "
                                                      "where lower(datname) = 'dudadiz'"),
                                       {}, [&sessioni](const QVariantList& r) {
                                           sessioni = r.value(0).toInt();
                                           return false;
                                       });
                if (sessioni > 0) QThread::msleep(100);
            }
            EXPECT_TRUE(s->EliminaDatabase(QStringLiteral("Dudadiz")));
        }
        ChiudiConnessioneSQLServer(s);
        const QString configs = radice + QStringLiteral("/Castelmora/Dudadiz/Configs");
        ASSERT_TRUE(QDir().mkpath(configs));
        QFile imp(configs + QStringLiteral("/Impostazioni_2025.txt"));
        ASSERT_TRUE(imp.open(QIODevice::WriteOnly));
        imp.write(QStringLiteral("[Database]\r\nMotore=POSTGRESQL\r\nServer=%1\r\nPorta=%2\r\nIstanza=%3\r\n"
                                 "LoginModificato=1\r\nAuthentication=auServer\r\nUsername=%4\r\n")
                      .arg(p.Server)
                      .arg(p.Porta)
                      .arg(p.Istanza, p.Username)
                      .toLatin1());
    }
};

} // namespace PercorsoUtente
