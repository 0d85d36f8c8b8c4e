// Entry point of the Firebird archive tests: an application object
// (offscreen) and the embedded engine's lock files in a private folder.

#include "ArchivioFirebirdProva.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir lock;
    PreparaFirebirdIncorporato(lock.path());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
