// The batch runner over the front page: bounds, ticks, the current return
// swapped and restored around each call, keys held by another process
// skipped and reported, the stop question, -1 from the callback, the
// unattended run and the options.
#include "FixtureWidgets.h"

#include "database/LibDBTabelle.h"
#include "database/LibDBTemporanee.h"
#include "framework/LibAttesa.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "framework/LibRibbon.h"
#include "support/IstruzioniProva.h"
#include "widgets/LibBatchForm.h"
#include "widgets/LibDBGridForm.h"
#include "widgets/LibDBGridModel.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <algorithm>
#include <map>

namespace {

// Key locks as files locked by the holding process: a second process holding
// a key's file holds the key.
class TLockFileChiavi : public TLockChiaviBatch {
public:
    // Every lock file sits directly in the given folder, which nothing here creates, so it must
    // exist before the first lock is asked for.
    explicit TLockFileChiavi(QString cartella) : m_cartella(std::move(cartella)) {}
    // The one place that maps a key to its file. AltroProcessoTiene hands these same paths to the
    // helper process, so both sides contend for the same file; a change here keeps them in step.
    QString File(const QString& chiave) const { return m_cartella + u'/' + chiave + QStringLiteral(".lck"); }
    // Info is stored before the lock is tried, so it holds the text of the latest request even if
    // that request was refused. A false return leaves the map as it was, because the unsuccessful
    // lock object dies with this scope.
    bool Blocca(const QString& chiave, const QString& info) override {
        Info = info;
        auto b = std::make_unique<TBloccoFile>();
        if (!b->Blocca(File(chiave), false, true)) return false;
        // The map becomes the owner; the lock lasts as long as its entry does.
        m_tenuti[chiave] = std::move(b);
        return true;
    }
    // There is no explicit unlock: erasing the entry destroys the TBloccoFile, and with it the
    // hold on the file. A key that is not in the map is ignored.
    void Rilascia(const QString& chiave) override { m_tenuti.erase(chiave); }
    // Counts the locks held by this process alone; keys taken by the helper process do not appear.
    // The tests read it inside the callback to see that a key is locked during its call, and after
    // the run to see that nothing is left.
    size_t Tenuti() const { return m_tenuti.size(); }
    QString Info;

private:
    QString m_cartella;
    // Owns the locks, by key. The lock objects are held through pointers, so they stay put while
    // entries are added and removed.
    std::map<QString, std::unique_ptr<TBloccoFile>> m_tenuti;
};

// The list is built once the window has started its deferred work.
bool ListaPronta(TBatchForm* f) {
    // QuandoAperta polls this before running the action. The actions dereference Modello straight
    // away, so a window that is merely visible is not enough.
    return f->Modello != nullptr;
}

// Fixture for the batch window: it installs a file-based key lock manager for the duration of a
// test and can start a second process that competes for the same keys. The tests drive the modal
// window from a timer while ViewBatchForm is blocked in it.
class Batch : public Finestre {
protected:
    void SetUp() override {
        Finestre::SetUp();
        // The base set-up has to run first, since the lock files go into the folder that it leaves
        // in m_cartella.
        m_lock = std::make_unique<TLockFileChiavi>(m_cartella.path());
        // Only a raw pointer is registered; m_lock keeps the ownership, so the registration must
        // be undone before the fixture is destroyed.
        ImpostaLockChiaviBatch(m_lock.get());
    }
    void TearDown() override {
        // Unregister first: m_lock is destroyed with the fixture, and the runner must not be left
        // with a pointer to it.
        ImpostaLockChiaviBatch(nullptr);
        // Most tests start no second process, and for them there is nothing to wait for.
        if (m_altro.state() != QProcess::NotRunning) {
            // Closing the channel gives the helper end of file on its standard input: its read
            // returns 0, it leaves its loop and exits, dropping its locks well before its own 60 s
            // limit.
            m_altro.closeWriteChannel();
            m_altro.waitForFinished(5000);
        }
        Finestre::TearDown();
    }
    // Another process takes the locks of the keys and keeps them.
    void AltroProcessoTiene(const QStringList& chiavi) {
        // The helper receives complete file paths, not keys, so the naming rule stays in
        // TLockFileChiavi::File.
        QStringList file;
        for (const QString& c : chiavi)
            file << m_lock->File(c);
        m_altro.start(QStringLiteral(IVA_HELPER_LOCK), file);
        ASSERT_TRUE(m_altro.waitForStarted(5000));
        ASSERT_TRUE(m_altro.waitForReadyRead(10000));
        // The helper prints this word after the last lock is taken. Going on earlier would be a
        // race: the batch could reach a key before the other process held it.
        ASSERT_EQ(m_altro.readLine().trimmed(), "PRESO");
    }
    // Opens the runner over the front page; azione drives it once the list is there.
    bool Esegui(const TBatchEventCallBack& cb, const std::function<void(TBatchForm*)>& azione,
                const QString& testoMain = QString(), bool entratel = false, bool definitiva = true) {
        // The action must be armed before the window is opened, because ViewBatchForm returns only
        // once the modal window has closed. The timer set here fires inside that window's event
        // loop.
        QuandoAperta<TBatchForm>(QStringLiteral("BatchForm"), azione, 15000, ListaPronta);
        return ViewBatchForm(cb, true, {}, NomeFrontespizio(), "key1", false, "Selezione", testoMain,
                             entratel, definitiva, true);
    }

