#pragma once
// Shared by the download, update and control-module tests: a loopback HTTP
// server of the test's own, a scripted user-interface port, the download rules
// that let the program accept http from 127.0.0.1, and a real jar (a zip
// archive written with QuaZip).

#include "ServerHttpProva.h"

#include "support/ScriptedUiPort.h"
#include "support/StampaQt.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A jar with a manifest and one class-like entry; marca makes jars differ;
// casuali random bytes make it big (they do not compress).
QByteArray CreaJar(const QString& marca, int casuali = 0);
// The file's bytes; empty when it does not exist.
QByteArray LeggiFile(const QString& nomeFile);
void ScriviFile(const QString& nomeFile, const QByteArray& dati);
// SHA-256 as lower-case hex.
QString Sha256(const QByteArray& dati);

// What every download fixture sets up: a clean PrgConf with the folders of
// the updates, the control modules and the temporary files under cartella, a
// scripted port, a running loopback server and the rules that accept http
// from 127.0.0.1. Call inside ASSERT_NO_FATAL_FAILURE.
void PreparaDownload(const QTemporaryDir& cartella, std::unique_ptr<TServerHttpProva>& server,
                     std::unique_ptr<TUiScriptata>& ui);
// Puts the rules back and frees the server and the port; with messaggi, the
// messages shown are written out (for a failed test).
void LiberaDownload(std::unique_ptr<TServerHttpProva>& server, std::unique_ptr<TUiScriptata>& ui,
                    bool messaggi);

class DownloadProva : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The texts of every message shown so far, one string each.
    QStringList Messaggi() const;
    QString Cartella(const QString& nome = QString()) const { return m_cartella.filePath(nome); }

    QTemporaryDir m_cartella;
    std::unique_ptr<TServerHttpProva> m_server;
    std::unique_ptr<TUiScriptata> m_ui;
};
