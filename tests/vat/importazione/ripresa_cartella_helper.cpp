// A workstation that starts and runs the import of the exchange folder: it
// opens its own session and lock manager on the data database named on the
// command line (once the file "via" exists, so that several start together),
// imports the folder "scambio" with the field maps of "temp", and writes
// "IMPORTATO <file>" for each file it stored. Exit code 0 when done, 2 when
// the session could not be opened.

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"
#include "imports/KRipresaTelematico.h"
#include "support/DatabaseProva.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <iostream>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No one answers a window here: what the run tells goes nowhere.
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    const QMap<QString, QString> a = LeggiArgomenti(app.arguments().mid(1));
    const QString via = a.value(QStringLiteral("via"));
    QElapsedTimer attesa;
    attesa.start();
    while (!via.isEmpty() && !QFileInfo::exists(via) && attesa.elapsed() < 30000)
        QThread::usleep(200);
    if (!AvviaPostazioneDiProva(a)) return 2;
    PrgConf.SelDich.IdRes = 3;
    PrgConf.Dirs.Velmarino = a.value(QStringLiteral("scambio")) + u'/';
    PrgConf.Dirs.Temp = a.value(QStringLiteral("temp"));
    QStringList importati;
    ImportazioneFromContabilitaGenerica(&importati);
    for (const QString& f : importati)
        std::cout << "IMPORTATO " << f.toStdString() << std::endl;
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    return 0;
}
