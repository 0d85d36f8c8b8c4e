// A workstation that starts and runs the daily backup: it opens its own
// session and lock manager on the data database named on the command line
// (once the file "via" exists, so that several start together), runs the
// daily backup and writes "SALVATO <database>" for each database it backed
// up. Exit code 0 when the backup answered true, 1 otherwise, 2 when the
// session could not be opened.

#include "admin/LibBackupDatabase.h"
#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <iostream>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    const QMap<QString, QString> a = LeggiArgomenti(app.arguments().mid(1));
    const TDBParams p = ConnessioneDaArgomenti(a);
    PrgConf.AppInfo.UserName = QStringLiteral("operatore");
    PrgConf.AppInfo.NomeComputer = a.value(QStringLiteral("computer"));
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    PrgConf.DBParams = p;
    PrgConf.Impostazioni.SuDisco.EseguiBackup = true;
    PrgConf.Impostazioni.Globale.GiorniBackup = 15;
    PrgConf.Impostazioni.Globale.BackupDiTuttiIDatabase = true;
    FrameworkAvviato = true;

    const QString via = a.value(QStringLiteral("via"));
    QElapsedTimer attesa;
    attesa.start();
    while (!via.isEmpty() && !QFileInfo::exists(via) && attesa.elapsed() < 30000)
        QThread::usleep(200);
    UniDB = CreaConnessioneSQLServer(p);
    if (!UniDB || !ConnettiDatabase(p.Database) || !InitLocks(p.Database)) return 2;
    QStringList salvati;
    const bool ok = EseguiBackupGiornaliero(0, &salvati);
    for (const QString& s : salvati)
        std::cout << "SALVATO " << s.toStdString() << std::endl;
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    return ok ? 0 : 1;
}
