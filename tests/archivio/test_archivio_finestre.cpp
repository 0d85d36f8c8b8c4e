// The ticked-list windows driven as a user drives them (offscreen): deleting
// returns and registry taxpayers, stopping a run with "Interrompi" then
// "Fine", a return held by another workstation, the element windows.
#include "FixtureArchivio.h"

#include "archivio/LibArchivioForm.h"
#include "archivio/LibCodiciForm.h"
#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTabelle.h"
#include "database/LibDBTransazioni.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "support/IstruzioniProva.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Fixture for tests that drive modal windows from inside. Each test first registers a callback
// with QuandoAperta and then calls the function that opens the window. The callback ticks rows,
// queues the answers to coming questions, presses buttons and closes the window. What it sees is
// copied into locals captured by reference, which are checked once the opening call has returned
// and the window may be gone. Row counts and lock entries are then read back, so the checks cover
// the database as well as the widgets.
class FinestreArchivio : public Archivio {
protected:
    void SetUp() override {
        Archivio::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be
        // tested here before going on.
        if (HasFatalFailure()) return;
        PrgConf.SelDich.IdRes = 3;
        PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
        PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("cognome");
        PrgConf.CurrDich.NomeCampoNome = QStringLiteral("nome");
    }
    // An aggregate without grouping gives one row even for an empty table, so first() has a row to
    // read. The table name is joined into the statement as it stands and must be a valid
    // identifier.
    int Righe(const QString& tabella) {
        return SelezionaRighe(QStringLiteral("select count(*) from ") + tabella).first().value(0).toInt();
    }
    // The registry (table id 0) with n rows keyed as the front page's.
    void CreaAnagrafica(int n) {
        // The ASSERT below returns from this helper only. Callers wrap it in
        // ASSERT_NO_FATAL_FAILURE so that the test stops too.
        const QString t = GetNomeTabellaRes(0, 0);
        ASSERT_TRUE(CreaTabella(t, {{QStringLiteral("key1"), tcText, 20},
                                    {QStringLiteral("cogn_rag_s"), tcText, 60},
                                    {QStringLiteral("nome"), tcText, 20}}));
        // Numbering starts at 1: row 2 gets Chiave(2), "COGNOME2" and a null nome.
        for (int i = 1; i <= n; ++i)
            EseguiIstruzione(QStringLiteral("insert into ") + t + QStringLiteral(" values (?, ?, ?)"),
                             {Chiave(i), QStringLiteral("COGNOME%1").arg(i), QVariant()});
    }
    // The click is delivered synchronously, so the button's whole handler, questions included, has
    // run when this returns. A disabled button ignores it.
    static void Premi(QWidget* f, const char* nome) {
        QTest::mouseClick(Controllo<QToolButton>(f, QString::fromLatin1(nome)), Qt::LeftButton);
    }
    // Texts come in the order of the rows in the list, so comparing the result with a QStringList
    // checks the order as well.
    static QStringList Codici(QTreeWidget* l, int colonna) {
        QStringList r;
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            r << l->topLevelItem(i)->text(colonna);
        return r;
    }
    // Matches on the given column but ticks column 0, where the check box is. Codes not in the
    // list are skipped silently, and rows that do not match keep their state.
    static void Spunta(QTreeWidget* l, const QStringList& codici, int colonna) {
        for (int i = 0; i < l->topLevelItemCount(); ++i)
            if (codici.contains(l->topLevelItem(i)->text(colonna)))
                l->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
};
INSTANTIATE_TEST_SUITE_P(Motori, FinestreArchivio, ::testing::Values("SQLITE", "POSTGRESQL"),
                         NomeMotoreProva);

// Readiness condition handed to QuandoAperta. It takes the base class, so it serves both the
// deletion windows and the element check.
bool Caricata(TListaSpuntaForm* f) {
    return f->Caricata;
}

TEST_P(FinestreArchivio, CancellaDichiarantiSpuntatiELasciaGliAltriQuadriELAnagrafica) {
    CreaFrontespizio(5);
    ASSERT_NO_FATAL_FAILURE(CreaAnagrafica(5));
    QStringList elenco, dopo;
    QString totale, esito;
    // Registered before CreateDeleteDichForm because that call does not return until the callback
    // has closed the window with accept().
    QuandoAperta<TDeleteDichForm>(
        QStringLiteral("DeleteDichForm"),
        [&](TDeleteDichForm* f) {
            elenco = Codici(f->Lista, 1);
            totale = f->PanTotale->text();
            // Nothing ticked: the button is off, and the command itself
            // only gives the notice.
            EXPECT_FALSE(Controllo<QToolButton>(f, "BtnElimina")->isEnabled());
            f->Elimina();
            EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                      "Nessun dichiarante selezionato!");
            Spunta(f->Lista, {Chiave(2), Chiave(4)}, 1);
            EXPECT_EQ(f->PanSelezionati->text(), "Selezionati: 2");
            // "&No" (the default) deletes nothing and keeps the ticks.
            Ui().PremiBottone(1);
            // The answer is queued before the click because the question is asked inside it.
            // Queued afterwards, it would come too late.
            Premi(f, "BtnElimina");
            EXPECT_EQ(Righe(NomeFrontespizio()), 5);
            EXPECT_EQ(f->PanSelezionati->text(), "Selezionati: 2");
            Ui().PremiBottone(0);
            Premi(f, "BtnElimina");
            // Outcome and remaining rows are copied before accept(), while the window still
            // exists.
            esito = f->UltimoEsito;
            dopo = Codici(f->Lista, 1);
            f->accept();
        },
        15000, Caricata);
    CreateDeleteDichForm();
    EXPECT_EQ(elenco.size(), 5);
    EXPECT_EQ(totale, "Totale: 5");
    EXPECT_EQ(esito, "Operazione completata");
    // Ticking 2 and 4 out of five leaves 1, 3 and 5, in their former order.
    EXPECT_EQ(dopo, (QStringList{Chiave(1), Chiave(3), Chiave(5)}));
    EXPECT_EQ(Righe(GetNomeTabellaRes(0, 0)), 5); // the registry keeps them
    // No lock entry may outlive the run, or the taxpayers would look as if they were still in use.
    EXPECT_TRUE(LeggiVociLock().empty());
}

