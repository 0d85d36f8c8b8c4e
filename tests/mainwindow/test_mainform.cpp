// Choosing the taxpayer in the main window as a user does: typing a code or
// a name in the taxpayer box and pressing Enter. The accepted taxpayer is the
// current return under a shared key lock, with its header, status panels and
// recent-list entry; refusals by the code checks, by the registry question
// and by the program (events 96 and 97) leave nothing current and no lock.

#include "FixtureMainForm.h"
#include "RibbonProva.h"

#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibRibbon.h"
#include "mainwindow/LibViewAnagrafica.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The stems have fifteen characters, while a codice fiscale has sixteen with its check letter. The
// test of refused codes relies on this when it keeps left(15) and changes only the last letter.
const QString CF_ROSSI = CodiceFiscale(QStringLiteral("RSSMRA80A01H501"));
const QString CF_VERDI = CodiceFiscale(QStringLiteral("VRDNNA85M41F205"));
const QString CF_BIANCHI_1 = CodiceFiscale(QStringLiteral("BNCLCU70C10L219"));
const QString CF_BIANCHI_2 = CodiceFiscale(QStringLiteral("BNCLCU75D15A662"));
const QString CF_NUOVO = CodiceFiscale(QStringLiteral("NRINCL90E20H501"));
// Ten digits in, while a partita IVA has eleven with its check digit. The test of the extended key
// confirms with ControllaPartitaIva that the result is valid before it uses it.
const QString PI_ALFA = PartitaIva(QStringLiteral("0123456789"));

// Tests compare this with the complete list from Codici(), so a missing event, an extra one or a
// changed order fails equally.
const std::vector<uint32_t> ACCETTAZIONE{MSG_BEFORE_CONVALIDA_DICHIARANTE, MSG_AFTER_CONVALIDA_DICHIARANTE,
                                         MSG_REFRESH_SQ};

