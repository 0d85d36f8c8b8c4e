// A second workstation for the lock manager's tests: it opens its own session
// and lock manager with the identity given on the command line and answers
// one command a line on standard input:
//   start <key|share|tab|full> <id|-> [info]   -> "R <result>"
//   end <key|share|tab|full> <id|->            -> "E <1|0>"
//   sem                                        -> "S <1|0>" (holds the semaphore)
//   rilascia                                   -> "S 0"     (leaves it)
//   libera                                     -> "L <1|0>" (removes all its entries)
//   prendi <key|share> <id> <ms>               -> "R <result>" (start asked again every
//                                                 tenth of a second until taken or ms passed)
//   libero <id> <ms>                           -> "F <1|0>" (reads the whole table, which
//                                                 sweeps lapsed holders, until nobody else
//                                                 holds the key or ms passed)
//   chi <id>                                   -> "C <utente>|<postazione>" of the first
//                                                 other holder of the key, "C" when none
//   verifica                                   -> "V <1|0> <lost>" (reads the table: the
//                                                 locks a restart took away are taken again)
//   sql <statement>                            -> "Q <1|0>" (runs it on the data database; a
//                                                 session the server ended is opened again
//                                                 and the statement tried once more)
//   ripristina <file>                          -> "A <notice>" at once (the others are told
//                                                 that a restore waits), then, once the
//                                                 exclusive lock is taken (a minute at most)
//                                                 and the backup restored, "P <1|0>"
//   esci                                       -> frees the manager and ends
// Arguments: name=value pairs: motore, cartella, server, porta, istanza,
// utentedb, password, database, utente, computer, sigla, account (the program
// account, none when missing); via: a file whose
// appearance the helper awaits before it opens anything (a common start).

#include "database/LibDB.h"
#include "database/LibDBBackup.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibEccezioni.h"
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
    PrgConf.Impostazioni.ApplicazioneUtente.NomeAccount = a.value(QStringLiteral("account"));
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
    // The data database, when there is one, for the statements of "sql".
    if (UniDB && !p.Database.isEmpty() && EsisteDatabase(p.Database)) ConnettiDatabase(p.Database);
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
        } else if (comando == QLatin1String("prendi")) {
            QElapsedTimer tempo;
            tempo.start();
            int r = Start(tipo, id, QStringLiteral("prova"));
            while (r != LOCK_PRESO && tempo.elapsed() < parti.value(3).toInt()) {
                QThread::msleep(100);
                r = Start(tipo, id, QStringLiteral("prova"));
            }
            Scrivi(QStringLiteral("R %1").arg(r));
        } else if (comando == QLatin1String("libero")) {
            QElapsedTimer tempo;
            tempo.start();
            const qint64 limite = parti.value(2).toInt();
            bool libero = false;
            while (!libero && tempo.elapsed() < limite) {
                if (Locks->AcquisisciSemaforoLocks(1000)) {
                    if (Locks->LeggiTabellaLocks()) {
                        libero = true;
                        for (const TSezioneLock& s : Locks->Sezione(QStringLiteral("KEY_") + tipo.toUpper()))
                            if (s.Titolare != Locks->Archivio().Titolare()) libero = false;
                    }
                    Locks->RilasciaSemaforoLocks(3000);
                }
                if (!libero) QThread::msleep(100);
            }
            Scrivi(QStringLiteral("F %1").arg(libero ? 1 : 0));
        } else if (comando == QLatin1String("libera")) {
            Scrivi(QStringLiteral("L %1").arg(Locks->RimuoviUser(1000) ? 1 : 0));
        } else if (comando == QLatin1String("chi")) {
            QString risposta = QStringLiteral("C");
            if (Locks->AcquisisciSemaforoLocks(1000)) {
                if (Locks->LeggiTabellaLocks())
                    for (const TSezioneLock& s : Locks->Sezione(QStringLiteral("KEY_") + tipo.toUpper()))
                        if (s.Titolare != Locks->Archivio().Titolare()) {
                            risposta += u' ' + UtenteLock(s) + u'|' + s.Computer;
                            break;
                        }
                Locks->RilasciaSemaforoLocks(3000);
            }
            Scrivi(risposta);
        } else if (comando == QLatin1String("verifica")) {
            const bool letto = Locks->Verifica();
            Scrivi(QStringLiteral("V %1 %2").arg(letto ? 1 : 0).arg(Locks->Persi().size()));
        } else if (comando == QLatin1String("sql")) {
            const QString sql = QString::fromStdString(linea).trimmed().mid(4);
            // The first statement after a restart finds the session gone and
            // opens it again, but is not run again by itself.
            bool ok = false;
            for (int tentativo = 0; tentativo < 3 && !ok; ++tentativo) {
                try {
                    EseguiIstruzione(sql);
                    ok = true;
                } catch (const Exception& e) {
                    std::cerr << "lock_helper sql: " << e.Messaggio().toStdString() << std::endl;
                }
            }
            Scrivi(QStringLiteral("Q %1").arg(ok ? 1 : 0));
        } else if (comando == QLatin1String("ripristina")) {
            // As the restore window does it, without the wait window: the
            // exclusive lock is asked for again until the others let go.
            const QString file = QString::fromStdString(linea).trimmed().mid(11);
            const qint64 attesa = AnnunciaAttesaRipristino();
            Scrivi(QStringLiteral("A %1").arg(attesa));
            QElapsedTimer tempo;
            tempo.start();
            int preso = LOCK_ERRORE;
            while ((preso = Locks->StartLockFull(QStringLiteral("Restore database in corso..."), 1000)) !=
                       LOCK_PRESO &&
                   tempo.elapsed() < 60000)
                QThread::msleep(200);
            RitiraAvvisoLocks(attesa);
            bool ok = false;
            if (preso == LOCK_PRESO) {
                ok = RestoreDatabase(p.Database, file, TProgressCallBack());
                if (ok) AnnunciaRipristinoEseguito();
                Locks->EndLockFull(1000);
            }
            Scrivi(QStringLiteral("P %1").arg(ok ? 1 : 0));
        } else if (comando == QLatin1String("esci")) {
            break;
        }
    }
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    return 0;
}