// Runs the deletion of all 40 returns; after the third the pilot presses
// "Interrompi" and answers the question with the button of that index
// (0 "Riprendi", 1 "Fine"). Gives the window's result and final notice.
int FinestreArchivio_CorsaConInterruzione(TScriptedUiPort& ui, int risposta, QString& esito, bool& premuto,
                                          bool& domandaVista) {
    // The callback writes to the caller's esito and premuto through references, so both must stay
    // alive until exec() below returns.
    QuandoAperta<TDeleteDichForm>(
        QStringLiteral("DeleteDichForm"),
        [&](TDeleteDichForm* f) {
            QTest::mouseClick(Controllo<QToolButton>(f, "BtnSelezionaTutti"), Qt::LeftButton);
            EXPECT_EQ(f->PanSelezionati->text(), "Selezionati: 40");
            // While the run goes, a timer presses "Interrompi" as the user
            // would.
            auto* pilota = new QTimer(f);
            // The timer is a child of the window and is destroyed with it, so its captured
            // pointers are not used after the window has gone. It can fire during the run only
            // because the run lets events through.
            QObject::connect(pilota, &QTimer::timeout, [&premuto, pilota, f] {
                // The delete button is also the stop button: its caption turns to "Interrompi"
                // during the run. The caption and the code shown in PanCodice together pin the
                // press to the third return of a run in progress.
                auto* b = f->findChild<QToolButton*>(QStringLiteral("BtnElimina"));
                // After the third return, as the user watches the run go.
                if (b->text() != "Interrompi" || premuto ||
                    f->PanCodice->text() != QStringLiteral("Codice fiscale: TP000003"))
                    return;
                // Flag and timer are settled before the click, since the handler runs inside it. A
                // further tick arriving while events are processed there would otherwise press the
                // button a second time.
                premuto = true;
                pilota->stop();
                QTest::mouseClick(b, Qt::LeftButton);
            });
            // An interval of 0 fires on every pass of the event loop, so the short time in which
            // the third code is shown is less likely to be missed. It must start before the click
            // below, which returns only when the run is over.
            pilota->start(0);
            // Answers are used up in the order they are queued, so the confirmation must come
            // before the resume question.
            ui.PremiBottone(0);        // "&Si" to the confirmation
            ui.PremiBottone(risposta); // to "Riprendere l'esecuzione?"
            QTest::mouseClick(Controllo<QToolButton>(f, "BtnElimina"), Qt::LeftButton);
            esito = f->UltimoEsito;
            // After "Fine" the window has already ended with RISULTATO_INTERROTTO, and accept()
            // would replace that result. After "Riprendi" it is still open and has to be closed
            // here, or exec() would not return.
            if (f->isVisible() && f->result() != RISULTATO_INTERROTTO) f->accept();
        },
        15000, Caricata);
    // The window is built here rather than through CreateDeleteDichForm so that the result of
    // exec() can be given back.
    TDeleteDichForm f(false);
    const int risultato = f.exec();
    // The flag is only ever raised, so the caller must pass it in as false.
    for (const auto& r : ui.Richieste)
        if (r.Richiesta.Testo == "Riprendere l'esecuzione?") domandaVista = true;
    return risultato;
}

