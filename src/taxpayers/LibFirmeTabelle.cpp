#include "taxpayers/LibFirmeTabelle.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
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

namespace {

const QString SQL_FIRME = QStringLiteral("select key1, firma from ") + NomeTabellaVersioni;

void RicordaFirme(const QList<QVariantList>& righe, quint64 turno) {
    TFirmeLette& lette = FirmeLette();
    lette = TFirmeLette();
    for (const QVariantList& r : righe) {
        const QString chiave = r.value(0).toString().toLower();
        if (!lette.Firme.contains(chiave)) lette.Firme.insert(chiave, r.value(1).toString());
    }
    lette.Turno = turno;
    lette.Generazione = TUniDB::GenerazioneDati();
}

bool FirmeDaLeggere(quint64 turno) {
    const TFirmeLette& lette = FirmeLette();
    return lette.Turno != turno || lette.Generazione != TUniDB::GenerazioneDati();
}

} // namespace

QString FirmaTabellaInstallata(const QString& nome) {
    if (!EsisteTabella(NomeTabellaVersioni, false)) return QString();
    if (const quint64 turno = UniDB->TurnoCatalogo(); turno != 0) {
        if (FirmeDaLeggere(turno)) RicordaFirme(SelezionaRighe(SQL_FIRME), turno);
        return FirmeLette().Firme.value(nome.toLower());
    }
    QString firma;
    UniDB->EseguiPreparata(QStringLiteral("select firma from ") + NomeTabellaVersioni +
                               QStringLiteral(" where key1 = ?"),
                           {nome}, [&](QSqlQuery& q) {
                               if (q.next()) firma = q.value(0).toString();
                           });
    return firma;
}

QString FirmaERigheTabellaInstallata(const QString& nome, qlonglong& righe, const QStringList& colonne,
                                     bool& conColonne, const QList<QPair<QString, QVariantList>>& altre,
                                     std::vector<QList<QVariantList>>* altreLette) {
    righe = -1;
    conColonne = false;
    if (altreLette) altreLette->clear();
    const QString conta = QStringLiteral("select count(*) from ") + nome;
    const quint64 turno = UniDB->TurnoCatalogo();
    if (turno != 0 && EsisteTabella(NomeTabellaVersioni, false) && FirmeDaLeggere(turno)) {
        QList<QPair<QString, QVariantList>> letture{{SQL_FIRME, {}}, {conta, {}}};
        // A select of the columns that reads no row: it fails, and the
        // exchange with it, where one of them is missing; the reads below
        // then tell which answer is which. Not inside a transaction, which
        // the failure would spoil on a server.
        const bool prova = !colonne.isEmpty() && !UniDB->InTransazione();
        if (prova)
            letture.append({QStringLiteral("select ") + colonne.join(QStringLiteral(", ")) +
                                QStringLiteral(" from ") + nome + QStringLiteral(" where 1 = 0"),
                            {}});
        const qsizetype proprie = letture.size();
        if (altreLette) letture.append(altre);
        try {
            auto lette = UniDB->SelezionaInsieme(letture);
            if (lette.size() == size_t(letture.size())) {
                RicordaFirme(lette[0], turno);
                if (!lette[1].isEmpty()) righe = lette[1].first().value(0).toLongLong();
                conColonne = true;
                if (altreLette)
                    altreLette->assign(std::make_move_iterator(lette.begin() + proprie),
                                       std::make_move_iterator(lette.end()));
                return FirmeLette().Firme.value(nome.toLower());
            }
        } catch (const EErroreDB&) {
            // A read of the caller's that failed spoils the exchange too: the
            // reads below go alone, and the caller reads its own.
            if (!prova && proprie == letture.size()) throw;
        }
    }
    const QString firma = FirmaTabellaInstallata(nome);
    const auto r = SelezionaRighe(conta);
    if (!r.isEmpty()) righe = r.first().value(0).toLongLong();
    conColonne = colonne.isEmpty() || EsisteCampo(nome, colonne);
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
