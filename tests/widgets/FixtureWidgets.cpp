/*
 * Gives widget tests a running UI, a temporary folder and an open test database, and takes them
 * down after each test. SetUp prepares the global configuration before it loads the definitions
 * and opens the database, and stops at the first fatal failure. Tests can then fill a front-page
 * table through CreaFrontespizio and let the event loop run with AttendiCondizione.
 */
#include "FixtureWidgets.h"

#include "database/LibDBTransazioni.h"
#include "database/LibDBUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUtils.h"
#include "support/DatabaseProva.h"
#include "support/ServerPostgresTest.h"

#include <QThread>

// Initialised during static initialisation, so the registration happens before main runs the
// tests.
static ::testing::Environment* const ambiente = RegistraAmbienteDatabaseTest();

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. Events are processed between checks, which lets timers and queued signals make it true.
bool AttendiCondizione(const std::function<bool()>& condizione, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!condizione()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void Finestre::SetUp() {
    AvviaUi();
    AzzeraPrgConf();
    ASSERT_TRUE(m_cartella.isValid());
    PrgConf.AppInfo.Titolo = QStringLiteral("IVA 2025 prova");
    PrgConf.Dirs.Temp = m_cartella.path() + u'/';
    PrgConf.Dirs.Documenti = m_cartella.path() + u'/';
    PrgConf.Dirs.App = m_cartella.path() + u'/';

    ASSERT_NO_FATAL_FAILURE(CaricaDefinizioniInstallate());

    ASSERT_NO_FATAL_FAILURE(ApriDatabase(QStringLiteral("dati_test")));

    // No test may hang on a window left open.
    m_guardia.setSingleShot(true);
    QObject::connect(&m_guardia, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                ADD_FAILURE() << "finestra rimasta aperta: " << d->objectName().toStdString();
                // Closing with Rejected ends a nested exec(), so the blocked test resumes and is
                // reported as failed.
                d->done(QDialog::Rejected);
            }
    });
    m_guardia.start(60000);
}

void Finestre::TearDown() {
    m_guardia.stop();
    // The hook is global and would otherwise carry over into the next test.
    ScegliFileSalvataggioHook = nullptr;
    ChiudiSessione();
    ChiudiDefinizioni();
    m_ui.reset();
    AzzeraPrgConf();
}

QString Finestre::NomeFrontespizio() const {
    return GetNomeTabellaRes(3, 0);
}

void Finestre::CreaFrontespizio(const std::vector<TRigaFrontespizio>& righe) {
    const TDialettoDB& d = UniDB->Dialetto();
    const QString tabella = NomeFrontespizio();
    ASSERT_FALSE(tabella.isEmpty());
    const QString sql =
        QStringLiteral("create table %1 (key1 %2, key3 %3, cognome %4, nome %5, key97 %6, statosq %7)")
            .arg(tabella, d.TipoColonna(tcText, 20), d.TipoColonna(tcInteger, 0), d.TipoColonna(tcText, 60),
                 d.TipoColonna(tcText, 20), d.TipoColonna(tcText, 20), d.TipoColonna(tcText, 100));
    ASSERT_TRUE(UniDB->EseguiSQL(sql, QStringLiteral("test"), true));
    TTransazione t;
    ASSERT_TRUE(t.Aperta());
    int n = 0;
    // key3 numbers the rows from 1 in the order given.
    for (const TRigaFrontespizio& r : righe)
        UniDB->EseguiDiretto(
            QStringLiteral("insert into ") + tabella +
                QStringLiteral(" (key1, key3, cognome, nome, key97, statosq) values (?, ?, ?, ?, ?, ?)"),
            {r.Key1, ++n, r.Cognome, r.Nome, r.Key97, r.StatoSQ});
    ASSERT_TRUE(t.Consolida());
}

void Finestre::CreaFrontespizio(int n) {
    std::vector<TRigaFrontespizio> righe;
    righe.reserve(size_t(n));
    // Of 15 rows, 3, 6, 9, 12 and 15 get key97 "X", and 5, 10 and 15 get statosq "X", so row 15
    // has both. Zero padding (COGNOME000015) makes surnames sort in row order.
    for (int i = 1; i <= n; ++i)
        righe.push_back({Chiave(i), QStringLiteral("COGNOME%1").arg(i, 6, 10, QLatin1Char('0')),
                         QStringLiteral("NOME%1").arg(i), i % 3 == 0 ? QStringLiteral("X") : QString(),
                         i % 5 == 0 ? QStringLiteral("X") : QString()});
    CreaFrontespizio(righe);
}