TEST_P(FinestreArchivio, InterrompiPoiFineFermaLaCorsaEChiudeLaFinestra) {
    CreaFrontespizio(40);
    QString esito;
    bool premuto = false, domanda = false;
    // Answer 1 is "Fine", which must come back as the result of exec() itself.
    EXPECT_EQ(FinestreArchivio_CorsaConInterruzione(Ui(), 1, esito, premuto, domanda), RISULTATO_INTERROTTO);
    EXPECT_TRUE(premuto);
    EXPECT_TRUE(domanda);
    EXPECT_EQ(esito, "Operazione interrotta");
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo, "Operazione interrotta");
    // Stopped before the next row: the rows not reached are still there.
    const int rimaste = Righe(NomeFrontespizio());
    // Three of the 40 returns are gone when the button is pressed, so at most 37 can remain. The
    // lower bound of 30 leaves room for a few more deletions before the stop takes effect.
    EXPECT_GE(rimaste, 30);
    EXPECT_LE(rimaste, 37);
    // The count alone would not tell which rows went; this checks that the first three are the
    // ones deleted.
    EXPECT_EQ(SelezionaRighe(QStringLiteral("select count(*) from ") + NomeFrontespizio() +
                                 QStringLiteral(" where key1 in (?, ?, ?)"),
                             {Chiave(1), Chiave(2), Chiave(3)})
                  .first()
                  .value(0)
                  .toInt(),
              0);
    EXPECT_TRUE(FinestreVisibili(QStringLiteral("DeleteDichForm")).isEmpty());
    EXPECT_TRUE(LeggiVociLock().empty());
}

TEST_P(FinestreArchivio, InterrompiPoiRiprendiContinuaFinoAllaFine) {
    CreaFrontespizio(40);
    QString esito;
    bool premuto = false, domanda = false;
    // Answer 0 resumes the run, so the same interruption must end with no return left and an
    // ordinary result.
    EXPECT_NE(FinestreArchivio_CorsaConInterruzione(Ui(), 0, esito, premuto, domanda), RISULTATO_INTERROTTO);
    EXPECT_TRUE(premuto);
    EXPECT_TRUE(domanda);
    EXPECT_EQ(esito, "Operazione completata");
    EXPECT_EQ(Righe(NomeFrontespizio()), 0);
}

