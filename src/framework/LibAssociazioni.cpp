#include "framework/LibAssociazioni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace {

QStringList CartelleXdg(const char* variabile, const QString& predefinite) {
    QString v = qEnvironmentVariable(variabile);
    if (v.isEmpty()) v = predefinite;
    return v.split(u':', Qt::SkipEmptyParts);
}

QString CasaXdg(const char* variabile, const QString& relativa) {
    const QString v = qEnvironmentVariable(variabile);
    return v.isEmpty() ? QDir::homePath() + u'/' + relativa : v;
}

// The values of a key of a section of a freedesktop key file (UTF-8).
QStringList LeggiListaDesktop(const QString& nomeFile, const QString& sezione, const QString& chiave) {
    QFile f(nomeFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    bool dentro = false;
    while (!f.atEnd()) {
        const QString riga = QString::fromUtf8(f.readLine()).trimmed();
        if (riga.startsWith(u'[')) {
            dentro = riga == u'[' + sezione + u']';
            continue;
        }
        if (!dentro) continue;
        const qsizetype uguale = riga.indexOf(u'=');
        if (uguale > 0 && riga.left(uguale).trimmed() == chiave)
            return riga.mid(uguale + 1).trimmed().split(u';', Qt::SkipEmptyParts);
    }
    return {};
}

QStringList CartelleDati() {
    return QStringList{CasaXdg("XDG_DATA_HOME", QStringLiteral(".local/share"))} +
           CartelleXdg("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
}

// The command of a desktop entry for the file: the Exec line split into
// program and arguments, the file put in place of its field code (after the
// other arguments when the line has none). Empty when the entry or its
// program is missing.
QStringList ComandoDaDesktop(const QString& idDesktop, const QString& nomeFile) {
    for (const QString& dati : CartelleDati()) {
        const QString nome = dati + QStringLiteral("/applications/") + idDesktop;
        if (!QFileInfo::exists(nome)) continue;
        const QStringList exec =
            LeggiListaDesktop(nome, QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
        QStringList parti = QProcess::splitCommand(exec.join(u';'));
        if (parti.isEmpty()) return {};
        QString programma = parti.takeFirst();
        if (!QFileInfo(programma).isAbsolute()) programma = QStandardPaths::findExecutable(programma);
        if (programma.isEmpty() || !QFileInfo(programma).isExecutable()) return {};
        QStringList comando{programma};
        bool posto = false;
        for (const QString& a : parti) {
            if (a == u"%f" || a == u"%F" || a == u"%u" || a == u"%U") {
                comando << nomeFile;
                posto = true;
            } else if (a.size() == 2 && a.startsWith(u'%')) {
                continue; // icon, name and other field codes carry nothing here
            } else
                comando << a;
        }
        if (!posto) comando << nomeFile;
        return comando;
    }
    return {};
}

} // namespace

QStringList GetComandoAssociato(const QString& nomeFile) {
    QMimeDatabase db;
    const QMimeType tipo = QFileInfo(nomeFile).isDir()
                               ? db.mimeTypeForName(QStringLiteral("inode/directory"))
                               : db.mimeTypeForFile(nomeFile, QMimeDatabase::MatchExtension);
    if (!tipo.isValid() || tipo.isDefault()) return {};
    QStringList nomiTipo{tipo.name()};
    nomiTipo << tipo.aliases();
    const QString assoluto = QFileInfo(nomeFile).absoluteFilePath();

    // User choices first, then the system's, as the freedesktop rules order them.
    QStringList liste{CasaXdg("XDG_CONFIG_HOME", QStringLiteral(".config")) +
                      QStringLiteral("/mimeapps.list")};
    for (const QString& c : CartelleXdg("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        liste << c + QStringLiteral("/mimeapps.list");
    for (const QString& d : CartelleDati())
        liste << d + QStringLiteral("/applications/mimeapps.list");

    for (const QString& sezione :
         {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")})
        for (const QString& lista : liste)
            for (const QString& t : nomiTipo)
                for (const QString& id : LeggiListaDesktop(lista, sezione, t)) {
                    const QStringList comando = ComandoDaDesktop(id, assoluto);
                    if (!comando.isEmpty()) return comando;
                }
    for (const QString& d : CartelleDati())
        for (const QString& t : nomiTipo)
            for (const QString& id : LeggiListaDesktop(d + QStringLiteral("/applications/mimeinfo.cache"),
                                                       QStringLiteral("MIME Cache"), t)) {
                const QStringList comando = ComandoDaDesktop(id, assoluto);
                if (!comando.isEmpty()) return comando;
            }
    return {};
}

QString GetProgrammaAssociato(const QString& nomeFile) {
    const QStringList comando = GetComandoAssociato(nomeFile);
    return comando.isEmpty() ? QString() : comando.first();
}
