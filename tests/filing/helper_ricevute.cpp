// Another workstation importing receipts: it opens its own session and lock
// manager, loads the shipped definitions, imports the receipts of the folder
// given and answers "FATTO" with the number of receipts imported.
// Arguments: name=value pairs: motore, cartella, server, porta, istanza,
// utentedb, password, database, definizioni, computer, sigla, ricevute.

#include "database/LibDB.h"
#include "database/LibDBUtils.h"
#include "database/LibLockUtils.h"
#include "filing/LibRicevute.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "support/DatabaseProva.h"

#include <QApplication>
#include <QMap>

#include <iostream>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QMap<QString, QString> a = LeggiArgomenti(app.arguments().mid(1));
    if (!AvviaPostazioneDiProva(a)) {
        std::cout << "ERRORE" << std::endl;
        return 1;
    }
    PrgConf.AppInfo.SiglaTel = QStringLiteral("IVA25");
    PrgConf.AppInfo.ResRicevute = 202;
    AzzeraContatoriRicevute();
    ImportaCartellaRicevute(a.value(QStringLiteral("ricevute")));
    std::cout << "FATTO " << ContatoriRicevute.Ricevute << std::endl;
    ChiudiPostazioneDiProva();
    return 0;
}
