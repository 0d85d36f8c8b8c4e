// Entry point of the VAT return program.

#include "framework/LibGlobals.h"
#include "framework/LibPrgConf.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    AzzeraPrgConf();
    PrgConf.AppInfo.Sigla = QStringLiteral("IVA");
    PrgConf.AppInfo.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    PrgConf.AppInfo.SiglaTel = QStringLiteral("IVA25");

    QMainWindow finestra;
    finestra.setWindowTitle(PrgConf.AppInfo.Titolo);
    finestra.resize(1024, 700);
    finestra.show();
    return app.exec();
}
