#pragma once
// A copy of the shipped field catalogue in a test's folder, with one
// catalogue file written (or replaced) by the test: the generator then sees
// a complete catalogue that differs only there.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

// Call inside ASSERT_NO_FATAL_FAILURE.
inline void CopiaCatalogoConFile(const QString& catalogo, const QString& destinazione,
                                 const QString& nomeFile, const QByteArray& contenuto) {
    for (const QFileInfo& fi : QDir(catalogo).entryInfoList(QDir::Files)) {
        const QString copia = QDir(destinazione).filePath(fi.fileName());
        QFile::remove(copia);
        ASSERT_TRUE(QFile::copy(fi.absoluteFilePath(), copia)) << copia.toStdString();
    }
    QFile f(QDir(destinazione).filePath(nomeFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << nomeFile.toStdString();
    ASSERT_EQ(f.write(contenuto), contenuto.size());
}