    std::unique_ptr<TLockFileChiavi> m_lock;
    QProcess m_altro;
};
// Each TEST_P below runs twice, once on SQLite and once on PostgreSQL, so the expectations have to
// hold for both engines.
INSTANTIATE_TEST_SUITE_P(Motori, Batch, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);

// The click is delivered synchronously, so the whole run is over when this returns and the callers
// can check the counters on the next line. Clicked again while a run is in progress, the same
// button asks to stop it.
void Elabora(TBatchForm* f) {
    QTest::mouseClick(Controllo<QToolButton>(f, "BtnElabora"), Qt::LeftButton);
}

// Counts the times a widget is drawn.
class TContaDisegni : public QObject {
public:
    int Disegni = 0;
    // Returning false lets the event go on to the widget, so counting does not change what is
    // drawn.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++Disegni;
        return false;
    }
};

} // namespace

// A key held elsewhere must cost that key alone: 1000 rows ticked, TP000500 locked by the helper,
// 999 calls made, and the run still counts as a success.
TEST_P(Batch, MilleContribuentiSaltaLaChiaveTenutaDaUnAltroProcessoELoDice) {
    CreaFrontespizio(1000);
    AltroProcessoTiene({Chiave(500)});
    // Recognisable values for the current return. Inside the callback the two codes must have
    // changed to the key being processed, and after the run these must be back.
    PrgConf.CurrDich.CodFiscReale = "PRIMA";
    PrgConf.CurrDich.CodFiscEsteso = "PRIMA_1";
    PrgConf.CurrDich.Cognome = "COGNOME PRIMA";
    QStringList chiamate;
    int bloccate = 0;
    auto cb = [&](const QString& key, bool checked, bool docuWare) {
        chiamate << key;
        EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, key);
        EXPECT_EQ(PrgConf.CurrDich.CodFiscReale, key);
        // The surname stays that of the earlier return: the runner swaps the two codes and does
        // not load the rest of the return.
        EXPECT_EQ(PrgConf.CurrDich.Cognome, "COGNOME PRIMA");
        EXPECT_FALSE(checked);
        EXPECT_FALSE(docuWare);
        // Adds the number of locks held at this moment. With one lock per call the total is 999;
        // if locks piled up until the end of the run it would be 1 + 2 + ... + 999 = 499500.
        bloccate += int(m_lock->Tenuti());
        return 0;
    };
    int righe = 0;
    const bool esito = Esegui(cb, [&](TBatchForm* f) {
        // The bounds start as the lowest and highest key of the table, so the list covers every
        // row before the user touches anything.
        EXPECT_EQ(Controllo<QLineEdit>(f, "EditStart")->text(), Chiave(1));
        EXPECT_EQ(Controllo<QLineEdit>(f, "EditEnd")->text(), Chiave(1000));
        righe = f->Modello->RigheTotali();
        // Rows start unticked; the run takes only what the user ticks.
        EXPECT_EQ(f->Modello->NumeroSpuntate(), 0);
        QTest::mouseClick(Controllo<QToolButton>(f, "BtnSelezionaTutti"), Qt::LeftButton);
        EXPECT_EQ(f->Modello->NumeroSpuntate(), 1000);
        Elabora(f);
        EXPECT_EQ(f->Elaborati, 999);
        // Refused keys are kept apart from the count of processed ones: 999 + 1 accounts for all
        // the ticked rows.
        EXPECT_EQ(f->ChiaviRifiutate, QStringList{Chiave(500)});
    });
    EXPECT_TRUE(esito);
    EXPECT_EQ(righe, 1000);
    EXPECT_EQ(chiamate.size(), 999);
    EXPECT_FALSE(chiamate.contains(Chiave(500)));
    EXPECT_EQ(chiamate.first(), Chiave(1));
    EXPECT_EQ(chiamate.last(), Chiave(1000));
    EXPECT_EQ(bloccate, 999); // each call under its key lock
    EXPECT_EQ(m_lock->Tenuti(), 0u);
    // The selection text passed to ViewBatchForm reaches the lock manager as the information that
    // goes with the lock.
    EXPECT_EQ(m_lock->Info, "Selezione");
    // The skipped key is reported by name.
    const auto& m = Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta;
    EXPECT_EQ(m.Icona, tmAttenzione);
    EXPECT_TRUE(m.Testo.contains(Chiave(500))) << m.Testo.toStdString();
    EXPECT_TRUE(m.Testo.startsWith("Identificativi non elaborati")) << m.Testo.toStdString();
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, "PRIMA_1");
    EXPECT_EQ(PrgConf.CurrDich.CodFiscReale, "PRIMA");
}