TEST_P(FinestreArchivio, UnDichiaranteApertoAltroveRestaInElenco) {
    CreaFrontespizio(6);
    // The second workstation has to stay alive through the whole test, since its lock on the third
    // return is what the deletion runs into.
    auto altra = AltraPostazione();
    // Without this lock the test would prove nothing, so failing to get it stops the test at once.
    ASSERT_EQ(altra->Start(QStringLiteral("key"), Chiave(3)), LOCK_PRESO);
    RinunciaAlleAttese();
    QStringList dopo, nonEliminati;
    QuandoAperta<TDeleteDichForm>(
        QStringLiteral("DeleteDichForm"),
        [&](TDeleteDichForm* f) {
            Premi(f, "BtnSelezionaTutti");
            Ui().PremiBottone(0);
            Premi(f, "BtnElimina");
            // Read after the run: rows that were deleted have left the list, and the one held
            // elsewhere is still in it.
            dopo = Codici(f->Lista, 1);
            nonEliminati = f->NonEliminati;
            f->accept();
        },
        15000, Caricata);
    CreateDeleteDichForm();
    // Six returns were ticked but only one is held elsewhere, so exactly one wait is expected. The
    // other five must go through without any.
    EXPECT_EQ(Attese(), 1);
    EXPECT_EQ(dopo, QStringList{Chiave(3)});
    EXPECT_EQ(nonEliminati, QStringList{Chiave(3)});
    EXPECT_EQ(Righe(NomeFrontespizio()), 1);
}

TEST_P(FinestreArchivio, CancellaAnagraficaUnicaLasciaLeDichiarazioni) {
    CreaFrontespizio(3);
    ASSERT_NO_FATAL_FAILURE(CreaAnagrafica(3));
    QStringList dopo;
    // The same form class serves the registry, but under another object name, and that name is
    // what the callback is matched on.
    QuandoAperta<TDeleteDichForm>(
        QStringLiteral("DeleteAnagUnicaForm"),
        [&](TDeleteDichForm* f) {
            EXPECT_EQ(f->windowTitle(), "Cancellazione anagrafica unica");
            Spunta(f->Lista, {Chiave(1)}, 1);
            Ui().PremiBottone(0);
            Premi(f, "BtnElimina");
            dopo = Codici(f->Lista, 1);
            f->accept();
        },
        15000, Caricata);
    CreateDeleteAnagUnicaForm();
    EXPECT_EQ(dopo, (QStringList{Chiave(2), Chiave(3)}));
    // Only the registry row of the first taxpayer goes. All three returns stay, the reverse of the
    // deletion of returns above.
    EXPECT_EQ(Righe(NomeFrontespizio()), 3);
}

// The first element table of the shipped definitions, with elements of one
// taxpayer numbered as given.
class ElementiFinestre : public FinestreArchivio {
protected:
    void SetUp() override {
        FinestreArchivio::SetUp();
        if (HasFatalFailure()) return;
        const auto tabelle = TabelleElementi();
        // front() on an empty container is undefined, so an empty list of definitions has to stop
        // the set-up here.
        ASSERT_FALSE(tabelle.empty());
        m_tabella = tabelle.front().second;
        ASSERT_TRUE(CreaTabella(m_tabella, {{QStringLiteral("key1"), tcText, 20},
                                            {QStringLiteral("key2"), tcInteger, 0},
                                            {QStringLiteral("ultmoddate"), tcDate, 0},
                                            {QStringLiteral("username"), tcText, 20},
                                            {QStringLiteral("valore"), tcText, 20}}));
    }
    // The number k also gives the day of February 2024, so it must lie between 1 and 29. The value
    // "Vk" keeps the original number, which shows after a renumbering which element a row was.
    void Elementi(const QString& codice, const QList<int>& numeri) {
        for (int k : numeri)
            EseguiIstruzione(QStringLiteral("insert into ") + m_tabella +
                                 QStringLiteral(" (key1, key2, ultmoddate, valore) values (?, ?, ?, ?)"),
                             {codice, k, QDate(2024, 2, k), QStringLiteral("V%1").arg(k)});
    }
    // Each entry is the current number and the value: "2|V3" is the element created as 3 and now
    // numbered 2.
    QStringList Stato(const QString& codice) {
        QStringList r;
        for (const auto& riga : SelezionaRighe(QStringLiteral("select key2, valore from ") + m_tabella +
                                                   QStringLiteral(" where key1 = ? order by key2"),
                                               {codice}))
            r << riga.value(0).toString() + u'|' + riga.value(1).toString();
        return r;
    }
    QString m_tabella;
};
// A derived fixture does not inherit the parameters of its base suite, so it needs its own
// instantiation to run at all.
INSTANTIATE_TEST_SUITE_P(Motori, ElementiFinestre, ::testing::Values("SQLITE", "POSTGRESQL"),
                         NomeMotoreProva);

