// Another workstation naming and registering supply files: it opens its own
// session and lock manager, loads the shipped definitions, answers "PRONTO",
// waits for "via", then n times takes the proposed name of a new supply file
// and registers it, taking the next proposal when another workstation got the
// name first; it answers "FATTO" and the number of names it had refused.
// Arguments: name=value pairs: motore, cartella, server, porta, istanza,
// utentedb, password, database, definizioni, computer, sigla, n.

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "filing/CreaTelematicoFornitura.h"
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
        int rifiutati = 0;
        for (int i = 1; i <= n; ++i)
            while (!MemorizzaRegistroTelematici(NomeFileTelematicoProposto(QStringLiteral("IVA"))))
                ++rifiutati;
        Scrivi(QStringLiteral("FATTO ") + QString::number(rifiutati));
    }
    FreeLocks();
    ChiudiConnessioneSQLServer(UniDB);
    LiberaResInfoList();
    return 0;
}