// Differs from the run with one refused key: when all of them are refused nothing has been
// processed, so the result is false and the window does not close by itself.
TEST_P(Batch, SeOgniChiaveERifiutataNonDichiaraSuccesso) {
    CreaFrontespizio(3);
    AltroProcessoTiene({Chiave(1), Chiave(2), Chiave(3)});
    int chiamate = 0;
    const bool esito =
        Esegui([&](const QString&, bool, bool) { return ++chiamate, 0; },
               [&](TBatchForm* f) {
                   QTest::mouseClick(Controllo<QToolButton>(f, "BtnSelezionaTutti"), Qt::LeftButton);
                   Elabora(f);
                   // Nothing was done: the window stays open and says so.
                   EXPECT_TRUE(f->isVisible());
                   EXPECT_EQ(f->Elaborati, 0);
                   EXPECT_EQ(f->ChiaviRifiutate.size(), 3);
                   EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                             "Nessun identificativo elaborato");
                   // The window is still open and modal, so the action has to close it; otherwise
                   // ViewBatchForm would not return to the test.
                   f->reject();
               });
    EXPECT_FALSE(esito);
    EXPECT_EQ(chiamate, 0);
}

// Without a lock manager the runner treats every key as refused rather than processing it
// unlocked: both keys end up in ChiaviRifiutate and the callback is not called.
TEST_P(Batch, SenzaGestoreDeiLockNessunaChiaveEElaborata) {
    CreaFrontespizio(2);
    // Takes away the manager that SetUp installed. TearDown clears it again, which changes
    // nothing.
    ImpostaLockChiaviBatch(nullptr);
    int chiamate = 0;
    EXPECT_FALSE(Esegui([&](const QString&, bool, bool) { return ++chiamate, 0; },
                        [](TBatchForm* f) {
                            QTest::mouseClick(Controllo<QToolButton>(f, "BtnSelezionaTutti"), Qt::LeftButton);
                            Elabora(f);
                            EXPECT_EQ(f->ChiaviRifiutate.size(), 2);
                            f->reject();
                        }));
    EXPECT_EQ(chiamate, 0);
}

// Pressing the run button during a run raises a question. "Fine" ends the run with what was done
// so far and a false result; "Riprendi" carries on to the last key as if nothing had happened.
TEST_P(Batch, InterrompiChiedeEFineFerma) {
    CreaFrontespizio(40);
    struct Caso {
        int Bottone; // 0 "Riprendi", 1 "Fine"
        int AttesiElaborati;
        bool Esito;
    };
    // With "Fine" the run stops at 5 of 40, with "Riprendi" it reaches all 40.
    for (const Caso& c : {Caso{1, 5, false}, Caso{0, 40, true}}) {
        SCOPED_TRACE(c.Bottone);
        TBatchForm* form = nullptr;
        int chiamate = 0;
        auto cb = [&](const QString&, bool, bool) {
            // The user presses the button while the fifth key is processed.
            if (++chiamate == 5) {
                // The answer is queued before the question exists, because the question is asked
                // from inside the run, where the test has no turn to reply.
                Ui().PremiBottone(c.Bottone);
                // The click waits for the runner's next event pumping, after this callback has
                // returned. That is why the fifth key still counts as processed: 5 calls and 5 in
                // Elaborati.
                QTimer::singleShot(0, form, [&] { Elabora(form); });
            }
            return 0;
        };
        // Both cases share the same record of requests, so the check below is on the increase:
        // exactly one question per case.
        const size_t domande = Ui().Conta(TTipoRichiesta::Domanda);
        const bool esito = Esegui(cb, [&](TBatchForm* f) {
            form = f;
            QTest::mouseClick(Controllo<QToolButton>(f, "BtnSelezionaTutti"), Qt::LeftButton);
            Elabora(f);
            EXPECT_EQ(f->Elaborati, c.AttesiElaborati);
            // The stop flag stays set after "Fine" and is clear again after "Riprendi".
            EXPECT_EQ(f->InterrompiElabora, c.Bottone == 1);
        });
        EXPECT_EQ(esito, c.Esito);
        EXPECT_EQ(chiamate, c.AttesiElaborati);
        ASSERT_EQ(Ui().Conta(TTipoRichiesta::Domanda), domande + 1);
        const auto& d = Ui().Ultima(TTipoRichiesta::Domanda).Richiesta;
        EXPECT_EQ(d.Testo, "Riprendere l'esecuzione?");
        ASSERT_EQ(d.Bottoni.size(), 2u);
        EXPECT_EQ(d.Bottoni[0].Caption, "Riprendi");
        EXPECT_EQ(d.Bottoni[1].Caption, "Fine");
    }
}

// A return of -1 from the callback ends the run, and the key that returned it is not counted. The
// result is false even when earlier keys were processed.
TEST_P(Batch, MenoUnoFermaDopoLaChiaveCorrente) {
    CreaFrontespizio(10);
    struct Caso {
        int FermaAl;
        int Elaborati;
        bool Aperta; // the window stays open after the run
    };
    // Stopping at call 3 leaves 2 processed and the window closes. Stopping at call 1 leaves 0,
    // which is handled like any run that did nothing: a message, and the window stays open.
    for (const Caso& c : {Caso{3, 2, false}, Caso{1, 0, true}}) {
        SCOPED_TRACE(c.FermaAl);
        int chiamate = 0;
        auto cb = [&](const QString&, bool, bool) { return ++chiamate == c.FermaAl ? -1 : 0; };
        bool aperta = false;
        const bool esito = Esegui(cb, [&](TBatchForm* f) {
            QTest::mouseClick(Controllo<QToolButton>(f, "BtnSelezionaTutti"), Qt::LeftButton);
            Elabora(f);
            EXPECT_EQ(f->Elaborati, c.Elaborati);
            // Read right after the run, while the action still has the window; once ViewBatchForm
            // has returned it is closed in either case.
            aperta = f->isVisible();
            if (aperta) {
                EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                          "Nessun identificativo elaborato");
                f->reject();
            }
        });
        EXPECT_FALSE(esito);
        EXPECT_EQ(chiamate, c.FermaAl);
        EXPECT_EQ(aperta, c.Aperta);
    }
}

