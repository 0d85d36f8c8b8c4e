#pragma once
// Desktop associations of the test's own, kept in a folder of the test: each
// MIME type given opens with its command (the file takes the place of %f);
// no program installed on the machine answers for any type, so that what a
// test sees does not depend on the machine it runs on. The environment is put
// back when the object goes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>

#include <gtest/gtest.h>

class TAssociazioniProva {
public:
    // tipi: MIME type -> command line of the program that opens it.
    TAssociazioniProva(const QString& cartella, const QList<QPair<QString, QString>>& tipi) {
        for (const char* v : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            m_vecchi.append({v, qgetenv(v)});
        const QString d = cartella;
        for (const char* sotto : {"/dati/applications", "/sistema", "/config"})
            EXPECT_TRUE(QDir().mkpath(d + QString::fromLatin1(sotto)));
        // The system folders keep only the MIME database, which names the types.
        if (QFileInfo(QStringLiteral("/usr/share/mime")).isDir())
            QFile::link(QStringLiteral("/usr/share/mime"), d + QStringLiteral("/sistema/mime"));
        QByteArray lista("[Default Applications]\n");
        int n = 0;
        for (const auto& [tipo, comando] : tipi) {
            const QString nome = QStringLiteral("prova%1.desktop").arg(++n);
            QFile f(d + QStringLiteral("/dati/applications/") + nome);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Desktop Entry]\nType=Application\nName=Prova\nExec=" + comando.toUtf8() + "\n");
            lista += tipo.toUtf8() + '=' + nome.toUtf8() + '\n';
        }
        QFile m(d + QStringLiteral("/config/mimeapps.list"));
        EXPECT_TRUE(m.open(QIODevice::WriteOnly));
        m.write(lista);
        qputenv("XDG_DATA_HOME", QFile::encodeName(d + QStringLiteral("/dati")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(d + QStringLiteral("/sistema")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(d + QStringLiteral("/config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(d + QStringLiteral("/sistema")));
    }
    ~TAssociazioniProva() {
        for (const auto& [nome, valore] : m_vecchi) {
            if (valore.isNull())
                qunsetenv(nome);
            else
                qputenv(nome, valore);
        }
    }
    TAssociazioniProva(const TAssociazioniProva&) = delete;
    TAssociazioniProva& operator=(const TAssociazioniProva&) = delete;

private:
    QList<QPair<const char*, QByteArray>> m_vecchi;
};
