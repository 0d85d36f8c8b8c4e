/*
 * Fills this year's tables from last year's in two stages: a mapped copy of whole rows, then, for
 * the modules alone, an update of the opening balances. ripresadati picks the stages by table id
 * and resolves last year's table names through last year's definition file, so it checks for that
 * file first. The balances come second because they update rows and add none.
 */
#include "vat/ripresa/Ripresa.h"

#include "database/LibDB.h"
#include "database/transfer/LibTrasco.h"
#include "framework/LibEccezioni.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResInfo.h"
#include "framework/LibResUtils.h"
#include "taxpayers/LibAnagraficaUnica.h"

#include <vector>

namespace {

constexpr int ID_RES_FRONTESPIZIO = 3;
constexpr int ID_RES_INTERCALARE = 90;
constexpr int ID_RES_VX = 91;

bool InfAnnoPrecedenteArchiviato() {
    const auto sorgente = GetSorgenteFileDefinizioni();
    // A null source counts as a file not stored.
    return sorgente && sorgente->EsisteFile(FILE_INF_ANNO_PRECEDENTE);
}

void Trasferisci(int idRes, const QString& mappa) {
    // Only an empty table of this year is filled; the state, date and user
    // columns come along, each row marked to review.
    TrascoFiles(GetNomeTabellaRes(idRes, 0, FILE_INF_ANNO_PRECEDENTE), GetNomeTabellaRes(idRes, 0), mappa,
                false, true);
}

struct TSaldoVX {
    QString Key1;
    double Credito = 0; // x5
    double Acconto = 0; // vrt2accont
};

// Last year's VX balances into the first module of each taxpayer: the
// module of the lowest number, the code compared without regard to case.
void RiportaSaldiVX(const QString& tabellaVX, const QString& tabellaModuli) {
    // The balances are collected in full before the first update runs.
    std::vector<TSaldoVX> saldi;
    UniDB->LeggiRighePreparate(
        QStringLiteral("select key1, x5, vrt2accont from ") + tabellaVX, {}, [&](const QVariantList& r) {
            saldi.push_back({r.value(0).toString(), r.value(1).toDouble(), r.value(2).toDouble()});
            return true;
        });
    // With modules 2 and 5 only module 2 is updated; an x5 of 500 and a vrt2accont of 300 give l26
    // = 500 and both vh013 and h13accdave = 300.
    const QString sql = QStringLiteral("update ") + tabellaModuli +
                        QStringLiteral(" set l26 = ?, vh013 = ?, h13accdave = ? where lower(key1) = lower(?)"
                                       " and key2 = (select min(key2) from ") +
                        tabellaModuli + QStringLiteral(" where lower(key1) = lower(?))");
    for (const TSaldoVX& s : saldi) {
        AggiornaAttesa(QStringLiteral("Riporto Saldi anno precedente: ") + s.Key1);
        // Skipped only when both are zero, leaving the row as it is; a lone advance still writes
        // l26 = 0.
        if (s.Credito == 0 && s.Acconto == 0) continue;
        UniDB->EseguiPreparata(sql, {s.Credito, s.Acconto, s.Acconto, s.Key1, s.Key1});
    }
}

} // namespace

void ripresadati(int idRes) {
    if (idRes != ID_RES_FRONTESPIZIO && idRes != ID_RES_INTERCALARE) return;
    if (!InfAnnoPrecedenteArchiviato()) return;
    MostraAttesa(QString());
    try {
        if (idRes == ID_RES_FRONTESPIZIO) {
            if (PrgConf.AppInfo.Sigla == QStringLiteral("IVA")) Trasferisci(idRes, MAPPA_FRONTESPIZIO);
        } else {
            Trasferisci(idRes, MAPPA_INTERCALARE);
            const QString vx = GetNomeTabellaRes(ID_RES_VX, 0, FILE_INF_ANNO_PRECEDENTE);
            if (!vx.isEmpty() && UniDB->EsisteTabella(vx, false))
                RiportaSaldiVX(vx, GetNomeTabellaRes(ID_RES_INTERCALARE, 0));
        }
    } catch (...) {
        // Reported and not rethrown, so the wait window is closed below and the caller gets no
        // sign of the failure.
        SegnalaEccezione(QStringLiteral("ripresadati"));
    }
    ChiudiAttesa();
}