// Covers keys with an element suffix and the callback that takes a parameter block. For a key such
// as RSSMRA80A01H501U_2 the real code is the part before the underscore and the extended code is
// the whole key; without a suffix the two are equal.
TEST_P(Batch, ChiaveConElementoECallbackConParametri) {
    CreaFrontespizio(
        {{"RSSMRA80A01H501U_2", "ROSSI", "MARIO", "", ""}, {"VRDLGU70B02F205X", "VERDI", "LUIGI", "", ""}});
    PrgConf.CurrDich.CodFiscReale = "A";
    PrgConf.CurrDich.CodFiscEsteso = "A_9";
    int dato = 7;
    QStringList visti;
    auto cb = [&](TParamsEventBatchForm& p) {
        EXPECT_EQ(p.Data.size(), 1u);
        // The caller's pointers are handed through as they are: the callback gets the address of
        // dato itself, so it must outlive the run.
        EXPECT_EQ(p.Data[0], &dato);
        EXPECT_TRUE(p.Checked); // "&Archivia" starts ticked
        // The list's current row is the row being processed.
        visti << p.Key + "|" + PrgConf.CurrDich.CodFiscReale + "|" + PrgConf.CurrDich.CodFiscEsteso + "|" +
                     p.DataSet->FieldByName("cognome")->AsString();
        return 0;
    };
    // Armed by hand because Esegui opens the window through ViewBatchForm, which takes the other
    // kind of callback.
    QuandoAperta<TBatchForm>(
        QStringLiteral("BatchForm"),
        [](TBatchForm* f) {
            QTest::mouseClick(Controllo<QToolButton>(f, "BtnSelezionaTutti"), Qt::LeftButton);
            Elabora(f);
        },
        15000, ListaPronta);
    EXPECT_TRUE(ViewBatchFormParams(cb, {&dato}, true, {}, NomeFrontespizio(), "key1", false, "Selezione",
                                    "&Archivia", false, false, true));
    // Each entry reads key, real code, extended code, surname. The surname comes from the data
    // set, so it also shows that the current record moves along with the key.
    EXPECT_EQ(visti, (QStringList{"RSSMRA80A01H501U_2|RSSMRA80A01H501U|RSSMRA80A01H501U_2|ROSSI",
                                  "VRDLGU70B02F205X|VRDLGU70B02F205X|VRDLGU70B02F205X|VERDI"}));
    EXPECT_EQ(PrgConf.CurrDich.CodFiscReale, "A");
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, "A_9");
}

// Running with no row ticked is no error: the callback is not called, a message says that nothing
// was processed, and the user can still tick rows in the open window.
TEST_P(Batch, NienteSpuntatoLaFinestraRestaAperta) {
    CreaFrontespizio(4);
    int chiamate = 0;
    EXPECT_FALSE(Esegui([&](const QString&, bool, bool) { return ++chiamate, 0; },
                        [&](TBatchForm* f) {
                            Elabora(f);
                            EXPECT_TRUE(f->isVisible());
                            EXPECT_EQ(Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta.Testo,
                                      "Nessun identificativo elaborato");
                            f->reject();
                        }));
    EXPECT_EQ(chiamate, 0);
}

TEST_P(Batch, LimitiDigitatiRicostruisconoLaListaSenzaEntrareNellSQL) {
    CreaFrontespizio(30);
    std::vector<int> righe;
    Esegui([](const QString&, bool, bool) { return 0; },
           [&](TBatchForm* f) {
               // Focus and select all come first so that the typed text replaces the proposed
               // bound instead of being added to it.
               Controllo<QLineEdit>(f, "EditStart")->setFocus();
               Controllo<QLineEdit>(f, "EditStart")->selectAll();
               QTest::keyClicks(Controllo<QLineEdit>(f, "EditStart"),
                                "tp000025"); // typed lower case, stored upper case
               EXPECT_EQ(Controllo<QLineEdit>(f, "EditStart")->text(), "TP000025");
               EXPECT_TRUE(f->EditStartModified);
               // Return rebuilds the list with the new bound: TP000025 to TP000030 out of 30 rows,
               // both ends included, makes 6.
               QTest::keyClick(Controllo<QLineEdit>(f, "EditStart"), Qt::Key_Return);
               righe.push_back(f->Modello->RigheTotali());
               // After a typed bound the rows come up already ticked, 6 out of 6, unlike the first
               // opening, where none is.
               righe.push_back(f->Modello->NumeroSpuntate());
               // A bound that is not a key gives no rows and no broken statement.
               Controllo<QLineEdit>(f, "EditStart")->setText("ZZZ') or ('1'='1");
               // Called directly, since setText does not go through typing and Return. It reports
               // success with an empty list: the quotes in the text are compared as part of a
               // value.
               EXPECT_TRUE(f->CreateBatchQuery(true));
               righe.push_back(f->Modello->RigheTotali());
               QTest::mouseClick(Controllo<QToolButton>(f, "BtnReimposta"), Qt::LeftButton);
               righe.push_back(f->Modello->RigheTotali());
               // Resetting the bounds also clears the mark of a user change, and all 30 rows are
               // back.
               EXPECT_FALSE(f->EditStartModified);
               f->reject();
           });
    EXPECT_EQ(righe, (std::vector<int>{6, 6, 0, 30}));
    EXPECT_EQ(Ui().Conta(TTipoRichiesta::Eccezione), 0u);
}