TEST_P(ElementiFinestre, ControlloElementiRinumeraISpuntati) {
    CreaFrontespizio(3);
    // Three situations: a ticked taxpayer with a gap, one with gaps who is not ticked, and a
    // ticked one already in sequence.
    Elementi(Chiave(1), {1, 3, 4});
    Elementi(Chiave(2), {2, 5});
    Elementi(Chiave(3), {1, 2});
    QString esito;
    QuandoAperta<TCtrlElemForm>(
        QStringLiteral("CtrlElemForm"),
        [&](TCtrlElemForm* f) {
            Spunta(f->ListaDichiaranti, {Chiave(1), Chiave(3)}, 1);
            // In this window the table name is in column 2, while the deletion window below has it
            // in column 1.
            Spunta(f->ListaElementi, {m_tabella}, 2);
            Premi(f, "BtnElabora");
            esito = f->UltimoEsito;
            f->accept();
        },
        15000, Caricata);
    ControlloElementi(false);
    EXPECT_EQ(esito, "Operazione completata");
    // The numbers 1, 3, 4 close up to 1, 2, 3. The values keep their order, so V3 now sits at 2
    // and V4 at 3.
    EXPECT_EQ(Stato(Chiave(1)), (QStringList{"1|V1", "2|V3", "3|V4"}));
    EXPECT_EQ(Stato(Chiave(2)), (QStringList{"2|V2", "5|V5"})); // not ticked
    // Ticked but already consecutive, so the check must leave these rows as they were.
    EXPECT_EQ(Stato(Chiave(3)), (QStringList{"1|V1", "2|V2"}));
}

TEST_P(ElementiFinestre, CancellaElementiDueETreDiQuattro) {
    Elementi(Chiave(1), {1, 2, 3, 4});
    QStringList quadri, elementi;
    QString data;
    // No readiness condition is passed: the lists depend on the code that the callback itself
    // types and confirms with Return.
    QuandoAperta<TDeleteElemForm>(
        QStringLiteral("DeleteElemForm"),
        [&](TDeleteElemForm* f) {
            QTest::keyClicks(f->EditCodice, Chiave(1));
            QTest::keyClick(f->EditCodice, Qt::Key_Return);
            quadri = Codici(f->ListaQuadri, 1);
            // The guard turns an empty list into a failed comparison further down instead of a
            // null pointer access.
            data = f->ListaQuadri->topLevelItemCount() ? f->ListaQuadri->topLevelItem(0)->text(2) : QString();
            Premi(f, "BtnElimina"); // disabled while nothing is ticked
            Spunta(f->ListaElem, {"2", "3"}, 1);
            Premi(f, "BtnElimina");
            elementi = Codici(f->ListaElem, 1);
            f->accept();
        },
        15000);
    CancellaElementi();
    EXPECT_EQ(quadri, QStringList{m_tabella});
    EXPECT_EQ(data, "04/02/2024 00:00:00"); // the latest ultmoddate of the rows
    // Removing 2 and 3 leaves 1 and 4, and the survivors are renumbered. The second entry is the
    // former element 4, as "2|V4" in the next check shows.
    EXPECT_EQ(elementi, (QStringList{"1", "2"}));
    EXPECT_EQ(Stato(Chiave(1)), (QStringList{"1|V1", "2|V4"}));
    EXPECT_TRUE(LeggiVociLock().empty());
}