// Opens the window in compile mode over seven returns of five taxpayers. ROSSI and ALFA have a
// further return under the "_2" key, two different codes share the name BIANCHI LUCA, and CF_NUOVO
// is left out of the archives so that tests can type a valid but unknown code.
class Dichiarante : public MainFormProva {
protected:
    void SetUp() override {
        MainFormProva::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so without this check the
        // set-up would go on over a half-built fixture.
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(CreaArchivi({
            {CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
            {CF_ROSSI + QStringLiteral("_2"), QStringLiteral("ROSSI"), QStringLiteral("MARIO")},
            {CF_VERDI, QStringLiteral("VERDI"), QStringLiteral("ANNA")},
            {CF_BIANCHI_1, QStringLiteral("BIANCHI"), QStringLiteral("LUCA")},
            {CF_BIANCHI_2, QStringLiteral("BIANCHI"), QStringLiteral("LUCA")},
            {PI_ALFA, QStringLiteral("ALFA SRL"), QString()},
            {PI_ALFA + QStringLiteral("_2"), QStringLiteral("ALFA SRL"), QString()},
        }));
        ASSERT_NO_FATAL_FAILURE(CreaFinestra());
        ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
        // Drops whatever was received while the window opened, so that Codici() in a test starts
        // from the test's own first action.
        m_programma.Eventi.clear();
    }
    // The taxpayer lock entries of the codes while the program hears of the
    // acceptance (event 97): the main window holds the lock while it accepts.
    void OsservaLock(const QStringList& codici) {
        // The list is captured by value because the handler runs long after OsservaLock has
        // returned. SuEvento holds this handler from now on, so a test that needs its own handler
        // for another event assigns it in place of this one.
        m_programma.SuEvento = [this, codici](const TEventoRicevuto& e) {
            if (e.Msg != MSG_AFTER_CONVALIDA_DICHIARANTE) return;
            // Starting again at each acceptance keeps the counts of the last one only, with entry
            // i belonging to codici[i].
            m_lockInAccettazione.clear();
            for (const QString& c : codici)
                m_lockInAccettazione << LockCondivisi(c);
        };
    }
    // Stays empty if event 97 never arrives, so comparing it with a list of counts also proves
    // that the acceptance got that far.
    QList<int> m_lockInAccettazione;
    // The messages shown, for a failure's report.
    std::string Descrivi() {
        // One line per request, as heading and text. When streamed into an expectation it is built
        // only if that expectation fails.
        std::string r;
        for (const auto& x : Ui().Richieste)
            r += x.Richiesta.Heading.toStdString() + ": " + x.Richiesta.Testo.toStdString() + "\n";
        return r;
    }
    QLineEdit* Box() { return Trova<QLineEdit>(QStringLiteral("EditDichiarante")); }
    QString Intestazione() { return Trova<QLabel>(QStringLiteral("LabelHeader"))->text(); }
    // The state expected after every refusal: both forms of the key empty, no header, and no
    // shared lock left on the codici fiscali, including that of a taxpayer who was current before.
    // PI_ALFA is not in the loop, so the test that uses it checks its lock directly.
    void NessunoCorrente() {
        EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
        EXPECT_TRUE(PrgConf.CurrDich.CodFiscReale.isEmpty());
        EXPECT_TRUE(Intestazione().isEmpty());
        for (const QString& cf : {CF_ROSSI, CF_VERDI, CF_BIANCHI_1, CF_BIANCHI_2, CF_NUOVO})
            EXPECT_EQ(LockCondivisi(cf), 0) << cf.toStdString();
    }
};

TEST_P(Dichiarante, CodiceDigitatoAccettato) {
    OsservaLock({CF_ROSSI});
    // Typed in lower case, yet the key, the box, the header and the recent list are all expected
    // in capitals.
    Digita(CF_ROSSI.toLower());
    const TPrgConfCurrDich& c = PrgConf.CurrDich;
    EXPECT_EQ(c.CodFiscEsteso, CF_ROSSI);
    EXPECT_EQ(c.CodFiscReale, CF_ROSSI);
    EXPECT_EQ(c.Cognome, QStringLiteral("ROSSI"));
    EXPECT_EQ(c.Nome, QStringLiteral("MARIO"));
    EXPECT_EQ(Box()->text(), CF_ROSSI);
    EXPECT_EQ(m_programma.Codici(), ACCETTAZIONE);
    // The code and the name come from the archives, as only the code was typed.
    EXPECT_EQ(Intestazione(), QStringLiteral("[") + CF_ROSSI + QStringLiteral("] ROSSI MARIO"));
    // The caption depends on the kind of code: a partita IVA gives "Partita I.V.A.: " in the same
    // panel, as the test of the extended key shows.
    EXPECT_EQ(m_form->TextStatusBar(0), QStringLiteral("Codice fiscale: ") + CF_ROSSI);
    EXPECT_EQ(m_form->TextStatusBar(1), QStringLiteral("ROSSI MARIO"));
    EXPECT_EQ(m_form->TextStatusBar(5), QStringLiteral("Nome utente: mario"));
    EXPECT_EQ(Trova<QLabel>(QStringLiteral("LabelDichiarante"))->text(), QStringLiteral("ROSSI MARIO"));
    // Held while accepted; once current, free for the others until a quadro of it opens.
    EXPECT_EQ(m_lockInAccettazione, QList<int>{1});
    EXPECT_EQ(LockCondivisi(CF_ROSSI), 0);
    // Stops here if the list is empty, since the next lines read element 0.
    ASSERT_EQ(m_form->DichiarantiRecenti().size(), 1u);
    EXPECT_EQ(m_form->DichiarantiRecenti()[0].Key1, CF_ROSSI);
    EXPECT_EQ(m_form->DichiarantiRecenti()[0].Cognome, QStringLiteral("ROSSI"));
    EXPECT_TRUE(Ui().Richieste.empty()) << Descrivi();
    // Accepted, the focus goes on to the quadri.
    EXPECT_EQ(QApplication::focusWidget(), Trova<QTreeWidget>(QStringLiteral("TreeListaModelli")));
}

TEST_P(Dichiarante, SoloLettereCifreSpazioETrattinoBassoNelBox) {
    QLineEdit* box = Box();
    box->setFocus();
    // The hyphen, dot, slash and asterisk are dropped and the letters raised to capitals, which
    // leaves "RSSMRA80A _2". The space must survive for names and the underscore for keys such as
    // "_2". Enter is not pressed, so no event may reach the program.
    QTest::keyClicks(box, QStringLiteral("rss-mra.80/a *_2"));
    EXPECT_EQ(box->text(), QStringLiteral("RSSMRA80A _2"));
    EXPECT_TRUE(m_programma.Eventi.empty());
}

TEST_P(Dichiarante, NomeDigitatoDiventaLaChiave) {
    // Surname first, in any case. Exactly one taxpayer matches, so the name is replaced in the box
    // by the key and the acceptance goes on as for a typed code; with two matches the list opens
    // instead.
    Digita(QStringLiteral("verdi anna"));
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_VERDI);
    EXPECT_EQ(Box()->text(), CF_VERDI);
    EXPECT_EQ(m_programma.Codici(), ACCETTAZIONE);
    EXPECT_EQ(LockCondivisi(CF_VERDI), 0);
}