// With ExpoQuilvo set the runner needs no user: no action is armed here, nothing is ticked or
// clicked, and all 25 rows are still processed with a true result.
TEST_P(Batch, EsecuzioneNonPresidiata) {
    CreaFrontespizio(25);
    PrgConf.CommandLine.ExpoQuilvo = true;
    int chiamate = 0;
    const bool esito = ViewBatchForm([&](const QString&, bool, bool) { return ++chiamate, 0; }, true, {},
                                     NomeFrontespizio(), "key1", false, "Selezione", "", false, true, true);
    EXPECT_TRUE(esito);
    EXPECT_EQ(chiamate, 25);
}

TEST_P(Batch, OpzioniEColonne) {
    // Ten columns: only the first eight are listed.
    const TDialettoDB& d = UniDB->Dialetto();
    QString sql = "create table dieci (key1 " + d.TipoColonna(tcText, 16);
    for (int i = 2; i <= 10; ++i)
        sql += QStringLiteral(", c%1 ").arg(i) + d.TipoColonna(tcText, 5);
    ASSERT_TRUE(UniDB->EseguiSQL(sql + ")", "test", true));
    // One row is enough; the test looks at the columns and options, not at the processing.
    UniDB->EseguiDiretto("insert into dieci (key1) values ('K1')");
    struct Caso {
        const char* Main;
        bool Entratel, Definitiva;
        bool MainVisibile, MainSpuntato, DocuVisibile, Opzioni;
    };
    // The text of the main box decides its state: "&Archivia" is shown ticked together with the
    // DocuWare box, "Flag forzatura" is shown unticked without it, and an empty text hides both.
    // The options group disappears only in the third case, where none of its boxes is shown.
    const Caso casi[] = {{"&Archivia", false, true, true, true, true, true},
                         {"Flag forzatura", false, true, true, false, false, true},
                         {"", false, false, false, false, false, false},
                         {"", true, false, false, false, false, true}};
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.Main);
        // Both settings start opposite to what is expected once the window is open, so the checks
        // below can pass only if the window has written them.
        PrgConf.Definitiva.Valore = false;
        PrgConf.ProtocolloEntratel.StampaProtocollo = true;
        QuandoAperta<TBatchForm>(
            QStringLiteral("BatchForm"),
            [&](TBatchForm* f) {
                // isHidden looks at the widget's own state. isVisible would also depend on its
                // parents, so a box inside a hidden group could not be told from one that was
                // hidden itself.
                EXPECT_EQ(!Controllo<QCheckBox>(f, "CheckMain")->isHidden(), c.MainVisibile);
                EXPECT_EQ(Controllo<QCheckBox>(f, "CheckMain")->isChecked(), c.MainSpuntato);
                EXPECT_EQ(!Controllo<QCheckBox>(f, "CheckDocuWare")->isHidden(), c.DocuVisibile);
                EXPECT_EQ(!Controllo<QWidget>(f, "RibbonGroup_Opzioni")->isHidden(), c.Opzioni);
                EXPECT_EQ(!Controllo<QCheckBox>(f, "CheckEntratel")->isHidden(), c.Entratel);
                EXPECT_EQ(!Controllo<QCheckBox>(f, "CheckDefinitiva")->isHidden(), c.Definitiva);
                // Tick column plus the first eight fields, "key1" shown as "Codice".
                EXPECT_EQ(f->Modello->columnCount(), 9);
                EXPECT_EQ(f->Modello->Caption(0), "Selezione");
                EXPECT_EQ(f->Modello->Caption(1), "Codice");
                // Captions are given as {"", "SECONDO"}: an empty entry falls back to the default,
                // a given one is normalised to "Secondo", and columns past the end of the list
                // take their caption from the field name, as c3 gives "C3".
                EXPECT_EQ(f->Modello->Caption(2), "Secondo");
                EXPECT_EQ(f->Modello->Caption(3), "C3");
                // The boxes' states reach the configuration, hidden ones too.
                EXPECT_TRUE(PrgConf.Definitiva.Valore);
                EXPECT_FALSE(PrgConf.ProtocolloEntratel.StampaProtocollo);
                f->reject();
            },
            15000, ListaPronta);
        EXPECT_FALSE(ViewBatchForm([](const QString&, bool, bool) { return 0; }, true, {"", "SECONDO"},
                                   "dieci", "key1", false, "Selezione", c.Main, c.Entratel, c.Definitiva,
                                   false));
    }
}

// With neither kind of callback there is nothing to run: creation yields a false result and an
// error message naming both, and no window needs driving.
TEST_P(Batch, SenzaCallbackErrore) {
    EXPECT_FALSE(
        CreaBatchForm({}, {}, {}, true, {}, "x", "key1", false, "Selezione", "", false, false, true));
    const auto& m = Ui().Ultima(TTipoRichiesta::Messaggio).Richiesta;
    EXPECT_EQ(m.Icona, tmErrore);
    EXPECT_EQ(m.Testo, "BatchEventCallBack = nil\r\nBatchEventParamsCallBack = nil");
}

