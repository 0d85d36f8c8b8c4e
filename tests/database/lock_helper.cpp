// A second workstation for the lock manager's tests: it opens its own session
// and lock manager with the identity given on the command line and answers
// one command a line on standard input:
//   start <key|share|tab|full> <id|-> [info]   -> "R <result>"
//   end <key|share|tab|full> <id|->            -> "E <1|0>"
//   sem                                        -> "S <1|0>" (holds the semaphore)
//   rilascia                                   -> "S 0"     (leaves it)
//   libera                                     -> "L <1|0>" (removes all its entries)
//   esci                                       -> frees the manager and ends
// Arguments: name=value pairs: motore, cartella, server, porta, istanza,
// utentedb, password, database, utente, computer, sigla; via: a file whose
// appearance the helper awaits before it opens anything (a common start).

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void Scrivi(const QString& riga) {
    std::cout << riga.toStdString() << std::endl;
}

int Start(const QString& tipo, const QString& id, const QString& info) {
    if (tipo == QLatin1String("key")) return Locks->StartLockKey(id, info, 1000);
    if (tipo == QLatin1String("share")) return Locks->StartLockShareKey(id, info, 1000);
    if (tipo == QLatin1String("tab")) return Locks->StartLockTabella(id, info, 1000);
    return Locks->StartLockFull(info, 1000);
}

bool End(const QString& tipo, const QString& id) {
    if (tipo == QLatin1String("key")) return Locks->EndLockKey(id, 1000);
    if (tipo == QLatin1String("share")) return Locks->EndLockShareKey(id, 1000);
    if (tipo == QLatin1String("tab")) return Locks->EndLockTabella(id, 1000);
    return Locks->EndLockFull(1000);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    InstallaUiPort(std::make_unique<THeadlessUiPort>(true));
    const QMap<QString, QString> a = LeggiArgomenti(app.arguments().mid(1));
    TDBParams p = ConnessioneDaArgomenti(a);
    PrgConf.AppInfo.UserName = a.value(QStringLiteral("utente"));
    PrgConf.AppInfo.NomeComputer = a.value(QStringLiteral("computer"));
    PrgConf.AppInfo.Sigla = a.value(QStringLiteral("sigla"));
    PrgConf.AppInfo.Titolo = QStringLiteral("Programma ") + PrgConf.AppInfo.Sigla;
    FrameworkAvviato = true;

    const QString via = a.value(QStringLiteral("via"));
    if (!via.isEmpty()) {
        // The test gives the signal once every workstation says it waits.
        Scrivi(QStringLiteral("ATTESA"));
        QElapsedTimer attesa;
        attesa.start();
        while (!QFileInfo::exists(via) && attesa.elapsed() < 30000)
            QThread::usleep(200);
    }
    UniDB = CreaConnessioneSQLServer(p);
    if (!UniDB || !InitLocks(p.Database)) {
        Scrivi(QStringLiteral("ERRORE"));
        return 1;
    }
    Scrivi(QStringLiteral("PRONTO"));
    std::string linea;
    while (std::getline(std::cin, linea)) {
        const QStringList parti = QString::fromStdString(linea).trimmed().split(u' ');
        const QString comando = parti.value(0);
        const QString tipo = parti.value(1);
        QString id = parti.value(2);
        if (id == QLatin1String("-")) id.clear();
        const QString info = parti.mid(3).join(u' ');
        if (comando == QLatin1String("start")) {
            Scrivi(QStringLiteral("R %1").arg(Start(tipo, id, info)));
        } else if (comando == QLatin1String("end")) {
            Scrivi(QStringLiteral("E %1").arg(End(tipo, id) ? 1 : 0));
        } else if (comando == QLatin1String("sem")) {
            Scrivi(QStringLiteral("S %1").arg(Locks->AcquisisciSemaforoLocks(1000) ? 1 : 0));
        } else if (comando == QLatin1String("rilascia")) {
            Locks->RilasciaSemaforoLocks(3000);
            Scrivi(QStringLiteral("S 0"));
        } else if (comando == QLatin1String("libera")) {
            Scrivi(QStringLiteral("L %1").arg(Locks->RimuoviUser(1000) ? 1 : 0));
        } else if (comando == QLatin1String("esci")) {
            break;
        }
    }
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    return 0;
}
