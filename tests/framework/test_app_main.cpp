// The runner's tests need a widget application: they drive windows offscreen.

#include "support/StampaQt.h"

#include "test_app_supporto.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

// Gives a test its own root and temporary folder and a UI port that records what the program asks,
// then writes back the saved values at destruction. Processes started meanwhile inherit the same
// two variables, so the real program works in those folders as well.
TAmbienteProva::TAmbienteProva() {
    m_vecchiaRadice = qgetenv("IVA_ROOT");
    m_vecchioTmp = qgetenv("TMPDIR");
    QDir().mkpath(Radice());
    QDir().mkpath(Temp());
    qputenv("IVA_ROOT", QFile::encodeName(Radice()));
    qputenv("TMPDIR", QFile::encodeName(Temp()));
    auto port = std::make_unique<TUiPortRegistra>();
    // Ownership passes to InstallaUiPort below; this plain pointer only lets tests read the
    // recordings.
    Port = port.get();
    m_vecchioPort = InstallaUiPort(std::move(port));
}

TAmbienteProva::~TAmbienteProva() {
    InstallaUiPort(std::move(m_vecchioPort));
    qputenv("IVA_ROOT", m_vecchiaRadice);
    qputenv("TMPDIR", m_vecchioTmp);
}

bool AttendiRiga(QProcess& p, const QByteArray& riga, int ms) {
    QElapsedTimer t;
    t.start();
    // Accumulates, since a line may arrive split across reads.
    QByteArray letto;
    while (t.elapsed() < ms) {
        if (p.waitForReadyRead(100)) letto += p.readAllStandardOutput();
        if (letto.contains(riga)) return true;
        if (p.state() == QProcess::NotRunning && !p.bytesAvailable()) return letto.contains(riga);
    }
    return false;
}

int main(int argc, char** argv) {
    // Test discovery runs the program without the test environment: no display is ever needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
