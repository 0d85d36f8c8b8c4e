// The text fields that hold a central-registry code: filled from the
// registry row of their code, and chosen from the registry's list.

#include "masks/LibMaschera.h"

#include "database/LibDBCampi.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskObjList.h"
#include "widgets/LibDBGridForm.h"

namespace {

// The registry's names of a person or company: the registry always wins for them.
bool ColonnaNominativo(const QString& colonna) {
    const QString c = colonna.trimmed().toLower();
    return c == QStringLiteral("cogn_rag_s") || c == QStringLiteral("nome");
}

} // namespace

void TMaschera::HandleIdMaskToAnagrUnica(TMaskObj& campo, bool forza) {
    if (FQuadroSolaConsultazione) return;
    const QString codice = campo.AsString().trimmed();
    try {
        // Every destination is looked up first: an id that names no field is
        // said and fills nothing.
        std::vector<TMaskObj*> destinazioni;
        for (int id : campo.IdMaskDestAU) {
            TMaskObj* d = CercaCampo(id, 1);
            if (!d)
                GeneraEccezione(QStringLiteral("IdMask: ") + QString::number(id),
                                QStringLiteral("HandleIdMaskToAnagrUnica"));
            destinazioni.push_back(d);
        }
        if (codice.isEmpty()) {
            if (forza) ViewMessaggioTesto(QStringLiteral("Codice fiscale/Partita I.V.A. non inserita"));
            for (TMaskObj* d : destinazioni)
                d->SetAsString(QString());
            return;
        }
        if (campo.NomeCampiAU.isEmpty()) return;
        // One value per registry column: the reader refuses lists of another size.
        QVariantList valori(campo.NomeCampiAU.size());
        if (!GetValoreCampi(GetNomeTabellaRes(0, 0), QStringLiteral("key1"), codice, campo.NomeCampiAU,
                            valori, false))
            return;
        for (qsizetype i = 0; i < campo.NomeCampiAU.size() && i < qsizetype(destinazioni.size()); ++i) {
            TMaskObj* d = destinazioni[size_t(i)];
            if (forza || ColonnaNominativo(campo.NomeCampiAU.at(i)) || d->AsString().isEmpty())
                d->SetAsString(i < valori.size() && !valori.at(i).isNull() ? valori.at(i).toString()
                                                                           : QString());
        }
    } catch (...) {
        SegnalaEccezioneRighe(QStringLiteral("HandleIdMaskToAnagrUnica"), {QStringLiteral("Key: ") + codice});
    }
}

void TMaschera::HandleIdMaskTabellaAnagrUnica(TMaskObj& campo) {
    try {
        QString colonne =
            ReadStringRes(0, QStringLiteral("globale"), QStringLiteral("ViewListaNomeCampi"), QString());
        if (colonne.trimmed().isEmpty()) colonne = GetListaCampiRes(0, 0);
        const QString tabella = GetNomeTabellaRes(0, 0);
        if (colonne.trimmed().isEmpty() || tabella.isEmpty()) return;
        QVariant scelto;
        if (!ViewDBGridFormBySQL(QStringLiteral("select ") + colonne + QStringLiteral(" from ") + tabella, {},
                                 {}, QStringLiteral("Anagrafica centrale"), QStringLiteral("key1"),
                                 campo.AsString().trimmed(), 0, QStringLiteral("key1"), scelto, QString(),
                                 QString(), false))
            return;
        if (!scelto.isNull()) campo.SetAsString(scelto.toString().trimmed());
    } catch (...) {
        SegnalaEccezione(QStringLiteral("HandleIdMaskTabellaAnagrUnica"));
    }
}
