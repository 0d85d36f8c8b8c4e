#include "taxpayers/LibFirmeTabelle.h"

#include "database/LibDB.h"
#include "database/LibDBTabelle.h"
#include "framework/LibEccezioni.h"

#include <QSqlQuery>

const QString NomeTabellaVersioni = QStringLiteral("tbgen_versioni");

QString FirmaTabellaInstallata(const QString& nome) {
    if (!EsisteTabella(NomeTabellaVersioni, false)) return QString();
    QString firma;
    UniDB->EseguiPreparata(QStringLiteral("select firma from ") + NomeTabellaVersioni +
                               QStringLiteral(" where key1 = ?"),
                           {nome}, [&](QSqlQuery& q) {
                               if (q.next()) firma = q.value(0).toString();
                           });
    return firma;
}

void RegistraFirmaTabella(const QString& nome, const QString& firma) {
    if (!EsisteTabella(NomeTabellaVersioni, false)) {
        TListaCampiDef campi;
        AggiungiCampoListaCampi(campi, QStringLiteral("key1"), tcText, 40);
        AggiungiCampoListaCampi(campi, QStringLiteral("firma"), tcText, 40);
        if (!CreaTabella(NomeTabellaVersioni, campi))
            GeneraEccezione(QStringLiteral("Tabella: ") + NomeTabellaVersioni,
                            QStringLiteral("RegistraFirmaTabella"));
    }
    UniDB->EseguiPreparata(
        QStringLiteral("delete from ") + NomeTabellaVersioni + QStringLiteral(" where key1 = ?"), {nome});
    if (!firma.isEmpty())
        UniDB->EseguiPreparata(QStringLiteral("insert into ") + NomeTabellaVersioni +
                                   QStringLiteral(" (key1, firma) values (?, ?)"),
                               {nome, firma});
}