TEST_P(Dichiarante, CodiciRifiutatiConIlLoroMessaggio) {
    // One refusal: what is typed and under which filter, then the request expected. Evento96 tells
    // how far the input got: false means it was refused before the program was asked at all, true
    // means the program had already received event 96 when the question appeared.
    struct TCaso {
        const char* Nome;
        QString Testo;
        TFiltroCF Filtro;
        TTipoRichiesta Tipo;
        TTipoMessaggio Icona;
        QString Messaggio;
        bool Evento96;
    };
    // Keeps the first fifteen characters and puts B where the right letter is A, and A in every
    // other case, so the last letter is certain to be wrong whatever the right one is.
    const QString sbagliato = CF_ROSSI.left(15) + (CF_ROSSI.endsWith(u'A') ? u'B' : u'A');
    const TCaso casi[] = {
        {"nome di nessuno", QStringLiteral("nessuno"), tlAll, TTipoRichiesta::Messaggio, tmErrore,
         QStringLiteral("Dichiarante non selezionato"), false},
        {"carattere di controllo errato", sbagliato, tlAll, TTipoRichiesta::Messaggio, tmErrore,
         QStringLiteral("Dichiarante non selezionato"), false},
        {"persona fisica dove servono società", CF_VERDI, tlSocieta, TTipoRichiesta::Messaggio,
         tmInformazione, QStringLiteral("Tipo dichiarante incompatibile"), false},
        {"assente dall'anagrafica unica", CF_NUOVO, tlAll, TTipoRichiesta::Domanda, tmConferma,
         QStringLiteral("Dichiarante ") + CF_NUOVO +
             QStringLiteral(" non trovato in \"Anagrafica Unica\"\r\n\r\n") +
             QStringLiteral(
                 "Per procedere è necessario compilare i dati della scheda \"Anagrafica unica\".\r\n\r\n"
                 "Continuare con la compilazione?"),
         true},
    };
    // All cases run in the same window, so the filter, the events and the requests are set afresh
    // each time; otherwise the company filter of the third case would also act on the fourth.
    for (const TCaso& c : casi) {
        SCOPED_TRACE(c.Nome);
        PrgConf.SelDich.FiltroCF = c.Filtro;
        m_programma.Eventi.clear();
        Ui().Richieste.clear();
        // The answer must be ready before typing, because the question is put and answered while
        // Digita is still running.
        if (c.Tipo == TTipoRichiesta::Domanda) Ui().PremiBottone(1); // "No"
        Digita(c.Testo);
        NessunoCorrente();
        // Exactly one request: a second message after the refusal would fail here, and an empty
        // list must not be indexed below.
        ASSERT_EQ(Ui().Richieste.size(), 1u);
        const TRichiestaUi& r = Ui().Richieste[0].Richiesta;
        EXPECT_EQ(r.Tipo, c.Tipo);
        EXPECT_EQ(r.Icona, c.Icona);
        EXPECT_EQ(r.Testo, c.Messaggio);
        EXPECT_EQ(m_programma.Ricevuto(MSG_BEFORE_CONVALIDA_DICHIARANTE), c.Evento96);
        EXPECT_FALSE(m_programma.Ricevuto(MSG_AFTER_CONVALIDA_DICHIARANTE));
    }
}

TEST_P(Dichiarante, RifiutoDelProgrammaPrimaDellAccettazione) {
    // A first taxpayer is made current so that the refusal of the next one also has something to
    // release.
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    // A result of -1 for event 96 refuses the taxpayer before acceptance, so event 97 must not
    // follow.
    m_programma.Risultati[MSG_BEFORE_CONVALIDA_DICHIARANTE] = -1;
    m_programma.Eventi.clear();
    Digita(CF_VERDI);
    // The previous taxpayer is released and the new one not taken.
    NessunoCorrente();
    EXPECT_EQ(m_programma.Codici(), (std::vector<uint32_t>{MSG_BEFORE_CONVALIDA_DICHIARANTE}));
    // The main window adds no message of its own when the program refuses.
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_P(Dichiarante, RifiutoDelProgrammaDopoIlLockNonVieneAccettatoAlSuccessivoInvio) {
    // Here the refusal comes at event 97, when the lock is already held, so NessunoCorrente also
    // proves that the lock is given back.
    m_programma.Risultati[MSG_AFTER_CONVALIDA_DICHIARANTE] = -1;
    Digita(CF_ROSSI);
    NessunoCorrente();
    EXPECT_EQ(m_programma.Codici(),
              (std::vector<uint32_t>{MSG_BEFORE_CONVALIDA_DICHIARANTE, MSG_AFTER_CONVALIDA_DICHIARANTE}));
    // The next Enter on the same box asks the program again, which refuses again.
    m_programma.Eventi.clear();
    // The text in the box has not changed since the refusal. If the window took unchanged text for
    // an accepted taxpayer, no event would be sent and the comparison below would fail.
    QTest::keyClick(Box(), Qt::Key_Return);
    NessunoCorrente();
    EXPECT_EQ(m_programma.Codici(),
              (std::vector<uint32_t>{MSG_BEFORE_CONVALIDA_DICHIARANTE, MSG_AFTER_CONVALIDA_DICHIARANTE}));
    // Once the program agrees, the taxpayer is accepted.
    m_programma.Risultati.remove(MSG_AFTER_CONVALIDA_DICHIARANTE);
    m_programma.Eventi.clear();
    // Still without typing again: the code left in the box is enough for a full acceptance, now
    // closed by the refresh event.
    QTest::keyClick(Box(), Qt::Key_Return);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    EXPECT_EQ(m_programma.Codici(), ACCETTAZIONE);
    EXPECT_EQ(LockCondivisi(CF_ROSSI), 0);
}

TEST_P(Dichiarante, ChiaveEstesaDiUnaSecondaDichiarazione) {
    // Makes sure the test's own code is valid, so that a refusal further down cannot be blamed on
    // the check digit.
    ASSERT_TRUE(ControllaPartitaIva(PI_ALFA, true));
    const QString chiave = PI_ALFA + QStringLiteral("_2");
    // Watches the code and the whole key together: the expected {1, 0} means one lock under the
    // code and none under the "_2" key.
    OsservaLock({PI_ALFA, chiave});
    Digita(chiave);
    // A reference to the live configuration and not a copy, so after the second Digita the same c
    // shows the newly accepted return.
    const TPrgConfCurrDich& c = PrgConf.CurrDich;
    EXPECT_EQ(c.CodFiscEsteso, chiave);
    EXPECT_EQ(c.CodFiscReale, PI_ALFA);
    EXPECT_EQ(c.Cognome, QStringLiteral("ALFA SRL"));
    EXPECT_EQ(m_programma.Codici(), ACCETTAZIONE);
    // The lock and the registry use the code alone, the header the whole key.
    EXPECT_EQ(m_lockInAccettazione, (QList<int>{1, 0}));
    EXPECT_EQ(Intestazione(), QStringLiteral("[") + chiave + QStringLiteral("] ALFA SRL"));
    EXPECT_EQ(m_form->TextStatusBar(0), QStringLiteral("Partita I.V.A.: ") + chiave);
    EXPECT_EQ(m_form->TextStatusBar(1), QStringLiteral("ALFA SRL"));
    // From the second return to the first: another return, the same taxpayer's lock.
    m_programma.Eventi.clear();
    // Without this, the {1, 0} left by the first acceptance would satisfy the second check even if
    // event 97 were not sent again.
    m_lockInAccettazione.clear();
    Digita(PI_ALFA);
    EXPECT_EQ(c.CodFiscEsteso, PI_ALFA);
    EXPECT_EQ(m_programma.Codici(), ACCETTAZIONE);
    EXPECT_EQ(m_lockInAccettazione, (QList<int>{1, 0}));
    EXPECT_EQ(LockCondivisi(PI_ALFA), 0);
}

TEST_P(Dichiarante, IlBoxTieneIlCodiceFiscaleELaDichiarazioneSuccessiva) {
    // The front page's key holds a codice fiscale and the number of a further return.
    EXPECT_EQ(m_form->MaxLunghezzaDichiarante(), 20);
    const QString chiave = CF_ROSSI + QStringLiteral("_2");
    // The key has 16 + 2 = 18 characters and the five extra digits make 23. The box stops at 20,
    // so it ends in "_234".
    Digita(chiave + QStringLiteral("34567"));
    EXPECT_EQ(Box()->text(), (chiave + QStringLiteral("34567")).left(20));
    OsservaLock({CF_ROSSI});
    Digita(chiave);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, chiave);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscReale, CF_ROSSI);
    EXPECT_EQ(m_lockInAccettazione, QList<int>{1});
}