// The user ticks "Stampa protocollo Entratel" and unticks "Definitiva" for a
// print run: the callback sees both in the configuration, and both outlast
// the window, for the writers that read them after it closed.
TEST_P(Batch, EntratelEDefinitivaRestanoComeLiHaLasciatiLUtente) {
    CreaFrontespizio(3);
    // The starting values are the reverse of what the user will choose, so unchanged settings
    // cannot pass for a correct result.
    PrgConf.ProtocolloEntratel.StampaProtocollo = false;
    PrgConf.Definitiva.Valore = true;
    std::vector<std::pair<bool, bool>> visti;
    auto cb = [&](const QString&, bool, bool) {
        visti.emplace_back(PrgConf.ProtocolloEntratel.StampaProtocollo, PrgConf.Definitiva.Valore);
        return 0;
    };
    // The window looks the same on both engines, so the picture is saved on SQLite alone and the
    // PostgreSQL run does not write the same file again.
    const bool pg = IsPostgres();
    EXPECT_TRUE(Esegui(
        cb,
        [pg](TBatchForm* f) {
            auto* entratel = Controllo<QCheckBox>(f, "CheckEntratel");
            auto* definitiva = Controllo<QCheckBox>(f, "CheckDefinitiva");
            EXPECT_TRUE(entratel->isVisible());
            EXPECT_TRUE(definitiva->isVisible());
            EXPECT_FALSE(entratel->isChecked());
            EXPECT_TRUE(definitiva->isChecked());
            // A click where the user clicks a check box: on its square.
            QTest::mouseClick(entratel, Qt::LeftButton, {}, QPoint(8, entratel->height() / 2));
            QTest::mouseClick(definitiva, Qt::LeftButton, {}, QPoint(8, definitiva->height() / 2));
            // The settings follow the boxes at the click itself, before the run starts.
            EXPECT_TRUE(PrgConf.ProtocolloEntratel.StampaProtocollo);
            EXPECT_FALSE(PrgConf.Definitiva.Valore);
            QTest::mouseClick(Controllo<QToolButton>(f, "BtnSelezionaTutti"), Qt::LeftButton);
            if (!pg) {
                // QPixmap::save does not create folders, so a missing one would make the next
                // check fail.
                QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
                EXPECT_TRUE(f->grab().save(QStringLiteral(IVA_SCREENSHOT_DIR) + "/batch_opzioni.png", "PNG"));
            }
            Elabora(f);
        },
        QStringLiteral("&Archivia"), true, true));
    // Must stop the test here: with an empty vector the loop below would check nothing and pass.
    ASSERT_EQ(visti.size(), 3u);
    for (const auto& [entratel, definitiva] : visti) {
        EXPECT_TRUE(entratel);
        EXPECT_FALSE(definitiva);
    }
    // Not put back when the window closes.
    EXPECT_TRUE(PrgConf.ProtocolloEntratel.StampaProtocollo);
    EXPECT_FALSE(PrgConf.Definitiva.Valore);
}

