/*
 * Drives the real main window over a test database and records what it sends to the program. SetUp
 * fills the global configuration, opens the database, starts the lock manager and routes the
 * program's events to m_programma; a test then creates its tables, calls CreaFinestra and
 * ApriCompilazione, and types taxpayers with Digita. Window, framework and tests share the globals
 * PrgConf, UniDB and Locks, so TearDown dismantles them in a set order. Waiting pumps the Qt event
 * loop: Attendi does it for a condition, while QuandoAperta polls with timers for a modal window.
 */
#include "FixtureMainForm.h"

#include "database/LibDB.h"
#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibAppHandleEvent.h"
#include "framework/LibApplicazione.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "support/HelperLock.h"
#include "support/ServerPostgresTest.h"
#include "taxpayers/LibCreaCodFisc.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <memory>

// The initialiser runs before main, so the environment is registered before the tests start.
// Nothing reads the variable; it exists for the call.
static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

QString CodiceFiscale(const QString& primi15) {
    return primi15 + CarattereControlloCodiceFiscale(primi15);
}

// Needs at least ten digits. Digits at odd indexes are doubled and the rest taken as they are:
// 1234567890 gives 1+4+3+8+5+3+7+7+9+0 = 47, so the check digit is 3 and the result 12345678903.
QString PartitaIva(const QString& primi10) {
    int somma = 0;
    for (int i = 0; i < 10; ++i) {
        int c = primi10.at(i).digitValue();
        if (i % 2 == 1) {
            c *= 2;
            // Same as adding the two digits of the doubled value: 6 becomes 12, then 3.
            if (c > 9) c -= 9;
        }
        somma += c;
    }
    // The outer % 10 turns a 10 into 0 when the sum is already a multiple of ten, so a single
    // digit is appended.
    return primi10 + QString::number((10 - somma % 10) % 10);
}

void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// The condition is tested before the clock, so one that already holds returns true without pumping
// events, and it gets a last test after the final pump. A condition that blocks is not interrupted
// by the time-out.
bool Attendi(const std::function<bool()>& condizione, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!condizione()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // spinning.
        QThread::msleep(2);
    }
    return true;
}

// The event is recorded before SuEvento runs, so events raised inside the hook follow it in
// Eventi. The hook gets the local copy, which stays valid if those nested calls make the vector
// grow. The result is looked up last, so the hook may still plan it; an event without a plan
// answers 0.
int32_t TProgrammaProva::Gestisci(uint32_t msg, int32_t w, int32_t l) {
    const TEventoRicevuto e{msg, w, l};
    Eventi.push_back(e);
    if (SuEvento) SuEvento(e);
    return Risultati.value(msg, 0);
}

std::vector<uint32_t> TProgrammaProva::Codici(const std::vector<uint32_t>& ignora) const {
    std::vector<uint32_t> r;
    for (const TEventoRicevuto& e : Eventi)
        if (std::find(ignora.begin(), ignora.end(), e.Msg) == ignora.end()) r.push_back(e.Msg);
    return r;
}

bool TProgrammaProva::Ricevuto(uint32_t msg) const {
    return std::any_of(Eventi.begin(), Eventi.end(),
                       [msg](const TEventoRicevuto& e) { return e.Msg == msg; });
}

void QuandoAperta(const QString& nome, std::function<void(QWidget*)> azione) {
    // Shared, because each singleShot copies the closure and a plain captured int would be copied
    // with it.
    auto tentativi = std::make_shared<int>(0);
    auto prova = std::make_shared<std::function<void()>>();
    *prova = [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->objectName() == nome && w->isVisible()) {
            // Runs inside the event loop of the modal window, while the caller is still blocked
            // opening it. The return leaves no further attempt scheduled, so azione runs once.
            azione(w);
            return;
        }
        // 999 retries at 10 ms make up the ten seconds.
        if (++*tentativi < 1000) {
            QTimer::singleShot(10, *prova);
        } else {
            ADD_FAILURE() << "finestra non aperta: " << nome.toStdString();
            // Rejecting the dialog lets a caller blocked in its exec return, so the test fails
            // instead of hanging.
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        }
    };
    QTimer::singleShot(0, *prova);
}

void MainFormProva::SetUp() {
    AvviaUi();
    AzzeraPrgConf();
    ASSERT_TRUE(m_cartella.isValid());
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    PrgConf.AppInfo.UserName = QStringLiteral("mario");
    PrgConf.AppInfo.NomeComputer = QStringLiteral("PC-UNO");
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.Dirs.Temp = m_cartella.path() + u'/';
    PrgConf.Dirs.App = m_cartella.path() + u'/';
    ApplicazioneTerminata = false;

    // A fatal assertion inside a helper only leaves that helper; the wrapper makes SetUp stop too.
    ASSERT_NO_FATAL_FAILURE(CaricaDefinizioniInstallate());
    ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_main")));
    ASSERT_TRUE(InitLocks(m_params.Database));
    ASSERT_TRUE(Locks->RimuoviUser(1000));

    // The selector as the VAT program configures it.
    TPrgConfSelDich& s = PrgConf.SelDich;
    // Must match what CreaArchivi creates: table 3 with the columns cognome, nome and key1.
    s.IdRes = 3;
    s.LabelCaption = QStringLiteral("Dichiarante");
    s.HintEditButton = QStringLiteral("Anagrafica");
    s.View.ListaNomeCampi = QStringLiteral("cognome,nome,key1");
    s.View.NomeCampoIndice = QStringLiteral("key1");
    s.View.Filtro = 63;
    s.FiltroCF = tlAll;
    PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("cognome");
    PrgConf.CurrDich.NomeCampoNome = QStringLiteral("nome");

    // The closure holds this fixture's address, so TearDown has to unregister it before the
    // fixture dies.
    ImpostaHandlerProgramma([this](uint32_t msg, int32_t w, int32_t l, THandleEventParams&) {
        return m_programma.Gestisci(msg, w, l);
    });
}