TEST_P(Dichiarante, DichiaranteGiaCorrenteSenzaNuoviEventi) {
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    m_programma.Eventi.clear();
    // The comparison with the current taxpayer ignores case: the same code in lower case is
    // neither released nor accepted again, so no event goes out.
    Digita(CF_ROSSI.toLower());
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    EXPECT_TRUE(m_programma.Eventi.empty());
    EXPECT_EQ(LockCondivisi(CF_ROSSI), 0);
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_P(Dichiarante, NomeDiDueDichiarantiApreLElencoDiQuestiDue) {
    // Two codes answer to this name, so nothing can be chosen yet: the list opens and the program
    // hears nothing until a row is picked.
    Digita(QStringLiteral("bianchi luca"));
    NessunoCorrente();
    EXPECT_TRUE(m_programma.Eventi.empty());
    auto* lista = Trova<QTreeWidget>(QStringLiteral("GridLookupAnagDich"));
    ASSERT_TRUE(lista->isVisible());
    ASSERT_EQ(lista->topLevelItemCount(), 2);
    QStringList chiavi;
    // Both rows show the same text, and only the key kept in Qt::UserRole tells them apart.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lista->topLevelItem(i)->text(0), QStringLiteral("BIANCHI LUCA"));
        chiavi << lista->topLevelItem(i)->data(0, Qt::UserRole).toString();
    }
    // The order of two equal names is not part of what is tested, so the keys are sorted before
    // the comparison.
    chiavi.sort();
    EXPECT_EQ(chiavi, (QStringList{CF_BIANCHI_1, CF_BIANCHI_2}));
    EXPECT_TRUE(Trova<QLabel>(QStringLiteral("LabelDichiarante"))
                    ->text()
                    .startsWith(QStringLiteral("2 dichiaranti")));
    // The user picks the second row with the arrows and Enter.
    const QString scelta = lista->topLevelItem(1)->data(0, Qt::UserRole).toString();
    // The first Down lands on row 0 and the second on row 1. The keys go to the box, not to the
    // list.
    QTest::keyClick(Box(), Qt::Key_Down);
    QTest::keyClick(Box(), Qt::Key_Down);
    QTest::keyClick(Box(), Qt::Key_Return);
    // The choice may be completed after the key press has returned, so the test waits for a
    // current key before checking it.
    ASSERT_TRUE(Attendi([] { return !PrgConf.CurrDich.CodFiscEsteso.isEmpty(); }));
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, scelta);
    EXPECT_FALSE(lista->isVisible());
    EXPECT_EQ(m_programma.Codici(), ACCETTAZIONE);
}