// A taxpayer held by another workstation: the check and the deletion of its
// elements change nothing and the window says the work was not done.
TEST_P(ElementiFinestre, UnDichiaranteInUsoAltroveNonDaOperazioneCompletata) {
    CreaFrontespizio(2);
    Elementi(Chiave(1), {1, 3});
    auto altra = AltraPostazione();
    ASSERT_EQ(altra->Start(QStringLiteral("key"), Chiave(1)), LOCK_PRESO);
    RinunciaAlleAttese();
    // Each case holds the object name of a window, the call that opens it and the steps to
    // perform. The steps receive a plain QWidget and cast it statically, so the name must belong
    // to the class they cast to.
    struct Caso {
        const char* Finestra;
        std::function<void()> Apri;
        std::function<void(QWidget*)> Guida;
    } casi[] = {
        {"CtrlElemForm", [] { ControlloElementi(false); },
         [&](QWidget* w) {
             auto* f = static_cast<TCtrlElemForm*>(w);
             Spunta(f->ListaDichiaranti, {Chiave(1)}, 1);
             Spunta(f->ListaElementi, {m_tabella}, 2);
             Premi(f, "BtnElabora");
         }},
        {"DeleteElemForm", [] { CancellaElementi(); },
         [&](QWidget* w) {
             auto* f = static_cast<TDeleteElemForm*>(w);
             QTest::keyClicks(f->EditCodice, Chiave(1));
             QTest::keyClick(f->EditCodice, Qt::Key_Return);
             Spunta(f->ListaElem, {"3"}, 1);
             Premi(f, "BtnElimina");
         }},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Finestra);
        QString esito;
        // Only the check window waits for Caricata; the deletion window gets an empty function.
        // Both branches are wrapped in the same std::function type because the conditional
        // operator needs a common type.
        QuandoAperta<TListaSpuntaForm>(
            QString::fromLatin1(c.Finestra),
            [&](TListaSpuntaForm* f) {
                c.Guida(f);
                esito = f->UltimoEsito;
                // The window may already have closed by itself after the failure, so accept() is
                // called only if it is still showing.
                if (f->isVisible()) f->accept();
            },
            15000,
            QString::fromLatin1(c.Finestra) == u"CtrlElemForm"
                ? std::function<bool(TListaSpuntaForm*)>(Caricata)
                : std::function<bool(TListaSpuntaForm*)>());
        c.Apri();
        EXPECT_TRUE(esito.startsWith(QStringLiteral("Operazione non completata: "))) << esito.toStdString();
        EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo, esito);
        // The gap between 1 and 3 must survive both cases: the check has not renumbered and the
        // deletion has not removed element 3. The second case therefore starts from the same rows
        // as the first.
        EXPECT_EQ(Stato(Chiave(1)), (QStringList{"1|V1", "3|V3"}));
    }
}

// The server's session ends just before the deletion's commit is sent: the
// window never says the work was not done (it may be stored), but that its
// outcome is unknown and how to check before repeating it.
class ElementiFinestrePostgres : public ElementiFinestre {};
INSTANTIATE_TEST_SUITE_P(Motori, ElementiFinestrePostgres, ::testing::Values("POSTGRESQL"), NomeMotoreProva);

