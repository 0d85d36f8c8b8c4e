#include "SupportoDownload.h"

#include "filing/LibDownload.h"
#include "framework/LibPrgConf.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include <iostream>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

QByteArray CreaJar(const QString& marca, int casuali) {
    QByteArray rumore(casuali, 0);
    for (char& c : rumore) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        QuaZip zip(&buffer);
        if (!zip.open(QuaZip::mdCreate)) return {};
        const QList<QPair<QString, QByteArray>> voci{
            {QStringLiteral("META-INF/MANIFEST.MF"), QByteArray("Manifest-Version: 1.0\r\n\r\n")},
            {QStringLiteral("it/controlli/Modulo.class"), ("modulo " + marca).toUtf8() + rumore}};
        for (const auto& [nome, dati] : voci) {
            QuaZipFile f(&zip);
            if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(nome))) return {};
            f.write(dati);
            f.close();
        }
        zip.close();
    }
    return buffer.data();
}

QByteArray LeggiFile(const QString& nomeFile) {
    QFile f(nomeFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ScriviFile(const QString& nomeFile, const QByteArray& dati) {
    QFile f(nomeFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << nomeFile.toStdString();
    f.write(dati);
}

QString Sha256(const QByteArray& dati) {
    return QString::fromLatin1(QCryptographicHash::hash(dati, QCryptographicHash::Sha256).toHex());
}

void DownloadProva::SetUp() {
    AzzeraPrgConf();
    ASSERT_TRUE(m_cartella.isValid());
    m_ui = std::make_unique<TUiScriptata>(true);
    m_server = std::make_unique<TServerHttpProva>();
    ASSERT_TRUE(m_server->Avvia());
    RegoleDownload = TRegoleDownload();
    RegoleDownload.HttpSuLoopback = true;
    RegoleDownload.TimeoutMs = 5000;
    PrgConf.Dirs.Temp = Cartella(QStringLiteral("temp/"));
    PrgConf.Dirs.Aggiornamenti = Cartella(QStringLiteral("Aggiornamenti/"));
    PrgConf.Dirs.ControlliTelematici = Cartella(QStringLiteral("ControlliTelematici/"));
}

void DownloadProva::TearDown() {
    if (HasFailure())
        for (const QString& m : Messaggi()) std::cerr << "  messaggio: " << m.toStdString() << "\n";
    RegoleDownload = TRegoleDownload();
    m_server.reset();
    m_ui.reset();
    AzzeraPrgConf();
}

QStringList DownloadProva::Messaggi() const {
    QStringList r;
    for (const auto& x : m_ui->Port().Richieste) r << x.Richiesta.Testo;
    return r;
}
