// Another workstation for the filing register's tests: it opens its own
// session and lock manager with the identity given on the command line, loads
// the shipped definitions, answers "PRONTO", waits for the line "via" on
// standard input, registers n filing files named <prefisso><i>.tel as fast
// as it can and answers "FATTO".
// Arguments: name=value pairs: motore, cartella, server, porta, istanza,
// utentedb, password, database, definizioni, computer, sigla, prefisso, n.

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "framework/LibUiPort.h"
#include "support/DatabaseProva.h"
#include "taxpayers/LibRegistroTelematici.h"

#include <QApplication>
#include <QMap>

#include <iostream>
#include <string>

namespace {

void Scrivi(const QString& riga) {
    std::cout << riga.toStdString() << std::endl;
}

} // namespace

int main(int argc, char* argv[]) {
    // The lock wait window is a real window: it runs offscreen here.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QMap<QString, QString> a = LeggiArgomenti(app.arguments().mid(1));
    if (!AvviaPostazioneDiProva(a)) {
        Scrivi(QStringLiteral("ERRORE"));
        return 1;
    }
    Scrivi(QStringLiteral("PRONTO"));
    std::string linea;
    if (std::getline(std::cin, linea) && QString::fromStdString(linea).trimmed() == QLatin1String("via")) {
        const int n = a.value(QStringLiteral("n")).toInt();
        for (int i = 1; i <= n; ++i)
            MemorizzaRegistroTelematici(a.value(QStringLiteral("prefisso")) + QString::number(i) +
                                        QStringLiteral(".tel"));
        Scrivi(QStringLiteral("FATTO"));
    }
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    LiberaResInfoList();
    return 0;
}