TEST_P(ElementiFinestrePostgres, UnaConfermaSenzaRispostaDaEsitoIncerto) {
    Elementi(Chiave(1), {1, 2, 3, 4});
    // A second connection is needed to end the first one and then watch it disappear, since a
    // terminated session can no longer run queries.
    TUniDB altra;
    ASSERT_TRUE(altra.ConnettiServer(m_params));
    ASSERT_TRUE(altra.ConnettiDatabase(m_params.Database));
    bool tagliata = false;
    // The hook captures locals by reference and is called at each commit, so it has to pick the
    // right one. The count is taken in the deleting session, which sees its own uncommitted work:
    // 4 means nothing is deleted yet, 2 means this is the commit to cut.
    PrimaDellaConfermaTransazione = [&] {
        // Only the commit of the deletion: the session already misses rows.
        if (tagliata ||
            SelezionaRighe(QStringLiteral("select count(*) from ") + m_tabella).first().value(0).toInt() == 4)
            return;
        // Set once so that later commits, made after the session has been restored, are not cut as
        // well.
        tagliata = true;
        // The process id must be read now, while the session can still answer.
        const QString pid = QString::number(UniDB->SPID());
        EseguiProva(QStringLiteral("select pg_terminate_backend(") + pid + u')', &altra);
        QElapsedTimer t;
        t.start();
        // pg_terminate_backend only sends the signal and does not wait for the process to end.
        // Going on at once could let the commit through, so the activity view is polled every 20
        // ms, for at most 30 seconds, until the process is gone.
        while (
            ColonnaProva(QStringLiteral("select count(*) from pg_stat_activity where pid = ") + pid, &altra)
                    .value(0) != QStringLiteral("0") &&
            t.elapsed() < 30000)
            QThread::msleep(20);
    };
    QString esito;
    QuandoAperta<TDeleteElemForm>(
        QStringLiteral("DeleteElemForm"),
        [&](TDeleteElemForm* f) {
            QTest::keyClicks(f->EditCodice, Chiave(1));
            QTest::keyClick(f->EditCodice, Qt::Key_Return);
            Spunta(f->ListaElem, {"2", "3"}, 1);
            Premi(f, "BtnElimina");
            esito = f->UltimoEsito;
            if (f->isVisible()) f->accept();
        },
        15000);
    CancellaElementi();
    // The hook outlives this test while the locals it refers to do not, so it must be cleared
    // before a later commit calls it.
    PrimaDellaConfermaTransazione = nullptr;
    EXPECT_TRUE(tagliata);
    EXPECT_TRUE(esito.startsWith(QStringLiteral("Esito dell'operazione incerto"))) << esito.toStdString();
    EXPECT_TRUE(esito.contains(QStringLiteral("controllare quali modifiche sono presenti prima di ripetere")))
        << esito.toStdString();
    // The two outcomes must not be mixed up: "non completata" would invite the user to repeat work
    // that may already be stored.
    EXPECT_FALSE(esito.contains(QStringLiteral("non completata"))) << esito.toStdString();
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo, esito);
    EXPECT_TRUE(
        Ui().Ultima(TTipoRichiesta::Eccezione)
            .Richiesta.Testo.contains(QStringLiteral("non è possibile sapere se sono state registrate")));
    // Cut before the commit reached the server: nothing was stored, and the
    // session works again.
    EXPECT_EQ(Stato(Chiave(1)), (QStringList{"1|V1", "2|V2", "3|V3", "4|V4"}));
}