// The selection of a run over the front page as the program makes it: its
// columns carry the captions of the table's definition, never the raw names
// of the columns, each wide enough for its caption; bounds that leave no row
// say so over the empty list.
TEST_P(Batch, LeColonneHannoLeDescrizioniDellaDefinizioneELaListaVuotaLoDice) {
    // The table comes from CreaTabella instead of the reduced front page of the fixture, so that
    // the captions are tested against the columns of the real definition.
    ASSERT_TRUE(CreaTabella(3, TOpzioniCreaTabella{QString(), QString(), false, true}));
    for (int i = 1; i <= 3; ++i)
        UniDB->EseguiDiretto(
            QStringLiteral("insert into ") + NomeFrontespizio() +
                QStringLiteral(" (key1, key3, cognome, nome) values (?, ?, ?, ?)"),
            {Chiave(i), 0, QStringLiteral("COGNOME%1").arg(i), QStringLiteral("NOME%1").arg(i)});
    const bool pg = IsPostgres();
    QuandoAperta<TBatchForm>(
        QStringLiteral("BatchForm"),
        [pg](TBatchForm* f) {
            QTableView* g = Controllo<QTableView>(f, "Griglia");
            QStringList captions;
            // Starts at the first data column: the tick column has no field and so no description
            // to compare with.
            for (int c = f->Modello->PrimaColonnaDati(); c < f->Modello->columnCount(); ++c) {
                const QString caption = f->Modello->Caption(c);
                const QString campo = f->Modello->NomeCampo(c);
                captions << caption;
                // The definition describes every column of the table.
                const QString descrizione = ReadStringRes(3, campo, QStringLiteral("Descrizione"), QString());
                // Without this check a missing description could go unnoticed, as two empty
                // captions would compare equal below.
                EXPECT_FALSE(descrizione.isEmpty()) << campo.toStdString();
                EXPECT_EQ(caption, NormalizzaCaption(descrizione));
                EXPECT_FALSE(caption.contains(u'_')) << caption.toStdString();
                EXPECT_GE(g->columnWidth(c), g->horizontalHeader()->fontMetrics().horizontalAdvance(caption))
                    << caption.toStdString();
            }
            // Two captions spelled out in full, because the loop above takes its expected values
            // from the same definitions that the window reads.
            EXPECT_TRUE(captions.contains("Numero progressivo")) << captions.join(", ").toStdString();
            EXPECT_TRUE(captions.contains("Integrativa a favore (casella)"))
                << captions.join(", ").toStdString();
            EXPECT_EQ(f->Modello->Caption(0), "Selezione");
            if (!pg) {
                QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
                EXPECT_TRUE(f->grab().save(QStringLiteral(IVA_SCREENSHOT_DIR) + "/batch_colonne.png", "PNG"));
            }
            // The notice is a child of the grid's viewport and is there from the start, hidden
            // while there are rows.
            auto* nessunDato = g->viewport()->findChild<QLabel*>(QStringLiteral("LabelNessunDato"));
            ASSERT_NE(nessunDato, nullptr);
            EXPECT_FALSE(nessunDato->isVisible());
            // A lower bound past every code: no row is left.
            auto* da = Controllo<QLineEdit>(f, "EditStart");
            da->setFocus();
            da->selectAll();
            // "ZZZ" sorts after the upper bound TP000003, so no key can lie between the two.
            QTest::keyClicks(da, "ZZZ");
            QTest::keyClick(da, Qt::Key_Return);
            // Lets pending events, such as deferred layout and show requests, run before the state
            // is checked.
            QApplication::processEvents();
            EXPECT_EQ(f->Modello->RigheTotali(), 0);
            // Looked up again so that the check does not depend on the earlier label having
            // survived the rebuild of the list.
            nessunDato = g->viewport()->findChild<QLabel*>(QStringLiteral("LabelNessunDato"));
            ASSERT_NE(nessunDato, nullptr);
            EXPECT_TRUE(nessunDato->isVisible());
            EXPECT_EQ(nessunDato->text(), "Nessun dato da visualizzare");
            f->reject();
        },
        15000, ListaPronta);
    EXPECT_FALSE(ViewBatchForm([](const QString&, bool, bool) { return 0; }, true, {}, NomeFrontespizio(),
                               "key1", false, "Selezione", "", false, false, true));
}

// Over a temporary table of the session (a selection just made) the window
// shows the same bounds and the same rows, in the same order, as the bounds
// read first and the rows between them: on a server they come in one
// exchange. "Reimposta limiti" gives them back after the user changed one.
TEST_P(Batch, SuUnaSelezioneTemporaneaLimitiERigheComeDallaTabella) {
    CreaFrontespizio({{Chiave(7), "SETTE", "", "", ""},
                      {Chiave(2), "DUE", "", "", ""},
                      {Chiave(9), "NOVE", "", "", ""},
                      {Chiave(4), "QUATTRO", "", "", ""}});
    const QString selezione = QStringLiteral("#selprova");
    ASSERT_TRUE(CreaTabellaTemp(selezione, GetListaCampiTabella(NomeFrontespizio())));
    // Rows stored out of key order, one without a key.
    for (const int i : {7, 2, 9, 0, 4})
        UniDB->EseguiDiretto(QStringLiteral("insert into ") + selezione +
                                 QStringLiteral(" (key1, key3, cognome) values (?, ?, ?)"),
                             {i ? QVariant(Chiave(i)) : QVariant(), 0, QStringLiteral("C%1").arg(i)});
    // What the window read before: the bounds, then the rows between them.
    const QStringList limiti = ColonnaProva(QStringLiteral("select min(key1) from ") + selezione) +
                               ColonnaProva(QStringLiteral("select max(key1) from ") + selezione);
    // min and max skip the row with a null key, so the bounds are TP000002 and TP000009 although
    // five rows are stored.
    ASSERT_EQ(limiti, (QStringList{Chiave(2), Chiave(9)}));
    const QString tra = QStringLiteral(" from ") + selezione + QStringLiteral(" where key1 >= '") +
                        limiti[0] + QStringLiteral("' and key1 <= '") + limiti[1] + u'\'';
    // A null key satisfies neither comparison, which leaves 4 of the 5 rows. There is no order by:
    // the expected order is the one the engine gives for this statement, and the window has to
    // show the same.
    const QStringList chiavi = ColonnaProva(QStringLiteral("select key1") + tra);
    const QStringList cognomi = ColonnaProva(QStringLiteral("select cognome") + tra);
    ASSERT_EQ(chiavi.size(), 4);
    int colonne = 0;
    QuandoAperta<TBatchForm>(
        QStringLiteral("BatchForm"),
        [&](TBatchForm* f) {
            auto* da = Controllo<QLineEdit>(f, "EditStart");
            auto* a = Controllo<QLineEdit>(f, "EditEnd");
            EXPECT_EQ(da->text(), limiti[0]);
            EXPECT_EQ(a->text(), limiti[1]);
            TModelloDataSet* m = f->Modello;
            // All rows must be in the model before the cells are compared by row number.
            m->CaricaTutto();
            ASSERT_EQ(m->RigheTotali(), chiavi.size());
            int cChiave = -1;
            int cCognome = -1;
            for (int c = m->PrimaColonnaDati(); c < m->columnCount(); ++c) {
                const QString campo = m->NomeCampo(c).toLower();
                // Columns with this prefix do not belong to the table; if the statement behind the
                // list adds any, they must not be shown.
                EXPECT_FALSE(campo.startsWith(QStringLiteral("iva_"))) << campo.toStdString();
                if (campo == u"key1") cChiave = c;
                if (campo == u"cognome") cCognome = c;
                ++colonne;
            }
            ASSERT_GE(cChiave, 0);
            ASSERT_GE(cCognome, 0);
            for (int r = 0; r < m->RigheTotali(); ++r) {
                // Trimmed, so that padding in the stored text does not count as a difference.
                EXPECT_EQ(m->data(m->index(r, cChiave)).toString().trimmed(), chiavi[r]) << r;
                EXPECT_EQ(m->data(m->index(r, cCognome)).toString().trimmed(), cognomi[r]) << r;
            }
            // A bound the user types, then the table's own again.
            da->setFocus();
            da->selectAll();
            QTest::keyClicks(da, Chiave(5));
            QTest::keyClick(da, Qt::Key_Return);
            QApplication::processEvents();
            // TP000005 is not a stored key. It still works as a lower bound, leaving TP000007 and
            // TP000009.
            EXPECT_EQ(f->Modello->RigheTotali(), 2);
            QTest::mouseClick(Controllo<QToolButton>(f, "BtnReimposta"), Qt::LeftButton);
            QApplication::processEvents();
            // Both bounds return to the values first proposed, and the row without a key stays out
            // of the list as before.
            EXPECT_EQ(da->text(), limiti[0]);
            EXPECT_EQ(a->text(), limiti[1]);
            EXPECT_EQ(f->Modello->RigheTotali(), chiavi.size());
            f->reject();
        },
        15000, ListaPronta);
    EXPECT_FALSE(ViewBatchForm([](const QString&, bool, bool) { return 0; }, true, {}, selezione, "key1",
                               false, "Selezione", "", false, false, true));
    // The columns of the table, at most eight, and none more.
    EXPECT_EQ(colonne, std::min<int>(8, int(GetListaCampiTabella(selezione).size())));
}

