// Draws the page models of the folder from their position files:
//   iva_genmodelli <folder>
#include "GeneratoreModelli.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "uso: iva_genmodelli <cartella>\n");
        return 2;
    }
    QString errore;
    if (!ScriviModelloLetteraImpegno(QString::fromLocal8Bit(argv[1]), &errore)) {
        std::fprintf(stderr, "%s\n", errore.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