// The code windows over a table of 16-character codes.
class CodiciFinestre : public FinestreArchivio {
protected:
    void SetUp() override {
        FinestreArchivio::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(CreaTabella(QStringLiteral("q_win"),
                                {{QStringLiteral("key1"), tcText, 16}, {QStringLiteral("cf"), tcText, 16}}));
        EseguiIstruzione(QStringLiteral("insert into q_win values (?, ?)"), {m_vecchio, m_vecchio});
        // The second row holds the old code in lower case and outside the key, so a rename has to
        // find it whatever its case and column.
        EseguiIstruzione(QStringLiteral("insert into q_win values (?, ?)"), {m_altro, m_vecchio.toLower()});
    }
    QStringList Tabella() {
        QStringList r;
        for (const auto& riga : SelezionaRighe(QStringLiteral("select key1, cf from q_win order by key1")))
            r << riga.value(0).toString() + u'|' + riga.value(1).toString();
        return r;
    }
    // Types the codes into the window's fields and presses its action.
    static void Compila(TCodFiscForm* f, const QString& primo, const QString& secondo) {
        // Typing adds to what the field already holds, so callers clear it before a second use.
        // Pressing the button is left to them.
        QTest::keyClicks(f->EditCodice, primo);
        // The deletion window has no destination field, so the pointer is null there and the
        // second code is ignored.
        if (f->EditDestinazione) QTest::keyClicks(f->EditDestinazione, secondo);
    }
    const QString m_vecchio = QStringLiteral("RSSMRA80A01H501U");
    const QString m_nuovo = QStringLiteral("VRDGPP80A01H501U");
    const QString m_altro = QStringLiteral("BNCLRA75C41F205N");
};
INSTANTIATE_TEST_SUITE_P(Motori, CodiciFinestre, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

TEST_P(CodiciFinestre, RinominaDallaFinestraScriveIlRegistroEAvvisa) {
    QString log;
    QuandoAperta<TCodFiscForm>(QStringLiteral("RenameDichForm"), [&](TCodFiscForm* f) {
        // The same code in another case is refused before any question.
        Compila(f, m_vecchio, m_vecchio.toLower());
        Premi(f, "BtnRinomina");
        EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                  "Campo nuovo codice fiscale e vecchio codice fiscale non possono coincidere");
        // No question may have been asked yet; otherwise the answer queued below would not belong
        // to the first one.
        EXPECT_EQ(Ui().Conta(TTipoRichiesta::Domanda), 0u);
        f->EditDestinazione->clear();
        QTest::keyClicks(f->EditDestinazione, m_nuovo);
        Ui().PremiBottone(0); // "&Si"
        Premi(f, "BtnRinomina");
        log = f->Log->toPlainText();
        f->accept();
    });
    RenameDichForm();
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo, "Operazione completata con successo");
    // Both rows now carry the new code in upper case, also where the old one was in lower case.
    // The other taxpayer's key is untouched.
    EXPECT_EQ(Tabella(), (QStringList{m_altro + "|" + m_nuovo, m_nuovo + "|" + m_nuovo}));
    EXPECT_TRUE(log.contains("Tabella: q_win; Campo: key1;")) << log.toStdString();
    // The old code was in key1 of one row but in cf of both, hence two entries for cf.
    EXPECT_EQ(log.count("Tabella: q_win; Campo: cf;"), 2) << log.toStdString();
}

TEST_P(CodiciFinestre, DuplicaSuUnCodiceGiaPresenteERifiutata) {
    // Taken before the attempt, so that a refused duplication can be shown to have changed
    // nothing.
    const QStringList prima = Tabella();
    QuandoAperta<TCodFiscForm>(QStringLiteral("CloneDichForm"), [&](TCodFiscForm* f) {
        Compila(f, m_vecchio, m_altro);
        Ui().PremiBottone(0);
        Premi(f, "BtnDuplica");
        f->accept();
    });
    CloneDichForm();
    const auto& m = Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta;
    EXPECT_TRUE(m.Testo.startsWith("Impossibile completare l'operazione")) << m.Testo.toStdString();
    EXPECT_TRUE(m.Testo.contains("Codice fiscale: " + m_altro + " già presente in una o più tabella"));
    EXPECT_EQ(Tabella(), prima);
}

TEST_P(CodiciFinestre, EliminaCercaPrimaPoiCancella) {
    QString log;
    QuandoAperta<TCodFiscForm>(QStringLiteral("DeleteCodFiscForm"), [&](TCodFiscForm* f) {
        // A code that is in no row comes first: the search must report it as not found before the
        // real code is tried.
        Compila(f, m_altro + "_1", QString());
        Premi(f, "BtnCerca");
        EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo, "Codice fiscale: non trovato");
        f->EditCodice->clear();
        Compila(f, m_altro, QString());
        Premi(f, "BtnCerca");
        Ui().PremiBottone(0);
        Premi(f, "BtnElimina");
        log = f->Log->toPlainText();
        f->accept();
    });
    DeleteCodFiscForm();
    // The search and the deletion each log the number of rows, here 1, because m_altro occurs in a
    // single row.
    EXPECT_TRUE(log.contains("Tabella: q_win (1)")) << log.toStdString();
    EXPECT_TRUE(log.contains("Tabella: q_win elaborata (1)")) << log.toStdString();
    EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo, "Operazione completata con successo");
    // The whole row keyed by m_altro is gone, including the cf that held the other code. The row
    // of m_vecchio stays.
    EXPECT_EQ(Tabella(), QStringList{m_vecchio + "|" + m_vecchio});
}

} // namespace