// A run of quick returns draws the list again a few times a second, not once
// a return, and leaves it on the last row; a run of slow ones has the list
// on every return as it is processed. The status line names every return.
TEST_P(Batch, LaListaSegueLElaborazioneSenzaRidisegnarsiAdOgniDichiarazione) {
    CreaFrontespizio(400);
    struct Caso {
        int Righe;
        unsigned long PausaMs;
    };
    // The quick case runs 400 rows without a pause; the slow one runs 6 rows of 60 ms each, with
    // the other 394 left unticked.
    for (const Caso& c : {Caso{400, 0}, Caso{6, 60}}) {
        SCOPED_TRACE(c.PausaMs);
        TBatchForm* form = nullptr;
        int chiamate = 0;
        int nominate = 0;
        int seguite = 0;
        auto cb = [&](const QString& key, bool, bool) {
            ++chiamate;
            // Compared inside the callback, so the label must already name the return when its
            // processing begins, in the quick case too.
            if (form->LabelStato->text() == QStringLiteral("Codice: ") + key) ++nominate;
            // Counts the calls in which the grid's current row is the one being processed. Only
            // the slow case demands this of every call.
            const QModelIndex i = form->Griglia->currentIndex();
            if (i.isValid() && i.siblingAtColumn(form->Modello->PrimaColonnaDati()).data().toString() == key)
                ++seguite;
            // Sleeping blocks the window's own thread, so nothing is drawn during the pause;
            // whatever the user is to see must be in place before the call.
            if (c.PausaMs) QThread::msleep(c.PausaMs);
            return 0;
        };
        TContaDisegni conta;
        qint64 durata = 0;
        int ultima = -1;
        const bool esito = Esegui(cb, [&](TBatchForm* f) {
            form = f;
            ASSERT_EQ(f->Modello->RigheTotali(), 400);
            // Loads all rows first, so that the ticks set by row number below fall on rows that
            // are there.
            f->Modello->CaricaTutto();
            for (int r = 0; r < c.Righe; ++r)
                f->Modello->SetSpunta(r, true);
            // The cells of a table view are painted on its viewport, so a filter on the view
            // itself would miss them.
            f->Griglia->viewport()->installEventFilter(&conta);
            QElapsedTimer t;
            t.start();
            Elabora(f);
            durata = t.elapsed();
            f->Griglia->viewport()->removeEventFilter(&conta);
            // Even when redraws are skipped along the way, the last processed row must end up
            // current: row 399 in the quick case, row 5 in the slow one.
            ultima = f->Griglia->currentIndex().row();
        });
        EXPECT_TRUE(esito);
        EXPECT_EQ(chiamate, c.Righe);
        EXPECT_EQ(nominate, c.Righe);
        EXPECT_EQ(ultima, c.Righe - 1);
        // The quick case allows 30 draws a second plus 10: a run of 2000 ms may draw 2000 * 30 /
        // 1000 + 10 = 70 times. The allowance grows with the measured time, so a slow machine does
        // not fail, and it stays below one draw per return for runs under 13 s.
        if (c.PausaMs)
            EXPECT_EQ(seguite, c.Righe);
        else
            EXPECT_LE(conta.Disegni, durata * 30 / 1000 + 10) << durata << " ms";
    }
}
