/*
 * Connects the program to the application framework, which drives it through numbered messages.
 * AvviaProgramma hands over HandleEventIva, and that sets the program's identity, then the
 * taxpayer selector and the ribbon, and later passes menu commands and quadro codes to their
 * dispatchers. The identity has to be set before the start-up import, which reads it.
 */
#include "vat/IvaHandleEvent.h"

#include "framework/LibApplicazione.h"
#include "framework/LibPrgConf.h"
#include "framework/LibResUtils.h"
#include "vat/IvaComandi.h"
#include "vat/IvaControllo.h"
#include "vat/IvaServizi.h"
#include "vat/LibComandiComuni.h"
#include "vat/frontespizio/Frontespizio.h"

namespace {

// Each service is optional: one that is not set is skipped and those after it still run, in this
// order.
void Riporta(int idRes) {
    TServiziIva& s = ServiziIva;
    if (s.TrascoAnagraficaAltro) s.TrascoAnagraficaAltro(idRes);
    if (s.ripresadati) s.ripresadati(idRes);
    if (s.RicostuisciStatusCompletoByIdFile) s.RicostuisciStatusCompletoByIdFile(idRes);
    if (s.ConvertiStatoSQAnnoPrecedente) s.ConvertiStatoSQAnnoPrecedente(idRes, {});
}

} // namespace

void ImpostaIdentitaIva() {
    PrgConf.SelDich.FiltroCF = tlAll;
    TPrgConfAppInfo& a = PrgConf.AppInfo;
    // Also the extension of the exchange files: ImportazioneFromContabilita looks for "*."
    // followed by this text, so "*.IVA".
    a.Sigla = QStringLiteral("IVA");
    a.Titolo = QStringLiteral("Dichiarazione IVA - 2025");
    a.SiglaTel = QStringLiteral("IVA25");
    a.ResRicevute = 202;
    PrgConf.NomeFileRes = QStringLiteral("IVA-2025.INF");
    PrgConf.NomeFileSQ = QStringLiteral("IVA-2025-SQ.MSK");
    PrgConf.GestioneVerificata = true;
    // The host is the publisher's, given when the program is built; without
    // it the update stays off unless the configuration file names a server.
    const QString server = QStringLiteral(IVA_SERVER_AGGIORNAMENTI);
    if (!server.isEmpty())
        PrgConf.UpgradeInfo.UrlFileIni =
            QStringLiteral("https://") + server + u'/' + PERCORSO_AGGIORNAMENTI_IVA;
}

void ImpostaSelettoreIva() {
    TPrgConfSelDich& s = PrgConf.SelDich;
    s.LabelCaption = QStringLiteral("Dichiarante");
    // The control grid builds its query from these two names and sorts by the surname column; with
    // an empty name field it would leave out that column and its heading.
    PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("cognome");
    PrgConf.CurrDich.NomeCampoNome = QStringLiteral("nome");
    s.IdRes = ID_RES_FRONTESPIZIO;
    s.HintEditButton = QStringLiteral("Anagrafica");
    s.View.ListaNomeCampi = QStringLiteral("cognome,nome,key1");
    s.View.Filtro = fdStatoSQ | fdRelazSQ | fdKey20 | fdKey98 | fdKey97 | fdKey99;
    s.View.NomeCampoIndice = QStringLiteral("key1");
}

int32_t HandleEventIva(uint32_t Msg, int32_t WParam, int32_t LParam, THandleEventParams&) {
    switch (Msg) {
    case MSG_INIT_APP:
        ImpostaIdentitaIva();
        break;
    case MSG_INIT_VIEW_LISTA_NOME_CAMPI:
        SetViewListaRes(ID_RES_INTERCALARE, QStringLiteral("key1,key2,va002001"), 1, QString(), QString());
        break;
    case MSG_INIT_PRG:
        ImpostaSelettoreIva();
        CreaMenuPrg();
        break;
    case MSG_BEFORE_RUN_PRG:
        // The generic import is optional and runs ahead of the program's own, which itself does
        // nothing when its import service is not set.
        if (ServiziIva.ImportazioneFromContabilitaGenerica) ServiziIva.ImportazioneFromContabilitaGenerica();
        ImportazioneFromContabilita();
        break;
    case MSG_INIT_SQ_FORM:
        CreaMenuExtraSQ();
        break;
    case MSG_FREE_SQ_FORM:
        DimenticaComandoIva26();
        break;
    // Another return, or its front page saved: the "IVA/26" menu follows.
    case MSG_AFTER_CONVALIDA_DICHIARANTE:
    case MSG_AFTER_FREE_MASKFORM:
        // WParam is not looked at, so closing any mask reads the front page's box again, not only
        // closing the front page.
        AggiornaComandoIva26();
        break;
    case MSG_ON_NEW_DICH:
        ApriFrontespizio();
        break;
    case MSG_ON_MENU:
        // Both, always, in this order: each ignores the ids it does not know.
        EseguiComandoPrg(WParam);
        EseguiComandoMenuComune(WParam);
        break;
    case MSG_OPEN_MASKFORM:
        ApriQuadroIva(WParam);
        break;
    case MSG_MODIFICA_AU:
        if (ServiziIva.ModificaAnagraficaUnica)
            ServiziIva.ModificaAnagraficaUnica(PrgConf.Temp.CFModificaAU);
        else
            FunzioneNonDisponibile(QStringLiteral("ModificaAnagraficaUnica"));
        break;
    case MSG_AFTER_CREATE_FILE_DBF:
    case MSG_IMPORTA_DA_TELEMATICO:
        Riporta(WParam);
        break;
    case MSG_DICHIARAZIONE_VERIFICATA:
        // Only when the user has just ticked the box, not each time a
        // verified return is shown.
        if (WParam == 1 && LParam == VERIFICATA_CAMBIATA) AvvisaSottoscrittoreDichiarazioneCorrente();
        break;
    default:
        break;
    }
    return 0;
}

void AvviaProgramma(const THandleEventCallBack& prima) {
    if (!prima) {
        EseguiApplicazione(&HandleEventIva);
        return;
    }
    // The callback is copied into the lambda, so it does not depend on the caller's object staying
    // alive. It sees each message before HandleEventIva does, but its result is dropped: it can
    // prepare things, not stop a message or change the answer.
    EseguiApplicazione([prima](uint32_t msg, int32_t w, int32_t l, THandleEventParams& p) {
        prima(msg, w, l, p);
        return HandleEventIva(msg, w, l, p);
    });
}
