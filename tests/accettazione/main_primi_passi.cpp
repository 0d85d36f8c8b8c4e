// Test entry point of the whole program's run: a widget application on the
// offscreen platform with a screen as large as an office's, so that the
// program's resolution warning stays away and its windows have room.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    QTemporaryDir cartella;
    const QByteArray piattaforma = qgetenv("QT_QPA_PLATFORM");
    if (cartella.isValid() && (piattaforma.isEmpty() || piattaforma == "offscreen")) {
        QFile schermo(cartella.filePath(QStringLiteral("schermo.json")));
        if (schermo.open(QIODevice::WriteOnly)) {
            schermo.write(
                R"({"screens":[{"name":"s","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96}]})");
            schermo.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(schermo.fileName()));
        }
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
