// The real program started on an empty installation folder over SQLite: it
// comes up as "Dichiarazione IVA - 2025" and leaves a picture of its main
// window in the build folder, for whoever wants to look at it.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the built executable as a separate process, with environment variables as its only input,
// and judges the run by its exit status, its console output and the picture it leaves on disk.
// Root and temporary folder both point at a directory that vanishes with the test. The screen
// description has to be written and closed before the start, because the offscreen platform is
// told to read it from that path.
TEST(AvvioIva, IlProgrammaSiPresentaComeDichiarazioneIva2025) {
    QTemporaryDir radice;
    ASSERT_TRUE(radice.isValid());
    const QString schermo = radice.filePath(QStringLiteral("schermo.json"));
    QFile s(schermo);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write(R"({"screens":[{"name":"s","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96}]})");
    s.close();
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(IVA_SCREENSHOT_DIR)));
    const QString foto = QStringLiteral(IVA_SCREENSHOT_DIR) + QStringLiteral("/programma_iva.png");
    // A picture left by an earlier run would otherwise pass the checks at the end even if this run
    // saved none.
    QFile::remove(foto);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("IVA_ROOT"), radice.path());
    env.insert(QStringLiteral("TMPDIR"), radice.path());
    env.insert(QStringLiteral("IVA_ESCI_DOPO_AVVIO"), QStringLiteral("1"));
    env.insert(QStringLiteral("IVA_SCREENSHOT"), foto);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + schermo);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(IVA_ESEGUIBILE), {});
    ASSERT_TRUE(p.waitForStarted(10000));
    const bool finito = p.waitForFinished(90000);
    // Read before the kill, so that a run still going after 90 seconds fails with what it had
    // printed.
    const QByteArray uscita = p.readAll();
    if (!finito) p.kill();
    ASSERT_TRUE(finito) << uscita.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(uscita.contains("IVA: titolo \"Dichiarazione IVA - 2025")) << uscita.toStdString();
    EXPECT_TRUE(uscita.contains("(SQLite, file ")) << uscita.toStdString();
    EXPECT_TRUE(uscita.contains("IVA: ciclo principale avviato")) << uscita.toStdString();
    EXPECT_FALSE(uscita.contains("non ancora disponibile")) << uscita.toStdString();
    const QImage immagine(foto);
    // The image is null when the file is missing or unreadable.
    ASSERT_FALSE(immagine.isNull()) << foto.toStdString();
    EXPECT_GE(immagine.width(), 640);
    EXPECT_GE(immagine.height(), 400);
}

} // namespace