TEST_P(Dichiarante, NuovaDichiarazioneCreataDalProgramma) {
    // A taxpayer of the registry without a front page: the program creates it on event 70.
    InserisciRegistro(CF_NUOVO, QStringLiteral("NERI"), QStringLiteral("NICOLA"));
    // Plays the program's part. At event 70 the new key must already be current and its lock held,
    // and the front page is written here, before event 97 is sent.
    m_programma.SuEvento = [this](const TEventoRicevuto& e) {
        if (e.Msg == MSG_ON_NEW_DICH) {
            EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_NUOVO);
            EXPECT_EQ(LockCondivisi(CF_NUOVO), 1);
            InserisciFrontespizio(CF_NUOVO, QStringLiteral("NERI"), QStringLiteral("NICOLA"));
        }
    };
    // Prepared before typing, as the question is answered inside Digita.
    Ui().PremiBottone(0); // "Sì" to "Dichiarante non trovato, lo vuoi creare?"
    Digita(CF_NUOVO);
    ASSERT_EQ(Ui().Richieste.size(), 1u);
    EXPECT_EQ(Ui().Richieste[0].Richiesta.Testo, QStringLiteral("Dichiarante non trovato, lo vuoi creare?"));
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_NUOVO);
    // The creation event falls between 96 and 97: the program first allows the taxpayer, then
    // creates the return, then confirms it.
    EXPECT_EQ(m_programma.Codici(), (std::vector<uint32_t>{MSG_BEFORE_CONVALIDA_DICHIARANTE, MSG_ON_NEW_DICH,
                                                           MSG_AFTER_CONVALIDA_DICHIARANTE, MSG_REFRESH_SQ}));
    EXPECT_EQ(LockCondivisi(CF_NUOVO), 0);
}

TEST_P(Dichiarante, NuovaDichiarazioneNonCreataNonVieneAccettata) {
    // The same start as the previous test, but no handler writes the front page. The answer "Sì"
    // alone is not enough: the return has to exist afterwards, or the taxpayer is dropped before
    // event 97.
    InserisciRegistro(CF_NUOVO, QStringLiteral("NERI"), QStringLiteral("NICOLA"));
    Ui().PremiBottone(0);
    Digita(CF_NUOVO);
    NessunoCorrente();
    EXPECT_FALSE(m_programma.Ricevuto(MSG_AFTER_CONVALIDA_DICHIARANTE));
}

TEST_P(Dichiarante, UscitaDallaCompilazioneSalvaEIlRecenteERilascia) {
    Digita(CF_VERDI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_VERDI);
    CreaMenuPrgProva();
    // The user chooses the "Stampe" tab.
    auto* barra = m_form->findChild<QTabBar*>(QStringLiteral("qt_tabwidget_tabbar"));
    ASSERT_NE(barra, nullptr);
    // The tab is found by its caption and not by a fixed position; -1 remains if there is none,
    // and the assertion below stops before tabRect is asked for it.
    int indice = -1;
    for (int i = 0; i < barra->count(); ++i)
        if (barra->tabText(i) == QStringLiteral("Stampe")) indice = i;
    ASSERT_GE(indice, 0);
    QTest::mouseClick(barra, Qt::LeftButton, Qt::NoModifier, barra->tabRect(indice).center());
    ASSERT_TRUE(Attendi([this] { return !m_form->IsStatoQuadriVisibile(); }));
    // The code is kept in the user's settings although the current taxpayer is cleared by the same
    // exit.
    EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF, CF_VERDI);
    NessunoCorrente();
    EXPECT_FALSE(
        m_form->Ribbon()->IsTabVisibile(m_form->Ribbon()->GetRibbonTab(QStringLiteral("Compilazione"))));
    EXPECT_TRUE(Trova<QWidget>(QStringLiteral("ButtonApplicazione"))->isVisible());
    // The box keeps the code; opening compile mode again and Enter accepts it anew.
    ApriCompilazione();
    // Nothing is typed here, so the acceptance can only come from the text left in the box.
    QTest::keyClick(Box(), Qt::Key_Return);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_VERDI);
}

TEST_P(Dichiarante, UscendoDalBoxIlDichiaranteVieneAccettato) {
    QLineEdit* box = Box();
    box->setFocus();
    QTest::keyClicks(box, CF_VERDI);
    // Tab moves the focus away without Enter. Leaving the box must run the same acceptance, with
    // the same events in the same order.
    QTest::keyClick(box, Qt::Key_Tab);
    ASSERT_TRUE(Attendi([] { return !PrgConf.CurrDich.CodFiscEsteso.isEmpty(); }));
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_VERDI);
    EXPECT_EQ(m_programma.Codici(), ACCETTAZIONE);
}

