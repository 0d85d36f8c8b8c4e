#include "taxpayers/LibFirmeTabelle.h"

#include "database/LibDB.h"
#include "database/LibDBTabelle.h"
#include "framework/LibEccezioni.h"

#include <QHash>
#include <QSqlQuery>

const QString NomeTabellaVersioni = QStringLiteral("tbgen_versioni");

namespace {

// While the program starts on a server (TUniDB::TieniCatalogo) the shipped
// tables ask for their signatures one after the other: one read brings them
// all, kept until any statement of the program changes data.
struct TFirmeLette {
    quint64 Turno = 0;
    quint64 Generazione = 0;
    QHash<QString, QString> Firme;
};

TFirmeLette& FirmeLette() {
    static TFirmeLette firme;
    return firme;
}

} // namespace

QString FirmaTabellaInstallata(const QString& nome) {
    if (!EsisteTabella(NomeTabellaVersioni, false)) return QString();
    if (const quint64 turno = UniDB->TurnoCatalogo(); turno != 0) {
        TFirmeLette& lette = FirmeLette();
        if (lette.Turno != turno || lette.Generazione != TUniDB::GenerazioneDati()) {
            lette = TFirmeLette();
            UniDB->EseguiPreparata(QStringLiteral("select key1, firma from ") + NomeTabellaVersioni, {},
                                   [&](QSqlQuery& q) {
                                       while (q.next()) {
                                           const QString chiave = q.value(0).toString().toLower();
                                           if (!lette.Firme.contains(chiave))
                                               lette.Firme.insert(chiave, q.value(1).toString());
                                       }
                                   });
            lette.Turno = turno;
            lette.Generazione = TUniDB::GenerazioneDati();
        }
        return lette.Firme.value(nome.toLower());
    }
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
    // One message to a server inside the caller's transaction.
    QList<QPair<QString, QVariantList>> istruzioni{
        {QStringLiteral("delete from ") + NomeTabellaVersioni + QStringLiteral(" where key1 = ?"), {nome}}};
    if (!firma.isEmpty())
        istruzioni.append({QStringLiteral("insert into ") + NomeTabellaVersioni +
                               QStringLiteral(" (key1, firma) values (?, ?)"),
                           {nome, firma}});
    UniDB->EseguiInSequenza(istruzioni);
}
