// Writes the connection to a shared PostgreSQL server into the all-users
// settings file, where the program reads it at start-up: the same file,
// section and keys as the program's own routine writes, the password
// scrambled as the program keeps it. scripts/postgres-setup runs it after
// preparing the server; the password comes on standard input, so that it
// never shows in the list of processes.
//
//   iva-imposta-server --server HOST [--porta N] --database NOME --utente RUOLO < password
//
// Exit code 0 when the file was written, 1 when it was not (the reason is on
// standard error), 2 for a wrong command line.

#include "database/LibImpostazioni.h"
#include "framework/LibAmbiente.h"
#include "framework/LibDirectory.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPermessi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[]) {
    // The semaphore's retry window is a dialog: it waits unseen when another
    // workstation holds the file a moment longer.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Run by a script with no desktop session, Qt would say on standard
    // error that it lacks a runtime folder: this run gets a private one,
    // gone with it.
    std::unique_ptr<QTemporaryDir> cartellaRuntime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        cartellaRuntime =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/iva-imposta-server-XXXXXX"));
        if (cartellaRuntime->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(cartellaRuntime->path()));
    }
    QApplication app(argc, argv);
    // The program's name places its folder tree: the settings file is found
    // where the program looks for it.
    QCoreApplication::setApplicationName(QStringLiteral("IVA_2025"));

    QCommandLineParser riga;
    riga.setApplicationDescription(QStringLiteral("Scrive il server PostgreSQL nel file delle impostazioni"));
    riga.addHelpOption();
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Nome o indirizzo del server"),
                                    QStringLiteral("host"));
    const QCommandLineOption porta(QStringLiteral("porta"), QStringLiteral("Porta del server"),
                                   QStringLiteral("numero"), QStringLiteral("5432"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Database PostgreSQL"),
                                      QStringLiteral("nome"));
    const QCommandLineOption utente(QStringLiteral("utente"), QStringLiteral("Utente PostgreSQL"),
                                    QStringLiteral("ruolo"));
    riga.addOptions({server, porta, database, utente});
    riga.process(app);
    bool portaValida = false;
    const int numeroPorta = riga.value(porta).toInt(&portaValida);
    if (riga.value(server).isEmpty() || riga.value(database).isEmpty() || riga.value(utente).isEmpty() ||
        !portaValida || numeroPorta <= 0 || numeroPorta > 65535) {
        fputs("Indicare --server, --database, --utente e una --porta valida.\n", stderr);
        return 2;
    }
    QString password = QTextStream(stdin).readAll();
    while (password.endsWith(u'\n') || password.endsWith(u'\r'))
        password.chop(1);

    InstallaUiPort(std::make_unique<THeadlessUiPort>());
    try {
        AzzeraPrgConf();
        LeggiInfoAmbiente();
        PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
        PrgConf.AppInfo.ExeName = QStringLiteral("IVA_2025");
        // The program's own configuration beside it may move the folder tree.
        CaricaConfigurazioneDaFile(QCoreApplication::applicationDirPath() + QStringLiteral("/IVA_2025.cfg"));
        if (!CheckRootBase()) return 1;
        CreaDirectoryApplicazione();
        ImpostaNomiFileConfigurazione();
        if (!CreaCartellaPrivata(PrgConf.Dirs.Configs.Configs)) {
            fprintf(stderr, "Impossibile creare la cartella %s\n",
                    qUtf8Printable(PrgConf.Dirs.Configs.Configs));
            return 1;
        }
        TDBParams p;
        p.Motore = QStringLiteral("POSTGRESQL");
        p.Server = riga.value(server);
        p.Porta = numeroPorta;
        p.Istanza = riga.value(database);
        p.LoginModificato = true;
        p.Authentication = QStringLiteral("auServer");
        p.Username = riga.value(utente);
        p.Password = password;
        p.SalvaPassword = !password.isEmpty();
        if (!SalvaParametriDatabase(p)) return 1;
    } catch (...) {
        SegnalaEccezione(QStringLiteral("iva-imposta-server"));
        return 1;
    }
    fprintf(stdout, "%s\n", qUtf8Printable(QDir::toNativeSeparators(PrgConf.Impostazioni.NomeFileSuDisco)));
    return 0;
}