// A program with groups: the group box holds the group's code, the
// drop-down shows the group's returns and those of no group, and a taxpayer
// of another group is refused. The group's code carries a quote, which
// reaches every statement as a bound value.
class Gruppi : public MainFormProva {
protected:
    void SetUp() override {
        MainFormProva::SetUp();
        if (HasFatalFailure()) return;
        // The group is configured before the window is created; the code given here is the text
        // the first test finds in the group box.
        TPrgConfSelGruppo& g = PrgConf.SelGruppo;
        g.Visibile = true;
        g.IdRes = 3;
        g.LabelCaption = QStringLiteral("Gruppo IVA");
        g.NomeCampoLinkFRD = QStringLiteral("gruppo");
        g.EditTextValue = GRUPPO;
        // ROSSI belongs to the group, the first BIANCHI to "ALTRO" and the second to no group,
        // which covers the three cases the tests tell apart.
        ASSERT_NO_FATAL_FAILURE(CreaArchivi({
            {GRUPPO, QStringLiteral("GRUPPO ALFA"), QString(), true, false},
            {CF_ROSSI, QStringLiteral("ROSSI"), QStringLiteral("MARIO"), true, true, GRUPPO},
            {CF_BIANCHI_1, QStringLiteral("BIANCHI"), QStringLiteral("LUCA"), true, true,
             QStringLiteral("ALTRO")},
            {CF_BIANCHI_2, QStringLiteral("BIANCHI"), QStringLiteral("LUCA")},
        }));
        ASSERT_NO_FATAL_FAILURE(CreaFinestra());
        ASSERT_NO_FATAL_FAILURE(ApriCompilazione());
        m_programma.Eventi.clear();
    }
    const QString GRUPPO = QStringLiteral("G'01");
};

TEST_P(Gruppi, DichiaranteDelGruppoAccettatoConIlGruppoNellIntestazione) {
    EXPECT_EQ(Trova<QLineEdit>(QStringLiteral("EditGruppo"))->text(), GRUPPO);
    // Only one "BIANCHI LUCA" belongs to the group or to none.
    EXPECT_EQ(m_form->ConvDenomToCodFisc(QStringLiteral("BIANCHI LUCA")), CF_BIANCHI_2);
    Digita(CF_ROSSI);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    EXPECT_EQ(PrgConf.CurrGruppo.Gruppo, GRUPPO);
    EXPECT_EQ(Trova<QLabel>(QStringLiteral("LabelHeader"))->text(),
              QStringLiteral("[G'01] GRUPPO ALFA  *  [") + CF_ROSSI + QStringLiteral("] ROSSI MARIO"));
    EXPECT_TRUE(Ui().Richieste.empty());
}

TEST_P(Gruppi, DichiaranteDiUnAltroGruppoRifiutato) {
    // The code is valid and present in the archives, so only its group can cause the refusal.
    Digita(CF_BIANCHI_1);
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    EXPECT_EQ(LockCondivisi(CF_BIANCHI_1), 0);
    ASSERT_EQ(Ui().Richieste.size(), 1u);
    EXPECT_EQ(Ui().Richieste[0].Richiesta.Icona, tmErrore);
    EXPECT_EQ(Ui().Richieste[0].Richiesta.Testo,
              QStringLiteral("Anagrafica non appartente a: Gruppo IVA selezionato"));
    // This refusal empties the box, whereas one by the program at event 97 leaves the code there
    // for another Enter.
    EXPECT_TRUE(Trova<QLineEdit>(QStringLiteral("EditDichiarante"))->text().isEmpty());
}

TEST_P(Gruppi, SenzaGruppoNessunDichiarante) {
    QLineEdit* gruppo = Trova<QLineEdit>(QStringLiteral("EditGruppo"));
    gruppo->setFocus();
    // A single press has to empty the whole box, although the code has four characters.
    QTest::keyClick(gruppo, Qt::Key_Delete);
    EXPECT_TRUE(gruppo->text().isEmpty());
    Digita(CF_ROSSI);
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    // A missing group is found before the program is asked, so not even event 96 is sent.
    EXPECT_TRUE(m_programma.Eventi.empty());
    ASSERT_EQ(Ui().Richieste.size(), 1u);
    EXPECT_EQ(Ui().Richieste[0].Richiesta.Icona, tmInformazione);
    EXPECT_EQ(Ui().Richieste[0].Richiesta.Testo, QStringLiteral("\"Gruppo IVA\" non selezionato"));
}

// One screenshot is enough: the one on SQLite.
class Fotografia : public Dichiarante {};

// The fixture is a class of its own only so that it can be instantiated with its own engines.
// Deriving from Dichiarante brings its set-up and helpers, not its tests.
TEST_P(Fotografia, FinestraConIlDichiaranteScelto) {
    CreaMenuPrgProva();
    Digita(CF_ROSSI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_ROSSI);
    m_form->SetDatabaseInUso(QStringLiteral("Database: Dudadiz (SQLite)"));
    // Lets pending layout and paint events run, so that the grabbed picture shows the accepted
    // taxpayer.
    QCoreApplication::processEvents();
    const QImage foto = m_form->grab().toImage();
    ASSERT_FALSE(foto.isNull());
    // IVA_SCREENSHOT_DIR must be a plain string literal, as QStringLiteral accepts nothing else.
    QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR));
    const QString nome = QStringLiteral(IVA_SCREENSHOT_DIR) + QStringLiteral("/mainform_dichiarante.png");
    ASSERT_TRUE(foto.save(nome, "PNG"));
    // A coarse check on the size of the picture and of its file; the contents are not compared
    // with anything.
    EXPECT_GE(foto.width(), 1000);
    EXPECT_GT(QFileInfo(nome).size(), 5000);
}

