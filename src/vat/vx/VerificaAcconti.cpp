#include "vat/vx/VerificaAcconti.h"

#include "database/LibDB.h"
#include "database/LibDBIstruzioni.h"
#include "database/LibDBTemporanee.h"
#include "framework/LibEccezioni.h"
#include "vat/f24/LibF24.h"
#include "widgets/LibBatchForm.h"

namespace {

const QString TABELLA_TEMP = QStringLiteral("#tempiva");

// The advance of the tax year after the one the return is about: handed over
// by this program (source "5") in the return's year, for that year. The
// hand-over names it by the kind of tax (10 and 11, the advances of quarterly
// and monthly filers) and leaves the tribute to the F24 program; a row that
// carries the advance tributes (6035, 6013) is one too.
const QString PROVENIENZA_IVA = QStringLiteral("5");

} // namespace

QDate ScadenzaAccontoDaCorreggere() {
    return QDate(ANNO_DICHIARAZIONE, 12, 29);
}

QDate ScadenzaAccontoCorretta() {
    return QDate(ANNO_DICHIARAZIONE, 12, 27);
}

void VerificaAcconti() {
    const QString tabella = NomeTabellaF24(ID_F24_DEBITI);
    if (tabella.isEmpty()) return;
    // The hand-over writes the advance's amount and leaves its due date and
    // instalment to the F24 program: a row it has not scheduled yet has no
    // date and no instalment, and is the advance to date all the same.
    TQueryGuardia q(EseguiQuery(
        QStringLiteral("select key1, key2, scad1, rata1 from ") + tabella +
            QStringLiteral(" where provenienz = ? and annoprove = ? and (cod_trib_ in (?, ?) or "
                           "(coalesce(cod_trib_, ?) = ? and tipoimpost in (?, ?))) "
                           "and (scad1 = ? or scad1 is null) and periodo = ? order by key1, key2"),
        {PROVENIENZA_IVA, AnnoDichiarazione, QStringLiteral("6035"), QStringLiteral("6013"),
         QStringLiteral(""), QStringLiteral(""), 10, 11, ScadenzaAccontoDaCorreggere(), AnnoDichiarazione},
        false, QString(), true));
    if (!q) return;
    if (!CreaTabellaTemp(q.Get(), TABELLA_TEMP, batCopy, false)) return;
    // Until an instalment says otherwise, the amount to pay is the debt's.
    try {
        const auto senzaRata = SelezionaRighe(QStringLiteral("select key1, key2 from ") + TABELLA_TEMP +
                                              QStringLiteral(" where coalesce(rata1, 0) = 0"));
        for (const QVariantList& r : senzaRata) {
            const auto debito = SelezionaRighe(QStringLiteral("select impostadeb from ") + tabella +
                                                   QStringLiteral(" where key1 = ? and key2 = ?"),
                                               {r.value(0), r.value(1)});
            if (debito.isEmpty()) continue;
            EseguiIstruzione(QStringLiteral("update ") + TABELLA_TEMP +
                                 QStringLiteral(" set rata1 = ? where key1 = ? and key2 = ?"),
                             {debito.first().value(0).toDouble(), r.value(0), r.value(1)});
        }
    } catch (...) {
        SegnalaEccezione(QStringLiteral("VerificaAcconti"));
        return;
    }
    ViewBatchFormParams(CorreggiScadenzaAcconto, {q.Get()}, true,
                        {QStringLiteral("Codice fiscale"), QStringLiteral("Elemento"),
                         QStringLiteral("Data scadenza"), QStringLiteral("Importo")},
                        TABELLA_TEMP, QStringLiteral("key1"), false, QStringLiteral("Selezione"), QString(),
                        false, false, false);
}

int32_t CorreggiScadenzaAcconto(TParamsEventBatchForm& params) {
    TField* campo = params.DataSet ? params.DataSet->FindField(QStringLiteral("key2")) : nullptr;
    const int key2 = campo ? campo->AsInteger() : 0;
    const QString tabella = NomeTabellaF24(ID_F24_DEBITI);
    if (tabella.isEmpty()) return 0;
    try {
        const auto righe = SelezionaRighe(QStringLiteral("select key1, key2 from ") + TABELLA_TEMP +
                                              QStringLiteral(" where key1 = ? and key2 = ?"),
                                          {params.Key, key2});
        // A row that is no longer in the archive is left alone.
        for (const QVariantList& r : righe)
            EseguiIstruzione(QStringLiteral("update ") + tabella +
                                 QStringLiteral(" set scad1 = ? where key1 = ? and key2 = ?"),
                             {ScadenzaAccontoCorretta(), r.value(0), r.value(1)});
    } catch (...) {
        SegnalaEccezione(QStringLiteral("CorreggiScadenzaAcconto"), QStringLiteral("Key1: ") + params.Key);
    }
    return 0;
}
