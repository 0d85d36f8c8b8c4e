// The fixture of a test run that holds its one PostgreSQL cluster:
//   iva_pg_condiviso avvia FILE   starts it and writes its folder and port to FILE
//   iva_pg_condiviso ferma FILE   stops the cluster FILE names and deletes it
// Every test of the run reads FILE through IVA_PG_CONDIVISO.

#include "support/ServerPostgresTest.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 3 || (a[1] != QStringLiteral("avvia") && a[1] != QStringLiteral("ferma"))) {
        std::fprintf(stderr, "uso: iva_pg_condiviso avvia|ferma FILE\n");
        return 2;
    }
    auto& server = TServerPostgresTest::Istanza();
    const bool avvia = a[1] == QStringLiteral("avvia");
    const bool ok = avvia ? server.AvviaCondiviso(a[2]) : server.FermaCondiviso(a[2]);
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(server.Errore()));
        return 1;
    }
    if (avvia) std::printf("server PostgreSQL condiviso sulla porta %d\n", server.Porta());
    return 0;
}