// Runs every TEST_P of the fixture once per engine. The position does not matter, because
// GoogleTest joins tests and values when it registers them, so the Dichiarante tests written below
// this line are covered too.
INSTANTIATE_TEST_SUITE_P(Motori, Dichiarante, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);
INSTANTIATE_TEST_SUITE_P(Motori, Gruppi, ::testing::Values("SQLITE", "POSTGRESQL"), NomeMotoreProva);
INSTANTIATE_TEST_SUITE_P(Motori, Fotografia, ::testing::Values("SQLITE"), NomeMotoreProva);

} // namespace

// The recent list keeps a further return's key whole: choosing "CF_2" reopens
// that return, not the taxpayer's first one.
TEST_P(Dichiarante, RecentiRiapronoLaDichiarazioneConLaChiaveEstesa) {
    const QString alfa2 = PI_ALFA + QStringLiteral("_2");
    Digita(alfa2);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, alfa2);
    // Access times are stored to the second, as in "01/01/2025 10:00:00", so two acceptances
    // within one second could not be put in order. 1100 ms is sure to cross into the next second.
    QTest::qWait(1100); // a later access time for the next one
    Digita(CF_VERDI);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, CF_VERDI);

    QStringList righe;
    // The click that opens the list does not return until the dialog is closed, so the timer is
    // set first and fires inside the dialog's own event loop. For the same reason the local
    // variables captured by reference are still alive when it runs.
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        auto* griglia = w->findChild<QTableView*>(QStringLiteral("Griglia"));
        ASSERT_NE(griglia, nullptr);
        QAbstractItemModel* m = griglia->model();
        // Copies the rows as "key|surname" before anything is selected; they are compared after
        // the dialog has closed.
        for (int r = 0; r < m->rowCount(); ++r)
            righe << m->index(r, 0).data().toString().trimmed() + u'|' +
                         m->index(r, 1).data().toString().trimmed();
        // The row is picked by its key and not by its position, so a wrong order shows up only in
        // the comparison of righe.
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString().trimmed() == alfa2) griglia->setCurrentIndex(m->index(r, 0));
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BtnOk")), Qt::LeftButton);
    });
    QTest::mouseClick(Trova<QPushButton>(QStringLiteral("ButtonDichiarantiRecenti")), Qt::LeftButton);
    // most recent first, with the names of the taxpayer's card
    EXPECT_EQ(righe, (QStringList{CF_VERDI + QStringLiteral("|VERDI"), alfa2 + QStringLiteral("|ALFA SRL")}));
    // Gives the window time to finish the acceptance that follows the closing of the dialog.
    QTest::qWait(50);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, alfa2) << Descrivi();
    EXPECT_EQ(PrgConf.CurrDich.CodFiscReale, PI_ALFA);
    EXPECT_EQ(Box()->text(), alfa2);
    // accepting again keeps one row per key
    EXPECT_EQ(m_form->DichiarantiRecenti().size(), 2u);
}

// Stored rows: a further return takes the names of its taxpayer's card; a row
// of a key no longer in the selection table is dropped at the start.
TEST_P(Dichiarante, RecentiCaricatiDalleImpostazioni) {
    // A stored row is key, surname, name and last access, separated by asterisks. Of these three
    // only the first survives: CF_NUOVO has no return, and "***" splits into empty fields, so it
    // has no key.
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti = {
        CF_ROSSI + QStringLiteral("_2*VECCHIO*NOME*01/01/2025 10:00:00"),
        CF_NUOVO + QStringLiteral("*X*Y*01/01/2025 10:00:00"),
        QStringLiteral("***"),
    };
    m_form->InitDichiarantiRecenti();
    ASSERT_EQ(m_form->DichiarantiRecenti().size(), 1u);
    EXPECT_EQ(m_form->DichiarantiRecenti()[0].Key1, CF_ROSSI + QStringLiteral("_2"));
    // The stored VECCHIO and NOME are replaced by the names on the card of CF_ROSSI, found through
    // the key without its "_2", while the stored access time is kept.
    EXPECT_EQ(m_form->DichiarantiRecenti()[0].Cognome, QStringLiteral("ROSSI"));
    EXPECT_EQ(m_form->DichiarantiRecenti()[0].Nome, QStringLiteral("MARIO"));
    EXPECT_EQ(m_form->DichiarantiRecenti()[0].LastAccess, QStringLiteral("01/01/2025 10:00:00"));
}

