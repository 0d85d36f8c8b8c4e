#include "vat/frontespizio/Frontespizio.h"

#include "database/LibDB.h"
#include "database/LibDBCampi.h"
#include "database/LibStatoCompilazione.h"
#include "framework/LibEccezioni.h"
#include "framework/LibMessaggi.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "masks/LibMaskInterfaccia.h"
#include "taxpayers/LibAnagraficaUnica.h"
#include "vat/IvaDichiarante.h"

#include <QSqlQuery>

namespace {

constexpr int ID_RES_MODULI = 90;
constexpr int TASTO_F8 = 119;

} // namespace

int32_t HandleEventFrontespizio(uint32_t msg, int32_t wParam, int32_t lParam, THandleEventParams&) {
    switch (msg) {
    case MSG_INIT_MASK_FORM:
        InitFrontespizio();
        return 0;
    case MSG_ON_ENTER:
        return EventiCampiFrontespizio(wParam, 0, 0);
    case MSG_ON_EXIT:
        return EventiCampiFrontespizio(wParam, 0, 1);
    case MSG_ON_KEY_DOWN:
        return EventiCampiFrontespizio(wParam, lParam, 2);
    case MSG_ON_CLICK_EDIT_BUTTON:
        return EventiCampiFrontespizio(wParam, lParam, 3);
    case MSG_DORIPRESA:
        RipresaFrontespizio();
        return 0;
    case MSG_CALCOLO:
        CalcoloFrontespizio();
        return 0;
    default:
        return 0;
    }
}

void InitFrontespizio() {
    using namespace IdFrontespizio;
    AssignIdMaskExtToAnagrUnica(
        {QStringLiteral("cogn_rag_s"), QStringLiteral("nome"), QStringLiteral("cfrapprleg")},
        {Cognome, Nome, RappresentanteLegale});
    AddEditButtonMaskObj(Intermediario, TASTO_F8, -1, QStringLiteral("Elenco"), 1);
}

void RipresaFrontespizio() {
    using namespace IdFrontespizio;
    // "Dati ripresi" is the mark of a return carried in from a file, set by
    // that import: a front page typed by hand keeps it clear.
    const QString codice = PrgConf.CurrDich.CodFiscEsteso;
    if (GetAnagraficaUnica(codice))
        SetMaskObjAsString(RappresentanteLegale, AUdati.Cf_rappresentante_legale, 1);
    // Counted by the return's own key, as every other reader of the modules
    // keys them: a further return "CF_2" has modules of its own.
    SetMaskObjAsInteger(NumeroModuli, ContaModuliCompilati(codice), 1);
}

int ContaModuliCompilati(const QString& codice) {
    const QString tabella = GetNomeTabellaRes(ID_RES_MODULI, 0);
    if (codice.isEmpty() || tabella.isEmpty() || !UniDB || !UniDB->Connesso()) return 0;
    // Only the key is the caller's; the codes that do not count are this
    // routine's own constants.
    const QString sql = QStringLiteral("select count(key1) from ") + tabella +
                        QStringLiteral(" where key1 = ? and quadricomp is not null"
                                       " and trim(quadricomp) not in ('', 'VI', 'VP')");
    int n = 0;
    try {
        // A return whose modules were never entered has no table yet: none
        // compiled. The columns are the connection's cached catalogue, so
        // asking costs no round trip once the table is known.
        if (!UniDB->InfoTabella(tabella)) return 0;
        UniDB->EseguiPreparata(sql, {codice}, [&n](QSqlQuery& q) {
            if (q.next()) n = q.value(0).toInt();
        });
    } catch (...) {
        SegnalaEccezioneRighe(
            QStringLiteral("ContaModuliCompilati"),
            {QStringLiteral("Codice fiscale: ") + codice, QStringLiteral("Nome tabella: ") + tabella});
        return 0;
    }
    return n;
}

QString MancanzaSottoscrittore(const QString& contribuente, const QString& sottoscrittore,
                               const QString& carica) {
    const bool codice = !sottoscrittore.trimmed().isEmpty();
    const QString c = carica.trimmed();
    const bool conCarica = !c.isEmpty() && c != QStringLiteral("0");
    if (codice && !conCarica) return MSG_MANCA_CODICE_CARICA;
    if (!codice && conCarica) return MSG_MANCA_CF_SOTTOSCRITTORE;
    if (!codice && IsCodiceNonPersona(contribuente.trimmed())) return MSG_MANCA_SOTTOSCRITTORE;
    return QString();
}

QString MancanzaSottoscrittoreDichiarazione(const QString& chiave, const QString& contribuente) {
    const QString tabella = GetNomeTabellaRes(ID_RES_FRONTESPIZIO, 0);
    if (chiave.isEmpty() || tabella.isEmpty()) return QString();
    QVariantList valori(2);
    if (!GetValoreCampi(tabella, QStringLiteral("key1"), chiave,
                        {QStringLiteral("cfrapprleg"), QStringLiteral("codcarica")}, valori, false))
        return QString();
    const QString carica = IsValoreVuoto(valori[1]) ? QString() : QString::number(valori[1].toInt());
    return MancanzaSottoscrittore(contribuente, valori[0].toString(), carica);
}

void AvvisaSottoscrittoreDichiarazioneCorrente() {
    const QString mancanza =
        MancanzaSottoscrittoreDichiarazione(PrgConf.CurrDich.CodFiscEsteso, PrgConf.CurrDich.CodFiscReale);
    if (mancanza.isEmpty()) return;
    ViewMessaggio(
        {QStringLiteral("La dichiarazione è segnata come verificata, ma il frontespizio è incompleto."),
         mancanza},
        PrgConf.AppInfo.Titolo, tmAttenzione);
}
