// A second workstation holding key locks: takes an exclusive lock on each file
// named on the command line, says "PRESO" and keeps them until its standard
// input closes (or 60 s pass).

#include "framework/LibAttesa.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <vector>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    std::vector<std::unique_ptr<TBloccoFile>> blocchi;
    for (int i = 1; i < argc; ++i) {
        auto b = std::make_unique<TBloccoFile>();
        if (!b->Blocca(QString::fromLocal8Bit(argv[i]), false, true)) return 2;
        blocchi.push_back(std::move(b));
    }
    std::printf("PRESO\n");
    std::fflush(stdout);
    pollfd p{STDIN_FILENO, POLLIN, 0};
    char c;
    for (int attesa = 0; attesa < 600; ++attesa) {
        if (poll(&p, 1, 100) > 0 && read(STDIN_FILENO, &c, 1) <= 0) break;
    }
    return 0;
}