// The stored list is checked against the selection table key by key, in
// whatever case the settings keep the key; an empty list asks for nothing.
TEST_P(Dichiarante, RecentiCercatiPerChiave) {
    // Memorizzati is the stored list; Chiavi and Cognomi are the rows expected from it, matched by
    // position.
    struct Caso {
        QStringList Memorizzati;
        QStringList Chiavi;
        QStringList Cognomi;
    };
    // The second case finds ROSSI from a lower-case key and gives the key back as it was stored.
    // The third drops the unknown first row and keeps the other two in their stored order.
    const QList<Caso> casi{
        {{}, {}, {}},
        {{CF_ROSSI.toLower() + QStringLiteral("*X*Y*01/01/2025 10:00:00")},
         {CF_ROSSI.toLower()},
         {QStringLiteral("ROSSI")}},
        {{CF_NUOVO + QStringLiteral("*X*Y*01/01/2025 10:00:00"),
          CF_VERDI + QStringLiteral("*X*Y*01/01/2025 10:00:00"),
          PI_ALFA + QStringLiteral("_2*X*Y*01/01/2025 10:00:00")},
         {CF_VERDI, PI_ALFA + QStringLiteral("_2")},
         {QStringLiteral("VERDI"), QStringLiteral("ALFA SRL")}},
    };
    for (const Caso& c : casi) {
        PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti = {c.Memorizzati.begin(),
                                                                    c.Memorizzati.end()};
        // Each call must rebuild the list from the settings: a row left over from the previous
        // case would appear as an extra key.
        m_form->InitDichiarantiRecenti();
        QStringList chiavi, cognomi;
        for (const auto& r : m_form->DichiarantiRecenti()) {
            chiavi << r.Key1;
            cognomi << r.Cognome;
        }
        EXPECT_EQ(chiavi, c.Chiavi) << c.Memorizzati.join(u' ').toStdString();
        EXPECT_EQ(cognomi, c.Cognomi) << c.Memorizzati.join(u' ').toStdString();
    }
}

// The registry card: the groups that fit a person or a company, "Modifica"
// handing the code to the main window, a missing card offered for creation.
TEST_P(Dichiarante, SchedaAnagraficaPersonaESocieta) {
    // Persona decides which group boxes are expected. Modifica is passed to ViewAUFormByCF and
    // also decides which button closes the card.
    struct Caso {
        QString Codice;
        bool Persona;
        bool Modifica;
    };
    for (const Caso& k : {Caso{CF_ROSSI, true, true}, Caso{PI_ALFA, false, false}}) {
        SCOPED_TRACE(k.Codice.toStdString());
        PrgConf.Temp.CFModificaAU.clear();
        // The checks run in a timer callback, so if the card never opened they could be skipped
        // unnoticed; this flag proves that they ran.
        bool vista = false;
        // Set before the call below, which blocks while the card is open; the callback then runs
        // inside it and closes the card with a click.
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(w->objectName(), QStringLiteral("FormViewAnagrafica"));
            vista = true;
            EXPECT_EQ(w->findChild<QLineEdit*>(QStringLiteral("Edit_key1"))->text(), k.Codice);
            // isHidden reports only whether the widget itself is hidden, so the result does not
            // depend on whether its parents are on screen, as isVisible would.
            EXPECT_EQ(!w->findChild<QWidget*>(QStringLiteral("GroupBoxResidenza"))->isHidden(), k.Persona);
            EXPECT_EQ(!w->findChild<QWidget*>(QStringLiteral("GroupBoxAttivita"))->isHidden(), k.Persona);
            EXPECT_EQ(!w->findChild<QWidget*>(QStringLiteral("GroupBoxLegale"))->isHidden(), !k.Persona);
            EXPECT_EQ(!w->findChild<QWidget*>(QStringLiteral("GroupBoxFiscale"))->isHidden(), !k.Persona);
            // The general data can be read but not edited on this card.
            EXPECT_FALSE(w->findChild<QWidget*>(QStringLiteral("GroupBoxInfoGen"))->isEnabled());
            auto* modifica = w->findChild<QPushButton*>(QStringLiteral("ButtonModifica"));
            EXPECT_EQ(!modifica->isHidden(), k.Modifica);
            const QString dir = QStringLiteral(IVA_SCREENSHOT_DIR);
            QDir().mkpath(dir);
            w->grab().save(dir + (k.Persona ? QStringLiteral("/scheda_persona.png")
                                            : QStringLiteral("/scheda_societa.png")));
            // The click comes last because it closes the card, after the checks and the picture.
            QTest::mouseClick(k.Modifica ? modifica
                                         : w->findChild<QPushButton*>(QStringLiteral("ButtonEsci")),
                              Qt::LeftButton);
        });
        ViewAUFormByCF(k.Codice, k.Modifica);
        EXPECT_TRUE(vista);
        // "Modifica" leaves the code for the main window, while "Esci" leaves the field as it was
        // cleared at the start of the round.
        EXPECT_EQ(PrgConf.Temp.CFModificaAU, k.Modifica ? k.Codice : QString());
    }
    // no card: creating it is offered (Enter answers yes) and no card is shown
    PrgConf.Temp.CFModificaAU.clear();
    // No timer is set this time, since the only thing expected to open is the question, which the
    // fixture answers by itself.
    ViewAUFormByCF(CF_NUOVO, true);
    EXPECT_EQ(PrgConf.Temp.CFModificaAU, CF_NUOVO);
    // back() on an empty list is undefined, so the test stops here if no question was asked.
    ASSERT_FALSE(Ui().Richieste.empty());
    EXPECT_TRUE(
        Ui().Richieste.back().Richiesta.Testo.contains(QStringLiteral("Scheda anagrafica non trovata")));
}
