// A workstation that restores a data database from a backup and can be
// killed half-way: every progress report of the replacement is written to
// standard output and followed by a pause, so that the test can kill the
// process while the current database is being replaced.
//   backup_helper <connection arguments> file=<backup>
// Exit code 0 when the restore answered true, 1 otherwise.

#include "database/LibDB.h"
#include "database/LibDBBackup.h"
#include "database/LibDBUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"

#include <QCoreApplication>
#include <QThread>

#include <iostream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    const QMap<QString, QString> a = LeggiArgomenti(app.arguments().mid(1));
    const TDBParams p = ConnessioneDaArgomenti(a);
    UniDB = CreaConnessioneSQLServer(p);
    if (!UniDB || !ConnettiDatabase(p.Database)) return 2;
    const bool ok = RestoreDatabase(
        p.Database, a.value(QStringLiteral("file")), [](const QString& testo, int posizione, int massimo) {
            std::cout << testo.toStdString() << " " << posizione << " " << massimo << std::endl;
            if (testo.startsWith(QStringLiteral("Sostituzione"))) QThread::msleep(300);
            return 0;
        });
    ChiudiConnessioneSQLServer(UniDB);
    return ok ? 0 : 1;
}
