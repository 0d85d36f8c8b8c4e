// iva_gendef <catalogue folder> <output folder>
// Writes every definition file of the catalogue into the output folder; on a
// catalogue fault prints one line per fault and writes nothing (exit code 1).

#include "GeneratoreDefinizioni.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList argomenti = app.arguments();
    QTextStream err(stderr);
    if (argomenti.size() != 3) {
        err << "uso: iva_gendef <cartella catalogo> <cartella uscita>\n";
        return 2;
    }
    QStringList errori;
    QStringList scritti;
    if (!ScriviDefinizioni(argomenti.at(1), argomenti.at(2), errori, &scritti)) {
        for (const QString& e : errori)
            err << e << '\n';
        return 1;
    }
    QTextStream out(stdout);
    for (const QString& s : scritti)
        out << s << '\n';
    return 0;
}