// The window goes first, while handler, locks, database and definitions still exist for whatever
// its destruction calls. The globals are then reset so that nothing reaches the next test.
void MainFormProva::TearDown() {
    delete m_form;
    m_form = nullptr;
    MainForm = nullptr;
    AgganciMainForm = TAgganciMainForm();
    ImpostaHandlerProgramma(nullptr);
    HandleEventGlobale = nullptr;
    if (Locks) {
        Locks->SetActive(true);
        FreeLocks();
    }
    ChiudiConnessioneSQLServer(UniDB);
    ChiudiDefinizioni();
    m_ui.reset();
    AzzeraPrgConf();
}

void MainFormProva::CreaArchivi(const std::vector<TDichiaranteProva>& dichiaranti) {
    const TDialettoDB& d = UniDB->Dialetto();
    const QString registro = GetNomeTabellaRes(0, 0);
    const QString frontespizio = GetNomeTabellaRes(3, 0);
    ASSERT_FALSE(registro.isEmpty());
    ASSERT_FALSE(frontespizio.isEmpty());
    ASSERT_TRUE(
        UniDB->EseguiSQL(QStringLiteral("create table %1 (key1 %2, cogn_rag_s %3, nome %4, part_iva %5)")
                             .arg(registro, d.TipoColonna(tcText, 20), d.TipoColonna(tcText, 60),
                                  d.TipoColonna(tcText, 20), d.TipoColonna(tcText, 11)),
                         QStringLiteral("test"), true));
    // Repeated markers share a type: statosq and relazsq both take %5, a text of 100.
    ASSERT_TRUE(UniDB->EseguiSQL(
        QStringLiteral("create table %1 (key1 %2, cognome %3, nome %4, statosq %5, relazsq %5, newstatus %6, "
                       "ultmoddate %7, username %4, gruppo %2)")
            .arg(frontespizio, d.TipoColonna(tcText, 20), d.TipoColonna(tcText, 60),
                 d.TipoColonna(tcText, 20), d.TipoColonna(tcText, 100), d.TipoColonna(tcText, 5),
                 d.TipoColonna(tcText, 12)),
        QStringLiteral("test"), true));
    TTransazione t;
    ASSERT_TRUE(t.Aperta());
    for (const TDichiaranteProva& p : dichiaranti) {
        // A key with an underscore, such as a code followed by "_2", gets a front-page row only;
        // the registry row belongs to the plain code.
        if (p.Registro && !p.Key1.contains(u'_'))
            UniDB->EseguiDiretto(
                QStringLiteral("insert into ") + registro +
                    QStringLiteral(" (key1, cogn_rag_s, nome, part_iva) values (?, ?, ?, ?)"),
                {p.Key1, p.Cognome, p.Nome, QString()});
        if (p.Frontespizio)
            UniDB->EseguiDiretto(QStringLiteral("insert into ") + frontespizio +
                                     QStringLiteral(" (key1, cognome, nome, gruppo) values (?, ?, ?, ?)"),
                                 {p.Key1, p.Cognome, p.Nome, p.Gruppo});
    }
    ASSERT_TRUE(t.Consolida());
}

void MainFormProva::InserisciFrontespizio(const QString& key1, const QString& cognome, const QString& nome) {
    UniDB->EseguiDiretto(QStringLiteral("insert into ") + GetNomeTabellaRes(3, 0) +
                             QStringLiteral(" (key1, cognome, nome) values (?, ?, ?)"),
                         {key1, cognome, nome});
}

void MainFormProva::InserisciRegistro(const QString& key1, const QString& cognome, const QString& nome) {
    UniDB->EseguiDiretto(QStringLiteral("insert into ") + GetNomeTabellaRes(0, 0) +
                             QStringLiteral(" (key1, cogn_rag_s, nome) values (?, ?, ?)"),
                         {key1, cognome, nome});
}

// Settings the window reads while it is built, such as PrgConf.NomeFileSQ, must be in place before
// this call. The fixture owns the window and TearDown deletes it.
void MainFormProva::CreaFinestra() {
    m_form = static_cast<TMainForm*>(CreaMainForm());
    m_form->SetHandleEvent(&AppHandleEvent);
    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form));
    m_form->activateWindow();
    QCoreApplication::processEvents();
}

void MainFormProva::ApriCompilazione() {
    auto* b = Trova<QToolButton>(QStringLiteral("ButtonApplicazione"));
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible());
    QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(Attendi([this] { return m_form->IsStatoQuadriVisibile(); }));
}

// Goes through real key presses, so the limits of the box apply: text beyond its maximum length is
// cut.
void MainFormProva::Digita(const QString& testo) {
    auto* box = Trova<QLineEdit>(QStringLiteral("EditDichiarante"));
    ASSERT_NE(box, nullptr);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, testo);
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// Counts by the user name SetUp gives this program, so entries held by another user on the same
// code are left out.
int MainFormProva::LockCondivisi(const QString& codice) {
    int n = 0;
    for (const TSezioneLock& s : LeggiVociLock())
        if (s.Sezione == QStringLiteral("KEY_") + codice && s.Shared &&
            s.NomeUtente == QStringLiteral("mario"))
            ++n;
    return n;
}
